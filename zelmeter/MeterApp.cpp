#include "MeterApp.h"

#include <exception>

namespace zelmeter {

bool TMeterApplication::notify(QObject* receiver, QEvent* e)
{
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& x) {
        if (OnException) OnException(QString::fromLocal8Bit(x.what()));
    } catch (...) {
        if (OnException) OnException(QStringLiteral("Unknown exception"));
    }
    return false;
}

} // namespace zelmeter
