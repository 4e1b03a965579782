// The runtime folder's rule: a real folder of the user, mode 0700, and so every
// sub-folder; what is refused, what the user is told, and which folder the rule names.
#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "FolderPlants.h"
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
     RuntimeFolderFault::OtherOwner, "it belongs to another user (user number 65534)",
     "należy do innego użytkownika (numer użytkownika 65534)"},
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
    for (const bool polish : {false, true}) {
        const QString text = RuntimeFolderMessage(s, polish);
        EXPECT_TRUE(text.contains("\r\n" + s.path + "\r\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(polish ? c.polish : c.english))) << text.toStdString();
    }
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
    const QByteArray fallback = "/tmp/tavorix-" + QByteArray::number(::getuid());
    ASSERT_TRUE(MakeFolder(xdg_ + "/others", 0700, kOtherUser));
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
