/*
 * Implements buttons that report the pointer entering and leaving, and two edits that keep a whole
 * number within a range. Typing in either edit is only filtered; the number is taken over when the
 * field loses focus or on certain keys, and text that is no number gives way to the remembered
 * text. TIntEdit publishes its value through Show(), TIntEdit2 through ApplyValue(), and both of
 * these also rewrite the field. Event filters on the inner line edit drive both controls, and
 * TIntEdit2 also filters its arrow buttons to time the repeat while one is held.
 */
#include "QUB1.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

int TextWidth(const QFont& f, const QString& s) { return QFontMetrics(f).horizontalAdvance(s); }

// The first 11 characters read as a number and held within the 32-bit range; nullopt for a
// text that is no number (a lone minus sign, nothing).
std::optional<int> ClampedNumber(const QString& text)
{
    bool ok = false;
    // Eleven characters have room for "-2147483648", and reading 64 bits lets a value that is too
    // large clamp instead of fail: "99999999999" becomes 2147483647.
    const qlonglong n = text.left(11).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int(std::clamp<qlonglong>(n, INT32_MIN, INT32_MAX));
}

int Clamp32(qlonglong v) { return int(std::clamp<qlonglong>(v, INT32_MIN, INT32_MAX)); }

} // namespace

// ---------------------------------------------------------------- TSpecBitBtn

TSpecBitBtn::TSpecBitBtn(QWidget* owner) : QPushButton(owner)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

// The callbacks fire only when the state changes, so the enter, press and move handlers can report
// the same position repeatedly without a second call.
void TSpecBitBtn::SetInside(bool in)
{
    if (in == fInside)
        return;
    fInside = in;
    if (in && OnMouseEnter)
        OnMouseEnter(this);
    if (!in && OnMouseLeave)
        OnMouseLeave(this);
}

void TSpecBitBtn::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    SetInside(true);
}

void TSpecBitBtn::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    SetInside(false);
}

void TSpecBitBtn::mousePressEvent(QMouseEvent* e)
{
    // Done before the base class handles the press, so OnMouseEnter has already run when the
    // button emits its pressed signal.
    SetInside(rect().contains(e->position().toPoint()));
    QPushButton::mousePressEvent(e);
}

void TSpecBitBtn::mouseMoveEvent(QMouseEvent* e)
{
    QPushButton::mouseMoveEvent(e);
    // While held, the button keeps the pointer: entering and leaving follow its position.
    SetInside(rect().contains(e->position().toPoint()));
}

TSpecSpeedButton::TSpecSpeedButton(QWidget* owner) : QToolButton(owner) { setAutoRaise(true); }

