// What the chart handles of its controls' keys and mouse before the controls do: the
// dB bar's keys, snapping and drag cancel, the dB edit's moves between band columns, the
// picture panel's keys that move the info marker, the band grid's focus and keys, the
// scroll bar's Esc and the presses on the panels that take the keyboard focus.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include "AlignPanel.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"

namespace ziruvav {

// Connects the chart's controls to their handlers and puts the chart as an event filter in front
// of them, so that it can act on keys, mouse and focus first. In the filter and its helpers a true
// result swallows the event, while false lets the control handle it as usual. The helpers for the
// dB bar, the dB edit and the picture panel share the chart's layout and data with the drawing
// code, and the bar's drag state lives between events. InstallHooks needs the controls and menus
// to exist and must run once, since a second run would double each connection.
void TFrameChart::InstallHooks()
{
    // This signal also fires for values set by code, so code that only moves the handle has to
    // block the bar's signals, as SetDbBarPosition does.
    connect(TBVert, &QSlider::valueChanged, this, [this] { TBVertChange(); });
    // The clicked signal answers the user and not setChecked, so setting these buttons from code
    // does not run their handlers.
    connect(RBLimitConst, &QRadioButton::clicked, this, [this] { RBLimitClick(); });
    connect(RBLimitBand, &QRadioButton::clicked, this, [this] { RBLimitClick(); });
    connect(ChBLockLimitBand, &QCheckBox::clicked, this, [this] { ChBLockLimitBandClick(); });
    connect(BtnLimitOFF, &QToolButton::clicked, this, [this] { BtnLimitOFFClick(); });
    connect(BtnMaximized, &QToolButton::clicked, this, [this] { BtnMaximizedClick(); });
    // A cell chosen by code raises this too; DbEditEvent relies on that when it moves to another
    // band.
    connect(SGBand, &QTableWidget::currentCellChanged, this, [this] { SGBandClick(); });
    connect(ScrollBarChart, &QScrollBar::sliderPressed, this, [this] { ScrollPressValue_ = ScrollBarChart->value(); });
    // The value kept at the press tells a real scroll from a mere click on the handle; after a
    // scroll the focus goes to the picture panel, whose keys then work.
    connect(ScrollBarChart, &QScrollBar::sliderReleased, this, [this] {
        if (ScrollBarChart->value() != ScrollPressValue_)
            PanelImage->setFocus();
    });
    // Only actions already in the menu at this moment get connected; one added later needs its own
    // connection.
    for (QAction* a : PMenuUse->actions())
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, a] { PMenuUseClick(a); });
    connect(PMenuUse, &QMenu::aboutToShow, this, [] { ViewerServices().SetStatusHint(QString()); });
    connect(PMenuUse, &QMenu::aboutToHide, this, [this] {
        MenuLineX_ = -1;
        Image->update();
    });
    connect(MenuItem(QStringLiteral("PMenuPlaySingle")), &QAction::triggered, this, [this] {
        // The event number is read from the action's data when it is triggered, so the menu can be
        // prepared for a new position without connecting again.
        PlaySoundEvent(MenuItem(QStringLiteral("PMenuPlaySingle"))->data().toInt(), true);
    });
    connect(MenuItem(QStringLiteral("PMenuPlayNormal")), &QAction::triggered, this, [this] {
        PlaySoundEvent(MenuItem(QStringLiteral("PMenuPlayNormal"))->data().toInt(), false);
    });
    connect(MenuItem(QStringLiteral("PMenuPlayWindow")), &QAction::triggered, this, [this] {
        QAction* play = MainCommand("MenuWavePlay");
        // The menu item follows the state of the main window's play command and does nothing while
        // that is hidden or disabled.
        if (play->isVisible() && play->isEnabled())
            ViewerServices().PlaySoundEvents(MenuItem(QStringLiteral("PMenuPlayWindow"))->data().toInt());
    });
    // A plain panel takes no focus by default, and without focus its key events would never reach
    // ImagePanelKey.
    PanelImage->setFocusPolicy(Qt::ClickFocus);
    // Set before the filters go in, because eventFilter compares against the control pointers and
    // passes everything on until this is true.
    hooked_ = true;
    for (QObject* o : std::initializer_list<QObject*>{TBVert, EditdB, PanelImage, SGBand, SGBand->viewport(),
                                                      ScrollBarChart, PanelTop, PanelLeft, PanelParam, PanelBand,
                                                      PanelView, ScrollBoxParam, PanelVertTrack, PMarginRightChart,
                                                      PBottomChart, PanelHorizDualTrack, PLimit})
        o->installEventFilter(this);
}

