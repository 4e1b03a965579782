// ZEL_Vevor: shows the ZEL-20 display, enlarged, through ZEL_Meter.
#include <QApplication>

#include "Display.h"
#include "Messages.h"
#include "ProgramIcon.h"
#include "RuntimeFolderBox.h"
#include "System.h"
#include "VevorMain.h"

int main(int argc, char** argv)
{
    // It keeps no settings: the language is the system's.
    plat::DisplayCheck display(argc, argv, plat::SystemIsPolish(), QStringLiteral("ZEL_Vevor"));
    if (display.Missing())
        return plat::kNoDisplayExit;
    QApplication app(argc, argv);
    display.Made();
    SetProgramIcon(vevor::ProgramIcon(), vevor::kDesktopEntry);
    if (!RuntimeFolderUsable(plat::SystemIsPolish(), QStringLiteral("ZEL_Vevor")))
        return kNoRuntimeFolderExit;
    vevor::TFormVevor form;
    plat::QuitOnTerminationSignals();
    form.show();
    return app.exec();
}
