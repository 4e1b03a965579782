// The chart's set-up for the selected unit, the chart kind with the arrangement of the
// bottom panel, the band index mapping and the state of the chart's commands.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "DualTrackBar.h"
#include "QUBDateTimeEdit.h"
#include "QUBTimeEdit.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

namespace {

QFont BoldChartFont()
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    return f;
}

int TextW(const QFont& f, const QString& s) { return QFontMetrics(f).horizontalAdvance(s); }

} // namespace

// ---------------------------------------------------------------- the chart test

bool TFrameChart::IsChartable(TTreeNode* node, TData* unit) const
{
    if (!unit || !node)
        return false;
    TViewerServices& v = ViewerServices();
    // Units sit at level 3 of the tree. The node must also carry this very unit, so a node and a
    // unit from different selections do not pass.
    if (v.GetNodeLevel(node) != 3 || v.NodeData(node) != unit)
        return false;
    // Data without a time history can be charted only as a spectrum, which needs a band type.
    return unit->IsHistory() || IsBandType(unit->BlockType());
}

void TFrameChart::UpdateShowingLabel()
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    TData* unit = v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    CanPresentSelection(LabelShowing, node != nullptr, unit != nullptr, IsChartable(node, unit));
    // isHidden asks for the label's own state, so the test also holds while the whole chart is out
    // of view. The panel is only hidden here; showing it again is left to SetupForSelection.
    if (!LabelShowing->isHidden())
        PanelClient->hide();
}

void TFrameChart::FreeSeries() { Series_.clear(); }

// Keeps the pointer and sizes of the unit's view block without copying the records. The pointer
// goes stale when the unit builds its view anew, which is what SyncRecordSource looks for. Data_
// must be set.
void TFrameChart::TakeRecordSource()
{
    const TViewBlock view = Data_->ViewBlock();
    ShownBlock_ = view.data;
    ShownBlockSize_ = view.size;
    ShownRecordCount_ = Data_->IsHistory() ? view.recordCount : 1;
}

// A history is read through the Shown fields, so TakeRecordSource has to run first. A spectrum is
// read straight from the unit's own block as a single record.
void TFrameChart::BuildSeries()
{
    FreeSeries();
    TSeriesSource src;
    src.History = Data_->IsHistory();
    src.Block = src.History ? ShownBlock_ : Data_->BlockData();
    src.Size = src.History ? ShownBlockSize_ : Data_->BlockSize();
    src.BlockType = Data_->BlockType();
    src.RecordCount = src.History ? ShownRecordCount_ : 1;
    src.ParameterCount = src.History ? Data_->ParameterCount() : SpectrumSeriesCount(src.BlockType);
    src.BandUse = Data_->BandUse();
    src.ShowSkipped = Data_->ShowSkipped() != 0;
    Series_ = BuildChartSeries(src);
}

// Brings the series in line with the unit's present view block. True means they still describe the
// same records, if need be after moving their base; false means they were built again. During a
// set-up nothing is done, as SetupForSelection takes the source and builds the series itself.
bool TFrameChart::SyncRecordSource()
{
    if (!Data_ || !Data_->IsHistory() || settingUp_)
        return true;
    const TViewBlock view = Data_->ViewBlock();
    if (view.data == ShownBlock_ && view.size == ShownBlockSize_ && view.recordCount == ShownRecordCount_)
        return true;
    if (view.data && view.size == ShownBlockSize_ && view.recordCount == ShownRecordCount_) {
        // The same records copied anew (another view built the compacted copy again).
        ShownBlock_ = view.data;
        // The series refer to records behind the header of the old copy, so each one is moved to
        // the same place in the new copy. This is enough because size and record count are
        // unchanged.
        for (TSingleData& s : Series_)
            s.Rebase(ShownBlock_ + hist::HeaderSize);
        return true;
    }
    // Other records: the chart data follow them.
    TakeRecordSource();
    // BuildSeries reads the fields TakeRecordSource has just stored, so the two cannot change
    // places.
    BuildSeries();
    return false;
}

// Deletes the controls BuildParamControls makes for one unit. LabelTe outlives them and is merely
// hidden, since the next unit moves and uses it again.
void TFrameChart::ClearParamControls()
{
    for (auto* b : ParamBoxes)
        delete b;
    for (auto* r : ParamRadios)
        delete r;
    for (auto* l : ReadoutLabels)
        delete l;
    ParamBoxes.clear();
    ParamRadios.clear();
    ReadoutLabels.clear();
    delete ExposureTimeEdit;
    // The pointers are set to null because the layout code tests them to learn which of the two
    // time edits exists.
    ExposureTimeEdit = nullptr;
    delete ExposureTimeEditHMS;
    ExposureTimeEditHMS = nullptr;
    if (LabelTe)
        LabelTe->hide();
}

// ---------------------------------------------------------------- set-up

