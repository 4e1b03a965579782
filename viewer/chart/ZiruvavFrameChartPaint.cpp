// Painting the chart: the time history and the spectrum with their scales, the range
// hatching, the curves (one minimum-maximum stroke per pixel column when zoomed out),
// skipped samples, marked records, notes of sound events and the zoom box.
#include "ZiruvavFrameChart.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <limits>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "QUBDateTimeEdit.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavChartPlot.h"
#include "ZiruvavData.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTime.h"
#include "ZiruvavChartValues.h"

namespace ziruvav {

namespace {

// The size is in points, so the text scales with the resolution of the device painted on;
// PaintChart gives the screen picture its resolution for this reason.
QFont PlotFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(bold);
    return f;
}

// Used for the index part of parameter names, drawn beside PlotFont text and shifted by
// SmallFontRaise.
QFont PlotSmallFont(bool bold)
{
    QFont f(QStringLiteral("Small Fonts"), 7);
    f.setBold(bold);
    return f;
}

// Colours of the chart (written as the system's 0xBBGGRR values turn into RGB).
const QColor kBlack(0, 0, 0);
const QColor kGrid(0xC0, 0xC0, 0xC0);
const QColor kHatch(0xFF, 0xB0, 0xB0);
const QColor kRed(0xFF, 0, 0);
// Outline of a spectrum column in use; one that is switched off gets kGrey over the tint instead.
const QColor kNavy(0, 0, 0x80);
const QColor kBandFill(0xC0, 0xFF, 0xC0);
const QColor kTotalFill(0xC0, 0xFF, 0xFF);
const QColor kGrey(0x80, 0x80, 0x80);

// Text with its top-left corner at (x, y).
void TextOut(QPainter* c, int x, int y, const QString& text)
{
    // drawText places the baseline, so the ascent of the font now set is added. Set the font
    // before calling, or the text shifts vertically.
    c->drawText(x, y + c->fontMetrics().ascent(), text);
}

void Line(QPainter* c, int x1, int y1, int x2, int y2) { c->drawLine(x1, y1, x2, y2); }

// Clip rectangle from left/top to right/bottom (exclusive), as the drawing gives it.
QRect ClipRect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }


} // namespace

// ---------------------------------------------------------------- entry points

void TFrameChart::PaintChart(QPainter* canvas, int width, int height, int dpi, int xOffset, int yOffset)
{
    // Without a canvas this repaints the screen picture from Layout_ and updates what was painted
    // last; with one it works out a separate layout for the given size and resolution and leaves
    // Layout_ to the screen.
    if (destroying_)
        return;
    if (!SyncRecordSource())
        ComputeLayout();
    if (canvas == nullptr) {
        const int w = std::max(0, ImageWidthUsed_ > 0 ? ImageWidthUsed_ : Image->width());
        const int h = std::max(0, ImageHeightUsed_ > 0 ? ImageHeightUsed_ : Image->height());
        // The overlays and the play line of the old picture go with it.
        HideInfoMarker(false);
        // No restore is asked for: the picture is filled anew below and a single update() follows.
        HideLimitOverlay(false);
        HideLeftCursorOverlay(false);
        HideRightCursorOverlay(false);
        if (Image->Picture.size() != QSize(w, h))
            Image->Picture = QImage(w, h, QImage::Format_RGB32);
        // Converts dots per inch to dots per metre, 96 dpi to 3780. Font metrics on a QImage
        // follow this value, so without it text in points could come out at another size than on
        // screen.
        const double dpm = ScreenDpi() / 0.0254;
        Image->Picture.setDotsPerMeterX(RoundInt(dpm));
        Image->Picture.setDotsPerMeterY(RoundInt(dpm));
        Image->Picture.fill(Qt::white);
        TChartLayout l = Layout_;
        bool drew = false;
        if (w > 0 && h > 0) {
            QPainter p(&Image->Picture);
            // Set just while the painter lives and cleared before p is destroyed, so the member is
            // not left pointing to a dead painter.
            screenPainter_ = &p;
            if (ChartKind_ == 1)
                drew = PlotTimeHistory(&p, l, 0, 0);
            else if (ChartKind_ == 2)
                drew = Plot3D(&p, l);
            else if (ChartKind_ == 3)
                drew = PlotSpectrum(&p, l);
            screenPainter_ = nullptr;
        }
        // Runs after the block above has closed its painter, because HighlightGridBand opens its
        // own on the same picture and an image takes one painter at a time.
        if (ChartKind_ == 3 && drew)
            HighlightGridBand();
        Image->update();
        // A plot that drew nothing leaves these members alone. LayoutChanged_ then stays set, and
        // the zoom is pushed by the next paint that succeeds.
        if (drew) {
            PaintedKind_ = ChartKind_;
            PaintedWidth_ = Image->width();
            PaintedHeight_ = h;
            if (LayoutChanged_ && (ChartKind_ == 1 || ChartKind_ == 2) && Data_) {
                // A negative ZoomPxPerSample() is passed on as it is, otherwise the scale in use
                // is recorded. The first sample is saved as a stored index, not as its place among
                // the shown ones.
                const double zoom = Data_->ZoomPxPerSample() >= 0 ? l.PixelsPerSample : Data_->ZoomPxPerSample();
                Data_->PushZoom(Data_->StoredIndexOf(l.FirstSample), zoom);
            }
            UpdateZoomButtons();
            LayoutChanged_ = 0;
        }
        return;
    }
    TChartLayout l;
    CalcLayout(canvas, width, height, dpi, xOffset, yOffset, l);
    if (ChartKind_ == 1) {
        UpdateReadouts();   // the printed cursor table shows what they show
        PlotTimeHistory(canvas, l, xOffset, yOffset);
    }
    else if (ChartKind_ == 2)
        Plot3D(canvas, l);
    else if (ChartKind_ == 3)
        PlotSpectrum(canvas, l);
}

void TFrameChart::RedrawChart() { PaintChart(nullptr, 0, 0, 0, 0, 0); }

void TFrameChart::ApplyShowRange()
{
    // The redraw ends in DrawLimitLine, which reads Layout_ and the range of TBVert; the layout
    // and the bar therefore come before it.
    ComputeLayout();
    SyncDbBar();
    RedrawChart();
}

// A hairline on paper is 1/127 inch, or 0.2 mm, wide: 600 dpi gives RoundInt(4.72) = 5 pixels. A
// resolution of zero or that of the screen gives 1.
int TFrameChart::PenWidthFor(const TChartLayout& l) const
{
    if (l.PixelsPerInch == 0 || int(l.PixelsPerInch) == ScreenDpi())
        return 1;
    return std::max(1, RoundInt(l.PixelsPerInch / 127.0));
}

// ---------------------------------------------------------------- time history

bool TFrameChart::Plot3D(QPainter* canvas, const TChartLayout&)
{
    if (!Data_ || ChartKind_ != 2)
        return false;
    if (IsScreen(canvas)) {
        HideInfoMarker(false);
        HideLimitOverlay(false);
        HideLeftCursorOverlay(false);
        HideRightCursorOverlay(false);
    }
    return true;
}