bool TFrameChart::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area watches objects of its own before the controls exist.
    if (!hooked_ || destroying_)
        return QScrollArea::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // A false from the helper falls through to the base filter, and the slider then sees the event
    // as usual.
    if (watched == TBVert)
        return DbBarEvent(event) || QScrollArea::eventFilter(watched, event);
    if (watched == EditdB) {
        if (type == QEvent::FocusIn)
            EditdBEnter();
        else if (type == QEvent::FocusOut)
            EditdBExit();
        else if (type == QEvent::KeyPress) {
            // The move between bands gets the key first; Return, Enter and Escape are not among
            // its keys and go to EditdBKeyDown.
            if (DbEditEvent(event))
                return true;
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                EditdBKeyDown(key);
                return true;
            }
        }
        return QScrollArea::eventFilter(watched, event);
    }
    if (watched == PanelImage && type == QEvent::KeyPress)
        return ImagePanelKey(static_cast<QKeyEvent*>(event)->key()) || QScrollArea::eventFilter(watched, event);
    if (watched == SGBand) {
        // Gaining and losing the focus both count as a click on the grid, and the event still goes
        // on to the table.
        if (type == QEvent::FocusIn || type == QEvent::FocusOut)
            SGBandClick();
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            SGBandKeyDown(Qt::Key_Space);
            return true;
        }
        return QScrollArea::eventFilter(watched, event);
    }
    // A table's mouse events arrive at its viewport, not at the table itself. The double click is
    // swallowed even beyond the last column, where columnAt gives -1, so the view never acts on
    // it.
    if (watched == SGBand->viewport() && type == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int column = SGBand->columnAt(at.x());
        if (column >= 0)
            SGBandDblClick(column);
        return true;
    }
    if (watched == ScrollBarChart && type == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        PanelImage->setFocus();
        return true;
    }
    if (watched == PanelTop && type == QEvent::MouseButtonDblClick) {
        BtnMaximizedClick();
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        // A press on a panel (or a label on it) takes the focus from an edit in progress,
        // which then applies its value.
        QWidget* w = qobject_cast<QWidget*>(watched);
        // A press on either of these two panels hands the focus to another widget that stands in
        // for it.
        if (watched == PanelView)
            w = PanelViewHeader;
        else if (watched == PMarginRightChart)
            w = PanelVertTrack;
        // PanelImage is left out because its click focus policy already gives it the focus.
        if (w && w != PanelImage && w->isVisible() && w->isEnabled())
            w->setFocus();
    }
    return QScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the dB bar

