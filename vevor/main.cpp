// ZEL_Vevor: shows the ZEL-20 display, enlarged, through ZEL_Meter.
#include <QApplication>

#include "Messages.h"
#include "ProgramIcon.h"
#include "System.h"
#include "VevorMain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetProgramIcon(vevor::ProgramIcon(), vevor::kDesktopEntry);
    vevor::TFormVevor form;
    plat::QuitOnTerminationSignals();
    form.show();
    return app.exec();
}
