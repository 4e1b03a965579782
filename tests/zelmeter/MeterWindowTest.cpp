// ZEL_Meter's main window as a user meets it: the device list and its keys, the bottom
// row with the logo in both languages, the logo's click, the running clock across a
// language switch, Qt's own texts, the port coming back and the demo meter's keys.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "Comm32QB.h"
#include "DialogDriver.h"
#include "FtdiFake.h"
#include "GoldenImage.h"
#include "LineProcess.h"
#include "MainForm.h"
#include "MeterAboutP.h"
#include "Registry.h"
#include "SerialComm.h"
#include "System.h"
#include "TestEnv.h"
#include "UnitAutoCOM.h"
#include "USB_FT8U2xx.h"

using namespace zelmeter;

namespace {

const QString kGolden = QStringLiteral(ZEL_METER_GOLDEN_DIR);

// One USB meter "ZEL-20" that answers nothing by itself.
struct UsbMeter {
    std::shared_ptr<meterlink::FakeFtdiBackend> backend = meterlink::FakeFtdiBackend::FromText("7;0;0;ZEL-20;A1");
    UsbMeter() { meterlink::SetFtdiBackend(backend); }
    ~UsbMeter() { meterlink::SetFtdiBackend(nullptr); }
    void Answer(const QByteArray& bytes) { backend->Inject(7, bytes.toStdString()); }
};

void Settings(int portType, int language)
{
    plat::RegKey key(MeterSettingsKey(), true);
    key.WriteInteger(QStringLiteral("PortType"), portType);
    key.WriteInteger(QStringLiteral("Language"), language);
}

std::unique_ptr<TMainForm> Form()
{
    auto form = std::make_unique<TMainForm>(QStringList());
    form->OnQuit = [] {};
    form->Start();
    WaitUntil([&] { return form->FirstActivationDone(); });
    QApplication::setActiveWindow(form.get());
    return form;
}

// A display frame of the meter's layout with its clock at 10:20:30 on 21-12-2026.
QByteArray DisplayFrame(uint8_t screen)
{
    QByteArray d(96, '\0');
    d[1] = char(screen);
    d[11] = 30; d[12] = 20; d[13] = 10; d[14] = 21; d[15] = 12; d[16] = char(0xEA); d[17] = 0x07;
    d[21] = 1;       // time constant
    d[32] = 3;       // battery
    return MakeZel20Frame(replyDisplay, d);
}

// Serial ports COM1 and COM2 that nothing answers on.
struct TwoSerialPorts {
    TwoSerialPorts() { meterlink::TComm32QB::SetPortListSource([] { return QStringList{"COM1", "COM2"}; }); }
    ~TwoSerialPorts() { meterlink::TComm32QB::SetPortListSource({}); }
};

bool ListOpen(TDeviceCombo* cb) { return cb->DroppedDown() && cb->view()->isVisible(); }


} // namespace

TEST(MeterWindow, DeviceListOpensAndStaysOpenUntilAChoiceOrEsc)
{
    UsbMeter usb;
    TwoSerialPorts ports;
    Settings(1, 1033);
    meterlink::TFormAutoCom::ResetUnitState();
    auto form = Form();
    TDeviceCombo* cb = form->DeviceCombo();
    ASSERT_EQ(cb->count(), 4);   // none, COM1, COM2, search...
    cb->setFocus();

    // A click opens the list; it stays open while the focus is in it.
    QTest::mouseClick(cb, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ListOpen(cb); }));
    RunEventsFor(150);
    EXPECT_TRUE(ListOpen(cb));
    // Esc closes it and keeps the last choice.
    QTest::keyClick(cb->view(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !cb->DroppedDown(); }));
    EXPECT_EQ(cb->currentIndex(), 0);
    EXPECT_TRUE(cb->hasFocus());   // the Esc that closed the list goes no further

    // Alt+Down and F4 open it as well; F4 closes it again.
    QTest::keyClick(cb, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return ListOpen(cb); }));
    QTest::keyClick(cb->view(), Qt::Key_F4);
    EXPECT_TRUE(WaitUntil([&] { return !cb->DroppedDown(); }));
    QTest::keyClick(cb, Qt::Key_F4);
    EXPECT_TRUE(WaitUntil([&] { return ListOpen(cb); }));
    // Gone without a choice (a click elsewhere, another window active): the last choice.
    cb->view()->window()->close();
    EXPECT_TRUE(WaitUntil([&] { return !cb->DroppedDown(); }));
    EXPECT_EQ(cb->currentIndex(), 0);
    EXPECT_EQ(form->Com()->PortIndex(), 0);

    // "search..." chosen with the mouse (a click that is no double click of the first):
    // the search runs (and finds nothing here).
    RunEventsFor(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(cb, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ListOpen(cb); }));
    QAbstractItemView* list = cb->view();
    const QRect item = list->visualRect(list->model()->index(3, 0));
    QTest::mouseMove(list->viewport(), item.center());
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen << d->windowTitle(); });
    drv.Key(Qt::Key_Escape);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].endsWith("Meter searching")) << seen[0].toStdString();
    EXPECT_EQ(cb->currentIndex(), 0);
}

