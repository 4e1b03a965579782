// ZEL_Meter: serves the ZEL-20 analyser and its parent programs.
// For now the main window TMainForm, titled "ZEL-20", registered for messaging,
// which ends within 5 s when the parent named on its command line is gone.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "Messages.h"
#include "ShareLink.h"
#include "System.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("ZEL-20"));
    plat::TopWindow window(QStringLiteral("TMainForm"), w.windowTitle(), &w);
    plat::QuitOnTerminationSignals();

    plat::HWND parent = 0;
    for (const QString& a : app.arguments().mid(1)) {
        const int at = a.indexOf(QLatin1String(zelmeter::share::ParentHandleKey));
        if (at >= 0)
            parent = a.mid(30).section('|', 0, 0).toUInt();
    }
    QTimer watchdog;
    if (parent) {
        QObject::connect(&watchdog, &QTimer::timeout, &app, [&] {
            if (!plat::IsWindow(parent))
                app.quit();
        });
        watchdog.start(5000);
    }
    w.show();
    return app.exec();
}
