// RTM6x's main window in the test process against the simulated RTM-6x on a
// pseudo-terminal: the result rows, the battery, the commands, the language, the port
// list with the search, the settings and the rules with a parent.
#include "Rtm6xSimFixture.h"
#include "Rtm6xTestHost.h"

#include "Comm32QB.h"
#include "ConfBox.h"
#include "DialogDriver.h"
#include "PtyLine.h"
#include "DropDownCombo.h"
#include "LabelParam.h"
#include "LineProcess.h"
#include "Messages.h"
#include "RTM6xBattery.h"
#include "RTM6xMain.h"
#include "Registry.h"
#include "SerialComm.h"
#include "System.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {

// Stands in front of a level that lies below the start of its range. The level itself is still
// shown after it.
const QString kDown = QStringLiteral("$") + QChar(0x017B) + QStringLiteral("$ ");

class Rtm6xMainWindow : public Rtm6xSimFixture {
protected:
    // Waits for the next poll reply the simulator sends to be the window's last one.
    bool NextPoll()
    {
        // The log length is taken before waiting, so a reply sent earlier cannot satisfy the wait.
        // Without it, the checks after a Ctl could run on values from before the change.
        const qsizetype n = sim->Lines().size();
        const int at = sim->Wait("TX 68 2F 00 82", 10000, int(n));
        if (at < 0)
            return false;
        const QString line = sim->Line(at);
        // A log line is "TX ", the frame in hex, then " @" and more. Dropping three characters in
        // front and everything from " @" leaves the bytes of the frame.
        const QByteArray frame = QByteArray::fromHex(line.mid(3, line.indexOf(QLatin1String(" @")) - 3).toLatin1());
        // That the simulator sent the frame does not mean the window has handled it. Comparing
        // with LastPoll waits until the rows come from this very reply.
        return WaitUntil([&] { return form->Meter().LastPoll == frame; });
    }
    QString Value(int row) const { return form->RowValue(row)->Text(); }
    QString Name(int row) const { return form->RowName(row)->Text(); }
};

// Black bars of the battery picture: runs of columns black from top to bottom inside.
int Bars(const QImage& img)
{
    // The outline is left out by starting two pixels inside. Neighbouring black columns make one
    // bar, so black, black, white, black counts as two. A column in the low battery's red does not
    // count: red above 200 has a grey value of at least 69, over the limit of 40.
    int bars = 0;
    bool in = false;
    for (int x = 2; x < img.width() - 3; ++x) {
        bool black = true;
        for (int y = 2; y < img.height() - 2; ++y)
            black = black && qGray(img.pixel(x, y)) < 40;
        if (black && !in)
            ++bars;
        in = black;
    }
    return bars;
}
int DarkPixels(const QImage& img)
{
    // Counts single pixels rather than full columns, with a wider limit of 100. It finds a drawing
    // such as the question mark, which Bars reports as 0.
    int n = 0;
    for (int x = 1; x < img.width() - 3; ++x)
        for (int y = 1; y < img.height() - 1; ++y)
            n += qGray(img.pixel(x, y)) < 100;
    return n;
}

} // namespace

