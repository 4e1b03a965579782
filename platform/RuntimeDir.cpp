#include "RuntimeDir.h"

#include <QFile>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::detail {

namespace {

// Makes the folder (mode 0700) when missing and checks it: a real folder of ours that
// nobody else may reach (a wrong mode of our own folder is set right).
RuntimeFolderState MakePrivateDir(const QByteArray& path)
{
    RuntimeFolderState s;
    s.path = QFile::decodeName(path);
    const auto fail = [&s](RuntimeFolderFault fault, int error) {
        s.fault = fault;
        s.error = error;
        return s;
    };
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return fail(RuntimeFolderFault::CannotMake, errno);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return fail(RuntimeFolderFault::CannotMake, errno);
    if (S_ISLNK(st.st_mode))
        return fail(RuntimeFolderFault::Link, 0);
    if (!S_ISDIR(st.st_mode))
        return fail(RuntimeFolderFault::NotFolder, 0);
    // Checked by owner, not by access: root reaches every folder.
    if (st.st_uid != ::getuid()) {
        s.owner = st.st_uid;
        return fail(RuntimeFolderFault::OtherOwner, 0);
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        s.mode = st.st_mode & 07777;
        return fail(RuntimeFolderFault::WrongMode, errno);
    }
    return s;
}

// Every sub-folder of the layout (platform/README.md).
constexpr const char* kSubFolders[] = {"windows", "sockets", "sections", "mutexes", kUsbClaimsSubFolder};

std::recursive_mutex& LockMutex()
{
    static std::recursive_mutex m;
    return m;
}

struct HeldLock {
    int fd = -1;
    int depth = 0;
};

QMap<QByteArray, HeldLock>& HeldLocks()
{
    static QMap<QByteArray, HeldLock> m;
    return m;
}

} // namespace

namespace {

QByteArray FindRuntimeDir()
{
    const QByteArray base = RuntimeDirPath();
    return MakePrivateDir(base).Usable() ? base : QByteArray();
}

// Checked folders by XDG_RUNTIME_DIR and sub-folder name (the variable may
// differ between runs, never within one): checking costs several system calls
// and every object operation asks. A folder cleaned away meanwhile is made again.
// It is checked again at most once a second.
struct CheckedDir {
    QByteArray path;
    int64_t checkedMs = 0;
};

std::mutex gDirMutex;
QMap<QByteArray, CheckedDir>& CheckedDirs()
{
    static QMap<QByteArray, CheckedDir> m;
    return m;
}

int64_t NowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QByteArray Folder(const char* sub)
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const QByteArray key = QByteArray(xdg ? xdg : "") + '\n' + sub;
    std::lock_guard<std::mutex> g(gDirMutex);
    const auto it = CheckedDirs().find(key);
    if (it != CheckedDirs().end()) {
        const int64_t now = NowMs();
        if (now - it->checkedMs < 1000)
            return it->path;
        struct stat st {};
        if (::stat(it->path.constData(), &st) == 0) {
            it->checkedMs = now;
            return it->path;
        }
        CheckedDirs().erase(it);
    }
    QByteArray path = FindRuntimeDir();
    if (path.isEmpty())
        return {};
    if (*sub) {
        path += '/';
        path += sub;
        if (!MakePrivateDir(path).Usable())
            return {};
    }
    CheckedDirs().insert(key, CheckedDir {path, NowMs()});
    return path;
}

} // namespace

QByteArray RuntimeDirPath()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/') {
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return QByteArray(xdg) + "/tavorix";
    }
    // Not $TMPDIR: two programs of one user must find the same folder, whatever
    // their sessions set.
    return "/tmp/tavorix-" + QByteArray::number(static_cast<qulonglong>(::getuid()));
}

QByteArray RuntimeDir() { return Folder(""); }

QByteArray RuntimeSubDir(const char* name) { return Folder(name); }

QByteArray EncodeObjectName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255)
        return {};
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 8);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == 0 || c == '/' || c == '\\')
            return {};
        if (c < 0x20 || c >= 0x7F || c == '%' || (i == 0 && c == '.')) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.size() > 255)
        return {};
    return out;
}

