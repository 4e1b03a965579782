/*
 * Keeps one double, Value, in step with seven digit fields and paints the frame and separators
 * around them. Typing passes through FieldTyped and is not committed until LeaveCheck accepts it,
 * either when the field is left or just before a spin step. Accepted text, spin steps and
 * SetDateTime meet in SetValue, which applies the limits, rewrites the field texts and calls
 * OnChange. While fSetsAll is off, SetFieldCount restricts an unforced SetValue to the lowest
 * fields, so the code relies on field indices rising from milliseconds (0) to year (6).
 */
#include "QUBDateTimeEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "OtherObjects.h"
#include "QUBSpinButtons.h"

using namespace qubdt;

namespace {

// First character of a locale format that is no part of a field.
QString SeparatorOf(const QString& format, const QString& fallback)
{
    // "dd.MM.yyyy" gives "."; a format of letters, quotes and blanks alone gives the fallback.
    for (const QChar c : format)
        if (!c.isLetter() && c != QChar('\'') && !c.isSpace())
            return QString(c);
    return fallback;
}

// One past the last pixel, so text drawn from here starts directly behind the field.
int Right(const QWidget* w) { return w->x() + w->width(); }

} // namespace

TQUBDateTimeEdit::TQUBDateTimeEdit(QWidget* owner) : TQUBFieldEditor(owner)
{
    const QLocale loc = QLocale::system();
    fDateSep = SeparatorOf(loc.dateFormat(QLocale::ShortFormat), "-");
    fTimeSep = SeparatorOf(loc.timeFormat(QLocale::ShortFormat), ":");
    // Created in the order hour, minute, second, milliseconds, day, month, year: the arrow
    // keys and Enter walk the fields in this order.
    const Field created[] = {fHour, fMinute, fSecond, fMSec, fDay, fMonth, fYear};
    for (const Field f : created)
        fField[f] = AddField(f == fYear ? 4 : f == fMSec ? fMSecDigits : 2);
    // The buttons must exist before Layout, which places them through fSpin without a null test.
    AddSpinButtons();
    SetTabOrder();
    ApplyVisibility();
    Layout();
    SetValue(0, false, true);
}

TQUBDateTimeEdit::~TQUBDateTimeEdit() = default;

// The count is saved along with the entry text because typing changes both; EscapePressed puts the
// count back after FieldKey has restored the text.
void TQUBDateTimeEdit::FieldEntered(TSpecEdit* e)
{
    TQUBFieldEditor::FieldEntered(e);
    fSavedSetCount = SetFieldCount;
}

void TQUBDateTimeEdit::FieldLeft(TSpecEdit* e) { LeaveCheck(e); }

void TQUBDateTimeEdit::EscapePressed(TSpecEdit*) { SetFieldCount = fSavedSetCount; }

Field TQUBDateTimeEdit::FieldOf(const TSpecEdit* e) const
{
    for (int i = 0; i < FieldCount; ++i)
        if (fField[i] == e)
            return Field(i);
    return fSecond;
}

// QLineEdit::setText moves the caret and drops the selection and undo history even for the same
// text, hence the comparison.
void TQUBDateTimeEdit::PutText(TSpecEdit* e, const QString& t)
{
    if (e->text() != t)
        e->setText(t);
}

