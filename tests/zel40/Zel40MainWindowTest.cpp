// ZEL40's main window in the test process, driven as a user drives it: the port list
// with its search entry and the reset on a change of port, the list abandoned with
// Escape, the line settings dialog, the status panel, the language switch, the close
// rules, the tray and the meter files of the removable disk.
#include <gtest/gtest.h>

#include "Comm32QB.h"
#include "ConfBox.h"
#include "DialogDriver.h"
#include "DropDownCombo.h"
#include "LEDLamp2.h"
#include "LineProcess.h"
#include "PtyLine.h"
#include "QUBTabSet.h"
#include "Registry.h"
#include "SerialComm.h"
#include "System.h"
#include "TestEnv.h"
#include "UnitAutoCOM.h"
#include "ZEL40COMParam.h"
#include "ZEL40Cmd.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zel40;
using meterlink::TComm32QB;
using zeltest::PtyLine;

namespace {

const QByteArray kIdentify = QByteArray::fromHex("680600011A16");

struct Fixture {
    std::unique_ptr<TMainForm> form;
    int quits = 0;
    explicit Fixture(const QStringList& params = {}, int languageCode = 1033, bool start = true)
    {
        plat::RegKey(SettingsKey(), true).WriteInteger(QStringLiteral("Language"), languageCode);
        form = std::make_unique<TMainForm>(params);
        form->OnQuit = [this] { ++quits; };
        if (start) {
            form->Start();
            QApplication::processEvents();
        }
    }
    TDropDownCombo* Combo() const { return form->DeviceCombo(); }
    QStringList Items() const { return form->DeviceChoices(); }
    int IndexOf(const QString& text) const { return Items().indexOf(text); }
};

// A pseudo-terminal mapped as a COM port of the settings store.
struct MappedLine {
    PtyLine line;
    QString name;
    explicit MappedLine(const QString& com) : name(com) { plat::MapComPort(com, line.Path()); }
    ~MappedLine() { plat::UnmapComPort(name); }
};

struct ListSource {
    explicit ListSource(QStringList names) { TComm32QB::SetPortListSource([names] { return names; }); }
    ~ListSource() { TComm32QB::SetPortListSource({}); }
};

} // namespace

TEST(Zel40MainWindow, PortListWithItsSearchEntry)
{
    {
        ListSource none({});
        Fixture fx;
        EXPECT_EQ(fx.Items(), QStringList({"none"}));
    }
    {
        ListSource one({"COM3"});
        Fixture fx;
        EXPECT_EQ(fx.Items(), QStringList({"none", "COM3", "search..."}));
        EXPECT_EQ(fx.Combo()->currentIndex(), 0);
        // The list follows the language, the search entry too.
        fx.form->MenuLangClick(0);
        EXPECT_EQ(fx.Items(), QStringList({QString::fromUtf8("żaden"), "COM3", "szukaj..."}));
        EXPECT_EQ(fx.Combo()->currentIndex(), 0);
    }
}

