/*
 * Measures text, decodes 4-bit glyph images and implements three widgets: a gradient caption bar,
 * a digit field and a row of radio buttons. The measuring functions feed the widgets: the bar
 * centres its text by GetFontHeight, and the radio row sizes its buttons from GetTextWidth plus
 * GetCheckBoxSpace. Digit fields find each other as children of one parent and report keys and
 * focus through callbacks that their owner sets. In the radio row the checked state of the buttons
 * is the source; fIndex follows it and is up to date before OnChange fires.
 */
#include "OtherObjects.h"

#include <QKeyEvent>
#include <QFocusEvent>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

void GetFontTextMetrics(const QFont& font, TTextMetric& metrics)
{
    const QFontMetrics fm(font);
    metrics.Ascent = fm.ascent();
    metrics.Descent = fm.descent();
    metrics.Height = fm.ascent() + fm.descent();
    // QFontInfo gives the pixel size of the font really matched, so a font asked for in points
    // works too. The difference is held at 0 for fonts whose cell is smaller than the em.
    metrics.InternalLeading = std::max(0, metrics.Height - QFontInfo(font).pixelSize());
    metrics.ExternalLeading = std::max(0, fm.leading());
    metrics.AveCharWidth = fm.averageCharWidth();
    metrics.MaxCharWidth = fm.maxWidth();
}

int GetTextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

int GetFontHeight(const QFont& font)
{
    const QFontMetrics fm(font);
    return fm.ascent() + fm.descent();
}

namespace {
int gCheckBoxSpace = 0; // 0 until first asked
}

int TitleBarWidthFor(const QString& title, int buttons)
{
    if (title.isEmpty())
        return 0;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics fm(font);
    // Side of one title-bar cell, taken as the width of the icon and of each button. A 200 pixel
    // title with a bar of 24 and 2 buttons needs 200 + 3 * 24 + 16 = 288.
    int bar = fm.height() + 6;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        bar = std::max(bar, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // The window's icon on the left, the buttons on the right, the frame and the gaps.
    return fm.horizontalAdvance(title) + (1 + buttons) * bar + 16;
}

int GetCheckBoxSpace()
{
    // The stored value is at least 1 + 3, so 0 can only mean "not measured yet". A first call made
    // without a QApplication has no style to ask and fixes 16 + 3 = 19 for the run.
    if (gCheckBoxSpace == 0) {
        int glyph = 0;
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            glyph = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        if (glyph <= 0)
            glyph = 16;
        gCheckBoxSpace = glyph + 3;
    }
    return gCheckBoxSpace;
}

const QList<QRgb>& StandardPalette16()
{
    // The position in the list is the pixel value of a glyph record, so the order must stay: 7 is
    // the light grey and 8 the dark one.
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return palette;
}

void LoadGlyphRecord(const uint8_t* record, size_t size, QImage& bitmap)
{
    // The 8 header bytes must be there before they are read; this also keeps size - 8 below from
    // wrapping round.
    if (!record || size < 8)
        return;
    const int w = record[4] | (record[5] << 8);
    const int h = record[6] | (record[7] << 8);
    // An odd width rounds up to a whole byte: 5 pixels take 3 bytes, so a 5 x 3 glyph needs 9
    // bytes after the header. The limit is the size argument; the total stored in the record is
    // not consulted.
    const size_t rowBytes = (static_cast<size_t>(w) + 1) / 2;
    if (w == 0 || h == 0 || size - 8 < rowBytes * static_cast<size_t>(h))
        return;
    QImage img(w, h, QImage::Format_Indexed8);
    if (img.isNull())
        return;
    img.setColorTable(StandardPalette16());
    const uint8_t* row = record + 8;
    for (int y = 0; y < h; ++y, row += rowBytes) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t b = row[x / 2];
            // A byte 0xA3 gives colour 10 on the left and 3 on the right. With an odd width the
            // low nibble of the last byte is skipped.
            line[x] = (x % 2 == 0) ? (b >> 4) : (b & 0x0F);
        }
    }
    // Assigned only when every row is decoded, so each early return above leaves the caller's
    // image as it was.
    bitmap = img;
}

// ---------------------------------------------------------------------------

TPanelCaption::TPanelCaption(QWidget* owner)
    : QWidget(owner), font_(QStringLiteral("Ms Sans Serif"), 8, QFont::Bold)
{
}

TPanelCaption::~TPanelCaption() = default;

void TPanelCaption::SetCaption(const QString& text)
{
    caption_ = text;
    update();
}

void TPanelCaption::SetFont(const QFont& font)
{
    font_ = font;
    update();
}

QColor TPanelCaption::StartColor() const { return palette().color(QPalette::Active, QPalette::Highlight); }
QColor TPanelCaption::EndColor() const { return palette().color(QPalette::Active, QPalette::Base); }

