/*
 * Builds a dialog of captions and values once, then fills and lays it out from the meter data that
 * the main window keeps. FormCreate makes the widgets, picks the captions in the current language
 * and measures the widest one, which fixes the column where the values begin. ShowMeterInfo writes
 * the values, with a question mark for what has not been reported, and works out the positions and
 * the box's size from the new texts. It touches only existing widgets, so it can run again on
 * fresh data, but the caption and value lists must have been filled first.
 */
#include "ZEL40AboutMeter.h"

#include "ZEL40Def.h"
#include "ZEL40DialogFun.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZiruvavTime.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace zel40 {

namespace {

// Indexes into the caption and value lists. The seven function rows take 4 to 10, so rCalibration
// is 11 and rFactor 16, which must stay kRows - 1.
enum Row {
    rSerial, rYear, rFirmware, rFunctions, rFunction0, rCalibration = rFunction0 + 7, rCalLevel, rMicCorr, rWeighting,
    rDate, rFactor
};

// Low byte first, signed: the bytes 0x18 0xFC give 0xFC18, which is -1000.
int16_t Le16s(const std::array<uint8_t, 14>& b, int at) { return int16_t(b[size_t(at)] | (b[size_t(at + 1)] << 8)); }

QString DbOrDashes(int16_t level) { return LevelText(2, false, level) + QStringLiteral(" dB"); }

} // namespace

TFormAboutMeter::TFormAboutMeter(TMainForm& main) : QDialog(&main), main_(main)
{
    try {
        FormCreate();
    } catch (...) {
        AbandonWindow(this);
    }
}

