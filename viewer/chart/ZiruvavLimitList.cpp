/*
 * Lets the user pick, rename, add, delete and edit named limits in a single dialog whose mode
 * decides which controls appear and what OK requires. The list belongs to the caller and is
 * changed directly, so a reject undoes nothing. Row i of ListBox stands for limits_[i], and code
 * that adds or removes an entry must do so in both. The constructor fills the list, then SetMode
 * chooses the visible controls and the first selection; after that the click and key handlers
 * change the data and call UpdateButtons. The filling_ flag and the signal blockers keep changes
 * made by code from returning as user input.
 */
#include "ZiruvavLimitList.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include "ConfBox.h"
#include "ZiruvavDefs.h"
#include "ZiruvavLimitEdit.h"
#include "ZiruvavChartValues.h"
#include "ZiruvavWindows.h"

namespace ziruvav {

// ---------------------------------------------------------------- default names

QString DefaultLimitName(int language) { return WordDefaultLimit.Pick(language); }

// Both languages are tested whatever language the dialog runs in, so a default entry stored under
// the Polish name is still recognised in an English dialog.
bool IsDefaultLimitName(const QString& name)
{
    return name.compare(WordDefaultLimit.Pick(0), Qt::CaseInsensitive) == 0 ||
           name.compare(WordDefaultLimit.Pick(1), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------- the dialog

QString TFormLimitList::Tr(const char* polish, const char* english) const
{
    // Only language 1 gives English; any other value falls back to Polish. The literals hold UTF-8
    // text, so a Latin-1 conversion would spoil the Polish letters.
    return QString::fromUtf8(language_ == 1 ? english : polish);
}

// The list is kept as a reference, so it must outlive the dialog. The selected name is copied,
// because it may be rewritten below.
TFormLimitList::TFormLimitList(QWidget* owner, uint8_t language, uint8_t mode, TNamedLimitList& limits,
                               const QString& selectedName, int maxCount)
    : QDialog(owner), language_(language), mode_(mode), limits_(limits), selectedName_(selectedName)
{
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(Tr("Limit widmowy", "Band limit"));
    LabelChoice = new QLabel(Tr("Wybierz z listy:", "Select from list:"), this);
    ListBox = new QListWidget(this);
    BtnDelSelect = new QPushButton(Tr("Usuń zaznaczony", "Delete selected"), this);
    BtnDelAll = new QPushButton(Tr("Usuń wszystkie", "Delete all"), this);
    PanelNew = new QWidget(this);
    LabelNew = new QLabel(Tr("Nowy: ", "New: "), PanelNew);
    EditName = new QLineEdit(PanelNew);
    BtnNew = new QPushButton(Tr("Dodaj", "Add"), PanelNew);
    BtnAdd = new QPushButton(Tr("Nowy limit", "New limit"), PanelNew);
    BtnEdit = new QPushButton(Tr("Edytuj", "Edit"), this);
    BtnCancel = new QPushButton(Tr("Anuluj", "Cancel"), this);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    // Push buttons in a QDialog are auto-default, so Enter could press whichever has the focus.
    // With that off, OK stays the one default button.
    for (QPushButton* b : {BtnDelSelect, BtnDelAll, BtnNew, BtnAdd, BtnEdit, BtnCancel})
        b->setAutoDefault(false);
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnDelSelect, &QPushButton::clicked, this, [this] { BtnDelClick(BtnDelSelect); });
    connect(BtnDelAll, &QPushButton::clicked, this, [this] { BtnDelClick(BtnDelAll); });
    connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
    connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
    // Qt emits this signal for selections made by code too; filling_ drops those, so ListBoxClick
    // runs from here only for a change that no handler is making itself.
    connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            ListBoxClick();
    });
    // The filter sees keys before the widgets and the dialog do, which lets Delete and Enter get
    // their own meaning in eventFilter.
    ListBox->installEventFilter(this);
    EditName->installEventFilter(this);

