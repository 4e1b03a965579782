/*
 * Shows the measured values of the selected tree node's unit in a grid, and lets the user skip or
 * use samples and bands and edit single cells. RefreshView takes the unit from ViewerServices and
 * lays it out in sheet_, whose model and grid state the grid widget shares; grid callbacks then
 * bring keys, mouse and scrolling back here. Skip and use actions mostly end in PMenuUseClick,
 * which changes the unit and refreshes or rebuilds the cells. Cell edits run from StartCellEdit
 * through EditCellChange to StoreEdit, which writes into the unit's raw block and can repeat the
 * write in linked units.
 */
#include "ZiruvavFrameTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ConfBox.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavReadWriteTable.h"
#include "ZiruvavTableGrid.h"
#include "ZiruvavTableMarkers.h"
#include "ZiruvavTableValues.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

// Language 0 picks the Polish text, any other value the English one. The literals hold Polish
// letters, so they are decoded as UTF-8.
QString Pick(int lang, const char* polish, const char* english)
{
    return QString::fromUtf8(lang == 0 ? polish : english);
}

QString DecimalSeparator()
{
    // The cell editor fills, filters and parses levels with this same separator, so the text it
    // shows can be read back. A dot stands in when the locale gives none.
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QStringLiteral(".") : s;
}

// The block types with one column per band; band headers, band menu items and the use row depend
// on this test.
bool SpectrumType(int t) { return t == 1 || t == 2 || t == 6 || t == 7; }

// Shows the wait cursor for the life of the object. Qt keeps override cursors on a stack, so each
// push needs exactly one pop; the destructor gives that on every return path, and a copy would pop
// twice.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The items of the skip/use menu, in their order (an empty name is a separator).
struct TMenuText {
    // Becomes the action's object name, by which MenuItem finds it and PMenuUseClick decides what
    // to do.
    const char* name;
    // Null here is what makes the entry a separator. Separators keep a name too, so that the popup
    // can hide them one by one.
    const char* polish;
    const char* english;
};
// The names carry meaning: PMenuUseClick takes an item for a sample item if its name contains
// "Sample", and for a band item otherwise. A new skip or use item must keep to that.
const TMenuText kMenu[] = {
    {"MenuSampleCutUnder", "Pomijaj próbki jeśli UNDER", "Skip samples if UNDER"},
    {"MenuSampleCutOver", "Pomijaj próbki jeśli OVER", "Skip samples if OVER"},
    {"MenuSampleCutUnderVal", "Pomijaj próbki poniżej wartości...", "Skip samples less than..."},
    {"MenuSampleCutOverVal", "Pomijaj próbki powyżej wartości...", "Skip samples greater than..."},
    {"PMenuUseSeparator1", nullptr, nullptr},
    {"MCutCurSample", "Pomiń tę próbkę", "Skip that sample"},
    {"MCutSampleUp", "Pomiń wszystkie poprzednie próbki", "Skip all previous samples"},
    {"MCutSampleDown", "Pomiń wszystkie następne próbki", "Skip all following samples"},
    {"MUseCurSample", "Użyj tej próbki", "Use that sample"},
    {"MUseSampleUp", "Użyj wszystkich poprzednich próbek", "Use all previous samples"},
    {"MUseSampleDown", "Użyj wszystkich następnych próbek", "Use all following samples"},
    {"MUseSampleAll", "Użyj wszystkich próbek", "Use all samples"},
    {"PMenuUseSeparator2", nullptr, nullptr},
    {"MCutCurBand", "Pomiń to pasmo", "Skip that band"},
    {"MCutBandDown", "Pomiń wszystkie pasma poniżej", "Skip all bands below"},
    {"MCutBandUp", "Pomiń wszystkie pasma powyżej", "Skip all bands above"},
    {"MUseCurBand", "Użyj tego pasma", "Use that band"},
    {"MUseBandDown", "Użyj wszystkich pasm poniżej", "Use all bands below"},
    {"MUseBandUp", "Użyj wszystkich pasm powyżej", "Use all bands above"},
    {"MUseBandAll", "Użyj wszystkich pasm", "Use all bands"},
    {"PMenuUseSeparator3", nullptr, nullptr},
    {"MenuReadWriteFileData", "Odczytaj / zapisz dane Tabeli", "Open/Save Table data"},
};

// Rule items name no sample or band. PMenuUseClick hands them on by name before it looks at the
// lock or the index.
bool IsRuleItem(const QString& n)
{
    return n == QLatin1String("MenuSampleCutUnder") || n == QLatin1String("MenuSampleCutOver")
           || n == QLatin1String("MenuSampleCutUnderVal") || n == QLatin1String("MenuSampleCutOverVal");
}

// A glyph of a go-to button: a short word over a mark.
QIcon GoToGlyph(const QString& word, const QColor& colour)
{
    // The same size as the icon size set on the go-to buttons, so the small text is drawn without
    // scaling.
    QPixmap pix(30, 13);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    QFont f(QStringLiteral("Small Fonts"), 6, QFont::Bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(0, 0, 30, 13), Qt::AlignCenter, word);
    // The painter must let go of the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pix);
}

} // namespace

TFrameTable::TFrameTable(QWidget* owner, int language)
    : QFrame(owner), language_(language == 0 ? 0 : 1),
      sheet_(language_, [] {
          QFont f(QStringLiteral("MS Sans Serif"), 8);
          f.setBold(true);
          return f;
      }())
{
    // The order below matters: ApplyLanguage sets texts on the controls and menu items, and
    // UpdateColors works on the label and the grid, so both need them built. The frame stays
    // hidden until its owner shows it.
    setObjectName(QStringLiteral("FrameTable"));
    links_.EditSynchronize = ViewerServices().Options.EditSynchronize;
    BuildControls();
    BuildMenu();
    ApplyLanguage();
    UpdateColors();
    hide();
}

TFrameTable::~TFrameTable()
{
    // The children outlive this object's own part; they must not call back into it.
    editCell_->removeEventFilter(this);
    // The callbacks capture this and use sheet_ and look_. Those members are gone by the time the
    // base class deletes the child widgets, and a child can still lose focus or be hidden while it
    // is deleted.
    disconnect(editCell_, nullptr, this, nullptr);
    grid_->OnSelectCell = nullptr;
    grid_->OnTopLeftChanged = nullptr;
    grid_->OnResize = nullptr;
    grid_->OnDrawCell = nullptr;
    grid_->OnKeyDown = nullptr;
    grid_->OnMouseFilter = nullptr;
    grid_->OnMouseDown = nullptr;
    grid_->OnMouseMove = nullptr;
    grid_->OnDblClick = nullptr;
    grid_->OnFocusOut = nullptr;
}

