// The chart's controls: the dB edit and the dB bar set the limit (typed levels, keys, a
// drag given up), the cursor bar with the table following, band limits moved together,
// the limit mode, lock and off, the maximised window and the chart-only view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AlignPanel.h"
#include "ChartFixtures.h"
#include "DualTrackBar.h"
#include "WindowOwner.h"
#include "ZiruvavLevels.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

int16_t Ramp(int r, int, int) { return int16_t(500 + (r % 50) * 4); }

void Type(QLineEdit* e, const QString& text)
{
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    else
        QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

QPoint Handle(QSlider* s)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.upsideDown = s->invertedAppearance() != (s->orientation() == Qt::Vertical);
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// A third-octave spectrum in band-limit mode with some band limits set.
std::unique_ptr<TData> SpectrumWithBandLimits()
{
    auto unit = fixture::Processed(Spectrum(2, [](int p, int b) { return int16_t(400 + 10 * b + p); }), 0);
    unit->SetSpectrumLimitMode(0);
    TLimitArray limits(30, LevelUnset);
    limits[3] = 600;
    limits[4] = 650;
    limits[29] = 800;
    unit->SetBandLimits(limits);
    return unit;
}

} // namespace

TEST(ChartControls, TypedLevelsSetTheLimit)
{
    Harness h(1, QSize(800, 560));
    TTreeNode* node = h.Add(fixture::Processed(History(0, {8}, 100, Ramp), 1));
    TData* d = h.Show(node);
    const int top = h.frame->Layout().ShowHigh;
    struct Case {
        const char* typed;
        int16_t limit;
    };
    const Case cases[] = {{"72,5", 725}, {"60.5", 605}, {"7a2", 720}, {"999", int16_t(top * 10)}, {"", LevelUnset}};
    for (const Case& c : cases) {
        Type(h.frame->EditdB, QString::fromUtf8(c.typed));
        EXPECT_EQ(d->TimeChartLimit(), c.limit) << c.typed;
    }
    EXPECT_TRUE(h.frame->EditdB->text().isEmpty());
    EXPECT_EQ(h.frame->TBVert->value(), h.frame->TBVert->maximum());
    EXPECT_EQ(h.viewer.Modified.back(), node);
    Type(h.frame->EditdB, QStringLiteral("72,5"));
    ASSERT_EQ(d->TimeChartLimit(), 725);
    EXPECT_EQ(h.frame->EditdB->text(), FormatFixed(72.5, 4, 1));
    // Escape puts the text back.
    h.frame->EditdB->setText(QStringLiteral("40"));
    QTest::keyClick(h.frame->EditdB, Qt::Key_Escape);
    EXPECT_EQ(h.frame->EditdB->text(), FormatFixed(72.5, 4, 1));
    // A locked unit keeps its limit and shows the warning.
    fixture::Boxes boxes;
    d->SetLocked(1);
    Type(h.frame->EditdB, QStringLiteral("50"));
    EXPECT_EQ(d->TimeChartLimit(), 725);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(h.frame->EditdB->text(), FormatFixed(72.5, 4, 1));
}

