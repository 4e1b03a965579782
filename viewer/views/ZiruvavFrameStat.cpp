/*
 * Shows how often a history's sound levels occur, as a cumulative curve and a histogram, for one
 * parameter and band at a time. RefreshView takes the selected unit, fills the two lists from it
 * and hands over to ComputeDistributions, which passes the shown records through
 * ComputeLevelStatistics and gives the results to the two panes. Choices made in the lists go
 * through CBChange and cursor moves through StoreCursors; both write to the unit, so its state
 * outlives a change of selection. Layout follows the hidden flags of the panels, so visibility has
 * to be set before UpdateBottomWidth or FrameResize runs.
 */
#include "ZiruvavFrameStat.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

#include "DualTrackBar.h"
#include "ViewerServices.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavStatChart.h"

namespace ziruvav {

namespace {

QFont ListFont()
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    return f;
}

// Used both for drawing the subscript and for measuring it in the constructor; the raise and the
// list width fit only while both use the same font.
QFont SubscriptFont()
{
    QFont f(QStringLiteral("Small Fonts"), 7);
    f.setBold(true);
    return f;
}

// Language 1 gives the English text; any other number gives the Polish one.
QString Text(int lang, const char* pl, const char* en)
{
    return lang == 1 ? QString::fromUtf8(en) : QString::fromUtf8(pl);
}

// The entries of the open list, drawn as the closed list draws its current entry.
class TStatItemDelegate : public QStyledItemDelegate {
public:
    // The box is also the delegate's QObject parent, so the delegate is deleted with it and box_
    // does not outlive its target.
    explicit TStatItemDelegate(TStatComboBox* box) : QStyledItemDelegate(box), box_(box) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        box_->DrawItem(p, option.rect, index.data().toString(), option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The same height, font height plus 2, that DrawItem takes as the item height when it
        // works out the left inset.
        s.setHeight(FontHeight(box_->font()) + 2);
        return s;
    }

private:
    TStatComboBox* box_;
};

} // namespace

// ---- The lists ------------------------------------------------------------------------------

TStatComboBox::TStatComboBox(bool subscript, QWidget* parent) : QComboBox(parent), subscript_(subscript)
{
    setItemDelegate(new TStatItemDelegate(this));
}

// Serves the closed box and the rows of the open list alike. The left inset comes from the height
// of the box, not of the rectangle, so the text starts at the same distance in both: a box 24 high
// with items 16 high gives (24 - 16) / 2 = 4 pixels. A box lower than an item gives 0.
void TStatComboBox::DrawItem(QPainter* p, const QRect& r, const QString& text, bool selected) const
{
    const QPalette& pal = palette();
    p->save();
    p->fillRect(r, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    p->setPen(!isEnabled() ? pal.color(QPalette::Disabled, QPalette::Text)
              : selected   ? pal.color(QPalette::HighlightedText)
                           : pal.color(QPalette::Text));
    p->setFont(font());
    const QFontMetrics fm(font());
    const int itemH = FontHeight(font()) + 2;
    const int x = r.left() + std::max((height() - itemH) / 2, 0);
    const int th = fm.ascent() + fm.descent();
    int y = r.top() + (r.height() - th) / 2;
    if (!subscript_) {
        p->drawText(x, y + fm.ascent(), text);
    } else {
        // The whole entry moves up one pixel, as the subscript reaches lower than the first
        // letter.
        --y;
        // The split is by position: the first character stays large and all that follows becomes
        // the subscript, so "Leq" is drawn as "L" with "eq" lowered. An entry of one character has
        // an empty subscript.
        const QString first = text.left(1);
        p->drawText(x, y + fm.ascent(), first);
        const QFont small = SubscriptFont();
        p->setFont(small);
        p->drawText(x + fm.horizontalAdvance(first) + 1, y + SubscriptRaise + QFontMetrics(small).ascent(),
                    text.mid(1));
    }
    p->restore();
}

void TStatComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style draws just the frame and the arrow; the entry itself comes from DrawItem below,
    // which knows the subscript.
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect edit = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // With no current entry the field stays empty. Keyboard focus is shown by drawing the entry as
    // selected.
    if (currentIndex() >= 0)
        DrawItem(&p, edit, currentText(), hasFocus());
}

// ---- Creation -------------------------------------------------------------------------------

