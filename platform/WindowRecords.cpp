// A window record is a small JSON file named by the window's handle in decimal.
// Its owner keeps an exclusive flock on it for as long as the window lives, so
// a record whose lock can be taken belongs to a program that has died: it is
// treated as absent at once and removed. Records are written whole to a new
// file that is locked before it is renamed into place, so a reader never sees
// a half-written or an unlocked live record, nor one with two names. Each window also has
// an anchor, an unnamed file its owner holds locked for the window's life, which no removal
// of the runtime folder touches: a reader keeps it open with the record as last read, and
// knows by its lock whether the window is still there while its record is missing.
#include "WindowRecords.h"

#include "RuntimeDir.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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
    if (!r.anchor.isEmpty())
        o.insert(QStringLiteral("anchor"), QString::fromLatin1(r.anchor));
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
    r->anchor = o.value(QStringLiteral("anchor")).toString().toLatin1();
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

// ---- the windows read before, by their anchors

// A window's anchor as its owner holds it: a file of the kernel, not of any folder, that
// the owner keeps under an exclusive flock for the window's whole life. Opened through the
// owner's descriptor, it gives this program a description of its own of the same file:
// its shared lock is refused exactly while the owner holds the window.
int OpenAnchor(const WindowRecord& rec)
{
    unsigned n = 0;   // "<descriptor in the owner>:<inode>"
    unsigned long long ino = 0;
    char more = 0;
    if (std::sscanf(rec.anchor.constData(), "%u:%llu%c", &n, &ino, &more) != 2 || n > INT_MAX)
        return -1;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/fd/%u", int(rec.pid), n);
    // A magic link: O_NOFOLLOW would refuse it. What it leads to is looked at before it is
    // opened (a record names any descriptor: opening a device or a pipe is no look), and
    // checked again on the file opened.
    const auto anchorLike = [ino](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_uid == Uid() && st.st_ino == ino;
    };
    struct stat st {};
    if (::stat(path, &st) != 0 || !anchorLike(st))
        return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) == 0 && anchorLike(st))
        return fd;
    ::close(fd);
    return -1;
}

struct Kept {
    WindowRecord rec;   // as last read
    int anchor = -1;    // this program's own description of the window's anchor
    uint64_t read = 0;  // when it was last read, in the order of the reads
};

constexpr int kKeptMax = 64;
std::mutex gKeptMutex;
uint64_t gReads = 0;
QHash<HWND, Kept>& KeptWindows()
{
    static auto* k = new QHash<HWND, Kept>;   // never destroyed: read late in a program's end
    return *k;
}

// Under gKeptMutex.
void DropKept(HWND h)
{
    auto& all = KeptWindows();
    if (const auto it = all.find(h); it != all.end()) {
        ::close(it->anchor);
        all.erase(it);
    }
}

// A live record just read: kept with its window's anchor (opened once per anchor; the
// least recently read window goes when there are too many), so that the window is known
// while its record is missing. A record without an anchor that can be had is not kept.
void Keep(const WindowRecord& rec)
{
    {
        std::lock_guard<std::mutex> g(gKeptMutex);
        const auto it = KeptWindows().find(rec.handle);
        if (it != KeptWindows().end() && it->rec.pid == rec.pid && it->rec.anchor == rec.anchor) {
            it->rec = rec;
            it->read = ++gReads;
            return;
        }
    }
    const int anchor = OpenAnchor(rec);
    std::lock_guard<std::mutex> g(gKeptMutex);
    auto& all = KeptWindows();
    DropKept(rec.handle);
    if (anchor < 0)
        return;
    if (all.size() >= kKeptMax)
        DropKept(std::min_element(all.begin(), all.end(), [](const Kept& x, const Kept& y) {
                     return x.read < y.read;
                 }).key());
    all.insert(rec.handle, Kept {rec, anchor, ++gReads});
}

// A window whose record is missing: there, as last read, exactly while its owner holds its
// anchor (it runs and has not destroyed the window); forgotten at once otherwise. A program
// that ended, a zombie too, has closed its descriptors, and its lock went with them.
std::optional<WindowRecord> Missing(HWND h)
{
    std::lock_guard<std::mutex> g(gKeptMutex);
    const auto it = KeptWindows().find(h);
    if (it == KeptWindows().end())
        return std::nullopt;
    if (::flock(it->anchor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        it->read = ++gReads;
        return it->rec;
    }
    ::flock(it->anchor, LOCK_UN);
    DropKept(h);
    return std::nullopt;
}

} // namespace

void ForgetWindowRecord(HWND h)
{
    std::lock_guard<std::mutex> g(gKeptMutex);
    DropKept(h);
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
            Keep(rec);
            return rec;
        case Look::Absent:
            return Missing(h);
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
    // The windows read before whose records are missing (their programs have not put them
    // back into a folder made anew yet): there while their anchors are held.
    QList<HWND> kept;
    {
        std::lock_guard<std::mutex> g(gKeptMutex);
        kept = KeptWindows().keys();
    }
    for (HWND h : kept)
        if (!handles.contains(h))
            handles.append(h);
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

void OwnedRecord::MakeAnchor()
{
    const int fd = ::memfd_create("tavorix-window", MFD_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0) {
        anchor_ = fd;
        anchorName_ = QByteArray::number(fd) + ':' + QByteArray::number(quint64(st.st_ino));
    } else if (fd >= 0) {
        ::close(fd);
    }
}

void OwnedRecord::DropAnchor()
{
    if (anchor_ >= 0)
        ::close(anchor_);
    anchor_ = -1;
    anchorName_.clear();
}

WindowRecord OwnedRecord::Named(const WindowRecord& r) const
{
    WindowRecord rec = r;
    rec.handle = handle_;
    rec.anchor = anchorName_;
    return rec;
}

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
    const WindowRecord rec = Named(r);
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
        // handle. This window is no longer found by the others, not even by its anchor.
        taken->append({RuntimeFolderTaken::Kind::Window, r.title});
        if (fd_ >= 0)
            ::close(fd_);
        DropAnchor();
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
    // Held from now on, through every version of the record and every put-back; where no
    // anchor can be had, the window counts as gone for the others once its record is missing.
    MakeAnchor();
    rec.anchor = anchorName_;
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
            DropAnchor();
            return false;
        }
        handle_ = h;
        fd_ = fd;
        folder_ = folder;
        name_ = name;
        return true;
    }
    DropAnchor();
    return false;
}

bool OwnedRecord::Publish(const WindowRecord& r)
{
    if (fd_ < 0)
        return false;
    const WindowRecord rec = Named(r);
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
    // The record goes first, then the anchor (a reader that misses the record meanwhile
    // still finds the window by its anchor, until the anchor goes too).
    if (fd_ >= 0) {
        folder_->Remove(name_);
        ::close(fd_);
    }
    DropAnchor();
    if (handle_ != 0)
        ForgetWindowRecord(handle_);
    fd_ = -1;
    handle_ = 0;
    folder_.reset();
    name_.clear();
    lost_ = false;
}

} // namespace plat::detail
