/*
 * Finds a viewer that already runs, by its window or by its lock, and passes it the file names of
 * a second start. WaitForRunningViewer alternates between both signs until a window shows, the
 * lock comes free or the time is up. HandOverToRunningViewer then puts the names into a shared
 * section and announces their byte count in a message; ReadHandOverText and SplitHandOverText undo
 * that on the other side. The lock belongs to an open descriptor, so it lasts as long as the
 * TViewerLock object keeps that descriptor.
 */
#include "ZiruvavStartup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Messages.h"
#include "Registry.h"
#include "SharedSection.h"
#include "System.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"

namespace ziruvav {

const TViewerMessages& RegisterViewerMessages()
{
    // The static runs the lambda on the first call only; later calls return the same numbers.
    static const TViewerMessages m = [] {
        const auto reg = [](const char* name) { return plat::RegisterWindowMessage(QLatin1String(name)); };
        TViewerMessages r;
        r.singleInstance = reg(kSingleInstanceMessage);
        r.dataLock = DataLockMessage();
        r.lockIcon = reg(kLockIconMessage);
        r.newIcon = reg(kNewIconMessage);
        r.fatGetFiles = reg("TAVORIX_FATDRIVER_SHARE_FatGetFiles");
        r.fatSaveFiles = reg("TAVORIX_FATDRIVER_SHARE_FatSaveFiles");
        r.fatSaveFilesOK = reg("TAVORIX_FATDRIVER_SHARE_FatSaveFilesOK");
        r.fatBeginRead = reg("TAVORIX_FATDRIVER_SHARE_FatBeginRead");
        r.fatEndRead = reg("TAVORIX_FATDRIVER_SHARE_FatEndRead");
        r.fatBreak = reg("TAVORIX_FATDRIVER_SHARE_FatBreak");
        return r;
    }();
    return m;
}

plat::HWND FindRunningViewer()
{
    const QString cls = QLatin1String(kMainWindowClass);
    for (const QString& title : {QString::fromUtf8(ProgramCaption), ProgramTitleBeta.Pick(LangIndexPolish),
                                 ProgramTitleBeta.Pick(LangIndexEnglish)})
        if (const plat::HWND h = plat::FindWindow(cls, title))
            return h;
    return 0;
}

// ---- the running viewer's lock

namespace {

// The folder's path as every session names it: its parent's links resolved.
QString SameFolderPath(const QString& folder)
{
    // Only the parent is resolved, because canonicalPath is empty for a path that does not exist
    // and the folder itself may be missing. With /a/link leading to /b, /a/link/x becomes /b/x
    // whether or not x exists.
    const QFileInfo fi(QDir::cleanPath(folder));
    const QString parent = fi.dir().canonicalPath();
    return parent.isEmpty() ? fi.filePath() : parent + QLatin1Char('/') + fi.fileName();
}

// An inode number is unique only within its device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

QString TViewerLock::PathFor(const QString& runtimeFolder)
{
    // Eight bytes of the hash give the 16 hexadecimal digits of the name.
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(SameFolderPath(runtimeFolder)), QCryptographicHash::Sha256);
    return QFileInfo(plat::SettingsStorePath()).path() + QStringLiteral("/ziruvav-") +
           QString::fromLatin1(digest.left(8).toHex()) + QStringLiteral(".lock");
}

TViewerLock::TViewerLock(const QString& runtimeFolder) : path_(PathFor(runtimeFolder)) { Open(); }

TViewerLock::~TViewerLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TViewerLock::Open()
{
    const QFileInfo fi(path_);
    QDir().mkpath(fi.path());
    // The folder is checked and the file opened through this one descriptor, so both concern the
    // same folder even if its path is changed in between.
    const int dir = ::open(QFile::encodeName(fi.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat ds {};
    // Only in a folder of the user's that nobody else may write to: there nobody else can
    // put a file in the lock's place.
    if (::fstat(dir, &ds) == 0 && ds.st_uid == ::getuid() && (ds.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        // O_NOFOLLOW refuses a link in the file's place, and O_NONBLOCK keeps the open from
        // waiting on a special file. O_CLOEXEC matters for the lock: a started program that
        // inherited the descriptor would keep the flock alive after the viewer ends.
        const int fd = ::openat(dir, QFile::encodeName(fi.fileName()).constData(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat fs {};
        if (fd >= 0 && ::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_uid == ::getuid() && fs.st_nlink == 1)
            fd_ = fd;
        else if (fd >= 0)
            ::close(fd);
    }
    ::close(dir);
}

bool TViewerLock::TryTake()
{
    if (held_)
        return true;
    // A lock file removed meanwhile is no one's lock: the one that bears the name is.
    for (int attempt = 0; attempt < 2 && fd_ >= 0; ++attempt) {
        // LOCK_NB makes a held lock fail at once; waiting is left to WaitForRunningViewer.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            return false;
        struct stat mine {}, named {};
        // The descriptor may be locked while its file has lost its name, and another start could
        // then lock a new file of that name. Only when both are the same file does the lock count;
        // otherwise the descriptor is closed and the name opened once more.
        if (::fstat(fd_, &mine) == 0 && ::lstat(QFile::encodeName(path_).constData(), &named) == 0 &&
            SameFile(mine, named)) {
            held_ = true;
            // The note only names the holder to a start that waits; the lock holds without it.
            const QByteArray note = QByteArray::number(::getpid()) + '\n';
            if (::ftruncate(fd_, 0) == 0) {
                [[maybe_unused]] const ssize_t written = ::pwrite(fd_, note.constData(), size_t(note.size()), 0);
            }
            return true;
        }
        ::close(fd_);
        fd_ = -1;
        Open();
    }
    return false;
}

pid_t TViewerLock::Holder() const
{
    if (fd_ < 0)
        return 0;
    // One byte stays zero as the terminator. A note "4711" with its line end yields 4711; an empty
    // file yields 0.
    char text[32] = {};
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    const QByteArray line = QByteArray(text, int(n)).split('\n').value(0);
    bool ok = false;
    const long pid = line.toLong(&ok);
    // A note left by a viewer that has ended names no one.
    if (!ok || pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return 0;
    return pid_t(pid);
}

TRunningViewerWait WaitForRunningViewer(TViewerLock& lock, int ms)
{
    const uint64_t end = plat::GetTickCount64() + uint64_t(std::max(ms, 0));
    for (;;) {
        TRunningViewerWait found;
        found.viewer = FindRunningViewer();
        // The lock is tried only when no window was found. A success leaves it held by this start.
        if (found.viewer == 0)
            found.lockTaken = lock.TryTake();
        // The time is checked after the look, so even 0 or a negative `ms` gives one full try.
        if (!found.TimedOut() || plat::GetTickCount64() >= end)
            return found;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

QByteArray HandOverText(const QStringList& params)
{
    QByteArray text;
    for (const QString& p : params)
        text += QFile::encodeName(p) + "\r\n";
    return text;
}

bool HandOverToRunningViewer(plat::HWND viewer, const QStringList& params)
{
    if (!plat::IsWindowEnabled(viewer))
        return false;
    // Relative names stand for files in this start's folder, not the running viewer's.
    QStringList names;
    // An empty parameter stays empty instead of being turned into a path.
    for (const QString& p : params)
        names << (p.isEmpty() ? p : QFileInfo(p).absoluteFilePath());
    const QByteArray text = HandOverText(names);
    // An empty text makes no section; the message still brings the viewer forward.
    std::unique_ptr<plat::SharedSection> section;
    if (!text.isEmpty()) {
        section = plat::SharedSection::Create(QLatin1String(kHandOverSection), size_t(text.size()));
        // A section that already exists belongs to another hand-over and is not overwritten. The
        // message then announces 0 bytes.
        if (section && !section->AlreadyExisted())
            memcpy(section->Data(), text.constData(), size_t(text.size()));
        else
            section.reset();
    }
    // `section` lives until the function returns, so the receiver can open it by name while the
    // message is handled.
    plat::SendMessage(viewer, RegisterViewerMessages().singleInstance,
                      section ? plat::WPARAM(text.size()) : 0, 0);
    plat::SetForegroundWindow(viewer);
    return true;
}

QString ReadHandOverText(size_t announced)
{
    const std::unique_ptr<plat::SharedSection> section =
        plat::SharedSection::Open(QLatin1String(kHandOverSection), announced);
    if (!section)
        return {};
    QByteArray bytes = section->Read(announced);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QFile::decodeName(bytes);
}

QStringList SplitHandOverText(const QString& text)
{
    // "a", CR LF, "b", CR LF splits into a, b and an empty rest, which is dropped. Only one empty
    // piece goes, so an empty parameter before it survives; an empty text gives an empty list.
    QStringList out = text.split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace ziruvav
