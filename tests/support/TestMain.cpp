// Shared main of every test executable.
//
// Each run (CTest starts one per test case) gets its own home, config, data,
// cache and runtime folder, so tests never see each other's windows, sections
// or settings. Child processes started by a test inherit the same folders.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "DialogDriver.h"
#include "TestEnv.h"

namespace {
QString gRoot;
}

QString TestRootDir() { return gRoot; }

QString ProgramDir()
{
    const char* d = std::getenv("ZEL_PROGRAM_DIR");
    return d ? QString::fromLocal8Bit(d) : QString();
}

QProcessEnvironment WithMeterDriver(QProcessEnvironment env, const QString& steps)
{
    env.insert("QT_PLUGIN_PATH", ZEL_TEST_PLUGIN_DIR);
    env.insert("QT_QPA_GENERIC_PLUGINS", "zelmeterdriver");
    env.insert("ZEL_METERDRIVER", steps);
    return env;
}

// The sanitizer options for this process (read at its start) ...
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:halt_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" ZEL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + "/zeltest-XXXXXX");
    root.setAutoRemove(std::getenv("ZEL_KEEP_TEST_DIR") == nullptr);
    gRoot = root.path();
    const auto make = [&](const char* var, const char* sub) {
        QString p = gRoot + "/" + sub;
        QDir().mkpath(p);
        ::chmod(p.toLocal8Bit().constData(), 0700);
        ::setenv(var, p.toLocal8Bit().constData(), 1);
    };
    make("HOME", "home");
    make("XDG_CONFIG_HOME", "home/.config");
    make("XDG_DATA_HOME", "home/.local/share");
    make("XDG_CACHE_HOME", "home/.cache");
    make("XDG_RUNTIME_DIR", "run");
    // ... and for the programs the tests start.
    ::setenv("ZEL_PROGRAM_DIR", ZEL_DEFAULT_PROGRAM_DIR, 0);
    ::setenv("ASAN_OPTIONS", __asan_default_options(), 0);
    ::setenv("UBSAN_OPTIONS", __ubsan_default_options(), 0);
    ::setenv("LSAN_OPTIONS", __lsan_default_options(), 0);
    ::setenv("FONTCONFIG_FILE", ZEL_TEST_FONTS, 0);   // only the project's fonts
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LANG", "C.UTF-8", 0);
    // No test prints on paper: the print system is asked on a socket where nothing
    // answers, so the machine has no printer for the tests (and the programs they start).
    ::setenv("CUPS_SERVER", (gRoot + "/no-print-server").toLocal8Bit().constData(), 1);

    QApplication app(argc, argv);
    // The text cursor does not blink: a picture does not depend on when it is taken.
    QApplication::setCursorFlashTime(0);
    zeltest::WatchUnansweredDialogs();
    return RUN_ALL_TESTS();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The events are run at least once, however late this thread got to run.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

void RunEventsFor(int ms)
{
    (void)WaitUntil([] { return false; }, ms);
}

bool WaitQuiet(const std::function<long long()>& count, int quietMs, int timeoutMs)
{
    long long seen = count();
    QElapsedTimer quiet;
    quiet.start();
    return WaitUntil([&] {
        if (const long long now = count(); now != seen) {
            seen = now;
            quiet.restart();
        }
        return quiet.elapsed() >= quietMs;
    }, timeoutMs);
}