void TFrameTable::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    labelShowing_ = new QLabel(this);
    labelShowing_->setObjectName(QStringLiteral("LabelShowing"));
    labelShowing_->setAlignment(Qt::AlignCenter);
    labelShowing_->setWordWrap(true);
    QFont lf(QStringLiteral("MS Sans Serif"), 8);
    lf.setBold(true);
    labelShowing_->setFont(lf);
    layout->addWidget(labelShowing_, 1);

    // The grid works directly on the model and grid state inside sheet_, so a change made through
    // either side is seen by both, and sheet_ must outlive the grid's use of them.
    grid_ = new TTableGrid(&sheet_.Model, &sheet_.Grid, this);
    grid_->setObjectName(QStringLiteral("SGData"));
    grid_->setFont(sheet_.GridFont());
    grid_->hide();
    layout->addWidget(grid_, 1);
    grid_->OnSelectCell = [this](int c, int r) { return SGDataSelectCell(c, r); };
    // Ignored during RefreshView's layout, when the grid and the sheet may not agree yet;
    // RefreshView fills the visible cells itself afterwards.
    grid_->OnTopLeftChanged = [this] {
        if (!layingOut_)
            SGDataTopLeftChanged();
    };
    grid_->OnResize = [this] {
        if (!layingOut_ && sheet_.IsHistory())
            sheet_.EnsureVisibleFilled();
        ApplyGridVisibility();
    };
    grid_->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, bool selected) {
        // The editor counts as focus of the grid, so the current cell keeps its focused look while
        // it is being edited.
        DrawTableCell(p, sheet_, look_, c, r, rect, selected, grid_->hasFocus() || editCell_->hasFocus());
    };
    grid_->OnKeyDown = [this](QKeyEvent* e) { return SGDataKeyDown(e); };
    grid_->OnMouseFilter = [this](QMouseEvent* e) { return GridMouseFilter(e); };
    grid_->OnMouseDown = [this](QMouseEvent* e) { SGDataMouseDown(e); };
    grid_->OnMouseMove = [this](QMouseEvent* e) { SGDataMouseMove(e); };
    grid_->OnDblClick = [this](QMouseEvent* e) { SGDataDblClick(e); };
    grid_->OnFocusOut = [this](QWidget* next) {
        // Focus passing from the grid to the editor is the normal start of an edit; any other
        // destination closes the editor.
        if (next != editCell_)
            editCell_->hide();
    };

    panelBottom_ = new QWidget(this);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    layout->addWidget(panelBottom_, 0);
    bevel_ = new QFrame(panelBottom_);
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    panelChB_ = new QWidget(panelBottom_);
    panelChB_->setObjectName(QStringLiteral("PanelChB"));
    panelBtn_ = new QWidget(panelBottom_);
    panelBtn_->setObjectName(QStringLiteral("PanelBtn"));
    chbShowCut_ = new QCheckBox(panelChB_);
    chbShowCut_->setObjectName(QStringLiteral("ChBShowCut"));
    chbShowCut_->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    connect(chbShowCut_, &QCheckBox::clicked, this, [this] { ChBShowCutClick(); });
    // Both lists, the glyphs and btnGoTo_ share one order: UNDER, OVER, used, skipped.
    // ApplyLanguage and RefreshView address the buttons by these positions.
    static const char* const names[4] = {"BtnGoToUNDER", "BtnGoToOVER", "BtnGoToUse", "BtnGoToCut"};
    static const char* const commands[4] = {"MenuTableGoToUnder", "MenuTableGoToOver", "MenuTableGoToUse",
                                            "MenuTableGoToCut"};
    const QIcon glyphs[4] = {GoToGlyph(QStringLiteral("UNDER"), Qt::red), GoToGlyph(QStringLiteral("OVER"), Qt::red),
                             GoToGlyph(QStringLiteral("+"), Qt::darkGreen), GoToGlyph(QStringLiteral("-"), Qt::gray)};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(panelBtn_);
        b->setObjectName(QLatin1String(names[i]));
        b->setAutoRaise(true);
        b->setFixedSize(34, 17);
        b->setIcon(glyphs[i]);
        b->setIconSize(QSize(30, 13));
        // A click on a go-to button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        const QString command = QLatin1String(commands[i]);
        // The command is looked up at each click, so it need not exist when the buttons are built;
        // without one the click does nothing.
        connect(b, &QToolButton::clicked, this, [command] {
            if (QAction* a = ViewerServices().Command(command))
                a->trigger();
        });
        btnGoTo_[i] = b;
    }

    // A child of the viewport, so that StartCellEdit can place it with the cell's own coordinates.
    editCell_ = new QLineEdit(grid_->viewport());
    editCell_->setObjectName(QStringLiteral("EditCell"));
    editCell_->setFrame(false);
    QFont ef(QStringLiteral("MS Sans Serif"), 8);
    ef.setBold(true);
    editCell_->setFont(ef);
    editCell_->hide();
    // Sends the editor's keys and its loss of focus through eventFilter before the line edit sees
    // them.
    editCell_->installEventFilter(this);
    // textEdited comes from the user's typing only, not from setText, so filling the editor does
    // not run the filter.
    connect(editCell_, &QLineEdit::textEdited, this, &TFrameTable::EditCellChange);

    LayoutBottomPanel();
}

// Places the bottom controls by hand. With a border of 2 the row starts at y = 4, the buttons
// stand at x = 2, 40, 78 and 116, and the panel is 17 + 6 + 2 = 25 high. It has to run again
// whenever the check box caption or the visibility of its panel changes.
void TFrameTable::LayoutBottomPanel()
{
    const int border = ViewerServices().ViewPanelBorder();
    const int bevelHeight = 2;
    const int btnW = 34, btnH = 17;
    const int top = 2 * border;
    int left = 2 * border - bevelHeight;
    for (QToolButton* b : btnGoTo_) {
        b->move(std::max(left, 0), top);
        left += btnW + top;
    }
    const int height = btnH + 3 * border + bevelHeight;
    panelBottom_->setFixedHeight(height);
    const QString caption = chbShowCut_->text();
    // The width follows the translated caption, with a space's width as the gap between box and
    // text.
    const int chbWidth = TextWidth(chbShowCut_->font(), QStringLiteral(" ") + caption) + CheckBoxSize();
    chbShowCut_->setGeometry(0, top + (btnH - chbShowCut_->sizeHint().height()) / 2, chbWidth,
                             chbShowCut_->sizeHint().height());
    panelChB_->setGeometry(0, bevelHeight, chbWidth + 4, height - bevelHeight);
    // Wider than the panel is expected to get; the parent clips it, so a resize needs no new
    // layout.
    bevel_->setGeometry(0, 0, 4096, bevelHeight);
    // isVisible is false as long as a parent is hidden, so isHidden is asked as well: it tells
    // whether the check box panel itself was switched off. If it was, the buttons move to the left
    // edge.
    panelBtn_->setGeometry(panelChB_->isVisible() || !panelChB_->isHidden() ? chbWidth + 4 : 0, bevelHeight, 4096,
                           height - bevelHeight);
}

// Creates all items once, with Polish texts that ApplyLanguage replaces. PMenuUsePopup later only
// changes their visibility, state, data and two of the texts.
void TFrameTable::BuildMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PMenuUse"));
    for (const TMenuText& m : kMenu) {
        QAction* a = nullptr;
        if (!m.polish) {
            a = menu_->addSeparator();
        } else {
            a = menu_->addAction(QString::fromUtf8(m.polish));
            // -1 means no sample or band is chosen; PMenuUseClick ignores sample and band items
            // that carry a negative index.
            a->setData(-1);
            connect(a, &QAction::triggered, this, [this, a] {
                if (a->objectName() == QLatin1String("MenuReadWriteFileData"))
                    MenuReadWriteFileDataClick();
                else
                    PMenuUseClick(a);
            });
        }
        a->setObjectName(QLatin1String(m.name));
    }
    // Clears the sample hint of the status line, which would otherwise stay while the menu is
    // open.
    connect(menu_, &QMenu::aboutToShow, this, [] { ViewerServices().SetStatusHint(QString()); });
}

