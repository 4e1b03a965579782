// A named mutex is an flock on <runtime>/mutexes/<encoded name>; the kernel
// drops the lock when the holder's process ends, however it ends. The lock
// files stay (they are empty and harmless; removing them could race a waiter).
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
    m->folder_ = std::move(folder);
    m->file_ = enc;
    m->fd_ = fd;
    return m;
}

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
        ::close(fd_);   // releases the lock too
}

bool NamedMutex::Lock(int timeoutMs)
{
    if (fd_ < 0)
        return false;
    if (locked_)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            if (folder_->Names(fd_, file_)) {
                locked_ = true;
                return true;
            }
            // The file lost its name (taken away with the folder, or planted and
            // replaced): the mutex is the file that bears the name now.
            ::close(fd_);
            fd_ = -1;
            folder_ = HoldRuntimeSubFolder("mutexes");
            fd_ = folder_ ? folder_->OpenOwnFile(file_, O_RDWR) : -1;
            if (fd_ < 0)
                return false;
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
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
    if (fd_ >= 0 && locked_)
        ::flock(fd_, LOCK_UN);
    locked_ = false;
}

} // namespace plat