TEST(Zel40MainWindow, ChoosingAPortResetsTheLinkAndEscapeGoesBack)
{
    MappedLine com8(QStringLiteral("COM8"));
    MappedLine com9(QStringLiteral("COM9"));
    Fixture fx;
    const int at8 = fx.IndexOf("COM8");
    ASSERT_GT(at8, 0) << fx.Items().join(' ').toStdString();
    fx.form->ChooseDevice(at8);
    EXPECT_NE(fx.form->Comm()->PortHandle(), nullptr);
    EXPECT_EQ(fx.form->RememberedPort(), "COM8");
    EXPECT_EQ(fx.form->LastConfirmedIndex(), at8);
    // The identification goes out at once.
    EXPECT_TRUE(WaitUntil([&] { return com8.line.Written().contains(kIdentify); }));

    // The same port again changes nothing: no second identification.
    com8.line.ClearWritten();
    fx.form->ChooseDevice(at8);
    RunEventsFor(100);
    EXPECT_FALSE(com8.line.Written().contains(kIdentify));

    // The list opened, another entry highlighted, then Escape: back to COM8, still open.
    fx.Combo()->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(fx.Combo()->DroppedDown());
    QTest::keyClick(fx.Combo()->view(), Qt::Key_Up);
    QTest::keyClick(fx.Combo()->view(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !fx.Combo()->DroppedDown(); }));
    QApplication::processEvents();
    EXPECT_EQ(fx.Combo()->currentIndex(), at8);
    EXPECT_EQ(fx.form->Comm()->COMPort(), "COM8");

    // A choice in the open list: COM9 opens, COM8 is let go, the meter state starts over.
    fx.form->Meter().Identified = true;
    fx.form->Meter().SerialNumber = 77;
    const int at9 = fx.IndexOf("COM9");
    fx.Combo()->showPopup();
    QApplication::processEvents();
    fx.Combo()->view()->setCurrentIndex(fx.Combo()->model()->index(at9, 0));
    QTest::keyClick(fx.Combo()->view(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return fx.form->Comm()->COMPort() == "COM9"; }));
    EXPECT_EQ(fx.form->LastConfirmedIndex(), at9);
    EXPECT_EQ(fx.form->Meter().SerialNumber, 0);
    EXPECT_TRUE(WaitUntil([&] { return com9.line.Written().contains(kIdentify); }));

    // "none" closes the port; the remembered port stays the last real one.
    fx.form->ChooseDevice(0);
    EXPECT_EQ(fx.form->Comm()->PortHandle(), nullptr);
    EXPECT_EQ(fx.form->RememberedPort(), "COM9");
}

TEST(Zel40MainWindow, TheSearchClosesThePortFirstAndOpensWhatItFound)
{
    MappedLine com3(QStringLiteral("COM3"));
    MappedLine com5(QStringLiteral("COM5"));
    Fixture fx;
    fx.form->ChooseDevice(fx.IndexOf("COM3"));
    ASSERT_NE(fx.form->Comm()->PortHandle(), nullptr);
    bool closedBefore = false;
    fx.form->SetSearchRun([&](TMainForm& main, QString* port, TLineSettings* line) {
        closedBefore = main.Comm()->PortHandle() == nullptr && main.DeviceCombo()->currentIndex() == 0;
        *port = QStringLiteral("COM5");
        *line = {10, 0, 4, 0};
        return true;
    });
    fx.form->ChooseDevice(fx.Items().size() - 1);   // "search..."
    EXPECT_TRUE(closedBefore);
    EXPECT_EQ(fx.form->Comm()->COMPort(), "COM5");
    EXPECT_NE(fx.form->Comm()->PortHandle(), nullptr);
    EXPECT_EQ(fx.form->Comm()->BaudRate(), meterlink::br115200);
    EXPECT_EQ(fx.form->Settings().PortParam, (TLineSettings{10, 0, 4, 0}));
    EXPECT_EQ(fx.Combo()->currentText(), "COM5");

    // A search that finds nothing leaves "none".
    fx.form->SetSearchRun([](TMainForm&, QString*, TLineSettings*) { return false; });
    fx.form->ChooseDevice(fx.Items().size() - 1);
    EXPECT_EQ(fx.Combo()->currentIndex(), 0);
    EXPECT_EQ(fx.form->Comm()->PortHandle(), nullptr);
}

