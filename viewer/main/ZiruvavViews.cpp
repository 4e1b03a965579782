/*
 * Keeps the five view frames in slots numbered like the tabs (0 header, 1 comment, 2 table, 3
 * chart, 4 statistics) and passes the main window's requests on to them. Nearly every method casts
 * its slot to the concrete frame type and does nothing, or returns a neutral value, when the frame
 * is absent. Create has to fill the slots before requests have any effect, and Free empties them
 * again. Several commands work by triggering a frame's own menu item, radio button or check box,
 * so the frame's handlers run as if the user had clicked.
 */
#include "ZiruvavViews.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QRadioButton>
#include <QCursor>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavFrameComment.h"
#include "ZiruvavFrameHeader.h"
#include "ZiruvavReadWriteTable.h"
#include "ZiruvavSetMark.h"
#include "ZiruvavFrameStat.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavStatChart.h"

namespace ziruvav {

// The view consists of one centred bold label and starts hidden; the language is accepted but not
// used.
TEmptyView::TEmptyView(QWidget* owner, int /*language*/, const QString& name) : QFrame(owner)
{
    setObjectName(name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("LabelNoData"));
    notice_->setAlignment(Qt::AlignCenter);
    QFont f = notice_->font();
    f.setBold(true);
    notice_->setFont(f);
    l->addWidget(notice_);
    hide();
}

// Only the presence of the node and the unit counts here, not their content.
void TEmptyView::ShowSelection(TTreeNode* node, TData* unit)
{
    CanPresentSelection(notice_, node != nullptr, unit != nullptr, false);
}

namespace {

// These helpers give null for an empty slot, for a widget already destroyed (QPointer clears
// itself) and for a frame of another type, so one null test covers all three cases.
TEmptyView* Empty(const QPointer<QWidget>& w) { return dynamic_cast<TEmptyView*>(w.data()); }
TFrameChart* Chart(const QPointer<QWidget>& w) { return qobject_cast<TFrameChart*>(w.data()); }
TFrameStat* Stat(const QPointer<QWidget>& w) { return dynamic_cast<TFrameStat*>(w.data()); }
TFrameHeader* Header(const QPointer<QWidget>& w) { return qobject_cast<TFrameHeader*>(w.data()); }
TFrameComment* Comment(const QPointer<QWidget>& w) { return qobject_cast<TFrameComment*>(w.data()); }
TFrameTable* TableOf(const QPointer<QWidget>& w) { return dynamic_cast<TFrameTable*>(w.data()); }

} // namespace

// The slot order is fixed: the other methods address the frames by these same numbers, and the tab
// numbers index them directly, so a frame can't be moved to another slot on its own.
void TViewFrames::Create(QWidget* owner, int language)
{
    // Header (TFrameHeader), comment (TFrameComment), table (TFrameTable), chart
    // (TFrameChart), statistics (TFrameStat): each takes the main window as owner and
    // the language index and starts hidden.
    frames_[0] = new TFrameHeader(owner, language);
    frames_[1] = new TFrameComment(owner, language);
    frames_[2] = new TFrameTable(owner, language);
    frames_[3] = new TFrameChart(owner, uint8_t(language));
    frames_[3]->setObjectName(QStringLiteral("FrameChart"));
    frames_[4] = new TFrameStat(owner, language);
    frames_[4]->hide();
    // The table-file dialog asks for its range with the set-cursors dialog in range mode.
    TFormReadWriteTable::SetRangeDialog(AskSampleRange);
}

TFrameChart* TViewFrames::ChartFrame() const { return Chart(frames_[3]); }

// Copies by triggering the copy item of the frame's own menu. Tabs 1 and 2 have no branch here, so
// nothing happens for them.
void TViewFrames::CopyView(int tab)
{
    QAction* item = nullptr;
    if (tab == 0) {
        if (TFrameHeader* h = Header(frames_[0]))
            item = h->PMenuCopy();
    } else if (tab == 3) {
        if (TFrameChart* c = Chart(frames_[3]))
            item = c->MenuItem(QStringLiteral("MChartToClp"));
    } else if (tab == 4) {
        // The copy item is found by position, as the last action of the menu; an action appended
        // after it would be triggered instead. The empty test is needed because last() must not be
        // called on an empty list.
        if (TFrameStat* s = Stat(frames_[4]); s && s->AccumChart() && !s->AccumChart()->PMenu()->actions().isEmpty())
            item = s->AccumChart()->PMenu()->actions().last();
    }
    if (item)
        item->trigger();
}

// Gives null for a tab out of range as well as for a slot whose widget is gone.
QWidget* TViewFrames::Frame(int tab) const
{
    return tab >= 0 && tab < int(frames_.size()) ? frames_[size_t(tab)].data() : nullptr;
}

void TViewFrames::RefreshHeader(TTreeNode*, TData*)
{
    if (TFrameHeader* h = Header(frames_[0]))
        h->RefreshView();
}

void TViewFrames::RefreshComment(TTreeNode*, TData*)
{
    if (TFrameComment* c = Comment(frames_[1]))
        c->RefreshView();
}

void TViewFrames::RefreshCommentPictures(bool full)
{
    if (TFrameComment* c = Comment(frames_[1]))
        c->RefreshPictures(full);
}

// Turns a tab into a print kind: header 0, comment 1, table 2, chart 3 to 5, statistics 6, and -1
// when there is nothing to print.
int TViewFrames::PrintKind(int tab) const
{
    switch (tab) {
    case 0:
    case 1:
        return Frame(tab) ? tab : -1;
    case 2:
        return TableOf(frames_[2]) ? 2 : -1;
    case 3: {
        TFrameChart* c = Chart(frames_[3]);
        // Chart kinds 1 to 3 follow the table's 2, so kind 3 gives 5; a kind outside that range
        // can't be printed.
        return c && c->ChartKind() >= 1 && c->ChartKind() <= 3 ? 2 + c->ChartKind() : -1;
    }
    case 4:
        return Stat(frames_[4]) ? 6 : -1;
    default:
        return -1;
    }
}

TPrintViews TViewFrames::PrintViews() const { return TPrintViews{Chart(frames_[3]), Stat(frames_[4])}; }

// The arguments are ignored: the table frame is refreshed without being told the node or the unit.
void TViewFrames::RebuildTable(TTreeNode*, TData*)
{
    if (TFrameTable* t = TableOf(frames_[2]))
        t->RefreshView();
}

void TViewFrames::TableShowSelection(TTreeNode* node, TData* unit)
{
    if (TFrameTable* t = TableOf(frames_[2]))
        t->CanShowData(node, unit);
}

void TViewFrames::HideTableEditor()
{
    if (TFrameTable* t = TableOf(frames_[2]))
        t->HideCellEditor();
}

TFrameTable* TViewFrames::Table() const { return TableOf(frames_[2]); }

// Gives 0 when there is no table frame, so a caller can't tell that case from a current sample of
// 0.
int TViewFrames::TableCurrentSample() const
{
    const TFrameTable* t = TableOf(frames_[2]);
    return t ? t->CurrentSample() : 0;
}

void TViewFrames::TableGoToSample(int sample)
{
    if (TFrameTable* t = TableOf(frames_[2]))
        t->GoToSample(sample);
}

void TViewFrames::TableReadWriteFileData()
{
    if (TFrameTable* t = TableOf(frames_[2]))
        t->MenuReadWriteFileDataClick();
}

// Brings the table up to date after a rule was applied (rulesApplied) or after the show-skipped
// switch changed. A null unit is treated as one that doesn't show skipped samples.
void TViewFrames::TableReread(TData* unit, bool rulesApplied)
{
    TFrameTable* t = TableOf(frames_[2]);
    if (!t)
        return;
    const bool shown = unit && unit->ShowSkipped() != 0;
    if (rulesApplied) {
        t->ResetSelection();
        // With skipped samples hidden, a rule can change which rows exist, so the whole view is
        // refreshed. With them shown the rows stay, and only the band headers of block types 1, 2,
        // 6 and 7 are filled again.
        if (!shown)
            t->RefreshView();
        else if (unit && (unit->BlockType() == 1 || unit->BlockType() == 2 || unit->BlockType() == 6
                          || unit->BlockType() == 7))
            t->FillBandHeaders();
    } else {
        t->RefreshView();
        // The scroll handler is called by hand after the refresh, because the refresh alone isn't
        // relied on to run it.
        t->SGDataTopLeftChanged();
    }
    if (t->isVisible())
        t->setFocus();
}

// Compares against the node selected at the moment of the call, so the answer can change with the
// selection for the same unit.
bool TViewFrames::TableShows(TData* unit) const
{
    TFrameTable* t = TableOf(frames_[2]);
    return t && unit && t->IsDataNode(ViewerServices().SelectedNode(), unit);
}

int TViewFrames::ChartSoundEventAtPlotLeft() const
{
    TFrameChart* c = Chart(frames_[3]);
    return c ? c->SoundEventAt(c->Layout().PlotLeft) : -1;
}

// Returns false only when there is no chart, and then leaves radios unwritten. Otherwise radios
// receives the state of the 2D, 3D and band buttons, in that order, even if the wanted button was
// disabled.
bool TViewFrames::ChooseChartKind(int kind, bool radios[3])
{
    TFrameChart* c = Chart(frames_[3]);
    if (!c)
        return false;
    QRadioButton* radio = kind == 2 ? c->RB3D : kind == 3 ? c->RBBand : c->RB2D;
    if (radio && radio->isEnabled()) {
        // click() is used rather than setChecked() so that the button's click handlers run; a
        // button already checked is passed over, since click() would run them again.
        if (!radio->isChecked())
            radio->click();
        if (radio->isVisible())
            radio->setFocus();
    }
    radios[0] = c->RB2D && c->RB2D->isChecked();
    radios[1] = c->RB3D && c->RB3D->isChecked();
    radios[2] = c->RBBand && c->RBBand->isChecked();
    return true;
}

// The slot may hold a TEmptyView instead of a chart; it then gets the selection so that it can
// update its notice.
void TViewFrames::SetupChart(TTreeNode* node, TData* unit)
{
    if (TFrameChart* c = Chart(frames_[3]))
        c->SetupForSelection();
    else if (TEmptyView* v = Empty(frames_[3]))
        v->ShowSelection(node, unit);
}

// Pending pointer modes are ended before the zoom, so that none of them carries on over a chart
// drawn to another scale.
void TViewFrames::ChartZoom(int op)
{
    if (TFrameChart* c = Chart(frames_[3])) {
        CancelChartModes();
        c->Zoom(uint8_t(op));
    }
}

void TViewFrames::CancelChartModes()
{
    if (TFrameChart* c = Chart(frames_[3])) {
        c->CancelZoomArea();
        c->CancelSetCursors();
        c->CancelSkipUseArea();
    }
}

// Goes further than CancelChartModes: the marker information is hidden and switched off too.
void TViewFrames::ChartEscape()
{
    if (TFrameChart* c = Chart(frames_[3])) {
        CancelChartModes();
        c->HideInfoMarker(true);
        c->InfoMarkerOn = 0;
    }
}
void TViewFrames::ChartShiftStateChanged()
{
    // The pointer's hint (the operation a skip/use-area release applies) follows the keys.
    if (TFrameChart* c = Chart(frames_[3]); c && c->isVisible()) {
        // A key press brings no mouse move, so one is made up from the present pointer position,
        // converted to the image's coordinates, with the current keys and buttons.
        const QPoint at = c->Image->mapFromGlobal(QCursor::pos());
        c->ImageMouseMove(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons(), at.x(), at.y());
    }
}
void TViewFrames::UpdateColors()
{
    if (TFrameTable* t = TableOf(frames_[2]))
        t->UpdateColors();
}

void TViewFrames::RebuildStatistics(TTreeNode*, TData*)
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->RefreshView();
}

