// What the chart draws over its picture: the overlays (limit line or band-limit curve,
// the cursor lines, the info marker) with the pixels under them saved, the span of the
// sound event being played with its playback line, and the note boxes.
#include "ZiruvavFrameChart.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>

#include <algorithm>

#include "AlignPanel.h"
#include "DualTrackBar.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

namespace {

const QColor kLineRed(0xFF, 0, 0);
const QColor kPlayBlue(0, 0, 0xFF);

// Right and bottom are exclusive, unlike in a QRect built from two points: ClipRect(10, 0, 13, 5)
// covers columns 10 to 12 and rows 0 to 4.
QRect ClipRect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

} // namespace

// ---------------------------------------------------------------- overlays
//
// The picture holds the chart alone; the overlays, the playback line, the line of the
// skip/use menu and the band of a drag are drawn over it from their state whenever the
// picture is shown, so that a repaint of the chart never leaves one of them behind.

void TFrameChart::ShowOverlay(TChartOverlay&) { Image->update(); }

// Puts no pixels back: the overlays are not part of Image->Picture, so a repaint without the
// overlay is enough. The repaint is merely scheduled, which lets RemoveOverlay drop the overlay's
// picture after this call.
void TFrameChart::RestoreOverlay(TChartOverlay&) { Image->update(); }