TEST(ChartControls, DbBarKeysAndAGivenUpDrag)
{
    Harness h(1, QSize(800, 560));
    auto unit = fixture::Processed(History(0, {8}, 100, Ramp), 1);
    unit->SetTimeChartLimit(634);
    TData* d = h.Show(std::move(unit));
    QSlider* bar = h.frame->TBVert;
    const double perDb = h.frame->Layout().PixelsPerDb;
    QTest::keyClick(bar, Qt::Key_Down, Qt::MetaModifier);   // not the bar's
    EXPECT_EQ(d->TimeChartLimit(), 634);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_NEAR(d->TimeChartLimit(), 640, 10 / perDb + 1);
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(d->TimeChartLimit(), h.frame->Layout().ShowLow * 10);   // the lowest level
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(d->TimeChartLimit(), LevelUnset);
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(d->TimeChartLimit(), h.frame->Layout().ShowLow * 10);
    // A drag given up with Escape puts the thumb back where it began.
    d->SetTimeChartLimit(634);
    h.frame->SyncDbBar();
    const int start = bar->value();
    const QPoint grip = Handle(bar);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, 60)), QPointF(bar->mapToGlobal(grip + QPoint(0, 60))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_NE(bar->value(), start);
    EXPECT_NE(d->TimeChartLimit(), 634);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(bar->value(), start);
    EXPECT_EQ(d->TimeChartLimit(), DbBarLevel(TDbBarScale{bar->maximum(), h.frame->Layout().ShowLow,
                                                          h.frame->Layout().ShowHigh, perDb},
                                              h.frame->Layout().PlotBottom - h.frame->Layout().PlotTop, start));
    // Keys on a locked unit only warn.
    fixture::Boxes boxes;
    d->SetLocked(1);
    const int16_t kept = d->TimeChartLimit();
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(d->TimeChartLimit(), kept);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(ChartControls, CursorBarSetsTheCursorsAndTheTableFollows)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8}, 100, Ramp), 1));
    TDualTrackBar* bar = h.frame->CursorBar;
    // Cursor B alone: the table goes to B; then A, which it follows from then on.
    bar->SetRightIndex(40);
    EXPECT_EQ(d->CursorB(), 40);
    EXPECT_EQ(d->TableRecord(), 40u);
    bar->SetLeftIndex(10);
    EXPECT_EQ(d->CursorA(), 10);
    EXPECT_EQ(d->TableRecord(), 10u);
    // B moved while A is set: the table stays with A.
    bar->SetRightIndex(60);
    EXPECT_EQ(d->CursorB(), 60);
    EXPECT_EQ(d->TableRecord(), 10u);
    // A taken away: the table goes to B.
    bar->SetLeftIndex(-1);
    EXPECT_EQ(d->CursorA(), -1);
    EXPECT_EQ(d->TableRecord(), 60u);
}

TEST(ChartControls, BandLimitsLockedMoveTogether)
{
    Harness h(1, QSize(900, 600));
    TData* d = h.Show(SpectrumWithBandLimits());
    ASSERT_EQ(h.frame->ChartKind(), 3);
    EXPECT_TRUE(h.frame->RBLimitBand->isChecked());
    h.frame->ChBLockLimitBand->click();
    EXPECT_EQ(d->BandLimitLocked(), 255);
    // On the band of column 4 (band 3) a new level shifts every set limit alike.
    h.frame->SGBand->setCurrentCell(1, 4);
    ASSERT_EQ(h.frame->GridBand(), 3);
    EXPECT_EQ(h.frame->EditdB->text(), FormatFixed(60.0, 4, 1));
    Type(h.frame->EditdB, QStringLiteral("62"));
    EXPECT_EQ(d->BandLimits()[3], 620);
    EXPECT_EQ(d->BandLimits()[4], 670);
    EXPECT_EQ(d->BandLimits()[29], 820);
    EXPECT_EQ(d->BandLimits()[5], LevelUnset);
    // With the whole text selected, Right moves to the next band column.
    h.frame->EditdB->selectAll();
    QTest::keyClick(h.frame->EditdB, Qt::Key_Right);
    EXPECT_EQ(h.frame->SGBand->currentColumn(), 5);
    EXPECT_EQ(h.frame->EditdB->text(), FormatFixed(67.0, 4, 1));
    EXPECT_EQ(h.frame->EditdB->selectedText(), h.frame->EditdB->text());
    // The caret in the middle: Left moves the caret only.
    h.frame->EditdB->setCursorPosition(1);
    QTest::keyClick(h.frame->EditdB, Qt::Key_Left);
    EXPECT_EQ(h.frame->SGBand->currentColumn(), 5);
    // Off in band mode: every band limit goes.
    h.frame->BtnLimitOFF->click();
    for (int16_t v : d->BandLimits())
        EXPECT_EQ(v, LevelUnset);
}

