// A window record is a small JSON file named by the window's handle in decimal.
// Its owner keeps an exclusive flock on it for as long as the window lives, so
// a record whose lock can be taken belongs to a program that has died: it is
// treated as absent at once and removed. Records are written whole to a new
// file that is locked before it is renamed into place, so a reader never sees
// a half-written or an unlocked live record, nor one with two names.
#include "WindowRecords.h"

#include "RuntimeDir.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>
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

// Removes the record `name` if its owner is gone, or if it is no record of ours at all
// (planted): checked again under the folder lock.
void RemoveIfAbandoned(const HeldFolderPtr& folder, const QByteArray& name)
{
    FolderLock lock(folder);
    if (!lock.Locked())
        return;
    const int fd = folder->OpenFile(name, O_RDONLY);
    if (fd < 0) {
        if (folder->Planted(name))
            folder->RemovePlanted(name);
        return;
    }
    // Only owners ever take the exclusive lock; a shared one that succeeds proves the owner gone.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0 && folder->Names(fd, name)) {
        WindowRecord rec;
        const bool parsed = Parse(ReadAll(fd, 65536), &rec);
        folder->Remove(name);
        // The dead program's message socket goes too, when it lies in our
        // folder and that program is surely gone.
        if (parsed && ::kill(rec.pid, 0) != 0 && errno == ESRCH) {
            const HeldFolderPtr sockets = HoldRuntimeSubFolder("sockets");
            const QByteArray file = sockets ? SocketFileIn(*sockets, rec.socket) : QByteArray();
            if (!file.isEmpty())
                sockets->Remove(file);
        }
    }
    ::close(fd);
}

enum class Look { Live, Absent, Retry };

// The record at `name` opened for reading, as HeldFolder::OpenFile opens a file of ours,
// or -1. A record met just as its owner puts a new one in its place has no name left (a
// look by its name, too, may meet it so for a while): it is still its owner's, held
// locked until the new one stands, and it holds the window as it was an instant before.
int OpenRecord(const HeldFolder& folder, const QByteArray& name)
{
    const int fd = ::openat(folder.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == Uid() && st.st_nlink <= 1)
        return fd;
    ::close(fd);
    return -1;
}

Look TryRead(const HeldFolderPtr& folder, const QByteArray& name, WindowRecord* out)
{
    const int fd = OpenRecord(*folder, name);
    if (fd < 0) {
        // Something that is no record of ours (planted) counts as absent and goes.
        if (folder->Planted(name))
            RemoveIfAbandoned(folder, name);
        return Look::Absent;
    }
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
    // Unlocked: either replaced by its owner just now (it has no name left, or the name is
    // another file's), or left by a dead program.
    const bool same = folder->Names(fd, name);
    ::close(fd);
    if (!same)
        return Look::Retry;
    RemoveIfAbandoned(folder, name);
    return Look::Absent;
}

QByteArray RecordName(HWND h) { return QByteArray::number(h); }

// ---- the records last read, for a runtime folder made anew

int64_t NowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// When the process started, in clock ticks since boot (/proc/<pid>/stat, field 22): with
// the number it tells the process from a later one given the same number. 0 when unknown.
uint64_t StartTime(pid_t pid)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');   // the name may hold anything but ends here
    if (!p)
        return 0;
    // After ") ": field 3 (state) on; the start time is field 22.
    int field = 2;
    for (++p; *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    return std::strtoull(p, nullptr, 10);
}

struct Remembered {
    WindowRecord rec;
    uint64_t start = 0;   // its owner's start time (0: unknown)
    int64_t seenMs = 0;
    ino_t socket = 0;     // its owner's socket file as the record was last read (0: none)
};

// The socket file the record names, in the sockets folder as it is now; 0 when there is none.
ino_t SocketFile(const QByteArray& socketPath)
{
    const HeldFolderPtr sockets = HoldRuntimeSubFolder("sockets");
    const QByteArray file = sockets ? SocketFileIn(*sockets, socketPath) : QByteArray();
    return file.isEmpty() ? 0 : SocketInode(*sockets, file);
}

constexpr int kRememberedMax = 256;
std::mutex gRememberedMutex;
QHash<HWND, Remembered>& RememberedRecords()
{
    static auto* r = new QHash<HWND, Remembered>;   // never destroyed: read late in a program's end
    return *r;
}

void Remember(const WindowRecord& rec)
{
    const int64_t now = NowMs();
    const ino_t socket = SocketFile(rec.socket);
    {
        std::lock_guard<std::mutex> g(gRememberedMutex);
        auto& all = RememberedRecords();
        const auto it = all.find(rec.handle);
        if (it != all.end() && it->rec.pid == rec.pid) {
            it->rec = rec;
            it->seenMs = now;
            it->socket = socket;
            return;
        }
    }
    const uint64_t start = StartTime(rec.pid);   // the owner holds the record: it lives
    std::lock_guard<std::mutex> g(gRememberedMutex);
    auto& all = RememberedRecords();
    if (all.size() >= kRememberedMax && !all.contains(rec.handle)) {
        auto oldest = all.begin();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->seenMs < oldest->seenMs)
                oldest = it;
        all.erase(oldest);
    }
    all.insert(rec.handle, Remembered {rec, start, now, socket});
}

