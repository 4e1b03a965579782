// The service window against the simulated ZEL-20 (in process) and the scripted USB
// backend with its EEPROM image.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QFontMetrics>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "FtdiFake.h"
#include "MeterBATtoCAL.h"
#include "MeterService.h"
#include "Registry.h"
#include "TestEnv.h"
#include "Zel20Sim.h"

using namespace zelmeter;
using namespace meterlink;

namespace {

constexpr uint32_t kLoc = 100;

// Closes the loop between window and simulator: a request made through rq reaches the writer, is
// logged in sent and answered by sim at once, and each answer is handed to the window later from
// the event loop. Tests steer it by changing sim before a request goes out.
class Host : public TServiceHost {
public:
    zelsim::Zel20Sim sim;
    TZel20Requests rq;
    // Stays null unless PlugUsb() ran, which is how the serial port tests present a host with no
    // USB component.
    std::unique_ptr<TFtdiUSB> usb;
    bool serialOpen = false;
    std::vector<QByteArray> sent;
    // Clears itself when the window is deleted, so a reply that arrives afterwards is dropped and
    // a test can see that the window is gone.
    QPointer<TFormService> window;
    int destroyed = 0;
    int replies = 0;   // on their way to the window

    Host()
    {
        // The pauses between requests are replaced by nothing, so the tests do not wait for them.
        rq.SetSleeper([](int) {});
        rq.SetWriter([this](const QByteArray& f) {
            sent.push_back(f);
            // The answer is computed here, at the moment of sending; a change to sim made after
            // the request does not alter a reply already on its way.
            const auto answers = sim.Answer(zelsim::Bytes(f.begin(), f.end()));
            for (const auto& a : answers) {
                // An own copy of the bytes, captured by value below, because answers is gone by
                // the time the timer fires.
                const QByteArray reply(reinterpret_cast<const char*>(a.data()), qsizetype(a.size()));
                // Counted before the timer is set and taken off before the window is called. If
                // the window sends a new request while handling the reply, the count rises again
                // within that call, so Settle() does not stop between the two.
                ++replies;
                // Delivered from the event loop rather than from inside the writer, so the window
                // is not called back while it is still sending.
                QTimer::singleShot(0, [this, reply] {
                    --replies;
                    if (window) window->HandleServiceReply(reply);
                });
            }
        });
    }
    TZel20Requests& Requests() override { return rq; }
    TFtdiUSB* UsbComponent() override { return usb.get(); }
    bool SerialPortOpen() const override { return serialOpen; }
    void ServiceWindowDestroyed(TFormService*) override { ++destroyed; }

    int SentCount(uint8_t cmd) const
    {
        int n = 0;
        // Byte 3 holds the command; frames too short to have one are not counted.
        for (const auto& f : sent) n += f.size() > 3 && uint8_t(f[3]) == cmd;
        return n;
    }
    QByteArray LastSent(uint8_t cmd) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->size() > 3 && uint8_t((*it)[3]) == cmd) return *it;
        return {};
    }
};

// The switches the window programs into a ZEL-20's controller.
void SetFlagsOfAProgrammedChip(TFtProgramData& d)
{
    d.pnp = true;
    d.selfPowered = d.remoteWakeup = false;
    d.rev4 = true;
    d.isoIn = d.isoOut = d.pullDownEnable = false;
    d.serNumEnable = d.usbVersionEnable = true;
    // Binary-coded decimal: 0x0110 is shown as 1.10 in the information box.
    d.usbVersion = 0x0110;
}

class ServiceWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake has to be installed before PlugUsb() creates a TFtdiUSB, which then finds its
        // devices there.
        fake = std::make_shared<FakeFtdiBackend>();
        SetFtdiBackend(fake);
    }
    void TearDown() override
    {
        // The order matters: the window can reach the USB component through the host, and the
        // component works on the backend, so they go in that order. If the window has closed
        // itself the pointer is null and delete does nothing.
        delete host.window.data();
        host.usb.reset();
        SetFtdiBackend(nullptr);
    }
    // Plugs in a controller of the given type whose EEPROM already matches what the window expects
    // for a ZEL-20, apart from the serial number, which the caller chooses. Call it before Open(),
    // because the host hands the component to the window.
    void PlugUsb(uint32_t type, const std::string& serial)
    {
        FtdiNode n;
        n.locationId = kLoc;
        n.type = type;
        n.description = "ZEL-20";
        n.serialNumber = serial;
        fake->Plug(n, false);
        TFtProgramData d;
        d.manufacturer = "TAVORIX";
        d.description = "ZEL-20";
        d.serialNumber = serial;
        d.maxPower = 50;
        SetFlagsOfAProgrammedChip(d);
        fake->SetEeprom(kLoc, d);
        host.usb = std::make_unique<TFtdiUSB>(nullptr, true, true, 0);
        host.usb->SetDevNameExpected("ZEL-20");
        host.usb->SetDeviceIndex(1);
        // A failure here ends this helper but not the test that called it.
        ASSERT_TRUE(host.usb->IsOpen());
    }
    // Port type 0 is USB and needs PlugUsb() first; 1 is the serial port, which the host reports
    // as open according to connected.
    TFormService& Open(int portType, bool connected = true)
    {
        if (portType == 1) host.serialOpen = connected;
        // Not owned by a smart pointer: the window may delete itself on closing, and otherwise
        // TearDown() deletes it.
        host.window = new TFormService(host, portType);
        host.window->show();
        // Settled twice, since showing the window and reporting the link can each set off
        // requests, and the tests expect to start with no reply outstanding.
        Settle();
        host.window->SetLinkState(0, "OK");
        Settle();
        return *host.window;
    }

    // Every reply on its way delivered, and every reply to what those led to.
    void Settle() { EXPECT_TRUE(WaitUntil([&] { return host.replies == 0; })); }

    std::shared_ptr<FakeFtdiBackend> fake;
    Host host;
};

TEST_F(ServiceWindow, ReadsTheUsbEepromAndComparesTheRows)
{
    PlugUsb(0, "7/2024");
    TFormService& w = Open(0);
    EXPECT_EQ(w.windowTitle(), "ZEL-20 TRYB SERWISOWY");
    EXPECT_EQ(w.CaptionLine()->text(), QString::fromUtf8("Pamięć EEPROM sterownika USB i miernika"));
    EXPECT_EQ(w.EditSN1()->text(), "7");
    EXPECT_EQ(w.EditSN2()->text(), "2024");
    EXPECT_EQ(w.EditVID()->text(), "0403");
    // Rows 0 to 5 and 7 are about the controller's EEPROM; row 6 compares its serial number with
    // the one in the analyser.
    for (int r = 0; r <= 5; ++r) EXPECT_EQ(w.RowStatus(r)->text(), "OK") << r;
    EXPECT_EQ(w.RowStatus(7)->text(), "OK");
    EXPECT_TRUE(w.LabelDevice()->text().startsWith("ZEL-20 7/2024"));
    // The identification reply (firmware 2.20.019) enables row 6; the analyser's own
    // serial number is not known yet.
    EXPECT_EQ(w.MeterVersion(), 220019u);
    EXPECT_TRUE(w.RowLabel(6)->isEnabled());
    EXPECT_EQ(w.RowStatus(6)->text(), QString::fromUtf8("nie zaprogramowane"));
    // These two are marked as wanted but not sent, since nothing in this host works through the
    // pending records; the test sends them itself.
    EXPECT_TRUE(host.rq.Records[rqSerialNumber].Pending);
    EXPECT_TRUE(host.rq.Records[rqConfiguration].Pending);
    // SN 7/2024 against the analyser's 007/2024: equal as numbers.
    host.sim.serial = "007/2024";
    // Sent after sim.serial was changed, because the reply is built during this call.
    host.rq.RequestSerialNumber();
    Settle();
    EXPECT_EQ(w.MeterSerial(), "007/2024");
    EXPECT_EQ(w.RowStatus(6)->text(), "OK");
    // A different year is no longer the record's serial number.
    w.EditSN2()->setFocus();
    // Removes the last digit, so 2024 becomes 202 and then 2025 with the next key. Now the edits
    // agree with neither the EEPROM (row 5) nor the analyser (row 6).
    QTest::keyClick(w.EditSN2(), Qt::Key_Backspace);
    QTest::keyClicks(w.EditSN2(), "5");
    EXPECT_EQ(w.EditSN2()->text(), "2025");
    EXPECT_EQ(w.RowStatus(5)->text(), QString::fromUtf8("nie zaprogramowane"));
    EXPECT_EQ(w.RowStatus(6)->text(), QString::fromUtf8("nie zaprogramowane"));
}

