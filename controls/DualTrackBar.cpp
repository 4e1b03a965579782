/*
 * Turns mouse, wheel and key input into changes of two limits and paints the bar that shows them.
 * The Place methods go from a limit (fL, fR) to a cell x (fLX, fRX); the Move methods place a
 * thumb and, with compute set, also go from x back to a limit. Input ends in a Move or Set method,
 * which asks Allow, stores the limit and reports through a Fire method. The two thumb widgets have
 * no area: they hold the keyboard focus and pass their events to eventFilter. The step must be
 * recomputed after a width or window change, before thumbs are placed.
 */
#include "DualTrackBar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Nearest integer, ties to the even one.
int Nearest(double v) { return int(std::nearbyint(v)); }
int Trunc(double v) { return int(std::trunc(v)); }
// Width of a thumb's cell. Inside it the straight edge that marks the position is drawn at offset
// 8 for the left thumb and at offset 2 for the right one, which is why the two have different
// pixel limits for the same position.
constexpr int kCellW = 11;
} // namespace

TDualTrackBar::TDualTrackBar(QWidget* owner, bool scrollMode, bool cellMode)
    : QWidget(owner), fScroll(scrollMode), fCell(cellMode), fM(scrollMode ? 30 : 19)
{
    // The bar itself takes no focus by Tab or click; Press and Release give it the focus by an
    // explicit call when a thumb has to let go of it.
    setFocusPolicy(Qt::NoFocus);
    fLeftThumb = new QWidget(this);
    fRightThumb = new QWidget(this);
    for (QWidget* t : {fLeftThumb, fRightThumb}) {
        t->setGeometry(0, 0, 0, 0);
        t->setFocusPolicy(Qt::TabFocus);
        // The thumbs are plain widgets without handlers of their own, so their keys, wheel and
        // focus changes reach the bar by this filter alone.
        t->installEventFilter(this);
    }
    fLastFocused = fLeftThumb;
    fTimer.setInterval(100);
    connect(&fTimer, &QTimer::timeout, this, &TDualTrackBar::RepeatTick);
    fClock.start();
    resize(80, 20);
    // Qt holds back the resize event of a widget that is not shown yet, so the step is worked out
    // here. The initial fRX of 69 fits the width of 80: 80 - 11 is the right grip cell.
    RecomputeStep();
}

TDualTrackBar::~TDualTrackBar()
{
    // The filter comes off before the thumbs go, so a focus or hide event sent while they are
    // destroyed does not come back into a bar that is being torn down. Deleting them here also
    // takes them off the child list, so the base class does not delete them again.
    fTimer.stop();
    for (QWidget* t : {fLeftThumb, fRightThumb})
        t->removeEventFilter(this);
    delete fLeftThumb;
    delete fRightThumb;
}

// Cell x of the thumbs at the first shown position. With fM 19 the left cell is at 11 and the
// right one at 17, and both edges fall on pixel 19 (11 + 8, 17 + 2). In cell mode half a step is
// added, which puts the edge in the middle of the position's cell.
int TDualTrackBar::MinL() const { return fM - 8 + (fCell ? Nearest(fS / 2) : 0); }
int TDualTrackBar::MinR() const { return fM - 2 + (fCell ? Nearest(fS / 2) : 0); }

int TDualTrackBar::MaxL() const
{
    // Mirror of MinL: at width 80 and fM 19 the cell is at 52 and its edge at 60, the last pixel
    // of the track.
    const int absMax = width() - fM - 9 - (fCell ? Trunc(fS / 2) : 0);
    // A fixed step need not fill the track, so the last position may come before the track's end;
    // the smaller of the two holds.
    return fFixedStep ? std::min(MinL() + Nearest((fV - 1) * fS), absMax) : absMax;
}

int TDualTrackBar::MaxR() const
{
    const int absMax = width() - fM - 3 - (fCell ? Trunc(fS / 2) : 0);
    return fFixedStep ? std::min(MinR() + Nearest((fV - 1) * fS), absMax) : absMax;
}

void TDualTrackBar::RecomputeStep()
{
    if (fFixedStep)
        return;
    const int span = width() - 2 * fM - 1;
    // Plain mode has a gap less than it has positions, cell mode a whole cell for each. At width
    // 80 and fM 19 the span is 41: 11 positions are 4.1 apart in plain mode and about 3.73 wide in
    // cell mode. A single position takes the whole span, which also avoids dividing by zero.
    fS = (fCell || fV == 1) ? double(span) / fV : double(span) / (fV - 1);
}

