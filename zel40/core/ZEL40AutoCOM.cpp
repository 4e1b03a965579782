/*
 * Searches the serial ports for a meter on top of meterlink::TFormAutoCom, supplying the probe,
 * the wait, the judging of replies and the look of the rows. Control comes from TimerTimer: a port
 * whose deadline has passed gets another probe or, after two, the next line setting through
 * SetCombination. Each port's row text is kept in settingTexts_ and progress_; ShowRow joins them
 * with tabs, and DrawLineText splits at the same tabs into columns. SetCombination is what sizes
 * these two vectors, so it has to run for a row before MarkProbe or ShowRow touches it.
 * RunMeterSearch wraps the dialog and hands back the port and line setting.
 */
#include "ZEL40AutoCOM.h"

#include "Comm32QB.h"
#include "Cp1250.h"
#include "PortLink.h"
#include "System.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace zel40 {

using meterlink::TRecSearch;

namespace {

constexpr uint8_t kRtm6xDeviceType = 7;
const QChar kBullet(0x2022);   // the bullet of code page 1250 (0x95)

meterlink::TAutoComSetup Setup(const TLineSettings& start, uint16_t baudSet, uint8_t paritySet, uint8_t dataBitsSet,
                               uint8_t stopBitsSet, int languageIndex, bool searchMode, bool sweepMode)
{
    meterlink::TAutoComSetup s;
    s.Line = start;
    s.Language = languageIndex;
    s.SearchMode = searchMode;
    s.Sweep = sweepMode;
    // True for a plain search only: RunMeterSearch passes true for both modes, so its dialog gets
    // false here.
    s.StartAtOnce = searchMode && !sweepMode;
    s.OwnSets = true;
    s.Sets = {baudSet, paritySet, dataBitsSet, stopBitsSet};
    s.FirstBaud = meterlink::br009600;
    return s;
}

QString StopBitsText(int v) { return v == 0 ? QStringLiteral("1") : v == 1 ? QStringLiteral("1.5") : QStringLiteral("2"); }

} // namespace

QString TFormAutoCom::LineSettingText(uint8_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits)
{
    // The order follows the parity index, and the remainder below keeps the index inside the
    // array. Data bits are stored as 0 to 4 for 4 to 8, so parity 0, data bits 4 and stop bits 0
    // read "N 8 1".
    static const char letters[5] = {'N', 'O', 'E', 'M', 'S'};
    return QStringLiteral("(%1 %2 %3 %4)")
        .arg(meterlink::BaudRateValue(meterlink::TBaudRate(baud)))
        .arg(QLatin1Char(letters[parity % 5]))
        .arg(dataBits + 4)
        .arg(StopBitsText(stopBits));
}

QString TFormAutoCom::IdentificationText(const QByteArray& frame, TMeterKind kind)
{
    // Everything is read within the frame: the text from its first byte up to a NUL or
    // the end byte, serial and year only when the frame holds them behind its fixed part.
    const bool zel40 = kind == TMeterKind::Zel40;
    const int textAt = zel40 ? 9 : 8;
    // The least length leaves one text byte between the fixed part and the end byte: 9 + 1 + 1 =
    // 11 for the ZEL-40, 8 + 1 + 1 = 10 otherwise.
    const int minText = zel40 ? 11 : 10;
    const int minSerial = zel40 ? 14 : 13;
    const int n = int(frame.size());
    QString text = QStringLiteral("?");
    if (n >= minText) {
        QByteArray bytes = frame.mid(textAt, n - 1 - textAt);
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        text = plat::FromCp1250(bytes);
    }
    uint16_t serial = 0, year = 0;
    // Serial and year are counted back from the end because the text before them varies in length.
    // At the least length the serial starts right where the fixed part ends: 14 - 5 = 9 and 13 - 5
    // = 8.
    if (n >= minSerial) {
        // Low byte first, so 0x2A 0x01 gives 298. The casts to uint8_t keep a byte above 0x7F from
        // being sign-extended into the high half.
        serial = uint16_t(uint8_t(frame[n - 5]) | uint8_t(frame[n - 4]) << 8);
        year = uint16_t(uint8_t(frame[n - 3]) | uint8_t(frame[n - 2]) << 8);
    }
    return text + QLatin1Char(' ') + SerialYearText(serial, year);
}

