// The chart tab of the main window shows the chart of the selected unit and takes the
// zoom, mode, dialog and view commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "AlignPanel.h"
#include "DialogDriver.h"
#include "QUB1.h"
#include "QUBTabSet.h"
#include "ZiruvavFixture.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavSetMark.h"
#include "ZiruvavSetShowRange.h"
#include "ZiruvavValToCut.h"
#include "ZiruvavViews.h"

using namespace ziruvav;
using namespace zeltest;

TEST(ChartTab, ShowsTheSelectedHistoryAndZooms)
{
    auto w = StartWindow();
    w->resize(900, 700);
    TTreeNode* object = w->NewObject();
    auto unit = fixture::Input(fixture::Hist(0, {8, 2}, 500), 1);
    // The bare pointer is taken while the fixture still owns the unit, because the checks below
    // need it after release has emptied unit.
    TData* data = unit.get();
    // Read beforehand: inside the AddDataNode call, release could be evaluated first and leave
    // unit null.
    const QString caption = unit->DisplayName();
    // Child 0 of an object is its input data and child 1 of that holds the histories, so the unit
    // lands where a history belongs.
    TTreeNode* node = w->AddDataNode(w->ChildNode(w->ChildNode(object, 0), 1), caption, unit.release());
    w->SelectNode(node);
    w->Command("MenuShowChart")->trigger();
    auto* chart = qobject_cast<TFrameChart*>(w->Views().Frame(TabChart));
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->Data(), data);
    EXPECT_EQ(chart->ChartKind(), 1);
    EXPECT_FALSE(chart->PanelClient->isHidden());
    EXPECT_TRUE(w->Command("BtnZoomIn")->isEnabled());
    // The chart opens fitted to its width, so there is nothing to zoom out of until the first zoom
    // in.
    EXPECT_FALSE(w->Command("BtnZoomOut")->isEnabled());
    w->Command("BtnZoomIn")->trigger();
    // Zooming in stores a scale in the unit itself, larger than the one at which the whole history
    // fits.
    EXPECT_GT(data->ZoomPxPerSample(), chart->Layout().FitPixelsPerSample);
    EXPECT_TRUE(w->Command("BtnZoomOut")->isEnabled());
    EXPECT_TRUE(w->Command("MenuZoomAll")->isEnabled());
    w->Command("MenuZoomAll")->trigger();
    // A negative scale stands for "fit everything", so zooming to all goes back to that mark
    // instead of storing the fitted scale.
    EXPECT_LT(data->ZoomPxPerSample(), 0);
    // Another tab: the chart's zoom commands are off.
    w->Command("MenuShowHeader")->trigger();
    EXPECT_FALSE(w->Command("BtnZoomIn")->isEnabled());
    // A measurement without bands is not charted.
    TTreeNode* meas = AddUnit(*w, object);
    w->SelectNode(meas);
    w->Command("MenuShowChart")->trigger();
    // The frame stays the same object, but it lets go of the earlier unit and hides its drawing
    // panel, so no old chart is left on screen.
    EXPECT_EQ(chart->Data(), nullptr);
    EXPECT_TRUE(chart->PanelClient->isHidden());
}

