#include "RuntimeDir.h"

#include <QFile>
#include <QMap>
#include <QPair>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <iterator>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

bool OursRegular(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::getuid(); }

// A regular file or a folder of the user's own: anything else stands where no program of
// the user put it.
bool OursOrFolder(const struct stat& st)
{
    return st.st_uid == ::getuid() && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int64_t NowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool FlockWait(int fd, int op)
{
    while (::flock(fd, op) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Whether the kernel's descriptor paths can be walked here (/proc is mounted).
bool HaveFdPaths()
{
    static const bool have = ::access("/proc/self/fd", X_OK) == 0;
    return have;
}

} // namespace

// ---- a held folder

HeldFolder::HeldFolder(int fd, QByteArray path) : fd_(fd), path_(std::move(path))
{
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
}

HeldFolder::~HeldFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int HeldFolder::OpenFile(const QByteArray& name, int flags) const
{
    // Non-blocking: a pipe in a file's place must not stop the program at its open.
    const int fd = ::openat(fd_, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && OursRegular(st))
        return fd;
    ::close(fd);
    errno = EPERM;
    return -1;
}

int HeldFolder::OpenOwnFile(const QByteArray& name, int flags, int lockOp) const
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = OpenFile(name, flags | O_CREAT);
        if (fd < 0) {
            const int error = errno;
            if (!Planted(name)) {
                errno = error;
                return -1;
            }
            RemovePlanted(name, true);
            continue;
        }
        if (lockOp == 0)
            return fd;
        if (!FlockWait(fd, lockOp)) {
            ::close(fd);
            return -1;
        }
        if (Names(fd, name))
            return fd;
        ::close(fd);   // it lost its name while we waited: the one that bears it now
    }
    errno = EAGAIN;
    return -1;
}

bool HeldFolder::Planted(const QByteArray& name) const
{
    struct stat st {};
    return Look(name, &st) && !OursOrFolder(st);
}

