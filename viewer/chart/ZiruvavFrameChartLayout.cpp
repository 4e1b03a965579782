// The chart's geometry: the layout of a drawing, the screen controls set from it, the
// dB track bar with the edited limit, and the zoom commands.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>

#include <algorithm>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "DualTrackBar.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavLevels.h"
#include "ZiruvavSetZoomVal.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

// Works out where the parts of a drawing lie, in a TChartLayout, and sets the screen controls to
// match. CalcLayout takes the common margins first, lets the time or spectrum method fill in the
// horizontal part and the image height, and derives the vertical scale last. Without a painter it
// lays out the screen, keeps the result in Layout_ and moves the scroll bar, dB bar and cursor
// bar; with a painter it leaves Layout_ as it is, and a time drawing can follow the stretch shown
// on screen. The limit and zoom methods change the data first and then bring the controls or
// layout into line with it.
QFont LayoutFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(bold);
    return f;
}

// Metrics of a font on the drawing's device (the screen without a painter).
QFontMetrics MetricsFor(QPainter* canvas, const QFont& font)
{
    if (canvas && canvas->device())
        return QFontMetrics(font, canvas->device());
    return QFontMetrics(font);
}

} // namespace

// Adds the widest caption to the widest subscript, even if they belong to different boxes:
// captions of 8 and 12 with subscripts of 20 and 15 give 32. Unticked boxes count too, so ticking
// one does not change the width.
int TFrameChart::LegendTextWidth(QPainter* canvas) const
{
    QFont small(QStringLiteral("Small Fonts"), 7);
    small.setBold(true);
    const QFontMetrics big = MetricsFor(canvas, LayoutFont(true));
    const QFontMetrics sm = MetricsFor(canvas, small);
    int a = 0, b = 0;
    for (const TCheckBoxIndex* box : ParamBoxes) {
        a = std::max(a, big.horizontalAdvance(box->Caption()));
        b = std::max(b, sm.horizontalAdvance(box->IndexCaption()));
    }
    return a + b;
}

int TFrameChart::LevelToY(const TChartLayout& l, int series, int sample, int band) const
{
    if (!Data_ || series < 0 || series >= int(Series_.size()))
        return l.PlotBottom;
    const int type = Data_->BlockType();
    // The index is 64 bits wide because sample times bands can exceed 32 bits.
    int64_t at;
    if (IsBandType(type)) {
        int bands = ChartBandCount(type);
        // Unused bands that are not shown take no room in the series either, so the stride shrinks
        // with them.
        if (Data_->IsProcessed() && Data_->ShowSkipped() == 0)
            bands -= Data_->UnusedBandCount();
        // Each sample holds its bands plus one more value in a row: with 10 bands, sample 2 and
        // band 3 lie at 2 * 11 + 3 = 25.
        at = int64_t(sample) * (bands + 1) + band;
    } else if (type == 0 || type == 3 || type == 5 || type == 8) {
        at = sample;
    } else {
        return l.PlotBottom;
    }
    // A negative index reads as the lowest possible level. There is no upper test, so callers must
    // keep the sample and band within the series.
    const int16_t v = at >= 0 ? Series_[size_t(series)][size_t(at)] : int16_t(-32768);
    return LevelY(l, v);
}

// ---------------------------------------------------------------- CalcLayout

int TFrameChart::AvailableImageHeight(bool scrollShown, bool scrollNeeded) const
{
    int h = PanelChart->height() - BevelBottom->height();
    // isHidden is used instead of isVisible because it does not depend on the parent windows being
    // on screen, so the layout also comes out right before they are shown.
    if (!PBottomChart->isHidden())
        h -= PBottomChart->height();
    // A shown scroll panel costs its own height; if scrolling is needed while the panel is not
    // shown, just the bar's height is set aside.
    if (scrollShown)
        h -= PanelScroll->height();
    else if (scrollNeeded)
        h -= ScrollBarChart->height();
    return h;
}