TEST_F(ServiceWindow, ProgramsTheEepromAndTheAnalyser)
{
    // An empty serial number stands for a chip that has not been given one; the window then offers
    // the current year.
    PlugUsb(0, "");
    TFormService& w = Open(0);
    EXPECT_TRUE(w.EditSN1()->text().isEmpty());
    EXPECT_EQ(w.EditSN2()->text(), QString::number(QDate::currentDate().year()));
    w.EditSN1()->setText("7");
    // With the year left empty, programming falls back to the current one, and the number is
    // padded to three digits: 7 becomes 007.
    w.EditSN2()->clear();
    QTest::mouseClick(w.BtnProgram(), Qt::LeftButton);
    Settle();
    const std::string want = "007/" + std::to_string(QDate::currentDate().year());
    const TFtProgramData chip = fake->Eeprom(kLoc);
    EXPECT_EQ(chip.serialNumber, want);
    // The serial number was the one thing to change; the other fields must come through the write
    // as they were.
    EXPECT_EQ(chip.manufacturer, "TAVORIX");
    EXPECT_EQ(chip.maxPower, 50);
    EXPECT_EQ(host.sim.serial, want);  // command 0x65 reached the analyser
    EXPECT_EQ(w.RowStatus(5)->text(), "OK");

    // A blank chip's switches are all programmed to the expected ones.
    TFtProgramData blank = fake->Eeprom(kLoc);
    // Four switches and the USB version are spoilt; the rest keep their expected values from
    // PlugUsb().
    blank.pnp = blank.serNumEnable = blank.usbVersionEnable = blank.isoIn = false;
    blank.usbVersion = 0x0200;
    fake->SetEeprom(kLoc, blank);
    // The EEPROM was changed behind the window's back, so it has to be told to read again.
    w.RefreshAll();
    Settle();
    EXPECT_EQ(w.RowStatus(7)->text(), QString::fromUtf8("nie zaprogramowane"));
    QTest::mouseClick(w.BtnProgram(), Qt::LeftButton);
    Settle();
    // Taken from the chip after programming, with the expected switches set on top, so the
    // comparison below can fail on the switches alone.
    TFtProgramData want7 = fake->Eeprom(kLoc);
    SetFlagsOfAProgrammedChip(want7);
    EXPECT_EQ(fake->Eeprom(kLoc), want7);
    EXPECT_EQ(w.RowStatus(7)->text(), "OK");
}