TEST_F(Rtm6xMainWindow, TheRowsShowWhatTheMeterSends)
{
    Start();
    ASSERT_TRUE(Polling()) << sim->Dump().toStdString();
    EXPECT_EQ(Name(0), "L|AF");
    EXPECT_EQ(Name(1), "L|AFmx");
    EXPECT_EQ(Name(4), "L|CMPk");
    EXPECT_EQ(Name(5), "L|Aeq1s");
    EXPECT_EQ(Name(9), "OVER|MEAS");
    EXPECT_EQ(Name(10), "Meas duration");
    EXPECT_EQ(Name(14), " -autostart");
    EXPECT_EQ(Value(0), "61.2 dB");
    EXPECT_EQ(Value(4), "101.2 dB");
    EXPECT_EQ(Value(5), "60.1 dB");      // firmware 1.9.0021 sends Leq over 1 s
    EXPECT_EQ(Value(8), "NO");
    EXPECT_EQ(Value(10), "0:00:00");
    EXPECT_FALSE(Value(11).isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return Value(17) == "3-04:05:06"; }));
    EXPECT_EQ(Value(13), "OFF");
    EXPECT_EQ(Value(14), "NO");
    EXPECT_EQ(Value(15), "1s");
    EXPECT_EQ(Value(16), "L|eq|, L|mx|");

    // No value, an overload value, a level under the range, an overload.
    Ctl("level 0 32767");
    Ctl("level 1 -32768");
    Ctl("level 2 2000");      // the RMS range starts at 25.00 dB
    Ctl("level 3 5000");      // the peak range at 55.00 dB
    Ctl("over 1 0");
    Ctl("weighting 1 1");
    // One poll reply carries all six changes, so a single wait is enough before the rows are read.
    ASSERT_TRUE(NextPoll());
    EXPECT_EQ(Value(0), "---.- dB");
    EXPECT_EQ(Value(1), "---.- dB");
    EXPECT_EQ(Value(2), kDown + "20.0 dB");
    EXPECT_EQ(Value(3), kDown + "50.0 dB");
    EXPECT_EQ(Value(8), "YES");
    EXPECT_EQ(form->RowValue(8)->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(Name(2), "L|CSmn");
    // Radios 0 and 1 are the frequency weightings A and C, radios 2 and 3 the time weightings F
    // and S. The meter's codes 1 and 1 therefore check radios 1 and 3, and the window follows a
    // change it did not make itself.
    EXPECT_TRUE(form->Radio(1)->isChecked());
    EXPECT_TRUE(form->Radio(3)->isChecked());
}

TEST_F(Rtm6xMainWindow, LeqOverOneSecondOnlyFromTheFirmwareThatSendsIt)
{
    Start({}, {"another 1"});   // an RTM-62 with firmware 1.9.0020
    ASSERT_TRUE(Polling());
    EXPECT_EQ(form->Meter().Model, "RTM-62");
    EXPECT_TRUE(form->Meter().Rtm62);
    EXPECT_EQ(Value(0), "61.2 dB");
    // Row 0 has its value, so a poll did arrive. Row 5 stays empty because of the firmware:
    // 1.9.0020 compares below 1.9.0021.
    EXPECT_EQ(Value(5), "");
}

TEST_F(Rtm6xMainWindow, TheBatteryItsAnimationAndExternalPower)
{
    Start();
    ASSERT_TRUE(Polling());
    // A Qt child widget is not visible while its window is hidden, so the battery is required to
    // be visible only when the window is.
    EXPECT_TRUE(form->Battery()->isVisible() || !form->isVisible());
    EXPECT_EQ(Bars(form->Battery()->Image()), 3);   // code 5
    EXPECT_EQ(form->AcLabel()->text(), "");
    Ctl("battery 9");                                // above 6: unknown, a question mark
    ASSERT_TRUE(NextPoll());
    EXPECT_EQ(Bars(form->Battery()->Image()), 0);
    EXPECT_GT(DarkPixels(form->Battery()->Image()), 3);   // the question mark
    Ctl("battery 1");
    ASSERT_TRUE(NextPoll());
    // Code 1 is drawn in red. The middle row of the picture is scanned for pixels with much red
    // and little green, so a black or a white pixel does not count.
    int red = 0;
    const QImage img = form->Battery()->Image();
    for (int x = 0; x < img.width(); ++x)
        red += QColor(img.pixel(x, img.height() / 2)).red() > 200 && QColor(img.pixel(x, img.height() / 2)).green() < 80;
    EXPECT_GT(red, 0);
    Ctl("power 1");
    ASSERT_TRUE(NextPoll());
    EXPECT_EQ(form->AcLabel()->text(), "AC");

    // Charging with code 3: 1, 2, 3, 4 bars and again.
    Ctl("battery 3");
    Ctl("batanim 1");
    // A step other than 0 shows that the window has taken over the charging state. Steps made
    // before that would draw the fixed picture.
    ASSERT_TRUE(WaitUntil([&] { return form->BatteryStep() != 0; }));
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        // The timer's handler is called directly, so each pass moves the animation by one step
        // without waiting for the clock.
        form->TimerAppTimer();
        seen.push_back(Bars(form->Battery()->Image()));
    }
    // The window's own timer may have moved the animation before the first call, so the starting
    // point is unknown. The four rows are the same cycle entered at 1, 2, 3 or 4 bars; the order
    // and the return from 4 to 1 must still hold.
    const std::vector<std::vector<int>> cycles = {{1, 2, 3, 4, 1, 2}, {2, 3, 4, 1, 2, 3}, {3, 4, 1, 2, 3, 4},
                                                  {4, 1, 2, 3, 4, 1}};
    EXPECT_NE(std::find(cycles.begin(), cycles.end(), seen), cycles.end()) << ::testing::PrintToString(seen);
    Ctl("batanim 0");
    EXPECT_TRUE(WaitUntil([&] { return form->BatteryStep() == 0; }));
}

