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
    const QByteArray folder = detail::RuntimeSubDir("mutexes");
    if (enc.isEmpty() || folder.isEmpty())
        return nullptr;
    const QByteArray path = folder + '/' + enc;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<NamedMutex> m(new NamedMutex);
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
            locked_ = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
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
