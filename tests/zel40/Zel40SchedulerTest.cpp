// The request scheduler and the reply dispatch against a port that records its writes.
#include "Zel40TestHost.h"

#include <QCoreApplication>
#include <array>
#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;

namespace {

class FakePort : public TMeterPort {
public:
    bool Chosen = true;
    bool Accept = true;
    std::vector<QByteArray> Writes;
    int Replies = 0;
    int Busy = 0;
    bool PortChosen() const override { return Chosen; }
    bool Write(const uint8_t* b, int n) override
    {
        if (!Accept)
            return false;
        Writes.emplace_back(reinterpret_cast<const char*>(b), n);
        return true;
    }
    void ReplyArrived() override { ++Replies; }
    void IncBusy() override { ++Busy; }
    void DecBusy() override { --Busy; }
    uint32_t FixedResponseTimeOut() const override { return 5000; }
    int TransmissionTimeOut() const override { return 1600; }
    QString StatusText(int index) const override { return QStringLiteral("status %1").arg(index); }
};

class Zel40Scheduler : public ::testing::Test {
protected:
    FakePort port;
    TestHost host;
    TMeterScheduler s{&port, &host};
    TMeterData& m = s.Meter();
    // Automatic sending without the threads: nothing goes out but what a test sends.
    void SetUp() override { s.SetAutoMode(true); }

    // The next request goes out; its command and data in hex.
    QString Next()
    {
        const QByteArray f = s.NextCommand(false, true);
        if (f.isEmpty())
            return QString();
        s.ComTxdEmpty(FrameBytes(f), int(f.size()));
        return HexOf(f.mid(3, f.size() - 4));
    }
    void Receive(const QByteArray& frame) { s.ComReceive(FrameBytes(frame), int(frame.size())); }
    void Identify(uint16_t status = 0)
    {
        Receive(IdentReply({"ZEL-40 meter", "TAVORIX", "1.05"}, 123, 2008, 0x1D, status));
    }
    static QString Guard()
    {
        return QString("%1 %2").arg(kServiceGuard & 0xFF, 2, 16, QChar('0')).arg(kServiceGuard >> 8, 2, 16, QChar('0')).toUpper();
    }
};

} // namespace

TEST_F(Zel40Scheduler, IdentificationComesFirstThenThePriorityOrder)
{
    // Everything pending at once.
    s.HoldSending();
    m.ModeRequest = {true, true, 1};
    m.HistSetupWriteRequest = {true, QByteArray("\1h1\0\0\1\1", 7)};
    m.HistOnOffRequest = {true, 1};
    m.SettingsWriteRequest = {true, Bytes({1, 1, 0, 1})};
    m.CalRequest = {true, 0, 0, 0, 0};
    m.ClockRequest.Pending = true;
    m.LanguageRequest.Pending = true;
    m.StartStopRequest = {true, 1};
    m.ChangeableRequestPending = true;
    m.FunctionsRequest.Pending = true;
    m.SerialRequest.Pending = true;
    s.ReleaseSending();
    s.AddParentFrame(Bytes({0x68, 0x07, 0x00, 0x0B, 0x07, 0x00, 0x16}));
    host.FatQueue.push_back(Bytes({0x00}));
    EXPECT_TRUE(port.Writes.empty());

    // A table of what goes out and what the meter answers (status word, data).
    struct Step {
        const char* request;
        uint8_t reply;
        uint16_t status;
        QByteArray data;
    };
    const std::vector<Step> steps = {
        {"01 1A", 0x81, 0, Bytes({0x1D, 0})},
        {"07 1A 01 01", 0x87, 0, Bytes({1, 1})},
        {"06 1A 00 0C 00", 0x86, 0, Bytes({0, 0, 0})},
        {"08 1A 01 68 31 00 00 01 01", 0x88, 0, Bytes({1, 1, 0}) + QByteArray("h1\0\0\1", 5)},
        {"09 1A 01", 0x89, 0x0004, {}},
        {"08 1A 00", 0x88, 0x0004, Bytes({0, 1, 1}) + QByteArray("h1\0\0\1", 5)}, // read again after 0x89
        {"06 1A 01 01 00 01", 0x86, 0x0004, Bytes({1})},
        {"06 1A 00 0C 00", 0x86, 0x0004, Bytes({0, 0, 0})}, // read again after the write
        {"04 1A 00", 0x84, 0x0004, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"05 1A 00", 0x85, 0x0004, Bytes({0, 30, 15, 10, 7, 3, 0xD8, 0x07})},
        {"0A 1A 00", 0x8A, 0x0004, Bytes({0, 0})},
        {"03 1A 01", 0x83, 0x0005, {}},
        // The service requests stop the measurement first, then enter service mode.
        {"03 1A 00", 0x83, 0x0004, {}},
        {nullptr, 0xE0, 0x0084, {}}, // 96 with mode 1, the guard
        {"62 1A", 0xE2, 0x0084, Bytes({0x7F, 0})},
        {"61 1A 00", 0xE1, 0x0084, Bytes({0, 0x1D, 0})},
        {"63 1A 00", 0xE3, 0x0084, Bytes({0, 123, 0, 0xD8, 7})},
        {nullptr, 0xE0, 0x0004, {}}, // 96 with mode 0: leaving after the last
        {"0B 1A 00", 0x8B, 0x0004, {}},  // the parent's frame with device 26
        {"50 1A 00", 0xD0, 0x0004, Bytes({0, 0, 0, 0})},
        {"02 1A", 0x82, 0x0004, QByteArray(118, '\0')},
    };
    int enterOrLeave = 0;
    for (const Step& st : steps) {
        const QString sent = Next();
        if (st.request) {
            ASSERT_EQ(sent, QString::fromLatin1(st.request));
        } else {
            ASSERT_EQ(sent, QString("60 1A %1 %2").arg(enterOrLeave++ == 0 ? "01" : "00", Guard()));
        }
        Receive(Reply(st.reply, st.status, st.data));
    }
    EXPECT_EQ(s.ParentFrameCount(), 0);
    EXPECT_TRUE(host.FatQueue.empty());
    EXPECT_EQ(m.HistSetup.FileName, "h1");
    EXPECT_EQ(m.Functions, 0x1D);
}