TFrameStat::TFrameStat(QWidget* owner, int language) : QFrame(owner), language_(language)
{
    setObjectName(QStringLiteral("FrameStat"));
    hide();
    labelShowing_ = new QLabel(this);
    labelShowing_->setObjectName(QStringLiteral("LabelShowing"));
    labelShowing_->setAlignment(Qt::AlignCenter);
    labelShowing_->setWordWrap(true);
    pStatAccum_ = new QFrame(this);
    pStatAccum_->setObjectName(QStringLiteral("PStatAccum"));
    pStatLevel_ = new QFrame(this);
    pStatLevel_->setObjectName(QStringLiteral("PStatLevel"));
    for (QFrame* f : {pStatAccum_, pStatLevel_}) {
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Plain);
        f->setLineWidth(1);
    }
    pBottom_ = new QWidget(this);
    pBottom_->setObjectName(QStringLiteral("PBottom"));
    pBottom_->setFocusPolicy(Qt::ClickFocus);
    pBottom_->installEventFilter(this);
    chbStatAccum_ = new QCheckBox(QString::fromUtf8("Gęstość skumulowana"), pBottom_);
    chbStatAccum_->setObjectName(QStringLiteral("ChBStatAccum"));
    // Set before the signals are connected; both panes are therefore wanted from the start, but
    // stay hidden until a unit can be shown.
    chbStatAccum_->setChecked(true);
    chbStatLevel_ = new QCheckBox(QString::fromUtf8("Histogram poziomów"), pBottom_);
    chbStatLevel_->setObjectName(QStringLiteral("ChBStatLevel"));
    chbStatLevel_->setChecked(true);
    lParam_ = new QLabel(QStringLiteral("Parametr:"), pBottom_);
    lParam_->setObjectName(QStringLiteral("LParam"));
    lParam_->installEventFilter(this);
    cbParam_ = new TStatComboBox(true, pBottom_);
    cbParam_->setObjectName(QStringLiteral("CBParam"));
    lBand_ = new QLabel(QStringLiteral("Pasmo:"), pBottom_);
    lBand_->setObjectName(QStringLiteral("LBand"));
    lBand_->installEventFilter(this);
    cbBand_ = new TStatComboBox(false, pBottom_);
    cbBand_->setObjectName(QStringLiteral("CBBand"));
    chbGlobalMark_ = new QCheckBox(QStringLiteral("Kursory globalne"), pBottom_);
    chbGlobalMark_->setObjectName(QStringLiteral("ChBGlobalMark"));

    // 1. Language.
    if (language_ == 1)
        ApplyLanguage();
    // 2. Fonts.
    const QFont f8(QStringLiteral("MS Sans Serif"), 8);
    QFont labelFont = f8;
    labelFont.setBold(true);
    labelShowing_->setFont(labelFont);
    QPalette lp = labelShowing_->palette();
    // The label borrows the disabled text colour of its palette while staying enabled itself.
    lp.setColor(QPalette::WindowText, lp.color(QPalette::Disabled, QPalette::WindowText));
    labelShowing_->setPalette(lp);
    for (QWidget* w : std::initializer_list<QWidget*>{chbStatAccum_, chbStatLevel_, lParam_, lBand_, chbGlobalMark_})
        w->setFont(f8);
    const QFont listFont = ListFont();
    cbParam_->setFont(listFont);
    cbBand_->setFont(listFont);
    // 3. Check box widths.
    for (QCheckBox* c : {chbGlobalMark_, chbStatAccum_, chbStatLevel_}) {
        // Captions and fonts must be final here, because the widths below and the positions in
        // step 7 are measured from them. The height from adjustSize is kept; the width is replaced
        // on the next line.
        c->adjustSize();
        c->resize(TextWidth(c->font(), QStringLiteral(" ") + c->text()) + CheckBoxSize(), c->height());
    }
    for (QLabel* l : {lParam_, lBand_})
        l->adjustSize();
    // 4. Spacing and the list heights.
    viewSpacing_ = ViewerServices().ViewPanelBorder();
    const int pad = 6;
    // 5. The subscript of the parameter entries.
    {
        TTextMetric big, small;
        FontMetrics(listFont, big);
        FontMetrics(SubscriptFont(), small);
        // Puts the base line of the subscript 2 pixels below that of the first letter. With
        // ascents of 11 and 9 the raise is 4, and 4 + 9 = 13 against 11.
        cbParam_->SubscriptRaise = big.Ascent - small.Ascent + 2;
    }
    // 6. List widths.
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The list width is worked out from the widest ending instead of from the entries, so it stays
    // the same whichever parameters a unit offers. The single pixel added in the sum is the gap
    // DrawItem leaves before the subscript.
    int widest = 0;
    for (const char* s : {"", "Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "MPk", "eq"})
        widest = std::max(widest, TextWidth(SubscriptFont(), QLatin1String(s)));
    const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator);
    cbParam_->setFixedWidth(scroll + TextWidth(SubscriptFont(), QStringLiteral("A")) +
                            TextWidth(listFont, QStringLiteral("L")) + widest + 1 + 2 * pad + arrow);
    // Measured over 29 band names once, so that the bar does not change its layout with the bands
    // a unit uses.
    int widestBand = 0;
    for (int b = 0; b < 29; ++b)
        widestBand = std::max(widestBand, TextWidth(listFont, ThirdOctaveBandName(b, language_)));
    cbBand_->setFixedWidth(scroll + widestBand + 2 * pad + arrow);
    cbBand_->setMaxVisibleItems(10);
    // 7. The bar.
    const int vs = viewSpacing_;
    chbStatAccum_->move(0, vs);
    chbStatLevel_->move(0, chbStatAccum_->geometry().bottom() + 1 + vs);
    // The middle of the two stacked check boxes, on which the rest of the bar is centred. With
    // boxes 17 high and a spacing of 2 they lie at 2 to 18 and 21 to 37, so the middle is (2 + 38)
    // / 2 = 20 and a list 20 high goes to y = 10.
    const int lineMid = (chbStatAccum_->y() + chbStatLevel_->geometry().bottom() + 1) / 2;
    auto centre = [lineMid](QWidget* w) { w->move(w->x(), lineMid - w->height() / 2); };
    // QRect::right() is the last column inside the rectangle, hence the + 1 before each gap. Each
    // control is placed from the right edge of the one before, so the order of these moves
    // matters.
    lParam_->move(chbStatAccum_->geometry().right() + 1 + 5 * vs, 0);
    cbParam_->move(lParam_->geometry().right() + 1 + vs, 0);
    lBand_->move(cbParam_->geometry().right() + 1 + 4 * vs + 2, 0);
    cbBand_->move(lBand_->geometry().right() + 1 + vs, 0);
    chbGlobalMark_->move(cbBand_->geometry().right() + 1 + 4 * vs + 2, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{lParam_, cbParam_, lBand_, cbBand_, chbGlobalMark_})
        centre(w);
    pBottom_->resize(chbGlobalMark_->geometry().right() + 1,
                     chbStatLevel_->geometry().bottom() + 1 + chbStatAccum_->y() - 1);
    pStatAccum_->move(0, 0);
    pStatLevel_->move(pStatAccum_->geometry().right() + 1 + vs, 0);

    connect(chbStatAccum_, &QCheckBox::clicked, this, [this] { ChBStatClick(chbStatAccum_); });
    connect(chbStatLevel_, &QCheckBox::clicked, this, [this] { ChBStatClick(chbStatLevel_); });
    connect(chbGlobalMark_, &QCheckBox::clicked, this, [this] { ChBGlobalMarkClick(); });
    // currentIndexChanged is also emitted when code changes the entry, unlike clicked of the check
    // boxes. Code that fills or sets the lists therefore has to block their signals.
    connect(cbParam_, &QComboBox::currentIndexChanged, this, [this] { CBChange(cbParam_); });
    connect(cbBand_, &QComboBox::currentIndexChanged, this, [this] { CBChange(cbBand_); });

    // 8. The panes.
    auto makePane = [this](QFrame* home, int kind, QCheckBox* box) {
        // The frame is the pane's parent, but FreeCharts deletes the panes earlier, while the
        // members their callbacks use still exist.
        auto* pane = new TFormStatChart(this, language_);
        pane->SetHomePanel(home);
        pane->SetKind(kind);
        pane->SetCaption(box->text(), QStringLiteral(" ") + box->text());
        pane->OnCursorChange = [this](TFormStatChart* p) { StoreCursors(p); };
        pane->OnPaneClose = [this](TFormStatChart* p) { PaneClosed(p); };
        pane->SetDataName(QString());
        return pane;
    };
    accumChart_ = makePane(pStatAccum_, 0, chbStatAccum_);
    levelChart_ = makePane(pStatLevel_, 1, chbStatLevel_);
    // 9. Nothing shown yet.
    pStatAccum_->hide();
    pStatLevel_->hide();
    pBottom_->hide();
    labelShowing_->setGeometry(rect());
}