TEST_F(Rtm6xMainWindow, StartStopAndTheWeightingsGoToTheMeter)
{
    Start();
    ASSERT_TRUE(Polling());
    EXPECT_EQ(form->MeasButton()->text(), "Start measure");
    // Commands are searched from this place in the log, so nothing sent while connecting can
    // match.
    const int from = int(sim->Lines().size());
    form->MeasButton()->click();
    // The data byte of command 03 tells what to do: 1 starts, 0 stops, and 2 starts with the box
    // for resetting the previous measurement checked.
    ASSERT_GE(Rx("68 07 00 03 07 01 16", from), 0);
    EXPECT_TRUE(WaitUntil([&] { return form->MeasButton()->text() == "Stop measure"; }));
    EXPECT_FALSE(form->Radio(0)->isEnabled());     // no weighting change while measuring
    form->MeasButton()->click();
    ASSERT_GE(Rx("68 07 00 03 07 00 16", from), 0);
    // The button's text and the weighting radios follow the meter's state with some delay, so both
    // are waited for before the next click.
    EXPECT_TRUE(WaitUntil([&] { return form->MeasButton()->text() == "Start measure" && form->Radio(1)->isEnabled(); }));
    form->ResetPrevMeas()->setChecked(true);
    form->MeasButton()->click();
    ASSERT_GE(Rx("68 07 00 03 07 02 16", from), 0);
    ASSERT_TRUE(WaitUntil([&] { return form->MeasButton()->text() == "Stop measure"; }));
    // The first stop sent the same bytes. Searching from the earlier position would find that
    // frame again, so this stop is looked for from a new one.
    const int stop = int(sim->Lines().size());
    form->MeasButton()->click();
    ASSERT_GE(Rx("68 07 00 03 07 00 16", stop), 0);
    // A click on a disabled button does nothing in Qt, so the weighting must be free again before
    // it is chosen.
    EXPECT_TRUE(WaitUntil([&] { return form->Radio(1)->isEnabled(); }));
    form->Radio(1)->click();                          // C, FAST
    // After the leading 01 come the two weighting codes as FreqWeightingLetter and
    // TimeWeightingLetter read them: 1 is C, 0 is F. Both are sent although only one was clicked.
    ASSERT_GE(Rx("68 09 00 06 07 01 01 00 16", from), 0) << sim->Dump().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Name(0) == "L|CF"; }));
}