// Returns null for an unknown name. Most callers use the result unchecked, so the names they pass
// must stand in kMenu.
QAction* TFrameTable::MenuItem(const QString& name) const
{
    for (QAction* a : menu_->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TFrameTable::ApplyLanguage()
{
    chbShowCut_->setText(Pick(language_, "Pokaż pominięte próbki i pasma", "Show skipped samples and bands"));
    btnGoTo_[0]->setToolTip(Pick(language_, "Idż do próbki ze statusem UNDER", "Go to next sample marked UNDER"));
    btnGoTo_[1]->setToolTip(Pick(language_, "Idż do próbki ze statusem OVER", "Go to next sample marked OVER"));
    btnGoTo_[2]->setToolTip(Pick(language_, "Idż do próbki użytej", "Go to next used sample"));
    btnGoTo_[3]->setToolTip(Pick(language_, "Idż do próbki pominiętej", "Go to next skipped sample"));
    for (const TMenuText& m : kMenu)
        if (m.polish)
            if (QAction* a = MenuItem(QLatin1String(m.name)))
                a->setText(Pick(language_, m.polish, m.english));
    // The new caption has another width, which moves the button panel.
    LayoutBottomPanel();
}

void TFrameTable::FreeResources()
{
    // The editor is closed first, because its target is an offset into the unit that is being let
    // go.
    HideCellEditor();
    links_.Free();
    sheet_.Layout(nullptr, nullptr);
}

// Rebuilds everything derived from the palette. The focus patterns and the under mark are prepared
// here in advance, so a palette change without this call would leave old colours in the drawing.
void TFrameTable::UpdateColors()
{
    look_.UpdateColors(palette());
    look_.BuildFocusPatterns();
    look_.BuildUnderMark(sheet_.GridFont());
    QPalette lp = labelShowing_->palette();
    lp.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::Text));
    labelShowing_->setPalette(lp);
    grid_->viewport()->update();
}

void TFrameTable::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    // UpdateColors needs the child widgets, so nothing is done while there is no grid.
    if (e->type() == QEvent::PaletteChange && grid_)
        UpdateColors();
}

// ---- Showing -------------------------------------------------------------------------------

bool TFrameTable::IsDataNode(TTreeNode* node, TData* unit) const
{
    // The pair counts only if the node lies on level 3 and still holds this very unit, so a node
    // combined with another node's unit is refused.
    if (!node || !unit)
        return false;
    TViewerServices& v = ViewerServices();
    return v.GetNodeLevel(node) == 3 && v.NodeData(node) == unit;
}

bool TFrameTable::CanShowData(TTreeNode* node, TData* unit)
{
    const bool can = IsDataNode(node, unit);
    CanPresentSelection(labelShowing_, node != nullptr, unit != nullptr, can);
    return can;
}

bool TFrameTable::CanShowSelected() { return CanShowData(sheet_.Node, sheet_.Data); }

bool TFrameTable::TableTabCurrent() const { return ViewerServices().CurrentViewTab() == TableTab; }

void TFrameTable::ApplyGridVisibility()
{
    const bool visible = sheet_.Data && sheet_.GridVisible;
    // Calls setVisible only on a real change: hidden while it should be visible, or shown while it
    // should not. This runs after nearly every refresh and on each resize.
    if (grid_->isHidden() == visible)
        grid_->setVisible(visible);
    if (!visible)
        editCell_->hide();
}

void TFrameTable::HideCellEditor() { editCell_->hide(); }

void TFrameTable::RefillValues()
{
    TData* u = sheet_.Data;
    if (!u)
        return;
    // The record source is renewed before the cells are filled from it. The layout stays as it is,
    // so this suits changed values but not a changed number of rows or columns.
    sheet_.RenewRecordSource();
    sheet_.FillVisibleCells(true);
    ApplyGridVisibility();
}

// Rebuilds the whole table for the node selected in the tree. The order is fixed: take over the
// selection, close the editor and drop the links, set up the bottom panel, then lay out the sheet
// at the grid's real size.
void TFrameTable::RefreshView()
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    TData* unit = v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    // Both are stored before the check below, because CanShowSelected reads them from the sheet.
    sheet_.Node = node;
    sheet_.Data = unit;
    // The label is set in every case, so that it never tells of an earlier selection.
    if (!CanShowSelected())
        unit = nullptr;
    // The edit target and the links belong to the previous selection and must not be used with the
    // new unit.
    editCell_->hide();
    links_.Free();

    const bool history = unit && unit->IsHistory();
    const bool processed = unit && unit->IsProcessed();
    // A history has the panel in any case, for its go-to buttons. Other units get it only if they
    // are processed spectra, where the check box can reveal skipped bands.
    panelBottom_->setVisible(unit && (history || (processed && SpectrumType(unit->BlockType()))));
    panelChB_->setVisible(processed);
    panelBtn_->setVisible(history);
    btnGoTo_[2]->setEnabled(v.Command(QStringLiteral("MenuTableGoToUse"))->isEnabled());
    btnGoTo_[3]->setEnabled(v.Command(QStringLiteral("MenuTableGoToCut"))->isEnabled());
    LayoutBottomPanel();

    if (!unit) {
        sheet_.Layout(nullptr, node);
        ApplyGridVisibility();
        return;
    }
    {
        // The box and the menu command only mirror the unit's setting here; with their signals
        // blocked, nobody takes the update for a user's choice.
        const QSignalBlocker block(chbShowCut_);
        chbShowCut_->setChecked(unit->ShowSkipped() != 0);
    }
    if (QAction* showCut = v.Command(QStringLiteral("MenuShowCut"))) {
        const QSignalBlocker block(showCut);
        showCut->setCheckable(true);
        showCut->setChecked(unit->ShowSkipped() != 0);
    }
    look_.CheckMark = v.CheckMarkPixmap();
    look_.NoCheckMark = v.NoCheckPixmap();
    // Pictures are used only if both exist. The flag also decides in SGDataMouseDown whether a
    // click must hit the picture or just the cell.
    sheet_.CheckMarks = !look_.CheckMark.isNull() && !look_.NoCheckMark.isNull();

    // Showing and activating the grid resizes it, and that would call back into a sheet that is
    // only half set up.
    layingOut_ = true;
    // The grid takes its place first, so that the layout sees its real size.
    grid_->show();
    if (layout())
        layout()->activate();
    // The sheet computes from these numbers, not from the widget, so they must be current before
    // Layout runs.
    sheet_.Grid.ClientWidth = grid_->viewport()->width();
    sheet_.Grid.ClientHeight = grid_->viewport()->height();
    sheet_.Layout(unit, node);
    grid_->GridChanged();
    layingOut_ = false;
    // Done after the flag is cleared, to make up for the resize and scroll callbacks that were
    // ignored during the layout. A history fills the records in view and leaves the others until
    // they are scrolled to.
    if (sheet_.IsHistory())
        sheet_.EnsureVisibleFilled();
    ApplyGridVisibility();
    if (TableTabCurrent())
        UpdateStatusLine(grid_->viewport()->mapFromGlobal(QCursor::pos()));
}

void TFrameTable::ResetSelection()
{
    sheet_.ResetSelection();
    ApplyGridVisibility();
}

void TFrameTable::FillBandHeaders() { sheet_.FillBandHeaders(); }

// Runs after scrolling, and also from StoreEdit when an edited value may show in the merged or
// floating area. New rows are filled first, so that the areas and the repaint work with complete
// cells.
void TFrameTable::SGDataTopLeftChanged()
{
    if (sheet_.IsHistory()) {
        sheet_.EnsureVisibleFilled();
        if (TableTabCurrent())
            UpdateStatusLine(grid_->viewport()->mapFromGlobal(QCursor::pos()));
    }
    if (sheet_.MergeAreaBase.IsSet() || sheet_.FloatArea.IsSet())
        sheet_.UpdateAreas();
    ApplyGridVisibility();
    grid_->viewport()->update();
}

// ---- Position -------------------------------------------------------------------------------

int TFrameTable::CurrentSample() const { return sheet_.Data ? int(sheet_.Data->TableRecord()) : 0; }

