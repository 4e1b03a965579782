// The chart frame on data units: what it charts, the records it reads, the band
// columns, the unit's choices, the commands, zoom, readouts, the sound-event span and
// the captions.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QSlider>

#include <cmath>

#include "AlignPanel.h"
#include "ChartFixtures.h"
#include "CheckBoxIndex.h"
#include "DialogDriver.h"
#include "DualTrackBar.h"
#include "QUBTimeEdit.h"
#include "ZiruvavLevels.h"
#include "ZiruvavSetZoomVal.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

int16_t Ramp(int r, int p, int b) { return int16_t(500 + r + 10 * p + b); }

bool Shows(const TFrameChart& f) { return !f.PanelClient->isHidden(); }

QAction* Cmd(const char* name) { return ViewerServices().Command(QString::fromLatin1(name)); }

} // namespace

TEST(FrameChart, ChartsHistoriesAndSpectraOnly)
{
    Harness h;
    h.frame->SetupForSelection();
    EXPECT_FALSE(Shows(*h.frame));
    EXPECT_EQ(h.frame->LabelShowing->text(), QStringLiteral("no object selected"));
    struct Case { int kind; int type; uint8_t chartKind; };
    const Case cases[] = {
        {0, 0, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 0}, {0, 8, 0},   // single values: not charted
        {0, 1, 3}, {0, 2, 3}, {0, 7, 3},                         // spectra
        {1, 0, 1}, {1, 2, 1}, {1, 8, 1},                         // histories
    };
    for (const Case& c : cases) {
        const QByteArray block = c.kind ? fixture::Hist(c.type, {1}, 5) : fixture::Meas(c.type);
        h.Show(fixture::Input(block, c.kind));
        EXPECT_EQ(h.frame->ChartKind(), c.chartKind) << c.kind << "/" << c.type;
        EXPECT_EQ(Shows(*h.frame), c.chartKind != 0) << c.kind << "/" << c.type;
        EXPECT_EQ(h.frame->LabelShowing->isHidden(), c.chartKind != 0);
        if (!c.chartKind) {
            EXPECT_EQ(h.frame->LabelShowing->text(), QStringLiteral("nothing to presentation"));
        }
    }
    // A group node is not a unit either.
    h.viewer.Selected = h.viewer.GroupNode(h.object, 0, 1);
    h.frame->SetupForSelection();
    EXPECT_EQ(h.frame->Data(), nullptr);
    EXPECT_FALSE(Shows(*h.frame));
}

TEST(FrameChart, ReadsTheUsedRecordsWhenSkippedOnesAreHidden)
{
    Harness h;
    auto unit = fixture::Processed(History(0, {8}, 10, Ramp), 1);
    for (int r : {2, 3, 7})
        unit->SetRecordUsed(r, false);
    TTreeNode* node = h.Add(std::move(unit));
    TData* d = h.viewer.NodeData(node);
    d->SetShowSkipped(0);
    h.Show(node);
    EXPECT_EQ(h.frame->ShownRecordCount(), 7);
    EXPECT_EQ(h.frame->Series()[0], (TSingleData{500, 501, 504, 505, 506, 508, 509}));
    EXPECT_EQ(d->StoredIndexOf(2), 4);
    d->SetShowSkipped(255);
    h.Show(node);
    EXPECT_EQ(h.frame->ShownRecordCount(), 10);
    EXPECT_EQ(h.frame->Series()[0].size(), 10u);
    // INPUT DATA always shows every record.
    h.Show(fixture::Input(History(0, {8}, 10, Ramp), 1));
    EXPECT_EQ(h.frame->ShownRecordCount(), 10);
}

TEST(FrameChart, ReadsTheRecordsWhereTheUnitKeepsThemNow)
{
    Harness h(1, QSize(640, 480));
    auto unit = fixture::Processed(History(0, {8}, 200, Ramp), 1);
    unit->SetRecordUsed(5, false);
    unit->SetShowSkipped(0);
    TData* d = h.Show(std::move(unit));
    ASSERT_EQ(h.frame->ShownRecordCount(), 199);
    const QImage before = h.Picture().copy();
    // Another view builds the compacted copy anew: the chart reads the new copy.
    ASSERT_TRUE(d->BuildUsedRecords());
    h.frame->RedrawChart();
    EXPECT_EQ(h.Picture(), before);
    EXPECT_EQ(h.frame->ShownBlock(), d->ViewBlock().data);
    // Other records: the chart data follow them.
    d->SetRecordUsed(6, false);
    ASSERT_TRUE(d->BuildUsedRecords());
    h.frame->RedrawChart();
    EXPECT_EQ(h.frame->ShownRecordCount(), 198);
    EXPECT_EQ(h.frame->Series()[0].size(), 198u);
    EXPECT_EQ(h.frame->Series()[0][5], Ramp(7, 0, 0));
}

