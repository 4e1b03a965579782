// The request layer against a port that records what it writes, on a clock the test
// moves: priority, the pace of a sender, the parent's frames, refusals, a slot's
// give-up, the time-out recovery and the reply dispatch.
#include "Rtm6xTestHost.h"

#include "RTM6xTrigger.h"

#include <gtest/gtest.h>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {

class Rtm6xRequests : public ::testing::Test {
protected:
    RecordingPort port;
    TestHost host;
    TRequestLayer layer{&port, &host};
    uint32_t now = 10000;

    void SetUp() override
    {
        layer.SetClock([this] { return now; });
        layer.SetAutoMode(true);
    }
    void Receive(const QByteArray& f) { layer.ComReceive(reinterpret_cast<const uint8_t*>(f.constData()), int(f.size())); }
    // A port choice: everything armed, then the kick.
    void PortChosen()
    {
        layer.ResetMeterData();
        layer.ResetAllRequests();
        layer.KickScheduler();
    }
    // The identification, clock and recording setup answered: the meter polls.
    void Identified(bool histories = true)
    {
        PortChosen();
        now += 50;
        Receive(IdentReply({"RTM-61 meter", "TAVORIX", "1.9.0021"}, 12, 2009, histories));
        now += 50;
        Receive(ClockReply());
        if (histories) {
            now += 50;
            Receive(Reply(0x89, 0, QByteArray(14, '\0')));
        }
        now += 50;
        Receive(PollReply());
        port.Written.clear();
    }
};

} // namespace

TEST_F(Rtm6xRequests, AfterThePortChoiceEachReplyBringsTheNextRequestByPriority)
{
    PortChosen();
    EXPECT_EQ(port.Take(), QStringList{"68 06 00 01 07 16"});     // only the identification
    now += 200;
    layer.KickScheduler();                                         // still unanswered: sent again
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdIdentify});
    now += 30;
    Receive(IdentReply({"RTM-61 meter", "1.9.0021"}, 1, 2009));
    EXPECT_EQ(port.Take(), QStringList{"68 07 00 05 07 00 16"});   // the clock read
    now += 30;
    Receive(ClockReply());
    EXPECT_EQ(port.Take(), QStringList{"68 07 00 09 07 02 16"});   // recording setup: the meter records
    now += 30;
    Receive(Reply(0x89, 0, QByteArray(14, '\0')));
    EXPECT_EQ(port.Take(), QStringList{"68 06 00 02 07 16"});      // the poll
    now += 30;
    Receive(PollReply());
    EXPECT_TRUE(port.Written.empty());
    EXPECT_EQ(host.Polls.size(), 1u);
    EXPECT_TRUE(layer.Meter().Identified);
    EXPECT_TRUE(layer.Meter().Rtm61);

    // Polled 500 ms after the last poll went out, by the tick.
    now += 400;
    layer.SchedulerTick();
    EXPECT_TRUE(port.Written.empty());
    now += 70;
    layer.SchedulerTick();
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdPoll});
}

TEST_F(Rtm6xRequests, WithoutHistoriesTheRecordingSetupIsNotAsked)
{
    PortChosen();
    port.Written.clear();
    Receive(IdentReply({"RTM-62 meter", "1.9.0021"}, 1, 2009, false));
    EXPECT_EQ(host.Unavailable, 1);
    now += 30;
    Receive(ClockReply());
    EXPECT_EQ(port.Commands(), (std::vector<int>{cmdClock, cmdPoll}));
}

TEST_F(Rtm6xRequests, ASenderKeepsAGapOf100Ms)
{
    Identified();
    layer.Slot(slSettings).P1 = 0;
    layer.MarkPending(slSettings);
    layer.KickScheduler();
    now += 99;
    layer.KickScheduler();                     // too soon: skipped
    now += 1;
    layer.KickScheduler();
    EXPECT_EQ(port.Take(), (QStringList{"68 07 00 06 07 00 16", "68 07 00 06 07 00 16"}));
    EXPECT_EQ(layer.Slot(slSettings).SendCount, 2u);
    Receive(Reply(0x86, 0, Bytes({0, 1, 1})));
    EXPECT_EQ(layer.Slot(slSettings).Pending, 0);
    EXPECT_EQ(layer.Meter().FreqCode, 1);
    EXPECT_EQ(layer.Slot(slPoll).Pending, 1);  // the results are read again
}

