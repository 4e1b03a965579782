// The runtime folder's rule: a real folder of the user, mode 0700, and so every
// sub-folder; what is refused, what the user is told, and which folder the rule names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>
#include <sys/file.h>

#include "FdIo.h"
#include "FolderPlants.h"
#include "Messages.h"
#include "PeerProcess.h"
#include "NamedMutex.h"
#include "SharedSection.h"
#include "RuntimeDir.h"
#include "RuntimeFolder.h"
#include "TestEnv.h"

using namespace plat;
using zeltest::ImmutableFolder;
using zeltest::kOtherUser;
using zeltest::Look;
using zeltest::MakeFile;
using zeltest::MakeFolder;

namespace {

const char* const kSubFolders[] = {"windows", "sockets", "sections", "mutexes", "usb-claims"};

// Each case in a fresh XDG_RUNTIME_DIR of its own.
class RuntimeFolderRule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run_.Made()); }
    QString Top() const { return run_.Top(); }

    zeltest::FreshRuntimeDir run_;
    const QString& xdg_ = run_.Path();
};

struct RefusedCase {
    const char* name;
    // Plants the fault under the runtime folder `top`; false when this machine cannot.
    std::function<bool(const QString& top, std::unique_ptr<ImmutableFolder>& hold)> plant;
    const char* faulty;   // the folder refused, below XDG_RUNTIME_DIR
    RuntimeFolderFault fault;
    const char* english;  // the reason as the message gives it
    const char* polish;
};

bool Immutable(const QString& path, std::unique_ptr<ImmutableFolder>& hold)
{
    hold = std::make_unique<ImmutableFolder>(path);
    return hold->Set();
}

const RefusedCase kRefused[] = {
    {"OtherOwner", [](const QString& top, auto&) { return MakeFolder(top, 0700, kOtherUser); }, "tavorix",
     RuntimeFolderFault::OtherOwner, "it belongs to another user, nobody (user number 65534)",
     "należy do innego użytkownika, nobody (numer użytkownika 65534)"},
    {"OtherOwnerOpenToAll", [](const QString& top, auto&) { return MakeFolder(top, 0777, kOtherUser); }, "tavorix",
     RuntimeFolderFault::OtherOwner, "another user", "innego użytkownika"},
    {"LinkToAFolderOfOurs",
     [](const QString& top, auto&) { return MakeFolder(top + "-real", 0700) && QFile::link(top + "-real", top); },
     "tavorix", RuntimeFolderFault::Link, "a symbolic link stands in its place", "dowiązanie symboliczne"},
    {"DanglingLink", [](const QString& top, auto&) { return QFile::link(top + "-nowhere", top); }, "tavorix",
     RuntimeFolderFault::Link, "a symbolic link", "dowiązanie symboliczne"},
    {"File", [](const QString& top, auto&) { return MakeFile(top, 0600); }, "tavorix",
     RuntimeFolderFault::NotFolder, "a file, not a folder, stands in its place", "jest plik, nie folder"},
    {"ModeThatCannotBeSet",
     [](const QString& top, auto& hold) { return MakeFolder(top, 0777) && Immutable(top, hold); }, "tavorix",
     RuntimeFolderFault::WrongMode, "other users may reach it (mode 0777) and its mode cannot be changed: Operation not permitted",
     "mają do niego dostęp inni użytkownicy (tryb 0777)"},
    {"SubFoldersCannotBeMade",
     [](const QString& top, auto& hold) { return MakeFolder(top, 0700) && Immutable(top, hold); },
     "tavorix/windows", RuntimeFolderFault::CannotMake, "it cannot be made: Operation not permitted",
     "nie można go utworzyć: "},
    {"SubFolderALink",
     [](const QString& top, auto&) {
         return MakeFolder(top, 0700) && MakeFolder(top + "/elsewhere", 0700) &&
                QFile::link(top + "/elsewhere", top + "/sockets");
     },
     "tavorix/sockets", RuntimeFolderFault::Link, "a symbolic link", "dowiązanie symboliczne"},
    {"SubFolderOfAnotherOwner",
     [](const QString& top, auto&) { return MakeFolder(top, 0700) && MakeFolder(top + "/usb-claims", 0777, kOtherUser); },
     "tavorix/usb-claims", RuntimeFolderFault::OtherOwner, "another user", "innego użytkownika"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RuntimeFolderRefused : public RuntimeFolderRule, public ::testing::WithParamInterface<RefusedCase> {};

} // namespace

TEST_P(RuntimeFolderRefused, IsNamedWithItsReasonAndNotUsed)
{
    const RefusedCase& c = GetParam();
    std::unique_ptr<ImmutableFolder> hold;
    if (!c.plant(Top(), hold))
        GTEST_SKIP() << "this machine cannot set up the case";
    struct stat before {};
    const bool existed = Look(xdg_ + "/" + c.faulty, &before);

    const RuntimeFolderState s = CheckRuntimeFolder();
    EXPECT_FALSE(s.Usable());
    EXPECT_EQ(s.fault, c.fault);
    EXPECT_EQ(s.path, xdg_ + "/" + c.faulty);
    EXPECT_FALSE(s.fallback);
    for (const bool polish : {false, true}) {
        const QString text = RuntimeFolderMessage(s, polish);
        EXPECT_TRUE(text.contains("\r\n" + s.path + "\r\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(polish ? c.polish : c.english))) << text.toStdString();
    }
    // What to do: in the session's own runtime folder, what stands in the way has to go;
    // a folder that cannot be made needs a parent the user may write to.
    const QString remedy = RuntimeFolderMessage(s, false).section("\r\n\r\n", 1, 1);
    EXPECT_EQ(remedy, c.fault == RuntimeFolderFault::CannotMake
                          ? "What to do: see that the folder can be made (you must be able to write to the folder it is in)."
                          : "What to do: have it removed by its owner or by root.");
    // The layer uses nothing of a refused folder and leaves it as it was; registered
    // messages need none.
    EXPECT_NE(RegisterWindowMessage(QStringLiteral("ZELTEST_Refused")), 0u);
    const char* sub = std::strchr(c.faulty, '/');
    EXPECT_TRUE(RuntimeSubFolder(sub ? sub + 1 : "windows").isEmpty());
    struct stat after {};
    ASSERT_EQ(Look(xdg_ + "/" + c.faulty, &after), existed);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeFolderRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeFolderRule, MissingFoldersAreMadeAndAWrongModeOfOursIsSetRight)
{
    // A folder of ours open to all, one sub-folder missing, another open to all.
    ASSERT_TRUE(MakeFolder(Top(), 0777));
    ASSERT_TRUE(MakeFolder(Top() + "/sections", 0755));
    const RuntimeFolderState s = CheckRuntimeFolder();
    EXPECT_TRUE(s.Usable());
    EXPECT_EQ(s.path, Top());
    EXPECT_TRUE(RuntimeFolderMessage(s, false).isEmpty());
    QStringList folders {Top()};
    for (const char* sub : kSubFolders)
        folders << Top() + "/" + sub;
    for (const QString& f : folders) {
        struct stat st {};
        ASSERT_TRUE(Look(f, &st)) << f.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0700u) << f.toStdString();
        EXPECT_EQ(st.st_uid, ::getuid());
    }
    EXPECT_EQ(RuntimeSubFolder("usb-claims"), QFile::encodeName(Top() + "/usb-claims"));
}

TEST_F(RuntimeFolderRule, XdgRuntimeDirOnlyWhenAnAbsolutePathToAFolderOfTheUser)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    const QByteArray fallback = "/tmp/tavorix-" + QByteArray::number(::getuid());
    ASSERT_TRUE(MakeFolder(xdg_ + "/others", 0700, kOtherUser));
    ASSERT_TRUE(MakeFolder(xdg_ + "/open", 0777));
    ASSERT_TRUE(MakeFolder(xdg_ + "/group", 0770));
    ASSERT_TRUE(MakeFolder(xdg_ + "/sticky", 01777));
    ASSERT_TRUE(MakeFolder(xdg_ + "/readable", 0755));
    ASSERT_TRUE(MakeFile(xdg_ + "/file", 0700));
    ASSERT_TRUE(QFile::link(xdg_, xdg_ + "/link"));
    const struct {
        std::optional<QString> xdg;
        QByteArray want;
    } cases[] = {
        {xdg_, QFile::encodeName(xdg_) + "/tavorix"},
        {xdg_ + "/link", QFile::encodeName(xdg_) + "/link/tavorix"},   // a folder of the user, reached by a link
        {std::nullopt, fallback},
        {QString(), fallback},
        {"run", fallback},
        {xdg_ + "/others", fallback},
        {xdg_ + "/file", fallback},
        {xdg_ + "/missing", fallback},
        // Others could swap what stands in a folder they may write to.
        {xdg_ + "/open", fallback},
        {xdg_ + "/group", fallback},
        {xdg_ + "/sticky", fallback},
        {xdg_ + "/readable", QFile::encodeName(xdg_) + "/readable/tavorix"},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.xdg));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // $TMPDIR has no say: every session of the user must find the same folder.
        qputenv("TMPDIR", QFile::encodeName(xdg_));
        EXPECT_EQ(detail::RuntimeDirPath(), c.want) << (c.xdg ? c.xdg->toStdString() : "(unset)");
        qunsetenv("TMPDIR");
    }
}

