// The cells of the spectrum's band grid and the parameter chooser's items: parameter
// names with their subscripts, values without their markers (a band out of use in grey,
// an under-range value with its mark), the selected cell framed.
#include "ZiruvavFrameChartGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>

#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

// Paints the cells of a band table and the items and closed field of a parameter chooser in place
// of Qt's own text drawing. A cell's state travels inside its display text as marker words; the
// grid delegate reads the markers, strips them, then picks colour, alignment and the red mark from
// them. Fonts and palettes come from the grid or combo at paint time, while the mark, the checker
// patterns and the subscript offset come from the look or from a pointer given at construction.
// Both choosers and the grid's first column share one routine for names with a subscript.
const QString kNotUse = QStringLiteral("_NotUse_");
const QString kUnder = QStringLiteral("_UNDER_");

QFont SmallBold()
{
    QFont f(QStringLiteral("Small Fonts"), 7);
    f.setBold(true);
    return f;
}

// A parameter name: its first letter in the font, the rest as a subscript after it.
void DrawParameterName(QPainter* p, const QRect& r, int x, const QString& text, const QFont& font, int raise)
{
    p->setFont(font);
    const QFontMetrics fm(font);
    // Centres the line by the main font's height: a cell 20 high with a 14 high font starts the
    // text 3 pixels down.
    const int y = r.top() + (r.height() - fm.height()) / 2;
    const QString first = text.left(1);
    p->drawText(x, y + fm.ascent(), first);
    const int rest = x + fm.horizontalAdvance(first) + 1;
    p->setFont(SmallBold());
    // Screen y grows downwards, so a positive raise lowers the subscript. A name of one letter
    // leaves an empty rest and draws nothing here.
    p->drawText(rest, y + raise + QFontMetrics(SmallBold()).ascent(), text.mid(1));
}

} // namespace

TBandMark MakeBandMark(const QFont& gridFont)
{
    const QFontMetrics fm(gridFont);
    QImage img(5, std::max(1, fm.height()), QImage::Format_RGB32);
    img.fill(QColor(0, 0x80, 0x80));   // teal: the transparent colour
    const QRgb red = qRgb(0xFF, 0, 0);
    // Each axis steps one pixel towards its end and stops there by itself, so the loop ends once
    // both have arrived. Points outside the image are skipped, which matters for fonts with a tiny
    // ascent or descent.
    auto line = [&](int x0, int y0, int x1, int y1) {   // end excluded, one pixel wide
        for (int x = x0, y = y0; x != x1 || y != y1;) {
            if (x >= 0 && x < img.width() && y >= 0 && y < img.height())
                img.setPixel(x, y, red);
            x += (x1 > x) - (x1 < x);
            y += (y1 > y) - (y1 < y);
        }
    };
    line(2, fm.descent() - 1, 2, fm.ascent() + 1);
    line(1, fm.ascent() - 2, 3, fm.ascent() - 2);
    line(0, fm.ascent() - 3, 4, fm.ascent() - 3);
    return img;
}

// The grid becomes the delegate's parent and so deletes it. The look is copied, but its checker
// pixmaps are pointers and must outlive the delegate or be replaced through SetLook.
TBandGridDelegate::TBandGridDelegate(QTableWidget* grid, const TBandGridLook& look)
    : QStyledItemDelegate(grid), grid_(grid), look_(look)
{
}

void TBandGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QString text = index.data(Qt::DisplayRole).toString();
    // Both markers are read before they are removed, because the text measured and drawn below
    // must no longer contain them.
    const bool notUse = text.contains(kNotUse);
    const bool under = text.contains(kUnder);
    text.remove(kNotUse);
    text.remove(kUnder);
    const QRect r = option.rect;
    const int row = index.row(), col = index.column();
    // Row 0 and column 0 are ordinary table cells used as headings, so they are excluded by index
    // from the highlight and the frame.
    const bool fixedRow = row == 0, fixedCol = col == 0;
    const bool focused = grid_->hasFocus() && row == grid_->currentRow() && col == grid_->currentColumn() &&
                         !fixedRow && !fixedCol;
    const QPalette& pal = grid_->palette();
    p->save();
    p->fillRect(r, focused ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
    QColor ink = notUse ? pal.color(QPalette::Disabled, QPalette::WindowText) : pal.color(QPalette::WindowText);
    if (focused)
        ink = notUse ? ShiftColor(pal.color(QPalette::HighlightedText), -64) : pal.color(QPalette::HighlightedText);
    p->setPen(ink);
    QFont font = grid_->font();
    font.setBold(!fixedRow);
    p->setFont(font);
    const QFontMetrics fm(font);
    if (fixedRow) {
        const int flags = Qt::AlignVCenter | (fixedCol ? Qt::AlignLeft : Qt::AlignHCenter);
        p->drawText(r.adjusted(fixedCol ? 2 : 0, 0, 0, 0), flags, text);
    } else if (fixedCol) {
        DrawParameterName(p, r, r.left() + 2, text, font, look_.SubscriptRaise);
    } else {
        const int width = fm.horizontalAdvance(text);
        const int mark = under ? look_.Mark.width() + 1 : 0;
        const int dataRows = grid_->rowCount() - 1;
        // With several data rows the values line up at the right; with a single one, mark and text
        // are centred as a unit. A cell at 0, 60 wide, with text 30 and mark 6 puts the text at
        // (60 - 36) / 2 + 6 = 18 and the mark at 12.
        int x = dataRows > 1 ? r.right() - 3 - width : r.left() + (r.width() - width - mark) / 2 + mark;
        const int y = r.top() + (r.height() - fm.height()) / 2;
        if (under) {
            const int mx = std::max(r.left() + 2, x - mark);
            QImage m = look_.Mark;
            if (focused) {
                // Inside the mark on the highlight: the text colour, so it stays visible.
                const QRgb teal = m.pixel(0, 0);
                for (int yy = 0; yy < m.height(); ++yy)
                    for (int xx = 0; xx < m.width(); ++xx)
                        if (m.pixel(xx, yy) != teal)
                            m.setPixel(xx, yy, ink.rgb());
            }
            // The mark is stored without an alpha channel, so it is converted before its
            // background can be made transparent.
            QImage masked = m.convertToFormat(QImage::Format_ARGB32);
            const QRgb teal = masked.pixel(0, 0);
            for (int yy = 0; yy < masked.height(); ++yy)
                for (int xx = 0; xx < masked.width(); ++xx)
                    if (masked.pixel(xx, yy) == teal)
                        masked.setPixel(xx, yy, qRgba(0, 0, 0, 0));
            p->drawImage(mx, r.top() + (r.height() - masked.height()) / 2, masked);
            // When the left edge stops the mark, the text moves right to clear it: with the cell
            // at 0, x = 4 and mark = 6, the mark lands at 2 and the text at 8.
            x = std::max(x, mx + mark);
        }
        p->drawText(x, y + fm.ascent(), text);
    }
    // The selected cell's frame.
    if (!fixedRow && !fixedCol && row == grid_->currentRow() && col == grid_->currentColumn()) {
        // The look's checker pointers start as null and are dereferenced here, so they must be set
        // before a data cell can be current.
        const QPixmap& pattern = grid_->hasFocus() ? *look_.CheckerFocused : *look_.CheckerPlain;
        const QBrush b(pattern);
        p->fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b);
        p->fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
        p->fillRect(QRect(r.right(), r.top(), 1, r.height()), b);
    }
    p->restore();
}

// ---------------------------------------------------------------- parameter chooser

TParamItemDelegate::TParamItemDelegate(QComboBox* combo, const int* raise, bool subscript)
    : QStyledItemDelegate(combo), combo_(combo), raise_(raise), subscript_(subscript)
{
}

void TParamItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = combo_->palette();
    p->save();
    p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    p->setPen(selected ? pal.color(QPalette::HighlightedText)
                       : combo_->isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (subscript_) {
        // The offset is read through the pointer at each paint, so a changed value shows at the
        // next repaint without telling the delegate.
        DrawParameterName(p, option.rect, option.rect.left() + 3, text, combo_->font(), *raise_);
    } else {
        p->setFont(combo_->font());
        p->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    p->restore();
}

// The popup's delegate and the closed field get the same raise pointer, which keeps their
// subscripts level; the int must outlive the combo.
TParamCombo::TParamCombo(QWidget* parent, const int* raise) : QComboBox(parent), raise_(raise)
{
    setItemDelegate(new TParamItemDelegate(this, raise, true));
}

void TParamCombo::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QString text = opt.currentText;
    // The name is taken out of the option so that the style draws the control without it, and it
    // is painted once, with its subscript, further down.
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    if (!text.isEmpty())
        DrawParameterName(&p, field, field.left() + 1, text, font(), *raise_);
}

} // namespace ziruvav
