// ZEL_Meter's main window in the test process: a scripted USB meter, the keys, the
// port-type question, the receive path, the typed words, the views, the language and
// the checks on the parent's messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "Comm32QB.h"
#include "FormSpyCOM.h"
#include "TrafficView.h"

#include "DialogDriver.h"
#include "FtdiFake.h"
#include "MainForm.h"
#include "Registry.h"
#include "SharedSection.h"
#include "USB_FT8U2xx.h"
#include "TestEnv.h"

using namespace zelmeter;
using namespace sharelink;

namespace {


QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// One scripted USB meter "ZEL-20" (location 7) that answers nothing by itself.
struct UsbMeter {
    std::shared_ptr<meterlink::FakeFtdiBackend> backend = meterlink::FakeFtdiBackend::FromText("7;0;0;ZEL-20;A1");
    // The backend is set for the whole process, so it must be in place before a form starts, and
    // the destructor takes it out again.
    UsbMeter() { meterlink::SetFtdiBackend(backend); }
    ~UsbMeter() { meterlink::SetFtdiBackend(nullptr); }
    std::string Written() const { return backend->Written(7); }
    // Finds the frame anywhere in what was written: other frames around it do no harm, but one
    // sent earlier in the same test also counts.
    bool Sent(const QByteArray& frame) const { return Written().find(frame.toStdString()) != std::string::npos; }
    void Answer(const QByteArray& bytes) { backend->Inject(7, bytes.toStdString()); }
};

// A meter and a started main window. The meter is declared first, so it is installed before the
// form is built and removed after the form is gone, as members are destroyed in reverse order.
struct Fixture {
    UsbMeter meter;
    std::unique_ptr<TMainForm> form;
    explicit Fixture(const QStringList& params = {})
    {
        form = std::make_unique<TMainForm>(params);
        form->OnQuit = [] {};
        form->Start();
    }
    // Device index 0 means none chosen, 1 the first in the list. The wait goes on until the port
    // is open as well as chosen.
    bool DeviceOpen() { return WaitUntil([&] { return form->Usb()->DeviceIndex() == 1 && form->Usb()->IsOpen(); }); }
};

// Data byte 0 is zero, byte 1 the screen number, and 20 zero bytes follow. The device type is
// written into byte 4 of the finished frame; type 7 serves below as a frame that the form must
// drop.
QByteArray DisplayFrame(uint8_t screen, uint8_t deviceType = 2)
{
    QByteArray f = MakeZel20Frame(replyDisplay, QByteArray(1, '\0') + QByteArray(1, char(screen)) + QByteArray(20, '\0'));
    f[4] = char(deviceType);
    return f;
}

} // namespace

TEST(MainForm, OpensTheFirstUsbMeterAndSendsItsKeys)
{
    Fixture fx;
    ASSERT_TRUE(fx.DeviceOpen());
    EXPECT_TRUE(WaitUntil([&] { return fx.meter.Sent(MakeIdentifyFrame()); }));
    fx.form->MeterKey(8)->click();
    fx.form->MeterKey(1)->click();
    // The send queue waits for answers: the keys go out as the link times out.
    EXPECT_TRUE(WaitUntil([&] { return fx.meter.Sent(Hex("68 07 00 02 02 82 16")); }));
    // The language comes from the stored settings, which this test does not write, so either text
    // is right.
    EXPECT_EQ(fx.form->MeterKey(1)->text(), fx.form->Language() == 1 ? "MEMORY" : QString::fromUtf8("PAMIĘĆ"));
}