// An XDG_RUNTIME_DIR of the user that others may write to is not followed: nothing is
// made in it; the folder in /tmp serves (and is taken away again when this test made it).
TEST_F(RuntimeFolderRule, NothingIsMadeInAnXdgRuntimeDirOthersMayWriteTo)
{
    const QString fallback = QFile::decodeName(detail::FallbackRuntimeDirPath());
    const bool existed = QFileInfo::exists(fallback);
    ASSERT_EQ(::chmod(QFile::encodeName(xdg_).constData(), 0777), 0);
    const RuntimeFolderState s = CheckRuntimeFolder();
    if (!s.Usable())
        GTEST_SKIP() << "this machine's " << fallback.toStdString() << " cannot be used";
    EXPECT_EQ(s.path, fallback);
    EXPECT_TRUE(s.fallback);
    {
        const TopWindow window(QStringLiteral("TZelTest"), QStringLiteral("fallback"));
        EXPECT_TRUE(window.IsValid());
        EXPECT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Fallback"), 16));
        EXPECT_NE(RegisterWindowMessage(QStringLiteral("ZELTEST_Fallback")), 0u);
    }
    EXPECT_TRUE(QDir(xdg_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    if (!existed)
        QDir(fallback).removeRecursively();
}

TEST(RuntimeFolderMessage, SaysWhatToDoAndWhatBecomesOfTheProgram)
{
    const auto state = [](RuntimeFolderFault fault, bool fallback, uid_t owner = 0, int error = 0,
                          RuntimeFolderFault xdgFault = RuntimeFolderFault::None) {
        RuntimeFolderState s;
        s.path = fallback ? QStringLiteral("/tmp/tavorix-1000") : QStringLiteral("/run/user/1000/tavorix");
        s.fault = fault;
        s.fallback = fallback;
        s.owner = owner;
        s.error = error;
        if (xdgFault != RuntimeFolderFault::None) {
            s.xdg = QStringLiteral("/run/user/65534");
            s.xdgFault = xdgFault;
            s.xdgOwner = 65534;
            s.xdgMode = 0777;
        }
        return s;
    };
    const struct {
        RuntimeFolderState state;
        bool polish;
        RuntimeFolderMoment moment;
        std::vector<const char*> says;
    } cases[] = {
        {state(RuntimeFolderFault::OtherOwner, true, 65534), false, RuntimeFolderMoment::Start,
         {"/tmp/tavorix-1000\r\ncannot be used: it belongs to another user, nobody (user number 65534).\r\n\r\n",
          "\r\n\r\nWhat to do: have it removed by its owner or by root,\r\nor start the program in a session with a "
          "runtime folder of your own (XDG_RUNTIME_DIR, as a desktop login gives);\r\nwithout a desktop login (cron, "
          "ssh, after su) make one yourself, once:\r\nmkdir -m 0700 ~/.run\r\nand start the program with the "
          "variable on its line:\r\nXDG_RUNTIME_DIR=~/.run COMMAND\r\nor set it for the whole shell and start the "
          "programs from that shell:\r\nexport XDG_RUNTIME_DIR=~/.run\r\n(in a crontab, a line that sets the "
          "variable does not expand ~: give the full path there; programs started so see only each other, not those "
          "of a desktop login).\r\n\r\n",
          "so it ends."}},
        // After su: the other user's session folder, and why it was passed over.
        {state(RuntimeFolderFault::OtherOwner, true, 65534, 0, RuntimeFolderFault::OtherOwner), false,
         RuntimeFolderMoment::Start,
         {"(user number 65534).\r\nXDG_RUNTIME_DIR (/run/user/65534) was passed over: it belongs to another user, "
          "nobody (user number 65534).\r\n\r\nWhat to do:"}},
        {state(RuntimeFolderFault::Link, true, 0, 0, RuntimeFolderFault::WrongMode), true, RuntimeFolderMoment::Start,
         {"Pominięto XDG_RUNTIME_DIR (/run/user/65534): inni użytkownicy mogą w nim zapisywać (tryb 0777).",
          "bez logowania do pulpitu (cron, ssh, po su) utwórz go sam, raz:\r\nmkdir -m 0700 ~/.run\r\ni uruchamiaj "
          "program razem ze zmienną, w jednym wierszu:\r\nXDG_RUNTIME_DIR=~/.run COMMAND\r\nalbo ustaw ją dla "
          "całej powłoki i uruchamiaj programy z niej:\r\nexport XDG_RUNTIME_DIR=~/.run\r\n(w crontab wiersz "
          "ustawiający zmienną nie rozwija ~: podaj w nim pełną ścieżkę; programy uruchomione w ten sposób widzą "
          "tylko siebie nawzajem, a nie programy z logowania do pulpitu)."}},
        {state(RuntimeFolderFault::OtherOwner, false, 3999999), false, RuntimeFolderMoment::Start,
         {"cannot be used: it belongs to another user (user number 3999999).",
          "\r\n\r\nWhat to do: have it removed by its owner or by root.\r\n\r\n"}},
        {state(RuntimeFolderFault::CannotMake, true, 0, EROFS), false, RuntimeFolderMoment::Start,
         {"it cannot be made: Read-only file system.",
          "\r\n\r\nWhat to do: start the program in a session with a runtime folder of your own (XDG_RUNTIME_DIR, "
          "as a desktop login gives);\r\n"}},
        {state(RuntimeFolderFault::Link, true), true, RuntimeFolderMoment::Start,
         {"Co zrobić: niech jego właściciel lub administrator (root) go usunie\r\nalbo uruchom program w sesji z "
          "własnym folderem roboczym (XDG_RUNTIME_DIR, jaki daje logowanie do pulpitu);",
          "więc kończy pracę."}},
        {state(RuntimeFolderFault::Link, false), false, RuntimeFolderMoment::Running,
         {"a symbolic link stands in its place.\r\n\r\nWhat to do: have it removed by its owner or by root.",
          "\r\n\r\nThe program needs it for its windows, messages and links to the other programs.\r\nIt goes on, "
          "but without it it can neither see nor reach the other programs; once the folder can be used again, "
          "they find each other again."}},
        {state(RuntimeFolderFault::NotFolder, false), true, RuntimeFolderMoment::Running,
         {"Pracuje dalej, ale bez niego nie widzi innych programów i nie może się z nimi połączyć; gdy folder znów "
          "będzie można użyć, odnajdą się."}},
    };
    // The line that starts the program names this program: by its name where PATH finds
    // this very file, else by its full path.
    const QByteArray path = qgetenv("PATH");
    const QFileInfo self(QCoreApplication::applicationFilePath());
    for (const bool onPath : {false, true}) {
        qputenv("PATH", onPath ? (self.absolutePath() + ":/usr/bin:/bin").toLocal8Bit() : QByteArray("/usr/bin:/bin"));
        const QString command = onPath ? self.fileName() : self.canonicalFilePath();
        for (const auto& c : cases) {
            const QString text = RuntimeFolderMessage(c.state, c.polish, c.moment);
            for (const char* part : c.says)
                EXPECT_TRUE(text.contains(QString::fromUtf8(part).replace("COMMAND", command)))
                    << text.toStdString() << "\n-- lacks: " << part;
        }
    }
    qputenv("PATH", path);
}

// Whatever the layer makes in the runtime folder, one of each: a window record (and the
// program's message socket), a section and a mutex, and an update of a record made
// before. True when any of them could be had.
bool AnyMade(TopWindow& before, const QString& tag)
{
    const QString name = QStringLiteral("ZELTEST_") + tag;
    before.SetTitle(tag);
    const TopWindow window(QStringLiteral("TZelTest"), tag);
    const auto section = SharedSection::Create(name, 64);
    const auto mutex = NamedMutex::Create(name);
    return window.IsValid() || section || (mutex && mutex->Lock(0));
}

// Everything below the folder, by path relative to it.
QStringList Below(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

// The runtime folder, or one of its sub-folders, swapped for a link to another user's
// folder while it is in use: nothing is made there, the program is told once, and once the
// link is gone the folder is made again by the rule.
TEST_F(RuntimeFolderRule, AFolderSwappedWhileInUseIsNeverFollowed)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    int reports = 0;
    RuntimeFolderState reported;
    SetRuntimeFolderLostReport([&](const RuntimeFolderState& s) {
        ++reports;
        reported = s;
    });
    for (const char* swapped : {"", "/sections", "/windows", "/sockets"}) {
        SCOPED_TRACE(std::string("swapped: tavorix") + swapped);
        reports = 0;
        ASSERT_TRUE(CheckRuntimeFolder().Usable());
        TopWindow before(QStringLiteral("TZelTest"), QStringLiteral("before"));
        ASSERT_TRUE(before.IsValid());
        const auto section = SharedSection::Create(QStringLiteral("ZELTEST_InUse"), 64);
        ASSERT_TRUE(section);

        // Another user's folder that anybody may write to, laid out as the runtime folder.
        const QString other = xdg_ + "/other";
        ASSERT_TRUE(QDir(other).removeRecursively());
        ASSERT_TRUE(MakeFolder(other, 0777, kOtherUser));
        for (const char* sub : kSubFolders)
            ASSERT_TRUE(MakeFolder(other + "/" + sub, 0777, kOtherUser));
        const QStringList layout = Below(other);
        const QString target = Top() + swapped;
        ASSERT_TRUE(QDir(target).removeRecursively());
        ASSERT_TRUE(QFile::link(other, target));

        // At once nothing is made in the folder that was taken away (the other folders,
        // still by the rule, may be used); once the paths are looked at again, the whole
        // runtime folder is refused, as at the start.
        const bool atOnce = AnyMade(before, "AtOnce");
        if (!*swapped) {
            EXPECT_FALSE(atOnce);
        }
        EXPECT_EQ(Below(other), layout);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_FALSE(AnyMade(before, "Later"));
        EXPECT_TRUE(RuntimeSubFolder("windows").isEmpty());
        EXPECT_EQ(Below(other), layout);
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(reported.fault, RuntimeFolderFault::Link);
        EXPECT_EQ(reported.path, target);

        // Without the link the folder is made again and used; nothing more is said.
        ASSERT_TRUE(QFile::remove(target));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a refusal stands for a second
        TopWindow after(QStringLiteral("TZelTest"), QStringLiteral("after"));
        EXPECT_TRUE(after.IsValid());
        // What the program had in the folder stands again: its window is found.
        EXPECT_TRUE(WaitUntil([&] { return IsWindow(before.Handle()); }, 10000));
        struct stat st {};
        ASSERT_TRUE(Look(target, &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(reports, 1);
    }
    SetRuntimeFolderLostReport(nullptr);
}

TEST_F(RuntimeFolderRule, AFolderTakenAwayWhileInUseIsMadeAgainAtOnce)
{
    int reports = 0;
    SetRuntimeFolderLostReport([&](const RuntimeFolderState&) { ++reports; });
    TopWindow before(QStringLiteral("TZelTest"), QStringLiteral("before"));
    ASSERT_TRUE(before.IsValid());
    ASSERT_TRUE(QDir(Top()).removeRecursively());
    TopWindow after(QStringLiteral("TZelTest"), QStringLiteral("after"));
    EXPECT_TRUE(after.IsValid());
    EXPECT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Again"), 16));
    struct stat st {};
    ASSERT_TRUE(Look(Top() + "/windows", &st));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(reports, 0);
    SetRuntimeFolderLostReport(nullptr);
}

// Another user's files, or second names of the user's own files (links another user may
// give them where the folder was once open to others), where the layer keeps its locks,
// a mutex, a window record and a section, each held locked by its maker: in a folder that
// had mode 0777 (the rule sets it right and clears away what others put there) and in one
// already set right (each goes when it is used). Nothing of them is read or written to,
// and nothing hangs.
TEST_F(RuntimeFolderRule, PlantedFilesHeldLockedAreNoHindrance)
{
    enum class Plant { OtherUsersFile, SecondName };
    for (const Plant plant : {Plant::OtherUsersFile, Plant::SecondName})
    for (const mode_t mode : {mode_t(0777), mode_t(0700)}) {
        if (plant == Plant::OtherUsersFile && !zeltest::CanPlantForAnotherUser())
            continue;   // planting another user's files takes root
        SCOPED_TRACE(plant == Plant::SecondName ? "second names" : "another user's files");
        SCOPED_TRACE(mode == 0777 ? "open to all" : "already private");
        zeltest::FreshRuntimeDir run;
        const QString top = run.Top();
        ASSERT_TRUE(MakeFolder(top, mode));
        for (const char* sub : kSubFolders)
            ASSERT_TRUE(MakeFolder(top + "/" + sub, mode));
        const QByteArray record = R"({"class":"TZelPlanted","handle":4242,"pid":)" +
                                  QByteArray::number(::getpid()) + R"(,"socket":"","title":"planted"})" "\n";
        const struct {
            const char* file;
            QByteArray bytes;
            int lock;
        } planted[] = {
            {"windows/.lock", {}, LOCK_EX},
            {"sections/.lock", {}, LOCK_EX},
            {"mutexes/ZELTEST_Planted", {}, LOCK_EX},
            {"windows/4242", record, LOCK_EX},
            {"sections/ZELTEST_Planted", QByteArray(4096, 'p'), LOCK_SH},
        };
        if (plant == Plant::OtherUsersFile) {
            // Another user's folder, with something in it, where a section's file would be.
            ASSERT_TRUE(MakeFolder(top + "/sections/ZELTEST_Folder", 0755, kOtherUser));
            ASSERT_TRUE(MakeFile(top + "/sections/ZELTEST_Folder/inside", 0644, kOtherUser));
        }
        std::vector<int> held;
        QStringList outside;   // the files of the user that the second names are given to
        for (const auto& p : planted) {
            const QString path = top + "/" + p.file;
            QString made = path;
            if (plant == Plant::OtherUsersFile) {
                ASSERT_TRUE(MakeFile(path, 0666, kOtherUser, p.bytes)) << p.file;
            } else {
                made = run.Path() + "/outside-" + QString::number(outside.size());
                ASSERT_TRUE(MakeFile(made, 0644, ::getuid(), p.bytes)) << p.file;
                ASSERT_EQ(::link(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()), 0);
                outside << made;
            }
            const int fd = ::open(QFile::encodeName(made).constData(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, p.lock), 0);
            held.push_back(fd);
        }
        {
            const zeltest::HangGuard guard("the layer's work beside the planted files");
            ASSERT_TRUE(CheckRuntimeFolder().Usable());
            const TopWindow window(QStringLiteral("TZelTest"), QStringLiteral("works"));
            EXPECT_TRUE(window.IsValid());
            EXPECT_NE(FindWindow(QStringLiteral("TZelTest"), QStringLiteral("works")), 0u);
            EXPECT_EQ(FindWindow(QStringLiteral("TZelPlanted"), QString()), 0u);
            EXPECT_FALSE(SharedSection::Open(QStringLiteral("ZELTEST_Planted")));
            const auto section = SharedSection::Create(QStringLiteral("ZELTEST_Planted"), 64);
            ASSERT_TRUE(section);
            EXPECT_FALSE(section->AlreadyExisted());
            EXPECT_EQ(section->Data()[0], 0);
            EXPECT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Folder"), 16));
            const auto mutex = NamedMutex::Create(QStringLiteral("ZELTEST_Planted"));
            ASSERT_TRUE(mutex);
            EXPECT_TRUE(mutex->Lock(1000));
        }
        // What stands where the planted files were is the user's own, with one name; the
        // files the second names were given to are as they were, and have one name again.
        for (const auto& p : planted) {
            struct stat st {};
            if (Look(top + "/" + p.file, &st)) {
                EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_nlink == 1) << p.file;
            }
        }
        for (int i = 0; i < outside.size(); ++i) {
            QFile f(outside[i]);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), planted[i].bytes) << planted[i].file;
            struct stat st {};
            ASSERT_TRUE(Look(outside[i], &st));
            EXPECT_EQ(st.st_nlink, 1u) << planted[i].file;
        }
        for (const QString& f : QStringList {top} + [&] {
                 QStringList subs;
                 for (const char* sub : kSubFolders)
                     subs << top + "/" + sub;
                 return subs;
             }()) {
            struct stat st {};
            ASSERT_TRUE(Look(f, &st));
            EXPECT_EQ(st.st_mode & 07777, 0700u) << f.toStdString();
        }
        for (const int fd : held)
            ::close(fd);
    }
}

// The runtime folder removed while this program runs (by the user, or a clean-up of old
// files in /tmp): within its look, with nothing else of it touching the layer, it puts
// back its window record and socket and the mutex it holds. A program started afterwards
// finds its window, reaches it by its messages, and is refused the mutex.
TEST_F(RuntimeFolderRule, AFolderRemovedUnderARunningProgramIsPutBack)
{
    TopWindow window(QStringLiteral("TZelKept"), QStringLiteral("kept"));
    ASSERT_TRUE(window.IsValid());
    const UINT echo = RegisterWindowMessage(QStringLiteral("ZELTEST_Echo"));
    const UINT callBack = RegisterWindowMessage(QStringLiteral("ZELTEST_CallBack"));
    window.SetHandler([echo](const Message& m) -> LRESULT { return m.msg == echo ? LRESULT(m.wParam) + 1 : 0; });
    const auto mutex = NamedMutex::Create(QStringLiteral("ZELTEST_Kept"));
    ASSERT_TRUE(mutex && mutex->Lock(0));
    int notices = 0;
    SetRuntimeFolderNoticeReport([&](const RuntimeFolderNotice&) { ++notices; });

    ASSERT_TRUE(QDir(Top()).removeRecursively());
    const QString record = Top() + "/windows/" + QString::number(window.Handle());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }, 20000));

    auto peer = zeltest::StartPeer(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
    const HWND p = peer->WaitWindow(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
    ASSERT_NE(p, 0u);
    EXPECT_EQ(FindWindow(QStringLiteral("TZelKept"), QString()), window.Handle());
    // The peer sends back to this window what it was sent, and doubles the answer.
    EXPECT_EQ(SendMessage(p, callBack, 20, 0, 10000, window.Handle()), 42);
    auto holder = zeltest::StartPeer(QStringLiteral("TZelHolder"), QStringLiteral("holder"),
                                     {QStringLiteral("--hold"), QStringLiteral("ZELTEST_Section"),
                                      QStringLiteral("ZELTEST_Kept")});
    ASSERT_TRUE(WaitUntil([&] { return holder->Process().state() == QProcess::NotRunning; }));
    EXPECT_EQ(holder->Process().exitCode(), 3);   // the mutex is held
    EXPECT_TRUE(mutex->IsLocked());
    EXPECT_EQ(notices, 0);
    SetRuntimeFolderNoticeReport(nullptr);
}

// What another program took in the folder made anew before this one found it: a mutex
// this program held. It lets go of it (never held by both) and is told so, once; what was
// not taken is put back.
TEST_F(RuntimeFolderRule, WhatAnotherProgramTookMeanwhileIsLetGo)
{
    const auto kept = NamedMutex::Create(QStringLiteral("ZELTEST_Kept"));
    const auto lost = NamedMutex::Create(QStringLiteral("ZELTEST_Lost"));
    ASSERT_TRUE(kept && kept->Lock(0) && lost && lost->Lock(0));
    QList<RuntimeFolderNotice> notices;
    SetRuntimeFolderNoticeReport([&](const RuntimeFolderNotice& n) { notices << n; });

    // Another program made the folder again and holds the mutex there.
    ASSERT_TRUE(zeltest::RemakeFolder(Top(), {"mutexes"}));
    const int theirs = zeltest::HoldLockedFile(Top() + "/mutexes/ZELTEST_Lost");
    ASSERT_GE(theirs, 0);

    // The next use of the layer finds the folder made anew.
    EXPECT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Next"), 16));
    EXPECT_TRUE(kept->IsLocked());
    EXPECT_FALSE(lost->IsLocked());
    ASSERT_EQ(notices.size(), 1);
    ASSERT_EQ(notices[0].taken.size(), 1);
    EXPECT_EQ(notices[0].taken[0].kind, RuntimeFolderTaken::Kind::Mutex);
    EXPECT_EQ(notices[0].taken[0].name, QStringLiteral("ZELTEST_Lost"));
    EXPECT_EQ(notices[0].folder, Top());
    const QString text = RuntimeFolderNoticeMessage(notices[0], false);
    EXPECT_TRUE(text.contains(QStringLiteral("was removed while the program ran and made anew")));
    EXPECT_TRUE(text.contains(QStringLiteral("– the lock \"ZELTEST_Lost\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("This program has let go of it")));
    EXPECT_TRUE(RuntimeFolderNoticeMessage(notices[0], true).contains(QStringLiteral("Ten program to zwolnił")));
    // The kept mutex is held in the new folder; the lost one is the other program's until
    // it lets go.
    EXPECT_FALSE(NamedMutex::Create(QStringLiteral("ZELTEST_Kept"))->Lock(0));
    EXPECT_FALSE(lost->Lock(0));
    ::close(theirs);
    EXPECT_TRUE(lost->Lock(0));
    EXPECT_EQ(notices.size(), 1);
    SetRuntimeFolderNoticeReport(nullptr);
}

// Two programs that registered their names in other orders, with other names between:
// each program's messages reach the other's handlers under that one's numbers, both ways,
// and a message of a name the receiver has not registered is not handled, whatever its
// number there. A removal of the runtime folder, with a table of numbers that an older
// version left there (spoiled, with FFFF lines, over 16 MB), changes no number and is
// neither read nor written; a program started in the new folder registers its names
// first, and the names this program registers afterwards get the next numbers of its own
// and reach that program's handlers. A registered number this program gave no name never
// goes out.
TEST_F(RuntimeFolderRule, EachProgramTakesAMessageForTheNameItWasSentAs)
{
    const UINT unused = RegisterWindowMessage(QStringLiteral("REV7_Unused"));
    const UINT zero = RegisterWindowMessage(QStringLiteral("REV7_Zero"));
    const UINT one = RegisterWindowMessage(QStringLiteral("REV7_One"));
    const UINT tell = RegisterWindowMessage(QStringLiteral("ZELTEST_Tell"));
    ASSERT_EQ(unused, 0xC000u);
    ASSERT_EQ(zero, 0xC001u);
    TopWindow window(QStringLiteral("TZelKept"), QStringLiteral("kept"));
    ASSERT_TRUE(window.IsValid());
    UINT after = 0;
    QList<UINT> others;   // what came to this window besides REV7_Zero, REV7_One and REV7_After
    window.SetHandler([&](const Message& m) -> LRESULT {
        if (m.msg == zero || m.msg == one)
            return m.msg == zero ? 10 : 11;
        if (after != 0 && m.msg == after)
            return 12;
        others << m.msg;
        return 0;
    });

    ASSERT_TRUE(zeltest::RemakeFolder(Top(), {}));
    QByteArray table = "0000 0BADF00D\nFFFF REV7_New\nC000 REV7_One\nC000 REV7_Zero\nC003 rev7_zero\nFFFF\n";
    table += QByteArray(17 << 20, 'x') + "\nC004 REV7_After\n";
    ASSERT_TRUE(MakeFile(Top() + "/messages", 0600, ::getuid(), table));
    ASSERT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Found"), 16));   // the folder made anew is found
    const QString record = Top() + "/windows/" + QString::number(window.Handle());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }, 20000));
    auto peer = zeltest::StartPeer(QStringLiteral("TZelPeer"), QStringLiteral("peer"),
                                   {QStringLiteral("--names"), QStringLiteral("REV7_One,REV7_New,REV7_Zero,REV7_After")});
    const HWND p = peer->WaitWindow(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
    ASSERT_NE(p, 0u);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("rev7_zero")), zero);
    after = RegisterWindowMessage(QStringLiteral("REV7_After"));
    EXPECT_EQ(after, tell + 1);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("REV7_Later")), tell + 2);

    EXPECT_EQ(SendMessage(p, zero, 0, 0, 10000), 102);
    EXPECT_EQ(SendMessage(p, one, 0, 0, 10000), 100);
    EXPECT_EQ(SendMessage(p, after, 0, 0, 10000), 103);
    EXPECT_EQ(SendMessage(p, tell, 0, 0, 10000, window.Handle()), 11);
    EXPECT_EQ(SendMessage(p, tell, 2, 0, 10000, window.Handle()), 10);
    EXPECT_EQ(SendMessage(p, tell, 3, 0, 10000, window.Handle()), 12);
    // REV7_Unused has the peer's first number (REV7_One's there), REV7_New this program's
    // second (REV7_Zero's here): neither is taken for another name.
    LRESULT r = -1;
    EXPECT_TRUE(SendMessageTimeout(p, unused, 0, 0, 10000, &r));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(SendMessage(p, tell, 1, 0, 10000, window.Handle()), 0);

    // A number of the registered range this program gave no name: not sent, not posted,
    // and a broadcast reaches only this program's own window with it.
    const UINT nameless = tell + 100;
    ASSERT_TRUE(RegisteredMessageName(nameless).isEmpty());
    r = -1;
    EXPECT_FALSE(SendMessageTimeout(p, nameless, 0, 0, 10000, &r));
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(PostMessage(p, nameless, 0, 0));
    EXPECT_EQ(BroadcastSend(nameless, 0, 0, 10000), 1);
    EXPECT_EQ(others, QList<UINT> {nameless});

    QFile left(Top() + "/messages");
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_TRUE(left.readAll() == table);
}