TEST(FrameChart, SwitchedOffBandsLeaveTheColumnsAndTheTotals)
{
    Harness h;
    auto unit = fixture::Processed(History(1, {3, 1}, 4, Ramp), 1);
    unit->SetBandUsed(2, false);
    unit->SetBandUsed(5, false);
    TTreeNode* node = h.Add(std::move(unit));
    TData* d = h.viewer.NodeData(node);
    d->SetShowSkipped(0);
    h.Show(node);
    QTableWidget* grid = h.frame->SGBand;
    EXPECT_EQ(grid->columnCount(), 1 + 7 + 1);
    EXPECT_EQ(grid->rowCount(), 1 + 2);
    EXPECT_EQ(h.frame->Series()[0].size(), size_t(5 * 8));   // four records and the summary, 7 bands and the Total
    EXPECT_EQ(grid->item(0, 3)->text(), BandName(9, 3, 1));   // the third column shows band 3
    EXPECT_EQ(h.frame->CBBand->count(), 8);
    d->SetShowSkipped(255);
    h.Show(node);
    EXPECT_EQ(grid->columnCount(), 1 + 9 + 1);
    EXPECT_TRUE(grid->item(1, 3)->text().contains(QStringLiteral("_NotUse_")));
    EXPECT_FALSE(grid->item(1, 4)->text().contains(QStringLiteral("_NotUse_")));
    EXPECT_FALSE(grid->item(1, 10)->text().contains(QStringLiteral("_NotUse_")));
    // The Total of record 0 of parameter 0 leaves bands 2 and 5 out.
    std::vector<int16_t> used;
    for (int b = 0; b < 9; ++b)
        if (b != 2 && b != 5)
            used.push_back(Ramp(0, 0, b));
    EXPECT_EQ(h.frame->Series()[0][9], EnergeticSum(used.data(), int(used.size())));
}

TEST(FrameChart, TheUnitsChoicesAreKeptInRange)
{
    Harness h;
    auto unit = fixture::Processed(History(0, {8, 2}, 20, Ramp), 1);
    unit->SetChartParameter(5);
    unit->SetCursorA(10);
    unit->SetCursorB(10);
    TData* d = h.Show(std::move(unit));
    EXPECT_EQ(h.frame->CBParam->currentIndex(), 0);
    EXPECT_EQ(d->CursorA(), 9);
    EXPECT_EQ(d->CursorB(), 10);
    EXPECT_EQ(h.frame->CursorBar->LeftIndex(), 9);
    d->SetCursorA(-7);
    d->SetCursorB(400);
    h.frame->SetupForSelection();
    EXPECT_EQ(d->CursorA(), -1);
    EXPECT_EQ(d->CursorB(), 19);
}

TEST(FrameChart, RefreshTwoOnlyReselectsParameterAndBand)
{
    Harness h;
    TData* d = h.Show(fixture::Input(History(2, {1, 2}, 20, Ramp), 1));
    const TMultiData before = h.frame->Series();
    d->SetChartParameter(1);
    d->SetChartBand(4);
    h.viewer.ChartRefresh = 2;
    h.frame->SetupForSelection();
    EXPECT_EQ(h.frame->CBParam->currentIndex(), 1);
    EXPECT_EQ(h.frame->CBBand->currentIndex(), 4);
    EXPECT_EQ(h.frame->ShownBand(), 4);
    EXPECT_EQ(h.frame->Series(), before);
    // The Total item maps to no data band.
    h.viewer.ChartRefresh = 0;
    d->SetChartBand(255);
    h.frame->SetupForSelection();
    EXPECT_EQ(h.frame->CBBand->currentIndex(), h.frame->CBBand->count() - 1);
    EXPECT_EQ(h.frame->DataBandOfItem(), -1);
}

