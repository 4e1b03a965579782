// The serial port component over a fake port: port list, choosing ports, line
// settings, the send queue, the response clock and line errors.
#include "Comm32QB.h"
#include "FakeSerialPort.h"
#include "FrameStreams.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace meterlink;
using Bytes = std::vector<uint8_t>;

namespace {

class Comm32QBFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports = {"COM3", "COM10", "COM4"};
        TComm32QB::SetPortListSource([this] { return ports; });
        TComm32QB::SetWarningSink([this](const QString& text) { warnings.append(text); });
        plat::SetSerialPortOpener([this](const QString& path, plat::SerialOpenError* err) -> std::unique_ptr<plat::SerialPort> {
            auto& l = lines[path.toUpper()];
            if (!l || !ports.contains(path, Qt::CaseInsensitive)) {
                *err = plat::SerialOpenError::NotFound;
                return nullptr;
            }
            if (l->open) {
                *err = plat::SerialOpenError::AccessDenied;
                return nullptr;
            }
            l->open = true;
            ++l->opens;
            *err = plat::SerialOpenError::None;
            return std::make_unique<FakePort>(l);
        });
        for (const char* n : {"COM3", "COM4", "COM10"})
            lines[n] = std::make_shared<FakeLine>();
    }
    void TearDown() override
    {
        TComm32QB::SetPortListSource({});
        TComm32QB::SetWarningSink({});
        plat::SetSerialPortOpener({});
    }
    // A component on COM4 that records its statuses and received blocks.
    std::unique_ptr<TComm32QB> Make(int lang = 1)
    {
        auto c = std::make_unique<TComm32QB>(nullptr, lang);
        c->SetOnCOMStatus([this](TComm32QB*, int code, const QString& txt) {
            statuses.push_back(code);
            texts.append(txt);
        });
        c->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) { received.emplace_back(b, b + n); });
        return c;
    }
    int Count(int code) const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), code)); }

    QStringList ports;
    std::map<QString, std::shared_ptr<FakeLine>> lines;
    QStringList warnings;
    std::vector<int> statuses;
    QStringList texts;
    std::vector<Bytes> received;
};

} // namespace

TEST(PortLink, StatusTextsAndTransferTimes)
{
    EXPECT_EQ(PortStatusText(0, 0), QString::fromUtf8("Połączony"));
    EXPECT_EQ(PortStatusText(6, 1), "Access denied");
    EXPECT_EQ(PortStatusText(9, 0), QString::fromUtf8("Błąd portu COM"));
    EXPECT_EQ(PortStatusText(9, 1, true), "Port USB error");
    EXPECT_EQ(PortStatusText(10, 1), QString());

    EXPECT_EQ(BytesPerSecond(br009600, dbEight, pbNone, sbOne), 960);
    EXPECT_EQ(TransferTimeMs(br009600, dbEight, pbNone, sbOne, 64), 67);
    EXPECT_EQ(BytesPerSecond(br115200, dbEight, pbNone, sbOne), 11520);
    EXPECT_EQ(TransferTimeMs(br115200, dbEight, pbNone, sbOne, 64), 6);
    EXPECT_EQ(TransferTimeMs(br115200, dbEight, pbNone, sbOne, 1034), 90);
    EXPECT_EQ(UsbTransferTimeMs(11520, 1034), 89);
    // fewer data bits count as a fraction of a byte; parity and 1.5 stop bits add time
    EXPECT_EQ(BytesPerSecond(br009600, dbSeven, pbEven, sbOne), 840);
    EXPECT_EQ(BytesPerSecond(br009600, dbEight, pbNone, sbOnePointFive), 914);
    EXPECT_EQ(BytesInTimeOfPort(nullptr, 50), 48);
}

TEST_F(Comm32QBFake, PortListIsSortedWithTheNoneEntry)
{
    auto c = Make(1);
    EXPECT_EQ(c->PortNames(), QStringList({"none", "COM3", "COM4", "COM10"}));
    EXPECT_EQ(c->COMPort(), "none");
    int changes = 0;
    c->SetOnPortListChange([&](TComm32QB*) { ++changes; });
    c->SetLanguage(0);
    EXPECT_EQ(c->PortNames().first(), QString::fromUtf8("żaden"));
    EXPECT_EQ(c->COMPort(), QString::fromUtf8("żaden"));
    EXPECT_EQ(changes, 1);
    QStringList list;
    GetSerialPortList(list, 1);
    EXPECT_EQ(list, QStringList({"COM3", "COM4", "COM10"}));
    EXPECT_TRUE(IsNoPortName(QString::fromUtf8("ŻADEN")));
    EXPECT_TRUE(IsNoPortName("None"));
    EXPECT_TRUE(IsNoPortName(""));
    EXPECT_FALSE(IsNoPortName("0"));
}