TFrameStat::~TFrameStat()
{
    // Set before the panes go, so that a cursor report made during their deletion is dropped by
    // StoreCursors.
    destroying_ = true;
    FreeCharts();
}

void TFrameStat::ApplyLanguage()
{
    // Changes texts only and measures nothing, so it has to run before the constructor sizes the
    // controls. The pane captions are taken from the check boxes afterwards and follow the
    // language too.
    lParam_->setText(QStringLiteral("Parameter:"));
    lBand_->setText(QStringLiteral("Band:"));
    chbStatAccum_->setText(QStringLiteral("Cumulated density"));
    chbStatLevel_->setText(QStringLiteral("Level histogram"));
    chbGlobalMark_->setText(QStringLiteral("Global markers"));
}

void TFrameStat::FreeCharts()
{
    // The pointers are cleared after deletion, so a second call does nothing and UpdateTitles
    // skips the missing panes.
    delete accumChart_;
    accumChart_ = nullptr;
    delete levelChart_;
    levelChart_ = nullptr;
}

void TFrameStat::UpdateTitles()
{
    const QString name = data_ ? data_->DisplayName() : QString();
    for (TFormStatChart* p : {accumChart_, levelChart_})
        if (p)
            p->SetDataName(name);
}

bool TFrameStat::CanShow(TTreeNode* node, TData* data)
{
    // Only a history on tree level 3 can be shown. The node, the unit and the result are passed on
    // separately, so that a missing selection can be told from a unit of the wrong kind.
    const bool ok = node && ViewerServices().GetNodeLevel(node) == 3 && data && data->IsHistory();
    CanPresentSelection(labelShowing_, node != nullptr, data != nullptr, ok);
    return ok;
}