    // Both -1 and 21 become 20, but 0 stays 0: then save mode accepts no new name and import mode
    // deselects every row again.
    maxCount_ = maxCount < 0 || maxCount > MaxLimitCount ? MaxLimitCount : maxCount;
    // Default entries take the name of the current language, so "Domyślny" becomes "Default" under
    // language 1. The selected name below needs the same change, or IndexOfName would no longer
    // find its entry. This renaming does not count as a change made by the user.
    for (TNamedLimit& e : limits_)
        if (IsDefaultLimitName(e.Name))
            e.Name = DefaultLimitName(language_);
    if (IsDefaultLimitName(selectedName_))
        selectedName_ = DefaultLimitName(language_);
    BtnEdit->setVisible(mode_ == ModeManage);
    // Surplus entries go from the end: a list of 23 loses its last three. The dialog is not on
    // screen yet, so only a flag is set here and showEvent brings up the message.
    if (mode_ != ModeExport && mode_ != ModeImport) {
        while (int(limits_.size()) > MaxLimitCount) {
            limits_.pop_back();
            truncated_ = true;
        }
    }
    // The list must be filled before SetMode, which selects rows and derives the button states
    // from the row count.
    FillList();
    SetMode();
}

void TFormLimitList::FillList()
{
    filling_ = true;
    ListBox->clear();
    for (const TNamedLimit& e : limits_)
        ListBox->addItem(e.Name);
    filling_ = false;
}

// Selects without running ListBoxClick, so a caller that wants its effects must call it
// afterwards. A row outside the list, such as -1, leaves nothing current or selected. The flag
// ends up false whatever it was before, so this must not be called in the middle of a filling_
// section.
void TFormLimitList::SelectRow(int row)
{
    filling_ = true;
    ListBox->clearSelection();
    if (row >= 0 && row < ListBox->count()) {
        ListBox->setCurrentRow(row);
        ListBox->item(row)->setSelected(true);
    } else {
        ListBox->setCurrentRow(-1);
    }
    filling_ = false;
}