void TQUBDateTimeEdit::Layout()
{
    const QFont f = font();
    const int fh = GetFontHeight(f);
    const int w2 = GetTextWidth(f, "00");
    for (TSpecEdit* e : fField)
        e->setFont(f);
    const int H = (fFrameVisible || fButtonsVisible) ? fh + 4 : fh;
    const int top = (H - fh) / 2;
    // o + 1 is the padding at either end: 2 pixels inside a frame, 0 without one.
    const int o = fFrameVisible ? 1 : -1;
    const int Wt = GetTextWidth(f, fTimeSep);
    const int Wd = GetTextWidth(f, fDateSep);
    const int Wp = GetTextWidth(f, ".");
    const int g = std::max(Wt, Wd);
    const auto put = [&](Field fl, int x) {
        const int w = fl == fYear ? GetTextWidth(f, "0000")
                      : fl == fMSec ? GetTextWidth(f, QString(fMSecDigits, QChar('0')))
                                    : w2;
        fField[fl]->setGeometry(x, top, w, fh);
        return x + w;
    };
    const auto timeGroup = [&](int x) {
        x = put(fHour, x) + Wt;
        x = put(fMinute, x) + Wt;
        x = put(fSecond, x);
        // A hidden milliseconds field still gets a place, but x does not move on, so it takes up
        // no width.
        if (fMSecVisible)
            x = put(fMSec, x + Wp);
        else
            put(fMSec, x + Wp);
        return x;
    };
    const auto dateGroup = [&](int x) {
        x = put(fDay, x) + Wd;
        x = put(fMonth, x) + Wd;
        return put(fYear, x);
    };
    int down;
    // Time mode occurs only with the time first, so only this branch can end the editor behind the
    // time group; the hidden date fields are laid out beyond that edge.
    if (fOrder == orderTimeDate) {
        const int timeRight = timeGroup(o + 1);
        const int yearRight = dateGroup(timeRight + g);
        down = (fTimeMode ? timeRight : yearRight) + o + 1;
    } else {
        const int yearRight = dateGroup(o + 1);
        down = timeGroup(yearRight + g) + o + 1;
    }
    if (!fFrameVisible)
        down += g;
    fDownLeft = down;
    fHeight = H;
    fSpin->Place(down, H);
    // 28 is the width of the two spin buttons, 14 pixels each as in TQUBSpinPair::Place.
    const int W = fButtonsVisible ? down + 28 : (fFrameVisible ? down : down - o - 1);
    setFixedSize(std::max(W, 1), H);
    update();
}

void TQUBDateTimeEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor own = palette().color(backgroundRole());
    const QColor bg = fFrameVisible ? palette().color(QPalette::Base) : own;
    // Only palettes with a different colour are changed, so repeated paints do not keep altering
    // the fields.
    SetFieldBackground(bg);
    p.fillRect(QRect(0, 0, fDownLeft, fHeight), bg);
    if (own != bg) {
        p.setPen(bg);
        p.drawRect(1, 1, fDownLeft - 3, fHeight - 3);   // a stroke covers width + 1: the frame ends before the buttons
    }
    if (fFrameVisible) {
        p.setPen(Qt::black);
        p.drawRect(0, 0, fDownLeft - 1, fHeight - 1);   // a stroke covers width + 1: the frame ends before the buttons
    }
    if (!fValueVisible || (!fTimeMode && std::trunc(Value) < 0))
        return;
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::Text)
                         : palette().color(QPalette::Disabled, QPalette::Text));
    // Layout gives every field the same top and height, so the hour field can stand for the whole
    // row.
    const int top = fField[fHour]->y();
    const int fh = fField[fHour]->height();
    const auto after = [&](Field f, const QString& s) {
        p.drawText(QRect(Right(fField[f]), top, GetTextWidth(font(), s) + 1, fh),
                   Qt::AlignLeft | Qt::AlignTop, s);
    };
    after(fHour, fTimeSep);
    after(fMinute, fTimeSep);
    if (fMSecVisible)
        after(fSecond, ".");
    if (!fTimeMode) {
        after(fDay, fDateSep);
        after(fMonth, fDateSep);
    }
}

void TQUBDateTimeEdit::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (!fSpin)
        return; // still being built
    if (e->type() == QEvent::FontChange)
        Layout();
    else if (e->type() == QEvent::EnabledChange)
        update();
}

void TQUBDateTimeEdit::SetDateTime(double x) { SetValue(x, false); }

double TQUBDateTimeEdit::GetDateTime() const
{
    if (fMSecVisible)
        return Value;
    // Rounds down to the whole second, also below zero: for -1250 the remainder is -250, the
    // adjusted one 750, and the result -2000. A plain % would round negative values up.
    const int64_t t = ToLinearMSec(Value);
    return FromLinearMSec(t - (t % 1000 + 1000) % 1000);
}

