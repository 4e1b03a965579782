// The USB port component over the scripted backend: listing, choosing and opening,
// frames both ways, status codes, unplugging, EEPROM and the device check list.
#include "FolderPlants.h"
#include "FtdiFake.h"
#include "SharedSection.h"
#include "USB_FT8U2xx.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>

using namespace meterlink;

namespace {

FtdiNode Node(uint32_t id, const char* desc, const char* serial = "", uint32_t type = 5, uint32_t flags = 0)
{
    FtdiNode n;
    n.locationId = id;
    n.description = desc;
    n.serialNumber = serial;
    n.type = type;
    n.flags = flags;
    return n;
}

struct Events {
    std::vector<int> status;
    std::vector<QByteArray> received;
    std::vector<QByteArray> written;
    int listChanges = 0;
    int deviceChanges = 0;
    std::mutex m;   // written comes from the writer thread
};

class UsbPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeFtdiBackend>();
        SetFtdiBackend(fake);
    }
    void TearDown() override
    {
        usb.reset();
        SetFtdiBackend(nullptr);
    }
    // A ZEL_Meter-like component: expects "ZEL-20", queuing on, all events assigned.
    TFtdiUSB& Make(bool threaded = false, int language = 1)
    {
        usb = std::make_unique<TFtdiUSB>(nullptr, true, !threaded, language);
        usb->SetOnUSBStatus([this](TFtdiUSB*, int code, const QString&) { ev.status.push_back(code); });
        usb->SetOnReceive([this](TFtdiUSB*, const uint8_t* b, int n) {
            ev.received.emplace_back(reinterpret_cast<const char*>(b), n);
        });
        usb->SetOnWriteDev([this](TFtdiUSB*, const uint8_t* b, int n) {
            std::lock_guard lk(ev.m);
            ev.written.emplace_back(reinterpret_cast<const char*>(b), n);
        });
        usb->SetOnDeviceListChange([this](TFtdiUSB*) { ++ev.listChanges; });
        usb->SetOnDeviceChange([this](TFtdiUSB*) { ++ev.deviceChanges; });
        usb->SetDevNameExpected("ZEL-20");
        usb->QueueEnabled = true;
        usb->QueueLimit = 10;
        ev.status.clear();
        return *usb;
    }
    QByteArray AllReceived() const
    {
        QByteArray all;
        for (auto& b : ev.received) all += b;
        return all;
    }

    std::shared_ptr<FakeFtdiBackend> fake;
    std::unique_ptr<TFtdiUSB> usb;
    Events ev;
};

} // namespace

TEST_F(UsbPort, WithoutTheLibraryOnlyTheNoneEntry)
{
    fake->Plug(Node(100, "ZEL-20"));
    fake->SetAvailable(false);
    TFtdiUSB& u = Make();
    ASSERT_EQ(u.USBDeviceTexts(), QStringList{"0=none"});
    u.SetDeviceIndex(1);
    EXPECT_EQ(u.DeviceIndex(), 0);   // beyond the list: nothing happens
    EXPECT_FALSE(u.IsOpen());
    EXPECT_TRUE(ev.status.empty());
    EXPECT_EQ(ev.deviceChanges, 0);
    EXPECT_TRUE(IsNoDeviceName(QString::fromUtf8("ŻADEN")) && IsNoDeviceName(" None ") && IsNoDeviceName(""));
    EXPECT_FALSE(IsNoDeviceName("ZEL-20"));
}

