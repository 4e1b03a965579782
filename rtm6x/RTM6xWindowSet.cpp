/*
 * Creates the concrete form for each window the main window can ask for and returns it as its
 * interface, leaving ownership to the caller. The form headers are needed because the conversion
 * to the interface requires the complete class.
 */
#include "RTM6xWindowSet.h"

#include "RTM6xAboutMeter.h"
#include "RTM6xCAL.h"
#include "RTM6xHist.h"
#include "RTM6xMemo.h"
#include "RTM6xService.h"
#include "RTM6xSetDateTime.h"

namespace rtm6x {

TMemoWindow* TRtm6xWindowSet::CreateMemoWindow(TMainForm& main) { return new TFormMemo(main); }
TAboutMeterBox* TRtm6xWindowSet::CreateAboutMeterBox(TMainForm& main) { return new TFormAboutMeter(main); }
THistDialog* TRtm6xWindowSet::CreateHistDialog(TMainForm& main) { return new TFormHist(main); }
TClockDialog* TRtm6xWindowSet::CreateClockDialog(TMainForm& main) { return new TFormSetDateTime(main); }
TCalDialog* TRtm6xWindowSet::CreateCalDialog(TMainForm& main) { return new TFormCAL(main); }
TServiceWindow* TRtm6xWindowSet::CreateServiceWindow(TMainForm& main) { return new TFormService(main); }

} // namespace rtm6x
