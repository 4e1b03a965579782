/*
 * Builds and runs the dialog that picks the destination of new data. The constructor lays out the
 * controls from font heights, fills the list in the order of objects_ and presets the choice; from
 * then on RadioClick keeps the fonts, the list's enabled state and the current row in step with
 * the two radio buttons. After the dialog closes the caller reads NewObjectChosen and
 * ChosenObject, which look at the controls themselves, so the dialog must still exist then.
 */
#include "ZiruvavAskDest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cmath>

#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

// The list's items: bold for the selected item while the list is enabled, grey text
// while it is disabled; 2 pixels from the left, centred vertically.
class TDestDelegate : public QStyledItemDelegate {
public:
    // The list is both the parent, which deletes the delegate, and the source of the enabled
    // state, font and palette in paint.
    explicit TDestDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool enabled = list_->isEnabled();
        // A disabled list keeps its current row, but that row is drawn like the others, so nothing
        // looks chosen while "new" is ticked.
        const bool selected = (option.state & QStyle::State_Selected) && enabled;
        const QPalette& pal = list_->palette();
        p->save();
        p->fillRect(option.rect, selected ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Base));
        QFont f = list_->font();
        f.setBold(selected);
        p->setFont(f);
        p->setPen(selected  ? pal.color(QPalette::Active, QPalette::HighlightedText)
                  : enabled ? pal.color(QPalette::Active, QPalette::WindowText)
                            : QColor(128, 128, 128));
        p->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return QSize(TextWidth(list_->font(), index.data().toString()) + 4, FontHeight(list_->font()) + 4);
    }

private:
    QListWidget* list_;
};

} // namespace