TEST_F(Rtm6xMainWindow, TheLanguageSwitchesAtOnceAndIsKept)
{
    Start();
    ASSERT_TRUE(Polling());
    // The menus (items and the menus' own actions), the tool tips and the boxes' language.
    struct Caption {
        const char* name;
        const char* pl;
        const char* en;
    };
    const Caption items[] = {
        {"MenuCmd", "Polecenie", "Command"},
        {"MenuMemo", "Zarządzaj pamięcią", "Manage memory"},
        {"MenuHist", "Historia", "Measurement history"},
        {"MenuDateTime", "Ustaw datę/czas", "Set date/time"},
        {"MenuCAL", "Kalibracja", "Calibration"},
        {"MenuSetLang", "Język", "Language"},
        {"MenuLangPL", "Polski", "Polski"},
        {"MenuLangEN", "English", "English"},
        {"MenuQuit", "Zakończ", "Quit"},
        {"MenuShow", "Widok", "View"},
        {"MenuService", "Tryb serwisowy", "Sevice mode"},
        {"MenuSpyCOM", "Pokaż bufor COM", "Show COM buffer"},
        {"MenuHelp", "Pomoc", "Help"},
        {"MenuAboutMeter", "O mierniku", "About meter"},
        {"MenuAboutProgram", "O programie", "About program"},
        {"PopupMenuTaskBarRestore", "Przywróć", "Restore"},
        {"PopupMenuTaskBarClose", "Zakończ", "Close"},
    };
    // The buttons show no text of their own here, only tool tips, which must change together with
    // the menu items of the same function.
    const Caption hints[] = {
        {"BtnMem", "Zarządzaj pamięcią", "Manage memory"},
        {"BtnHist", "Historia", "Measurement history"},
        {"BtnDateTime", "Ustaw datę/czas", "Set date/time"},
        {"BtnCAL", "Kalibracja", "Calibration"},
        {"BtnSetLang", "Język", "Language"},
        {"BtnSpyCOM", "Pokaż bufor COM", "Show COM buffer"},
        {"BtnService", "Tryb serwisowy", "Sevice mode"},
    };
    // An ASSERT inside a lambda leaves only the lambda. A missing action or button therefore ends
    // this pass, and the test goes on with its next line.
    auto check = [&](int lang) {
        auto pick = [lang](const Caption& c) { return QString::fromUtf8(lang ? c.en : c.pl); };
        for (const Caption& c : items) {
            QAction* a = form->Action(c.name);
            ASSERT_TRUE(a) << c.name;
            EXPECT_EQ(a->text(), pick(c)) << c.name;
        }
        for (const Caption& c : hints) {
            ASSERT_TRUE(form->Button(c.name)) << c.name;
            EXPECT_EQ(form->Button(c.name)->toolTip(), pick(c)) << c.name;
        }
        // These are the primary language parts of the Windows language ids, their low ten bits:
        // 1033 - 1024 = 9 for English and 1045 - 1024 = 21 for Polish. The message boxes take
        // their language from here, not from the window.
        EXPECT_EQ(ConfirmLanguage, lang ? 9 : 21);
    };
    check(1);
    // The captions are read right after the call, with no wait, so the switch has to be finished
    // when it returns.
    form->MenuLangClick(0);
    check(0);
    EXPECT_EQ(Name(10), "Czas pomiaru");
    EXPECT_EQ(Name(9), "OVER|POMIAR");
    EXPECT_EQ(Name(14), "  -autostart");
    EXPECT_EQ(Value(8), "NIE");
    EXPECT_EQ(form->MeasButton()->text(), "Uruchom pomiar");
    EXPECT_EQ(form->Action("MenuMemo")->text(), QString::fromUtf8("Zarządzaj pamięcią"));
    EXPECT_EQ(form->StatusPanel()->text(), QString::fromUtf8(" Połączony"));
    EXPECT_EQ(form->DeviceCombo()->itemText(0), QString::fromUtf8("żaden"));
    // Read while the window still lives, which shows that the language is stored by the switch
    // itself. Other settings are only looked up in the store after the window is gone.
    EXPECT_EQ(plat::RegKey(SettingsKey()).Integer("Language"), 1045);
}

// The window takes the width of its language's texts; widened by a switch at the screen's
// right edge, it moves left and stays inside the available area.
TEST_F(Rtm6xMainWindow, TheWindowWidenedByTheLanguageStaysOnTheScreen)
{
    Start();
    ASSERT_TRUE(Polling());
    ASSERT_TRUE(form->isVisible());
    const int english = form->width();
    form->MenuLangClick(0);
    const int polish = form->width();
    // With equal widths nothing would be widened and the rest of the test would prove nothing.
    ASSERT_NE(polish, english);
    // Which language needs less room depends on the fonts of the machine, so it is measured. The
    // window is first made narrow and then switched to the other language.
    const int narrow = polish < english ? 0 : 1;
    form->MenuLangClick(narrow);
    const QRect area = form->screen()->availableGeometry();
    QRect r = form->frameGeometry();
    // Places the narrow window with its frame touching the right edge. QRect::right is the last
    // column inside for both rectangles, so they can be compared without an offset.
    r.moveRight(area.right());
    form->move(r.topLeft());
    form->MenuLangClick(1 - narrow);
    const QRect f = form->frameGeometry();
    EXPECT_EQ(form->width(), std::max(polish, english));
    EXPECT_TRUE(area.contains(f)) << f.left() << "-" << f.right() << " in " << area.right();
    // The window moves left just as far as it must: it still touches the edge, and its top stays
    // where it was.
    EXPECT_EQ(f.right(), area.right());
    EXPECT_EQ(f.top(), r.top());
}

