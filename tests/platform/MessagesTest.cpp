// Windows, registered messages and delivery between two real programs.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Messages.h"
#include "NamedMutex.h"
#include "PeerProcess.h"
#include "SharedSection.h"

using namespace plat;
using zeltest::StartPeer;

namespace {

uint32_t Fnv1a(const uint8_t* p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

const QString kClass = QStringLiteral("TPeerTest");
const QString kTitle = QStringLiteral("ZEL peer");

struct Msgs {
    UINT block = RegisterWindowMessage("ZELTEST_Block");
    UINT who = RegisterWindowMessage("ZELTEST_Who");
    UINT echo = RegisterWindowMessage("ZELTEST_Echo");
    UINT callBack = RegisterWindowMessage("ZELTEST_CallBack");
    UINT storm = RegisterWindowMessage("ZELTEST_Storm");
    UINT stormDone = RegisterWindowMessage("ZELTEST_StormDone");
    UINT modal = RegisterWindowMessage("ZELTEST_Modal");
    UINT endModal = RegisterWindowMessage("ZELTEST_EndModal");
    UINT postSeq = RegisterWindowMessage("ZELTEST_PostSeq");
    UINT postCount = RegisterWindowMessage("ZELTEST_PostCount");
    UINT die = RegisterWindowMessage("ZELTEST_Die");
};

} // namespace

TEST(Messages, RegisteredNamesShareNumbersCaseInsensitively)
{
    const UINT a = RegisterWindowMessage("TAVORIX_ZEL_SHARE_ChildCall");
    const UINT b = RegisterWindowMessage("TAVORIX_ZEL_SHARE_FrameRead");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(b, a + 1);   // in the order of registration
    EXPECT_EQ(a, RegisterWindowMessage("tavorix_zel_share_childcall"));
    EXPECT_EQ(RegisteredMessageName(b), QStringLiteral("TAVORIX_ZEL_SHARE_FrameRead"));
    EXPECT_EQ(RegisterWindowMessage("ZEL Ziruvav by TAVORIX"), RegisterWindowMessage("ZEL Ziruvav by TAVORIX"));
    // Refused names.
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);
    EXPECT_EQ(RegisterWindowMessage(QString(256, QLatin1Char('x'))), 0u);
    EXPECT_NE(RegisterWindowMessage(QString(255, QLatin1Char('x'))), 0u);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("two\nlines")), 0u);
}