void HeldFolder::RemovePlanted(const QByteArray& name, bool keepFile) const
{
    if (!Planted(name))
        return;
    // A fresh file of ours, locked, trades places with what stands there: whoever opens
    // the name meanwhile waits on its lock and looks again once it is settled. What came
    // back is looked at only now, so a file of ours that took the place in between (a
    // program of the user doing the same) goes back, never away.
    QByteArray temp;
    int t = -1;
    for (int attempt = 0; attempt < 16 && t < 0; ++attempt) {
        temp = ".new-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(detail::Random32(), 16);
        t = ::openat(fd_, temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (t < 0 && errno != EEXIST)
            return;
    }
    if (t < 0)
        return;
    FlockWait(t, LOCK_EX);
    if (::renameat2(fd_, temp.constData(), fd_, name.constData(), RENAME_EXCHANGE) == 0) {
        struct stat st {};
        if (Look(temp, &st) && OursOrFolder(st)) {
            ::renameat2(fd_, temp.constData(), fd_, name.constData(), RENAME_EXCHANGE);
            ::unlinkat(fd_, temp.constData(), 0);
        } else {
            // Another user's folder with something in it cannot go: it stays, aside.
            if (::unlinkat(fd_, temp.constData(), 0) != 0)
                ::unlinkat(fd_, temp.constData(), AT_REMOVEDIR);
            if (!keepFile)
                ::unlinkat(fd_, name.constData(), 0);
        }
    } else if (errno == ENOENT) {
        // Gone meanwhile: the place is free.
        if (!keepFile || ::renameat2(fd_, temp.constData(), fd_, name.constData(), RENAME_NOREPLACE) != 0)
            ::unlinkat(fd_, temp.constData(), 0);
    } else {
        // A file system that cannot trade places.
        if (Planted(name))
            ::unlinkat(fd_, name.constData(), 0);
        ::unlinkat(fd_, temp.constData(), 0);
    }
    ::close(t);
}

bool HeldFolder::Look(const QByteArray& name, struct stat* st) const
{
    return ::fstatat(fd_, name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HeldFolder::Names(int fd, const QByteArray& name) const
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && Look(name, &b) && SameInode(a, b);
}

bool HeldFolder::Remove(const QByteArray& name) const { return ::unlinkat(fd_, name.constData(), 0) == 0; }

bool HeldFolder::Link(const QByteArray& from, const QByteArray& to) const
{
    return ::linkat(fd_, from.constData(), fd_, to.constData(), 0) == 0;
}

bool HeldFolder::Rename(const QByteArray& from, const QByteArray& to) const
{
    return ::renameat(fd_, from.constData(), fd_, to.constData()) == 0;
}

QList<QByteArray> HeldFolder::Names() const
{
    QList<QByteArray> out;
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return out;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.append(QByteArray(e->d_name));
    }
    ::closedir(d);
    return out;
}

QByteArray HeldFolder::Reach(const QByteArray& name) const
{
    if (!HaveFdPaths()) {
        // Without the kernel's descriptor paths, the path, once it is seen to name this folder.
        struct stat st {};
        if (::lstat(path_.constData(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_)
            return {};
        return name.isEmpty() ? path_ : path_ + '/' + name;
    }
    QByteArray p = "/proc/self/fd/" + QByteArray::number(fd_);
    if (!name.isEmpty())
        p += '/' + name;
    return p;
}

// ---- finding the folders by the rule

namespace {

constexpr const char* kSubFolders[] = {"windows", "sockets", "sections", "mutexes", kUsbClaimsSubFolder};
constexpr int kSubCount = int(std::size(kSubFolders));

// What others put into a folder of the user while it was open to them is planted: it
// goes (a folder of theirs with something in it is put aside under a hidden name).
void Sweep(const HeldFolder& folder)
{
    for (const QByteArray& name : folder.Names()) {
        struct stat st {};
        if (folder.Look(name, &st) && st.st_uid != ::getuid())
            folder.RemovePlanted(name);
    }
}

// Sets the held folder to mode 0700: through the folder itself, or by its name and then
// seen to have taken on the held one. False (errno) when it cannot be set.
bool SetPrivate(int parent, const QByteArray& name, const HeldFolder& held)
{
    const int set = HaveFdPaths() ? ::chmod(held.Reach({}).constData(), 0700)
                                  : ::fchmodat(parent, name.constData(), 0700, 0);
    if (set != 0)
        return false;
    struct stat st {};
    if (::fstat(held.Fd(), &st) != 0)
        return false;
    if ((st.st_mode & 0077) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

// Makes the folder `name` in `parent` (AT_FDCWD for a full path) when missing and holds
// it when it is by the rule: a real folder of ours that nobody else may reach (a wrong
// mode of our own folder is set right, and what others put in it goes).
std::shared_ptr<HeldFolder> OpenByRule(int parent, const QByteArray& name, const QByteArray& path,
                                       RuntimeFolderState* s)
{
    *s = RuntimeFolderState {};
    s->path = QFile::decodeName(path);
    const auto fail = [s](RuntimeFolderFault fault, int error) {
        s->fault = fault;
        s->error = error;
        return nullptr;
    };
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return fail(RuntimeFolderFault::CannotMake, errno);
    const int fd = ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        const int error = errno;
        if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return fail(RuntimeFolderFault::Link, 0);
            if (!S_ISDIR(st.st_mode))
                return fail(RuntimeFolderFault::NotFolder, 0);
        }
        return fail(RuntimeFolderFault::CannotMake, error);
    }
    auto held = std::make_shared<HeldFolder>(fd, path);
    if (::fstat(fd, &st) != 0)
        return fail(RuntimeFolderFault::CannotMake, errno);
    // Checked by owner, not by access: root reaches every folder.
    if (st.st_uid != ::getuid()) {
        s->owner = st.st_uid;
        return fail(RuntimeFolderFault::OtherOwner, 0);
    }
    if ((st.st_mode & 0077) != 0) {
        if (!SetPrivate(parent, name, *held)) {
            s->mode = st.st_mode & 07777;
            return fail(RuntimeFolderFault::WrongMode, errno);
        }
        Sweep(*held);
    }
    return held;
}

// A held folder that nobody has removed, still ours and private.
bool Intact(const HeldFolder& f)
{
    struct stat st {};
    return ::fstat(f.Fd(), &st) == 0 && st.st_nlink > 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0077) == 0;
}

bool IsAt(int parent, const char* name, const HeldFolder& f)
{
    struct stat st {};
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == f.Device() &&
           st.st_ino == f.Inode();
}

// The runtime folder and its sub-folders of one XDG_RUNTIME_DIR, as last found.
struct Tree {
    QByteArray path;
    std::shared_ptr<HeldFolder> top;
    std::shared_ptr<HeldFolder> subs[kSubCount];
    int64_t lookedMs = 0;       // when the paths were last seen to name the held folders
    int64_t refusedMs = -1;     // when the rule last refused them (looked at again a second later)
    int64_t usedMs = 0;
    bool wasUsable = false;
    bool reported = false;
};

std::mutex gTreeMutex;
QMap<QByteArray, Tree>& Trees()
{
    static QMap<QByteArray, Tree> m;
    return m;
}

std::mutex gReportMutex;
std::function<void(const RuntimeFolderState&)>& LostReport()
{
    static std::function<void(const RuntimeFolderState&)> r;
    return r;
}

std::shared_ptr<HeldFolder> Keep(const std::shared_ptr<HeldFolder>& old, const std::shared_ptr<HeldFolder>& found)
{
    // The same folder keeps its object: its locks and its kept files go with it.
    return old && old->Device() == found->Device() && old->Inode() == found->Inode() ? old : found;
}

// Finds the whole tree by the rule, now. The caller holds gTreeMutex.
RuntimeFolderState FindTree(Tree& t, int64_t now)
{
    const QByteArray top = detail::RuntimeDirPath();
    RuntimeFolderState s;
    std::shared_ptr<HeldFolder> found = OpenByRule(AT_FDCWD, top, top, &s);
    std::shared_ptr<HeldFolder> subs[kSubCount];
    for (int i = 0; i < kSubCount && s.Usable(); ++i)
        subs[i] = OpenByRule(found->Fd(), kSubFolders[i], top + '/' + kSubFolders[i], &s);
    s.fallback = top == detail::FallbackRuntimeDirPath();
    if (!s.Usable()) {
        t.top.reset();
        for (auto& sub : t.subs)
            sub.reset();
        t.refusedMs = now;
        return s;
    }
    t.path = top;
    t.top = Keep(t.top, found);
    for (int i = 0; i < kSubCount; ++i)
        t.subs[i] = Keep(t.subs[i], subs[i]);
    t.lookedMs = now;
    t.refusedMs = -1;
    t.wasUsable = true;
    t.reported = false;
    s.path = QFile::decodeName(top);
    return s;
}

bool StillNamed(const Tree& t)
{
    if (detail::RuntimeDirPath() != t.path || !IsAt(AT_FDCWD, t.path.constData(), *t.top))
        return false;
    for (int i = 0; i < kSubCount; ++i)
        if (!IsAt(t.top->Fd(), kSubFolders[i], *t.subs[i]))
            return false;
    return true;
}

Tree& CurrentTree(int64_t now)
{
    // Keyed by XDG_RUNTIME_DIR: it may differ between runs (the tests set it), never
    // within one. A few trees are kept.
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const QByteArray key(xdg ? xdg : "");
    auto& trees = Trees();
    if (!trees.contains(key) && trees.size() >= 8) {
        auto oldest = trees.begin();
        for (auto it = trees.begin(); it != trees.end(); ++it)
            if (it->usedMs < oldest->usedMs)
                oldest = it;
        trees.erase(oldest);
    }
    Tree& t = trees[key];
    t.usedMs = now;
    return t;
}

// index: a sub-folder of kSubFolders, -1 the runtime folder itself.
HeldFolderPtr Folder(int index)
{
    std::function<void(const RuntimeFolderState&)> report;
    RuntimeFolderState lost;
    HeldFolderPtr out;
    {
        std::lock_guard<std::mutex> g(gTreeMutex);
        const int64_t now = NowMs();
        Tree& t = CurrentTree(now);
        // Every use looks whether the folders are still there and ours; once a second,
        // also whether their paths still name them.
        bool ok = t.top && Intact(*t.top) && (index < 0 || Intact(*t.subs[index]));
        if (ok && now - t.lookedMs >= 1000) {
            ok = StillNamed(t);
            if (ok)
                t.lookedMs = now;
        }
        if (!ok && (t.refusedMs < 0 || now - t.refusedMs >= 1000)) {
            const RuntimeFolderState s = FindTree(t, now);
            ok = s.Usable();
            if (!ok && t.wasUsable && !t.reported) {
                t.reported = true;
                lost = s;
                std::lock_guard<std::mutex> r(gReportMutex);
                report = LostReport();
            }
        }
        if (ok)
            out = index < 0 ? t.top : t.subs[index];
    }
    if (report)
        report(lost);
    return out;
}

int SubIndex(const char* name)
{
    for (int i = 0; i < kSubCount; ++i)
        if (std::strcmp(kSubFolders[i], name) == 0)
            return i;
    return -2;
}

// The folder locks this program holds, by folder (device and inode).
std::recursive_mutex& LockMutex()
{
    static std::recursive_mutex m;
    return m;
}

struct HeldLock {
    int fd = -1;
    int depth = 0;
};

QMap<QPair<quint64, quint64>, HeldLock>& HeldLocks()
{
    static QMap<QPair<quint64, quint64>, HeldLock> m;
    return m;
}

} // namespace

HeldFolderPtr HoldRuntimeFolder() { return Folder(-1); }

HeldFolderPtr HoldRuntimeSubFolder(const char* name)
{
    const int index = SubIndex(name);
    return index >= 0 ? Folder(index) : nullptr;
}

QByteArray RuntimeSubFolder(const char* name)
{
    const HeldFolderPtr f = HoldRuntimeSubFolder(name);
    return f ? f->Path() : QByteArray();
}

void SetRuntimeFolderLostReport(std::function<void(const RuntimeFolderState&)> report)
{
    std::lock_guard<std::mutex> g(gReportMutex);
    LostReport() = std::move(report);
}

RuntimeFolderState CheckRuntimeFolder()
{
    std::lock_guard<std::mutex> g(gTreeMutex);
    const int64_t now = NowMs();
    return FindTree(CurrentTree(now), now);
}

// ---- the folder lock

FolderLock::FolderLock(const HeldFolderPtr& folder) : guard_(LockMutex())
{
    if (!folder)
        return;
    const QPair<quint64, quint64> key(folder->Device(), folder->Inode());
    HeldLock& held = HeldLocks()[key];
    if (held.depth == 0) {
        held.fd = folder->OpenOwnFile(".lock", O_RDWR, LOCK_EX);
        if (held.fd < 0) {
            HeldLocks().remove(key);
            return;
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
    const auto it = HeldLocks().find(QPair<quint64, quint64>(folder_->Device(), folder_->Inode()));
    if (it != HeldLocks().end() && --it->depth == 0) {
        ::close(it->fd);   // and with it the lock
        HeldLocks().erase(it);
    }
}

// ---- what the user is told

namespace {

QString UserName(uid_t uid)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

QString RuntimeFolderMessage(const RuntimeFolderState& state, bool polish, RuntimeFolderMoment moment)
{
    const auto pick = [polish](const char* pl, const char* en) { return QString::fromUtf8(polish ? pl : en); };
    const QString reason = QString::fromLocal8Bit(std::strerror(state.error));
    QString why;
    bool removal = true;   // what stands there has to go
    switch (state.fault) {
    case RuntimeFolderFault::None:
        return {};
    case RuntimeFolderFault::OtherOwner: {
        const QString name = UserName(state.owner);
        why = name.isEmpty() ? pick("należy do innego użytkownika (numer użytkownika %1)",
                                    "it belongs to another user (user number %1)")
                                   .arg(state.owner)
                             : pick("należy do innego użytkownika, %2 (numer użytkownika %1)",
                                    "it belongs to another user, %2 (user number %1)")
                                   .arg(state.owner)
                                   .arg(name);
        break;
    }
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
        removal = false;
        break;
    }
    const QString session = pick("uruchom program w sesji z własnym folderem roboczym (XDG_RUNTIME_DIR, "
                                 "jaki daje logowanie do pulpitu)",
                                 "start the program in a session with a runtime folder of your own "
                                 "(XDG_RUNTIME_DIR, as a desktop login gives)");
    QString remedy;
    if (removal && state.fallback)
        remedy = pick("Co zrobić: niech jego właściciel lub administrator (root) go usunie\r\nalbo %1.",
                      "What to do: have it removed by its owner or by root,\r\nor %1.")
                     .arg(session);
    else if (removal)
        remedy = pick("Co zrobić: niech jego właściciel lub administrator (root) go usunie.",
                      "What to do: have it removed by its owner or by root.");
    else if (state.fallback)
        remedy = pick("Co zrobić: %1.", "What to do: %1.").arg(session);
    else
        remedy = pick("Co zrobić: zadbaj, aby folder dało się utworzyć (w folderze nadrzędnym musisz móc "
                      "zapisywać).",
                      "What to do: see that the folder can be made (you must be able to write to the "
                      "folder it is in).");
    const QString end = moment == RuntimeFolderMoment::Start
        ? pick("Program potrzebuje go dla swoich okien, komunikatów i połączeń z innymi programami, "
               "więc kończy pracę.",
               "The program needs it for its windows, messages and links to the other programs, "
               "so it ends.")
        : pick("Program potrzebuje go dla swoich okien, komunikatów i połączeń z innymi programami.\r\n"
               "Pracuje dalej, ale bez niego nie widzi innych programów i nie może się z nimi połączyć "
               "(uruchom go ponownie, gdy folder będzie można użyć).",
               "The program needs it for its windows, messages and links to the other programs.\r\n"
               "It goes on, but without it it can neither see nor reach the other programs "
               "(start it again once the folder can be used).");
    return pick("Folder roboczy programów\r\n%1\r\nnie może być użyty: %2.\r\n\r\n%3\r\n\r\n%4",
                "The programs' runtime folder\r\n%1\r\ncannot be used: %2.\r\n\r\n%3\r\n\r\n%4")
        .arg(state.path, why, remedy, end);
}

} // namespace plat

namespace plat::detail {

QByteArray RuntimeDirPath()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/') {
        // A folder of the user that nobody else may write to: others could otherwise
        // swap what stands in it.
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0)
            return QByteArray(xdg) + "/tavorix";
    }
    return FallbackRuntimeDirPath();
}

QByteArray FallbackRuntimeDirPath()
{
    // Not $TMPDIR: two programs of one user must find the same folder, whatever
    // their sessions set.
    return "/tmp/tavorix-" + QByteArray::number(static_cast<qulonglong>(::getuid()));
}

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
