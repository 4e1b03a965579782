// Each of the five programs starts, registers its main window under its class
// and title, and ends cleanly on SIGTERM, leaving no record or section behind; without
// a runtime folder it can use, or without a display, it says so and ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <vector>
#include <functional>
#include <memory>

#include "Display.h"
#include "FolderPlants.h"
#include "Messages.h"
#include "PeerProcess.h"
#include "Registry.h"
#include "RuntimeFolder.h"
#include "RuntimeFolderBox.h"
#include "System.h"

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

// Each program checks the runtime folder before its main window: a folder it cannot use
// is named with the reason, on standard error and in a box, and the program ends.
namespace {

struct RefusedStart {
    const char* program;
    const char* caption;
    const char* entry;         // its desktop entry, the name of its icon
    const char* name;
    const char* lang;          // the session's LANG
    int storedLanguage;        // the language stored under the program's name (ZEL40, RTM6x), 0 for none
    // Plants the fault under the runtime folder `top`; false when this machine cannot.
    std::function<bool(const QString& top, std::unique_ptr<zeltest::ImmutableFolder>& hold)> plant;
    const char* faulty;        // the folder refused, below XDG_RUNTIME_DIR
    const char* reason;
};

using zeltest::kOtherUser;
using zeltest::MakeFolder;

const RefusedStart kRefusedStarts[] = {
    {"ZEL_Ziruvav", "ZEL Ziruvav", "tavorix-zel-ziruvav", "OtherOwner", "C.UTF-8", 0,
     [](const QString& top, auto&) { return MakeFolder(top, 0700, kOtherUser); }, "tavorix",
     "cannot be used: it belongs to another user, nobody (user number 65534)."},
    {"ZEL_Meter", "ZEL-20", "tavorix-zel-meter", "Link", "C.UTF-8", 0,
     [](const QString& top, auto&) { return MakeFolder(top + "-real", 0700) && QFile::link(top + "-real", top); },
     "tavorix", "cannot be used: a symbolic link stands in its place."},
    {"ZEL_Meter", "ZEL-20", "tavorix-zel-meter", "ModeThatCannotBeSet", "C.UTF-8", 0,
     [](const QString& top, auto& hold) {
         hold = std::make_unique<zeltest::ImmutableFolder>(top);
         return MakeFolder(top, 0777) && hold->Set();
     },
     "tavorix", "its mode cannot be changed: Operation not permitted."},
    {"ZEL_Vevor", "ZEL_Vevor", "tavorix-zel-vevor", "FileInPolish", "pl_PL.UTF-8", 0,
     [](const QString& top, auto&) { return zeltest::MakeFile(top, 0600); }, "tavorix",
     "nie może być użyty: w jego miejscu jest plik, nie folder."},
    {"ZEL40", "ZEL40", "tavorix-zel40", "SubFolderOfAnotherOwner", "C.UTF-8", 0,
     [](const QString& top, auto&) { return MakeFolder(top, 0700) && MakeFolder(top + "/windows", 0700, kOtherUser); },
     "tavorix/windows", "it belongs to another user"},
    {"RTM6x", "RTM6x", "tavorix-rtm6x", "StoredPolish", "C.UTF-8", plat::LangPolish,
     [](const QString& top, auto&) { return MakeFolder(top, 0755, kOtherUser); }, "tavorix",
     "należy do innego użytkownika, nobody (numer użytkownika 65534)"},
};

void PrintTo(const RefusedStart& c, std::ostream* os) { *os << c.program << " " << c.name; }

class RefusedRuntimeFolder : public ::testing::TestWithParam<RefusedStart> {};

} // namespace

