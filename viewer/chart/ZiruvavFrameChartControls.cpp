// Handlers of the chart's controls (parameter and band choice, chart kind, scroll bar,
// cursor bar, parameter boxes, exposure time, show-skipped box), the mouse modes, the
// chart-only view and the picture's mouse.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <limits>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "DualTrackBar.h"
#include "QUBTimeEdit.h"
#include "Timing.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

// ---------------------------------------------------------------- parameter and band

void TFrameChart::CBParamBandChange(QObject* sender)
{
    // A null sender means a forced full update: it passes the test for changes, redraws in any
    // case and runs both the band part and the parameter part. A real sender gets only its own
    // part.
    if (destroying_ || !Data_)
        return;
    const int bandItem = CBBand->currentIndex();
    const int paramItem = CBParam->currentIndex();
    // BandItem_ holds the band item handled last, so a repeated signal for the same item counts as
    // no change. An index of -1 (nothing selected) is never new.
    const bool bandNew = bandItem >= 0 && bandItem != BandItem_;
    const bool paramNew = paramItem >= 0 && paramItem != Data_->ChartParameter();
    if (sender && !bandNew && !paramNew)
        return;
    // Decided before the setters below run. A change from a control whose panel is hidden is still
    // stored but does not repaint the chart here.
    const bool redraw = !sender || (!PanelBand->isHidden() && bandNew) || (!PanelParam->isHidden() && paramNew);
    if (sender == CBBand || !sender)
        Data_->SetChartBand(uint8_t(int8_t(DataBandOfItem())));
    if (redraw)
        RedrawChart();
    if (sender == CBParam || !sender) {
        if (paramItem >= 0 && paramItem != Data_->ChartParameter())
            Data_->SetChartParameter(uint8_t(paramItem));
        if (paramItem >= 0 && paramItem < int(ParamRadios.size()) && !ParamRadios[size_t(paramItem)]->Checked()) {
            // The click handler is taken off while the button is ticked from code, so the tick
            // cannot come back as a user's click; it is put back right after.
            auto keep = ParamRadios[size_t(paramItem)]->OnClick;
            ParamRadios[size_t(paramItem)]->OnClick = nullptr;
            ParamRadios[size_t(paramItem)]->SetChecked(true);
            ParamRadios[size_t(paramItem)]->OnClick = keep;
        }
        if (paramItem >= 0 && paramItem + 1 < SGBand->rowCount()) {
            // Row 0 holds the headings, so parameter 2 is in row 3. The column is kept at 1 or
            // more because currentColumn() is -1 when no cell is current and 0 is the heading
            // column. Signals are blocked so that moving the cell does not start another change.
            const QSignalBlocker b(SGBand);
            SGBand->setCurrentCell(paramItem + 1, std::max(1, SGBand->currentColumn()));
        }
    }
    if (sender == CBBand || !sender) {
        UpdateReadouts();
        BandItem_ = CBBand->currentIndex();
        ShownBand_ = int(int8_t(Data_->ChartBand()));
    }
    // The pointer has not moved but what lies under it may have changed, so its present position
    // is replayed as a mouse move without modifiers.
    const QPoint at = Image->mapFromGlobal(QCursor::pos());
    ImageMouseMove(Qt::NoModifier, at.x(), at.y());
    if (sender)
        RefreshStatsByte();
}

// Sets one bit and leaves the other refresh requests in the field as they are.
void TFrameChart::RefreshStatsByte() { ViewerServices().StatsRefresh |= 2; }

void TFrameChart::RBChartTypeClick() { ShowParamControls(); }