// A second ZEL40 that waits for the port (one started for a parent's file browser while
// this one had the meter) must not take it while the port is closed for the search; it
// gets the port once the search does not take it back.
TEST(Zel40MainWindow, TheSearchKeepsThePortFromAProgramWaitingForIt)
{
    zeltest::LineProcess sim(ProgramDir() + "/zel40sim", {"--as-com", "COM8"});
    ASSERT_GE(sim.Wait("PTY ", 20000), 0);
    ListSource ports({"COM8"});
    Fixture fx;   // the port of the settings opens at the late start-up
    ASSERT_TRUE(WaitUntil([&] { return fx.form->Comm()->PortHandle() != nullptr; }));
    ASSERT_GE(sim.Wait("RX 68 06 00 01 1A 16", 20000), 0) << sim.Dump().toStdString();

    zeltest::LineProcess parent(ProgramDir() + "/meter_parent", {ProgramDir() + "/ZEL40", "8", "Explorer"});
    zeltest::PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();
    ASSERT_GE(parent.Wait("STATUS 6 Access denied", 15000), 0) << parent.Dump().toStdString();

    const int search = fx.Items().size() - 1;
    const int ident = sim.Lines().size();
    int from = parent.Lines().size();
    bool taken = true;
    DialogDriver drv;
    drv.Do([&](QWidget* dlg) {
        // As a user takes a moment before pressing Search: the other program has had
        // its chance to take the port.
        taken = parent.Wait("STATUS 0 ", 1500, from) >= 0;
        auto* d = qobject_cast<meterlink::TFormAutoCom*>(dlg);
        if (!d || taken) {
            dlg->close();
            return;
        }
        const QStringList keep{"38400", "none", "8", "1"};
        for (int g = 0; g < 4; ++g)
            for (QAbstractButton* b : d->Boxes(g))
                if (b->isEnabled() && b->isChecked() != keep.contains(b->text()))
                    b->click();
        DialogDriver::FindButton(dlg, "Search")->click();
    });
    fx.form->ChooseDevice(search);
    EXPECT_TRUE(drv.Finished());
    EXPECT_FALSE(taken) << parent.Dump().toStdString();
    // Found there and opened again: the meter hears this window, the other one waits on.
    EXPECT_EQ(fx.Combo()->currentText(), "COM8");
    EXPECT_NE(fx.form->Comm()->PortHandle(), nullptr);
    EXPECT_GE(sim.Wait("RX 68 06 00 01 1A 16", 20000, ident), 0) << sim.Dump().toStdString();
    EXPECT_LT(parent.Wait("STATUS 0 ", 300, from), 0);

    // A search left with Cancel gives the port up: now the waiting program has it.
    from = parent.Lines().size();
    DialogDriver cancel;
    cancel.Click("Cancel");
    fx.form->ChooseDevice(search);
    EXPECT_TRUE(cancel.Finished());
    EXPECT_EQ(fx.form->Comm()->PortHandle(), nullptr);
    EXPECT_GE(parent.Wait("STATUS 0 Connected", 20000, from), 0) << parent.Dump().toStdString();
    parent.Send("close");
    EXPECT_TRUE(zeltest::WaitEnded(guard.pid, 20000));
}

TEST(Zel40MainWindow, StatusTextsAndTheLinkState)
{
    MappedLine com8(QStringLiteral("COM8"));
    Fixture fx;
    fx.form->ChooseDevice(fx.IndexOf("COM8"));
    TMeterData& m = fx.form->Meter();
    auto colour = [&] { return fx.form->StatusPanel()->palette().color(QPalette::WindowText); };
    m.Identified = true;
    m.StatusKnown = true;
    fx.form->Comm()->SetStatus(1);
    EXPECT_EQ(fx.form->StatusPanel()->text(), " Disconnected");
    EXPECT_EQ(colour(), QColor(0, 0, 0x80));
    EXPECT_FALSE(m.Identified);
    EXPECT_FALSE(m.StatusKnown);
    fx.form->Comm()->SetStatus(2);
    EXPECT_EQ(fx.form->StatusPanel()->text(), " Communication lost");
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    fx.form->Comm()->SetStatus(0);
    EXPECT_EQ(fx.form->StatusPanel()->text(), " Connected");
    EXPECT_EQ(colour(), QColor(0, 0, 0x80));
    // The lamp is green, drawn white while dark.
    EXPECT_EQ(fx.form->Lamp()->LEDColor(), cLED_Green);
    EXPECT_TRUE(fx.form->Lamp()->WhiteOFF());
}

TEST(Zel40MainWindow, LineSettingsThroughTheDialog)
{
    MappedLine com8(QStringLiteral("COM8"));
    Fixture fx;
    fx.form->ChooseDevice(fx.IndexOf("COM8"));
    DialogDriver drv;
    drv.Do([](QWidget* dlg) {
        auto* d = qobject_cast<TFormCOMParam*>(dlg);
        ASSERT_TRUE(d);
        d->CBBaudRate()->setCurrentIndex(d->CBBaudRate()->findText("115200"));
        d->Group(0)->findChildren<QRadioButton*>()[2]->click();   // even parity
    });
    drv.Click("OK");
    fx.form->MenuPortParamClick();
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(fx.form->Settings().PortParam, (TLineSettings{10, 2, 4, 0}));
    EXPECT_EQ(fx.form->Comm()->BaudRate(), meterlink::br115200);
    EXPECT_EQ(fx.form->Comm()->Parity(), meterlink::pbEven);
    EXPECT_NE(fx.form->Comm()->PortHandle(), nullptr);   // opened again
    EXPECT_EQ(fx.form->Comm()->COMPort(), "COM8");
    // Cancel keeps everything.
    DialogDriver cancel;
    cancel.Click("Cancel");
    fx.form->MenuPortParamClick();
    EXPECT_TRUE(cancel.Finished());
    EXPECT_EQ(fx.form->Settings().PortParam, (TLineSettings{10, 2, 4, 0}));
}