TEST_F(ServiceWindow, RowSevenComparesEverySwitch)
{
    PlugUsb(0, "7/2024");
    TFormService& w = Open(0);
    // The starting point must be right, or a failure below would say nothing about the switch
    // being spoilt.
    ASSERT_EQ(w.RowStatus(7)->text(), "OK");
    const TFtProgramData good = fake->Eeprom(kLoc);
    struct Case { const char* name; std::function<void(TFtProgramData&)> spoil; };
    const Case cases[] = {
        {"PnP", [](TFtProgramData& d) { d.pnp = false; }},
        {"SelfPowered", [](TFtProgramData& d) { d.selfPowered = true; }},
        {"RemoteWakeup", [](TFtProgramData& d) { d.remoteWakeup = true; }},
        {"Rev4", [](TFtProgramData& d) { d.rev4 = false; }},
        {"IsoIn", [](TFtProgramData& d) { d.isoIn = true; }},
        {"IsoOut", [](TFtProgramData& d) { d.isoOut = true; }},
        {"PullDownEnable", [](TFtProgramData& d) { d.pullDownEnable = true; }},
        {"SerNumEnable", [](TFtProgramData& d) { d.serNumEnable = false; }},
        {"USBVersionEnable", [](TFtProgramData& d) { d.usbVersionEnable = false; }},
        {"USBVersion", [](TFtProgramData& d) { d.usbVersion = 0x0200; }},
    };
    for (const Case& c : cases) {
        // Starts again from the good record each time, so exactly one switch is wrong in each
        // round and c.name points to it.
        TFtProgramData d = good;
        c.spoil(d);
        fake->SetEeprom(kLoc, d);
        w.RefreshAll();
        Settle();
        EXPECT_EQ(w.RowStatus(7)->text(), QString::fromUtf8("nie zaprogramowane")) << c.name;
        // The other EEPROM rows must not react: a wrong switch belongs to row 7 alone.
        for (int r = 0; r <= 5; ++r) EXPECT_EQ(w.RowStatus(r)->text(), "OK") << c.name << " row " << r;
    }
    // With the good record back, row 7 must recover, which shows that no earlier mismatch sticks.
    fake->SetEeprom(kLoc, good);
    w.RefreshAll();
    Settle();
    EXPECT_EQ(w.RowStatus(7)->text(), "OK");
}

TEST_F(ServiceWindow, InfoBoxShowsTheRecord)
{
    PlugUsb(0, "7/2024");
    TFormService& w = Open(0);
    ASSERT_TRUE(w.BtnInfo()->isEnabled());
    DialogDriver drv;
    QString text, caption;
    // The driver's steps are queued before the click because the box opens and closes within it;
    // that is why Finished() can be checked right after without waiting. The steps run in the
    // order they were added.
    drv.Inspect([&](QWidget* d) {
        caption = d->windowTitle();
        for (const QString& t : DialogDriver::Texts(d))
            if (t.contains("VendorID")) text = t;
    });
    drv.Click("OK");
    QTest::mouseClick(w.BtnInfo(), Qt::LeftButton);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(caption, " FTDI - EEPROM");
    QStringList values;
    // Each line is a name, a tab and a value; section() keeps what follows the first tab, so an
    // empty value stays in the list as an empty string and the positions hold.
    for (const QString& line : text.split(QChar(0x0A))) values << line.section('\t', 1);
    // The first three switches, PnP to RemoteWakeup, are shown as 1 or 0 and the later ones as
    // True or False.
    const QStringList want = {"0x0403", "0x6001", "TAVORIX", "", "ZEL-20", "7/2024", "50", "1", "0", "0",
                              "True", "False", "False", "False", "True", "True", "1.10"};
    EXPECT_EQ(values, want);
}

TEST_F(ServiceWindow, RefusesAnotherControllerType)
{
    PlugUsb(5, "1/2020");
    DialogDriver drv;
    QStringList texts;
    // Queued before Open(), because the refusal appears as soon as the window looks at the
    // controller.
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); });
    drv.Click("OK");
    TFormService& w = Open(0);
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    EXPECT_TRUE(texts.join("|").contains(QString::fromUtf8("Urządzenie nie jest typu FT232BM")));
    EXPECT_EQ(w.LabelDevice()->text(), QString::fromUtf8("Brak urządzenia"));
    // After the refusal nothing that would write to the foreign chip may be left enabled.
    EXPECT_FALSE(w.BtnProgram()->isEnabled());
    EXPECT_FALSE(w.BtnErase()->isEnabled());
    EXPECT_FALSE(w.EditSN1()->isEnabled());
}

