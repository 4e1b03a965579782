// RTM6x: serves the RTM-6x sound level meters, alone or as the child of ZEL Ziruvav.
#include <QApplication>

#include "RTM6xMain.h"
#include "RTM6xWindowSet.h"
#include "System.h"

namespace {

// An exception that escapes an event handler ends nothing but that handler.
class TRtm6xApplication : public QApplication {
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
    TRtm6xApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);   // the main window decides when the program ends
    plat::QuitOnTerminationSignals();
    int rc = 0;
    {
        rtm6x::TMainForm form(app.arguments().mid(1), std::make_unique<rtm6x::TRtm6xWindowSet>());
        form.Start();
        rc = app.exec();
    }
    return rc;
}