TEST(Zel40MainWindow, TheLanguageSwitchChangesEveryCaptionAtOnce)
{
    Fixture fx({}, 1045);
    struct Caption {
        const char* name;
        const char* pl;
        const char* en;
    } captions[] = {
        {"MenuMemoPortUSB", "port USB", "USB port"},
        {"MenuMemoPortRS232", "port RS-232", "RS-232 port"},
        {"MenuHist", "Historia", "History"},
        {"MenuDateTime", "Ustaw datę/czas", "Set date/time"},
        {"MenuCAL", "Kalibracja", "Calibration"},
        {"MenuPortParam", "Konfiguracja portu szeregowego", "Comm port settings"},
        {"MenuQuit", "Zakończ", "Quit"},
        {"MenuMeasRes", "Rozdzielczość pomiaru", "Measurement resolution"},
        {"MenuService", "Tryb serwisowy", "Sevice mode"},
        {"MenuSpyCOM", "Pokaż bufor COM", "Show COM buffer"},
        {"MenuAboutMeter", "O mierniku", "About meter"},
        {"MenuAboutProgram", "O programie", "About program"},
        {"PopupMenuTaskBarRestore", "Przywróć", "Restore"},
        {"PopupMenuTaskBarClose", "Zakończ", "Close"},
    };
    struct Title {
        const char* name;
        const char* pl;
        const char* en;
    } titles[] = {
        {"MenuCmd", "Polecenie", "Command"}, {"MenuMemo", "Przeglądaj pamięć", "Explore memory"},
        {"MenuShow", "Widok", "View"},       {"MenuSetLang", "Język", "Language"},
        {"MenuHelp", "Pomoc", "Help"},
    };
    struct Hint {
        const char* name;
        const char* pl;
        const char* en;
    } hints[] = {
        {"BtnHist", "Historia", "Measurement history"}, {"BtnDateTime", "Ustaw datę/czas", "Set date/time"},
        {"BtnCAL", "Kalibracja", "Calibration"},         {"BtnSetLang", "Język", "Language"},
        {"BtnMemo", "Przeglądaj pamięć", "Explore memory"},
        {"BtnPortParam", "Konfiguracja portu szeregowego", "Comm port settings"},
        {"BtnMeasRes", "Rozdzielczość pomiaru", "Measurement resolution"},
    };
    auto check = [&](int lang) {
        auto pick = [lang](const char* pl, const char* en) { return QString::fromUtf8(lang ? en : pl); };
        for (const Caption& c : captions) {
            QAction* a = fx.form->Action(c.name);
            ASSERT_TRUE(a) << c.name;
            EXPECT_EQ(a->text(), pick(c.pl, c.en)) << c.name;
        }
        for (const Title& t : titles) {
            auto* menu = fx.form->findChild<QMenu*>(QString::fromLatin1(t.name));
            ASSERT_TRUE(menu) << t.name;
            EXPECT_EQ(menu->title(), pick(t.pl, t.en)) << t.name;
        }
        for (const Hint& h : hints)
            EXPECT_EQ(fx.form->Button(h.name)->toolTip(), pick(h.pl, h.en)) << h.name;
        EXPECT_EQ(fx.form->findChild<QLabel*>("LabelDevice")->text(), "Port:");
        EXPECT_EQ(fx.form->OpenDialog()->windowTitle(), pick("Otwórz", "Open"));
        EXPECT_EQ(fx.form->Action("PMenuMemoPortUSB")->text(), pick("port USB", "USB port"));
        EXPECT_EQ(fx.form->TabSetMode()->Tabs().value(0), lang ? "SLM" : "Miernik");
        EXPECT_EQ(ConfirmLanguage, lang ? 9 : 21);
        // Both language menus: "English" above "Polski", the current one checked.
        for (const char* menuName : {"MenuSetLang", "PMenuSetLang"}) {
            const auto items = fx.form->findChild<QMenu*>(menuName)->actions();
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items[0]->text(), "English");
            EXPECT_EQ(items[1]->text(), "Polski");
            EXPECT_EQ(items[0]->isChecked(), lang == 1);
            EXPECT_EQ(items[1]->isChecked(), lang == 0);
        }
    };
    check(0);
    EXPECT_EQ(fx.form->StatusPanel()->text(), QString::fromUtf8(" Rozłączony"));
    // The user picks English in the menu: everything at once, and it is kept.
    fx.form->findChild<QMenu*>("MenuSetLang")->actions()[0]->trigger();
    check(1);
    EXPECT_EQ(fx.form->StatusPanel()->text(), " Disconnected");
    EXPECT_EQ(plat::RegKey(SettingsKey()).Integer("Language"), 1033);
    fx.form->findChild<QMenu*>("PMenuSetLang")->actions()[1]->trigger();
    check(0);
}