TEST(FrameChart, CursorCommandsNeedTwoCursorsInOrder)
{
    Harness h;
    TData* d = h.Show(fixture::Processed(History(0, {8}, 2000, Ramp), 1));
    for (const char* n : {"MenuSampleCutMark", "MenuSampleUseMark", "MenuInfoMark"})
        EXPECT_FALSE(h.frame->MenuItem(QString::fromLatin1(n))->isEnabled()) << n;
    EXPECT_FALSE(Cmd("BtnZoomMark")->isEnabled());
    EXPECT_TRUE(Cmd("BtnZoomIn")->isEnabled());
    EXPECT_FALSE(Cmd("BtnZoomOut")->isEnabled());   // the whole history fits
    EXPECT_TRUE(Cmd("BtnZoomEq1")->isEnabled());    // at less than a pixel per sample
    d->SetCursorA(100);
    d->SetCursorB(199);
    h.frame->SetupForSelection();
    for (const char* n : {"MenuSampleCutMark", "MenuSampleUseMark", "MenuInfoMark"})
        EXPECT_TRUE(h.frame->MenuItem(QString::fromLatin1(n))->isEnabled()) << n;
    EXPECT_TRUE(Cmd("BtnZoomMark")->isEnabled());
    EXPECT_TRUE(Cmd("MenuSampleCutMark")->isEnabled());
}

TEST(FrameChart, ZoomCommands)
{
    Harness h;
    TData* d = h.Show(fixture::Processed(History(0, {8}, 2000, Ramp), 1));
    const double fit = h.frame->Layout().PixelsPerSample;
    ASSERT_LT(fit, 1.0);
    h.frame->Zoom(1);                               // out in fit mode: still fit
    EXPECT_LT(d->ZoomPxPerSample(), 0);
    EXPECT_DOUBLE_EQ(h.frame->Layout().PixelsPerSample, fit);
    h.frame->Zoom(0);                               // in from the fit in effect
    EXPECT_NEAR(d->ZoomPxPerSample(), fit * std::sqrt(2.0), 1e-9);
    h.frame->Zoom(3);                               // one pixel per sample: the scroll bar shows
    EXPECT_EQ(d->ZoomPxPerSample(), 1.0);
    EXPECT_FALSE(h.frame->PanelScroll->isHidden());
    EXPECT_LT(h.frame->Layout().VisibleCount, 2000);
    d->SetZoomPxPerSample(2.0);
    h.frame->ComputeLayout();
    h.frame->Zoom(0);
    EXPECT_NEAR(d->ZoomPxPerSample(), 2.8284271247, 1e-9);
    h.frame->Zoom(1);
    EXPECT_NEAR(d->ZoomPxPerSample(), 2.0, 1e-9);
    // Between the cursors: the span fills the plot from the left cursor on.
    d->SetCursorA(100);
    d->SetCursorB(199);
    h.frame->SetupForSelection();
    const TChartLayout before = h.frame->Layout();
    h.frame->Zoom(5);
    EXPECT_NEAR(d->ZoomPxPerSample(), (before.PlotRight - before.PlotLeft + 1) / 100.0, 1e-9);
    EXPECT_EQ(h.frame->Layout().FirstSample, 100);
    // Undo goes back through the zooms the paints pushed.
    const double z = d->ZoomPxPerSample();
    h.frame->Zoom(7);
    EXPECT_LT(d->ZoomPxPerSample(), 0);
    h.frame->Zoom(2);
    EXPECT_NEAR(d->ZoomPxPerSample(), z, 1e-6);
    EXPECT_EQ(d->FirstShownSample(), 100);
    // A zoom above the largest is lowered and kept.
    d->SetZoomPxPerSample(100000);
    h.frame->ComputeLayout();
    EXPECT_LE(d->ZoomPxPerSample(), h.frame->Layout().MaxPixelsPerSample);
    EXPECT_GT(d->ZoomPxPerSample(), h.frame->Layout().MaxPixelsPerSample - 2);
    EXPECT_DOUBLE_EQ(h.frame->Layout().PixelsPerSample, d->ZoomPxPerSample());
}

