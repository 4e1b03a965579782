// ZEL_Meter: serves the ZEL-20 analyser and its parent programs.
// For now the main window TMainForm, titled "ZEL-20", registered for messaging.
#include <QApplication>
#include <QMainWindow>

#include "Messages.h"
#include "System.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("ZEL-20"));
    plat::TopWindow window(QStringLiteral("TMainForm"), w.windowTitle(), &w);
    plat::QuitOnTerminationSignals();
    w.show();
    return app.exec();
}