// Case is ignored and the first match wins; -1 means that the name is free.
int TFormLimitList::IndexOfName(const QString& name) const
{
    for (size_t i = 0; i < limits_.size(); ++i)
        if (limits_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TFormLimitList::SetMode()
{
    static const char* const choice[5][2] = {{"Wybierz limit do otwarcia:", "Select limit to open:"},
                                             {"Wybierz limit do zapisu:", "Select limit to save:"},
                                             {"Wybierz z listy:", "Select from list:"},
                                             {"Wybierz limity do eksportu:", "Select limits to export:"},
                                             {"Wybierz limity do importu:", "Select limits to import:"}};
    // The text rows follow the mode numbers, and a mode above 4 uses the import row, in line with
    // the default branch of the switch below.
    const int m = std::min<int>(mode_, 4);
    LabelChoice->setText(Tr(choice[m][0], choice[m][1]));
    const bool manage = mode_ == ModeManage;
    BtnDelSelect->setVisible(manage);
    BtnDelAll->setVisible(manage);
    PanelNew->setVisible(mode_ == ModeSave || manage);
    LabelChoice->setVisible(!manage);
    BtnAdd->setVisible(manage);
    switch (mode_) {
    case ModeOpen: {
        const int i = IndexOfName(selectedName_);
        // An unknown name falls back to the first entry, so OK is available at once unless the
        // list is empty.
        SelectRow(i >= 0 ? i : (limits_.empty() ? -1 : 0));
        break;
    }
    case ModeSave:
        if (!selectedName_.isEmpty()) {
            const int i = IndexOfName(selectedName_);
            if (i >= 0) {
                SelectRow(i);
            } else {
                // A name not in the list is offered in the edit field, ready to be added. The
                // change handler is not needed, since UpdateButtons runs at the end of this
                // method.
                const QSignalBlocker b(EditName);
                EditName->setText(selectedName_);
                SelectRow(-1);
            }
        } else {
            SelectRow(-1);
        }
        EditName->setFocus();
        break;
    case ModeManage:
        LabelNew->setText(Tr("Nowa nazwa:", "New name:"));
        BtnNew->setText(Tr("Zmień nazwę", "Change name"));
        SelectRow(limits_.empty() ? -1 : 0);
        // SelectRow is silent, so this call is what copies the selected name into EditName.
        ListBoxClick();
        break;
    default:
        ListBox->setSelectionMode(QAbstractItemView::MultiSelection);
        SelectRow(-1);
        break;
    }
    // Placement comes after captions and visibility are settled, because it measures the first and
    // skips hidden controls; centring in turn needs the final size.
    ArrangeControls();
    CenterInWorkArea(this);
    UpdateButtons();
}

// Stacks the visible groups from top to bottom, with y as the top of the next one. It asks
// isHidden rather than isVisible because children of a dialog not yet shown all count as not
// visible.
void TFormLimitList::ArrangeControls()
{
    auto need = [](QPushButton* b) { return QFontMetrics(b->font()).horizontalAdvance(b->text()) + 8 + 16; };
    const int bw = std::max({need(BtnEdit), need(BtnCancel), need(BtnOK)});
    const int left = 8;
    int delW = std::max(need(BtnDelSelect), need(BtnDelAll)) + 24;
    // The list is two delW wide and must also span the bottom row. With bw = 80, delW is at least
    // 124 and listW 248: Edit takes 8 to 88, Cancel 88 to 168 and OK 176 to 256.
    delW = std::max(delW, (3 * bw + left) / 2);
    const int listW = 2 * delW;
    const int gap = 8;
    int y = gap;
    LabelChoice->adjustSize();
    if (!LabelChoice->isHidden()) {
        LabelChoice->move(left, y);
        y = 2 * gap + LabelChoice->height();
    }
    const int itemH = QFontMetrics(ListBox->font()).height() + 2;
    ListBox->setGeometry(left, y, listW, 8 * itemH + 4);
    y = ListBox->y() + ListBox->height() + gap;
    if (!BtnDelSelect->isHidden()) {
        BtnDelSelect->setGeometry(left, y, delW, 28);
        BtnDelAll->setGeometry(left + delW, y, delW, 28);
        y += 28 + gap;
    }
    if (!PanelNew->isHidden()) {
        LabelNew->adjustSize();
        const int eh = EditName->sizeHint().height();
        LabelNew->move(0, (eh - LabelNew->height()) / 2);
        EditName->setGeometry(LabelNew->width() + 4, 0, listW - LabelNew->width() - 4, eh);
        int ny = eh + 4;
        if (mode_ == ModeManage) {
            const int w = QFontMetrics(BtnNew->font()).horizontalAdvance(BtnNew->text()) + 16 + 16;
            // Both buttons take the width of the longer rename caption and end at the right edge:
            // with listW = 248 and w = 90 they start at 64 and 158, 4 apart.
            BtnAdd->setGeometry(listW - 2 * w - 4, ny, w, 28);
            BtnNew->setGeometry(listW - w, ny, w, 28);
        } else {
            BtnNew->setGeometry(listW - bw, ny, bw, 28);
        }
        ny += 28;
        PanelNew->setGeometry(left, y, listW, ny);
        y += ny + gap;
    }
    if (!BtnEdit->isHidden()) {
        BtnEdit->setGeometry(left, y, bw, 28);
    }
    BtnOK->setGeometry(left + listW - bw, y, bw, 28);
    BtnCancel->setGeometry(BtnOK->x() - left - bw, y, bw, 28);
    setFixedSize(listW + 2 * left, y + 28 + gap);
}

void TFormLimitList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (firstActivate_) {
        firstActivate_ = false;
        // The zero timer puts the message off until the event loop runs again, so the box does not
        // block inside the show event.
        if (truncated_)
            QTimer::singleShot(0, this, [this] { ShowTooManyLimits(); });
    }
}

void TFormLimitList::ShowTooManyLimits()
{
    truncated_ = false;
    ConfirmOK(this, Tr("Przekroczona została dopuszczalna\r\nilość limitów widmowych.", "Maximum limit count exceeded."),
              QString::fromLatin1(ProgramCaption), MB_ICONEXCLAMATION);
}

// Drops entries that have no values, such as names added in save mode and not yet stored. Going
// from the end keeps the indexes still to be visited valid after an erase.
void TFormLimitList::RemoveBlockless()
{
    for (int i = int(limits_.size()) - 1; i >= 0; --i)
        if (!limits_[size_t(i)].Block) {
            limits_.erase(limits_.begin() + i);
            filling_ = true;
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete ListBox->takeItem(i);
            filling_ = false;
        }
}

void TFormLimitList::ListBoxClick()
{
    if (mode_ == ModeSave) {
        // A name typed in this dialog goes again when another entry is chosen.
        const QString chosen = ListBox->currentItem() && ListBox->currentItem()->isSelected()
                                   ? ListBox->currentItem()->text()
                                   : QString();
        // The choice is held by name because rows can shift: if a valueless entry at row 1 goes,
        // the chosen row 3 becomes row 2. If the chosen entry itself goes, nothing stays selected.
        RemoveBlockless();
        const int i = chosen.isEmpty() ? -1 : IndexOfName(chosen);
        SelectRow(i);
        const QSignalBlocker b(EditName);
        EditName->clear();
    } else if (mode_ == ModeManage) {
        const QSignalBlocker b(EditName);
        EditName->setText(ListBox->currentRow() >= 0 ? ListBox->currentItem()->text() : QString());
    } else if (mode_ == ModeImport) {
        // Rows are counted in list order, not in the order of clicking. With room for 2 and rows 0
        // and 3 selected, a click on row 1 keeps 0 and 1 and drops 3. The flag makes the message
        // appear once, after the loop.
        int kept = 0;
        bool dropped = false;
        filling_ = true;
        for (int i = 0; i < ListBox->count(); ++i)
            if (ListBox->item(i)->isSelected() && ++kept > maxCount_) {
                ListBox->item(i)->setSelected(false);
                dropped = true;
            }
        filling_ = false;
        if (dropped)
            ShowTooManyLimits();
    }
    UpdateButtons();
}

void TFormLimitList::BtnDelClick(QPushButton* button)
{
    if (button == BtnDelSelect) {
        const int i = ListBox->currentRow();
        if (i >= 0 && i < int(limits_.size())) {
            limits_.erase(limits_.begin() + i);
            filling_ = true;
            delete ListBox->takeItem(i);
            filling_ = false;
            changed_ = true;
            // The following entry moves up into the freed row and is selected. Deleting row 4 of
            // five selects row 3, and deleting the only entry gives -1.
            SelectRow(std::min(i, ListBox->count() - 1));
        }
    } else {
        if (!limits_.empty())
            changed_ = true;
        limits_.clear();
        FillList();
    }
    {
        // The list was changed silently, so the name field is brought into line by hand.
        const QSignalBlocker b(EditName);
        EditName->setText(ListBox->currentRow() >= 0 ? ListBox->currentItem()->text() : QString());
    }
    UpdateButtons();
}

// Takes tabs and line breaks, which a paste can bring, out of the name and keeps the caret at the
// same character: "ab", a tab and "c" with the caret at 4 becomes "abc" with the caret at 3. The
// blocker stops setText from calling this method again.
void TFormLimitList::EditNameChange()
{
    const QString text = EditName->text();
    int caret = EditName->cursorPosition();
    QString clean;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (i < EditName->cursorPosition())
                --caret;
            continue;
        }
        clean += c;
    }
    if (clean != text) {
        const QSignalBlocker b(EditName);
        EditName->setText(clean);
        EditName->setCursorPosition(std::max(0, caret));
    }
    UpdateButtons();
}

