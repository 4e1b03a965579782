// The statistics view: what it shows for a selection, its lists and the choices and
// cursors it keeps in the data unit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "DataFixtures.h"
#include "DualTrackBar.h"
#include "GoldenImage.h"
#include "StatsFixtures.h"
#include "ZiruvavFrameStat.h"
#include "ZiruvavLevels.h"
#include "ZiruvavStatChart.h"

using namespace ziruvav;

namespace {

// A measurement object with one unit in the group of its kind, selected; the view in a
// fixed-size window.
struct View {
    TMemoryViewer viewer;
    statfix::Locale locale{QLocale::Polish};
    TTreeNode* object = nullptr;
    TData* unit = nullptr;
    TTreeNode* node = nullptr;
    TFrameStat* frame = nullptr;

    explicit View(int language = 0)
    {
        viewer.Language = language;
        SetViewerServices(&viewer);
        for (const char* f : {"MS Sans Serif", "Small Fonts", "Symbol"})
            QFont::insertSubstitution(QLatin1String(f), QStringLiteral("DejaVu Sans"));
        object = viewer.NewObject(QStringLiteral("/tmp/stats.zel"));
        frame = new TFrameStat(nullptr, language);
        frame->resize(1100, 460);
        frame->show();
    }
    ~View()
    {
        delete frame;
        SetViewerServices(nullptr);
    }