// Every program has 16,384 numbers: the last is 0xFFFF, a new name after it gets 0, and so
// after a removal of the runtime folder; the names it has keep their numbers.
TEST_F(RuntimeFolderRule, SixteenThousandNamesHaveNumbersAndNoMore)
{
    const UINT first = RegisterWindowMessage(QStringLiteral("ZELTEST_Name0"));
    UINT last = first;
    int given = 1;
    for (;; ++given) {
        const UINT n = RegisterWindowMessage(QStringLiteral("ZELTEST_Name%1").arg(given));
        if (n == 0)
            break;
        if (n != last + 1)
            ADD_FAILURE() << "name " << given << " has " << n << " after " << last;
        last = n;
    }
    EXPECT_EQ(first, 0xC000u);
    EXPECT_EQ(last, 0xFFFFu);
    const QString lastName = QStringLiteral("ZELTEST_Name%1").arg(given - 1);
    EXPECT_EQ(RegisteredMessageName(0xFFFF), lastName);
    ASSERT_TRUE(QDir(Top()).removeRecursively());
    ASSERT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Again"), 16));
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("ZELTEST_AfterRemoval")), 0u);
    EXPECT_EQ(RegisterWindowMessage(lastName.toLower()), 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("ZELTEST_Name0")), first);
}