// A null canvas means the screen, where the given width and height are not used and the sizes come
// from the panels. An early return after the reset leaves a fresh layout, so callers must test
// Valid before using it.
void TFrameChart::CalcLayout(QPainter* canvas, int width, int height, int dpi, int xOffset, int yOffset,
                             TChartLayout& l)
{
    if (destroying_)
        return;
    l = TChartLayout();
    const bool screen = canvas == nullptr;
    if (!screen && dpi <= 0)
        dpi = ScreenDpi();
    // The info marker belongs to the old geometry, so it is taken off before anything moves.
    HideInfoMarker(false);
    InfoMarkerOn = 0;
    SyncRecordSource();
    if (!Data_ || Series_.empty())
        return;
    if (Data_->IsHistory() && (!ShownBlock_ || ShownRecordCount_ <= 0))
        return;

    // Common part.
    const QFont bold = LayoutFont(true);
    const QFontMetrics fm = MetricsFor(canvas, bold);
    const int t = fm.height();
    // The gap is 2 pixels at 96 dpi and grows with the device: 300 dpi gives 2 * 300 / 96, rounded
    // to 6.
    l.Gap = screen ? 2 : RoundInt(2.0 * dpi / 96.0);
    l.PixelsPerInch = uint32_t(dpi > 0 ? dpi : ScreenDpi());
    l.RangeLow = Data_->RangeLow();
    l.RangeHigh = Data_->RangeHigh();
    l.ShowLow = Data_->ShowRangeLow();
    l.ShowHigh = Data_->ShowRangeHigh();
    l.ShowNotes = screen && ChartKind_ == 1 && Data_->HasSoundEvents() ? 1 : 0;
    // Only a screen layout changes the kept strip height, so drawing on another device does not
    // disturb it.
    if (screen)
        NoteStripHeight_ = l.ShowNotes ? NoteBitmap.height() + 1 : 0;
    const int noteStrip = l.ShowNotes ? NoteStripHeight_ : 0;
    l.MarginTop = t + 2 * l.Gap;
    // Both ends of the range are measured, since the lower one can be the longer text, with a
    // minus sign for example.
    int widest = std::max(fm.horizontalAdvance(QString::number(l.ShowHigh)),
                          fm.horizontalAdvance(QString::number(l.ShowLow)));
    if (l.ShowNotes)
        widest = std::max(widest, fm.horizontalAdvance(QStringLiteral("[dB]")));
    l.MarginLeft = 2 * l.Gap + widest;
    l.MarginRight = 0;
    if (screen) {
        l.MarginLeft += l.Gap;
        const int side = CursorBar->Margin();
        // The cursor bar sticks out beyond the plot by its own margin. The dB panel covers part of
        // that; the left margin must cover the rest, or SetScreenControls would place the bar at a
        // negative x. A bar margin of 40 and a panel of 30 ask for at least 10.
        const int least = PanelVertTrack->isHidden() ? side : side - PanelVertTrack->width();
        l.MarginLeft = std::max(l.MarginLeft, least);
        l.MarginTop += l.Gap;
    }
    l.MarginTop += noteStrip;

    // Both methods still add to the margins and set the image height, so the plot's edges can be
    // taken only after them.
    if (ChartKind_ == 1 || ChartKind_ == 2)
        CalcTimeLayout(canvas, screen, width, height, dpi, xOffset, l);
    else
        CalcSpectrumLayout(canvas, screen, width, height, l);
    l.PlotLeft = l.MarginLeft + xOffset;

    // The vertical extent.
    l.PlotTop = l.MarginTop + yOffset;
    // The last row of the plot, inclusive: an image 300 high with margins of 20 and 60 and no
    // offset gives rows 20 to 219. The offset shifts top and bottom alike.
    l.PlotBottom = l.ImageHeight + l.PlotTop - l.MarginTop - l.MarginBottom - 1;
    // At least 1, so an empty range cannot divide by zero.
    const int range = std::max(1, l.ShowHigh - l.ShowLow);
    l.PixelsPerDb = double(l.PlotBottom - l.PlotTop) / range;
    if (l.ShowNotes) {
        l.NoteTop = l.PlotTop - 3 * l.Gap - noteStrip - 1;
        l.NoteBottom = l.NoteTop + noteStrip - 1;
    }
    l.Valid = 255;
    if (screen) {
        Layout_ = l;
        SetScreenControls(Layout_);
        // Read back because SetScreenControls may change the visible count.
        l = Layout_;
    }
}

