// The common measurement panel with built poll replies: the overload flags of each
// mode, the duration, the history row, the battery picture and its charging
// animation, "AC", and the buttons.
#include "LiveFixture.h"

#include "LabelParam.h"
#include "ZEL40FormCommon.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace zel40;
using namespace zel40test;

namespace {

struct Panel : ::testing::Test {
    std::unique_ptr<TMainForm> form = MakeMainWindow();
    TFormCommon* common = dynamic_cast<TFormCommon*>(form->CommonPanel());
    TMeterData& m = form->Meter();
    void Connected(uint16_t status = 0)
    {
        m.StatusKnown = true;
        m.Status = status;
    }
    // Shown twice: the first reply of a mode only clears.
    void Show(const QByteArray& poll)
    {
        form->ShowResults(poll);
        form->ShowResults(poll);
    }
    QString Value(int row) const { return common->ValueLabel(row)->Text(); }
    // The battery picture: how many of the four bar places are black, and whether any
    // pixel is red or grey.
    int Bars() const
    {
        const QImage img = common->BatteryPicture().toImage();
        const int w = (img.width() - 5) / 4;
        int n = 0;
        for (int j = 0; j < 4; ++j) {
            bool black = true;
            for (int y = 2; y <= img.height() - 3; ++y)
                black = black && (img.pixel(w * j + 3, y) & 0xFFFFFF) == 0;
            n += black;
        }
        return n;
    }
    bool Has(QRgb colour) const
    {
        const QImage img = common->BatteryPicture().toImage();
        for (int y = 1; y < img.height() - 1; ++y)
            for (int x = 1; x < img.width() - 3; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    }
};

} // namespace

TEST_F(Panel, OverloadFlagsOfEachModeAndTheDuration)
{
    Connected();
    struct Case {
        int mode;
        int inSecond, inMeasurement;   // the bytes set
        bool second, measurement;
    } cases[] = {
        {0, 53, 0, true, false},   {0, 93, 104, true, true}, {0, 0, 64, false, true}, {1, 52, 93, true, true},
        {2, 0, 173, false, true},  {3, 51, 0, true, false},   {3, 0, 58, false, true}, {5, 0, 0, false, false},
        {7, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        PollFrame p(c.mode);
        if (c.inSecond)
            p.Byte(c.inSecond, 1);
        if (c.inMeasurement)
            p.Byte(c.inMeasurement, 2);
        p.Duration(86400);
        Show(p);
        EXPECT_EQ(Value(0), c.second ? "YES" : "NO") << c.mode << "/" << c.inSecond;
        EXPECT_EQ(Value(1), c.measurement ? "YES" : "NO") << c.mode << "/" << c.inMeasurement;
        EXPECT_EQ(common->ValueLabel(0)->palette().color(QPalette::WindowText) == QColor(255, 0, 0), c.second);
        EXPECT_EQ(Value(2), "1-00:00:00");
    }
    EXPECT_EQ(common->NameLabel(1)->Text(), "OVER|MEAS");
    EXPECT_EQ(common->NameLabel(3)->Text(), "Date/time");
}

TEST_F(Panel, HistoryRowAndMeterClock)
{
    // Without a connection: empty.
    Show(PollFrame(0));
    EXPECT_EQ(Value(5), "");
    Connected();
    // The first reply of a new mode clears the row; the next one: "?" while the history
    // setup is not known.
    form->ShowResults(PollFrame(1));
    EXPECT_EQ(Value(5), "");
    form->ShowResults(PollFrame(1));
    EXPECT_EQ(Value(5), "?");
    m.HistSetupKnown = true;
    const struct {
        uint8_t state;
        const char* text;
    } states[] = {{0, "OFF"}, {1, "ON"}, {2, "Not available"}, {3, ""}};
    for (const auto& s : states) {
        m.HistSetup.State = s.state;
        common->ShowHistoryState();
        EXPECT_EQ(Value(5), s.text) << int(s.state);
    }
    m.Status = stHistory;
    common->ShowHistoryState();
    EXPECT_EQ(Value(5), "In progress");
    // A mode above 5: no mode, nothing to tell.
    form->ShowResults(PollFrame(9));
    EXPECT_EQ(Value(5), "");
    // The clock: shown, ticking only with a known clock that has a base.
    const TDateTime t = ziruvav::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    common->ShowMeterClock(t);
    EXPECT_EQ(Value(3), DateTimeText(t));
    common->TickMeterClock(t + 1);
    EXPECT_EQ(Value(3), DateTimeText(t));
    m.ClockKnown = true;
    m.ClockBase = t;
    common->TickMeterClock(t + 1);
    EXPECT_EQ(Value(3), DateTimeText(t + 1));
    common->ShowMeterClock(0);
    EXPECT_EQ(Value(3), "");
    // The clock stays over a clear, the other values go.
    common->ShowMeterClock(t);
    common->ClearResults();
    EXPECT_EQ(Value(3), DateTimeText(t));
    EXPECT_EQ(Value(0), "");
    EXPECT_FALSE(common->BtnMeas()->isEnabled());
}

TEST_F(Panel, BatteryStatesAndTheChargingAnimation)
{
    Connected();
    const QRgb red = qRgb(255, 0, 0), grey = qRgb(128, 128, 128);
    struct Case {
        uint8_t state;
        int bars;
        bool cross;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 0, false}, {3, 1, false}, {6, 4, false}, {7, 0, false}};
    for (const Case& c : cases) {
        common->DrawBattery(c.state);
        EXPECT_EQ(Bars(), c.bars) << int(c.state);
        EXPECT_EQ(Has(red), c.cross) << int(c.state);
    }
    // State 7 draws as 0 does ("?").
    common->DrawBattery(0);
    const QImage unknown = common->BatteryPicture().toImage();
    common->DrawBattery(7);
    EXPECT_EQ(common->BatteryPicture().toImage(), unknown);
    common->DrawBattery(2);
    EXPECT_NE(common->BatteryPicture().toImage(), unknown);
    // External power: "AC", and while charging the bars fill up from the state to four.
    m.Status = stExternalPower;
    m.Battery = 4;
    m.PowerStep = 1;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        common->AnimateBattery();
        seen.push_back(Bars());
    }
    EXPECT_EQ(Value(4), "AC");
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 2, 3}));
    // While the animation runs a state change draws nothing.
    const QImage during = common->BatteryPicture().toImage();
    common->DrawBattery(1);
    EXPECT_EQ(common->BatteryPicture().toImage(), during);
    // Full: four bars with a grey block running across them.
    m.Battery = 6;
    std::vector<int> blocks;
    for (int i = 0; i < 5; ++i) {
        common->AnimateBattery();
        EXPECT_EQ(Bars(), 4) << i;
        EXPECT_TRUE(Has(grey)) << i;
        blocks.push_back(m.PowerStep);
    }
    EXPECT_EQ(blocks, (std::vector<int>{9, 10, 11, 12, 9}));
    // Without external power again.
    m.Status = 0;
    m.PowerStep = 0;
    common->DrawBattery(5);
    EXPECT_EQ(Value(4), "");
    EXPECT_EQ(Bars(), 3);
}