void TDualTrackBar::RepaintCell(int oldX, int newX)
{
    // The old cell and the new one both need painting; an update of the new one alone would leave
    // the thumb's image behind.
    update(QRect(oldX, 0, kCellW, height()));
    update(QRect(newX, 0, kCellW, height()));
}

// Puts the left thumb where fL belongs: in the grip, just before the window, inside it, or just
// past it. It changes no limit and reports nothing, since MoveLeft is called without compute.
void TDualTrackBar::PlaceLeft()
{
    fCtrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    const int W = width(), last = Last();
    int x;
    if (fL < 0)
        x = 0;
    else if (fL < fF)
        x = (fR >= 0 && fR < fF) ? 8 : 11;
    else if (fL <= last)
        x = std::min(MinL() + Nearest((fL - fF) * fS), MaxL());
    else
        x = fR < 0 ? W - 22 : W - 26;
    // Outside the window a thumb's place depends on where the other limit is (8 and 15 when both
    // lie before the window, 11 for one alone), so placing one places the other too. The two flags
    // stop the pair from calling each other without end.
    fPlacingLeft = true;
    MoveLeft(x, false);
    if ((fR < fF || fR > last) && !fPlacingRight)
        PlaceRight();
    fPlacingLeft = false;
}

void TDualTrackBar::PlaceRight()
{
    fCtrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    const int W = width(), last = Last();
    int x;
    if (fR < 0)
        x = W - 11;
    else if (fR < fF)
        x = fL < 0 ? 11 : 15;
    else if (fR <= last)
        x = std::min(MinR() + Nearest((fR - fF) * fS), MaxR());
    else
        x = fL > last ? W - 19 : W - 22;
    fPlacingRight = true;
    MoveRight(x, false);
    if ((fL < fF || fL > last) && !fPlacingLeft)
        PlaceLeft();
    fPlacingRight = false;
}

void TDualTrackBar::PlaceAll()
{
    // Each Move method stops a thumb at the present place of the other, so one pass can fall
    // short. A left thumb bound for 40 while the right one still stands at 30 stops at 23; the
    // right one then goes to 60, and the third call brings the left one to 40.
    PlaceLeft();
    PlaceRight();
    PlaceLeft();
}

// Moves the left thumb to x and, with compute, derives the limit from it. While dragging, the
// thumb stays at the pointer's pixel rather than on the position; Release snaps it by PlaceLeft.
void TDualTrackBar::MoveLeft(int x, bool compute)
{
    if (x < 0)
        x = 0;
    // Keeps the thumbs from crossing: at fRX - 7 the left edge (offset 8) is one pixel before the
    // right one (offset 2).
    if (x + kCellW > fRX + 4)
        x = fRX - 7;
    if (x != fLX) {
        const int old = fLX;
        fLX = x;
        RepaintCell(old, x);
    }
    if (!compute)
        return;
    const int minL = MinL(), maxL = MaxL(), G = GL() - 2;
    int N = fL;
    // A limit on the first position is held while x lies between G and minL and becomes none below
    // G. Coming from a later position, an x below minL gives the first position, and x 0 gives
    // none. An x that fits no case leaves the limit as it is.
    if (fL != fF || x >= minL) {
        if (x == 0)
            N = -1;
        else if ((x >= G || (fL >= fF && x < minL)) && x <= maxL)
            N = fF + Nearest((std::max(x, minL) - minL) / fS);
    } else if (x < G) {
        N = -1;
    }
    // The left limit stays below the right one. With the right limit at 0 nothing is left for it
    // and it becomes -1.
    if (N >= 0 && fR >= 0 && N >= fR)
        N = fR - 1;
    if (N >= fCount)
        N = fCount - 1;
    if (fR >= 0 && N >= fR)
        N = -1;
    // Allow is asked only when the limit really changes, so a drag inside one position neither
    // asks nor reports. At width 80 with 11 positions from 0 in plain mode, x 20 gives (20 - 11) /
    // 4.1, rounded to 2; on release the thumb snaps to 19.
    if (N != fL && Allow()) {
        fL = N;
        FireLeft();
    }
}

