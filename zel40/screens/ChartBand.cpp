/*
 * Draws a bar chart of band levels with a Sum bar at the right, a level scale at the left and band
 * names below. The layout is computed first from the widget size, the font and the language;
 * values then set the scale from hundredths of a dB to pixels. Redraw paints everything into an
 * image that the paint event merely copies, so a change must go through Redraw to be seen. Mouse
 * presses are matched against the same bar places and reported through callbacks, which leave
 * moving the mark to the owner.
 */
#include "ChartBand.h"

#include "AcousticBandDef.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zel40 {

namespace {

// The lowest 16-bit number stands for a band without a level, so the drawing must test for it
// before scaling.
constexpr int16_t kNoValue = -32768;

const TextPair kSumName{"Suma", "Total"};

// A dotted line of single pixels (every other one drawn), as the thin dotted pens do.
void DottedHorizontal(QPainter& p, int x1, int x2, int y, const QColor& c)
{
    // Runs either way and leaves out x2. The dots are counted from x1, so the starting end decides
    // which pixels are drawn.
    const int step = x1 <= x2 ? 1 : -1;
    for (int x = x1, n = 0; step > 0 ? x < x2 : x > x2; x += step, ++n)
        if (n % 2 == 0)
            p.fillRect(x, y, 1, 1, c);
}

void DottedVertical(QPainter& p, int x, int y1, int y2, const QColor& c)
{
    for (int y = y1, n = 0; y < y2; ++y, ++n)
        if (n % 2 == 0)
            p.fillRect(x, y, 1, 1, c);
}

} // namespace

// ---------------------------------------------------------------- geometry

std::vector<int> LabelledBands(int first, int last)
{
    // Rounding may land below the first band, which has no bar; a second try from first + 1 aims
    // at the next octave band.
    int b = RoundToOctaveBand(first);
    if (b < first)
        b = RoundToOctaveBand(first + 1);
    std::vector<int> out;
    // Three third-octave bands make an octave. The list is empty when the start already lies past
    // last.
    for (; b <= last; b += 3)
        out.push_back(b);
    return out;
}

void PlaceBars(TChartLayout& l, int barCount, bool thirdOctave)
{
    // A count of zero or less leaves an empty list, which the users of Bars have to test for.
    l.Bars.assign(size_t(std::max(barCount, 0)), TBarPlace{});
    if (barCount <= 0)
        return;
    l.Gap = thirdOctave ? 1 : 3;
    const int W = l.RightX - l.AxisX - 1;
    // Dividing by one more than the bar count leaves spare width for Sum. With AxisX 20, RightX
    // 220 and 10 third-octave bars, W is 199, the pitch 18 and the bar width 17.
    const int pitch = W / (barCount + 1);
    l.BarWidth = pitch - l.Gap;
    l.SumGap = l.Gap;
    l.SumWidth = l.BarWidth;
    // The Sum bar and the gap before it take up what is left at the right.
    auto total = [&] { return (barCount - 1) * (l.Gap + l.BarWidth) + l.SumGap + l.SumWidth; };
    // The spare pixels go in turn to the gap and the Sum bar. In the example the total grows from
    // 180 to 200, giving a gap of 11 and a width of 27. The second test stops an odd remainder
    // from overshooting.
    while (W + 1 > total()) {
        ++l.SumGap;
        if (W + 1 > total())
            ++l.SumWidth;
    }
    int x = l.AxisX + 1 + l.Gap;
    for (int i = 0; i < barCount; ++i) {
        TBarPlace& b = l.Bars[size_t(i)];
        const bool sum = i == barCount - 1;
        b.Left = x;
        // Right is the last pixel inside the bar, hence the - 1. The Sum bar ends exactly on
        // RightX: 194 + 27 - 1 = 220 in the example.
        b.Right = x + (sum ? l.SumWidth : l.BarWidth) - 1;
        b.Centre = b.Left + (b.Right - b.Left) / 2;
        // The wider gap applies just before the last bar.
        x = b.Right + 1 + (i + 1 == barCount - 1 ? l.SumGap : l.Gap);
    }
}

int LevelY(int value, int minimum, int baseline, double pph)
{
    // Pixel rows grow downward, so a higher level gets a smaller y. With minimum 2000, baseline
    // 200 and 0.02 pixels per hundredth, 6000 lies at 200 - 80 = 120.
    return baseline - int(std::lround((value - minimum) * pph));
}

