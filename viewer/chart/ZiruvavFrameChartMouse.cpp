// The chart picture's mouse: the info marker, the drags of the set-cursors, zoom-area
// and skip/use-area modes, the notes of sound events, band clicks in the spectrum and
// the skip/use menu; the copy of the chart to the clipboard and the playing of a sound
// event.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "DualTrackBar.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavSound.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

QFont MarkerFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(bold);
    return f;
}

bool InRect(const TChartLayout& l, int x, int y)
{
    return x >= l.PlotLeft && x <= l.PlotRight && y >= l.PlotTop && y <= l.PlotBottom;
}

// The operation a skip/use-area release applies with these keys.
QString AreaOperationText(bool shift, bool ctrl, uint8_t language)
{
    const bool en = language == 1;
    if (shift && ctrl)
        return QString();
    if (ctrl)
        return en ? QStringLiteral("Use: ") : QString::fromUtf8("Użyj: ");
    if (shift)
        return en ? QStringLiteral("Toggle: ") : QString::fromUtf8("Zamień: ");
    return en ? QStringLiteral("Skip: ") : QString::fromUtf8("Pomiń: ");
}

} // namespace

// ---------------------------------------------------------------- helpers

QString TFrameChart::SampleText(int shown) const
{
    const double t = Data_->StartTime() + double(Data_->StoredIndexOf(shown)) * Data_->SamplePeriodMs() / MsPerDay;
    QString s = QStringLiteral(" ") + FormatTimeText(Data_->IntervalMs(), t) + QStringLiteral(" ");
    if (!Data_->HasNoStartDate())
        s += ToQDateTime(t).toString(DateFormat) + QStringLiteral(" ");
    return s;
}

// ---------------------------------------------------------------- press

void TFrameChart::ImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    PanelImage->setFocus();
    BandClickArmed = false;
    TViewerServices& v = ViewerServices();
    const TChartLayout& l = Layout_;
    const double p = l.PixelsPerSample;

    // 1. A mode is active.
    TChartMode* mode = ZoomAreaMode.Active ? &ZoomAreaMode
                       : SetCursorsMode.Active ? &SetCursorsMode
                       : SkipUseAreaMode.Active ? &SkipUseAreaMode
                                               : nullptr;
    if (mode && l.Valid) {
        if (button == Qt::RightButton) {
            CancelMode(*mode);
            return;
        }
        if (mode == &SkipUseAreaMode && (!Data_ || !Data_->IsProcessed())) {
            CancelMode(*mode);
            return;
        }
        if (button == Qt::LeftButton) {
            HideInfoMarker(true);
            InfoMarkerOn = 0;
            mode->ShiftDown = (shift & Qt::ShiftModifier) ? 1 : 0;
            mode->CtrlDown = (shift & Qt::ControlModifier) ? 1 : 0;
            if (mode == &SkipUseAreaMode && mode->ShiftDown && mode->CtrlDown) {
                CancelMode(*mode);
                v.FocusTree();
            } else if (!InRect(l, x, y)) {
                CancelMode(*mode);
            } else if ((mode == &SetCursorsMode || mode == &SkipUseAreaMode) && CheckDataLocked(Data_)) {
                CancelMode(*mode);
                v.FocusTree();
            } else {
                mode->BandLeft = mode->BandRight = 0;
                const int c = SampleCentreX(l, SampleAtX(l, x));
                mode->AnchorX = mode->SelLeft = mode->SelRight = c;
                Image->update();
            }
        }
        return;
    }
    // 2.
    if (!Data_)
        return;
    // 3. The info marker.
    if (button == Qt::LeftButton && ChartKind_ == 1 && l.Valid && InRect(l, x, y)) {
        InfoMarkerOn = InfoMarkerOn ? 0 : 1;
        ImageMouseMove(shift, x, y);
        return;
    }
    // 4. The zoom box opens the zoom value dialog.
    if (button == Qt::LeftButton && (ChartKind_ == 1 || ChartKind_ == 2) && MainCommand("MenuZoom")->isEnabled() &&
        MainCommand("MenuZoomSet")->isEnabled() && ZoomBoxRect_.contains(x, y)) {
        MainCommand("BtnZoomSetVal")->trigger();
        return;
    }
    // 5. A note of a sound event.
    if ((button == Qt::LeftButton || button == Qt::RightButton) && l.Valid && l.ShowNotes && y >= l.NoteTop &&
        y < l.NoteBottom) {
        const int box = NoteBoxAt(x);
        if (box < 0)
            return;
        HideInfoMarker(false);
        InfoMarkerOn = 0;
        const int event = NoteBoxes_[size_t(box)].Event;
        if (button == Qt::LeftButton) {
            PlaySoundEvent(event, shift & Qt::ControlModifier);
        } else {
            for (const char* n : {"PMenuPlaySingle", "PMenuPlayNormal", "PMenuPlayWindow"})
                MenuItem(QString::fromLatin1(n))->setData(event);
            MenuItem(QStringLiteral("PMenuPlayWindow"))->setVisible(!Data_->SoundEvents().empty());
            PMenuPlay->popup(Image->mapToGlobal(QPoint(x, l.PlotTop)));
        }
        return;
    }
    // 6. A band column of the spectrum.
    int column = -1;
    if ((button == Qt::LeftButton || button == Qt::RightButton) && ChartKind_ == 3 && l.Valid)
        SpectrumBandPress(button, x, y, &column);
    // 7.
    if (button != Qt::RightButton)
        return;
    // 8. The skip/use menu.
    if ((ChartKind_ == 1 || ChartKind_ == 2) && (y < l.PlotTop || y > l.PlotBottom))
        return;
    HideInfoMarker(true);
    if ((ChartKind_ == 1 || ChartKind_ == 2) && !Data_->HasShownMap())
        return;
    PrepareUseMenu(x, column);
    const int first = l.FirstSample, last = l.FirstSample + std::max(0, l.VisibleCount - 1);
    const int cx = (ChartKind_ == 3) ? x : SampleCentreX(l, std::clamp(SampleAtX(l, x), first, last));
    (void)p;
    ShowUseMenu(cx, y);
}

