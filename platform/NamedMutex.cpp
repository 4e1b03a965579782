// A named mutex is an flock on <runtime>/mutexes/<encoded name>; the kernel drops the
// lock when the holder's process ends, however it ends. The lock files stay (they are
// empty and harmless; removing them could race a waiter). A folder made anew while the
// mutex is held gets its lock file back, locked again, unless another program took it
// there first.
#include "NamedMutex.h"

#include "RuntimeDir.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace plat {

std::unique_ptr<NamedMutex> NamedMutex::Create(const QString& name)
{
    const QByteArray enc = detail::EncodeObjectName(name);
    if (enc.isEmpty())
        return nullptr;
    HeldFolderPtr folder = HoldRuntimeSubFolder("mutexes");
    if (!folder)
        return nullptr;
    // Only a lock file of the user's own: anything else in its place goes.
    const int fd = folder->OpenOwnFile(enc, O_RDWR);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<NamedMutex> m(new NamedMutex);
    m->name_ = name;
    m->folder_ = std::move(folder);
    m->file_ = enc;
    m->fd_ = fd;
    NamedMutex* self = m.get();
    m->tenant_ = std::make_unique<RuntimeFolderTenant>(
        kTenantMutexes, RuntimeFolderTenant::Thread::Any, "mutexes",
        [self](QList<RuntimeFolderTaken>* taken) { return self->PutBack(taken); });
    return m;
}

NamedMutex::~NamedMutex()
{
    tenant_.reset();   // first: no put-back runs on this mutex from here on
    if (fd_ >= 0)
        ::close(fd_);   // releases the lock too
}

bool NamedMutex::PutBack(QList<RuntimeFolderTaken>* taken)
{
    const HeldFolderPtr now = HoldRuntimeSubFolder("mutexes");
    std::lock_guard<std::mutex> g(guard_);
    if (!FolderMadeAnew(folder_, now))
        return true;
    const int fd = now->OpenOwnFile(file_, O_RDWR);
    if (fd < 0)
        return false;   // tried again at the next look
    if (locked_ && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another program holds it there: never both. This program lets go.
        locked_ = false;
        taken->append({RuntimeFolderTaken::Kind::Mutex, name_});
    }
    ::close(fd_);   // the lock on the file that lost its name goes with it
    fd_ = fd;
    folder_ = now;
    return true;
}

bool NamedMutex::IsLocked() const
{
    std::lock_guard<std::mutex> g(guard_);
    return locked_;
}

bool NamedMutex::Lock(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        bool lostName = false;
        HeldFolderPtr had;   // the folder in which the lock was just had
        {
            std::lock_guard<std::mutex> g(guard_);
            if (fd_ < 0) {
                // Its file could not be had again once it lost its name (the folder was
                // going at that moment): looked for again now, in the folder that stands.
                lostName = true;
            } else if (locked_) {
                return true;
            } else if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                if (folder_->Names(fd_, file_)) {
                    had = folder_;   // not counted yet: below
                } else {
                    // The file lost its name (taken away with the folder, or planted and
                    // replaced): the mutex is the file that bears the name now.
                    ::close(fd_);
                    fd_ = -1;
                    lostName = true;
                }
            } else if (errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
        }
        if (had) {
            // The lock counts only in the folder the path names now: a folder renamed away
            // still holds its files, and another program may hold the mutex in the folder
            // that took its place. (Looked at without the guard: finding the folder made
            // anew puts this mutex back, into that folder, unlocked.)
            const HeldFolderPtr now = detail::CurrentSubFolder("mutexes");
            std::lock_guard<std::mutex> g(guard_);
            if (fd_ < 0 || folder_ != had)
                continue;   // put back meanwhile: the lock of the current folder's file
            if (now == had) {
                locked_ = true;
                return true;
            }
            ::close(fd_);   // and its lock: the mutex is the file of the current folder
            fd_ = -1;
            lostName = true;
        }
        if (lostName) {
            // Looked up without the guard: finding the folder may put this mutex back.
            HeldFolderPtr folder = HoldRuntimeSubFolder("mutexes");
            const int fd = folder ? folder->OpenOwnFile(file_, O_RDWR) : -1;
            std::lock_guard<std::mutex> g(guard_);
            if (fd_ >= 0) {
                if (fd >= 0)
                    ::close(fd);   // a put-back was quicker
            } else {
                if (fd < 0)
                    return false;
                fd_ = fd;
                folder_ = std::move(folder);
            }
            continue;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5))
            pause *= 2;
    }
}

void NamedMutex::Unlock()
{
    std::lock_guard<std::mutex> g(guard_);
    if (fd_ >= 0 && locked_)
        ::flock(fd_, LOCK_UN);
    locked_ = false;
}

} // namespace plat
