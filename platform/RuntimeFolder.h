#pragma once
// The runtime folder, in which the programs of one user find each other: window
// records, message sockets, sections, mutexes and the USB device claims
// (platform/README.md, "The runtime folder"). Without it the programs can neither see
// nor reach each other, so each program checks it at its start.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat {

// Why the runtime folder (or one of its sub-folders) cannot be used.
enum class RuntimeFolderFault {
    None,
    OtherOwner,   // a folder of another user
    Link,         // a symbolic link stands in its place
    NotFolder,    // something else stands in its place
    WrongMode,    // others may reach it and its mode cannot be set to 0700
    CannotMake,   // it is missing and cannot be made, or cannot be looked at
};

struct RuntimeFolderState {
    QString path;                 // the folder looked at last: the faulty one, else the runtime folder
    RuntimeFolderFault fault = RuntimeFolderFault::None;
    int error = 0;                // the system's reason (errno) for WrongMode and CannotMake
    uid_t owner = 0;              // for OtherOwner
    mode_t mode = 0;              // the permission bits found, for WrongMode
    bool fallback = false;        // the folder is the one in /tmp, for want of a runtime folder of the session
    // When XDG_RUNTIME_DIR is set but was passed over for the folder in /tmp: its value and why.
    QString xdg;
    RuntimeFolderFault xdgFault = RuntimeFolderFault::None;   // OtherOwner, NotFolder, WrongMode (others may write to it), CannotMake (not absolute, or not there)
    uid_t xdgOwner = 0;
    mode_t xdgMode = 0;
    bool Usable() const { return fault == RuntimeFolderFault::None; }
};

// The sub-folder of the USB device claims (meterlink's UsbShare).
inline constexpr char kUsbClaimsSubFolder[] = "usb-claims";

// Makes the runtime folder and every sub-folder of its layout where missing and checks
// them by the rule, now (never an answer remembered from an earlier call).
RuntimeFolderState CheckRuntimeFolder();

// When the message is given: at the start (the program then ends), or while the
// program runs (it goes on without its peers).
enum class RuntimeFolderMoment { Start, Running };

// What the user is told when the folder cannot be used: the folder, why, what to do
// about it, and what becomes of the program. Lines separated by CR LF.
QString RuntimeFolderMessage(const RuntimeFolderState& state, bool polish,
                             RuntimeFolderMoment moment = RuntimeFolderMoment::Start);

// Called once when the runtime folder, usable before, can no longer be had while the
// program runs (a folder that is gone is made again; one in its place that fails the
// rule is refused, as at the start), and once more only after it has been usable again.
// From whichever thread found it; the program's own start check sets it.
void SetRuntimeFolderLostReport(std::function<void(const RuntimeFolderState&)> report);

// A folder of the runtime folder as the rule found it, held open: everything made,
// opened, bound or removed in it is reached relative to the folder itself, never through
// its path, so a folder swapped on that path (for a link to a folder of someone else's)
// is never followed. Entries that are no regular files of the user (another user's, a
// link, a pipe or a device in a file's place) are never opened as files.
class HeldFolder {
    friend class FolderLock;

public:
    // Takes the descriptor. The runtime folder itself (`guardFromCleanUp`) is also held
    // with a shared flock while a program has it, so that a periodic clean-up of old
    // files (systemd-tmpfiles) passes it by.
    HeldFolder(int fd, QByteArray path, bool guardFromCleanUp = false);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int Fd() const { return fd_; }
    // Where the folder was found: for the names that other programs are given.
    const QByteArray& Path() const { return path_; }
    dev_t Device() const { return dev_; }
    ino_t Inode() const { return ino_; }

    // A regular file of the user in the folder with no other name, opened with the flags
    // (O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC added; with O_CREAT made with mode 0600); -1
    // with errno when there is none such (EPERM: something else stands in its place).
    int OpenFile(const QByteArray& name, int flags) const;
    // The same, made when missing, with whatever else stood in its place taken away
    // first; with `lockOp` (LOCK_EX, LOCK_SH) the file is also flock()ed, waiting at most
    // kLockWaitMs (then -1 with ETIMEDOUT, and the holder is told of), and is then the one
    // that bears the name (a file that lost its name while we waited is let go).
    int OpenOwnFile(const QByteArray& name, int flags, int lockOp = 0) const;
    // True when something stands at the name that no program of the user put there:
    // anything but a folder, or a socket or regular file with one name, of the user's own
    // (a second name is another user's link to a file of the user, given where the folder
    // was once open to others).
    bool Planted(const QByteArray& name) const;
    // Takes away what stands at the name when it is planted, safely against the
    // programs of the user doing the same: a fresh file of ours takes its place for a
    // moment (a holder of a lock on it waits), and is left there when `keepFile`, holding
    // `content`.
    void RemovePlanted(const QByteArray& name, bool keepFile = false, const QByteArray& content = {}) const;

    bool Look(const QByteArray& name, struct stat* st) const;   // not followed
    // True when the file behind fd bears the name in this folder.
    bool Names(int fd, const QByteArray& name) const;
    bool Remove(const QByteArray& name) const;
    bool Link(const QByteArray& from, const QByteArray& to) const;
    bool Rename(const QByteArray& from, const QByteArray& to) const;
    // The names of the entries ("." and ".." left out).
    QList<QByteArray> Names() const;
    // A path that reaches the name inside this very folder, whatever its own path names
    // now, for the calls that take nothing but a path (binding and connecting a socket).
    QByteArray Reach(const QByteArray& name) const;

private:
    int fd_ = -1;
    QByteArray path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int guardFd_ = -1;   // the shared flock against clean-ups
    // The folder lock (FolderLock): the lock file's descriptor, kept while the folder is
    // held, and who of this program holds the lock now.
    mutable std::recursive_timed_mutex lockMutex_;
    mutable int lockFd_ = -1;
    mutable int lockDepth_ = 0;
};
using HeldFolderPtr = std::shared_ptr<const HeldFolder>;