void TFrameChart::SetupForSelection()
{
    if (destroying_)
        return;
    TViewerServices& v = ViewerServices();

    // A. Only the statistics view changed the parameter or the band of this unit.
    if (Data_ && Data_ == LastData_ && v.ChartRefresh == 2) {
        // The band is stored as an unsigned byte and compared as a signed one, so 255 reads as -1,
        // the total.
        if (CBParam->currentIndex() != Data_->ChartParameter() ||
            ShownBand_ != int(int8_t(Data_->ChartBand()))) {
            {
                // With both boxes silent the change is handled once, by the direct call below,
                // after parameter and band have both been set.
                const QSignalBlocker b1(CBParam), b2(CBBand);
                const int n = CBParam->count();
                // A stored parameter beyond the list falls back to the first item, and an empty
                // list to no item.
                CBParam->setCurrentIndex(Data_->ChartParameter() < n ? Data_->ChartParameter() : (n ? 0 : -1));
                ShownBand_ = int(int8_t(Data_->ChartBand()));
                CBBand->setCurrentIndex(BandItemOfData());
            }
            CBParamBandChange(nullptr);
        }
        // Nothing else needs doing even when parameter and band already agree, so the controls and
        // the series stay as they are.
        return;
    }

    // B. A full set-up. Until the kind is applied, resizes of the panels lay out nothing.
    struct SettingUp {
        // The destructor clears the flag on the early return for an unchartable selection too. If
        // it stayed set, SyncRecordSource would go on doing nothing.
        bool& flag;
        explicit SettingUp(bool& f) : flag(f) { flag = true; }
        ~SettingUp() { flag = false; }
    } settingUp(settingUp_);
    Node_ = v.SelectedNode();
    Data_ = v.GetNodeLevel(Node_) == 3 ? v.NodeData(Node_) : nullptr;
    const bool chartable = IsChartable(Node_, Data_);
    CanPresentSelection(LabelShowing, Node_ != nullptr, Data_ != nullptr, chartable);
    if (!chartable)
        Data_ = nullptr;
    const bool compact = Data_ && Data_->IsProcessed() && Data_->ShowSkipped() == 0;
    if (Data_ && Data_->IsHistory()) {
        // The map of shown records must exist before the view block is taken and before the
        // cursors are looked up in it. A unit that ends up without a map is treated as one that
        // cannot be presented.
        if (compact)
            Data_->BuildUsedRecords();
        else
            Data_->BuildAllRecordsMap();
        if (!Data_->HasShownMap()) {
            Data_ = nullptr;
            CanPresentSelection(LabelShowing, Node_ != nullptr, true, false);
        }
    }
    EditdB->clear();
    PanelClient->setVisible(Data_ != nullptr);
    if (!Data_) {
        // All that refers to the previous unit is dropped, including the pointer into its block
        // and the series built on it. With LastData_ null, selecting that same unit again counts
        // as a new unit and builds its controls afresh.
        ChartKind_ = 0;
        LastData_ = nullptr;
        ShownBlock_ = nullptr;
        ShownBlockSize_ = 0;
        ShownRecordCount_ = 0;
        FreeSeries();
        v.UpdatePrintCommands(ShownTab(), Node_);
        v.UpdateZoomCommands(ShownTab(), Node_);
        return;
    }

    // 5. The show-skipped box and the chart kinds available.
    {
        const QSignalBlocker b(ChBShowCut);
        ChBShowCut->setChecked(Data_->ShowSkipped() != 0);
    }
    if (QAction* a = MainCommand("MenuShowCut")) {
        const QSignalBlocker b(a);
        a->setCheckable(true);
        a->setChecked(Data_->ShowSkipped() != 0);
    }
    v.UpdateChartCommands(Data_);
    // The radio buttons copy the state of the menu commands, so UpdateChartCommands has to come
    // first.
    RB2D->setEnabled(MainCommand("MenuChart2D")->isEnabled());
    RB3D->setEnabled(MainCommand("MenuChart3D")->isEnabled());
    RBBand->setEnabled(MainCommand("MenuChartBand")->isEnabled());

    // 6. Another unit: its own controls from scratch.
    const bool newUnit = Data_ != LastData_;
    // When the same unit is set up again, for example with other records shown, its controls,
    // layout and remembered positions are kept.
    if (newUnit) {
        BandItem_ = -1;
        ShownBand_ = int(int8_t(Data_->ChartBand()));
        LeqParam_ = -1;
        Layout_ = TChartLayout();
        PlayPositionMs_ = -1;
        MenuLineX_ = -1;
        ShownEvent_ = 0;
        EventStartMs_ = EventLengthMs_ = 0;
        EventLeftX_ = EventRightX_ = EventFirstSample_ = EventLastSample_ = 0;
        ClearParamControls();
        LeqBetweenCursors_ = -3276.8;
        // CBParam still lists the previous unit's parameters at this point. That does no harm,
        // because a dose of 0 hides the picture before any label is looked up.
        FormatDose(DoseUnitStepTp_, 0);
        FormatDose(DoseUnitStepTe_, 0);
    }

    // 7. The records the chart reads.
    TakeRecordSource();

    // 8. The parameters.
    const int type = Data_->BlockType();
    {
        const QSignalBlocker b(CBParam);
        CBParam->clear();
        if (!Data_->IsHistory()) {
            // A spectrum offers a fixed number of parameters: two for type 2, three for types 1, 6
            // and 7, none otherwise. Their codes run from 1, while a history lists its codes in
            // the block header.
            const int n = type == 2 ? 2 : (type == 1 || type == 6 || type == 7) ? 3 : 0;
            for (int code = 1; code <= n; ++code)
                CBParam->addItem(QStringLiteral("L") + Data_->ParameterName(code));
        } else if (type <= MaxBlockType && type != 4 && ShownBlockSize_ >= hist::HeaderSize) {
            const int n = Data_->ParameterCount();
            for (int i = 0; i < n; ++i)
                CBParam->addItem(QStringLiteral("L") + Data_->ParameterName(ShownBlock_[hist::Params + i]));
            // The first equivalent level found decides whether exposure rows are built. Band types
            // are left out, so LeqParam_ stays -1 for them.
            if (type == 0 || type == 3 || type == 5 || type == 8)
                for (int j = 0; j < hist::ParamSlots; ++j)
                    if (Data_->IsLeqParameter(j)) {
                        LeqParam_ = j;
                        break;
                    }
        }
    }

    // 9. The parameter boxes, radio buttons and readouts.
    if (newUnit)
        BuildParamControls();

    // 10.
    LCutCount->setText(QString::number(Data_->SkippedRecordCount()));
    // The label is cut to its text, because LCutCount's right edge goes into the panel width in
    // SizeBottomPanel.
    LCutCount->resize(TextW(LCutCount->font(), LCutCount->text()), LCutCount->height());

    // 11. Cursors and bands of a history.
    if (Data_->IsHistory()) {
        // The cursors are brought into the record range, with -1 for a cursor that is not set. In
        // a history of 100 records, cursors 120 and 50 first become 99 and 50, and then A moves to
        // 49.
        const int32_t n = Data_->RecordCount();
        int32_t a = Data_->CursorA(), b = Data_->CursorB();
        if (a < 0) a = -1;
        if (b < 0) b = -1;
        if (a >= n) a = n - 1;
        if (b >= n) b = n - 1;
        // A must lie before B, which CursorsValid demands. With B at 0 no record is left for A,
        // and it becomes -1, not set.
        if (a >= 0 && b >= 0 && a >= b)
            a = b - 1;
        Data_->SetCursorA(a);
        Data_->SetCursorB(b);
        // Milliseconds are shown in the cursor times only when records follow each other in less
        // than a second.
        const bool ms = Data_->IntervalMs() < 1000;
        for (TQUBDateTimeEdit* e : {LeftCursorEdit, RightCursorEdit}) {
            e->SetMSecVisible(ms);
            e->SetdtButtonStep(1);
        }
        if (IsBandType(type)) {
            const QSignalBlocker blk(CBBand);
            CBBand->clear();
            const int bands = Data_->BandCount();
            // The box lists the used bands alone, with the total as its last item. An item number
            // is therefore not a band number; BandItemOfData and DataBandOfItem convert between
            // them.
            for (int band = 0; band < bands; ++band)
                if (Data_->BandUsed(band))
                    CBBand->addItem(BandName(bands, band, Language_));
            CBBand->addItem(Tr("Suma", "Total"));
            LBand->show();
            CBBand->show();
            ShownBand_ = int(int8_t(Data_->ChartBand()));
            // This reads the item count of CBBand as well as ShownBand_, so the box must be filled
            // and the band taken over first.
            BandItem_ = BandItemOfData();
            CBBand->setCurrentIndex(BandItem_);
            // The band really selected is written back. If the stored band is not in use, a
            // neighbouring used one takes its place; the total, -1, is stored as 255.
            Data_->SetChartBand(uint8_t(int8_t(DataBandOfItem())));
        } else {
            LBand->hide();
            CBBand->hide();
        }
    }

    // 12. The chosen parameter.
    {
        const QSignalBlocker b(CBParam);
        const int n = CBParam->count();
        CBParam->setCurrentIndex(Data_->ChartParameter() < n ? Data_->ChartParameter() : (n ? 0 : -1));
    }
    const int pi = CBParam->currentIndex();
    if (pi >= 0 && pi < int(ParamRadios.size()) && !ParamRadios[size_t(pi)]->Checked()) {
        // The handler is taken off while the button is checked from code, so ParamRadioClick does
        // not run in the middle of the set-up, and is put back afterwards.
        auto keep = ParamRadios[size_t(pi)]->OnClick;
        ParamRadios[size_t(pi)]->OnClick = nullptr;
        ParamRadios[size_t(pi)]->SetChecked(true);
        ParamRadios[size_t(pi)]->OnClick = keep;
    }

    // 13. The chart data.
    BuildSeries();

    // 14. The band grid.
    if (IsBandType(type))
        FillBandGrid();

    // 15. The limit mode.
    {
        const QSignalBlocker b1(RBLimitConst), b2(RBLimitBand), b3(ChBLockLimitBand);
        if (Data_->SpectrumLimitMode() != 0)
            RBLimitConst->setChecked(true);
        else
            RBLimitBand->setChecked(true);
        ChBLockLimitBand->setChecked(Data_->BandLimitLocked() != 0);
        // The lock belongs to the limit per band and can be used only while that mode is chosen.
        ChBLockLimitBand->setEnabled(RBLimitBand->isChecked());
    }

    // 16.
    settingUp_ = false;
    Updating_ = 1;
    // The set-up flag is already down here, so panel resizes can lay out the chart again. The
    // series and the grid must be complete by now, because this call computes the layout and
    // draws.
    ShowParamControls();
    Updating_ = 0;

    // 17.
    if (Data_ && Data_->IsHistory()) {
        UpdateCursorEdit(0);
        UpdateCursorEdit(1);
    }
    // The readouts need the chart kind that ShowParamControls has chosen, besides the series and
    // the labels.
    UpdateReadouts();

    // 18.
    if (Data_ && Data_->IsHistory()) {
        // If the stored parameter was out of range and the box fell back to another, the unit
        // takes over the one that is shown.
        if (CBParam->currentIndex() >= 0 && CBParam->currentIndex() != Data_->ChartParameter())
            Data_->SetChartParameter(uint8_t(CBParam->currentIndex()));
        BandItem_ = CBBand->currentIndex();
        if (IsBandType(type))
            ShownBand_ = DataBandOfItem();
    }
    // 19.
    LastData_ = Data_;
}