void TFrameChart::CalcTimeLayout(QPainter* canvas, bool screen, int width, int height, int dpi, int xOffset,
                                 TChartLayout& l)
{
    const QFontMetrics normal = MetricsFor(canvas, LayoutFont(false));
    const QFontMetrics boldFm = MetricsFor(canvas, LayoutFont(true));
    const int t = boldFm.height();
    const uint32_t interval = Data_->IntervalMs();
    // The length of the longest label becomes the height of the bottom margin, so time, fraction
    // and date texts are all measured by width.
    int labels = normal.horizontalAdvance(ToQDateTime(0).toString(TimeFormat));
    // Below one second per record the labels may carry a fraction, so that form is measured as
    // well.
    if (interval < 1000)
        labels = std::max(labels, normal.horizontalAdvance(FormatTimeText(interval, 0)));
    labels = std::max(labels, normal.horizontalAdvance(ToQDateTime(0).toString(DateFormat)));
    l.MarginBottom = 2 * l.Gap + labels;
    l.MarginTop += 2 * l.Gap;
    if (screen) {
        l.MarginBottom += l.Gap;
        l.MarginRight += l.Gap;
    }
    TViewerServices& v = ViewerServices();
    if (!screen && v.Options.AddMarkParam && (Data_->CursorA() >= 0 || Data_->CursorB() >= 0)) {
        int f = int(Series_.size()) + 3;
        if (LeqParam_ >= 0)
            f += 2;
        if (Data_->DosemeterMode())
            f += 2;
        // Room for f lines: f - 1 steps of text plus spacing, and a last line without spacing. At
        // 96 dpi with a text height of 13 and four series, f is 7 and the block takes 17 * 6 + 13
        // = 115, plus two more lines for each condition above that holds.
        l.MarginBottom += (t + RoundInt(4.0 * dpi / 96.0)) * (f - 1) + t;
    }
    bool anyTicked = false;
    for (const TCheckBoxIndex* b : ParamBoxes)
        anyTicked = anyTicked || b->Checked();
    // On screen the legend gets room only when the window floats or the bottom panel is hidden;
    // other drawings have it whenever a box is ticked.
    if (anyTicked && (!screen || FloatForm || PanelBottom->isHidden()))
        l.LegendWidth = LegendTextWidth(canvas) + 2 * l.Gap;

    // Asked again after each change, because the right margin panel gets a new width further down.
    auto screenWidth = [this] {
        int w = PanelChart->width();
        if (!PMarginRightChart->isHidden())
            w -= PMarginRightChart->width();
        if (!PanelVertTrack->isHidden())
            w -= PanelVertTrack->width();
        return w;
    };
    const int canvasWidth = screen ? screenWidth() : width;
    // The legend's width is subtracted here and only then added to the right margin; the other way
    // round it would count twice.
    l.LegendLeft = canvasWidth - l.MarginRight - l.LegendWidth + 2 * l.Gap + xOffset;
    l.MarginRight += l.LegendWidth;
    if (!screen && v.Options.LimitValue && HasLimitValue() && IsLevelSet(LimitLevel())) {
        const QString text = FormatFixed(LimitLevel() / 10.0, 4, 1) + QStringLiteral("dB");
        l.MarginRight += boldFm.horizontalAdvance(text) + l.Gap;
    }
    const int32_t n = ShownRecordCount_;
    l.SampleCount = n;

    if (screen) {
        double zoom = Data_->ZoomPxPerSample();
        const int32_t first = Data_->ShownIndexOf(Data_->FirstShownSample());
        ApplyZoomRules(l, screenWidth(), n, zoom, first, true);
        // Once zoomed beyond the full view, the right gap is given up to the plot, and the rules
        // run again for the wider area.
        if (l.PixelsPerSample > l.FitPixelsPerSample) {
            l.MarginRight -= l.Gap;
            ApplyZoomRules(l, screenWidth(), n, zoom, first, true);
        }
        if (!PanelHorizDualTrack->isHidden()) {
            // The cursor bar's overhang on the right needs room. With the last sample in view the
            // whole right margin helps to cover it, otherwise only the legend does, and the panel
            // at the right makes up the rest.
            const bool lastInView = l.FirstSample + l.VisibleCount == n;
            PMarginRightChart->setFixedWidth(
                std::max(0, CursorBar->Margin() - (lastInView ? l.MarginRight : l.LegendWidth)));
            PanelChart->Realign();
            // The panel's new width has changed the room for the plot, so the rules run once more
            // before the zoom and first sample are stored.
            ApplyZoomRules(l, screenWidth(), n, zoom, first, true);
        }
        Data_->SetZoomPxPerSample(zoom);
        Data_->SetFirstShownSample(Data_->StoredIndexOf(l.FirstSample));
        const int w = screenWidth();
        l.LegendLeft = w - l.MarginRight + 2 * l.Gap;
        const bool scroll = w - l.LegendWidth < l.FullWidth - l.MarginRight;
        // The panel is shown or hidden and the image realigned before the height is asked for,
        // since the scroll panel takes some of it.
        PanelScroll->setVisible(scroll);
        MinImageHeight_ = 5 * t + l.MarginTop + l.MarginBottom;
        PanelImage->Realign();
        l.ImageHeight = AvailableImageHeight(scroll, w < l.FullWidth - l.MarginRight);
        ImageWidthUsed_ = w;
        // Too small a window keeps the last used height: with a minimum of 150, 120 available and
        // 200 used before, 200 stays. With no earlier height the small one is taken.
        ImageHeightUsed_ = l.ImageHeight >= MinImageHeight_ || ImageHeightUsed_ <= 0 ? l.ImageHeight
                                                                                      : ImageHeightUsed_;
        l.ImageHeight = ImageHeightUsed_;
        l.PlotWidth = w - l.MarginLeft - l.MarginRight;
        LayoutChanged_ = 1;
    } else {
        const int m = width - l.MarginLeft - l.MarginRight;
        // Another device shows the same stretch as the screen, as long as the screen layout is
        // valid and covers the same number of records; otherwise everything is fitted in.
        const bool follow = Layout_.Valid && Layout_.VisibleCount > 0 && (Layout_.SampleCount == n);
        l.FitPixelsPerSample = n > 0 ? double(m) / n : double(m);
        l.MaxPixelsPerSample = m;
        // The screen's stretch is spread over the new width: 1000 pixels for 250 visible samples
        // give 4 pixels each.
        l.ZoomCandidate = follow ? double(m) / Layout_.VisibleCount : l.FitPixelsPerSample;
        l.ZoomCandidate = std::min(std::max(l.ZoomCandidate, l.FitPixelsPerSample), l.MaxPixelsPerSample);
        l.PixelsPerSample = l.ZoomCandidate;
        l.VisibleCount = follow ? Layout_.VisibleCount
                                : std::min(n, RoundInt(m / std::max(l.PixelsPerSample, 1e-12)));
        l.VisibleCount = std::min(l.VisibleCount, n);
        l.FullWidth = RoundInt(l.VisibleCount * l.PixelsPerSample) + l.MarginLeft + l.MarginRight;
        l.FirstSample = follow ? Layout_.FirstSample : 0;
        // Held so that the visible stretch ends no later than the last record.
        l.FirstSample = std::max(0, std::min(l.FirstSample, n - l.VisibleCount));
        l.ImageHeight = height;
        l.PlotWidth = m;
        l.PlotRight = width - l.MarginRight - 1;
    }
    l.PlotRight += xOffset;
}