std::optional<Remembered> RememberedRecord(HWND h)
{
    std::lock_guard<std::mutex> g(gRememberedMutex);
    const auto& all = RememberedRecords();
    const auto it = all.constFind(h);
    if (it == all.constEnd())
        return std::nullopt;
    return *it;
}

bool OwnerLives(const Remembered& m)
{
    if (m.start != 0)
        return StartTime(m.rec.pid) == m.start;
    return ::kill(m.rec.pid, 0) == 0 || errno == EPERM;
}

// True when the program has bound its socket anew since the record was last read: a
// program puts its windows' records back into a folder made anew before its socket. (A
// socket that still stands where it stood, its folder not removed, tells nothing.)
bool SocketBack(const Remembered& m)
{
    const ino_t now = SocketFile(m.rec.socket);
    return now != 0 && now != m.socket;
}

// A window whose record is missing: still there while its program runs and has not put
// it back into the folder made anew yet. A record that vanished otherwise is looked at
// once more a moment later: a removal of the whole tree takes its records away a moment
// before its folders, and a program puts its records back a moment before its socket.
std::optional<WindowRecord> Returning(const HeldFolderPtr& folder, HWND h, const QByteArray& name)
{
    const auto m = RememberedRecord(h);
    if (!m)
        return std::nullopt;
    HeldFolderPtr now = folder;
    for (int look = 0; look < 20 && now && OwnerLives(*m); ++look) {
        if (RenewedWithin(kReturnGraceMs) && !SocketBack(*m))
            return m->rec;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = WindowFolder();   // made anew here, when it went meanwhile
        WindowRecord rec;
        if (now && TryRead(now, name, &rec) == Look::Live && rec.handle == h) {
            Remember(rec);
            return rec;
        }
    }
    ForgetWindowRecord(h);
    return std::nullopt;
}

} // namespace

void ForgetWindowRecord(HWND h)
{
    std::lock_guard<std::mutex> g(gRememberedMutex);
    RememberedRecords().remove(h);
}

HeldFolderPtr WindowFolder() { return HoldRuntimeSubFolder("windows"); }

QByteArray SocketFileIn(const HeldFolder& sockets, const QByteArray& socketPath)
{
    const QByteArray prefix = sockets.Path() + '/';
    if (!socketPath.startsWith(prefix))
        return {};
    const QByteArray file = socketPath.mid(prefix.size());
    return file.isEmpty() || file.contains('/') || file == "." || file == ".." ? QByteArray() : file;
}

ino_t SocketInode(const HeldFolder& sockets, const QByteArray& file)
{
    struct stat st {};
    return sockets.Look(file, &st) && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

std::optional<WindowRecord> ReadWindowRecord(HWND h)
{
    if (h == 0)
        return std::nullopt;
    const HeldFolderPtr folder = WindowFolder();
    if (!folder)
        return std::nullopt;
    const QByteArray name = RecordName(h);
    for (int attempt = 0; attempt < 8; ++attempt) {
        WindowRecord rec;
        switch (TryRead(folder, name, &rec)) {
        case Look::Live:
            if (rec.handle != h)
                return std::nullopt;
            Remember(rec);
            return rec;
        case Look::Absent:
            return Returning(folder, h, name);
        case Look::Retry:
            break;
        }
    }
    return std::nullopt;
}

QList<WindowRecord> ReadAllWindowRecords()
{
    QList<WindowRecord> out;
    const HeldFolderPtr folder = WindowFolder();
    if (!folder)
        return out;
    QList<HWND> handles;
    for (const QByteArray& name : folder->Names()) {
        bool ok = false;
        const uint v = name.toUInt(&ok);
        if (ok && v != 0 && name == QByteArray::number(v))
            handles.append(v);
    }
    // Those of the programs that have not put theirs back into a folder made anew.
    if (RenewedWithin(kReturnGraceMs)) {
        std::vector<HWND> remembered;
        {
            std::lock_guard<std::mutex> g(gRememberedMutex);
            for (auto it = RememberedRecords().cbegin(); it != RememberedRecords().cend(); ++it)
                remembered.push_back(it.key());
        }
        for (HWND h : remembered)
            if (!handles.contains(h))
                handles.append(h);
    }
    std::sort(handles.begin(), handles.end());
    for (HWND h : handles)
        if (auto r = ReadWindowRecord(h))
            out.append(*r);
    return out;
}

// ---- owner side

namespace {

// A new locked file in the folder holding the record's bytes; fd or -1.
int WriteLockedTemp(const HeldFolder& folder, const WindowRecord& rec, QByteArray* temp)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        *temp = ".new-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(Random32(), 16);
        const int fd = folder.OpenFile(*temp, O_RDWR | O_CREAT | O_EXCL);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        const QByteArray bytes = Serialize(rec);
        if (::flock(fd, LOCK_EX) != 0 || !WriteAll(fd, bytes.constData(), bytes.size())) {
            ::close(fd);
            folder.Remove(*temp);
            return -1;
        }
        return fd;
    }
    return -1;
}

