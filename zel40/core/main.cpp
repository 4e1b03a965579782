// ZEL40: serves the ZEL-40 sound level meter, alone or as the child of ZEL Ziruvav.
#include <QApplication>

#include "System.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenSet.h"

#include <exception>

namespace {

// An exception that escapes an event handler ends nothing but that handler.
class TZel40Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        try {
            return QApplication::notify(receiver, e);
        } catch (...) {
            return false;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    TZel40Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);   // the main window decides when the program ends
    zel40::RegisterZel40Messages();
    plat::QuitOnTerminationSignals();
    int rc = 0;
    {
        zel40::TMainForm form(app.arguments().mid(1), zel40::CreateZel40Windows());
        form.Start();
        rc = app.exec();
    }
    return rc;
}
