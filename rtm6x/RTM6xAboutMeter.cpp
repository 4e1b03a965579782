/*
 * Shows the data of the connected meter in a dialog of fixed size: its type, its maker or
 * distributor, and five rows from the serial number to the calibration factor. The constructor
 * picks the captions in the current language, makes the widgets and then calls ShowMeterInfo,
 * which reads the meter from the main window, fills in the texts and places everything by hand
 * from their measured widths. Calling ShowMeterInfo again takes up new meter data, but the
 * captions keep the language they were built with.
 */
#include "RTM6xAboutMeter.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "RTM6xFun.h"
#include "RTM6xMain.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"

namespace rtm6x {

namespace {
using ziruvav::TextPair;
// Maker, distributor, serial number, year, firmware, reference level, factor.
const TextPair kCaptions[7] = {
    {"Producent", "Manufacturer"},
    {"Dystrybutor", "Distributor"},
    {"Numer seryjny", "Serial number"},
    {"Rok produkcji", "Production year"},
    {"Wersja oprogramowania", "Firmware version"},
    {"Poziom referencyjny", "Reference level"},
    {"Współczynnik kalibracji", "Calibration factor"},
};
// Longer producer texts keep this height and get a vertical scroll bar.
constexpr int kMaxMemoLines = 8;
} // namespace

TFormAboutMeter::TFormAboutMeter(TMainForm& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("FormAboutMeter"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QAction* item = main_.Action("MenuAboutMeter");
    setWindowTitle(QStringLiteral("RTM6x ") + zel40::StripAmpersands(item ? item->text() : QString()));

    // Captions padded with blanks to the widest one, so that the values line up.
    const int l = main_.Language();
    const QFontMetrics fm(font());
    int widest = 0;
    for (const TextPair& c : kCaptions)
        widest = std::max(widest, fm.horizontalAdvance(c.Pick(l) + QStringLiteral(": ")));
    for (const TextPair& c : kCaptions) {
        QString s = c.Pick(l) + QStringLiteral(": ");
        // Whole blanks can overshoot: with a widest caption of 100 pixels, a blank of 4 and a
        // caption of 90, three blanks give 102. The captions therefore agree only to within one
        // blank.
        while (fm.horizontalAdvance(s) < widest)
            s += QLatin1Char(' ');
        captions_ << s;
    }

    bevel_ = new QFrame(this);
    bevel_->setObjectName(QStringLiteral("BevelClient"));
    bevel_->setFrameShape(QFrame::StyledPanel);
    bevel_->setFrameShadow(QFrame::Sunken);
    labelMeterType_ = new QLabel(this);
    labelMeterType_->setObjectName(QStringLiteral("LabelMeterType"));
    QFont bold = labelMeterType_->font();
    bold.setBold(true);
    labelMeterType_->setFont(bold);
    labelStrProducer_ = new QLabel(this);
    labelStrProducer_->setObjectName(QStringLiteral("LabelStrProducer"));
    memoProducer_ = new QPlainTextEdit(this);
    memoProducer_->setObjectName(QStringLiteral("MemoProducer"));
    memoProducer_->setReadOnly(true);
    memoProducer_->setFrameShape(QFrame::NoFrame);
    memoProducer_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoProducer_->setBackgroundRole(QPalette::Window);
    memoProducer_->viewport()->setAutoFillBackground(false);
    // Same order as the values in ShowMeterInfo and as the captions from index 2 on.
    const char* names[5] = {"LabelSN", "LabelYear", "LabelProgramVer", "LabelCALLevel", "LabelCALFactor"};
    for (int i = 0; i < 5; ++i) {
        rows_[i] = new QLabel(this);
        rows_[i]->setObjectName(QLatin1String(names[i]));
        rows_[i]->setTextFormat(Qt::PlainText);
    }
    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnOK_->setFixedSize(91, 28);
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    ShowMeterInfo();
    // Comes after ShowMeterInfo, which sets the final size that centring depends on.
    zel40::CenterOver(this, &main_);
}

QString TFormAboutMeter::RowValue(int i) const
{
    const QString t = rows_[i]->text();
    // Splits at the first tab, the one ShowMeterInfo puts between caption and value, so a tab
    // inside the value itself would survive.
    const int tab = int(t.indexOf(QLatin1Char('\t')));
    return tab < 0 ? QString() : t.mid(tab + 1);
}

void TFormAboutMeter::ShowMeterInfo()
{
    const TRtmMeter& m = main_.Meter();
    labelMeterType_->setText(m.Name.isEmpty() ? QStringLiteral("?") : m.Name);
    const bool lines = !m.InfoLines.isEmpty();
    // Without any producer text the caption stays that of the manufacturer, with "?" beside it.
    const bool distributor = lines && !m.InfoLines.contains(QStringLiteral("TAVORIX"));
    labelStrProducer_->setText(captions_[distributor ? 1 : 0] + QLatin1Char('\t'));
    QString info = m.InfoLines;
    info.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memoProducer_->setPlainText(lines ? info : QStringLiteral("?"));
    // Until PollSeen is set, "?" stands for both level and factor, whatever numbers the meter
    // structure holds.
    auto level = [&](int v) { return m.PollSeen ? LevelText(2, v) + QStringLiteral(" dB") : QStringLiteral("?"); };
    const QString values[5] = {zel40::NumberOrDashes(m.Serial), zel40::NumberOrFourDashes(m.Year),
                               m.Firmware.isEmpty() ? QStringLiteral("?") : m.Firmware, level(m.CalLevel),
                               level(m.CalFactor)};
    const QFontMetrics fm(font());
    // One caption stands for all five, as they are padded to nearly the same width.
    const int tabW = fm.horizontalAdvance(captions_[2]) + 8;
    int right = 0;
    for (int i = 0; i < 5; ++i) {
        // Plain text: an "&" of the firmware is shown as it stands.
        rows_[i]->setText(captions_[2 + i] + QLatin1Char('\t') + values[i]);
        rows_[i]->setMinimumWidth(0);
        right = std::max(right, tabW + fm.horizontalAdvance(values[i]));
    }

    // Layout.
    const int x = 8;
    int y = 8;
    labelMeterType_->adjustSize();
    labelMeterType_->move(x, y);
    y += labelMeterType_->height() + 8;
    labelStrProducer_->setText(labelStrProducer_->text());
    const int capW = fm.horizontalAdvance(captions_[distributor ? 1 : 0]) + 8;
    labelStrProducer_->setGeometry(x, y, capW, fm.height());
    const QStringList memoLines = memoProducer_->toPlainText().split(QLatin1Char('\n'));
    int memoW = 0;
    for (const QString& s : memoLines)
        memoW = std::max(memoW, fm.horizontalAdvance(s));
    // The split keeps an empty last piece, so eight lines that each end in a line break count as
    // nine and bring up the scroll bar.
    const int shown = std::min<int>(int(memoLines.size()), kMaxMemoLines);
    const bool vbar = memoLines.size() > kMaxMemoLines;
    memoProducer_->setVerticalScrollBarPolicy(vbar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int sbW = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int memoH = shown * fm.lineSpacing() + 2 * int(memoProducer_->document()->documentMargin()) + 2;
    const int work = zel40::WorkArea(&main_).width() / 2;
    // A right edge counted from the dialog's left side, not a width: with a caption of 150 and a
    // memo text of 200 pixels, the memo asks for 8 + 150 + 200 + 12 = 370.
    int content = std::max({x + labelMeterType_->width(), x + capW + memoW + 12 + (vbar ? sbW : 0), x + right});
    bool hbar = false;
    if (content > work) {
        content = work;
        // Only a memo that is too wide itself gets the bar; a long row or type name just hits the
        // limit. With a limit of 300, the memo above shrinks from 212 to 142 pixels and scrolls.
        hbar = x + capW + memoW + 12 + (vbar ? sbW : 0) > work;
    }
    memoProducer_->setHorizontalScrollBarPolicy(hbar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The height grows by the horizontal bar, which would otherwise cover the last text line.
    memoProducer_->setGeometry(x + capW, y, std::min(memoW + 12 + (vbar ? sbW : 0), content - x - capW),
                               memoH + (hbar ? sbW : 0));
    y += memoProducer_->height() + 6;
    for (int i = 0; i < 5; ++i) {
        // Sets the two calibration rows apart from the three that identify the meter.
        if (i == 3)
            y += 6;
        rows_[i]->setGeometry(x, y, content - x, fm.height() + 2);
        y += fm.height() + 2;
    }
    bevel_->setGeometry(4, 4, content + 8 - 4, y + 8 - 4);
    const int w = content + 8;
    btnOK_->move((w - btnOK_->width()) / 2, bevel_->geometry().bottom() + 10);
    // Fixed for the user, yet set anew at each call, so the window follows longer or shorter
    // texts.
    setFixedSize(w, btnOK_->geometry().bottom() + 8);
}

void TFormAboutMeter::keyPressEvent(QKeyEvent* e)
{
    // Escape ends the dialog as rejected, the OK button as accepted; other keys keep their QDialog
    // meaning.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace rtm6x