std::vector<TScaleMark> ScaleMarks(int minimum, int maximum, int baseline, double pph, int fontHeight,
                                   int internalLeading)
{
    std::vector<TScaleMark> marks;
    if (minimum >= maximum)
        return marks;
    auto y = [&](int v) { return LevelY(v, minimum, baseline, pph); };
    // The top label hangs from its tick instead of being centred on it; taking off the internal
    // leading brings the digits up to the tick's height.
    const int maxTop = y(maximum) - internalLeading;
    marks.push_back({maximum, y(maximum), maxTop, true});
    const int minTop = y(minimum) - fontHeight / 2;
    // No grid line here, because the horizontal axis already runs at the minimum.
    marks.push_back({minimum, y(minimum), minTop, false});
    if (pph <= 0)
        return marks;
    // The step: 10 dB more until the label of maximum - step starts below the
    // maximum's label.
    int step = 1000;
    // With a font height of 11, internal leading 2 and 0.01 pixels per hundredth, the maximum's
    // label ends 9 pixels below its tick. A 10 dB step would start at 5 and overlap, 20 dB starts
    // at 15, so the step becomes 2000.
    while (y(maximum - step) - fontHeight / 2 < maxTop + fontHeight && step <= maximum - minimum)
        step += 1000;
    for (int k = 1;; ++k) {
        const int v = maximum - k * step;
        const int top = y(v) - fontHeight / 2;
        // Counting goes down from the maximum and stops before a label would run into that of the
        // minimum. The top grows with k, so the loop ends.
        if (top >= minTop - fontHeight)
            break;
        marks.push_back({v, y(v), top, true});
    }
    return marks;
}

// ---------------------------------------------------------------- the chart

TChartBand::TChartBand(QWidget* owner, int last, int first, bool thirdOctave)
    : QWidget(owner), thirdOctave_(thirdOctave)
{
    QFont f(QStringLiteral("Small Fonts"), 7);
    // Must precede LayoutBars, which measures the labels in the widget's font.
    setFont(f);
    // The constructor takes last before first. For octave charts both ends are moved to octave
    // bands, so that steps of three meet them.
    first_ = thirdOctave ? first : RoundToOctaveBand(first);
    last_ = thirdOctave ? last : RoundToOctaveBand(last);
    // For octave bands 3 to 30 this gives (30 - 3 + 3) / 3 = 10 bars. One more place is added
    // below for Sum, which is always the last value.
    const int bands = thirdOctave ? last_ - first_ + 1 : (last_ - first_ + 3) / 3;
    values_.assign(size_t(std::max(bands, 0) + 1), kNoValue);
    markIndex_ = BarCount() - 1;
    // The paint event covers the widget with the finished image, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    LayoutBars(width(), height());
    picture_ = QImage(size(), QImage::Format_RGB32);
    Redraw();
}

QString TChartBand::SumName() const { return kSumName.Pick(language_); }

void TChartBand::LayoutBars(int w, int h)
{
    TChartLayout& l = layout_;
    l.Tick = 2;
    l.Margin = (drawEdge_ ? 3 : 0) + indent_;
    const QFont& f = font();
    // Leaves room at the left for a three-digit level label, the margin and the tick.
    l.AxisX = std::max(TextWidthOfFont(f, QStringLiteral("100")) - 1, 0) + l.Margin + 1 + 2;
    l.RightX = w - l.Margin - 1;
    // The names are drawn upright, so the longest one sets the height of the bottom area. It
    // depends on the language, which is why SetLanguage lays out again.
    int names = TextWidthOfFont(f, SumName());
    for (int b : LabelledBands(first_, last_))
        names = std::max(names, TextWidthOfFont(f, BandName(b)));
    l.BottomArea = names + l.Margin + 1 + 2;
    l.BottomLimit = h - l.Margin;
    PlaceBars(l, BarCount(), thirdOctave_);
    layoutLanguage_ = language_;
}

void TChartBand::SetValues(const TBufData& values, int16_t minimum, int16_t maximum, int16_t valUnder)
{
    if (values.empty())
        return;
    minimum_ = minimum;
    maximum_ = maximum;
    LayoutBars(width(), height());
    // Equal limits would make the scale below divide by zero.
    if (minimum == maximum)
        return;
    // For example, 200 pixels for a range of 10000 give 0.02 pixels per hundredth, or 2 pixels per
    // dB.
    pixelsPerHundredth_ = double(layout_.BottomLimit - layout_.BottomArea) / double(maximum - minimum);
    // A short buffer leaves the remaining bars without a level, and surplus values are ignored.
    for (size_t i = 0; i < values_.size(); ++i)
        values_[i] = i < values.size() ? values[i] : kNoValue;
    valUnder_ = valUnder;
    hasValues_ = true;
    Redraw();
    // New values change what the marked band reads, so the owner is told again; with the mark on
    // Sum or absent it is not.
    if (markIndex_ >= 0 && markIndex_ < BarCount() - 1 && OnMarkChange)
        OnMarkChange(this, markIndex_, values_[size_t(markIndex_)], valUnder_);
}