TEST_F(Zel40Scheduler, HoldOutstandingAndForce)
{
    EXPECT_EQ(Next(), "01 1A");
    // Outstanding: nothing more until the reply, unless forced.
    EXPECT_TRUE(s.NextCommand(false, false).isEmpty());
    EXPECT_FALSE(s.NextCommand(true, false).isEmpty());
    Identify();
    s.HoldSending();
    EXPECT_TRUE(s.NextCommand(false, false).isEmpty());
    s.ReleaseSending();
    s.ReleaseSending(); // not below 0
    EXPECT_EQ(s.HoldCount(), 0);
    EXPECT_EQ(Next(), "06 1A 00 0C 00");
    port.Chosen = false;
    EXPECT_TRUE(s.NextCommand(true, true).isEmpty());
}

TEST_F(Zel40Scheduler, APortThatRefusesAWriteKeepsTheRequest)
{
    port.Accept = false;
    EXPECT_FALSE(s.NextCommand(false, true).isEmpty());
    EXPECT_EQ(s.WrittenTick(), 0u);
    EXPECT_FALSE(s.Outstanding());
    // A parent frame that the port did not take is not counted as sent.
    Identify();
    m.SettingsReadPending = m.HistSetupReadPending = false;
    s.AddParentFrame(Bytes({0x68, 0x06, 0x00, 0x20, 0x00, 0x16}));
    for (int i = 0; i < 6; ++i)
        s.NextCommand(false, true);
    port.Accept = true;
    int parentSends = 0;
    QString last;
    for (int i = 0; i < 5; ++i) {
        last = HexOf(s.NextCommand(true, true));
        parentSends += last == "68 06 00 20 1A 16";
    }
    EXPECT_EQ(parentSends, 4);
    EXPECT_EQ(last, "68 06 00 02 1A 16"); // the fifth turn drops it and polls
    EXPECT_EQ(s.ParentFrameCount(), 0);
}