// The longest a program waits for a lock of the runtime folder that another program
// holds (a folder lock): the holder is then told of on standard
// error and through the notice report (RuntimeFolderNotice::lockFile), and the work
// that needed the lock fails.
inline constexpr int kLockWaitMs = 10000;

// Takes the flock (LOCK_EX, LOCK_SH) on the file of `name` in `folder`, waiting at most
// kLockWaitMs; false when it could not be had (the holder told of as above).
bool LockWithin(int fd, int op, const HeldFolder& folder, const QByteArray& name);

// The runtime folder itself and one of its sub-folders, checked by the rule (made when
// missing); nullptr when it cannot be had.
HeldFolderPtr HoldRuntimeFolder();
HeldFolderPtr HoldRuntimeSubFolder(const char* name);
// A sub-folder's path, empty when it cannot be had.
QByteArray RuntimeSubFolder(const char* name);

// Holds an exclusive flock on the folder's lock file `.lock` while it lives (also
// excluding the other threads of this program from that folder's lock; nested locks of
// one thread are one). Waits at most kLockWaitMs, then is not Locked().
class FolderLock {
public:
    explicit FolderLock(const HeldFolderPtr& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Locked() const { return folder_ != nullptr; }

private:
    HeldFolderPtr folder_;
};

// What a tenant found taken by another program in the folder made anew.
struct RuntimeFolderTaken {
    enum class Kind { Window, Mutex, UsbClaim };
    Kind kind;
    QString name;   // the window's title, the mutex's name, the device's location id
};

namespace detail {
struct TenantSlot;
}

// What a program keeps in the runtime folder beyond one call: its window records and
// message socket, the mutexes and USB claims it holds.
// When the folder is found made anew (it was removed while the program ran, by the user
// or by a clean-up of old files, or stood refused and is usable again), each tenant puts
// back what it has, in the new folder; what another program took there meanwhile it
// lets go of and names in `taken`, so that it is never held by both. The program's look
// at its folder (once a second while its event loop runs, and at once when the folder is
// removed: WatchRuntimeFolder) finds the new folder when nothing else of the program does.
class RuntimeFolderTenant {
public:
    enum class Thread {
        Any,    // on the first thread that uses its folder once the new folder was found
                // (before that use goes on), else from the program's look; never on a
                // thread that runs a put-back or holds a folder lock (platform/README.md)
        Main,   // on the application's main thread, from its event loop
    };
    // `folder`: the sub-folder it puts back into (nullptr: the runtime folder itself); a
    // put-back holds up no thread that does not use that folder. `putBack` returns false
    // while it could not finish (a lock of the new folder that another program holds):
    // it is tried again at every look of the program until it has, then without waiting
    // for that lock. Tenants are put back in the order of `order` (lower first).
    RuntimeFolderTenant(int order, Thread thread, const char* folder,
                        std::function<bool(QList<RuntimeFolderTaken>* taken)> putBack);
    ~RuntimeFolderTenant();   // waits for a put-back of this tenant that runs now
    RuntimeFolderTenant(const RuntimeFolderTenant&) = delete;
    RuntimeFolderTenant& operator=(const RuntimeFolderTenant&) = delete;
    // What the tenant has is not in the folder: put back at the program's next look (as
    // a window whose record could not be made at its creation).
    void Due();

private:
    int id_ = 0;
    std::shared_ptr<detail::TenantSlot> slot_;
};
// The order of the layer's own tenants: the windows (Messages.cpp, WindowRecords.cpp), a
// tenant of windows/ that also binds in sockets/ and goes back on the main thread: first
// each window's record in windows/, then the message socket the records name in sockets/;
// the mutexes in mutexes/ (NamedMutex.cpp); the USB claims in usb-claims/ (meterlink's
// UsbShare.cpp).
enum : int {
    kTenantWindows = 20,
    kTenantMutexes = 30,
    kTenantClaims = 40,
};

// True when `mine` (a folder a tenant put something in) is no longer the folder of its
// path in the runtime folder and `now` (held afresh by the rule) stands in its place.
bool FolderMadeAnew(const HeldFolderPtr& mine, const HeldFolderPtr& now);

// Starts the program's look at its runtime folder, once a second from the main thread's
// event loop (made again when gone, put back, or told of when refused). Idempotent; the
// first tenant of a program with an application starts it too.
void WatchRuntimeFolder();

// What the program is told of besides a lost folder: what another program took in the
// folder made anew while this one was away (`taken`, the tenants' names for it), and a
// lock of the folder held so long that the work that needed it was given up (`lockFile`
// with its holder, when the system names one).
struct RuntimeFolderNotice {
    QString folder;
    QList<RuntimeFolderTaken> taken;
    QString lockFile;
    pid_t holderPid = 0;
    QString holderProgram;
    uid_t holderUser = 0;
};
void SetRuntimeFolderNoticeReport(std::function<void(const RuntimeFolderNotice&)> report);
// What the user is told of a notice, in the program's language (lines separated by CR LF).
QString RuntimeFolderNoticeMessage(const RuntimeFolderNotice& notice, bool polish);

} // namespace plat