TEST_F(UsbPort, ListsExpectedMetersSortedAndOthersInServiceMode)
{
    fake->Plug(Node(300, "ZEL-20", "07/123"));
    fake->Plug(Node(200, "ZEL-20"));                    // no serial number: the bare description
    fake->Plug(Node(250, "FT232R USB UART", "A1"));
    fake->Plug(Node(0, "ZEL-20"));                      // not identified by the driver
    TFtdiUSB& u = Make();
    EXPECT_EQ(u.USBDeviceTexts(), (QStringList{"0=none", "200=ZEL-20", "300=ZEL-20 07/123"}));
    EXPECT_EQ(u.USBDevices()[1].type, 5u);
    u.SetServiceMode(true);
    EXPECT_EQ(u.USBDeviceTexts(),
              (QStringList{"0=none", "200=ZEL-20", "250=FT232R USB UART A1", "300=ZEL-20 07/123"}));
    u.SetServiceMode(false);
    u.SetDevNameExpected("");   // no expected names: everything
    EXPECT_EQ(u.USBDevices().size(), 4u);
    // The expected-name test drops a trailing " number/number".
    u.SetDevNameExpected("ZEL-20|ZEL-21");
    EXPECT_TRUE(u.IsExpectedName("zel-21 12/3456"));
    EXPECT_FALSE(u.IsExpectedName("ZEL-20 A123"));
}

TEST_F(UsbPort, DeviceOpenElsewhereIsNotOffered)
{
    fake->Plug(Node(200, "ZEL-20", "", 5, kFtFlagOpened));
    fake->Plug(Node(300, "ZEL-20"));
    TFtdiUSB& u = Make();
    EXPECT_EQ(u.USBDeviceTexts(), (QStringList{"0=none", "300=ZEL-20"}));
    u.SetServiceMode(true);
    EXPECT_EQ(u.USBDevices().size(), 3u);
}

TEST_F(UsbPort, OpeningChoosingAgainAndClosing)
{
    fake->Plug(Node(200, "ZEL-20", "", 6));
    TFtdiUSB& u = Make();
    u.SetDeviceIndex(1);
    ASSERT_TRUE(u.IsOpen());
    EXPECT_TRUE(fake->IsOpen(200));
    EXPECT_EQ(u.LocationId(), 200u);
    EXPECT_EQ(u.DeviceType(), 6u);
    EXPECT_EQ(u.GetDeviceName(), "ZEL-20");
    EXPECT_EQ(fake->Line(200), (FtdiLine{115200, 8, 0, 0}));
    EXPECT_EQ(ev.status, (std::vector<int>{1, 0}));
    EXPECT_EQ(ev.deviceChanges, 1);
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 1u);

    u.SetDeviceIndex(1);   // the same device again: nothing
    EXPECT_EQ(fake->OpenCount(200), 1);
    EXPECT_EQ(ev.deviceChanges, 1);

    u.SetBaudRate(TFtdiUSB::br125000);   // closed and opened with the new rate
    EXPECT_EQ(fake->Line(200).baudRate, 125000u);
    EXPECT_EQ(fake->OpenCount(200), 2);

    // A status handler assigned while the device is open hears "Connected" at once.
    std::vector<QString> texts;
    u.SetOnUSBStatus(nullptr);
    u.SetOnUSBStatus([&](TFtdiUSB*, int, const QString& t) { texts.push_back(t); });
    EXPECT_EQ(texts, std::vector<QString>{"Connected"});
    u.SetLanguage(0);
    EXPECT_EQ(texts.back(), QString::fromUtf8("Połączony"));

    u.SetDeviceIndex(0);
    EXPECT_FALSE(u.IsOpen());
    EXPECT_FALSE(fake->IsOpen(200));
    EXPECT_EQ(texts.back(), QString::fromUtf8("Rozłączony"));
    EXPECT_EQ(u.DeviceType(), kFtDeviceUnknown);
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 0u);
}

TEST_F(UsbPort, DeviceThatCannotBeOpenedGivesAccessDenied)
{
    fake->Plug(Node(200, "ZEL-20"));
    fake->SetOpenFails(200, true);
    TFtdiUSB& u = Make();
    u.SetDeviceIndex(1);
    EXPECT_FALSE(u.IsOpen());
    EXPECT_EQ(u.DeviceIndex(), 0);
    EXPECT_EQ(u.LocationId(), 0u);
    ASSERT_FALSE(ev.status.empty());
    EXPECT_EQ(ev.status.back(), 6);
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 0u);
}

