// ZEL40: serves the ZEL-40 sound level meter, alone or as the child of ZEL Ziruvav.
#include "ZEL40Glyphs.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenSet.h"
#include "ZEL40Settings.h"

int main(int argc, char** argv)
{
    return zel40::RunMeterProgram(
        argc, argv, QStringLiteral("ZEL40"), zel40::ReadLanguage, zel40::ProgramIcon, zel40::kDesktopEntry,
        [](const QStringList& params) -> std::unique_ptr<zel40::TMeterMainForm> {
            zel40::RegisterZel40Messages();
            return std::make_unique<zel40::TMainForm>(params, zel40::CreateZel40Windows());
        });
}
