// The main window's commands that reach the chart: the set-cursors and skip/use-area
// modes, the set-cursors dialog, the viewing range, chart-only and the copy of the view.
#include "ZiruvavMain.h"

#include <QAction>
#include <QDialog>
#include <QSignalBlocker>

#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavSetMark.h"
#include "ZiruvavSetShowRange.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// A chart mode may be entered while the chart tab shows a time history or the 3D kind.
bool ChartModeAllowed(TMainZiruvav& w, TFrameChart* chart)
{
    // A null chart fails the test first, so callers may pass the result of ChartFrame() unchecked.
    return chart && w.CurrentViewTab() == TabChart && (chart->ChartKind() == 1 || chart->ChartKind() == 2);
}

} // namespace

// The running mode is cancelled first, so a new one starts from a clean state. If the chart cannot
// take the mode, the button is released again and does not stay down with nothing behind it.
void TMainZiruvav::BtnSetMarkClick()
{
    views_->CancelChartModes();
    TFrameChart* chart = views_->ChartFrame();
    if (Command(QStringLiteral("BtnSetMark"))->isChecked() && ChartModeAllowed(*this, chart))
        chart->StartSetCursors();
    else
        Command(QStringLiteral("BtnSetMark"))->setChecked(false);
}

// Flips the button by hand with its signals blocked, then calls the change handler directly, so
// the flip does not also reach it through a signal.
void TMainZiruvav::BtnSetCutClick()
{
    QAction* button = Command(QStringLiteral("BtnSetCut"));
    {
        const QSignalBlocker b(button);
        button->setChecked(!button->isChecked());
    }
    SkipUseAreaButtonChanged();
}

void TMainZiruvav::SkipUseAreaButtonChanged()
{
    QAction* button = Command(QStringLiteral("BtnSetCut"));
    // The state is read before CancelChartModes, because ending the modes releases the button and
    // the user's choice would be lost.
    const bool down = button->isChecked();
    views_->CancelChartModes();
    // Ending the modes released the button; it stays as the user set it.
    {
        const QSignalBlocker b(button);
        button->setChecked(down);
    }
    // The main menu item and the chart's own context item mirror the button, so all three change
    // together here and in the fallback below.
    QAction* item = Command(QStringLiteral("MenuSetCutUse"));
    item->setCheckable(true);
    item->setChecked(down);
    TFrameChart* chart = views_->ChartFrame();
    if (chart)
        chart->MenuItem(QStringLiteral("MenuSetCutUse"))->setChecked(down);
    // Besides a suitable chart the mode needs a history in it. Otherwise a pressed button is
    // released together with both menu items, and no area mode starts.
    if (down && ChartModeAllowed(*this, chart) && chart->Data() && chart->Data()->IsHistory())
        chart->StartSkipUseArea();
    else if (down) {
        const QSignalBlocker b(button);
        button->setChecked(false);
        item->setChecked(false);
        if (chart)
            chart->MenuItem(QStringLiteral("MenuSetCutUse"))->setChecked(false);
    }
}

void TMainZiruvav::MenuSetMarkClick()
{
    views_->CancelChartModes();
    TFormSetMark dialog(this, uint8_t(language_), views_->ChartFrame());
    dialog.exec();
}

void TMainZiruvav::MenuSetShowRangeClick()
{
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    if (!unit || !(unit->IsHistory() || IsBandType(unit->BlockType())))
        return;
    if (unit->Locked()) {
        ShowDataLockedNotice(unit);
        return;
    }
    TFormSetShowRange dialog(this, uint8_t(language_), unit);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An empty or reversed range, such as 40 to 40, is dropped, and so is an unchanged one, so
    // neither marks the object modified nor redraws anything.
    const int16_t low = dialog.RangeMin, high = dialog.RangeMax;
    if (low >= high || (low == unit->ShowRangeLow() && high == unit->ShowRangeHigh()))
        return;
    unit->SetShowRange(low, high);
    if (unit->IsProcessed())
        SetObjectModified(node, true);
    // The visible chart or statistics view is updated at once; for a hidden one only its refresh
    // flag is set.
    TFrameChart* chart = views_->ChartFrame();
    if (chart && CurrentViewTab() == TabChart)
        chart->ApplyShowRange();
    else
        ChartRefresh = 1;
    if (CurrentViewTab() == TabStatistics)
        views_->RebuildStatistics(node, unit);
    else
        StatsRefresh = 1;
}

void TMainZiruvav::MenuCopyView1Click() { views_->CopyView(CurrentViewTab()); }

void TMainZiruvav::MenuChartChartOnlyClick()
{
    if (TFrameChart* chart = views_->ChartFrame())
        chart->ToggleChartOnly();
}

} // namespace ziruvav