// Builds one row per item of CBParam, then the exposure rows, all hidden until ShowParamControls
// picks those of the chart kind. CBParam must be filled and LeqParam_ found beforehand, and the
// old controls cleared, since the label positions in ReadoutLabels are used as fixed indices.
void TFrameChart::BuildParamControls()
{
    const QFont bold = BoldChartFont();
    QFont small(QStringLiteral("Small Fonts"), 7);
    small.setBold(true);
    const int rowStep = LChartType->height() + 4;
    const int readoutWidth = TextW(bold, QStringLiteral("0000,0dB"));
    int y = 0;
    // Places a right-aligned value so that it ends at the given x. It captures y by reference, so
    // the label lands in the row being built at the time of the call.
    auto readout = [&](int right, int width, const QString& text) {
        auto* l = new QLabel(text, ParamHost);
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(right - width, y, width, LChartType->height());
        l->hide();
        ReadoutLabels.push_back(l);
        return l;
    };
    const int items = CBParam->count();
    for (int i = 0; i < items; ++i) {
        const QString text = CBParam->itemText(i);
        auto* box = new TCheckBoxIndex(ParamHost);
        box->move(4, y);
        box->setFont(bold);
        box->SetCaption(QStringLiteral("L"));
        // The leading "L" was put before the name when CBParam was filled. Here it becomes the
        // caption, and the rest of the name the index.
        box->SetIndexCaption(text.mid(1));
        // Bit i of ShownParams stands for parameter i: a value of 5 checks parameters 0 and 2.
        box->SetChecked((Data_->ShownParams() >> i) & 1);
        // A lone parameter keeps the normal text colour, as there is no other to tell it from.
        if (items > 1) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::WindowText, ParamColor(i));
            pal.setColor(QPalette::ButtonText, ParamColor(i));
            box->setPalette(pal);
        }
        box->OnClick = [this, i](TIndexedButton*) { ParamBoxClick(i); };
        box->hide();
        ParamBoxes.push_back(box);
        // The radio button shares the place of the check box. ShowParamControls shows the boxes
        // for kind 1 and the radio buttons for kind 2, so the two are not seen together.
        auto* radio = new TRadioButtonIndex(ParamHost);
        radio->move(4, y);
        radio->setFont(bold);
        radio->SetCaption(QStringLiteral("L"));
        radio->SetIndexCaption(text.mid(1));
        radio->OnClick = [this, i](TIndexedButton*) { ParamRadioClick(i); };
        radio->hide();
        ParamRadios.push_back(radio);
        // Left, middle, right is the order UpdateReadouts relies on when it takes labels 3i, 3i+1
        // and 3i+2.
        readout(LeftReadoutRight_, readoutWidth, UnsetDbText);
        readout(MidReadoutRight_, readoutWidth, UnsetDbText);
        readout(RightReadoutRight_, readoutWidth, UnsetDbText);
        y += rowStep;
    }
    const int type = Data_->BlockType();
    // Adds letter, subscript and value as exactly three labels, which keeps the rows at the
    // indices used by SetReadout and ShowDoseUnit. A row without a subscript still gets an empty
    // label for this reason.
    auto addRow = [&](const QString& letter, const QString& subscript, int valueRight, int valueWidth,
                      const QString& value) {
        int x = ParamBoxes.empty() ? 4 : ParamBoxes.back()->x() + ParamBoxes.back()->height() + 3;
        auto* l = new QLabel(letter, ParamHost);
        l->setFont(bold);
        l->move(x, y);
        l->resize(TextW(bold, letter), LChartType->height());
        l->hide();
        ReadoutLabels.push_back(l);
        x += l->width();
        auto* s = new QLabel(subscript, ParamHost);
        s->setFont(small);
        s->move(x, y + SubscriptRaise_);
        s->resize(std::max(1, TextW(small, subscript)), QFontMetrics(small).height());
        s->hide();
        ReadoutLabels.push_back(s);
        QLabel* valueLabel = readout(valueRight, valueWidth, value);
        y += rowStep;
        return valueLabel;
    };
    // The order of these rows is fixed by the indices: the values land at 3P+2 and 3P+5, and in
    // dosemeter mode also at 3P+8 and 3P+11.
    if (LeqParam_ >= 0) {
        const QString w = (type == 3 || type == 8) ? QStringLiteral("G") : QStringLiteral("A");
        addRow(QStringLiteral("L"), w + QStringLiteral("E"), MidReadoutRight_, readoutWidth, UnsetDbText);
        QLabel* last = addRow(QStringLiteral("L"), w + QStringLiteral("EX,T"), MidReadoutRight_, readoutWidth,
                              UnsetDbText);
        LabelTe->move(LHeadRightCur->x(), last->y());
        TQUBDurationEdit* edit;
        // Types 5 and 8 get the edit with seconds, the others the one with hours and minutes. The
        // pointer that stays null tells later code which one is in use.
        if (type == 5 || type == 8) {
            ExposureTimeEditHMS = new TQUBTimeHMSEdit(ParamHost);
            edit = ExposureTimeEditHMS;
        } else {
            ExposureTimeEdit = new TQUBTimeHMEdit(ParamHost);
            edit = ExposureTimeEdit;
        }
        edit->MaxValue = 1.0;   // 24 hours
        edit->move(LabelTe->x() + LabelTe->width(), last->y() + (last->height() - edit->height()) / 2);
        edit->hide();
        // The stored time is set before the handlers are attached, so filling the edit is not
        // taken for a change by the user.
        edit->SetTime(Data_->ExposureTime());
        edit->OnChange = [this](TQUBDurationEdit*) { ExposureTimeChange(); };
        edit->OnAllowChange = [this](TQUBDurationEdit*, bool& allow) { ExposureTimeAllowChange(allow); };
        LabelTe->hide();
        if (Data_->DosemeterMode()) {
            const int dbw = TextW(bold, QStringLiteral("dB"));
            const int w6 = TextW(bold, QStringLiteral("0000,0"));
            // The dose has no "dB" in its text, so its right edge is moved left by that width.
            // This lines the digits up with the rows above and leaves room for the unit picture.
            addRow(QStringLiteral("E"), QString(), MidReadoutRight_ - dbw + 1, w6, FormatDose(DoseUnitStepTp_, 0));
            addRow(QStringLiteral("E"), QStringLiteral("Te"), MidReadoutRight_ - dbw + 1, w6,
                   FormatDose(DoseUnitStepTe_, 0));
        }
    }
    // The host is widened where a time edit reaches past the right readout, which would otherwise
    // cut it off.
    int right = RightReadoutRight_ + 8;
    for (QWidget* e : {static_cast<QWidget*>(ExposureTimeEdit), static_cast<QWidget*>(ExposureTimeEditHMS)})
        if (e)
            right = std::max(right, e->x() + e->width() + 4);
    ParamHost->resize(right, y);
    ParamScroll->verticalScrollBar()->setSingleStep(rowStep);
}

