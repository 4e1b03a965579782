// A window record is a small JSON file named by the window's handle in decimal.
// Its owner keeps an exclusive flock on it for as long as the window lives, so
// a record whose lock can be taken belongs to a program that has died: it is
// treated as absent at once and removed. Records are written whole to a new
// file that is locked before it is linked or renamed into place, so a reader
// never sees a half-written or an unlocked live record.
#include "WindowRecords.h"

#include "RuntimeDir.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::detail {

namespace {

QByteArray Serialize(const WindowRecord& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("handle"), static_cast<qint64>(r.handle));
    o.insert(QStringLiteral("pid"), static_cast<qint64>(r.pid));
    o.insert(QStringLiteral("class"), r.className);
    o.insert(QStringLiteral("title"), r.title);
    o.insert(QStringLiteral("enabled"), r.enabled);
    o.insert(QStringLiteral("visible"), r.visible);
    if (r.native != 0)
        o.insert(QStringLiteral("native"), QString::number(r.native));
    o.insert(QStringLiteral("socket"), QString::fromLocal8Bit(r.socket));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool Parse(const QByteArray& bytes, WindowRecord* r)
{
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const qint64 h = o.value(QStringLiteral("handle")).toInteger(0);
    const qint64 pid = o.value(QStringLiteral("pid")).toInteger(0);
    if (h <= 0 || h > 0xFFFFFFFFLL || pid <= 0)
        return false;
    r->handle = static_cast<HWND>(h);
    r->pid = static_cast<pid_t>(pid);
    r->className = o.value(QStringLiteral("class")).toString();
    r->title = o.value(QStringLiteral("title")).toString();
    r->enabled = o.value(QStringLiteral("enabled")).toBool(true);
    r->visible = o.value(QStringLiteral("visible")).toBool(true);
    r->native = o.value(QStringLiteral("native")).toString().toULongLong();
    r->socket = o.value(QStringLiteral("socket")).toString().toLocal8Bit();
    return true;
}

bool SameFile(int fd, const QByteArray& path, ino_t* inode = nullptr)
{
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || ::stat(path.constData(), &b) != 0)
        return false;
    if (inode)
        *inode = a.st_ino;
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Removes the record at path if its owner is gone (checked again under the folder lock).
void RemoveIfAbandoned(const QByteArray& folder, const QByteArray& path)
{
    FolderLock lock(folder);
    if (!lock.Locked())
        return;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    // Only owners ever take the exclusive lock; a shared one that succeeds proves the owner gone.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0 && SameFile(fd, path)) {
        WindowRecord rec;
        const bool parsed = Parse(ReadAll(fd, 65536), &rec);
        ::unlink(path.constData());
        // The dead program's message socket goes too, when it lies in our
        // folder and that program is surely gone.
        const QByteArray sockets = RuntimeDir() + "/sockets/";
        if (parsed && rec.socket.startsWith(sockets) && !rec.socket.mid(sockets.size()).contains('/') &&
            ::kill(rec.pid, 0) != 0 && errno == ESRCH)
            ::unlink(rec.socket.constData());
    }
    ::close(fd);
}

enum class Look { Live, Absent, Retry };

Look TryRead(const QByteArray& folder, const QByteArray& path, WindowRecord* out)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Look::Absent;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        // Locked by its owner: alive.
        const QByteArray bytes = ReadAll(fd, 65536);
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        if (!Parse(bytes, out))
            return Look::Absent;
        out->inode = st.st_ino;
        return Look::Live;
    }
    // Unlocked: either replaced by its owner just now, or left by a dead program.
    const bool same = SameFile(fd, path);
    ::close(fd);
    if (!same)
        return Look::Retry;
    RemoveIfAbandoned(folder, path);
    return Look::Absent;
}

} // namespace

QByteArray WindowFolder() { return RuntimeSubDir("windows"); }

