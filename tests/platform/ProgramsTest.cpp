// Each of the five programs starts, registers its main window under its class
// and title, and ends cleanly on SIGTERM, leaving no record or section behind.
#include <gtest/gtest.h>

#include <QDir>

#include <csignal>

#include "Messages.h"
#include "PeerProcess.h"

using namespace plat;

namespace {

struct ProgramCase {
    const char* program;
    const char* className;
    const char* title;
};

const ProgramCase kPrograms[] = {
    {"ZEL_Ziruvav", "TMainZiruvav", "ZEL Ziruvav"},
    {"ZEL_Meter", "TMainForm", "ZEL-20"},
    {"ZEL_Vevor", "TFormVevor", "ZEL_Vevor"},
    {"ZEL40", "TMainForm", "ZEL40"},
    {"RTM6x", "TMainForm", "RTM6x"},
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.program; }

class ProgramShell : public ::testing::TestWithParam<ProgramCase> {};

} // namespace

TEST_P(ProgramShell, RegistersItsWindowAndEndsCleanlyOnSigterm)
{
    const ProgramCase& c = GetParam();
    zeltest::Program prog(QString::fromLatin1(c.program), {});
    ASSERT_TRUE(prog.Started());
    const HWND h = prog.WaitWindow(QString::fromLatin1(c.className), QString::fromUtf8(c.title));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WindowProcessId(h), prog.Pid());
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(h); }));
    EXPECT_TRUE(IsWindowEnabled(h));

    ASSERT_EQ(::kill(static_cast<pid_t>(prog.Pid()), SIGTERM), 0);
    ASSERT_TRUE(prog.Process().waitForFinished(20000));
    EXPECT_EQ(prog.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(prog.Process().exitCode(), 0);
    EXPECT_FALSE(IsWindow(h));
    // Nothing is left behind; a meter program that the program started (ZEL_Vevor starts
    // ZEL_Meter) leaves by its own parent check within 5 s.
    const QString run = TestRootDir() + "/run/tavorix";
    EXPECT_TRUE(WaitUntil([&] {
        return QDir(run + "/windows").entryList(QDir::Files).isEmpty() &&
               QDir(run + "/sections").entryList(QDir::Files).isEmpty() &&
               QDir(run + "/sockets").entryList(QDir::System | QDir::Files).isEmpty();
    }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramShell, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.program); });