void TFrameChart::CalcSpectrumLayout(QPainter* canvas, bool screen, int width, int height, TChartLayout& l)
{
    const QFontMetrics fm = MetricsFor(canvas, LayoutFont(true));
    const int t = fm.height();
    int widest = 0;
    // The labels are the texts of the grid's heading row, so the grid must be filled before this
    // runs; empty cells are skipped.
    for (int c = 1; c < SGBand->columnCount(); ++c)
        if (const QTableWidgetItem* it = SGBand->item(0, c))
            widest = std::max(widest, fm.horizontalAdvance(it->text()));
    l.MarginBottom = 2 * l.Gap + widest;
    TViewerServices& v = ViewerServices();
    if (!screen && v.Options.AddBandValue)
        l.MarginBottom += fm.horizontalAdvance(QStringLiteral("000,0 dB")) + 4 * l.Gap;
    if (screen) {
        l.MarginBottom += l.Gap;
        l.MarginRight += l.Gap;
    }
    int bands = ChartBandCount(Data_->BlockType());
    if (Data_->IsProcessed() && Data_->ShowSkipped() == 0)
        bands -= Data_->UnusedBandCount();
    // One column more than the bands, the same count per sample that LevelToY uses.
    const int d = bands + 1;
    l.SampleCount = d;
    int reserve = 0;
    // Room for the limit's text at the right, needed only away from the screen and only when a
    // limit is set.
    if (!screen && v.Options.LimitValue && HasLimitValue() && IsLevelSet(LimitLevel()))
        reserve = fm.horizontalAdvance(QStringLiteral("000,0dB")) + l.Gap;
    int w;
    if (screen) {
        int iw = PanelChart->width();
        if (!PMarginRightChart->isHidden())
            iw -= PMarginRightChart->width();
        if (!PanelVertTrack->isHidden())
            iw -= PanelVertTrack->width();
        w = SpectrumColumnWidth(t, iw, l.MarginLeft, l.MarginRight, d);
        l.PixelsPerSample = w;
        l.FullWidth = l.MarginLeft + d * w + l.MarginRight;
        const bool scroll = iw < l.FullWidth - l.MarginRight;
        PanelScroll->setVisible(scroll);
        if (!scroll) {
            // The bar goes back to 0 with its signals blocked, so that no scroll handler runs in
            // the middle of the layout.
            const QSignalBlocker b(ScrollBarChart);
            ScrollBarChart->setValue(0);
        }
        PanelImage->Realign();
        l.ImageHeight = std::max(AvailableImageHeight(scroll, false), MinImageHeight_);
        ImageWidthUsed_ = iw;
        ImageHeightUsed_ = l.ImageHeight;
        l.PlotWidth = iw - l.MarginLeft - l.MarginRight;
        l.VisibleCount = RoundInt(double(l.PlotWidth) / w);
        // Rounding may count a column that is only partly visible. If it would pass the image's
        // edge, whole columns are taken: a plot 310 wide with columns of 40 rounds to 8, and with
        // a right margin of 2 the 320 exceed 312, so 7 remain.
        if (l.VisibleCount * w > iw - l.MarginLeft)
            l.VisibleCount = l.PlotWidth / w;
        l.VisibleCount = std::clamp(l.VisibleCount, 0, d);
    } else {
        w = SpectrumColumnWidth(t, width - reserve, l.MarginLeft, l.MarginRight, d);
        l.PixelsPerSample = w;
        l.FullWidth = l.MarginLeft + d * w + reserve + l.MarginRight;
        l.ImageHeight = height;
        l.PlotWidth = width - l.MarginLeft - l.MarginRight;
        l.VisibleCount = d;
    }
    l.FirstSample = 0;
    l.PlotRight = RoundInt(d * l.PixelsPerSample) + l.MarginLeft;
}