void TFrameChart::ScrollBarChartChange()
{
    if (!Data_)
        return;
    // In kinds 1 and 2 the scroll position is the chart index of the first sample shown.
    // StoredIndexOf turns it into the unit's own index before it is saved. The other kinds only
    // need the redraw below.
    if (ChartKind_ == 1 || ChartKind_ == 2) {
        const int pos = ScrollBarChart->value();
        Layout_.FirstSample = pos;
        Data_->SetFirstShownSample(Data_->StoredIndexOf(pos));
        // Both cursor handlers are off while the bar's first index shifts, so that scrolling is
        // not taken for the user moving a cursor.
        auto keepL = CursorBar->OnLeftChange;
        auto keepR = CursorBar->OnRightChange;
        CursorBar->OnLeftChange = nullptr;
        CursorBar->OnRightChange = nullptr;
        CursorBar->SetFirstIndex(pos);
        CursorBar->OnLeftChange = keepL;
        CursorBar->OnRightChange = keepR;
        UpdateZoomMarkButton();
    }
    // The old value is saved and put back instead of being cleared, so a call made while Updating_
    // is already set leaves the caller's state intact.
    const uint8_t keep = Updating_;
    Updating_ = 1;
    RedrawChart();
    Updating_ = keep;
}

void TFrameChart::PanelChartResize()
{
    if (!Data_ || destroying_ || settingUp_)
        return;
    // Works only when the picture's size differs from the size last painted. The realign hook is
    // off during the layout and the redraw, so a realign they cause cannot enter this method
    // again.
    if (Image->width() != PaintedWidth_ || Image->height() != PaintedHeight_) {
        PanelChart->OnRealign = nullptr;
        ComputeLayout();
        RedrawChart();
        PanelChart->OnRealign = [this] { PanelChartResize(); };
    }
}

void TFrameChart::ChBShowCutClick()
{
    // The menu command does the work; afterwards the box is set from the unit, so it shows the
    // state that really holds even if the command left it unchanged. The blocker keeps that
    // correction from acting as another click.
    ViewerServices().MenuShowCutClick();
    if (Data_ && ChBShowCut->isChecked() != (Data_->ShowSkipped() != 0)) {
        const QSignalBlocker b(ChBShowCut);
        ChBShowCut->setChecked(Data_->ShowSkipped() != 0);
    }
}

// ---------------------------------------------------------------- cursor bar

void TFrameChart::CursorBarAllowChange(bool& allow)
{
    // Without a unit there is nothing to protect, so the move is allowed. A refusal also posts the
    // lock message, so the user learns why the cursor stays.
    allow = !Data_ || !Data_->Locked();
    if (!allow)
        ViewerServices().PostDataLockMessage(Data_);
}

void TFrameChart::TableFollows(int32_t stored)
{
    if (!Data_)
        return;
    // The table moves first: it does nothing when the unit already holds the sample.
    TViewerServices& v = ViewerServices();
    if (v.TableRefresh == 0)
        v.TableGoToSample(stored);
    // A negative index is raised to 0 before the unsigned cast; -1 would otherwise become
    // 4294967295.
    Data_->SetTableRecord(uint32_t(std::max(0, stored)));
}

