/*
 * Turns typed text into a zoom number held within optional limits. Each text change runs
 * EditChange, which tidies the text and switches OK on or off but leaves value_ alone. value_ is
 * set in SetValue, reached from the caller, from a new limit, from a click on a limit label or
 * from done() on OK. SetValue clamps the number, writes it to the edit and keeps that text in
 * lastGoodText_, the fallback for an entry that cannot be read.
 */
#include "ZiruvavSetZoomVal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "ZiruvavChartValues.h"

namespace ziruvav {

namespace {

QFont BoldFont()
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    return f;
}

// digits counts significant digits, not decimals: with 6, one third gives 0.333333. The point is
// then replaced by the separator that ConvertText expects.
QString GeneralText(double x, int digits)
{
    QString s = QString::number(x, 'g', digits);
    return s.replace(QLatin1Char('.'), DecimalSeparator());
}

} // namespace

TFormSetZoomVal::TFormSetZoomVal(QWidget* owner, uint8_t language) : QDialog(owner), language_(language)
{
    const bool en = language == 1;
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ZEL Ziruvav - ") + (en ? QStringLiteral("Chart") : QStringLiteral("Wykres")));
    const QFont bold = BoldFont();
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(bold);
        l->adjustSize();
        return l;
    };
    LabelTitle = label(en ? QStringLiteral("Enter zoom factor [pixels per sample]")
                          : QString::fromUtf8("Wpisz wartość powiększenia [pikseli na próbkę]"));
    LCaptionMin = label(en ? QStringLiteral("Minimum:") : QStringLiteral("Wartość minimalna:"));
    LCaptionMax = label(en ? QStringLiteral("Maximum:") : QStringLiteral("Wartość maksymalna:"));
    LMinValue = label(QString());
    LMaxValue = label(QString());
    LMinValue->setCursor(Qt::PointingHandCursor);
    LMaxValue->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so clicks on the two limits are caught in eventFilter.
    LMinValue->installEventFilter(this);
    LMaxValue->installEventFilter(this);
    LCaptionVal = label(en ? QStringLiteral("Value:") : QString::fromUtf8("Powiększenie:"));
    Edit = new QLineEdit(this);
    Edit->setFont(bold);
    Edit->setFrame(false);
    Edit->installEventFilter(this);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(en ? QStringLiteral("Cancel") : QStringLiteral("Anuluj"), this);
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit, &QLineEdit::textChanged, this, [this] { EditChange(); });

    // Layout from the title's font height.
    const int h = QFontMetrics(bold).height();
    const int g = h / 2;
    LabelTitle->move(g, g);
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
    // it.
    LCaptionMin->move(g, LabelTitle->geometry().bottom() + 1 + g);
    LCaptionMax->move(g, LCaptionMin->geometry().bottom() + 1 + h / 4);
    const int valueLeft = LCaptionMax->x() + QFontMetrics(bold).horizontalAdvance(LCaptionMax->text()) + h / 4;
    LMinValue->move(valueLeft, LCaptionMin->y());
    LMaxValue->move(valueLeft, LCaptionMax->y());
    // The right edge of the title is the right border for the edit and the buttons, so the title's
    // length sets the dialog's width.
    const int right = LabelTitle->geometry().right() + 1;
    Edit->setGeometry(valueLeft, LCaptionMax->geometry().bottom() + 1 + h * 3 / 4, right - valueLeft, h + 4);
    LCaptionVal->move(g, Edit->y() + (Edit->height() - LCaptionVal->height()) / 2);
    BtnOK->setGeometry(right - 97, Edit->geometry().bottom() + 1 + h, 97, 28);
    BtnCancel->setGeometry(BtnOK->x() - g - 97, BtnOK->y(), 97, 28);
    setFixedSize(2 * g + LabelTitle->width(), BtnOK->geometry().bottom() + 1 + g);

    SetMinimum(-1);
    SetMaximum(-1);
    // Filled before the first SetValue, so the fallback text is a readable number from the start.
    lastGoodText_ = QStringLiteral("1");
    SetValue(1);
}

