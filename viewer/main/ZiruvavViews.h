#pragma once
// The five view frames of the main window (header, comment, table, chart, statistics)
// and the one place where each is created, refreshed, shown and freed.
//
// Until a view of its own exists, a tab shows an empty frame (TEmptyView) that says
// there is nothing to present. A view plugs in here: its frame is created in Create()
// with the main window as owner and the language index (hidden), and its calls go into
// the functions below (RefreshHeader, RebuildTable, TableShowSelection, SetupChart,
// ...), each the single caller of that frame's own operation.
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <array>

#include "ZiruvavPrint.h"

namespace ziruvav {

class TData;
class TFrameChart;
class TFrameTable;
class TTreeNode;

// A frame without its view: only the presentation notice.
class TEmptyView : public QFrame {
public:
    TEmptyView(QWidget* owner, int language, const QString& name);
    // Shows the notice for the selection.
    void ShowSelection(TTreeNode* node, TData* unit);
    QLabel* Notice() const { return notice_; }

private:
    QLabel* notice_ = nullptr;
};

// What the command state reads of the chart view: its kind (1 time history, 2 three-
// dimensional, 3 spectrum; 0 while there is no chart), whether it has laid out its
// drawing (only then are the zoom figures valid), and its zoom, largest zoom and fit
// zoom in pixels per sample.
struct TChartViewState {
    int Kind = 0;
    bool LaidOut = false;
    double Zoom = 0;
    double MaxZoom = 0;
    double FitZoom = 0;
};

class TViewFrames {
public:
    // Creates the five frames, hidden, in the order header, comment, table, chart,
    // statistics.
    void Create(QWidget* owner, int language);
    // The frame of a tab (none before Create or for another index).
    QWidget* Frame(int tab) const;
    bool Exists(int tab) const { return Frame(tab) != nullptr; }
    // The chart frame (none before Create).
    TFrameChart* ChartFrame() const;
    // The copy-view command on a tab: the header's copy, the chart's copy to the
    // clipboard, the last item of the first statistics pane's menu; nothing elsewhere.
    void CopyView(int tab);

    // What the main window asks of the frames.
    void RefreshHeader(TTreeNode* node, TData* unit);
    void RefreshComment(TTreeNode* node, TData* unit);
    // The table: rebuilt for the selection (stale), or told the selection (CanShowData).
    void RebuildTable(TTreeNode* node, TData* unit);
    void TableShowSelection(TTreeNode* node, TData* unit);
    // Hides the table's cell editor (every tab change).
    void HideTableEditor();
    // The table view, and what the chart and the commands ask of it: its current sample
    // and a move to a sample (stored record indexes), the table-file dialog.
    TFrameTable* Table() const;
    int TableCurrentSample() const;
    void TableGoToSample(int sample);
    void TableReadWriteFileData();
    // The table re-reads the unit after its samples' use or the show-skipped switch
    // changed: after rules it resets its selection and rewrites its band headers (skipped
    // samples shown) or rebuilds; after the switch it rebuilds; then it takes the focus.
    void TableReread(TData* unit, bool rulesApplied);
    // Whether the table shows the unit's records.
    bool TableShows(TData* unit) const;
    // The chart: rebuilt for the selection (SetupForSelection); leaves its zoom-area,
    // set-cursors and skip/use-area modes; Esc's clean-up of its overlays.
    void SetupChart(TTreeNode* node, TData* unit);
    // The chart's zoom command op (TFrameChart::Zoom), after its modes are left; op 6
    // starts the zoom-area mode.
    void ChartZoom(int op);
    void CancelChartModes();
    // The sound event whose note lies at the left edge of the chart's plot area (-1 none).
    int ChartSoundEventAtPlotLeft() const;
    // The chart's kind radio button (1 2D, 2 3D, 3 spectrum) is set on when it is enabled
    // (and focused when shown); radios receives the three buttons' states. False without
    // a chart.
    bool ChooseChartKind(int kind, bool radios[3]);
    void ChartEscape();
    // Shift or Ctrl went down or up while the chart tab is shown (its skip/use-area
    // feedback follows the keys).
    void ChartShiftStateChanged();
    // The statistics: rebuilt (RefreshView) or told the selection (CanShow).
    void RebuildStatistics(TTreeNode* node, TData* unit);
    void StatisticsShowSelection(TTreeNode* node, TData* unit);
    // The Statistics menu's items click the view's boxes: 0 cumulated density, 1 level
    // histogram, 2 global cursors.
    void ClickStatisticsBox(int which);
    // The copy item (the last of its menu) of a statistics pane: 0 cumulated density,
    // 1 level histogram.
    void CopyStatisticsPane(int pane);
    // The view on a tab re-reads the selection (after objects opened or closed).
    void RefreshTab(int tab, TTreeNode* node, TData* unit);
    // The system colours changed: the table derives its tint colours again.
    void UpdateColors();
    // Active and inactive caption colours of the chart's and statistics' title panels.
    void SetActiveCaptions(bool active);
    // The chart's state for the command state.
    TChartViewState ChartState() const;
    // The statistics view's boxes of the cumulated density and the level histogram;
    // false (both clear) while that view does not exist.
    bool StatisticsBoxes(bool& accum, bool& level) const;
    // The statistics panes' titles after the selected unit got a new name.
    void UpdateStatisticsTitles();
    // The comment memo is read-only while the selected unit is locked.
    void SetCommentReadOnly(bool readOnly);
    // The comment memo's word wrap (written as WordWrapComment at the end).
    bool CommentWordWrap(bool fallback) const;
    // The comment view's picture strip rebuilt: every thumbnail (full) or the last one.
    void RefreshCommentPictures(bool full);
    // The print kind of the view on a tab (0 header, 1 comment, 2 table, 3 time history,
    // 4 3D, 5 spectrum, 6 statistics; -1 when it has nothing to print) and the frames a
    // printout draws with.
    int PrintKind(int tab) const;
    TPrintViews PrintViews() const;
    // The clean-up of each frame before it is freed, then the frames, in creation order.
    void Free();

private:
    std::array<QPointer<QWidget>, 5> frames_ {};
};

} // namespace ziruvav