void TFrameChart::CursorBarChange(int which)
{
    if (!Data_)
        return;
    // The bar counts in chart indexes and the unit in stored ones, so the value is converted
    // before the comparison. An unchanged cursor ends here, without marking the unit modified.
    // Left is cursor A (0), right is cursor B.
    const int32_t c = Data_->StoredIndexOf(which == 0 ? CursorBar->LeftIndex() : CursorBar->RightIndex());
    if (c == (which == 0 ? Data_->CursorA() : Data_->CursorB()))
        return;
    // Held to the end of the method, over the store and all the updates. The mutex is recursive,
    // so a method called from here may lock it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(CursorLock);
    if (which == 0)
        Data_->SetCursorA(c);
    else
        Data_->SetCursorB(c);
    UpdateZoomMarkButton();
    UpdateCursorCommands();
    UpdateCursorEdit(which);
    DrawCursorLine(which);
    UpdateReadouts();
    if (Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
    // The table follows cursor A when it is set, else B; a moved B only while it is
    // the one cursor set.
    const int32_t a = Data_->CursorA(), b = Data_->CursorB();
    // A negative cursor is not set. With A at 100 and B at 300, moving B leaves the table alone;
    // with A unset, it takes the table to 300. Clearing B while A is set also passes the test and
    // sends the table to A.
    if (which == 0 ? (a >= 0 || b >= 0) : ((a >= 0) != (b >= 0)))
        TableFollows(a >= 0 ? a : b);
}

// ---------------------------------------------------------------- parameters and exposure

void TFrameChart::ParamBoxClick(int index)
{
    if (!Data_ || index < 0 || index >= int(ParamBoxes.size()))
        return;
    // Asks for the keys held down right now, not those recorded with the last event handled.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    const bool shift = m & Qt::ShiftModifier, ctrl = m & Qt::ControlModifier;
    // Exactly one of the two keys must be down. Shift gives every box the state of the clicked
    // one. Ctrl gives the others the opposite state: ticking box 2 leaves it alone ticked,
    // unticking it ticks all the others.
    if (shift != ctrl) {
        const bool s = ParamBoxes[size_t(index)]->Checked();
        for (size_t i = 0; i < ParamBoxes.size(); ++i) {
            const bool want = shift ? s : (int(i) == index ? s : !s);
            auto keep = ParamBoxes[i]->OnClick;
            ParamBoxes[i]->OnClick = nullptr;
            ParamBoxes[i]->SetChecked(want);
            ParamBoxes[i]->OnClick = keep;
        }
    }
    // Bit i stands for box i, so ticked boxes 0 and 2 give 5. The mask is built after the Shift
    // and Ctrl handling so that it covers the boxes changed there too.
    int32_t mask = 0;
    for (size_t i = 0; i < ParamBoxes.size(); ++i)
        if (ParamBoxes[i]->Checked())
            mask |= int32_t(1) << i;
    Data_->SetShownParams(mask);
    const uint8_t keep = Updating_;
    Updating_ = 1;
    ComputeLayout();   // the legend follows the ticked parameters
    RedrawChart();
    Updating_ = keep;
    const QPoint at = Image->mapFromGlobal(QCursor::pos());
    ImageMouseMove(Qt::NoModifier, at.x(), at.y());
}

void TFrameChart::ParamRadioClick(int index)
{
    if (!Data_)
        return;
    if (CBParam->currentIndex() != index) {
        {
            // The box's own signal is blocked and its handler called directly below, so the change
            // is handled once, with CBParam as the sender.
            const QSignalBlocker b(CBParam);
            CBParam->setCurrentIndex(index);
        }
        CBParamBandChange(CBParam);
        // CBParamBandChange repaints only when a changed control's panel is showing, and does so
        // before it stores the parameter; this redraw comes after the store and does not depend on
        // the panels.
        const uint8_t keep = Updating_;
        Updating_ = 1;
        RedrawChart();
        Updating_ = keep;
    }
    const QPoint at = Image->mapFromGlobal(QCursor::pos());
    ImageMouseMove(Qt::NoModifier, at.x(), at.y());
}

void TFrameChart::ExposureTimeAllowChange(bool& allow) { allow = !Data_ || !CheckDataLocked(Data_); }

void TFrameChart::ExposureTimeChange()
{
    if (!Data_)
        return;
    // The hours-minutes-seconds edit takes precedence when it exists; with neither edit there is
    // no value to read.
    TQUBDurationEdit* e = ExposureTimeEditHMS ? ExposureTimeEditHMS : ExposureTimeEdit;
    if (!e)
        return;
    // Compared before the store, since afterwards both values would be equal. The readouts are
    // refreshed in either case, and rebuilt through ResetReadouts when the update reports false.
    const bool changed = e->Value != Data_->ExposureTime();
    Data_->SetExposureTime(e->Value);
    if (!UpdateExposureReadouts())
        ResetReadouts(true);
    if (changed && Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
}

// ---------------------------------------------------------------- mouse modes

bool TFrameChart::MouseInPlot() const
{
    const QPoint p = Image->mapFromGlobal(QCursor::pos());
    const TChartLayout& l = Layout_;
    return l.Valid && p.x() >= l.PlotLeft && p.x() <= l.PlotRight && p.y() >= l.PlotTop && p.y() <= l.PlotBottom;
}

void TFrameChart::CancelMode(TChartMode& mode)
{
    // A mode that is not active is left alone, so cancelling twice does no harm to the cursor
    // shape or to the buttons.
    if (!mode.Active)
        return;
    // The band of the drag is drawn from the record: clearing it removes the band.
    mode = TChartMode();
    Image->update();
    Image->unsetCursor();
    QCursor::setPos(QCursor::pos());
    // The mode is recognised by its address, so callers must pass the member itself; a copy would
    // match no branch and leave its buttons pressed.
    if (&mode == &SetCursorsMode) {
        MainCommand("BtnSetMark")->setChecked(false);
    } else if (&mode == &SkipUseAreaMode) {
        MenuItem(QStringLiteral("MenuSetCutUse"))->setChecked(false);
        MainCommand("BtnSetCut")->setChecked(false);
        MainCommand("MenuSetCutUse")->setChecked(false);
    } else if (&mode == &ZoomAreaMode) {
        MainCommand("BtnZoomSet")->setChecked(false);
    }
}

void TFrameChart::StartSetCursors()
{
    HideInfoMarker(false);
    InfoMarkerOn = 0;
    // The mode starts wherever the pointer is; only the cursor shape depends on its being inside
    // the plot at this moment.
    SetCursorsMode.Active = 1;
    if (MouseInPlot())
        Image->setCursor(ViewerServices().ScreenCursor(2));
}

void TFrameChart::StartSkipUseArea()
{
    HideInfoMarker(false);
    InfoMarkerOn = 0;
    SkipUseAreaMode.Active = 1;
    if (MouseInPlot())
        Image->setCursor(ViewerServices().ScreenCursor(3));
}

// ---------------------------------------------------------------- chart-only view

void TFrameChart::ToggleChartOnly() { SetChartOnly(!PanelBottom->isHidden()); }

void TFrameChart::SetChartOnly(bool chartOnly) { SetChartOnlyEx(chartOnly, true); }

void TFrameChart::SetChartOnlyEx(bool chartOnly, bool repaint)
{
    // isHidden() reads the panel's own flag, so the answer holds even while the whole frame is off
    // screen. Asking for the state already in force does nothing.
    if (PanelBottom->isHidden() == chartOnly)
        return;
    // Copied before the panels change, because the zoom below is scaled from the old plot width.
    const TChartLayout old = Layout_;
    PanelChart->OnRealign = nullptr;
    BevelBottom->setVisible(!chartOnly);
    Splitter->setVisible(!chartOnly);
    PanelBottom->setVisible(!chartOnly);
    if (QAction* a = MainCommand("MenuChartChartOnly")) {
        a->setCheckable(true);
        a->setChecked(chartOnly);
    }
    // The hook is off during the visibility changes above, so they cause no layout at a
    // half-changed size, and it is back before the panel is arranged.
    PanelChart->OnRealign = [this] { PanelChartResize(); };
    ArrangeBottomPanel();
    if (Data_ && Data_->IsHistory()) {
        UpdateCursorEdit(0);
        UpdateCursorEdit(1);
    }
    if (old.Valid && Data_ && old.PlotWidth > 0) {
        // Scales the zoom with the plot width so that about the same span of samples stays in
        // view: 800 pixels at 2 per sample become 2.5 per sample at 1000 pixels. The layout is
        // then computed again with the new zoom.
        Data_->SetZoomPxPerSample(double(Layout_.PlotWidth) / old.PlotWidth * old.PixelsPerSample);
        ComputeLayout();
    }
    if (repaint)
        RedrawChart();
}

} // namespace ziruvav

namespace ziruvav {

// ---------------------------------------------------------------- the dB bar and edit

TDbBarScale TFrameChart::DbBarScale() const
{
    TDbBarScale s;
    s.Max = TBVert->maximum();
    s.ShowLow = Layout_.ShowLow;
    s.ShowHigh = Layout_.ShowHigh;
    s.PixelsPerDb = Layout_.PixelsPerDb;
    return s;
}

void TFrameChart::TBVertChange()
{
    // With no unit, no limit value or chart kind 2 there is no level to show, so the edit is
    // emptied without its signals.
    if (!Data_ || !HasLimitValue() || ChartKind_ == 2) {
        const QSignalBlocker b(EditdB);
        EditdB->clear();
        return;
    }
    if (!Layout_.Valid)
        return;
    // Levels are whole tenths of a dB: 635 is shown as 63.5. An unset level leaves the edit empty.
    const int level = DbBarLevel(DbBarScale(), Layout_.PlotBottom - Layout_.PlotTop, TBVert->value());
    {
        const QSignalBlocker b(EditdB);
        EditdB->setText(IsLevelSet(level) ? FormatFixed(level / 10.0, 4, 1) : QString());
    }
    // Must come before SetLimitValue, which would make the two levels equal and hide the change.
    if (level != LimitLevel() && Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
    SetLimitValue(int16_t(level));
    DrawLimitLine(nullptr, Layout_);
}

// Remembers the text that Esc and an unusable entry go back to, and by which EditdBExit tells
// whether anything was typed.
void TFrameChart::EditdBEnter() { DbEditText = EditdB->text(); }

void TFrameChart::EditdBKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter commits just as leaving the edit does. The text is then remembered anew, so
        // leaving afterwards without typing changes nothing and Esc returns to the committed
        // value.
        EditdBExit();
        DbEditText = EditdB->text();
    } else if (key == Qt::Key_Escape) {
        const QSignalBlocker b(EditdB);
        EditdB->setText(DbEditText);
        EditdB->selectAll();
    }
}

void TFrameChart::EditdBExit()
{
    if (EditdB->text() == DbEditText || !Layout_.Valid)
        return;
    const TChartLayout& l = Layout_;
    // No value comes back for text that cannot be used; the edit then returns to the remembered
    // text and the stored limit stays.
    const std::optional<int> typed = DbEditLevel(EditdB->text(), l.ShowLow, l.ShowHigh);
    int level = HasLimitValue() ? LimitLevel() : LevelUnset;
    if (!typed) {
        const QSignalBlocker b(EditdB);
        EditdB->setText(DbEditText);
    } else {
        level = *typed;
        if (HasLimitValue() && Data_ && level != LimitLevel()) {
            // A locked unit keeps its limit: the old text returns and nothing further is touched.
            if (CheckDataLocked(Data_)) {
                const QSignalBlocker b(EditdB);
                EditdB->setText(DbEditText);
                return;
            }
            if (Data_->IsProcessed())
                ViewerServices().SetObjectModified(Node_, true);
            // A level under the low end of the scale means no limit. With ShowLow at 30, 299
            // becomes unset while 300 is kept.
            if (level < 10 * l.ShowLow)
                level = LevelUnset;
            SetLimitValue(int16_t(level));
        }
    }
    // Read back from the limit in force rather than from the typed text, so the bar and the edit
    // agree with what was stored.
    const int shown = HasLimitValue() ? LimitLevel() : LevelUnset;
    const bool inScale = IsLevelSet(shown) && shown >= 10 * l.ShowLow;
    // The bar counts from the top of the plot. With a plot 400 high, ShowLow 30 and 5 pixels per
    // dB, level 630 gives 400 - 33 * 5 = 235. Without a level on the scale the bar goes to its
    // maximum.
    SetDbBarPosition(inScale ? (l.PlotBottom - l.PlotTop) - RoundInt((shown / 10.0 - l.ShowLow) * l.PixelsPerDb)
                             : TBVert->maximum());
    {
        const QSignalBlocker b(EditdB);
        EditdB->setText(inScale ? FormatFixed(shown / 10.0, 4, 1) : QString());
    }
    DrawLimitLine(nullptr, Layout_);
    EditdB->selectAll();
}

// ---------------------------------------------------------------- limit mode, lock and off

void TFrameChart::LimitModeButtonsFromUnit()
{
    // Both buttons are blocked because ticking one can untick the other, and neither change should
    // act as a user's choice.
    const QSignalBlocker b1(RBLimitConst), b2(RBLimitBand);
    if (Data_->SpectrumLimitMode() != 0)
        RBLimitConst->setChecked(true);
    else
        RBLimitBand->setChecked(true);
}

void TFrameChart::RBLimitClick()
{
    if (!Data_)
        return;
    const uint8_t wanted = RBLimitConst->isChecked() ? 255 : 0;
    // Any mode other than 0 counts as the constant limit, so the two are compared as yes or no and
    // not by value.
    const bool change = (wanted != 0) != (Data_->SpectrumLimitMode() != 0);
    if (change && CheckDataLocked(Data_)) {
        // The click has already moved the buttons, so on a locked unit they are set back from the
        // unit before the focus goes to the one now ticked.
        LimitModeButtonsFromUnit();
        (RBLimitConst->isChecked() ? RBLimitConst : RBLimitBand)->setFocus();
        return;
    }
    if (change) {
        if (Data_->IsProcessed())
            ViewerServices().SetObjectModified(Node_, true);
        Data_->SetSpectrumLimitMode(wanted);
        HighlightGridBand();
    }
    ChBLockLimitBand->setEnabled(RBLimitBand->isChecked());
    SyncDbBar();
    ViewerServices().UpdateLimitBandCommands(ShownTab(), Node_);
    (RBLimitConst->isChecked() ? RBLimitConst : RBLimitBand)->setFocus();
}

void TFrameChart::ChBLockLimitBandClick()
{
    if (Data_) {
        const bool want = ChBLockLimitBand->isChecked();
        if (CheckDataLocked(Data_)) {
            const QSignalBlocker b(ChBLockLimitBand);
            // Undoes the tick the click has made, since a locked unit keeps its stored state.
            ChBLockLimitBand->setChecked(Data_->BandLimitLocked() != 0);
        } else {
            if (want != (Data_->BandLimitLocked() != 0) && Data_->IsProcessed())
                ViewerServices().SetObjectModified(Node_, true);
            Data_->SetBandLimitLocked(want ? 255 : 0);
            SyncDbBar();
        }
    }
    ViewerServices().UpdateLimitBandCommands(ShownTab(), Node_);
}

void TFrameChart::BtnLimitOFFClick()
{
    if (!Data_ || CheckDataLocked(Data_))
        return;
    // Records whether any limit was really set, so that switching off what is already off does not
    // mark the unit modified.
    bool wasSet = false;
    if (ChartKind_ == 1) {
        wasSet = IsLevelSet(Data_->TimeChartLimit());
        Data_->SetTimeChartLimit(LevelUnset);
    } else if (ChartKind_ == 3) {
        if (Data_->SpectrumLimitMode() != 0) {
            wasSet = IsLevelSet(Data_->SpectrumChartLimit());
            Data_->SetSpectrumChartLimit(LevelUnset);
        } else {
            // The limits are changed in a local copy and written back whole. Each one is tested
            // before it is overwritten, and a single set band is enough to make wasSet true.
            TLimitArray a = Data_->BandLimits();
            for (int16_t& v : a) {
                wasSet = wasSet || IsLevelSet(v);
                v = LevelUnset;
            }
            Data_->SetBandLimits(a);
        }
    }
    if (wasSet && Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
    SyncDbBar();
}

// ---------------------------------------------------------------- the band grid

void TFrameChart::SGBandClick()
{
    if (destroying_ || !Data_)
        return;
    const int fixedRows = 1, fixedCols = 1;
    const int row = SGBand->currentRow() - fixedRows;
    if (row >= 0 && row < CBParam->count() && CBParam->currentIndex() != row)
        CBParam->setCurrentIndex(row);   // its change handler follows
    const int col = SGBand->currentColumn();
    if (!PanelScroll->isHidden() && col >= fixedCols) {
        // Scrolls just far enough to show the column. With 10 columns visible from position 5, 5
        // to 14 are in view; column index 20 moves the position to 20 - 10 + 1 = 11, which puts it
        // last.
        const int pos = ScrollBarChart->value();
        if (col - fixedCols < pos)
            ScrollBarChart->setValue(col - fixedCols);
        else if (col - fixedCols > pos + Layout_.VisibleCount - 1)
            ScrollBarChart->setValue(col - fixedCols - Layout_.VisibleCount + 1);
    }
    HighlightGridBand();
    GridCol_ = col;
    const int band = BandOfGridCol();
    GridBand_ = band;
    // No band is passed to the unit as 255.
    Data_->SetGridBand(band < 0 ? 255 : uint8_t(band));
    SyncDbBar();
}

void TFrameChart::SGBandDblClick(int column)
{
    if (column >= 1)
        SGBandKeyDown(Qt::Key_Space);
}

void TFrameChart::SGBandKeyDown(int key)
{
    if (key != Qt::Key_Space || !Data_ || !Data_->IsProcessed() || CheckDataLocked(Data_))
        return;
    const int type = Data_->BlockType();
    // The highest band index, inclusive: 9 bands for types 1 and 6, 29 for the others.
    const int last = (type == 1 || type == 6) ? 8 : 28;
    const int band = IsBandType(type) ? BandOfGridCol() : -1;
    bool changed = false;
    if (band < 0) {
        // SetBandUsed stands first in the expression so that it runs for every band; with the
        // operands swapped, the first change would end the calls.
        for (int k = 0; k <= last; ++k)
            changed = Data_->SetBandUsed(k, true) || changed;
        // Larger than any real column, so the remembered grid column matches none after all the
        // bands are set to used.
        GridCol_ = std::numeric_limits<int32_t>::max();
    } else {
        changed = Data_->SetBandUsed(band, !Data_->BandUsed(band));
    }
    if (changed)
        UseChangeRefresh();
}

// ---------------------------------------------------------------- the maximised window

namespace {

// The window the chart is maximised into: a plain window that holds the chart's client
// panel; restoring it from the maximised state closes it.
class TChartFloatForm : public QDialog {
public:
    // Shown modally over the main window, which it stays above.
    TChartFloatForm(QWidget* owner, QWidget* client, std::function<void()> arrange,
                    std::function<void()> firstActivate, std::function<void()> escape)
        : QDialog(owner), client_(client), arrange_(std::move(arrange)), first_(std::move(firstActivate)),
          escape_(std::move(escape))
    {
        setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowCloseButtonHint);
        // The form must outlive its closing: BtnMaximizedClick takes the chart's panel out of it
        // after exec() returns and then deletes it itself.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QDialog::resizeEvent(e);
        if (arrange_)
            arrange_();
        client_->setGeometry(rect());
        // The second call sees the client at its new size, which the first could not.
        if (arrange_)
            arrange_();
    }
    void changeEvent(QEvent* e) override
    {
        QDialog::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange) {
            const auto* ev = static_cast<QWindowStateChangeEvent*>(e);
            const bool wasMax = ev->oldState() & Qt::WindowMaximized;
            const Qt::WindowStates now = windowState();
            // Going from maximised to minimised or full screen does not close the window, only a
            // return to normal size does. The zero timer lets the state change finish before
            // reject() ends the dialog.
            if (wasMax && !(now & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                QTimer::singleShot(0, this, [this] { reject(); });
        }
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && first_) {
            // The callback is moved out and cleared before it runs, so it runs once whether the
            // activation or the timer in showEvent comes first. The explicit nullptr is needed
            // because a moved-from std::function need not be empty.
            auto first = std::move(first_);
            first_ = nullptr;
            QTimer::singleShot(0, this, [first] { first(); });
        }
    }
    // Esc ends the chart's modes and its info marker, as in the main window; the window
    // closes by being restored or closed.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) {
            if (escape_)
                escape_();
            // Returns before QDialog::keyPressEvent, which would reject the dialog on Esc.
            return;
        }
        QDialog::keyPressEvent(e);
    }
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        // Without a window manager's activation the first activation is the showing.
        if (first_)
            plat::SingleShot(50, this, [this] {
                // Tested again because an activation within the 50 ms may already have used the
                // callback.
                if (first_) {
                    auto first = std::move(first_);
                    first_ = nullptr;
                    first();
                }
            });
    }

