// ZEL40: serves the ZEL-40 sound level meter.
// For now the main window TMainForm, titled "ZEL40", registered for messaging.
#include <QApplication>
#include <QMainWindow>

#include "Messages.h"
#include "System.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("ZEL40"));
    plat::TopWindow window(QStringLiteral("TMainForm"), w.windowTitle(), &w);
    plat::QuitOnTerminationSignals();
    w.show();
    return app.exec();
}