void TFormLimitList::BtnNewClick()
{
    QString name = EditName->text();
    if (name.isEmpty())
        return;
    // Here the button renames the current entry. Duplicates are not tested at this point;
    // UpdateButtons keeps the button disabled for a name already in use.
    if (mode_ == ModeManage) {
        const int i = ListBox->currentRow();
        if (i >= 0 && i < int(limits_.size())) {
            if (IsDefaultLimitName(name))
                name = DefaultLimitName(language_);
            if (name != limits_[size_t(i)].Name)
                changed_ = true;
            limits_[size_t(i)].Name = name;
            ListBox->item(i)->setText(name);
        }
    } else {
        // An earlier name still without values goes first, so typed names do not pile up and free
        // their place before the count is tested.
        RemoveBlockless();
        if (IndexOfName(name) < 0) {
            if (int(limits_.size()) < maxCount_) {
                // The missing Block marks a name without values, which the next RemoveBlockless
                // takes out again.
                limits_.push_back(TNamedLimit{name, std::nullopt});
                filling_ = true;
                ListBox->addItem(name);
                filling_ = false;
            } else {
                const QSignalBlocker b(EditName);
                EditName->clear();
                ShowTooManyLimits();
            }
        }
        // This selects the new entry, or the existing one of that name. If the list was full, the
        // name is not found and the selection is cleared.
        SelectRow(IndexOfName(name));
    }
    UpdateButtons();
    ListBox->setFocus();
    if (mode_ == ModeSave) {
        const QSignalBlocker b(EditName);
        EditName->clear();
        UpdateButtons();
    }
}

