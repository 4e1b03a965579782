// The serial port component on pseudo-terminals registered as COM ports.
#include "Comm32QB.h"
#include "LineProcess.h"
#include "Messages.h"
#include "PortFreeLink.h"
#include "SharedSection.h"
#include "SerialComm.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace meterlink;
using Bytes = std::vector<uint8_t>;

namespace {

// The test holds the master end of a pseudo-terminal and plays the device, while the component
// opens the slave end under the name COM77. Everything the component reports is collected in
// statuses, lastText and blocks.
class Comm32QBPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256] = {};
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        // Raw mode keeps the terminal from echoing or translating bytes; otherwise a 0x0D inside a
        // frame could arrive as 0x0A.
        termios t {};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ASSERT_TRUE(plat::MapComPort("COM77", QString::fromLocal8Bit(name)));
    }
    void TearDown() override
    {
        // A test that has closed the master itself sets it to -1, so it is not closed twice.
        if (master >= 0)
            ::close(master);
    }
    std::unique_ptr<TComm32QB> Make()
    {
        auto c = std::make_unique<TComm32QB>(nullptr, 1);
        c->SetOnCOMStatus([this](TComm32QB*, int code, const QString& txt) {
            statuses.push_back(code);
            lastText = txt;
        });
        // Each call adds one entry, so the size of blocks shows whether a frame came whole or in
        // pieces.
        c->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) { blocks.emplace_back(b, b + n); });
        return c;
    }
    void MasterWrite(const Bytes& b)
    {
        ASSERT_EQ(::write(master, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    Bytes MasterRead(size_t want)
    {
        // The master does not block: read() returns -1 while nothing is there, and WaitUntil()
        // tries again. On a timeout the bytes so far are returned, and the caller's comparison
        // fails.
        Bytes got;
        WaitUntil([&] {
            uint8_t buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
            return got.size() >= want;
        });
        return got;
    }
    int master = -1;
    std::vector<int> statuses;
    QString lastText;
    std::vector<Bytes> blocks;
};

Bytes Frame(size_t dataLen, uint8_t seed)
{
    // Five bytes of header and one end byte: 300 data bytes give 306 (0x0132), sent as 32 01.
    const size_t L = dataLen + 6;
    Bytes f{0x68, static_cast<uint8_t>(L), static_cast<uint8_t>(L >> 8), 0x81, 2};
    // The values step by 7 and wrap at 256, so a lost or swapped byte shows up in the comparison.
    for (size_t i = 0; i < dataLen; ++i)
        f.push_back(static_cast<uint8_t>(seed + i * 7));
    f.push_back(0x16);
    return f;
}

} // namespace

TEST_F(Comm32QBPty, BurstsAndSplitWritesArriveWhole)
{
    auto c = Make();
    ASSERT_TRUE(c->PortNames().contains("COM77"));
    c->SetCOMPort("COM77");
    ASSERT_NE(c->PortHandle(), nullptr);
    EXPECT_EQ(c->Status(), psConnected);

    const Bytes burst = Frame(300, 1);
    MasterWrite(burst);
    ASSERT_TRUE(WaitUntil([&] { return !blocks.empty(); }));
    // Gives a second block the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], burst);

    // Pieces a little apart, each gap far within TimeOut, however late this thread runs.
    c->SetTimeOut(2000);
    const Bytes split = Frame(40, 9);
    blocks.clear();
    // 46 bytes go out as 16, 16 and 14, about 8 ms apart against a timeout of 2000 ms, so they
    // must be joined into one block.
    for (size_t at = 0; at < split.size(); at += 16) {
        MasterWrite(Bytes(split.begin() + static_cast<long>(at), split.begin() + static_cast<long>(std::min(at + 16, split.size()))));
        ::usleep(8000);
    }
    ASSERT_TRUE(WaitUntil([&] { return !blocks.empty(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], split);

    const Bytes request{0x68, 0x06, 0x00, 0x01, 0x02, 0x16};
    ASSERT_TRUE(c->Write(request.data(), 6));
    EXPECT_EQ(MasterRead(6), request);
}

TEST_F(Comm32QBPty, RateOutsideTheStandardTable)
{
    auto c = Make();
    c->SetCOMPort("COM77");
    c->Configure(std::nullopt, br014400, sbOne, dbEight, pbNone);
    ASSERT_NE(c->PortHandle(), nullptr);
    EXPECT_EQ(c->Status(), psConnected);
    // A byte takes ten bits on the line, a start bit, eight data bits and a stop bit: 14400 / 10 =
    // 1440.
    EXPECT_EQ(BytesPerSecondOfPort(c->PortHandle()), 1440);
}

TEST_F(Comm32QBPty, PullingTheDeviceAwayGivesPortNotFound)
{
    auto c = Make();
    c->SetCOMPort("COM77");
    ASSERT_NE(c->PortHandle(), nullptr);
    ::close(master);
    // Tells TearDown() that the descriptor is already closed.
    master = -1;
    ASSERT_TRUE(WaitUntil([&] { return c->Status() == psPortNotFound; }));
    EXPECT_EQ(lastText, "Port not found");
    EXPECT_EQ(c->PortHandle(), nullptr);
    EXPECT_FALSE(c->PortNames().contains("COM77"));
}

TEST_F(Comm32QBPty, SecondProgramIsRefused)
{
    QString dir = ProgramDir();
    if (dir.isEmpty()) // the programs lie beside the tests' folder
        dir = QCoreApplication::applicationDirPath() + "/../bin";
    QProcess holder;
    // Arranged before the start, so that the helper does not outlive a test that fails early.
    zeltest::EndWithThisProcess(holder);
    holder.start(dir + "/serial_port_holder", {"COM77"});
    ASSERT_TRUE(holder.waitForStarted(20000)) << holder.program().toStdString();
    QByteArray out;
    ASSERT_TRUE(WaitUntil([&] {
        // Collected over several reads, as the line may arrive in pieces. The port is known to be
        // held once the helper reports status 0, and only then is the refusal below meaningful.
        out += holder.readAllStandardOutput();
        return out.contains("STATUS 0");
    })) << out.constData();

    auto c = Make();
    c->SetCOMPort("COM77");
    EXPECT_EQ(c->PortHandle(), nullptr);
    EXPECT_EQ(c->Status(), psAccessDenied);
    EXPECT_EQ(lastText, "Access denied");

    // The handler is set after the refusal, so it counts just the change that follows the release.
    int portChanges = 0;
    c->SetOnPortChange([&](TComm32QB*) { ++portChanges; });
    holder.write("quit\n");
    // The holder announces the release as it goes; this program takes the port.
    ASSERT_TRUE(WaitUntil([&] { return holder.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(WaitUntil([&] { return c->PortHandle() != nullptr && portChanges == 1; }, 10000));
    EXPECT_EQ(c->Status(), psConnected);
}

TEST_F(Comm32QBPty, ReleaseMessageIsCheckedBeforeTheReopen)
{
    plat::SerialOpenError err;
    // Opened directly rather than through the component, so that closing it announces nothing and
    // the test can send the release messages itself.
    auto held = plat::OpenSerialPort(plat::SerialDevicePath("COM77"), &err);
    ASSERT_TRUE(held);
    auto c = Make();
    c->SetCOMPort("COM77");
    ASSERT_EQ(c->Status(), psAccessDenied);
    // The port is free from here on, yet the component stays refused until it accepts a message.
    held.reset();

    const plat::UINT msg = plat::RegisterWindowMessage(PortFreeLink::MessageName());
    plat::TopWindow other("OtherProgram", "other");
    // The section carries the port's name: five characters and the closing zero make 6 bytes.
    auto section = plat::SharedSection::Create(PortFreeLink::MessageName(), 6);
    ASSERT_TRUE(section);
    std::memcpy(section->Data(), "COM77", 6);
    // WParam naming a window that did not send it: ignored.
    ASSERT_TRUE(plat::PostMessage(plat::FindWindow("TComm32QBWindow", QString()), msg, other.Handle() + 1000, 6,
                                  other.Handle()));
    // Long enough for a wrongly accepted message to have reopened the port.
    RunEventsFor(400);
    EXPECT_EQ(c->PortHandle(), nullptr);
    // The real sender, announcing more bytes than the section holds: read within it.
    plat::BroadcastMessage(msg, other.Handle(), 100000, other.Handle());
    // Opening now shows that the name was read correctly even though the message announced 100000
    // bytes for a section of 6.
    ASSERT_TRUE(WaitUntil([&] { return c->PortHandle() != nullptr; }, 10000));
}