TEST_F(Rtm6xRequests, ASlotGivesUpAfterItsSixthUnansweredSendAndSaysSo)
{
    Identified();
    layer.Slot(slMemory) = TRequestSlot{};
    layer.Slot(slMemory).P1 = 0;
    layer.Slot(slMemory).P3 = 1;
    layer.Slot(slMemory).P4 = 99;
    layer.MarkPending(slMemory);
    for (int i = 0; i < 8; ++i) {
        layer.KickScheduler();
        now += 150;
    }
    const auto sent = port.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), int(cmdMemory)), 6);
    EXPECT_EQ(layer.Slot(slMemory).Pending, 0);
    EXPECT_EQ(host.GaveUp, std::vector<int>{slMemory});
}

TEST_F(Rtm6xRequests, RefusalsClearTheirSlotButIdentificationPollAndClockAreAskedAgain)
{
    Identified();
    const struct { uint8_t command; int slot; bool cleared; bool memory; } cases[] = {
        {cmdIdentify, slIdentify, false, false}, {cmdPoll, slPoll, false, false},
        {cmdClock, slClock, false, false},       {cmdStartStop, slStartStop, true, false},
        {cmdCalibration, slCalibration, true, false}, {cmdSettings, slSettings, true, false},
        {cmdDelete, slDelete, true, true},       {cmdMemory, slMemory, true, true},
        {cmdRecording, slRecording, true, false}, {cmdHistoryHeader, slHistoryList, true, true},
        {cmdHistoryData, slHistoryData, true, true},
    };
    for (const auto& c : cases) {
        host.MemoryRefusals.clear();
        layer.MarkPending(c.slot);
        layer.Enqueue(Bytes({c.command, 0}));
        Receive(Refusal(c.command));
        EXPECT_EQ(layer.Slot(c.slot).Pending, c.cleared ? 0 : 1) << int(c.command);
        EXPECT_FALSE(layer.IsQueued(c.command)) << int(c.command);   // the queued block went with it
        EXPECT_EQ(host.MemoryRefusals.size(), c.memory ? 1u : 0u) << int(c.command);
        layer.ClearSlot(c.slot);
        layer.ClearRequestQueue();
    }
}

TEST_F(Rtm6xRequests, ParentFramesGoFirstAndAreGivenUpAfterTheFourthSend)
{
    Identified();
    // A frame of the parent with another device code, and one too long to be sent whole.
    QByteArray frame = Bytes({0x68, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x63, 0x00, 0x16});
    EXPECT_TRUE(layer.AddParentFrame(frame));
    port.BufferSize = 10;
    EXPECT_FALSE(layer.AddParentFrame(frame));
    port.BufferSize = 1024;
    EXPECT_EQ(layer.ParentFrames().size(), 1u);
    EXPECT_EQ(uint8_t(layer.ParentFrames().front().Frame[4]), kDeviceRtm);

    // A port that does not take it counts no send.
    port.Takes = false;
    layer.KickScheduler();
    EXPECT_EQ(layer.ParentFrames().front().SendCount, 0u);
    port.Takes = true;
    layer.MarkPending(slPoll);
    const uint32_t start = now;
    std::vector<uint32_t> sends;
    for (; now < start + 12000; now += 100) {
        layer.SchedulerTick();
        layer.KickScheduler();
        for (const QByteArray& f : port.Written) {
            EXPECT_EQ(uint8_t(f[3]), cmdMemory) << "nothing else while the frame waits";
            sends.push_back(now - start);
        }
        port.Written.clear();
        if (layer.ParentFrames().empty())
            break;
        layer.ForgetOutstanding();   // keep the time-out recovery out of this
    }
    EXPECT_EQ(sends, (std::vector<uint32_t>{0, 3000, 6000, 9000}));
    EXPECT_TRUE(layer.ParentFrames().empty());
    EXPECT_LT(now - start, 9200u);

    // Answered: dropped at its reply, which goes to the parent like every reply.
    ASSERT_TRUE(layer.AddParentFrame(frame));
    layer.KickScheduler();
    Receive(Reply(0x88, 0, Bytes({0, 1, 0, 0, 0})));
    EXPECT_TRUE(layer.ParentFrames().empty());
    EXPECT_EQ(host.Shared.back()[3], char(0x88));
}

