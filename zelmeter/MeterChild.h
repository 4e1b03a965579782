#pragma once
// ZEL_Meter's command line: the parent link's keys (ShareLink) and the program's own
// switches, read in one pass.
#include <QStringList>
#include <cstdint>

#include "ShareLink.h"

namespace zelmeter {

// Switches of the command line besides the parent link.
struct TCommandSwitches {
    bool buf = false;
    bool keyboardOnly = false;
    bool openHide = false;
    bool trayMode = false;
    bool trayShow = false;
    bool service = false;
};

// Reads the parameters in order (the registry's send switches were set before: a mask
// on the command line counts only while the mask is 0). `now` is the tick count for
// the watchdog base. The service functions stay on only without a parent, "OpenHide"
// only with one.
void ParseCommandLine(const QStringList& params, sharelink::TChildState& child, TCommandSwitches& sw,
                      uint32_t now);

} // namespace zelmeter
