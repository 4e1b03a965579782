// Named sections and named mutexes within one program (the cross-program cases
// are in MessagesTest.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <thread>

#include "NamedMutex.h"
#include "RuntimeDir.h"
#include "FolderPlants.h"
#include "SharedSection.h"
#include "TestEnv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace plat;

TEST(Section, CreateOpenAndLastCloserRemoves)
{
    const QString name = QStringLiteral("TAVORIX_ZEL_SHARE_DeviceName") + "1234" + "5678";
    auto a = SharedSection::Create(name, 100);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->AlreadyExisted());
    EXPECT_EQ(a->Size(), 100u);
    EXPECT_EQ(a->Name(), name);
    for (size_t i = 0; i < a->Size(); ++i)
        EXPECT_EQ(a->Data()[i], 0);
    std::memcpy(a->Data(), "ZEL-20 12345678", 16);

    // Create on an existing name opens it with its real size.
    auto b = SharedSection::Create(name, 4096);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->AlreadyExisted());
    EXPECT_EQ(b->Size(), 100u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b->Data()), "ZEL-20 12345678");

    auto c = SharedSection::Open(name);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Read(16), QByteArray("ZEL-20 12345678", 16));
    EXPECT_EQ(c->Read(1000).size(), 100);   // never past the real size
    EXPECT_TRUE(SharedSection::Open(name, 100));
    EXPECT_FALSE(SharedSection::Open(name, 101));
    EXPECT_FALSE(SharedSection::Open(name, 0));

    a.reset();
    b.reset();
    EXPECT_TRUE(SharedSection::Exists(name));
    c.reset();
    EXPECT_FALSE(SharedSection::Exists(name));
    EXPECT_FALSE(SharedSection::Open(name));
    EXPECT_FALSE(SharedSection::Open(name, 1));

    // A new section of that name starts zeroed with its own size.
    auto d = SharedSection::Create(name, 10);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->AlreadyExisted());
    EXPECT_EQ(d->Size(), 10u);
    EXPECT_EQ(d->Data()[0], 0);
}

TEST(Section, LivesWhileAnyHolderKeepsIt)
{
    // The receiver keeps the section after the sender closed it: it stays, with its data.
    const QString name = QStringLiteral("TAVORIX_FATDRIVER_SHARE_FatSaveFiles12");
    auto sender = SharedSection::Create(name, 32);
    ASSERT_TRUE(sender);
    std::memcpy(sender->Data(), "measurement file", 17);
    auto receiver = SharedSection::Open(name, 32);
    ASSERT_TRUE(receiver);
    sender.reset();
    EXPECT_TRUE(SharedSection::Exists(name));
    auto again = SharedSection::Create(name, 64);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->AlreadyExisted());
    EXPECT_EQ(again->Size(), 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(again->Data()), "measurement file");
    again.reset();
    receiver.reset();
    EXPECT_FALSE(SharedSection::Exists(name));
    // Created anew after everyone closed: zeroed, of the new size.
    for (int round = 0; round < 3; ++round) {
        auto fresh = SharedSection::Create(name, 32);
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(fresh->AlreadyExisted());
        EXPECT_EQ(fresh->Data()[0], 0);
        fresh->Data()[0] = 1;
    }
}

// A closed section whose file has meanwhile lost its name to a new one (cleared away
// and made again by another program) is not taken back: the new file is the section.
TEST(Section, KeptFileThatLostItsNameIsNotTaken)
{
    const QString name = QStringLiteral("ZELTEST_Replaced");
    auto old = SharedSection::Create(name, 16);
    ASSERT_TRUE(old);
    std::memcpy(old->Data(), "old", 4);
    SharedSection::Open(name).reset();   // this program keeps that file after closing it
    const QByteArray path = plat::RuntimeSubFolder("sections") + "/ZELTEST_Replaced";
    ASSERT_EQ(::unlink(path.constData()), 0);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 4), 4);
    ASSERT_EQ(::ftruncate(fd, 16), 0);
    ASSERT_TRUE(zeltest::HoldAsSection(fd));   // held by its maker
    auto opened = SharedSection::Open(name);
    ASSERT_TRUE(opened);
    EXPECT_STREQ(reinterpret_cast<const char*>(opened->Data()), "new");
    opened.reset();
    auto created = SharedSection::Create(name, 16);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->AlreadyExisted());
    EXPECT_STREQ(reinterpret_cast<const char*>(created->Data()), "new");
    ::close(fd);
}