// Brings the controls into line with a finished layout without letting them answer as if the user
// had moved them: signals are blocked or callbacks taken off around each group.
void TFrameChart::SetScreenControls(TChartLayout& l)
{
    // The scroll bar.
    {
        const QSignalBlocker b(ScrollBarChart);
        if (!PanelScroll->isHidden()) {
            // The bar's value is the first visible sample, so its maximum is the count minus what
            // fits: 1000 records with 200 visible give 800.
            ScrollBarChart->setRange(0, std::max(0, l.SampleCount - l.VisibleCount));
            ScrollBarChart->setSingleStep(1);
            ScrollBarChart->setPageStep(std::clamp(l.VisibleCount, 1, 32767));
            ScrollBarChart->setValue(ChartKind_ == 3 ? 0 : l.FirstSample);
        } else {
            // Without a scroll panel the whole time chart is in view.
            if (ChartKind_ != 3)
                l.VisibleCount = l.SampleCount;
            ScrollBarChart->setValue(0);
        }
    }
    // The dB bar and its edit.
    if (!PanelVertTrack->isHidden()) {
        const QSignalBlocker b(TBVert);
        const int h = l.PlotBottom - l.PlotTop + 25;
        TBVert->setGeometry(PanelVertTrack->width() - TBVert->width(), l.PlotTop - 9, TBVert->width(), h);
        // The range is 6 steps longer than the plot: rows 20 to 219 give h = 224 and a maximum of
        // 205, while the lowest shown level sits at 199. The steps below it leave a place for no
        // limit, which SyncDbBar uses.
        TBVert->setRange(0, std::max(0, h - 19));
        // One page is 10 dB.
        TBVert->setPageStep(RoundInt(10 * l.PixelsPerDb));
        EditdB->move(0, TBVert->y() + TBVert->height() + 2);
    }
    // The cursor bar (its panel as wide as the panel under the plot, which a maximised
    // window or a wider main window widened).
    if (!PanelHorizDualTrack->isHidden()) {
        PanelHorizDualTrack->setGeometry(0, 0, PBottomChart->width(), PanelHorizDualTrack->height());
        const int side = CursorBar->Margin();
        // The callbacks are plain members that blocked signals would not hold back, so they are
        // kept aside, cleared, and put back after EndUpdate.
        auto keepL = CursorBar->OnLeftChange;
        auto keepR = CursorBar->OnRightChange;
        auto keepA = CursorBar->OnAllowChange;
        CursorBar->OnLeftChange = nullptr;
        CursorBar->OnRightChange = nullptr;
        CursorBar->OnAllowChange = nullptr;
        CursorBar->BeginUpdate();
        int left = l.PlotLeft - side;
        if (!PanelVertTrack->isHidden())
            left += PanelVertTrack->width();
        CursorBar->setGeometry(left, 0, l.PlotRight + 2 * side - l.PlotLeft, CursorBar->height());
        // The old cursor positions are cleared before the count and visible range change, as they
        // belong to the previous layout.
        CursorBar->SetLeftIndex(-1);
        CursorBar->SetRightIndex(-1);
        CursorBar->SetStepWidth(l.PixelsPerSample);
        CursorBar->SetCount(l.SampleCount);
        CursorBar->SetVisibleCount(l.VisibleCount);
        CursorBar->SetFirstIndex(l.FirstSample);
        if (Data_->IsHistory()) {
            const int32_t a = Data_->CursorA(), b = Data_->CursorB();
            // The data keeps positions in the stored records, the bar in the shown ones, so each
            // way needs a conversion; -1 means no cursor.
            CursorBar->SetLeftIndex(a < 0 ? -1 : Data_->ShownIndexOf(a));
            CursorBar->SetRightIndex(b < 0 ? -1 : Data_->ShownIndexOf(b));
            // What the bar made of the positions is written back to the data and then looked up
            // again, so that data and bar agree.
            Data_->SetCursorA(Data_->StoredIndexOf(CursorBar->LeftIndex()));
            Data_->SetCursorB(Data_->StoredIndexOf(CursorBar->RightIndex()));
            CursorBar->SetLeftIndex(Data_->FindShownIndex(Data_->CursorA(), -1));
            CursorBar->SetRightIndex(Data_->FindShownIndex(Data_->CursorB(), -1));
        }
        CursorBar->EndUpdate();
        CursorBar->OnLeftChange = keepL;
        CursorBar->OnRightChange = keepR;
        CursorBar->OnAllowChange = keepA;
        UpdateCursorEdit(1);
    }
    l.Valid = 255;
    // Stored before SyncDbBar, which reads Layout_ and not the argument.
    Layout_ = l;
    if (!PanelVertTrack->isHidden())
        SyncDbBar();
}

