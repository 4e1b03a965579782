#pragma once
// The single instance of ZEL Ziruvav: a second start finds the running viewer, hands it
// its command line through the section "TAVORIX_ZEL_ZIRUVAV_APPLICATIONPARAMETERS" with
// the message "ZEL Ziruvav by TAVORIX", brings it forward and ends; the running viewer
// reads the names back. Also the viewer's registered messages.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "WinTypes.h"

namespace ziruvav {

constexpr const char* kMainWindowClass = "TMainZiruvav";
constexpr const char* kSingleInstanceMessage = "ZEL Ziruvav by TAVORIX";
constexpr const char* kHandOverSection = "TAVORIX_ZEL_ZIRUVAV_APPLICATIONPARAMETERS";
constexpr const char* kLockIconMessage = "TAVORIX_ZEL_DATALOCKICONDRAW";
constexpr const char* kNewIconMessage = "TAVORIX_ZEL_DATANEWICONDRAW";

// The numbers of the messages the main window handles or sends.
struct TViewerMessages {
    plat::UINT singleInstance = 0;
    plat::UINT dataLock = 0;
    plat::UINT lockIcon = 0;
    plat::UINT newIcon = 0;
    // The file transfer with ZEL40.
    plat::UINT fatGetFiles = 0, fatSaveFiles = 0, fatSaveFilesOK = 0, fatBeginRead = 0,
               fatEndRead = 0, fatBreak = 0;
};
// Registers the messages once (program start).
const TViewerMessages& RegisterViewerMessages();

// A running viewer's main window: by its class and the title "ZEL Ziruvav", then the two
// beta titles. 0 when none runs.
plat::HWND FindRunningViewer();

// The text of the hand-over: every parameter followed by CR LF, in the file names'
// 8-bit encoding.
QByteArray HandOverText(const QStringList& params);
// What a second start does when it found a running viewer: an enabled one gets the
// parameters, relative names made full against this start's folder, and comes to the
// front (true); a disabled one (a modal window is open) gets nothing (false).
bool HandOverToRunningViewer(plat::HWND viewer, const QStringList& params);
// The running viewer's side: the text of the section, read only when the section holds
// at least `announced` bytes, and only up to its first NUL. Empty when there is no such
// section.
QString ReadHandOverText(size_t announced);
// Pieces before each CR LF, then a non-empty rest.
QStringList SplitHandOverText(const QString& text);

} // namespace ziruvav