TEST(Messages, WindowRecordLivesWithTheObject)
{
    HWND h = 0;
    {
        TopWindow w(QStringLiteral("TMainZiruvav"), QStringLiteral("ZEL Ziruvav"));
        ASSERT_TRUE(w.IsValid());
        h = w.Handle();
        EXPECT_NE(h, 0u);
        EXPECT_LE(h, 0x7FFFFFFFu);
        EXPECT_EQ(TopWindow::Main(), &w);
        EXPECT_EQ(FindWindow(QStringLiteral("TMainZiruvav"), QStringLiteral("ZEL Ziruvav")), h);
        EXPECT_EQ(FindWindow(QStringLiteral("tmainziruvav"), QString()), h);
        EXPECT_EQ(FindWindow(QStringLiteral("TMainZiruvav"), QStringLiteral("ZEL Ziruvav  Beta version")), 0u);
        EXPECT_EQ(WindowProcessId(h), ::getpid());
        EXPECT_EQ(WindowClassName(h), QStringLiteral("TMainZiruvav"));
        EXPECT_TRUE(IsWindowEnabled(h));
        w.SetTitle(QStringLiteral("ZEL Ziruvav  wersja Beta"));
        w.SetEnabled(false);
        w.SetVisible(false);
        EXPECT_EQ(WindowTitle(h), QStringLiteral("ZEL Ziruvav  wersja Beta"));
        EXPECT_FALSE(IsWindowEnabled(h));
        EXPECT_FALSE(IsWindowVisible(h));
        EXPECT_TRUE(IsWindow(h));
        EXPECT_EQ(EnumWindows(), QList<HWND> {h});

        TopWindow second(QStringLiteral("TMainForm"), QStringLiteral("ZEL40"));
        EXPECT_NE(second.Handle(), h);
        EXPECT_EQ(TopWindow::Main(), &w);
        EXPECT_EQ(EnumWindows().size(), 2);
        // A window with a widget is the main one rather than a helper window made before it;
        // MakeMain decides.
        QWidget widget;
        TopWindow withWidget(QStringLiteral("TMainForm"), QStringLiteral("RTM6x"), &widget);
        EXPECT_EQ(TopWindow::Main(), &withWidget);
        // Once shown, its record names the window system's window (for owners across programs).
        EXPECT_EQ(NativeWindowId(withWidget.Handle()), 0u);
        widget.show();
        ASSERT_TRUE(WaitUntil([&] { return NativeWindowId(withWidget.Handle()) != 0; }));
        EXPECT_EQ(NativeWindowId(withWidget.Handle()), quint64(widget.internalWinId()));
        EXPECT_EQ(NativeWindowId(h), 0u);
        second.MakeMain();
        EXPECT_EQ(TopWindow::Main(), &second);
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(TopWindow::Main(), nullptr);
    EXPECT_TRUE(QDir(TestRootDir() + "/run/tavorix/windows").entryList(QDir::Files).isEmpty());
}

// Every change of a window writes its record anew in the record's place: a reader that
// comes meanwhile (here one that reads all the time, and at least twice around each
// change) finds the window all the while.
TEST(Messages, AWindowIsFoundWhileItsRecordIsWrittenAnew)
{
    TopWindow w(QStringLiteral("TMainForm"), QStringLiteral("ZEL40"));
    ASSERT_TRUE(w.IsValid());
    const HWND h = w.Handle();
    std::atomic<bool> done {false};
    std::atomic<int> reads {0}, misses {0};
    std::thread reader([&] {
        while (!done) {
            if (!IsWindow(h))
                ++misses;
            ++reads;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        const int before = reads;
        w.SetTitle(i % 2 ? QStringLiteral("ZEL40") : QStringLiteral("ZEL40 COM8"));
        while (reads - before < 2) {
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0) << "of " << reads.load() << " reads";
}

TEST(Messages, SendAndPostWithinOneProgram)
{
    TopWindow w(QStringLiteral("TLocal"), QStringLiteral("local"));
    QList<Message> got;
    w.SetHandler([&](const Message& m) {
        got.append(m);
        return static_cast<LRESULT>(m.wParam * 3);
    });
    EXPECT_EQ(SendMessage(w.Handle(), WM_USER + 1, 7, -5), 21);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].senderWindow, w.Handle());
    EXPECT_EQ(got[0].lParam, -5);
    EXPECT_FALSE(got[0].posted);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(PostMessage(w.Handle(), WM_USER + 2, i, 0));
    EXPECT_EQ(got.size(), 1);   // posted messages wait for the event loop
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 6; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(got[1 + i].posted);
        EXPECT_EQ(got[1 + i].wParam, WPARAM(i));
    }
    // No window there: nothing sent.
    EXPECT_EQ(SendMessage(0, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(12345, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(12345, WM_USER, 0, 0));
    LRESULT r = 99;
    EXPECT_FALSE(SendMessageTimeout(12345, WM_USER, 0, 0, 100, &r));
    EXPECT_EQ(r, 0);
}

TEST(Messages, WorkerThreadsHandOverToTheMainThread)
{
    TopWindow w(QStringLiteral("TLocal"), QStringLiteral("local"));
    QList<WPARAM> got;
    bool allOnMain = true;
    w.SetHandler([&](const Message& m) {
        allOnMain = allOnMain && QThread::currentThread() == qApp->thread();
        if (m.posted)
            got.append(m.wParam);
        return static_cast<LRESULT>(m.wParam + 100);
    });
    LRESULT sent = 0;
    std::atomic<bool> done {false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            PostMessage(w.Handle(), WM_USER, i, 0);
        sent = SendMessage(w.Handle(), WM_USER, 5, 0);
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done && got.size() == 200; }));
    worker.join();
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(sent, 105);
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], WPARAM(i));
}