// ---- Lists ----------------------------------------------------------------------------------

int TFrameStat::SelectedParameter() const
{
    // List entries and parameters_ share their index, which is why both are rebuilt together in
    // RefreshView. An index outside the vector counts as no selection.
    const int i = cbParam_->currentIndex();
    return (i >= 0 && size_t(i) < parameters_.size()) ? parameters_[size_t(i)].Parameter : -1;
}

// Picks the entry of the unit's chart parameter, the first entry if the unit's parameter is not
// listed, or none if the list is empty. With parameters 0, 3 and 5 listed, 3 selects entry 1 and 4
// selects entry 0. Callers block the list's signals around it.
void TFrameStat::SelectParameterEntry()
{
    int entry = parameters_.empty() ? -1 : 0;
    for (size_t i = 0; data_ && i < parameters_.size(); ++i)
        if (parameters_[i].Parameter == data_->ChartParameter()) {
            entry = int(i);
            break;
        }
    cbParam_->setCurrentIndex(entry);
}

int TFrameStat::BandComboIndex() const { return BandEntryOfStored(data_, storedBand_, cbBand_->count()); }

// The reverse of BandComboIndex, with -1 for units without bands. It asks isHidden, the list's own
// flag, since isVisible would also be false while the frame itself is hidden.
int TFrameStat::StoredBandIndex() const
{
    if (cbBand_->isHidden())
        return -1;
    return StoredBandOfEntry(data_, cbBand_->currentIndex(), cbBand_->count());
}

// Closes the gap left by a hidden band list. Must run before UpdateBottomWidth, which takes the
// width of the bar from the right edge of this box.
void TFrameStat::PlaceGlobalMark()
{
    const QWidget* before = cbBand_->isHidden() ? static_cast<QWidget*>(cbParam_) : cbBand_;
    chbGlobalMark_->move(before->geometry().right() + 1 + 4 * viewSpacing_ + 2, chbGlobalMark_->y());
}

