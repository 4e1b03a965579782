#pragma once
// The windows of RTM6x's own units, as the main window creates them.
#include "RTM6xWindows.h"

namespace rtm6x {

class TRtm6xWindowSet : public TRtm6xWindows {
public:
    TMemoWindow* CreateMemoWindow(TMainForm& main) override;
    TAboutMeterBox* CreateAboutMeterBox(TMainForm& main) override;
    THistDialog* CreateHistDialog(TMainForm& main) override;
    TClockDialog* CreateClockDialog(TMainForm& main) override;
    TCalDialog* CreateCalDialog(TMainForm& main) override;
    TServiceWindow* CreateServiceWindow(TMainForm& main) override;
};

} // namespace rtm6x