void TDualTrackBar::MoveRight(int x, bool compute)
{
    const int W = width();
    if (x < fLX + 7)
        x = fLX + 7;
    if (x + kCellW > W)
        x = W - kCellW;
    if (x != fRX) {
        const int old = fRX;
        fRX = x;
        RepaintCell(old, x);
    }
    if (!compute)
        return;
    const int minR = MinR(), maxR = MaxR(), G = GL() - 2, E = GR() - 8, last = Last();
    int N = fR;
    // Mirror of the left side: a right limit on the last position is held until x passes E, then
    // becomes none. In the other cases the far right cell means none.
    if (!(fR == last && x > maxR)) {
        if (x == W - kCellW)
            N = -1;
        else if ((x >= G || (fR >= fF && x < minR)) &&
                 (x <= E || (fF <= fR && fR <= last && x > maxR)))
            N = fF + Nearest((std::clamp(x, minR, std::max(minR, maxR)) - minR) / fS);
    } else if (x > E) {
        N = -1;
    }
    // The right limit is pushed above the left one and then back inside the count. If the left
    // limit is already the last position there is no room and the result is -1: with count 11 and
    // fL 10, N goes 11, 10, -1.
    if (N >= 0 && N <= fL)
        N = fL + 1;
    if (N >= fCount)
        N = fCount - 1;
    if (N <= fL)
        N = -1;
    if (N != fR && Allow()) {
        fR = N;
        FireRight();
    }
}

bool TDualTrackBar::Allow()
{
    if (!OnAllowChange)
        return true;
    // A handler that leaves the flag alone lets the change through.
    bool allow = true;
    OnAllowChange(this, allow);
    if (allow)
        return true;
    // Refused: the thumbs go back to their limits and any press or repeat ends.
    auto handler = std::move(OnAllowChange);
    // The handler is taken out while the refusal is carried out, so nothing started by the placing
    // or the focus change below asks it again; it is put back at the end.
    OnAllowChange = nullptr;
    PlaceLeft();
    PlaceRight();
    // The point -1, -1 lies in no thumb cell, so this stops the repeat without counting as a click
    // on the thumb.
    Release(-1, -1);
    ClearDrag();
    OnAllowChange = std::move(handler);
    return false;
}

void TDualTrackBar::FireLeft()
{
    // Several changes in one batch leave one flag, so EndUpdate makes a single report of them.
    if (fUpdate > 0)
        fPendingLeft = true;
    else if (OnLeftChange)
        OnLeftChange(this);
}

void TDualTrackBar::FireRight()
{
    if (fUpdate > 0)
        fPendingRight = true;
    else if (OnRightChange)
        OnRightChange(this);
}

// Unlike MoveLeft, this asks Allow before looking at the value and reports even if the limit stays
// the same. Out-of-range input is brought inside: negative means none, and the rest is kept under
// the count and the right limit.
void TDualTrackBar::SetLeftIndex(int index)
{
    if (!Allow())
        return;
    if (index < 0)
        index = -1;
    if (index >= fCount)
        index = fCount - 1;
    if (fR >= 0 && index >= fR)
        index = fR - 1;
    fL = index;
    PlaceLeft();
    FireLeft();
}

void TDualTrackBar::SetRightIndex(int index)
{
    if (!Allow())
        return;
    if (index < 0)
        index = -1;
    if (index >= 0 && index <= fL)
        index = fL + 1;
    if (index >= fCount)
        index = fCount - 1;
    // When the left limit is the last position, the clamping ends on fL itself; the right limit
    // then keeps its old value, though it is still placed and reported.
    if (!(index >= 0 && index == fL))
        fR = index;
    PlaceRight();
    FireRight();
}

void TDualTrackBar::SetFirstIndex(int index)
{
    // Without scroll mode the window begins at 0 whatever is asked for.
    if (index < 0 || !fScroll)
        index = 0;
    if (index >= fCount)
        index = fCount - 1;
    fF = index;
    if (fUpdate == 0)
        PlaceAll();
}

void TDualTrackBar::SetCount(int count)
{
    if (count <= 0)
        count = 1;
    fCount = count;
    // Outside scroll mode the window is the whole count; in scroll mode it only shrinks when it no
    // longer fits, and a growing count leaves it alone.
    if (count < fV || !fScroll) {
        fV = count;
        RecomputeStep();
    }
    if (fF >= count)
        fF = count - 1;
    // Limits beyond the new count come back inside it (and the left one stays below the
    // right one), so the owner never reads a position that no longer exists.
    const int oldL = fL, oldR = fR;
    // The right limit is cut first because the left one is then measured against it. Going from
    // count 10 to 5 with limits 7 and 9: fR becomes 4, fL becomes 4 and then 3. A limit of -1
    // passes through unchanged.
    if (fR >= count)
        fR = count - 1;
    if (fL >= count)
        fL = count - 1;
    if (fR >= 0 && fL >= fR)
        fL = fR - 1;
    if (fUpdate == 0)
        PlaceAll();
    // Only a limit that was really altered is reported, and Allow is not asked: the old position
    // is gone, so there is nothing to refuse.
    if (fL != oldL)
        FireLeft();
    if (fR != oldR)
        FireRight();
}