// Lays out the screen. If CalcLayout gives up early, the blank layout still replaces Layout_, so
// the old geometry cannot be used with data that is gone.
void TFrameChart::ComputeLayout(TChartLayout* copy)
{
    TChartLayout l;
    CalcLayout(nullptr, 0, 0, 0, 0, 0, l);
    Layout_ = l;
    if (copy)
        *copy = l;
}

// ---------------------------------------------------------------- the limit and the dB bar

bool TFrameChart::HasLimitValue() const { return Data_ && LimitTarget_ != 0; }

int16_t TFrameChart::LimitLevel() const
{
    if (!Data_)
        return LevelUnset;
    switch (LimitTarget_) {
    case 1: return Data_->TimeChartLimit();
    case 2: return Data_->SpectrumChartLimit();
    case 3: {
        const TLimitArray& a = Data_->BandLimits();
        // A band index outside the array reads as an unset limit.
        return LimitBandIndex_ >= 0 && LimitBandIndex_ < int(a.size()) ? a[size_t(LimitBandIndex_)] : LevelUnset;
    }
    default: return LevelUnset;
    }
}

void TFrameChart::StoreLimitLevel(int16_t value)
{
    if (!Data_)
        return;
    switch (LimitTarget_) {
    case 1: Data_->SetTimeChartLimit(value); break;
    case 2: Data_->SetSpectrumChartLimit(value); break;
    case 3: Data_->SetBandLimit(LimitBandIndex_, value); break;
    default: break;
    }
}