// The steps are layers, each painted over the ones before: tint, axes, scales and hatching, then
// the curves and the marks. Returns false, with nothing drawn, if there is no history to show or
// the layout is not valid.
bool TFrameChart::PlotTimeHistory(QPainter* c, const TChartLayout& l, int xOffset, int yOffset)
{
    const bool screen = IsScreen(c);
    if (!Data_ || ChartKind_ != 1 || !Data_->IsHistory() || !l.Valid)
        return false;
    if (screen && (Image->Picture.width() == 0 || Image->Picture.height() == 0))
        return false;
    int right = l.PlotRight;
    if (screen) {
        c->setClipping(false);
        HideInfoMarker(false);
        // A picture narrower than the layout pulls the right end in, leaving room for the legend.
        // The steps below that take right use this value instead of l.PlotRight.
        if (Image->Picture.width() < right)
            right = Image->Picture.width() - l.LegendWidth;
    }
    c->save();
    c->setRenderHint(QPainter::Antialiasing, false);
    c->setPen(QPen(kBlack, 0));
    c->setBrush(Qt::white);
    c->setFont(PlotFont(true));

    // 1. Skipped samples.
    DrawSkippedShading(c, l, right);
    // 2. Axes.
    c->setPen(QPen(kBlack, 0));
    Line(c, l.PlotLeft, l.PlotTop, l.PlotLeft, l.PlotBottom);
    Line(c, l.PlotLeft, l.PlotBottom, right, l.PlotBottom);
    // 3. Scales and hatching.
    int lastTick = l.PlotLeft, labelEnd = l.PlotBottom;
    DrawTimeScale(c, l, right, lastTick, labelEnd);
    if (!screen)
        DrawContinuationMarks(c, l, right, lastTick, xOffset, yOffset);
    // DrawTimeScale leaves the normal font set, so the bold one is chosen again.
    c->setFont(PlotFont(true));
    DrawDbScale(c, l, right, true);
    DrawRangeHatching(c, l, right);
    // 4. The band caption.
    c->setFont(PlotFont(true));
    c->setPen(kBlack);
    const int type = Data_->BlockType();
    const int t = c->fontMetrics().height();
    // The strip of notes lies between the plot and this caption, so the caption moves up by its
    // height when notes are shown.
    const int captionY = l.PlotTop - t - 4 * l.Gap - (l.ShowNotes ? NoteStripHeight_ : 0);
    if (IsBandType(type)) {
        QString caption = CBBand->currentIndex() >= 0 ? CBBand->currentText() : QString();
        if (!caption.isEmpty()) {
            if (CBBand->currentIndex() != CBBand->count() - 1)
                caption = Tr("Pasmo: ", "Band: ") + caption;
            else if (Language_ == 0)
                caption += QStringLiteral(" widmowa");
        }
        if (!caption.isEmpty()) {
            const int w = c->fontMetrics().horizontalAdvance(caption);
            // Centres the caption over the visible samples: 400 samples of 2 pixels and a text of
            // 100 start it 350 right of the axis. A caption wider than that still begins one gap
            // right of the axis.
            const int x = std::max(l.PlotLeft + (RoundInt(l.VisibleCount * l.PixelsPerSample) - w) / 2,
                                   l.PlotLeft + l.Gap);
            TextOut(c, x, captionY, caption);
        }
    }
    // 5. The legend.
    if (l.LegendWidth > 0) {
        TTextMetric tm;
        DCFontMetrics(c, c->font(), tm);
        const int raise = SmallFontRaise(c);   // measured on the drawing's device
        int row = 0;
        for (size_t i = 0; i < ParamBoxes.size(); ++i) {
            const TCheckBoxIndex* box = ParamBoxes[i];
            // An unchecked parameter takes no row, so row runs apart from i. The colour goes by i,
            // which keeps it the same as that of the parameter's curve.
            if (!box->Checked())
                continue;
            // Taking off the internal leading brings the tops of the letters, rather than the
            // empty space above them, level with the plot's top.
            const int y = l.PlotTop + row * t - tm.InternalLeading;
            c->setFont(PlotFont(true));
            c->setPen(ParamColor(int(i)));
            TextOut(c, l.LegendLeft, y, box->Caption());
            const int cw = c->fontMetrics().horizontalAdvance(box->Caption());
            c->setFont(PlotSmallFont(false));
            TextOut(c, l.LegendLeft + cw, y + raise, box->IndexCaption());
            ++row;
        }
    }
    // 6. The curves.
    DrawCurves(c, l, right, screen);
    // 7. The zoom box.
    if (screen)
        DrawZoomBox(c, l);
    // 8. Marked records.
    DrawMarkedRecords(c, l);
    // 9. Notes of sound events.
    if (l.ShowNotes)
        DrawNotes(c, l, right);
    // 10. The cursor table of printouts and copies.
    if (!screen)
        DrawCursorTable(c, l, labelEnd, xOffset);
    // The span of the sound event being played.
    if (screen)
        DrawSoundEventSpan(c, l);
    // The span of the event is in the picture by now. The cursor overlays below copy the pixels
    // under their lines, so drawing them earlier would leave a strip without the span's colour.
    c->restore();
    // 11. The lines over the picture.
    if (screen) {
        HideLimitOverlay(false);
        HideLeftCursorOverlay(false);
        HideRightCursorOverlay(false);
    }
    // These come after the restore because on screen they paint into their own overlays and on
    // paper they save and restore the canvas themselves.
    DrawLimitLine(c, l);
    DrawLeftCursorLine(c, l);
    DrawRightCursorLine(c, l);
    return true;
}

void TFrameChart::DrawSkippedShading(QPainter* c, const TChartLayout& l, int right)
{
    // Nothing is tinted while skipped samples are hidden, since they then take no room in the
    // chart.
    if (Data_->SkippedRecordCount() <= 0 || Data_->ShowSkipped() == 0)
        return;
    c->save();
    // Starts one pixel right of PlotLeft, which keeps the tint off the vertical axis, and cuts the
    // extra sample that last may add after the visible ones.
    c->setClipRect(ClipRect(l.PlotLeft + 1, l.PlotTop, right + 1, l.PlotBottom));
    c->setPen(Qt::NoPen);
    const double z = l.PixelsPerSample;
    const int h = RoundInt(z / 2);
    const int last = std::min<int64_t>(int64_t(l.FirstSample) + l.VisibleCount, int64_t(ShownRecordCount_) - 1);
    QRect prev;
    for (int v = l.FirstSample; v <= last; ++v) {
        if (IsChartRecordUsed(v))
            continue;
        const int xc = l.PlotLeft + h + RoundInt((v - l.FirstSample) * z);
        int x1, x2;
        if (z >= 1.5) {
            // A wide sample is tinted over its whole cell. At 4 pixels per sample, the fourth one
            // has h 2 and xc 14 right of the axis, so columns 12 to 16 are filled, the last being
            // the first column of the next cell.
            x1 = xc - h;
            x2 = l.PlotLeft + RoundInt((v - l.FirstSample + 1) * z) + 1;
        } else {
            x1 = xc;
            // A narrow sample gets a single column, or two if the next sample lies more than one
            // pixel away, so that runs of skipped samples show no stripes.
            const int next = l.PlotLeft + h + RoundInt((v + 1 - l.FirstSample) * z);
            x2 = next > xc + 1 ? xc + 2 : xc + 1;
        }
        const QRect r = ClipRect(x1, l.PlotTop, x2, l.PlotBottom + 1);
        // When zoomed far out, neighbouring samples fall on the same column; comparing with the
        // last rectangle fills it once.
        if (r == prev)
            continue;
        c->fillRect(r, TintColor);
        prev = r;
    }
    c->restore();
}