    TData* Add(std::unique_ptr<TData> u, int category = 0, bool select = true)
    {
        TData* raw = u.get();
        TTreeNode* n = viewer.AddDataNode(viewer.GroupNode(object, category, raw->BlockKind()), "U", u.release());
        if (select) {
            viewer.Selected = n;
            unit = raw;
            node = n;
        }
        return raw;
    }
    // A ZEL-20 history of two parameters: parameter 0 rises from 40 dB, parameter 1
    // stays at 70 dB.
    TData* AddHistory(int category = 0, bool select = true)
    {
        std::vector<int16_t> levels;
        for (int r = 0; r < 200; ++r) {
            levels.push_back(int16_t(400 + r));
            levels.push_back(700);
        }
        const QByteArray block = statfix::History(0, 2, levels);
        return Add(category ? fixture::Processed(block, KindHistory) : fixture::Input(block, KindHistory), category,
                   select);
    }
    void Refresh(uint8_t bytes = 1)
    {
        viewer.StatsRefresh = bytes;
        frame->RefreshView();
        viewer.StatsRefresh = 0;
    }
    void Type(QLineEdit* edit, const QString& text)
    {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(edit, &in);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QStringList Entries(QComboBox* box) const
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
};

} // namespace

TEST(FrameStat, ShowsOnlyHistories)
{
    View v;
    v.Refresh();
    EXPECT_TRUE(v.frame->LabelShowing()->isVisibleTo(v.frame));
    EXPECT_EQ(v.frame->LabelShowing()->text(), "nie wybrano obiektu pomiarowego");
    EXPECT_TRUE(v.frame->PBottom()->isHidden());
    // A measurement.
    v.Add(fixture::Input(fixture::Meas(0), KindMeasurement));
    v.Refresh();
    EXPECT_EQ(v.frame->Data(), nullptr);
    EXPECT_TRUE(v.frame->LabelShowing()->text().startsWith("brak danych do prezentacji"));
    EXPECT_TRUE(v.frame->PStatAccum()->isHidden());
    // A node above the units.
    v.viewer.Selected = v.viewer.GroupNode(v.object, 0, 1);
    v.Refresh();
    EXPECT_EQ(v.frame->Data(), nullptr);
    EXPECT_TRUE(v.frame->LabelShowing()->isVisibleTo(v.frame));
    // A history.
    v.AddHistory();
    v.Refresh();
    EXPECT_EQ(v.frame->Data(), v.unit);
    EXPECT_FALSE(v.frame->LabelShowing()->isVisibleTo(v.frame));
    EXPECT_FALSE(v.frame->PStatAccum()->isHidden());
    EXPECT_FALSE(v.frame->PStatLevel()->isHidden());
    EXPECT_FALSE(v.frame->PBottom()->isHidden());
}

TEST(FrameStat, ComputesTheChosenParameter)
{
    View v;
    v.AddHistory();
    v.Refresh();
    TFormStatChart* accum = v.frame->AccumChart();
    TFormStatChart* level = v.frame->LevelChart();
    EXPECT_EQ(v.Entries(v.frame->CBParam()),
              QStringList({"L" + v.unit->ParameterName(1), "L" + v.unit->ParameterName(2)}));
    EXPECT_TRUE(v.frame->CBBand()->isHidden());
    // Viewing range 10..100 dB of a ZEL-20 history; measuring range 15..95 dB.
    EXPECT_EQ(accum->LowDb, 10);
    EXPECT_EQ(accum->HighDb, 100);
    EXPECT_EQ(accum->Curve.size(), 901u);
    EXPECT_EQ(level->Curve.size(), 91u);
    EXPECT_EQ(level->Counts.size(), 901u);
    EXPECT_EQ(accum->MeasureLowDb, 15);
    EXPECT_EQ(accum->MeasureHighDb, 95);
    EXPECT_EQ(accum->CountedSamples, 200u);
    EXPECT_EQ(level->DualTrack()->Count(), 91);
    // Levels 40.0 .. 59.9 dB: L50 at 50 dB, the histogram 5 % in each bin.
    ASSERT_EQ(accum->Percentiles.size(), 7u);
    EXPECT_EQ(PercentileValueText(accum->Percentiles[3], 10, 100, 901), "50,0dB");
    EXPECT_EQ(level->Curve[45 - 10], 50);
    EXPECT_EQ(accum->Title, v.frame->CBParam()->itemText(0));
    // The second parameter: every sample at 70 dB.
    v.frame->CBParam()->setCurrentIndex(1);
    EXPECT_EQ(v.unit->ChartParameter(), 1);
    EXPECT_EQ(v.viewer.ChartRefresh & 2, 2);
    EXPECT_EQ(level->Curve[70 - 10], 1000);
    EXPECT_EQ(accum->Title, v.frame->CBParam()->itemText(1));
}

TEST(FrameStat, SpectrumListsTheBandsInUse)
{
    View v(1);
    std::vector<int16_t> levels(9 * 3, 500);
    for (int r = 0; r < 3; ++r)
        levels[size_t(r) * 9 + 4] = int16_t(600 + 10 * r);   // band 4: 60, 61, 62 dB
    std::unique_ptr<TData> u = fixture::Processed(statfix::History(1, 1, levels), KindHistory);
    u->SetBandUsed(1, false);
    u->SetBandUsed(3, false);
    u->SetChartBand(3);   // a band no longer in use
    v.Add(std::move(u), 1);
    v.Refresh();
    TStatComboBox* box = v.frame->CBBand();
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(v.Entries(box), QStringList({BandName(9, 0, 1), BandName(9, 2, 1), BandName(9, 4, 1), BandName(9, 5, 1),
                                           BandName(9, 6, 1), BandName(9, 7, 1), BandName(9, 8, 1), "Total"}));
    // The band out of use gives way to the band in use before it.
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(v.unit->ChartBand(), 2);
    // The third entry is the third band in use: stored band 4.
    box->setCurrentIndex(2);
    EXPECT_EQ(v.frame->StoredBand(), 4);
    EXPECT_EQ(v.unit->ChartBand(), 4);
    TFormStatChart* level = v.frame->LevelChart();
    EXPECT_EQ(level->Curve[61 - level->LowDb], 333);
    EXPECT_EQ(level->Title, v.frame->CBParam()->itemText(0) + "\t" + BandName(9, 4, 1));
    // The Total: seven bands at 50 dB and band 4.
    box->setCurrentIndex(box->count() - 1);
    EXPECT_EQ(v.unit->ChartBand(), 255);
    EXPECT_EQ(v.frame->StoredBand(), -1);
    EXPECT_EQ(level->Title, v.frame->CBParam()->itemText(0));
    EXPECT_EQ(level->CountedSamples, 3u);
}

TEST(FrameStat, TakesTheChartsChoiceWithoutRebuilding)
{
    View v;
    v.AddHistory();
    v.Refresh();
    QComboBox* params = v.frame->CBParam();
    ASSERT_EQ(params->currentIndex(), 0);
    // The chart chose the second parameter.
    v.unit->SetChartParameter(1);
    params->setItemText(1, "marked");   // a rebuilt list would lose the mark
    v.Refresh(2);
    EXPECT_EQ(params->currentIndex(), 1);
    EXPECT_EQ(params->itemText(1), "marked");
    EXPECT_EQ(v.frame->LevelChart()->Curve[70 - 10], 1000);
    EXPECT_EQ(v.viewer.ChartRefresh & 2, 0);   // nothing told back to the chart
}

TEST(FrameStat, CursorsLiveInTheUnit)
{
    View v;
    TData* first = v.AddHistory(0, false);
    TData* second = v.AddHistory();
    (void)first;
    v.Refresh();
    TFormStatChart* accum = v.frame->AccumChart();
    TFormStatChart* level = v.frame->LevelChart();
    v.Type(accum->EditdB1(), "45");
    // No cursor is stored as a negative level (-1 dB x 10 from the pane).
    EXPECT_EQ(second->StatisticsState(), (TStatisticsState{0, {450, -10, -10}}));
    level->DualTrack()->SetLeftIndex(40);
    level->DualTrack()->SetRightIndex(50);
    EXPECT_EQ(second->StatisticsState(), (TStatisticsState{0, {450, 500, 600}}));
    // Another unit shows its own cursors, coming back shows these again.
    TStatisticsState own{1, {500, 420, -1}};
    first->SetStatisticsState(own);
    v.viewer.Selected = v.viewer.ChildNode(v.viewer.GroupNode(v.object, 0, 1), 0);
    v.Refresh();
    ASSERT_EQ(v.frame->Data(), first);
    EXPECT_EQ(accum->CursorMode(), 1);
    EXPECT_EQ(accum->PercentCursor, 500);
    EXPECT_DOUBLE_EQ(level->Cursor1Db, 42.0);
    EXPECT_EQ(level->Cursor2Index, -1);
    EXPECT_EQ(first->StatisticsState(), (TStatisticsState{1, {500, 420, -10}}));
    // Global cursors: the same cursors for every unit, nothing written.
    v.frame->ChBGlobalMark()->click();
    EXPECT_TRUE(v.viewer.Command("MenuStatGlobalMark")->isChecked());
    v.viewer.Selected = v.node;
    v.Refresh();
    EXPECT_EQ(accum->PercentCursor, 500);
    EXPECT_DOUBLE_EQ(level->Cursor1Db, 42.0);
    level->DualTrack()->SetRightIndex(60);
    EXPECT_EQ(second->StatisticsState(), (TStatisticsState{0, {450, 500, 600}}));
    // Switched off: the unit's own cursors come back.
    v.frame->ChBGlobalMark()->click();
    EXPECT_EQ(accum->CursorMode(), 0);
    EXPECT_DOUBLE_EQ(accum->Cursor1Db, 45.0);
    EXPECT_DOUBLE_EQ(level->Cursor2Db, 60.0);
}

TEST(FrameStat, CheckBoxesShowThePanes)
{
    View v(1);
    v.AddHistory();
    v.Refresh();
    v.frame->ChBStatAccum()->click();
    EXPECT_TRUE(v.frame->PStatAccum()->isHidden());
    EXPECT_FALSE(v.viewer.Command("MenuStatAccum")->isChecked());
    EXPECT_EQ(v.frame->PStatLevel()->geometry().width(), v.frame->width());
    // The close button of a pane clears its box.
    v.frame->LevelChart()->BtnClose()->click();
    EXPECT_FALSE(v.frame->ChBStatLevel()->isChecked());
    EXPECT_TRUE(v.frame->PStatLevel()->isHidden());
    EXPECT_TRUE(v.frame->LabelShowing()->isVisibleTo(v.frame));
    EXPECT_EQ(v.frame->LabelShowing()->text(), "nothing to presentation");
    v.frame->ChBStatAccum()->click();
    EXPECT_FALSE(v.frame->LabelShowing()->isVisibleTo(v.frame));
    EXPECT_TRUE(v.viewer.Command("MenuStatAccum")->isChecked());
}

TEST(FrameStat, ProcessedHistoryReadsItsUsedRecords)
{
    View v;
    TData* u = v.AddHistory(1);
    for (int r = 0; r < 100; ++r)
        u->SetRecordUsed(r, false);
    u->SetShowSkipped(0);
    v.Refresh();
    EXPECT_EQ(v.frame->ShownBlock().recordCount, 100);
    EXPECT_EQ(v.frame->ShownBlock().data, reinterpret_cast<const uint8_t*>(u->UsedBlock().constData()));
    EXPECT_EQ(v.frame->AccumChart()->CountedSamples, 100u);
    // Shown with the skipped samples: the whole block, the skipped ones still not counted.
    u->SetShowSkipped(255);
    v.Refresh();
    EXPECT_EQ(v.frame->ShownBlock().recordCount, 200);
    EXPECT_EQ(v.frame->AccumChart()->CountedSamples, 100u);
}

TEST(FrameStat, ReferencePicture)
{
    View v(1);
    v.AddHistory();
    v.Refresh();
    EXPECT_EQ(statfix::MatchGolden(v.frame, "view.png"), "");
}
