// ZEL_Vevor: shows the ZEL-20 display, enlarged, through ZEL_Meter.
#include <QApplication>

#include "Messages.h"
#include "System.h"
#include "VevorMain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setWindowIcon(vevor::ProgramIcon());
    vevor::TFormVevor form;
    plat::QuitOnTerminationSignals();
    form.show();
    return app.exec();
}