TEST_F(Comm32QBFake, ChoosingPorts)
{
    auto c = Make();
    struct Row {
        const char* name;
        QString comPort;
        int index;
        bool open;
        int status;
    } rows[] = {
        {"COM7", "COM7", 0, false, psPortNotFound},
        {"com4", "COM4", 2, true, psConnected},
        {"NONE", "none", 0, false, psDisconnected},
        {"COM10", "COM10", 3, true, psConnected},
        {"0", "none", 0, false, psDisconnected},
        {"\xc5\xbc" "aden", "none", 0, false, psDisconnected},
    };
    for (const Row& r : rows) {
        c->SetCOMPort(QString::fromUtf8(r.name));
        EXPECT_EQ(c->COMPort(), r.comPort) << r.name;
        EXPECT_EQ(c->PortIndex(), r.index) << r.name;
        EXPECT_EQ(c->PortHandle() != nullptr, r.open) << r.name;
        EXPECT_EQ(c->Status(), r.status) << r.name;
    }
    // Choosing the chosen port again does not reopen it.
    c->SetCOMPort("COM3");
    c->SetCOMPort("COM3");
    EXPECT_EQ(lines["COM3"]->opens, 1);
    EXPECT_EQ(texts.last(), "Connected");
    c->SetCOMPortNumber(0); // the USB link is taken instead
    EXPECT_EQ(c->COMPort(), "none");
    EXPECT_EQ(c->PortHandle(), nullptr);
    EXPECT_EQ(c->Status(), psDisconnected);
}

TEST_F(Comm32QBFake, VanishedAndArrivingPorts)
{
    auto c = Make();
    int listChanges = 0;
    c->SetOnPortListChange([&](TComm32QB*) { ++listChanges; });
    c->SetCOMPort("COM4");
    ASSERT_NE(c->PortHandle(), nullptr);
    ports = QStringList{"COM3", "COM10", "COM12"};        // COM4 pulled, COM12 plugged in
    ASSERT_TRUE(WaitUntil([&] { return listChanges > 0; }));  // noticed while running
    EXPECT_EQ(c->PortNames(), QStringList({"none", "COM3", "COM10", "COM12"}));
    EXPECT_EQ(c->Status(), psPortNotFound);
    EXPECT_EQ(c->PortHandle(), nullptr);
    EXPECT_EQ(c->COMPort(), "COM4");
    ports.append("COM4");
    ASSERT_TRUE(WaitUntil([&] { return listChanges > 1; }));
    EXPECT_EQ(c->PortIndex(), 2);                            // none, COM3, COM4, COM10, COM12
    EXPECT_EQ(c->PortHandle(), nullptr);                     // the name stayed: no reopen
}

TEST_F(Comm32QBFake, DuplicatedPortIsWarnedOncePerRun)
{
    ports = QStringList{"COM1", "COM2", "com1"};
    auto c = Make(1);
    c->SetCOMPort("COM1");
    c->SetCOMPort("COM2");
    c->SetCOMPort("COM1");
    c->DevicesChanged();
    ASSERT_TRUE(WaitUntil([&] { return !warnings.empty(); }));
    RunEventsFor(100);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "WARNING\r\nThere are two COM1 serial ports in the system.\r\nProgram may work incorrectly.");
}

