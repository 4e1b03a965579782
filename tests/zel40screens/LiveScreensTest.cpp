// The live screens in ZEL40's main window against the simulated ZEL-40: each screen
// empty with the first reply of its mode and filled with the second, the overloads,
// levels without a value or over the scale, readings below their lower limit, the
// band chart with its cursor and the weighting choice, and the common panel's Start.
#include "LiveFixture.h"

#include "ChartBand.h"
#include "CheckBoxIndex.h"
#include "ConfBox.h"
#include "DialogDriver.h"
#include "LabelParam.h"
#include "ZEL40FormAnalyzer.h"
#include "ZEL40FormCommon.h"
#include "ZEL40FormInfraG.h"
#include "ZEL40FormMeter.h"
#include "ZEL40ScreenFun.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace zel40;
using namespace zel40test;

namespace {

QString Level(int v, int decimals = 1) { return LevelText(decimals, false, v); }
QString Sub(int v, int decimals = 1) { return Level(v, decimals) + "| dB|"; }

TFormMeter* Meter(TMainForm& f) { return dynamic_cast<TFormMeter*>(f.Screen(0)); }
TFormAnalyzer* Analyzer(TMainForm& f, int kind) { return dynamic_cast<TFormAnalyzer*>(f.Screen(kind)); }
TFormInfraG* InfraG(TMainForm& f) { return dynamic_cast<TFormInfraG*>(f.Screen(3)); }
TFormCommon* Common(TMainForm& f) { return dynamic_cast<TFormCommon*>(f.CommonPanel()); }

} // namespace

TEST(LiveScreens, MeterScreenWithOverloadsMissingValuesAndUnderRange)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start({"--mode", "3"})) << fx.sim->Dump().toStdString();
    ASSERT_TRUE(fx.Polls(1));
    // Channel 1 (block at 45): F SPL without a value, S minimum over the scale, Leq
    // below its limit (2800 at +4); channel 2: weighting 3, an overload during the
    // measurement.
    fx.Ctl("reading 0 54 -32768");
    fx.Ctl("reading 0 69 32767");
    fx.Ctl("reading 0 77 2000");
    fx.Ctl("setting 11 3");
    fx.Ctl("byte 0 104 1");
    fx.Ctl("mode 0");
    TFormMeter* meter = Meter(*fx.form);
    ASSERT_TRUE(meter);
    // The first reply of the mode shows the screen empty.
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_TRUE(meter->isVisible());
    EXPECT_FALSE(InfraG(*fx.form)->isVisible());
    EXPECT_EQ(meter->NameLabel(0, 0)->Text(), "");
    EXPECT_FALSE(meter->ValueLabel(0, 0)->isVisible());
    // The second fills it.
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_EQ(meter->NameLabel(0, 0)->Text(), "L|AF (SPL)");
    EXPECT_EQ(meter->NameLabel(1, 0)->Text(), "L|?F (SPL)");
    EXPECT_EQ(meter->NameLabel(0, 14)->Text(), "L|AEX,T");
    EXPECT_TRUE(meter->ValueLabel(0, 0)->isVisible());
    EXPECT_EQ(meter->ValueLabel(0, 0)->Text(), Sub(-32768));
    EXPECT_EQ(meter->ValueLabel(0, 4)->Text(), Sub(32767));
    EXPECT_EQ(meter->ValueLabel(0, 11)->Text(), UnderRangeArrow() + Sub(2000));
    EXPECT_EQ(meter->ValueLabel(0, 2)->Text(), Sub(5220));    // F max, above its limit
    EXPECT_EQ(meter->ValueLabel(1, 11)->Text(), Sub(5420));
    // The common panel: the overload of channel 2 during the measurement in red.
    TFormCommon* common = Common(*fx.form);
    EXPECT_EQ(common->ValueLabel(0)->Text(), "NO");
    EXPECT_EQ(common->ValueLabel(1)->Text(), "YES");
    EXPECT_EQ(common->ValueLabel(1)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(common->ValueLabel(2)->Text(), ElapsedTimeText(0));
    EXPECT_EQ(common->ValueLabel(5)->Text(), "OFF");
    EXPECT_FALSE(common->ValueLabel(3)->Text().isEmpty());    // the meter clock

    // Two decimals with the resolution button, at once from the kept reply.
    QToolButton* res = fx.form->Button("BtnMeasRes");
    QTest::mouseClick(res, Qt::LeftButton);
    EXPECT_EQ(meter->ValueLabel(0, 2)->Text(), Sub(5220, 2));
    EXPECT_EQ(meter->ValueLabel(0, 0)->Text(), Sub(-32768, 2));
}

