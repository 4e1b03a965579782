/*
 * Checks how port traffic is handed to PortTap, a separate program, and what is used when that
 * program is absent. The first test pins down the texts, bytes and message numbers that both sides
 * must agree on. The other two start a fake PortTap that logs what it receives, and compare the
 * log with what was sent. Answers come back through a window's message handler, so the order is:
 * set the handler, start, wait until open, send, close, wait for the log.
 */
#include <gtest/gtest.h>

#include "Messages.h"
#include "PortTapMsg.h"
#include "SharedSection.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

using namespace meterlink;

TEST(PortTapLink, ArgumentSectionNamesAndDeviceBlock)
{
    // Handle and parameters are upper-case hex without leading zeros, so 0x0202013F becomes
    // 202013F; the device text follows its number with nothing between.
    EXPECT_EQ(PortTapArgument(0x1A2B4, 0, 0x0202013F, 1, "ZEL-20 08/12345", false, false),
              "ParentHandle1A2B4|Index0|Parameters202013F|Device1ZEL-20 08/12345");
    // An empty device text leaves the bare Device0, and the two flags add their keys at the end.
    EXPECT_EQ(PortTapArgument(0x10, 0, 0x0202013F, 0, "", true, true),
              "ParentHandle10|Index0|Parameters202013F|Device0|SizeMax|ResponseAll");
    // A device text cannot add keys or arguments.
    EXPECT_EQ(PortTapArgument(0x10, 0, 1, 0, "a|SizeMax\" \"x\ny", false, false),
              QString::fromUtf8("ParentHandle10|Index0|Parameters1|Device0a¦SizeMax' 'x y"));
    // Here the handles are padded to eight hex digits, 0001A2B4 and 00030F12, so the name can be
    // split again without a separator.
    EXPECT_EQ(PortTapSectionName("TAVORIX_SpyBuf_WM_COM_DATAREC", 0x1A2B4, 0x30F12),
              "TAVORIX_SpyBuf_WM_COM_DATAREC0001A2B400030F12");
    EXPECT_EQ(PortTapDeviceBlock(0, ""), QByteArray("\x00\x00", 2));
    // An index byte, the text with one byte per character in Windows-1250 (Ł is A3, ź is 9F) and a
    // closing zero: 1 + 4 + 1 = 6 bytes.
    EXPECT_EQ(PortTapDeviceBlock(1, QString::fromUtf8("Łódź")), QByteArray("\x01\xA3\xF3\x64\x9F\x00", 6));
    EXPECT_TRUE(PortTapProgramPath(TestRootDir()).isEmpty());
    EXPECT_FALSE(TPortTapLink::Available(TestRootDir()));

    const PortTapMessages& m = RegisterPortTapMessages();
    EXPECT_EQ(m.Device, m.Param + 1);           // registered in their order
    EXPECT_EQ(m.RetDataSend, m.Param + 16);
    // Registering a name a second time must give the number it already has; sender and receiver
    // meet through the name alone.
    EXPECT_EQ(m.DataRec, plat::RegisterWindowMessage("TAVORIX_SpyBuf_WM_COM_DATAREC"));
}