// Makes a stored sample current and brings it into view. Stored indices count all samples, shown
// ones only the rows on display, so the index is converted first. The parameter row within the
// sample is kept.
void TFrameTable::GoToSample(int32_t stored)
{
    TData* u = sheet_.Data;
    if (!u || !u->IsHistory() || !sheet_.GridVisible)
        return;
    TGridState& g = sheet_.Grid;
    const int p = sheet_.ParamsPerSample();
    int32_t s = u->ShownIndexOf(stored);
    s = std::min(s, (g.RowCount - g.FixedRows - sheet_.UseRow - 1) / p);
    s = std::max(s, 0);
    const int32_t i = u->StoredIndexOf(s);
    // The sample is already current, so the selection and the scroll position stay untouched.
    if (i == int32_t(u->TableRecord()))
        return;
    // With 3 rows per sample, 1 fixed row, no use row and parameter row 2, shown sample 5 gives 15
    // + 1 + 0 + 2 = 18. The sum is made in 64 bits so that a long history cannot overflow before
    // the comparison with RowCount.
    const qint64 target = qint64(s) * p + g.FixedRows + sheet_.UseRow + u->TableRow();
    if (target >= g.RowCount)
        return;
    u->SetTableRecord(uint32_t(i));
    grid_->SetCurrent(g.Col, int(target));
    const int first = s * p + g.FixedRows + sheet_.UseRow;
    const int visible = std::max(g.VisibleRowCount(), 1);
    // Scrolls only if the sample's first row is out of view. With 10 visible rows from row 1,
    // first row 16 lies past row 10, so the top becomes 16 - 10 + 1 = 7 and row 16 is the last one
    // shown.
    if (first > g.TopRow + visible - 1)
        grid_->SetTopRow(first - visible + 1);
    else if (first < g.TopRow)
        grid_->SetTopRow(first);
    if (TableTabCurrent())
        grid_->setFocus();
}

// Decides whether the grid may select a cell; false refuses it. A refused cell on the way of an
// arrow key must not stop the movement, so the direction is read from the difference to the
// current cell, and the cell beyond is requested or the view is scrolled instead.
bool TFrameTable::SGDataSelectCell(int c, int r)
{
    TGridState& g = sheet_.Grid;
    if (!sheet_.Selectable(c, r)) {
        if (r == g.Row) {
            if (c < g.Col && c >= g.FixedCols) {
                // Going left, a refused cell to the right of the merged area is just stepped over.
                // At or inside the merged area the view scrolls left by one column first, which
                // brings another column next to the current one.
                if (c > sheet_.MergeArea.Right)
                    grid_->MoveTo(c - 1, r);
                else if (g.LeftCol > g.FixedCols) {
                    grid_->SetLeftCol(g.LeftCol - 1);
                    grid_->MoveTo(g.Col - 1, r);
                }
            } else if (c > g.Col && c != g.ColCount - 1) {
                grid_->MoveTo(c + 1, r);
            } else if (c < g.Col) {
                // The target lies in the fixed columns, so there is nothing further left to
                // select; the view returns to its start.
                if (g.LeftCol > g.FixedCols)
                    grid_->SetLeftCol(g.FixedCols);
            } else if (g.LeftCol < g.MaxLeftCol()) {
                // The last column was refused. The selection cannot go further, but the view still
                // scrolls by a column until the end is reached.
                grid_->SetLeftCol(g.LeftCol + 1);
            }
        } else if (c == g.Col) {
            // The same scheme for rows: step past the refused row, and at either end scroll
            // without moving the selection.
            if (r < g.Row && r > g.FixedRows)
                grid_->MoveTo(c, r - 1);
            else if (r > g.Row && r < g.RowCount - 1)
                grid_->MoveTo(c, r + 1);
            else if (r < g.Row)
                grid_->SetTopRow(g.FixedRows);
            else if (g.TopRow < g.MaxTopRow())
                grid_->SetTopRow(g.TopRow + 1);
        }
        // The requested cell is refused even if another one was selected above.
        return false;
    }
    sheet_.RememberColumn(c);
    if (TData* u = sheet_.Data; u && u->IsHistory()) {
        const int d = r - sheet_.FirstDataRow();
        const int p = sheet_.ParamsPerSample();
        // Keeps the unit's position in step with the grid. With 3 rows per sample, row offset 7
        // means shown sample 2, parameter row 1. The sample is kept as a stored index, so it stays
        // valid when skipped samples are shown or hidden.
        if (d >= 0 && d / p < sheet_.ShownRecordCount) {
            u->SetTableRecord(uint32_t(std::max(u->StoredIndexOf(d / p), 0)));
            u->SetTableRow(d % p);
        }
    }
    return true;
}

// ---- Keys and mouse --------------------------------------------------------------------------