// A folder lock that another holds for ever: the wait ends, the work that needed it is
// put off and the holder is named, once; the other folders' locks are not held up
// meanwhile. Windows made meanwhile have their handles at once and their records once
// the lock goes.
TEST_F(RuntimeFolderRule, AFolderLockHeldTooLongIsGivenUpAndItsHolderNamed)
{
    ASSERT_TRUE(CheckRuntimeFolder().Usable());
    QList<RuntimeFolderNotice> notices;
    SetRuntimeFolderNoticeReport([&](const RuntimeFolderNotice& n) { notices << n; });
    detail::SetLockWaitMs(400);
    const QString lockFile = Top() + "/windows/.lock";
    const int fd = zeltest::HoldLockedFile(lockFile);
    ASSERT_GE(fd, 0);
    std::unique_ptr<TopWindow> first, second;
    {
        const zeltest::HangGuard guard("a window made beside a held folder lock", 20);
        first = std::make_unique<TopWindow>(QStringLiteral("TZelTest"), QStringLiteral("first"));
        second = std::make_unique<TopWindow>(QStringLiteral("TZelTest"), QStringLiteral("second"));
    }
    ASSERT_TRUE(first->IsValid() && second->IsValid());
    EXPECT_NE(first->Handle(), second->Handle());
    EXPECT_EQ(FindWindow(QStringLiteral("TZelTest"), QString()), 0u);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].lockFile, lockFile);
    EXPECT_EQ(notices[0].holderPid, ::getpid());
    EXPECT_EQ(notices[0].holderUser, ::getuid());
    EXPECT_FALSE(notices[0].holderProgram.isEmpty());
    const QString text = RuntimeFolderNoticeMessage(notices[0], false);
    EXPECT_TRUE(text.contains(lockFile + "\r\nof the programs' runtime folder has been held by the program " +
                              notices[0].holderProgram + " (process " + QString::number(::getpid())));
    EXPECT_TRUE(text.contains(QStringLiteral("What to do: end that program")));

    // One thread waits for the held lock; another folder's lock is had at once.
    detail::SetLockWaitMs(30000);
    const HeldFolderPtr windows = HoldRuntimeSubFolder("windows");
    std::atomic<bool> waited {false};
    std::thread waiter([&] {
        const FolderLock lock(windows);
        waited = lock.Locked();
    });
    // Given a moment to start waiting: a late start only makes the check below weaker.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(SharedSection::Create(QStringLiteral("ZELTEST_Beside"), 4096));
    EXPECT_LT(t.elapsed(), 5000);
    ::close(fd);   // and the waiter has its lock
    waiter.join();
    EXPECT_TRUE(waited);
    // The program's look makes the records that waited for the lock.
    EXPECT_TRUE(WaitUntil([&] {
        return FindWindow(QStringLiteral("TZelTest"), QStringLiteral("first")) == first->Handle() &&
               FindWindow(QStringLiteral("TZelTest"), QStringLiteral("second")) == second->Handle();
    }));
    EXPECT_EQ(notices.size(), 1);
    detail::SetLockWaitMs(kLockWaitMs);
    SetRuntimeFolderNoticeReport(nullptr);
}