void TFrameChart::SpectrumBandPress(Qt::MouseButton, int x, int y, int* column)
{
    const TChartLayout& l = Layout_;
    if (x < l.PlotLeft || x > l.PlotRight || y < l.PlotTop || !(l.PixelsPerSample > 0))
        return;
    const int fixedCols = 1, fixedRows = 1;
    const int s = PanelScroll->isHidden() ? 0 : ScrollBarChart->value();
    const int c = RoundInt((x - l.PlotLeft + l.PixelsPerSample / 2) / l.PixelsPerSample) + s - 1;
    if (c < 0 || c >= SGBand->columnCount() - fixedCols)
        return;
    const bool bandMode = Data_->SpectrumLimitMode() == 0;
    const bool editing = bandMode && EditdB->hasFocus();
    if (editing)
        EditdBExit();
    {
        const QSignalBlocker b(SGBand);
        const int row = CBParam->currentIndex() >= 0 && CBParam->currentIndex() < SGBand->rowCount() - fixedRows
                            ? CBParam->currentIndex() + fixedRows
                            : std::max(SGBand->currentRow(), fixedRows);
        SGBand->setCurrentCell(row, fixedCols + c);
        if (QTableWidgetItem* it = SGBand->item(0, fixedCols + c))
            SGBand->scrollToItem(it);
    }
    SGBandClick();
    if (editing)
        EditdB->selectAll();
    else if (!PanelBottom->isHidden())
        SGBand->setFocus();
    *column = fixedCols + c;
    if (Data_->IsProcessed())
        BandClickArmed = true;
}

void TFrameChart::ShowUseMenu(int x, int y)
{
    if (Data_ && Data_->IsProcessed() && ChartKind_ != 3)
        MenuLineX_ = x;
    Image->update();
    PMenuUse->popup(Image->mapToGlobal(QPoint(x + 8, y)));
}

// ---------------------------------------------------------------- move

void TFrameChart::ImageMouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    ImageMouseMove(shift, Qt::NoButton, x, y);
}

