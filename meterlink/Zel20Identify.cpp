/*
 * Supplies a constant request frame and tests an answer line by form alone, keeping no state.
 */
#include "Zel20Identify.h"

namespace meterlink {

QByteArray MakeIdentifyFrame()
{
    static const char frame[] = {0x68, 0x06, 0x00, 0x01, 0x02, 0x16};
    // The explicit size keeps the bytes after the 0x00, where a C string would end.
    return QByteArray(frame, sizeof frame);
}

bool IsSerialNumberLine(const QString& line, QString& serial)
{
    if (line.size() != 8 || line[3] != QLatin1Char('/'))
        return false;
    // Slashes pass anywhere, so "12//4567" is accepted too.
    for (const QChar c : line)
        if (c != QLatin1Char('/') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    serial = line;
    return true;
}

} // namespace meterlink
