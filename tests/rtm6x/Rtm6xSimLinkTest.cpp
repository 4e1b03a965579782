// The request layer on the serial port component against the simulated RTM-6x on a
// pseudo-terminal: the real trigger thread, pace and time-outs.
#include "Rtm6xTestHost.h"

#include "Comm32QB.h"
#include "LineProcess.h"
#include "SerialComm.h"
#include "System.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace rtm6x;
using namespace rtm6xtest;
using meterlink::TComm32QB;

namespace {

// The serial port that notes when the layer hands it each poll. The port may hold a frame
// written right after another one for its next queue tick, so the line shows the pace
// the layer keeps only within a tick.
class PacedPort : public TCommRtmPort {
public:
    using TCommRtmPort::TCommRtmPort;
    bool Write(const uint8_t* bytes, int count) override
    {
        const bool taken = TCommRtmPort::Write(bytes, count);
        if (taken && count > 3 && bytes[3] == cmdPoll)
            PollWrites.push_back(plat::GetTickCount());
        if (taken && count > 3 && bytes[3] == cmdIdentify)
            IdentifyWrites.push_back(plat::GetTickCount());
        return taken;
    }
    std::vector<uint32_t> PollWrites, IdentifyWrites;   // written on the main thread only
};

class Rtm6xSimLink : public ::testing::Test {
protected:
    std::unique_ptr<zeltest::LineProcess> sim;
    std::unique_ptr<TComm32QB> comm;
    std::unique_ptr<PacedPort> port;
    TestHost host;
    std::unique_ptr<TRequestLayer> layer;

    bool Start(const QStringList& args = {})
    {
        sim = std::make_unique<zeltest::LineProcess>(ProgramDir() + "/rtm6xsim", args);
        const int at = sim->Wait("PTY ", 20000);
        if (at < 0)
            return false;
        plat::MapComPort(QStringLiteral("COM46"), sim->Line(at).mid(4));
        comm = std::make_unique<TComm32QB>(nullptr, 1);
        comm->UseThreadLock = true;
        comm->SetTimeOut(5);
        comm->SetBaudRate(meterlink::br038400);
        port = std::make_unique<PacedPort>(comm.get());
        layer = std::make_unique<TRequestLayer>(port.get(), &host);
        comm->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) { layer->ComReceive(b, n); });
        comm->SetOnCOMStatus([this](TComm32QB*, int code, const QString&) {
            if (layer && code != 0)
                layer->ClearMeterStatus();
        });
        layer->Start();
        layer->SetAutoMode(true);
        comm->SetCOMPort(QStringLiteral("COM46"));
        layer->ResetMeterData();
        layer->ResetAllRequests();
        layer->KickScheduler();
        return comm->PortHandle() != nullptr;
    }
    void TearDown() override
    {
        if (layer)
            layer->Shutdown();
        comm.reset();
        layer.reset();
        plat::UnmapComPort(QStringLiteral("COM46"));
    }
    void Ctl(const QString& line) { ASSERT_GE(sim->Control(line), 0) << line.toStdString(); }
    int Rx(const QString& hex, int from = 0, int ms = 20000) { return sim->Wait("RX " + hex + " @", ms, from); }
    bool Polling(size_t more = 2)
    {
        const size_t n = host.Polls.size();
        return WaitUntil([&] { return host.Polls.size() >= n + more; });
    }
};

} // namespace