void TChartBand::ClearValues()
{
    // The numbers stay in values_; the flag just keeps the bars from being drawn.
    hasValues_ = false;
    Redraw();
}

void TChartBand::SetMarkIndex(int index)
{
    // Any negative index means no mark, and one past the end is held at the Sum bar.
    if (index < 0)
        index = -1;
    if (index > BarCount() - 1)
        index = BarCount() - 1;
    if (index != markIndex_) {
        markIndex_ = index;
        Redraw();
    }
    // Called even when the index is unchanged, so setting the same mark again refreshes the
    // owner's reading.
    if (OnMarkChange)
        OnMarkChange(this, markIndex_, markIndex_ >= 0 ? values_[size_t(markIndex_)] : kNoValue, valUnder_);
}

void TChartBand::SetDrawEdge(bool on)
{
    if (on == drawEdge_)
        return;
    drawEdge_ = on;
    LayoutBars(width(), height());
    Redraw();
}

void TChartBand::SetBackColor(const QColor& c)
{
    back_ = c;
    Redraw();
}

void TChartBand::SetIndent(int pixels)
{
    indent_ = pixels;
    LayoutBars(width(), height());
    Redraw();
}

void TChartBand::SetLanguage(int lang)
{
    language_ = lang == 1 ? 1 : 0;
    if (language_ != layoutLanguage_) {
        LayoutBars(width(), height());
        Redraw();
    }
}

void TChartBand::EndUpdate()
{
    // Holds are counted, so with nested ones just the outermost end redraws; the count does not
    // drop below zero.
    if (hold_ > 0)
        --hold_;
    if (hold_ == 0)
        Redraw();
}

int TChartBand::FirstBarCentre() const { return layout_.Bars.empty() ? 0 : layout_.Bars.front().Centre; }

int TChartBand::LastBandBarCentre() const
{
    // The last bar is Sum, so the last band is the one before it.
    return layout_.Bars.size() < 2 ? FirstBarCentre() : layout_.Bars[layout_.Bars.size() - 2].Centre;
}

int TChartBand::BarPitch() const
{
    return layout_.Bars.size() < 2 ? 0 : layout_.Bars[1].Centre - layout_.Bars[0].Centre;
}

void TChartBand::resizeEvent(QResizeEvent* e)
{
    // The layout comes first, so that OnResize handlers can already read the new bar centres.
    LayoutBars(width(), height());
    QWidget::resizeEvent(e);
    Redraw();
    if (OnResize)
        OnResize(this);
}