void TFormAboutMeter::FormCreate()
{
    setObjectName(QStringLiteral("FormAboutMeter"));
    const int l = main_.Language();
    const QAction* menu = main_.Action("MenuAboutMeter");
    setWindowTitle(QStringLiteral("ZEL40 ") + StripAmpersands(menu ? menu->text() : QString()));
    type_ = new QLabel(this);
    QFont bold = type_->font();
    bold.setBold(true);
    type_->setFont(bold);
    makerCaption_ = new QLabel(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->viewport()->setAutoFillBackground(false);
    memo_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    const QString sep = QStringLiteral(": ");
    const QString two = QStringLiteral("  ");
    makerText_ = deftext::Maker.Pick(l) + sep;
    distributorText_ = deftext::Distributor.Pick(l) + sep;
    QStringList texts(kRows);
    texts[rSerial] = deftext::SerialNumber.Pick(l) + sep;
    texts[rYear] = deftext::ProductionYear.Pick(l) + sep;
    texts[rFirmware] = deftext::FirmwareVersion.Pick(l) + sep;
    texts[rFunctions] = deftext::FunctionsHeading.Pick(l);
    for (int i = 0; i < 7; ++i)
        texts[rFunction0 + i] = two + FunctionName(i, l) + sep;
    texts[rCalibration] = deftext::Calibration.Pick(l);
    texts[rCalLevel] = two + deftext::CalibratorLevel.Pick(l) + sep;
    texts[rMicCorr] = two + deftext::FreeFieldCorrection.Pick(l) + sep;
    texts[rWeighting] = two + deftext::FrequencyWeighting.Pick(l) + sep;
    texts[rDate] = two + deftext::Date.Pick(l) + sep;
    texts[rFactor] = two + deftext::CalibrationFactor.Pick(l) + sep;
    // The values line up past the widest caption.
    captionWidth_ = 0;
    for (const QString& t : texts + QStringList{makerText_, distributorText_})
        captionWidth_ = std::max(captionWidth_, TextWidthOfFont(font(), t));
    for (int i = 0; i < kRows; ++i) {
        auto* c = new QLabel(texts[i], this);
        if (i == rCalibration || i == rFunctions)
            c->setFont(bold);
        captions_.push_back(c);
        auto* v = new QLabel(this);
        v->setTextFormat(Qt::PlainText);   // a "&" in the firmware version stays as it is
        values_.push_back(v);
    }
    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->resize(91, 28);
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    // This gives the box its size, so the centring has to come after it.
    ShowMeterInfo();
    CenterOver(this, &main_);
    KeepInWorkArea(this);
}

void TFormAboutMeter::ShowMeterInfo()
{
    const TMeterData& m = main_.Meter();
    const int l = main_.Language();
    type_->setText(m.TypeText.isEmpty() ? QStringLiteral("?") : m.TypeText);
    type_->adjustSize();
    // The caption follows the reported lines: lines that lack the maker's name belong to a
    // distributor, while empty lines keep the maker caption beside a "?".
    const bool ours = m.MakerLines.contains(QLatin1String("TAVORIX"));
    makerCaption_->setText(!m.MakerLines.isEmpty() && !ours ? distributorText_ : makerText_);
    makerCaption_->adjustSize();
    QString lines = m.MakerLines;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memo_->setPlainText(lines.isEmpty() ? QStringLiteral("?") : lines);

    const auto set = [&](int row, const QString& v) {
        values_[size_t(row)]->setText(v);
        values_[size_t(row)]->adjustSize();
    };
    set(rSerial, NumberOrDashes(m.SerialNumber));
    set(rYear, NumberOrFourDashes(m.ProductionYear));
    set(rFirmware, m.FirmwareVersion.isEmpty() ? QStringLiteral("?") : m.FirmwareVersion);
    // Bit i of Functions stands for function i: a value of 5 gives Yes for functions 0 and 2 and
    // No for the rest.
    for (int i = 0; i < 7; ++i)
        set(rFunction0 + i, !m.Identified ? QStringLiteral("?")
                            : (m.Functions >> i) & 1 ? deftext::Yes.Pick(l)
                                                     : deftext::No.Pick(l));
    const bool cal = m.PollSeen;
    // Fields of the 14 bytes: level at 0, correction at 2, factor at 4, weighting at 6, then
    // second, minute, hour, day, month and a two-byte year at 12. They count only once PollSeen is
    // set.
    const auto& c = m.Calibration;
    set(rCalLevel, cal ? DbOrDashes(Le16s(c, 0)) : QStringLiteral("?"));
    set(rMicCorr, cal ? DbOrDashes(Le16s(c, 2)) : QStringLiteral("?"));
    set(rFactor, cal ? DbOrDashes(Le16s(c, 4)) : QStringLiteral("?"));
    set(rWeighting, cal && c[6] <= 2 ? CalWeightingLetter(c[6]) : QStringLiteral("?"));
    // The year is low byte first: 0xE8 0x07 gives 2024. Bytes that form no real date or time show
    // as "?" below.
    const QDate date(c[12] | (c[13] << 8), c[11], c[10]);
    const QTime time(c[9], c[8], c[7]);
    set(rDate, cal && date.isValid() && time.isValid()
                   ? DateTimeText(ziruvav::FromQDateTime(QDateTime(date, time)))
                   : QStringLiteral("?"));

    // Layout: the type at the top, the maker's lines beside their caption, the rows below.
    const int left = 8;
    type_->move(left, 8 - QFontMetrics(type_->font()).leading());
    makerCaption_->move(left, type_->y() + type_->height() + 4);
    const QFontMetrics fm(memo_->font());
    const QStringList memoLines = memo_->toPlainText().split(QLatin1Char('\n'));
    int memoW = 0;
    for (const QString& s : memoLines)
        memoW = std::max(memoW, fm.horizontalAdvance(s));
    const int shown = std::min<int>(8, int(memoLines.size()));
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool vscroll = memoLines.size() > 8;
    const int valueX = left + captionWidth_ + 8;
    const int lineH = fm.lineSpacing();
    int memoH = shown * lineH + 2 * int(memo_->document()->documentMargin()) + 2;
    const int workW = WorkArea(this).width() / 2;
    // The right edge of the content starts from the type and the memo, and the row loop widens it
    // where a value needs more.
    int contentRight = std::max(type_->x() + type_->width(), valueX + memoW + 8 + (vscroll ? scroll : 0));
    std::vector<int> rowY(kRows, 0);
    // The rows below the memo.
    int ry = makerCaption_->y() + memoH + 6;
    for (int i = 0; i < kRows; ++i) {
        if (i == rFunctions || i == rCalibration)
            ry += 6;
        rowY[size_t(i)] = ry;
        ry += captions_[size_t(i)]->sizeHint().height();
        // The two headings have no value, so their own bold caption sets how far the row reaches.
        const int rowRight = (i == rCalibration || i == rFunctions)
                                 ? left + TextWidthOfFont(captions_[size_t(i)]->font(), captions_[size_t(i)]->text())
                                 : valueX + values_[size_t(i)]->width();
        contentRight = std::max(contentRight, rowRight);
    }
    // Half the work area is the limit; a memo line that no longer fits then gets a horizontal
    // scroll bar.
    contentRight = std::min(contentRight, workW);
    const bool hscroll = valueX + memoW + (vscroll ? scroll : 0) > contentRight;
    memo_->setHorizontalScrollBarPolicy(hscroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const bool vscroll2 = vscroll || (hscroll && shown * lineH + scroll > memoH);
    memo_->setVerticalScrollBarPolicy(vscroll2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The rows were placed before the scroll bar was known, so they move down by the height the
    // memo gains.
    if (hscroll) {
        memoH += scroll;
        for (int& v : rowY)
            v += scroll;
    }
    // Starting 4 pixels left of the column lets the text line up with the values, given Qt's
    // default document margin of 4.
    memo_->setGeometry(valueX - 4, makerCaption_->y() - 2, contentRight - valueX + 4, memoH);
    for (int i = 0; i < kRows; ++i) {
        captions_[size_t(i)]->adjustSize();
        captions_[size_t(i)]->move(left, rowY[size_t(i)]);
        values_[size_t(i)]->move(valueX, rowY[size_t(i)]);
    }
    const int lastBottom = rowY.back() + captions_.back()->height();
    // The client area is contentRight + 8 wide: with contentRight 400 the button of 91 goes to
    // (408 - 91) / 2 = 158.
    btnOK_->move((contentRight + 8 - btnOK_->width()) / 2, lastBottom + 8 + 10);
    FixClientSize(this, contentRight + 8, btnOK_->y() + btnOK_->height() + 8);
}

void TFormAboutMeter::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace zel40
