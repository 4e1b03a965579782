// The readouts under the time history: levels at the cursors, the value between them,
// the exposure levels and, in dosemeter mode, the noise doses with their units.
#include "ZiruvavFrameChart.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

// Levels are held in tenths of a decibel, so 653 is formatted from 65.3 with "dB" joined on. An
// unset level gives UnsetDbText.
QString TFrameChart::LevelText(int level) const
{
    return IsLevelSet(level) ? FormatLevel(level / 10.0) + QStringLiteral("dB") : UnsetDbText;
}

// An index past the end is ignored, so callers may address the exposure and dose rows without
// first asking whether BuildParamControls made them.
void TFrameChart::SetReadout(size_t index, const QString& text)
{
    if (index < ReadoutLabels.size())
        ReadoutLabels[index]->setText(text);
}

// The labels lie in threes: left, middle and right value for each of the P parameters, then
// letter, subscript and value for each exposure row. The values of the exposure rows are therefore
// at 3P+2, 3P+5, 3P+8 and 3P+11; with P = 3 that is 11, 14, 17 and 20. With exposureOnly the
// parameter rows keep their text.
void TFrameChart::ResetReadouts(bool exposureOnly)
{
    const size_t P = size_t(CBParam->count());
    if (!exposureOnly)
        for (size_t i = 0; i < 3 * P && i < ReadoutLabels.size(); ++i)
            ReadoutLabels[i]->setText(UnsetDbText);
    if (LeqParam_ >= 0) {
        SetReadout(3 * P + 2, UnsetDbText);
        SetReadout(3 * P + 5, UnsetDbText);
        if (Data_ && Data_->DosemeterMode()) {
            // A dose of 0 also makes FormatDose hide the unit picture beside the label.
            SetReadout(3 * P + 8, FormatDose(DoseUnitStepTp_, 0));
            SetReadout(3 * P + 11, FormatDose(DoseUnitStepTe_, 0));
        }
    }
}

void TFrameChart::UpdateReadouts()
{
    if (!Data_ || !Data_->IsHistory() || !(ChartKind_ == 1 || ChartKind_ == 2))
        return;
    // This may replace Series_ and ShownRecordCount_, so it has to run before either of them is
    // read below.
    SyncRecordSource();
    const int params = CBParam->count();
    // Series_ is indexed by parameter in the loop below, so a different count must not get that
    // far.
    if (int(Series_.size()) != params || params == 0) {
        ResetReadouts(false);
        return;
    }
    const int32_t n = ShownRecordCount_;
    // Turns a cursor's record number into an index among the shown records, or -1 when it is not
    // found there or lies outside them.
    auto shown = [&](int32_t cursor) {
        const int32_t s = Data_->FindShownIndex(cursor, -1);
        return (s >= 0 && s < n) ? s : -1;
    };
    const int p = shown(Data_->CursorA());
    const int q = shown(Data_->CursorB());
    const int type = Data_->BlockType();
    const bool bands = IsBandType(type);
    int r = 0, B = 0;
    if (bands) {
        // Each series holds its band columns first and the total after them, so r, the number of
        // band columns, is also the column of the total. When skipped data are hidden the unused
        // bands have no column and r shrinks by their number.
        r = ChartBandCount(type);
        const bool compact = Data_->IsProcessed() && Data_->ShowSkipped() == 0;
        if (compact)
            r -= Data_->UnusedBandCount();
        if (ChartKind_ == 1) {
            // With all bands present the stored band is the column itself; above 127 it is a
            // negative signed byte and means the total. In the compacted case the items of CBBand
            // follow the columns one for one, so its index serves directly.
            if (!Data_->IsProcessed() || Data_->ShowSkipped() != 0)
                B = Data_->ChartBand() > 127 ? r : Data_->ChartBand();
            else
                B = CBBand->currentIndex();
        } else {
            B = compact ? CBBand->count() - 1 : r;
        }
    } else if (!(type == 0 || type == 3 || type == 5 || type == 8)) {
        return;
    }
    const int column = bands ? B : 0;
    const QColor text = palette().color(QPalette::WindowText);
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    // Greys a value whose record is not in use. An index of -1 has no record and keeps the normal
    // colour.
    auto colour = [&](QLabel* l, int index) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, index < 0 || IsChartRecordUsed(index) ? text : grey);
        l->setPalette(pal);
    };
    // The column is negative when CBBand has no current item, and then there is nothing to read.
    auto valueAt = [&](const TLevelColumn& s, int index) -> int {
        return index < 0 || column < 0 ? LevelUnset : s.At(index);
    };
    const std::function<bool(int)> used = [this](int k) { return IsChartRecordUsed(k); };
    const bool cursorsOk = p >= 0 && q >= 0;
    bool exposureDone = false;
    for (int i = 0; i < params; ++i) {
        if (size_t(3 * i + 2) >= ReadoutLabels.size())
            break;
        QLabel* left = ReadoutLabels[size_t(3 * i)];
        QLabel* mid = ReadoutLabels[size_t(3 * i + 1)];
        QLabel* right = ReadoutLabels[size_t(3 * i + 2)];
        colour(left, p);
        colour(right, q);
        const TLevelColumn s = Series_[size_t(i)].Column(column);
        left->setText(LevelText(valueAt(s, p)));
        right->setText(LevelText(valueAt(s, q)));
        // Without both cursors there is no span, so the exposure rows must not keep the figures of
        // the previous one.
        if (!bands && LeqParam_ >= 0 && !cursorsOk)
            ResetReadouts(true);
        if (!cursorsOk || column < 0) {
            mid->setText(UnsetDbText);
            continue;
        }
        // The parameter's code comes from the block header. A block too short to hold it gives 0
        // instead of a read past its end.
        const int code = ShownBlock_ && ShownBlockSize_ > hist::Params + i ? ShownBlock_[hist::Params + i] : 0;
        const TSpanKind kind = SpanKindOf(type, code);
        const TSpanValue v = SpanValue(s, p, q, kind, used);
        if (!v.Valid)
            mid->setText(UnsetDbText);
        else if (kind == TSpanKind::Average)
            mid->setText(FormatLevel(v.AverageDb) + QStringLiteral("dB"));
        else
            mid->setText(LevelText(v.Level));

        // The exposure rows follow the equivalent level.
        if (!bands && LeqParam_ >= 0 && Data_->IsLeqParameter(i)) {
            exposureDone = true;
            // Kept for UpdateExposureReadouts. The value -3276.8 is the unset level -32768
            // expressed in dB instead of tenths.
            LeqBetweenCursors_ = v.Valid && kind == TSpanKind::Average && IsDbSet(v.AverageDb) ? v.AverageDb : -3276.8;
            // The duration comes from the number of set levels SpanValue reports, not from the
            // distance between the cursors: 600 levels at 1000 ms give 600000 ms.
            const double tMs = double(Data_->SamplePeriodMs()) * v.SetLevels;
            const size_t P = size_t(params);
            if (tMs < 1) {
                ResetReadouts(true);
                continue;
            }
            const double sel = SoundExposureLevel(LeqBetweenCursors_, tMs);
            SetReadout(3 * P + 2, std::isfinite(sel) ? FormatLevel(sel) + QStringLiteral("dB") : UnsetDbText);
            if (Data_->DosemeterMode())
                SetReadout(3 * P + 8, FormatDose(DoseUnitStepTp_, DoseOfSpan(LeqBetweenCursors_, tMs)));
            if (!UpdateExposureReadouts())
                ResetReadouts(true);
        }
    }
    (void)exposureDone;
}

