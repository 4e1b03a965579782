// ZEL_Vevor: shows the ZEL-20 display, enlarged, through ZEL_Meter.
// For now the main window TFormVevor, titled "ZEL_Vevor", registered for messaging.
#include <QApplication>
#include <QMainWindow>

#include "Messages.h"
#include "System.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("ZEL_Vevor"));
    plat::TopWindow window(QStringLiteral("TFormVevor"), w.windowTitle(), &w);
    plat::QuitOnTerminationSignals();
    w.show();
    return app.exec();
}