// setChecked on an action emits toggled but not triggered, so bringing the ticks into line does
// not count as choosing the command.
void TFrameStat::SyncMenuChecks()
{
    TViewerServices& v = ViewerServices();
    auto tick = [&v](const char* name, bool on) {
        QAction* a = v.Command(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(on);
    };
    tick("MenuStatAccum", chbStatAccum_->isChecked());
    tick("MenuStatLevel", chbStatLevel_->isChecked());
    tick("MenuStatGlobalMark", chbGlobalMark_->isChecked());
}

// ---- Refresh --------------------------------------------------------------------------------

void TFrameStat::RefreshView()
{
    TViewerServices& v = ViewerServices();
    // The quick path: only the chart's choice of parameter or band changed.
    if (data_ && data_ == lastData_ && v.StatsRefresh == 2 && v.NodeData(v.SelectedNode()) == data_) {
        // The band is kept as a byte and read as signed, so a stored 255 means -1. If both choices
        // already match the lists there is nothing to compute.
        if (SelectedParameter() == data_->ChartParameter() && int8_t(data_->ChartBand()) == storedBand_)
            return;
        {
            // Without the blockers each list would start a computation of its own; the single
            // CBChange after the block covers both.
            const QSignalBlocker bp(cbParam_), bb(cbBand_);
            SelectParameterEntry();
            // Has to be set before BandComboIndex, which translates this very value into a list
            // entry.
            storedBand_ = int8_t(data_->ChartBand());
            if (!cbBand_->isHidden())
                cbBand_->setCurrentIndex(BandComboIndex());
        }
        // The null sender skips the test for a change, which would find none for the parameter, as
        // the unit already holds it. It also leaves ChartRefresh alone, since the change came from
        // the chart.
        CBChange(nullptr);
        return;
    }

    // 2. The selected unit.
    node_ = v.SelectedNode();
    data_ = v.GetNodeLevel(node_) == 3 ? v.NodeData(node_) : nullptr;
    if (!CanShow(node_, data_))
        data_ = nullptr;
    // 3. A processed history that hides its skipped samples shows its used records.
    bool compacted = false;
    if (data_ && data_->IsProcessed() && data_->ShowSkipped() == 0) {
        // If no used records can be built the unit counts as not presentable: it is dropped and
        // the label is updated for that case.
        compacted = data_->BuildUsedRecords();
        if (!compacted) {
            data_ = nullptr;
            CanPresentSelection(labelShowing_, true, true, false);
        }
    }
    // 4. Panels.
    pStatAccum_->setVisible(data_ && chbStatAccum_->isChecked());
    pStatLevel_->setVisible(data_ && chbStatLevel_->isChecked());
    pBottom_->setVisible(data_ != nullptr);
    UpdateTitles();
    // 5. Nothing to show.
    if (!data_) {
        // Closes the quick path, so the next unit shown gets a full refresh even if it is the same
        // one.
        lastData_ = nullptr;
        return;
    }
    // 6. The records.
    if (compacted)
        shownBlock_ = data_->ViewBlock();
    else
        shownBlock_ = {data_->BlockData(), data_->Block().size(), data_->RecordCount()};
    hasShownBlock_ = true;
    // 7. The parameter list.
    {
        // clear and the first addItem both change the current entry and would otherwise call
        // CBChange with a half-filled list.
        const QSignalBlocker b(cbParam_);
        cbParam_->clear();
        parameters_ = ParameterEntries(*data_);
        for (const TParameterEntry& e : parameters_)
            cbParam_->addItem(e.Text);
        SelectParameterEntry();
    }
    // 8. The band list.
    const int type = data_->BlockType();
    const bool bands = IsBandType(type);
    {
        const QSignalBlocker b(cbBand_);
        cbBand_->clear();
    }
    lBand_->setVisible(bands);
    cbBand_->setVisible(bands);
    // Order matters here: the visibility of the band list decides where the check box goes, and
    // the check box decides the width of the bar.
    PlaceGlobalMark();
    UpdateBottomWidth();
    // 9. Bands in use, then the Total.
    if (bands) {
        const QSignalBlocker b(cbBand_);
        // Only used bands get an entry, so entry and band numbers differ. With bands 1, 3 and 4 in
        // use the entries are 0, 1 and 2, and the Total is entry 3, always the last.
        const int n = BandsOfType(type);
        for (int band = 0; band < n; ++band)
            if (data_->BandUsed(band))
                cbBand_->addItem(BandName(n, band, language_));
        cbBand_->addItem(Text(language_, "Suma", "Total"));
        storedBand_ = int8_t(data_->ChartBand());
        bandItem_ = BandComboIndex();
        cbBand_->setCurrentIndex(bandItem_);
        // Written back from the entry really selected, so that unit and list agree. The band list
        // must be shown by now, as StoredBandIndex gives -1 for a hidden one.
        data_->SetChartBand(uint8_t(int8_t(StoredBandIndex())));
    }
    // 10. The choices back into the unit.
    bandItem_ = cbBand_->currentIndex();
    const int param = SelectedParameter();
    // Differs only when the unit's parameter was not listed and SelectParameterEntry fell back to
    // the first entry.
    if (param >= 0 && param != data_->ChartParameter())
        data_->SetChartParameter(uint8_t(param));
    // 11. The computation, with the cursor reports held back.
    auto accumReport = std::move(accumChart_->OnCursorChange);
    auto levelReport = std::move(levelChart_->OnCursorChange);
    // A moved-from std::function has an unspecified value, so both are cleared explicitly.
    // Resizing the panes and setting their cursors must not write passing values into the unit
    // through StoreCursors.
    accumChart_->OnCursorChange = nullptr;
    levelChart_->OnCursorChange = nullptr;
    TDualTrackBar* track = levelChart_->DualTrack();
    if (track)
        track->BeginUpdate();
    // The panes get their final size first, so the drawing done during the computation already
    // fits.
    FrameResize();
    ComputeDistributions();
    accumChart_->OnCursorChange = std::move(accumReport);
    levelChart_->OnCursorChange = std::move(levelReport);
    if (track)
        track->EndUpdate();
    // 12.
    if (pStatAccum_->isHidden() && pStatLevel_->isHidden())
        ChBStatClick(nullptr);
    // Set last: the quick path at the top is open only to a unit that has been through all the
    // steps.
    lastData_ = data_;
}

// Recomputes both panes from shownBlock_ and the current list entries, without changing the lists.
// It draws twice: first the bare axes, so the view has a valid picture during the pass over the
// records, then the finished curves and cursors.
void TFrameStat::ComputeDistributions()
{
    // 1.
    if (!hasShownBlock_)
        return;
    update();
    if (!data_)
        return;
    TData& u = *data_;
    const int type = u.BlockType();
    // 2. The popup menus follow the main window's commands.
    accumChart_->UpdateMenuEntries(type);
    levelChart_->UpdateMenuEntries(type);
    // 3. Ranges and arrays.
    const int low = u.ShowRangeLow(), high = std::max<int>(u.ShowRangeHigh(), low + 1);
    // The range is at least 1 wide, even if the unit gives equal limits: 20 and 20 become 20 and
    // 21.
    for (TFormStatChart* p : {accumChart_, levelChart_}) {
        p->LowDb = low;
        p->HighDb = high;
    }
    // The cumulative curve and the counts hold ten steps per dB, the histogram one, each with both
    // ends included. A range of 20 to 120 gives 1001, 1001 and 101 values.
    accumChart_->Curve.assign(size_t((high - low) * 10 + 1), 0);
    levelChart_->Curve.assign(size_t(high - low + 1), 0);
    levelChart_->Counts.assign(size_t((high - low) * 10 + 1), 0);
    levelChart_->UpdateTrackCount();
    // 4. The band.
    storedBand_ = IsBandType(type) ? StoredBandIndex() : -1;
    // 5. The measuring range.
    const int param = SelectedParameter();
    // The parameter's byte is read only if it lies inside the block; otherwise the code is -1.
    // Without a selected parameter the upper limit is the unit's own range.
    const int code = (param >= 0 && hist::Params + param < u.Block().size())
                         ? uint8_t(u.Block()[hist::Params + param]) : -1;
    const int measureHigh = param >= 0 ? MeasureHighDbOf(u, code) : u.RangeHigh();
    for (TFormStatChart* p : {accumChart_, levelChart_}) {
        p->MeasureLowDb = u.RangeLow();
        p->MeasureHighDb = measureHigh;
    }
    // 6. Axes without curves meanwhile.
    accumChart_->Percentiles.clear();
    for (TFormStatChart* p : {accumChart_, levelChart_}) {
        // 1000 stands for 100 %, the scale that remains if no sample is counted.
        p->SetDataMax(1000);
        p->Redraw(false);
    }
    // 7.-9. One pass over the records.
    TStatSource src;
    // Records and their number come from the shown block, which may be the compacted one, while
    // the layout of a record comes from the unit.
    src.Block = shownBlock_.data;
    src.Size = shownBlock_.size;
    src.RecordCount = shownBlock_.recordCount;
    src.BlockType = type;
    src.ParameterCount = u.ParameterCount();
    src.ParameterIndex = param;
    src.StoredBand = storedBand_;
    // One flag for every band, used or not, so that the position in the vector remains the band
    // number.
    for (int b = 0; b < BandsOfType(type); ++b)
        src.BandsInUse.push_back(u.BandUsed(b) ? 1 : 0);
    TLevelStatistics st;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor when the block is left, by an exception as well. Each
        // setOverrideCursor needs exactly one restore, because Qt stacks them.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // repaint draws at once, where update would wait for the event loop, which does not run
        // during the computation.
        st = ComputeLevelStatistics(src, low, high, [this] { repaint(); });
    }
    // 10.-11. The results.
    accumChart_->Curve = std::move(st.Cumulative);
    // The zero-filled arrays from step 3 served the drawing meanwhile and are replaced by the
    // results here.
    levelChart_->Curve = std::move(st.Histogram);
    levelChart_->Counts = std::move(st.Counts);
    for (TFormStatChart* p : {accumChart_, levelChart_})
        p->CountedSamples = st.CountedSamples;
    // Without a counted sample the curves hold no values: the scales stay at 100 %.
    if (st.CountedSamples > 0) {
        accumChart_->SetDataMax(st.CumulativeMax);
        accumChart_->CurveMin = st.CumulativeMin;
        levelChart_->SetDataMax(st.HistogramMax);
    } else {
        accumChart_->CurveMin = 0;
    }
    // 12. The statistical levels.
    accumChart_->Percentiles = std::move(st.Percentiles);
    // 13. Title.
    QString title = cbParam_->currentText();
    // The last entry is the Total and adds nothing to the title. With four entries, 0 to 2 append
    // a tab and the band name, 3 does not.
    if (IsBandType(type) && cbBand_->currentIndex() >= 0 && cbBand_->currentIndex() < cbBand_->count() - 1)
        title += QLatin1Char('\t') + cbBand_->currentText();
    accumChart_->Title = title;
    levelChart_->Title = title;
    // 14. Cursors.
    if (globalCursors_) {
        // Global cursors belong to the panes and are kept from unit to unit; otherwise each unit
        // brings its own.
        accumChart_->ReapplyCursors();
        levelChart_->ReapplyCursors();
    } else {
        const TStatisticsState& s = u.StatisticsState();
        // The unit keeps three values: the first for the cumulative pane, together with the mode,
        // the other two for the histogram. StoreCursors writes them in the same order.
        accumChart_->SetCursors(s.mode, s.values[0], 0);
        levelChart_->SetCursors(0, s.values[1], s.values[2]);
    }
    // 15.
    accumChart_->Redraw(true);
    levelChart_->Redraw(true);
    // Comes last, since the share between the cursors depends on both the new counts and the
    // cursors just set.
    levelChart_->ShowBetweenPercent();
}

