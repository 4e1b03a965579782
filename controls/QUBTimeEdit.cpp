/*
 * A duration is edited in two or three digit fields painted as one box with labels between them. A
 * typed entry arrives through LeaveCheck when its field is left, a step of the buttons through
 * Spin; both work out a number of seconds and hand it to SetTime, which stores it in Value,
 * rewrites the fields and then calls OnChange. fEntryText holds the text that a refused or
 * unreadable entry goes back to. Layout must run again whenever the hour digits or the separator
 * change.
 */
#include "QUBTimeEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "OtherObjects.h"
#include "QUBSpinButtons.h"

using namespace qubdt;

namespace {
int Right(const QWidget* w) { return w->x() + w->width(); }
std::optional<int> Number(const QString& s)
{
    // Nine digits at most (999999999) fit an int. Empty text is no number here, so LeaveCheck puts
    // "0" in its place first.
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}
} // namespace

TQUBDurationEdit::TQUBDurationEdit(QWidget* owner, bool withSeconds)
    : TQUBFieldEditor(owner), fWithSeconds(withSeconds)
{
    for (int i = 0; i < (withSeconds ? 3 : 2); ++i)
        AddField(2);
    AddSpinButtons();
    Layout();
    ShowValue();
}

TQUBDurationEdit::~TQUBDurationEdit() = default;

double TQUBDurationEdit::Longest() const
{
    // With 99 hours this is 359999 s with seconds and 359940 s without.
    return DurationValue(int64_t(fHourLimit) * 3600 + 59 * 60 + (fWithSeconds ? 59 : 0));
}

int TQUBDurationEdit::FieldIndex(const TSpecEdit* e) const
{
    for (size_t i = 0; i < fFields.size(); ++i)
        if (fFields[i] == e)
            return int(i);
    return 0;
}

QString TQUBDurationEdit::Label(int i) const
{
    // A separator stands only between fields, so the last one gets an empty label; unit labels
    // follow every field.
    if (fSeparator != 0)
        return i + 1 < int(fFields.size()) ? QString(QChar::fromLatin1(fSeparator)) : QString();
    if (i == 0)
        return "h ";
    if (i == 1)
        return fWithSeconds ? "min " : "min";
    return "s";
}

// Neither the widths nor the texts are renewed here: the caller has to run Layout and ShowValue
// afterwards.
void TQUBDurationEdit::SetHourField(int digits, int limit)
{
    fHourDigits = digits;
    fHourLimit = limit;
    fFields[0]->setMaxLength(digits);
}

void TQUBDurationEdit::Layout()
{
    const QFont f = font();
    const int fh = GetFontHeight(f);
    const int extra = fSeparator != 0 ? 1 : 0;
    const int H = (fFrameVisible || fButtonsVisible) ? fh + 4 : fh;
    const int top = (H - fh) / 2;
    // The first field starts at x = 2 inside a frame and at 0 without one; down repeats the same
    // margin on the right.
    const int o = fFrameVisible ? 1 : -1;
    int x = o + 1;
    for (size_t i = 0; i < fFields.size(); ++i) {
        const QString zeros(i == 0 && fWithSeconds ? fHourDigits : 2, QChar('0'));
        const int w = GetTextWidth(f, zeros) + extra;
        fFields[i]->setFont(f);
        fFields[i]->setGeometry(x, top, w, fh);
        x += w + GetTextWidth(f, Label(int(i)));
    }
    const int down = x + o + 1;
    fDownLeft = down;
    fHeight = H;
    fSpin->Place(down, H);
    setFixedSize(fButtonsVisible ? down + 28 : down, H);
    update();
}

void TQUBDurationEdit::ShowValue()
{
    const int64_t s = DurationSeconds(Value);
    fFields[0]->setText(QString("%1").arg(s / 3600, fWithSeconds ? fHourDigits : 2, 10, QChar('0')));
    fFields[1]->setText(QString("%1").arg(s / 60 % 60, 2, 10, QChar('0')));
    if (fWithSeconds)
        fFields[2]->setText(QString("%1").arg(s % 60, 2, 10, QChar('0')));
    // The rewritten text becomes the new starting text, or Spin would take it for an entry not yet
    // checked.
    if (fFocused)
        fEntryText = fFocused->text();
    for (TSpecEdit* e : fFields)
        e->setVisible(fValueVisible);
}

void TQUBDurationEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    setAutoFillBackground(!fFrameVisible);
    const QColor brush =
        fFrameVisible ? palette().color(QPalette::Base) : palette().color(backgroundRole());
    SetFieldBackground(brush);
    p.fillRect(QRect(0, 0, fDownLeft, fHeight), brush);
    if (fFrameVisible) {
        p.setPen(Qt::black);
        p.drawRect(0, 0, fDownLeft - 1, fHeight - 1);   // a stroke covers width + 1: the frame ends before the buttons
    }
    if (!fValueVisible)
        return;
    p.setFont(font());
    const int top = fFields[0]->y();
    for (size_t i = 0; i < fFields.size(); ++i) {
        const QString l = Label(int(i));
        if (l.isEmpty())
            continue;
        const bool on = isEnabled() && fFields[i]->isEnabled();
        p.setPen(on ? palette().color(QPalette::Text)
                    : palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(QRect(Right(fFields[i]), top, GetTextWidth(font(), l) + 1,
                         fFields[i]->height()),
                   Qt::AlignLeft | Qt::AlignTop, l);
    }
}