TEST_F(Comm32QBFake, LineSettingsReachThePort)
{
    auto c = Make();
    c->SetCOMPort("COM3");
    auto& l = *lines["COM3"];
    c->Configure(std::nullopt, br014400, sbTwo, dbSeven, pbMark);
    EXPECT_EQ(l.line.baudRate, 14400u);
    EXPECT_EQ(l.line.dataBits, 7);
    EXPECT_EQ(l.line.parity, plat::SerialParity::Mark);
    EXPECT_EQ(l.line.stopBits, plat::SerialStopBits::Two);
    EXPECT_EQ(c->TimeOut(), TransferTimeMs(br014400, dbSeven, pbMark, sbTwo, 64));
    const int opens = l.opens;
    c->SetBaudRate(br014400);              // same value while open: nothing
    EXPECT_EQ(l.opens, opens);
    c->SetFlowRTS_CTS(true);
    EXPECT_TRUE(l.line.ctsOutFlow);
    EXPECT_EQ(l.line.rtsControl, 2);
    c->SetFlowRTS_CTS(false);
    c->SetDTRCtrlEnable(true);
    c->SetDTRCtrlHandshake(true);
    EXPECT_EQ(l.line.dtrControl, 3);
    c->SetRTSState(true);
    EXPECT_TRUE(l.rts);
    c->SetDTRState(false);
    EXPECT_FALSE(l.dtr);
    c->SetDataBits(dbFour);                // the device takes no 4-bit characters
    EXPECT_EQ(c->Status(), psPortError);
    EXPECT_EQ(c->PortHandle(), nullptr);
    c->SetTimeOut(0);
    EXPECT_EQ(c->TimeOut(), 1);
    // On a closed port with a real port chosen, a line setting opens it.
    c->SetDataBits(dbEight);
    EXPECT_NE(c->PortHandle(), nullptr);
}

TEST_F(Comm32QBFake, SendQueueWithoutQueuing)
{
    auto c = Make();
    c->SetTimeOut(150);
    EXPECT_FALSE(c->Write(Bytes{1}.data(), 1)); // closed link
    c->SetCOMPort("COM4");
    EXPECT_EQ(c->SendQueueSize(), 0);
    auto& l = *lines["COM4"];
    const Bytes a{0x68, 1}, b{0x68, 2}, x{0x68, 3};
    EXPECT_TRUE(c->Write(a.data(), 2));
    EXPECT_TRUE(c->Write(b.data(), 2));
    EXPECT_FALSE(c->Write(x.data(), 2));
    ASSERT_TRUE(WaitUntil([&] { return l.Written().size() >= 2; }));
    EXPECT_EQ(l.Written(), a);
    ASSERT_TRUE(WaitUntil([&] { return l.Written().size() >= 4; }));
    EXPECT_EQ(l.Written(), (Bytes{0x68, 1, 0x68, 2}));
    RunEventsFor(400);
    EXPECT_EQ(l.Written().size(), 4u);
}

TEST_F(Comm32QBFake, SendQueueLimit)
{
    auto c = Make();
    c->SetCOMPort("COM4");
    c->QueueEnabled = true;
    c->QueueLimit = 10;
    c->SetTimeOut(60000);
    const Bytes f{0x68, 6, 0, 1, 2, 0x16};
    int accepted = 0;
    for (int i = 0; i < 12; ++i)
        accepted += c->Write(f.data(), 6) ? 1 : 0;
    EXPECT_EQ(c->SendQueueSize(), 10);   // the first went out at once
    EXPECT_EQ(accepted, 11);
    c->Close();
    EXPECT_EQ(c->SendQueueSize(), 0);
}

// An entry that waits for TimeOut to pass since the last send goes out then, not at the
// queue timer's next tick (here 2133 ms: the time of 64 bytes at 300 baud).
TEST_F(Comm32QBFake, QueuedEntryGoesAsSoonAsTimeOutHasPassed)
{
    auto c = Make();
    c->SetCOMPort("COM4");
    c->Configure(std::nullopt, br000300, sbOne, dbEight, pbNone);
    c->QueueEnabled = true;
    c->QueueLimit = 10;
    c->SetTimeOut(40);
    auto& l = *lines["COM4"];
    const Bytes a{0x68, 1}, b{0x68, 2};
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(c->Write(a.data(), 2));
    ASSERT_TRUE(c->Write(b.data(), 2));
    ASSERT_TRUE(WaitUntil([&] { return l.Written().size() >= 4; }, 1500));
    EXPECT_GE(t.elapsed(), 40);
    EXPECT_EQ(l.Written(), (Bytes{0x68, 1, 0x68, 2}));
}

