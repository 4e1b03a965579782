// `./zel.sh demo ...` as a user runs it twice: the script is run from a copy of itself in a
// folder of the test's, where stand-ins take the place of the build (`cmake`), the simulated
// meters and the programs; `zel_demo`, which makes the meter choice, is the real one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include "LineProcess.h"
#include "Messages.h"
#include "TestEnv.h"

using namespace zeltest;

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A simulated meter: prints its line and a frame, notes its pid and runs until ended.
const QByteArray kSimulator = R"(#!/bin/sh
name=$(basename "$0")
trap 'echo ended >> "$ZEL_FAKE/$name.ended"; exit 0' TERM INT HUP
echo "PTY /dev/pts/fake"
echo "frame of $name $*"
echo $$ > "$ZEL_FAKE/$name.pid"
while :; do sleep 0.05; done
)";
// A program: notes its pid and runs until the test leaves a quit file for it.
const QByteArray kProgram = R"(#!/bin/sh
name=$(basename "$0")
echo $$ > "$ZEL_FAKE/$name.pid"
while [ ! -e "$ZEL_FAKE/quit-$name" ]; do sleep 0.05; done
)";

// The build: notes each run's arguments.
const QByteArray kCmake = R"(#!/bin/sh
echo "$*" >> "$ZEL_FAKE/cmake.log"
exit 0
)";

class DemoScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = TestRootDir() + "/demo";
        top_ = root + "/checkout";
        fake_ = root + "/fake";
        QDir().mkpath(fake_);
        QDir().mkpath(top_);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_SOURCE_DIR "/zel.sh"), top_ + "/zel.sh"));
        ASSERT_TRUE(WriteFile(top_ + "/setup/packages.txt", "# nothing to install\n"));
        ASSERT_TRUE(WriteFile(root + "/path/cmake", kCmake, true));
        const QString bin = top_ + "/build/run/bin/";
        for (const char* sim : {"zel20sim", "zel40sim", "rtm6xsim"})
            ASSERT_TRUE(WriteFile(bin + sim, kSimulator, true));
        for (const char* program : {"ZEL_Ziruvav", "ZEL_Meter", "ZEL40", "RTM6x"})
            ASSERT_TRUE(WriteFile(bin + program, kProgram, true));
        ASSERT_TRUE(QFile::link(ProgramDir() + "/zel_demo", bin + "zel_demo"));
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("PATH", root + "/path:" + env_.value("PATH"));
        env_.insert("ZEL_FAKE", fake_);
    }

    // Whatever a failed case left running ends with it.
    void TearDown() override
    {
        for (const QString& file : QDir(fake_).entryList({"*.pid"}, QDir::Files))
            if (const int pid = ReadFile(fake_ + "/" + file).trimmed().toInt(); pid > 0)
                ::kill(pid, SIGTERM);
    }

    // A demo that keeps running: started, and waited for until its program runs.
    std::unique_ptr<QProcess> Start(const QStringList& args, const QString& program)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setWorkingDirectory(top_);
        p->setProcessChannelMode(QProcess::MergedChannels);
        EndWithThisProcess(*p);
        p->start(QStringLiteral("bash"), QStringList {top_ + "/zel.sh"} + args);
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(fake_ + "/" + program + ".pid"); }))
            << qPrintable(args.join(' ')) << ": " << p->readAll().constData();
        return p;
    }

    // A demo that ends by itself: its exit code and what it said.
    std::pair<int, QString> Run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(top_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        EndWithThisProcess(p);
        p.start(QStringLiteral("bash"), QStringList {top_ + "/zel.sh"} + args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QStringLiteral("still running: ") + QString::fromUtf8(p.readAll())};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

    // Ends the demo whose program this is, as closing the program would.
    void Quit(QProcess& demo, const QString& program)
    {
        ASSERT_TRUE(WriteFile(fake_ + "/quit-" + program, ""));
        EXPECT_TRUE(demo.waitForFinished(15000));
        QFile::remove(fake_ + "/quit-" + program);
        QFile::remove(fake_ + "/" + program + ".pid");
    }

    QString Settings() const { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/tavorix/settings.reg"; }

    QString top_, fake_;
    QProcessEnvironment env_;
};

TEST_F(DemoScript, ASecondDemoOfTheSameKindSaysSoAndChangesNothing)
{
    auto first = Start({"demo", "viewer"}, "ZEL_Ziruvav");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(fake_ + "/zel20sim.pid"); }));
    const QString log = top_ + "/build/run/zel20sim.log";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).contains("frame of zel20sim"); }));
    const QByteArray settings = ReadFile(Settings()), simPid = ReadFile(fake_ + "/zel20sim.pid");
    ASSERT_TRUE(settings.contains("MeterType")) << "the demo made no meter choice";

    // Every demo that needs what the first holds: ZEL Ziruvav or the simulated ZEL-20.
    const struct {
        QStringList args;
        const char* holds;
    } refused[] = {
        {{"demo", "viewer"}, "ZEL Ziruvav of the demo"},
        {{"demo", "viewer", "rtm6x"}, "ZEL Ziruvav of the demo"},
        {{"demo", "viewer", "zel40"}, "ZEL Ziruvav of the demo"},
        {{"demo"}, "simulated ZEL-20 (COM9)"},
    };
    for (const auto& c : refused) {
        const auto [code, said] = Run(c.args);
        EXPECT_EQ(code, 1) << qPrintable(c.args.join(' ')) << ": " << qPrintable(said);
        EXPECT_TRUE(said.contains(QStringLiteral("A demo is already running (./zel.sh demo viewer): it holds the ") + c.holds))
            << qPrintable(c.args.join(' ')) << ": " << qPrintable(said);
        EXPECT_TRUE(said.contains("End it first: this demo started nothing and left the meter choice as it was.\n")) << qPrintable(said);
    }
    EXPECT_EQ(ReadFile(Settings()), settings);
    EXPECT_EQ(ReadFile(fake_ + "/zel20sim.pid"), simPid) << "a second simulator was started";
    EXPECT_FALSE(QFile::exists(fake_ + "/zel20sim.ended"));
    EXPECT_TRUE(ReadFile(log).contains("frame of zel20sim")) << "the first demo's log was emptied";
    EXPECT_EQ(::kill(simPid.trimmed().toInt(), 0), 0);

    // Demos of other meters go on beside it.
    auto zel40 = Start({"demo", "zel40"}, "ZEL40");
    Quit(*zel40, "ZEL40");
    EXPECT_EQ(zel40->exitCode(), 0) << zel40->readAll().constData();

    // Once the first has ended, its simulator has gone and the next demo goes ahead.
    Quit(*first, "ZEL_Ziruvav");
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(fake_ + "/zel20sim.ended"); }));
    auto next = Start({"demo"}, "ZEL_Meter");
    Quit(*next, "ZEL_Meter");
    EXPECT_EQ(next->exitCode(), 0) << next->readAll().constData();
}