TEST(Zel40MainWindow, WithAParentTheCloseBoxOnlyHides)
{
    plat::TopWindow parent(QStringLiteral("TTestParent"), QStringLiteral("Parent"));
    Fixture fx({QStringLiteral("TAVORIX_ZEL_SHARE_ParentHandle%1|0").arg(parent.Handle())});
    ASSERT_TRUE(fx.form->HasParent());
    fx.form->show();
    EXPECT_FALSE(fx.form->close());
    EXPECT_FALSE(fx.form->isVisible());
    EXPECT_EQ(fx.quits, 0);
    // The memory menu and the service functions are not offered with a parent.
    EXPECT_FALSE(fx.form->Action("MenuService")->isVisible());
    EXPECT_TRUE(fx.form->Button("BtnAuto")->isHidden());
    EXPECT_FALSE(fx.form->findChild<QMenu*>("MenuMemo")->menuAction()->isEnabled());
}

TEST(Zel40MainWindow, NoClosingWhileAFileIsReadFromTheMeter)
{
    Fixture fx;
    fx.form->show();
    fx.form->FatDriver().Request().Pending[fatRead] = true;
    QStringList texts;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); });
    drv.Click("OK");
    EXPECT_FALSE(fx.form->close());
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.join(' ').contains("Data reading from meter in progress.")) << texts.join('|').toStdString();
    EXPECT_TRUE(fx.form->isVisible());
    EXPECT_EQ(fx.quits, 0);
    fx.form->FatDriver().Request().Pending[fatRead] = false;
    EXPECT_TRUE(fx.form->close());
    EXPECT_EQ(fx.quits, 1);
}

TEST(Zel40MainWindow, TrayModeShowsTheWindowWithoutANotificationArea)
{
    {
        // No notification area: the icon cannot be added, so the window shows.
        Fixture fx({"IconTaskBar"}, 1033, false);
        fx.form->SetTrayIconOp([](bool) { return false; });
        fx.form->SetupTrayIcon(false);
        fx.form->Start();
        EXPECT_TRUE(fx.form->isVisible());
        EXPECT_FALSE(fx.form->InTray());
    }
    {
        Fixture fx({"IconTaskBar"}, 1033, false);
        int icons = 0;
        fx.form->SetTrayIconOp([&](bool add) {
            icons += add ? 1 : -1;
            return true;
        });
        fx.form->SetupTrayIcon(false);
        fx.form->Start();
        EXPECT_FALSE(fx.form->isVisible());
        EXPECT_TRUE(fx.form->InTray());
        EXPECT_EQ(icons, 1);
        fx.form->RestoreFromTray();
        EXPECT_TRUE(fx.form->isVisible());
        EXPECT_EQ(icons, 0);
    }
    {
        Fixture fx({"iconTaskBarShow"}, 1033, true);
        EXPECT_TRUE(fx.form->isVisible());
        EXPECT_TRUE(fx.form->Flags().Tray);
    }
}

