// The RS232 meter search of ZEL40 (and the RTM-6x variant) over pseudo-terminals: the
// simulated ZEL-40 at its own line setting among silent lines, several meters offered in
// port order, a refusal that counts as a meter, Stop, and the messages.
#include <gtest/gtest.h>

#include "Comm32QB.h"
#include "DialogDriver.h"
#include "LineProcess.h"
#include "PtyLine.h"
#include "SerialComm.h"
#include "TestEnv.h"
#include "ZEL40AutoCOM.h"
#include "ZEL40Def.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace zel40;
using meterlink::TComm32QB;
using zeltest::LineProcess;
using zeltest::PtyLine;

namespace {

struct PortNames {
    explicit PortNames(QStringList names) { TComm32QB::SetPortListSource([names] { return names; }); }
    ~PortNames() { TComm32QB::SetPortListSource({}); }
};

// A line mapped as a COM port for as long as it lives.
struct ComMap {
    ComMap(const QString& com, const QString& path) : name(com) { plat::MapComPort(com, path); }
    ~ComMap() { plat::UnmapComPort(name); }
    QString name;
};

struct Sim {
    std::unique_ptr<LineProcess> proc;
    std::unique_ptr<ComMap> map;
    LineProcess* operator->() const { return proc.get(); }
    explicit operator bool() const { return bool(map); }
};

Sim Simulator(const QString& com, const QStringList& args = {})
{
    Sim sim;
    sim.proc = std::make_unique<LineProcess>(ProgramDir() + "/zel40sim", args);
    const int at = sim->Wait("PTY ", 20000);
    if (at >= 0)
        sim.map = std::make_unique<ComMap>(com, sim->Line(at).mid(4));
    return sim;
}

// The search dialog of ZEL40 over its program's sets, in English.
std::unique_ptr<TFormAutoCom> Search(TMeterKind kind = TMeterKind::Zel40)
{
    return std::make_unique<TFormAutoCom>(nullptr, TLineSettings{8, 0, 4, 0}, kSearchBaudSet, kSearchParitySet,
                                          kSearchDataBitsSet, kSearchStopBitsSet, 1, true, true, kind);
}

// Leaves ticked only these captions (of the enabled boxes) in each group.
void TickOnly(meterlink::TFormAutoCom& dlg, const QStringList& keep)
{
    for (int g = 0; g < 4; ++g)
        for (QAbstractButton* b : dlg.Boxes(g))
            if (b->isEnabled() && b->isChecked() != keep.contains(b->text()))
                b->click();
}

QStringList Rows(meterlink::TFormAutoCom& dlg)
{
    QStringList rows;
    for (int i = 0; i < dlg.ListBox()->count(); ++i)
        rows << dlg.LineText(i);
    return rows;
}

} // namespace