void TQUBDateTimeEdit::SetValue(double x, bool force, bool refresh)
{
    // An unchanged value ends here without OnChange. Zero is exempt, and so is an unforced call
    // with fSetsAll off, which FieldTyped needs to pass the current Value through again.
    if (!refresh && (fSetsAll || force) && x == Value && x != 0)
        return;
    int caret = -1, selStart = -1, selLen = 0;
    // Taken before the texts are rewritten, because setText moves the caret and drops the
    // selection.
    if (fFocused && parentWidget()) {
        caret = fFocused->cursorPosition();
        selStart = fFocused->selectionStart();
        selLen = int(fFocused->selectedText().size());
    }
    if (MinValue != 0 && x < MinValue)
        x = MinValue;
    if (MaxValue != 0 && x > MaxValue)
        x = MaxValue;
    if (fMSecVisible)
        x = RoundMSec(x, fMSecDigits);
    // With a count of 2 only milliseconds and seconds follow x, while minute to year stay. The
    // count may also be 255, so the loop below is bounded by FieldCount.
    const int setCount = (fSetsAll || force || refresh) ? FieldCount : SetFieldCount;
    Value = ComposeSetFields(Value, x, setCount);
    const TDateTimeParts parts = DecodeDateTime(Value);
    for (int f = 0; f < FieldCount; ++f)
        if (setCount > f)
            PutText(fField[f], FieldText(Field(f), parts, fMSecDigits));
    // The focused field was rewritten, so its new text becomes the entry text; otherwise leaving
    // it would look like a user's edit. A field at or above the count keeps its pending text and
    // its old entry text.
    if (fFocused && setCount > int(FieldOf(fFocused))) {
        fEntryText = fFocused->text();
        if (selStart >= 0 && selLen > 0)
            fFocused->setSelection(selStart, selLen);
        else if (caret >= 0)
            fFocused->setCursorPosition(std::min(caret, int(fFocused->text().size())));
    }
    ApplyVisibility();
    update();
    if (OnChange)
        OnChange(this);
}

void TQUBDateTimeEdit::ApplyVisibility()
{
    // Truncation runs towards zero: -0.5 still shows the date, -1.25 hides it.
    const bool date = fValueVisible && !fTimeMode && std::trunc(Value) >= 0;
    fField[fHour]->setVisible(fValueVisible);
    fField[fMinute]->setVisible(fValueVisible);
    fField[fSecond]->setVisible(fValueVisible);
    fField[fMSec]->setVisible(fValueVisible && fMSecVisible);
    fField[fDay]->setVisible(date);
    fField[fMonth]->setVisible(date);
    fField[fYear]->setVisible(date);
}

void TQUBDateTimeEdit::FieldTyped(TSpecEdit* e)
{
    KeepDigits(e);
    if (e->text() == fEntryText)
        return;
    // The typed field becomes the selected one before SetValue runs. Typing in the minute field
    // gives count 2, so seconds and milliseconds are rewritten from Value and the half-typed
    // minute is left alone.
    if (!fSetsAll) {
        SetFieldCount = uint8_t(FieldOf(e));
        SetValue(Value, false);
    }
    if (OnEditing)
        OnEditing(this);
}

bool TQUBDateTimeEdit::LeaveCheck(TSpecEdit* e)
{
    const Field f = FieldOf(e);
    FieldTexts texts;
    for (int i = 0; i < FieldCount; ++i)
        texts[i] = fField[i]->text();
    // All texts are judged together before any field is written. A refused entry gets its entry
    // text back and leaves Value as it was.
    const LeaveOutcome o = LeaveField(f, texts, fEntryText, Value, fMSecVisible);
    if (!o.accepted) {
        PutText(e, fEntryText);
        QApplication::beep();
        return false;
    }
    for (int i = 0; i < FieldCount; ++i)
        if (i != f)
            PutText(fField[i], o.texts[i]);
    // setText does not emit textEdited, so FieldTyped is called by hand to report the corrected
    // text. The forced SetValue comes after it, since FieldTyped may rewrite lower fields from the
    // old Value.
    if (e->text() != o.texts[f]) {
        e->setText(o.texts[f]);
        FieldTyped(e);
    }
    SetValue(o.value, true);
    return true;
}

