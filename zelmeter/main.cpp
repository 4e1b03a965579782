// ZEL_Meter: serves the ZEL-20 analyser on its own and as the child through which
// ZEL Ziruvav and ZEL_Vevor reach it.
#include "Display.h"
#include "MainForm.h"
#include "MeterApp.h"
#include "MeterSettings.h"
#include "ProgramIcon.h"
#include "RuntimeFolderBox.h"
#include "System.h"

int main(int argc, char** argv)
{
    plat::DisplayCheck display(argc, argv, zelmeter::ReadLanguage() == 0, QStringLiteral("ZEL-20"));
    if (display.Missing())
        return plat::kNoDisplayExit;
    zelmeter::TMeterApplication app(argc, argv);
    display.Made();
    SetProgramIcon(zelmeter::ProgramIcon(), zelmeter::kDesktopEntry);
    if (!RuntimeFolderUsable(zelmeter::ReadLanguage() == 0, QStringLiteral("ZEL-20")))
        return kNoRuntimeFolderExit;
    app.setQuitOnLastWindowClosed(false);   // the main window decides when the program ends
    zelmeter::RegisterMeterMessages();
    plat::QuitOnTerminationSignals();
    int rc = 0;
    {
        zelmeter::TMainForm form(app.arguments().mid(1));
        app.OnException = [&form](const QString& text) { form.AppException(text); };
        form.Start();
        rc = app.exec();
    }
    return rc;
}
