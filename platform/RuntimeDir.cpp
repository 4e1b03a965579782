#include "RuntimeDir.h"

#include "RuntimeFolderTenants.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

using detail::Folder;
using detail::HaveFdPaths;
using detail::kAllFolders;
using detail::kSubCount;
using detail::kSubFolders;
using detail::Notice;
using detail::NowMs;
using detail::PutBackAfterRenewal;
using detail::RunDue;
using detail::SubIndex;
using detail::tLockWaitMs;
using detail::Uid;

// A regular file of the user with no other name: a second name (a link another user
// gave a file of the user where the folder was once open to others) makes it no file of
// ours, whatever it is.
bool OursRegular(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == Uid() && st.st_nlink == 1;
}

// What a program of the user may have put in its folders: a folder of ours, a regular
// file or a socket of ours with one name. Anything else stands where no program of the
// user put it.
bool OursOrFolder(const struct stat& st)
{
    return OursRegular(st) ||
           (st.st_uid == Uid() && (S_ISDIR(st.st_mode) || (S_ISSOCK(st.st_mode) && st.st_nlink == 1)));
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::atomic<int> gLockWaitMs {kLockWaitMs};

// A shared or exclusive flock, tried until `deadlineMs` (monotonic); false with errno
// (ETIMEDOUT once the time is up).
bool FlockUntil(int fd, int op, int64_t deadlineMs)
{
    int pauseUs = 50;
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return false;
        if (NowMs() >= deadlineMs) {
            errno = ETIMEDOUT;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        pauseUs = std::min(pauseUs * 2, 5000);
    }
}

} // namespace

int64_t detail::NowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool detail::HaveFdPaths()
{
    static const bool have = ::access("/proc/self/fd", X_OK) == 0;
    return have;
}

// ---- a held folder

HeldFolder::HeldFolder(int fd, QByteArray path, bool guardFromCleanUp) : fd_(fd), path_(std::move(path))
{
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    // A clean-up of old files (systemd-tmpfiles) passes by a folder that someone holds
    // with a flock; without it, what has not changed for days in /tmp would go.
    if (guardFromCleanUp && fd_ >= 0) {
        guardFd_ = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (guardFd_ >= 0)
            ::flock(guardFd_, LOCK_SH | LOCK_NB);
    }
}

HeldFolder::~HeldFolder()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
    if (guardFd_ >= 0)
        ::close(guardFd_);
    if (fd_ >= 0)
        ::close(fd_);
}