void TQUBDateTimeEdit::Spin(int dir)
{
    // Commits pending typing first, so the step starts from what the user sees. This can run
    // handlers that move the focus, which is why fFocused is tested again.
    if (fFocused && fFocused->text() != fEntryText)
        LeaveCheck(fFocused);
    if (!fFocused)
        return;
    const Field f = FieldOf(fFocused);
    // fButtonStep counts only for the smallest shown field: with 5 and milliseconds hidden, a
    // click steps seconds by 5 but minutes by 1.
    int step = dir;
    if ((f == fMSec && fMSecVisible) || (f == fSecond && !fMSecVisible))
        step *= fButtonStep;
    const auto r = StepField(Value, f, step);
    if (!r)
        return;
    if (!fSetsAll)
        SetFieldCount = uint8_t(f);
    // Forced, because a count of f alone would leave the focused field itself unwritten.
    SetValue(*r, true);
    if (fFocused)
        fFocused->selectAll();
}

std::vector<TSpecEdit*> TQUBDateTimeEdit::TabFields() const
{
    static constexpr Field dt[] = {fDay, fMonth, fYear, fHour, fMinute, fSecond, fMSec};
    static constexpr Field td[] = {fHour, fMinute, fSecond, fMSec, fDay, fMonth, fYear};
    std::vector<TSpecEdit*> fields;
    for (const Field f : fOrder == orderDateTime ? dt : td)
        fields.push_back(fField[f]);
    return fields;
}

// The fields right behind the editor in the window's tab order, in the order shown.
void TQUBDateTimeEdit::SetTabOrder() { SetTabChain({this}); }

void TQUBDateTimeEdit::SetSetsAll(bool on)
{
    fSetsAll = on;
    if (on)
        SetFieldCount = 255;
}

// RenewButtons is needed because the spin buttons are enabled only while the value is shown.
void TQUBDateTimeEdit::SetValueVisible(bool on)
{
    fValueVisible = on;
    ApplyVisibility();
    RenewButtons();
    if (!on)
        update();
}

void TQUBDateTimeEdit::SetMSecVisible(bool on)
{
    if (on == fMSecVisible)
        return;
    fMSecVisible = on;
    // The step is held in units of the smallest shown field: 1 second becomes 1000 milliseconds
    // and back. 500 milliseconds would divide to 0, so it is raised to 1 below.
    if (on) {
        fButtonStep *= 1000;
    } else {
        fButtonStep /= 1000;
        // The focus moves on before ApplyVisibility hides the field, so that Qt does not pick the
        // next focus widget itself.
        if (fFocused == fField[fMSec] && fField[fSecond]->isEnabled())
            fField[fSecond]->setFocus();
        if (SetFieldCount == 0)
            SetFieldCount = 1;
    }
    if (fButtonStep == 0)
        fButtonStep = 1;
    ApplyVisibility();
    SetTabOrder();
    Layout();
}

void TQUBDateTimeEdit::SetMSecDigits(int digits)
{
    digits = std::clamp(digits, 1, 3);
    if (digits == fMSecDigits)
        return;
    fMSecDigits = digits;
    fField[fMSec]->setMaxLength(digits);
    Layout();
    // Value is the same, so only refresh gets past the early return and rewrites the texts with
    // the new digit count. While milliseconds are shown, Value is rounded to it too.
    SetValue(Value, false, true);
}

void TQUBDateTimeEdit::SetDateTimeOrder(TDateTimeOrder order)
{
    // Date first and time mode exclude each other; SetTimeMode keeps the same rule from its side
    // by switching the order.
    if (order == orderDateTime)
        fTimeMode = false;
    const bool changed = order != fOrder;
    fOrder = order;
    SetTabOrder();
    ApplyVisibility();
    Layout();
    if (changed)
        update();
}

void TQUBDateTimeEdit::SetTimeMode(bool on)
{
    if (on && fOrder == orderDateTime)
        SetDateTimeOrder(orderTimeDate);
    const bool switchedOn = on && !fTimeMode;
    fTimeMode = on;
    SetTabOrder();
    ApplyVisibility();
    Layout();
    if (switchedOn)
        update();
}