// The state of a cell travels as marks at the end of its text, "_NotUse_" before "_UNDER_" when
// both apply. The total is not a band and does not get the first mark.
QString TFrameChart::GridCellText(int16_t value, bool bandUsed, int param, bool total)
{
    QString s = FormatLevel(value / 10.0) + QStringLiteral("dB");
    if (!bandUsed && !total)
        s += QStringLiteral("_NotUse_");
    if (LevelRangeState(value, *Data_, param) == -1)
        s += QStringLiteral("_UNDER_");
    return s;
}

// Fills the grid from Series_, so BuildSeries must have run for the same unit. Its signals are
// blocked throughout, as cells and the current cell are set from code.
void TFrameChart::FillBandGrid()
{
    const QSignalBlocker blk(SGBand);
    const int type = Data_->BlockType();
    const int rows = Data_->IsHistory() ? Data_->ParameterCount() : SpectrumSeriesCount(type);
    TSeriesSource src;
    // Band use and the show-skipped state are the same that BuildSeries passes on, so grid column
    // 1 + j and value j of a series belong to the same band.
    src.BlockType = type;
    src.BandUse = Data_->BandUse();
    src.ShowSkipped = Data_->ShowSkipped() != 0;
    const std::vector<int> cols = ShownBandColumns(src);
    const int c = int(cols.size());
    // One column for the parameter name, c for the bands and one for the total; row 0 and column 0
    // serve as headings.
    SGBand->setColumnCount(1 + c + 1);
    SGBand->setRowCount(1 + rows);
    auto set = [this](int r, int col, const QString& text) {
        QTableWidgetItem* it = SGBand->item(r, col);
        if (!it) {
            it = new QTableWidgetItem;
            SGBand->setItem(r, col, it);
        }
        it->setText(text);
    };
    set(0, 0, Tr("Parametr", "Parameter"));
    const int bands = Data_->BandCount();
    for (int j = 0; j < c; ++j)
        set(0, 1 + j, BandName(bands, cols[size_t(j)], Language_));
    set(0, 1 + c, Tr("Suma", "Total"));
    for (int i = 0; i < rows; ++i) {
        // A history names its parameters by the codes in the block header, a spectrum by 1, 2, 3
        // as in CBParam.
        const int code = Data_->IsHistory() ? ShownBlock_[hist::Params + i] : i + 1;
        set(1 + i, 0, QStringLiteral("L") + Data_->ParameterName(code));
        const TSingleData* s = i < int(Series_.size()) ? &Series_[size_t(i)] : nullptr;
        // The values wanted lie behind those of all records, each of which takes c + 1 places.
        // With 100 records and 10 bands they start at 1100, and the total is at 1110.
        const size_t base = Data_->IsHistory() ? size_t(ShownRecordCount_) * size_t(c + 1) : 0;
        auto value = [&](int j) -> int16_t {
            const size_t at = base + size_t(j);
            // A missing series or a position past its end gives the unset level instead of a read
            // out of range.
            return s && at < s->size() ? (*s)[at] : int16_t(-32768);
        };
        for (int j = 0; j < c; ++j)
            set(1 + i, 1 + j, GridCellText(value(j), Data_->BandUsed(cols[size_t(j)]), i, false));
        set(1 + i, 1 + c, GridCellText(value(c), true, i, true));
    }
    // Column widths: the widest band name or value.
    const QFont f = SGBand->font();
    QFont fb = f;
    fb.setBold(true);
    int w = std::max(TextW(fb, QStringLiteral("000,0dB")), TextW(fb, UnsetDbText));
    // The width is taken over all 29 names asked for here and not just the unit's own bands, so it
    // does not change from one unit to the next.
    for (int b = 0; b < 29; ++b)
        w = std::max(w, TextW(f, ThirdOctaveBandName(b, Language_)));
    for (int col = 1; col < SGBand->columnCount(); ++col)
        SGBand->setColumnWidth(col, w + 4);
    SGBand->setColumnWidth(0, TextW(f, Tr("Parametr", "Parameter")) + 4);
    const int rowH = LChartType->height() + 4;
    for (int r = 0; r < SGBand->rowCount(); ++r)
        SGBand->setRowHeight(r, r == 0 ? PanelViewHeader->height() : rowH);

    if (Data_ != LastData_)
        GridCol_ = std::min(GridCol_, SGBand->columnCount() - 1);
    int row;
    // The unit's parameter is preferred, then the one chosen in CBParam, and the last row when
    // neither has a row in the grid.
    if (1 + Data_->ChartParameter() < SGBand->rowCount())
        row = 1 + Data_->ChartParameter();
    else if (CBParam->currentIndex() >= 0 && 1 + CBParam->currentIndex() < SGBand->rowCount())
        row = 1 + CBParam->currentIndex();
    else
        row = SGBand->rowCount() - 1;
    GridBand_ = Data_->GridBand() == 255 ? -1 : Data_->GridBand();
    GridCol_ = GridColOfBand();
    SGBand->setCurrentCell(row, GridCol_);
    const int band = BandOfGridCol();
    Data_->SetGridBand(band < 0 ? 255 : uint8_t(band));
    GridBand_ = band;
}

