/*
 * Streams bytes into a dot-named file with a random suffix beside the destination, then renames it
 * into place. The calls run Open, Write as often as needed, then Commit; Discard, which the
 * destructor and Open also run, drops what was not committed. temp_ names the file still to be
 * unlinked and is empty once that file is renamed or removed, while ok_ remembers a failed write
 * so that Commit refuses partial data.
 */
#include "ZiruvavSafeFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ziruvav {

namespace {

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

} // namespace

TSafeFileWriter::TSafeFileWriter(const QString& target) : target_(ResolvedTarget(target)) {}

TSafeFileWriter::~TSafeFileWriter() { Discard(); }

bool TSafeFileWriter::Open()
{
    Discard();
    const QFileInfo fi(target_);
    const QString dir = fi.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = dir + "/." + fi.fileName() + "."
                + QString::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        const QByteArray path = QFile::encodeName(temp_);
        // O_EXCL makes the call fail with EEXIST instead of reusing an existing file; that error
        // alone draws another random name, at most 100 times in all.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            temp_.clear();
            return false;
        }
        if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(path.constData());
            temp_.clear();
            return false;
        }
        open_ = true;
        ok_ = true;
        return true;
    }
    temp_.clear();
    return false;
}

bool TSafeFileWriter::Write(const void* data, qint64 size)
{
    if (!open_ || !ok_)
        return false;
    if (size <= 0)
        return true;
    if (file_.write(static_cast<const char*>(data), size) != size)
        ok_ = false;
    return ok_;
}

bool TSafeFileWriter::Commit()
{
    if (!open_ || !ok_) {
        Discard();
        return false;
    }
    bool good = file_.flush();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file. The handle is needed here, so close comes after.
    good = good && ::fsync(file_.handle()) == 0;
    file_.close();
    open_ = false;
    const QByteArray tmp = QFile::encodeName(temp_);
    const QByteArray dst = QFile::encodeName(target_);
    struct stat st {};
    // For a target that does not exist yet stat fails, and the mode given at creation stays. The
    // mask 07777 keeps the permission bits and drops the file type.
    if (good && ::stat(dst.constData(), &st) == 0)
        ::chmod(tmp.constData(), st.st_mode & 07777);
    if (good && ::rename(tmp.constData(), dst.constData()) == 0) {
        temp_.clear();
        return true;
    }
    ::unlink(tmp.constData());
    temp_.clear();
    ok_ = false;
    return false;
}

void TSafeFileWriter::Discard()
{
    if (open_) {
        file_.close();
        open_ = false;
    }
    if (!temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        temp_.clear();
    }
    ok_ = false;
}

bool SafeCopyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TSafeFileWriter out(target);
    if (!out.Open())
        return false;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        // The early returns leave the temporary file to the destructor of out.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!out.Write(buf.constData(), n))
            return false;
    }
    return out.Commit();
}

} // namespace ziruvav