void TDualTrackBar::SetVisibleCount(int count)
{
    if (!fScroll)
        count = fCount;
    if (count <= 0)
        count = 1;
    // The window is cut to the present count, so when both grow SetCount has to come first.
    fV = std::min(count, fCount);
    RecomputeStep();
    if (fUpdate == 0)
        PlaceAll();
}

void TDualTrackBar::SetStepWidth(double pixels)
{
    // A positive width fixes the step, and RecomputeStep then leaves it alone; zero or less goes
    // back to a step derived from the width. The thumbs are not moved here, the next placing uses
    // the new step.
    if (pixels > 0) {
        fFixedStep = true;
        fS = pixels;
    } else {
        fFixedStep = false;
    }
    RecomputeStep();
}

void TDualTrackBar::BeginUpdate()
{
    // Calls may nest; the outermost one takes the veto handler away, so changes inside the batch
    // are not asked about.
    if (fUpdate == 0) {
        fStoredAllow = std::move(OnAllowChange);
        OnAllowChange = nullptr;
    }
    ++fUpdate;
}

void TDualTrackBar::EndUpdate()
{
    // Only the outermost call reports. fUpdate is still 1 while the handlers run, so a right limit
    // set by the left handler sets fPendingRight and goes out with the one report below. A call
    // without a matching BeginUpdate does nothing.
    if (fUpdate == 1) {
        PlaceAll();
        if (fPendingLeft) {
            fPendingLeft = false;
            if (OnLeftChange)
                OnLeftChange(this);
        }
        if (fPendingRight) {
            fPendingRight = false;
            if (OnRightChange)
                OnRightChange(this);
        }
        OnAllowChange = std::move(fStoredAllow);
        fStoredAllow = nullptr;
    }
    if (fUpdate > 0)
        --fUpdate;
}

// Tells where a page step of the left thumb may end, so that it halts on the first position before
// it falls into the grip. With minL 11 and a step of 4, a thumb at 13 aims at 9 but stops at 11;
// the next press aims at 7 and ends at 0, which MoveLeft reads as none.
int TDualTrackBar::LeftTarget(int t) const
{
    const int D = t - fLX;
    if (D == 0)
        return fLX;
    const int minL = MinL(), maxL = MaxL();
    if (t > maxL)
        t = maxL;
    if (t + kCellW > fRX + 4)
        t = fRX - 7;
    if (fLX > maxL)
        t = D < 0 ? maxL : fLX;
    // A thumb in the grip (fLX 0) does not take this way out: it goes on to the lines below and
    // enters at the first position, however far the step reaches.
    if (t >= minL && fLX != 0)
        return t;
    t = fLX > minL ? minL : 0;
    if (fLX < minL)
        t = D < 0 ? 0 : minL;
    // The right limit already stands on the first position, so the left one has nowhere to go but
    // its grip.
    if (fRX == MinR())
        t = 0;
    return t;
}

int TDualTrackBar::RightTarget(int t) const
{
    const int D = t - fRX;
    if (D == 0)
        return fRX;
    // Same scheme seen from the right: a step past the last position stops on it first and enters
    // the grip with the next one.
    const int W = width(), minR = MinR(), maxR = MaxR();
    if (t < minR)
        t = minR;
    if (t < fLX + 7)
        t = fLX + 7;
    if (fRX < minR)
        t = D <= 0 ? fRX : minR;
    if (t <= maxR && fRX != W - kCellW)
        return t;
    t = fRX < maxR ? maxR : W - kCellW;
    if (fRX > maxR)
        t = D <= 0 ? maxR : W - kCellW;
    if (fLX == MaxL())
        t = MaxL() - 2;
    return t;
}

QWidget* TDualTrackBar::FocusedThumb() const
{
    if (fLeftThumb->hasFocus())
        return fLeftThumb;
    if (fRightThumb->hasFocus())
        return fRightThumb;
    return nullptr;
}

void TDualTrackBar::ClearDrag() { fDrag = Drag{}; }