void TSpecSpeedButton::enterEvent(QEnterEvent* e)
{
    QToolButton::enterEvent(e);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TSpecSpeedButton::leaveEvent(QEvent* e)
{
    QToolButton::leaveEvent(e);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

bool UseLargeArrowGlyphs(int dpi) { return dpi >= 109; }

QImage ArrowGlyphImage(bool up, bool large)
{
    // The picture is one pixel (small) or two (large) taller than the arrow; the small arrow
    // starts at row 0 and the large one at row 1.
    const int w = large ? 9 : 7, h = large ? 7 : 5, rows = large ? 5 : 4;
    const QColor olive(128, 128, 0);
    QImage img(2 * w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent); // the olive background counts as transparent
    Q_UNUSED(olive);
    const int top = (h - rows) / 2;
    for (int half = 0; half < 2; ++half) {
        const QColor c = half == 0 ? QColor(0, 0, 0) : QColor(128, 128, 128);
        for (int r = 0; r < rows; ++r) {
            // Each row loses a pixel at both ends: the small arrow's rows are 7, 5, 3 and 1 pixels
            // long. Row 0 is the widest, so it goes to the bottom for an up arrow and to the top
            // for a down arrow.
            const int len = w - 2 * r;
            const int y = up ? top + rows - 1 - r : top + r;
            for (int x = 0; x < len; ++x)
                img.setPixelColor(half * w + r + x, y, c);
        }
    }
    return img;
}

// ---------------------------------------------------------------- TIntEdit

TIntEdit::TIntEdit(QWidget* owner) : QWidget(owner)
{
    QFont f("MS Sans Serif", 8);
    f.setBold(true);
    setFont(f);
    setFocusPolicy(Qt::NoFocus);
    fLabel1 = new QLabel(this);
    fLabel2 = new QLabel(this);
    for (QLabel* l : {fLabel1, fLabel2}) {
        QFont lf = l->font();
        lf.setBold(false);
        l->setFont(lf);
    }
    fEdit = new QLineEdit(this);
    fEdit->setFrame(false);
    fEdit->setMaxLength(fMaxLength);
    fEdit->setFocusPolicy(Qt::StrongFocus);
    fEdit->installEventFilter(this);
    // textEdited is emitted for the user's edits but not for setText(), so Typed() can rewrite the
    // field without calling itself.
    connect(fEdit, &QLineEdit::textEdited, this, [this] { Typed(); });
    // Layout() returns at once while this flag is set or no spin button exists, so the first real
    // layout is the one at the end of SetSpinBtnNumber().
    fBuilding = false;
    SetSpinBtnNumber(3);
    Show();
    Layout();
}

// The line edit is a child and is deleted only after this destructor body, so its late events must
// no longer reach the filter.
TIntEdit::~TIntEdit() { fEdit->removeEventFilter(this); }

QFont TIntEdit::FontDesc1() const { return fLabel1->font(); }
QFont TIntEdit::FontDesc2() const { return fLabel2->font(); }

void TIntEdit::Beep()
{
    ++fBeeps;
    QApplication::beep();
}

void TIntEdit::SetValue(int v)
{
    fValue = std::clamp(v, fMin, fMax);
    Show();
}

void TIntEdit::SetMinValue(int v)
{
    // A minimum above the maximum is held at the maximum: with a range of 0 to 100, asking for 150
    // makes both limits 100, and SetValue() then moves the value there.
    fMin = std::min(v, fMax);
    SetValue(fValue);
}

void TIntEdit::SetMaxValue(int v)
{
    fMax = std::max(v, fMin);
    SetValue(fValue);
}

void TIntEdit::SetMaxLength(int n)
{
    // Eleven characters fit a minus sign and ten digits. Zero lifts the limit by giving the line
    // edit its own default of 32767.
    fMaxLength = std::clamp(n, 0, 11);
    fEdit->setMaxLength(fMaxLength > 0 ? fMaxLength : 32767);
    Layout();
    Show();
}

void TIntEdit::SetDescription1(const QString& s)
{
    fDesc1 = s;
    fLabel1->setText(s);
    Layout();
}

void TIntEdit::SetDescription2(const QString& s)
{
    fDesc2 = s;
    fLabel2->setText(s);
    Layout();
}

void TIntEdit::SetFontDesc1(const QFont& f)
{
    fLabel1->setFont(f);
    Layout();
}

void TIntEdit::SetFontDesc2(const QFont& f)
{
    fLabel2->setFont(f);
    Layout();
}

void TIntEdit::SetFontColor(const QColor& c)
{
    fFontColor = c;
    QPalette p = fEdit->palette();
    p.setColor(QPalette::Text, c);
    fEdit->setPalette(p);
}

void TIntEdit::SetShowWidth(TShowWidth w)
{
    fShowWidth = w;
    Layout();
}

void TIntEdit::SetSpinBtnNumber(int n)
{
    // Step() has four step sizes, so any other count is ignored and the present buttons stay.
    if (n < 1 || n > 4)
        return;
    while (int(fSpins.size()) > n) {
        Spin s = fSpins.back();
        fSpins.pop_back();
        // Deleting the box also deletes its two arrows, which are its children; the label belongs
        // to this control and needs its own delete.
        delete s.box;
        delete s.label;
    }
    while (int(fSpins.size()) < n) {
        const int k = int(fSpins.size()) + 1;
        Spin s;
        s.box = new QWidget(this);
        s.box->setFixedSize(18, 22);
        s.up = new QToolButton(s.box);
        s.down = new QToolButton(s.box);
        s.up->setArrowType(Qt::UpArrow);
        s.down->setArrowType(Qt::DownArrow);
        s.up->setGeometry(0, 0, 18, 11);
        s.down->setGeometry(0, 11, 18, 11);
        for (QToolButton* b : {s.up, s.down}) {
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoRaise(true);
            b->setAutoRepeat(true);
            b->setAutoRepeatDelay(500);
            b->setAutoRepeatInterval(100);
        }
        connect(s.up, &QToolButton::clicked, this, [this, k] { Step(k, +1); });
        connect(s.down, &QToolButton::clicked, this, [this, k] { Step(k, -1); });
        // Button k gets k - 1 zeros after "±1", so the third reads "±100", in line with the step
        // table in Step().
        s.label = new QLabel(QString::fromUtf8("±1") + QString(k - 1, QChar('0')), this);
        QFont lf = s.label->font();
        lf.setBold(false);
        s.label->setFont(lf);
        // Child widgets made after their parent has been shown stay hidden until shown explicitly,
        // which matters when the count is raised later.
        s.box->show();
        s.label->show();
        fSpins.push_back(s);
    }
    Layout();
}

void TIntEdit::Layout()
{
    if (fBuilding || fSpins.empty())
        return;
    const QFont ef = fEdit->font();
    const int editW = TextWidth(ef, QString(fMaxLength, QChar('0'))) + 5;
    const QFont f1 = fSpins[0].label->font();
    // The distance from one spin button to the next is about half the width of two neighbouring
    // labels, so the labels beneath do not run into each other.
    const int s = fShowWidth == swWide ? TextWidth(f1, QString::fromUtf8("±1000±100")) / 2 + 1
                                       : TextWidth(f1, QString::fromUtf8("±100±10")) / 2 + 3;
    // Font heights are negative here, and integer division cuts towards zero. Equal heights give a
    // top of 3, the same as for the second label. With He = -13 and H1 = -8 the sum is -8 + 1 + 10
    // + 2 = 5, and the odd difference takes it down to 4.
    const int He = -QFontInfo(ef).pixelSize(), H1 = -QFontInfo(fLabel1->font()).pixelSize();
    int top1 = H1 + 1 - (He + H1) / 2 + 2;
    if (std::abs(He - H1) % 2 == 1)
        --top1;
    const int w1 = TextWidth(fLabel1->font(), fDesc1);
    fLabel1->setGeometry(0, top1, w1, QFontMetrics(fLabel1->font()).height());
    fLabel1->setVisible(!fDesc1.isEmpty());
    const int editLeft = fDesc1.isEmpty() ? 0 : w1 + 2;
    fEdit->setGeometry(editLeft, 1, editW, 21);
    const int editRight = editLeft + editW;
    const int w2 = TextWidth(fLabel2->font(), fDesc2);
    fLabel2->setGeometry(editRight + 2, 1 + 2, w2, QFontMetrics(fLabel2->font()).height());
    fLabel2->setVisible(!fDesc2.isEmpty());
    // A button is 18 wide, so s - 18 is the gap between two of them, and the first keeps the same
    // gap from the edit. With s = 30 and no second description the boxes start 12, 42 and 72
    // pixels after the edit.
    const int d = s - 18 + (fDesc2.isEmpty() ? 0 : w2);
    int width = 0, height = 0;
    for (int k = 1; k <= int(fSpins.size()); ++k) {
        Spin& sp = fSpins[size_t(k - 1)];
        const int left = editRight + d + (k - 1) * s;
        sp.box->move(left, 0);
        const int tw = TextWidth(sp.label->font(), sp.label->text());
        const int lh = QFontMetrics(sp.label->font()).height();
        const int ll = left + 18 / 2 - tw / 2 - (k <= 3 ? 2 : 0);
        sp.label->setGeometry(ll, 22 + 2, tw, lh);
        width = std::max(left + 18, ll + tw);
        height = 22 + 2 + lh;
    }
    // The size follows from the fonts, texts and button count, so whatever changes one of these
    // has to call Layout() again.
    setFixedSize(width, height);
}

// Puts the value into the field and calls OnChange if the text differs from fLastText. Comparing
// texts means that setting the same number again is silent.
void TIntEdit::Show()
{
    fValue = std::clamp(fValue, fMin, fMax);
    const QString t = QString::number(fValue);
    if (fEdit->text() != t)
        fEdit->setText(t);
    const bool changed = t != fLastText;
    // Stored before the callback, so a handler that sets the value again is compared with the new
    // text.
    fLastText = t;
    if (changed && OnChange)
        OnChange(this);
}

// Keeps ASCII digits and a minus sign ahead of them. fValue does not change here; that waits for
// Validate().
void TIntEdit::Typed()
{
    const QString in = fEdit->text();
    QString r;
    for (const QChar c : in) {
        if (c.isDigit() && c.unicode() < 128)
            r.append(c);
        else if (c == QChar('-') && r.isEmpty())
            r.append(c);
    }
    // One digit has to remain: "007" becomes "7" and "000" becomes "0". A text such as "-05"
    // passes and is put right by Validate(), which writes the number back as "-5".
    while (r.size() > 1 && r.startsWith('0'))
        r.remove(0, 1);
    if (r != in) {
        const int caret = fEdit->cursorPosition() - int(in.size() - r.size());
        fEdit->setText(r);
        fEdit->setCursorPosition(std::max(0, caret));
    }
}

// Turns the text into the value. An empty field or a lone minus sign brings back fLastText; a
// number outside the range goes to the nearest limit, so 500 with a maximum of 100 shows 100.
void TIntEdit::Validate()
{
    if (fEdit->text().isEmpty())
        fEdit->setText(fLastText);
    const auto n = ClampedNumber(fEdit->text());
    if (!n) {
        fEdit->setText(fLastText);
        return;
    }
    fEdit->setText(QString::number(*n));
    fValue = std::clamp(*n, fMin, fMax);
    Show();
}

void TIntEdit::Step(int k, int dir)
{
    if (!fEdit->hasFocus())
        fEdit->setFocus(Qt::OtherFocusReason);
    fEdit->deselect();
    static const int kSteps[] = {1, 10, 100, 1000};
    // The 64-bit sums keep a step near either end of the int range from overflowing.
    const qlonglong step = kSteps[k - 1], v = fValue;
    if (dir < 0) {
        // A step that would pass the limit stops on it and beeps: from 5 with a minimum of 0, a
        // step of 10 gives 0 and a beep. From 10 the same step lands on 0 exactly and stays quiet.
        if (v < qlonglong(fMin) + step) {
            fValue = fMin;
            Beep();
        } else {
            fValue = int(v - step);
        }
    } else {
        if (v > qlonglong(fMax) - step) {
            fValue = fMax;
            Beep();
        } else {
            fValue = int(v + step);
        }
    }
    Show();
}

void TIntEdit::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    fEdit->setFocus(e->reason());
}

void TIntEdit::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The constructor sets the font before the line edit exists, so the pointer has to be tested.
    if (e->type() == QEvent::FontChange && fEdit) {
        fEdit->setFont(font());
        Layout();
    }
}