void TFrameChart::SetLimitValue(int16_t value)
{
    if (!Data_ || !HasLimitValue())
        return;
    const int16_t current = LimitLevel();
    if (value == current)
        return;
    // With the band limits locked together, a change to one moves all set ones by the same amount:
    // 850 to 900 takes another band from 700 to 750. Unset bands stay unset, and if the old or new
    // value is unset, just the one band changes.
    if (LimitTarget_ == 3 && Data_->BandLimitLocked() && IsLevelSet(value) && IsLevelSet(current)) {
        const int delta = value - current;
        TLimitArray a = Data_->BandLimits();
        for (int16_t& x : a)
            if (IsLevelSet(x))
                x = RoundToLevel(x + delta);
        Data_->SetBandLimits(a);
        return;
    }
    StoreLimitLevel(value);
}

// Moves the handle without its valueChanged, so TBVertChange does not take the new position for a
// change of the limit.
void TFrameChart::SetDbBarPosition(int position)
{
    const QSignalBlocker b(TBVert);
    TBVert->setValue(position);
}

void TFrameChart::SyncDbBar()
{
    // The target is chosen anew each time and comes before the layout test, so LimitLevel and
    // StoreLimitLevel address the right limit even without a valid layout.
    LimitTarget_ = 0;
    if (Data_) {
        if (ChartKind_ == 1) {
            LimitTarget_ = 1;
        } else if (ChartKind_ == 3) {
            if (Data_->SpectrumLimitMode() != 0) {
                LimitTarget_ = 2;
            } else if (!Data_->BandLimits().empty()) {
                LimitTarget_ = 3;
                // With no band selected in the grid the last entry is edited.
                LimitBandIndex_ = GridBand_ >= 0 ? GridBand_ : int(Data_->BandLimits().size()) - 1;
            }
        }
    }
    const TChartLayout& l = Layout_;
    if (!l.Valid)
        return;
    const int16_t v = LimitLevel();
    // Levels are in tenths of a dB, the shown range in whole ones. A level above the range still
    // counts here, because the slider holds its position at 0.
    const bool inRange = HasLimitValue() && IsLevelSet(v) && v >= l.ShowLow * 10;
    // Positions count down from the top. With a plot 199 high, a range from 20 to 120 and a limit
    // of 850, it is 199 - 129 = 70; no limit, or one below the range, goes to the maximum.
    SetDbBarPosition(inRange ? l.PlotBottom - l.PlotTop - RoundInt((v / 10.0 - l.ShowLow) * l.PixelsPerDb)
                             : TBVert->maximum());
    {
        const QSignalBlocker b(EditdB);
        EditdB->setText(inRange ? FormatFixed(v / 10.0, 4, 1) : QString());
    }
    DbEditText = EditdB->text();
    // Locked band limits are pulled to the nearer end of the shown range, and SetLimitValue then
    // shifts the other bands along. Six below the maximum is the place of the lowest shown level.
    if (LimitTarget_ == 3 && Data_->BandLimitLocked() && IsLevelSet(v)) {
        if (v < l.ShowLow * 10) {
            SetDbBarPosition(TBVert->maximum() - 6);
            SetLimitValue(int16_t(l.ShowLow * 10));
        } else if (v > l.ShowHigh * 10) {
            SetDbBarPosition(0);
            SetLimitValue(int16_t(l.ShowHigh * 10));
        }
    }
    DrawLimitLine(nullptr, Layout_);
}

