// Two programs with USB port components at once: each offers only the devices the
// other does not hold, learns at once when one is taken or released, and the count
// of open devices recovers when a holder dies.
#include "FtdiFake.h"
#include "LineProcess.h"
#include "TestEnv.h"
#include "USB_FT8U2xx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <signal.h>

using namespace meterlink;

namespace {

const char* const kDevices = "200;5;0;ZEL-20;;loop\n"
                             "300;5;0;ZEL-20;07/123;loop\n"
                             "400;5;0;FT232R USB UART;A1;loop\n";

class Peer {
public:
    bool Start(const QString& devicesFile)
    {
        QObject::connect(&p_, &QProcess::readyReadStandardOutput, [this] {
            out_ += p_.readAllStandardOutput();
            qsizetype nl;
            while ((nl = out_.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(out_.left(nl));
                out_.remove(0, nl + 1);
                if (line.startsWith("LIST ")) list_ = line.mid(5);
                if (line.startsWith("CHOSEN ")) chosen_ = line.mid(7);
            }
        });
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zeltest::EndWithThisProcess(p_);
        p_.start(ProgramDir() + "/usb_peer", {devicesFile, "ZEL-20"});
        return p_.waitForStarted(20000);
    }
    void Send(const QByteArray& cmd) { p_.write(cmd + "\n"); }
    // Chooses and waits for the answer.
    QString Choose(int index)
    {
        chosen_.clear();
        Send("choose " + QByteArray::number(index));
        WaitUntil([&] { return !chosen_.isEmpty(); });
        return chosen_;
    }
    const QString& List() const { return list_; }
    void Kill() { ::kill(pid_t(p_.processId()), SIGKILL); p_.waitForFinished(5000); }
    void Quit()
    {
        if (p_.state() == QProcess::NotRunning) return;
        Send("quit");
        WaitUntil([&] { return p_.state() == QProcess::NotRunning; });
        if (p_.state() != QProcess::NotRunning) Kill();
    }
    ~Peer() { Quit(); }

private:
    QProcess p_;
    QByteArray out_;
    QString list_;
    QString chosen_;
};

} // namespace

TEST(UsbSharing, TwoProgramsShareTheMetersAndRecoverFromACrash)
{
    const QString file = TestRootDir() + "/devices.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kDevices);
    }
    SetFtdiBackend(FakeFtdiBackend::FromText(kDevices));
    auto usb = std::make_unique<TFtdiUSB>(nullptr, 1);
    usb->SetDevNameExpected("ZEL-20");
    const QString both = "0=none|200=ZEL-20|300=ZEL-20 07/123";
    auto ours = [&] { return usb->USBDeviceTexts().join('|'); };
    ASSERT_TRUE(WaitUntil([&] { return ours() == both; }));

    Peer peer;
    ASSERT_TRUE(peer.Start(file));
    ASSERT_TRUE(WaitUntil([&] { return peer.List() == both; })) << peer.List().toStdString();

    // We take 200: the peer drops it at once.
    usb->SetDeviceIndex(1);
    ASSERT_TRUE(usb->IsOpen());
    EXPECT_TRUE(WaitUntil([&] { return peer.List() == "0=none|300=ZEL-20 07/123"; })) << peer.List().toStdString();
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 1u);

    // The peer takes 300: we drop it and keep ours.
    EXPECT_EQ(peer.Choose(1), "1 300 1");
    EXPECT_TRUE(WaitUntil([&] { return ours() == "0=none|200=ZEL-20"; })) << ours().toStdString();
    EXPECT_EQ(usb->LocationId(), 200u);
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 2u);

    // We let 200 go: the peer offers it again at once.
    usb->SetDeviceIndex(0);
    EXPECT_TRUE(WaitUntil([&] { return peer.List() == both; })) << peer.List().toStdString();
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 1u);

    // The peer lets 300 go: we offer it again (its value carries a serial number).
    EXPECT_EQ(peer.Choose(0), "0 0 0");
    EXPECT_TRUE(WaitUntil([&] { return ours() == both; })) << ours().toStdString();
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 0u);

    // The peer takes 200 and dies without a word: the count does not stay raised
    // and the meter is offered again by the next list.
    EXPECT_EQ(peer.Choose(1), "1 200 1");
    EXPECT_TRUE(WaitUntil([&] { return ours() == "0=none|300=ZEL-20 07/123"; })) << ours().toStdString();
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 1u);
    peer.Kill();
    usb->RequestDeviceList(true);
    EXPECT_TRUE(WaitUntil([&] { return ours() == both; })) << ours().toStdString();
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 0u);

    usb.reset();
    SetFtdiBackend(nullptr);
}

TEST(UsbSharing, DestroyingAComponentLowersTheCountAndFreesTheMeter)
{
    SetFtdiBackend(FakeFtdiBackend::FromText(kDevices));
    auto a = std::make_unique<TFtdiUSB>(nullptr, true, true, 1);
    auto b = std::make_unique<TFtdiUSB>(nullptr, true, true, 1);
    a->SetDevNameExpected("ZEL-20");
    b->SetDevNameExpected("ZEL-20");
    a->SetDeviceIndex(1);
    ASSERT_TRUE(a->IsOpen());
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 1u);
    // Components of one program take part like those of two: b learns it is taken.
    EXPECT_TRUE(WaitUntil([&] { return b->USBDeviceTexts().join('|') == "0=none|300=ZEL-20 07/123"; }))
        << b->USBDeviceTexts().join('|').toStdString();
    a.reset();
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return b->USBDevices().size() == 3; }));
    b.reset();
    SetFtdiBackend(nullptr);
}

TEST(UsbSharing, AnnouncementsOfOtherMetersAreIgnoredOutsideServiceMode)
{
    SetFtdiBackend(FakeFtdiBackend::FromText(kDevices));
    auto other = std::make_unique<TFtdiUSB>(nullptr, true, true, 1);
    other->SetDevNameExpected("RTM-61");
    other->SetServiceMode(true);            // lists every device
    auto plain = std::make_unique<TFtdiUSB>(nullptr, true, true, 1);
    plain->SetDevNameExpected("ZEL-20");
    auto service = std::make_unique<TFtdiUSB>(nullptr, true, true, 1);
    service->SetDevNameExpected("ZEL-20");
    service->SetServiceMode(true);
    ASSERT_EQ(service->USBDevices().size(), 4u);

    other->SetDeviceIndex(1);               // 200
    ASSERT_EQ(other->LocationId(), 200u);
    EXPECT_TRUE(WaitUntil([&] { return service->USBDevices().size() == 3; }));
    EXPECT_EQ(service->USBDeviceTexts().join('|'), "0=none|300=ZEL-20 07/123|400=FT232R USB UART A1");
    // The announcement names only "RTM-61": a ZEL-20 component outside service mode ignores it.
    EXPECT_EQ(plain->USBDeviceTexts().join('|'), "0=none|200=ZEL-20|300=ZEL-20 07/123");
    other.reset();
    plain.reset();
    service.reset();
    SetFtdiBackend(nullptr);
}