TEST_F(Rtm6xMainWindow, ThePortListAndTheSearch)
{
    Start({}, {}, false);
    // "none", the ports, and the search entry when there are more than two items.
    QStringList items = form->DeviceChoices();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], "none");
    EXPECT_TRUE(items.contains("COM47"));
    // Compares two truths, so it checks both directions: with "none" and a single port there must
    // be no search entry, with more items there must be one at the end.
    EXPECT_EQ(items.size() > 2, items.back() == "search...");
    EXPECT_FALSE(form->Comm()->PortHandle());
    form->ChooseDevice(int(items.indexOf("COM47")));
    ASSERT_TRUE(Polling());
    EXPECT_EQ(form->RememberedPort(), "COM47");

    // The search: "none" first, then the meter's port with the line it found.
    plat::MapComPort(QStringLiteral("COM48"), QStringLiteral("/dev/null"));
    // A second port makes three items, which brings up the search entry. DevicesChanged makes the
    // window read the port list again, and the new list is waited for.
    form->Comm()->DevicesChanged();
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceChoices().contains("search..."); }));
    bool closedDuring = false;
    // Replaces the real search. The function gets the window, fills in the port and line it found,
    // and returns whether there was a meter. It also looks at the window at that moment, because
    // the search needs the port closed and that state is gone once ChooseDevice returns.
    form->SetSearchRun([&](TMainForm& m, QString* port, std::array<uint8_t, 4>* line) {
        closedDuring = m.Comm()->PortHandle() == nullptr && m.DeviceCombo()->currentIndex() == 0;
        *port = "COM47";
        *line = {8, 0, 4, 0};
        return true;
    });
    // The search entry is the last item of the list, wherever the number of ports puts it.
    form->ChooseDevice(form->DeviceCombo()->count() - 1);
    EXPECT_TRUE(closedDuring);
    EXPECT_EQ(form->DeviceCombo()->currentText(), "COM47");
    EXPECT_TRUE(Polling());
    // No meter found: "none" stays and the port closed.
    form->SetSearchRun([](TMainForm&, QString*, std::array<uint8_t, 4>*) { return false; });
    form->ChooseDevice(form->DeviceCombo()->count() - 1);
    EXPECT_EQ(form->DeviceCombo()->currentIndex(), 0);
    EXPECT_FALSE(form->Comm()->PortHandle());
    EXPECT_FALSE(form->Meter().Identified);
}

TEST_F(Rtm6xMainWindow, TheSearchTriesItsOneLineSettingOnEveryPort)
{
    // A line that can be opened and records what is written to it, but does not answer. It lets
    // the test count the probes the search sends to a port without a meter.
    zeltest::PtyLine silent;
    ASSERT_TRUE(silent.IsOpen());
    Start({}, {}, false);
    plat::MapComPort(QStringLiteral("COM48"), silent.Path());
    form->Comm()->DevicesChanged();
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceChoices().contains("search..."); }));
    // Once the meter on COM47 answered and COM48 stayed silent, the one meter is taken.
    form->ChooseDevice(form->DeviceCombo()->count() - 1);
    EXPECT_EQ(form->DeviceCombo()->currentText(), "COM47");
    EXPECT_EQ(form->Comm()->BaudRate(), meterlink::br038400);
    ASSERT_TRUE(Polling());
    const QByteArray probe = QByteArray::fromHex("680600010716");
    // The first check waits until two probes have arrived, the second demands that there are no
    // more. Trying a further line setting on the port would add to the count.
    EXPECT_TRUE(WaitUntil([&] { return silent.Written().count(probe) >= 2; }));
    EXPECT_EQ(silent.Written().count(probe), 2) << silent.Written().toHex(' ').toStdString();   // twice, one setting

    // Nothing found: the message, "none" selected and the port closed.
    Ctl("fault silent all");
    DialogDriver drv;
    // The steps for the box are set up before the search starts. The box is modal, so ChooseDevice
    // does not return until somebody has pressed its button.
    drv.WaitFor([](QWidget* d) { return DialogDriver::Texts(d).join(' ').contains("Meter not found."); });
    drv.Click("OK");
    form->ChooseDevice(form->DeviceCombo()->count() - 1);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(form->DeviceCombo()->currentIndex(), 0);
    EXPECT_FALSE(form->Comm()->PortHandle());
}