TEST(Zel40MainWindow, MeterFilesOfTheRemovableDiskAndTheLogo)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QFile f(data.filePath("A.ZLM"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ZEL-40 meas");
    f.close();
    plat::RegKey(SettingsKey(), true).WriteString(QStringLiteral("DataDir"), data.path() + "/");
    Fixture fx;
    QStringList exported;
    fx.form->OnExportFiles = [&](const QStringList& files) { exported = files; };
    QString shown;
    DialogDriver drv;
    drv.Do([&](QWidget* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(dlg);
        shown = dlg->directory().absolutePath();
        EXPECT_TRUE(dlg->selectedNameFilter().contains("*.ZLM")) << dlg->selectedNameFilter().toStdString();
        // Chosen as typed into the name box: accepting through the dialog would wait for
        // its folder listing. (Selecting the file would not fill a box that has the focus,
        // and the listing may not be there yet.)
        auto* name = qobject_cast<QLineEdit*>(dlg->focusWidget());
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("A.ZLM"));
        static_cast<QDialog*>(dlg)->done(QDialog::Accepted);
    });
    fx.form->MenuMemoPortUSBClick();
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(shown, QDir(data.path()).absolutePath());
    EXPECT_EQ(exported, QStringList({data.filePath("A.ZLM")}));

    // One click on the logo opens the maker's page once.
    QStringList opened;
    plat::SetUrlOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    fx.form->show();
    QTest::mouseClick(fx.form->Logo(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({QString::fromLatin1(kLogoClickUrl)}));
    plat::SetUrlOpener({});
}

TEST(Zel40COMParam, ListsTheBaseRatesAndTheGivenOnes)
{
    struct Case {
        TFormCOMParam::TLine defaults, current;
        QStringList rates;
        QString selected;
    } cases[] = {
        {{8, 0, 4, 0}, {9, 2, 3, 2}, {"9600", "19200", "38400", "57600", "115200"}, "57600"},
        {{8, 0, 4, 0}, {5, 0, 4, 0}, {"9600", "19200", "38400", "115200"}, "9600"},
        {{3, 0, 4, 0}, {12, 0, 4, 0}, {"2400", "9600", "19200", "38400", "115200", "460800"}, "460800"},
    };
    for (const Case& c : cases) {
        TFormCOMParam dlg(nullptr, c.defaults, c.current, 1);
        QStringList rates;
        for (int i = 0; i < dlg.CBBaudRate()->count(); ++i)
            rates << dlg.CBBaudRate()->itemText(i);
        EXPECT_EQ(rates, c.rates);
        EXPECT_EQ(dlg.CBBaudRate()->currentText(), c.selected);
        EXPECT_EQ(dlg.LineSettings(), c.current);
    }
    // Default shows the defaults again; the captions follow the language.
    TFormCOMParam dlg(nullptr, {8, 0, 4, 0}, {9, 2, 3, 2}, 0);
    EXPECT_EQ(dlg.windowTitle(), "Konfiguracja portu szeregowego");
    EXPECT_EQ(dlg.BtnOK()->text(), "Ustaw");
    dlg.BtnSetDefault()->click();
    EXPECT_EQ(dlg.LineSettings(), (TFormCOMParam::TLine{8, 0, 4, 0}));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());   // fixed size
    // The buttons: Cancel left of OK, OK right-aligned with the last group, Default on it.
    EXPECT_EQ(dlg.BtnOK()->geometry().right(), dlg.Group(2)->geometry().right());
    EXPECT_EQ(dlg.BtnCancel()->geometry().right() + 9, dlg.BtnOK()->x());
    EXPECT_EQ(dlg.BtnSetDefault()->geometry().bottom(), dlg.Group(1)->geometry().bottom());
}

