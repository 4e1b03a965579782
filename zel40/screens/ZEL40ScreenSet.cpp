#include "ZEL40ScreenSet.h"

#include "ZEL40CAL.h"
#include "ZEL40FormAnalyzer.h"
#include "ZEL40FormCommon.h"
#include "ZEL40FormInfraG.h"
#include "ZEL40FormMeter.h"
#include "ZEL40FormSetup.h"
#include "ZEL40Hist.h"
#include "ZEL40SetDateTime.h"

namespace zel40 {

namespace {

// Each window joins here as it is built (Offers() and its Create...()).
class TScreenSet : public TZel40Windows {
public:
    bool Offers(TWindowKind kind) const override
    {
        switch (kind) {
        case TWindowKind::Screens:
        case TWindowKind::Setup:
        case TWindowKind::History:
        case TWindowKind::Clock:
        case TWindowKind::Calibration: return true;
        default: return false;
        }
    }
    TCommonPanel* CreateCommonPanel(TMainForm& main, QWidget* parent) override { return new TFormCommon(main, parent); }
    TLiveScreen* CreateScreen(TMainForm& main, int mode, QWidget* parent) override
    {
        switch (mode) {
        case 0: return new TFormMeter(main, parent);
        case 1: return new TFormAnalyzer(main, 1, parent);
        case 2: return new TFormAnalyzer(main, 2, parent);
        case 3: return new TFormInfraG(main, parent);
        default: return nullptr;
        }
    }
    TMeterWindow* CreateSetupWindow(TMainForm& main, int kind) override { return new TFormSetup(main, kind); }
    TMeterWindow* CreateHistoryWindow(TMainForm& main) override { return new TFormHist(main); }
    TMeterWindow* CreateClockDialog(TMainForm& main) override { return new TFormSetDateTime(main); }
    TMeterWindow* CreateCalibrationDialog(TMainForm& main) override { return new TFormCAL(main); }
};

} // namespace

std::unique_ptr<TZel40Windows> CreateZel40Windows() { return std::make_unique<TScreenSet>(); }

} // namespace zel40