TEST(FrameChart, TypedZoomIsKeptBetweenTheLimits)
{
    Harness h;
    TFormSetZoomVal dlg(nullptr, 1);
    dlg.SetMinimum(0.5);
    dlg.SetMaximum(40);
    dlg.SetValue(3);
    dlg.Edit->setText(QStringLiteral("100"));
    DialogDriver drv;
    drv.Click(QStringLiteral("OK"));
    drv.Inspect([](QWidget* w) {
        auto* z = qobject_cast<TFormSetZoomVal*>(w);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->Edit->text(), QStringLiteral("40"));   // still open, at the limit
    });
    drv.Click(QStringLiteral("OK"));
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(dlg.Value(), 40.0);
}

TEST(FrameChart, TypedZoomTextIsCleaned)
{
    const QString sep = QLocale().decimalPoint();
    struct Case { QString typed; QString shown; int caret, caretAfter; };
    const Case cases[] = {
        {QStringLiteral("1,5"), QStringLiteral("1") + sep + QStringLiteral("5"), 3, 3},
        {QStringLiteral("-5"), QStringLiteral("5"), 2, 1},            // a leading minus goes
        {QStringLiteral("2e-1"), QStringLiteral("2e-1"), 4, 4},       // a minus after "e" stays
        {QStringLiteral("1.2.3"), QStringLiteral("1") + sep + QStringLiteral("23"), 5, 4},
        {QStringLiteral("x7a-"), QStringLiteral("7"), 4, 1},
    };
    for (const Case& c : cases) {
        int caret = c.caret;
        EXPECT_EQ(TFormSetZoomVal::CleanZoomText(c.typed, &caret), c.shown) << c.typed.toStdString();
        EXPECT_EQ(caret, c.caretAfter) << c.typed.toStdString();
    }
    TFormSetZoomVal dlg(nullptr, 0);
    dlg.Edit->setText(QStringLiteral("2e-1"));
    EXPECT_TRUE(dlg.BtnOK->isEnabled());
    dlg.Edit->setText(QStringLiteral("."));
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
}

TEST(FrameChart, ReadoutsAtAndBetweenTheCursors)
{
    Harness h;
    // Type 0 with the equivalent level (code 8) and a maximum (code 2); 1 s records.
    const int16_t eq[6] = {800, 700, 900, -32768, 600, 700};
    auto unit = fixture::Processed(History(0, {8, 2}, 6, [&](int r, int p, int) -> int16_t {
        return p == 0 ? eq[r] : int16_t(500 + 10 * r);
    }), 1);
    unit->SetRecordUsed(2, false);   // the 90 dB record is skipped
    unit->SetDosemeterMode(255);
    unit->SetExposureTime(8.0 / 24.0);
    unit->SetCursorA(0);
    unit->SetCursorB(4);
    TData* d = h.Show(std::move(unit));
    ASSERT_EQ(h.frame->LeqParam(), 0);
    const auto& labels = h.frame->ReadoutLabels;
    ASSERT_EQ(labels.size(), size_t(3 * 2 + 4 * 3));
    const auto text = [](double db) { return FormatLevel(db) + QStringLiteral("dB"); };
    EXPECT_EQ(labels[0]->text(), text(80.0));
    EXPECT_EQ(labels[2]->text(), text(60.0));
    // The energy average of 80, 70 and 60 dB: the skipped record and the unset level
    // are not in it.
    const double leq = 10 * std::log10((1e8 + 1e7 + 1e6) / 3);
    EXPECT_EQ(labels[1]->text(), text(leq));
    EXPECT_NEAR(h.frame->LeqBetweenCursors(), leq, 1e-9);
    EXPECT_EQ(labels[4]->text(), text(54.0));        // the maximum of the used records
    // Exposure over the three set records of 1 s, and normalised to 8 hours for T = 8 h.
    EXPECT_EQ(labels[6 + 2]->text(), text(leq + 10 * std::log10(3.0)));
    EXPECT_EQ(labels[6 + 5]->text(), text(leq));
    int step = 0;
    const QString dose = FormatScaled(DoseOfSpan(leq, 3000), &step);
    EXPECT_EQ(labels[6 + 8]->text(), dose);
    EXPECT_FALSE(h.frame->ImageUnitDoseTp->isHidden());
    // An exposure time of 0: no exposure level for T and no dose.
    h.frame->ExposureTimeEdit->SetTime(0);
    EXPECT_EQ(d->ExposureTime(), 0.0);
    EXPECT_EQ(labels[6 + 5]->text(), FormatLevel(-3276.8) + QStringLiteral("dB"));
    EXPECT_EQ(labels[6 + 11]->text(), QStringLiteral("- - - "));
    EXPECT_TRUE(h.frame->ImageUnitDoseTe->isHidden());
    // A cursor on a skipped record: grey, and its record does not count.
    d->SetCursorA(2);
    h.frame->SetupForSelection();
    EXPECT_NE(labels[0]->palette().color(QPalette::WindowText), labels[2]->palette().color(QPalette::WindowText));
    // The right cursor before the left one: nothing between them.
    d->SetCursorA(4);
    d->SetCursorB(1);
    h.frame->UpdateReadouts();
    EXPECT_EQ(labels[1]->text(), FormatLevel(-3276.8) + QStringLiteral("dB"));
}

