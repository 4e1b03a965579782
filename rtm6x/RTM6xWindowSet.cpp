#include "RTM6xWindowSet.h"

#include "RTM6xAboutMeter.h"
#include "RTM6xMemo.h"

namespace rtm6x {

TMemoWindow* TRtm6xWindowSet::CreateMemoWindow(TMainForm& main) { return new TFormMemo(main); }
TAboutMeterBox* TRtm6xWindowSet::CreateAboutMeterBox(TMainForm& main) { return new TFormAboutMeter(main); }

} // namespace rtm6x