// Sets ticks, vertical labels and dotted grid lines at every N-th sample. Hands back the x of the
// last tick and the lower end of the labels, and leaves the normal font set.
void TFrameChart::DrawTimeScale(QPainter* c, const TChartLayout& l, int right, int& lastTickX, int& labelEnd)
{
    const bool screen = IsScreen(c);
    TTextMetric tm;
    DCFontMetrics(c, c->font(), tm);
    const int H = tm.Ascent - tm.InternalLeading;
    const int I = RoundInt(l.PixelsPerInch / 96.0);
    const QFont normal = PlotFont(false), bold = PlotFont(true);
    c->setFont(normal);
    const QString dateText = ToQDateTime(Data_->StartTime()).toString(DateFormat);
    const int D = c->fontMetrics().horizontalAdvance(dateText);
    // The labels stand upright, so the width of a date becomes their height. K is the y they are
    // anchored to, and the same for all of them.
    const int K = l.PlotBottom + 2 * l.Gap + D;
    labelEnd = K;
    const uint32_t L = Data_->IntervalMs();
    const bool noDate = Data_->HasNoStartDate();
    // The room one label needs: a single text column without a date, time and date side by side
    // with one. With H 8 and I 1 that is 18 or 27 pixels.
    const int M = noDate ? 2 * H + I + 1 : 3 * H + 2 * I + 1;
    const double z = l.PixelsPerSample;
    const int N = TimeLabelStep(M, z, L);
    const int h = RoundInt(z / 2);
    QPen grid(kGrid, 0, Qt::DotLine);
    // Runs one step past the visible count; the two tests below drop ticks after the last record
    // or right of the plot.
    for (int64_t k = 0; k <= l.VisibleCount / N + 1; ++k) {
        const int64_t v = l.FirstSample + k * N;
        if (v >= ShownRecordCount_)
            continue;
        const int x = l.PlotLeft + h + RoundInt((v - l.FirstSample) * z);
        if (x > right)
            continue;
        c->setPen(QPen(kBlack, 0));
        Line(c, x, l.PlotBottom - l.Gap, x, l.PlotBottom + l.Gap);
        lastTickX = x;
        // Time follows the stored index, so it still counts the skipped records that the shown
        // index leaves out.
        int64_t ms = int64_t(Data_->StoredIndexOf(int32_t(v))) * L;
        QString text;
        if (int64_t(N) * L >= 1000) {
            // Labels a second or more apart are cut to whole seconds and set in bold: 12750 ms
            // reads as 12 s. Closer labels keep the fraction that the interval calls for.
            ms = ms / 1000 * 1000;
            c->setFont(bold);
            text = FormatTimeText(1000, Data_->StartTime() + ms / MsPerDay);
        } else {
            c->setFont(normal);
            text = FormatTimeText(L, Data_->StartTime() + ms / MsPerDay);
        }
        c->setBrush(Qt::NoBrush);
        auto out = [&](int px, const QString& s) {
            if (screen)
                VerticalTextOutTight(c, px, K, 0, s);
            else
                VerticalTextOutScaledTight(c, px, K, 0, s);
        };
        if (noDate) {
            out(x - H / 2, text);
        } else {
            // The tick runs between the two columns: the time stands to its left, the date to its
            // right.
            out(x - H - I, text);
            c->setFont(normal);
            out(x + 2 * I, ToQDateTime(Data_->StartTime() + ms / MsPerDay).toString(DateFormat));
        }
        // The first tick can fall on the axis itself, and a grid line there would be drawn over
        // it.
        if (x > l.PlotLeft) {
            c->setPen(grid);
            Line(c, x, l.PlotTop, x, l.PlotBottom - l.Gap);
        }
    }
    c->setFont(normal);
}

// Marks on paper that the history goes on before or after the printed part. Has to follow
// DrawTimeScale, because the right mark whitens the ground under it and with it any label there.
void TFrameChart::DrawContinuationMarks(QPainter* c, const TChartLayout& l, int right, int lastTickX, int xOffset,
                                        int yOffset)
{
    c->setFont(PlotFont(false));
    c->setPen(kBlack);
    TTextMetric tm;
    // Measured with the bold font, although the marks use the normal one, to get the same H as the
    // time labels they have to keep clear of.
    DCFontMetrics(c, PlotFont(true), tm);
    const int H = tm.Ascent - tm.InternalLeading;
    const int I = RoundInt(l.PixelsPerInch / 96.0);
    const int y0 = l.PlotBottom + 2 * l.Gap;
    const int T0 = c->fontMetrics().height();
    const int D = c->fontMetrics().horizontalAdvance(ToQDateTime(Data_->StartTime()).toString(DateFormat));
    const int h = RoundInt(l.PixelsPerSample / 2);
    // One mark each at the top, middle and bottom of the label area: y0 300, D 60 and T0 14 give
    // 300, 323 and 346.
    auto three = [&](int x, const QString& s) {
        TextOut(c, x, y0, s);
        TextOut(c, x, y0 + (D - T0) / 2, s);
        TextOut(c, x, y0 + D - T0, s);
    };
    if (l.FirstSample > 0) {
        const QString s = QString(QChar(0x00AB));
        const int w = c->fontMetrics().horizontalAdvance(s);
        three(w > h - H - I ? l.PlotLeft + h - H - I - w : l.PlotLeft, s);
    }
    if (l.FirstSample + l.VisibleCount < ShownRecordCount_) {
        const QString s = QString(QChar(0x00BB));
        const int w = c->fontMetrics().horizontalAdvance(s);
        const int cx = lastTickX + H + 3 * I;
        // Placed after the last label if it passes the plot's right end there but still fits on
        // the page; otherwise it is set flush with the right end and may cover the last label.
        const int x = (cx + w > right && cx + w <= xOffset + l.FullWidth) ? cx : right - w;
        c->fillRect(ClipRect(x, y0, xOffset + l.FullWidth, yOffset + l.ImageHeight), Qt::white);
        three(x, s);
    }
}