// The block protocol end to end: find the receiver by class and title, put the
// block into a section named by the message and both handles, send its size and
// our handle, the receiver copies it and answers, then the section is closed.
TEST(Messages, BlockThroughSectionAndSynchronousSend)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    EXPECT_EQ(WindowProcessId(to), peer->Pid());

    TopWindow me(QStringLiteral("TSender"), QStringLiteral("sender"));
    const QString name = QStringLiteral("ZELTEST_Block") + QString::number(me.Handle()) + QString::number(to);
    for (size_t size : {size_t(1), size_t(2048), size_t(70000)}) {
        auto section = SharedSection::Create(name, size);
        ASSERT_TRUE(section);
        EXPECT_FALSE(section->AlreadyExisted());
        for (size_t i = 0; i < size; ++i)
            section->Data()[i] = static_cast<uint8_t>(i * 7 + size);
        const LRESULT r = SendMessage(to, m.block, size, me.Handle());
        EXPECT_EQ(r, static_cast<LRESULT>(Fnv1a(section->Data(), size))) << size;
        // A size beyond the section is refused by the receiver, not read.
        EXPECT_EQ(SendMessage(to, m.block, size + 1, me.Handle()), -2);
        EXPECT_EQ(SendMessage(to, m.block, 0, me.Handle()), -1);
        section.reset();
        EXPECT_FALSE(SharedSection::Exists(name));
    }
    // The section is gone: the receiver finds nothing.
    EXPECT_EQ(SendMessage(to, m.block, 16, me.Handle()), -2);
}

TEST(Messages, ProgramEndLeavesNoSectionFile)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    TopWindow me(QStringLiteral("TSender"), QStringLiteral("sender"));
    const QString name = QStringLiteral("ZELTEST_Block") + QString::number(me.Handle()) + QString::number(to);
    {
        auto section = SharedSection::Create(name, 8);
        ASSERT_TRUE(section);
        ASSERT_NE(SendMessage(to, m.block, 8, me.Handle()), -2);
    }
    EXPECT_FALSE(SharedSection::Exists(name));
    EXPECT_EQ(SendMessage(to, RegisterWindowMessage("ZELTEST_Quit"), 0, 0), 1);
    ASSERT_TRUE(peer->Process().waitForFinished(20000));
    EXPECT_EQ(peer->Process().exitCode(), 0);
    EXPECT_TRUE(QDir(TestRootDir() + "/run/tavorix/sections").entryList(QDir::Files).isEmpty());
}

