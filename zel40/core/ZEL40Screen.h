#pragma once
// The operations that the main window calls on every live screen of the meter (the
// reading screen of each operating mode and the common measurement panel). The
// screens live in the screens library and implement this; the main window holds them
// through it.
#include <QByteArray>

class QWidget;

namespace zel40 {

class TLiveScreen {
public:
    virtual ~TLiveScreen() = default;
    // The screen itself (a borderless child of the main window's client panel).
    virtual QWidget* Widget() = 0;
    // The connection state or the status word changed.
    virtual void UpdateControls() = 0;
    // The operating mode changed: the screen empties itself.
    virtual void ClearResults() = 0;
    // A poll reply (0x82) of the screen's mode; the common panel takes every one.
    virtual void ShowResults(const QByteArray& poll) = 0;
    // The program's language was switched.
    virtual void SetLanguage() = 0;
};

} // namespace zel40
