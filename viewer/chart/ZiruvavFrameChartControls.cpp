// Handlers of the chart's controls (parameter and band choice, chart kind, scroll bar,
// cursor bar, parameter boxes, exposure time, show-skipped box), the mouse modes, the
// chart-only view and the picture's mouse.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "DualTrackBar.h"
#include "QUBTimeEdit.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"

namespace ziruvav {

// ---------------------------------------------------------------- parameter and band

void TFrameChart::CBParamBandChange(QObject* sender)
{
    if (destroying_ || !Data_)
        return;
    const int bandItem = CBBand->currentIndex();
    const int paramItem = CBParam->currentIndex();
    const bool bandNew = bandItem >= 0 && bandItem != BandItem_;
    const bool paramNew = paramItem >= 0 && paramItem != Data_->ChartParameter();
    if (sender && !bandNew && !paramNew)
        return;
    const bool redraw = !sender || (!PanelBand->isHidden() && bandNew) || (!PanelParam->isHidden() && paramNew);
    if (sender == CBBand || !sender)
        Data_->SetChartBand(uint8_t(int8_t(DataBandOfItem())));
    if (redraw)
        RedrawChart();
    if (sender == CBParam || !sender) {
        if (paramItem >= 0 && paramItem != Data_->ChartParameter())
            Data_->SetChartParameter(uint8_t(paramItem));
        if (paramItem >= 0 && paramItem < int(ParamRadios.size()) && !ParamRadios[size_t(paramItem)]->Checked()) {
            auto keep = ParamRadios[size_t(paramItem)]->OnClick;
            ParamRadios[size_t(paramItem)]->OnClick = nullptr;
            ParamRadios[size_t(paramItem)]->SetChecked(true);
            ParamRadios[size_t(paramItem)]->OnClick = keep;
        }
        if (paramItem >= 0 && paramItem + 1 < SGBand->rowCount()) {
            const QSignalBlocker b(SGBand);
            SGBand->setCurrentCell(paramItem + 1, std::max(1, SGBand->currentColumn()));
        }
    }
    if (sender == CBBand || !sender) {
        UpdateReadouts();
        BandItem_ = CBBand->currentIndex();
        ShownBand_ = int(int8_t(Data_->ChartBand()));
    }
    const QPoint at = Image->mapFromGlobal(QCursor::pos());
    ImageMouseMove(Qt::NoModifier, at.x(), at.y());
    if (sender)
        RefreshStatsByte();
}

void TFrameChart::RefreshStatsByte() { ViewerServices().StatsRefresh |= 2; }

void TFrameChart::RBChartTypeClick() { ShowParamControls(); }

void TFrameChart::ScrollBarChartChange()
{
    if (!Data_)
        return;
    if (ChartKind_ == 1 || ChartKind_ == 2) {
        const int pos = ScrollBarChart->value();
        Layout_.FirstSample = pos;
        Data_->SetFirstShownSample(Data_->StoredIndexOf(pos));
        auto keepL = CursorBar->OnLeftChange;
        auto keepR = CursorBar->OnRightChange;
        CursorBar->OnLeftChange = nullptr;
        CursorBar->OnRightChange = nullptr;
        CursorBar->SetFirstIndex(pos);
        CursorBar->OnLeftChange = keepL;
        CursorBar->OnRightChange = keepR;
        UpdateZoomMarkButton();
    }
    const uint8_t keep = Updating_;
    Updating_ = 1;
    RedrawChart();
    Updating_ = keep;
}

void TFrameChart::PanelChartResize()
{
    if (!Data_ || destroying_ || settingUp_)
        return;
    if (Image->width() != PaintedWidth_ || Image->height() != PaintedHeight_) {
        PanelChart->OnRealign = nullptr;
        ComputeLayout();
        RedrawChart();
        PanelChart->OnRealign = [this] { PanelChartResize(); };
    }
}

void TFrameChart::ChBShowCutClick()
{
    ViewerServices().MenuShowCutClick();
    if (Data_ && ChBShowCut->isChecked() != (Data_->ShowSkipped() != 0)) {
        const QSignalBlocker b(ChBShowCut);
        ChBShowCut->setChecked(Data_->ShowSkipped() != 0);
    }
}

// ---------------------------------------------------------------- cursor bar

void TFrameChart::CursorBarAllowChange(bool& allow)
{
    allow = !Data_ || !Data_->Locked();
    if (!allow)
        ViewerServices().PostDataLockMessage(Data_);
}

namespace {

void TableFollows(TData& unit, int32_t stored)
{
    // The table moves first: it does nothing when the unit already holds the sample.
    TViewerServices& v = ViewerServices();
    if (v.TableRefresh == 0)
        v.TableGoToSample(stored);
    unit.SetTableRecord(uint32_t(std::max(0, stored)));
}

} // namespace

void TFrameChart::CursorBarLeftChange()
{
    if (!Data_)
        return;
    const int32_t c = Data_->StoredIndexOf(CursorBar->LeftIndex());
    if (c == Data_->CursorA())
        return;
    std::lock_guard<std::recursive_mutex> lock(CursorLock);
    Data_->SetCursorA(c);
    UpdateZoomMarkButton();
    UpdateCursorCommands();
    UpdateCursorEdit(0);
    DrawCursorLine(0);
    UpdateReadouts();
    if (Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
    if (Data_->CursorA() >= 0)
        TableFollows(*Data_, Data_->CursorA());
    else if (Data_->CursorB() >= 0)
        TableFollows(*Data_, Data_->CursorB());
}

void TFrameChart::CursorBarRightChange()
{
    if (!Data_)
        return;
    const int32_t c = Data_->StoredIndexOf(CursorBar->RightIndex());
    if (c == Data_->CursorB())
        return;
    std::lock_guard<std::recursive_mutex> lock(CursorLock);
    Data_->SetCursorB(c);
    UpdateZoomMarkButton();
    UpdateCursorCommands();
    UpdateCursorEdit(1);
    DrawCursorLine(1);
    UpdateReadouts();
    if (Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
    const bool a = Data_->CursorA() >= 0, b = Data_->CursorB() >= 0;
    if (a != b)
        TableFollows(*Data_, a ? Data_->CursorA() : Data_->CursorB());
}

// ---------------------------------------------------------------- parameters and exposure

void TFrameChart::ParamBoxClick(int index)
{
    if (!Data_ || index < 0 || index >= int(ParamBoxes.size()))
        return;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    const bool shift = m & Qt::ShiftModifier, ctrl = m & Qt::ControlModifier;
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
            const QSignalBlocker b(CBParam);
            CBParam->setCurrentIndex(index);
        }
        CBParamBandChange(CBParam);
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
    TQUBDurationEdit* e = ExposureTimeEditHMS ? ExposureTimeEditHMS : ExposureTimeEdit;
    if (!e)
        return;
    const bool changed = e->Value != Data_->ExposureTime();
    Data_->SetExposureTime(e->Value);
    if (!UpdateExposureReadouts())
        ResetReadouts(true);
    if (changed && Data_->IsProcessed())
        ViewerServices().SetObjectModified(Node_, true);
}

// ---------------------------------------------------------------- the picture's mouse

void TFrameChart::ImageMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    BandClickArmed = false;
    PanelImage->setFocus();
}

void TFrameChart::ImageMouseMove(Qt::KeyboardModifiers, int, int) {}

void TFrameChart::ImageMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void TFrameChart::ImageDblClick() {}

// ---------------------------------------------------------------- mouse modes

bool TFrameChart::MouseInPlot() const
{
    const QPoint p = Image->mapFromGlobal(QCursor::pos());
    const TChartLayout& l = Layout_;
    return l.Valid && p.x() >= l.PlotLeft && p.x() <= l.PlotRight && p.y() >= l.PlotTop && p.y() <= l.PlotBottom;
}

void TFrameChart::CancelMode(TChartMode& mode)
{
    if (!mode.Active)
        return;
    if ((&mode == &ZoomAreaMode || &mode == &SkipUseAreaMode) && mode.BandLeft != mode.BandRight) {
        const int a = std::min(mode.BandLeft, mode.BandRight), b = std::max(mode.BandLeft, mode.BandRight);
        WithPicturePainter([&](QPainter& p) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(QRect(a, Layout_.PlotTop, b - a, Layout_.PlotBottom - Layout_.PlotTop), Qt::black);
        });
    }
    mode = TChartMode();
    Image->unsetCursor();
    QCursor::setPos(QCursor::pos());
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
    if (PanelBottom->isHidden() == chartOnly)
        return;
    const TChartLayout old = Layout_;
    PanelChart->OnRealign = nullptr;
    BevelBottom->setVisible(!chartOnly);
    Splitter->setVisible(!chartOnly);
    PanelBottom->setVisible(!chartOnly);
    if (QAction* a = MainCommand("MenuChartChartOnly")) {
        a->setCheckable(true);
        a->setChecked(chartOnly);
    }
    PanelChart->OnRealign = [this] { PanelChartResize(); };
    ArrangeBottomPanel();
    if (Data_ && Data_->IsHistory()) {
        UpdateCursorEdit(0);
        UpdateCursorEdit(1);
    }
    if (old.Valid && Data_ && old.PlotWidth > 0) {
        Data_->SetZoomPxPerSample(double(Layout_.PlotWidth) / old.PlotWidth * old.PixelsPerSample);
        ComputeLayout();
    }
    if (repaint)
        RedrawChart();
}

} // namespace ziruvav
