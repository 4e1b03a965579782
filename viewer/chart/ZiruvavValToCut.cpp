/*
 * Asks for one threshold in dB, typed or taken from three preset buttons. The presets go through
 * ShowValue, which writes formatted text to the edit; the resulting textChanged signal runs
 * EditdBChange, which cleans the text, reads it into Value and switches OK. Value therefore
 * follows the typing and holds the last number that could be read, even after Cancel. The two
 * range values are offers and not limits: nothing here clamps a typed number to them.
 */
#include "ZiruvavValToCut.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

#include "ZiruvavChartValues.h"
#include "ZiruvavLevels.h"
#include "ZiruvavWindows.h"

namespace ziruvav {

namespace {

QFont BoldFont()
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    return f;
}

} // namespace

TFormValToCut::TFormValToCut(QWidget* owner, uint8_t language, bool above, double rangeMin, double rangeMax,
                             int16_t constLimit)
    : QDialog(owner), RangeMinValue(rangeMin), RangeMaxValue(rangeMax), ConstLimit(constLimit), language_(language)
{
    const bool en = language == 1;
    auto tr = [en](const char* pl, const char* eng) { return QString::fromUtf8(en ? eng : pl); };
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ZEL Ziruvav"));
    const QFont bold = BoldFont();
    LCaption = new QLabel(above ? tr("Pomijaj próbki powyżej wartości: ", "Skip samples greater than: ")
                                : tr("Pomijaj próbki poniżej wartości: ", "Skip samples less than: "),
                          this);
    LCaption->setFont(bold);
    LCaption->adjustSize();
    LabeldB = new QLabel(QStringLiteral("dB"), this);
    LabeldB->setFont(bold);
    LabeldB->adjustSize();
    EditdB = new QLineEdit(this);
    EditdB->setFont(bold);
    EditdB->installEventFilter(this);
    BtnSetMin = new QPushButton(tr("Wprowadź minimalną wartość zakresu pomiarowego", "Use measurement range minimum value"), this);
    BtnSetMax = new QPushButton(tr("Wprowadź maksymalną wartość zakresu pomiarowego", "Use measurement range maximum value"), this);
    BtnSetLimit = new QPushButton(tr("Wprowadź wartość limitu przebiegu czasowego", "Use constant limit value"), this);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(tr("Anuluj", "Cancel"), this);
    BtnOK->setDefault(true);
    for (QPushButton* b : {BtnSetMin, BtnSetMax, BtnSetLimit}) {
        // Push buttons in a QDialog are auto-default, so one with the focus would take over Enter.
        // Switching that off leaves OK as the default button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { BtnSetClick(b); });
    }
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditdB, &QLineEdit::textChanged, this, [this] { EditdBChange(); });
    // The lowest 16-bit number means that there is no limit to offer, and BtnSetClick makes the
    // same test.
    BtnSetLimit->setEnabled(ConstLimit > -32768);

    // Layout.
    const QFontMetrics fm(bold);
    const int m = 8;
    LCaption->move(m, m + 2);
    // Sized for a number of the form 000,0 plus room for the frame; longer entries scroll inside
    // the edit.
    EditdB->resize(fm.horizontalAdvance(QStringLiteral("000,0")) + 4 + 8, fm.height() + 4 + 4);
    EditdB->move(LCaption->x() + LCaption->width(), LCaption->y() + (LCaption->height() - EditdB->height()) / 2);
    LabeldB->move(EditdB->x() + EditdB->width() + 1, LCaption->y());
    const int margin = 4;
    // The preset buttons share one width, the larger of the caption row and the longest button
    // text, so no caption is cut in either language.
    int w = LabeldB->x() + LabeldB->width() - LCaption->x();
    for (QPushButton* b : {BtnSetMax, BtnSetMin, BtnSetLimit})
        w = std::max(w, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 2);
    w += 2 * margin;
    // Leaves the same gap below the edit as above it: with the edit at 6 and 24 high, the buttons
    // start at 36.
    int y = 2 * EditdB->y() + EditdB->height();
    const int bh = QFontMetrics(BtnSetMax->font()).height() + 8 + 4;
    for (QPushButton* b : {BtnSetMax, BtnSetMin, BtnSetLimit}) {
        b->setGeometry(LCaption->x() - margin, y, w, bh);
        y += bh;
    }
    const int right = BtnSetMax->x() + w;
    BtnOK->setGeometry(right - 97, y + EditdB->y(), 97, 28);
    BtnCancel->setGeometry(BtnOK->x() - 8 - 97, BtnOK->y(), 97, 28);
    setFixedSize(right + LCaption->x(), BtnOK->y() + BtnOK->height() + LCaption->x());
    CenterInWorkArea(this);

    // Must come after textChanged is connected, since that signal fills Value and sets the state
    // of OK. It also comes before selectAll, so that the first key typed replaces the suggested
    // number.
    ShowValue(above ? RangeMaxValue : RangeMinValue);
    EditdB->setFocus();
    EditdB->selectAll();
}