// Box 0 is accumulation, 1 is level and any other number is the global mark. The click toggles the
// box and runs its handlers.
void TViewFrames::ClickStatisticsBox(int which)
{
    TFrameStat* s = Stat(frames_[4]);
    if (!s)
        return;
    QCheckBox* box = which == 0 ? s->ChBStatAccum() : which == 1 ? s->ChBStatLevel() : s->ChBGlobalMark();
    box->click();
}

// Pane 0 is the accumulation chart and any other number the level chart. As in CopyView, the copy
// item is taken to be the last one in the menu.
void TViewFrames::CopyStatisticsPane(int pane)
{
    TFrameStat* s = Stat(frames_[4]);
    TFormStatChart* chart = s ? (pane == 0 ? s->AccumChart() : s->LevelChart()) : nullptr;
    if (chart && chart->PMenu() && !chart->PMenu()->actions().isEmpty())
        chart->PMenu()->actions().last()->trigger();
}

void TViewFrames::StatisticsShowSelection(TTreeNode* node, TData* unit)
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->CanShow(node, unit);
}

void TViewFrames::RefreshTab(int tab, TTreeNode* node, TData* unit)
{
    switch (tab) {
    case 0: RefreshHeader(node, unit); break;
    case 1: RefreshComment(node, unit); break;
    case 2: RebuildTable(node, unit); break;
    case 3: SetupChart(node, unit); break;
    case 4: RebuildStatistics(node, unit); break;
    default: break;
    }
}

