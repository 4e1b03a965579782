#include "MeterChild.h"

namespace zelmeter {

void ParseCommandLine(const QStringList& params, sharelink::TChildState& child, TCommandSwitches& sw,
                      uint32_t now)
{
    for (QString p : params) {
        if (p.compare(QLatin1String("Buf"), Qt::CaseInsensitive) == 0) sw.buf = true;
        if (p.compare(QLatin1String("KeyboardOnly"), Qt::CaseInsensitive) == 0) sw.keyboardOnly = true;
        if (p.compare(QLatin1String("OpenHide"), Qt::CaseInsensitive) == 0) sw.openHide = true;
        // The link's keys cut the parameter; the tests below see what they left.
        sharelink::ParseLinkParameter(p, child, now);
        if (p.contains(QLatin1String("IconTaskBar"), Qt::CaseInsensitive)) {
            sw.trayMode = true;
            sw.openHide = false;
            p.remove(0, 11);
            sw.trayShow = p.compare(QLatin1String("SHOW"), Qt::CaseInsensitive) == 0;
        }
        if (p.compare(QLatin1String("Serwis"), Qt::CaseInsensitive) == 0) sw.service = true;
    }
    if (child.parent)
        sw.service = false;
    else
        sw.openHide = false;
    sharelink::FinishLinkParameters(child);
}

} // namespace zelmeter
