/*
 * Thin wrappers that pass drive queries and overwrite checks on to the ziruvav disk functions.
 */
#include "ZEL40Disk.h"

namespace zel40 {

bool PathDriveType(const QString& path, int* driveType)
{
    int type = 0;
    const bool ok = ziruvav::DriveTypeOf(path, type);
    // The local variable lets callers pass null; the type is stored even on failure.
    if (driveType)
        *driveType = type;
    return ok;
}

bool CheckFileForSave(QWidget* owner, const QString& fileName, const QString& caption)
{
    return ziruvav::ConfirmOverwriteFile(owner, fileName, caption);
}

bool CheckFileForSaveNoOwner(const QString& fileName, const QString& caption)
{
    return ziruvav::ConfirmOverwriteFile(nullptr, fileName, caption);
}

} // namespace zel40