TEST_F(Zel40Scheduler, ParentFrameGoesAfterTheMetersOwnAndLeavesAtItsReply)
{
    Identify();
    host.Parent = true;
    s.AddParentFrame(Bytes({0x68, 0x06, 0x00, 0x02, 0x07, 0x16}));
    s.AddParentFrame(Bytes({0x68, 0x05, 0x00, 0x02, 0x16})); // too short: ignored
    EXPECT_EQ(s.ParentFrameCount(), 1);
    EXPECT_EQ(Next(), "06 1A 00 0C 00");
    Receive(Reply(0x86, 0, Bytes({0, 0, 0})));
    EXPECT_EQ(Next(), "08 1A 00");
    Receive(Reply(0x88, 0, Bytes({0, 0, 0}) + QByteArray("a\0\0\1", 4)));
    EXPECT_EQ(Next(), "02 1A"); // the parent's poll, device 26
    Receive(Reply(0x82, 0, QByteArray(118, '\0')));
    EXPECT_EQ(s.ParentFrameCount(), 0);
    EXPECT_EQ(host.Shared.size(), 3u); // every reply goes up to the parent
    // A refusal of the parent's command drops it as well.
    s.AddParentFrame(Bytes({0x68, 0x06, 0x00, 0x21, 0x1A, 0x16}));
    EXPECT_EQ(Next(), "21 1A");
    Receive(Reply(0x7F, 0, Bytes({0x21})));
    EXPECT_EQ(s.ParentFrameCount(), 0);
}

TEST_F(Zel40Scheduler, ARefusalClearsOnlyItsRequest)
{
    Identify();
    m.SettingsReadPending = m.HistSetupReadPending = false;
    m.ClockRequest.Pending = true;
    m.LanguageRequest.Pending = true;
    EXPECT_EQ(Next(), "05 1A 00");
    Receive(Reply(0x7F, 0, Bytes({5})));
    EXPECT_FALSE(m.ClockRequest.Pending);
    EXPECT_TRUE(m.LanguageRequest.Pending);
    EXPECT_EQ(Next(), "0A 1A 00");
    // A refused history-setup write clears the setup and reads it again.
    m.HistSetupKnown = true;
    m.HistSetup.FileName = "x";
    m.HistSetupWriteRequest = {true, QByteArray("\1a\0\0\1", 5)};
    Receive(Reply(0x7F, 0, Bytes({8})));
    EXPECT_FALSE(m.HistSetupKnown);
    EXPECT_FALSE(m.HistSetupWriteRequest.Pending);
    EXPECT_TRUE(m.HistSetupReadPending);
    EXPECT_EQ(m.HistSetup.FileName, "");
    // The file system's refusal goes to its record.
    Receive(Reply(0x7F, 0, Bytes({80})));
    EXPECT_EQ(host.FatRefusals, 1);
    // Without byte 7 a refusal is dropped whole: the language stays pending.
    port.Replies = 0;
    Receive(Reply(0x7F, 0));
    EXPECT_TRUE(m.LanguageRequest.Pending);
    EXPECT_EQ(port.Replies, 0);
}

TEST_F(Zel40Scheduler, RepliesTooShortForTheirFieldsAreDropped)
{
    Receive(Bytes({0x68, 0x07, 0x00, 0x81, 0x1A, 0x00, 0x16}));
    EXPECT_FALSE(m.Identified);
    EXPECT_FALSE(m.StatusKnown);
    Identify();
    // Settings that announce more items than they hold.
    Receive(Reply(0x86, 0, Bytes({0, 12, 0, 1, 2, 3})));
    EXPECT_FALSE(m.SettingsKnown);
    EXPECT_TRUE(m.SettingsReadPending);
    // A history setup whose name has no end.
    Receive(Reply(0x88, 0, Bytes({0, 0, 0}) + "abc"));
    EXPECT_FALSE(m.HistSetupKnown);
    // Replies of another device and non-replies are no replies.
    const int replies = port.Replies;
    Receive(zel40::MakeFrame(0x86, 7, Bytes({0, 0, 0, 0, 0})));
    Receive(zel40::MakeFrame(0x06, 26, Bytes({0, 0, 0, 0, 0})));
    EXPECT_EQ(port.Replies, replies);
    EXPECT_EQ(port.Busy, 0);
}

