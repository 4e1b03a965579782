#include <gtest/gtest.h>

#include "LineProcess.h"
#include "QtPrinters.h"
#include "Registry.h"
#include "SerialComm.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace plat;

namespace {

const QString kSerialComm = QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM");

// A pseudo-terminal whose slave side stands for a serial port.
class Pty {
public:
    Pty()
    {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0)
            path_ = QString::fromLocal8Bit(::ptsname(fd_));
    }
    ~Pty()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    QString Path() const { return path_; }

private:
    int fd_ = -1;
    QString path_;
};

QStringList ComNames(const QList<SerialCommEntry>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e.comName + "=" + e.devicePath;
    return out;
}

} // namespace

TEST(SerialComm, MappedPseudoTerminalIsListedUnderSerialComm)
{
    Pty pty;
    ASSERT_FALSE(pty.Path().isEmpty());
    ASSERT_TRUE(MapComPort("COM42", pty.Path()));

    const RegKey key(kSerialComm);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.ValueNames().contains(pty.Path()));
    EXPECT_EQ(key.ValueType(pty.Path()), RegType::String);
    EXPECT_EQ(key.ReadString(pty.Path()), "COM42");
    EXPECT_EQ(SerialDevicePath("com42"), pty.Path());
    EXPECT_TRUE(RegKey("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP").SubKeys().contains("SERIALCOMM"));

    // The machine's part is read-only.
    RegKey writable(kSerialComm, true);
    EXPECT_FALSE(writable.WriteString("COM99", "/dev/null"));
    EXPECT_FALSE(writable.DeleteValue(pty.Path()));
    EXPECT_FALSE(RegKey::DeleteKey(kSerialComm));
    EXPECT_FALSE(RegKey(kSerialComm + "\\Other", true).IsOpen());

    // A device that is gone is no port; the map entry stays for when it comes back.
    ASSERT_TRUE(MapComPort("COM43", pty.Path() + "-gone"));
    EXPECT_TRUE(SerialDevicePath("COM43").isEmpty());

    ASSERT_TRUE(UnmapComPort("COM42"));
    EXPECT_FALSE(RegKey(kSerialComm).ValueNames().contains(pty.Path()));
    EXPECT_TRUE(SerialDevicePath("COM42").isEmpty());

    EXPECT_FALSE(MapComPort("", pty.Path()));
    EXPECT_FALSE(MapComPort("COM5", "relative/path"));
}

TEST(SerialComm, MappingADeviceAgainDropsItsOlderName)
{
    // A name left behind by a simulator that was killed, its pseudo-terminal's number
    // given to the next one: the new name is the device's, the old one is gone.
    Pty pty, other;
    ASSERT_TRUE(MapComPort("COM8", pty.Path()));
    ASSERT_TRUE(MapComPort("COM9", other.Path()));
    ASSERT_TRUE(MapComPort("COM7", pty.Path()));
    EXPECT_EQ(SerialDevicePath("COM7"), pty.Path());
    EXPECT_TRUE(SerialDevicePath("COM8").isEmpty());
    EXPECT_FALSE(RegKey(ComPortMapKey()).ValueNames().contains("COM8"));
    EXPECT_EQ(SerialDevicePath("COM9"), other.Path());
    // Mapping a name again to its own device keeps it.
    ASSERT_TRUE(MapComPort("com7", pty.Path()));
    EXPECT_EQ(SerialDevicePath("COM7"), pty.Path());

    // A name is dropped by its device only while it still names it.
    EXPECT_FALSE(UnmapComPort("COM7", other.Path()));
    EXPECT_EQ(SerialDevicePath("COM7"), pty.Path());
    EXPECT_TRUE(UnmapComPort("COM7", pty.Path()));
    EXPECT_TRUE(SerialDevicePath("COM7").isEmpty());
}

// Each simulated meter started with --as-com maps its line and makes it its program's
// port; it drops the mapping when it ends, on a signal as on "quit", and leaves a
// mapping of the name made since by someone else.
TEST(SerialComm, ASimulatorDropsItsComMappingWhenItEnds)
{
    struct Case {
        const char* sim;
        const char* com;
        const char* key;
        const char* end;   // "quit", "TERM", "INT", "HUP", "remapped"
    } cases[] = {
        {"zel20sim", "COM9", "ZEL-20", "TERM"}, {"zel20sim", "COM9", "ZEL-20", "quit"},
        {"zel40sim", "COM8", "ZEL40", "INT"},   {"zel40sim", "COM8", "ZEL40", "remapped"},
        {"rtm6xsim", "COM7", "RTM6x", "HUP"},   {"rtm6xsim", "COM7", "RTM6x", "TERM"},
    };
    Pty stranger;
    for (const Case& c : cases) {
        const QString what = QString("%1 %2").arg(c.sim, c.end);
        zeltest::LineProcess sim(ProgramDir() + "/" + c.sim, {"--as-com", c.com});
        ASSERT_GE(sim.Wait("PTY ", 10000), 0) << what.toStdString();
        const QString device = sim.Lines().first().mid(4);
        // The mapping and the program's port are there once the line is named.
        EXPECT_EQ(SerialDevicePath(c.com), device) << what.toStdString();
        EXPECT_EQ(RegKey(TavorixKey(c.key)).ReadString("PortName"), QString(c.com)) << what.toStdString();
        const QString end = c.end;
        if (end == "quit") {
            sim.Send("quit");
        } else if (end == "remapped") {
            ASSERT_TRUE(MapComPort(c.com, stranger.Path()));
            ::kill(pid_t(sim.Pid()), SIGTERM);
        } else {
            ::kill(pid_t(sim.Pid()), end == "TERM" ? SIGTERM : end == "INT" ? SIGINT : SIGHUP);
        }
        ASSERT_TRUE(sim.Process().waitForFinished(20000)) << what.toStdString();
        EXPECT_EQ(sim.Process().exitStatus(), QProcess::NormalExit) << what.toStdString();
        EXPECT_EQ(SerialDevicePath(c.com), end == "remapped" ? stranger.Path() : QString()) << what.toStdString();
        UnmapComPort(c.com);
    }
}