TEST(MeterWindow, BottomRowHoldsTheWholeLogoInBothLanguages)
{
    UsbMeter usb;
    Settings(0, 1045);
    auto form = Form();
    auto* logo = form->findChild<QLabel*>("ImLogo");
    auto* portType = form->findChild<QToolButton*>("BtnPortType");
    auto* help = form->findChild<QToolButton*>("BtnHelp");
    for (int language : {0, 1}) {
        form->LanguageItemClick(language);
        for (int type : {0, 1}) {
            form->SwitchPortType(type);
            const QString what = QStringLiteral("language %1 type %2").arg(language).arg(type);
            // The logo whole, right of the help button, inside the window.
            ASSERT_FALSE(logo->pixmap().isNull());
            EXPECT_EQ(logo->size(), logo->pixmap().size()) << what.toStdString();
            const QRect at(logo->mapTo(form.get(), QPoint(0, 0)), logo->size());
            EXPECT_GT(at.left(), help->mapTo(form.get(), QPoint(help->width(), 0)).x()) << what.toStdString();
            EXPECT_LE(at.right() + 1, form->width()) << what.toStdString();
            EXPECT_LE(at.bottom() + 1, logo->parentWidget()->mapTo(form.get(), QPoint(0, logo->parentWidget()->height())).y());
            // The port-type button's text within its border.
            EXPECT_EQ(portType->text(), type == 0 ? "COM" : "USB");
            EXPECT_GE(portType->width(), portType->sizeHint().width()) << what.toStdString();
        }
    }
}

// The keys shown again widen the window to the right: at the screen's right edge it moves
// left, so that it stays inside the available area.
TEST(MeterWindow, TheWindowWidenedByTheKeysStaysOnTheScreen)
{
    UsbMeter usb;
    Settings(0, 1045);
    auto form = Form();
    const QRect area = form->screen()->availableGeometry();
    const int normal = form->width();
    form->BtnKeyboardClick();   // the display alone
    ASSERT_LT(form->width(), normal);
    QRect r = form->frameGeometry();
    r.moveBottomRight(area.bottomRight());
    form->move(r.topLeft());
    form->BtnKeyboardClick();   // the keys again
    ASSERT_EQ(form->width(), normal);
    const QRect f = form->frameGeometry();
    EXPECT_TRUE(area.contains(f)) << f.left() << "-" << f.right() << " in " << area.right();
    EXPECT_EQ(f.right(), area.right());
    EXPECT_EQ(f.top(), r.top());
}

TEST(MeterWindow, MainWindowPictureInBothLanguages)
{
    UsbMeter usb;
    Settings(0, 1045);
    auto form = Form();
    ASSERT_TRUE(WaitUntil([&] { return form->Usb()->IsOpen(); }));
    const QByteArray frame = DisplayFrame(7);
    usb.Answer(frame);
    ASSERT_TRUE(WaitUntil([&] { return form->KeptDisplayFrame() == frame; }));
    const QString pl = zeltest::MatchGolden(form.get(), kGolden + "/meter_main_pl.png");
    EXPECT_TRUE(pl.isEmpty()) << pl.toStdString();
    form->LanguageItemClick(1);
    const QString en = zeltest::MatchGolden(form.get(), kGolden + "/meter_main_en.png");
    EXPECT_TRUE(en.isEmpty()) << en.toStdString();
}

TEST(MeterWindow, OneClickOnTheLogoOpensTheMakersPageOnce)
{
    UsbMeter usb;
    QStringList opened;
    plat::SetUrlOpener([&](const QString& url) { opened << url; return true; });
    {
        auto form = Form();
        QTest::mouseClick(form->findChild<QLabel*>("ImLogo"), Qt::LeftButton);
        QTest::mouseClick(form->findChild<QLabel*>("ImLogo"), Qt::RightButton);
    }
    plat::SetUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith("https://")) << opened[0].toStdString();
}

TEST(MeterWindow, LanguageSwitchOnTheClockScreenShowsTheTimeOfNow)
{
    UsbMeter usb;
    Settings(0, 1045);
    auto form = Form();
    ASSERT_TRUE(WaitUntil([&] { return form->Usb()->IsOpen(); }));
    const QByteArray frame = DisplayFrame(2);
    // The clock runs from when the frame was kept: between these two clocks' times.
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    usb.Answer(frame);
    ASSERT_TRUE(WaitUntil([&] { return form->KeptDisplayFrame() == frame; }));
    QElapsedTimer sinceKept;
    sinceKept.start();
    RunEventsFor(1200);
    const qint64 least = sinceKept.elapsed() / 1000;
    form->LanguageItemClick(1);
    const qint64 most = (sinceAnswer.elapsed() + 999) / 1000;
    // The same frame drawn in English, its clock advanced by whole seconds.
    const auto drawn = [&](uint32_t ms) {
        TDisplayDecoder d;
        d.Context().language = 1;
        d.Context().deviceChosen = true;
        d.DecodeDisplayFrame(frame);
        if (ms) d.TickDisplayClock(ms);
        return d.Image();
    };
    const QImage shown = form->DisplayImage();
    EXPECT_NE(shown, drawn(0));   // not the time the frame carried
    bool whole = false;
    for (qint64 k = least; k <= most && !whole; ++k)
        whole = shown == drawn(uint32_t(k * 1000));
    EXPECT_TRUE(whole) << least << " to " << most << " s";
}