void TFrameChart::ImageMouseMove(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y)
{
    HideInfoMarker(true);
    const TChartLayout& l = Layout_;
    if (!Data_ || !Data_->HasShownMap() || ChartKind_ != 1 || !l.Valid)
        return;
    TViewerServices& v = ViewerServices();
    TChartMode* mode = ZoomAreaMode.Active ? &ZoomAreaMode
                       : SetCursorsMode.Active ? &SetCursorsMode
                       : SkipUseAreaMode.Active ? &SkipUseAreaMode
                                               : nullptr;
    const bool inPlot = InRect(l, x, y);
    const bool left = buttons & Qt::LeftButton;
    const double p = l.PixelsPerSample;
    const int half = RoundInt(p / 2);
    const int lastShown = std::max(0, ShownRecordCount_ - 1);
    // 1. The pointer of a mode.
    if (mode) {
        if (!inPlot)
            Image->unsetCursor();
        else
            Image->setCursor(v.ScreenCursor(mode == &SetCursorsMode ? 2 : mode == &SkipUseAreaMode ? 3 : 1));
    } else {
        // 2. Hints without a mode.
        if (inPlot && !InfoMarkerOn) {
            v.SetStatusHint(Language_ == 1 ? QStringLiteral("Left button: info marker")
                                           : QString::fromUtf8("Lewy klawisz: marker próbki pomiarowej"));
        } else if (ZoomBoxRect_.contains(x, y)) {
            QString z = QString::number(l.PixelsPerSample, 'g', 3);
            z.replace(QLatin1Char('.'), DecimalSeparator());
            v.SetStatusHint((Language_ == 1 ? QStringLiteral("Zoom: %1 [pixels per sample]")
                                            : QString::fromUtf8("Powiększenie: %1 [pikseli na próbkę]"))
                                .arg(z));
        } else {
            v.SetStatusHint(QString());
        }
        const bool zoomBox = ZoomBoxRect_.contains(x, y) && MainCommand("MenuZoom")->isEnabled() &&
                             MainCommand("MenuZoomSet")->isEnabled();
        const bool note = l.ShowNotes && y >= l.NoteTop && y < l.NoteBottom && NoteBoxAt(x) >= 0;
        if (note)
            v.SetStatusHint(Language_ == 1 ? QStringLiteral("Play") : QStringLiteral("Odtwarzaj"));
        if (zoomBox || note)
            Image->setCursor(Qt::PointingHandCursor);
        else if (Image->cursor().shape() != Qt::ArrowCursor)
            Image->unsetCursor();
    }
    // 3. A drag keeps to the plot across.
    if (mode && left && y >= l.PlotTop && y <= l.PlotBottom)
        x = std::clamp(x, l.PlotLeft, l.PlotRight);
    const bool inPlotNow = InRect(l, x, y);
    // 4. The time under the pointer.
    if (mode && !left) {
        if (inPlotNow) {
            const int i = std::clamp(SampleAtX(l, x), 0, lastShown);
            QString text = SampleText(i);
            if (mode == &SkipUseAreaMode)
                text = AreaOperationText(shift & Qt::ShiftModifier, shift & Qt::ControlModifier, Language_) + text;
            v.SetStatusHint(text);
        } else {
            v.SetStatusHint(QString());
        }
    }
    // 5.
    if (!inPlotNow || ParamBoxes.empty())
        return;
    if (mode && left) {
        const bool area = mode != &SetCursorsMode;
        const int first = l.FirstSample, last = l.FirstSample + std::max(0, l.VisibleCount - 1);
        const int w = std::clamp(SampleAtX(l, x), first, last);
        const int c = SampleCentreX(l, w);
        if (c > mode->AnchorX) {
            mode->SelLeft = mode->AnchorX - (area ? half : 0);
            mode->SelRight = l.PlotLeft + RoundInt((w + 1 - l.FirstSample) * p) + 1 - (area ? 0 : half);
        } else {
            mode->SelLeft = c - (area ? half : 0);
            mode->SelRight = mode->AnchorX + (area ? half + 1 : 0);
        }
        if (area) {
            mode->BandLeft = mode->SelLeft;
            mode->BandRight = mode->SelRight;
            Image->update();
        }
        int a = std::clamp(SampleAtX(l, mode->SelLeft + (area ? half : 0)), 0, lastShown);
        int b = std::clamp(SampleAtX(l, mode->SelRight - (area ? half : 0)), 0, lastShown);
        QString text = SampleText(a) + QString::fromUtf8("÷") + SampleText(b);
        if (mode == &SkipUseAreaMode)
            text = AreaOperationText(mode->ShiftDown, mode->CtrlDown, Language_) + text;
        v.SetStatusHint(text);
        if (mode == &SetCursorsMode) {
            if (CheckDataLocked(Data_)) {
                v.FocusTree();
                return;
            }
            const int f = CursorBar->FirstIndex();
            const int e = f + std::max(0, CursorBar->VisibleCount() - 1);
            a = std::clamp(a, f, e);
            b = std::clamp(b, f, e);
            if (a == b)
                b = -1;
            CursorBar->BeginUpdate();
            // The order keeps the bar's rule left < right from bending either thumb.
            const int right = CursorBar->RightIndex();
            if (right >= 0 && (b < 0 || a >= right)) {
                if (right != b)
                    CursorBar->SetRightIndex(b);
                if (CursorBar->LeftIndex() != a)
                    CursorBar->SetLeftIndex(a);
            } else {
                if (CursorBar->LeftIndex() != a)
                    CursorBar->SetLeftIndex(a);
                if (CursorBar->RightIndex() != b)
                    CursorBar->SetRightIndex(b);
            }
            CursorBar->EndUpdate();
        }
        return;
    }
    if (InfoMarkerOn) {
        auto keep = Image->OnMouseMove;
        Image->OnMouseMove = nullptr;
        ShowInfoMarker(x, y);
        Image->OnMouseMove = keep;
    }
}

