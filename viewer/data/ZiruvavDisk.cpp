/*
 * Tells what a path is (present, hidden, read-only, on which kind of mounted file system) and uses
 * the answers to guard writing, backing up and deleting files. StatEntry either follows links or
 * looks at the entry itself, and the guards choose between the two. CheckWritablePath joins the
 * drive lookup to the folder test and may create the folder; MakeBackupCopy calls it silently,
 * then names the target through BackupCopyName and copies. Creation times are kept in an extended
 * attribute that SetFileCreationTime writes and FileCreationTime prefers over the file system's
 * own times.
 */
#include "ZiruvavDisk.h"

#include "ViewerServices.h"
#include "ZiruvavFileMsg.h"
#include "ConfBox.h"
#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ziruvav {

namespace {

// Written by SetFileCreationTime and read by FileCreationTime; with another name here, times
// already recorded on files would no longer be found. Linux lets ordinary users set attributes of
// the "user." class.
const char* const kCreatedAttr = "user.zel.created";

// With follow set, a link is judged by its target, so a dangling link counts as missing; without
// it the link itself is the entry. A failure for another reason, such as a folder that may not be
// searched, also reads as missing.
bool StatEntry(const QString& name, struct stat& st, bool follow)
{
    if (name.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(name);
    return (follow ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) == 0;
}

// A path of slashes alone becomes empty, so callers have to treat the empty result as the root.
QString StripTrailingDelimiters(QString path)
{
    while (path.endsWith('/'))
        path.chop(1);
    return path;
}

// The nearest folder of the path that exists (the path itself when it does).
QString NearestExisting(const QString& absPath)
{
    // Climbs one level per round: with only "/media/x" present, "/media/x/new/sub" is tried, then
    // "/media/x/new", then "/media/x" is returned. cleanPath first removes doubled slashes and
    // "..", so that cutting at the last slash gives the parent.
    QString p = QDir::cleanPath(absPath);
    while (!p.isEmpty()) {
        struct stat st {};
        if (StatEntry(p, st, true))
            return p;
        if (p == "/")
            break;
        const int slash = p.lastIndexOf('/');
        // A slash at index 0 means the parent is the root, which left(0) would turn into an empty
        // text.
        p = slash <= 0 ? QString("/") : p.left(slash);
    }
    return QString();
}

int TypeOfFileSystem(const QStorageInfo& si)
{
    // The type is compared in lower case and partly by prefix, so "nfs4" matches "nfs";
    // "fuse.sshfs" is found by the contains test. Whatever matches no group counts as a fixed
    // drive.
    const QByteArray fs = si.fileSystemType().toLower();
    if (fs == "iso9660" || fs == "udf" || si.device().startsWith("/dev/sr"))
        return DriveCdRom;
    if (fs.startsWith("nfs") || fs.startsWith("cifs") || fs.startsWith("smb")
        || fs.contains("sshfs") || fs == "9p" || fs == "afs")
        return DriveRemote;
    if (fs == "tmpfs" || fs == "ramfs")
        return DriveRamDisk;
    return DriveFixed;
}

bool IsHiddenName(const QString& name)
{
    // A trailing slash has to go first, because fileName() of "/home/u/.cache/" is empty. The last
    // component alone decides: a visible file inside a hidden folder is not hidden.
    const QString bare = QFileInfo(StripTrailingDelimiters(name)).fileName();
    return bare.startsWith('.') && bare != "." && bare != "..";
}

bool IsReadOnlyEntry(const QString& name, const struct stat& st)
{
    // Tested apart from access(), which grants root writing even when no write bit is set.
    if ((st.st_mode & 0222) == 0)
        return true;
    return ::access(QFile::encodeName(name).constData(), W_OK) != 0;
}

} // namespace

QString FolderOf(const QString& fileName)
{
    const int slash = fileName.lastIndexOf('/');
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

QString BareFileName(const QString& fileName)
{
    // The later of the two delimiters wins, so "C:\data/x.zlm" gives "x.zlm".
    const qsizetype at = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
    return at < 0 ? fileName : fileName.mid(at + 1);
}

QString WithDelimiter(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    // The root passes through an empty text here and gets its slash back on the next line; "a//"
    // becomes "a/".
    QString f = StripTrailingDelimiters(folder);
    return f + '/';
}

QString ChangeFileExt(const QString& fileName, const QString& ext)
{
    const int slash = fileName.lastIndexOf('/');
    const int dot = fileName.lastIndexOf('.');
    // A dot inside the folder part is no extension: "/a.b/file" with ".txt" gives "/a.b/file.txt".
    // A bare name without a dot has -1 on both sides and also gets the extension appended.
    if (dot > slash)
        return fileName.left(dot) + ext;
    return fileName + ext;
}

void CopyFilePermissions(const QString& oldFile, const QString& newFile)
{
    struct stat st {};
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits.
    if (StatEntry(oldFile, st, true))
        ::chmod(QFile::encodeName(newFile).constData(), st.st_mode & 07777);
}

bool PathExists(const QString& name)
{
    struct stat st {};
    // Looks at the entry itself, so a dangling link exists here, while FileSizeOf and FolderExists
    // follow links and report it missing.
    return StatEntry(name, st, false);
}

bool FileSizeOf(const QString& name, int32_t& size)
{
    struct stat st {};
    if (!StatEntry(name, st, true))
        return false;
    // A file of 3 GB is reported as 2147483647 bytes instead of wrapping to a negative size. When
    // the entry is missing, size is left as the caller had it.
    size = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
    return true;
}

bool DriveTypeOf(const QString& path, int& driveType)
{
    // Set before the first return, so the caller gets a defined type on failure too.
    driveType = DriveUnknown;
    if (path.isEmpty())
        return false;
    // The path itself need not exist yet: its nearest existing folder tells which file system a
    // new folder or file would land on. A relative path is resolved against the current folder
    // first.
    const QString existing = NearestExisting(QFileInfo(path).absoluteFilePath());
    if (existing.isEmpty()) {
        driveType = DriveNoRoot;
        return false;
    }
    const QStorageInfo si(existing);
    if (!si.isValid()) {
        driveType = DriveNoRoot;
        return false;
    }
    driveType = TypeOfFileSystem(si);
    return true;
}

bool DriveExists(const QString& path)
{
    int type = 0;
    return DriveTypeOf(path, type);
}

bool FolderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString p = StripTrailingDelimiters(path);
    // The root is the only drive here; a name of one character or ending with ":" is
    // an ordinary folder name.
    if (p.isEmpty())
        return DriveExists("/");
    struct stat st {};
    if (!StatEntry(p, st, true))
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    return S_ISREG(st.st_mode) && !IsHiddenName(p);
}

bool CheckWritablePath(const QString& folder, bool show)
{
    int type = 0;
    // The drive comes first, since its type is needed below both for the CD-ROM refusal and for
    // the choice of its text. An empty folder name already ends here.
    if (!DriveTypeOf(folder, type)) {
        if (show)
            MsgOK(LangText("Ścieżka\r\n%1\r\nnie istnieje.", "Path\r\n%1\r\ndoesn't exist.")
                      .arg(ShortFileName(folder)),
                  ErrorCaption(), MsgIconWarning);
        return false;
    }
    const bool exists = FolderExists(folder);
    if (exists && type != DriveCdRom)
        return true;
    if (type == DriveCdRom) {
        if (show) {
            const QString text = exists
                ? LangText("Nie można dokonywać zapisu w napędzie CDROM.",
                           "Writing to CDROM is impossible.")
                : LangText("Nie można utworzyć folderu w napędzie CDROM.",
                           "Writing to CDROM is impossible.");
            MsgOK(text, ErrorCaption(), MsgIconWarning);
        }
        return false;
    }
    // Without show nobody is asked and the folder is simply created, which MakeBackupCopy relies
    // on.
    if (show
        && !MsgYesNo(LangText("Folder\r\n%1\r\nnie istnieje.\r\nCzy utworzyć ten folder?",
                              "Directory\r\n%1\r\ndoesn't exist.\r\nCreate new?")
                         .arg(ShortFileName(folder)),
                     LangText("Utwórz folder", "Create directory"), MsgIconQuestion))
        return false;
    const QString p = StripTrailingDelimiters(folder);
    // mkpath also creates the missing parent folders.
    return !p.isEmpty() && QDir().mkpath(p);
}

bool ConfirmWritablePath(const QString& folder) { return CheckWritablePath(folder, true); }

bool ConfirmOverwriteFile(const QString& fileName, const QString& caption)
{
    return ConfirmOverwriteFile(ViewerServices().Window(), fileName, caption);
}

bool ConfirmOverwriteFile(QWidget* owner, const QString& fileName, const QString& caption)
{
    struct stat st {};
    // Links are followed, because writing through a link changes the file it points to.
    if (!StatEntry(fileName, st, true)) {
        // A dangling link or nothing at all: nothing to protect.
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        MsgOK(LangText("Plik\r\n%1\r\nnie może zostać utworzony,\r\nponieważ już istnieje %2 o "
                       "tej nazwie.",
                       "File\r\n%1\r\ncannot be created, because %2\r\nwith the same name "
                       "already exists.")
                  .arg(ShortFileName(fileName), LangText("folder", "directory")),
              caption, MsgIconWarning);
        return false;
    }
    QStringList attrs;
    if (IsReadOnlyEntry(fileName, st))
        attrs << LangText("'tylko do odczytu'", "'read only'");
    if (IsHiddenName(fileName))
        attrs << LangText("'ukryty'", "'hidden'");
    // An ordinary visible, writable file is accepted without a question; the dialog is kept for
    // read-only and hidden ones.
    if (attrs.isEmpty())
        return true;
    // The 1 preselects No, so that pressing Enter by habit does not overwrite the file.
    return ConfirmYesNoDefault(owner,
                               LangText("Plik\r\n%1\r\nposiada atrybut %2\r\nZapisać mimo to?",
                                        "File\r\n%1\r\nhas attributes %2\r\nSave anyway?")
                                   .arg(ShortFileName(fileName), attrs.join(", ")),
                               caption, 1, MsgIconWarning);
}

bool ConfirmOverwriteSave(const QString& fileName)
{
    return ConfirmOverwriteFile(fileName, LangText("Zapisz", "Save"));
}

QString BackupCopyName(const QString& fileName, const QString& backupFolder,
                       const QString& dataFolder)
{
    const QString backup = WithDelimiter(backupFolder);
    // The copy gets a changed extension when the backup folder is the data folder or the file's
    // own folder; elsewhere it keeps the file's name. Folders that differ only in case also count
    // as the same place.
    const bool samePlace = backup.compare(WithDelimiter(dataFolder), Qt::CaseInsensitive) == 0
                           || backup.compare(FolderOf(QFileInfo(fileName).absoluteFilePath()),
                                             Qt::CaseInsensitive) == 0;
    QString target = backup + BareFileName(fileName);
    if (samePlace) {
        const QString bare = BareFileName(fileName);
        const int dot = bare.lastIndexOf('.');
        const QString oldExt = dot >= 0 ? bare.mid(dot + 1) : QString();
        // "DATA.ZLM" becomes "DATA.~ZLM", and "DATA" without an extension becomes "DATA.~".
        target = ChangeFileExt(target, ".~" + oldExt);
    }
    return target;
}

void MakeBackupCopy(const QString& fileName)
{
    TViewerServices& v = ViewerServices();
    const QString backup = v.DirBackupFiles();
    // Without a backup folder there is nowhere to copy to: no backup.
    if (backup.isEmpty() || !CheckWritablePath(backup, false))
        return;
    struct stat st {};
    if (!StatEntry(fileName, st, true) || !S_ISREG(st.st_mode))
        return;
    const QString target = BackupCopyName(fileName, backup, v.DirDataFiles());
    // BackupCopyName compares folders as text, so a relative backup folder may pass for another
    // place and still lead to the file itself. The absolute paths are compared here to keep a file
    // from being copied onto itself.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath())
        return;
    plat::SafeCopyFile(fileName, target);
}

bool DeleteFileForced(const QString& fileName)
{
    struct stat st {};
    // The entry itself is examined, so a link to a folder is not taken for a folder: the link is
    // removed and its target stays.
    if (!StatEntry(fileName, st, false) || S_ISDIR(st.st_mode))
        return false;
    // unlink needs write permission on the folder, not on the file, so a read-only file goes
    // without changing its mode.
    return ::unlink(QFile::encodeName(fileName).constData()) == 0;
}

void ClearTempSounds()
{
    const QString folder = ViewerServices().TempSoundFolder();
    // QDir takes an empty path for the current folder, whose sounds would then be deleted.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QStringList wavs =
        dir.entryList(QStringList() << "*.wav", QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& w : wavs)
        DeleteFileForced(dir.filePath(w));
}

QString FileTimeFormat(const QDateTime& localTime)
{
    return localTime.toLocalTime().toString("yyyy-MM-dd hh:mm:ss.zzz");
}

QDateTime ParseFileTimeText(const QString& text)
{
    // The text carries no time zone and is read as local time, which makes this the inverse of
    // FileTimeFormat. A text of another shape gives an invalid time.
    QDateTime t = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss.zzz");
    return t.isValid() ? t : QDateTime();
}

QDateTime FileCreationTime(const QString& fileName)
{
    QFileInfo fi(fileName);
    if (!fi.exists())
        return QDateTime();
    char buf[32] = {};
    // A 64-bit decimal number has at most 20 characters and fits easily. A longer value makes
    // getxattr fail, and like a value that is no number it leads on to the birth time.
    const ssize_t n =
        ::getxattr(QFile::encodeName(fileName).constData(), kCreatedAttr, buf, sizeof buf - 1);
    if (n > 0) {
        bool ok = false;
        const qint64 ms = QByteArray(buf, int(n)).toLongLong(&ok);
        if (ok)
            return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    }
    const QDateTime birth = fi.birthTime();
    if (birth.isValid())
        return birth.toLocalTime();
    return fi.lastModified().toLocalTime();
}

QString FileTimeText(const QString& fileName, int which)
{
    // Clamped so that -1 reads the creation time and 7 the last write time.
    which = which < 0 ? 0 : (which > 2 ? 2 : which);
    QFileInfo fi(fileName);
    if (fileName.isEmpty() || !fi.exists())
        return QString();
    switch (which) {
    case 0:
        return FileTimeFormat(FileCreationTime(fileName));
    case 1:
        return FileTimeFormat(fi.lastRead());
    default:
        return FileTimeFormat(fi.lastModified());
    }
}

QString FileCreatedText(const QString& fileName) { return FileTimeText(fileName, 0); }

QString FileModifiedText(const QString& fileName) { return FileTimeText(fileName, 2); }

bool SetFileCreationTime(const QString& fileName, const QDateTime& localTime)
{
    if (!localTime.isValid() || !QFileInfo::exists(fileName))
        return false;
    const QByteArray v = QByteArray::number(localTime.toMSecsSinceEpoch());
    // Flags of 0 create the attribute or replace an earlier one, so the time can be set
    // repeatedly.
    return ::setxattr(QFile::encodeName(fileName).constData(), kCreatedAttr, v.constData(),
                      size_t(v.size()), 0)
           == 0;
}

} // namespace ziruvav