// The objects are copied, so the caller's vector may go away, but the Node pointers stay the
// caller's and are handed back unchanged by ChosenObject.
TFormAskDest::TFormAskDest(QWidget* owner, int language, const std::vector<TObjectItem>& objects, int selected)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                         | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      objects_(objects)
{
    setObjectName(QStringLiteral("FormAskDest"));
    setWindowTitle(QStringLiteral("ZEL Ziruvav"));
    setModal(true);
    const bool en = language == 1;
    labelTitle_ = new QLabel(en ? QStringLiteral("Destination object: ") : QStringLiteral("Docelowy obiekt danych: "), this);
    labelTitle_->setObjectName(QStringLiteral("LabelTitle"));
    rbNew_ = new QRadioButton(en ? QStringLiteral("Create new") : QStringLiteral("Utwórz nowy obiekt"), this);
    rbNew_->setObjectName(QStringLiteral("RBNew"));
    rbChoice_ = new QRadioButton(en ? QStringLiteral("Select from list:") : QStringLiteral("Wybierz z listy:"), this);
    rbChoice_->setObjectName(QStringLiteral("RBChoice"));
    listBox_ = new QListWidget(this);
    listBox_->setObjectName(QStringLiteral("ListBox"));
    listBox_->setItemDelegate(new TDestDelegate(listBox_));
    listBox_->setUniformItemSizes(true);
    // Lets eventFilter see Enter before the list does.
    listBox_->installEventFilter(this);
    btnCancel_ = new QPushButton(en ? QStringLiteral("Cancel") : QStringLiteral("Anuluj"), this);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from the user, not from setChecked, so the constructor has to call
    // RadioClick itself after its presets.
    connect(rbNew_, &QRadioButton::clicked, this, [this] { RadioClick(); });
    connect(rbChoice_, &QRadioButton::clicked, this, [this] { RadioClick(); });
    connect(listBox_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    // Layout by the title font's height h.
    const int h = FontHeight(labelTitle_->font());
    labelTitle_->adjustSize();
    labelTitle_->move(h / 2, h / 2);
    rbNew_->setChecked(true);
    SizeRadio(rbNew_);
    SizeRadio(rbChoice_);
    rbNew_->move(h, labelTitle_->y() + labelTitle_->height() + h / 2);
    rbChoice_->move(h, rbNew_->y() + rbNew_->height() + h / 4);
    const int listX = labelTitle_->x();
    const int listY = rbChoice_->y() + rbChoice_->height() + h / 4;
    const int listFontH = FontHeight(listBox_->font());
    const int frame = listBox_->frameWidth();
    const int listH = 8 * listFontH + 2 * frame;

    // Row i of the list is objects_[i]; ChosenObject relies on this, so the list must not be
    // sorted or filtered.
    for (const TObjectItem& o : objects_)
        listBox_->addItem(o.Caption);
    listBox_->setEnabled(false);

    QFont bold = listBox_->font();
    bold.setBold(true);
    // Widths are measured in bold because any row can become the selected one, which the delegate
    // draws bold.
    int widest = 0;
    for (const TObjectItem& o : objects_)
        widest = std::max(widest, TextWidth(bold, o.Caption));
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int okW = 97, okH = 28;
    // The widest of three needs: the captions with scroll bar and frame, the title with margins,
    // and two and a half buttons. With h = 16 the last is 242 + 4 = 246, enough for both buttons
    // and their gap (97 + 4 + 97 = 198).
    const int listW = std::max({widest + 2 + scroll + 2 * frame, labelTitle_->width() + 4 * listX,
                                int(std::nearbyint(5.0 * okW / 2.0)) + h / 4});
    listBox_->setGeometry(listX, listY, listW, listH);
    const int buttonsY = listY + listH + h;
    const int clientW = listW + 2 * listX;
    // OK ends at the list's right edge, and Cancel is placed from it, so OK must be positioned
    // first.
    btnOK_->setGeometry(clientW - listX - okW, buttonsY, okW, okH);
    btnCancel_->setGeometry(btnOK_->x() - h / 4 - okW, buttonsY, okW, okH);
    setFixedSize(clientW, buttonsY + okH + h / 2);

    // The selected node's object is chosen; without objects the list cannot be chosen.
    if (objects_.empty()) {
        rbChoice_->setEnabled(false);
    } else if (selected < 0 || selected >= int(objects_.size())) {
        // The first row is only prepared here; "new" stays ticked until the user picks the list.
        listBox_->setCurrentRow(0);
    } else {
        listBox_->setCurrentRow(selected);
        rbChoice_->setChecked(true);
    }
    // Must follow the presets: it enables the list if rbChoice_ was ticked above and sets the bold
    // font.
    RadioClick();

    // Centred on the desktop.
    const QScreen* s = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (s) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormAskDest::SizeRadio(QRadioButton* b)
{
    // adjustSize supplies the height only; the width is replaced by that of the text with a
    // leading blank plus the check box. It depends on the current font, so call this after each
    // font change.
    b->adjustSize();
    b->resize(TextWidth(b->font(), QStringLiteral(" ") + b->text()) + CheckBoxSize(), b->height());
}

void TFormAskDest::ScrollSelectionIntoView()
{
    if (QListWidgetItem* i = listBox_->currentItem())
        listBox_->scrollToItem(i, QAbstractItemView::EnsureVisible);
}

// Brings everything that depends on the radio buttons up to date. It can be called repeatedly, as
// it derives the state from the buttons.
void TFormAskDest::RadioClick()
{
    for (QRadioButton* b : {rbNew_, rbChoice_}) {
        QFont f = b->font();
        f.setBold(b->isChecked());
        b->setFont(f);
        SizeRadio(b);
    }
    const bool choice = rbChoice_->isChecked();
    // Read before setEnabled, so that the switch from enabled to disabled can be recognised below.
    const bool was = listBox_->isEnabled();
    listBox_->setEnabled(choice);
    // Ensures that a choice from the list has a row, so OK does not return null while the list has
    // items.
    if (choice && !listBox_->currentItem() && listBox_->count() > 0)
        listBox_->setCurrentRow(0);
    // A disabled list cannot be scrolled by the user, so the current row is brought into view as
    // the list is switched off.
    if (was && !choice)
        ScrollSelectionIntoView();
    // The delegate's colours and bold font depend on the enabled state, so the rows are repainted.
    listBox_->viewport()->update();
}

bool TFormAskDest::NewObjectChosen() const { return rbNew_->isChecked(); }

TTreeNode* TFormAskDest::ChosenObject() const
{
    // The list may hold a current row even when "new" is ticked, so the radio button decides
    // first.
    if (!rbChoice_->isChecked())
        return nullptr;
    const int row = listBox_->currentRow();
    // Without a current row currentRow gives -1, which yields null.
    return row >= 0 && row < int(objects_.size()) ? objects_[size_t(row)].Node : nullptr;
}

bool TFormAskDest::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        raise();
    return QDialog::event(e);
}

bool TFormAskDest::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == listBox_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the list acts as OK, and returning true keeps the key from the list.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace ziruvav
