/*
 * Wraps event delivery in an exception barrier and draws the program icon at the requested sizes.
 */
#include "MeterApp.h"

#include "ProgramIcon.h"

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
    // Reached only after an exception, which counts the event as not handled; without an
    // OnException handler the exception is dropped silently.
    return false;
}

QImage ProgramIconImage(int size)
{
    return MeterProgramIconImage(size, QColor(70, 70, 70), QColor(0x40, 0xFF, 0xC0), QColor(0, 0, 0),
                                 QStringLiteral("20"));
}

QIcon ProgramIcon() { return IconOfSizes(ProgramIconImage); }

} // namespace zelmeter