// ---- Handlers -------------------------------------------------------------------------------

void TFrameStat::CBChange(QObject* sender)
{
    // The sender tells which list changed and limits what is written to the unit; a null sender
    // takes over both choices.
    if (!data_)
        return;
    const int bandEntry = cbBand_->currentIndex();
    const int param = SelectedParameter();
    // Ends a call from a list when neither choice differs from what is in use: the band is
    // compared with the entry last applied, the parameter with the unit's.
    if (sender && (bandEntry < 0 || bandEntry == bandItem_) && (param < 0 || param == data_->ChartParameter()))
        return;
    if (!sender || sender == cbBand_) {
        // The value goes in as a byte and is read back as signed below, so -1 is stored as 255 and
        // returns as -1.
        data_->SetChartBand(uint8_t(int8_t(StoredBandIndex())));
        bandItem_ = bandEntry;
        storedBand_ = int8_t(data_->ChartBand());
    }
    if ((!sender || sender == cbParam_) && param >= 0)
        data_->SetChartParameter(uint8_t(param));
    // Asks the chart view to follow, for choices made in this view's own lists.
    if (sender)
        ViewerServices().ChartRefresh |= 2;
    ComputeDistributions();
}

void TFrameStat::StoreCursors(TFormStatChart* pane)
{
    // Global cursors are not stored, so the unit keeps its own and gets them back when the box is
    // cleared.
    if (destroying_ || !data_ || globalCursors_)
        return;
    int mode, v1, v2;
    pane->GetCursors(&mode, &v1, &v2);
    // Works on a copy of the whole state, so the values of the other pane go back unchanged.
    TStatisticsState s = data_->StatisticsState();
    // The unit holds 16-bit values; a larger one is held at the limit, 40000 becoming 32767,
    // instead of wrapping round.
    auto level = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
    if (pane == accumChart_) {
        s.mode = uint8_t(mode);
        s.values[0] = level(v1);
    } else if (pane == levelChart_) {
        s.values[1] = level(v1);
        s.values[2] = level(v2);
    }
    data_->SetStatisticsState(s);
}

