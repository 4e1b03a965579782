// ZEL40's history recording setup on a main window without a meter: the setup the
// meter reports shown by kind, the rows and their channels, the file name filter and
// what Set, START and STOP mark in the meter record.
#include "LiveFixture.h"
#include "OtherObjects.h"
#include "ZEL40Hist.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace zel40;
using zel40test::MakeMainWindow;

namespace {

// A history setup reply: kind, state, name, autostart, interval, parameter codes.
QByteArray SetupReply(int kind, int state, const QByteArray& name, int autostart, int interval,
                      std::initializer_list<int> params, uint16_t status = 0)
{
    QByteArray d;
    d.append(char(status & 0xFF));
    d.append(char(status >> 8));
    d.append(char(0));
    d.append(char(kind));
    d.append(char(state));
    d += name;
    d.append('\0');
    d.append(char(autostart));
    d.append(char(interval));
    for (int p : params)
        d.append(char(p));
    return MakeFrame(0x88, kDeviceTypeZel40, d);
}

struct HistFixture {
    std::unique_ptr<TMainForm> form = MakeMainWindow();
    TMeterData& m = form->Meter();
    std::unique_ptr<TFormHist> hist;
    // Weightings of channels 1 and 2 (A, C) in the meter settings, the datalogger on.
    explicit HistFixture(bool settingsKnown = true)
    {
        m.StatusKnown = true;
        m.Status = 0;
        m.Functions = 1;
        m.SettingsKnown = settingsKnown;
        m.Settings[size_t(SettingsItemOffset(4))] = 0;
        m.Settings[size_t(SettingsItemOffset(4) + 1)] = 1;
        hist = std::make_unique<TFormHist>(*form);
    }
};

} // namespace

TEST(Zel40HistDialog, TheIntervalListByKind)
{
    struct Case {
        int kind, code;
        const char* shown;   // "" nothing selected
        int rows;
    } cases[] = {
        {0, 8, "60s", 6}, {0, 0, "100ms", 6}, {1, 8, "60s", 3}, {2, 1, "1s", 3},
        {1, 0, "", 3},    {3, 4, "10s", 3},   {0, 9, "", 6},    {4, 1, "1s", 0},
    };
    HistFixture fx;
    for (const Case& c : cases) {
        fx.hist->HandleHistSetupReply(SetupReply(c.kind, 0, "h1", 0, c.code, {1, 0, 0, 0, 0, 0}));
        // Every layout leaves room for the whole title.
        EXPECT_GE(fx.hist->width(), TitleBarWidthFor(fx.hist->windowTitle(), 3)) << c.kind;
        const QString shown = fx.hist->CBInterval()->currentIndex() < 0 ? QString() : fx.hist->CBInterval()->currentText();
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.kind << " " << c.code;
        EXPECT_EQ(fx.hist->CBInterval()->count(), c.kind == 0 ? 9 : 8) << c.kind;
        EXPECT_EQ(fx.hist->RowCount(), c.rows) << c.kind;
        if (*c.shown) {
            EXPECT_EQ(fx.hist->IntervalCode(), c.code) << c.kind << " " << c.code;
        }
    }
}

