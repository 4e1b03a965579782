// RTM6x: serves the RTM-6x sound level meters.
// For now the main window TMainForm, titled "RTM6x", registered for messaging.
#include <QApplication>
#include <QMainWindow>

#include "Messages.h"
#include "System.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("RTM6x"));
    plat::TopWindow window(QStringLiteral("TMainForm"), w.windowTitle(), &w);
    plat::QuitOnTerminationSignals();
    w.show();
    return app.exec();
}
