// The blocks the USB components of different programs exchange, the retry schedule and
// the device claims.
#include "UsbShare.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "FolderPlants.h"
#include "RuntimeFolder.h"

using namespace meterlink;

TEST(UsbShare, AnnouncementBlockLayoutAndRoundTrip)
{
    const QByteArray b = MakeExpOnOffPort("ZEL-20|ZEL-21", {0, 3, QString::fromUtf8("żaden")},
                                          {0x1A2B, 5, "ZEL-20 07/123"});
    // L1 + L2 + L3 + 35 bytes, fields at the documented offsets.
    const int l1 = 13, l2 = 5, l3 = 13;   // "żaden" is 5 bytes in code page 1250
    ASSERT_EQ(b.size(), l1 + l2 + l3 + 35);
    EXPECT_EQ(b.left(l1), "ZEL-20|ZEL-21");
    EXPECT_EQ(b[l1], '\0');
    EXPECT_EQ(b.mid(l1 + 1, 16), "0000000000000003");
    EXPECT_EQ(b[l1 + l2 + 17], '\0');
    EXPECT_EQ(b.mid(l1 + l2 + 18, 16), "00001A2B00000005");
    EXPECT_EQ(b.mid(l1 + l2 + 34, l3), "ZEL-20 07/123");
    EXPECT_EQ(b.back(), '\0');

    const ExpOnOffPort a = ParseExpOnOffPort(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
    EXPECT_EQ(a.expected, "ZEL-20|ZEL-21");
    ASSERT_TRUE(a.before && a.now);
    EXPECT_EQ(a.before->locationId, 0u);
    EXPECT_EQ(a.before->name, QString::fromUtf8("żaden"));
    EXPECT_EQ(a.now->locationId, 0x1A2Bu);
    EXPECT_EQ(a.now->type, 5u);
    EXPECT_EQ(a.now->name, "ZEL-20 07/123");
}

TEST(UsbShare, AnnouncementIsNeverReadPastItsSize)
{
    const QByteArray b = MakeExpOnOffPort("ZEL-20", {7, 5, "ZEL-20"}, {9, 5, "ZEL-20"});
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
    // Cut inside the new part: the old part reads, the new one does not.
    ExpOnOffPort a = ParseExpOnOffPort(p, size_t(b.size()) - 3);
    ASSERT_TRUE(a.before.has_value());
    EXPECT_EQ(a.before->locationId, 7u);
    EXPECT_FALSE(a.now.has_value());
    // Cut inside the old part: neither reads.
    a = ParseExpOnOffPort(p, 10);
    EXPECT_FALSE(a.before || a.now);
    EXPECT_FALSE(ParseExpOnOffPort(p, 0).before.has_value());

    // A type above 9 or a number that is not hexadecimal makes a part unreadable.
    QByteArray bad = MakeExpOnOffPort("ZEL-20", {7, 10, "x"}, {9, 5, "y"});
    a = ParseExpOnOffPort(reinterpret_cast<const uint8_t*>(bad.constData()), size_t(bad.size()));
    EXPECT_FALSE(a.before.has_value());
    EXPECT_TRUE(a.now.has_value());
    bad = MakeExpOnOffPort("ZEL-20", {7, 5, "x"}, {9, 5, "y"});
    bad[7] = 'G';
    a = ParseExpOnOffPort(reinterpret_cast<const uint8_t*>(bad.constData()), size_t(bad.size()));
    EXPECT_FALSE(a.before.has_value());
}

TEST(UsbShare, CheckListEntries)
{
    QByteArray list;
    list += QByteArray("0000002A00000005ZEL-20 01/002") + '\0';
    list += '\0';                                                    // empty piece
    list += QByteArray("0000002B0000000XZEL-20") + '\0';             // type not hexadecimal
    list += QByteArray("00ZZ002B00000005ZEL-20") + '\0';             // id not hexadecimal
    list += QByteArray("0000") + '\0';                               // too short
    list += QByteArray("00000100000000060ther");                     // last one without NUL
    const auto e = ParseCheckPortList(list);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].locationId, 42u);
    EXPECT_EQ(e[0].type, 5u);
    EXPECT_EQ(e[0].name, "ZEL-20 01/002");
    EXPECT_EQ(e[1].locationId, 256u);
    EXPECT_EQ(e[1].name, "0ther");
}

