// The scheduler on the serial port component against the simulated ZEL-40 on a
// pseudo-terminal: the real threads, time-outs and pace.
#include "Zel40SimRig.h"

#include "Zel40Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;
using meterlink::TComm32QB;

namespace {

QString GuardHex()
{
    return QString("%1 %2").arg(kServiceGuard & 0xFF, 2, 16, QChar('0')).arg(kServiceGuard >> 8, 2, 16, QChar('0')).toUpper();
}

class Zel40SimLink : public ::testing::Test, protected Zel40SimRig {
protected:
    TestHost host;

    bool Start(const QStringList& args = {}, uint32_t respTime = 5000) { return Zel40SimRig::Start(&host, args, respTime); }
    void TearDown() override { Zel40SimRig::Stop(); }
    // A control line, once the simulator took it; the index of its answer. Frames
    // after the answer met the simulator in its new state.
    int Ctl(const QString& line)
    {
        const int at = Zel40SimRig::Ctl(line);
        EXPECT_GE(at, 0) << line.toStdString();
        return at;
    }
};

} // namespace

TEST_F(Zel40SimLink, IdentifiesFirstThenReadsAndPollsAtItsPace)
{
    const zeltest::LoopLateness late;
    ASSERT_TRUE(Start());
    const int ident = Rx("68 06 00 01 1A 16");
    ASSERT_GE(ident, 0) << sim->Dump().toStdString();
    EXPECT_EQ(sim->Wait("RX ", 100), ident); // the very first request
    const int settings = Rx("68 09 00 06 1A 00 0C 00 16", ident);
    const int hist = Rx("68 07 00 08 1A 00 16", settings);
    ASSERT_GT(settings, ident);
    ASSERT_GT(hist, settings);
    for (int from = hist, n = 0; n < 4; ++n) {
        const int p = Rx("68 06 00 02 1A 16", from);
        ASSERT_GE(p, 0) << sim->Dump().toStdString();
        from = p + 1;
    }
    // A mode that has data is polled every 900 ms, as the scheduler writes them (a
    // timer held up on a busy machine comes that much later).
    const std::vector<uint32_t>& polls = port->PollWrites;
    ASSERT_GE(polls.size(), 4u);
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 700u) << i;
        EXPECT_LE(polls[i] - polls[i - 1], 1400u + late.WorstMs()) << i;
    }

    const TMeterData& m = M();
    EXPECT_EQ(m.ModelName, "ZEL-40");
    EXPECT_EQ(m.TypeText, "ZEL-40 sound level meter");
    EXPECT_EQ(m.MakerLines, "TAVORIX\r\nPoland");
    EXPECT_EQ(m.FirmwareVersion, "1.05");
    EXPECT_EQ(m.SerialNumber, 123);
    EXPECT_EQ(m.ProductionYear, 2008);
    EXPECT_EQ(m.Functions, 0x1D);
    EXPECT_TRUE(m.SettingsKnown);
    EXPECT_EQ(m.Settings[5], 1);         // range
    EXPECT_EQ(m.Settings[11], 1);        // channel 2 weighting C
    EXPECT_TRUE(m.HistSetupKnown);
    EXPECT_EQ(m.HistSetup.FileName, "hist01");
    EXPECT_EQ(m.Mode, 0);
    EXPECT_EQ(host.Polls.back().size(), 126);
    EXPECT_FALSE(host.Statuses.empty());
    EXPECT_EQ(host.Statuses.back().first, 0);

    // The clock runs from the meter's; a meter clock that jumps is taken again.
    const double now = ziruvav::FromQDateTime(QDateTime::currentDateTime());
    EXPECT_NEAR(sched->RunningMeterClock(), now, 3000 / ziruvav::MsPerDay);
    Ctl("clockshift 60000");
    EXPECT_TRUE(WaitUntil([&] { return sched->RunningMeterClock() - now > 50000 / ziruvav::MsPerDay; }));
    EXPECT_TRUE(WaitUntil([&] { return host.Ticks >= 2; })); // the clock thread ticks it
    Mark([](TMeterData& d) { d.ClockRequest = {true, 1, 5, 4, 3, 2, 1, 2009}; });
    ASSERT_GE(Rx("68 0E 00 05 1A 01 05 04 03 02 01 D9 07 16"), 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return host.SetConfirmed; }));
    EXPECT_EQ(ziruvav::ToQDateTime(M().ClockBase).date(), QDate(2009, 1, 2));
}