void TDualTrackBar::StartRepeat()
{
    // The elapsed time is in milliseconds, so ticks before 400 ms are ignored and a short click
    // makes one step.
    fDue = fClock.elapsed() + 4 * 100;
    fTimer.start();
}

void TDualTrackBar::Press(int x, int y, bool dbl)
{
    const int W = width(), last = Last();
    ClearDrag();
    // Noted before anything below moves the focus: Press and Release use it to tell a click on an
    // already focused thumb from the click that focused it.
    fDrag.focusAtPress = FocusedThumb();
    const auto inCell = [&](int cx) { return cx < x && x < cx + 10 && 0 < y && y < 19; };
    // The tests run in order of rank: a grip end clears its limit, an unfocused thumb under the
    // pointer takes the focus, and only then does a press beside the focused thumb make a page
    // step.
    if (x < kCellW && fL >= 0) {
        MoveLeft(0, true);
    } else if (x > W - kCellW && fR >= 0) {
        MoveRight(W, true);
    } else if (inCell(fLX) && !fLeftThumb->hasFocus()) {
        fLeftThumb->setFocus(Qt::MouseFocusReason);
    } else if (inCell(fRX) && !fRightThumb->hasFocus()) {
        fRightThumb->setFocus(Qt::MouseFocusReason);
    } else if (QWidget* focused = FocusedThumb()) {
        // A page is a tenth of the track and at least one pixel, so a narrow bar still moves. At
        // width 80 and fM 19 it is 4.
        const int P = std::max(1, (W - 2 * fM) / 10);
        bool stepped = false;
        if (focused == fLeftThumb && x < W - 10 && (x < fLX || x > fLX + 10)) {
            stepped = true;
            // A limit before the window, or none, enters at the first shown position instead of
            // stepping there by pixels.
            if (fL < fF) {
                fDir = +1;
                SetLeftIndex(fF);
            } else {
                fDir = x < fLX ? -1 : +1;
                MoveLeft(LeftTarget(fLX + fDir * P), true);
            }
        } else if (focused == fRightThumb && x > 9 && (x < fRX || x > fRX + 10)) {
            stepped = true;
            if (fR < 0 || fR > last) {
                fDir = -1;
                SetRightIndex(last);
            } else {
                fDir = x < fRX ? -1 : +1;
                MoveRight(RightTarget(fRX + fDir * P), true);
            }
        }
        // RepeatTick comes through here as well; the running timer is left alone, or each repeat
        // would wait the long first delay again.
        if (stepped && !dbl && !fTimer.isActive())
            StartRepeat();
    } else {
        QWidget* t = (9 < x && x < GL()) ? fLeftThumb
                     : (GR() < x && x < W - 10) ? fRightThumb
                                                : fLastFocused;
        t->setFocus(Qt::MouseFocusReason);
    }
    QWidget* focused = FocusedThumb();
    if (!focused)
        return;
    const bool left = focused == fLeftThumb;
    const int cx = left ? fLX : fRX;
    // The thumb's cell x and the pointer's x are kept together, so the pointer holds the thumb at
    // the same spot throughout the drag. The index is what Escape or the right button goes back
    // to.
    if (!dbl && inCell(cx)) {
        fDrag.on = true;
        fDrag.leftThumb = left;
        fDrag.thumbX = cx;
        fDrag.mouseX = x;
        fDrag.index = left ? fL : fR;
    } else if (dbl) {
        PlaceLeft();
        PlaceRight();
    }
    // Pressing again with a thumb that is focused but has no limit takes the focus off it by
    // giving it to the bar.
    if (!fDrag.on && (left ? fL : fR) == -1 && fDrag.focusAtPress == focused)
        setFocus(Qt::MouseFocusReason);
}

void TDualTrackBar::Release(int x, int y)
{
    fTimer.stop();
    fDir = 0;
    QWidget* focused = FocusedThumb();
    if (focused) {
        const bool left = focused == fLeftThumb;
        // Snaps the thumb from the pointer's pixel to the exact place of its limit.
        if (left)
            PlaceLeft();
        else
            PlaceRight();
        const int cx = left ? fLX : fRX;
        const bool inside = cx < x && x < cx + 10 && 0 < y && y < 19;
        // After a drag that changed the limit, or a click on a thumb that already had the focus,
        // the thumb gives the focus up. A click that has just focused it leaves it there.
        if ((fDrag.on && (left ? fL : fR) != fDrag.index) ||
            (inside && fDrag.focusAtPress == focused))
            setFocus(Qt::MouseFocusReason);
    }
    ClearDrag();
}