TEST_F(Rtm6xRequests, AFrameThePortDoesNotTakeIsNotCountedAndStaysQueued)
{
    Identified();
    port.Takes = false;
    layer.Enqueue(Bytes({0, cmdParameters, 0}));   // raw
    layer.KickScheduler();
    EXPECT_EQ(layer.Queue().size(), 1u);
    layer.ClearRequestQueue();
    layer.MarkPending(slStartStop);
    layer.KickScheduler();
    EXPECT_EQ(layer.Slot(slStartStop).SendCount, 0u);
    EXPECT_EQ(layer.OutstandingSince(), 0u);
    port.Takes = true;
    layer.KickScheduler();                          // at once: no gap for what was not sent
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdStartStop});
    EXPECT_EQ(layer.Slot(slStartStop).SendCount, 1u);

    // A raw block is written and removed at once, framed or as it stands.
    Receive(Reply(0x83));
    port.Written.clear();
    layer.Enqueue(Bytes({0, 0x62, 0}));
    layer.Enqueue(Bytes({0, 0, 0x68, 0x06, 0x00, 0x01, 0x07, 0x16}));
    layer.KickScheduler();
    layer.KickScheduler();
    EXPECT_EQ(port.Take(), (QStringList{"68 07 00 62 07 00 16", "68 06 00 01 07 16"}));
    EXPECT_TRUE(layer.Queue().empty());
}

TEST_F(Rtm6xRequests, QueuedBlocksGoBeforeTheSlotsAndWaitForTheirReply)
{
    Identified();
    layer.MarkPending(slSettings);
    QByteArray set = Bytes({5, 1, 0, 30, 12, 24, 12});
    PutLe16(set, 2011);
    layer.Enqueue(set);
    layer.EnqueueHead(Bytes({5, 0}));
    layer.KickScheduler();
    EXPECT_EQ(port.Take(), QStringList{"68 07 00 05 07 00 16"});   // the read at the head first
    now += 40;
    Receive(ClockReply());
    EXPECT_EQ(port.Take(), QStringList{"68 0E 00 05 07 01 00 1E 0C 18 0C DB 07 16"});
    now += 40;
    Receive(ClockReply(1));
    EXPECT_TRUE(host.Confirmed);
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdSettings});
    EXPECT_TRUE(layer.Queue().empty());
}

TEST_F(Rtm6xRequests, AWrittenBlockIsNotWrittenAgainWhileItsReplyIsOnItsWay)
{
    // Leave service mode, then enter it for the next write: a kick (a click) 100 ms after
    // the leave must not send it twice, or its second reply is taken for the enter's.
    Identified();
    layer.Enqueue(Bytes({cmdService, 0, 0x34, 0x12}));
    layer.Enqueue(Bytes({cmdService, 1, 0x34, 0x12}));
    layer.KickScheduler();
    EXPECT_EQ(port.Take(), QStringList{"68 09 00 60 07 00 34 12 16"});
    for (int i = 0; i < 5; ++i) {
        now += 150;
        layer.RemoveQueued(cmdDelete);   // another command's blocks go: the head still waits
        layer.KickScheduler();
    }
    EXPECT_TRUE(port.Take().isEmpty());
    Receive(Reply(0xE0));
    EXPECT_EQ(port.Take(), QStringList{"68 09 00 60 07 01 34 12 16"});
    EXPECT_EQ(layer.Queue().size(), 1u);

    // A frame that answers something else lets the head go again after the gap.
    now += 150;
    Receive(PollReply());
    EXPECT_EQ(port.Take(), QStringList{"68 09 00 60 07 01 34 12 16"});
    Receive(Reply(0xE0));
    EXPECT_TRUE(layer.Queue().empty());
}