TEST(LiveScreens, InfraGScreenAndItsLimits)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    // IPk (byte 56) below its own limit (47), GS SPL (52) below the common one (43).
    fx.Ctl("reading 3 56 4000");
    fx.Ctl("reading 3 52 1500");
    fx.Ctl("reading 3 67 -32768");
    fx.Ctl("mode 3");
    TFormInfraG* infra = InfraG(*fx.form);
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_TRUE(infra->isVisible());
    EXPECT_FALSE(Meter(*fx.form)->isVisible());
    EXPECT_FALSE(infra->NameLabel(0)->isVisible());
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_TRUE(infra->NameLabel(0)->isVisible());
    EXPECT_EQ(infra->NameLabel(0)->Text(), "L|GS (SPL)");
    EXPECT_EQ(infra->NameLabel(3)->Text(), "L|Geq1s");
    EXPECT_EQ(infra->NameLabel(5)->Text(), "L|IPk");
    EXPECT_EQ(infra->ValueLabel(0)->Text(), UnderRangeArrow() + Sub(1500));
    EXPECT_EQ(infra->ValueLabel(5)->Text(), UnderRangeArrow() + Sub(4000));   // below 4500
    EXPECT_EQ(infra->ValueLabel(6)->Text(), Sub(9500));
    EXPECT_EQ(infra->ValueLabel(3)->Text(), Sub(7150));
    EXPECT_EQ(infra->ValueLabel(7)->Text(), Sub(-32768));
    // The right panel starts one row down; both panels fill the meter screen's width.
    EXPECT_EQ(infra->NameLabel(5)->parentWidget(), infra->Panel(1));
    EXPECT_EQ(infra->NameLabel(5)->y(), infra->NameLabel(1)->y());
    EXPECT_EQ(infra->width(), Meter(*fx.form)->width());
    EXPECT_EQ(infra->Panel(1)->geometry().right() + 1, infra->width());
    EXPECT_LT(infra->height(), Meter(*fx.form)->height());
}