// ---------------------------------------------------------------- the info marker

void TFrameChart::ShowInfoMarker(int x, int y)
{
    const TChartLayout& l = Layout_;
    const int i = std::clamp(SampleAtX(l, x), 0, std::max(0, ShownRecordCount_ - 1));
    const int cx = SampleCentreX(l, i);
    if (cx < l.PlotLeft || cx > l.PlotRight)
        return;
    const QFont bold = MarkerFont(true), normal = MarkerFont(false);
    const QFontMetrics fb(bold), fn(normal);
    const int h = fb.height();
    std::vector<size_t> checked;
    for (size_t k = 0; k < ParamBoxes.size(); ++k)
        if (ParamBoxes[k]->Checked())
            checked.push_back(k);
    const int r = ParamBoxes.empty() ? h : ParamBoxes.front()->height();
    const int n = int(checked.size());

    // 2. Header texts.
    const double t = Data_->StartTime() + double(Data_->StoredIndexOf(i)) * Data_->SamplePeriodMs() / MsPerDay;
    QString number = QString::number(Data_->StoredIndexOf(i) + 1) + QStringLiteral("/") +
                     QString::number(Data_->RecordCount()) + QStringLiteral(" ");
    const QString timePart = QStringLiteral(" ") + FormatTimeText(Data_->IntervalMs(), t) + QStringLiteral(" ");
    const QString datePart = Data_->HasNoStartDate() ? QString() : ToQDateTime(t).toString(DateFormat) + QStringLiteral(" ");
    const int m = fb.horizontalAdvance(timePart);
    const int widerW = std::max(fn.horizontalAdvance(datePart), fn.horizontalAdvance(number));
    const QString& wider = fn.horizontalAdvance(datePart) >= fn.horizontalAdvance(number) ? datePart : number;
    number.chop(1);
    const int d = fn.horizontalAdvance(datePart.isEmpty() ? QString() : datePart.left(datePart.size() - 1));
    const int wPrime = fn.horizontalAdvance(wider.left(std::max<qsizetype>(0, wider.size() - 1)));
    // The number ends under the end of the wider text, but never runs into its caption: the
    // caption's width depends on the screen font, and the box widens by what it lacks.
    const QString numberCaption = Language_ == 1 ? QStringLiteral(" Sample No:") : QStringLiteral(" Nr próbki:");
    const int numberEnd = std::max(m + wPrime, fn.horizontalAdvance(numberCaption + QStringLiteral(" ") + number));
    const int boxW = m + widerW + (numberEnd - (m + wPrime));

    // 4. The band of a band history.
    const int type = Data_->BlockType();
    int bands = 0, band = 0;
    const bool bandType = IsBandType(type);
    if (bandType) {
        bands = ChartBandCount(type);
        if (Data_->IsProcessed() && Data_->ShowSkipped() == 0) {
            bands -= Data_->UnusedBandCount();
            band = CBBand->currentIndex();
            if (band == CBBand->count() - 1)
                band = bands;
        } else {
            band = int(int8_t(Data_->ChartBand()));
            if (band < 0)
                band = bands;
        }
    }
    auto levelOf = [&](size_t k, bool* has) -> int {
        *has = false;
        if (k >= Series_.size())
            return LevelUnset;
        size_t at;
        if (bandType)
            at = size_t(bands + 1) * size_t(i) + size_t(band);
        else if (type == 0 || type == 3 || type == 5 || type == 8)
            at = size_t(i);
        else
            return LevelUnset;
        if (at >= Series_[k].size())
            return LevelUnset;
        *has = true;
        return Series_[k][at];
    };

    // 5. Range marks.
    const uint8_t* rec = ShownRecord(i);
    const bool over = rec && (rec[0] & 1);
    bool under = false;
    for (size_t k : checked) {
        bool has = false;
        const int v = levelOf(k, &has);
        const int code = ShownBlock_ && ShownBlockSize_ > hist::Params + int(k) ? ShownBlock_[hist::Params + k] : 0;
        if (has && code > 0 && LevelRangeState(int16_t(v), *Data_, code - 1) == -1)
            under = true;
    }
    const QColor ground(0xFF, 0xFF, 0xE0);
    const int ah = std::max(4, fb.ascent() - (fb.height() - fb.ascent() - fb.descent()));
    auto arrow = [&](bool up) {
        QImage img(7, ah, QImage::Format_RGB32);
        img.fill(ground);
        QPainter pa(&img);
        const QColor colour = up ? QColor(255, 0, 0) : QColor(170, 0, 0);
        pa.setPen(colour);
        pa.setBrush(colour);
        QPolygon poly;
        if (up)
            poly << QPoint(2, ah - 1) << QPoint(2, 3) << QPoint(0, 3) << QPoint(3, 0) << QPoint(6, 3) << QPoint(4, 3)
                 << QPoint(4, ah - 1);
        else
            poly << QPoint(3, ah - 1) << QPoint(0, ah - 4) << QPoint(2, ah - 4) << QPoint(2, 0) << QPoint(4, 0)
                 << QPoint(4, ah - 4) << QPoint(6, ah - 4);
        pa.drawPolygon(poly);
        return img;
    };
    const QImage upArrow = over ? arrow(true) : QImage();
    const QImage downArrow = under ? arrow(false) : QImage();
    int x0 = 0;
    std::vector<QString> levels(checked.size());
    for (size_t j = 0; j < checked.size(); ++j) {
        bool has = false;
        const int v = levelOf(checked[j], &has);
        if (has)
            levels[j] = FormatLevel(v / 10.0) + QStringLiteral("dB");
        x0 = std::max(x0, fn.horizontalAdvance(levels[j]));
    }

    // 3. The box.
    const int boxH = 2 * h + r * n + 3;
    QImage box(std::max(1, boxW), boxH, QImage::Format_RGB32);
    box.fill(ground);
    {
        QPainter pb(&box);
        auto textOut = [&pb](int tx, int ty, const QString& s) { pb.drawText(tx, ty + pb.fontMetrics().ascent(), s); };
        pb.setPen(Qt::black);
        pb.setFont(normal);
        textOut(0, 0, numberCaption);
        textOut(numberEnd - fn.horizontalAdvance(number), 0, number);
        pb.setFont(bold);
        textOut(0, h, timePart);
        pb.setFont(normal);
        textOut(m, h, datePart);
        const bool used = IsChartRecordUsed(i);
        QFont small(QStringLiteral("Small Fonts"), 7);
        const int raise = SubscriptRaise_;
        for (size_t j = 0; j < checked.size(); ++j) {
            const size_t k = checked[j];
            const int yy = 2 * h + r * int(j) + 3;
            pb.setFont(bold);
            pb.setPen(ParamColor(int(k)));
            const QString caption = QStringLiteral(" ") + ParamBoxes[k]->Caption();
            textOut(0, yy, caption);
            const int cw = pb.fontMetrics().horizontalAdvance(caption);
            pb.setFont(small);
            textOut(cw, yy + raise, ParamBoxes[k]->IndexCaption());
            if (levels[j].isEmpty())
                continue;
            pb.setFont(normal);
            pb.setPen(used ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
            textOut(m + d - fn.horizontalAdvance(levels[j]), yy, levels[j]);
            bool has = false;
            const int v = levelOf(k, &has);
            const int code = ShownBlock_ && ShownBlockSize_ > hist::Params + int(k) ? ShownBlock_[hist::Params + k] : 0;
            const bool kUnder = has && code > 0 && LevelRangeState(int16_t(v), *Data_, code - 1) == -1;
            const QImage& mark = kUnder ? downArrow : upArrow;
            if ((kUnder || over) && !mark.isNull())
                pb.drawImage(m + d - x0 - mark.width() - 1, yy + (fb.height() - fb.ascent() - fb.descent()), mark);
        }
        pb.setPen(Qt::black);
        pb.setBrush(Qt::NoBrush);
        pb.drawRect(0, 0, box.width() - 1, box.height() - 1);
        pb.drawLine(0, 2 * h + 1, box.width() - 1, 2 * h + 1);
    }
    // 8. Placement.
    const QSize cursorSize(16, 16);
    int bx = x + cursorSize.width() / 2, by = y + cursorSize.height() / 2;
    const int iw = Image->Picture.width(), ih = Image->Picture.height();
    if (bx + box.width() > iw)
        bx = iw - box.width();
    if (by + box.height() > ih)
        by = ih - box.height();
    InfoBox.X = bx;
    InfoBox.Y = by;
    InfoBox.Picture = std::make_unique<QImage>(box);
    InfoLine.X = cx;
    InfoLine.Y = l.PlotTop;
    InfoLine.Picture = std::make_unique<QImage>(1, l.PlotBottom - l.PlotTop + 1, QImage::Format_RGB32);
    InfoLine.Picture->fill(Qt::black);
    ShowOverlay(InfoLine);
    ShowOverlay(InfoBox);
    // 9. The table follows.
    TableFollows(Data_->StoredIndexOf(i));
}

// ---------------------------------------------------------------- release

void TFrameChart::ImageMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    TChartMode* mode = ZoomAreaMode.Active ? &ZoomAreaMode
                       : SetCursorsMode.Active ? &SetCursorsMode
                       : SkipUseAreaMode.Active ? &SkipUseAreaMode
                                               : nullptr;
    if (!Data_ || !mode)
        return;
    if (mode == &SkipUseAreaMode && !Data_->IsProcessed()) {
        CancelMode(*mode);
        return;
    }
    const TChartLayout& l = Layout_;
    const int half = RoundInt(l.PixelsPerSample / 2);
    const int lastShown = std::max(0, ShownRecordCount_ - 1);
    const double oldZoom = Data_->ZoomPxPerSample();
    bool zoomed = false;
    int a = 0;
    if (mode->SelLeft < mode->SelRight) {
        a = std::clamp(SampleAtX(l, mode->SelLeft + half), 0, lastShown);
        const int b = std::clamp(SampleAtX(l, mode->SelRight - half), 0, lastShown);
        if (a <= b) {
            if (mode == &ZoomAreaMode) {
                Data_->SetZoomPxPerSample(double(l.PlotRight - l.PlotLeft + 1) / (b - a + 1));
                zoomed = true;
            } else if (mode == &SkipUseAreaMode) {
                const bool shift = mode->ShiftDown, ctrl = mode->CtrlDown;
                CancelMode(*mode);
                if (shift && ctrl)
                    return;
                if (a < 0 || b >= Data_->RecordCount())
                    return;
                bool changed = false;
                const int32_t from = Data_->StoredIndexOf(a), to = Data_->StoredIndexOf(b);
                for (int32_t r = from; r <= to; ++r) {
                    const bool used = ctrl ? true : shift ? !Data_->IsRecordUsed(r) : false;
                    changed = Data_->SetRecordUsed(r, used) || changed;
                }
                if (changed)
                    UseChangeRefresh();
                return;
            }
        }
    }
    CancelMode(*mode);
    if (zoomed && Data_->ZoomPxPerSample() != oldZoom) {
        Data_->SetFirstShownSample(Data_->StoredIndexOf(a));
        ComputeLayout();
        RedrawChart();
    }
}