// A test or script that sees a simulator's "PTY" line may write the same settings at
// once: the simulator names its line only when its own writes are in the store. Here
// the store is held locked at the start, so a simulator that named its line first would
// do so while its settings are not written.
TEST(SerialComm, ASimulatorNamesItsLineOnlyOnceItsSettingsAreWritten)
{
    struct Case {
        const char* sim;
        const char* com;
        const char* key;
        int portType;   // -1: none written
    } cases[] = {{"zel20sim", "COM9", "ZEL-20", 1}, {"zel40sim", "COM8", "ZEL40", -1}, {"rtm6xsim", "COM7", "RTM6x", -1}};
    for (const Case& c : cases) {
        RegKey(TavorixKey(c.key), true).DeleteValue("PortType");
        const QByteArray lockPath = QFile::encodeName(SettingsStorePath() + ".lock");
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        zeltest::LineProcess sim(ProgramDir() + "/" + c.sim, {"--as-com", c.com});
        // The store's writers wait up to 10 s for the lock.
        RunEventsFor(1500);
        EXPECT_TRUE(sim.Lines().filter(QRegularExpression("^PTY ")).isEmpty()) << c.sim;
        ::close(lock);
        ASSERT_GE(sim.Wait("PTY ", 20000), 0) << c.sim;
        const QString device = sim.Lines().first().mid(4);
        EXPECT_EQ(SerialDevicePath(c.com), device) << c.sim;
        const RegKey key(TavorixKey(c.key));
        EXPECT_EQ(key.ReadString("PortName"), QString(c.com)) << c.sim;
        EXPECT_EQ(key.Integer("PortType", -1), c.portType) << c.sim;
        sim.Send("quit");
        ASSERT_TRUE(sim.Process().waitForFinished(20000)) << c.sim;
    }
}

TEST(SerialComm, ComNamesOfDevicesAndTheUserMap)
{
    const QStringList devices = {"/dev/ttyUSB1", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB0",
                                 "/dev/ttyS0", "/dev/ttyAMA0"};
    struct Case {
        const char* what;
        QList<SerialCommEntry> map;
        QStringList expected;
    } cases[] = {
        {"devices alone", {},
         {"COM1=/dev/ttyS0", "COM2=/dev/ttyS1", "COM3=/dev/ttyUSB0", "COM4=/dev/ttyUSB1",
          "COM5=/dev/ttyACM0", "COM6=/dev/ttyAMA0"}},
        {"a pty takes a free name", {{"", "COM10", "/dev/pts/3"}},
         {"COM1=/dev/ttyS0", "COM2=/dev/ttyS1", "COM3=/dev/ttyUSB0", "COM4=/dev/ttyUSB1",
          "COM5=/dev/ttyACM0", "COM6=/dev/ttyAMA0", "COM10=/dev/pts/3"}},
        {"the map names a device and takes a device's name",
         {{"", "COM3", "/dev/ttyACM0"}, {"", "com1", "/dev/pts/0"}},
         {"com1=/dev/pts/0", "COM2=/dev/ttyS1", "COM3=/dev/ttyACM0", "COM4=/dev/ttyS0",
          "COM5=/dev/ttyUSB0", "COM6=/dev/ttyUSB1", "COM7=/dev/ttyAMA0"}},
        {"a second entry for a device or a name is dropped",
         {{"", "COM8", "/dev/pts/1"}, {"", "COM9", "/dev/pts/1"}, {"", "COM8", "/dev/pts/2"}},
         {"COM1=/dev/ttyS0", "COM2=/dev/ttyS1", "COM3=/dev/ttyUSB0", "COM4=/dev/ttyUSB1",
          "COM5=/dev/ttyACM0", "COM6=/dev/ttyAMA0", "COM8=/dev/pts/1"}},
    };
    for (const Case& c : cases) {
        const auto list = AssignComNames(devices, c.map);
        EXPECT_EQ(ComNames(list), c.expected) << c.what;
        for (const auto& e : list)
            EXPECT_EQ(e.valueName, e.devicePath);
    }
}

TEST(SerialComm, DevicesAreFoundFromTheirTtyEntries)
{
    const QString root = TestRootDir();
    const QString sys = root + "/sys", dev = root + "/dev";
    const auto entry = [&](const QString& name, bool device, const char* type, bool node) {
        QDir().mkpath(sys + "/" + name + (device ? "/device" : ""));
        if (type) {
            QFile f(sys + "/" + name + "/type");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(type);
        }
        if (node) {
            QDir().mkpath(dev);
            QFile f(dev + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    };
    entry("ttyS0", true, "4\n", true);     // a UART
    entry("ttyS1", true, "0\n", true);     // a serial-core port without one
    entry("ttyUSB0", true, nullptr, true);
    entry("ttyACM0", true, nullptr, false); // no device node
    entry("tty1", false, nullptr, true);    // a virtual terminal
    QStringList found = SerialDevices(sys, dev);
    found.sort();
    EXPECT_EQ(found, (QStringList{dev + "/ttyS0", dev + "/ttyUSB0"}));
    EXPECT_TRUE(SerialDevices(root + "/nothing", dev).isEmpty());
}