// Refused before anything is configured or built, also in a fresh clone (no build folder,
// no zel_demo: the script alone finds the running one).
TEST_F(DemoScript, AViewerDemoLeavesARunningZiruvavAlone)
{
    plat::TopWindow running(QStringLiteral("TMainZiruvav"), QStringLiteral("ZEL Ziruvav"));
    ASSERT_TRUE(running.IsValid());
    for (const bool built : {true, false}) {
        SCOPED_TRACE(built ? "built before" : "a fresh clone");
        if (!built) {
            ASSERT_TRUE(QDir(top_ + "/build").removeRecursively());
        }
        const auto [code, said] = Run({"demo", "viewer", "rtm6x"});
        EXPECT_EQ(code, 1) << qPrintable(said);
        EXPECT_TRUE(said.contains("ZEL Ziruvav is already running: close it first, the demo starts its own.\n"
                                  "The demo started nothing and left the meter choice as it was.\n"))
            << qPrintable(said);
        EXPECT_FALSE(QFile::exists(Settings())) << "the meter choice was changed";
        EXPECT_FALSE(QFile::exists(fake_ + "/rtm6xsim.pid")) << "a simulator was started";
        EXPECT_FALSE(QFile::exists(fake_ + "/cmake.log")) << "configured or built: " << ReadFile(fake_ + "/cmake.log").constData();
        EXPECT_EQ(QFileInfo::exists(top_ + "/build"), built);
    }
}

// What is no running ZEL Ziruvav holds no viewer demo back: the record of one that has
// ended (nobody holds it) and another program's window.
TEST_F(DemoScript, AViewerDemoGoesAheadBesideWhatIsNoRunningZiruvav)
{
    plat::TopWindow meter(QStringLiteral("TMainForm"), QStringLiteral("ZEL_Meter"));
    ASSERT_TRUE(meter.IsValid());
    const QString ended = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix/windows/4242";
    ASSERT_TRUE(WriteFile(ended, QStringLiteral("{\"class\":\"TMainZiruvav\",\"enabled\":true,\"handle\":4242,\"pid\":%1,"
                                                "\"socket\":\"\",\"title\":\"ZEL Ziruvav\",\"visible\":true}\n")
                                     .arg(QCoreApplication::applicationPid())
                                     .toUtf8()));
    auto demo = Start({"demo", "viewer", "rtm6x"}, "ZEL_Ziruvav");
    Quit(*demo, "ZEL_Ziruvav");
    EXPECT_EQ(demo->exitCode(), 0) << demo->readAll().constData();
}

} // namespace