TEST(Zel40MainWindow, TheParentsFramesAndDeviceChoice)
{
    using namespace sharelink;
    plat::TopWindow parent(QStringLiteral("TTestParent"), QStringLiteral("Parent"));
    int destroyed = 0;
    parent.SetHandler([&](const plat::Message& m) {
        if (m.msg == LinkMessages().destroyChild)
            ++destroyed;
        return plat::LRESULT(0);
    });
    MappedLine com8(QStringLiteral("COM8"));
    auto fx = std::make_unique<Fixture>(QStringList{QStringLiteral("TAVORIX_ZEL_SHARE_ParentHandle%1|0").arg(parent.Handle()),
                                                    QStringLiteral("TAVORIX_ZEL_SHARE_ChildSendMask1")});
    const HWND child = fx->form->Handle();
    auto send = [&](UINT msg, const char* name, const QByteArray& block) {
        return SendShareBlock(child, msg, name, parent.Handle(), child, block, parent.Handle());
    };
    auto frame = [](int dataBytes) {
        QByteArray f = QByteArray::fromHex("68000005070016");
        f.insert(6, QByteArray(dataBytes, '\x11'));
        const int n = int(f.size());
        f[1] = char(n & 0xFF);
        f[2] = char(n >> 8);
        return f;
    };
    TMeterScheduler& sched = fx->form->Scheduler();
    // While no port is open the parent's frames are dropped.
    ASSERT_TRUE(send(LinkMessages().frameWrite, share::FrameWrite, frame(1)));
    EXPECT_EQ(sched.ParentFrameCount(), 0);

    // The parent chooses the port by its text, with or without a NUL in the block, in any case.
    ASSERT_TRUE(send(LinkMessages().setDevice, share::SetDevice, "com8"));
    EXPECT_EQ(fx->form->Comm()->COMPort(), "COM8");
    ASSERT_TRUE(send(LinkMessages().setDevice, share::SetDevice, QByteArray("0\0" "COM8", 6)));
    EXPECT_EQ(fx->Combo()->currentIndex(), 0);
    ASSERT_TRUE(send(LinkMessages().setDevice, share::SetDevice, QByteArray("COM8\0garbage", 12)));
    EXPECT_EQ(fx->form->Comm()->COMPort(), "COM8");
    // An index beyond the list chooses nothing.
    ASSERT_TRUE(send(LinkMessages().setDevice, share::SetDevice, "99"));
    EXPECT_EQ(fx->form->Comm()->COMPort(), "COM8");

    // A frame longer than the port's send buffer is refused whole; one that fits is queued
    // and written with the device type 26.
    ASSERT_TRUE(send(LinkMessages().frameWrite, share::FrameWrite, frame(fx->form->Comm()->SizeBufTXD())));
    EXPECT_EQ(sched.ParentFrameCount(), 0);
    com8.line.ClearWritten();
    const QByteArray fits = frame(fx->form->Comm()->SizeBufTXD() - 7);
    ASSERT_EQ(fits.size(), fx->form->Comm()->SizeBufTXD());
    ASSERT_TRUE(send(LinkMessages().frameWrite, share::FrameWrite, fits));
    EXPECT_EQ(sched.ParentFrameCount(), 1);
    // It goes out once the meter's own requests are done.
    TMeterData& m = fx->form->Meter();
    m.Identified = true;
    m.StatusKnown = true;
    m.SettingsReadPending = m.HistSetupReadPending = false;
    sched.ForgetOutstanding();
    sched.SendNextCommand(true);
    QByteArray sent = fits;
    sent[4] = char(26);
    EXPECT_TRUE(WaitUntil([&] { return com8.line.Written().contains(sent); }));

    // Ending with a parent posts DestroyChild.
    fx.reset();
    EXPECT_TRUE(WaitUntil([&] { return destroyed == 1; }));
}