QByteArray WindowRecordPath(const QByteArray& folder, HWND h)
{
    return folder + '/' + QByteArray::number(h);
}

std::optional<WindowRecord> ReadWindowRecord(HWND h)
{
    if (h == 0)
        return std::nullopt;
    const QByteArray folder = WindowFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const QByteArray path = WindowRecordPath(folder, h);
    for (int attempt = 0; attempt < 8; ++attempt) {
        WindowRecord rec;
        switch (TryRead(folder, path, &rec)) {
        case Look::Live:
            if (rec.handle != h)
                return std::nullopt;
            return rec;
        case Look::Absent:
            return std::nullopt;
        case Look::Retry:
            break;
        }
    }
    return std::nullopt;
}

QList<WindowRecord> ReadAllWindowRecords()
{
    QList<WindowRecord> out;
    const QByteArray folder = WindowFolder();
    if (folder.isEmpty())
        return out;
    QList<HWND> handles;
    if (DIR* d = ::opendir(folder.constData())) {
        while (dirent* e = ::readdir(d)) {
            bool ok = false;
            const QByteArray name(e->d_name);
            const uint v = name.toUInt(&ok);
            if (ok && v != 0 && name == QByteArray::number(v))
                handles.append(v);
        }
        ::closedir(d);
    }
    std::sort(handles.begin(), handles.end());
    for (HWND h : handles)
        if (auto r = ReadWindowRecord(h))
            out.append(*r);
    return out;
}

// ---- owner side

namespace {

// A new locked file in folder holding the record's bytes; fd or -1.
int WriteLockedTemp(const QByteArray& folder, const WindowRecord& rec, QByteArray* tempPath)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        *tempPath = folder + "/.new-" + QByteArray::number(::getpid()) + '-' +
                    QByteArray::number(Random32(), 16);
        const int fd = ::open(tempPath->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        const QByteArray bytes = Serialize(rec);
        if (::flock(fd, LOCK_EX) != 0 || !WriteAll(fd, bytes.constData(), bytes.size())) {
            ::close(fd);
            ::unlink(tempPath->constData());
            return -1;
        }
        return fd;
    }
    return -1;
}

} // namespace

OwnedRecord::~OwnedRecord() { Remove(); }

bool OwnedRecord::Create(WindowRecord rec)
{
    Remove();
    const QByteArray folder = WindowFolder();
    if (folder.isEmpty())
        return false;
    FolderLock lock(folder);
    if (!lock.Locked())
        return false;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Positive as a signed 32-bit number, so that any reader of the decimal text copes.
        const HWND h = Random32() & 0x7FFFFFFFu;
        if (h < 0x100)
            continue;
        const QByteArray path = WindowRecordPath(folder, h);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            RemoveIfAbandoned(folder, path);
            if (::lstat(path.constData(), &st) == 0)
                continue;
        }
        rec.handle = h;
        QByteArray temp;
        const int fd = WriteLockedTemp(folder, rec, &temp);
        if (fd < 0)
            return false;
        const int linked = ::link(temp.constData(), path.constData());
        ::unlink(temp.constData());
        if (linked != 0) {
            ::close(fd);
            if (errno == EEXIST)
                continue;
            return false;
        }
        handle_ = h;
        fd_ = fd;
        path_ = path;
        return true;
    }
    return false;
}

bool OwnedRecord::Publish(const WindowRecord& r)
{
    if (fd_ < 0)
        return false;
    WindowRecord rec = r;
    rec.handle = handle_;
    const QByteArray folder = path_.left(path_.lastIndexOf('/'));
    QByteArray temp;
    const int fd = WriteLockedTemp(folder, rec, &temp);
    if (fd < 0)
        return false;
    if (::rename(temp.constData(), path_.constData()) != 0) {
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    ::close(fd_);
    fd_ = fd;
    return true;
}

void OwnedRecord::Remove()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
    handle_ = 0;
    path_.clear();
}

} // namespace plat::detail