// ---------------------------------------------------------------- zoom

void TFrameChart::Zoom(uint8_t op)
{
    if (!Data_ || !(ChartKind_ == 1 || ChartKind_ == 2))
        return;
    double z = Data_->ZoomPxPerSample();
    // The old values are kept to tell at the end whether anything really changed.
    const double oldZoom = z;
    const int32_t oldFirst = Data_->FirstShownSample();
    switch (op) {
    case 0:
        z = ZoomInStep(z, Layout_.Valid != 0, Layout_.PixelsPerSample);
        break;
    case 1:
        z = ZoomOutStep(z);
        break;
    case 2: {
        double pz = 0;
        int32_t pf = 0;
        // With nothing stored, zoom and first sample stay as they are.
        if (Data_->PopZoom(&pz, &pf)) {
            z = pz;
            Data_->SetFirstShownSample(pf);
        }
        break;
    }
    case 3:
        z = 1.0;
        break;
    case 4: {
        TFormSetZoomVal dlg(this, Language_);
        // The dialog's bounds come from the current layout, so the user can choose between the
        // whole view and the largest scale.
        dlg.SetMinimum(Layout_.FitPixelsPerSample);
        dlg.SetMaximum(Layout_.MaxPixelsPerSample);
        dlg.SetValue(Layout_.PixelsPerSample);
        if (dlg.exec() == QDialog::Accepted)
            z = dlg.Value();
        break;
    }
    case 5:
        if (CursorsValid()) {
            // Both cursors are included: from 100 to 149 is 50 samples, and a plot 400 pixels wide
            // then gets 8 per sample. Positions are compared as shown indexes, so records left out
            // of the view do not count.
            const int n = Data_->ShownIndexOf(Data_->CursorB()) - Data_->ShownIndexOf(Data_->CursorA()) + 1;
            if (n > 0)
                z = double(Layout_.PlotRight - Layout_.PlotLeft + 1) / n;
            Data_->SetFirstShownSample(Data_->CursorA());
        }
        break;
    case 6:
        HideInfoMarker(false);
        InfoMarkerOn = 0;
        // This only arms the choice of an area with the mouse and returns, as no new scale is
        // known yet.
        ZoomAreaMode.Active = 1;
        if (MouseInPlot())
            Image->setCursor(ViewerServices().ScreenCursor(1));
        return;
    case 7:
        z = -1.0;
        break;
    default:
        return;
    }
    // Stored before the layout, which reads the zoom and the first sample from the data and writes
    // back what its rules allow.
    Data_->SetZoomPxPerSample(z);
    ComputeLayout();
    // Compares the values after those rules, so a request that ends up at the old zoom and
    // position causes no redraw.
    if (Data_->ZoomPxPerSample() != oldZoom || Data_->FirstShownSample() != oldFirst)
        RedrawChart();
}

} // namespace ziruvav