// Composes the screen image on a deep copy, so Image->Picture stays free of overlays and can still
// be copied under a cursor line. The drawing order is the stacking order: limit, cursors, info
// line, info box, playback line, menu line, and last the inverted band, which inverts whatever
// lies under it.
QImage TFrameChart::ScreenPicture() const
{
    QImage out = Image->Picture.copy();
    if (out.isNull())
        return out;
    QPainter p(&out);
    for (const TChartOverlay* o : {&LimitOverlay, &LeftCursorOverlay, &RightCursorOverlay, &InfoLine, &InfoBox})
        if (o->Picture)
            p.drawImage(o->X, o->Y, *o->Picture);
    const TChartLayout& l = Layout_;
    const int h = std::max(1, l.PlotBottom - l.PlotTop);
    // The playback line of the event being played.
    if (ShownEvent_ && PlayPositionMs_ >= 0 && Data_ && l.Valid) {
        const int64_t P = std::max<uint32_t>(1, Data_->SamplePeriodMs());
        // With the event starting at x 100, a position of 500 ms, 100 ms per sample and 2 pixels
        // per sample, the line stands at 100 + 5 * 2 = 110.
        const int x = EventLeftX_ + RoundInt(double(PlayPositionMs_) / P * l.PixelsPerSample);
        // DrawSoundEventSpan keeps EventLeftX_ and EventRightX_ unclamped, so an event that
        // reaches out of the view needs the test against the plot as well as the one against its
        // own ends.
        if (x >= EventLeftX_ && x >= l.PlotLeft && x <= EventRightX_ && x <= l.PlotRight) {
            p.setPen(QPen(kPlayBlue, 0));
            p.drawLine(x, l.PlotTop, x, l.PlotTop + h);
        }
    }
    // The sample of the open skip/use menu.
    if (MenuLineX_ >= 0) {
        p.setPen(QPen(Qt::black, 0));
        p.drawLine(MenuLineX_, l.PlotTop, MenuLineX_, l.PlotBottom);
    }
    // The band of a zoom-area or skip/use-area drag, inverted.
    for (const TChartMode* m : {&ZoomAreaMode, &SkipUseAreaMode})
        if (m->Active && m->BandLeft != m->BandRight) {
            // A drag to the left leaves BandRight below BandLeft; sorting them keeps the width
            // positive.
            const int a = std::min(m->BandLeft, m->BandRight), b = std::max(m->BandLeft, m->BandRight);
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(QRect(a, l.PlotTop, b - a, l.PlotBottom - l.PlotTop), Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    return out;
}

namespace {

// Pass restore as false where a repaint follows anyway, as in PaintChart, which asks for one after
// drawing. The overlay's picture is released in both cases.
void RemoveOverlay(TFrameChart& f, TChartOverlay& o, bool restore)
{
    if (o.Picture && restore)
        f.RestoreOverlay(o);
    o.Picture.reset();
}

} // namespace

void TFrameChart::HideInfoMarker(bool restore)
{
    RemoveOverlay(*this, InfoBox, restore);
    RemoveOverlay(*this, InfoLine, restore);
}

void TFrameChart::HideLimitOverlay(bool restore) { RemoveOverlay(*this, LimitOverlay, restore); }
void TFrameChart::HideLeftCursorOverlay(bool restore) { RemoveOverlay(*this, LeftCursorOverlay, restore); }
void TFrameChart::HideRightCursorOverlay(bool restore) { RemoveOverlay(*this, RightCursorOverlay, restore); }

// ---------------------------------------------------------------- the limit

void TFrameChart::DrawLimitLine(QPainter* canvas, const TChartLayout& l)
{
    // On screen the limit goes into LimitOverlay and canvas itself is not painted on; on paper it
    // is drawn straight into canvas. LimitTarget_ 3 gives a step curve with one limit per band,
    // any other target a single horizontal line.
    const bool screen = IsScreen(canvas);
    const int F = 1;
    const bool scroll = screen && ChartKind_ == 3 && !PanelScroll->isHidden();
    const int pos = scroll ? ScrollBarChart->value() : 0;
    const int x0 = l.PlotLeft + 1;
    int x1 = l.PlotRight;
    // The columns of a scrolled spectrum end before the right edge by the scrolled distance: 3
    // columns of 10.5 pixels shorten the line by 31. PlotSpectrum computes its right end the same
    // way, and the two must agree.
    if (scroll)
        x1 -= int(std::trunc(pos * l.PixelsPerSample));
    // The old overlay goes before the checks below, so a limit that has become unset or fallen
    // below the shown range does not stay on screen.
    if (screen)
        HideLimitOverlay(true);
    if (!l.Valid || !HasLimitValue() || !Data_)
        return;
    const bool bandMode = LimitTarget_ == 3;
    const int16_t limit = LimitLevel();
    int y = 0, height = 1;
    // Levels are whole tenths of a dB, so the shown range in dB is multiplied by 10 before
    // comparing: 65.2 dB is 652.
    const int lowTenths = l.ShowLow * 10, highTenths = l.ShowHigh * 10;
    // The band-limit values by column (the Total has no band: the last entry).
    std::vector<int> values;
    int s = 0, e = 0;
    if (!bandMode) {
        if (!IsLevelSet(limit) || limit < lowTenths)
            return;
        y = LevelY(l, limit);
    } else {
        s = pos;
        e = std::min(s + l.VisibleCount, SGBand->columnCount() - F - 1);
        const TLimitArray& a = Data_->BandLimits();
        // Both start just outside the range, so that no value inside it leads to the return below.
        // For 20 to 100 dB they start at 190 and 1010; limits of 650 and 700 turn them into hi 700
        // and lo 650.
        int hi = lowTenths - 10, lo = highTenths + 10;
        for (int i = s; i <= e; ++i) {
            int band = Data_->StoredBandIndexOf(i);
            if (i == SGBand->columnCount() - F - 1)
                band = -1;
            // The Total, like a negative stored index, reads the last entry. If there are no
            // limits, size() - 1 wraps to a huge number, the bounds test fails and the value
            // becomes LevelUnset.
            const size_t at = band < 0 ? a.size() - 1 : size_t(band);
            const int v = at < a.size() ? a[at] : LevelUnset;
            values.push_back(v);
            if (v <= highTenths && v > hi)
                hi = v;
            if (v >= lowTenths && v < lo)
                lo = v;
        }
        if (hi < lowTenths || hi < lo)
            return;
        y = LevelY(l, hi);
        // Rows count downwards, so the highest limit gives the top. With hi at row 120 and lo at
        // row 180 the overlay is 61 rows high, both ends included.
        height = LevelY(l, lo) - y + 1;
    }
    const int w = x1 - x0 + 1;
    if (w <= 0 || height <= 0)
        return;
    const int pw = screen ? 1 : PenWidthFor(l);

    QPainter* c = canvas;
    std::unique_ptr<QPainter> own;
    QPoint origin(0, 0);
    if (screen) {
        LimitOverlay.X = x0;
        LimitOverlay.Y = y;
        // The step curve leaves parts of its rectangle free, so the chart under it is copied in.
        // The single line is one row high and red covers all of it, so no copy is needed.
        if (bandMode)
            LimitOverlay.Picture = std::make_unique<QImage>(Image->Picture.copy(x0, y, w, height));
        else
            LimitOverlay.Picture = std::make_unique<QImage>(w, height, QImage::Format_RGB32);
        if (!bandMode)
            LimitOverlay.Picture->fill(Qt::white);
        const bool inRange = IsLevelSet(limit) && limit >= lowTenths;
        {
            // Signals are blocked because this text only mirrors the limit; setting it must not
            // run the handlers of an edit by the user.
            const QSignalBlocker b(EditdB);
            EditdB->setText(inRange ? FormatFixed(limit / 10.0, 4, 1) : QString());
        }
        own = std::make_unique<QPainter>(LimitOverlay.Picture.get());
        c = own.get();
        // The overlay's painter starts at (0, 0) of a small picture while the drawing uses chart
        // coordinates; translating by -origin joins the two. The clip is given in chart
        // coordinates as well, so it has to follow the translation.
        origin = QPoint(x0, y);
    } else if (ViewerServices().Options.LimitValue && !bandMode && IsLevelSet(limit)) {
        QFont f(QStringLiteral("MS Sans Serif"), 8);
        f.setBold(true);
        c->save();
        c->setFont(f);
        c->setPen(kLineRed);
        const QFontMetrics fm = c->fontMetrics();
        // drawText wants the baseline. Half the height up and the ascent down centres the text on
        // the line: height 16 and ascent 12 put the baseline at y + 4.
        c->drawText(x1 + l.Gap + 1, y - fm.height() / 2 + fm.ascent(),
                    FormatFixed(limit / 10.0, 4, 1) + QStringLiteral("dB"));
        c->restore();
    }
    c->save();
    c->translate(-origin);
    c->setRenderHint(QPainter::Antialiasing, false);
    if (pw <= 1)
        c->setPen(QPen(kLineRed, 0));
    else
        c->setPen(QPen(kLineRed, pw, Qt::SolidLine, Qt::FlatCap));
    c->setBrush(Qt::NoBrush);
    c->setClipRect(ClipRect(x0, y - pw / 2, x1 + 1, y + height + pw / 2), Qt::IntersectClip);
    if (!bandMode) {
        c->drawLine(x0, y, x0 + w, y);
    } else {
        // -2 rather than -1, because -1 would pass for the predecessor of item 0 and draw a
        // joining line from an unset point.
        int prev = -2;
        QPoint at;
        for (int i = s; i <= e; ++i) {
            const int v = values[size_t(i - s)];
            const int band = i == SGBand->columnCount() - F - 1 ? -1 : Data_->StoredBandIndexOf(i);
            const bool shown = band < 0 || Data_->BandUsed(band) || Data_->ShowSkipped() != 0;
            if (!shown || v < lowTenths || v > highTenths)
                continue;
            // Both ends are rounded from the same formula, so one step ends where the next begins.
            // At 10.4 pixels per column, the third one runs from 21 to 31 right of PlotLeft and
            // the fourth starts at 31.
            const int xa = RoundInt((i - s) * l.PixelsPerSample) + x0 - 1;
            const int xb = RoundInt((i - s + 1) * l.PixelsPerSample) + x0 - 1 + (i == e ? 1 : 0);
            const int yv = LevelY(l, v);
            // The joining line is drawn just between neighbouring items; a band left out above
            // leaves a gap in the curve.
            if (prev == i - 1)
                c->drawLine(at, QPoint(xa, yv));
            c->drawLine(QPoint(xa, yv), QPoint(xb, yv));
            at = QPoint(xb, yv);
            prev = i;
        }
    }
    c->restore();
    if (screen) {
        // The painter has to end before its picture is used as a source for drawing.
        own.reset();
        ShowOverlay(LimitOverlay);
        // The bar counts from the top of the plot: 400 pixels high, 20 dB at the bottom, 5 pixels
        // per dB and a limit of 650 give 400 - 225 = 175. Without a usable limit it goes to its
        // maximum.
        const int p = IsLevelSet(limit) && limit >= lowTenths
                          ? Layout_.PlotBottom - Layout_.PlotTop - RoundInt((limit / 10.0 - Layout_.ShowLow) * Layout_.PixelsPerDb)
                          : TBVert->maximum();
        const int clamped = std::max(p, TBVert->minimum());
        if (TBVert->value() != clamped)
            SetDbBarPosition(clamped);
    }
}

// ---------------------------------------------------------------- cursor lines

void TFrameChart::DrawCursorLine(uint8_t which)
{
    // Passing no canvas redraws one cursor in its overlay alone, without painting the chart again.
    if (which == 0)
        DrawLeftCursorLine(nullptr, Layout_);
    else
        DrawRightCursorLine(nullptr, Layout_);
}

void TFrameChart::DrawLeftCursorLine(QPainter* canvas, const TChartLayout& l) { DrawCursorLineOn(canvas, l, true); }
void TFrameChart::DrawRightCursorLine(QPainter* canvas, const TChartLayout& l) { DrawCursorLineOn(canvas, l, false); }

void TFrameChart::DrawCursorLineOn(QPainter* canvas, const TChartLayout& l, bool left)
{
    // This return comes before the removal below, so hiding the bar does not by itself take away a
    // line already drawn; the Hide methods do that.
    if (CursorBar->isHidden() || PanelHorizDualTrack->isHidden())
        return;
    const bool screen = IsScreen(canvas);
    TChartOverlay& overlay = left ? LeftCursorOverlay : RightCursorOverlay;
    if (screen)
        RemoveOverlay(*this, overlay, true);
    if (!l.Valid)
        return;
    const int a = left ? CursorBar->LeftIndex() : CursorBar->RightIndex();
    if (a < 0 || a < l.FirstSample || a > l.FirstSample + l.VisibleCount - 1)
        return;
    // The line stands in the middle of its sample: sample 12 with 10 as the first, 8 pixels per
    // sample and PlotLeft 50 gives 16 + 4 + 50 = 70. Rounding could push it past the plot, hence
    // the limit.
    const int x = std::min(RoundInt((a - l.FirstSample) * l.PixelsPerSample) + RoundInt(l.PixelsPerSample / 2) +
                               l.PlotLeft,
                           l.PlotRight);
    const int y = l.PlotTop;
    const int h = l.PlotBottom - l.PlotTop - 1;
    if (h <= 0)
        return;
    const int pw = screen ? 1 : PenWidthFor(l);
    // When samples are narrower than a pixel, the first one falls on the vertical axis. A white
    // ground then replaces the black axis under the dashes, so that the red stays readable.
    const bool onAxis = x - pw / 2 <= l.PlotLeft;
    QPainter* c = canvas;
    std::unique_ptr<QPainter> own;
    QPoint origin(0, 0);
    if (screen) {
        overlay.X = x;
        overlay.Y = y;
        overlay.Picture = std::make_unique<QImage>(1, h, QImage::Format_RGB32);
        if (!onAxis)
            *overlay.Picture = Image->Picture.copy(x, y, 1, h).convertToFormat(QImage::Format_RGB32);
        else
            overlay.Picture->fill(Qt::white);
        own = std::make_unique<QPainter>(overlay.Picture.get());
        c = own.get();
        origin = QPoint(x, y);
    }
    c->save();
    c->translate(-origin);
    c->setRenderHint(QPainter::Antialiasing, false);
    if (!screen)
        c->setClipRect(ClipRect(l.PlotLeft - pw / 2, l.PlotTop - pw / 2, l.PlotRight + 1 + pw / 2,
                                l.PlotBottom + 1 + pw / 2),
                       Qt::IntersectClip);
    if (onAxis) {
        c->setPen(QPen(Qt::white, pw, Qt::SolidLine, Qt::FlatCap));
        c->drawLine(x, y, x, y + h);
    }
    QPen pen(kLineRed, pw <= 1 ? 0 : pw, Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths are multiples of the pen width: a thin line alternates single pixels, a pen of
    // 3 draws 9 and leaves 3. The gaps show the ground copied or whitened before.
    pen.setDashPattern(pw <= 1 ? QVector<qreal>{1, 1} : QVector<qreal>{3, 1});
    c->setPen(pen);
    c->drawLine(x, y, x, y + h);
    c->restore();
    if (screen) {
        own.reset();
        ShowOverlay(overlay);
    }
}

// ---------------------------------------------------------------- sound event and playback line

void TFrameChart::DrawSoundEventSpan(QPainter* c, const TChartLayout& l)
{
    // Besides painting, this refreshes the four Event members that ShowPlayPosition,
    // ShowSoundEvent and ScreenPicture read, so they are current after a repaint of the time
    // history.
    if (!ShownEvent_ || !Data_ || !l.Valid || !(l.PixelsPerSample > 0))
        return;
    const int64_t P = std::max<uint32_t>(1, Data_->SamplePeriodMs());
    // A start at 1250 ms with 500 ms per sample gives sample 2 and a rest of 250 ms. The stored
    // index is then turned into the shown one, limited first so that the cast cannot overflow.
    const int64_t k = EventStartMs_ / P;
    const int64_t rest = EventStartMs_ - k * P;
    const int32_t f = Data_->ShownIndexOf(int32_t(std::min<int64_t>(k, INT32_MAX)));
    int x1 = TimeX(l, f, rest, P);
    int x2 = x1 + RoundInt(double(EventLengthMs_) / P * l.PixelsPerSample);
    // Rounds up to count each sample touched: 900 ms after a rest of 250 ms take (900 + 250 + 499)
    // / 500 = 3 samples, f to f + 2.
    const int64_t last = (EventLengthMs_ + rest + P - 1) / P + f - 1;
    if (x2 == x1)
        x2 = x1 + 1;
    // Stored before clamping, so that the playback line is still measured from the true start when
    // that lies left of the view.
    EventLeftX_ = x1;
    EventRightX_ = x2;
    EventFirstSample_ = f;
    // The upper bound is at least f, because std::clamp needs its lower bound not to exceed the
    // upper one.
    EventLastSample_ = int32_t(std::clamp<int64_t>(last, f, std::max<int64_t>(f, ShownRecordCount_ - 1)));
    x1 = std::clamp(x1, l.PlotLeft, l.PlotRight);
    x2 = std::clamp(x2, l.PlotLeft, l.PlotRight);
    if (x1 == x2)
        return;
    // A white picture turns yellow; drawn from the event's state at every paint.
    c->save();
    c->setClipping(false);
    // XOR with blue makes white yellow and black blue. A second pass would undo the first, so the
    // span may be painted just once on each freshly filled picture.
    c->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    c->fillRect(QRect(QPoint(x1, l.PlotTop), QPoint(x2, l.PlotBottom)), QColor(0, 0, 0xFF));
    c->restore();
}

void TFrameChart::ShowSoundEvent(const void* sender, bool show, int64_t startMs, int64_t lengthMs)
{
    if (!Data_ || !Layout_.Valid)
        return;
    if (!show) {
        if (!ShownEvent_)
            return;
        ShownEvent_ = 0;
        EventStartMs_ = EventLengthMs_ = 0;
        EventLeftX_ = EventRightX_ = EventFirstSample_ = EventLastSample_ = 0;
        PlayPositionMs_ = -1;
        RedrawChart();
        return;
    }
    // The state is set before any repaint below, because DrawSoundEventSpan paints from it. A
    // position of -1 means no playback line until ShowPlayPosition sets one.
    ShownEvent_ = 1;
    PlayPositionMs_ = -1;
    EventStartMs_ = startMs;
    EventLengthMs_ = lengthMs;
    // A reference, so the clamping after RedrawChart uses the layout as that repaint left it.
    const TChartLayout& l = Layout_;
    const int64_t P = std::max<uint32_t>(1, Data_->SamplePeriodMs());
    if (sender != this && !PanelScroll->isHidden() && l.PixelsPerSample > 0) {
        const int64_t k = startMs / P;
        const int64_t rest = startMs - k * P;
        const int32_t f = Data_->ShownIndexOf(int32_t(std::min<int64_t>(k, INT32_MAX)));
        const int64_t end = std::min<int64_t>(P * f + rest + lengthMs, int64_t(Data_->IntervalMs()) * ShownRecordCount_);
        const double span = (l.PlotRight - l.PlotLeft + 1) / l.PixelsPerSample;
        const bool inView = f >= l.FirstSample && span + l.FirstSample >= double(end) / P;
        if (!inView) {
            int64_t f2 = std::min<int64_t>(f, l.SampleCount - l.VisibleCount);
            int64_t first;
            if (span >= double(lengthMs) / P && f2 >= l.FirstSample) {
                // Scrolls just far enough to bring the event's end to the right edge. With the end
                // at 60.4 samples and 40 in view, first becomes 20; the edge then lies at about
                // 59.9, so the correction below makes it 21.
                first = RoundInt(double(end) / P - span);
                if (double(end) > P * ((l.PlotRight - l.PlotLeft) / l.PixelsPerSample + first) && first < f2)
                    ++first;
                if (first < 0)
                    first = f2;
            } else {
                // An event longer than the view, or one lying to the left of it, is shown from its
                // start.
                first = f2;
            }
            first = std::min<int64_t>(first, ScrollBarChart->maximum());
            // An unchanged value makes setValue emit nothing, and then no repaint would follow;
            // that case falls through to RedrawChart.
            if (first != ScrollBarChart->value() && first >= ScrollBarChart->minimum()) {
                ScrollBarChart->setValue(int(first));   // its change handler repaints with the span
                ScrollFrameToSpan(EventLeftX_, EventRightX_);
                return;
            }
        }
    }
    RedrawChart();
    ScrollFrameToSpan(std::clamp(EventLeftX_, l.PlotLeft, l.PlotRight), std::clamp(EventRightX_, l.PlotLeft, l.PlotRight));
}

void TFrameChart::ShowPlayPosition(bool follow, int64_t positionMs)
{
    if (!ShownEvent_ || !Data_ || !Layout_.Valid || Image->Picture.isNull())
        return;
    const TChartLayout& l = Layout_;
    const int64_t P = std::max<uint32_t>(1, Data_->SamplePeriodMs());
    const int x = EventLeftX_ + RoundInt(double(positionMs) / P * l.PixelsPerSample);
    const int s = SampleAtX(l, x);
    if (follow && !PanelScroll->isHidden() && (x < l.PlotLeft || x > l.PlotRight) && l.PixelsPerSample > 0) {
        const int n = int(std::trunc((l.PlotRight - l.PlotLeft + 1) / l.PixelsPerSample));
        int first;
        // Starts the view at the played sample, but not further right than needed to show the
        // event's end: s 100, 40 samples in view and a last sample of 120 give 120 - 40 + 1 = 81.
        if (EventFirstSample_ < s) {
            first = s;
            if (EventLastSample_ < s + n - 1)
                first = EventLastSample_ - n + 1;
        } else {
            first = EventFirstSample_;
        }
        if (first != ScrollBarChart->value() && first >= ScrollBarChart->minimum() &&
            first <= ScrollBarChart->maximum()) {
            ScrollBarChart->setValue(first);   // repaints with the span at its new place
            // The repaint has moved EventLeftX_, so x must be computed anew. With follow false the
            // second call cannot scroll again, which ends the recursion.
            ShowPlayPosition(false, positionMs);
            return;
        }
    }
    // Drawn over the picture from the position whenever it is shown.
    PlayPositionMs_ = std::max<int64_t>(0, positionMs);
    Image->update();
    const int q = std::clamp(x, l.PlotLeft, l.PlotRight);
    ScrollFrameToSpan(q, q);
}

// The boxes are those of the last DrawNotes. The namespace is spelled out because the member of
// the same name would hide the free function.
int TFrameChart::NoteBoxAt(int x) const { return ziruvav::NoteBoxAt(NoteBoxes_, x, Layout_.PlotLeft, Layout_.PlotRight); }

int TFrameChart::SoundEventAt(int x) const
{
    return ziruvav::SoundEventAt(NoteBoxes_, x, Layout_.PlotLeft, Layout_.PlotRight);
}

// Moves the frame's own scroll bar, not ScrollBarChart, so the visible part of the picture changes
// without a repaint of the chart. The arguments are picture coordinates.
void TFrameChart::ScrollFrameToSpan(int x1, int x2)
{
    QScrollBar* bar = horizontalScrollBar();
    if (!bar || bar->maximum() <= 0)
        return;
    QWidget* vp = viewport();
    const int a1 = Image->mapTo(vp, QPoint(x1, 0)).x() - 2;
    const int a2 = Image->mapTo(vp, QPoint(x2, 0)).x() - 1;
    if (a1 >= 0 && a2 <= vp->width())
        return;
    const int c = Image->mapTo(vp, QPoint(Layout_.PlotLeft, 0)).x() - 2;
    // Scrolls right until the span's end meets the viewport's edge, or else brings its start to
    // the left edge. In a viewport of 500, a1 450 and a2 620 give a step of 120.
    int step = (0 < a1 && c < a1) ? a2 - vp->width() : a1;
    // A span wider than the viewport would lose its start: a1 300 and a2 900 ask for a step of
    // 400, which is cut to 300.
    if (a1 >= 0 && a1 < step)
        step = a1;
    bar->setValue(bar->value() + step);
}

} // namespace ziruvav