namespace {


// A file that cannot be opened gives an empty list, so callers can poll before the program has
// written anything.
QStringList LogLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(PortTapLink, HandsTheTrafficToTheStartedPortTap)
{
    // PortTap's program file in a folder of the test's own.
    const QString folder = TestRootDir() + "/meter";
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so the folder must not hold a PortTap yet.
    ASSERT_TRUE(QFile::copy(ProgramDir() + "/zel_test_fakeporttap", folder + "/PortTap"));
    QFile::setPermissions(folder + "/PortTap", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = TestRootDir() + "/porttap.log";
    // A child process inherits the environment as it is at its start, so the log path must be set
    // before Start.
    qputenv("FAKE_PORTTAP_LOG", log.toLocal8Bit());
    ASSERT_TRUE(TPortTapLink::Available(folder));

    plat::TopWindow meter("TMainZEL20", "ZEL_Meter");
    ASSERT_TRUE(meter.IsValid());
    TPortTapLink link(meter.Handle());
    // PortTap reports its window by a message to this one; without the handler the link would not
    // learn that it is open.
    meter.SetHandler([&](const plat::Message& m) -> plat::LRESULT { link.HandleMessage(m); return 0; });

    // A stray window claiming to be PortTap is not taken.
    RegisterPortTapMessages();
    plat::TopWindow stray("TFormPortTap", "PortTap");
    // Queued before Start, this claim comes from a window of the test's own process. The link must
    // take only a window of the process it started, which the checks after the wait confirm.
    plat::PostMessage(meter.Handle(), PortTapMessageNumbers().RetOpen, 0, plat::LPARAM(stray.Handle()), stray.Handle());

    ASSERT_TRUE(link.Start(0, "COM3 | \"x\"", folder));
    ASSERT_TRUE(WaitUntil([&] { return link.IsOpen(); }));
    EXPECT_NE(link.Window(), stray.Handle());
    EXPECT_EQ(plat::WindowProcessId(link.Window()), link.Process());

    // The values run from 0 to 255 and on to 43, so a length cut to one byte (44) or a payload
    // ended at a zero byte would show in the log.
    QByteArray block(300, 0);
    for (int i = 0; i < 300; ++i)
        block[i] = char(i);
    link.Received(reinterpret_cast<const uint8_t*>(block.constData()), 300);
    link.Frame(reinterpret_cast<const uint8_t*>("\x68\x06\x00\x81\x02\x16"), 6);
    link.Sent(reinterpret_cast<const uint8_t*>("\x68\x06\x00\x01\x02\x16"), 6);
    link.Device(1, "ZEL-20");
    link.Show();
    link.Hide();
    // The sections are gone once the sends returned.
    EXPECT_FALSE(plat::SharedSection::Exists(
        PortTapSectionName(PortTapMessageName("DATAREC"), meter.Handle(), link.Window())));
    const pid_t pid = link.Process();
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    link.Received(reinterpret_cast<const uint8_t*>("x"), 1);   // nothing more after CLOSE

    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).contains("CLOSE"); }));
    const QStringList lines = LogLines(log);
    // The argument, six blocks or commands, and CLOSE; a further line would mean that bytes given
    // after Close got through.
    ASSERT_EQ(lines.size(), 8) << lines.join("\n").toStdString();
    // ARGC 2 is the program name and one argument: blanks and quotes in the device text did not
    // split it.
    EXPECT_EQ(lines[0], "ARG ParentHandle" + QString::number(meter.Handle(), 16).toUpper()
                            + QString::fromUtf8("|Index0|Parameters202013F|Device0COM3 ¦ 'x' ARGC 2"));
    EXPECT_EQ(lines[1], "DATAREC 300 " + block.toHex());
    EXPECT_EQ(lines[2], "DATAFRAME 6 680600810216");
    EXPECT_EQ(lines[3], "DATASEND 6 680600010216");
    EXPECT_EQ(lines[4], "DEVICE 8 015a454c2d323000");
    EXPECT_EQ(lines[5], "SHOW");
    EXPECT_EQ(lines[6], "HIDE");
    // Signal 0 only asks whether the process exists. An ended child that nobody waited for still
    // exists, so this also needs it to be reaped.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }));
}

#include "FormSpyCOM.h"
#include "TrafficView.h"

#include <QWidget>

TEST(TrafficView, BuiltInViewerWithoutPortTapElsePortTap)
{
    QWidget main;
    plat::TopWindow meter("TMainZEL40", "ZEL40", &main);
    // Kept apart from the other test's folder, because a PortTap in it decides which viewer is
    // used.
    const QString folder = TestRootDir() + "/zel40";
    QDir().mkpath(folder);
    TTrafficView view(&main, meter.Handle(), folder);
    meter.SetHandler([&](const plat::Message& m) -> plat::LRESULT { view.HandleMessage(m); return 0; });
    int closed = 0;
    view.OnClosed = [&] { ++closed; };

    // No PortTap in the program folder: the built-in viewer, set up as the meter programs do.
    view.SwitchOn(0, "COM3");
    ASSERT_NE(view.Viewer(), nullptr);
    EXPECT_EQ(view.Viewer()->Settings(), 0x0202013Fu);
    EXPECT_EQ(view.Viewer()->windowTitle(), "COM3 - Bufor portu komunikacji");
    view.Received(reinterpret_cast<const uint8_t*>("abc"), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Viewer()->Pane(0)->Entries().Count(), 1);
    view.DeviceChanged(0, "COM4");
    EXPECT_EQ(view.Viewer()->PortName(), "COM4");
    // The user closes it: the program hears of it.
    view.Viewer()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Viewer(), nullptr);
    EXPECT_EQ(closed, 1);
    // Released by the program: no notice.
    view.SwitchOn(0, "COM3");
    view.SwitchOff();
    EXPECT_EQ(view.Viewer(), nullptr);
    EXPECT_EQ(closed, 1);

    // With PortTap there, the traffic goes to PortTap.
    ASSERT_TRUE(QFile::copy(ProgramDir() + "/zel_test_fakeporttap", folder + "/PortTap"));
    QFile::setPermissions(folder + "/PortTap", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = TestRootDir() + "/porttap2.log";
    qputenv("FAKE_PORTTAP_LOG", log.toLocal8Bit());
    view.SwitchOn(0, "COM3");
    ASSERT_TRUE(WaitUntil([&] { return view.UsesPortTap(); }));
    EXPECT_EQ(view.Viewer(), nullptr);
    view.Sent(reinterpret_cast<const uint8_t*>("\x68\x06\x00\x01\x1A\x16"), 6);
    view.SwitchOff();
    EXPECT_FALSE(view.IsOn());
    // IsOn is false at once, but the log is written by another process, so its CLOSE has to be
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).contains("CLOSE"); }));
    EXPECT_TRUE(LogLines(log).contains("DATASEND 6 680600011a16"));
}
