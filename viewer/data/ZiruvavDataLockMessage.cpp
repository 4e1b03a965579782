// Posting and handling of the lock message (carries the unit's DataId).
#include "ZiruvavDataLock.h"

#include <Messages.h>

#include "ZiruvavData.h"

namespace ziruvav {

plat::UINT DataLockMessage()
{
    static const plat::UINT id = plat::RegisterWindowMessage(QLatin1String(DataLockMessageName));
    return id;
}

bool PostDataLockMessage(plat::HWND mainWindow, const TData& unit)
{
    return plat::PostMessage(mainWindow, DataLockMessage(),
                             static_cast<plat::WPARAM>(static_cast<uint32_t>(unit.DataId())), 0);
}

} // namespace ziruvav