// ---------------------------------------------------------------- commands

int TFrameChart::ShownTab() const
{
    // While the main window changes to the chart's tab, the chart shows already but the
    // tab set still names the old tab.
    constexpr int chartTab = 3;
    // Tab 3 is therefore reported as soon as the chart is visible, and the command updates below
    // get the tab the user is about to see.
    return isVisible() ? chartTab : ViewerServices().CurrentViewTab();
}

// Equal cursors do not count, so a valid span covers at least two records.
bool TFrameChart::CursorsValid() const
{
    return Data_ && Data_->CursorA() >= 0 && Data_->CursorB() >= 0 && Data_->CursorA() < Data_->CursorB();
}

// The chart's own menu items are decided first, and the main window's commands then copy their
// state. A changed rule belongs with the menu items, or menu and toolbar will disagree.
void TFrameChart::UpdateCursorCommands()
{
    const bool timeKind = ChartKind_ == 1 || ChartKind_ == 2;
    const bool shown = Data_ != nullptr;
    const bool processed = shown && Data_->IsProcessed();
    auto item = [this](const char* n) { return MenuItem(QString::fromLatin1(n)); };
    for (const char* n : {"MenuSampleCutMark", "MenuSampleCutOutMark", "MenuSampleUseMark", "MenuSampleUseOutMark"}) {
        item(n)->setVisible(timeKind);
        item(n)->setEnabled(processed && CursorsValid());
    }
    item("MenuSetCutUse")->setVisible(timeKind);
    item("MenuInfoMark")->setVisible(timeKind);
    item("MenuSetCutUse")->setEnabled(shown && timeKind && processed && Data_->IsHistory());
    item("MenuInfoMark")->setEnabled(shown && CursorsValid() && timeKind);
    item("MenuSetShowRange")->setEnabled(shown && (Data_->IsHistory() || IsBandType(Data_->BlockType())));

    QAction* useMark = MainCommand("MenuSampleUseMark");
    useMark->setVisible(item("MenuSampleUseMark")->isVisible());
    useMark->setEnabled(item("MenuSampleUseMark")->isEnabled());
    // All four marking items were given the same state in the loop above, so one of them can stand
    // for these three.
    for (const char* n : {"MenuSampleUseOutMark", "MenuSampleCutMark", "MenuSampleCutOutMark"}) {
        MainCommand(n)->setVisible(item("MenuSampleCutMark")->isVisible());
        MainCommand(n)->setEnabled(item("MenuSampleCutMark")->isEnabled());
    }
    QAction* btnSetCut = MainCommand("BtnSetCut");
    btnSetCut->setEnabled(item("MenuSetCutUse")->isEnabled());
    MainCommand("MenuSetCutUse")->setVisible(item("MenuSetCutUse")->isVisible());
    MainCommand("MenuSetCutUse")->setEnabled(btnSetCut->isEnabled());
    MainCommand("MenuInfoMark")->setEnabled(item("MenuInfoMark")->isEnabled());
    MainCommand("MenuSetShowRange")->setEnabled(item("MenuSetShowRange")->isEnabled());
    QAction* btnSetMark = MainCommand("BtnSetMark");
    // Unlike the marking commands, this one does not ask for valid cursors or processed data; a
    // history in a time view is enough.
    btnSetMark->setEnabled(shown && CursorBar && Data_->IsHistory() && timeKind);
    MainCommand("MenuSetMark")->setEnabled(btnSetMark->isEnabled());
}

// Derives the zoom commands from Layout_, so it gives the right state only after ComputeLayout has
// run for the present size.
void TFrameChart::UpdateZoomButtons()
{
    const TChartLayout& l = Layout_;
    QAction* in = MainCommand("BtnZoomIn");
    QAction* out = MainCommand("BtnZoomOut");
    QAction* undo = MainCommand("BtnZoomUndo");
    QAction* eq1 = MainCommand("BtnZoomEq1");
    QAction* set = MainCommand("BtnZoomSet");
    in->setEnabled(l.PixelsPerSample < l.MaxPixelsPerSample);
    // Zooming out ends at the scale at which the whole record fits the plot.
    out->setEnabled(l.PixelsPerSample > l.FitPixelsPerSample);
    undo->setEnabled(Data_ && Data_->ZoomHistory().size() > 1);
    // One pixel per sample differs from the full view only if the samples outnumber the pixels:
    // 2000 samples across 1000 pixels fit at 0.5.
    eq1->setEnabled(l.FitPixelsPerSample < 1.0);
    set->setEnabled(in->isEnabled());
    MainCommand("MenuZoomIn")->setEnabled(in->isEnabled());
    MainCommand("MenuZoomOut")->setEnabled(out->isEnabled());
    MainCommand("MenuZoomUndo")->setEnabled(undo->isEnabled());
    MainCommand("MenuZoomEq1")->setEnabled(eq1->isEnabled());
    MainCommand("MenuZoomSet")->setEnabled(set->isEnabled());
    // The mark command copies the state of BtnZoomIn and so has to follow it.
    UpdateZoomMarkButton();
}

void TFrameChart::UpdateZoomMarkButton()
{
    QAction* mark = MainCommand("BtnZoomMark");
    mark->setEnabled(MainCommand("BtnZoomIn")->isEnabled() && (ChartKind_ == 1 || ChartKind_ == 2) &&
                     CursorsValid());
    MainCommand("MenuZoomMark")->setEnabled(mark->isEnabled());
}