TEST_F(ServiceWindow, SerialPortOnlyWritesTheAnalyser)
{
    TFormService& w = Open(1);
    // With no USB controller the EEPROM rows stay blank; row 6 is left out as it concerns the
    // analyser.
    for (int r : {0, 1, 2, 3, 4, 5, 7}) EXPECT_TRUE(w.RowStatus(r)->text().isEmpty()) << r;
    EXPECT_FALSE(w.BtnErase()->isEnabled());
    ASSERT_TRUE(w.EditSN1()->isEnabled());  // the firmware keeps a serial number
    host.rq.RequestSerialNumber();
    Settle();
    EXPECT_EQ(w.EditSN1()->text(), "123");
    EXPECT_EQ(w.EditSN2()->text(), "4567");
    EXPECT_EQ(w.RowStatus(6)->text(), "OK");
    // The year from the analyser stays in the second edit, so the number written is the padded 009
    // with 4567.
    w.EditSN1()->setText("9");
    QTest::mouseClick(w.BtnProgram(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(host.sim.serial, "009/4567");
}

TEST_F(ServiceWindow, EditFilters)
{
    PlugUsb(0, "1/2020");
    TFormService& w = Open(0);
    // The VID and power edits are disabled in the window; the filter still holds.
    w.EditVID()->setEnabled(true);
    w.EditVID()->clear();
    // Keys are typed one by one so that the filter sees each; g is not a hexadecimal digit and is
    // dropped.
    QTest::keyClicks(w.EditVID(), "12g4");
    EXPECT_EQ(w.EditVID()->text(), "124");
    w.EditPower()->setEnabled(true);
    w.EditPower()->clear();
    // 700 is above the limit, and the edit brings it down to 500.
    QTest::keyClicks(w.EditPower(), "700");
    EXPECT_EQ(w.EditPower()->text(), "500");
    w.EditSN1()->clear();
    // Digits alone pass here, so the letter and the dash disappear.
    QTest::keyClicks(w.EditSN1(), "a1-2");
    EXPECT_EQ(w.EditSN1()->text(), "12");
}

TEST_F(ServiceWindow, ConfigurationBoxesAndWrite)
{
    TFormService& w = Open(1);
    w.ShowPage(TFormService::PageCONFIG);
    // 0xFE is 1111 1110 in binary: bit 0 is the one clear bit.
    host.sim.config = 0xFE;
    host.rq.RequestConfiguration();
    Settle();
    ASSERT_EQ(w.MeterConfig(), 0xFE);
    // A box is ticked when its bit is 0: only box 0.
    EXPECT_TRUE(w.ConfigBox(0)->isChecked());
    for (int i = 1; i < 8; ++i) EXPECT_FALSE(w.ConfigBox(i)->isChecked()) << i;
    EXPECT_NE(w.ConfigBox(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Ticking box 1 differs from the analyser: red until the analyser says the same.
    QTest::mouseClick(w.ConfigBox(1), Qt::LeftButton, {}, QPoint(5, w.ConfigBox(1)->height() / 2));
    ASSERT_TRUE(w.ConfigBox(1)->isChecked());
    EXPECT_EQ(w.ConfigBox(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Ticking box 1 clears bit 1: 0xFE becomes 0xFC.
    EXPECT_EQ(w.EditedConfig(), 0xFC);
    // Clears the pending mark, so that finding it set further down proves the write itself asked
    // for the read-back.
    host.rq.Records[rqConfiguration].Reset();
    QTest::mouseClick(w.BtnConfig(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(host.sim.config, 0xFC);
    EXPECT_EQ(host.SentCount(cmdConfigWriteFirst), 1);
    EXPECT_TRUE(host.rq.Records[rqConfiguration].Pending);  // 0xF2: read it back
    // The successful write does not turn off the red by itself in this test; the value read back
    // from the analyser is what the box is compared with.
    host.rq.RequestConfiguration();
    Settle();
    EXPECT_NE(w.ConfigBox(1)->palette().color(QPalette::WindowText), QColor(Qt::red));

    // A refused write is reported.
    host.sim.refused.insert(0x72);
    DialogDriver drv;
    QStringList texts;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); });
    drv.Click("OK");
    QTest::mouseClick(w.BtnConfig(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    EXPECT_TRUE(texts.join("|").contains(QString::fromUtf8("Zmiana konfiguracji nie powiodła się!")));

    // Without a link the boxes are cleared and disabled.
    w.SetLinkState(2, "lost");
    EXPECT_FALSE(w.ConfigBox(0)->isEnabled());
    EXPECT_FALSE(w.ConfigBox(0)->isChecked());
    EXPECT_FALSE(w.BtnConfig()->isEnabled());
    // No box ticked means every bit is 1, hence 255.
    EXPECT_EQ(w.EditedConfig(), 255);
}

TEST_F(ServiceWindow, SavesTheDefaultConfiguration)
{
    TFormService& w = Open(1);
    w.ShowPage(TFormService::PageCONFIG);
    host.sim.config = 0xF0;
    host.rq.RequestConfiguration();
    Settle();
    DialogDriver drv;
    // The button's caption follows the language of the confirmation box, so the test picks the one
    // that will be there.
    drv.Click(ConfirmLanguage == 9 ? "Yes" : "Tak");
    QTest::mouseClick(w.BtnSaveConfig(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    EXPECT_EQ(w.ConfigDefault(), 0xF0);
    // The fallback of -1 cannot equal a stored byte, so a missing value fails the test.
    EXPECT_EQ(plat::RegKey(kServiceSettingsKey).ReadInteger("DefaultConfig").value_or(-1), 0xF0);
}

TEST_F(ServiceWindow, FlashTestOnlyOnTheStartScreen)
{
    TFormService& w = Open(1);
    w.ShowPage(TFormService::PageFLASH);
    EXPECT_FALSE(w.BtnFlash()->isEnabled());  // no display frame yet
    // The button depends on the screen number in the latest display frame: 0 enables it, while 7
    // or a lost link turns it off.
    host.sim.display.screen = 0;
    host.rq.RequestDisplay();
    Settle();
    EXPECT_TRUE(w.BtnFlash()->isEnabled());
    w.SetLinkState(2, "lost");
    EXPECT_FALSE(w.BtnFlash()->isEnabled());
    w.SetLinkState(0, "OK");
    host.sim.display.screen = 7;
    host.rq.RequestDisplay();
    Settle();
    EXPECT_FALSE(w.BtnFlash()->isEnabled());
    host.sim.display.screen = 0;
    host.rq.RequestDisplay();
    Settle();
    QTest::mouseClick(w.BtnFlash(), Qt::LeftButton);
    // The host logs a frame as it is sent, so there is no need to settle before counting.
    EXPECT_EQ(host.SentCount(cmdFlashTest), 1);
}

TEST_F(ServiceWindow, BatteryPageReadsAndCalibrates)
{
    // The voltages are compared as text with a decimal point, which another locale could turn into
    // a comma.
    QLocale::setDefault(QLocale::c());
    TFormService& w = Open(1);
    w.ShowPage(TFormService::PageBAT);
    EXPECT_TRUE(w.BatteryTimerActive());
    host.sim.batteryRaw = 700;
    host.sim.batteryGain = 0.01f;
    host.sim.display.battery = 3;
    // The test sends no request here; the page's own timer has to fetch the values. Raw 700 times
    // the gain 0.01 gives 7.00 V, and battery level 3 is shown as 75%.
    EXPECT_TRUE(WaitUntil([&] { return w.LwBAT()->text() == "75%"; }));
    EXPECT_EQ(w.LuBAT()->text(), "7.00V");
    ASSERT_TRUE(w.BtnCAL()->isEnabled());

    // Step 1 at 5.70 V reads 600, step 2 at 7.70 V reads 800: gain 0.01, offset -0.30.
    DialogDriver drv;
    // The raw reading is changed just before OK is pressed, so step 1 measures 600 and not the 700
    // left from above.
    drv.Do([&](QWidget* d) {
        host.sim.batteryRaw = 600;
        static_cast<TFormBATtoCAL*>(d)->BtnOK()->click();
    });
    // Separates the two steps: without it the second OK could be aimed at the dialog of step 1.
    drv.WaitFor([&](QWidget* d) { return d != nullptr && host.sim.batteryRaw == 600 && w.CalStep() == 0; });
    drv.Do([&](QWidget* d) {
        host.sim.batteryRaw = 800;
        static_cast<TFormBATtoCAL*>(d)->BtnOK()->click();
    });
    QTest::mouseClick(w.BtnCAL(), Qt::LeftButton);
    // The dialogs may be finished before the result reaches the analyser, so the wait covers the
    // write as well.
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished() && !host.sim.writes.empty(); }));
    ASSERT_FALSE(host.sim.writes.empty());
    // (7.70 - 5.70) / (800 - 600) = 0.01 per count, and 5.70 - 600 * 0.01 = -0.30.
    EXPECT_NEAR(host.sim.batteryGain, 0.01f, 1e-6);
    EXPECT_NEAR(host.sim.batteryOffset, -0.30f, 1e-4);
    EXPECT_EQ(w.CalStep(), 0);
    // Polling of the battery resumes once the calibration is over.
    EXPECT_TRUE(WaitUntil([&] { return w.BatteryTimerActive(); }));
}

TEST_F(ServiceWindow, BatteryFailuresAndLinkLoss)
{
    QLocale::setDefault(QLocale::c());
    TFormService& w = Open(1);
    w.ShowPage(TFormService::PageBAT);
    // U1 not below U2 keeps calibration off.
    w.EditU1()->setText("8");
    // The upper voltage stands at 7.7, so 8 is too high for the lower one while 5.7 is accepted.
    EXPECT_FALSE(w.BtnCAL()->isEnabled());
    w.EditU1()->setText("5.7");
    EXPECT_TRUE(w.BtnCAL()->isEnabled());

    // The analyser refuses the step-2 write: the failure message.
    DialogDriver drv;
    drv.Do([&](QWidget* d) { static_cast<TFormBATtoCAL*>(d)->BtnOK()->click(); });
    drv.WaitFor([&](QWidget* d) { return dynamic_cast<TFormBATtoCAL*>(d) != nullptr; });
    // The refusal is switched on between the two steps, so step 1 still goes through and the
    // failure belongs to the write at the end.
    drv.Do([&](QWidget* d) {
        host.sim.refused.insert(0x62);
        static_cast<TFormBATtoCAL*>(d)->BtnOK()->click();
    });
    QStringList texts;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); });
    drv.Click("OK");
    QTest::mouseClick(w.BtnCAL(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    EXPECT_TRUE(texts.join("|").contains(QString::fromUtf8("Kalibracja wskaźnika baterii nie powiodła się!")));
    EXPECT_EQ(w.CalStep(), 0);
    // Lifted again, or the second half could fail for the refusal instead of the lost link.
    host.sim.refused.clear();

    // A lost link closes the open dialog as cancelled and shows "?".
    DialogDriver drv2;
    // Runs while the calibration dialog is open, so the window has to close it without an OK or
    // Cancel being pressed.
    drv2.Do([&](QWidget*) { w.SetLinkState(2, "lost"); });
    QTest::mouseClick(w.BtnCAL(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return drv2.Finished(); }));
    EXPECT_EQ(w.CalStep(), 0);
    EXPECT_EQ(w.LwBAT()->text(), "?");
    EXPECT_EQ(w.LuBAT()->text(), "?");
    EXPECT_FALSE(w.BatteryTimerActive());
    EXPECT_FALSE(w.BtnCAL()->isEnabled());
    EXPECT_FALSE(w.ChBEditDefaultBat()->isEnabled());
}

TEST_F(ServiceWindow, DefaultBatteryVoltages)
{
    // Two voltages in hundredths share one integer, U2 in the high 16 bits and U1 in the low: here
    // 12.00 and 8.00. The 12.00 is not accepted and 7.7 appears in its place, while 8.00 is kept.
    plat::RegKey(kServiceSettingsKey, true).WriteInteger("DefaultBAT", int32_t(1200 << 16 | 800));
    QLocale::setDefault(QLocale::c());
    TFormService& w = Open(1);
    EXPECT_EQ(w.EditU1()->text(), "8");
    EXPECT_EQ(w.EditU2()->text(), "7.7");
    // 8 is not below 7.7, so a stored default can leave calibration disabled.
    EXPECT_FALSE(w.BtnCAL()->isEnabled());
    EXPECT_TRUE(w.EditU1()->isReadOnly());
    // Ticking the box asks first; after Yes the edits take input and can be saved.
    DialogDriver drv;
    drv.Click(ConfirmLanguage == 9 ? "Yes" : "Tak");
    // The click is aimed near the left edge, at the tick box itself, since the middle of a wide
    // widget may lie beyond its label.
    QTest::mouseClick(w.ChBEditDefaultBat(), Qt::LeftButton, {}, QPoint(5, w.ChBEditDefaultBat()->height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    ASSERT_TRUE(w.ChBEditDefaultBat()->isChecked());
    EXPECT_FALSE(w.EditU1()->isReadOnly());
    w.EditU1()->setText("5.5");
    EXPECT_TRUE(w.BtnCAL()->isEnabled());
    DialogDriver drv2;
    drv2.Click(ConfirmLanguage == 9 ? "Yes" : "Tak");
    QTest::mouseClick(w.BtnSaveDefBAT(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return drv2.Finished(); }));
    // Saved in the same packing: 7.70 as 770 in the high half and 5.50 as 550 in the low.
    EXPECT_EQ(plat::RegKey(kServiceSettingsKey).ReadInteger("DefaultBAT").value_or(0), 770 * 65536 + 550);
}

TEST_F(ServiceWindow, ClosingTellsTheHost)
{
    TFormService& w = Open(1);
    w.close();
    // The window is deleted some time after close() returns, so the test waits for the guarded
    // pointer to become null. TearDown() then has nothing to delete.
    EXPECT_TRUE(WaitUntil([&] { return host.window.isNull(); }));
    EXPECT_EQ(host.destroyed, 1);
}

} // namespace

TEST(ServiceTexts, SerialNumbersAndEepromInfo)
{
    // Around a slash the two parts are compared as numbers, so leading zeros do not count. Without
    // slashes equal texts still match, but 007/2024 and 7-2024 do not, and a letter is not read as
    // 0.
    EXPECT_TRUE(SerialNumbersMatch("007/2024", "7/2024"));
    EXPECT_TRUE(SerialNumbersMatch("7-2024", "7-2024"));
    EXPECT_FALSE(SerialNumbersMatch("007/2024", "7-2024"));
    EXPECT_FALSE(SerialNumbersMatch("007/2024", "7/2025"));
    EXPECT_FALSE(SerialNumbersMatch("a/1", "0/1"));

    TFtProgramData d;
    d.vendorId = 0x0403;
    d.productId = 0x6001;
    d.manufacturer = "TAVORIX";
    d.serialNumber = "007/2024";
    d.maxPower = 50;
    const QStringList lines = EepromInfoText(d, QFont()).split("\r\n");
    // Stops the test if the count is wrong, because the lines are indexed up to 16 below.
    ASSERT_EQ(lines.size(), 17);
    const char* names[17] = {"VendorID", "ProductID", "Manufacturer", "ManufacturerID", "Description",
                             "SerialNumber", "MaxPower", "PnP", "SelfPowered", "RemoteWakeup", "Rev4", "IsoIn",
                             "IsoOut", "PullDownEnable", "SerNumEnable", "USBVersionEnable", "USBVersion"};
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(lines[i].startsWith(names[i])) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].endsWith("\t0x0403"));
    EXPECT_TRUE(lines[1].endsWith("\t0x6001"));
    EXPECT_TRUE(lines[5].endsWith("\t007/2024"));
    EXPECT_TRUE(lines[6].endsWith("\t50"));
    EXPECT_TRUE(lines[7].endsWith("\t1"));
    // the names are padded to one width before the tab
    const QFontMetrics fm{QFont()};
    const int w0 = fm.horizontalAdvance(lines[0].section('\t', 0, 0));
    const int w1 = fm.horizontalAdvance(lines[15].section('\t', 0, 0));
    // Padding with spaces can only bring the widths to within one space of each other in a
    // proportional font, so that much difference is allowed.
    EXPECT_LE(std::abs(w0 - w1), fm.horizontalAdvance(' '));
}