TFormAutoCom::TFormAutoCom(QWidget* owner, const TLineSettings& start, uint16_t baudSet, uint8_t paritySet,
                           uint8_t dataBitsSet, uint8_t stopBitsSet, int languageIndex, bool searchMode,
                           bool sweepMode, TMeterKind kind)
    : meterlink::TFormAutoCom(owner, Setup(start, baudSet, paritySet, dataBitsSet, stopBitsSet, languageIndex,
                                           searchMode, sweepMode)),
      kind_(kind)
{
    // The columns of the rows: the port, the line setting being tried (sweep mode: as
    // wide as the widest of the allowed combinations), the progress.
    const QFont& f = listBox_->font();
    secondCol_ = 2 + TextWidthOfFont(f, QStringLiteral("COM000 ")) + 2;
    int settingW = 0;
    if (setup_.Sweep) {
        for (int b = meterlink::br009600; b <= meterlink::br115200; ++b)
            for (int p = 0; p <= 4; ++p)
                for (int d = 0; d <= 4; ++d)
                    for (int s = 0; s <= 2; ++s)
                        if (Allowed(0, b) && Allowed(1, p) && Allowed(2, d) && Allowed(3, s))
                            settingW = std::max(settingW, TextWidthOfFont(f, LineSettingText(uint8_t(b), uint8_t(p),
                                                                                              uint8_t(d), uint8_t(s)) +
                                                                                QLatin1Char(' ')));
    }
    // Without sweep mode settingW is still 0 and both columns start at the same place, which is
    // harmless because the setting text then stays empty.
    thirdCol_ = secondCol_ + settingW;
    // Wide enough for a meter's name and serial number behind the port column.
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Starting from the present width means the samples can only enlarge the form.
    int need = width();
    for (const char* sample : {"ZEL-40 sound level meter 0000/0000", "RTM-61 sound level meter 0000/0000"})
        need = std::max(need, listBox_->x() + secondCol_ + TextWidthOfFont(f, QString::fromLatin1(sample)) + scroll + 3);
    // Leaves room for at least twelve bullets behind the setting column before MarkProbe has to
    // start its row afresh.
    need = std::max(need, listBox_->x() + thirdCol_ + 12 * TextWidthOfFont(f, QString(kBullet)) + scroll + 3);
    Widen(need);
    CenterOver(this, owner ? owner->window() : nullptr);
}

void TFormAutoCom::Widen(int w)
{
    const int old = width();
    if (w <= old)
        return;
    // The panels take the full new width, the search label and the list grow by the difference,
    // and the buttons move by it, so they keep their distance from the right edge.
    const int dx = w - old;
    panelSets_->resize(w, panelSets_->height());
    panelSearch_->resize(w, panelSearch_->height());
    labelSearch_->resize(labelSearch_->width() + dx, labelSearch_->height());
    listBox_->resize(listBox_->width() + dx, listBox_->height());
    panelStatus_->resize(w, panelStatus_->height());
    for (QPushButton* b : {btnOK_, btnCancel_, btnStopOK_})
        b->move(b->x() + dx, b->y());
    setFixedSize(w, height());
}

QByteArray TFormAutoCom::ProbeFrame() const
{
    // Command 1 without data; a meter that carries it out replies with code 0x81, the one
    // ClassifyFrame takes the identification from.
    return MakeFrameNoData(1, kind_ == TMeterKind::Zel40 ? kDeviceTypeZel40 : kRtm6xDeviceType);
}

uint32_t TFormAutoCom::AnswerWait(const TRecSearch& r) const
{
    // The wait follows the setting under trial, so a slow rate is given longer than a fast one,
    // and the port's own timeout comes on top.
    return uint32_t(meterlink::TransferTimeMs(meterlink::TBaudRate(r.Baud), meterlink::TDataBits(r.DataBits),
                                              meterlink::TParityBit(r.Parity), meterlink::TStopBits(r.StopBits), 255)
                    + r.Port->TimeOut());
}

TFormAutoCom::TFrameKind TFormAutoCom::ClassifyFrame(const TRecSearch&, const QByteArray& frame, QString* answer) const
{
    // Any reply, a refusal included, is a meter.
    if (uint8_t(frame[3]) < 0x7F)
        return TFrameKind::Other;
    // For other replies *answer keeps what the caller put there; the port still counts as found.
    if (uint8_t(frame[3]) == 0x81)
        *answer = IdentificationText(frame, kind_);
    return TFrameKind::Answer;
}

// The two tabs leave the setting and progress columns empty. An index outside the list yields an
// empty port name, as value() does not fail.
QString TFormAutoCom::StartLine(int i) const { return portList_.value(i) + QStringLiteral("\t\t"); }

QString TFormAutoCom::PortLine(int i, const QString& text) const
{
    // A single tab puts the text in the second column, from where it may run on across the third.
    return searches_[size_t(i)]->SerialName + QLatin1Char('\t') + text;
}

bool TFormAutoCom::ReportNothingFound() const { return !stoppedByUser_; }