void TFrameChart::ImageDblClick()
{
    if (ChartKind_ == 3 && BandClickArmed)
        SGBandKeyDown(Qt::Key_Space);
}

// ---------------------------------------------------------------- skipping and using

void TFrameChart::UseChangeRefresh()
{
    TViewerServices& v = ViewerServices();
    v.SetObjectModified(Node_, true);
    v.RefreshHeaderView();
    v.TableRefresh = 1;
    v.StatsRefresh = 1;
    SetupForSelection();
}

void TFrameChart::PrepareUseMenu(int x, int bandColumn)
{
    if (!Data_)
        return;
    TViewerServices& v = ViewerServices();
    auto item = [this](const char* n) { return MenuItem(QString::fromLatin1(n)); };
    const bool timeKind = ChartKind_ == 1 || ChartKind_ == 2;
    const bool processed = Data_->IsProcessed();
    const int type = Data_->BlockType();
    // 1. The sample under the press.
    int32_t s = -1;
    if (timeKind && Data_->IsHistory() && Data_->HasShownMap()) {
        const int shown = SampleAtX(Layout_, x);
        if (shown >= 0 && shown < ShownRecordCount_) {
            s = Data_->StoredIndexOf(shown);
            const double t = Data_->StartTime() + double(s) * Data_->IntervalMs() / MsPerDay;
            QString when = QStringLiteral("'") + FormatTimeText(Data_->IntervalMs(), t);
            if (!Data_->HasNoStartDate())
                when += QStringLiteral(" ") + ToQDateTime(t).toString(DateFormat);
            when += QStringLiteral("'");
            item("MCutCurSample")->setText(Tr("Pomiń próbkę ", "Skip sample ") + when);
            item("MUseCurSample")->setText(Tr("Użyj próbki ", "Use sample ") + when);
        }
    }
    // 2. The band of the selected column.
    const int last = (type == 1 || type == 6) ? 8 : 28;
    int b = -1;
    if (ChartKind_ == 3 && IsBandType(type))
        b = BandOfGridCol();
    // 3.
    const bool samples = processed && s >= 0;
    const bool bands = processed && bandColumn >= 0 && b >= 0 && b <= last;
    // 4. Enabled states.
    for (const char* n : {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal", "MenuSampleCutOverVal",
                          "MenuSampleUseAll", "MenuUseAllBand"}) {
        QAction* mine = item(n);
        QAction* main = MainCommand(n);
        mine->setVisible(main->isVisible());
        mine->setEnabled(main->isVisible() && main->isEnabled());
    }
    for (const char* n : {"MenuSampleCutMark", "MenuSampleUseMark"}) {
        item(n)->setVisible(timeKind);
        item(n)->setEnabled(processed && CursorsValid());
        MainCommand(n)->setVisible(item(n)->isVisible());
        MainCommand(n)->setEnabled(item(n)->isEnabled());
    }
    const int fixedCols = 1;
    const int col = SGBand->currentColumn();
    item("MCutCurSample")->setEnabled(samples && Data_->IsRecordUsed(s) &&
                                      Data_->SkippedRecordCount() + 1 < Data_->RecordCount());
    item("MCutSampleUp")->setEnabled(samples);
    item("MUseSampleUp")->setEnabled(samples);
    item("MCutSampleDown")->setEnabled(samples && s < Data_->RecordCount() - 1);
    item("MUseSampleDown")->setEnabled(samples && s < Data_->RecordCount() - 1);
    item("MUseCurSample")->setEnabled(samples && !Data_->IsRecordUsed(s));
    item("MCutCurBand")->setEnabled(bands && Data_->BandUsed(b) && Data_->UnusedBandCount() < last);
    item("MCutBandDown")->setEnabled(bands && b > 0 && col > fixedCols);
    item("MUseBandDown")->setEnabled(bands && b > 0 && col > fixedCols);
    item("MCutBandUp")->setEnabled(bands && b < last && col < SGBand->columnCount() - fixedCols - 1);
    item("MUseBandUp")->setEnabled(bands && b < last && col < SGBand->columnCount() - fixedCols - 1);
    item("MUseCurBand")->setEnabled(bands && !Data_->BandUsed(b));
    // 5. Visibility.
    for (const char* n : {"MCutCurSample", "MCutSampleUp", "MCutSampleDown", "MUseCurSample", "MUseSampleUp",
                          "MUseSampleDown"}) {
        item(n)->setVisible(s >= 0);
        item(n)->setData(s);
    }
    for (const char* n : {"MCutCurBand", "MCutBandDown", "MCutBandUp", "MUseCurBand", "MUseBandDown", "MUseBandUp"}) {
        item(n)->setVisible(ChartKind_ == 3);
        item(n)->setData(bands ? b : -1);
    }
    item("MenuUseAllBand")->setVisible(IsBandType(type) && item("MenuUseAllBand")->isVisible());
    (void)v;
}

