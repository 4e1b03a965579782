#pragma once
// The single instance of ZEL Ziruvav: a second start finds the running viewer, hands it
// its command line through the section "TAVORIX_ZEL_ZIRUVAV_APPLICATIONPARAMETERS" with
// the message "ZEL Ziruvav by TAVORIX", brings it forward and ends; the running viewer
// reads the names back. Also the viewer's registered messages.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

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

// The running viewer's lock, one per runtime folder (the programs of one user find each
// other only within one): the file "ziruvav-<16 hexadecimal digits>.lock" in the user's
// settings folder (beside plat::SettingsStorePath(), a folder of the user's own that
// nobody else may write to), the digits from a hash of the runtime folder's path. The
// running viewer holds an exclusive flock on it for its whole run, from before its main
// window exists; the kernel drops it however the program ends. So a start that finds the
// lock held knows that a viewer runs, also while that viewer's window cannot be found
// (its runtime folder was removed and is being put back, it is starting or ending).
class TViewerLock {
public:
    explicit TViewerLock(const QString& runtimeFolder);
    ~TViewerLock();
    TViewerLock(const TViewerLock&) = delete;
    TViewerLock& operator=(const TViewerLock&) = delete;

    // The lock file of a runtime folder.
    static QString PathFor(const QString& runtimeFolder);
    // Whether the lock can be had at all: its file opened, a regular file of the user's
    // with one name, in a folder of the user's that nobody else may write to.
    bool Usable() const { return fd_ >= 0; }
    // Takes the lock when it is free and notes this process in the file; true when this
    // program holds it (now or before).
    bool TryTake();
    bool Held() const { return held_; }
    // The process that noted itself as the holder, while it runs; 0 when none is known.
    pid_t Holder() const;

private:
    QString path_;
    int fd_ = -1;
    bool held_ = false;
    void Open();
};

// How long a start waits for the running viewer whose lock it found held.
constexpr int kRunningViewerWaitMs = 10000;

// What a start found that saw the lock held.
struct TRunningViewerWait {
    plat::HWND viewer = 0;   // the running viewer's window came (or was there)
    bool lockTaken = false;  // the viewer ended meanwhile: this start holds the lock now
    // Neither within the time: a viewer holds the lock and shows no window.
    bool TimedOut() const { return viewer == 0 && !lockTaken; }
};
// Looks, until one of them comes or `ms` have passed, for the running viewer's window
// (FindRunningViewer) and for the lock coming free (TryTake). This program's events are
// handled meanwhile.
TRunningViewerWait WaitForRunningViewer(TViewerLock& lock, int ms);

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