bool TIntEdit::eventFilter(QObject* o, QEvent* e)
{
    if (o != fEdit)
        return QWidget::eventFilter(o, e);
    if (e->type() == QEvent::FocusIn) {
        // The text at focus time is what Validate() falls back on and what Show() compares with.
        fLastText = fEdit->text();
    } else if (e->type() == QEvent::FocusOut) {
        Validate();
    } else if (e->type() == QEvent::KeyPress) {
        // Returning true keeps these keys from the line edit, where Home and End would move the
        // caret instead of choosing the lowest or highest value. Escape validates just as Enter
        // does.
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Up: Step(1, +1); return true;
        case Qt::Key_Down: Step(1, -1); return true;
        case Qt::Key_Home: SetValue(fMin); return true;
        case Qt::Key_End: SetValue(fMax); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            Validate();
            fEdit->selectAll();
            return true;
        default: break;
        }
    }
    return false;
}

// ---------------------------------------------------------------- TIntEdit2

TIntEdit2::TIntEdit2(QWidget* owner) : QWidget(owner)
{
    setFont(QFont("MS Sans Serif", 8));
    setFocusPolicy(Qt::NoFocus);
    fEdit = new QLineEdit(this);
    fEdit->setText("0");
    fEdit->setFocusPolicy(Qt::StrongFocus);
    fEdit->installEventFilter(this);
    // textChanged also fires for setText(), so the control sets fSettingText around its own writes
    // to keep them out of Typed().
    connect(fEdit, &QLineEdit::textChanged, this, [this] {
        if (!fSettingText)
            Typed();
    });
    const bool large = UseLargeArrowGlyphs(logicalDpiY());
    fDown = new TSpecBitBtn(this);
    fUp = new TSpecBitBtn(this);
    for (TSpecBitBtn* b : {fDown, fUp}) {
        const QImage g = ArrowGlyphImage(b == fUp, large);
        const int w = g.width() / 2;
        QIcon icon;
        // The left half of the glyph is the black arrow and the right half the grey one, which the
        // icon shows while the button is disabled.
        icon.addPixmap(QPixmap::fromImage(g.copy(0, 0, w, g.height())), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(g.copy(w, 0, w, g.height())), QIcon::Disabled);
        b->setIcon(icon);
        b->setIconSize(QSize(w, g.height()));
        b->installEventFilter(this);
        b->OnMouseEnter = [this](TSpecBitBtn* btn) {
            fHovered = btn;
            // Coming back onto the held button starts the repeat again if the timer has stopped.
            if (fPressed == btn && !fTimer.isActive())
                fTimer.start();
        };
        b->OnMouseLeave = [this](TSpecBitBtn*) { fHovered = nullptr; };
        // The step of a plain click comes from here on release; the timer adds steps only once the
        // button has been held for 400 ms.
        connect(b, &QPushButton::clicked, this, [this, b] { Arrow(b); });
    }
    fTimer.setInterval(400);
    connect(&fTimer, &QTimer::timeout, this, &TIntEdit2::Tick);
    Heights();
    SetWidth(95);
    SetWidthDigitNumber(fWidthDigits);
    ApplyValue(0);
}