TEST(LiveScreens, AnalyzerChartCursorAndWeightingChoice)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    // Third-octaves: band 0 (25 Hz) F level below the chart's lower limit (2000 at
    // 40), the 1 kHz band (16) without a value; range index 0: 100 dB.
    fx.Ctl("reading 2 53 1500");
    fx.Ctl("reading 2 " + QString::number(53 + 4 * 16) + " -32768");
    fx.Ctl("setting 5 0");
    fx.Ctl("mode 2");
    TFormAnalyzer* an = Analyzer(*fx.form, 2);
    ASSERT_TRUE(fx.Polls(1));
    EXPECT_TRUE(an->isVisible());
    EXPECT_FALSE(an->Chart()->isVisible());
    EXPECT_FALSE(Analyzer(*fx.form, 1)->isVisible());
    ASSERT_TRUE(fx.Polls(1));
    TChartBand* chart = an->Chart();
    ASSERT_TRUE(chart->isVisible());
    ASSERT_EQ(chart->BarCount(), 30);
    EXPECT_EQ(chart->Values()[0], 1500);
    EXPECT_EQ(chart->Values()[1], 4050);
    EXPECT_EQ(chart->Values()[16], -32768);
    EXPECT_EQ(chart->Values()[29], 4000 + 50 * 29);      // the total F
    EXPECT_EQ(chart->Minimum(), 2000);
    EXPECT_EQ(chart->Maximum(), 10000);
    EXPECT_EQ(an->Choice(0)->IndexCaption(), "CF");   // the third-octave weighting C
    EXPECT_EQ(an->TotalValue()->Text(), Level(4000 + 50 * 29) + " dB");
    EXPECT_EQ(an->BroadbandValue(0)->Text(), Level(7000) + " dB");
    EXPECT_EQ(an->BroadbandValue(2)->Text(), Level(9000) + " dB");

    // A click on the 1 kHz bar moves the cursor there; the readout follows.
    const TBarPlace bar = chart->Layout().Bars[16];
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(bar.Centre, chart->Baseline() - 5));
    EXPECT_EQ(an->TrackBar()->value(), 16);
    EXPECT_EQ(chart->MarkIndex(), 16);
    EXPECT_TRUE(an->TrackBar()->hasFocus());
    EXPECT_EQ(an->LabelValFreq()->text(), "1kHz");
    EXPECT_EQ(an->CursorValue()->Text(), Level(-32768) + " dB");
    // The 25 Hz bar: its level, without the arrow.
    const TBarPlace first = chart->Layout().Bars[0];
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(first.Left, chart->Baseline() - 1));
    EXPECT_EQ(an->LabelValFreq()->text(), "25Hz");
    EXPECT_EQ(an->CursorValue()->Text(), Level(1500) + " dB");
    // The thumb stands under the bar it marks.
    const QPoint thumb = an->TrackBar()->mapTo(an, an->TrackBar()->ThumbRect().center());
    EXPECT_NEAR(thumb.x(), chart->mapTo(an, QPoint(first.Centre, 0)).x(), 1);

    // Page Up: from position 2 nothing (one octave would pass 0), from 5 to 2.
    an->TrackBar()->setValue(2);
    QTest::keyClick(an->TrackBar(), Qt::Key_PageUp);
    EXPECT_EQ(an->TrackBar()->value(), 2);
    an->TrackBar()->setValue(5);
    QTest::keyClick(an->TrackBar(), Qt::Key_PageUp);
    EXPECT_EQ(an->TrackBar()->value(), 2);
    // The Sum bar: dashes for the band.
    QTest::keyClick(an->TrackBar(), Qt::Key_End);
    EXPECT_EQ(chart->MarkIndex(), 29);
    EXPECT_EQ(an->LabelValFreq()->text(), QString(3, QChar(0x2013)));

    // Leq chosen: the bars and the total from the kept reply, before any new poll.
    const QByteArray kept = an->KeptReply();
    QTest::mouseClick(an->Choice(2)->Inner(), Qt::LeftButton);
    EXPECT_EQ(an->KeptReply(), kept);
    EXPECT_TRUE(an->Choice(2)->Checked());
    EXPECT_EQ(chart->Values()[0], 3800);
    EXPECT_EQ(chart->Values()[29], 3800 + 50 * 29);
    EXPECT_EQ(an->TotalValue()->Text(), Level(3800 + 50 * 29) + " dB");
}

