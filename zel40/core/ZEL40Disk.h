#pragma once
// Path tests and the guards run before a folder or a file is written. The messages
// speak the language of the viewer services that the program installs (ZEL40 and
// RTM6x give theirs) and name paths shortened to half the work area.
#include <QString>

#include "ZiruvavDisk.h"

class QWidget;

namespace zel40 {

using ziruvav::PathExists;
using ziruvav::DriveExists;
using ziruvav::FolderExists;
using ziruvav::CheckWritablePath;

// As DriveExists, and the drive type (5 a CD-ROM) when asked for.
bool PathDriveType(const QString& path, int* driveType = nullptr);
// True when saving under the name may go on: a new name; an existing plain file, after
// the question (owned by the window) when it is read-only or hidden. A folder of that
// name refuses with a message.
bool CheckFileForSave(QWidget* owner, const QString& fileName, const QString& caption);
bool CheckFileForSaveNoOwner(const QString& fileName, const QString& caption);

} // namespace zel40