TEST_F(Rtm6xSimLink, IdentifiesFirstThenReadsTheClockAndTheSetupAndPollsEvery500Ms)
{
    const zeltest::LoopLateness late;
    ASSERT_TRUE(Start());
    const int ident = Rx("68 06 00 01 07 16");
    ASSERT_GE(ident, 0) << sim->Dump().toStdString();
    EXPECT_EQ(sim->Wait("RX ", 100), ident);   // the very first request
    const int clock = Rx("68 07 00 05 07 00 16", ident);
    const int setup = Rx("68 07 00 09 07 02 16", clock);
    ASSERT_GT(clock, ident);
    ASSERT_GT(setup, clock);
    for (int from = setup, polls = 0; polls < 5; ++polls) {
        const int p = Rx("68 06 00 02 07 16", from);
        ASSERT_GE(p, 0) << sim->Dump().toStdString();
        from = p + 1;
    }
    // Each poll 500 ms after the one before, as the layer writes them (a timer held up
    // on a busy machine comes that much later).
    const std::vector<uint32_t>& polls = port->PollWrites;
    ASSERT_GE(polls.size(), 5u);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 500u) << i;
        EXPECT_LE(polls[i] - polls[i - 1], 700u + late.WorstMs()) << i;
    }
    const TRtmMeter& m = layer->Meter();
    EXPECT_TRUE(m.Identified);
    EXPECT_TRUE(m.Connected);
    EXPECT_EQ(m.Model, "RTM-61");
    EXPECT_TRUE(m.Rtm61);
    EXPECT_EQ(m.Firmware, "1.9.0021");
    EXPECT_EQ(m.InfoLines, "TAVORIX\r\nPoland");
    EXPECT_EQ(m.Serial, 421);
    EXPECT_TRUE(m.HasHistory);
    EXPECT_TRUE(m.ClockKnown);
    EXPECT_EQ(host.Polls.back().size(), 47);
    EXPECT_FALSE(host.Recordings.empty());
    EXPECT_TRUE(WaitUntil([&] { return !host.Ticks.empty(); }));   // the shown clock runs
}

TEST_F(Rtm6xSimLink, ARefusedRequestClearsItsSlotAndPollingGoesOn)
{
    ASSERT_TRUE(Start({"--fault", "refuse:6"}));
    ASSERT_TRUE(Polling());
    layer->Slot(slSettings).P1 = 1;
    layer->Slot(slSettings).P2 = 1;
    layer->Slot(slSettings).P3 = 0;
    layer->MarkPending(slSettings);
    layer->KickScheduler();
    ASSERT_GE(Rx("68 09 00 06 07 01 01 00 16"), 0);
    ASSERT_GE(sim->Wait("TX 68 09 00 7F 07 00 00 06 16"), 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return layer->Slot(slSettings).Pending == 0; }));
    EXPECT_TRUE(Polling());
}

TEST_F(Rtm6xSimLink, ASilentMeterIsAskedForItsIdentificationEveryResponseTimeOut)
{
    const zeltest::LoopLateness late;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Polling());
    const int from = int(sim->Lines().size());
    const size_t sent = port->IdentifyWrites.size();
    Ctl("fault silent all");
    const int first = Rx("68 06 00 01 07 16", from);
    ASSERT_GE(first, 0) << sim->Dump().toStdString();
    const int second = Rx("68 06 00 01 07 16", first + 1);
    ASSERT_GE(second, 0);
    // As the layer writes them (a timer held up on a busy machine comes that much later).
    const std::vector<uint32_t>& idents = port->IdentifyWrites;
    ASSERT_GE(idents.size(), sent + 2);
    const uint32_t gap = idents[sent + 1] - idents[sent];
    EXPECT_GE(gap, 2300u);
    EXPECT_LE(gap, 2700u + late.WorstMs());
    // Only identifications while it is silent.
    for (int i = first; i <= second; ++i) {
        const QString l = sim->Line(i);
        if (!l.startsWith("RX "))
            continue;
        EXPECT_TRUE(l.startsWith("RX 68 06 00 01 07 16")) << l.toStdString();
    }
    Ctl("clear all");
    EXPECT_TRUE(Polling());
}

TEST_F(Rtm6xSimLink, AStrayStartByteDoesNotStallTheLink)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Polling());
    // One answer comes after a start byte whose length promises 2048 bytes.
    Ctl("fault stray 2");
    const int tx = sim->Wait("TX 68 2F 00 82", 20000, int(sim->Lines().size()));
    ASSERT_GE(tx, 0);
    Ctl("clear 2");
    const size_t polls = host.Polls.size();
    // At the response time-out the identification goes out again and is answered.
    const int ident = Rx("68 06 00 01 07 16", tx);
    ASSERT_GE(ident, 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return host.Polls.size() >= polls + 2; }));
    EXPECT_LT(host.Polls.size() - polls, 40u);
}