TEST_F(Rtm6xRequests, TheTimeOutRecoveryStartsOverAndClearsAStrayStartByte)
{
    Identified();
    layer.SchedulerTick();   // nothing due
    layer.Enqueue(Bytes({cmdRecording, 2}));
    layer.KickScheduler();
    const uint32_t sent = now;
    EXPECT_EQ(layer.OutstandingSince(), sent);
    // A start byte with a plausible length comes, and nothing more.
    Receive(Bytes({0x68, 0x00, 0x01}));
    port.Written.clear();
    now = sent + layer.ResponseTimeOut() - 1;
    layer.SchedulerTick();
    EXPECT_FALSE(layer.Queue().empty());
    now = sent + layer.ResponseTimeOut();
    layer.SchedulerTick();
    EXPECT_EQ(port.Take(), QStringList{"68 06 00 01 07 16"});
    EXPECT_TRUE(layer.Queue().empty());
    EXPECT_EQ(layer.Slot(slPoll).Pending, 1);
    EXPECT_EQ(layer.Slot(slClock).Pending, 1);
    EXPECT_EQ(layer.OutstandingSince(), now);
    // The answer is found: the stray byte went with the time-out.
    Receive(IdentReply({"RTM-61 meter", "TAVORIX", "1.9.0021"}, 12, 2009));
    EXPECT_EQ(layer.OutstandingSince(), now);   // the clock read went out
    EXPECT_EQ(layer.Slot(slIdentify).Pending, 0);
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdClock});
    EXPECT_EQ(layer.ResponseTimeOut(), 2388u);

    // During a memory task the queue stays; the identification is asked again all the same.
    host.MemoTask = true;
    layer.Enqueue(Bytes({cmdHistoryData, 1, 0, 0, 0, 0, 10, 0}));
    now += layer.ResponseTimeOut();
    layer.SchedulerTick();
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdIdentify});
    EXPECT_TRUE(layer.IsQueued(cmdHistoryData));
}

TEST_F(Rtm6xRequests, AnotherMeterStartsOverWithoutASecondIdentification)
{
    Identified();
    EXPECT_TRUE(layer.Meter().ClockKnown);
    ASSERT_EQ(host.Idents.size(), 1u);
    EXPECT_TRUE(host.Idents[0].first);
    // The same meter again: nothing changes.
    layer.MarkPending(slIdentify);
    Receive(IdentReply({"RTM-61 meter", "TAVORIX", "1.9.0021"}, 12, 2009));
    EXPECT_EQ(host.Anothers, 0);
    EXPECT_FALSE(host.Idents.back().first);
    // Another serial number.
    port.Written.clear();
    layer.MarkPending(slIdentify);
    Receive(IdentReply({"RTM-61 meter", "TAVORIX", "1.9.0021"}, 13, 2009));
    EXPECT_EQ(host.Anothers, 1);
    EXPECT_TRUE(host.Idents.back().first);
    EXPECT_FALSE(layer.Meter().ClockKnown);
    EXPECT_FALSE(layer.Meter().PollSeen);
    EXPECT_EQ(layer.Slot(slIdentify).Pending, 0);
    EXPECT_EQ(port.Commands(), std::vector<int>{cmdClock});   // the start requests again
}

TEST_F(Rtm6xRequests, RepliesTooShortForTheirFieldsAreDropped)
{
    Identified();
    host.Polls.clear();
    const int statuses = host.StatusChanges;
    Receive(Reply(0x82, 0x0001, QByteArray(30, '\0')));    // a poll without its later fields
    EXPECT_TRUE(host.Polls.empty());
    EXPECT_EQ(host.StatusChanges, statuses);
    Receive(Reply(0x85, 0, Bytes({0, 1, 2})));             // a clock without its date
    EXPECT_TRUE(host.Clocks.size() == 1u);
    Receive(MakeFrame(0x83));                              // no status word
    EXPECT_EQ(host.StatusChanges, statuses);
    // A poll without Leq over 1 s is read.
    Receive(Reply(0x82, 0, QByteArray(37, '\0')));        // 45 bytes
    ASSERT_EQ(host.Polls.size(), 1u);
}