int HeldFolder::OpenFile(const QByteArray& name, int flags) const
{
    // Non-blocking: a pipe in a file's place must not stop the program at its open.
    const int fd = ::openat(fd_, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Made just now (O_EXCL: nothing stood at the name, not even a link): ours.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        return fd;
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
        if (!LockWithin(fd, lockOp, *this, name)) {
            const int error = errno;
            ::close(fd);
            errno = error;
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

void HeldFolder::RemovePlanted(const QByteArray& name, bool keepFile, const QByteArray& content) const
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
    ::flock(t, LOCK_EX);   // fresh and ours alone: at once
    if (keepFile && !content.isEmpty() && !detail::WriteAll(t, content.constData(), size_t(content.size()))) {
        ::unlinkat(fd_, temp.constData(), 0);
        ::close(t);
        return;
    }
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

// What others put into a folder of the user while it was open to them is planted: it
// goes (a folder of theirs with something in it is put aside under a hidden name), and
// so does a second name they gave a file of the user.
void Sweep(const HeldFolder& folder)
{
    for (const QByteArray& name : folder.Names()) {
        struct stat st {};
        if (folder.Look(name, &st) && !OursOrFolder(st))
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
    auto held = std::make_shared<HeldFolder>(fd, path, parent == AT_FDCWD);
    if (::fstat(fd, &st) != 0)
        return fail(RuntimeFolderFault::CannotMake, errno);
    // Checked by owner, not by access: root reaches every folder.
    if (st.st_uid != Uid()) {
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
    return ::fstat(f.Fd(), &st) == 0 && st.st_nlink > 0 && S_ISDIR(st.st_mode) && st.st_uid == Uid() &&
           (st.st_mode & 0077) == 0;
}

bool IsAt(int parent, const char* name, const HeldFolder& f)
{
    struct stat st {};
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == f.Device() &&
           st.st_ino == f.Inode();
}

// The runtime folder and its sub-folders of one XDG_RUNTIME_DIR, as last found usable.
// They stay held while the rule refuses what stands at their paths (not given out then),
// so that a folder found again is known for the same one.
struct Tree {
    QByteArray key;             // XDG_RUNTIME_DIR
    QByteArray path;
    std::shared_ptr<HeldFolder> top;
    std::shared_ptr<HeldFolder> subs[kSubCount];
    bool refused = false;       // the rule refuses what stands at the paths now
    int64_t lookedMs = 0;       // when the paths were last seen to name the held folders
    int64_t refusedMs = -1;     // when the rule last refused them (looked at again a second later)
    int64_t usedMs = 0;
    bool reported = false;
};

std::mutex gTreeMutex;
std::vector<Tree>& Trees()
{
    static std::vector<Tree> v;
    return v;
}

std::mutex gReportMutex;
std::function<void(const RuntimeFolderState&)>& LostReport()
{
    static std::function<void(const RuntimeFolderState&)> r;
    return r;
}
std::function<void(const RuntimeFolderNotice&)>& NoticeReport()
{
    static std::function<void(const RuntimeFolderNotice&)> r;
    return r;
}

std::shared_ptr<HeldFolder> Keep(const std::shared_ptr<HeldFolder>& old, const std::shared_ptr<HeldFolder>& found)
{
    // The same folder keeps its object: its locks and its kept files go with it.
    return old && old->Device() == found->Device() && old->Inode() == found->Inode() ? old : found;
}

// Finds the whole tree by the rule, now. The caller holds gTreeMutex. `renewed`: a
// folder given out before is replaced by another (made anew, or usable again after a
// refusal), so the tenants put back what they have.
RuntimeFolderState FindTree(Tree& t, int64_t now, bool* renewed)
{
    const QByteArray top = detail::RuntimeDirPath();
    RuntimeFolderState s;
    // A held folder still at its path and by the rule is taken as it is; any other is
    // looked for (and made) by the rule.
    const bool same = t.top && !t.refused && t.path == top;
    const auto find = [&s, same](const std::shared_ptr<HeldFolder>& held, int parent, const QByteArray& name,
                                 const QByteArray& path) {
        if (same && IsAt(parent, name.constData(), *held) && Intact(*held))
            return held;
        return OpenByRule(parent, name, path, &s);
    };
    std::shared_ptr<HeldFolder> found = find(t.top, AT_FDCWD, top, top);
    std::shared_ptr<HeldFolder> subs[kSubCount];
    for (int i = 0; i < kSubCount && s.Usable(); ++i)
        subs[i] = find(t.subs[i], found->Fd(), kSubFolders[i], top + '/' + kSubFolders[i]);
    s.fallback = top == detail::FallbackRuntimeDirPath();
    if (s.fallback)
        detail::XdgPassedOver(&s);
    if (!s.Usable()) {
        t.refused = true;
        t.refusedMs = now;
        return s;
    }
    const bool before = t.top != nullptr;
    bool changed = false;
    const auto keep = [&changed](std::shared_ptr<HeldFolder>& mine, const std::shared_ptr<HeldFolder>& f) {
        const std::shared_ptr<HeldFolder> kept = Keep(mine, f);
        changed = changed || kept != mine;
        mine = kept;
    };
    t.path = top;
    keep(t.top, found);
    for (int i = 0; i < kSubCount; ++i)
        keep(t.subs[i], subs[i]);
    *renewed = before && (changed || t.refused);
    t.refused = false;
    t.lookedMs = now;
    t.refusedMs = -1;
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
    if (!xdg)
        xdg = "";
    auto& trees = Trees();
    auto it = std::find_if(trees.begin(), trees.end(), [xdg](const Tree& t) { return t.key == xdg; });
    if (it == trees.end()) {
        if (trees.size() >= 8)
            trees.erase(std::min_element(trees.begin(), trees.end(),
                                         [](const Tree& a, const Tree& b) { return a.usedMs < b.usedMs; }));
        trees.push_back(Tree {});
        it = trees.end() - 1;
        it->key = xdg;
    }
    it->usedMs = now;
    return *it;
}

} // namespace

HeldFolderPtr detail::Folder(int index, bool whole, bool known)
{
    std::function<void(const RuntimeFolderState&)> report;
    RuntimeFolderState lost;
    HeldFolderPtr out;
    bool renewed = false;
    {
        std::lock_guard<std::mutex> g(gTreeMutex);
        const int64_t now = NowMs();
        Tree& t = CurrentTree(now);
        if (known && t.top && !t.refused && index >= 0 && now - t.lookedMs < 1000)
            return t.subs[index];
        // Every use looks whether its folder is still there and ours (a folder taken away
        // takes its sub-folders with it); once a second, also whether the paths still name
        // the held folders.
        bool ok = !t.refused && t.top && Intact(index < 0 ? *t.top : *t.subs[index]);
        if (ok && whole) {
            ok = Intact(*t.top);
            for (int i = 0; ok && i < kSubCount; ++i)
                ok = Intact(*t.subs[i]);
        }
        if (ok && (whole || now - t.lookedMs >= 1000)) {
            ok = StillNamed(t);
            if (ok)
                t.lookedMs = now;
        }
        if (!ok && (t.refusedMs < 0 || now - t.refusedMs >= 1000)) {
            const RuntimeFolderState s = FindTree(t, now, &renewed);
            ok = s.Usable();
            // Told once from the time it was last usable (a program that never had it was
            // told at its start).
            if (!ok && t.top && !t.reported) {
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
    if (renewed)
        PutBackAfterRenewal(whole ? kAllFolders : index);
    else if (out)
        RunDue(RuntimeFolderTenant::Thread::Any, index);   // what could not go back before
    return out;
}

int detail::SubIndex(const char* name)
{
    for (int i = 0; i < kSubCount; ++i)
        if (std::strcmp(kSubFolders[i], name) == 0)
            return i;
    return -2;
}

void detail::Notice(const RuntimeFolderNotice& notice)
{
    std::function<void(const RuntimeFolderNotice&)> report;
    {
        std::lock_guard<std::mutex> r(gReportMutex);
        report = NoticeReport();
    }
    if (report) {
        report(notice);
        return;
    }
    QString text = RuntimeFolderNoticeMessage(notice, false);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

namespace {

int LockWaitMs() { return tLockWaitMs >= 0 ? tLockWaitMs : gLockWaitMs.load(); }

// ---- lock holders

// The process holding a flock on the file behind fd, as the kernel lists it; 0 when none
// is named.
pid_t LockHolder(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f)
        return 0;
    pid_t found = 0;
    char line[512];
    while (!found && std::fgets(line, sizeof line, f)) {
        if (std::strstr(line, "->"))
            continue;   // one waiting for the lock, not holding it
        char kind[32] = {};
        int pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::sscanf(line, "%*d: %31s %*s %*s %d %x:%x:%lu", kind, &pid, &maj, &min, &ino) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && pid > 0 && ino == st.st_ino && maj == major(st.st_dev) &&
            min == minor(st.st_dev)) {
            found = pid;
        }
    }
    std::fclose(f);
    return found;
}

std::mutex gHeldLocksMutex;
QSet<QByteArray>& ToldHeldLocks()   // the lock files told of, until they are had again
{
    static QSet<QByteArray> s;
    return s;
}

} // namespace

void detail::SetLockWaitMs(int ms) { gLockWaitMs = ms; }

bool LockWithin(int fd, int op, const HeldFolder& folder, const QByteArray& name)
{
    const QByteArray path = folder.Path() + '/' + name;
    if (FlockUntil(fd, op, NowMs() + LockWaitMs())) {
        std::lock_guard<std::mutex> g(gHeldLocksMutex);
        ToldHeldLocks().remove(path);
        return true;
    }
    const int error = errno;
    if (error == ETIMEDOUT) {
        bool tell = false;
        {
            std::lock_guard<std::mutex> g(gHeldLocksMutex);
            if (!ToldHeldLocks().contains(path)) {
                ToldHeldLocks().insert(path);
                tell = true;
            }
        }
        if (tell) {
            RuntimeFolderNotice notice;
            notice.folder = QFile::decodeName(folder.Path());
            notice.lockFile = QFile::decodeName(path);
            notice.holderPid = LockHolder(fd);
            if (notice.holderPid > 0) {
                const QByteArray proc = "/proc/" + QByteArray::number(notice.holderPid);
                QFile comm(QString::fromLatin1(proc + "/comm"));
                if (comm.open(QIODevice::ReadOnly))
                    notice.holderProgram = QString::fromLocal8Bit(comm.readAll()).trimmed();
                struct stat st {};
                if (::stat(proc.constData(), &st) == 0)
                    notice.holderUser = st.st_uid;
            }
            Notice(notice);
        }
    }
    errno = error;
    return false;
}

HeldFolderPtr HoldRuntimeFolder() { return Folder(-1); }

HeldFolderPtr HoldRuntimeSubFolder(const char* name)
{
    const int index = SubIndex(name);
    return index >= 0 ? Folder(index) : nullptr;
}

HeldFolderPtr detail::KnownSubFolder(const char* name)
{
    const int index = SubIndex(name);
    return index >= 0 ? Folder(index, false, true) : nullptr;
}

HeldFolderPtr detail::CurrentSubFolder(const char* name)
{
    const int index = SubIndex(name);
    return index >= 0 ? Folder(index, true) : nullptr;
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

void SetRuntimeFolderNoticeReport(std::function<void(const RuntimeFolderNotice&)> report)
{
    std::lock_guard<std::mutex> g(gReportMutex);
    NoticeReport() = std::move(report);
}

RuntimeFolderState CheckRuntimeFolder()
{
    RuntimeFolderState s;
    bool renewed = false;
    {
        std::lock_guard<std::mutex> g(gTreeMutex);
        const int64_t now = NowMs();
        s = FindTree(CurrentTree(now), now, &renewed);
    }
    if (renewed)
        PutBackAfterRenewal(kAllFolders);
    return s;
}

bool FolderMadeAnew(const HeldFolderPtr& mine, const HeldFolderPtr& now)
{
    return mine && now && mine != now && mine->Path() == now->Path();
}

// ---- the folder lock

FolderLock::FolderLock(const HeldFolderPtr& folder)
{
    if (!folder)
        return;
    const HeldFolder& f = *folder;
    // Another thread of this program holds (or waits for) this folder's lock: wait for it,
    // as long as for another program; other folders' locks are not held up meanwhile.
    if (!f.lockMutex_.try_lock_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMs())))
        return;
    if (f.lockDepth_ == 0) {
        bool locked = false;
        for (int attempt = 0; attempt < 16 && !locked; ++attempt) {
            // The lock file's descriptor is kept while the folder is held; what bears the
            // name is looked at only when the file has lost it (removed, or planted over
            // while it was missing): a file of ours with one name is still at `.lock`,
            // since the programs never rename or link it.
            if (f.lockFd_ < 0 && (f.lockFd_ = f.OpenOwnFile(".lock", O_RDWR)) < 0)
                break;
            if (!LockWithin(f.lockFd_, LOCK_EX, f, ".lock"))
                break;
            struct stat st {};
            if (::fstat(f.lockFd_, &st) == 0 && OursRegular(st)) {
                locked = true;
                break;
            }
            ::close(f.lockFd_);   // and with it the lock
            f.lockFd_ = -1;
        }
        if (!locked) {
            f.lockMutex_.unlock();
            return;
        }
    }
    ++f.lockDepth_;
    folder_ = folder;
    ++detail::tHolding;   // no put-back runs or is waited for on this thread meanwhile (RunDue)
}

FolderLock::~FolderLock()
{
    if (!folder_)
        return;
    --detail::tHolding;
    const HeldFolder& f = *folder_;
    if (--f.lockDepth_ == 0)
        ::flock(f.lockFd_, LOCK_UN);
    f.lockMutex_.unlock();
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

namespace {

QString Pick(bool polish, const char* pl, const char* en) { return QString::fromUtf8(polish ? pl : en); }

// "it belongs to another user, NAME (user number N)", as the user is told.
QString OtherOwnerText(uid_t owner, bool polish)
{
    const QString name = UserName(owner);
    return name.isEmpty() ? Pick(polish, "należy do innego użytkownika (numer użytkownika %1)",
                                 "it belongs to another user (user number %1)")
                                .arg(owner)
                          : Pick(polish, "należy do innego użytkownika, %2 (numer użytkownika %1)",
                                 "it belongs to another user, %2 (user number %1)")
                                .arg(owner)
                                .arg(name);
}

QString ModeText(mode_t mode) { return QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0')); }

// The command that starts this program, as a line the user pastes into a shell: its
// file's name where PATH finds that very file, else its full path (quoted for the shell
// where it has to be); PROGRAM when the file is unknown.
QString ProgramCommand()
{
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return QStringLiteral("PROGRAM");
    const QString name = QFileInfo(path).fileName();
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == path)
        path = name;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:,@%-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

} // namespace

QString RuntimeFolderMessage(const RuntimeFolderState& state, bool polish, RuntimeFolderMoment moment)
{
    const auto pick = [polish](const char* pl, const char* en) { return Pick(polish, pl, en); };
    const QString reason = QString::fromLocal8Bit(std::strerror(state.error));
    QString why;
    bool removal = true;   // what stands there has to go
    switch (state.fault) {
    case RuntimeFolderFault::None:
        return {};
    case RuntimeFolderFault::OtherOwner:
        why = OtherOwnerText(state.owner, polish);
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
                  .arg(ModeText(state.mode), reason);
        break;
    case RuntimeFolderFault::CannotMake:
        why = pick("nie można go utworzyć: %1", "it cannot be made: %1").arg(reason);
        removal = false;
        break;
    }
    // Why the session's own folder was not used, when it names one.
    QString passedOver;
    if (state.fallback && !state.xdg.isEmpty()) {
        QString xdgWhy;
        switch (state.xdgFault) {
        case RuntimeFolderFault::OtherOwner:
            xdgWhy = OtherOwnerText(state.xdgOwner, polish);
            break;
        case RuntimeFolderFault::WrongMode:
            xdgWhy = pick("inni użytkownicy mogą w nim zapisywać (tryb %1)", "other users may write to it (mode %1)")
                         .arg(ModeText(state.xdgMode));
            break;
        case RuntimeFolderFault::NotFolder:
            xdgWhy = pick("nie jest folderem", "it is not a folder");
            break;
        default:
            xdgWhy = pick("nie jest ścieżką bezwzględną do istniejącego folderu",
                          "it is not an absolute path to a folder that exists");
            break;
        }
        passedOver = pick("Pominięto XDG_RUNTIME_DIR (%1): %2.\r\n", "XDG_RUNTIME_DIR (%1) was passed over: %2.\r\n")
                         .arg(state.xdg, xdgWhy);
    }
    // The lines to paste, each on its own line of the box: the variable on the program's
    // own line, so that the line starts the program with it (a line of the variable alone
    // sets it for the shell only), or exported for the shell.
    const QString session = pick("uruchom program w sesji z własnym folderem roboczym (XDG_RUNTIME_DIR, "
                                 "jaki daje logowanie do pulpitu);\r\nbez logowania do pulpitu (cron, ssh, po su) "
                                 "utwórz go sam, raz:\r\nmkdir -m 0700 ~/.run\r\ni uruchamiaj program razem ze "
                                 "zmienną, w jednym wierszu:\r\nXDG_RUNTIME_DIR=~/.run %1\r\nalbo ustaw ją dla "
                                 "całej powłoki i uruchamiaj programy z niej:\r\nexport XDG_RUNTIME_DIR=~/.run\r\n"
                                 "(w crontab wiersz ustawiający zmienną nie rozwija ~: podaj w nim pełną ścieżkę; "
                                 "programy uruchomione w ten sposób widzą tylko siebie nawzajem, a nie programy z "
                                 "logowania do pulpitu)",
                                 "start the program in a session with a runtime folder of your own "
                                 "(XDG_RUNTIME_DIR, as a desktop login gives);\r\nwithout a desktop login (cron, ssh, "
                                 "after su) make one yourself, once:\r\nmkdir -m 0700 ~/.run\r\nand start the "
                                 "program with the variable on its line:\r\nXDG_RUNTIME_DIR=~/.run %1\r\nor set "
                                 "it for the whole shell and start the programs from that shell:\r\nexport "
                                 "XDG_RUNTIME_DIR=~/.run\r\n(in a crontab, a line that sets the variable does not "
                                 "expand ~: give the full path there; programs started so see only each other, not "
                                 "those of a desktop login)")
                              .arg(ProgramCommand());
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
               "Pracuje dalej, ale bez niego nie widzi innych programów i nie może się z nimi połączyć; "
               "gdy folder znów będzie można użyć, odnajdą się.",
               "The program needs it for its windows, messages and links to the other programs.\r\n"
               "It goes on, but without it it can neither see nor reach the other programs; "
               "once the folder can be used again, they find each other again.");
    return pick("Folder roboczy programów\r\n%1\r\nnie może być użyty: %2.\r\n%3\r\n%4\r\n\r\n%5",
                "The programs' runtime folder\r\n%1\r\ncannot be used: %2.\r\n%3\r\n%4\r\n\r\n%5")
        .arg(state.path, why, passedOver, remedy, end);
}

QString RuntimeFolderNoticeMessage(const RuntimeFolderNotice& notice, bool polish)
{
    const auto pick = [polish](const char* pl, const char* en) { return Pick(polish, pl, en); };
    if (!notice.lockFile.isEmpty()) {
        QString holder;
        if (notice.holderPid > 0) {
            const QString user = UserName(notice.holderUser);
            holder = pick(" przez program %1 (proces %2, użytkownik %3)", " by the program %1 (process %2, user %3)")
                         .arg(notice.holderProgram.isEmpty() ? QStringLiteral("?") : notice.holderProgram)
                         .arg(notice.holderPid)
                         .arg(user.isEmpty() ? QString::number(notice.holderUser) : user);
        }
        return pick("Blokada\r\n%1\r\nfolderu roboczego programów jest trzymana%2 dłużej niż %3 s, więc praca, "
                    "która jej potrzebowała, została przerwana.\r\n\r\nCo zrobić: zakończ ten program (mógł się "
                    "zawiesić).",
                    "The lock\r\n%1\r\nof the programs' runtime folder has been held%2 for more than %3 s, so the "
                    "work that needed it was given up.\r\n\r\nWhat to do: end that program (it may have hung).")
            .arg(notice.lockFile, holder)
            .arg(gLockWaitMs.load() / 1000);
    }
    QStringList lines;
    for (const RuntimeFolderTaken& t : notice.taken) {
        switch (t.kind) {
        case RuntimeFolderTaken::Kind::Window:
            lines << pick("– numer okna „%1”", "– the number of the window \"%1\"").arg(t.name);
            break;
        case RuntimeFolderTaken::Kind::Mutex:
            lines << pick("– blokada „%1”", "– the lock \"%1\"").arg(t.name);
            break;
        case RuntimeFolderTaken::Kind::UsbClaim:
            lines << pick("– miernik na USB (położenie %1)", "– the meter on USB (location %1)").arg(t.name);
            break;
        }
    }
    return pick("Folder roboczy programów\r\n%1\r\nzostał usunięty podczas pracy programu i utworzony na nowo. "
                "Zanim program go odnalazł, inny program zajął w nim to, co ten program tam miał:\r\n%2\r\n\r\n"
                "Ten program to zwolnił, aby nie korzystały z tego dwa programy naraz.",
                "The programs' runtime folder\r\n%1\r\nwas removed while the program ran and made anew. Before the "
                "program found it, another program took there what this program had:\r\n%2\r\n\r\n"
                "This program has let go of it, so that two programs never use it at once.")
        .arg(notice.folder, lines.join(QStringLiteral("\r\n")));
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
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == Uid() && (st.st_mode & 0022) == 0)
            return QByteArray(xdg) + "/tavorix";
    }
    return FallbackRuntimeDirPath();
}

void XdgPassedOver(RuntimeFolderState* s)
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!xdg || !*xdg)
        return;
    s->xdg = QFile::decodeName(xdg);
    struct stat st {};
    if (*xdg != '/' || ::stat(xdg, &st) != 0) {
        s->xdgFault = RuntimeFolderFault::CannotMake;
    } else if (!S_ISDIR(st.st_mode)) {
        s->xdgFault = RuntimeFolderFault::NotFolder;
    } else if (st.st_uid != Uid()) {
        s->xdgFault = RuntimeFolderFault::OtherOwner;
        s->xdgOwner = st.st_uid;
    } else if ((st.st_mode & 0022) != 0) {
        s->xdgFault = RuntimeFolderFault::WrongMode;
        s->xdgMode = st.st_mode & 07777;
    } else {
        s->xdg.clear();   // usable after all (it changed just now)
    }
}

uid_t Uid()
{
    static const uid_t uid = ::getuid();   // asked of the kernel once
    return uid;
}

QByteArray FallbackRuntimeDirPath()
{
    // Not $TMPDIR: two programs of one user must find the same folder, whatever
    // their sessions set.
    return "/tmp/tavorix-" + QByteArray::number(static_cast<qulonglong>(Uid()));
}

namespace {

QByteArray Encode(const QString& name)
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

} // namespace

QByteArray EncodeObjectName(const QString& name)
{
    // Blocks pass under a few names again and again: the last ones are remembered.
    struct Entry {
        QString name;
        QByteArray file;
    };
    static std::mutex mutex;
    static Entry recent[8];
    static size_t next = 0;
    {
        std::lock_guard<std::mutex> g(mutex);
        for (const Entry& e : recent)
            if (!e.file.isEmpty() && e.name == name)
                return e.file;
    }
    QByteArray file = Encode(name);
    if (!file.isEmpty()) {
        std::lock_guard<std::mutex> g(mutex);
        recent[next] = Entry {name, file};
        next = (next + 1) % std::size(recent);
    }
    return file;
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