// A file that nobody holds (closed, or left by a program that died) is no section, however
// many look at it at once: two programs opening it or asking for it at the same instant
// find nothing, and a section made afterwards under its name is new.
TEST(Section, AnUnheldFileIsNoSectionWhoeverLooksAtOnce)
{
    const QString name = QStringLiteral("ZELTEST_Unheld");
    const QByteArray path = plat::RuntimeSubFolder("sections") + "/ZELTEST_Unheld";
    std::atomic<int> found {0};
    for (int trial = 0; trial < 400; ++trial) {
        ::unlink(path.constData());
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, QByteArray(4096, 'x').constData(), 4096), 4096);
        ::close(fd);
        std::atomic<int> ready {0};
        const auto look = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
            if (trial % 2 ? SharedSection::Open(name) != nullptr : SharedSection::Exists(name))
                ++found;
        };
        std::thread other(look);
        look();
        other.join();
    }
    EXPECT_EQ(found.load(), 0);
    const auto made = SharedSection::Create(name, 4096);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->AlreadyExisted());
    EXPECT_EQ(made->Data()[0], 0);
}

TEST(Section, NamesAreTheProgramsOwnTexts)
{
    const QStringList names {
        QStringLiteral("TAVORIX USB FT8U2xx DeviceChange"),
        QStringLiteral("TAVORIX_ZEL_ZIRUVAV_APPLICATIONPARAMETERS"),
        QStringLiteral("Comm32QBMessagePortFree"),
        QStringLiteral(".hidden"),
        QStringLiteral("100% żółć"),
        QString(255, QLatin1Char('n')),
    };
    std::vector<std::unique_ptr<SharedSection>> held;
    for (const QString& n : names) {
        auto s = SharedSection::Create(n, 8);
        ASSERT_TRUE(s) << n.toStdString();
        s->Data()[0] = static_cast<uint8_t>(held.size() + 1);
        held.push_back(std::move(s));
    }
    for (size_t i = 0; i < held.size(); ++i) {
        auto s = SharedSection::Open(names[static_cast<qsizetype>(i)]);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Data()[0], i + 1);
    }
    // Names differ by case.
    EXPECT_FALSE(SharedSection::Open(QStringLiteral("tavorix usb ft8u2xx devicechange")));
}

TEST(Section, BadInputIsRefused)
{
    EXPECT_FALSE(SharedSection::Create(QStringLiteral("zero"), 0));
    EXPECT_FALSE(SharedSection::Create(QString(), 10));
    EXPECT_FALSE(SharedSection::Create(QString(256, QLatin1Char('n')), 10));
    EXPECT_FALSE(SharedSection::Create(QStringLiteral("a/b"), 10));
    EXPECT_FALSE(SharedSection::Create(QStringLiteral("a\\b"), 10));
    EXPECT_FALSE(SharedSection::Create(QString(QStringLiteral("a")) + QChar(0) + "b", 10));
    EXPECT_FALSE(SharedSection::Create(QStringLiteral("huge"), size_t(1) << 40));
    // 255 characters that encode too long for a file name.
    EXPECT_FALSE(SharedSection::Create(QString(255, QChar(0x017C)), 10));
    EXPECT_FALSE(SharedSection::Open(QStringLiteral("missing")));
    EXPECT_FALSE(SharedSection::Open(QStringLiteral("missing"), 1));
    EXPECT_FALSE(SharedSection::Exists(QStringLiteral("missing")));
    EXPECT_FALSE(SharedSection::Open(QString()));
    // A section file left by a crashed program (nobody holds it) does not count.
    const QString dir = TestRootDir() + "/run/tavorix/sections";
    QDir().mkpath(dir);
    QFile left(dir + "/crashed");
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(QByteArray(32, 'x'));
    left.close();
    EXPECT_FALSE(SharedSection::Open(QStringLiteral("crashed")));
    QFile left2(dir + "/crashed2");
    ASSERT_TRUE(left2.open(QIODevice::WriteOnly));
    left2.write(QByteArray(32, 'x'));
    left2.close();
    auto s = SharedSection::Create(QStringLiteral("crashed2"), 4);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->AlreadyExisted());
    EXPECT_EQ(s->Size(), 4u);
    EXPECT_EQ(s->Data()[0], 0);
}

TEST(NamedMutexTest, ExcludesAndTimesOut)
{
    auto a = NamedMutex::Create(QStringLiteral("TAVORIX USB FT8U2xx DeviceChange"));
    auto b = NamedMutex::Create(QStringLiteral("TAVORIX USB FT8U2xx DeviceChange"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(a->Lock(0));
    EXPECT_TRUE(a->IsLocked());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(b->Lock(100));
    EXPECT_GE(t.elapsed(), 100);
    EXPECT_FALSE(b->IsLocked());
    // Released from another thread while b waits without limit.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        a->Unlock();
    });
    EXPECT_TRUE(b->Lock(-1));
    releaser.join();
    EXPECT_FALSE(a->Lock(0));
    b.reset();   // closing releases
    EXPECT_TRUE(a->Lock(0));

    EXPECT_FALSE(NamedMutex::Create(QString()));
    EXPECT_FALSE(NamedMutex::Create(QStringLiteral("a/b")));
    EXPECT_FALSE(NamedMutex::Create(QString(300, QLatin1Char('m'))));
}
