// Sections are files in <runtime>/sections, named by the encoded section name
// and mapped shared. Every holder keeps a shared flock on its file; the last
// one to close (the one that can take the exclusive lock) removes the file.
// A file whose lock nobody holds was left by a crashed program: it counts as
// absent and is replaced. Create, open and close run under the folder lock so
// that these checks cannot race.
#include "SharedSection.h"

#include "RuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

using namespace detail;

namespace {

QByteArray SectionFolder() { return RuntimeSubDir("sections"); }

// True when fd's file has a live holder (someone keeps a shared lock on it).
bool HasHolder(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

uint8_t* MapFd(int fd, size_t size)
{
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

} // namespace

std::unique_ptr<SharedSection> SharedSection::Create(const QString& name, size_t size)
{
    const QByteArray enc = EncodeObjectName(name);
    const QByteArray folder = SectionFolder();
    if (enc.isEmpty() || folder.isEmpty() || size == 0 || size > (size_t(1) << 31))
        return nullptr;
    const QByteArray path = folder + '/' + enc;

    FolderLock lock(folder);
    if (!lock.Locked())
        return nullptr;

    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        if (HasHolder(fd)) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || st.st_size <= 0 || ::flock(fd, LOCK_SH) != 0) {
                ::close(fd);
                return nullptr;
            }
            const size_t real = static_cast<size_t>(st.st_size);
            uint8_t* data = MapFd(fd, real);
            if (!data) {
                ::close(fd);
                return nullptr;
            }
            std::unique_ptr<SharedSection> s(new SharedSection);
            s->name_ = name;
            s->fd_ = fd;
            s->data_ = data;
            s->size_ = real;
            s->existed_ = true;
            s->path_ = path;
            return s;
        }
        // Left behind by a program that died: start afresh.
        ::close(fd);
        ::unlink(path.constData());
    }

    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return nullptr;
    }
    uint8_t* data = MapFd(fd, size);
    if (!data) {
        ::close(fd);
        ::unlink(path.constData());
        return nullptr;
    }
    std::unique_ptr<SharedSection> s(new SharedSection);
    s->name_ = name;
    s->fd_ = fd;
    s->data_ = data;
    s->size_ = size;
    s->path_ = path;
    return s;
}

std::unique_ptr<SharedSection> SharedSection::Open(const QString& name)
{
    const QByteArray enc = EncodeObjectName(name);
    const QByteArray folder = SectionFolder();
    if (enc.isEmpty() || folder.isEmpty())
        return nullptr;
    const QByteArray path = folder + '/' + enc;

    FolderLock lock(folder);
    if (!lock.Locked())
        return nullptr;
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    if (!HasHolder(fd)) {
        ::close(fd);
        ::unlink(path.constData());
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 || ::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return nullptr;
    }
    const size_t real = static_cast<size_t>(st.st_size);
    uint8_t* data = MapFd(fd, real);
    if (!data) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SharedSection> s(new SharedSection);
    s->name_ = name;
    s->fd_ = fd;
    s->data_ = data;
    s->size_ = real;
    s->existed_ = true;
    s->path_ = path;
    return s;
}

std::unique_ptr<SharedSection> SharedSection::Open(const QString& name, size_t needSize)
{
    if (needSize == 0)
        return nullptr;
    auto s = Open(name);
    if (s && s->Size() < needSize)
        return nullptr;
    return s;
}

bool SharedSection::Exists(const QString& name)
{
    const QByteArray enc = EncodeObjectName(name);
    const QByteArray folder = SectionFolder();
    if (enc.isEmpty() || folder.isEmpty())
        return false;
    const QByteArray path = folder + '/' + enc;
    FolderLock lock(folder);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool live = HasHolder(fd);
    ::close(fd);
    return live;
}

SharedSection::~SharedSection()
{
    if (data_)
        ::munmap(data_, size_);
    if (fd_ < 0)
        return;
    const QByteArray folder = path_.left(path_.lastIndexOf('/'));
    FolderLock lock(folder);
    // The last holder removes the section, unless the name meanwhile belongs
    // to another file (ours was replaced after being found abandoned).
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        struct stat mine {}, named {};
        if (::fstat(fd_, &mine) == 0 && ::stat(path_.constData(), &named) == 0 &&
            mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
            ::unlink(path_.constData());
    }
    ::close(fd_);
}

QByteArray SharedSection::Read(size_t want) const
{
    const size_t n = want < size_ ? want : size_;
    if (!data_ || n == 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data_), static_cast<qsizetype>(n));
}

} // namespace plat