TEST_F(Zel40Scheduler, SettingsAndHistoryReplies)
{
    Identify();
    QByteArray items;
    for (int i = 0; i < 25; ++i)
        items.append(char(0x40 + i));
    Receive(Reply(0x86, 0, Bytes({0, 12, 0}) + items));
    EXPECT_TRUE(m.SettingsKnown);
    EXPECT_FALSE(m.SettingsReadPending);
    EXPECT_EQ(m.Settings[10], 0x4A);
    ASSERT_EQ(host.Settings.size(), 1u);

    // A setup written under another name than the meter reports: asked again, and a
    // box after the receive event.
    m.HistSetupWriteRequest = {true, QByteArray("\1new\0\0\1\1", 9)};
    Receive(Reply(0x88, 0, Bytes({1, 0, 0}) + QByteArray("old\0\0\1\1\2\3\4\5\6\7\10\11", 15)));
    EXPECT_FALSE(m.HistSetupWriteRequest.Pending);
    EXPECT_TRUE(m.HistSetupReadPending);
    EXPECT_EQ(m.HistSetup.FileName, "old");
    EXPECT_EQ(m.HistSetup.Params[6], 7);
    EXPECT_TRUE(host.Boxes.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].first, "File name not set because file already exists or autostart is turned on.");
    EXPECT_EQ(host.Boxes[0].second, 64u);
    // Taken under its name: no box.
    m.HistSetupWriteRequest = {true, QByteArray("\1old\0\0\1\1", 9)};
    Receive(Reply(0x88, 0, Bytes({1, 0, 0}) + QByteArray("old\0\0\1", 6)));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Boxes.size(), 1u);

    // The end of a recording asks for the setup again.
    m.HistSetupReadPending = false;
    Receive(Reply(0x83, 0x0004));
    Receive(Reply(0x83, 0x0000));
    EXPECT_TRUE(m.HistSetupReadPending);
}

TEST_F(Zel40Scheduler, AnotherMeterResetsTheRecordButKeepsItsTexts)
{
    Identify();
    m.SettingsKnown = true;
    m.SettingsReadPending = false;
    m.Mode = 2;
    // The same meter again (after a lost link): no reset.
    s.ComStatus(2, "lost");
    EXPECT_FALSE(m.Identified);
    EXPECT_EQ(Next(), "01 1A");
    Identify();
    EXPECT_EQ(host.StartOvers, 0);
    EXPECT_TRUE(m.SettingsKnown);
    ASSERT_EQ(host.ServiceReplies.size(), 2u);

    // Another one.
    m.Identified = false;
    Receive(IdentReply({"ZEL-40 meter", "TAVORIX", "1.05"}, 777, 2011));
    EXPECT_EQ(host.StartOvers, 1);
    EXPECT_TRUE(m.Identified);
    EXPECT_FALSE(m.SettingsKnown);
    EXPECT_TRUE(m.SettingsReadPending);
    EXPECT_EQ(m.Mode, -1);
    EXPECT_EQ(m.SerialNumber, 777);
    EXPECT_EQ(m.TypeText, "ZEL-40 meter");
    EXPECT_EQ(m.ModelName, "ZEL-40");
    EXPECT_EQ(m.MakerLines, "TAVORIX");

    // Fields that were not set count as no other meter.
    ResetMeterRecord(m, false);
    Receive(IdentReply({"ZEL-40 X", "9.99"}, 1, 2));
    EXPECT_EQ(host.StartOvers, 1);
}

TEST_F(Zel40Scheduler, LostLinkForgetsTheMeter)
{
    Identify(0x0008);
    EXPECT_TRUE(m.StatusKnown);
    EXPECT_EQ(m.PowerStep, 1);
    m.PowerStep = 7;
    s.NextCommand(false, true);
    EXPECT_TRUE(s.Outstanding());
    s.ComStatus(2, "Communication lost");
    EXPECT_FALSE(m.Identified);
    EXPECT_FALSE(m.StatusKnown);
    EXPECT_FALSE(s.Outstanding());
    EXPECT_EQ(m.PowerStep, 0);
    ASSERT_FALSE(host.Statuses.empty());
    EXPECT_EQ(host.Statuses.back().first, 2);
    EXPECT_EQ(Next(), "01 1A");
}

