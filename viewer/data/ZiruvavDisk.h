#pragma once
// Disk and folder guards of the viewer: existence tests, the writable-folder test,
// the check of a file before it is overwritten, backup copies, forced deletion,
// clearing the temporary sound folder and file times as text.
//
// On this system a "drive" is the mounted file system that holds a path; a CD-ROM
// is a file system of the types iso9660 or udf. Hidden files are those whose name
// begins with a dot, read-only files those the user may not write; there are no
// system files and no volume labels.
#include <QDateTime>
#include <QString>
#include <cstdint>

class QWidget;

namespace ziruvav {

// Drive types as the system reports them.
enum : int {
    DriveUnknown = 0,
    DriveNoRoot = 1,
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdRom = 5,
    DriveRamDisk = 6,
};

// True when an entry of that name exists: a file, a folder or anything else.
bool PathExists(const QString& name);
// True when the entry exists; size in bytes (clamped to 32 bits).
bool FileSizeOf(const QString& name, int32_t& size);
// True when the path lies on an existing drive (absolute path on a mounted file system).
bool DriveExists(const QString& path);
// As DriveExists, and the drive type; an empty path gives false and type 0.
bool DriveTypeOf(const QString& path, int& driveType);
// Trailing delimiters are ignored; true for a folder or a plain file that is not hidden.
bool FolderExists(const QString& path);
// True when the folder lies on an existing drive that is not a CD-ROM and exists or
// was created (asking first when show is set).
bool CheckWritablePath(const QString& folder, bool show);
bool ConfirmWritablePath(const QString& folder);
// True when the file may be written: it does not exist, or it is a file and, when
// read-only or hidden, the user agrees.
bool ConfirmOverwriteFile(const QString& fileName, const QString& caption);
// The same with the question owned by the given window (none allowed).
bool ConfirmOverwriteFile(QWidget* owner, const QString& fileName, const QString& caption);
// ConfirmOverwriteFile with the caption "Save" ("Zapisz").
bool ConfirmOverwriteSave(const QString& fileName);
// Copies the file into the backup folder (silently; a failed copy stops nothing).
void MakeBackupCopy(const QString& fileName);
// The name MakeBackupCopy copies to, given the backup and data folders.
QString BackupCopyName(const QString& fileName, const QString& backupFolder,
                       const QString& dataFolder);
// Deletes a file whatever its permissions; true when deleted.
bool DeleteFileForced(const QString& fileName);
// Deletes every "*.wav" file in the temporary sound folder.
void ClearTempSounds();

// "yyyy-mm-dd hh:nn:ss.zzz" in local time; which: 0 creation, 1 last access, 2 last
// write (below 0 counts as 0, above 2 as 2). Empty when no entry of that name exists.
QString FileTimeText(const QString& fileName, int which);
QString FileCreatedText(const QString& fileName);
QString FileModifiedText(const QString& fileName);
// The file's creation time: the one recorded by SetFileCreationTime, else the file
// system's birth time, else its last write time. Invalid for a missing file.
QDateTime FileCreationTime(const QString& fileName);
// Records the file's creation time (local time). The file system cannot change a
// file's birth time, so the time is kept in the extended attribute
// "user.zel.created" (milliseconds since 1970, UTC); false when the file system
// takes no extended attributes. Access and write times stay.
bool SetFileCreationTime(const QString& fileName, const QDateTime& localTime);

// The text and the time of "yyyy-mm-dd hh:nn:ss.zzz".
QString FileTimeFormat(const QDateTime& localTime);
QDateTime ParseFileTimeText(const QString& text);

// The folder part of a file name with a trailing delimiter ("" for a bare name).
QString FolderOf(const QString& fileName);
// The name without its folder: what follows the last slash or backslash (the meters and the
// files written on Windows separate folders with backslashes: "\MEAS0.ZLM" from the ZEL-40).
QString BareFileName(const QString& fileName);
// The folder with exactly one trailing delimiter ("" stays "").
QString WithDelimiter(const QString& folder);
// The file name with another extension (ext with its dot, "" removes it).
QString ChangeFileExt(const QString& fileName, const QString& ext);
// Keeps the permissions of oldFile on newFile (errors ignored).
void CopyFilePermissions(const QString& oldFile, const QString& newFile);

} // namespace ziruvav