// A tool of its own speaks the documented format: read the record, connect to the
// socket it names, write a send frame with the message's name after it, read the reply.
// The number in the frame is the tool's own (here the peer's number of another name).
TEST(Messages, WireFormatAsDocumented)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    QFile rec(TestRootDir() + "/run/tavorix/windows/" + QString::number(to));
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(rec.readAll()).object();
    EXPECT_EQ(o.value("handle").toInteger(), to);
    EXPECT_EQ(o.value("pid").toInteger(), peer->Pid());
    EXPECT_EQ(o.value("class").toString(), kClass);
    EXPECT_EQ(o.value("title").toString(), kTitle);
    EXPECT_TRUE(o.value("enabled").toBool());
    // The anchor: the peer's descriptor of a file it holds locked, and that file's inode.
    const QStringList anchor = o.value("anchor").toString().split(':');
    ASSERT_EQ(anchor.size(), 2);
    const int held = ::open(QStringLiteral("/proc/%1/fd/%2").arg(peer->Pid()).arg(anchor[0]).toLocal8Bit().constData(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(held, 0);
    struct stat st {};
    EXPECT_TRUE(::fstat(held, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == anchor[1].toULongLong());
    EXPECT_NE(::flock(held, LOCK_SH | LOCK_NB), 0);
    ::close(held);
    const QByteArray path = o.value("socket").toString().toLocal8Bit();

    const auto connectTo = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), path.size());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    const auto get = [](const unsigned char* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        return v;
    };
    // A send (a post: id 0): `name` after the 48 bytes, its length in field 28, `pad`
    // bytes beyond it.
    const auto request = [](uint64_t id, uint32_t msg, HWND target, const QByteArray& name, uint32_t nameLength,
                            int pad = 0, uint64_t w = 1233) {
        QByteArray f(48, '\0');
        const auto put = [&](int at, uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                f[at + i] = char(v >> (8 * i));
        };
        put(0, uint64_t(48 + name.size() + pad), 4);
        put(4, id ? 1 : 2, 4);   // send, post
        put(8, id, 8);
        put(16, msg, 4);
        put(20, target, 4);
        put(28, nameLength, 4);
        put(32, w, 8);   // WParam
        return f + name + QByteArray(pad, '\0');
    };
    const int fd = connectTo();
    unsigned char reply[48] = {};
    const auto ask = [&](const QByteArray& frame) {
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            return false;
        size_t got = 0;
        while (got < 48) {
            const ssize_t n = ::read(fd, reply + got, 48 - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    };
    // 0xC000 is the peer's number of ZELTEST_Block, the first name it registers.
    ASSERT_TRUE(ask(request(77, 0xC000, to, "ZELTEST_Echo", 12)));
    EXPECT_EQ(get(reply + 0, 4), 48u);
    EXPECT_EQ(get(reply + 4, 4), 3u);   // reply
    EXPECT_EQ(get(reply + 8, 8), 77u);
    EXPECT_EQ(get(reply + 28, 4), 0u);  // handled
    EXPECT_EQ(get(reply + 40, 8), 1234u);
    // The name in any case, with bytes beyond it in the frame.
    ASSERT_TRUE(ask(request(78, 0xFEDC, to, "zeltest_ECHO", 12, 20)));
    EXPECT_EQ(get(reply + 8, 8), 78u);
    EXPECT_EQ(get(reply + 40, 8), 1234u);
    // Without its name, or with one the peer has not registered, it is not handled: the
    // reply says handled with 0, and ZELTEST_Block's handler (-1 for this) does not run.
    for (const QByteArray& name : {QByteArray(), QByteArray("ZELTEST_Nobody")}) {
        ASSERT_TRUE(ask(request(79, 0xC000, to, name, uint32_t(name.size()))));
        EXPECT_EQ(get(reply + 8, 8), 79u);
        EXPECT_EQ(get(reply + 28, 4), 0u);
        EXPECT_EQ(get(reply + 40, 8), 0u);
    }
    // Posts of all the peer's first numbers without their names, and with a name it has
    // not, are dropped: only the one with its name counts (ZELTEST_PostSeq counts those
    // with WParam in order from 0).
    QByteArray posts;
    for (uint32_t n = 0xC000; n < 0xC040; ++n)
        posts += request(0, n, to, {}, 0, 0, 0) + request(0, n, to, "ZELTEST_Nobody", 14, 0, 0);
    posts += request(0, 0xC000, to, "ZELTEST_PostSeq", 15, 0, 0);
    ASSERT_EQ(::write(fd, posts.constData(), size_t(posts.size())), posts.size());
    // A target that is not the receiver's window: status 1.
    ASSERT_TRUE(ask(request(80, 0xC000, to + 1, "ZELTEST_Echo", 12)));
    EXPECT_EQ(get(reply + 8, 8), 80u);
    EXPECT_EQ(get(reply + 28, 4), 1u);
    // Nonsense ends the connection, not the receiver: a name longer than its frame, a
    // frame length below 48.
    ASSERT_EQ(::write(fd, request(81, 0xC000, to, "ZELTEST_Echo", 13).constData(), 60), 60);
    EXPECT_EQ(::read(fd, reply, 48), 0);
    ::close(fd);
    const int again = connectTo();
    QByteArray shortFrame = request(82, 0xC000, to, {}, 0);
    shortFrame[0] = 7;
    ASSERT_EQ(::write(again, shortFrame.constData(), 48), 48);
    EXPECT_EQ(::read(again, reply, 48), 0);
    ::close(again);
    EXPECT_EQ(SendMessage(to, m.echo, 1, 0), 2);
    EXPECT_TRUE(WaitUntil([&] { return SendMessage(to, m.postCount, 0, 0) != 0; }));
    EXPECT_EQ(SendMessage(to, m.postCount, 0, 0), 1);
}

TEST(Messages, ReceiverSeesTheTrueSender)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    auto other = StartPeer(QStringLiteral("TOther"), QStringLiteral("other"));
    const HWND to = peer->WaitWindow(kClass, kTitle);
    const HWND foreign = other->WaitWindow(QStringLiteral("TOther"), QStringLiteral("other"));
    ASSERT_NE(to, 0u);
    ASSERT_NE(foreign, 0u);

    TopWindow me(QStringLiteral("TSender"), QStringLiteral("sender"));
    TopWindow mySecond(QStringLiteral("TSender"), QStringLiteral("second"));
    EXPECT_EQ(SendMessage(to, m.who, 0, 0), me.Handle());                          // main window by default
    EXPECT_EQ(SendMessage(to, m.who, 0, 0, -1, mySecond.Handle()), mySecond.Handle());
    EXPECT_EQ(SendMessage(to, m.who, 1, 0), ::getpid());
    EXPECT_EQ(SendMessage(to, m.who, 0, 0, -1, foreign), 0);   // not ours: not passed on
    // The block protocol refuses a block whose LParam names a window that did not send it.
    const QString name = QStringLiteral("ZELTEST_Block") + QString::number(foreign) + QString::number(to);
    auto section = SharedSection::Create(name, 8);
    ASSERT_TRUE(section);
    EXPECT_EQ(SendMessage(to, m.block, 8, foreign, -1, foreign), -1);
}

TEST(Messages, NestedAndCrossingSendsDoNotDeadlock)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    TopWindow me(QStringLiteral("TSender"), QStringLiteral("sender"));
    int stormDone = -1;
    QList<UINT> wrong;
    me.SetHandler([&](const Message& msg) -> LRESULT {
        if (msg.msg == m.echo)
            return static_cast<LRESULT>(msg.wParam) + 1;
        if (msg.msg == m.stormDone)
            stormDone = static_cast<int>(msg.wParam);
        else
            wrong << msg.msg;
        return 0;
    });
    // The receiver's handler sends back to us while our send waits.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(SendMessage(to, m.callBack, i, 0), 2 * (i + 1));

    // Both programs send to each other at the same time, many times, while a thread of
    // this program registers new names all the while: every message is taken for the name
    // it was sent as, on both sides.
    const int count = 2000;
    ASSERT_EQ(SendMessage(to, m.storm, count, 0), 1);
    std::atomic<bool> stop {false};
    std::atomic<int> registered {0};
    std::thread registrar([&] {
        for (int i = 0; !stop && RegisterWindowMessage(QStringLiteral("ZELTEST_Meanwhile%1").arg(i)) != 0; ++i) {
            ++registered;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    int good = 0;
    for (int i = 0; i < count; ++i)
        if (const LRESULT r = SendMessage(to, m.echo, i, 0, 10000); r == i + 1)
            ++good;
        else
            ADD_FAILURE() << "send " << i << " gave " << r;
    EXPECT_EQ(good, count);
    EXPECT_TRUE(WaitUntil([&] { return stormDone >= 0; }, 20000));
    const int during = registered;
    stop = true;
    registrar.join();
    EXPECT_EQ(stormDone, count);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " messages taken for other names";
    EXPECT_GT(during, 100);
}

// A thread of this program registers names, in another order than the other program and
// with names between, while its main thread takes messages of them from that program: a
// message is not handled before its name is registered here, and from then on it is
// taken for its own name, never for another.
TEST(Messages, NamesRegisteredMeanwhileAreNeverTakenForOthers)
{
    constexpr int kNames = 40;
    QStringList names;
    for (int i = 0; i < kNames; ++i)
        names << QStringLiteral("ZELTEST_Race%1").arg(i);
    const UINT tell = RegisterWindowMessage(QStringLiteral("ZELTEST_Tell"));
    auto peer = StartPeer(kClass, kTitle, {QStringLiteral("--names"), names.join(QLatin1Char(','))});
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    TopWindow me(QStringLiteral("TSender"), QStringLiteral("sender"));
    // The answer to a message of ZELTEST_Race<i> is 100 + i, by the name of its number here.
    me.SetHandler([](const Message& msg) -> LRESULT {
        const QString name = RegisteredMessageName(msg.msg);
        return name.startsWith(QLatin1String("ZELTEST_Race")) ? 100 + name.mid(12).toInt() : -1;
    });
    std::atomic<int> done {0};
    std::thread registrar([&] {
        for (int i = kNames - 1; i >= 0; --i) {
            RegisterWindowMessage(QStringLiteral("ZELTEST_Between%1").arg(i));
            RegisterWindowMessage(names[i]);
            done = kNames - i;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int misrouted = 0;
    int handled = 0;
    for (int round = 0; round < 200 && (round < 20 || done < kNames); ++round)
        for (int i = 0; i < kNames; ++i) {
            const LRESULT r = SendMessage(to, tell, WPARAM(i), 0, 10000, me.Handle());
            if (r == 100 + i)
                ++handled;
            else if (r != 0)
                ++misrouted;
        }
    registrar.join();
    EXPECT_EQ(misrouted, 0);
    EXPECT_GT(handled, 0);
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(SendMessage(to, tell, WPARAM(i), 0, 10000, me.Handle()), 100 + i) << i;
}

TEST(Messages, PostedMessagesArriveInOrder)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(PostMessage(to, m.postSeq, i, 0));
    LRESULT seen = 0;
    EXPECT_TRUE(WaitUntil([&] {
        seen = SendMessage(to, m.postCount, 0, 0);
        return seen == count || seen < 0;
    }, 10000));
    EXPECT_EQ(seen, count);
    // Broadcast reaches every window, ours too.
    TopWindow me(QStringLiteral("TSender"), QStringLiteral("sender"));
    int mine = 0;
    me.SetHandler([&](const Message& msg) -> LRESULT {
        if (msg.msg == m.postSeq && msg.posted)
            ++mine;
        return 0;
    });
    BroadcastMessage(m.postSeq, count, 0);
    EXPECT_TRUE(WaitUntil([&] { return mine == 1 && SendMessage(to, m.postCount, 0, 0) == count + 1; }));
    EXPECT_EQ(BroadcastSend(m.postCount, 0, 0, 20000), 2);
}

TEST(Messages, ModalDialogDisablesTheMainWindow)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle, {QStringLiteral("--widget")});
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(to); }));
    EXPECT_TRUE(IsWindowEnabled(to));
    ASSERT_EQ(SendMessage(to, m.modal, 0, 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(to); }));
    // The modal loop still answers sends.
    EXPECT_EQ(SendMessage(to, m.echo, 41, 0), 42);
    ASSERT_EQ(SendMessage(to, m.endModal, 0, 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(to); }));
    // The record follows the widget's caption.
    ASSERT_EQ(SendMessage(to, RegisterWindowMessage("ZELTEST_Retitle"), 0, 0), 1);
    EXPECT_EQ(FindWindow(kClass, QStringLiteral("ZEL Ziruvav  wersja Beta")), to);
    EXPECT_EQ(FindWindow(kClass, kTitle), 0u);
}