void TDualTrackBar::RepeatTick()
{
    if (fClock.elapsed() < fDue)
        return;
    QWidget* focused = FocusedThumb();
    if (!focused) {
        fTimer.stop();
        return;
    }
    int x = fLastMouse.x();
    const int y = fLastMouse.y();
    if (y < 5 || y > height() - 4)
        return;
    const bool left = focused == fLeftThumb;
    const int own = left ? fLX : fRX, other = left ? fRX : fLX;
    // A pointer over the other thumb is read as just right of it; otherwise Press would hand that
    // thumb the focus in the middle of the repeat.
    if (other <= x && x <= other + 10)
        x = other + kCellW;
    // The repeat goes on only while the pointer is still ahead in the direction of the first step,
    // so the thumb stops on reaching it and does not swing back and forth.
    if ((x < own && fDir == -1) || (x > own + 10 && fDir == +1))
        Press(x, y, false);
}

void TDualTrackBar::mousePressEvent(QMouseEvent* e)
{
    fLastMouse = e->position().toPoint();
    if (e->button() == Qt::RightButton && fDrag.on) {
        const bool left = fDrag.leftThumb;
        const int index = fDrag.index;
        // The index is copied first because clearing the drag wipes it.
        ClearDrag();
        if (left)
            SetLeftIndex(index);
        else
            SetRightIndex(index);
        return;
    }
    if (e->button() == Qt::LeftButton)
        Press(std::max(0, fLastMouse.x()), std::max(0, fLastMouse.y()), false);
}

void TDualTrackBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    fLastMouse = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        Press(std::max(0, fLastMouse.x()), std::max(0, fLastMouse.y()), true);
}

void TDualTrackBar::mouseMoveEvent(QMouseEvent* e)
{
    fLastMouse = e->position().toPoint();
    if (!fDrag.on)
        return;
    const int mx = std::max(0, int(int16_t(fLastMouse.x())));
    // A thumb at 19 gripped at 23 goes to 29 when the pointer reaches 33.
    const int x = std::max(0, fDrag.thumbX + (mx - fDrag.mouseX));
    if (fDrag.leftThumb)
        MoveLeft(x, true);
    else
        MoveRight(x, true);
}

void TDualTrackBar::mouseReleaseEvent(QMouseEvent* e)
{
    fLastMouse = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        Release(fLastMouse.x(), fLastMouse.y());
}

// The wheel turned over the bar reaches the focused thumb (the thumbs have no area of
// their own under the pointer).
void TDualTrackBar::wheelEvent(QWheelEvent* e)
{
    QWidget* focused = FocusedThumb();
    if (!focused) {
        e->ignore();
        return;
    }
    // ThumbKey reads fCtrl, so it has to be set before the call.
    fCtrl = e->modifiers() & Qt::ControlModifier;
    ThumbKey(focused == fLeftThumb, e->angleDelta().y() > 0 ? Qt::Key_Left : Qt::Key_Right);
    e->accept();
}

void TDualTrackBar::resizeEvent(QResizeEvent*)
{
    if (height() < 20) {
        // Qt sends a new resize event for the corrected height, and that one does the placing.
        resize(width(), 20);
        return;
    }
    RecomputeStep();
    // Right, left, right for the reason given in PlaceAll: in a bar that grows the right thumb has
    // to make way first, and in one that shrinks the old left thumb may still hold it back in the
    // first pass.
    PlaceRight();
    PlaceLeft();
    PlaceRight();
}