TIntEdit2::~TIntEdit2()
{
    // SetWidth() does nothing from here on, and the filters are removed because the children
    // outlive this body.
    fDestroying = true;
    fTimer.stop();
    fEdit->removeEventFilter(this);
    fDown->removeEventFilter(this);
    fUp->removeEventFilter(this);
}

// 32767 is the line edit's own default and stands for no limit, reported as 0.
int TIntEdit2::MaxLength() const { return fEdit->maxLength() == 32767 ? 0 : fEdit->maxLength(); }

void TIntEdit2::SetMaxLength(int n) { fEdit->setMaxLength(n > 0 ? n : 32767); }

void TIntEdit2::Heights()
{
    fH = QFontMetrics(fEdit->font()).height() + 4;
    // The width is made odd, like the 7 or 9 pixel glyph, so the arrow can sit in the middle:
    // height 18 gives width 19.
    const int bw = fH % 2 == 0 ? fH + 1 : fH;
    fDown->setFixedSize(bw, fH);
    fUp->setFixedSize(bw, fH);
    fEdit->setFixedHeight(fH);
    setFixedHeight(fH);
}

void TIntEdit2::SetWidth(int w)
{
    if (fDestroying)
        return;
    // The width change can call resizeEvent(), which would otherwise lay the parts out a second
    // time from inside this call.
    fLayingOut = true;
    setFixedWidth(w);
    // The two buttons share one pixel column. At width 95 with buttons of 19, the down button
    // starts at 58, the up button at 76, and the edit gets 57 pixels.
    const int downLeft = w - fUp->width() - fDown->width() + 1;
    fDown->move(downLeft, 0);
    fUp->move(downLeft + fDown->width() - 1, 0);
    fEdit->setGeometry(0, 0, std::max(0, downLeft - 1), fH);
    fLayingOut = false;
}