private:
    QWidget* client_;
    std::function<void()> arrange_;
    std::function<void()> first_;
    std::function<void()> escape_;
};

} // namespace

void TFrameChart::BtnMaximizedClick()
{
    if (FloatForm)
        return;
    // Keeps the zoom and the plot width of the normal view: FloatFormActivated scales from them,
    // and the code after exec() restores the zoom.
    if (ChartKind_ == 1 || ChartKind_ == 2)
        SavedLayout_ = Layout_;
    PanelChart->OnRealign = nullptr;
    auto* body = static_cast<TAlignPanel*>(widget());
    // The panel is taken off the body's list while the window holds it, so the body no longer
    // arranges it.
    body->SetItems({{LabelShowing, TAlignPanel::Client}});
    auto* form = new TChartFloatForm(
        window(), PanelClient, [this] { ArrangeBottomPanel(); }, [this] { FloatFormActivated(); },
        [this] {
            CancelZoomArea();
            CancelSetCursors();
            CancelSkipUseArea();
            HideInfoMarker(true);
            InfoMarkerOn = 0;
        });
    FloatForm = form;
    QString caption = PanelTop->text();
    while (caption.startsWith(QLatin1Char(' ')))
        caption.remove(0, 1);
    if (Data_)
        caption += QStringLiteral("   ") + (Data_->UserName().isEmpty() ? Data_->InternalName() : Data_->UserName());
    form->setWindowTitle(caption);
    form->resize(PanelClient->size());
    PanelClient->setParent(form);
    PanelTop->hide();
    PanelClient->setGeometry(form->rect());
    // setParent() hides a widget, so the panel must be shown again explicitly.
    PanelClient->show();
    FloatFirstActivate = true;
    PanelChart->OnRealign = [this] { PanelChartResize(); };
    // exec() runs its own event loop, so closing the main window has to reject the form, or this
    // call would not return.
    const auto hook = connect(&ViewerEvents(), &TViewerEvents::MainClosing, form, [form] { form->reject(); });
    form->setWindowState(Qt::WindowMaximized);
    // Blocks until the window is closed; everything below puts the panel back.
    form->exec();
    disconnect(hook);
    PanelChart->OnRealign = nullptr;
    PanelClient->hide();
    PanelTop->show();
    // Must come before the form is deleted, since a QObject deletes its children and the chart's
    // panel would go with it.
    PanelClient->setParent(body);
    body->SetItems({{LabelShowing, TAlignPanel::Client}, {PanelClient, TAlignPanel::Client}});
    FloatForm = nullptr;
    delete form;
    ArrangeBottomPanel();
    if ((ChartKind_ == 1 || ChartKind_ == 2) && SavedLayout_.Valid && Data_) {
        // Brings back the zoom from before, as it was scaled to the larger plot in the meantime.
        Data_->SetZoomPxPerSample(SavedLayout_.PixelsPerSample);
        ComputeLayout();
    }
    SavedLayout_ = TChartLayout();
    // Hidden by the change of parent; it comes back only when there is a unit to show.
    PanelClient->setVisible(Data_ != nullptr);
    body->Realign();
    PanelChart->OnRealign = [this] { PanelChartResize(); };
    ArrangeBottomPanel();
    ComputeLayout();
    RedrawChart();
}

void TFrameChart::FloatFormActivated()
{
    if (!FloatForm || !FloatFirstActivate)
        return;
    // Cleared first, so that the zoom is scaled once per opening and not again on a later
    // activation.
    FloatFirstActivate = false;
    ArrangeBottomPanel();
    if ((ChartKind_ == 1 || ChartKind_ == 2) && SavedLayout_.Valid && Data_ && SavedLayout_.PlotWidth > 0) {
        // The first layout finds the new plot width, the second applies the zoom derived from it:
        // a plot that grew from 800 to 1600 pixels turns 2 pixels per sample into 4.
        ComputeLayout();
        Data_->SetZoomPxPerSample(double(Layout_.PlotWidth) / SavedLayout_.PlotWidth * SavedLayout_.PixelsPerSample);
        ComputeLayout();
    }
    RedrawChart();
}

} // namespace ziruvav