void TViewFrames::SetActiveCaptions(bool active)
{
    if (TFrameChart* c = Chart(frames_[3]))
        c->SetActiveCaption(active);
    if (TFrameStat* s = Stat(frames_[4]))
        for (TFormStatChart* pane : {s->AccumChart(), s->LevelChart()})
            if (pane && pane->PanelTop()) {
                QWidget* top = pane->PanelTop();
                QPalette p = top->palette();
                // Both colours are read from the Active group, and setColor without a group writes
                // Window for all groups, so the bar looks the same whichever group Qt paints with.
                // Only Window changes, so repeated switching always starts from the same Highlight
                // and Mid.
                p.setColor(QPalette::Window, active ? p.color(QPalette::Active, QPalette::Highlight)
                                                    : p.color(QPalette::Active, QPalette::Mid));
                top->setPalette(p);
            }
}

bool TViewFrames::CommentWordWrap(bool fallback) const
{
    const TFrameComment* c = Comment(frames_[1]);
    return c ? c->WordWrap() : fallback;
}

// Without a chart the caller gets a default-built state. The layout counts as done only when Valid
// is exactly 255.
TChartViewState TViewFrames::ChartState() const
{
    TChartViewState state;
    if (TFrameChart* c = Chart(frames_[3])) {
        const TChartLayout& l = c->Layout();
        state.Kind = c->ChartKind();
        state.LaidOut = l.Valid == 255;
        state.Zoom = l.PixelsPerSample;
        state.MaxZoom = l.MaxPixelsPerSample;
        state.FitZoom = l.FitPixelsPerSample;
    }
    return state;
}

