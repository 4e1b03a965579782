// RTM6x: serves the RTM-6x sound level meters, alone or as the child of ZEL Ziruvav.
#include "RTM6xGlyphs.h"
#include "RTM6xMain.h"
#include "RTM6xSettings.h"
#include "RTM6xWindowSet.h"

int main(int argc, char** argv)
{
    return zel40::RunMeterProgram(
        argc, argv, QStringLiteral("RTM6x"), rtm6x::ReadLanguage, rtm6x::ProgramIcon, rtm6x::kDesktopEntry,
        [](const QStringList& params) -> std::unique_ptr<zel40::TMeterMainForm> {
            return std::make_unique<rtm6x::TMainForm>(params, std::make_unique<rtm6x::TRtm6xWindowSet>());
        });
}