TEST_F(Comm32QBFake, ResponseClock)
{
    auto c = Make();
    c->FixedRespTime = 300;
    int timeOvers = 0;
    c->SetOnRespTimeOver([&](TComm32QB*) { ++timeOvers; });
    c->SetSoundOnError(true);
    c->SetCOMPort("COM4");
    const Bytes f{0x68, 6, 0, 1, 2, 0x16};

    // No reply: status 2 once, and not again until the next send.
    ASSERT_TRUE(c->Write(f.data(), 6));
    ASSERT_TRUE(WaitUntil([&] { return timeOvers == 1; }));
    EXPECT_EQ(Count(psCommunicationLost), 1);
    EXPECT_FALSE(c->AwaitingResponse);
    RunEventsFor(500);
    EXPECT_EQ(Count(psCommunicationLost), 1);

    // A reply byte before the deadline: no status 2, even with AwaitingResponse left set
    // (a deadline the reader thread's hand-over cannot miss even on a busy machine).
    RunEventsFor(100);
    c->FixedRespTime = 1000;
    ASSERT_TRUE(c->Write(f.data(), 6));
    lines["COM4"]->Receive({0x68});
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    RunEventsFor(1500);
    EXPECT_EQ(Count(psCommunicationLost), 1);
    EXPECT_TRUE(c->AwaitingResponse);
    EXPECT_EQ(timeOvers, 1);

    // WaitToResponse off: no status 2, but the event still comes.
    c->SetWaitToResponse(false);
    ASSERT_TRUE(c->Write(f.data(), 6));
    ASSERT_TRUE(WaitUntil([&] { return timeOvers == 2; }));
    EXPECT_EQ(Count(psCommunicationLost), 1);
}

TEST_F(Comm32QBFake, FlowControlGateHoldsTheEntry)
{
    auto c = Make();
    c->FixedRespTime = 200;
    c->SetFlowRTS_CTS(true);
    c->SetCOMPort("COM4");
    auto& l = *lines["COM4"];
    {
        std::lock_guard<std::mutex> g(l.m);
        l.cts = false;
    }
    const Bytes f{0x68, 6, 0, 1, 2, 0x16};
    EXPECT_TRUE(c->Write(f.data(), 6));
    ASSERT_TRUE(WaitUntil([&] { return Count(psCommunicationLost) == 1; }));
    EXPECT_TRUE(l.Written().empty());
    EXPECT_EQ(c->SendQueueSize(), 1);
    {
        std::lock_guard<std::mutex> g(l.m);
        l.cts = true;
    }
    ASSERT_TRUE(WaitUntil([&] { return l.Written().size() == 6; }));
}

TEST_F(Comm32QBFake, LineErrorDropsTheBytesOfThatMoment)
{
    auto c = Make();
    c->SetCOMPort("COM4");
    auto& l = *lines["COM4"];
    {
        std::lock_guard<std::mutex> g(l.m);
        l.rx = {1, 2, 3};
        l.events = plat::SerialBreak;
        l.cv.notify_all();
    }
    ASSERT_TRUE(WaitUntil([&] { return Count(psCommunicationError) == 1; }));
    EXPECT_EQ(texts.last(), "Communication error");
    RunEventsFor(150);
    EXPECT_TRUE(received.empty());
    l.Receive({7, 8});
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], (Bytes{7, 8}));
}

namespace {

using streams::FrameA;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Slice(const Bytes& b, size_t from, size_t to = SIZE_MAX)
{
    return Bytes(b.begin() + long(from), b.begin() + long(std::min(to, b.size())));
}

} // namespace