// A click on a label goes to the field on its left, since each range ends where the next field
// begins.
void TQUBDurationEdit::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    const int x = int(e->position().x());
    TSpecEdit* t;
    if (x < fFields[1]->x())
        t = fFields[0];
    else if (x < (fWithSeconds ? fFields[2]->x() : fDownLeft))
        t = fFields[1];
    else if (fWithSeconds && x < fDownLeft)
        t = fFields[2];
    else
        return;
    if (t->isEnabled() && t->isVisible())
        t->setFocus(Qt::MouseFocusReason);
}

void TQUBDurationEdit::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (fSpin && e->type() == QEvent::EnabledChange)
        update();
}

// One typed entry asks twice, in LeaveCheck and again in SetTime, so a handler has to expect
// repeated calls for a single change.
bool TQUBDurationEdit::Allowed()
{
    bool allow = true;
    if (OnAllowChange)
        OnAllowChange(this, allow);
    return allow;
}

void TQUBDurationEdit::SetTime(double x)
{
    if (!Allowed())
        return;
    // The way through whole seconds removes any part of a second before the comparison with Value.
    x = DurationValue(DurationSeconds(x));
    // Zero is not taken as unchanged: setting 0 over 0 still goes through ClampDuration and calls
    // OnChange.
    if (x == Value && x != 0)
        return;
    Value = ClampDuration(x, MinValue, MaxValue, Longest());
    ShowValue();
    update();
    if (OnChange)
        OnChange(this);
}

uint16_t TQUBDurationEdit::GetHours() const
{
    // Days count as hours: a Value of 1.5 gives 36.
    return uint16_t(DurationSeconds(Value) / 3600);
}

int TQUBDurationEdit::GetMinutes() const { return int(DurationSeconds(Value) / 60 % 60); }

int TQUBTimeHMSEdit::GetSeconds() const { return int(DurationSeconds(Value) % 60); }

void TQUBDurationEdit::LeaveCheck(TSpecEdit* e)
{
    if (!Allowed()) {
        e->setText(fEntryText);
        return;
    }
    const int i = FieldIndex(e);
    QString t = e->text().isEmpty() ? QString("0") : e->text();
    const auto n = Number(t);
    if (!n) {
        e->setText(fEntryText);
        QApplication::beep();
        return;
    }
    // Too large a number is lowered, not refused: 75 minutes become 59.
    const int top = i == 0 ? (fWithSeconds ? fHourLimit : 99) : 59;
    e->setText(QString("%1").arg(std::clamp(*n, 0, top), std::min(2, e->maxLength()), 10,
                                 QChar('0')));
    int64_t parts[3] = {0, 0, 0};
    // The total is built from the texts of all fields, so 01 and 30 give 5400 s; another field
    // that cannot be read turns this entry back too.
    for (size_t k = 0; k < fFields.size(); ++k) {
        const auto v = Number(fFields[k]->text().isEmpty() ? QString("0") : fFields[k]->text());
        if (!v) {
            e->setText(fEntryText);
            QApplication::beep();
            return;
        }
        parts[k] = *v;
    }
    SetTime(DurationValue(parts[0] * 3600 + parts[1] * 60 + parts[2]));
    ShowValue(); // a refused or equal value shows what the editor holds
}

void TQUBDurationEdit::Spin(int dir)
{
    // Typed text is taken in first, so that the step starts from what the field shows.
    if (fFocused && fFocused->text() != fEntryText)
        LeaveCheck(fFocused);
    if (!fFocused || !Allowed())
        return;
    const int64_t M = DurationSeconds(MaxValue != 0 ? MaxValue : Longest());
    const int64_t r = SpinDuration(DurationSeconds(Value), DurationField(FieldIndex(fFocused)),
                                   dir, M, fWithSeconds);
    SetTime(DurationValue(r));
    // Tested again, since a handler called from SetTime may have moved the focus.
    if (fFocused)
        fFocused->selectAll();
}

void TQUBDurationEdit::SetValueVisible(bool on)
{
    fValueVisible = on;
    for (TSpecEdit* e : fFields)
        e->setVisible(on);
    RenewButtons();
    update();
}

TQUBTimeHMEdit::TQUBTimeHMEdit(QWidget* owner) : TQUBDurationEdit(owner, false) {}

TQUBTimeHMSEdit::TQUBTimeHMSEdit(QWidget* owner) : TQUBDurationEdit(owner, true) {}

void TQUBTimeHMSEdit::SetHourDigit(int digits)
{
    digits = std::clamp(digits, 1, 4);
    fHourDigit = digits;
    // Three digits give 999 hours; ShowValue then pads 5 hours to 005.
    static const int kLimit[] = {9, 99, 999, 9999};
    SetHourField(digits, kLimit[digits - 1]);
    Layout();
    ShowValue();
}

void TQUBTimeHMSEdit::SetSeparatorChar(char c)
{
    fSeparator = c;
    Layout();
}