TEST_F(Panel, ButtonsFollowTheLinkAndTheStatus)
{
    Show(PollFrame(0));
    EXPECT_FALSE(common->BtnMeas()->isEnabled());
    Connected();
    form->UpdateControls();
    EXPECT_TRUE(common->BtnMeas()->isEnabled());
    EXPECT_TRUE(common->ChBResetPrevMeas()->isEnabled());
    EXPECT_FALSE(common->BtnSettings()->isEnabled());   // the settings are not known
    m.SettingsKnown = true;
    m.Status = stMeasuring;
    form->UpdateControls();
    EXPECT_TRUE(common->BtnSettings()->isEnabled());
    EXPECT_FALSE(common->ChBResetPrevMeas()->isEnabled());
    EXPECT_EQ(common->BtnMeas()->text(), "Stop measure");
    // While calibrating the button is disabled, and a click does nothing.
    m.Status = stCalibrating;
    form->UpdateControls();
    EXPECT_FALSE(common->BtnMeas()->isEnabled());
    common->BtnMeasClick();
    EXPECT_FALSE(m.StartStopRequest.Pending);
    // A mode change clears the panel; its buttons follow the link again at once.
    m.Status = 0;
    form->UpdateControls();
    Show(PollFrame(2));
    EXPECT_TRUE(common->BtnMeas()->isEnabled());
    EXPECT_TRUE(common->BtnSettings()->isEnabled());
}