// Cleans with a leading sign and an exponent allowed, since a level in dB can be below zero. caret
// may be null; otherwise it moves left by the number of removed characters and stops at 0.
QString TFormValToCut::CleanThresholdText(const QString& text, int* caret)
{
    TNumberTextRules rules;
    rules.LeadingSign = true;
    rules.DropSeparatorAfterSign = true;
    rules.Exponent = true;
    int removed = 0;
    const QString s = CleanNumberText(text, rules, &removed);
    if (caret)
        *caret = std::max(0, *caret - removed);
    return s;
}

// Value is not set here directly: it is read back from the formatted text when textChanged
// arrives.
void TFormValToCut::ShowValue(double x)
{
    EditdB->setText(FormatFixed(x, 4, 1));
}

void TFormValToCut::EditdBChange()
{
    int caret = EditdB->cursorPosition();
    const QString cleaned = CleanThresholdText(EditdB->text(), &caret);
    if (cleaned != EditdB->text()) {
        // Without the blocker, setText would call this method again from within. It also moves the
        // caret to the end, so the corrected position is set afterwards.
        const QSignalBlocker b(EditdB);
        EditdB->setText(cleaned);
        EditdB->setCursorPosition(caret);
    }
    // A lone decimal separator counts as no number. If Value is 65.5 and the text becomes just the
    // separator, OK is disabled and Value stays 65.5.
    const std::optional<double> x = cleaned == QString(DecimalSeparator()) ? std::nullopt : ReadReal(cleaned);
    BtnOK->setEnabled(x.has_value());
    if (x)
        Value = *x;
}

// When the edit loses the focus, its text is rewritten from Value, which also replaces an entry
// that could not be read. Signals are blocked so that the formatted text is not read back, which
// could cost Value the digits the format drops.
void TFormValToCut::EditdBExit()
{
    const QSignalBlocker b(EditdB);
    ShowValue(Value);
}

// ConstLimit is in tenths of a dB: 655 is shown as 65.5. Dividing by 10.0 and not by 10 keeps the
// fraction.
void TFormValToCut::BtnSetClick(QPushButton* button)
{
    if (button == BtnSetMin)
        ShowValue(RangeMinValue);
    else if (button == BtnSetMax)
        ShowValue(RangeMaxValue);
    else if (button == BtnSetLimit && ConstLimit > -32768)
        ShowValue(ConstLimit / 10.0);
}

bool TFormValToCut::eventFilter(QObject* watched, QEvent* event)
{
    // Losing the focus is also passed on to the base class, so the edit still handles it itself.
    // Enter stops here: it accepts if OK is enabled and otherwise does nothing, and the default
    // button does not see it. Value is already up to date by then, since it is read on each text
    // change.
    if (watched == EditdB) {
        if (event->type() == QEvent::FocusOut)
            EditdBExit();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (BtnOK->isEnabled())
                    accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ziruvav