TEST_F(UsbPort, FramesBothWays)
{
    fake->Plug(Node(200, "ZEL-20"), /*loopBack=*/false);
    fake->SetAnswer(200, [](const std::string& w) { return w == "ID?" ? std::string("ZEL-20 v1.02\r\n") : std::string(); });
    TFtdiUSB& u = Make(/*threaded=*/true);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2; }));
    // A TimeOut far beyond the gaps below, however late this thread runs (and a buffer
    // that line's bytes of so long a time would not fill).
    u.SetSizeBufRXD(1 << 16);
    u.SetTimeOut(1000);
    u.SetDeviceIndex(1);
    ASSERT_TRUE(u.IsOpen());

    const uint8_t req[] = {'I', 'D', '?'};
    EXPECT_TRUE(u.Write(req, 3));
    ASSERT_TRUE(WaitUntil([&] { return !ev.received.empty(); }, 20000));
    EXPECT_EQ(ev.received.size(), 1u);          // the answer arrives whole
    EXPECT_EQ(ev.received[0], "ZEL-20 v1.02\r\n");
    EXPECT_EQ(fake->Written(200), "ID?");
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard lk(ev.m); return ev.written.size() == 1; }));
    EXPECT_EQ(ev.written[0], "ID?");

    // A frame arriving in pieces closer together than TimeOut is delivered as one block.
    ev.received.clear();
    fake->Inject(200, "\x02""ABC");
    RunEventsFor(15);
    fake->Inject(200, "DEF\x03");
    ASSERT_TRUE(WaitUntil([&] { return AllReceived().size() == 8; }, 20000));
    EXPECT_EQ(ev.received.size(), 1u);

    // While the owner is busy, blocks wait and then come in order.
    ev.received.clear();
    u.IncBusy();
    fake->Inject(200, "one");
    RunEventsFor(200);
    EXPECT_TRUE(ev.received.empty());
    u.DecBusy();
    ASSERT_TRUE(WaitUntil([&] { return AllReceived() == "one"; }, 20000));
}

// Bytes that end a whole frame are handed on at once, however long TimeOut is; the
// pieces of an incomplete frame are gathered until it is whole.
TEST_F(UsbPort, BytesEndingAFrameAreHandedOnAtOnce)
{
    fake->Plug(Node(200, "ZEL-20"), /*loopBack=*/false);
    TFtdiUSB& u = Make(/*threaded=*/true);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2; }));
    // A slow line and a large buffer, so that the reader waits for an incomplete frame.
    u.SetBaudRate(TFtdiUSB::br000300);
    u.SetSizeBufRXD(4096);
    u.SetTimeOut(60000);
    u.SetDeviceIndex(1);
    ASSERT_TRUE(u.IsOpen());
    const std::string frame = std::string("\x68\x0B\x00\x86\x02", 5) + "ABCDE" + "\x16";
    fake->Inject(200, frame.substr(0, 4));
    fake->Inject(200, frame.substr(4));
    ASSERT_TRUE(WaitUntil([&] { return !ev.received.empty(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(ev.received.size(), 1u);
    EXPECT_EQ(ev.received[0].toStdString(), frame);
}

TEST_F(UsbPort, SendQueuePacingAndLimit)
{
    fake->Plug(Node(200, "ZEL-20"), false);
    TFtdiUSB& u = Make(true);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2; }));
    u.QueueEnabled = false;
    u.SetDeviceIndex(1);
    const uint8_t a[] = {'a'}, b[] = {'b'}, c[] = {'c'};
    EXPECT_TRUE(u.Write(a, 1));    // sent at once
    EXPECT_TRUE(u.Write(b, 1));    // waits for TimeOut
    EXPECT_FALSE(u.Write(c, 1));   // queuing off: dropped
    ASSERT_TRUE(WaitUntil([&] { return fake->Written(200) == "ab"; }));
    RunEventsFor(200);
    EXPECT_EQ(fake->Written(200), "ab");

    // Queuing on, a long pace: the eleventh pending entry is refused.
    u.QueueEnabled = true;
    u.SetTimeOut(5000);             // reopens: the queue starts empty
    int accepted = 0;
    for (int i = 0; i < 12; ++i) accepted += u.Write(a, 1) ? 1 : 0;
    EXPECT_EQ(accepted, 10);        // the pace holds the first one too: ten waiting
    EXPECT_EQ(u.SendQueueSize(), 10);

    // Closed: Write gives false and the queue is emptied.
    u.SetDeviceIndex(0);
    EXPECT_FALSE(u.Write(a, 1));
}

