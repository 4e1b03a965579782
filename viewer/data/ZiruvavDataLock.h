#pragma once
// The lock warning of data units locked against editing, and the notice a data view
// shows in place of its contents when there is nothing to show.
//
// Views that notice an edit attempt while handling input post the registered
// message "TAVORIX_ZEL_DATALOCKMESSAGE" to the main window with the unit's DataId as
// wParam (never a pointer: the unit may be gone when the message is handled); the
// main window calls HandleDataLockMessage, which looks the unit up and warns.
#include <QString>
#include <cstdint>

#include <WinTypes.h>

class QLabel;

namespace ziruvav {

class TData;

// The warning text for a unit (its user name, else its internal name, between the quotes).
QString DataLockedText(const TData& unit, int lang = -1);
// Shows the lock warning (caption "ZEL Ziruvav", warning icon). With a flag, the box
// carries "Don't show it again for current action" bound to it; a set flag shows
// nothing. Nothing for no unit or while the application is closing.
void WarnDataLocked(const TData* unit, bool* stopFlag);
void ShowDataLockedNotice(const TData* unit);
// True (and the warning shown) when the unit is given and locked.
bool CheckDataLocked(const TData* unit);

// The registered message and its posting by a view.
const char* const DataLockMessageName = "TAVORIX_ZEL_DATALOCKMESSAGE";
// (These two live in ZiruvavDataLockMessage.cpp: they need the platform's message layer.)
plat::UINT DataLockMessage();
bool PostDataLockMessage(plat::HWND mainWindow, const TData& unit);
// The main window's handler: wParam is the unit's DataId; warns when that unit still exists.
void HandleDataLockMessage(plat::WPARAM wParam);

// The view notice: "no object selected" when no node is selected, "nothing to
// presentation" when there is no object or unit or it cannot be presented, else empty.
QString PresentationNotice(bool nodeSelected, bool hasItem, bool canPresent, int lang = -1);
// Sets a view's notice label from the above: shown in the grey-text colour, or hidden.
void CanPresentSelection(QLabel* label, bool nodeSelected, bool hasItem, bool canPresent);

} // namespace ziruvav