void TFrameChart::DrawDbScale(QPainter* c, const TChartLayout& l, int right, bool grid)
{
    c->setFont(PlotFont(true));
    const QFontMetrics fm = c->fontMetrics();
    const int T = fm.height();
    const double s = l.PixelsPerDb;
    const TDbScaleSteps st = DbScaleSteps(s, T);
    const double S = st.Step;
    const QPen tickPen(kBlack, 0);
    const QPen gridPen(kGrid, 0, Qt::DotLine);
    // Labels whole dB and nothing else: 62.5 becomes 625, leaves a remainder of 5 and gets no
    // text. Rounding to tenths first removes the noise that sums of fractions leave behind.
    auto label = [&](double value, int y) {
        const double r = std::nearbyint(value * 10.0);
        if (std::fmod(r, 10.0) != 0.0)
            return;
        const QString text = QString::number(qint64(r / 10.0));
        const int w = fm.horizontalAdvance(text);
        c->setPen(kBlack);
        TextOut(c, l.PlotLeft - 2 * l.Gap - w, y - T / 2, text);
    };
    // rel is in dB above ShowLow. Marks above the plot are dropped here, so the loops may run past
    // the top.
    auto mark = [&](double rel, bool ticked, bool labelled, bool major, int k) {
        const int y = l.PlotBottom - RoundInt(rel * s);
        if (y < l.PlotTop)
            return;
        if (ticked) {
            c->setPen(tickPen);
            Line(c, l.PlotLeft - l.Gap, y, l.PlotLeft + l.Gap, y);
        }
        // The main mark of k 0 lies on the horizontal axis, so it gets a tick and a label but no
        // grid line.
        if (grid && (!major || k > 0)) {
            c->setPen(gridPen);
            Line(c, ticked ? l.PlotLeft + l.Gap + 1 : l.PlotLeft + 1, y, right + 1, y);
        }
        if (labelled)
            label(l.ShowLow + rel, y);
    };
    // Step is in tenths of a dB. A step of 100 is 10 dB: fifths put marks every 2 dB with one
    // tenth of 1 dB after each, halves every 5 dB with four tenths after each.
    const int n = st.Fifths ? 5 : 2;
    const bool subdivide = st.Fifths || st.Halves;
    const bool subLabelled = st.Fifths ? st.FifthsLabelled : st.HalvesLabelled;
    // The extra step takes in the marks of a last, incomplete interval. The lower bound of 1
    // guards against dividing by a step of zero.
    const int kmax = int((int64_t(l.ShowHigh - l.ShowLow) * 10) / std::max(1, st.Step)) + 1;
    for (int k = 0; k <= kmax; ++k) {
        const double base = k * S / 10.0;
        mark(base, true, true, true, k);
        if (!subdivide)
            continue;
        for (int j = 0; j < n; ++j) {
            const double part = base + j * S / (10.0 * n);
            if (j > 0)
                mark(part, subLabelled, subLabelled, false, k);
            if (st.Tenths) {
                const int tenths = st.Fifths ? 1 : 4;
                for (int q = 1; q <= tenths; ++q)
                    mark(part + q * S / 100.0, st.TenthsLabelled, st.TenthsLabelled, false, k);
            }
        }
    }
    // "[dB]".
    c->setPen(kBlack);
    const QString unit = QStringLiteral("[dB]");
    if (ChartKind_ == 3) {
        TextOut(c, l.PlotLeft, l.PlotTop - T - 2 * l.Gap, unit);
    } else {
        // With the note strip shown, the unit moves above it and to the left of the axis.
        const int y = l.PlotTop - T - 4 * l.Gap - (l.ShowNotes ? NoteStripHeight_ : 0);
        const int x = l.ShowNotes ? l.PlotLeft - 2 * l.Gap - fm.horizontalAdvance(unit) : l.PlotLeft;
        TextOut(c, x, y, unit);
    }
}

// Hatches the shown levels that lie outside the measurement range, above RangeHigh and below
// RangeLow. A side without such levels draws nothing.
void TFrameChart::DrawRangeHatching(QPainter* c, const TChartLayout& l, int right)
{
    const double s = l.PixelsPerDb;
    const int p = std::max(1, 2 * l.Gap);
    c->save();
    c->setPen(QPen(kHatch, 0));
    c->setBrush(Qt::white);
    auto hatch = [&](int top, int bottom) {
        c->setClipRect(ClipRect(l.PlotLeft + 1, top, right + 1, bottom + (bottom == l.PlotBottom ? 0 : 0)),
                       Qt::IntersectClip);
        const int d = bottom - top + 1;
        // Each pair of lines leaves the top edge at 45 degrees and moves d sideways on its way
        // down. Starting points at least d outside both ends are therefore needed to fill the
        // lower corners; the clip removes the excess.
        for (int i = -d; i <= (right - l.PlotLeft) / p + d; ++i) {
            const int x = l.PlotLeft + i * p;
            Line(c, x, top, x - d, top + d);
            Line(c, x, top, x + d, top + d);
        }
    };
    // With 20 dB at row 300, 2 pixels per dB and a range up to 120 dB, y1 is 100, and the rows
    // from the plot's top to 99 are hatched.
    const int y1 = l.PlotBottom - RoundInt((l.RangeHigh - l.ShowLow) * s);
    if (y1 > l.PlotTop) {
        c->save();
        hatch(l.PlotTop, std::min(y1, l.PlotBottom));
        c->restore();
    }
    const int y2 = l.PlotBottom - RoundInt((l.RangeLow - l.ShowLow) * s) + 1;
    if (y2 < l.PlotBottom) {
        // hatch narrows the clip by intersection. Without a save and restore around each call, the
        // lower area would be cut against the upper one and stay empty.
        c->save();
        hatch(std::max(y2, l.PlotTop), l.PlotBottom);
        c->restore();
    }
    c->restore();
}

// Draws a curve for each checked parameter, for the chosen band if the block has bands. A block
// type that is neither a band type nor one of those listed below gets no curve.
void TFrameChart::DrawCurves(QPainter* c, const TChartLayout& l, int right, bool screen)
{
    const int type = Data_->BlockType();
    const bool bands = IsBandType(type);
    int band = 0;
    if (bands) {
        int b = ChartBandCount(type);
        int shown;
        if (Data_->IsProcessed() && Data_->ShowSkipped() == 0) {
            // With skipped samples hidden in processed data, the unused bands do not count: 33
            // bands with 3 unused make b 30, and the choice is read from CBBand.
            b -= Data_->UnusedBandCount();
            shown = CBBand->currentIndex();
        } else {
            // The cast makes the byte 255 a -1, which the next step, like any index above b, turns
            // into b.
            shown = int(int8_t(Data_->ChartBand()));
        }
        band = shown < 0 || shown > b ? b : shown;
    } else if (!(type == 0 || type == 3 || type == 5 || type == 8)) {
        return;
    }
    const double z = l.PixelsPerSample;
    int w = 1;
    // Samples wider than 3 pixels get a heavier line: 2 pixels on screen, 0.35 mm on paper, which
    // at 600 dpi is 8 pixels.
    if (z > 3)
        w = (screen || int(l.PixelsPerInch) == ScreenDpi()) ? 2 : std::max(1, RoundInt(l.PixelsPerInch * 0.35 / 25.4));
    c->save();
    // Widened by half a pen so that a curve along the edge keeps its full width. A pen of 1 has no
    // such half, and the added row keeps a curve on PlotBottom inside the exclusive bottom edge.
    c->setClipRect(ClipRect(l.PlotLeft, l.PlotTop - w / 2, right + 1, l.PlotBottom + w / 2 + (w / 2 == 0 ? 1 : 0)));
    TCurveGeometry g;
    g.PlotLeft = l.PlotLeft;
    g.PixelsPerSample = z;
    g.FirstSample = l.FirstSample;
    g.VisibleCount = l.VisibleCount;
    g.SampleCount = ShownRecordCount_;
    g.PlotBottom = l.PlotBottom;
    g.ShowLow = l.ShowLow;
    g.PixelsPerDb = l.PixelsPerDb;
    // Goes from the last parameter to the first, so the first one lies on top where curves cross.
    for (int p = int(Series_.size()) - 1; p >= 0; --p) {
        if (p >= int(ParamBoxes.size()) || !ParamBoxes[size_t(p)]->Checked())
            continue;
        QPen pen(ParamColor(p), w > 1 ? w : 0, Qt::SolidLine, w > 1 ? Qt::SquareCap : Qt::FlatCap, Qt::MiterJoin);
        c->setPen(pen);
        const TLevelColumn column = Series_[size_t(p)].Column(bands ? band : 0);
        // From two samples per pixel on, a polyline would draw many points in one column; a stroke
        // from minimum to maximum shows the same extent.
        if (z > 0.5)
            DrawCurvePolyline(*c, g, column);
        else
            DrawCurveMinMax(*c, g, column);
    }
    c->restore();
}

