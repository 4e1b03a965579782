// ZEL_Vevor: shows the ZEL-20 display, enlarged, through ZEL_Meter.
#include <QApplication>

#include "Messages.h"
#include "ProgramIcon.h"
#include "RuntimeFolderBox.h"
#include "System.h"
#include "VevorMain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetProgramIcon(vevor::ProgramIcon(), vevor::kDesktopEntry);
    // It keeps no settings: the language is the system's.
    if (!RuntimeFolderUsable(plat::SystemIsPolish(), QStringLiteral("ZEL_Vevor")))
        return kNoRuntimeFolderExit;
    vevor::TFormVevor form;
    plat::QuitOnTerminationSignals();
    form.show();
    return app.exec();
}