TEST(MeterWindow, QtsOwnTextsFollowTheLanguage)
{
    UsbMeter usb;
    Settings(0, 1045);
    auto form = Form();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Anuluj"));
    form->LanguageItemClick(1);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    form->LanguageItemClick(0);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Anuluj"));
    form.reset();
    plat::UseQtTranslation(false);
}

TEST(MeterWindow, AboutTextKeepsItsThreeLines)
{
    for (int language : {0, 1}) {
        TAboutProgram box(nullptr, language, false);
        QLabel* opis = box.Opis();
        const QStringList lines = opis->text().split('\n');
        EXPECT_EQ(lines.size(), 3) << language;
        // As high as its own lines unwrapped: no line is broken again.
        const QRect unwrapped = opis->fontMetrics().boundingRect(QRect(0, 0, 100000, 1000), Qt::AlignHCenter, opis->text());
        EXPECT_EQ(opis->heightForWidth(opis->width()), unwrapped.height()) << language;
    }
}

namespace {

// The simulated ZEL-20 on a pseudo-terminal as COM9, ZEL_Meter's RS232 port.
std::unique_ptr<zeltest::LineProcess> Meter()
{
    auto sim = std::make_unique<zeltest::LineProcess>(ProgramDir() + "/zel20sim", QStringList{"--screen", "2"});
    const int at = sim->Wait("PTY ", 20000);
    if (at < 0) return nullptr;
    plat::MapComPort(QStringLiteral("COM9"), sim->Line(at).mid(4));
    Settings(1, 1033);
    plat::RegKey(MeterSettingsKey(), true).WriteString(QStringLiteral("PortName"), QStringLiteral("COM9"));
    return sim;
}

int Count(const zeltest::LineProcess& p, const QString& line) { return int(p.Lines().count(line)); }

} // namespace

TEST(MeterWindow, PortLetGoByAnotherProgramIsIdentifiedAtOnce)
{
    UsbMeter usb;
    auto sim = Meter();
    ASSERT_TRUE(sim);
    zeltest::LineProcess holder(ProgramDir() + "/serial_port_holder", {"COM9"});
    ASSERT_GE(holder.Wait("STATUS 0"), 0);
    auto form = Form();
    EXPECT_EQ(form->Com()->Status(), meterlink::psAccessDenied);
    const QString identify = QStringLiteral("RX 68 06 00 01 02 16");
    EXPECT_EQ(Count(*sim, identify), 0);
    holder.Send("quit");
    ASSERT_GE(holder.Wait("GONE"), 0);
    // The port opens again and the meter is asked who it is, not 30 s later.
    EXPECT_TRUE(WaitUntil([&] { return form->Com()->PortHandle() != nullptr; })) << form->Com()->Status();
    EXPECT_GE(sim->Wait(identify, 20000), 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return form->Ident().serialNumber == "123/4567"; }));
}

TEST(MeterWindow, DemoMeterMovesBetweenItsScreensByKeys)
{
    UsbMeter usb;
    auto sim = Meter();
    ASSERT_TRUE(sim);
    auto form = Form();
    ASSERT_TRUE(WaitUntil([&] { return form->Decoder().CurrentScreen() == 2; })) << sim->Dump().toStdString();
    const auto cursor = [&] { return uint8_t(form->Decoder().CurrentFrame()[7]); };
    struct Step { int button; int screen; int cursor; };
    const Step steps[] = {
        {1, 7, 0},    // MEMORY: the memory menu
        {11, 7, 1},   // down: "load measurement"
        {12, 9, 0},   // enter
        {12, 7, 0},   // enter: back to the menu
        {4, 2, 0},    // TIME
        {6, 2, 3},    // up from the first line: the last one
        {12, 6, 0},   // enter: the clock
        {7, 23, 0},   // RESULTS: the first measurement page
        {9, 24, 0},   // right: the next page
        {7, 25, 0},   // RESULTS again
        {2, 1, 0},    // SETUP
    };
    for (const Step& s : steps) {
        const int frames = Count(*sim, QStringLiteral("RX 68 07 00 02 02 %1 16")
                                           .arg(kMeterKeyCodes[s.button - 1], 2, 16, QLatin1Char('0')).toUpper());
        form->MeterKey(s.button)->click();
        EXPECT_TRUE(WaitUntil([&] { return form->Decoder().CurrentScreen() == s.screen && cursor() == s.cursor; }))
            << "key " << s.button << ": screen " << form->Decoder().CurrentScreen() << " cursor " << int(cursor());
        EXPECT_GT(Count(*sim, QStringLiteral("RX 68 07 00 02 02 %1 16")
                                  .arg(kMeterKeyCodes[s.button - 1], 2, 16, QLatin1Char('0')).toUpper()), frames);
    }
}