void TFrameStat::PaneClosed(TFormStatChart* pane)
{
    QCheckBox* box = pane == accumChart_ ? chbStatAccum_ : pane == levelChart_ ? chbStatLevel_ : nullptr;
    if (!box)
        return;
    // setChecked does not emit clicked, so the handler is called directly.
    box->setChecked(false);
    ChBStatClick(box);
}

void TFrameStat::ChBStatClick(QObject* sender)
{
    // A sender other than the two boxes, such as null, changes no pane and just brings width,
    // menu, print commands and message up to date.
    if (sender == chbStatAccum_)
        pStatAccum_->setVisible(data_ && chbStatAccum_->isChecked());
    else if (sender == chbStatLevel_)
        pStatLevel_->setVisible(data_ && chbStatLevel_->isChecked());
    UpdateBottomWidth();
    SyncMenuChecks();
    TViewerServices& v = ViewerServices();
    v.UpdatePrintCommands(v.CurrentViewTab(), v.SelectedNode());
    if (!pStatAccum_->isHidden() || !pStatLevel_->isHidden()) {
        labelShowing_->hide();
        FrameResize();
    } else if (data_) {
        labelShowing_->setText(Text(language_, "Nie wybrano rodzaju prezentacji.", "nothing to presentation"));
        labelShowing_->show();
    }
}

