#pragma once
// What another user (or a mishap) may have left where a program makes its folders and
// files, for the tests of what the programs refuse to use. The tests run as root, who
// reaches every folder: "another user" is a chown, and a mode that even root cannot
// change is an immutable folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QString>

#include "TestEnv.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeltest {

// The user "nobody": a user other than the one the tests run as.
constexpr uid_t kOtherUser = 65534;

// Whether this process can give a file to another user (chown takes root): the plants of
// another user's files need it, and a test that plants them skips where it cannot.
inline bool CanPlantForAnotherUser()
{
    static const bool can = [] {
        const QByteArray probe = QFile::encodeName(TestRootDir()) + "/.chown-probe";
        const int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool given = ::fchown(fd, kOtherUser, gid_t(-1)) == 0;
        ::close(fd);
        ::unlink(probe.constData());
        return given;
    }();
    return can;
}
#define ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED()                                                          \
    do {                                                                                                     \
        if (!::zeltest::CanPlantForAnotherUser())                                                            \
            GTEST_SKIP() << "planting another user's files takes root";                                      \
    } while (0)

// A folder (its parent must exist) with the mode, given to the owner.
inline bool MakeFolder(const QString& path, mode_t mode, uid_t owner = ::getuid())
{
    const QByteArray p = QFile::encodeName(path);
    return ::mkdir(p.constData(), mode) == 0 && ::chmod(p.constData(), mode) == 0 &&
           ::chown(p.constData(), owner, gid_t(-1)) == 0;
}

// A file with the bytes and the mode, given to the owner.
inline bool MakeFile(const QString& path, mode_t mode, uid_t owner = ::getuid(), const QByteArray& bytes = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    const QByteArray p = QFile::encodeName(path);
    return ::chmod(p.constData(), mode) == 0 && ::chown(p.constData(), owner, gid_t(-1)) == 0;
}

// The runtime folder `top` taken away and made again (mode 0700) with the sub-folders, as
// another program of the user makes it while a program runs: what that one had there is gone.
inline bool RemakeFolder(const QString& top, const QStringList& subs)
{
    if (!QDir(top).removeRecursively() || !MakeFolder(top, 0700))
        return false;
    for (const QString& sub : subs)
        if (!MakeFolder(top + "/" + sub, 0700))
            return false;
    return true;
}

// The runtime folder `top` renamed away and made again (mode 0700) with the sub-folders, as a
// user moving it aside does while programs use it (they may make it again first: no fault,
// nor is a folder they have not made again yet). The folder renamed away is then removed, as
// far as it goes while they may still make things in it.
inline bool MoveAwayAndRemake(const QString& top, const QStringList& subs)
{
    static std::atomic<int> moved {0};
    const QString away = top + ".away-" + QString::number(++moved);
    if (::rename(QFile::encodeName(top).constData(), QFile::encodeName(away).constData()) != 0 && errno != ENOENT)
        return false;
    const auto make = [](const QString& path) { return MakeFolder(path, 0700) || errno == EEXIST; };
    if (!make(top))
        return false;
    for (const QString& sub : subs)
        if (!make(top + "/" + sub))
            return false;
    QDir(away).removeRecursively();
    return true;
}

// A file of the user at the path (made when missing) held locked as another program holds
// it: an exclusive flock, or an open file description lock (`ofd`, as the USB claims). The
// descriptor (closing it lets go), -1 when it cannot be had.
inline int HoldLockedFile(const QString& path, bool ofd = false)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (ofd ? ::fcntl(fd, F_OFD_SETLK, &l) == 0 : ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Holds the file behind fd as a section's holder does: a shared open file description
// lock on the whole file. False when it cannot be had.
inline bool HoldAsSection(int fd)
{
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// The owner, file type and permission bits of what stands at the path (not followed).
inline bool Look(const QString& path, struct stat* st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// A fresh XDG_RUNTIME_DIR of this process while it lives (below the test's own folder),
// so that a runtime folder can be planted before the platform layer has made it.
class FreshRuntimeDir {
public:
    FreshRuntimeDir() : saved_(qgetenv("XDG_RUNTIME_DIR"))
    {
        static int n = 0;
        path_ = TestRootDir() + "/xdg-" + QString::number(++n);
        made_ = MakeFolder(path_, 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path_));
    }
    ~FreshRuntimeDir() { qputenv("XDG_RUNTIME_DIR", saved_); }
    FreshRuntimeDir(const FreshRuntimeDir&) = delete;
    FreshRuntimeDir& operator=(const FreshRuntimeDir&) = delete;
    bool Made() const { return made_; }
    const QString& Path() const { return path_; }   // XDG_RUNTIME_DIR
    QString Top() const { return path_ + "/tavorix"; }   // the runtime folder

private:
    QByteArray saved_;
    QString path_;
    bool made_ = false;
};

// Makes a folder immutable while it lives: nobody, root included, can then change its
// mode or make anything in it. Set() is false where the file system or the process's
// capabilities do not allow that (the test then skips the case).
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& path) : path_(QFile::encodeName(path)) {}
    ~ImmutableFolder()
    {
        if (set_)
            Flag(false);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool Set() { return set_ = Flag(true); }

private:
    bool Flag(bool on)
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    QByteArray path_;
    bool set_ = false;
};

// Ends the test program with a message when the work it guards has not ended within the
// time: a planted file held locked for ever fails the test at once, not at CTest's
// time-out.
class HangGuard {
public:
    explicit HangGuard(const char* what, int seconds = 60)
        : thread_([this, what, seconds] {
              std::unique_lock<std::mutex> l(mutex_);
              if (!ended_.wait_for(l, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "HANG: %s did not end within %d s\n", what, seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> l(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace zeltest