TEST_F(Rtm6xRequests, StatusBitsQueueTheLeaveOfServiceModeAndTheAbortOfACalibration)
{
    Identified();
    layer.Enqueue(Bytes({cmdRecording, 2}));
    Receive(Reply(0x83, 0x0080 | 0x0002));   // service mode and calibrating
    ASSERT_GE(layer.Queue().size(), 3u);
    EXPECT_EQ(HexOf(layer.Queue()[0]).left(5), "60 00");
    EXPECT_EQ(Le16(layer.Queue()[0], 2), kServiceGuard);
    EXPECT_EQ(HexOf(layer.Queue()[1]), "04");
    EXPECT_EQ(layer.Slot(slCalibration).P2, 3);
    // With the dialogs open, neither.
    layer.ClearRequestQueue();
    host.CalOpen = host.ServiceOpen = true;
    Receive(Reply(0x83, 0x0082));
    EXPECT_TRUE(layer.Queue().empty());
    EXPECT_EQ(host.Missing, 0);                              // calibrating: no service reads
    Receive(Reply(0x83, 0x0080));
    EXPECT_EQ(host.Missing, 1);
}

TEST_F(Rtm6xRequests, TheClockTicksFromItsReplyAndAsksForTheRecordingSetup)
{
    Identified();
    ASSERT_EQ(host.Clocks.size(), 1u);
    EXPECT_NE(host.Clocks[0], 0);
    layer.ClearSlot(slRecording);
    const uint32_t tick = layer.NextDisplayTick();
    now = tick + 999;
    layer.SchedulerTick();
    EXPECT_TRUE(host.Ticks.empty());
    now = tick + 1000;
    layer.SchedulerTick();
    ASSERT_EQ(host.Ticks.size(), 1u);
    EXPECT_GT(host.Ticks[0], host.Clocks[0]);
    EXPECT_EQ(layer.NextDisplayTick(), tick + 1000);
    EXPECT_EQ(layer.Slot(slRecording).Pending, 1);
    // An invalid clock: unknown to the display.
    Receive(ClockReply(0, 99, 99, 99, 99, 99, 0));
    EXPECT_EQ(host.Clocks.back(), 0);
    EXPECT_EQ(layer.RunningMeterClock(), 0);
}

TEST(Rtm6xTrigger, TheWaitEndsAtTheNextDueTimeAndTheTickFollowsAutoModeOrTheClock)
{
    TTriggerShared s;
    EXPECT_EQ(TTriggerThread::NextWait(s, 1000, 100), 100u);
    s.PollDue = 1040;
    EXPECT_EQ(TTriggerThread::NextWait(s, 1000, 100), 40u);
    s.ClockDue = 1010;
    EXPECT_EQ(TTriggerThread::NextWait(s, 1000, 100), 10u);
    s.PollDue = 900;                        // passed: not counted
    s.ClockDue = 0;
    EXPECT_EQ(TTriggerThread::NextWait(s, 1000, 100), 100u);
    s.ClockKnown = true;
    s.NextDisplayTick = 50;                 // the clock shows again at 1050
    EXPECT_EQ(TTriggerThread::NextWait(s, 1000, 100), 50u);

    EXPECT_FALSE(TTriggerThread::TickDue(s, 1049));   // neither auto mode nor a clock base
    s.ClockBaseSet = true;
    EXPECT_FALSE(TTriggerThread::TickDue(s, 1049));
    EXPECT_TRUE(TTriggerThread::TickDue(s, 1050));
    s.ClockKnown = false;
    s.AutoMode = true;
    EXPECT_TRUE(TTriggerThread::TickDue(s, 0));
}