TEST_F(UsbPort, MissingReplyReportsCommunicationLostOnce)
{
    fake->Plug(Node(200, "ZEL-20"), false);
    TFtdiUSB& u = Make(true);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2; }));
    u.SetFrameTimeOut(300);
    u.SetDeviceIndex(1);
    ev.status.clear();
    const uint8_t r[] = {1, 2, 3};
    ASSERT_TRUE(u.Write(r, 3));
    ASSERT_TRUE(WaitUntil([&] { return !ev.status.empty(); }));
    EXPECT_EQ(ev.status, std::vector<int>{2});
    EXPECT_FALSE(u.AwaitingResponse);
    RunEventsFor(600);
    EXPECT_EQ(ev.status.size(), 1u);

    // A reply before the deadline: no status 2, even when the owner never clears the flag
    // (a deadline the reader's hand-over cannot miss on a busy machine).
    ev.status.clear();
    u.SetFrameTimeOut(1500);
    fake->SetAnswer(200, [](const std::string&) { return std::string("ok"); });
    ASSERT_TRUE(u.Write(r, 3));
    ASSERT_TRUE(WaitUntil([&] { return !ev.received.empty(); }));
    RunEventsFor(2000);
    EXPECT_TRUE(ev.status.empty());
}

TEST_F(UsbPort, LineErrorGivesCommunicationError)
{
    fake->Plug(Node(200, "ZEL-20"), false);
    TFtdiUSB& u = Make(true);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2; }));
    u.SetDeviceIndex(1);
    ev.status.clear();
    fake->InjectLineError(200, /*lineBreak=*/true);
    ASSERT_TRUE(WaitUntil([&] { return !ev.status.empty(); }));
    EXPECT_EQ(ev.status.back(), 4);
}

TEST_F(UsbPort, UnpluggingTheChosenMeter)
{
    fake->Plug(Node(200, "ZEL-20"));
    fake->Plug(Node(300, "ZEL-20", "01/777"));
    TFtdiUSB& u = Make(true);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 3; }));
    u.SetDeviceIndex(2);
    ASSERT_TRUE(u.IsOpen());
    ev.listChanges = 0;
    ev.status.clear();

    fake->Unplug(300);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2 && ev.listChanges > 0; }));
    EXPECT_EQ(u.DeviceIndex(), 0);
    EXPECT_EQ(u.LocationId(), 0u);
    EXPECT_FALSE(u.IsOpen());
    EXPECT_FALSE(fake->IsOpen(300));
    // "Disconnected", once from the reader that lost the device and once more when the
    // new list closes it, whichever comes first.
    ASSERT_FALSE(ev.status.empty());
    EXPECT_EQ(std::count(ev.status.begin(), ev.status.end(), 1), long(ev.status.size()));
    EXPECT_EQ(TFtdiUSB::OpenPortCount(), 0u);

    // Another device that is unplugged moves the chosen one in the list.
    fake->Plug(Node(300, "ZEL-20", "01/777"));
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 3; }));
    u.SetDeviceIndex(2);
    fake->Unplug(200);
    ASSERT_TRUE(WaitUntil([&] { return u.USBDevices().size() == 2; }));
    EXPECT_EQ(u.DeviceIndex(), 1);
    EXPECT_TRUE(u.IsOpen());
    EXPECT_EQ(fake->OpenCount(300), 2);   // once before it was unplugged, once since
}