TEST_F(Zel40Scheduler, TheMeterClockIsReBased)
{
    Identify();
    auto poll = [&](int second) {
        QByteArray d = Bytes({second, 15, 10, 7, 3, 0xD8, 0x07});
        d += QByteArray(111, '\0');   // the mode-0 readings
        Receive(Reply(0x82, 0, d));
    };
    poll(30);
    EXPECT_TRUE(m.ClockKnown);
    EXPECT_EQ(ziruvav::ToQDateTime(m.ClockBase).time(), QTime(10, 15, 30));
    EXPECT_EQ(host.ClockShows, 1);
    const uint32_t baseTick = m.ClockBaseTick;
    poll(31); // within 2 s of the running clock: kept
    EXPECT_EQ(host.ClockShows, 1);
    EXPECT_EQ(m.ClockBaseTick, baseTick);
    poll(40); // 10 s off: re-based
    EXPECT_EQ(host.ClockShows, 2);
    EXPECT_EQ(ziruvav::ToQDateTime(m.ClockBase).time(), QTime(10, 15, 40));
    // A base older than five minutes is taken again.
    m.ClockBaseTick -= 300000;
    m.ClockBase -= 300000 / ziruvav::MsPerDay;
    poll(40);
    EXPECT_EQ(host.ClockShows, 3);
    // The clock reply always re-bases; a set is confirmed by byte 7 = 1.
    m.ClockRequest.Pending = true;
    Receive(Reply(0x85, 0, Bytes({1, 40, 15, 10, 7, 3, 0xD8, 0x07})));
    EXPECT_EQ(host.ClockShows, 4);
    EXPECT_TRUE(host.SetConfirmed);
    EXPECT_FALSE(m.ClockRequest.Pending);
    // A clock that is no date: no time, and nothing runs.
    Receive(Reply(0x85, 0, Bytes({0, 99, 99, 99, 99, 99, 0, 0})));
    EXPECT_EQ(m.ClockBase, 0);
    EXPECT_EQ(s.RunningMeterClock(), 0);
    const int ticks = host.Ticks;
    s.TickMeterClock();
    EXPECT_EQ(host.Ticks, ticks);
}

TEST_F(Zel40Scheduler, APollGivesTheCalibrationBlockModeAndBattery)
{
    Identify();
    auto poll = [&](int mode, int battery, int firstCalByte) {
        QByteArray d(zel40::PollReplyLength(mode) - 8, '\0');   // bytes 7 to the end byte
        for (int i = 0; i < 14; ++i)
            d[16 + i] = char(firstCalByte + i);   // bytes 23 to 36
        d[15] = char(0xEE);   // byte 22, before the block
        d[30] = char(mode);
        d[31] = char(battery);
        Receive(Reply(0x82, 0, d));
    };
    auto block = [](int first) {
        std::array<uint8_t, 14> b;
        for (int i = 0; i < 14; ++i)
            b[size_t(i)] = uint8_t(first + i);
        return b;
    };
    host.AboutRefreshes = 0;   // the identification's refresh
    poll(1, 3, 0x40);   // the first poll refreshes the about box
    EXPECT_TRUE(m.PollSeen);
    EXPECT_EQ(m.Calibration, block(0x40));
    EXPECT_EQ(m.Mode, 1);
    EXPECT_EQ(m.Battery, 3);
    EXPECT_EQ(host.AboutRefreshes, 1);
    poll(1, 2, 0x40);   // the same calibration: no refresh
    EXPECT_EQ(host.AboutRefreshes, 1);
    EXPECT_EQ(m.Battery, 2);
    poll(7, 1, 0x60);   // another calibration; a mode above 5 is none
    EXPECT_EQ(host.AboutRefreshes, 2);
    EXPECT_EQ(m.Calibration, block(0x60));
    EXPECT_EQ(m.Mode, kModeNone);
    EXPECT_EQ(host.Polls.size(), 3u);
}

TEST_F(Zel40Scheduler, CalibrationWithoutDialogIsAbandoned)
{
    Identify(0x0002);
    m.SettingsReadPending = m.HistSetupReadPending = false;
    // Calibrating without a dialog: the request is marked and the abort goes out.
    EXPECT_TRUE(m.CalRequest.Pending);
    EXPECT_EQ(Next(), "04 1A 02");
    Receive(Reply(0x84, 0x0002, Bytes({2, 1, 0, 0, 0, 0, 0, 0})));
    host.CalOpen = true;
    m.CalRequest.Pending = false;
    EXPECT_EQ(Next(), "04 1A 00"); // with the dialog: the state is asked for
}