TEST_P(RefusedRuntimeFolder, IsNamedWithItsReasonAndTheProgramEnds)
{
    const RefusedStart& c = GetParam();
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    std::unique_ptr<zeltest::ImmutableFolder> hold;
    if (!c.plant(run.Top(), hold))
        GTEST_SKIP() << "this machine cannot set up the case";
    const QString key = plat::TavorixKey(QString::fromLatin1(c.program));
    if (c.storedLanguage) {
        ASSERT_TRUE(plat::RegKey(key, true).WriteInteger("Language", c.storedLanguage));
    }

    QProcess proc;
    QProcessEnvironment env = WithMeterDriver(QProcessEnvironment::systemEnvironment(), "answer OK");
    const QString boxIcon = run.Path() + "/box-icon.png";
    env.insert("ZEL_METERDRIVER_BOXICON", boxIcon);
    env.insert("XDG_RUNTIME_DIR", run.Path());
    env.insert("LANG", c.lang);
    proc.setProcessEnvironment(env);
    zeltest::EndWithThisProcess(proc);
    proc.start(::ProgramDir() + "/" + c.program, {});
    ASSERT_TRUE(proc.waitForFinished(60000));
    const QString out = QString::fromUtf8(proc.readAllStandardOutput());
    const QString err = QString::fromUtf8(proc.readAllStandardError());
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), kNoRuntimeFolderExit);

    // The folder refused and why, as this process finds it (the program left it as it was).
    const plat::RuntimeFolderState state = plat::CheckRuntimeFolder();
    EXPECT_EQ(state.path, run.Path() + "/" + c.faulty);
    const bool polish = c.storedLanguage == plat::LangPolish || QByteArray(c.lang).startsWith("pl");
    QString text = plat::RuntimeFolderMessage(state, polish);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
    // What to do about it: here it is a folder in the session's own runtime folder, so
    // only its removal helps.
    EXPECT_TRUE(text.contains(polish ? QString::fromUtf8("Co zrobić: niech jego właściciel lub administrator (root) go usunie.")
                                     : QStringLiteral("What to do: have it removed by its owner or by root.")))
        << text.toStdString();
    text.replace("\r\n", "\n");
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.caption) + ": " + text + "\n")) << err.toStdString();
    EXPECT_TRUE(out.contains("BOX " + QString::fromLatin1(c.caption) + ": " + QString(text).replace("\n", "\\n") + "\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("DRIVEN answer OK")) << out.toStdString();
    // The box carries the program's own icon, as every window of the program does.
    const QImage shown(boxIcon);
    const QImage own(QStringLiteral(ZEL_SOURCE_DIR "/setup/icons/32/%1.png").arg(QString::fromLatin1(c.entry)));
    ASSERT_FALSE(own.isNull());
    EXPECT_FALSE(shown.isNull()) << "the box has no icon";
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), own.convertToFormat(QImage::Format_ARGB32));
    if (c.storedLanguage)
        plat::RegKey(key).DeleteValue("Language");
}

INSTANTIATE_TEST_SUITE_P(Programs, RefusedRuntimeFolder, ::testing::ValuesIn(kRefusedStarts),
                         [](const auto& info) { return std::string(info.param.program) + "_" + info.param.name; });

