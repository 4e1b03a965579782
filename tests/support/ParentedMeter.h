#pragma once
// A meter program (ZEL_Meter, ZEL40, RTM6x) started as the child of the test parent
// program meter_parent (tests/zelmeter/progs), which prints every message of its child;
// the child is ended at the test's end in any case. With driver steps the driver plugin
// (plugins/MeterDriver.cpp) works the child's windows from inside it; its "DRIVEN <step>"
// lines come on the parent's output too.
#include "LineProcess.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace zeltest {

struct ParentedMeter {
    std::unique_ptr<LineProcess> parent;
    PidGuard guard;

    // False when the parent did not name its child.
    bool Start(const QString& program, const QString& mask, const QStringList& switches = {},
               const QString& driverSteps = {});
    pid_t Pid() const { return guard.pid; }
    // The parent's command line (meter_parent's "DONE <command>" waited for).
    void Say(const QString& line, int ms = 20000);
};

} // namespace zeltest