bool TViewFrames::StatisticsBoxes(bool& accum, bool& level) const
{
    // Both results are cleared first, so they are defined even when the method returns false.
    accum = level = false;
    TFrameStat* s = Stat(frames_[4]);
    if (!s)
        return false;
    accum = s->ChBStatAccum()->isChecked();
    level = s->ChBStatLevel()->isChecked();
    return true;
}

void TViewFrames::UpdateStatisticsTitles()
{
    if (TFrameStat* s = Stat(frames_[4]))
        s->UpdateTitles();
}

void TViewFrames::SetCommentReadOnly(bool readOnly)
{
    if (TFrameComment* c = Comment(frames_[1]))
        c->Memo()->setReadOnly(readOnly);
}


// Each frame releases its own resources while it is still alive, and only then are the frames
// deleted. A second call does nothing, because the slots are null by then.
void TViewFrames::Free()
{
    if (TFrameHeader* h = Header(frames_[0]))
        h->FreeLists();
    if (TFrameComment* c = Comment(frames_[1]))
        c->FreeThumbnails();
    if (TFrameTable* t = TableOf(frames_[2]))
        t->FreeResources();
    if (TFrameChart* c = Chart(frames_[3]))
        c->FreeResources();
    if (TFrameStat* s = Stat(frames_[4]))
        s->FreeCharts();
    for (auto& f : frames_) {
        // A frame already destroyed by its owner reads as null here, and deleting null has no
        // effect, so it isn't deleted twice.
        delete f.data();
        f = nullptr;
    }
}

} // namespace ziruvav