// A removal that could not take the folders themselves (something was made in them
// meanwhile) may still take a window's record and its program's socket: both stand again
// at the program's next look, and another program reaches the window.
TEST_F(RuntimeFolderRule, ARecordAndASocketTakenFromFoldersThatStayArePutBack)
{
    TopWindow window(QStringLiteral("TZelKept"), QStringLiteral("kept"));
    ASSERT_TRUE(window.IsValid());
    const UINT echo = RegisterWindowMessage(QStringLiteral("ZELTEST_Echo"));
    window.SetHandler([echo](const Message& m) -> LRESULT { return m.msg == echo ? LRESULT(m.wParam) + 1 : 0; });
    const QString record = Top() + "/windows/" + QString::number(window.Handle());
    const QStringList sockets = QDir(Top() + "/sockets").entryList(QDir::System | QDir::NoDotAndDotDot);
    ASSERT_EQ(sockets.size(), 1);
    ASSERT_TRUE(QFile::remove(record));
    ASSERT_TRUE(QFile::remove(Top() + "/sockets/" + sockets[0]));
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(record) && QFile::exists(Top() + "/sockets/" + sockets[0]); }));
    auto peer = zeltest::StartPeer(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
    const HWND p = peer->WaitWindow(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
    ASSERT_NE(p, 0u);
    const UINT callBack = RegisterWindowMessage(QStringLiteral("ZELTEST_CallBack"));
    EXPECT_EQ(SendMessage(p, callBack, 20, 0, 10000, window.Handle()), 42);
}

// A put-back held up by a lock of the folder made anew (another program holds the windows'
// folder lock) holds up no other folder's work, on any thread, and is done at the
// program's look once the lock goes: the window is found again.
TEST_F(RuntimeFolderRule, APutBackHeldUpByALockIsDoneOnceTheLockGoes)
{
    detail::SetLockWaitMs(2000);
    int notices = 0;
    SetRuntimeFolderNoticeReport([&](const RuntimeFolderNotice&) { ++notices; });
    TopWindow window(QStringLiteral("TZelKept"), QStringLiteral("kept"));
    ASSERT_TRUE(window.IsValid());
    ASSERT_TRUE(zeltest::RemakeFolder(Top(), {"windows", "sockets", "mutexes"}));
    const int fd = zeltest::HoldLockedFile(Top() + "/windows/.lock");
    ASSERT_GE(fd, 0);
    // While the main thread's look waits for that lock, a mutex is made, locked and let go
    // on another thread.
    std::atomic<qint64> took {-1};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        QElapsedTimer t;
        t.start();
        const auto mutex = NamedMutex::Create(QStringLiteral("ZELTEST_Beside"));
        if (mutex && mutex->Lock(0))
            mutex->Unlock();
        took = mutex ? t.elapsed() : -2;
    });
    const QString record = Top() + "/windows/" + QString::number(window.Handle());
    // The look gives up waiting and names the holder; it tries again meanwhile, in vain.
    EXPECT_TRUE(WaitUntil([&] { return notices == 1; }));
    RunEventsFor(1500);
    worker.join();
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 1000);
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(notices, 1);
    ::close(fd);
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(record); }, 10000));
    EXPECT_EQ(FindWindow(QStringLiteral("TZelKept"), QString()), window.Handle());
    detail::SetLockWaitMs(kLockWaitMs);
    SetRuntimeFolderNoticeReport(nullptr);
}

