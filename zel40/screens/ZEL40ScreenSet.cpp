/*
 * Builds the windows of the program on request and hands them out by pointers to their base types.
 * Offers() tells which window kinds can be built, and the Create functions make a new window on
 * each call. The set keeps no state, so the calls need no order between them; what a window needs
 * comes from the main window passed in.
 */
#include "ZEL40ScreenSet.h"

#include "ZEL40AboutMeter.h"
#include "ZEL40AboutProgram.h"
#include "ZEL40CAL.h"
#include "ZEL40FormAnalyzer.h"
#include "ZEL40FormCommon.h"
#include "ZEL40FormInfraG.h"
#include "ZEL40FormMeter.h"
#include "ZEL40FormSetup.h"
#include "ZEL40Hist.h"
#include "ZEL40Main.h"
#include "ZEL40Service.h"
#include "ZEL40SetDateTime.h"

#include <QAction>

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
        case TWindowKind::Calibration:
        case TWindowKind::Service:
        case TWindowKind::AboutMeter:
        case TWindowKind::AboutProgram: return true;
        }
        // A kind without a case above ends here, so a new window needs its case as well as its
        // Create function.
        return false;
    }
    TCommonPanel* CreateCommonPanel(TMainForm& main, QWidget* parent) override { return new TFormCommon(main, parent); }
    TLiveScreen* CreateScreen(TMainForm& main, int mode, QWidget* parent) override
    {
        switch (mode) {
        case 0: return new TFormMeter(main, parent);
        // Modes 1 and 2 share one class and differ only in the number passed.
        case 1: return new TFormAnalyzer(main, 1, parent);
        case 2: return new TFormAnalyzer(main, 2, parent);
        case 3: return new TFormInfraG(main, parent);
        // A mode outside 0 to 3 gives no screen, so the caller has to expect null.
        default: return nullptr;
        }
    }
    TMeterWindow* CreateSetupWindow(TMainForm& main, int kind) override { return new TFormSetup(main, kind); }
    TMeterWindow* CreateHistoryWindow(TMainForm& main) override { return new TFormHist(main); }
    TMeterWindow* CreateClockDialog(TMainForm& main) override { return new TFormSetDateTime(main); }
    TMeterWindow* CreateCalibrationDialog(TMainForm& main) override { return new TFormCAL(main); }
    TMeterWindow* CreateServiceWindow(TMainForm& main) override
    {
        auto* w = new TFormService(main);
        // The window's destructor calls this hook; here it does nothing.
        w->OnClosed = [] {};
        return w;
    }
    TMeterWindow* CreateAboutMeterBox(TMainForm& main) override { return new TFormAboutMeter(main); }
    QDialog* CreateAboutProgramBox(TMainForm& main) override
    {
        // Without that menu item the box gets an empty text.
        const QAction* item = main.Action("MenuAboutProgram");
        return new TFormAboutProgram(&main, TMeterProgram::Zel40, main.Language(), item ? item->text() : QString());
    }
};

} // namespace

std::unique_ptr<TZel40Windows> CreateZel40Windows() { return std::make_unique<TScreenSet>(); }

} // namespace zel40