// While a program runs, its runtime folder is swapped for a link to another user's
// folder: the program makes nothing there, says so once (the reason, what to do, and that
// it goes on), and goes on until it is ended.
TEST(RunningProgram, ToldOnceOfARuntimeFolderSwappedForALink)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    QProcess proc;
    QProcessEnvironment env = WithMeterDriver(QProcessEnvironment::systemEnvironment(), "answer OK");
    env.insert("XDG_RUNTIME_DIR", run.Path());
    env.insert("LANG", "C.UTF-8");
    proc.setProcessEnvironment(env);
    zeltest::EndWithThisProcess(proc);
    QString out, err;
    QObject::connect(&proc, &QProcess::readyReadStandardOutput, [&] { out += QString::fromUtf8(proc.readAllStandardOutput()); });
    QObject::connect(&proc, &QProcess::readyReadStandardError, [&] { err += QString::fromUtf8(proc.readAllStandardError()); });
    proc.start(::ProgramDir() + "/ZEL_Meter", {});
    ASSERT_TRUE(WaitUntil([&] { return FindWindow(QStringLiteral("TMainForm"), QStringLiteral("ZEL-20")) != 0; }, 30000));

    // The swap in one step, as the program could otherwise make its folder again between
    // a removal and the link; then the folder it held goes. The program is held still
    // meanwhile: until it looks again it goes on working in the folder it holds (its
    // threads make and remove their lock files there), and the removal would race it.
    const QString other = run.Path() + "/other";
    ASSERT_TRUE(MakeFolder(other, 0777, kOtherUser));
    const QString held = run.Top() + ".held";
    ASSERT_TRUE(QFile::link(other, held));
    {
        const zeltest::HeldStill still(proc.processId());
        ASSERT_TRUE(still.Stopped());
        ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(held).constData(), AT_FDCWD,
                              QFile::encodeName(run.Top()).constData(), RENAME_EXCHANGE),
                  0);
        ASSERT_TRUE(QDir(held).removeRecursively());
    }

    plat::RuntimeFolderState lost;
    lost.path = run.Top();
    lost.fault = plat::RuntimeFolderFault::Link;
    QString text = plat::RuntimeFolderMessage(lost, false, plat::RuntimeFolderMoment::Running);
    EXPECT_TRUE(text.contains("What to do: have it removed by its owner or by root.")) << text.toStdString();
    text.replace("\r\n", "\n");
    const QString box = "BOX ZEL-20: " + QString(text).replace("\n", "\\n") + "\n";
    EXPECT_TRUE(WaitUntil([&] { return out.contains(box); }, 30000)) << out.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return err.contains("ZEL-20: " + text + "\n"); })) << err.toStdString();
    // Once: nothing more is said while the folder stays as it is.
    RunEventsFor(5000);
    EXPECT_EQ(out.count("BOX "), 1) << out.toStdString();
    EXPECT_EQ(err.count(text), 1) << err.toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    EXPECT_TRUE(QDir(other).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));

    ASSERT_EQ(::kill(static_cast<pid_t>(proc.processId()), SIGTERM), 0);
    ASSERT_TRUE(proc.waitForFinished(20000));
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(QDir(other).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

// Another user's lock files, held locked by them, in runtime folders that had mode 0777:
// the program starts and shows its window.
TEST(RunningProgram, StartsBesideAnotherUsersLockFilesHeldLocked)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    ASSERT_TRUE(MakeFolder(run.Top(), 0777));
    std::vector<int> held;
    for (const char* file : {"windows/.lock", "sections/.lock", "usb-claims/.lock"}) {
        const QString path = run.Top() + "/" + file;
        if (QString(file).contains('/')) {
            ASSERT_TRUE(QFileInfo::exists(QFileInfo(path).path()) || MakeFolder(QFileInfo(path).path(), 0777));
        }
        ASSERT_TRUE(zeltest::MakeFile(path, 0666, kOtherUser, "planted\n"));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        held.push_back(fd);
    }
    zeltest::Program prog(QStringLiteral("ZEL_Vevor"), {});
    ASSERT_TRUE(prog.Started());
    // Its window record and that of the ZEL_Meter it starts, looked for without this
    // program's own layer (which would clear the planted files away before the program
    // met them).
    const QString windows = run.Top() + "/windows";
    const auto records = [&] {
        QByteArray all;
        for (const QString& f : QDir(windows).entryList(QDir::Files)) {
            QFile rec(windows + "/" + f);
            if (rec.open(QIODevice::ReadOnly))
                all += rec.readAll();
        }
        return all;
    };
    EXPECT_TRUE(WaitUntil([&] {
        const QByteArray all = records();
        return all.contains(R"("class":"TFormVevor")") && all.contains(R"("class":"TMainForm")");
    }, 30000));
    EXPECT_EQ(prog.Process().state(), QProcess::Running);
    ASSERT_EQ(::kill(static_cast<pid_t>(prog.Pid()), SIGTERM), 0);
    EXPECT_TRUE(prog.Process().waitForFinished(20000));
    // Its ZEL_Meter ends with it: nothing of the test runs on in a runtime folder that goes
    // with the test.
    EXPECT_TRUE(WaitUntil([&] { return records().isEmpty(); }, 20000));
    for (const int fd : held)
        ::close(fd);
}

// Started with no display (cron, ssh without X), or with one named that cannot be
// reached, each program says why in its language and ends with status 1 before Qt would
// abort it. The environment is a cron job's: PATH and HOME (and the sanitizers' options).
class WithoutDisplay : public ::testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, WithoutDisplay, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.program); });

TEST_P(WithoutDisplay, SaysItNeedsOneAndEnds)
{
    const ProgramCase& c = GetParam();
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    struct Run {
        const char* lang;
        const char* display;   // nullptr: none
    };
    for (const Run& r : {Run {nullptr, nullptr}, Run {"pl_PL.UTF-8", nullptr}, Run {"C.UTF-8", ":4242"}}) {
        QProcessEnvironment env;
        for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (own.contains(name)) env.insert(name, own.value(name));
        if (r.lang) env.insert("LANG", r.lang);
        if (r.display) env.insert("DISPLAY", r.display);
        QProcess proc;
        proc.setProcessEnvironment(env);
        zeltest::EndWithThisProcess(proc);
        proc.start(::ProgramDir() + "/" + c.program, {});
        ASSERT_TRUE(proc.waitForFinished(60000));
        const QString err = QString::fromUtf8(proc.readAllStandardError());
        const bool polish = r.lang && QByteArray(r.lang).startsWith("pl");
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(proc.exitCode(), kNoDisplayExit) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.title) + ": " + NoDisplayMessage(polish) + "\n"))
            << err.toStdString();
        EXPECT_TRUE(err.contains(polish ? QString::fromUtf8("Program potrzebuje ekranu sesji pulpitu")
                                        : QStringLiteral("needs a desktop session's display")))
            << err.toStdString();
        EXPECT_FALSE(err.contains("Reinstalling")) << err.toStdString();
    }
}