TEST_F(Rtm6xMainWindow, SettingsAreWrittenAtTheEndAndANonePortEmpty)
{
    Start();
    ASSERT_TRUE(Polling());
    // Changed only in memory. Destroying the window on the next line is what has to write it to
    // the store.
    form->Settings().LevelCAL = 9385;
    form.reset();
    plat::RegKey key(SettingsKey());
    EXPECT_EQ(key.String("PortName"), "COM47");
    EXPECT_EQ(key.Integer("LevelCAL"), 9385);
    EXPECT_EQ(key.Integer("LevelMicCorr0"), -15);
    EXPECT_TRUE(key.Bool("SameMeasGroup"));
    form = std::make_unique<TMainForm>(QStringList{});
    form->OnQuit = [] {};
    form->Start();
    // No device is chosen for the new window. It polls because it opened the port remembered in
    // the store by itself.
    ASSERT_TRUE(Polling());
    EXPECT_EQ(form->Settings().LevelCAL, 9385);
    form->ChooseDevice(0);
    form.reset();
    // The choice of "none" is stored as an empty port name, so its text in the current language
    // does not reach the store.
    EXPECT_EQ(plat::RegKey(SettingsKey()).String("PortName"), "");
}

TEST_F(Rtm6xMainWindow, WithAParentTheServiceFunctionsGoAndClosingOnlyHides)
{
    plat::TopWindow parent(QStringLiteral("TTestParent"), QStringLiteral("parent"));
    // The parent is passed as a window handle in a command line key, with "|0" behind it. A real
    // window is created for it, and it has to outlive the checks.
    Start({QStringLiteral("TAVORIX_ZEL_SHARE_ParentHandle%1|0").arg(parent.Handle()), "Serwis", "OpenHide"});
    EXPECT_TRUE(form->HasParent());
    EXPECT_FALSE(form->isVisible());                          // OpenHide with a parent
    EXPECT_FALSE(form->Action("MenuShow")->isVisible());
    EXPECT_FALSE(form->Action("MenuService")->isVisible());
    // The window is hidden at this point, so isVisible would be false for all of its buttons.
    // isHidden tells whether the button itself was hidden, which is what separates BtnService from
    // BtnSpyCOM.
    EXPECT_TRUE(form->Button("BtnService")->isHidden());
    EXPECT_TRUE(form->Button("BtnAuto")->isHidden());
    EXPECT_FALSE(form->Button("BtnSpyCOM")->isHidden());
    form->show();
    bool quit = false;
    form->OnQuit = [&] { quit = true; };
    // With a parent, closing only hides the window. OnQuit must not run, since the parent can show
    // the window again.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(quit);
}

TEST_F(Rtm6xMainWindow, TrayModeAndTheLogo)
{
    // The tray with "SHOW": the icon waits, the window shows.
    form = std::make_unique<TMainForm>(QStringList{"IconTaskBarShow"});
    int adds = 0, removes = 0;
    // Replaces the system's tray and counts the calls: true adds the icon, false removes it.
    // Returning true reports success.
    form->SetTrayIconOp([&](bool add) {
        (add ? adds : removes)++;
        return true;
    });
    form->OnQuit = [] {};
    form->Start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->InTray());
    form->MinimizeToTray();
    // Exactly one icon has been added in all, so Start did not add one before the window was
    // minimized.
    EXPECT_EQ(adds, 1);
    EXPECT_TRUE(form->InTray());
    EXPECT_FALSE(form->isVisible());
    form->RestoreFromTray();
    EXPECT_EQ(removes, 1);
    EXPECT_TRUE(form->isVisible());

    // The logo opens the maker's page on a click.
    QString opened;
    // Takes the address instead of a browser, so the test can compare it and nothing is opened.
    form->OnOpenUrl = [&](const QString& url) { opened = url; };
    QLabel* logo = form->Logo();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The logo is a label without a click of its own, so a click is a press followed by a release
    // at the same point. sendEvent delivers them at once, and the address is there on the next
    // line.
    QApplication::sendEvent(logo, &press);
    QApplication::sendEvent(logo, &release);
    EXPECT_EQ(opened, QString::fromLatin1(kLogoClickUrl));

    // The tray without "SHOW": straight to the tray.
    form.reset();
    form = std::make_unique<TMainForm>(QStringList{"IconTaskBar"});
    form->SetTrayIconOp([](bool) { return true; });
    form->OnQuit = [] {};
    form->Start();
    EXPECT_TRUE(form->InTray());
    EXPECT_FALSE(form->isVisible());
}