void TFormAutoCom::DrawLineText(QPainter* p, const QRect& r, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('\t'));
    const int cols[3] = {r.x() + 2, r.x() + secondCol_, r.x() + thirdCol_};
    // Each part may draw as far as the right edge of the row, so a long message from PortLine is
    // not cut at the third column. A text with fewer than three parts leaves the remaining columns
    // blank.
    for (int k = 0; k < 3 && k < parts.size(); ++k)
        p->drawText(QRect(cols[k], r.y(), r.right() - cols[k], r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[k]);
}

void TFormAutoCom::ShowRow(int i)
{
    const size_t k = size_t(i);
    SetLine(i, searches_[k]->SerialName + QLatin1Char('\t') + settingTexts_[k] + QLatin1Char('\t') + progress_[k]);
}

void TFormAutoCom::SetCombination(int i, int k)
{
    if (size_t(i) >= settingTexts_.size()) {
        settingTexts_.resize(size_t(i) + 1);
        progress_.resize(size_t(i) + 1);
    }
    if (k == 0)
        settingTexts_[size_t(i)].clear(), progress_[size_t(i)].clear();   // a new search
    meterlink::TFormAutoCom::SetCombination(i, k);
    const TRecSearch& r = *searches_[size_t(i)];
    // Leaving here keeps the closing text of a finished port from being overwritten by a setting
    // that is no longer tried.
    if (r.Done)
        return;
    if (setup_.Sweep)
        settingTexts_[size_t(i)] = LineSettingText(r.Baud, r.Parity, r.DataBits, r.StopBits);
    ShowRow(i);
}

void TFormAutoCom::MarkProbe(int i)
{
    if (i < 0 || i >= int(searches_.size()) || searches_[size_t(i)]->Done)
        return;
    QString& bullets = progress_[size_t(i)];
    bullets += kBullet;
    // A full row starts again with one bullet. With the third column at 200 and a viewport 304
    // wide, bullets wider than 100 pixels trigger this.
    if (thirdCol_ + TextWidthOfFont(listBox_->font(), bullets) > listBox_->viewport()->width() - 4)
        bullets = kBullet;
    ShowRow(i);
}

void TFormAutoCom::TimerTimer()
{
    const uint32_t now = plat::GetTickCount();
    for (int i = 0; i < int(searches_.size()); ++i) {
        TRecSearch& r = *searches_[size_t(i)];
        // A deadline of 0 means that no answer is awaited. The signed difference stays right when
        // the tick count wraps: a deadline of 0xFFFFFFF0 and a time of 0x10 give 32, which is
        // past.
        if (!r.Done && r.Deadline != 0 && int32_t(now - r.Deadline) > 0) {
            // Twice unanswered: the next combination (the last one ends the port).
            if (r.Probes >= 2)
                SetCombination(i, r.Combination + 1);
            // Asked again because SetCombination may just have finished the port.
            if (!r.Done)
                SendProbe(i);
        }
        CheckSearchEnd();
        // The check above may end the search, so the loop must not go on to the next row
        // afterwards.
        if (searchDone_ || searches_.empty())
            return;
    }
    if (!searches_.empty()) {
        if (nextRow_ >= int(searches_.size()))
            nextRow_ = 0;
        // One row per tick is marked here, in turn: with three ports each gets this bullet on
        // every third tick.
        MarkProbe(nextRow_);
        nextRow_ = (nextRow_ + 1) % int(searches_.size());
    }
}

void TFormAutoCom::PortStatusChangeOf(int i, int status, const QString& text)
{
    // A port that is denied, busy or missing is left, unless its meter answered already.
    TRecSearch& r = *searches_[size_t(i)];
    if (searchDone_ || r.Found || r.Done)
        return;
    if (status != meterlink::psAccessDenied && status != meterlink::psBusy && status != meterlink::psPortNotFound)
        return;
    // Together with Done this takes the port out of TimerTimer's hands, and clearing the queue
    // drops probes still waiting to be sent.
    r.Deadline = 0;
    if (r.Port)
        r.Port->ClearSendQueue();
    r.Probe.clear();
    r.Done = true;
    SetLine(i, PortLine(i, text.toLower()));
    // This may have been the last port still being tried.
    CheckSearchEnd();
}

bool RunMeterSearch(QWidget* owner, int languageIndex, QString* port, TLineSettings* line)
{
    TFormAutoCom dlg(owner, kDefaultLine, kSearchBaudSet, kSearchParitySet, kSearchDataBitsSet, kSearchStopBitsSet,
                     languageIndex, true, true);
    // On cancel *port and *line stay untouched.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *port = dlg.ResultPort();
    *line = {dlg.BaudIndex(), dlg.ParityIndex(), dlg.DataBitsIndex(), dlg.StopBitsIndex()};
    return true;
}

} // namespace zel40
