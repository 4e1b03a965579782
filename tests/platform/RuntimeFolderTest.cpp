// The runtime folder's rule: a real folder of the user, mode 0700, and so every
// sub-folder; what is refused, what the user is told, and which folder the rule names.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <sys/file.h>

#include "FolderPlants.h"
#include "Messages.h"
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
    // The layer uses nothing of a refused folder and leaves it as it was.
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
    const auto state = [](RuntimeFolderFault fault, bool fallback, uid_t owner = 0, int error = 0) {
        RuntimeFolderState s;
        s.path = fallback ? QStringLiteral("/tmp/tavorix-1000") : QStringLiteral("/run/user/1000/tavorix");
        s.fault = fault;
        s.fallback = fallback;
        s.owner = owner;
        s.error = error;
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
          "runtime folder of your own (XDG_RUNTIME_DIR, as a desktop login gives).\r\n\r\n",
          "so it ends."}},
        {state(RuntimeFolderFault::OtherOwner, false, 3999999), false, RuntimeFolderMoment::Start,
         {"cannot be used: it belongs to another user (user number 3999999).",
          "\r\n\r\nWhat to do: have it removed by its owner or by root.\r\n\r\n"}},
        {state(RuntimeFolderFault::CannotMake, true, 0, EROFS), false, RuntimeFolderMoment::Start,
         {"it cannot be made: Read-only file system.",
          "\r\n\r\nWhat to do: start the program in a session with a runtime folder of your own (XDG_RUNTIME_DIR, "
          "as a desktop login gives).\r\n\r\n"}},
        {state(RuntimeFolderFault::Link, true), true, RuntimeFolderMoment::Start,
         {"Co zrobić: niech jego właściciel lub administrator (root) go usunie\r\nalbo uruchom program w sesji z "
          "własnym folderem roboczym (XDG_RUNTIME_DIR, jaki daje logowanie do pulpitu).",
          "więc kończy pracę."}},
        {state(RuntimeFolderFault::Link, false), false, RuntimeFolderMoment::Running,
         {"a symbolic link stands in its place.",
          "\r\n\r\nThe program needs it for its windows, messages and links to the other programs.\r\nIt goes on, "
          "but without it it can neither see nor reach the other programs (start it again once the folder "
          "can be used)."}},
        {state(RuntimeFolderFault::NotFolder, false), true, RuntimeFolderMoment::Running,
         {"Pracuje dalej, ale bez niego nie widzi innych programów i nie może się z nimi połączyć (uruchom go "
          "ponownie, gdy folder będzie można użyć)."}},
    };
    for (const auto& c : cases) {
        const QString text = RuntimeFolderMessage(c.state, c.polish, c.moment);
        for (const char* part : c.says)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString() << "\n-- lacks: " << part;
    }
}

// Whatever the layer makes in the runtime folder, one of each: a window record (and the
// program's message socket), a section, a mutex and a registered message, and an update
// of a record made before. True when any of them could be had.
bool AnyMade(TopWindow& before, const QString& tag)
{
    const QString name = QStringLiteral("ZELTEST_") + tag;
    before.SetTitle(tag);
    const TopWindow window(QStringLiteral("TZelTest"), tag);
    const auto section = SharedSection::Create(name, 64);
    const auto mutex = NamedMutex::Create(name);
    const UINT message = RegisterWindowMessage(name);
    return window.IsValid() || section || (mutex && mutex->Lock(0)) || message != 0;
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

// Another user's files where the layer keeps its locks, its message table, a mutex, a
// window record and a section, each held locked by its maker: in a folder that had mode
// 0777 (the rule sets it right and clears away what others put there) and in one already
// set right (each goes when it is used). Nothing of them is used, nothing hangs.
TEST_F(RuntimeFolderRule, AnotherUsersFilesHeldLockedAreNoHindrance)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    for (const mode_t mode : {mode_t(0777), mode_t(0700)}) {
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
            {"messages", "C000 ZELTEST_Planted\n", LOCK_EX},
            {"windows/.lock", {}, LOCK_EX},
            {"sections/.lock", {}, LOCK_EX},
            {"mutexes/ZELTEST_Planted", {}, LOCK_EX},
            {"windows/4242", record, LOCK_EX},
            {"sections/ZELTEST_Planted", QByteArray(64, 'p'), LOCK_SH},
        };
        // Another user's folder, with something in it, where a section's file would be.
        ASSERT_TRUE(MakeFolder(top + "/sections/ZELTEST_Folder", 0755, kOtherUser));
        ASSERT_TRUE(MakeFile(top + "/sections/ZELTEST_Folder/inside", 0644, kOtherUser));
        std::vector<int> held;
        for (const auto& p : planted) {
            const QString path = top + "/" + p.file;
            ASSERT_TRUE(MakeFile(path, 0666, kOtherUser, p.bytes)) << p.file;
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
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
            EXPECT_EQ(RegisterWindowMessage(QStringLiteral("ZELTEST_Mine")), 0xC000u);
            EXPECT_EQ(RegisteredMessageName(0xC000), QStringLiteral("ZELTEST_Mine"));
        }
        // What stands where the planted files were is the user's own.
        for (const auto& p : planted) {
            struct stat st {};
            if (Look(top + "/" + p.file, &st)) {
                EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::getuid()) << p.file;
            }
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