void TIntEdit2::SetWidthDigitNumber(int n)
{
    fWidthDigits = std::clamp(n, 0, 10);
    // Zero digits means the width is not tied to a digit count and stays as it is.
    if (fWidthDigits != 0)
        SetWidth(TextWidth(fEdit->font(), QString(fWidthDigits, QChar('0'))) + fDown->width() +
                 fUp->width() + 6);
}

void TIntEdit2::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!fLayingOut)
        SetWidth(width());
}

// The value changes only here. It is clamped, put on the raster and shown, and OnChange runs last,
// only for a different number.
void TIntEdit2::ApplyValue(int v, bool forceShow)
{
    v = std::clamp(v, fMin, fMax);
    // Integer division snaps towards zero: with an interval of 5, 17 becomes 15 and -17 becomes
    // -15.
    if (fCheckRaster && fInterval != 0)
        v = v / int(fInterval) * int(fInterval);
    // The text is compared too, so a field that no longer matches the remembered text is rewritten
    // even for an unchanged value.
    if (!forceShow && v == fValue && fEdit->text() == fRemembered && fShowValue == fPrevShowValue)
        return;
    // A value below fMinShow leaves the field empty, yet Value() still returns it.
    const bool empty = (v >= fMin && v < fMinShow) || !fShowValue;
    const QString t = empty ? QString() : QString::number(v);
    fSettingText = true;
    fEdit->setText(t);
    fSettingText = false;
    fRemembered = t;
    fPrevShowValue = fShowValue;
    if (v != fValue) {
        fValue = v;
        if (OnChange)
            OnChange(this);
    }
}