// Turns a key into either a new limit (set) or a relative step (by), then stretches small steps,
// clips the result to the window and hands it to a Set method. L and R are the limits as they were
// on entry.
void TDualTrackBar::ThumbKey(bool left, int key)
{
    const int F = fF, last = Last(), K = std::max(1, fV / 10);
    const int L = fL, R = fR;
    int newLimit = 0, step = 0;
    bool hasNew = false, hasStep = false;
    const auto set = [&](int v) { newLimit = v, hasNew = true; };
    const auto by = [&](int s) { step = s, hasStep = true; };
    if (left) {
        switch (key) {
        case Qt::Key_PageUp:
            if (L <= F) set(-1);
            else if (L > last) set(last);
            else if (L - K >= F) by(-K);
            else set(F);
            break;
        case Qt::Key_PageDown:
            if (L < F && (F < R || R < 0)) set(F);
            else if (L < last) by(+K);
            break;
        case Qt::Key_Home: set(F); break;
        // The last position may be at or above the right limit; SetLeftIndex then lowers it to the
        // one just below. Home on the right thumb relies on SetRightIndex in the same way.
        case Qt::Key_End:
            if (F < R || R < 0) set(last);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (L >= F) by(+1);
            else if (F < R || R < 0) set(F);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (L > F) {
                if (L > last) set(last);
                else by(-1);
            } else {
                set(-1);
            }
            break;
        default: return;
        }
    } else {
        switch (key) {
        case Qt::Key_PageUp:
            if ((R < 0 || R > last) && L < last) set(last);
            else if (R - K < F) set(F);
            else by(-K);
            break;
        case Qt::Key_PageDown:
            if (R >= last) set(-1);
            else if (R >= 0) {
                if (R < F) set(F);
                else by(+K);
            }
            break;
        case Qt::Key_Home:
            if (L < last) set(F);
            break;
        case Qt::Key_End: set(last); break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (R >= last) set(-1);
            else if (R >= 0) {
                if (R < F) set(F);
                else by(+1);
            }
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            // A right limit outside the window enters at the last position, provided the left one
            // leaves room; one on the first position stays there.
            if (F < R && R <= last) by(-1);
            else if (!((R >= 0 && R <= last) || (L >= 0 && L >= last))) set(last);
            break;
        default: return;
        }
    }
    if (!hasNew && !hasStep)
        return;
    const int limit = left ? L : R;
    // Below one pixel per position a single step might not be seen, so it is stretched to reach
    // another pixel; Ctrl keeps the exact step. With fS 0.25 and limit 0, a step of 1 becomes 3,
    // and 3 * 0.25 rounds to pixel 1.
    if (hasStep && !fCtrl && fS < 1) {
        const int sign = step < 0 ? -1 : 1;
        if (left) {
            if (std::abs(step) < 1 / fS)
                step = sign * (Trunc(1 / fS) - 1);
        } else if (std::abs(step) < Nearest(1 / fS)) {
            step = sign * (Nearest(1 / fS) - 1);
        }
        // Rounding can still end on the same pixel, so the step grows until it differs; the guard
        // ends the search after at most fCount + 1 tries.
        for (int guard = 0; guard <= fCount &&
                            Nearest((limit + step) * fS) == Nearest(limit * fS);
             ++guard)
            step += sign;
    }
    int v = hasNew ? newLimit : limit + step;
    if (left) {
        // A step before the window turns the left limit into none, and one past the window turns
        // the right limit into none: each thumb leaves on its own side.
        if (v < F)
            v = -1;
        if (v > last)
            v = last;
        SetLeftIndex(v);
    } else {
        if (v >= 0 && v < F)
            v = F;
        if (v > last)
            v = -1;
        SetRightIndex(v);
    }
}

bool TDualTrackBar::eventFilter(QObject* o, QEvent* e)
{
    const bool left = o == fLeftThumb;
    if (o != fLeftThumb && o != fRightThumb)
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Control) {
            fCtrl = true;
            return true;
        }
        // Escape takes back a running drag of this thumb by setting the limit it had at the press.
        if (k->key() == Qt::Key_Escape && fDrag.on && fDrag.leftThumb == left) {
            const int index = fDrag.index;
            ClearDrag();
            if (left)
                SetLeftIndex(index);
            else
                SetRightIndex(index);
            return true;
        }
        // Tab is passed on so that Qt can move the focus; the other keys end here, even those
        // ThumbKey has no use for.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            return false;
        fCtrl = k->modifiers() & Qt::ControlModifier;
        ThumbKey(left, k->key());
        return true;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Control)
            fCtrl = false;
        return false;
    case QEvent::Wheel: {
        const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
        ThumbKey(left, delta > 0 ? Qt::Key_Left : Qt::Key_Right);
        return true;
    }
    case QEvent::FocusIn:
        fLastFocused = static_cast<QWidget*>(o);
        // The focus mark is painted by the bar, not by the thumb widget, so a focus change has to
        // repaint the cell.
        update(QRect(left ? fLX : fRX, 0, kCellW, height()));
        return false;
    case QEvent::FocusOut:
        update(QRect(left ? fLX : fRX, 0, kCellW, height()));
        return false;
    default:
        return false;
    }
}

