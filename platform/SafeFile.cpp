#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<bool> gUnnamed{true};

// The target itself when it is not a link, else the file the link points to, so
// that saving through a link replaces the linked file and keeps the link.
QString ResolvedTarget(const QString& target)
{
    QFileInfo fi(target);
    if (fi.isSymLink()) {
        const QString t = fi.symLinkTarget();
        if (!t.isEmpty())
            return t;
    }
    return target;
}

QString HiddenName(const QFileInfo& target)
{
    return target.absolutePath() + "/." + target.fileName() + "."
           + QString::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
}

// Whether `name` is a hidden file of a write of `fileName`: "." + fileName + "." +
// 1 to 8 hexadecimal digits + ".tmp".
bool IsHiddenNameOf(const QString& name, const QString& fileName)
{
    const QString head = "." + fileName + ".";
    if (!name.startsWith(head) || !name.endsWith(QLatin1String(".tmp")))
        return false;
    const QStringView hex = QStringView(name).mid(head.size(), name.size() - head.size() - 4);
    if (hex.isEmpty() || hex.size() > 8)
        return false;
    for (const QChar c : hex)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// Removes the hidden files of earlier writes of the target whose writers are gone: a
// regular file that nobody holds locked. A file of a live writer stays.
void RemoveAbandoned(const QFileInfo& target)
{
    const QDir dir(target.absolutePath());
    const QStringList names =
        dir.entryList({"." + target.fileName() + ".*.tmp"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!IsHiddenNameOf(name, target.fileName()))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

void SyncFolder(const QString& folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void SafeFileWriter::AllowUnnamedFiles(bool allow) { gUnnamed = allow; }

SafeFileWriter::SafeFileWriter(const QString& target, int newMode)
    : target_(ResolvedTarget(target)), newMode_(newMode & 07777)
{
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

bool SafeFileWriter::Open()
{
    Discard();
    const QFileInfo fi(target_);
    const QString dir = fi.absolutePath();
    RemoveAbandoned(fi);
    int fd = -1;
    // An unnamed file is named through /proc at the end; without /proc it could not be.
    if (gUnnamed && ::access("/proc/self/fd", X_OK) == 0)
        fd = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(newMode_));
    if (fd < 0)
        return OpenNamed();
    if (::flock(fd, LOCK_EX) != 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    unnamed_ = true;
    open_ = ok_ = true;
    return true;
}

bool SafeFileWriter::OpenNamed()
{
    const QFileInfo fi(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = HiddenName(fi);
        const QByteArray path = QFile::encodeName(temp_);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(newMode_));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            temp_.clear();
            return false;
        }
        // Locked while this writer lives; taken away before the lock (a save of the same
        // file that found it unlocked in that instant): another name.
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(path.constData(), &named) != 0
            || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            temp_.clear();
            continue;
        }
        if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(path.constData());
            temp_.clear();
            return false;
        }
        unnamed_ = false;
        open_ = ok_ = true;
        return true;
    }
    temp_.clear();
    return false;
}

bool SafeFileWriter::Write(const void* data, qint64 size)
{
    if (!open_ || !ok_)
        return false;
    if (size <= 0)
        return true;
    if (file_.write(static_cast<const char*>(data), size) != size)
        ok_ = false;
    return ok_;
}

bool SafeFileWriter::Commit()
{
    if (!open_ || !ok_) {
        Discard();
        return false;
    }
    const QByteArray dst = QFile::encodeName(target_);
    bool good = file_.flush() && ::fsync(file_.handle()) == 0;
    struct stat st {};
    if (good && ::stat(dst.constData(), &st) == 0)
        ::fchmod(file_.handle(), st.st_mode & 07777);
    if (good && unnamed_) {
        // Named under a hidden name (still locked), then renamed over the target.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(file_.handle());
        const QFileInfo fi(target_);
        good = false;
        for (int attempt = 0; attempt < 100 && !good; ++attempt) {
            temp_ = HiddenName(fi);
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, QFile::encodeName(temp_).constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                good = true;
            else if (errno != EEXIST)
                break;
        }
        if (!good)
            temp_.clear();
    }
    const QByteArray tmp = QFile::encodeName(temp_);
    if (good && ::rename(tmp.constData(), dst.constData()) == 0) {
        temp_.clear();
        file_.close();
        open_ = false;
        SyncFolder(QFileInfo(target_).absolutePath());
        return true;
    }
    Discard();
    return false;
}

void SafeFileWriter::Discard()
{
    if (!temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        temp_.clear();
    }
    if (open_) {
        file_.close();
        open_ = false;
    }
    unnamed_ = false;
    ok_ = false;
}

bool SafeCopyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    SafeFileWriter out(target);
    if (!out.Open())
        return false;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!out.Write(buf.constData(), n))
            return false;
    }
    return out.Commit();
}

} // namespace plat