void TIntEdit2::SetValue(int v) { ApplyValue(v); }

void TIntEdit2::SetMinVal(int v)
{
    v = std::min(v, fMax);
    if (v == fMin)
        return;
    fMin = v;
    // The display minimum is carried along so that it stays between fMin and fMax; SetMaxVal()
    // does the same from above.
    if (fMinShow < fMin)
        fMinShow = fMin;
    if (fValue < fMin)
        ApplyValue(fValue);
}

void TIntEdit2::SetMaxVal(int v)
{
    v = std::max(v, fMin);
    if (v == fMax)
        return;
    fMax = v;
    if (fMinShow > fMax)
        fMinShow = fMax;
    if (fValue > fMax)
        ApplyValue(fValue);
}

void TIntEdit2::SetMinShowVal(int v)
{
    v = std::clamp(v, fMin, fMax);
    if (v == fMinShow)
        return;
    fMinShow = v;
    // Forced because the number stays the same while its text may appear or vanish: value 3 with a
    // display minimum of 5 empties the field.
    ApplyValue(fValue, true);
}

void TIntEdit2::SetValInterval(uint16_t v)
{
    // The interval is both the divisor of the raster and the arrows' step, so zero is refused.
    if (v == 0)
        return;
    fInterval = v;
    ApplyValue(fValue);
}

void TIntEdit2::SetCheckRaster(bool on)
{
    const bool changed = on != fCheckRaster;
    fCheckRaster = on;
    // Switching the raster on snaps the present value at once; switching it off leaves the value
    // alone.
    if (changed && on)
        ApplyValue(fValue);
}

void TIntEdit2::RenewButtons()
{
    const bool on = isEnabled() && fShowValue;
    fDown->setEnabled(on);
    fUp->setEnabled(on);
}

void TIntEdit2::SetShowValue(bool on)
{
    if (on == fShowValue)
        return;
    fShowValue = on;
    // The field is locked for either reason, so showing the value again does not undo a read-only
    // setting.
    fEdit->setReadOnly(fReadOnly || !fShowValue);
    RenewButtons();
    ApplyValue(fValue, true);
    fPrevShowValue = fShowValue;
}

void TIntEdit2::SetReadOnly(bool on)
{
    fReadOnly = on;
    fEdit->setReadOnly(fReadOnly || !fShowValue);
}

void TIntEdit2::Typed()
{
    const QString in = fEdit->text();
    QString r;
    int caret = fEdit->cursorPosition();
    for (int i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if ((c.isDigit() && c.unicode() < 128) || (c == QChar('-') && i == 0))
            r.append(c);
        else if (i < fEdit->cursorPosition())
            --caret;
    }
    if (r != in) {
        fSettingText = true;
        fEdit->setText(r);
        fSettingText = false;
        if (parentWidget())
            fEdit->setCursorPosition(std::max(0, caret));
    }
    if (OnEditChange)
        OnEditChange(this, fEdit->text());
}