TEST(FrameChart, SoundEventSpanIsDrawnFromItsStateAtEveryPaint)
{
    Harness h(1, QSize(640, 480));
    auto unit = fixture::Processed(History(0, {8}, 100, Ramp), 1);
    unit->AddSoundEvent(QStringLiteral("/tmp/rec.wav"), 1000, 0, 20000, 0, 10000);
    h.Show(std::move(unit));
    const QImage plain = h.Picture().copy();
    h.frame->ShowSoundEvent(h.frame.get(), true, 20000, 10000);
    const QImage lit = h.Picture().copy();
    EXPECT_NE(lit, plain);
    // A paint while the span is shown keeps it, and hiding it leaves no band behind.
    h.frame->RedrawChart();
    EXPECT_EQ(h.Picture(), lit);
    h.frame->ShowPlayPosition(false, 5000);
    EXPECT_NE(h.Picture(), lit);
    h.frame->ShowSoundEvent(h.frame.get(), false, 20000, 10000);
    EXPECT_EQ(h.Picture(), plain);
    EXPECT_EQ(h.frame->ShownEvent(), 0);
}

TEST(FrameChart, OverlaysComeAndGoWithoutRepainting)
{
    Harness h(1, QSize(640, 480));
    auto unit = fixture::Processed(History(0, {8}, 100, Ramp), 1);
    unit->SetTimeChartLimit(550);
    TData* d = h.Show(std::move(unit));
    const QImage withLimit = h.Picture().copy();
    // Moving the cursor draws only its line; moving it away restores the picture.
    h.frame->CursorBar->SetLeftIndex(30);
    EXPECT_EQ(d->CursorA(), 30);
    EXPECT_NE(h.Picture(), withLimit);
    h.frame->CursorBar->SetLeftIndex(-1);
    EXPECT_EQ(d->CursorA(), -1);
    EXPECT_EQ(h.Picture(), withLimit);
    // A limit below the viewing range draws no line and empties the edit.
    d->SetTimeChartLimit(int16_t(d->ShowRangeLow() * 10 - 10));
    h.frame->SyncDbBar();
    EXPECT_TRUE(h.frame->EditdB->text().isEmpty());
    EXPECT_EQ(h.frame->TBVert->value(), h.frame->TBVert->maximum());
    EXPECT_EQ(h.frame->LimitOverlay.Picture, nullptr);
}

TEST(FrameChart, CaptionsInBothLanguages)
{
    for (int lang : {0, 1}) {
        Harness h(lang);
        const bool en = lang == 1;
        EXPECT_EQ(h.frame->LChartType->text(), en ? QStringLiteral("Chart type: ") : QStringLiteral("Typ wykresu: "));
        EXPECT_EQ(h.frame->RBBand->text(), en ? QStringLiteral("spectrum") : QStringLiteral("widmo"));
        EXPECT_EQ(h.frame->BtnMaximized->toolTip(), en ? QStringLiteral("Maximize") : QStringLiteral("Maksymalizuj"));
        EXPECT_EQ(h.frame->MenuItem(QStringLiteral("MChartToClp"))->text(),
                  en ? QStringLiteral("Copy chart") : QStringLiteral("Kopiuj wykres"));
        h.Show(fixture::Input(fixture::Hist(0, {8}, 5), 1));
        EXPECT_EQ(h.frame->PanelTop->text(), en ? QStringLiteral(" Time history") : QStringLiteral(" Przebieg czasowy"));
    }
}