TEST(Messages, ForegroundRequestRestoresAndActivates)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle, {QStringLiteral("--widget")});
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    const UINT state = RegisterWindowMessage("ZELTEST_WindowState");
    ASSERT_EQ(SendMessage(to, RegisterWindowMessage("ZELTEST_Minimize"), 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return (SendMessage(to, state, 0, 0) & 1) != 0; }));
    EXPECT_TRUE(SetForegroundWindow(to));
    EXPECT_TRUE(WaitUntil([&] { return SendMessage(to, state, 0, 0) == 2; }));
    EXPECT_FALSE(SetForegroundWindow(0));
    EXPECT_FALSE(SetForegroundWindow(12345));
}

TEST(Messages, KilledReceiverLeavesNothingInTheWay)
{
    Msgs m;
    const QString section = QStringLiteral("TAVORIX USB FT8U2xx DeviceChange");
    const QString mutex = QStringLiteral("TAVORIX USB FT8U2xx DeviceMeterName");
    auto peer = StartPeer(kClass, kTitle, {QStringLiteral("--hold"), section, mutex});
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    EXPECT_EQ(SendMessage(to, m.echo, 1, 0), 2);   // a connection is open
    {
        auto s = SharedSection::Open(section);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Size(), 64u);
        EXPECT_EQ(s->Data()[63], 0x5A);
    }
    auto mine = NamedMutex::Create(mutex);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine->Lock(0));

    const pid_t pid = static_cast<pid_t>(peer->Pid());
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(peer->Process().waitForFinished(20000));
    EXPECT_FALSE(IsWindow(to));
    EXPECT_EQ(FindWindow(kClass, kTitle), 0u);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(SendMessage(to, m.echo, 1, 0), 0);
    EXPECT_FALSE(PostMessage(to, m.echo, 1, 0));
    EXPECT_LT(t.elapsed(), 5000);   // at once, not after a time-out
    EXPECT_TRUE(mine->Lock(0));
    mine->Unlock();
    auto fresh = SharedSection::Create(section, 16);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->AlreadyExisted());
    EXPECT_EQ(fresh->Size(), 16u);
    EXPECT_EQ(fresh->Data()[0], 0);
    fresh.reset();

    // A new program takes the same names.
    auto again = StartPeer(kClass, kTitle, {QStringLiteral("--hold"), section, mutex});
    const HWND h2 = again->WaitWindow(kClass, kTitle);
    ASSERT_NE(h2, 0u);
    EXPECT_EQ(SendMessage(h2, m.echo, 5, 0), 6);
    EXPECT_TRUE(SharedSection::Exists(section));
}