TEST(MainForm, PortTypeSwitchAsksFirstWithADeviceChosen)
{
    Fixture fx;
    ASSERT_TRUE(fx.DeviceOpen());
    {
        // The answer is lined up before the call that raises the question. Finished() afterwards
        // shows that the question did appear, so a switch made without asking fails here.
        DialogDriver drv;
        drv.Click(fx.form->Language() == 1 ? "No" : "Nie");
        fx.form->BtnPortTypeClick();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(fx.form->PortType(), 0);
    EXPECT_EQ(fx.form->Usb()->DeviceIndex(), 1);
    {
        DialogDriver drv;
        drv.Click(fx.form->Language() == 1 ? "Yes" : "Tak");
        fx.form->BtnPortTypeClick();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(fx.form->PortType(), 1);
    EXPECT_EQ(fx.form->Usb()->DeviceIndex(), 0);
    // RS232 without a remembered port chooses nothing.
    EXPECT_EQ(fx.form->DeviceCombo()->currentIndex(), 0);
}

TEST(MainForm, ReceivePathTakesWholeFramesOfTheMeter)
{
    Fixture fx;
    ASSERT_TRUE(fx.DeviceOpen());
    // Two display frames in one chunk, then one split over two chunks, a frame of
    // another device type and garbage between.
    fx.meter.Answer(DisplayFrame(5) + DisplayFrame(6));
    // Screen 6 is in the second frame, so this holds once both frames of the chunk have been taken
    // out.
    EXPECT_TRUE(WaitUntil([&] { return fx.form->Ident().lastScreen == 6; }));
    const QByteArray split = DisplayFrame(9);
    // Two stray bytes stand before the first ten bytes of the frame; the receiver must skip them
    // and hold the beginning until the rest arrives.
    fx.meter.Answer(QByteArray("\x16\x55", 2) + split.left(10));
    // Lets the form take the first part by itself before the second is added.
    QCoreApplication::processEvents();
    fx.meter.Answer(split.mid(10));
    EXPECT_TRUE(WaitUntil([&] { return fx.form->Ident().lastScreen == 9; }));
    EXPECT_EQ(fx.form->KeptDisplayFrame(), split);
    // Sent ahead of the identify reply, so once the serial number is there this frame has been
    // dealt with and the check of lastScreen means something.
    fx.meter.Answer(DisplayFrame(11, 7));
    // The length 30 is given because of the NULs inside: 7 + 14 + 9 bytes with their terminators.
    // The literal is split before 123, as \0 followed by digits would be read as one octal escape.
    fx.meter.Answer(MakeZel20Frame(replyIdentify, QByteArray("ZEL-20\0Ver. 2.20.019\0" "123/4567\0", 30)));
    EXPECT_TRUE(WaitUntil([&] { return fx.form->Ident().serialNumber == "123/4567"; }));
    EXPECT_EQ(fx.form->Ident().lastScreen, 9);   // the frame of device type 7 was dropped
    EXPECT_TRUE(fx.form->findChild<QToolButton*>("BtnInfo")->isEnabled());
}

TEST(MainForm, StatusOfThePortNotInUseGoesNowhere)
{
    Fixture fx;
    ASSERT_TRUE(fx.DeviceOpen());
    const QString before = fx.form->StatusLabel()->text();
    fx.form->PortStatusChanged(fx.form->Com(), 8, QStringLiteral("not found"));
    EXPECT_EQ(fx.form->StatusLabel()->text(), before);
    fx.form->PortStatusChanged(fx.form->Usb(), 2, QStringLiteral("lost"));
    EXPECT_EQ(fx.form->StatusLabel()->text(), QStringLiteral("lost"));
}

TEST(MainForm, TypedWords)
{
    Fixture fx;
    // Feeds the characters one at a time, as the form recognises a word from the sequence. Upper
    // and lower case count the same, and Buf works as a toggle.
    auto type = [&](const char* word) { for (const char* c = word; *c; ++c) fx.form->TypedCharacter(QLatin1Char(*c)); };
    type("Buf");
    EXPECT_FALSE(fx.form->TrafficViewShown());   // service functions off
    type("serwis");
    EXPECT_TRUE(fx.form->ServiceFunctions());
    EXPECT_TRUE(fx.form->findChild<QToolButton*>("BtnServiceMode")->isVisibleTo(fx.form.get()));
    type("Buf");
    EXPECT_TRUE(fx.form->TrafficViewShown());    // the built-in viewer: no PortTap here
    EXPECT_TRUE(fx.form->Traffic()->Viewer());
    type("bUF");
    EXPECT_FALSE(fx.form->TrafficViewShown());
}

TEST(MainForm, SerwisDoesNothingWithAParent)
{
    // The parameter is the key, the parent's handle and |0. The test creates no window for this
    // handle: being given a parent is enough to turn the word off.
    Fixture fx({QString::fromLatin1(share::ParentHandleKey) + "123456|0"});
    for (const char* c = "Serwis"; *c; ++c) fx.form->TypedCharacter(QLatin1Char(*c));
    EXPECT_FALSE(fx.form->ServiceFunctions());
}

TEST(MainForm, LanguageAndSettings)
{
    {
        // The key is closed at the end of this block, before the form reads the settings. 1033 is
        // English, Language() 1; 1045 is Polish, Language() 0.
        plat::RegKey key(MeterSettingsKey(), true);
        key.WriteInteger(QStringLiteral("Language"), 1033);
        key.WriteInteger(QStringLiteral("PortType"), 2);     // ignored
        key.WriteBool(QStringLiteral("ShowKeyboard"), false);
    }
    {
        Fixture fx;
        EXPECT_EQ(fx.form->Language(), 1);
        EXPECT_EQ(fx.form->PortType(), 0);
        EXPECT_EQ(fx.form->MeterKey(7)->text(), "RESULTS");
        EXPECT_FALSE(fx.form->MeterKey(1)->isVisibleTo(fx.form.get()));   // display only
        // The argument is the language number, not the place in the menu: 0 is Polish, yet Polski
        // is the second entry and carries the check mark below.
        fx.form->LanguageItemClick(0);
        EXPECT_EQ(fx.form->MeterKey(7)->text(), "WYNIKI");
        EXPECT_EQ(plat::RegKey(MeterSettingsKey()).Integer(QStringLiteral("Language")), 1045);
        const auto items = fx.form->LanguageMenu()->actions();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->text(), "Angielski");
        EXPECT_EQ(items[1]->text(), "Polski");
        EXPECT_TRUE(items[1]->isChecked());
        fx.form->BtnKeyboardClick();
        EXPECT_TRUE(fx.form->MeterKey(1)->isVisibleTo(fx.form.get()));
        // Without this wait the form could be destroyed before a device was chosen, and DeviceName
        // would have nothing to hold.
        ASSERT_TRUE(fx.DeviceOpen());
    }
    // Written at destruction: the chosen USB device is remembered.
    const plat::RegKey key(MeterSettingsKey());
    EXPECT_TRUE(key.Bool(QStringLiteral("ShowKeyboard")));
    EXPECT_FALSE(key.String(QStringLiteral("DeviceName")).isEmpty());
    // The default -1 tells a missing value from a stored 0.
    EXPECT_EQ(key.Integer(QStringLiteral("PortType"), -1), 0);
}

TEST(MainForm, KeyboardOnlyView)
{
    Fixture fx({"KeyboardOnly"});
    QWidget* w = fx.form.get();
    EXPECT_FALSE(w->findChild<QWidget*>("PanelDisp")->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QWidget*>("BtnKeyboard")->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QWidget*>("BtnHelp")->isVisibleTo(w));
    EXPECT_TRUE(w->findChild<QWidget*>("BtnPortType")->isVisibleTo(w));
    EXPECT_TRUE(w->findChild<QWidget*>("CBDevice")->isVisibleTo(w));
    EXPECT_TRUE(fx.form->MeterKey(1)->isVisibleTo(w));
    EXPECT_EQ(w->width(), w->findChild<QWidget*>("PKeyboard")->width());
}

TEST(MainForm, TrayGoesAndComesBack)
{
    // Built by hand instead of through Fixture, because the tray icon operation must be replaced
    // before Start(), which goes to the tray with this parameter.
    UsbMeter meter;
    TMainForm form({"IconTaskBar"});
    form.OnQuit = [] {};
    bool iconShown = false;
    form.SetTrayIconOp([&](bool add) { iconShown = add; return true; });
    form.Start();
    EXPECT_TRUE(form.InTray());
    EXPECT_TRUE(iconShown);
    EXPECT_FALSE(form.isVisible());
    form.TrayMessage(1, 516);       // right button without a parent: the menu
    EXPECT_TRUE(WaitUntil([&] { return form.TrayMenu()->isVisible(); }));
    form.TrayMenu()->hide();
    form.TrayMessage(1, 513);       // left button: back
    EXPECT_FALSE(form.InTray());
    EXPECT_FALSE(iconShown);
    EXPECT_TRUE(form.isVisible());
}

TEST(MainForm, TrayModeWithoutANotificationAreaShowsTheWindow)
{
    UsbMeter meter;
    TMainForm form({"IconTaskBar"});
    form.OnQuit = [] {};
    // Returning false reports that the icon could not be added. The form must then show itself, or
    // it would be neither in the tray nor on the screen.
    form.SetTrayIconOp([](bool) { return false; });
    form.Start();
    EXPECT_FALSE(form.InTray());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(WaitUntil([&] { return form.FirstActivationDone(); }));
}

TEST(MainForm, ParentMessagesAreChecked)
{
    plat::TopWindow parent(QStringLiteral("TTestParent"), QStringLiteral("parent"));
    const HWND p = parent.Handle();
    Fixture fx({QString::fromLatin1(share::ParentHandleKey) + QString::number(p) + "|0",
                QString::fromLatin1(share::ChildSendMaskKey) + "1"});
    ASSERT_EQ(fx.form->Child().parent, p);
    ASSERT_TRUE(fx.DeviceOpen());
    const HWND self = fx.form->Handle();
    const TMeterMessages& m = RegisterMeterMessages();

    // The parent's block keeps its bytes; the meter gets byte 4 set to 2.
    const QByteArray request = Hex("68 07 00 02 00 21 16");
    // The section is made by hand rather than with SendShareBlock(), so that the test still holds
    // it after the message and can read back its bytes.
    auto section = plat::SharedSection::Create(ShareMappingName(share::FrameWrite, p, self), request.size());
    ASSERT_TRUE(section);
    memcpy(section->Data(), request.constData(), request.size());
    // The block is compared right after the call, while the frame to the meter is waited for,
    // since it goes out through the send queue.
    plat::SendMessage(self, m.frameWrite, request.size(), p, -1, p);
    EXPECT_EQ(section->Read(request.size()), request);
    EXPECT_TRUE(WaitUntil([&] { return fx.meter.Sent(Hex("68 07 00 02 02 21 16")); }));

    // From a window that is not the parent, or naming another window: no effect.
    plat::TopWindow other(QStringLiteral("TOther"), QStringLiteral("other"));
    SendShareBlock(self, m.frameWrite, share::FrameWrite, p, self, Hex("68 07 00 02 00 22 16"), other.Handle());
    // The last argument is the sending window. This call has the right handles but the wrong
    // sender, the next one the right sender but self + 1 as the child; the window hides when both
    // agree.
    plat::SendMessage(self, m.childHide, p, self, -1, other.Handle());
    EXPECT_TRUE(fx.form->isVisible());
    plat::SendMessage(self, m.childHide, p, self + 1, -1, p);
    EXPECT_TRUE(fx.form->isVisible());
    plat::SendMessage(self, m.childHide, p, self, -1, p);
    EXPECT_FALSE(fx.form->isVisible());
    plat::SendMessage(self, m.childShow, p, self, -1, p);
    EXPECT_TRUE(fx.form->isVisible());
    // Closing the window of a child only hides it.
    fx.form->close();
    EXPECT_FALSE(fx.form->isVisible());
    EXPECT_EQ(fx.form->Child().parent, p);

    // SetPortType: "USB" and NUL (4 bytes) is not "USB"; "COM" (3 bytes) switches.
    SendShareBlock(self, m.setPortType, share::SetPortType, p, self, QByteArray("COM", 4), p);
    // Length 4 takes in the literal's closing NUL, so the block is not exactly the word and the
    // port type stays USB.
    EXPECT_EQ(fx.form->PortType(), 0);
    SendShareBlock(self, m.setPortType, share::SetPortType, p, self, QByteArray("COM"), p);
    EXPECT_EQ(fx.form->PortType(), 1);
    SendShareBlock(self, m.setPortType, share::SetPortType, p, self, QByteArray("USB"), p);
    EXPECT_EQ(fx.form->PortType(), 0);
    ASSERT_TRUE(fx.DeviceOpen());
    // SetDevice: "99" is ignored, "0" chooses none and closes the device.
    SendShareBlock(self, m.setDevice, share::SetDevice, p, self, QByteArray("99"), p);
    EXPECT_EQ(fx.form->Usb()->DeviceIndex(), 1);
    SendShareBlock(self, m.setDevice, share::SetDevice, p, self, QByteArray("0"), p);
    EXPECT_EQ(fx.form->Usb()->DeviceIndex(), 0);
    // A FrameWrite with no device open is dropped.
    const size_t written = fx.meter.Written().size();
    SendShareBlock(self, m.frameWrite, share::FrameWrite, p, self, Hex("68 07 00 02 00 23 16"), p);
    QCoreApplication::processEvents();
    EXPECT_EQ(fx.meter.Written().size(), written);

    // CloseParent: CloseChild is posted and the parent forgotten.
    bool closeChild = false, destroyChild = false;
    parent.SetHandler([&](const plat::Message& msg) -> plat::LRESULT {
        if (msg.msg == m.closeChild) closeChild = true;
        if (msg.msg == m.destroyChild) destroyChild = true;
        return 0;
    });
    plat::SendMessage(self, m.closeParent, p, self, -1, p);
    EXPECT_TRUE(WaitUntil([&] { return closeChild; }));
    EXPECT_EQ(fx.form->Child().parent, 0u);
    // Destroying the form would tell a parent it still knew. With the parent forgotten nothing may
    // come, and processEvents() gives a posted message the chance to show up.
    fx.form.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(destroyChild);
}

TEST(MainForm, SearchCancelledLeavesNoSerialPortChosen)
{
    // Applies to the whole process, so the end of the test puts an empty source back.
    meterlink::TComm32QB::SetPortListSource([] { return QStringList{"COM1", "COM2"}; });
    {
        plat::RegKey key(MeterSettingsKey(), true);
        key.WriteInteger(QStringLiteral("PortType"), 1);
        key.WriteInteger(QStringLiteral("Language"), 1033);
    }
    {
        Fixture fx;
        ASSERT_TRUE(WaitUntil([&] { return fx.form->FirstActivationDone(); }));
        TDeviceCombo* cb = fx.form->DeviceCombo();
        ASSERT_EQ(cb->count(), 4);   // none, COM1, COM2, search...
        EXPECT_EQ(cb->itemText(3), "search...");
        EXPECT_EQ(cb->currentIndex(), 0);   // no remembered port: nothing chosen
        DialogDriver drv;
        drv.Key(Qt::Key_Escape);   // the search found nothing: the user leaves the dialog
        // Entry 3 is the search and not a port. After Escape the box must go back to entry 0 and
        // not stay on the search.
        fx.form->ChooseDevice(3);
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(cb->currentIndex(), 0);
        EXPECT_EQ(fx.form->Com()->PortIndex(), 0);
    }
    meterlink::TComm32QB::SetPortListSource({});
}

TEST(MainForm, LanguageSwitchRedrawsTheKeptDisplay)
{
    // Polish first, so that switching to language 1 is a real change whatever an earlier test has
    // stored.
    plat::RegKey(MeterSettingsKey(), true).WriteInteger(QStringLiteral("Language"), 1045);
    Fixture fx;
    ASSERT_TRUE(fx.DeviceOpen());
    // A whole display frame of the simulated meter's layout: screen 7 carries a title.
    QByteArray d(96, '\0');
    d[1] = 7;        // screen
    d[11] = 30; d[12] = 45; d[13] = 12; d[14] = 21; d[15] = 12; d[16] = char(0xEA); d[17] = 0x07;
    d[21] = 1;       // time constant
    d[32] = 3;       // battery
    const QByteArray frame = MakeZel20Frame(replyDisplay, d);
    fx.meter.Answer(frame);
    ASSERT_TRUE(WaitUntil([&] { return fx.form->KeptDisplayFrame() == frame; }));
    EXPECT_EQ(fx.form->Decoder().CurrentScreen(), 7);
    // copy() gives a picture with its own pixels, so drawing the display again cannot alter what
    // is compared.
    const QImage polish = fx.form->DisplayImage().copy();
    fx.form->LanguageItemClick(1);
    // No new frame arrives between the two languages: the form has to draw the kept one again, and
    // back in Polish it must give the same pixels.
    EXPECT_NE(fx.form->DisplayImage(), polish);
    fx.form->LanguageItemClick(0);
    EXPECT_EQ(fx.form->DisplayImage(), polish);
}

TEST(MainForm, ServiceWindowBlocksThePortTypeSwitch)
{
    // Given as a parameter, the word turns the service functions on at the start, with no typing.
    Fixture fx({"Serwis"});
    ASSERT_TRUE(fx.form->ServiceFunctions());
    fx.form->BtnServiceModeClick();
    ASSERT_TRUE(fx.form->ServiceWindow());
    QStringList texts;
    {
        DialogDriver drv;
        drv.Inspect([&](QWidget* dlg) { texts = DialogDriver::Texts(dlg); });
        drv.Click("OK");
        fx.form->BtnPortTypeClick();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_TRUE(texts.join(' ').contains("TRYBU SERWISOWEGO")) << texts.join('|').toStdString();
    EXPECT_EQ(fx.form->PortType(), 0);
    fx.form->ServiceWindow()->close();
    // Closing must also clear the pointer, which may need a turn of the event loop.
    EXPECT_TRUE(WaitUntil([&] { return fx.form->ServiceWindow() == nullptr; }));
}

TEST(MainForm, UnexpectedExceptionIsShownAndEndsTheChild)
{
    // On its own the program shows the exception and goes on.
    {
        Fixture fx;
        bool quit = false;
        // Replaces the fixture's empty handler, so that a quit would be noticed.
        fx.form->OnQuit = [&] { quit = true; };
        QStringList texts;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
        fx.form->AppException(QStringLiteral("Access violation"));
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(texts.contains(QStringLiteral("Access violation"))) << texts.join('|').toStdString();
        EXPECT_FALSE(quit);
    }
    // As a child it forgets its parent (so no DestroyChild follows) and ends.
    plat::TopWindow parent(QStringLiteral("TTestParent"), QStringLiteral("parent"));
    Fixture fx({QString::fromLatin1(share::ParentHandleKey) + QString::number(parent.Handle()) + "|0"});
    bool quit = false;
    fx.form->OnQuit = [&] { quit = true; };
    DialogDriver drv;
    drv.Click("OK");
    fx.form->AppException(QStringLiteral("Access violation"));
    EXPECT_TRUE(drv.Finished());
    // The same exception and the same OK as above: having a parent decides that the form quits
    // afterwards.
    EXPECT_TRUE(quit);
    EXPECT_EQ(fx.form->Child().parent, 0u);
}