// Bytes that end a whole frame are handed on at once, however long TimeOut is; while a
// frame is incomplete the reader waits up to TimeOut for the rest and hands it on whole.
TEST_F(Comm32QBFake, BytesEndingAFrameAreHandedOnAtOnce)
{
    auto c = Make();
    c->SetCOMPort("COM4");
    c->SetTimeOut(60000);   // handed to the running reader
    auto& l = *lines["COM4"];
    const Bytes a = FrameA(300, 1), b = FrameA(20, 2), noise{0x16, 0x00, 0x55};
    const Bytes kindB = streams::FrameB(14, 1, Bytes(30, 0x42));
    struct Case {
        const char* what;
        std::vector<Bytes> pieces;
        Bytes block;
    };
    const Case cases[] = {
        {"a whole frame", {a}, a},
        {"a frame in three pieces", {Slice(a, 0, 2), Slice(a, 2, 200), Slice(a, 200)}, a},
        {"noise, then a frame", {noise, b}, Cat({noise, b})},
        {"a frame and the start of the next, then its rest", {Cat({a, Slice(b, 0, 4)}), Slice(b, 4)}, Cat({a, b})},
        {"a kind-B frame", {kindB}, kindB},
    };
    for (const Case& k : cases) {
        received.clear();
        for (const Bytes& p : k.pieces)
            l.Receive(p);
        ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }, 20000)) << k.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(received.size(), 1u) << k.what;
        EXPECT_EQ(received[0], k.block) << k.what;
    }

    // An incomplete frame goes on after TimeOut.
    c->SetTimeOut(300);
    received.clear();
    QElapsedTimer t;
    t.start();
    l.Receive(Slice(a, 0, 100));
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    EXPECT_GE(t.elapsed(), 295);
    EXPECT_EQ(received[0], Slice(a, 0, 100));

    // A line error while the rest of a frame is awaited: reported at once, and the next
    // frame is handed on at once.
    c->SetTimeOut(60000);
    received.clear();
    l.Receive(Slice(b, 0, 10));
    l.Raise(plat::SerialLineError);
    ASSERT_TRUE(WaitUntil([&] { return Count(psCommunicationError) == 1; }, 20000));
    l.Receive(a);
    ASSERT_TRUE(WaitUntil([&] { return !received.empty() && received.back() == a; }, 20000));
}

TEST_F(Comm32QBFake, ClosingDropsQueuedDeliveries)
{
    auto c = Make();
    c->SetCOMPort("COM4");
    lines["COM4"]->Receive({1, 2, 3});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) // the reader collects and posts, the main thread does not run
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c->Close();
    RunEventsFor(100);
    EXPECT_TRUE(received.empty());
}

TEST_F(Comm32QBFake, BusyOwnerGetsBlocksInOrderAfterwards)
{
    auto c = Make();
    c->SetCOMPort("COM4");
    c->IncBusy();
    lines["COM4"]->Receive({1});
    RunEventsFor(300);
    EXPECT_TRUE(received.empty());
    c->DecBusy();
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], Bytes{1});
}

TEST_F(Comm32QBFake, FailingStatusHandlerDoesNotReachTheCaller)
{
    auto c = std::make_unique<TComm32QB>(nullptr, 1);
    c->SetOnCOMStatus([](TComm32QB*, int, const QString&) { throw std::runtime_error("handler"); });
    EXPECT_NO_THROW(c->SetCOMPort("COM4"));
    EXPECT_EQ(c->Status(), psConnected);
}

TEST_F(Comm32QBFake, WrittenPiecesAndLineChanges)
{
    auto c = Make();
    Bytes sent;
    c->SetOnTxdEmpty([&](TComm32QB*, const uint8_t* b, int n) { sent.insert(sent.end(), b, b + n); });
    c->SetCOMPort("COM4");
    const Bytes f{0x68, 6, 0, 1, 2, 0x16};
    ASSERT_TRUE(c->Write(f.data(), 6));
    ASSERT_TRUE(WaitUntil([&] { return sent.size() == 6; }));
    EXPECT_EQ(sent, f);

    // A changed line reopens the port without reporting the close in between.
    int portChanges = 0;
    c->SetOnPortChange([&](TComm32QB*) { ++portChanges; });
    statuses.clear();
    c->SetPortAndLine(std::nullopt, br019200, std::nullopt, std::nullopt, pbEven);
    EXPECT_EQ(statuses, std::vector<int>{psConnected});
    EXPECT_EQ(lines["COM4"]->line.baudRate, 19200u);
    EXPECT_EQ(lines["COM4"]->line.parity, plat::SerialParity::Even);
    EXPECT_EQ(portChanges, 0);
    // Nothing to change for the chosen port: the owner hears of it.
    c->SetPortAndLine(std::nullopt, br019200, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(portChanges, 1);
    // Another port given: it is chosen (and opened with the line).
    c->SetPortAndLine(QString("COM3"), br038400, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(c->COMPort(), "COM3");
    EXPECT_EQ(lines["COM3"]->line.baudRate, 38400u);
    EXPECT_EQ(portChanges, 2);
}