// The folder removed once more while a tenant puts back what it had: its put-back does not
// run again inside itself (a put-back is no re-entrant work), but once more right after,
// into the folder that stands then.
TEST_F(RuntimeFolderRule, AFolderRemovedDuringAPutBackIsPutBackIntoOnceMore)
{
    int depth = 0, deepest = 0;
    std::vector<HeldFolderPtr> into;
    RuntimeFolderTenant tenant(kTenantMutexes, RuntimeFolderTenant::Thread::Any, "mutexes",
                               [&](QList<RuntimeFolderTaken>*) {
                                   ++depth;
                                   deepest = std::max(deepest, depth);
                                   into.push_back(HoldRuntimeSubFolder("mutexes"));
                                   if (into.size() == 1) {   // gone again under this put-back
                                       EXPECT_TRUE(QDir(Top()).removeRecursively());
                                       EXPECT_TRUE(HoldRuntimeSubFolder("mutexes"));
                                   }
                                   --depth;
                                   return true;
                               });
    ASSERT_TRUE(HoldRuntimeSubFolder("mutexes"));
    ASSERT_TRUE(QDir(Top()).removeRecursively());
    ASSERT_TRUE(HoldRuntimeSubFolder("mutexes"));   // finds it made anew
    ASSERT_EQ(into.size(), 2u);
    EXPECT_EQ(deepest, 1);
    EXPECT_NE(into.front(), into.back());
    EXPECT_EQ(into.back(), HoldRuntimeSubFolder("mutexes"));
    EXPECT_EQ(into.size(), 2u) << "put back again with nothing to put back";
}

// Three threads each lock and let go a mutex of its own while the runtime folder is renamed
// away and made again every few milliseconds (and the program's look runs on the main
// thread): a put-back never waits for another tenant's while it holds its own, so every
// thread goes on, each stepping at least once a second, and at the end each mutex is held
// in the folder that stands then.
TEST_F(RuntimeFolderRule, PutBacksOnSeveralThreadsNeverWaitForEachOther)
{
    constexpr int kThreads = 3;
    const QStringList subs(std::begin(kSubFolders), std::end(kSubFolders));
    std::vector<std::unique_ptr<NamedMutex>> mutexes;
    for (int i = 0; i < kThreads; ++i) {
        mutexes.push_back(NamedMutex::Create(QStringLiteral("ZELTEST_Thread%1").arg(i)));
        ASSERT_TRUE(mutexes.back());
    }
    std::atomic<bool> stop {false};
    std::atomic<int64_t> steps[kThreads] {};
    std::atomic<int> remakeFaults {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!stop) {
                if (mutexes[i]->Lock(1000))
                    mutexes[i]->Unlock();
                ++steps[i];
            }
        });
    threads.emplace_back([&] {
        std::minstd_rand random(std::random_device {}());
        while (!stop) {
            if (!zeltest::MoveAwayAndRemake(Top(), subs))
                ++remakeFaults;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3001));
        }
    });
    QElapsedTimer all;
    all.start();
    while (all.elapsed() < 10000) {
        // Each thread steps within the second, or the test ends here (its threads stuck).
        const zeltest::HangGuard guard("a thread locking its mutex while the folder is made anew", 1);
        int64_t before[kThreads];
        for (int i = 0; i < kThreads; ++i)
            before[i] = steps[i];
        for (int i = 0; i < kThreads; ++i)
            while (steps[i] == before[i]) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(remakeFaults, 0);
    // A use that met the folder going may have found it refused: it is looked at again a
    // second later.
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(WaitUntil([&] { return mutexes[i]->Lock(0); }, 5000)) << i;
        const auto other = NamedMutex::Create(QStringLiteral("ZELTEST_Thread%1").arg(i));
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->Lock(0)) << i;
    }
}