bool TFrameTable::SGDataKeyDown(QKeyEvent* e)
{
    TData* u = sheet_.Data;
    if (!u)
        return false;
    TGridState& g = sheet_.Grid;
    // Other modifiers are masked out, so that arrow keys on the keypad, which carry a modifier of
    // their own, compare equal to the normal ones.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int p = sheet_.ParamsPerSample();
    switch (e->key()) {
    case Qt::Key_Space:
        SpaceKey(mods);
        return true;
    case Qt::Key_Down:
        if (mods == Qt::ShiftModifier && u->IsHistory() && g.Row >= sheet_.FirstDataRow()) {
            // Shift+Down goes to the same parameter of the next sample. It jumps p - 1 rows and
            // leaves the last step to the grid's own handling: with p = 3, row 7 goes to 9 and the
            // key then moves on to 10. Near the end the jump is left out and only the single step
            // remains.
            if (g.Row + p - 1 < sheet_.SampleRowsEnd() - 1)
                grid_->SetCurrent(g.Col, g.Row + p - 1);
            grid_->DefaultKeyDown(e);
            if (g.Row > g.TopRow + g.VisibleRowCount() - 1)
                grid_->SetTopRow(g.Row - g.VisibleRowCount() + 1);
            return true;
        }
        return false;
    case Qt::Key_Up:
        if (mods == Qt::ShiftModifier && u->IsHistory()) {
            // The mirror image of Shift+Down: p - 1 rows up, then one step by the default
            // handling.
            if (g.Row - p + 1 > sheet_.FirstDataRow())
                grid_->SetCurrent(g.Col, g.Row - p + 1);
            grid_->DefaultKeyDown(e);
            if (g.Row < g.TopRow)
                grid_->SetTopRow(g.Row);
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        StartCellEdit(TEditSource::Grid);
        return true;
    default:
        return false;
    }
}

// Toggles skipped or used for whatever the current cell stands for. A use mark in the use column
// or use row toggles its sample or band at once; any other cell of a processed unit toggles its
// sample, its band or both through the menu items, after an optional question. Mouse clicks on a
// use mark end here too.
void TFrameTable::SpaceKey(Qt::KeyboardModifiers mods)
{
    TData* u = sheet_.Data;
    if (!u)
        return;
    TViewerServices& v = ViewerServices();
    TGridState& g = sheet_.Grid;
    const int x = g.Col, y = g.Row;
    const int type = u->BlockType();
    const bool spectrum = SpectrumType(type);
    const int p = sheet_.ParamsPerSample();
    const int paramRows = type == 2 ? 2 : 3;
    // Outside a history the band parameters fill 2 rows for type 2 and 3 rows for the other
    // spectra; the rows below them belong to no band.
    if (!u->IsHistory() && spectrum && y - sheet_.UseRow - 1 >= paramRows)
        return;
    if (u->IsHistory() && y >= sheet_.SampleRowsEnd())
        return;
    const int d = y - sheet_.FirstDataRow();

    // The use column of a history showing its skipped samples.
    if (u->IsHistory() && sheet_.UseColumn == 1 && x == g.FixedCols && d >= 0 && qint64(d) < qint64(u->RecordCount()) * p) {
        // Only the first row of a sample carries its use mark, so any row is led back to it. With
        // 3 rows per sample and data from row 2, row 6 has offset 4, is in sample 1, and gives
        // first row 5.
        const int firstRow = sheet_.FirstDataRow() + (d / p) * p;
        if (!IsUseMark(sheet_.Model.Cell(x, firstRow)))
            return;
        if (CheckDataLocked(u))
            return;
        const int32_t stored = u->StoredIndexOf(d / p);
        if (!u->ToggleRecordUsed(stored))
            return;
        const bool used = u->IsRecordUsed(stored);
        // The rows stay in place because skipped samples are shown, so the cell texts are patched
        // instead of laying out the table again. The batch must be closed on every way out of this
        // part.
        sheet_.Model.BeginBatch();
        sheet_.SetSampleUseCell(firstRow, used);
        v.ChartRefresh = 1;
        v.StatsRefresh = 1;
        v.SetObjectModified(sheet_.Node, true);
        const QLatin1String notUse(cellmark::NotUse);
        const int firstBand = sheet_.FirstBandColumn();
        for (int r = firstRow; r < firstRow + p; ++r)
            for (int c = g.FixedCols; c < g.ColCount; ++c) {
                QString t = sheet_.Model.Cell(c, r);
                // Empty cells have nothing to mark, and the use mark itself was already set by
                // SetSampleUseCell.
                if (t.isEmpty() || (c == g.FixedCols && r == firstRow))
                    continue;
                if (used) {
                    // The sample is used again, but a cell in a band that is still skipped must
                    // keep its marker.
                    if (spectrum && c >= firstBand && c < g.ColCount - 1 && !u->BandUsed(u->StoredBandIndexOf(c - firstBand)))
                        continue;
                    t.remove(notUse);
                } else if (!t.contains(notUse)) {
                    t += notUse;
                }
                sheet_.Model.SetCell(c, r, t);
            }
        // The last row shows the number of skipped samples, which has just changed by one.
        sheet_.Model.SetCell(3, g.RowCount - 1, QString::number(u->SkippedRecordCount()) + QStringLiteral("|C0|"));
        sheet_.UpdateAreas();
        sheet_.Model.EndBatch();
        return;
    }
    // The use row of a spectrum showing its skipped bands.
    if (spectrum && sheet_.UseRow == 1 && y == g.FixedRows && x >= sheet_.FirstBandColumn()
        && x - sheet_.FirstBandColumn() < sheet_.BandCount()) {
        if (!IsUseMark(sheet_.Model.Cell(x, y)))
            return;
        if (CheckDataLocked(u))
            return;
        // Toggling a band concerns the whole unit and refills the visible cells; the cursor is
        // restored on each return below.
        TWaitCursor wait;
        if (!u->ToggleBandUsed(x - g.FixedCols - sheet_.UseColumn - sheet_.OverColumns))
            return;
        v.ChartRefresh = 1;
        v.StatsRefresh = 1;
        v.SetObjectModified(sheet_.Node, true);
        sheet_.FillBandHeaders();
        sheet_.FillVisibleCells(true);
        ApplyGridVisibility();
        return;
    }
    if (!u->IsProcessed())
        return;
    // Without modifiers both the sample and the band of the cell are toggled. Shift leaves the
    // sample out and Ctrl leaves the band out.
    const bool sample = u->IsHistory() && u->HasShownMap() && d >= 0 && d / p < sheet_.ShownRecordCount
                        && !(mods & Qt::ShiftModifier);
    const int bandPos = x - sheet_.FirstBandColumn();
    // Turned into a stored index now. The sample change below may rebuild the table, and the
    // column position could then mean another band.
    const int band = spectrum && bandPos >= 0 ? u->StoredBandIndexOf(bandPos) : -1;
    const bool bandApplies = spectrum && band >= 0 && band < sheet_.BandCount() && !(mods & Qt::ControlModifier)
                             && (u->IsHistory() || (y - sheet_.UseRow - 1 >= 0 && y - sheet_.UseRow - 1 < paramRows));
    if (!sample && !bandApplies)
        return;
    // Asked only when there is something to toggle, and before the question, so the user does not
    // confirm a change that the lock would refuse.
    if (CheckDataLocked(u))
        return;
    if (v.Options.AskSpaceToggle) {
        const QString what = sample && bandApplies ? Pick(language_, "tej próbki i tego pasma", "of this sample and band")
                             : sample              ? Pick(language_, "tej próbki", "of this sample")
                                                   : Pick(language_, "tego pasma", "of this band");
        const QString text = Pick(language_, "Czy chcesz zmienić status użycia %1?",
                                  "Are you sure to change used/skipped status %1?")
                                 .arg(what);
        if (!ConfirmDlgCheck(this, text, QStringLiteral("ZEL Ziruvav"),
                             Pick(language_, "Zawsze pokazuj to okno dla pomijania/użycia klawiszem spacji",
                                  "Always show this window"),
                             false, false, v.Options.AskSpaceToggle, MB_ICONQUESTION))
            return;
    }
    if (sample) {
        const int32_t stored = u->StoredIndexOf(d / p);
        // The item is chosen opposite to the present state, and the index travels in its data just
        // as after a popup, so key and menu share one path.
        QAction* item = MenuItem(u->IsRecordUsed(stored) ? QStringLiteral("MCutCurSample") : QStringLiteral("MUseCurSample"));
        item->setData(stored);
        PMenuUseClick(item);
    }
    // PMenuUseClick may have called RefreshView, which reads the selection anew, so the unit is
    // checked again.
    if (bandApplies && sheet_.Data) {
        QAction* item = MenuItem(u->BandUsed(band) ? QStringLiteral("MCutCurBand") : QStringLiteral("MUseCurBand"));
        item->setData(band);
        PMenuUseClick(item);
    }
}

bool TFrameTable::GridMouseFilter(QMouseEvent* e)
{
    // Returning true keeps the event from the grid. Only moves and left presses are looked at; a
    // right press passes, so the context menu stays reachable.
    if (e->type() != QEvent::MouseMove
        && !(e->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton))
        return false;
    int c = 0, r = 0;
    if (!grid_->MouseToCell(e->position().toPoint(), &c, &r))
        return false;
    // The merged area and the label column are not meant to be selected with the mouse.
    if (!sheet_.MergeArea.Contains(c, r) && c != sheet_.LabelColumn)
        return false;
    // The swallowed press no longer gives the grid the focus, so that is done here.
    if (e->type() == QEvent::MouseButtonPress && !grid_->hasFocus())
        grid_->setFocus(Qt::MouseFocusReason);
    return true;
}

void TFrameTable::SGDataMouseDown(QMouseEvent* e)
{
    TData* u = sheet_.Data;
    if (!u)
        return;
    TGridState& g = sheet_.Grid;
    int c = 0, r = 0;
    if (!grid_->MouseToCell(e->position().toPoint(), &c, &r))
        return;
    // A click on a header moves only one coordinate: a column header keeps the current row, a row
    // header the current column.
    if (r < g.FixedRows && c >= g.FixedCols)
        grid_->MoveTo(c, g.Row, false);
    else if (c < g.FixedCols && r >= g.FixedRows)
        grid_->MoveTo(g.Col, r, false);
    if (c < g.FixedCols || r < g.FixedRows)
        return;
    if (e->button() == Qt::LeftButton) {
        const QString& text = sheet_.Model.Cell(c, r);
        if (!IsUseMark(text))
            return;
        bool hit = true;
        if (sheet_.CheckMarks) {
            const QRect cell = g.CellRect(c, r);
            const QPixmap& pic = look_.CheckMark;
            // The pixmap is centred in the cell. With a cell 41 wide and a picture 13 wide it
            // starts (41 - 1 - 13) / 2 = 13 from the left. A click beside the picture changes
            // nothing.
            const QRect mark(cell.left() + (cell.width() - 1 - pic.width()) / 2,
                             cell.top() + (cell.height() - 1 - pic.height()) / 2, pic.width(), pic.height());
            hit = mark.contains(e->position().toPoint());
        }
        // SpaceKey works on the current cell and not on c and r, so this relies on the press
        // having already made the clicked cell current.
        if (hit)
            SpaceKey(Qt::NoModifier);
        return;
    }
    if (e->button() == Qt::RightButton)
        PMenuUsePopup(c, r, e->globalPosition().toPoint());
}

// Prepares the menu for the cell under the mouse and opens it. The sample and band found here are
// written into the items' data, which PMenuUseClick reads later. The caller must make sure that a
// unit is set.
void TFrameTable::PMenuUsePopup(int c, int r, const QPoint& globalPos)
{
    TData* u = sheet_.Data;
    const int type = u->BlockType();
    const bool spectrum = SpectrumType(type);
    const bool history = u->IsHistory();
    const bool processed = u->IsProcessed();
    if (!history) {
        if (spectrum && r - sheet_.UseRow - 1 >= (type == 2 ? 2 : 3))
            return;
        // These two types show values in columns 1 and 3 only, and the last row with a value
        // depends on the type and the weighting.
        if (type == 0 || type == 5) {
            const int lastValueRow = type == 5 ? 15 : (u->WeightingCode() < 2 ? 14 : 13);
            if ((c != 1 && c != 3) || r > lastValueRow)
                return;
        }
    } else if (r >= sheet_.SampleRowsEnd()) {
        return;
    }
    for (const char* n : {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal", "MenuSampleCutOverVal",
                          "PMenuUseSeparator1"})
        MenuItem(QLatin1String(n))->setVisible(history && processed);
    QAction* file = MenuItem(QStringLiteral("MenuReadWriteFileData"));
    file->setVisible(true);
    file->setEnabled(true);

    // The sample under the mouse.
    int32_t t = -1;
    const int d = r - sheet_.FirstDataRow();
    const int p = sheet_.ParamsPerSample();
    // In a history without skipped rows on show, the row position differs from the stored index,
    // so it goes through the unit's map; -1 stays for no sample.
    if (history && u->HasShownMap() && d >= 0 && d / p < sheet_.ShownRecordCount)
        t = u->StoredIndexOf(d / p);
    const bool hasSample = t >= 0;
    if (hasSample) {
        // Times count in days, the interval in milliseconds. Sample 1800 at 1000 ms gives
        // 1,800,000 / 86,400,000 = 0.0208 days, which is 30 minutes after the start. The
        // multiplication runs in double, so large indices do not overflow.
        const TDateTime time = u->StartTime() + double(t) * u->IntervalMs() / MsPerDay;
        QString when = QStringLiteral("'") + FormatTimeText(u->IntervalMs(), time);
        if (!u->HasNoStartDate()) {
            const QString sep = QString(DataDateSeparator());
            when += QStringLiteral(" ") + ToQDateTime(time).toString(QStringLiteral("dd") + sep + "MM" + sep + "yyyy");
        }
        when += QStringLiteral("'");
        MenuItem(QStringLiteral("MCutCurSample"))->setText(Pick(language_, "Pomiń próbkę ", "Skip sample ") + when);
        MenuItem(QStringLiteral("MUseCurSample"))->setText(Pick(language_, "Użyj próbki ", "Use sample ") + when);
    }
    // The band under the mouse.
    int band = -1;
    const int bands = sheet_.BandCount();
    const int bandPos = c - sheet_.FirstBandColumn();
    if (spectrum && bandPos >= 0) {
        // With skipped bands on show the column position is the band. Otherwise the used bands are
        // counted: if band 2 of 0 to 3 is skipped, position 2 leads to band 3.
        if (u->ShowSkipped())
            band = bandPos < bands ? bandPos : -1;
        else
            for (int b = 0, k = 0; b < bands; ++b)
                if (u->BandUsed(b) && k++ == bandPos) {
                    band = b;
                    break;
                }
    }
    const int lastBand = bands - 1;
    const int32_t lastSample = u->RecordCount() - 1;
    const bool sampleUsed = hasSample && u->IsRecordUsed(t);
    // Every item is bound to its target here; changing a status also needs processed data. The
    // single skip items are enabled only while another sample or band stays in use: with 10
    // samples and 9 skipped, 9 + 1 < 10 fails and the last used one cannot be skipped from here.
    auto set = [&](const char* name, bool visible, bool enabled, int32_t index) {
        QAction* a = MenuItem(QLatin1String(name));
        a->setVisible(visible);
        a->setEnabled(enabled && processed);
        a->setData(index);
    };
    set("MCutCurSample", hasSample, sampleUsed && u->SkippedRecordCount() + 1 < u->RecordCount(), t);
    set("MCutSampleUp", hasSample, t > 0, t);
    set("MCutSampleDown", hasSample, t < lastSample, t);
    set("MUseCurSample", hasSample, hasSample && !sampleUsed, t);
    set("MUseSampleUp", hasSample, t > 0, t);
    set("MUseSampleDown", hasSample, t < lastSample, t);
    set("MUseSampleAll", hasSample, true, t);
    MenuItem(QStringLiteral("PMenuUseSeparator2"))->setVisible(hasSample);
    const bool hasBand = band >= 0 && band <= lastBand;
    const bool bandOn = hasBand && u->BandUsed(band);
    set("MCutCurBand", hasBand, bandOn && u->UnusedBandCount() + 1 < bands, band);
    set("MCutBandDown", hasBand, band > 0, band);
    set("MCutBandUp", hasBand, band < lastBand, band);
    set("MUseCurBand", hasBand, hasBand && !bandOn, band);
    set("MUseBandDown", hasBand, band > 0, band);
    set("MUseBandUp", hasBand, band < lastBand, band);
    set("MUseBandAll", spectrum, true, band);
    MenuItem(QStringLiteral("PMenuUseSeparator3"))->setVisible(hasSample || spectrum);
    for (const char* n : {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal", "MenuSampleCutOverVal"})
        MenuItem(QLatin1String(n))->setEnabled(processed);
    // popup returns at once, so the choice arrives later in PMenuUseClick and nothing local may be
    // needed by then.
    menu_->popup(globalPos);
}

// Carries out a menu item on the index held in its data. It serves the popup and the space key
// alike, so it checks the lock and the range itself.
void TFrameTable::PMenuUseClick(QAction* item)
{
    TData* u = sheet_.Data;
    if (!u || !item)
        return;
    TViewerServices& v = ViewerServices();
    const QString name = item->objectName();
    if (IsRuleItem(name)) {
        v.MenuSampleCutShowClick(name);
        return;
    }
    if (CheckDataLocked(u))
        return;
    const int t = item->data().toInt();
    if (t < 0)
        return;
    const bool sampleItem = name.contains(QLatin1String("Sample"));
    // The index is compared with the present unit's size, as the data in the item may stem from an
    // earlier popup.
    const int bands = BandCountOfType(u->BlockType());
    if (sampleItem && t >= u->RecordCount())
        return;
    if (!sampleItem && t >= bands)
        return;
    const int32_t lastSample = u->RecordCount() - 1;
    const int lastBand = bands - 1;
    bool changed = false;
    // The compound assignment calls the setter for every index and does not stop at the first
    // change. A range whose end lies before its start, such as 0 to -1, does nothing.
    auto samples = [&](int32_t from, int32_t to, bool used) {
        for (int32_t i = from; i <= to; ++i)
            changed |= u->SetRecordUsed(i, used);
    };
    auto bandsSet = [&](int from, int to, bool used) {
        for (int b = from; b <= to; ++b)
            changed |= u->SetBandUsed(b, used);
    };
    // The ranges leave out the chosen index: with 10 samples and t = 4, Up covers 0 to 3 and Down
    // 5 to 9. For bands the names run the other way: Down is the lower indices and Up the higher
    // ones.
    if (name == QLatin1String("MCutCurSample")) samples(t, t, false);
    else if (name == QLatin1String("MCutSampleUp")) samples(0, t - 1, false);
    else if (name == QLatin1String("MCutSampleDown")) samples(t + 1, lastSample, false);
    else if (name == QLatin1String("MUseCurSample")) samples(t, t, true);
    else if (name == QLatin1String("MUseSampleUp")) samples(0, t - 1, true);
    else if (name == QLatin1String("MUseSampleDown")) samples(t + 1, lastSample, true);
    else if (name == QLatin1String("MUseSampleAll")) samples(0, lastSample, true);
    else if (name == QLatin1String("MCutCurBand")) bandsSet(t, t, false);
    else if (name == QLatin1String("MCutBandDown")) bandsSet(0, t - 1, false);
    else if (name == QLatin1String("MCutBandUp")) bandsSet(t + 1, lastBand, false);
    else if (name == QLatin1String("MUseCurBand")) bandsSet(t, t, true);
    else if (name == QLatin1String("MUseBandDown")) bandsSet(0, t - 1, true);
    else if (name == QLatin1String("MUseBandUp")) bandsSet(t + 1, lastBand, true);
    else if (name == QLatin1String("MUseBandAll")) bandsSet(0, lastBand, true);
    // Nothing was different, so the unit is not marked as modified and no view is refreshed.
    if (!changed)
        return;
    // With skipped items on show the rows and columns stay the same and only their contents
    // change. Otherwise samples or bands appear or vanish, which needs a full layout.
    if (u->ShowSkipped()) {
        sheet_.ResetSelection();
        if (SpectrumType(u->BlockType()))
            sheet_.FillBandHeaders();
        ApplyGridVisibility();
    } else {
        RefreshView();
    }
    grid_->setFocus();
    ReportChange();
}

// The chart and the statistics are only flagged here, while the header view is refreshed at once.
void TFrameTable::ReportChange()
{
    TViewerServices& v = ViewerServices();
    v.SetObjectModified(sheet_.Node, true);
    v.RefreshHeaderView();
    v.ChartRefresh = 1;
    v.StatsRefresh = 1;
}

void TFrameTable::SGDataMouseMove(QMouseEvent* e) { UpdateStatusLine(e->position().toPoint()); }

// Shows number, time and date of the sample under the mouse. A position outside the cells leaves
// the present hint alone, and a row that belongs to no sample clears it.
void TFrameTable::UpdateStatusLine(const QPoint& pos)
{
    TData* u = sheet_.Data;
    if (!u || !u->IsHistory() || !sheet_.ShownBlock || !u->HasShownMap())
        return;
    TViewerServices& v = ViewerServices();
    int c = 0, r = 0;
    if (!grid_->MouseToCell(pos, &c, &r))
        return;
    const int s = sheet_.SampleOfRow(r);
    if (r < sheet_.FirstDataRow() || s < 0) {
        v.SetStatusHint(QString());
        return;
    }
    const int32_t stored = u->StoredIndexOf(s);
    const TDateTime time = u->StartTime() + double(stored) * u->IntervalMs() / MsPerDay;
    // The number is the stored index counted from 1, so stored sample 41 of 600 reads 42/600 even
    // when skipped samples are hidden and the rows in between are missing.
    QString hint = QString::number(stored + 1) + QStringLiteral("/") + QString::number(u->RecordCount())
                   + QStringLiteral("  ") + FormatTimeText(u->IntervalMs(), time);
    if (!u->HasNoStartDate()) {
        const QString sep = QString(DataDateSeparator());
        hint += QStringLiteral("  ") + ToQDateTime(time).toString(QStringLiteral("dd") + sep + "MM" + sep + "yyyy");
    }
    v.SetStatusHint(hint);
}

void TFrameTable::SGDataDblClick(QMouseEvent* e)
{
    int c = 0, r = 0;
    // Only the cell that is already current is opened; a double click on a header or on a cell
    // that refused selection does nothing.
    if (grid_->MouseToCell(e->position().toPoint(), &c, &r) && c == sheet_.Grid.Col && r == sheet_.Grid.Row)
        StartCellEdit(TEditSource::Grid);
}

void TFrameTable::ChBShowCutClick()
{
    ViewerServices().MenuShowCutClick();
    if (TData* u = sheet_.Data) {
        // The unit's setting decides. If the command did not take the change over, the box returns
        // to the actual state.
        const bool on = u->ShowSkipped() != 0;
        if (chbShowCut_->isChecked() != on) {
            const QSignalBlocker block(chbShowCut_);
            chbShowCut_->setChecked(on);
        }
    }
}

// ---- Linked units and the cell editor ------------------------------------------------------

bool TFrameTable::CheckLinkedUnits(TEditSource source)
{
    // Asked when an edit starts and again before it is stored; source tells the two apart. False
    // makes the caller give up the edit.
    return links_.Check(this, sheet_.Node, sheet_.Data, source, language_);
}

bool TFrameTable::CellInView(int col, int row) const
{
    const TGridState& g = sheet_.Grid;
    // Fixed columns and rows do not scroll, so they are in view at any scroll position.
    const bool colIn = col < g.FixedCols || (col >= g.LeftCol && col <= g.LastShownCol());
    const bool rowIn = row < g.FixedRows || (row >= g.TopRow && row <= g.LastShownRow());
    return colIn && rowIn;
}

// Opens the line edit over the current cell. All refusals come before the target is recorded, and
// the old value is kept so that StoreEdit can tell a real change from a mere confirmation.
void TFrameTable::StartCellEdit(TEditSource source)
{
    editIsFlag_ = false;
    editRow_ = -1;
    editCell_->hide();
    TData* u = sheet_.Data;
    if (!u || !sheet_.GridVisible)
        return;
    const TGridState& g = sheet_.Grid;
    const int x = g.Col, y = g.Row;
    if (!CellInView(x, y))
        return;
    if (CheckDataLocked(u))
        return;
    TEditTarget target;
    // Translates the cell into a byte offset in the unit's block, the kind of value, flag or
    // level, and the row to refill after storing.
    if (!sheet_.EditTargetAt(x, y, &target))
        return;
    if (!CheckLinkedUnits(source))
        return;
    editOffset_ = target.Offset;
    editIsFlag_ = target.IsFlag;
    editRow_ = target.Row;

    // What the editor starts from.
    if (editIsFlag_) {
        editOldFlags_ = editOffset_ < qint64(u->BlockSize()) ? u->BlockData()[editOffset_] : 0;
        editCell_->setText(EditorFlagText(editOldFlags_ & OverBitOf(*u), language_));
    } else {
        editOldLevel_ = BlockLevelAt(*u, editOffset_);
        editCell_->setText(EditorLevelText(editOldLevel_, DecimalSeparator()));
    }
    QPalette pal = editCell_->palette();
    // The editor takes the background of the cell it covers, so a skipped cell still looks skipped
    // while it is edited.
    pal.setColor(QPalette::Base, sheet_.Model.Cell(x, y).contains(QLatin1String(cellmark::NotUse))
                                     ? look_.SkippedTint
                                     : look_.Window);
    editCell_->setPalette(pal);
    const QRect cell = g.CellRect(x, y);
    const int height = FontHeight(editCell_->font()) + 1;
    // Leaves the cell's borders free: in a cell 60 wide the editor starts 2 in and is 55 wide. It
    // is centred vertically at the height of one text line.
    editCell_->setGeometry(cell.left() + 2, cell.top() + (g.RowHeight(y) - height) / 2, g.ColWidth(x) - 5, height);
    editCell_->raise();
    editCell_->show();
    editCell_->setFocus(Qt::OtherFocusReason);
    editCell_->selectAll();
    // Focused within its window: after a question the window may get its activation
    // back only a moment later, and the editor has the focus then.
    if (editCell_->window()->focusWidget() != editCell_)
        editCell_->hide();
}

void TFrameTable::EditCellChange(const QString& text)
{
    const int caret = editCell_->cursorPosition();
    int removed = 0;
    const QString filtered = editIsFlag_ ? FilterFlagText(text, language_, &removed)
                                         : FilterLevelText(text, DecimalSeparator(), &removed);
    if (filtered == text)
        return;
    const QSignalBlocker block(editCell_);
    editCell_->setText(filtered);
    // setText puts the caret at the end, so it is set back to where the user was typing. If one
    // character is filtered out with the caret at 3, it lands on 2.
    editCell_->setCursorPosition(std::clamp(caret - removed, 0, int(filtered.size())));
}

// Writes the editor's text into the block and the linked units, then refills the affected cells.
// False means there is no unit or the link check refused; text that cannot be read or brings no
// change gives true and leaves the data alone.
bool TFrameTable::StoreEdit()
{
    TData* u = sheet_.Data;
    if (!u)
        return false;
    if (!CheckLinkedUnits(TEditSource::Editor)) {
        editCell_->hide();
        return false;
    }
    TViewerServices& v = ViewerServices();
    const qint64 offset = editOffset_;
    if (offset < 0 || offset >= qint64(u->BlockSize()))
        return true;
    bool changed = false;
    uint8_t newFlags = editOldFlags_;
    int16_t newLevel = editOldLevel_;
    const uint8_t bit = OverBitOf(*u);
    if (editIsFlag_) {
        const int code = ParseFlagText(editCell_->text(), language_);
        // Starts from the byte in the block, so the other flag bits in it survive. A text that is
        // neither of the two flag states leaves the byte as it is.
        uint8_t byte = u->BlockData()[offset];
        if (code == 1)
            byte |= bit;
        else if (code == 0)
            byte &= uint8_t(~bit);
        newFlags = byte;
        changed = byte != editOldFlags_;
        if (changed) {
            u->MutableBlockData()[offset] = byte;
            v.ChartRefresh = 1;
        }
    } else {
        // A level takes two bytes, so the second one must lie inside the block as well.
        if (offset + 2 > qint64(u->BlockSize()))
            return true;
        if (!ParseLevelText(editCell_->text(), DecimalSeparator(), editOldLevel_, &newLevel))
            return true;
        changed = newLevel != editOldLevel_;
        if (changed) {
            PutI16(u->MutableBlockData() + offset, newLevel);
            v.ChartRefresh = 1;
            v.StatsRefresh = 1;
        }
    }
    if (!changed)
        return true;
    u->SetEditedByUser(255);
    int skipped = 0;
    if (v.Options.EditSynchronize && links_.HasLinked()) {
        for (TData* linked : links_.Linked()) {
            const qint64 need = editIsFlag_ ? 1 : 2;
            // The value is written at the same offset in the linked unit, which is right only if
            // both blocks are laid out alike and the target is long enough. Units that do not fit
            // are counted and reported at the end.
            if (!SameValueLayout(*u, *linked) || offset + need > qint64(linked->BlockSize())) {
                ++skipped;
                continue;
            }
            if (editIsFlag_)
                linked->MutableBlockData()[offset] = newFlags;
            else
                PutI16(linked->MutableBlockData() + offset, newLevel);
            linked->SetEditedByUser(255);
        }
    }
    // The stored value becomes the new starting point, so storing the same text again counts as no
    // change.
    editOldFlags_ = newFlags;
    editOldLevel_ = newLevel;
    const int type = u->BlockType();
    sheet_.RenewRecordSource();
    // One particular value, row 0 of an unweighted type 4 unit, has the whole table refilled;
    // otherwise the edited row is enough.
    if (!u->IsHistory() && type == 4 && u->WeightingCode() == 0 && editRow_ == 0)
        sheet_.FillCells(-1, -1, true);
    else
        sheet_.FillCells(editRow_, editRow_, true);
    if (!u->IsHistory() && (editIsFlag_ || u->WeightingCode() < 2 || type == 5) && sheet_.Grid.LeftCol > 1)
        SGDataTopLeftChanged();
    ApplyGridVisibility();
    v.SetObjectModified(sheet_.Node, true);
    // The message comes last, when the data, the cells and the modified mark already agree.
    if (skipped > 0)
        ConfirmOK(this, LinkedSkippedText(language_, skipped), QStringLiteral("ZEL Ziruvav"), MB_ICONINFORMATION);
    return true;
}

// Handles the keys that end or move an edit. True consumes the key; false leaves it to the line
// edit.
bool TFrameTable::EditCellKeyDown(QKeyEvent* e)
{
    if (!editCell_->isVisible() || !sheet_.Data)
        return false;
    TGridState& g = sheet_.Grid;
    const bool shift = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier;
    const int p = sheet_.ParamsPerSample();
    const bool history = sheet_.IsHistory();
    // Storing has to come first: moving the focus frees the links, and the new edit overwrites the
    // offset and the old value that StoreEdit works with.
    auto moveAndEdit = [&](int col, int row) {
        StoreEdit();
        editCell_->hide();
        grid_->setFocus();
        grid_->MoveTo(col, row);
        StartCellEdit(TEditSource::Grid);
    };
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Stored before the focus leaves, because EditCellExit closes the editor and frees the
        // links.
        StoreEdit();
        grid_->setFocus();
        editCell_->hide();
        return true;
    case Qt::Key_Escape:
        editCell_->hide();
        grid_->setFocus();
        return true;
    case Qt::Key_Left:
        // The arrow leaves the cell only with the caret at the very start and nothing selected. An
        // edit opens with all text selected, so the first Left just drops the selection.
        if (editCell_->cursorPosition() == 0 && !editCell_->hasSelectedText() && g.Col > g.FixedCols) {
            moveAndEdit(g.Col - 1, g.Row);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (editCell_->cursorPosition() == editCell_->text().size() && !editCell_->hasSelectedText()
            && g.Col < g.ColCount - 1) {
            moveAndEdit(g.Col + 1, g.Row);
            return true;
        }
        return false;
    case Qt::Key_Up:
        if (g.Row > sheet_.FirstDataRow()) {
            // In a history Shift keeps the parameter and goes one sample up: with 3 rows per
            // sample, row 10 leads to row 7. On the first data row the key is consumed without
            // storing or moving.
            const int row = history && shift ? std::max(g.Row - p, g.FixedRows) : g.Row - 1;
            moveAndEdit(g.Col, row);
        }
        return true;
    case Qt::Key_Down:
        if (g.Row < g.RowCount - 1) {
            // The mirror case downwards, held at the last row of the grid.
            const int row = history && shift && g.Row >= sheet_.FirstDataRow() ? std::min(g.Row + p, g.RowCount - 1)
                                                                                : g.Row + 1;
            moveAndEdit(g.Col, row);
        }
        return true;
    default:
        return false;
    }
}

void TFrameTable::EditCellExit()
{
    // Leaving this way does not store the text; whoever wants to keep it must call StoreEdit
    // before the focus moves.
    editCell_->hide();
    links_.Free();
}

bool TFrameTable::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == editCell_) {
        if (e->type() == QEvent::KeyPress)
            return EditCellKeyDown(static_cast<QKeyEvent*>(e));
        if (e->type() == QEvent::FocusOut) {
            EditCellExit();
            // The current cell is drawn differently with and without focus, and the editor's focus
            // counts for it. The event then goes on to the line edit as usual.
            grid_->viewport()->update();
        }
    }
    return QFrame::eventFilter(watched, e);
}

// ---- Table files ----------------------------------------------------------------------------

void TFrameTable::MenuReadWriteFileDataClick()
{
    if (!sheet_.Data)
        return;
    // An open editor would show a value, and hold an offset, that reading a table file can make
    // outdated.
    editCell_->hide();
    RunTableFileExchange(*this, language_);
    grid_->viewport()->update();
}

} // namespace ziruvav