TEST(Zel40HistDialog, MeterModeRowsWithTheirChannelsAndTheSetData)
{
    HistFixture fx;
    TFormHist& h = *fx.hist;
    h.show();
    // Row 1 L|CSmx on channel 2 (code 4 + 8), row 2 L|AFmx on channel 1.
    h.HandleHistSetupReply(SetupReply(0, 0, "abc", 1, 8, {12, 2, 0, 0, 0, 0}));
    EXPECT_EQ(h.EditFileName()->text(), "abc");
    EXPECT_EQ(h.AutoStart()->Index(), 1);
    EXPECT_EQ(h.ParamList(0)->currentIndex(), 4);
    EXPECT_EQ(h.Channel(0)->Index(), 1);
    EXPECT_EQ(h.ParamList(0)->currentText(), "L|CSmx");
    EXPECT_EQ(h.ParamList(1)->currentText(), "L|AFmx");
    EXPECT_EQ(h.Channel(0)->Button(0)->text(), "A");
    EXPECT_EQ(h.Channel(0)->Button(1)->text(), "C");
    EXPECT_TRUE(h.Channel(5)->isVisibleTo(&h));
    EXPECT_EQ(h.ParamList(0)->count(), 9);
    EXPECT_TRUE(h.Editable());
    ASSERT_TRUE(h.BtnSet()->isEnabled());
    EXPECT_EQ(h.LabelValTimeHist()->text(), "Inactive");
    // "none" in row 2 sets the rows below it to none and disables them.
    h.ChooseParameter(2, 3);
    h.ChooseParameter(1, 0);
    for (int r = 2; r < 6; ++r) {
        EXPECT_EQ(h.ParamList(r)->currentIndex(), 0) << r;
        EXPECT_FALSE(h.ParamList(r)->isEnabled()) << r;
    }
    EXPECT_TRUE(h.ParamList(1)->isEnabled());
    h.BtnSetClick();
    EXPECT_TRUE(fx.m.HistSetupWriteRequest.Pending);
    EXPECT_EQ(fx.m.HistSetupWriteRequest.Data, QByteArray("\1abc\0\1\x08\x0C\0\0\0\0\0", 13));
    // The file name: lower case, digits and letters only, at most 8 characters.
    h.EditFileName()->clear();
    EXPECT_FALSE(h.BtnSet()->isEnabled());
    h.EditFileName()->setFocus();
    QTest::keyClicks(h.EditFileName(), "Hist_01");
    EXPECT_EQ(h.EditFileName()->text(), "hist01");
    QTest::keyClicks(h.EditFileName(), "abcd");
    EXPECT_EQ(h.EditFileName()->text(), "hist01ab");
    EXPECT_TRUE(h.BtnSet()->isEnabled());
    // START: the unsent setup goes first, then the switch.
    fx.m.HistSetupWriteRequest = {};
    h.BtnStart()->click();
    EXPECT_TRUE(fx.m.HistSetupWriteRequest.Pending);
    EXPECT_TRUE(fx.m.HistSetupWriteRequest.Data.startsWith(QByteArray("\1hist01ab\0", 10)));
    EXPECT_TRUE(fx.m.HistOnOffRequest.Pending);
    EXPECT_EQ(fx.m.HistOnOffRequest.Param, 1);
    // While the meter records, no Set and no START; STOP follows the main window's copy.
    fx.m.Status = 0x0004;
    fx.m.HistSetup.State = 1;
    h.UpdateControls();
    EXPECT_FALSE(h.BtnSet()->isEnabled());
    EXPECT_FALSE(h.BtnStart()->isEnabled());
    EXPECT_TRUE(h.BtnStop()->isEnabled());
    fx.m.HistOnOffRequest = {};
    h.BtnStop()->click();
    EXPECT_EQ(fx.m.HistOnOffRequest.Param, 0);
    EXPECT_TRUE(fx.m.HistOnOffRequest.Pending);
    // Refresh asks for the setup.
    fx.m.HistSetupReadPending = false;
    h.BtnRefresh()->click();
    EXPECT_TRUE(fx.m.HistSetupReadPending);
}

TEST(Zel40HistDialog, OtherKindsAndUnknownSettings)
{
    HistFixture fx(false);
    TFormHist& h = *fx.hist;
    h.show();
    h.HandleHistSetupReply(SetupReply(3, 1, "inf", 0, 1, {3, 4, 1}));
    EXPECT_EQ(h.RowCount(), 3);
    EXPECT_EQ(h.ParamList(0)->count(), 5);   // none and four parameters
    EXPECT_EQ(h.ParamList(0)->currentText(), "L|IPk");
    EXPECT_EQ(h.ParamList(1)->currentText(), "L|Geq");
    EXPECT_FALSE(h.Channel(0)->isVisibleTo(&h));
    EXPECT_FALSE(h.ParamList(3)->isVisibleTo(&h));
    EXPECT_EQ(h.LabelValTimeHist()->text(), "Active");
    // The third-octave analyser with unknown settings: "?" for the weighting.
    h.HandleHistSetupReply(SetupReply(2, 0, "oct", 0, 1, {1, 2, 3}));
    EXPECT_EQ(h.ParamList(0)->count(), 4);
    EXPECT_EQ(h.ParamList(0)->currentText(), "L|?Fmx");
    // Meter mode with unknown settings: "?" captions on the channels.
    h.HandleHistSetupReply(SetupReply(0, 0, "m", 0, 1, {1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h.Channel(0)->Button(0)->text(), "?");
    EXPECT_EQ(h.ParamList(0)->currentText(), "L|?Fmn");
    EXPECT_EQ(h.Channel(0)->Index(), 0);
    // A reply whose name has no NUL inside the frame is not taken.
    QByteArray cut = SetupReply(1, 1, "zzzzzzzz", 0, 1, {});
    cut.truncate(10 + 8);
    cut.append('\x16');
    h.HandleHistSetupReply(cut);
    EXPECT_EQ(h.EditFileName()->text(), "m");
}