TEST(UsbShare, RetrySchedule)
{
    struct Case { uint32_t retry, preset, build, since, want; };
    const Case cases[] = {
        {1, 0, 100, 0, 1000},       // twice the build, at least 1000
        {5, 0, 900, 0, 1800},
        {19, 0, 5000, 0, 3000},     // at most 3000
        {3, 3000, 10, 0, 3000},     // preset for an open unidentified device
        {20, 0, 10, 29000, 3000},   // from the twentieth retry on: by time since the first
        {25, 0, 10, 30001, 10000},
        {30, 3000, 10, 60000, 10000},
        {40, 0, 10, 60001, 30000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsbRetryDelay(c.retry, c.preset, c.build, c.since), c.want)
            << "retry " << c.retry << " since " << c.since;
}

TEST(UsbShare, ClaimsAreExclusiveAndCounted)
{
    EXPECT_EQ(UsbDeviceClaim::CountHeld(), 0u);
    auto a = UsbDeviceClaim::Take(11);
    ASSERT_TRUE(a);
    EXPECT_FALSE(UsbDeviceClaim::Take(11));
    EXPECT_TRUE(UsbDeviceClaim::IsHeld(11));
    EXPECT_FALSE(UsbDeviceClaim::IsHeld(12));
    auto b = UsbDeviceClaim::Take(12);
    EXPECT_EQ(UsbDeviceClaim::CountHeld(), 2u);
    a.reset();
    EXPECT_FALSE(UsbDeviceClaim::IsHeld(11));
    EXPECT_EQ(UsbDeviceClaim::CountHeld(), 1u);
}

// The claims live in the runtime folder. What no component made in a claim's place is
// neither followed nor counted, and gives way to a claim of ours.
namespace {

struct ClaimPlant {
    const char* name;
    // Plants something at the claim file's `path`; `victim` is a file of ours elsewhere.
    std::function<bool(const QString& path, const QString& victim)> plant;
};

// Another user's claim file, held locked by them: open from the plant to the test's end.
int gForeignLock = -1;

const ClaimPlant kClaimPlants[] = {
    {"LinkToAMissingFile", [](const QString& path, const QString& victim) { return QFile::link(victim, path); }},
    {"LinkToAFileOfOurs",
     [](const QString& path, const QString& victim) {
         return zeltest::MakeFile(victim, 0600, ::getuid(), "keep") && QFile::link(victim, path);
     }},
    {"AnotherUsersFileHeldLocked",
     [](const QString& path, const QString&) {
         if (!zeltest::MakeFile(path, 0666, zeltest::kOtherUser)) return false;
         gForeignLock = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
         struct flock l {};
         l.l_type = F_WRLCK;
         l.l_whence = SEEK_SET;
         return gForeignLock >= 0 && ::fcntl(gForeignLock, F_OFD_SETLK, &l) == 0;
     }},
    {"Pipe", [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0; }},
    // A second name of a file of ours, given where the folder was once open to others and
    // held locked through the other name.
    {"SecondNameOfAFileOfOursHeldLocked",
     [](const QString& path, const QString& victim) {
         if (!zeltest::MakeFile(victim, 0644, ::getuid(), "keep") ||
             ::link(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()) != 0)
             return false;
         gForeignLock = ::open(QFile::encodeName(victim).constData(), O_RDWR | O_CLOEXEC);
         struct flock l {};
         l.l_type = F_WRLCK;
         l.l_whence = SEEK_SET;
         return gForeignLock >= 0 && ::fcntl(gForeignLock, F_OFD_SETLK, &l) == 0;
     }},
};

void PrintTo(const ClaimPlant& c, std::ostream* os) { *os << c.name; }

class UsbClaimPlant : public ::testing::TestWithParam<ClaimPlant> {};

} // namespace

TEST_P(UsbClaimPlant, IsNeitherFollowedNorCountedAndGivesWayToTheClaim)
{
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    const QString claims = QFile::decodeName(plat::RuntimeSubFolder(plat::kUsbClaimsSubFolder));
    ASSERT_EQ(claims, run.Top() + "/usb-claims");
    const QString path = claims + "/4242";
    const QString victim = run.Path() + "/victim";
    if (std::string(GetParam().name) == "AnotherUsersFileHeldLocked")
        ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    ASSERT_TRUE(GetParam().plant(path, victim));
    struct stat victimBefore {};
    const bool victimExisted = zeltest::Look(victim, &victimBefore);

    EXPECT_FALSE(UsbDeviceClaim::IsHeld(4242));
    EXPECT_EQ(UsbDeviceClaim::CountHeld(), 0u);
    auto claim = UsbDeviceClaim::Take(4242);
    ASSERT_TRUE(claim);
    struct stat st {};
    ASSERT_TRUE(zeltest::Look(path, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(UsbDeviceClaim::IsHeld(4242));
    EXPECT_EQ(UsbDeviceClaim::CountHeld(), 1u);
    EXPECT_FALSE(UsbDeviceClaim::Take(4242));
    claim.reset();
    EXPECT_FALSE(UsbDeviceClaim::IsHeld(4242));

    // Nothing was made or held through a link.
    struct stat victimAfter {};
    ASSERT_EQ(zeltest::Look(victim, &victimAfter), victimExisted);
    if (victimExisted) {
        EXPECT_EQ(victimAfter.st_ino, victimBefore.st_ino);
        EXPECT_EQ(victimAfter.st_size, 4);
        EXPECT_EQ(victimAfter.st_nlink, 1u);   // a second name in the claims' folder is gone
    }
    if (gForeignLock >= 0) ::close(gForeignLock);
    gForeignLock = -1;
}

INSTANTIATE_TEST_SUITE_P(Plants, UsbClaimPlant, ::testing::ValuesIn(kClaimPlants),
                         [](const auto& info) { return std::string(info.param.name); });

// The claims' folder follows the runtime folder's rule; the folders the claims once
// lived in (beside XDG_RUNTIME_DIR, or in $TMPDIR without it) are never used.
TEST(UsbShare, ClaimFolderFollowsTheRuntimeFolderRule)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    const struct {
        const char* name;
        std::function<bool(const QString& claims, const QString& victim)> plant;
        bool claims;   // whether a claim can be had
    } cases[] = {
        {"a link", [](const QString& claims, const QString& victim) { return QFile::link(victim, claims); }, false},
        {"another user's folder",
         [](const QString& claims, const QString&) { return zeltest::MakeFolder(claims, 0777, zeltest::kOtherUser); },
         false},
        {"a folder of ours open to all", [](const QString& claims, const QString&) { return zeltest::MakeFolder(claims, 0777); },
         true},
        {"the old places planted",
         [](const QString&, const QString& victim) {
             const QString tmp = QFileInfo(victim).path() + "/tmp";
             const QString old = tmp + "/zel-" + QString::number(::getuid());
             qputenv("TMPDIR", QFile::encodeName(tmp));
             return zeltest::MakeFolder(tmp, 0700) && zeltest::MakeFolder(old, 0777, zeltest::kOtherUser) &&
                    QFile::link(victim, old + "/zel-usb-claims") &&
                    QFile::link(victim, QFileInfo(victim).path() + "/zel-usb-claims");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zeltest::FreshRuntimeDir run;
        ASSERT_TRUE(run.Made());
        const QString victim = run.Path() + "/victim";
        ASSERT_TRUE(zeltest::MakeFolder(victim, 0700));
        ASSERT_TRUE(zeltest::MakeFolder(run.Top(), 0700));
        const QString claims = run.Top() + "/usb-claims";
        ASSERT_TRUE(c.plant(claims, victim));

        auto claim = UsbDeviceClaim::Take(77);
        EXPECT_EQ(bool(claim), c.claims);
        EXPECT_EQ(UsbDeviceClaim::IsHeld(77), c.claims);
        EXPECT_EQ(UsbDeviceClaim::CountHeld(), c.claims ? 1u : 0u);
        EXPECT_TRUE(QDir(victim).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        struct stat st {};
        ASSERT_TRUE(zeltest::Look(claims, &st));
        if (c.claims) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_TRUE(QFileInfo::exists(claims + "/77"));
        }
        qunsetenv("TMPDIR");
    }
}

// The claims' folder swapped for a link to another user's folder while a claim is held:
// no claim is made, counted or looked for there.
TEST(UsbShare, ClaimFolderSwappedWhileInUseIsNeverFollowed)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    auto held = UsbDeviceClaim::Take(5);
    ASSERT_TRUE(held);
    const QString other = run.Path() + "/other";
    ASSERT_TRUE(zeltest::MakeFolder(other, 0777, zeltest::kOtherUser));
    const QString claims = run.Top() + "/usb-claims";
    ASSERT_TRUE(QDir(claims).removeRecursively());
    ASSERT_TRUE(QFile::link(other, claims));
    for (const char* when : {"at once", "once the paths are looked at again"}) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(UsbDeviceClaim::Take(6));
        EXPECT_FALSE(UsbDeviceClaim::IsHeld(6));
        EXPECT_EQ(UsbDeviceClaim::CountHeld(), 0u);
        EXPECT_TRUE(QDir(other).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
}

// Another user's lock file of the claims' folder and claim file, held locked by them: a
// claim still returns, in a folder that was open to all (the rule clears them away) and in
// one already private (each goes when it is in the way).
TEST(UsbShare, AnotherUsersLockFileHeldLockedHoldsNoClaimUp)
{
    ZEL_SKIP_UNLESS_ANOTHER_USER_CAN_BE_PLANTED();
    for (const mode_t mode : {mode_t(0777), mode_t(0700)}) {
        SCOPED_TRACE(mode == 0777 ? "open to all" : "already private");
        const zeltest::FreshRuntimeDir run;
        ASSERT_TRUE(zeltest::MakeFolder(run.Top(), 0700));
        const QString claims = run.Top() + "/usb-claims";
        ASSERT_TRUE(zeltest::MakeFolder(claims, mode));
        std::vector<int> held;
        for (const char* file : {".lock", "77"}) {
            const QString path = claims + "/" + file;
            ASSERT_TRUE(zeltest::MakeFile(path, 0666, zeltest::kOtherUser));
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
            held.push_back(fd);
        }
        {
            const zeltest::HangGuard guard("a claim beside the planted files");
            auto claim = UsbDeviceClaim::Take(77);
            EXPECT_TRUE(claim);
            EXPECT_TRUE(UsbDeviceClaim::IsHeld(77));
            EXPECT_EQ(UsbDeviceClaim::CountHeld(), 1u);
        }
        struct stat st {};
        ASSERT_TRUE(zeltest::Look(claims + "/77", &st));
        EXPECT_EQ(st.st_uid, ::getuid());
        for (const int fd : held)
            ::close(fd);
    }
}

// The runtime folder removed while claims are held: they are taken again in the folder
// made anew, but one that another program took there first is let go (never both), its
// holder told through `taken` and the program through the notice.
TEST(UsbShare, ClaimsArePutBackInAFolderMadeAnewUnlessTakenThere)
{
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    int takenCalls = 0;
    auto kept = UsbDeviceClaim::Take(200, [&] { ++takenCalls; });
    auto lost = UsbDeviceClaim::Take(300, [&] { ++takenCalls; });
    ASSERT_TRUE(kept && lost);
    QList<plat::RuntimeFolderNotice> notices;
    plat::SetRuntimeFolderNoticeReport([&](const plat::RuntimeFolderNotice& n) { notices << n; });

    // Another program made the folder again and holds the claim of 300 there.
    ASSERT_TRUE(zeltest::RemakeFolder(run.Top(), {"usb-claims"}));
    const int theirs = zeltest::HoldLockedFile(run.Top() + "/usb-claims/300", true);
    ASSERT_GE(theirs, 0);

    EXPECT_EQ(UsbDeviceClaim::CountHeld(), 2u);   // finds the folder made anew: 200 ours again, 300 theirs
    EXPECT_TRUE(kept->Held());
    EXPECT_FALSE(lost->Held());
    EXPECT_EQ(takenCalls, 1);
    EXPECT_FALSE(UsbDeviceClaim::Take(200));
    ASSERT_EQ(notices.size(), 1);
    ASSERT_EQ(notices[0].taken.size(), 1);
    EXPECT_EQ(notices[0].taken[0].kind, plat::RuntimeFolderTaken::Kind::UsbClaim);
    EXPECT_EQ(notices[0].taken[0].name, QStringLiteral("300"));
    EXPECT_TRUE(plat::RuntimeFolderNoticeMessage(notices[0], false).contains(
        QStringLiteral("– the meter on USB (location 300)")));
    lost.reset();   // let go already: nothing of theirs goes with it
    EXPECT_TRUE(UsbDeviceClaim::IsHeld(300));
    ::close(theirs);
    EXPECT_FALSE(UsbDeviceClaim::IsHeld(300));
    EXPECT_TRUE(UsbDeviceClaim::IsHeld(200));
    plat::SetRuntimeFolderNoticeReport(nullptr);
}