std::vector<TPanelCaption::Strip> TPanelCaption::GradientStrips(int width, const QColor& start,
                                                                 const QColor& end)
{
    // Rounding to the nearest integer, halves to even (the default rounding mode).
    const auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    const int dr = start.red() - end.red();
    const int dg = start.green() - end.green();
    const int db = start.blue() - end.blue();
    std::vector<Strip> strips;
    strips.reserve(256);
    int left = 0;
    for (int i = 0; i < 256; ++i) {
        // Each strip starts where the one before ended, so the strips cover the width without gap
        // or overlap, and the last edge is exactly the width. A bar narrower than 256 gets empty
        // strips: at width 100 the first edge is round(0.39) = 0, the second round(0.78) = 1.
        const int right = round(double(i + 1) * width / 256.0);
        // The step is i / 256, so the end colour is approached but not always reached: from 255
        // down to 0 the last strip has 255 - round(254.004) = 1.
        const QColor c(start.red() - round(dr * i / 256.0), start.green() - round(dg * i / 256.0),
                       start.blue() - round(db * i / 256.0));
        strips.push_back({left, right, c});
        left = right;
    }
    return strips;
}

void TPanelCaption::paintEvent(QPaintEvent*)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    for (const Strip& s : GradientStrips(width(), StartColor(), EndColor()))
        if (s.Right > s.Left)
            p.fillRect(QRect(s.Left, 0, s.Right - s.Left, height()), s.Color);
    if (!caption_.isEmpty()) {
        p.setFont(font_);
        p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
        const QFontMetrics fm(font_);
        const int x = fm.horizontalAdvance(QLatin1Char(' '));
        // Top of the centred character cell. drawText wants the baseline, hence the ascent added
        // below; the left margin is one space wide.
        const int y = (height() - GetFontHeight(font_)) / 2;
        p.drawText(x, y + fm.ascent(), caption_);
    }
}

void TPanelCaption::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