void TFrameChart::PMenuUseClick(QAction* action)
{
    if (!action || !Data_)
        return;
    TViewerServices& v = ViewerServices();
    const QString name = action->objectName();
    static const char* const rules[] = {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal",
                                        "MenuSampleCutOverVal", "MenuSampleCutMark", "MenuSampleCutOutMark",
                                        "MenuSampleUseMark", "MenuSampleUseOutMark", "MenuSampleUseAll",
                                        "MenuUseAllBand"};
    for (const char* r : rules)
        if (name == QLatin1String(r)) {
            v.MenuSampleCutShowClick(name);
            return;
        }
    if (name == QLatin1String("MenuSetCutUse")) {
        v.BtnSetCutClick();
        return;
    }
    if (name == QLatin1String("MenuInfoMark")) {
        v.MenuInfoMarkClick();
        return;
    }
    if (name == QLatin1String("MenuSetShowRange")) {
        v.MenuSetShowRangeClick();
        return;
    }
    if (name == QLatin1String("MChartToClp")) {
        CopyChartToClp();
        return;
    }
    struct Range {
        const char* name;
        bool bands;
        int kind;   // 0 the item's own, 1 those before, 2 those after
        bool used;
    };
    static const Range ranges[] = {
        {"MCutCurSample", false, 0, false}, {"MCutSampleUp", false, 1, false}, {"MCutSampleDown", false, 2, false},
        {"MUseCurSample", false, 0, true},  {"MUseSampleUp", false, 1, true},  {"MUseSampleDown", false, 2, true},
        {"MCutCurBand", true, 0, false},    {"MCutBandDown", true, 1, false},  {"MCutBandUp", true, 2, false},
        {"MUseCurBand", true, 0, true},     {"MUseBandDown", true, 1, true},   {"MUseBandUp", true, 2, true},
    };
    const Range* range = nullptr;
    for (const Range& r : ranges)
        if (name == QLatin1String(r.name))
            range = &r;
    if (!range || CheckDataLocked(Data_))
        return;
    const int value = action->data().isValid() ? action->data().toInt() : -1;
    const int type = Data_->BlockType();
    const int bandCount = (type == 1 || type == 6) ? 9 : (type == 2 || type == 7) ? 29 : 0;
    const int count = range->bands ? bandCount : Data_->RecordCount();
    if (value < 0 || value >= count)
        return;
    const int last = range->bands ? bandCount - 1 : Data_->RecordCount() - 1;
    int from = value, to = value;
    if (range->kind == 1) {
        from = 0;
        to = value - 1;
    } else if (range->kind == 2) {
        from = value + 1;
        to = last;
    }
    bool changed = false;
    for (int k = from; k <= to; ++k)
        changed = (range->bands ? Data_->SetBandUsed(k, range->used) : Data_->SetRecordUsed(k, range->used)) || changed;
    if (changed)
        UseChangeRefresh();
}