void TChartBand::Redraw()
{
    if (hold_ > 0)
        return;
    // At least one pixel each way, since a painter cannot work on an empty image.
    if (picture_.size() != size())
        picture_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture_.fill(back_);
    const TChartLayout& l = layout_;
    QPainter p(&picture_);
    p.setFont(font());
    const int baseline = Baseline();
    // The bars.
    if (hasValues_) {
        p.save();
        // The clip cuts off bars whose level lies above the scale and keeps the axes' pixels free.
        p.setClipRect(QRect(QPoint(l.AxisX + 1, 0), QPoint(l.RightX, baseline - 1)));
        for (int i = 0; i < BarCount() && size_t(i) < l.Bars.size(); ++i) {
            const int v = values_[size_t(i)];
            // A level equal to the minimum passes but gives a rectangle of zero height, so nothing
            // shows.
            if (v == kNoValue || v < minimum_)
                continue;
            const int y = LevelY(v, minimum_, baseline, pixelsPerHundredth_);
            const TBarPlace& b = l.Bars[size_t(i)];
            p.fillRect(QRect(QPoint(b.Left, y), QPoint(b.Right, baseline - 1)),
                       i == BarCount() - 1 ? SumColor() : BandColor());
        }
        p.restore();
    }
    // The axes.
    p.setPen(Qt::black);
    p.drawLine(l.AxisX, l.Margin, l.AxisX, baseline);
    p.drawLine(l.AxisX, baseline, l.RightX, baseline);
    // The ticks under the bars: full size for octave bands and the Sum bar.
    for (int i = 0; i < BarCount() && size_t(i) < l.Bars.size(); ++i) {
        // Bars step by one band in a third-octave chart and by three in an octave chart; the names
        // below use the inverse to find their bar.
        const int band = thirdOctave_ ? first_ + i : first_ + 3 * i;
        const bool full = i == BarCount() - 1 || !thirdOctave_ || band % 3 == 0;
        const int t = full ? 2 : 1;
        p.drawLine(l.Bars[size_t(i)].Centre, baseline - t, l.Bars[size_t(i)].Centre, baseline + t);
    }
    // The band names, reading upward.
    const int fh = FontHeight(font());
    for (int band : LabelledBands(first_, last_)) {
        const int i = thirdOctave_ ? band - first_ : (band - first_) / 3;
        if (i < 0 || size_t(i) >= l.Bars.size())
            continue;
        // Half the font height to the left centres the turned text under its bar.
        DrawRotatedText(p, l.Bars[size_t(i)].Centre - fh / 2, baseline + 4, BandName(band));
    }
    if (!l.Bars.empty())
        DrawRotatedText(p, l.Bars.back().Centre - fh / 2, baseline + 4, SumName());
    // The level scale.
    TTextMetric m;
    FontMetrics(font(), m);
    for (const TScaleMark& mk : ScaleMarks(minimum_, maximum_, baseline, pixelsPerHundredth_, fh, m.InternalLeading)) {
        p.setPen(Qt::black);
        p.drawLine(l.AxisX - 2, mk.Y, l.AxisX + 2, mk.Y);
        if (grid_ && mk.Grid)
            DottedHorizontal(p, l.RightX, l.AxisX + 2, mk.Y, QColor(192, 192, 192));
        const QString text = QString::number(mk.Value / 100);
        const int tw = TextWidthOfFont(font(), text);
        p.setPen(Qt::black);
        // The label is right-aligned against the tick. drawText expects the text's baseline, so
        // the ascent is added to the top.
        p.drawText(l.AxisX - 2 - tw - 1, mk.LabelTop + m.Ascent, text);
    }
    // Drawn after the bars so that the dotted line stays visible across them.
    DrawMark(p);
    if (drawEdge_) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle's size,
        // so it is shrunk to stay inside the image.
        p.drawRect(picture_.rect().adjusted(0, 0, -1, -1));
    }
    p.end();
    update();
}

void TChartBand::DrawMark(QPainter& p)
{
    const TChartLayout& l = layout_;
    // The Sum bar can hold the mark index but gets no line.
    if (markIndex_ < 0 || markIndex_ >= BarCount() - 1 || size_t(markIndex_) >= l.Bars.size())
        return;
    if (!(l.BottomArea + 2 < l.BottomLimit))
        return;
    DottedVertical(p, l.Bars[size_t(markIndex_)].Centre, l.Margin, Baseline() - 2 + 1, MarkColor());
}

void TChartBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void TChartBand::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    const TChartLayout& l = layout_;
    bool hit = false;
    if (OnMarkMouse && at.y() >= l.Margin && at.y() <= Baseline() && l.Bars.size() >= 2) {
        // The Sum bar is left out of the search, as it has its own test below.
        const int bands = int(l.Bars.size()) - 1;
        for (int i = 0; i < bands; ++i)
            if (at.x() >= l.Bars[size_t(i)].Left && at.x() <= l.Bars[size_t(i)].Right) {
                hit = true;
                OnMarkMouse(this, i);
                break;
            }
        // Everything right of the last band, the gap before Sum included, is reported as the Sum
        // index.
        if (!hit && at.x() > l.Bars[size_t(bands - 1)].Right)
            OnMarkMouse(this, bands);
    }
    if (!hit && OnMouseDown)
        OnMouseDown(this, e);
    e->accept();
}

void DrawRotatedText(QPainter& p, int x, int y, const QString& text)
{
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text);
    const int h = fm.ascent() + fm.descent();
    p.save();
    // Width and height change places because the text is turned a quarter.
    p.setClipRect(QRect(x, y, h, w));
    // Turned a quarter to the left about the cell's lower left corner: the text runs
    // from y + w up to y, its top towards x.
    p.translate(x, y + w);
    // Qt applies the rotation inside the moved system, so the text starts at the lower end: with y
    // 100 and w 40 it runs from 140 up to 100.
    p.rotate(-90);
    p.drawText(0, fm.ascent(), text);
    p.restore();
}

} // namespace zel40