uint32_t Random32()
{
    uint32_t v = 0;
    if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
        static uint32_t fallback = static_cast<uint32_t>(::getpid()) * 2654435761u;
        fallback = fallback * 1664525u + 1013904223u;
        v = fallback ^ static_cast<uint32_t>(::time(nullptr));
    }
    return v;
}

FolderLock::FolderLock(const QByteArray& folder) : guard_(LockMutex())
{
    if (folder.isEmpty())
        return;
    HeldLock& held = HeldLocks()[folder];
    if (held.fd < 0) {
        // Opened once and kept: the lock file is never removed.
        const QByteArray path = folder + "/.lock";
        held.fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (held.fd < 0)
            return;
    }
    if (held.depth == 0) {
        while (::flock(held.fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(held.fd);
                held.fd = -1;
                return;
            }
        }
    }
    ++held.depth;
    fd_ = held.fd;
    folder_ = folder;
}

FolderLock::~FolderLock()
{
    if (fd_ < 0)
        return;
    auto it = HeldLocks().find(folder_);
    if (it != HeldLocks().end() && --it->depth == 0)
        ::flock(it->fd, LOCK_UN);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

QByteArray ReadAll(int fd, size_t maxBytes)
{
    QByteArray out;
    char buf[4096];
    off_t pos = 0;
    while (static_cast<size_t>(out.size()) < maxBytes) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        if (n == 0)
            break;
        out.append(buf, n);
        pos += n;
    }
    return out;
}

} // namespace plat::detail

namespace plat {

using detail::MakePrivateDir;

RuntimeFolderState CheckRuntimeFolder()
{
    const QByteArray top = detail::RuntimeDirPath();
    RuntimeFolderState s = MakePrivateDir(top);
    for (const char* sub : detail::kSubFolders) {
        if (!s.Usable())
            return s;
        s = MakePrivateDir(top + '/' + sub);
    }
    if (s.Usable())
        s.path = QFile::decodeName(top);
    return s;
}

QString RuntimeFolderMessage(const RuntimeFolderState& state, bool polish)
{
    const auto pick = [polish](const char* pl, const char* en) { return QString::fromUtf8(polish ? pl : en); };
    const QString reason = QString::fromLocal8Bit(std::strerror(state.error));
    QString why;
    switch (state.fault) {
    case RuntimeFolderFault::None:
        return {};
    case RuntimeFolderFault::OtherOwner:
        why = pick("należy do innego użytkownika (numer użytkownika %1)",
                   "it belongs to another user (user number %1)")
                  .arg(state.owner);
        break;
    case RuntimeFolderFault::Link:
        why = pick("w jego miejscu jest dowiązanie symboliczne", "a symbolic link stands in its place");
        break;
    case RuntimeFolderFault::NotFolder:
        why = pick("w jego miejscu jest plik, nie folder", "a file, not a folder, stands in its place");
        break;
    case RuntimeFolderFault::WrongMode:
        why = pick("mają do niego dostęp inni użytkownicy (tryb %1), a jego trybu nie można zmienić: %2",
                   "other users may reach it (mode %1) and its mode cannot be changed: %2")
                  .arg(QString::number(state.mode & 07777, 8).rightJustified(4, QLatin1Char('0')), reason);
        break;
    case RuntimeFolderFault::CannotMake:
        why = pick("nie można go utworzyć: %1", "it cannot be made: %1").arg(reason);
        break;
    }
    return pick("Folder roboczy programów\r\n%1\r\nnie może być użyty: %2.\r\n\r\n"
                "Program potrzebuje go dla swoich okien, komunikatów i połączeń z innymi programami, "
                "więc kończy pracę.",
                "The programs' runtime folder\r\n%1\r\ncannot be used: %2.\r\n\r\n"
                "The program needs it for its windows, messages and links to the other programs, "
                "so it ends.")
        .arg(state.path, why);
}

QByteArray RuntimeSubFolder(const char* name) { return detail::RuntimeSubDir(name); }

} // namespace plat
