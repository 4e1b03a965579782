#pragma once
// The simulated ZEL-20 (tools/zel20sim) on a pseudo-terminal mapped as COM9 and chosen
// as ZEL_Meter's RS232 port, for the tests that start ZEL_Meter against it.
#include <QStringList>

#include <memory>

#include "LineProcess.h"
#include "Registry.h"
#include "SerialComm.h"
#include "TestEnv.h"

namespace zeltest {

// None when the simulator named no line. ZEL_Meter speaks English (1033) unless told.
inline std::unique_ptr<LineProcess> StartZel20Line(const QStringList& args = {}, int language = 1033)
{
    auto sim = std::make_unique<LineProcess>(ProgramDir() + "/zel20sim", args);
    const int at = sim->Wait("PTY ", 20000);
    if (at < 0)
        return nullptr;
    plat::MapComPort(QStringLiteral("COM9"), sim->Line(at).mid(4));
    plat::RegKey key(plat::TavorixKey(QStringLiteral("ZEL-20")), true);
    key.WriteInteger(QStringLiteral("PortType"), 1);
    key.WriteString(QStringLiteral("PortName"), QStringLiteral("COM9"));
    key.WriteInteger(QStringLiteral("Language"), language);
    return sim;
}

} // namespace zeltest