TEST_F(UsbPort, ListFailureKeepsOnlyNoneAndClosesTheDevice)
{
    fake->Plug(Node(200, "ZEL-20"));
    TFtdiUSB& u = Make();
    u.SetDeviceIndex(1);
    fake->SetListFails(true);
    u.RequestDeviceList(false);
    EXPECT_EQ(u.USBDeviceTexts(), QStringList{"0=none"});
    EXPECT_FALSE(u.IsOpen());
}

TEST_F(UsbPort, LanguageSwitchRenamesTheNoneEntry)
{
    fake->Plug(Node(200, "ZEL-20"));
    TFtdiUSB& u = Make(false, 0);
    EXPECT_EQ(u.USBDevices()[0].value, QString::fromUtf8("żaden"));
    RunEventsFor(20);
    ev.listChanges = 0;
    u.SetLanguage(1);
    EXPECT_EQ(u.USBDevices()[0].value, "none");
    ASSERT_TRUE(WaitUntil([&] { return ev.listChanges == 1; }));
}

TEST_F(UsbPort, EepromReadProgramErase)
{
    fake->Plug(Node(200, "ZEL-20", "07/001", 5));
    TFtdiUSB& u = Make();
    TFtProgramData d;
    EXPECT_FALSE(u.ReadEE(d));   // nothing open
    u.SetDeviceIndex(1);
    ASSERT_TRUE(u.ReadEE(d));
    EXPECT_EQ(d.signature1, 0u);
    EXPECT_EQ(d.signature2, 0xFFFFFFFFu);
    EXPECT_EQ(d.version, 2u);    // 232R
    EXPECT_EQ(d.description, "ZEL-20");
    EXPECT_EQ(d.serialNumber, "07/001");

    d.manufacturer = std::string(30, 'M');
    d.description = "ZEL-20";
    d.serialNumber = "07/002";
    // A blank chip's switches, then every one of the BM chip's turned over.
    EXPECT_TRUE(d.rev4);
    EXPECT_FALSE(d.isoIn || d.isoOut || d.pullDownEnable || d.serNumEnable || d.usbVersionEnable);
    EXPECT_EQ(d.usbVersion, 0x0200);
    d.rev4 = false;
    d.isoIn = d.isoOut = d.pullDownEnable = d.serNumEnable = d.usbVersionEnable = true;
    d.usbVersion = 0x0110;
    ASSERT_TRUE(u.ProgramEE(d));
    const TFtProgramData onChip = fake->Eeprom(200);
    EXPECT_EQ(onChip.manufacturer, std::string(30, 'M'));   // 30 + 6 fit in 40
    EXPECT_EQ(onChip.serialNumber, "07/002");
    TFtProgramData back;
    ASSERT_TRUE(u.ReadEE(back));
    EXPECT_EQ(back, d);

    uint32_t type = 0, id = 0;
    std::string serial, desc;
    ASSERT_TRUE(u.GetDeviceInfo(type, id, serial, desc));
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(id, 0x04036001u);
    EXPECT_EQ(serial, "07/002");

    ASSERT_TRUE(u.EraseEE());
    EXPECT_TRUE(fake->EepromErased(200));
    EXPECT_FALSE(u.ReadEE(d));

    struct Case { size_t m, d, wantM, wantD; };
    for (Case c : {Case{10, 20, 10, 20}, Case{25, 25, 20, 20}, Case{30, 15, 25, 15}, Case{5, 50, 5, 35},
                   Case{21, 20, 20, 20}}) {
        std::string m(c.m, 'm'), s(c.d, 'd');
        TFtdiUSB::ShortenEepromTexts(m, s);
        EXPECT_EQ(m.size(), c.wantM) << c.m << "/" << c.d;
        EXPECT_EQ(s.size(), c.wantD) << c.m << "/" << c.d;
    }
}