void TFrameChart::DrawMarkedRecords(QPainter* c, const TChartLayout& l)
{
    c->save();
    c->setPen(QPen(kRed, 0));
    c->setBrush(kRed);
    const double z = l.PixelsPerSample;
    const int h = RoundInt(z / 2);
    auto triangle = [&](int x) {
        // Points down, with its tip one pixel above the plot and its base three gaps higher, so it
        // covers no part of the curves.
        const QPoint pts[3] = {QPoint(x, l.PlotTop - 1), QPoint(x - l.Gap, l.PlotTop - 1 - 3 * l.Gap),
                               QPoint(x + l.Gap, l.PlotTop - 1 - 3 * l.Gap)};
        c->drawPolygon(pts, 3);
    };
    auto marked = [&](int v) {
        const uint8_t* r = ShownRecord(v);
        // The mark is bit 0 of the record's first byte. A record that ShownRecord cannot deliver
        // counts as unmarked.
        return r && (r[0] & 1);
    };
    if (z > 0.5) {
        const int64_t last = std::min<int64_t>(int64_t(l.FirstSample) + l.VisibleCount, ShownRecordCount_ - 1);
        for (int64_t v = l.FirstSample; v <= last; ++v)
            if (marked(int(v)))
                triangle(l.PlotLeft + h + RoundInt((v - l.FirstSample) * z));
    } else if (z > 0) {
        const int x0 = l.PlotLeft + h;
        const int x1 = x0 + RoundInt(l.VisibleCount * z);
        for (int x = x0; x <= x1; ++x) {
            // The samples behind one pixel column: at 0.25 pixels per sample, column 10 covers 40
            // to 43 after the first. One marked sample among them is enough for the triangle, so
            // the search stops there.
            int64_t a = std::max<int64_t>(0, int64_t(RoundInt((x - x0) / z)) + l.FirstSample);
            int64_t b = std::min<int64_t>(int64_t(RoundInt((x - x0 + 1) / z)) + l.FirstSample - 1,
                                          ShownRecordCount_ - 1);
            for (int64_t v = a; v <= b; ++v)
                if (marked(int(v))) {
                    triangle(x);
                    break;
                }
        }
    }
    c->restore();
}

void TFrameChart::DrawZoomBox(QPainter* c, const TChartLayout& l)
{
    c->save();
    c->setBrush(Qt::white);
    c->setPen(QPen(kBlack, 0));
    c->setFont(PlotSmallFont(false));
    // Three significant digits, so 0.123456 reads 0.123; the decimal point then becomes the one of
    // the user's locale.
    QString zoom = QString::number(l.PixelsPerSample, 'g', 3);
    zoom.replace(QLatin1Char('.'), QLocale().decimalPoint());
    const QString text = QStringLiteral(" \u00D7") + zoom + QStringLiteral(" ");
    const QFontMetrics fm = c->fontMetrics();
    const int q = std::max(fm.height(), LoupeBitmap.isNull() ? 0 : LoupeBitmap.height());
    const int m = fm.horizontalAdvance(text) + (LoupeBitmap.isNull() ? 0 : LoupeBitmap.width());
    const int iw = Image->Picture.width();
    // Sits in the upper right corner of the picture. The 2 added to the contents' width and height
    // is for the frame on both sides.
    const QRect r = ClipRect(iw - l.Gap - m - 2, l.Gap, iw - l.Gap, l.Gap + q + 2);
    ZoomBoxRect_ = r;
    // Drawn with a one-pixel pen, drawRect covers one pixel more than the rectangle's width and
    // height; taking one off keeps the frame inside ZoomBoxRect_.
    c->drawRect(r.adjusted(0, 0, -1, -1));
    c->setPen(palette().color(QPalette::WindowText));
    if (!LoupeBitmap.isNull()) {
        TextOut(c, r.left() + 1 + LoupeBitmap.width(), r.top() + 1, text);
        c->drawImage(r.left() + 2, r.top() + 1 + (q - LoupeBitmap.height()) / 2, LoupeBitmap);
    } else {
        TextOut(c, r.left() + 1, r.top() + 1, text);
    }
    c->restore();
}