// Writes the record to a new locked file and gives it the name, only where the name is
// free (never two names at once: a file of the folder with a second name is planted);
// the file's descriptor, or -1 with `error` (EEXIST: the name is taken).
int PutInPlace(const HeldFolder& folder, const WindowRecord& rec, const QByteArray& name, int* error)
{
    QByteArray temp;
    const int fd = WriteLockedTemp(folder, rec, &temp);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    bool placed = ::renameat2(folder.Fd(), temp.constData(), folder.Fd(), name.constData(), RENAME_NOREPLACE) == 0;
    *error = errno;
    if (!placed && *error == EINVAL) {
        // A file system that cannot rename without replacing: a link, then the new name
        // goes (under the folder lock, which whoever clears away records holds too).
        placed = folder.Link(temp, name);
        *error = errno;
        folder.Remove(temp);
    }
    if (!placed) {
        folder.Remove(temp);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

OwnedRecord::~OwnedRecord() { Remove(); }

bool OwnedRecord::PutBack(const WindowRecord& r, QList<RuntimeFolderTaken>* taken)
{
    if (handle_ == 0 || lost_)
        return true;
    const HeldFolderPtr now = WindowFolder();
    if (!now)
        return false;
    // Still in place: in the folder at the path, under its name. (A removal that could not
    // take the folder itself, something being made in it meanwhile, may still have taken
    // the record.)
    struct stat st {};
    if (fd_ >= 0 && !FolderMadeAnew(folder_, now) && ::fstat(fd_, &st) == 0 && st.st_nlink > 0)
        return true;
    FolderLock lock(now);
    if (!lock.Locked())
        return false;   // tried again at the next look
    WindowRecord rec = r;
    rec.handle = handle_;
    int error = 0;
    int fd = PutInPlace(*now, rec, name_, &error);
    if (fd < 0 && error == EEXIST) {
        RemoveIfAbandoned(now, name_);
        fd = PutInPlace(*now, rec, name_, &error);
    }
    if (fd < 0) {
        if (error != EEXIST)
            return false;
        // Another window of the user took the number there: never two records of one
        // handle. This window is no longer found by the others.
        taken->append({RuntimeFolderTaken::Kind::Window, r.title});
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        folder_.reset();
        lost_ = true;
        return true;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    folder_ = now;
    return true;
}

bool OwnedRecord::Create(WindowRecord rec)
{
    Remove();
    const HeldFolderPtr folder = WindowFolder();
    if (!folder)
        return false;
    FolderLock lock(folder);
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Positive as a signed 32-bit number, so that any reader of the decimal text copes.
        const HWND h = Random32() & 0x7FFFFFFFu;
        if (h < 0x100)
            continue;
        const QByteArray name = RecordName(h);
        struct stat st {};
        if (!lock.Locked()) {
            // Another program holds the folder's lock: the handle now, the record once the
            // lock is had (a handle taken meanwhile is told of then, as in a folder made anew).
            if (folder->Look(name, &st))
                continue;
            handle_ = h;
            name_ = name;
            return true;
        }
        if (folder->Look(name, &st)) {
            RemoveIfAbandoned(folder, name);
            if (folder->Look(name, &st))
                continue;
        }
        rec.handle = h;
        int error = 0;
        const int fd = PutInPlace(*folder, rec, name, &error);
        if (fd < 0) {
            if (error == EEXIST)
                continue;
            return false;
        }
        handle_ = h;
        fd_ = fd;
        folder_ = folder;
        name_ = name;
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
    QByteArray temp;
    const int fd = WriteLockedTemp(*folder_, rec, &temp);
    if (fd < 0)
        return false;
    if (!folder_->Rename(temp, name_)) {
        ::close(fd);
        folder_->Remove(temp);
        return false;
    }
    ::close(fd_);
    fd_ = fd;
    return true;
}

void OwnedRecord::Remove()
{
    if (fd_ >= 0) {
        folder_->Remove(name_);
        ::close(fd_);
    }
    if (handle_ != 0)
        ForgetWindowRecord(handle_);
    fd_ = -1;
    handle_ = 0;
    folder_.reset();
    name_.clear();
    lost_ = false;
}

} // namespace plat::detail