TSpecEdit::TSpecEdit(QWidget* owner) : QLineEdit(owner)
{
    setFrame(false);
    // The field is exactly as wide as its digits: the edit's own side padding is taken back.
    setTextMargins(-2, 0, -2, 0);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool TSpecEdit::AtTextStart() const { return cursorPosition() == 0 && !hasSelectedText(); }

bool TSpecEdit::AtTextEnd() const
{
    return cursorPosition() == text().size() && !hasSelectedText();
}

void TSpecEdit::FocusNeighbour(int dir)
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    // Qt returns children in creation order, which makes that order the focus order. Only direct
    // children count, so fields nested deeper are not reached.
    const QList<TSpecEdit*> fields = p->findChildren<TSpecEdit*>(Qt::FindDirectChildrenOnly);
    const int n = int(fields.size());
    const int me = int(fields.indexOf(this));
    if (me < 0)
        return;
    for (int k = 1; k < n; ++k) {
        // Adding n before the second modulo keeps the index positive, as % keeps the sign in C++:
        // with n = 4, me = 0 and dir = -1 the first step gives (-1 + 4) % 4 = 3. The loop ends
        // before it comes back to this field, so the focus stays if no other field qualifies.
        TSpecEdit* f = fields[((me + dir * k) % n + n) % n];
        if (f->isVisibleTo(p) && f->isEnabled()) {
            // The reason matters: QLineEdit selects its whole text when the focus comes by Tab or
            // Backtab.
            f->setFocus(dir > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TSpecEdit::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const bool start = AtTextStart(), end = AtTextEnd();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // An empty field is at its start and its end at once, so there Up goes back and Down goes
        // on. Up at the end or Down at the start of a filled field does nothing, yet the key is
        // still consumed.
        if (!start && !end) {
            if (OnKeyDown)
                OnKeyDown(this, key);
        } else if (key == Qt::Key_Up && start) {
            FocusNeighbour(-1);
        } else if (key == Qt::Key_Down && end) {
            FocusNeighbour(+1);
        }
        e->accept();
        return;
    case Qt::Key_Left:
        if (start) {
            FocusNeighbour(-1);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Right:
        if (end) {
            FocusNeighbour(+1);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The owner sees Enter first, while this field still has the focus; its answer is ignored
        // and the focus moves on. Accepting the event keeps Enter from reaching a dialog's default
        // button.
        if (OnKeyDown)
            OnKeyDown(this, key);
        FocusNeighbour(+1);
        e->accept();
        return;
    default:
        break;
    }
    if (OnKeyDown && OnKeyDown(this, key)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TSpecEdit::focusInEvent(QFocusEvent* e)
{
    // The base class goes first because it makes the selection that deselect() then removes.
    QLineEdit::focusInEvent(e);
    // Only editable fields select their whole text on entry.
    if (isReadOnly())
        deselect();
    // Switching windows or opening a popup is not an entry or an exit: OnEnter and OnExit skip
    // both, while OnFocusChanged reports every change.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason &&
        OnEnter)
        OnEnter(this);
    if (OnFocusChanged)
        OnFocusChanged(this);
}

void TSpecEdit::focusOutEvent(QFocusEvent* e)
{
    // OnExit runs before QLineEdit's own focus-out handling, OnFocusChanged after it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason &&
        OnExit)
        OnExit(this);
    QLineEdit::focusOutEvent(e);
    if (OnFocusChanged)
        OnFocusChanged(this);
}

// ---------------------------------------------------------------------------
// TMultiRB

TMultiRB::TMultiRB(QWidget* owner, const QStringList& captions) : QWidget(owner)
{
    // The row must never be without a button, since Layout takes the front and back of the list.
    const QStringList texts = captions.isEmpty() ? QStringList{QString()} : captions;
    for (const QString& t : texts) {
        auto* b = new QRadioButton(t, this);
        const int i = int(fButtons.size());
        // A click on the button already selected changes nothing.
        connect(b, &QRadioButton::clicked, this, [this, i] {
            if (i != fIndex)
                ButtonClick();
        });
        fButtons.push_back(b);
    }
    setFocusPolicy(Qt::ClickFocus);
    Layout();
}

TMultiRB::~TMultiRB() = default;

QColor TMultiRB::Color() const { return palette().color(QPalette::Window); }

void TMultiRB::SetColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    setPalette(p);
    // A child widget does not paint its own background by default, so without this the Window
    // colour would not show on the row.
    setAutoFillBackground(true);
}

void TMultiRB::SetIndex(int index)
{
    if (index >= Count())
        return;
    if (index < 0) {
        for (QRadioButton* b : fButtons) {
            // Qt refuses to uncheck the selected button of an exclusive group, so exclusivity is
            // lifted for the moment of clearing.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        fIndex = -1;
        if (OnChange)
            OnChange(this);
        return;
    }
    // Checking a button counts as its click; one already checked changes nothing.
    QRadioButton* b = fButtons[size_t(index)];
    if (b->isChecked())
        return;
    // setChecked does not emit clicked, so the handler connected in the constructor stays silent
    // and ButtonClick is called by hand.
    b->setChecked(true);
    ButtonClick();
}

void TMultiRB::ButtonClick()
{
    fIndex = -1;
    for (size_t i = 0; i < fButtons.size(); ++i)
        if (fButtons[i]->isChecked()) {
            fIndex = int(i);
            break;
        }
    if (OnChange)
        OnChange(this);
}

void TMultiRB::SetCaptions(const QStringList& captions)
{
    for (size_t i = 0; i < fButtons.size() && int(i) < captions.size(); ++i)
        fButtons[i]->setText(captions[int(i)]);
    Layout();
}

int TMultiRB::CaptionsWidth(const QWidget* control, const QStringList& captions)
{
    const QFont& f = control->font();
    int w = 0;
    // Mirrors the sums in Layout, so the two must change together. With a font height of 13 the
    // gap is (13 + 4) / 2 = 8; two captions of 40 and 50 pixels, leading space included, and a
    // glyph space of 16 give 56 + 66 + 8 = 130.
    for (const QString& c : captions)
        w += GetTextWidth(f, QLatin1Char(' ') + c) + GetCheckBoxSpace();
    if (captions.size() > 1)
        w += int(captions.size() - 1) * ((GetFontHeight(f) + 4) / 2);
    return w;
}

void TMultiRB::Layout()
{
    const int h = GetFontHeight(font()) + 4;
    const int gap = h / 2;
    int x = 0;
    for (QRadioButton* b : fButtons) {
        const int w = GetTextWidth(b->font(), QLatin1Char(' ') + b->text()) + GetCheckBoxSpace();
        b->setGeometry(x, 0, w, GetFontHeight(b->font()) + 4);
        x += w + gap;
    }
    const QRadioButton* first = fButtons.front();
    const QRadioButton* last = fButtons.back();
    // QRect::right() is the last pixel inside the rectangle, hence + 1 for the full width.
    resize(last->geometry().right() + 1, first->height() - 1);
}

void TMultiRB::mousePressEvent(QMouseEvent* e)
{
    // A press on the row between the buttons focuses the selected button, or the row.
    if (fIndex >= 0 && fButtons[size_t(fIndex)]->isEnabled())
        fButtons[size_t(fIndex)]->setFocus(Qt::MouseFocusReason);
    else
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

void TMultiRB::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        // This overrides the state of single buttons: one disabled on its own comes back when the
        // row is enabled.
        for (QRadioButton* b : fButtons)
            b->setEnabled(isEnabled());
    } else if (e->type() == QEvent::FontChange) {
        Layout();
    }
}