// ---------------------------------------------------------------- the clipboard

void TFrameChart::CopyChartToClp()
{
    if (!Data_)
        return;
    const int height = RoundInt(579 * 0.75);
    QImage probe(579, height, QImage::Format_RGB32);
    const int dpi = ScreenDpi();
    const double dpm = dpi / 0.0254;
    probe.setDotsPerMeterX(RoundInt(dpm));
    probe.setDotsPerMeterY(RoundInt(dpm));
    TChartLayout l;
    {
        QPainter p(&probe);
        CalcLayout(&p, probe.width(), height, dpi, 0, 0, l);
    }
    const int width = l.FullWidth > 0 ? l.FullWidth : probe.width();
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(RoundInt(dpm));
    image.setDotsPerMeterY(RoundInt(dpm));
    image.fill(Qt::white);
    {
        QPainter p(&image);
        PaintChart(&p, width, height, dpi, 0, 0);
    }
    QGuiApplication::clipboard()->setImage(image);
}

// ---------------------------------------------------------------- sound events

void TFrameChart::PlaySoundEvent(int eventIndex, bool closeAtEnd)
{
    if (!Data_ || !Data_->HasSoundEvents() || eventIndex < 0 || eventIndex >= int(Data_->SoundEvents().size()))
        return;
    const size_t fileIndex = Data_->SoundEvents()[size_t(eventIndex)].fileIndex;
    if (fileIndex >= Data_->SoundFiles().size())
        return;
    TViewerServices& v = ViewerServices();
    TPlayRequest request;
    if (!v.BuildPlayList(Data_, Node_, request.Segments, eventIndex))
        return;
    // The event as the play list left it (made to count from the sound data).
    const TWaveData ev = Data_->SoundEvents()[size_t(eventIndex)];
    const int64_t rate = Data_->SoundFiles()[fileIndex].byteRate;
    if (rate <= 0)
        return;
    request.FileName = SoundFilePath(*Data_, int(fileIndex), v.GetObjectFileName(Node_));
    request.Start = ev.fileStart;
    request.Length = ev.length;
    request.Flags = ev.flags;
    request.CloseAtEnd = closeAtEnd;
    request.Language = Language_;
    int64_t spanStart = ev.start, spanLength = ev.length * 1000 / rate;
    if (!request.Segments.empty()) {
        int64_t bytes = 0;
        for (const TPlaySegment& s : request.Segments)
            bytes += s.End - s.Start;
        spanStart = ev.start + (request.Segments.front().Start - ev.fileStart) * 1000 / rate;
        spanLength = bytes * 1000 / rate;
    }
    ShowSoundEvent(this, true, spanStart, spanLength);
    v.RunPlayer(this, request, [this](int64_t ms) { PlayPositionChanged(ms); });
    ShowSoundEvent(this, false, spanStart, spanLength);
}

void TFrameChart::PlayPositionChanged(int64_t positionMs) { ShowPlayPosition(true, positionMs); }

} // namespace ziruvav