TEST(ChartTab, ModesDialogsAndChartOnlyFromTheMainWindow)
{
    auto w = StartWindow();
    w->resize(900, 700);
    TTreeNode* object = w->NewObject();
    auto unit = fixture::Processed(fixture::Hist(0, {8}, 200), 1);
    TData* data = unit.get();
    const QString caption = unit->DisplayName();
    // Child 1 of the object is the processed data, unlike the test above, which uses the input
    // data.
    TTreeNode* node = w->AddDataNode(w->ChildNode(w->ChildNode(object, 1), 1), caption, unit.release());
    w->SelectNode(node);
    w->Command("MenuShowChart")->trigger();
    auto* chart = w->Views().ChartFrame();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->Data(), data);
    // The set-cursors button enters its mode; the skip/use-area button ends it and
    // enters its own, its menu items ticked alike.
    ASSERT_TRUE(w->Command("BtnSetMark")->isEnabled());
    // The two mouse modes exclude each other. Entering one has to end the other and release its
    // button, and the main window's button, its menu item and the chart's own menu item must agree
    // after each change.
    w->Command("BtnSetMark")->trigger();
    EXPECT_TRUE(chart->SetCursorsMode.Active);
    w->Command("BtnSetCut")->trigger();
    EXPECT_FALSE(chart->SetCursorsMode.Active);
    EXPECT_FALSE(w->Command("BtnSetMark")->isChecked());
    EXPECT_TRUE(chart->SkipUseAreaMode.Active);
    EXPECT_TRUE(w->Command("MenuSetCutUse")->isChecked());
    EXPECT_TRUE(chart->MenuItem("MenuSetCutUse")->isChecked());
    // The chart's own menu item flips the button back up.
    chart->MenuItem("MenuSetCutUse")->trigger();
    EXPECT_FALSE(chart->SkipUseAreaMode.Active);
    EXPECT_FALSE(w->Command("BtnSetCut")->isChecked());
    EXPECT_FALSE(w->Command("MenuSetCutUse")->isChecked());
    // Chart-only.
    w->Command("MenuChartChartOnly")->trigger();
    EXPECT_TRUE(chart->PanelBottom->isHidden());
    w->Command("MenuChartChartOnly")->trigger();
    EXPECT_FALSE(chart->PanelBottom->isHidden());
    // The viewing range: after OK the chart shows the new range.
    {
        // The steps are given to the driver before the command is triggered, because the dialog is
        // answered while trigger is still running. The block ends this driver before the next
        // dialog gets its own.
        DialogDriver drv;
        drv.Do([](QWidget* d) {
               auto* r = qobject_cast<TFormSetShowRange*>(d);
               // Inside the lambda a failed ASSERT leaves only the lambda, not the test; the steps
               // queued after it are separate.
               ASSERT_NE(r, nullptr);
               r->MinEdit->SetValue(20);
               r->MaxEdit->SetValue(110);
           })
            .Click("OK");
        w->Command("MenuSetShowRange")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(data->ShowRangeLow(), 20);
    EXPECT_EQ(data->ShowRangeHigh(), 110);
    // Checked besides the unit's own range, because the chart has to work out its layout again
    // from the new values.
    EXPECT_EQ(chart->Layout().ShowHigh, 110);
    // The set-cursors dialog moves the chart's cursors and closes with the main window.
    {
        DialogDriver drv;
        drv.Do([&](QWidget* d) {
            auto* m = qobject_cast<TFormSetMark*>(d);
            ASSERT_NE(m, nullptr);
            // The dialog counts records from 1 and the unit from 0, so 5 here becomes cursor 4 in
            // the check at the end.
            m->LeftNumberEdit->SetValue(5);
            // No OK is clicked: the signal alone has to close the dialog. The cursor keeps its new
            // place, since the edit moved it before the closing.
            emit ViewerEvents().MainClosing();
        });
        w->Command("MenuSetMark")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(data->CursorA(), 4);
}

TEST(ChartTab, TheSpaceKeySwitchesTheBandOfTheGrid)
{
    auto w = StartWindow();
    w->resize(900, 700);
    TTreeNode* object = w->NewObject();
    auto unit = fixture::Processed(fixture::Meas(1), 0);
    TData* data = unit.get();
    const QString caption = unit->DisplayName();
    TTreeNode* node = w->AddDataNode(w->ChildNode(w->ChildNode(object, 1), 0), caption, unit.release());
    w->SelectNode(node);
    w->Command("MenuShowChart")->trigger();
    auto* chart = w->Views().ChartFrame();
    ASSERT_EQ(chart->ChartKind(), 3);
    // The key acts on the current cell, so it is chosen first. Column 3 answers to band 2 of the
    // unit.
    chart->SGBand->setCurrentCell(1, 3);
    chart->SGBand->setFocus();
    QTest::keyClick(chart->SGBand, Qt::Key_Space);
    EXPECT_FALSE(data->BandUsed(2));
}

TEST(ChartTab, TheThresholdDialogAsksTheValueOfTheSkipRules)
{
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    // Levels 50.0 .. 59.9 dB over every hundred records.
    auto unit = fixture::Processed(fixture::Hist(0, {8}, 200), 1);
    TData* data = unit.get();
    const QString caption = unit->DisplayName();
    TTreeNode* node = w->AddDataNode(w->ChildNode(w->ChildNode(object, 1), 1), caption, unit.release());
    w->SelectNode(node);
    // Counts the unused records afresh at each call, so one helper serves both before and after
    // the rules are applied.
    auto skipped = [data] {
        int n = 0;
        for (int r = 0; r < data->RecordCount(); ++r)
            n += data->IsRecordUsed(r) ? 0 : 1;
        return n;
    };
    // Cancel applies nothing.
    {
        DialogDriver drv;
        drv.Inspect([](QWidget* d) { EXPECT_NE(qobject_cast<TFormValToCut*>(d), nullptr); }).Key(Qt::Key_Escape);
        w->Command("MenuSampleCutUnderVal")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(skipped(), 0);
    // Above 55.04 dB: taken as 55.0, so the records from 55.1 dB up are skipped.
    {
        DialogDriver drv;
        drv.Do([data](QWidget* d) {
               auto* v = qobject_cast<TFormValToCut*>(d);
               ASSERT_NE(v, nullptr);
               // For the "over" rule the dialog starts from the upper end of the unit's range.
               EXPECT_DOUBLE_EQ(v->Value, data->RangeHigh());
               v->EditdB->setFocus();
               v->EditdB->setText(QStringLiteral("55.04"));
           })
            .Key(Qt::Key_Return)
            .Key(Qt::Key_Return);   // the report of the skipped samples
        w->Command("MenuSampleCutOverVal")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    // Levels rise by 0.1 dB per record, so each hundred has 49 levels from 55.1 to 59.9, and 200
    // records give 2 x 49 = 98.
    EXPECT_EQ(skipped(), 98);
    // Record 50 holds exactly 55.0 dB and stays: a level equal to the threshold is not above it.
    // Record 51, at 55.1, is the first one skipped.
    EXPECT_TRUE(data->IsRecordUsed(50));
    EXPECT_FALSE(data->IsRecordUsed(51));
}

TEST(ChartTab, TheChartTypeItemsSetTheKindTheChartAllows)
{
    auto w = StartWindow();
    w->resize(900, 700);
    TTreeNode* object = w->NewObject();
    TTreeNode* levels = AddData(*w, object, 0, fixture::Hist(0, {1}, 50), 1, "H 1");
    TTreeNode* bands = AddData(*w, object, 0, fixture::Hist(1, {1}, 50), 1, "H 2");
    // The three marks in the order 2D, 3D, band. Comparing them together also catches a second
    // item left ticked.
    auto checks = [&] {
        return std::vector<bool>{w->Command("MenuChart2D")->isChecked(), w->Command("MenuChart3D")->isChecked(),
                                 w->Command("MenuChartBand")->isChecked()};
    };
    w->SelectNode(bands);
    w->Command("MenuShowChart")->trigger();
    auto* chart = qobject_cast<TFrameChart*>(w->Views().Frame(TabChart));
    ASSERT_NE(chart, nullptr);
    // Picking a type has to change the chart's kind, 1 for 2D and 3 for the band view, and move
    // the single mark along with it.
    w->MenuChartTypeClick("MenuChartBand");
    EXPECT_EQ(chart->ChartKind(), 3);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    w->MenuChartTypeClick("MenuChart2D");
    EXPECT_EQ(chart->ChartKind(), 1);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    // A disabled kind is not taken: the mark stays where it was.
    ASSERT_FALSE(chart->RB3D->isEnabled());
    w->MenuChartTypeClick("MenuChart3D");
    EXPECT_EQ(chart->ChartKind(), 1);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    // A history without bands has no spectrum.
    w->SelectNode(levels);
    // The kind is 2D when the selection changes, so the refused band request must leave both the
    // kind and the mark on 2D.
    ASSERT_FALSE(chart->RBBand->isEnabled());
    w->MenuChartTypeClick("MenuChartBand");
    EXPECT_EQ(chart->ChartKind(), 1);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
}