void TFrameChart::DrawNotes(QPainter* c, const TChartLayout& l, int right)
{
    // Cleared before the returns below, so that NoteBoxAt and SoundEventAt do not find boxes of an
    // earlier drawing.
    NoteBoxes_.clear();
    const TWaveDataArray& events = Data_->SoundEvents();
    const TSoundFileList& files = Data_->SoundFiles();
    if (NoteBitmap.isNull() && NoteBitmap2.isNull())
        return;
    // If one of the two bitmaps is missing, the other stands in for it.
    const QImage& note = NoteBitmap.isNull() ? NoteBitmap2 : NoteBitmap;
    const QImage& note2 = NoteBitmap2.isNull() ? NoteBitmap : NoteBitmap2;
    const int q = std::max(note.height(), note2.height());
    const int64_t P = std::max<uint32_t>(1, Data_->SamplePeriodMs());
    const double z = l.PixelsPerSample;
    // The view's limits are in stored time, as the events are.
    const int64_t w0 = int64_t(Data_->StoredIndexOf(l.FirstSample)) * P;
    const int64_t w1 = w0 + int64_t(RoundInt((l.PlotRight - l.PlotLeft) / z + 1)) * P;
    const bool showSkipped = Data_->ShowSkipped() != 0;
    const int32_t records = Data_->RecordCount();
    c->save();
    c->setClipRect(ClipRect(l.PlotLeft - note.width() / 2, l.NoteTop, right + 1, l.NoteTop + q));
    c->setPen(QPen(kBlack, 0));
    for (size_t e = 0; e < events.size(); ++e) {
        const TWaveData& ev = events[e];
        if (ev.fileIndex >= files.size())
            continue;
        const int64_t rate = files[ev.fileIndex].byteRate;
        // The rate is a divisor below, so an event whose file has none is passed over, like one
        // whose file index is out of range.
        if (rate <= 0)
            continue;
        const int64_t start = ev.start;
        // Bytes become milliseconds: 88200 bytes at 44100 bytes per second last 2000 ms.
        const int64_t end = start + ev.length * 1000 / rate;
        if (!((start >= w0 && start <= w1) || (start < w0 && end >= w0)))
            continue;
        const int64_t a = start / P;
        int64_t ra = start - a * P;
        // Taking off 1 ms keeps an event that ends on a boundary in the record before it: an end
        // at 1000 ms with 500 ms per record gives b 1 and a rest of 500, not record 2 with a rest
        // of 0.
        const int64_t b = (end - 1) / P;
        int64_t rb = end - b * P;
        const bool aSkipped = !Data_->IsRecordUsed(int32_t(a));
        const bool bSkipped = b < records && !Data_->IsRecordUsed(int32_t(b));
        // A hidden record has no width, so there is no way into it: the rest is dropped and the
        // end sits on the boundary where the record was left out.
        if (!showSkipped) {
            if (aSkipped)
                ra = 0;
            if (bSkipped)
                rb = 0;
        }
        const int64_t A = Data_->ShownIndexOf(int32_t(std::min<int64_t>(a, INT32_MAX)));
        const int64_t B = b < records ? Data_->ShownIndexOf(int32_t(b)) : records;
        // Both ends in the same hidden stretch means that nothing of the event can be seen.
        if (A > B || (A == B && !showSkipped && aSkipped && bSkipped))
            continue;
        // With A 12, first sample 10, 500 ms per record, a rest of 250 and 8 pixels per sample,
        // the note starts 2.5 * 8 = 20 right of the axis.
        const int g = l.PlotLeft + RoundInt((double((A - l.FirstSample) * P + ra) / P) * z);
        // With all records shown the width follows from the duration. With some hidden it would
        // come out too long, so the end is placed by its own record.
        const int e2 = showSkipped ? g + RoundInt(double(end - start) / P * z)
                                   : l.PlotLeft + RoundInt((double((B - l.FirstSample) * P + rb) / P) * z);
        TNoteBox box;
        box.Event = int32_t(e);
        // Too short for two bitmaps side by side, so a single note is centred on the event: 6
        // pixels long with a bitmap 8 wide starts at g - 1.
        if (e2 - g < 2 * note2.width()) {
            box.Left = g + (e2 - g + 1) / 2 - note.width() / 2;
            box.Right = box.Left + note.width();
            c->drawImage(box.Left, l.NoteTop, note);
        } else {
            box.Left = g;
            box.Right = e2 + 1;
            c->drawImage(g, l.NoteTop, note2);
            // A long event gets a bitmap at each end, joined at the top by two thin lines.
            c->drawImage(e2 - note2.width() + 1, l.NoteTop, note2);
            Line(c, g + note2.width(), l.NoteTop, e2, l.NoteTop);
            Line(c, g + note2.width(), l.NoteTop + 2, e2, l.NoteTop + 2);
        }
        NoteBoxes_.push_back(box);
    }
    c->restore();
}

void TFrameChart::DrawCursorTable(QPainter* c, const TChartLayout& l, int top, int xOffset)
{
    // Drawn on printouts and copies if the option is set and at least one cursor is placed. The
    // texts and colours come from the readout labels, so those must be up to date; PaintChart
    // updates them before plotting.
    if (IsScreen(c) || !ViewerServices().Options.AddMarkParam || !Data_ ||
        (Data_->CursorA() < 0 && Data_->CursorB() < 0))
        return;
    const double ppi = l.PixelsPerInch ? l.PixelsPerInch : 96;
    auto scaled = [ppi](int px) { return RoundInt(px * ppi / 96.0); };
    c->save();
    c->setBackgroundMode(Qt::TransparentMode);
    const QColor ink = palette().color(QPalette::WindowText);
    c->setPen(ink);
    c->setFont(PlotFont(false));
    auto width = [c](const QString& s) { return c->fontMetrics().horizontalAdvance(s); };
    const int T = c->fontMetrics().height();
    const int G8 = scaled(8);
    const int J = T + scaled(4);
    const int X = xOffset;
    const bool noDate = Data_->HasNoStartDate();
    const int32_t a = Data_->CursorA(), b = Data_->CursorB();

    // 2. The cursors' times and the time between them.
    // (The times the cursors' editors under the cursor bar show.)
    auto cursorText = [&](int32_t cursor) {
        const double t = Data_->StartTime() + double(std::max(0, cursor)) * Data_->SamplePeriodMs() / MsPerDay;
        QString text = FormatTimeText(Data_->IntervalMs(), t);
        if (!noDate)
            text += QStringLiteral(" ") + ToQDateTime(t).toString(DateFormat);
        return text;
    };
    const QString leftText = cursorText(Data_->CursorA()), rightText = cursorText(Data_->CursorB());
    int64_t used = 0;
    // Counts the used records from a to b, both included: 10 to 19 with 2 skipped is 8, and at 500
    // ms each 4000 ms. The loop does not start if a cursor is missing or b lies before a.
    for (int32_t r = std::max(0, a); a >= 0 && b >= 0 && r <= b; ++r)
        if (Data_->IsRecordUsed(r))
            ++used;
    const QString between = SpanDurationText(used * Data_->SamplePeriodMs(), Data_->IntervalMs());

    // 3. Where the columns end.
    const int cP = width(LHeadParam->text()), cL = width(LHeadLeftCur->text()), cM = width(LHeadMidCur->text()),
              cR = width(LHeadRightCur->text());
    const int WL = width(leftText), WB = width(between), WR = width(rightText);
    // E1 to E3 are right edges, as the values are set flush right. Each column is made as wide as
    // its time or its caption may need.
    int E1 = X + std::max(cP, LegendTextWidth(c)) + G8 + (noDate ? cP : WL);
    int E2 = E1 + G8 + std::max(cM, WB);
    int E3 = noDate ? E2 + cR : E2 + G8 + WR;
    if (noDate)
        E2 += G8;
    // With a duration narrower than its caption, moving E2 left centres the duration under the
    // caption, which still ends at the old edge.
    if (WB < cM)
        E2 -= (cM - WB) / 2;

    // 4. The header and the cursors' times.
    int y = top + T;
    auto textOut = [c](int x, int yy, const QString& s) { c->drawText(x, yy + c->fontMetrics().ascent(), s); };
    auto rightAt = [&](int e, int yy, const QString& s) { textOut(e - width(s), yy, s); };
    textOut(X, y, LHeadParam->text());
    // Centres the caption over the cursor's time: a time 100 wide and a caption 40 wide end 30
    // before E1.
    textOut(E1 - (WL - cL) / 2 - cL, y, LHeadLeftCur->text());
    textOut(E2 - (WB - cM) / 2 - cM, y, LHeadMidCur->text());
    const int headRight = E3 - (WR - cR) / 2 - cR;
    textOut(headRight, y, LHeadRightCur->text());
    const int RX = noDate ? headRight : E3 - WR;
    // A missing cursor leaves its time blank, and the duration needs both. The widths above are
    // reserved in any case.
    if (a >= 0)
        rightAt(E1, y + J, leftText);
    if (a >= 0 && b >= 0)
        rightAt(E2, y + J, between);
    if (b >= 0)
        rightAt(E3, y + J, rightText);

    // 5. The value columns end where the captions above them end.
    if (!noDate) {
        // Follows the caption by the same half difference, so E1 moves left by 30 in the case
        // above. Must come after the times are drawn, since those still use the old edges.
        E1 -= (WL - cL) / 2;
        E3 -= (WR - cR) / 2;
    }
    if (WB >= cM)
        E2 -= (WB - cM) / 2;

    // 6. One row per parameter.
    const QFont bold = PlotFont(true), small = PlotSmallFont(false), smallBold = PlotSmallFont(true);
    c->setFont(bold);
    const int r = SmallFontRaise(c);
    auto colourOf = [&](size_t i) {
        return i < ReadoutLabels.size() ? ReadoutLabels[i]->palette().color(QPalette::WindowText) : ink;
    };
    auto labelText = [&](size_t i) { return i < ReadoutLabels.size() ? ReadoutLabels[i]->text() : QString(); };
    auto nameWithIndex = [&](int yy, const QString& name, const QString& index, const QFont& indexFont) {
        c->setFont(bold);
        c->setPen(ink);
        textOut(X, yy, name);
        const int w = width(name);
        c->setFont(indexFont);
        textOut(X + w, yy + r, index);
        c->setFont(bold);
    };
    y += 2 * J;
    // Parameters without a check box have no caption to print, so the smaller of the two counts is
    // used.
    const size_t n = std::min<size_t>(Data_->ParameterCount(), ParamBoxes.size());
    for (size_t v = 0; v < n; ++v, y += J) {
        nameWithIndex(y, ParamBoxes[v]->Caption(), ParamBoxes[v]->IndexCaption(), small);
        const int ends[3] = {E1, E2, E3};
        for (size_t k = 0; k < 3; ++k) {
            // The labels lie in threes for each parameter, one per column; a list that ends early
            // ends the row.
            if (3 * v + k >= ReadoutLabels.size())
                break;
            c->setPen(colourOf(3 * v + k));
            rightAt(ends[k], y, labelText(3 * v + k));
        }
    }
    // 7. The exposure rows.
    const size_t base = 3 * ParamBoxes.size();
    if (LeqParam_ >= 0) {
        for (size_t row = 0; row < 2; ++row, y += J) {
            const size_t i = base + 3 * row;
            nameWithIndex(y, labelText(i), labelText(i + 1), small);
            c->setPen(colourOf(i + 2));
            rightAt(E2, y, labelText(i + 2));
            if (row == 1) {
                c->setPen(ink);
                c->setFont(PlotFont(false));
                int x = RX;
                textOut(x, y, QStringLiteral("(T"));
                x += width(QStringLiteral("(T"));
                c->setFont(small);
                textOut(x, y + r, QStringLiteral("e "));
                x += width(QStringLiteral("e "));
                c->setFont(PlotFont(false));
                textOut(x, y, QStringLiteral("= ") + ExposureTimeText(Data_->ExposureTime()) + QStringLiteral(")"));
                c->setFont(bold);
            }
        }
        // 8. The dose rows.
        if (Data_->DosemeterMode()) {
            for (size_t row = 0; row < 2; ++row, y += J) {
                const size_t i = base + 6 + 3 * row;
                nameWithIndex(y, labelText(i), labelText(i + 1), smallBold);
                const QString value = labelText(i + 2);
                // The value is placed as if followed by a plain dB, so that its digits line up
                // with the rows above whatever unit follows it.
                const int x = E2 - width(value + QStringLiteral("dB"));
                c->setPen(ink);
                textOut(x, y, value);
                const int step = row == 0 ? DoseUnitStepTp_ : DoseUnitStepTe_;
                MarkupTextOut(c, x + width(value), y, &bold, &smallBold, DoseUnitText(step));
            }
        }
    }
    c->restore();
}