// The maximum is checked last and wins if the limits cross. NaN passes both comparisons and lands
// in the else branch, which restores the last good text and leaves value_ as it was. Signals are
// blocked during the write, and EditChange is then called once by hand to update OK.
void TFormSetZoomVal::SetValue(double x)
{
    if (minimum_ >= 0 && x < minimum_)
        x = minimum_;
    if (maximum_ >= 0 && x > maximum_)
        x = maximum_;
    const QSignalBlocker b(Edit);
    if (std::isfinite(x)) {
        Edit->setText(GeneralText(x, 15));
        value_ = x;
    } else {
        Edit->setText(lastGoodText_);
    }
    lastGoodText_ = Edit->text();
    EditChange();
}

// Zero counts as a limit; a negative number or NaN removes it. minimum_ is stored before SetValue
// is called, because SetValue clamps against it. The label shows six digits while minimum_ keeps
// full precision.
void TFormSetZoomVal::SetMinimum(double x)
{
    if (x >= 0) {
        minimum_ = x;
        if (value_ < x)
            SetValue(x);
        LMinValue->setText(GeneralText(x, 6));
    } else {
        minimum_ = -1;
        LMinValue->clear();
    }
    LMinValue->adjustSize();
}

// Mirrors SetMinimum: with a value of 30, a new maximum of 20 changes the value to 20 at once.
void TFormSetZoomVal::SetMaximum(double x)
{
    if (x >= 0) {
        maximum_ = x;
        if (value_ > x)
            SetValue(x);
        LMaxValue->setText(GeneralText(x, 6));
    } else {
        maximum_ = -1;
        LMaxValue->clear();
    }
    LMaxValue->adjustSize();
}

// caret may be null. It moves left by the number of removed characters, from 4 to 3 for one, and
// stops at 0.
QString TFormSetZoomVal::CleanZoomText(const QString& text, int* caret)
{
    int removed = 0;
    const QString s = CleanNumberText(text, TNumberTextRules{}, &removed);
    if (caret)
        *caret = std::max(0, *caret - removed);
    return s;
}

bool TFormSetZoomVal::ConvertText(const QString& text, double* out) const
{
    QString s = text;
    s.replace(DecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double x = s.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return false;
    *out = x;
    return true;
}

void TFormSetZoomVal::EditChange()
{
    int caret = Edit->cursorPosition();
    const QString cleaned = CleanZoomText(Edit->text(), &caret);
    if (cleaned != Edit->text()) {
        // setText would send textChanged and enter this method again, and it puts the caret at the
        // end. The blocker stops the first, and the saved position undoes the second.
        const QSignalBlocker b(Edit);
        Edit->setText(cleaned);
        Edit->setCursorPosition(caret);
    }
    double x = 0;
    BtnOK->setEnabled(cleaned != QString(DecimalSeparator()) && ConvertText(cleaned, &x));
}

// Both accept() and reject() end here. Returning without calling the base method keeps the dialog
// open, as happens with unreadable text, which is replaced by the last good one.
void TFormSetZoomVal::done(int result)
{
    if (result == QDialog::Accepted) {
        double x = 0;
        if (!ConvertText(Edit->text(), &x)) {
            const QSignalBlocker b(Edit);
            Edit->setText(lastGoodText_);
            EditChange();
            return;
        }
        // Tested before SetValue, which replaces the number by the limit. With a maximum of 20 and
        // 50 typed, the first OK shows 20 and stays open; the next one reads 20 and closes.
        const bool outside = (minimum_ >= 0 && x < minimum_) || (maximum_ >= 0 && x > maximum_);
        SetValue(x);
        if (outside)
            return;
    }
    QDialog::done(result);
}

bool TFormSetZoomVal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed even when OK is disabled, so it does not reach the dialog's own
        // handling of the default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (BtnOK->isEnabled())
                BtnOK->click();
            return true;
        }
    }
    if ((watched == LMinValue || watched == LMaxValue) && event->type() == QEvent::MouseButtonRelease) {
        const double limit = watched == LMinValue ? minimum_ : maximum_;
        // Skips a limit of 0 as well as -1, which stands for none. The stored limit is passed on,
        // not the rounded text of the label.
        if (limit > 0)
            SetValue(limit);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ziruvav