TEST(Zel40Search, IdentificationAndSettingTexts)
{
    auto frame = [](const QByteArray& hex) { return QByteArray::fromHex(hex); };
    const QString none = QString(3, QChar(0x2013)) + "/" + QString(4, QChar(0x2013));
    struct Case {
        QByteArray frame;
        TMeterKind kind;
        QString want;
    } cases[] = {
        // A whole reply: the first text and the serial number with the year.
        {frame("682000811A00001D00" "5A454C2D3430" "00" "56312E30" "00" "7B00D807" "16"), TMeterKind::Zel40,
         "ZEL-40 123/2008"},
        // 10 bytes: no room for a text, none for serial and year either (they would be
        // read from the status word and the functions).
        {frame("680A00811A2100010216"), TMeterKind::Zel40, "? " + none},
        // 13 bytes: a text, but serial and year would lie in its fixed part.
        {frame("680D00811A00000100414243" "16"), TMeterKind::Zel40, "ABC " + none},
        // 14 bytes: serial and year are read (here the text is the serial number's low byte).
        {frame("680E00811A00000100" "4100" "E007" "16"), TMeterKind::Zel40, "A 65/2016"},
        // The RTM-6x: the text from byte 8, serial and year from 13 bytes on.
        {frame("681100810700000052544D00" "1600" "E007" "16"), TMeterKind::Rtm6x, "RTM 22/2016"},
        {frame("680C0081070000004142" "43" "16"), TMeterKind::Rtm6x, "ABC " + none},
        {frame("680900810700005216"), TMeterKind::Rtm6x, "? " + none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormAutoCom::IdentificationText(c.frame, c.kind), c.want) << c.frame.toHex().constData();
    EXPECT_EQ(TFormAutoCom::LineSettingText(8, 0, 4, 0), "(38400 N 8 1)");
    EXPECT_EQ(TFormAutoCom::LineSettingText(10, 2, 3, 2), "(115200 E 7 2)");
}

TEST(Zel40Search, FindsTheMeterAtItsLineSettingAmongSilentLines)
{
    auto sim = Simulator("COM11", {"--baud", "19200", "--stop", "2"});
    ASSERT_TRUE(sim);
    PtyLine silent12, silent13;
    ComMap map12("COM12", silent12.Path()), map13("COM13", silent13.Path());
    PortNames names({"COM11", "COM12", "COM13"});
    auto dlg = Search();
    // The criteria: only the ZEL-40's values are offered, all of them ticked.
    QStringList offered;
    for (QAbstractButton* b : dlg->Boxes(0))
        offered << b->text() + (b->isEnabled() ? "" : "-") + (b->isChecked() ? "+" : "");
    EXPECT_EQ(offered, QStringList({"9600+", "14400-", "19200+", "38400+", "57600-", "115200+"}));
    QStringList rows;
    DialogDriver drv(20000);
    drv.Do([&](QWidget*) { TickOnly(*dlg, {"19200", "38400", "none", "8", "1", "2"}); });
    drv.Click("Search");
    drv.WaitFor([&](QWidget*) {
        rows = Rows(*dlg);
        return rows.size() == 3 && rows[1].endsWith("meter not found") && rows[2].endsWith("meter not found");
    });
    ASSERT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(dlg->ResultPort(), "COM11");
    EXPECT_EQ(dlg->BaudIndex(), meterlink::br019200);
    EXPECT_EQ(dlg->ParityIndex(), meterlink::pbNone);
    EXPECT_EQ(dlg->DataBitsIndex(), meterlink::dbEight);
    EXPECT_EQ(dlg->StopBitsIndex(), meterlink::sbTwo);
    EXPECT_EQ(rows[0], "COM11\tZEL-40 sound level meter 123/2008");
    EXPECT_EQ(rows[1], "COM12\tmeter not found");
    // Each silent line heard the identification request twice for each of the four
    // combinations, 38400 before 19200 and one stop bit before two.
    const auto heard = [&] { return silent12.Written().count(QByteArray::fromHex("680600011A16")); };
    EXPECT_TRUE(WaitUntil([&] { return heard() >= 8; }));
    EXPECT_EQ(heard(), 8);
    // The simulator heard it at the wrong settings (ignored) before its own.
    EXPECT_GE(sim->Wait("IGNORED 68 06 00 01 1A 16"), 0);
    EXPECT_GE(sim->Wait("RX 68 06 00 01 1A 16"), 0);
}

TEST(Zel40Search, SeveralMetersAreOfferedInPortOrder)
{
    auto a = Simulator("COM10", {"--fault", "refuse:1"});   // answers with a refusal
    auto b = Simulator("COM3");
    ASSERT_TRUE(a && b);
    PortNames names({"COM10", "COM3"});
    auto dlg = Search();
    QStringList rows;
    QString status, label;
    DialogDriver drv;
    drv.Do([&](QWidget*) { TickOnly(*dlg, {"38400", "none", "8", "1"}); });
    drv.Click("Search");
    drv.WaitFor([&](QWidget*) { return dlg->BtnStopOK()->text() == "OK" && dlg->ListBox()->count() == 2; });
    drv.Do([&](QWidget*) {
        rows = Rows(*dlg);
        status = dlg->PanelStatus()->text();
        label = dlg->LabelSearch()->text();
        EXPECT_EQ(dlg->ListBox()->currentRow(), 0);
        EXPECT_TRUE(dlg->PanelStatus()->isVisible());
        // The second meter is chosen with a double click.
        QListWidgetItem* second = dlg->ListBox()->item(1);
        const QRect r = dlg->ListBox()->visualItemRect(second);
        QTest::mouseClick(dlg->ListBox()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(dlg->ListBox()->viewport(), Qt::LeftButton, {}, r.center());
    });
    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(rows, QStringList({"COM3\tZEL-40 sound level meter 123/2008", "COM10\t"}));
    EXPECT_EQ(status, " COM3:  38400 N 8 1");
    EXPECT_EQ(label, "Select meter from list:");
    EXPECT_EQ(dlg->ResultPort(), "COM10");
}

TEST(Zel40Search, StopNoMeterAndNoPort)
{
    PtyLine silent;
    ComMap map("COM12", silent.Path());
    {
        // Stopped before any answer: no message, nothing chosen.
        PortNames names({"COM12"});
        auto dlg = Search();
        DialogDriver drv;
        drv.Click("Search");
        drv.WaitFor([&](QWidget*) { return silent.Written().size() >= 6; });
        drv.Click("Stop");
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
        EXPECT_TRUE(drv.Finished());
    }
    {
        // Nothing answers: "Meter not found." over the hidden dialog.
        PortNames names({"COM12"});
        auto dlg = Search();
        QStringList texts;
        bool hidden = false;
        DialogDriver drv;
        drv.Do([&](QWidget*) { TickOnly(*dlg, {"115200", "none", "8", "1"}); });
        drv.Click("Search");
        drv.WaitFor([&](QWidget* w) { return w != dlg.get(); });
        drv.Inspect([&](QWidget* box) {
            texts = DialogDriver::Texts(box);
            hidden = !dlg->isVisible();
        });
        drv.Click("OK");
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(texts.contains("Meter not found.")) << texts.join('|').toStdString();
        EXPECT_TRUE(hidden);
    }
    {
        PortNames names({});
        auto dlg = Search();
        QStringList texts;
        DialogDriver drv;
        drv.WaitFor([&](QWidget* w) { return w != dlg.get(); });
        drv.Inspect([&](QWidget* box) { texts = DialogDriver::Texts(box); });
        drv.Click("OK");
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
        EXPECT_TRUE(texts.contains("Serial port not found.")) << texts.join('|').toStdString();
    }
}

TEST(Zel40Search, TheRtm6xVariantProbesWithItsDeviceType)
{
    auto sim = Simulator("COM4");   // a ZEL-40 refuses the other device type: still a meter
    ASSERT_TRUE(sim);
    PortNames names({"COM4"});
    auto dlg = Search(TMeterKind::Rtm6x);
    DialogDriver drv;
    drv.Do([&](QWidget*) { TickOnly(*dlg, {"38400", "none", "8", "1"}); });
    drv.Click("Search");
    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_EQ(dlg->ResultPort(), "COM4");
    EXPECT_GE(sim->Wait("RX 68 06 00 01 07 16"), 0) << sim->Dump().toStdString();
}