// ---------------------------------------------------------------- spectrum

bool TFrameChart::PlotSpectrum(QPainter* c, const TChartLayout& l)
{
    // Draws the columns of the chosen parameter with their captions and scale. The grid SGBand
    // sets how many there are and what they are called; its first F columns are not bands, and its
    // last one is the Total.
    if (!Data_ || ChartKind_ != 3 || !l.Valid)
        return false;
    const bool screen = IsScreen(c);
    const double z = l.PixelsPerSample;
    // At least one pixel each, so narrow columns do not lose their width or their middle.
    const int w = std::max(1, RoundInt(z));
    const int h = std::max(1, RoundInt(z / 2));
    const int G = l.Gap;
    const int F = 1;
    const int cols = SGBand->columnCount();
    const int b = cols - F - 1;
    c->save();
    c->setRenderHint(QPainter::Antialiasing, false);
    c->setPen(QPen(kBlack, 0));
    c->setFont(PlotFont(true));
    const QRect plotClip = ClipRect(l.PlotLeft, l.PlotTop, l.PlotRight + 1, l.PlotBottom);
    // C is the first grid column in view and R the right end of the drawing. Scrolling moves both,
    // and DrawLimitLine has to shift its limits by the same amount.
    int C = F, R = l.PlotRight;
    if (screen && !PanelScroll->isHidden()) {
        const int pos = ScrollBarChart->value();
        C = F + pos;
        R = l.PlotRight - int(std::trunc(pos * z));
    }
    const int param = CBParam->currentIndex();
    const TSingleData* s = param >= 0 && param < int(Series_.size()) ? &Series_[size_t(param)] : nullptr;
    const bool history = Data_->IsHistory();
    const bool values = !screen && ViewerServices().Options.AddBandValue;
    const QFontMetrics fm = c->fontMetrics();
    for (int k = C; k < cols; ++k) {
        const int i = k - F;
        const int n = k - C;
        const int L = l.PlotLeft + RoundInt(n * z) + G;
        // With 20 pixels per column and a gap of 2, a bar runs from 2 to 18 right of its column's
        // start and the next begins at 22, which leaves 3 pixels free.
        const int Rb = L + w - RoundInt(1.5 * G);
        const int x = l.PlotLeft + RoundInt(n * z) + h;
        const bool total = k == cols - 1;
        int16_t value = LevelUnset;
        bool hasValue = false;
        if (s) {
            size_t at;
            if (history)
                at = size_t(ShownRecordCount_) * size_t(b + 1) + size_t(total ? b : i);
            else
                at = total ? s->size() - 1 : size_t(i);
            if (at < s->size()) {
                value = (*s)[at];
                hasValue = true;
            }
        }
        // A missing or unset value sits on the axis, and the tests on y below then draw no bar.
        const int y = hasValue && value != LevelUnset ? LevelY(l, value) : l.PlotBottom;
        const int storedBand = total ? -1 : Data_->StoredBandIndexOf(i);
        const bool switchedOff = !total && storedBand >= 0 && !Data_->BandUsed(storedBand);
        // Set anew for each column, because printing a value turns clipping off.
        c->setClipRect(plotClip);
        QColor outline = kNavy;
        if (switchedOff) {
            // The tint of a switched-off band fills the whole height, so the band is recognisable
            // even without a value.
            c->fillRect(ClipRect(L - 1, l.PlotTop, Rb + 1, l.PlotBottom), TintColor);
            outline = kGrey;
            if (!DiagCrossBitmap.isNull() && y < l.PlotBottom)
                c->fillRect(ClipRect(L, y, Rb, l.PlotBottom), QBrush(DiagCrossBitmap));
        } else if (y < l.PlotBottom) {
            c->fillRect(ClipRect(L, y, Rb, l.PlotBottom), total ? kTotalFill : kBandFill);
        }
        if (y < l.PlotBottom) {
            c->setPen(QPen(outline, 0));
            // Three sides are enough; the horizontal axis, drawn later, closes the bar below.
            Line(c, L, l.PlotBottom - 1, L, y);
            Line(c, L, y, Rb - 1, y);
            Line(c, Rb - 1, y, Rb - 1, l.PlotBottom);
        }
        if (values && hasValue && value != LevelUnset) {
            c->setClipping(false);
            c->setBrush(Qt::white);
            c->setPen(kBlack);
            const QString text = FormatLevel(value / 10.0) + QStringLiteral(" dB");
            // The start is measured with a sample text of fixed length, so that the values of all
            // columns begin at the same height.
            VerticalTextOutScaled(c, x - fm.height() / 2,
                                  l.PlotBottom + l.MarginBottom - fm.horizontalAdvance(QStringLiteral("000,0 dB")),
                                  2, text);
        }
    }
    c->setClipping(false);
    // 3. Outside the measurement range.
    DrawRangeHatching(c, l, R);
    // 4. Axes.
    c->setPen(QPen(kBlack, 0));
    // Drawn after the bars and the hatching, so neither covers the axes.
    Line(c, l.PlotLeft, l.PlotTop, l.PlotLeft, l.PlotBottom);
    Line(c, l.PlotLeft, l.PlotBottom, R, l.PlotBottom);
    // 5. Band captions.
    c->setBrush(Qt::NoBrush);
    for (int k = C; k < cols; ++k) {
        const int x = l.PlotLeft + RoundInt((k - C) * z) + h;
        c->setPen(QPen(kBlack, 0));
        Line(c, x, l.PlotBottom - G, x, l.PlotBottom + G);
        const QString text = SGBand->item(0, k) ? SGBand->item(0, k)->text() : QString();
        if (screen)
            VerticalTextOut(c, x - fm.height() / 2, l.PlotBottom + 2 * G, 2, text);
        else
            VerticalTextOutScaled(c, x - fm.height() / 2, l.PlotBottom + 2 * G, 2, text);
    }
    // 6. The dB scale without grid lines.
    DrawDbScale(c, l, R, false);
    // 7. The parameter caption.
    if (param >= 0) {
        const QString t = CBParam->itemText(param);
        if (!t.isEmpty()) {
            const QString first = t.left(1), rest = t.mid(1);
            c->setFont(PlotSmallFont(false));
            const int ws = c->fontMetrics().horizontalAdvance(rest);
            c->setFont(PlotFont(false));
            const int wc = c->fontMetrics().horizontalAdvance(first);
            c->setFont(PlotFont(true));
            const int d = c->fontMetrics().horizontalAdvance(QStringLiteral("[dB]"));
            const int T = c->fontMetrics().height();
            // Centres the caption in the space right of "[dB]", which stands at the axis on the
            // same height, and keeps it at least one gap away from it.
            const int x = std::max(l.PlotLeft + d + (RoundInt(l.VisibleCount * z) - d - (wc + ws)) / 2,
                                   l.PlotLeft + d + G);
            const int y = l.PlotTop - T - 2 * G;
            const int raise = SmallFontRaise(c);
            c->setPen(kBlack);
            c->setFont(PlotFont(false));
            TextOut(c, x, y, first);
            c->setFont(PlotSmallFont(false));
            TextOut(c, x + wc, y + raise, rest);
        }
    }
    c->restore();
    // 8. Finish.
    if (screen) {
        HideLimitOverlay(false);
        HideLeftCursorOverlay(false);
        HideRightCursorOverlay(false);
    }
    // Called after the restore, so the limit is drawn without the settings made here. There are no
    // cursor lines in the spectrum.
    DrawLimitLine(c, l);
    return true;
}