bool TFrameChart::DbBarEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool locked = Data_ && Data_->Locked();
    // Ends a drag in a fixed order: the start value is restored, then the slider gets a made-up
    // release so that it lets go of the handle. The filter is off during that release, because
    // otherwise the release branch below would snap the value just restored.
    auto cancelDrag = [this] {
        if (!DbBarDragging)
            return;
        DbBarDragging = false;
        TBVert->setValue(DbBarDragStart);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        TBVert->removeEventFilter(this);
        QCoreApplication::sendEvent(TBVert, &up);
        TBVert->installEventFilter(this);
    };
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The bar's keys with Ctrl, Alt or the system key held move nothing.
        const bool other =
            static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        TDbBarKey step;
        switch (key) {
        case Qt::Key_PageUp: step = TDbBarKey::PageUp; break;
        case Qt::Key_PageDown: step = TDbBarKey::PageDown; break;
        case Qt::Key_Up: step = TDbBarKey::Up; break;
        case Qt::Key_Down: step = TDbBarKey::Down; break;
        case Qt::Key_Left: step = TDbBarKey::Left; break;
        case Qt::Key_Right: step = TDbBarKey::Right; break;
        case Qt::Key_End: step = TDbBarKey::End; break;
        // Home has no step of its own: the slider does the move itself, unless a modifier is held
        // or the unit is locked.
        case Qt::Key_Home:
            if (other)
                return true;
            if (locked) {
                ShowDataLockedNotice(Data_);
                return true;
            }
            return false;
        default:
            // Escape belongs to the bar only during a drag; at other times it passes on.
            if (key == Qt::Key_Escape && DbBarDragging) {
                cancelDrag();
                return true;
            }
            return false;
        }
        // Modifiers are tested before the lock, so a key that would move nothing brings up no
        // notice either.
        if (other)
            return true;
        if (locked) {
            ShowDataLockedNotice(Data_);
            return true;
        }
        // Without a valid layout there is no scale to step on, and the key is swallowed with no
        // move.
        if (Layout_.Valid)
            TBVert->setValue(DbBarKeyPosition(DbBarScale(), TBVert->value(), step));
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton && DbBarDragging) {
            cancelDrag();
            return true;
        }
        if (m->button() != Qt::LeftButton)
            return false;
        // A locked unit's press never reaches the slider, so the focus has to be given by hand.
        if (locked) {
            TBVert->setFocus();
            ShowDataLockedNotice(Data_);
            return true;
        }
        // The slider's own filling of this option is protected, so it is rebuilt here to ask the
        // style where the handle lies.
        QStyleOptionSlider opt;
        opt.initFrom(TBVert);
        opt.orientation = TBVert->orientation();
        opt.minimum = TBVert->minimum();
        opt.maximum = TBVert->maximum();
        opt.sliderPosition = TBVert->sliderPosition();
        opt.sliderValue = TBVert->value();
        // For a vertical slider without inverted appearance this gives true, as Qt itself sets it:
        // the minimum then lies at the bottom.
        opt.upsideDown = TBVert->invertedAppearance() != (TBVert->orientation() == Qt::Vertical);
        const QRect thumb = TBVert->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, TBVert);
        // Only a press on the handle starts a drag that can be cancelled; the start value is what
        // cancelDrag goes back to. The slider still gets the press.
        if (thumb.contains(m->position().toPoint())) {
            DbBarDragging = true;
            DbBarDragStart = TBVert->value();
        }
        return false;
    }
    // Runs before the slider sees the release. The value is set only when snapping changes it, and
    // false is returned so that the slider ends its own drag.
    if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        DbBarDragging = false;
        if (Data_ && !locked && Layout_.Valid) {
            const int snapped = DbBarSnapPosition(DbBarScale(), TBVert->value());
            if (snapped != TBVert->value())
                TBVert->setValue(snapped);
        }
        return false;
    }
    // The wheel would change the limit of a locked unit without asking.
    if (type == QEvent::Wheel && locked)
        return true;
    return false;
}

// ---------------------------------------------------------------- the dB edit