TEST_F(Zel40SimLink, ServiceModeIsEnteredAfterTheStopAndLeftAfterTheLastRequest)
{
    ASSERT_TRUE(Start());
    Ctl("measuring 1");
    ASSERT_TRUE(Identified());
    ASSERT_GE(Rx("68 06 00 02 1A 16"), 0);
    const int from = sim->Lines().size();
    Mark([](TMeterData& d) {
        d.FunctionsRequest.Pending = true;
        d.SerialRequest = {true, true, 456, 2010};
    });
    const int stop = Rx("68 07 00 03 1A 00 16", from);
    const int enter = Rx("68 09 00 60 1A 01 " + GuardHex() + " 16", from);
    const int functions = Rx("68 07 00 61 1A 00 16", from);
    const int serial = Rx("68 0B 00 63 1A 01 C8 01 DA 07 16", from);
    const int leave = Rx("68 09 00 60 1A 00 " + GuardHex() + " 16", from);
    ASSERT_GE(stop, 0) << sim->Dump().toStdString();
    EXPECT_GT(enter, stop);
    EXPECT_GT(functions, enter);
    EXPECT_GT(serial, functions);
    EXPECT_GT(leave, serial);
    EXPECT_GE(Rx("68 06 00 02 1A 16", leave), 0);
    EXPECT_TRUE(WaitUntil([&] { return !(M().Status & stService) && M().StatusKnown; }));
    EXPECT_FALSE(M().ServiceRequestPending());
    Ctl("state");
    const int st = sim->Wait("STATE ");
    EXPECT_TRUE(sim->Line(st).contains("measuring 0 service 0")) << sim->Line(st).toStdString();
    EXPECT_TRUE(sim->Line(st).contains("serial 456"));
}

TEST_F(Zel40SimLink, ARefusalClearsOnlyItsRequest)
{
    ASSERT_TRUE(Start({"--fault", "refuse:5"}));
    ASSERT_TRUE(Identified());
    ASSERT_GE(Rx("68 06 00 02 1A 16"), 0);
    const int from = sim->Lines().size();
    Mark([](TMeterData& d) {
        d.ClockRequest.Pending = true;
        d.LanguageRequest.Pending = true;
    });
    const int clock = Rx("68 07 00 05 1A 00 16", from);
    const int language = Rx("68 07 00 0A 1A 00 16", from);
    ASSERT_GE(clock, 0);
    EXPECT_GT(language, clock);
    EXPECT_TRUE(WaitUntil([&] { return !M().LanguageRequest.Pending; }));
    EXPECT_FALSE(M().ClockRequest.Pending);
    EXPECT_GE(Rx("68 06 00 02 1A 16", language), 0);
    EXPECT_LT(Rx("68 07 00 05 1A 00 16", clock + 1, 300), 0); // not sent again
}

TEST_F(Zel40SimLink, ASilentMeterIsReportedLostAndIdentifiedAgain)
{
    ASSERT_TRUE(Start({}, 1500));
    ASSERT_TRUE(Identified());
    ASSERT_GE(Rx("68 06 00 02 1A 16"), 0);
    Ctl("fault silent all");
    ASSERT_TRUE(WaitUntil([&] {
        return !host.Statuses.empty() && host.Statuses.back().first == 2;
    }));
    EXPECT_EQ(host.Statuses.back().second, "Communication lost");
    EXPECT_FALSE(M().Identified);
    // The request that follows the report may reach the simulator just after "clear all":
    // its line can come in the same read as the answer, before the test looks.
    const int cleared = Ctl("clear all");
    EXPECT_GE(Rx("68 06 00 01 1A 16", cleared + 1), 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return M().Identified; }));
}

TEST_F(Zel40SimLink, AnotherMeterAndTheParentsFrames)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Identified());
    ASSERT_GE(Rx("68 06 00 02 1A 16"), 0);
    ASSERT_TRUE(M().SettingsKnown);
    host.Parent = true;

    // A frame of the parent with another device type goes out as the ZEL-40's.
    sched->AddParentFrame(Bytes({0x68, 0x07, 0x00, 0x07, 0x07, 0x00, 0x16}));
    ASSERT_GE(Rx("68 07 00 07 1A 00 16"), 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return sched->ParentFrameCount() == 0; }));
    EXPECT_TRUE(std::any_of(host.Shared.begin(), host.Shared.end(),
                            [](const QByteArray& f) { return uint8_t(f[3]) == 0x87; }));

    // Another meter on the same port: the record starts over, its texts are the new ones.
    Ctl("another 1");
    const int from = sim->Lines().size();
    Mark([](TMeterData& d) { d.Identified = false; });
    ASSERT_TRUE(WaitUntil([&] { return host.StartOvers == 1; })) << sim->Dump().toStdString();
    EXPECT_GE(Rx("68 09 00 06 1A 00 0C 00 16", from), 0); // settings asked for again
    EXPECT_TRUE(WaitUntil([&] { return M().SettingsKnown; }));
    EXPECT_EQ(M().SerialNumber, 777);
    EXPECT_EQ(M().FirmwareVersion, "1.07");
    EXPECT_EQ(M().MakerLines, "TAVORIX\r\nService unit");
}