TEST(Rtm6xCommandLine, SwitchesAndTheLinkKeys)
{
    // The expected state after each command line. Case does not matter in the switches. OpenHide
    // needs a parent and gives way to the tray. The last send mask wins, so 0 followed by 2 leaves
    // 2. Without a parent only its low four bits stay, 127 becoming 15; with one, 75 keeps bit 6.
    const struct {
        QStringList params;
        bool parent, openHide, tray, trayShow;
        uint32_t mask;
    } cases[] = {
        {{"Serwis"}, false, false, false, false, 0},
        {{"OpenHide"}, false, false, false, false, 0},                     // kept only with a parent
        {{"TAVORIX_ZEL_SHARE_ParentHandle77|0", "openhide"}, true, true, false, false, 0},
        {{"IconTaskBarShow"}, false, false, true, true, 0},
        {{"ICONTASKBAR"}, false, false, true, false, 0},
        {{"TAVORIX_ZEL_SHARE_ParentHandle77|0", "OpenHide", "IconTaskBar"}, true, false, true, false, 0},
        {{"TAVORIX_ZEL_SHARE_ParentHandle1234|0", "TAVORIX_ZEL_SHARE_ChildSendMask75"}, true, false, false, false, 75},
        {{"TAVORIX_ZEL_SHARE_ChildSendMask0", "TAVORIX_ZEL_SHARE_ChildSendMask2"}, false, false, false, false, 2},
        {{"TAVORIX_ZEL_SHARE_ChildSendMask127"}, false, false, false, false, 15},   // no parent: bits 4..6 go
        {{"TAVORIX_ZEL_SHARE_ParentHandle1234"}, false, false, false, false, 0},     // no "|": no parent
    };
    for (const auto& c : cases) {
        sharelink::TChildState child;
        TCommandFlags flags;
        ParseCommandLine(c.params, child, flags, 1000);
        const std::string what = c.params.join(' ').toStdString();
        EXPECT_EQ(child.parent != 0, c.parent) << what;
        EXPECT_EQ(flags.OpenHide, c.openHide) << what;
        EXPECT_EQ(flags.Tray, c.tray) << what;
        EXPECT_EQ(flags.TrayShow, c.trayShow) << what;
        EXPECT_EQ(child.sendMask, c.mask) << what;
    }
}

TEST(Rtm6xSettings, LanguageAndValuesFromTheStore)
{
    plat::RegKey key(SettingsKey(), true);
    key.WriteInteger("Language", 1033);
    EXPECT_EQ(ReadLanguage(), 1);
    key.WriteInteger("Language", 1045);
    EXPECT_EQ(ReadLanguage(), 0);
    key.WriteInteger("Language", 0);
    // Only the English and the Polish id are recognized. Zero and 1031 both fall back to the
    // language of the system, so the expected value depends on the machine.
    EXPECT_EQ(ReadLanguage(), plat::SystemIsPolish() ? 0 : 1);
    key.WriteInteger("Language", 1031);
    EXPECT_EQ(ReadLanguage(), plat::SystemIsPolish() ? 0 : 1);

    key.WriteString("DirMemoryExport", TestRootDir() + "/no such folder");
    key.WriteInteger("LevelMicCorr1", 12);
    key.WriteBool("SameMeasGroup", false);
    TRtm6xSettings s;
    s.DirMemoryExport = "/kept/";
    ReadSettings(s);
    // A folder that does not exist does not replace the one already in the settings. The other
    // values are read from the store all the same.
    EXPECT_EQ(s.DirMemoryExport, "/kept/");
    EXPECT_EQ(s.LevelMicCorr1, 12);
    EXPECT_FALSE(s.SameMeasGroup);
    key.WriteString("DirMemoryExport", TestRootDir());
    ReadSettings(s);
    // The stored folder has no slash at its end. Reading adds one, so a file name can be appended
    // directly.
    EXPECT_EQ(s.DirMemoryExport, TestRootDir() + "/");
    s.PortName = QString::fromUtf8("żaden");
    WriteSettings(s);
    // The default "x" tells an empty value from a missing one: an empty result means that the port
    // name was written, and written as empty.
    EXPECT_EQ(plat::RegKey(SettingsKey()).String("PortName", "x"), "");
}
