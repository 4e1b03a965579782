/*
 * Starts a meter under a parent program, learns the child's process number from the parent's
 * output, and then sends the parent commands, waiting for the reply to each.
 */
#include "ParentedMeter.h"

#include "TestEnv.h"

namespace zeltest {

bool ParentedMeter::Start(const QString& program, const QString& mask, const QStringList& switches,
                          const QString& driverSteps)
{
    // The parent's environment is the child's: the driver goes with it, not into this process.
    const char* const vars[] = {"QT_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS", "ZEL_METERDRIVER"};
    if (!driverSteps.isEmpty()) {
        qputenv(vars[0], ZEL_TEST_PLUGIN_DIR);
        qputenv(vars[1], "zelmeterdriver");
        qputenv(vars[2], driverSteps.toUtf8());
    }
    parent = std::make_unique<LineProcess>(ProgramDir() + "/meter_parent",
                                           QStringList{ProgramDir() + "/" + program, mask} + switches);
    if (!driverSteps.isEmpty())
        for (const char* v : vars)
            qunsetenv(v);
    const int line = parent->Wait("CHILDPID ");
    // The mark is 9 characters long, so "CHILDPID 4711" gives 4711; a missing line or a text that
    // is no number gives 0, and Start returns false.
    guard.pid = line < 0 ? 0 : parent->Line(line).mid(9).toInt();
    return guard.pid > 0;
}

void ParentedMeter::Say(const QString& line, int ms)
{
    // Counted before sending, so that an earlier "DONE" of the same command does not end the wait.
    const int from = int(parent->Lines().size());
    parent->Send(line);
    parent->Wait("DONE " + line.section(' ', 0, 0), ms, from);
}

} // namespace zeltest