TEST(Zel40MainWindow, ModeTabsAskTheMeterAndFollowIt)
{
    MappedLine com8(QStringLiteral("COM8"));
    Fixture fx;
    fx.form->ChooseDevice(fx.IndexOf("COM8"));
    TMeterData& m = fx.form->Meter();
    TQUBTabSet* tabs = fx.form->TabSetMode();
    ASSERT_EQ(tabs->Tabs().size(), 4);
    EXPECT_EQ(tabs->TabIndex(), 0);
    auto poll = [](int mode, uint16_t status) {
        QByteArray data(PollReplyLength(mode) - 6, '\0');   // every reading of the mode
        data[0] = char(status & 0xFF);
        data[1] = char(status >> 8);
        data[32] = char(mode);
        data[33] = char(4);
        return MakeFrame(0x82, 26, data);
    };
    auto texts = [](std::function<void()> act, const QString& button) {
        QStringList seen;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); });
        drv.Click(button);
        act();
        EXPECT_TRUE(drv.Finished());
        return seen.join(' ');
    };
    m.Identified = true;
    m.StatusKnown = true;
    m.Functions = 0;
    // No octave function: the permission message, nothing asked of the meter.
    EXPECT_TRUE(texts([&] { tabs->SetTabIndex(1); }, "OK").contains("No permissions to this mode."));
    EXPECT_FALSE(m.ModeRequest.Pending);
    EXPECT_EQ(tabs->TabIndex(), 0);
    // While measuring: stop first.
    m.Functions = 0x0C;   // octave and third-octave
    m.Status = stMeasuring;
    EXPECT_TRUE(texts([&] { fx.form->Action("MenuMode1")->trigger(); }, "OK").contains("First stop the measure"));
    EXPECT_FALSE(m.ModeRequest.Pending);
    // With results in the shown mode: asked with the new mode's name; No keeps all.
    m.Status = 0;
    fx.form->ShowResults(poll(0, stHasResults));   // the mode's first reply: the flags start afresh
    EXPECT_FALSE(fx.form->ModeHasResults(0));
    fx.form->ShowResults(poll(0, stHasResults));
    EXPECT_TRUE(fx.form->ModeHasResults(0));
    EXPECT_EQ(fx.form->ScreenMode(), 0);
    EXPECT_TRUE(fx.form->Action("MenuMode0")->isChecked());
    const QString asked = texts([&] { tabs->SetTabIndex(2); }, "No");
    EXPECT_TRUE(asked.contains("Change the operating mode to")) << asked.toStdString();
    EXPECT_TRUE(asked.contains(ModeName(2, 1))) << asked.toStdString();
    EXPECT_FALSE(m.ModeRequest.Pending);
    texts([&] { tabs->SetTabIndex(2); }, "Yes");
    EXPECT_TRUE(m.ModeRequest.Pending);
    EXPECT_TRUE(m.ModeRequest.Set);
    EXPECT_EQ(m.ModeRequest.Mode, 2);
    EXPECT_EQ(tabs->TabIndex(), 0);   // the tabs follow the meter, not the click
    // The meter's reply in mode 2 moves the tab and the "View" item.
    fx.form->ShowResults(poll(2, 0));
    EXPECT_EQ(tabs->TabIndex(), 2);
    EXPECT_TRUE(fx.form->Action("MenuMode2")->isChecked());
    EXPECT_FALSE(fx.form->ModeHasResults(0));
    EXPECT_FALSE(fx.form->ModeHasData(2));
    fx.form->ShowResults(poll(2, 0));
    EXPECT_TRUE(fx.form->ModeHasData(2));
    // A mode that is not offered: no item checked, the tab stays.
    fx.form->ShowResults(poll(4, 0));
    EXPECT_EQ(tabs->TabIndex(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(fx.form->Action(QStringLiteral("MenuMode%1").arg(i).toLatin1().constData())->isChecked());
}

TEST(Zel40MainWindow, ExportSaveDialogAsksBeforeOverwriting)
{
    QTemporaryDir dir;
    QFile old(dir.filePath("report.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFileDialog dlg(nullptr, ExportDialogTitle(1), dir.path());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(ExportDialogFilters(1));
    EXPECT_EQ(dlg.nameFilters(), QStringList({"Text files (*.txt)", "All files (*.*)"}));
    ConfirmLanguage = 9;
    QString name;
    // A new name: closes at once, with the filter's extension.
    dlg.selectFile(dir.filePath("new"));
    EXPECT_TRUE(SaveDialogCanClose(dlg, &name));
    EXPECT_EQ(name, dir.filePath("new.txt"));
    // An existing file: "Overwrite?" with No first.
    dlg.selectFile(dir.filePath("report.txt"));
    for (const char* answer : {"No", "Yes"}) {
        QString focused;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { focused = DialogDriver::FocusedButtonText(d); });
        drv.Click(answer);
        EXPECT_EQ(SaveDialogCanClose(dlg, &name), QString(answer) == "Yes");
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(focused, "No");
    }
}