// Two tenants' put-backs running at once on two threads, each finding the folder made anew
// once more under it: neither waits for the other's (each would hold its own slot while
// waiting for the other's), and each goes back once more afterwards, into the folder that
// stands at the end.
TEST_F(RuntimeFolderRule, TwoPutBacksThatEachMeetTheFolderMadeAnewWaitForNeither)
{
    struct Side {
        explicit Side(const char* f) : folder(f) {}
        const char* folder;
        std::atomic<bool> in {false};
        std::vector<HeldFolderPtr> into;   // the folders of its put-backs, on its thread
        std::atomic<int> puts {0};         // how many of them have their folder
    } sides[] = {Side("mutexes"), Side("sections")};
    const auto putBack = [&](int me) {
        return [&, me](QList<RuntimeFolderTaken>*) {
            Side& s = sides[me];
            s.into.push_back(HoldRuntimeSubFolder(s.folder));
            ++s.puts;
            if (s.into.size() == 1) {   // both inside their first put-back, then made anew under each
                s.in = true;
                while (!sides[1 - me].in)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The second removes it once the first has made it anew and gone back into
                // it, not while the first makes it.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (me == 1 && sides[0].puts < 2 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_TRUE(QDir(Top()).removeRecursively());
                EXPECT_TRUE(HoldRuntimeSubFolder(s.folder));
            }
            return true;
        };
    };
    RuntimeFolderTenant first(kTenantMutexes, RuntimeFolderTenant::Thread::Any, "mutexes", putBack(0));
    RuntimeFolderTenant second(kTenantClaims, RuntimeFolderTenant::Thread::Any, "sections", putBack(1));
    ASSERT_TRUE(HoldRuntimeSubFolder("mutexes"));
    ASSERT_TRUE(QDir(Top()).removeRecursively());
    {
        const zeltest::HangGuard guard("two put-backs meeting the folder made anew", 30);
        std::thread a([] { HoldRuntimeSubFolder("mutexes"); });   // finds it made anew
        while (!sides[0].in)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread b([] { HoldRuntimeSubFolder("sections"); });   // puts back what is due there
        a.join();
        b.join();
    }
    for (const Side& s : sides) {
        const HeldFolderPtr now = HoldRuntimeSubFolder(s.folder);   // and what is left, here
        ASSERT_GE(s.into.size(), 2u) << s.folder;
        EXPECT_NE(s.into.front(), s.into.back()) << s.folder;
        EXPECT_EQ(s.into.back(), now) << s.folder;
    }
}

// A thread that holds a folder lock and finds the folder made anew while another thread's
// put-back waits for that very lock runs and waits for no put-back: its use goes on at once
// (not after the lock's wait, with the put-back given up), and the put-back, once it has
// the lock, goes back once more into the folder that stands then.
TEST_F(RuntimeFolderRule, AFolderLockHolderWaitsForNoPutBack)
{
    detail::SetLockWaitMs(5000);
    SetRuntimeFolderNoticeReport([](const RuntimeFolderNotice&) {});
    std::atomic<bool> putting {false}, lockHeld {false};
    std::vector<HeldFolderPtr> into;   // the put-backs' folders, in their thread
    RuntimeFolderTenant tenant(kTenantMutexes, RuntimeFolderTenant::Thread::Any, "mutexes",
                               [&](QList<RuntimeFolderTaken>*) {
                                   into.push_back(HoldRuntimeSubFolder("mutexes"));
                                   const HeldFolderPtr sections = HoldRuntimeSubFolder("sections");
                                   putting = true;
                                   while (!lockHeld)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   const FolderLock lock(sections);   // the other thread holds it
                                   return lock.Locked();
                               });
    ASSERT_TRUE(HoldRuntimeSubFolder("mutexes"));
    const zeltest::HangGuard guard("a folder lock's holder beside a put-back waiting for it", 30);
    ASSERT_TRUE(QDir(Top()).removeRecursively());
    std::thread putter([] { HoldRuntimeSubFolder("mutexes"); });   // finds it made anew
    while (!putting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer took;
    {
        const FolderLock lock(HoldRuntimeSubFolder("sections"));
        ASSERT_TRUE(lock.Locked());
        lockHeld = true;   // and the put-back waits for it
        ASSERT_TRUE(QDir(Top()).removeRecursively());
        took.start();
        EXPECT_TRUE(HoldRuntimeSubFolder("mutexes"));   // made anew once more
        EXPECT_LT(took.elapsed(), 2500);
    }
    putter.join();
    ASSERT_EQ(into.size(), 2u);
    EXPECT_NE(into.front(), into.back());
    EXPECT_EQ(into.back(), HoldRuntimeSubFolder("mutexes"));
    detail::SetLockWaitMs(kLockWaitMs);
    SetRuntimeFolderNoticeReport(nullptr);
}

// A waiter whose lock comes in a runtime folder renamed away (its holder let go there)
// does not hold the mutex: another program holds it in the folder at the path now.
TEST_F(RuntimeFolderRule, AMutexLockHadInAFolderRenamedAwayDoesNotCount)
{
    const auto mutex = NamedMutex::Create(QStringLiteral("ZELTEST_Moved"));
    ASSERT_TRUE(mutex);
    const int before = zeltest::HoldLockedFile(Top() + "/mutexes/ZELTEST_Moved");
    ASSERT_GE(before, 0);
    std::atomic<int> locked {-1};
    std::thread waiter([&] { locked = mutex->Lock(3000) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::rename(QFile::encodeName(Top()).constData(), QFile::encodeName(Top() + ".away").constData()), 0);
    ASSERT_TRUE(MakeFolder(Top(), 0700) && MakeFolder(Top() + "/mutexes", 0700));
    const int now = zeltest::HoldLockedFile(Top() + "/mutexes/ZELTEST_Moved");
    ASSERT_GE(now, 0);
    ::close(before);   // the waiter's lock comes, in the folder renamed away
    waiter.join();
    EXPECT_EQ(locked, 0);
    EXPECT_FALSE(mutex->IsLocked());
    ::close(now);
    EXPECT_TRUE(mutex->Lock(1000));
    EXPECT_FALSE(NamedMutex::Create(QStringLiteral("ZELTEST_Moved"))->Lock(0));
}

// A mutex whose lock file was taken away from the folder that stays, and could not be made
// again at its next lock (nothing can be made in the folder at that moment), is had once it
// can be made: it is looked for again at every lock, not given up.
TEST_F(RuntimeFolderRule, AMutexWhoseFileCouldNotBeMadeAgainIsHadOnceItCan)
{
    const auto mutex = NamedMutex::Create(QStringLiteral("ZELTEST_Lost"));
    ASSERT_TRUE(mutex);
    ASSERT_TRUE(QFile::remove(Top() + "/mutexes/ZELTEST_Lost"));
    {
        ImmutableFolder frozen(Top() + "/mutexes");
        if (!frozen.Set())
            GTEST_SKIP() << "this machine cannot set up the case";
        EXPECT_FALSE(mutex->Lock(0));
    }
    EXPECT_TRUE(mutex->Lock(0));
    EXPECT_TRUE(QFile::exists(Top() + "/mutexes/ZELTEST_Lost"));
    EXPECT_FALSE(NamedMutex::Create(QStringLiteral("ZELTEST_Lost"))->Lock(0));
}

// A window read before the runtime folder was removed counts for as long as its program
// runs and keeps it: right through the removal, before its program put it back (its event
// loop held up) and after; found, and reached. Destroyed while its program runs on, before
// its put-back or after it (the others having read it anew), it is gone at the others'
// very next look: told at once, nothing of the owner's event loop has run since.
TEST_F(RuntimeFolderRule, AWindowCountsWhileItsProgramKeepsIt)
{
    const UINT echo = RegisterWindowMessage(QStringLiteral("ZELTEST_Echo"));
    const UINT callBack = RegisterWindowMessage(QStringLiteral("ZELTEST_CallBack"));
    const UINT dropSecond = RegisterWindowMessage(QStringLiteral("ZELTEST_DropSecond"));
    TopWindow window(QStringLiteral("TZelTest"), QStringLiteral("test"));
    ASSERT_TRUE(window.IsValid());
    HWND p = 0, second = 0;
    std::optional<std::pair<bool, bool>> told;   // the second window and the first, as the drop is told
    window.SetHandler([&](const Message& m) -> LRESULT {
        if (m.msg != echo)
            return 0;
        told = {IsWindow(second), IsWindow(p)};
        return LRESULT(m.wParam) + 1;
    });
    for (const bool putBackFirst : {false, true}) {
        SCOPED_TRACE(putBackFirst ? "destroyed after its put-back" : "destroyed before its put-back");
        auto peer = zeltest::StartPeer(QStringLiteral("TZelPeer"), QStringLiteral("peer"),
                                       {QStringLiteral("--second"), QStringLiteral("second")});
        p = peer->WaitWindow(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
        second = peer->WaitWindow(QStringLiteral("TZelPeer"), QStringLiteral("second"));
        ASSERT_NE(p, 0u);
        ASSERT_NE(second, 0u);
        // Each reaches the other.
        ASSERT_EQ(SendMessage(p, callBack, 20, 0, 10000, window.Handle()), 42);
        const QString record = Top() + "/windows/" + QString::number(p);
        QElapsedTimer held;
        held.start();
        if (!putBackFirst) {   // its event loop held up for 2 s, then the second window goes
            ASSERT_TRUE(PostMessage(p, dropSecond, 2000, 0, window.Handle()));
        }
        ASSERT_TRUE(QDir(Top()).removeRecursively());
        told.reset();
        EXPECT_TRUE(IsWindow(p));
        EXPECT_TRUE(IsWindow(second));
        EXPECT_EQ(WindowProcessId(second), pid_t(peer->Pid()));
        EXPECT_EQ(FindWindow(QStringLiteral("TZelPeer"), QStringLiteral("second")), second);
        EXPECT_EQ(EnumWindows().count(p) + EnumWindows().count(second), 2);
        if (putBackFirst) {
            // Put back, its socket bound anew (it answers), and read anew by this program.
            ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }));
            ASSERT_EQ(SendMessage(p, echo, 1, 0, 10000), 2);
            EXPECT_TRUE(IsWindow(second));
            ASSERT_EQ(SendMessage(p, dropSecond, 0, 0, 10000, window.Handle()), 1);
        } else {
            EXPECT_FALSE(QFile::exists(record));
            ASSERT_LT(held.elapsed(), 1500) << "this machine was too slow to look in time";
            ASSERT_TRUE(WaitUntil([&] { return told.has_value(); }));
        }
        ASSERT_TRUE(told.has_value());
        EXPECT_FALSE(told->first);
        EXPECT_TRUE(told->second);
        EXPECT_FALSE(IsWindow(second));
        EXPECT_EQ(FindWindow(QStringLiteral("TZelPeer"), QStringLiteral("second")), 0u);
        EXPECT_EQ(SendMessage(p, echo, 5, 0, 20000), 6);
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(record); }));
        EXPECT_TRUE(IsWindow(p));
    }
}

