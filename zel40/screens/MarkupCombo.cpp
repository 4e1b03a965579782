/*
 * Shows a combo box whose items are marked-up text, both in the drop-down list and in the closed
 * field. The list is painted by a delegate and the field by the combo's own paintEvent; both
 * measure and draw through the same markup functions with the same script font. The look chosen at
 * construction is handed to both and decides fonts, colours and indents.
 */
#include "MarkupCombo.h"

#include "ZEL40Fun.h"

#include <QFont>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

namespace zel40 {

namespace {

// The items of a markup list: the highlight for the selected one, centred vertically.
class TMarkupDelegate : public QStyledItemDelegate {
public:
    // The delegate is a child of the combo and is deleted with it. It keeps only the pointer to
    // the script font, so that font must outlive it.
    TMarkupDelegate(QComboBox* combo, const QFont* script, TMarkupCombo::TLook look)
        : QStyledItemDelegate(combo), combo_(combo), script_(script), look_(look)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (look_ == TMarkupCombo::TLook::Bold)
            PaintBold(p, option, index);
        else
            PaintPlain(p, option, index);
    }

private:
    // The list's palette, grey text when the list is disabled, 2 pixels in (4 at the
    // left edge).
    void PaintPlain(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        const bool selected = option.state & QStyle::State_Selected;
        // Colours and font come from the combo and not from the option, so fonts or colours set on
        // single items have no effect in this look.
        const QPalette& pal = combo_->palette();
        p->save();
        p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p->setPen(selected ? pal.color(QPalette::HighlightedText)
                           : combo_->isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
        p->setFont(combo_->font());
        const QString text = index.data().toString();
        const QSize s = MeasureMarkupText(p, text, script_);
        const int x = option.rect.left() + (option.rect.left() == 0 ? 4 : 2);
        // Centred by the measured height: text 14 high in a row of 20 starts 3 pixels down.
        DrawMarkupText(p, x, option.rect.top() + (option.rect.height() - s.height()) / 2, script_, text);
        p->restore();
    }

    // The item's own palette and the bold form of its font, 1 pixel in.
    void PaintBold(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem o(option);
        // Fills the copy with the item's own font and colours, which is why this look follows
        // them. The option passed in is const, hence the copy.
        initStyleOption(&o, index);
        const bool selected = o.state & QStyle::State_Selected;
        p->fillRect(o.rect, o.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->save();
        QFont f = o.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        const QSize s = MeasureMarkupText(p, text, script_);
        DrawMarkupText(p, o.rect.left() + 1, o.rect.top() + (o.rect.height() - s.height()) / 2, script_, text);
        p->restore();
    }

    QComboBox* combo_;
    const QFont* script_;
    TMarkupCombo::TLook look_;
};

} // namespace

TMarkupCombo::TMarkupCombo(QWidget* owner, const QFont* scriptFont, TLook look)
    : QComboBox(owner), script_(scriptFont), look_(look)
{
    // The view would otherwise paint the markers as plain characters.
    setItemDelegate(new TMarkupDelegate(this, scriptFont, look));
    if (look == TLook::Bold) {
        QFont f = font();
        f.setBold(true);
        setFont(f);
    }
}

void TMarkupCombo::showPopup()
{
    // Set before the base class opens the list, and in hidePopup cleared after it has closed it,
    // so anything run during either call finds the flag set.
    dropped_ = true;
    QComboBox::showPopup();
}

void TMarkupCombo::hidePopup()
{
    QComboBox::hidePopup();
    dropped_ = false;
}

void TMarkupCombo::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style is to draw only the frame and the arrow; the text follows below as markup.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // With no current item the field stays empty.
    if (currentIndex() < 0)
        return;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The Bold look needs no call here: a painter opened on a widget starts with the widget's
    // font, which the constructor made bold.
    if (look_ == TLook::Plain)
        p.setFont(font());
    const QString text = currentText();
    const QSize s = MeasureMarkupText(&p, text, script_);
    // The Bold look derives its indent from the space above the text, at least 1 pixel: a height
    // of 24 with text of 14 gives 10 / 2 - 2 = 3, while a height of 18 gives 0 and so 1.
    const int x = look_ == TLook::Plain ? field.left() + 2 : field.left() + std::max(1, (height() - s.height()) / 2 - 2);
    DrawMarkupText(&p, x, field.top() + (field.height() - s.height()) / 2, script_, text);
}

} // namespace zel40