// ---------------------------------------------------------------- chart kind and bottom panel

void TFrameChart::ShowParamControls()
{
    // An area or cursor selection still under way belongs to the old view and is given up before
    // the kind changes.
    CancelZoomArea();
    CancelSetCursors();
    CancelSkipUseArea();
    // At least one kind is available past this point, so the move to the next kind further down
    // can reach one that is enabled.
    if (!Data_ || !(RB2D->isEnabled() || RB3D->isEnabled() || RBBand->isEnabled()))
        return;
    QRadioButton* order[3] = {RB2D, RB3D, RBBand};
    int sel = -1;
    for (int i = 0; i < 3; ++i)
        if (order[i]->isChecked())
            sel = i;
    if (sel < 0) {
        RB2D->setChecked(true);
        RBChartTypeClick();
        return;
    }
    if (!order[sel]->isEnabled()) {
        // A kind the unit does not offer passes the choice on in a circle: from 2D to 3D, from 3D
        // to the band chart and from there back to 2D. RBChartTypeClick then carries on with the
        // new choice.
        order[(sel + 1) % 3]->setChecked(true);
        RBChartTypeClick();
        return;
    }

    const bool bandData = IsBandType(Data_->BlockType());
    TViewerServices& v = ViewerServices();
    const char* menuName = "MenuChart2D";
    if (sel == 0) {
        ChartKind_ = 1;
        PanelTop->setText(QStringLiteral(" ") + Tr("Przebieg czasowy", "Time history"));
    } else if (sel == 1) {
        ChartKind_ = 2;
        PanelTop->setText(QStringLiteral(" "));
        menuName = "MenuChart3D";
    } else {
        ChartKind_ = 3;
        PanelTop->setText(QStringLiteral(" ") + Tr("Rozkład widmowy", "Spectrum"));
        menuName = "MenuChartBand";
    }
    // The menu item of the kind is ticked, the other two not.
    for (const char* name : {"MenuChart2D", "MenuChart3D", "MenuChartBand"})
        if (QAction* a = MainCommand(name)) {
            const QSignalBlocker b(a);
            a->setCheckable(true);
            a->setChecked(qstrcmp(name, menuName) == 0);
        }

    // The resize handler is off while the panels are being moved, or each step could lay out a
    // half-arranged chart. There is no return between here and the end, where it is attached
    // again; an early exit added in between would leave the chart without it.
    PanelChart->OnRealign = nullptr;
    int w = BevelRight->width() + TypeColumnWidth_;
    const int splitterMin = Splitter->property("MinSize").toInt();
    if (ChartKind_ == 1 || ChartKind_ == 2) {
        SGBand->hide();
        ParamScroll->show();
        PanelParam->hide();
        // A time history of band data needs a band to be chosen, so the panel with CBBand appears
        // for kind 1 only.
        PanelBand->setVisible(ChartKind_ == 1 && bandData);
        if (PanelBand->isVisible())
            w += PanelBand->width();
        PanelLeft->setFixedWidth(w);
        PLimit->hide();
        PanelViewHeader->show();
        for (auto* r : ParamRadios)
            r->setVisible(ChartKind_ == 2);
        for (auto* b : ParamBoxes)
            b->setVisible(ChartKind_ == 1);
        for (auto* l : ReadoutLabels)
            l->show();
        const int type = Data_->BlockType();
        if (ExposureTimeEdit)
            ExposureTimeEdit->setVisible(LeqParam_ >= 0 && type != 5 && type != 8);
        if (ExposureTimeEditHMS)
            ExposureTimeEditHMS->setVisible(LeqParam_ >= 0 && (type == 5 || type == 8));
        // isVisibleTo ignores whether the chart itself is on screen. isVisible would answer false
        // during a set-up behind another tab, and the label would stay hidden.
        LabelTe->setVisible((ExposureTimeEdit && ExposureTimeEdit->isVisibleTo(ParamHost)) ||
                            (ExposureTimeEditHMS && ExposureTimeEditHMS->isVisibleTo(ParamHost)));
        const int head = PanelViewHeader->height();
        int h = 0;
        if (LeqParam_ < 0 && ChartKind_ == 1 && !ParamBoxes.empty())
            h = ParamBoxes.back()->y() + head + ParamBoxes.back()->height() + 1;
        else if (LeqParam_ < 0 && ChartKind_ == 2 && !ParamRadios.empty())
            h = ParamRadios.back()->y() + head + ParamRadios.back()->height() + 1;
        else {
            for (QWidget* e : {static_cast<QWidget*>(ExposureTimeEdit), static_cast<QWidget*>(ExposureTimeEditHMS)})
                if (e)
                    h = std::max(h, head + e->y() + e->height() + 1);
            // The last but one label is the subscript of the bottom row. It is offset by
            // SubscriptRaise_ and can reach lower than the row's value, so the height allows for
            // it as well.
            if (ReadoutLabels.size() >= 2) {
                QLabel* l = ReadoutLabels[ReadoutLabels.size() - 2];
                h = std::max(h, head + l->y() + l->height() + 1);
            }
        }
        // The wanted height does not go below what the splitter permits. ArrangeBottomPanel may
        // still give the panel less if the plot needs the room.
        BottomHeight_ = std::max(splitterMin, h);
    } else {
        SGBand->show();
        ParamScroll->hide();
        PanelParam->show();
        PanelBand->hide();
        PanelLeft->setFixedWidth(PanelParam->width() + w);
        for (auto* b : ParamBoxes)
            b->hide();
        for (auto* r : ParamRadios)
            r->hide();
        for (auto* l : ReadoutLabels)
            l->hide();
        if (ExposureTimeEdit)
            ExposureTimeEdit->hide();
        if (ExposureTimeEditHMS)
            ExposureTimeEditHMS->hide();
        LabelTe->hide();
        PLimit->show();
        PanelViewHeader->hide();
        int gh = 1, gw = 0;
        for (int r = 0; r < SGBand->rowCount(); ++r)
            gh += SGBand->rowHeight(r);
        for (int c = 0; c < SGBand->columnCount(); ++c)
            gw += SGBand->columnWidth(c);
        // The full size of the grid, kept for SizeBottomPanel and ArrangeBottomPanel, which decide
        // from it on height and scroll bars.
        BandGridHeight_ = gh;
        BandGridWidth_ = gw;
    }

    // 5. Commands of the main window.
    const int tab = ShownTab();
    v.UpdateZoomCommands(tab, Node_);
    v.UpdatePrintCommands(tab, Node_);
    v.UpdateLimitBandCommands(tab, Node_);
    v.UpdateSoundCommands(tab, Node_);
    UpdateCursorCommands();
    // Copying follows the state of the print command, so UpdatePrintCommands must have run before
    // this.
    MenuItem(QStringLiteral("MChartToClp"))->setEnabled(MainCommand("MenuPrint")->isEnabled());

    // 6. What shows.
    PanelHorizDualTrack->setVisible(ChartKind_ == 1 || ChartKind_ == 2);
    PMarginRightChart->setVisible(ChartKind_ == 1 || ChartKind_ == 2);
    PanelVertTrack->setVisible(ChartKind_ == 1 || ChartKind_ == 3);
    ChBShowCut->setVisible(Data_->IsProcessed());
    LDescrCutCount->setVisible(Data_->IsProcessed() && Data_->IsHistory());
    LCutCount->setVisible(LDescrCutCount->isVisibleTo(PBottomChart));
    const bool showCut = ChBShowCut->isVisibleTo(PBottomChart);
    const bool showCount = LDescrCutCount->isVisibleTo(PBottomChart);
    const bool showLimit = PLimit->isVisibleTo(PBottomChart);
    const bool showTrack = PanelHorizDualTrack->isVisibleTo(PBottomChart);
    // The panel under the plot goes away when none of its four parts is shown.
    PBottomChart->setVisible(showCut || showCount || showLimit || showTrack);

    // 7. Heights in the panel under the plot.
    const int fh = QFontMetrics(ChBShowCut->font()).height();
    int h;
    // With the cursor track shown, the height is the track plus 4, and another line of text plus 4
    // for the check box or the count. A track of 40 and a font height of 13 give 44 + 17 = 61.
    if (showTrack) {
        h = PanelHorizDualTrack->height() + 4;
        if (showCut || showCount)
            h += fh + 4;
        ChBShowCut->move(ChBShowCut->x(), PanelHorizDualTrack->height() + 4);
    } else {
        ChBShowCut->move(ChBShowCut->x(), 4);
        h = showCut ? fh + 8 : 3;
    }
    if (showLimit)
        h += PLimit->height() + 6;
    PBottomChart->setFixedHeight(h);
    // The limit panel goes below the check box, or takes its place when the box is not shown. The
    // box must therefore have its new y already.
    PLimit->move(PLimit->x(), showCut ? ChBShowCut->y() + ChBShowCut->height() + 4 : ChBShowCut->y());
    LDescrCutCount->move(LDescrCutCount->x(), ChBShowCut->y() + (ChBShowCut->height() - LDescrCutCount->height()) / 2);
    LCutCount->move(LCutCount->x(), LDescrCutCount->y() + (LDescrCutCount->height() - LCutCount->height()) / 2);

    // 8. Places across.
    PLimit->move(2, PLimit->y());
    const bool vert = PanelVertTrack->isVisibleTo(PanelChart);
    // With the vertical track shown, the controls start at its right edge, in line with the plot.
    if (vert) {
        LCurLeft->move(PanelVertTrack->width() - 2, LCurLeft->y());
        ChBShowCut->move(PanelVertTrack->width(), ChBShowCut->y());
        // The button's x counts from the left of PLimit while the check box's counts from the
        // panel around it, so PLimit's own x is taken off. The button still keeps clear of the
        // caption.
        RBLimitConst->move(std::max(ChBShowCut->x() - PLimit->x(), PLimitCaption->width() + 4), RBLimitConst->y());
    } else {
        LCurLeft->move(0, LCurLeft->y());
        ChBShowCut->move(0, ChBShowCut->y());
        RBLimitConst->move(PLimitCaption->width() + 4, RBLimitConst->y());
    }
    // From here on each control is placed from the right edge of the one before it, so these lines
    // depend on their order.
    LeftCursorEdit->move(LCurLeft->x() + LCurLeft->width(), LeftCursorEdit->y());
    RBLimitBand->move(RBLimitConst->x() + RBLimitConst->width() + 4, RBLimitBand->y());
    ChBLockLimitBand->move(RBLimitBand->x() + RBLimitBand->width() + 8, ChBLockLimitBand->y());
    BtnLimitOFF->move(ChBLockLimitBand->x() + ChBLockLimitBand->width() + 8, BtnLimitOFF->y());
    LDescrCutCount->move(showCut ? ChBShowCut->x() + ChBShowCut->width() + 16 : (vert ? PanelVertTrack->width() : 0),
                         LDescrCutCount->y());
    LCutCount->move(LDescrCutCount->x() + LDescrCutCount->width(), LCutCount->y());
    PLimit->resize(std::max(PLimit->width(), BtnLimitOFF->x() + BtnLimitOFF->width() + 4), PLimit->height());
    PanelHorizDualTrack->setGeometry(0, 0, PBottomChart->width(), PanelHorizDualTrack->height());

    // 9.
    PanelChart->Realign();
    // The bottom panel is arranged only when it is in use; with the panel hidden, the chart alone
    // is laid out instead.
    if (!PanelBottom->isHidden())
        ArrangeBottomPanel();
    else
        SetChartOnlyEx(false, false);
    // The scale depends on the final size of the plot, so it is computed after the panels have
    // settled and before anything is drawn.
    ComputeLayout();
    if (ChartKind_ == 3)
        SelectGridBand();
    RedrawChart();
    // The column that is read depends on the chart kind, so the readouts have to follow a change
    // of kind.
    if (ChartKind_ == 1 || ChartKind_ == 2)
        UpdateReadouts();
    PanelChart->OnRealign = [this] { PanelChartResize(); };
}

