// The chart tab of the main window shows the chart of the selected unit and takes the
// zoom commands.
#include <gtest/gtest.h>

#include <QAction>

#include "AlignPanel.h"
#include "QUBTabSet.h"
#include "ZiruvavFixture.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavViews.h"

using namespace ziruvav;
using namespace zeltest;

TEST(ChartTab, ShowsTheSelectedHistoryAndZooms)
{
    auto w = StartWindow();
    w->resize(900, 700);
    TTreeNode* object = w->NewObject();
    auto unit = fixture::Input(fixture::Hist(0, {8, 2}, 500), 1);
    TData* data = unit.get();
    const QString caption = unit->DisplayName();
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
    EXPECT_FALSE(w->Command("BtnZoomOut")->isEnabled());
    w->Command("BtnZoomIn")->trigger();
    EXPECT_GT(data->ZoomPxPerSample(), chart->Layout().FitPixelsPerSample);
    EXPECT_TRUE(w->Command("BtnZoomOut")->isEnabled());
    EXPECT_TRUE(w->Command("MenuZoomAll")->isEnabled());
    w->Command("MenuZoomAll")->trigger();
    EXPECT_LT(data->ZoomPxPerSample(), 0);
    // Another tab: the chart's zoom commands are off.
    w->Command("MenuShowHeader")->trigger();
    EXPECT_FALSE(w->Command("BtnZoomIn")->isEnabled());
    // A measurement without bands is not charted.
    TTreeNode* meas = AddUnit(*w, object);
    w->SelectNode(meas);
    w->Command("MenuShowChart")->trigger();
    EXPECT_EQ(chart->Data(), nullptr);
    EXPECT_TRUE(chart->PanelClient->isHidden());
}