// Fills the rows that depend on the entered exposure time. It works from LeqBetweenCursors_, so
// UpdateReadouts must have stored that for the present cursors. False means that nothing was
// written, and UpdateReadouts then resets the rows.
bool TFrameChart::UpdateExposureReadouts()
{
    if (!Data_ || !Data_->IsHistory() || LeqParam_ < 0 || Data_->CursorA() < 0 || Data_->CursorB() < 0)
        return false;
    const int params = CBParam->count();
    bool any = false;
    for (int i = 0; i < params; ++i)
        any = any || Data_->IsLeqParameter(i);
    if (!any)
        return false;
    const size_t P = size_t(params);
    // A time under one second has no exposure level. The level row is unset and the dose becomes
    // 0, yet the result is still true because the rows have been brought up to date.
    const int64_t t = ExposureSeconds(Data_->ExposureTime());
    if (t < 1) {
        SetReadout(3 * P + 5, UnsetDbText);
    } else {
        const double le = ExposureLevel8h(LeqBetweenCursors_, double(t));
        SetReadout(3 * P + 5, std::isfinite(le) ? FormatLevel(le) + QStringLiteral("dB") : UnsetDbText);
    }
    if (Data_->DosemeterMode())
        SetReadout(3 * P + 11, FormatDose(DoseUnitStepTe_, t < 1 ? 0.0 : DoseForTime(LeqBetweenCursors_, double(t))));
    return true;
}

// The caller must pass the member DoseUnitStepTp_ or DoseUnitStepTe_ itself. FormatScaled gets its
// address along with the value, and that same address decides which of the two pictures is
// updated; a local copy would be taken for Tp.
QString TFrameChart::FormatDose(int& step, double value)
{
    const QString text = FormatScaled(value, &step);
    ShowDoseUnit(step, std::abs(value) < 1e-24, &step == &DoseUnitStepTe_);
    return text;
}

// The unit is drawn into a pixmap because its markup mixes two fonts. The picture is hidden for a
// zero dose and while the value label it stands beside does not exist.
void TFrameChart::ShowDoseUnit(int step, bool hide, bool forTe)
{
    QLabel* picture = forTe ? ImageUnitDoseTe : ImageUnitDoseTp;
    if (!picture)
        return;
    const size_t P = size_t(CBParam ? CBParam->count() : 0);
    const size_t anchorIndex = 3 * P + (forTe ? 11 : 8);
    if (hide || anchorIndex >= ReadoutLabels.size()) {
        picture->clear();
        picture->hide();
        return;
    }
    // The limited step is written back, so the member agrees with the unit that is drawn.
    step = std::clamp(step, -8, 8);
    (forTe ? DoseUnitStepTe_ : DoseUnitStepTp_) = step;
    QLabel* anchor = ReadoutLabels[anchorIndex];
    const QString unit = DoseUnitText(step);
    QFont small(QStringLiteral("Small Fonts"), 7);
    small.setBold(true);
    const QFont main = anchor->font();
    const QSize size = MarkupTextExtent(nullptr, unit, &main, &small);
    // A unit text of no extent still gets one pixel, since a painter cannot work on a null pixmap.
    QPixmap pm(std::max(1, size.width()), std::max(1, size.height()));
    pm.fill(ParamHost->palette().color(QPalette::Window));
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setPen(anchor->palette().color(QPalette::WindowText));
        MarkupTextOut(&p, 0, 0, &main, &small, unit);
    }
    picture->setPixmap(pm);
    picture->resize(pm.size());
    picture->move(anchor->x() + anchor->width(), anchor->y());
    picture->show();
}

} // namespace ziruvav