void TDualTrackBar::paintEvent(QPaintEvent* ev)
{
    QPainter p(this);
    p.setClipRegion(ev->region());
    const QPalette pal = palette();
    const QColor face = pal.color(QPalette::Button), hi = pal.color(QPalette::Light),
                 shadow = pal.color(QPalette::Mid), dark = pal.color(QPalette::Shadow),
                 light = pal.color(QPalette::Midlight);
    const int W = width(), H = height(), a = Inset(), gl = GL(), gr = GR();
    p.fillRect(rect(), face);
    // A QRect made from two points includes both, hence the - 1 at the far corner.
    p.fillRect(QRect(QPoint(a + 11, 7), QPoint(W - a - 11 - 1, H - 5 - 1)), hi);
    // Grip zones.
    for (int row : {9, 12}) {
        p.setPen(hi);
        p.drawLine(1, row, gl - 2, row);
        p.drawLine(gr + 2, row, W - 2, row);
    }
    for (int row : {7, 10, 13}) {
        p.fillRect(QRect(1, row, 9, 2), shadow);
        p.fillRect(QRect(W - 10, row, 9, 2), shadow);
    }
    // Groove frame.
    p.save();
    // Intersecting keeps the clip to the region being repainted. The frame lines may run past the
    // groove, as the one ending at y 4 does, and are cut here.
    p.setClipRect(QRect(QPoint(gl, 5), QPoint(gr, H - 4)), Qt::IntersectClip);
    const auto poly = [&](const QColor& c, QPoint a1, QPoint a2, QPoint a3) {
        p.setPen(c);
        const QPoint pts[3] = {a1, a2, a3};
        p.drawPolyline(pts, 3);
    };
    poly(shadow, {gl, H - 5}, {gl, 5}, {gr, 5});
    poly(dark, {gl + 1, H - 6}, {gl + 1, 6}, {gr - 1, 6});
    poly(light, {gl + 1, H - 5}, {gr - 1, H - 5}, {gr - 1, 5});
    poly(hi, {gl, H - 4}, {gr, H - 4}, {gr, 4});
    p.restore();
    // Thumbs: the unfocused one first, the focused one on top.
    const auto thumb = [&](bool left) {
        const int x = left ? fLX : fRX;
        const QPoint outL[] = {{8, 2}, {8, 17}, {2, 17}, {2, 8}, {8, 2}};
        const QPoint outR[] = {{2, 2}, {2, 17}, {8, 17}, {8, 8}, {2, 2}};
        QPolygon outline;
        for (const QPoint& q : left ? outL : outR)
            outline << QPoint(x + q.x(), q.y());
        p.setPen(dark);
        p.setBrush(face);
        p.drawPolygon(outline);
        p.setBrush(Qt::NoBrush);
        p.setPen(hi);
        if (left) {
            p.drawLine(x + 7, 4, x + 2, 9);
            const QPoint h[] = {{x + 3, 8}, {x + 3, 16}, {x + 8, 16}};
            p.drawPolyline(h, 3);
        } else {
            const QPoint h[] = {{x + 3, 4}, {x + 3, 16}, {x + 8, 16}};
            p.drawPolyline(h, 3);
        }
        p.setPen(shadow);
        if (left) {
            const QPoint s[] = {{x + 7, 4}, {x + 7, 16}, {x + 2, 16}};
            p.drawPolyline(s, 3);
        } else {
            p.drawLine(x + 3, 4, x + 8, 9);
            const QPoint s[] = {{x + 7, 8}, {x + 7, 16}, {x + 2, 16}};
            p.drawPolyline(s, 3);
        }
        if ((left ? fLeftThumb : fRightThumb)->hasFocus()) {
            // Dotted focus mark around the cell over the full height.
            p.setPen(Qt::black);
            // The count runs on around the corners, and the parity tested changes from side to
            // side so that the dots keep alternating there. Dots fall where the offsets from the
            // cell's top left corner add up to an odd number, whatever the height.
            int n = 1;
            for (int i = x; i <= x + 10; ++i, ++n)
                if (n % 2 == 0) p.drawPoint(i, 0);
            for (int j = 0; j <= H - 1; ++j, ++n)
                if (n % 2 == 1) p.drawPoint(x + 10, j);
            for (int i = x + 10; i >= x; --i, ++n)
                if (n % 2 == 0) p.drawPoint(i, H - 1);
            for (int j = H - 1; j >= 0; --j, ++n)
                if (n % 2 == 1) p.drawPoint(x, j);
        }
    };
    const bool leftFocused = fLeftThumb->hasFocus();
    // With neither thumb focused the right one is painted last and lies on top where they overlap.
    thumb(!leftFocused);
    thumb(leftFocused);
}