void TFrameChart::ArrangeBottomPanel()
{
    if (!Data_)
        return;
    // The first SizeBottomPanel call settles the wanted height, which for the spectrum is set
    // there. The second, after the real height is fixed, finds out whether a scroll bar takes up
    // room.
    ComputeLayout();
    SizeBottomPanel();
    const int splitterMin = Splitter->property("MinSize").toInt();
    auto shownHeight = [](QWidget* w) { return w->isHidden() ? 0 : w->height(); };
    // The height left for the plot and the bottom panel together, after all the parts of fixed
    // height that are shown.
    const int fixed = PanelClient->height() - Splitter->height() - BevelBottom->height() - shownHeight(PBottomChart) -
                      shownHeight(PanelTop) - shownHeight(PanelScroll);
    const int a = fixed - BottomHeight_;
    int h = BottomHeight_;
    // When the plot would fall below its minimum, the bottom panel gives way, but not below the
    // splitter's minimum. With 400 to share, a wanted 250 and a plot minimum of 200, the panel
    // gets 200. The inner max keeps the upper bound of the clamp from dropping below the lower
    // one.
    if (a < MinImageHeight_)
        h = std::clamp(fixed - MinImageHeight_, splitterMin, std::max(splitterMin, BottomHeight_));
    PanelBottom->setFixedHeight(h);
    SizeBottomPanel();
    if (ChartKind_ == 3) {
        // A bar in one direction takes room from the other, so both directions are allowed or
        // switched off together.
        const bool bars = PanelBottom->height() < BandGridHeight_ || ScrollBoxParam->width() < BandGridWidth_;
        SGBand->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        SGBand->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    PanelClient->Realign();
}

// Works out how much room the bottom panel needs and keeps the body of the view from becoming
// narrower than its controls. For the spectrum it also sets BottomHeight_; for the time views that
// value comes from ShowParamControls.
void TFrameChart::SizeBottomPanel()
{
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int b;
    if (ChartKind_ == 1 || ChartKind_ == 2) {
        b = PanelLeft->width() + LHeadRightCur->x() + LHeadRightCur->width();
        // The width needed by the line with the two cursor times, including the tracks and margins
        // beside it. The wider of this line and the readouts counts.
        int c = QFontMetrics(LCurLeft->font()).height() +
                (LeftCursorEdit->x() + LeftCursorEdit->width() - LCurLeft->x()) +
                (RightCursorEdit->x() + RightCursorEdit->width() - LCurRight->x());
        if (!PanelVertTrack->isHidden())
            c += PanelVertTrack->width();
        if (!PMarginRightChart->isHidden())
            c += PMarginRightChart->width();
        b = std::max(b, c);
        for (QWidget* e : {static_cast<QWidget*>(ExposureTimeEdit), static_cast<QWidget*>(ExposureTimeEditHMS)})
            if (e && e->isVisibleTo(ParamHost))
                b = std::max(b, e->x() + e->width() + ViewerServices().ViewPanelBorder() +
                                    (PanelLeft->isHidden() ? 0 : PanelLeft->width()));
        // A panel lower than its contents gets a vertical scroll bar, which needs width of its
        // own.
        if (PanelBottom->height() < BottomHeight_)
            b += sbw;
        PanelWidthMax->resize(b, 1);
    } else {
        b = BandGridHeight_;
        // A grid wider than its box gets a horizontal scroll bar, which adds to the height.
        if (ScrollBoxParam->width() < BandGridWidth_)
            b += sbw;
        BottomHeight_ = std::max(b, Splitter->property("MinSize").toInt());
        PanelWidthMax->resize(std::max(PanelLeft->width(), LCutCount->x() + LCutCount->width()), 1);
        PLimit->resize(std::max(0, PanelChart->width() - PLimit->x()), PLimit->height());
    }
    if (QWidget* body = widget())
        body->setMinimumWidth(PanelWidthMax->width());
}

// ---------------------------------------------------------------- band index mapping

int TFrameChart::BandItemOfData() const
{
    // The total is the last item and also the answer when there is no band information or the
    // stored band is negative.
    const int last = CBBand->count() - 1;
    if (!Data_ || Data_->BandCount() == 0 || Data_->BandUse().empty() || ShownBand_ < 0)
        return last;
    // Counts the used bands up to ShownBand_. With bands 2, 3 and 5 in use, band 5 gives item 2.
    // Band 4 is not in use and gives item 1, the used band below it, while band 1 has none below
    // and gives item 0.
    int used = 0;
    for (int b = 0; b <= ShownBand_ && b < Data_->BandCount(); ++b)
        if (Data_->BandUsed(b))
            ++used;
    const int k = std::max(0, used - 1);
    return k < CBBand->count() ? k : last;
}

// The way back from the item in CBBand to a band number: with bands 2, 3 and 5 in use, item 1 is
// band 3. The result is -1 for the total, and also when nothing is chosen.
int TFrameChart::DataBandOfItem() const
{
    if (!Data_ || Data_->BandCount() == 0)
        return -1;
    const int item = CBBand->currentIndex();
    if (item < 0 || item == CBBand->count() - 1)
        return -1;
    int used = -1;
    // The counter moves on only for used bands, because the second half of the test is not
    // evaluated for the others.
    for (int b = 0; b < Data_->BandCount(); ++b)
        if (Data_->BandUsed(b) && ++used == item)
            return b;
    return -1;
}

// The grid column for GridBand_, where column 0 holds the parameter names. With bands 2, 3 and 5
// in use, band 5 is in column 3, or in column 6 when skipped bands are shown too.
int TFrameChart::GridColOfBand() const
{
    const int last = SGBand->columnCount() - 1;
    const int fixed = 1;
    if (!Data_ || Data_->BandCount() == 0 || Data_->BandUse().empty() || GridBand_ < 0)
        return last;
    const bool all = Data_->ShowSkipped() != 0;
    int n = 0;
    for (int b = 0; b <= GridBand_ && b < Data_->BandCount(); ++b)
        if (all || Data_->BandUsed(b))
            ++n;
    // A band below the first used one counts 0 and would land in the name column; the lower bound
    // moves it to column 1.
    return std::clamp(fixed + n - 1, fixed, std::max(fixed, last));
}

// The reverse of GridColOfBand for the current cell. The name column and the total both give -1.
// With bands 2, 3 and 5 in use, column 3 is band 5.
int TFrameChart::BandOfGridCol() const
{
    const int fixed = 1;
    const int col = SGBand->currentColumn();
    if (!Data_ || Data_->BandCount() == 0 || col >= SGBand->columnCount() - 1 || col < fixed)
        return -1;
    if (Data_->ShowSkipped() != 0)
        return col - fixed;
    int k = -1;
    for (int b = 0; b < Data_->BandCount(); ++b)
        if (Data_->BandUsed(b) && ++k == col - fixed)
            return b;
    return -1;
}

void TFrameChart::SelectGridBand()
{
    const int fixed = 1;
    const int lastCol = SGBand->columnCount() - 1;
    int col = lastCol;
    if (Data_ && GridBand_ >= 0 && Data_->BandCount() > 0) {
        int a = GridBand_;
        // Each unused band up to and including GridBand_ has no column and is taken off. With
        // bands 2, 3 and 5 in use, band 5 loses 0, 1 and 4 and becomes position 2, which is column
        // 3.
        if (Data_->ShowSkipped() == 0)
            for (int b = 0; b <= GridBand_ && b < Data_->BandCount(); ++b)
                if (!Data_->BandUsed(b))
                    --a;
        // The upper bound is the last band column, so a band does not end up on the total. With
        // three bands the last column is 4 and the highest position 2.
        a = std::clamp(a, 0, std::max(0, lastCol - 1 - fixed));
        col = a + fixed;
    }
    const QSignalBlocker b(SGBand);
    // Row 0 holds the band names and is not a parameter, so the selection starts at row 1 at the
    // earliest.
    SGBand->setCurrentCell(std::max(SGBand->currentRow(), 1), col);
    if (QTableWidgetItem* it = SGBand->item(0, col))
        SGBand->scrollToItem(it);
}

} // namespace ziruvav