void TFrameChart::DrawGridBandCaption(QPainter* c, int column, const QColor& back, const QColor& text)
{
    // Repaints one caption at the place PlotSpectrum gave it, so position, scroll offset and font
    // must be worked out in the same way here and there.
    const TChartLayout& l = Layout_;
    const int F = 1;
    const int c0 = F + (PanelScroll->isHidden() ? 0 : ScrollBarChart->value());
    const int x = l.PlotLeft + RoundInt((column - c0) * l.PixelsPerSample) + RoundInt(l.PixelsPerSample / 2);
    const QString caption = SGBand->item(0, column) ? SGBand->item(0, column)->text() : QString();
    c->setFont(PlotFont(true));
    c->setBrush(back);
    c->setPen(text);
    VerticalTextOut(c, x - c->fontMetrics().height() / 2, l.PlotBottom + 2 * l.Gap, 2, caption);
}

void TFrameChart::HighlightGridBand()
{
    // Paints into the picture itself, not into an overlay. The highlight therefore lasts until the
    // next full paint, or until this method redraws the caption plainly.
    if (ChartKind_ != 3 || !Layout_.Valid || Image->Picture.isNull())
        return;
    const int F = 1;
    const int pos = PanelScroll->isHidden() ? 0 : ScrollBarChart->value();
    // A current column scrolled out to the left has no caption to highlight.
    if (!PanelScroll->isHidden() && SGBand->currentColumn() - F < pos)
        return;
    const int c0 = F + pos;
    QPainter p(&Image->Picture);
    // The plain caption comes first: if GridCol_ is also the current column, the highlight then
    // ends up on top.
    if (GridCol_ >= c0)
        DrawGridBandCaption(&p, GridCol_, Qt::white, Qt::black);
    if (SGBand->hasFocus() || (Data_ && Data_->SpectrumLimitMode() == 0))
        DrawGridBandCaption(&p, SGBand->currentColumn(), palette().color(QPalette::Highlight),
                            palette().color(QPalette::HighlightedText));
    p.end();
    Image->update();
}

// ---------------------------------------------------------------- records

const uint8_t* TFrameChart::ShownRecord(int shown) const
{
    // Returns a pointer into ShownBlock_, valid as long as that block is, or nullptr for an index
    // out of range or a block too short for its header. Callers must test for it.
    if (!ShownBlock_ || shown < 0 || shown >= ShownRecordCount_ || ShownBlockSize_ < hist::HeaderSize)
        return nullptr;
    const int size = HistoryRecordSize(ShownBlock_);
    // Records of equal size follow the header. The offset is computed in 64 bits, as a long
    // history could overflow an int.
    const int64_t at = hist::HeaderSize + int64_t(shown) * size;
    // A last record cut off by the end of the block is refused as well, so callers can read the
    // whole record.
    if (size <= 0 || at + size > ShownBlockSize_)
        return nullptr;
    return ShownBlock_ + at;
}

bool TFrameChart::IsChartRecordUsed(int shown) const
{
    // A record that cannot be read counts as not used, so DrawSkippedShading tints it like a
    // skipped one.
    const uint8_t* r = ShownRecord(shown);
    return r && (r[0] & hist::SkippedBit) == 0;
}

} // namespace ziruvav