TEST_F(Zel40SimLink, OnlyItsOwnLineAndFaultyFramesAreSurvived)
{
    ASSERT_TRUE(Start({"--baud", "19200"}, 1500));
    ASSERT_GE(sim->Wait("IGNORED 68 06 00 01 1A 16", 20000), 0) << sim->Dump().toStdString();
    EXPECT_FALSE(M().Identified);
    comm->SetBaudRate(meterlink::br019200);
    sched->PortChanged();
    sched->SendNextCommand(true);
    ASSERT_TRUE(Identified()) << sim->Dump().toStdString();

    // Split answers with noise in front still come through whole.
    ASSERT_GE(Rx("68 06 00 02 1A 16"), 0);
    Ctl("fault split all");
    Ctl("fault garbage all");
    const size_t polls = host.Polls.size();
    EXPECT_TRUE(WaitUntil([&] { return host.Polls.size() >= polls + 2; }));
    // A clock answer too short for its clock is dropped; the request is sent again.
    Ctl("clear all");
    Ctl("fault short 5 9");
    const int from = sim->Lines().size();
    Mark([](TMeterData& d) { d.ClockRequest.Pending = true; });
    const int first = Rx("68 07 00 05 1A 00 16", from);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(M().ClockRequest.Pending);
    Ctl("clear all");
    EXPECT_GE(Rx("68 07 00 05 1A 00 16", first + 1), 0);
    EXPECT_TRUE(WaitUntil([&] { return !M().ClockRequest.Pending; }));
}

TEST_F(Zel40SimLink, TheMetersFilesThroughTheFileSystemRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("SUB"));
    zeltest::Zel40File meas;
    meas.data = QByteArray(68, '\x11');
    const QByteArray measBytes = meas.Build();
    zeltest::Zel40File hist;
    hist.kind = 1;
    hist.data = QByteArray(3000, '\x22');
    auto write = [&](const QString& name, const QByteArray& b) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    write("M0001.ZLM", measBytes);
    write("H0001.ZLH", hist.Build());
    ASSERT_TRUE(Start({"--media", "0", "1", dir.path(), "--media", "2", "3", ""}));
    Ctl("listchunk 2");
    ASSERT_TRUE(Identified());

    Mark([&](TMeterData&) {
        host.FatQueue = {Bytes({0}), Bytes({1, 0}), Bytes({4, '.'}), Bytes({4, '.'}),
                         QByteArray("\5M0001.ZLM\0\0\0\0\0\0\4", 17), Bytes({3, 'S', 'U', 'B', 0}), Bytes({2}),
                         Bytes({1, 5})};
    });
    ASSERT_TRUE(WaitUntil([&] { return host.FatReplies.size() == 8; })) << sim->Dump().toStdString();
    const auto& r = host.FatReplies;
    // Media: slot 0 internal memory, slot 2 a memory card.
    EXPECT_EQ(r[0].size(), 20);
    EXPECT_EQ(uint8_t(r[0][4]), 1);
    EXPECT_EQ(uint8_t(r[0][6]), 3);
    EXPECT_EQ(uint8_t(r[1][1]), 0);
    // The listing in two answers, the position kept; the end mark closes it.
    ASSERT_EQ((r[2].size() - 5) % 22, 0);
    EXPECT_EQ((r[2].size() - 5) / 22, 2);
    EXPECT_EQ(r[2].mid(5 + 9, 3), "SUB");
    EXPECT_EQ(uint8_t(r[2][5 + 8]), 0x10);
    EXPECT_EQ(r[2].mid(5 + 22 + 9, 9), "H0001.ZLH");
    EXPECT_EQ((r[3].size() - 5) / 22, 2);
    EXPECT_EQ(r[3].mid(5 + 9, 9), "M0001.ZLM");
    EXPECT_EQ(r[3].mid(5 + 22, 22), QByteArray(22, '\0'));
    // A piece of a file: name, offset, length, the bytes.
    const int nul = int(r[4].indexOf('\0', 4));
    ASSERT_GT(nul, 0);
    EXPECT_EQ(r[4].mid(4, nul - 4), "M0001.ZLM");
    EXPECT_EQ(Le16At(r[4], nul + 5), measBytes.size());
    EXPECT_EQ(r[4].mid(nul + 7), measBytes);
    EXPECT_EQ(uint8_t(r[5][1]), 0);                    // into SUB
    EXPECT_EQ(r[6].mid(4, 4), QByteArray("/SUB"));     // the current directory
    EXPECT_EQ(uint8_t(r[7][1]), 1);                    // slot 5: no disk
}
