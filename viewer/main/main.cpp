// ZEL_Ziruvav: visualises and archives the measurement data of the meters.
// For now the main window TMainZiruvav, titled "ZEL Ziruvav", registered for messaging.
#include <QApplication>
#include <QMainWindow>

#include "Messages.h"
#include "System.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("ZEL Ziruvav"));
    plat::TopWindow window(QStringLiteral("TMainZiruvav"), w.windowTitle(), &w);
    plat::QuitOnTerminationSignals();
    w.show();
    return app.exec();
}