bool TFrameChart::DbEditEvent(QEvent* event)
{
    // Arrows move between bands only where each band has a limit of its own: the spectrum chart
    // with limit mode 0, the case in which SyncDbBar picks the band limits.
    if (ChartKind_ != 3 || !Data_ || Data_->SpectrumLimitMode() != 0)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_End && key != Qt::Key_Home && key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    const QString text = EditdB->text();
    // The keys leave the edit when the whole text is selected or the caret already stands at the
    // end they point to; inside the text they move the caret as usual. An empty text counts as
    // being at both ends.
    const bool all = EditdB->hasSelectedText() && EditdB->selectedText() == text;
    const int caret = EditdB->cursorPosition();
    const bool atStart = caret == 0 && (key == Qt::Key_Home || key == Qt::Key_Left);
    const bool atEnd = caret == text.size() && (key == Qt::Key_End || key == Qt::Key_Right);
    if (!all && !atStart && !atEnd)
        return false;
    const int fixedCols = 1;
    int target = SGBand->currentColumn();
    switch (key) {
    case Qt::Key_End: target = SGBand->columnCount() - 1; break;
    case Qt::Key_Home: target = fixedCols; break;
    case Qt::Key_Left: target = SGBand->currentColumn() - 1; break;
    default: target = SGBand->currentColumn() + 1; break;
    }
    // Column 0 holds the names and is never a target, so the grid must have at least two columns.
    // With 11 columns and column 10 current, Right asks for 11, is held at 10, and the edit keeps
    // the key.
    target = std::clamp(target, fixedCols, SGBand->columnCount() - 1);
    if (target == SGBand->currentColumn())
        return false;
    SGBand->setCurrentCell(std::max(1, SGBand->currentRow()), target);   // the grid's click follows
    EditdBExit();
    // Selecting everything makes the next arrow meet the first condition above, so repeated
    // presses walk from band to band.
    EditdB->selectAll();
    return true;
}

// ---------------------------------------------------------------- the picture's keys

bool TFrameChart::ImagePanelKey(int key)
{
    // The keys work only on chart kind 1 while the info marker is shown; Escape takes the marker
    // away.
    if (ChartKind_ != 1 || !InfoMarkerOn)
        return false;
    if (key == Qt::Key_Escape) {
        HideInfoMarker(true);
        InfoMarkerOn = 0;
        return true;
    }
    if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_End && key != Qt::Key_Home &&
        key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const TChartLayout& l = Layout_;
    const QPoint at = Image->mapFromGlobal(QCursor::pos());
    int x = at.x(), y = at.y();
    // With the pointer outside the plot the key is swallowed but moves nothing.
    if (x < l.PlotLeft || x > l.PlotRight || y < l.PlotTop || y > l.PlotBottom)
        return true;
    // A small step is one sample but at least one pixel, so at 0.2 pixels per sample it is 1.
    const int s = std::max(1, RoundInt(l.PixelsPerSample));
    // A large step is a tenth of the plot, never less than a small one: 800 pixels at 12 per
    // sample give 80.
    const int S = std::max((l.PlotRight - l.PlotLeft) / 10, s);
    const int m = InfoLine.X;
    // A step to the left (negative) or right while the marker is not at that end of the
    // plot; when the pointer still falls on the marker's sample, once more.
    auto stepBy = [&](int step) {
        if (step < 0 ? m <= l.PlotLeft + 1 : m >= l.PlotRight)
            return;
        x += step;
        // The sample index is held within the shown records, so a step past the last one is still
        // compared with a real sample.
        const int i = std::clamp(SampleAtX(l, x), 0, std::max(0, ShownRecordCount_ - 1));
        if (SampleCentreX(l, i) == m)
            x += step;
        // The pointer is held only on the side it moves towards and stays inside the plot there.
        x = step < 0 ? std::max(x, l.PlotLeft + 1) : std::min(x, l.PlotRight);
    };
    switch (key) {
    case Qt::Key_PageUp:
        stepBy(-S);
        break;
    case Qt::Key_PageDown:
        stepBy(S);
        break;
    case Qt::Key_End:
        if (m < l.PlotRight)
            x = l.PlotRight;
        break;
    case Qt::Key_Home:
        if (m > l.PlotLeft + 1)
            x = l.PlotLeft + 1;
        break;
    case Qt::Key_Left:
        stepBy(-s);
        break;
    case Qt::Key_Right:
        stepBy(s);
        break;
    case Qt::Key_Up:
        if (y > l.PlotTop)
            --y;
        break;
    default:
        if (y < l.PlotBottom)
            ++y;
        break;
    }
    // The real mouse pointer is moved, not just the marker, because the next key starts from the
    // pointer's position again.
    if (x != at.x() || y != at.y()) {
        QCursor::setPos(Image->mapToGlobal(QPoint(x, y)));
        // The marker follows at once (a platform may not report the moved pointer).
        ImageMouseMove(Qt::NoModifier, x, y);
    }
    return true;
}

} // namespace ziruvav