TEST_F(UsbPort, CheckListEntriesAreMerged)
{
    fake->Plug(Node(200, "ZEL-20"));
    QByteArray list;
    list += QByteArray("0000012C00000005ZEL-20") + '\0';        // 300: added
    list += QByteArray("000000C800000005ZEL-20 01/1") + '\0';   // 200: already listed
    list += QByteArray("000001900000000QZEL-20") + '\0';        // type not hexadecimal
    list += QByteArray("000001F400000005Other") + '\0';         // not an expected name
    auto sizeSec = plat::SharedSection::Create(kUsbCheckSizeSection, 4);
    auto listSec = plat::SharedSection::Create(kUsbCheckListSection, size_t(list.size()));
    ASSERT_TRUE(sizeSec && listSec);
    // A size larger than the section is read only as far as the section goes.
    const uint32_t size = uint32_t(list.size()) + 1000;
    std::memcpy(sizeSec->Data(), &size, 4);
    std::memcpy(listSec->Data(), list.constData(), size_t(list.size()));

    TFtdiUSB& u = Make();
    EXPECT_EQ(u.USBDeviceTexts(), (QStringList{"0=none", "200=ZEL-20", "300=ZEL-20"}));
}

TEST_F(UsbPort, RetriesWhileAnUnidentifiedDeviceIsBusy)
{
    fake->Plug(Node(0, "ZEL-20"));
    fake->Plug(Node(200, "ZEL-20"));
    TFtdiUSB& u = Make();
    const int lists = fake->ListCount();
    ASSERT_TRUE(WaitUntil([&] { return fake->ListCount() > lists; }, 20000));   // a second or more later
    // Once the device is identified the retries stop: the lists come to rest (a retry
    // follows a list within 1 to 3 s while they go on).
    fake->Unplug(0);
    const int after = fake->ListCount();
    ASSERT_TRUE(WaitQuiet([&] { return fake->ListCount(); }, 3500));
    EXPECT_LE(fake->ListCount(), after + 2);
    EXPECT_EQ(u.USBDeviceTexts(), (QStringList{"0=none", "200=ZEL-20"}));
}

// The runtime folder removed while the component holds its meter, and the meter's claim
// taken by another program in the folder made anew before this one found it: the
// component lets the meter go ("access denied", the none entry), as for a meter held
// elsewhere, so that two programs never hold it.
TEST_F(UsbPort, AMeterClaimedElsewhereInAFolderMadeAnewIsLetGo)
{
    const zeltest::FreshRuntimeDir run;
    ASSERT_TRUE(run.Made());
    fake->Plug(Node(200, "ZEL-20"));
    TFtdiUSB& u = Make();
    u.SetDeviceIndex(1);
    ASSERT_TRUE(u.IsOpen());
    ev.status.clear();
    ev.deviceChanges = 0;

    ASSERT_TRUE(zeltest::RemakeFolder(run.Top(), {"usb-claims"}));
    const int theirs = zeltest::HoldLockedFile(run.Top() + "/usb-claims/200", true);
    ASSERT_GE(theirs, 0);

    // Found by the program's own look at its folder.
    ASSERT_TRUE(WaitUntil([&] { return !u.IsOpen(); }, 20000));
    EXPECT_FALSE(fake->IsOpen(200));
    EXPECT_EQ(u.DeviceIndex(), 0);
    ASSERT_FALSE(ev.status.empty());
    EXPECT_EQ(ev.status.back(), 6);
    EXPECT_EQ(ev.deviceChanges, 1);
    ::close(theirs);
}