TEST(ChartControls, LimitModeAndOffRefusedOnALockedUnit)
{
    Harness h(1, QSize(900, 600));
    auto unit = SpectrumWithBandLimits();
    unit->SetSpectrumLimitMode(255);
    unit->SetSpectrumChartLimit(550);
    TData* d = h.Show(std::move(unit));
    EXPECT_TRUE(h.frame->RBLimitConst->isChecked());
    EXPECT_FALSE(h.frame->ChBLockLimitBand->isEnabled());
    h.frame->RBLimitBand->click();
    EXPECT_EQ(d->SpectrumLimitMode(), 0);
    EXPECT_TRUE(h.frame->ChBLockLimitBand->isEnabled());
    h.frame->RBLimitConst->click();
    EXPECT_NE(d->SpectrumLimitMode(), 0);
    fixture::Boxes boxes;
    d->SetLocked(1);
    h.frame->RBLimitBand->click();
    EXPECT_NE(d->SpectrumLimitMode(), 0);
    EXPECT_TRUE(h.frame->RBLimitConst->isChecked());
    h.frame->BtnLimitOFF->click();
    EXPECT_EQ(d->SpectrumChartLimit(), 550);
    EXPECT_EQ(boxes.shown.size(), 2u);
    d->SetLocked(0);
    h.frame->BtnLimitOFF->click();
    EXPECT_EQ(d->SpectrumChartLimit(), LevelUnset);
}

TEST(ChartControls, MaximisedWindowClosesWithTheMainWindow)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8}, 1000, Ramp), 1));
    d->SetZoomPxPerSample(2);
    h.frame->ComputeLayout();
    h.frame->RedrawChart();
    const double zoom = h.frame->Layout().PixelsPerSample;
    QWidget* floating = nullptr;
    bool clientThere = false, aboveMain = false;
    QTimer::singleShot(300, [&] {
        floating = h.frame->FloatWindow();
        clientThere = floating && h.frame->PanelClient->window() == floating &&
                      h.frame->CursorBar->geometry().right() < h.frame->PanelHorizDualTrack->width();
        aboveMain = floating && StaysAboveOwner(*floating, *h.frame->window());
        emit ViewerEvents().MainClosing();
    });
    h.frame->BtnMaximized->click();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(clientThere);
    EXPECT_TRUE(aboveMain);
    EXPECT_EQ(h.frame->FloatWindow(), nullptr);
    EXPECT_EQ(h.frame->PanelClient->parentWidget(), h.frame->widget());
    EXPECT_FALSE(h.frame->PanelClient->isHidden());
    EXPECT_DOUBLE_EQ(h.frame->Layout().PixelsPerSample, zoom);
}

TEST(ChartControls, ChartOnlyKeepsTheTimeSpanInView)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8, 2}, 1000, Ramp), 1));
    d->SetZoomPxPerSample(2);
    h.frame->ComputeLayout();
    h.frame->RedrawChart();
    const int before = h.frame->Layout().PlotWidth;
    h.frame->ToggleChartOnly();
    EXPECT_TRUE(h.frame->PanelBottom->isHidden());
    EXPECT_TRUE(ViewerServices().Command(QStringLiteral("MenuChartChartOnly"))->isChecked());
    const int after = h.frame->Layout().PlotWidth;
    EXPECT_NE(after, before);   // the legend takes its place
    EXPECT_NEAR(d->ZoomPxPerSample(), 2.0 * after / before, 1e-9);
    h.frame->ToggleChartOnly();
    EXPECT_FALSE(h.frame->PanelBottom->isHidden());
    EXPECT_NEAR(d->ZoomPxPerSample(), 2.0, 1e-9);
    // A unit that fits is left with the fixed zoom that showed the same span.
    d->SetZoomPxPerSample(-1);
    h.frame->ComputeLayout();
    const double fit = h.frame->Layout().PixelsPerSample;
    h.frame->ToggleChartOnly();
    EXPECT_NEAR(d->ZoomPxPerSample(), fit * h.frame->Layout().PlotWidth / before, 1e-9);
    h.frame->ToggleChartOnly();
}