TEST(LiveScreens, OctaveAnalyzerTakesOnlyItsMode)
{
    // Built replies: a mode-1 reply reaches the kind-1 screen only.
    auto form = MakeMainWindow();
    TFormAnalyzer* octave = Analyzer(*form, 1);
    TFormAnalyzer* third = Analyzer(*form, 2);
    PollFrame poll(1);
    poll.Byte(39, 1).Level(40, -550).Byte(14, 1);
    for (int k = 0; k <= 9; ++k)
        poll.Level(53 + 4 * k, 3000 + 100 * k).Level(55 + 4 * k, 2000 + 100 * k).Level(94 + 2 * k, 1000 + 100 * k);
    poll.Level(44, 4000);
    octave->ShowResults(poll);
    third->ShowResults(poll);
    EXPECT_TRUE(octave->HasData());
    EXPECT_FALSE(third->HasData());
    EXPECT_EQ(octave->Chart()->BarCount(), 10);
    EXPECT_EQ(octave->Chart()->Minimum(), -1000);
    EXPECT_EQ(octave->Chart()->Maximum(), 14000);
    EXPECT_EQ(octave->Choice(1)->IndexCaption(), "CS");
    // The total below its limit carries the arrow; S chosen takes the S levels.
    EXPECT_EQ(octave->TotalValue()->Text(), UnderRangeArrow() + Level(3900) + " dB");
    octave->Choice(1)->SetChecked(true);
    octave->Choice(0)->SetChecked(false);
    octave->WeightingClick();
    EXPECT_EQ(octave->Chart()->Values()[9], 2900);
    // No choice checked: the bars as F, the total as no value.
    octave->Choice(1)->SetChecked(false);
    octave->WeightingClick();
    EXPECT_EQ(octave->Chart()->Values()[9], 3900);
    EXPECT_EQ(octave->TotalValue()->Text(), Level(-32768) + " dB");
    // The octave cursor names every third band.
    octave->ChartMarkChange(1, 1234);
    EXPECT_EQ(octave->LabelValFreq()->text(), "63Hz");
    EXPECT_EQ(octave->CursorValue()->Text(), Level(1234) + " dB");
    // Cleared: chart and bottom row hidden.
    octave->ClearResults();
    EXPECT_FALSE(octave->Chart()->isVisibleTo(octave));
    EXPECT_FALSE(octave->PanelBottom()->isVisibleTo(octave));
}

TEST(LiveScreens, StartStopAndTheReadinessMessage)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(fx.Polls(1));
    TFormCommon* common = Common(*fx.form);
    QPushButton* meas = common->BtnMeas();
    ASSERT_TRUE(WaitUntil([&] { return meas->isEnabled(); }));
    EXPECT_EQ(meas->text(), "Start measure");
    int from = fx.Mark();
    QTest::mouseClick(meas, Qt::LeftButton);
    ASSERT_GE(fx.Sent("03 1A 01", from), 0) << fx.sim->Dump().toStdString();
    // Measuring: the button stops, the reset choice is disabled.
    ASSERT_TRUE(WaitUntil([&] { return meas->text() == "Stop measure"; }));
    EXPECT_FALSE(common->ChBResetPrevMeas()->isEnabled());
    from = fx.Mark();
    QTest::mouseClick(meas, Qt::LeftButton);
    ASSERT_GE(fx.Sent("03 1A 00", from), 0);
    ASSERT_TRUE(WaitUntil([&] { return meas->text() == "Start measure" && common->ChBResetPrevMeas()->isEnabled(); }));
    // Start after resetting the previous measurement.
    QTest::mouseClick(common->ChBResetPrevMeas(), Qt::LeftButton, {}, QPoint(5, common->ChBResetPrevMeas()->height() / 2));
    ASSERT_TRUE(common->ChBResetPrevMeas()->isChecked());
    from = fx.Mark();
    QTest::mouseClick(meas, Qt::LeftButton);
    ASSERT_GE(fx.Sent("03 1A 02", from), 0);
    ASSERT_TRUE(WaitUntil([&] { return meas->text() == "Stop measure"; }));
    QTest::mouseClick(meas, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return meas->text() == "Start measure"; }));

    // Not ready: the message, and no request.
    fx.Ctl("notready 1");
    ASSERT_TRUE(fx.Polls(1));
    QStringList texts;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    from = fx.Mark();
    QTest::mouseClick(meas, Qt::LeftButton);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.join('\n').contains("Waiting for instrument readiness to operation.")) << texts.join('|').toStdString();
    EXPECT_LT(fx.Sent("03 1A", from, 1200), 0);
}