void TIntEdit2::Validate()
{
    // An untouched field is left alone. This protects a hidden value: its empty text equals
    // fRemembered, so it is not read as 0 like a field the user has cleared.
    if (fEdit->text() == fRemembered)
        return;
    const QString t = fEdit->text().isEmpty() ? QString("0") : fEdit->text();
    const auto n = ClampedNumber(t);
    if (!n) {
        fSettingText = true;
        fEdit->setText(fRemembered);
        fSettingText = false;
        return;
    }
    // Forced so that the text is tidied even if the number is the old one, as when "007" is typed
    // over 7.
    ApplyValue(std::clamp(*n, fMin, fMax), true);
    fRemembered = fEdit->text();
}

void TIntEdit2::Arrow(TSpecBitBtn* b)
{
    if (fReadOnly)
        return;
    // Worked out in 64 bits and cut back to int, so a step near the end of the int range cannot
    // wrap; ApplyValue() then applies the range and the raster.
    qlonglong v = fValue;
    if (b == fDown && fValue != INT32_MIN)
        v -= fInterval;
    if (b == fUp && fValue != INT32_MAX)
        v += fInterval;
    const int r = Clamp32(v);
    if (r != fValue)
        ApplyValue(r);
}

void TIntEdit2::Tick()
{
    // While the pointer is off the held button the timer keeps running without stepping. The first
    // repeat shortens the wait from 400 to 100 ms.
    if (fPressed && fPressed == fHovered) {
        Arrow(fPressed);
        fTimer.setInterval(100);
    }
}

void TIntEdit2::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (fEdit->isEnabled() && fEdit->isVisible())
        fEdit->setFocus(e->reason());
}

void TIntEdit2::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (!fEdit)
        return;
    if (e->type() == QEvent::EnabledChange) {
        RenewButtons();
    } else if (e->type() == QEvent::FontChange) {
        // The order counts: Heights() measures the edit's new font and resizes the buttons, and
        // both width calls use those button sizes.
        fEdit->setFont(font());
        Heights();
        SetWidth(width());
        SetWidthDigitNumber(fWidthDigits);
    }
}

bool TIntEdit2::eventFilter(QObject* o, QEvent* e)
{
    if (o == fDown || o == fUp) {
        auto* b = static_cast<TSpecBitBtn*>(o);
        if (e->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && b->isEnabled()) {
            // A press happens over the button, so it counts as hovered at once. The filter returns
            // false, and the button goes on to handle the press itself.
            fPressed = fHovered = b;
            fTimer.setInterval(400);
            fTimer.start();
        } else if (e->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            fPressed = nullptr;
            fTimer.stop();
            fTimer.setInterval(400);
        }
        return false;
    }
    if (o != fEdit)
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::FocusIn: fRemembered = fEdit->text(); break;
    case QEvent::FocusOut: Validate(); break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        bool consumed = false;
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Escape puts the remembered text back first, so Validate() finds nothing changed and
            // the typed digits are lost.
            if (key == Qt::Key_Escape) {
                fSettingText = true;
                fEdit->setText(fRemembered);
                fSettingText = false;
            }
            Validate();
            fEdit->selectAll();
            if (key != Qt::Key_Escape && OnDownENTER)
                OnDownENTER(this);
            consumed = true;
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!fReadOnly) {
                // Typed digits are taken over before the step: with an interval of 1, typing 20
                // and pressing Up gives 21.
                Validate();
                TSpecBitBtn* b = key == Qt::Key_Up ? fUp : fDown;
                if (b->isEnabled())
                    b->click();
                fEdit->selectAll();
            }
            consumed = true;
            break;
        default: break;
        }
        if (consumed) {
            if (OnKeyDown)
                OnKeyDown(this, key);
            return true;
        }
        // The edit handles the key first; then the control sees it.
        fEdit->event(e);
        if (OnKeyDown)
            OnKeyDown(this, key);
        // The edit has already had the key through the direct call; returning false would deliver
        // it a second time.
        return true;
    }
    default: break;
    }
    return false;
}