// A program killed right after the runtime folder was removed, and reaped by nobody (as
// under a container's first process that never waits): its window is gone at the very next
// look, however long it stays a zombie.
TEST_F(RuntimeFolderRule, AWindowOfAProgramThatEndedIsGoneAtOnceReapedOrNot)
{
    zeltest::UnreapedPeer peer(QStringLiteral("TZelPeer"), QStringLiteral("peer"));
    ASSERT_GT(peer.Pid(), 0);
    HWND p = 0;
    ASSERT_TRUE(WaitUntil([&] { return (p = FindWindow(QStringLiteral("TZelPeer"), QString())) != 0; }, 20000));
    ASSERT_TRUE(QDir(Top()).removeRecursively());
    EXPECT_TRUE(IsWindow(p));
    ASSERT_EQ(::kill(peer.Pid(), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return zeltest::ProcessState(peer.Pid()) == 'Z'; }));
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        QElapsedTimer asked;
        asked.start();
        EXPECT_FALSE(IsWindow(p));
        EXPECT_EQ(FindWindow(QStringLiteral("TZelPeer"), QString()), 0u);
        EXPECT_FALSE(EnumWindows().contains(p));
        EXPECT_LT(asked.elapsed(), 500);   // no wait for a look or a lock, whatever the load
        EXPECT_EQ(zeltest::ProcessState(peer.Pid()), 'Z');
        RunEventsFor(500);
    }
}

// A record whose anchor cannot be had (none named, where its program could make none, or
// a file that is not the one named) counts only while it stands; one whose anchor is had
// counts as long as that is held, whatever file its owner holds for it.
TEST_F(RuntimeFolderRule, AWindowCountsByItsAnchorOnlyWhereItCanBeHad)
{
    ASSERT_TRUE(HoldRuntimeSubFolder("windows"));
    const QString record = Top() + "/windows/4242";
    for (const char* anchor : {"", "wrong inode", "its inode"}) {
        SCOPED_TRACE(anchor);
        const int fd = zeltest::HoldLockedFile(record);   // the owner's lock, and the anchor it names
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        QByteArray bytes = R"({"class":"TZelOld","handle":4242,"pid":)" + QByteArray::number(::getpid()) +
                           R"(,"socket":"","title":"old")";
        if (*anchor)
            bytes += R"(,"anchor":")" + QByteArray::number(fd) + ':' +
                     QByteArray::number(quint64(st.st_ino) + (QByteArray(anchor) == "its inode" ? 0 : 1)) + '"';
        ASSERT_TRUE(zeltest::WriteAll(fd, bytes.constData(), size_t(bytes.size())) && zeltest::WriteAll(fd, "}\n", 2));
        EXPECT_EQ(FindWindow(QStringLiteral("TZelOld"), QString()), 4242u);
        ASSERT_TRUE(QFile::remove(record));
        const bool counts = QByteArray(anchor) == "its inode";
        EXPECT_EQ(IsWindow(4242), counts);
        EXPECT_EQ(FindWindow(QStringLiteral("TZelOld"), QString()), counts ? 4242u : 0u);
        ::close(fd);
        EXPECT_FALSE(IsWindow(4242));
    }
}

// A periodic clean-up of old files (systemd-tmpfiles, as it runs on /tmp) passes by the
// folder of a running program, however old its files look.
TEST_F(RuntimeFolderRule, APeriodicCleanUpPassesTheFolderBy)
{
    const QString tmpfiles = QStandardPaths::findExecutable(QStringLiteral("systemd-tmpfiles"));
    if (tmpfiles.isEmpty())
        GTEST_SKIP() << "no systemd-tmpfiles here";
    const TopWindow window(QStringLiteral("TZelTest"), QStringLiteral("old"));
    ASSERT_TRUE(window.IsValid());
    const auto section = SharedSection::Create(QStringLiteral("ZELTEST_Old"), 64);
    const auto mutex = NamedMutex::Create(QStringLiteral("ZELTEST_Old"));
    ASSERT_TRUE(section && mutex && mutex->Lock(0));
    ASSERT_NE(RegisterWindowMessage(QStringLiteral("ZELTEST_Old")), 0u);
    const QStringList before = Below(Top());
    // Everything looks years old; the clean-up goes by access and modification times.
    const timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
    const QStringList all = QStringList(before) << QString();
    for (const QString& entry : all)
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Top() + "/" + entry).constData(), old,
                              AT_SYMLINK_NOFOLLOW), 0);
    const QString conf = xdg_ + "/clean.conf";
    ASSERT_TRUE(MakeFile(conf, 0600, ::getuid(), QFile::encodeName("e " + xdg_ + " - - - am:1s\n")));
    QProcess clean;
    clean.start(tmpfiles, {QStringLiteral("--clean"), conf});
    ASSERT_TRUE(clean.waitForFinished(30000));
    EXPECT_EQ(clean.exitCode(), 0) << clean.readAllStandardError().toStdString();
    EXPECT_EQ(Below(Top()).join(' ').toStdString(), before.join(' ').toStdString());
}