void TFrameStat::ChBGlobalMarkClick()
{
    // Switching on changes nothing on screen: the panes keep their present cursors, which then
    // apply to later units. Switching off brings back those stored in the unit.
    globalCursors_ = chbGlobalMark_->isChecked();
    if (!globalCursors_ && data_) {
        const TStatisticsState& s = data_->StatisticsState();
        accumChart_->SetCursors(s.mode, s.values[0], 0);
        levelChart_->SetCursors(0, s.values[1], s.values[2]);
        accumChart_->Redraw(true);
        levelChart_->Redraw(true);
        levelChart_->ShowBetweenPercent();
    }
    SyncMenuChecks();
}

// ---- Layout ---------------------------------------------------------------------------------

void TFrameStat::UpdateBottomWidth()
{
    // The bar is at least as wide as its controls and as the shown panes need. Panes with minimum
    // widths of 300 and 250 and a spacing of 2 give 552, which wins over controls ending at 480.
    int panes = 0;
    const bool both = !pStatAccum_->isHidden() && !pStatLevel_->isHidden();
    if (!pStatAccum_->isHidden())
        panes += accumChart_->MinWidth();
    if (!pStatLevel_->isHidden())
        panes += levelChart_->MinWidth();
    if (both)
        panes += viewSpacing_;
    pBottom_->resize(std::max(chbGlobalMark_->geometry().right() + 1, panes), pBottom_->height());
}

void TFrameStat::FrameResize()
{
    labelShowing_->setGeometry(rect());
    pBottom_->move(0, height() - pBottom_->height());
    // Must precede the reading of the bar's width for W below.
    UpdateBottomWidth();
    // Kept at 1 or more for a frame lower than the bar.
    const int h = std::max(pBottom_->y() - viewSpacing_, 1);
    // In a frame narrower than the bar the panes keep the bar's width and run past the frame's
    // edge.
    const int W = std::max(width(), pBottom_->width());
    const bool a = !pStatAccum_->isHidden(), l = !pStatLevel_->isHidden();
    if (a && l) {
        const int w1 = (W - viewSpacing_) / 2;
        pStatAccum_->setGeometry(pBottom_->x(), 0, w1, h);
        // The second pane takes the remainder, so no pixel is lost to rounding: with W = 600 and a
        // spacing of 3 the panes are 298 and 299 wide, the second starting at 301.
        pStatLevel_->setGeometry(pBottom_->x() + w1 + viewSpacing_, 0, W - w1 - viewSpacing_, h);
    } else if (a) {
        pStatAccum_->setGeometry(pBottom_->x(), 0, W, h);
    } else if (l) {
        pStatLevel_->setGeometry(pBottom_->x(), 0, W, h);
    }
}

void TFrameStat::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    FrameResize();
}

bool TFrameStat::eventFilter(QObject* watched, QEvent* e)
{
    // A click on the empty bar or on a list's label takes the focus away from the lists, which
    // then lose their highlight. The event is not consumed.
    if (e->type() == QEvent::MouseButtonPress && (watched == pBottom_ || watched == lParam_ || watched == lBand_))
        pBottom_->setFocus();
    return QFrame::eventFilter(watched, e);
}

} // namespace ziruvav