TEST(Messages, ReceiverDyingDuringTheCallEndsTheSend)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle);
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    QElapsedTimer t;
    t.start();
    LRESULT r = 7;
    EXPECT_FALSE(SendMessageTimeout(to, m.die, 0, 0, -1, &r));
    EXPECT_EQ(r, 0);
    EXPECT_LT(t.elapsed(), 20000);   // the send has no time-out: only the end of the receiver ends it
    ASSERT_TRUE(peer->Process().waitForFinished(20000));
    EXPECT_FALSE(IsWindow(to));
}

TEST(Messages, SendTimesOutOnABusyReceiver)
{
    Msgs m;
    auto peer = StartPeer(kClass, kTitle, {QStringLiteral("--widget")});
    const HWND to = peer->WaitWindow(kClass, kTitle);
    ASSERT_NE(to, 0u);
    ::kill(static_cast<pid_t>(peer->Pid()), SIGSTOP);
    QElapsedTimer t;
    t.start();
    LRESULT r = 0;
    EXPECT_FALSE(SendMessageTimeout(to, m.echo, 1, 0, 200, &r));
    EXPECT_GE(t.elapsed(), 200);     // never before its time
    EXPECT_LT(t.elapsed(), 20000);   // the stopped receiver never answers
    ::kill(static_cast<pid_t>(peer->Pid()), SIGCONT);
    // The late answer to the timed-out call does not confuse the next one.
    EXPECT_EQ(SendMessage(to, m.echo, 10, 0, 20000), 11);
}