void TFormLimitList::BtnAddClick()
{
    if (mode_ != ModeManage)
        return;
    if (int(limits_.size()) >= MaxLimitCount) {
        BtnAdd->setEnabled(false);
        ShowTooManyLimits();
        return;
    }
    QStringList names;
    for (const TNamedLimit& e : limits_)
        names << e.Name;
    const QString name = NewLimitName(names, language_);
    // Unlike a name added in save mode, this entry gets an empty block at once, so it counts as a
    // real limit.
    limits_.push_back(TNamedLimit{name, EmptyNamedLimitBlock()});
    filling_ = true;
    ListBox->addItem(name);
    filling_ = false;
    SelectRow(ListBox->count() - 1);
    ListBoxClick();
    changed_ = true;
    UpdateButtons();
}

void TFormLimitList::BtnEditClick()
{
    const int i = ListBox->currentRow();
    if (mode_ != ModeManage || i < 0 || i >= int(limits_.size()))
        return;
    TNamedLimit& entry = limits_[size_t(i)];
    // An entry read without values is edited from an empty limit.
    const TNamedLimitBlock block = entry.Block ? *entry.Block : EmptyNamedLimitBlock();
    // The editor works on a copy, so cancelling it leaves the entry as it was, even one without
    // values.
    TLimitArray values(block.begin(), block.end());
    TFormLimitEdit editor(this, entry.Name, values, language_);
    if (editor.exec() == QDialog::Accepted) {
        // Starting from an empty block covers an editor result shorter than the block: positions
        // not copied stay empty.
        TNamedLimitBlock result = EmptyNamedLimitBlock();
        for (int k = 0; k < NamedLimitValues && k < int(editor.LimitValues.size()); ++k)
            result[size_t(k)] = editor.LimitValues[size_t(k)];
        entry.Block = result;
        changed_ = true;
        UpdateButtons();
    }
}

void TFormLimitList::UpdateButtons()
{
    const int count = ListBox->count();
    // In Qt the current item need not be selected, so both are tested.
    const bool selected = ListBox->currentRow() >= 0 && ListBox->currentItem()->isSelected();
    switch (mode_) {
    case ModeManage: BtnOK->setEnabled(changed_); break;
    case ModeOpen:
    case ModeSave: BtnOK->setEnabled(count > 0 && selected); break;
    default: BtnOK->setEnabled(!ListBox->selectedItems().isEmpty()); break;
    }
    BtnDelSelect->setEnabled(count > 0);
    BtnDelAll->setEnabled(count > 0);
    const QString name = EditName->text();
    bool hasDefault = false;
    for (const TNamedLimit& e : limits_)
        hasDefault = hasDefault || IsDefaultLimitName(e.Name);
    // The last test covers the other language: with "Default" in the list, "Domyślny" is refused
    // although IndexOfName does not find it.
    BtnNew->setEnabled(!name.isEmpty() && IndexOfName(name) < 0 && !(IsDefaultLimitName(name) && hasDefault));
    EditName->setEnabled(!(mode_ == ModeManage && count == 0));
    BtnEdit->setEnabled(mode_ == ModeManage && count > 0);
    BtnAdd->setVisible(mode_ == ModeManage);
}

int TFormLimitList::ItemIndex() const
{
    const int i = ListBox->currentRow();
    return i >= 0 && ListBox->item(i)->isSelected() ? i : -1;
}

// Scanning the rows gives ascending indexes, whatever order the user clicked in.
std::vector<int> TFormLimitList::SelectedIndexes() const
{
    std::vector<int> out;
    for (int i = 0; i < ListBox->count(); ++i)
        if (ListBox->item(i)->isSelected())
            out.push_back(i);
    return out;
}

bool TFormLimitList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key goes through the button, so the button's visible and enabled states govern it as
        // well. It is swallowed even when nothing is deleted.
        if (watched == ListBox && key == Qt::Key_Delete) {
            if (!BtnDelSelect->isHidden() && BtnDelSelect->isEnabled())
                BtnDelSelect->click();
            return true;
        }
        // Enter in the name field adds or renames instead of pressing the default OK. It is
        // swallowed even while BtnNew is disabled, so a refused name cannot close the dialog.
        if (watched == EditName && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (BtnNew->isEnabled())
                BtnNew->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ziruvav
