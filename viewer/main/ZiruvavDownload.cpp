#include "ZiruvavDownload.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Cp1250.h"
#include "PortLink.h"
#include "System.h"
#include "TavBusFun.h"
#include "USB_FT8U2xx.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavGetMemoData.h"

namespace ziruvav {

namespace {

// Commands and replies of the memory download.
namespace zel {
constexpr uint8_t Measures = 4, Header = 5, Records = 6;
constexpr uint8_t IdentReply = 0x81, DisplayReply = 0x83, MeasReply = 0x84, HeaderReply = 0x85, RecordsReply = 0x86;
} // namespace zel
namespace rtm {
constexpr uint8_t Measures = 8, Header = 10, Records = 11;
constexpr uint8_t IdentReply = 0x81, PollReply = 0x82, MeasReply = 0x88, HeaderReply = 0x8A, RecordsReply = 0x8B;
} // namespace rtm
constexpr uint8_t Refusal = 0x7F;
constexpr uint8_t IdentifyCommand = 1;

QByteArray Le16(int v) { return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF); }
QByteArray Le32(int32_t v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += char((uint32_t(v) >> (8 * i)) & 0xFF);
    return b;
}
const uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// The run of wanted items from `next` on: its first item, its last (the first item after
// a gap ends it and is the last), and its length; `next` moves to the first wanted item.
struct TRun {
    int first = -1, last = -1, count = 0;
};
template <class Flags>
TRun WalkWanted(const Flags& flags, int& next)
{
    TRun run;
    for (int j = std::max(next, 0); j < DownloadItems; ++j) {
        if (!flags[size_t(j)])
            continue;
        if (next < 0 || next >= DownloadItems || !flags[size_t(next)])
            next = j;
        if (run.first < 0)
            run.first = j;
        run.last = j;
        if (run.count == 0) {
            run.count = 1;
        } else if (flags[size_t(j - 1)]) {
            ++run.count;
        } else {
            break;
        }
    }
    return run;
}

template <class Flags>
uint16_t CountWanted(const Flags& flags)
{
    return uint16_t(std::count_if(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; }));
}

QString Text(int lang, const char* pl, const char* en)
{
    return QString::fromUtf8(lang == LangIndexEnglish ? en : pl);
}

} // namespace

uint32_t TDownloadHost::Now() { return plat::GetTickCount(); }

// ---- Frames ------------------------------------------------------------------------------

QByteArray IdentificationRequest() { return meterlink::MakeFrameA(IdentifyCommand, 0); }

QByteArray MeasuresRequest(int row, int firstCell, int count)
{
    if (row == MeterTypeRtm6x)
        return meterlink::MakeFrameA(rtm::Measures, 0, QByteArray(1, '\0') + Le16(firstCell + 1) + Le16(count));
    return meterlink::MakeFrameA(zel::Measures, 0, QByteArray(1, char(count)) + Le16(firstCell));
}

QByteArray HistoryHeaderRequest(int row, int history)
{
    if (row == MeterTypeRtm6x)
        return meterlink::MakeFrameA(rtm::Header, 0, QByteArray(1, char(history + 1)));
    return meterlink::MakeFrameA(zel::Header, 0, QByteArray(1, char(history)));
}

QByteArray HistoryRecordsRequest(int row, int history, int32_t firstRecord, int count)
{
    if (row == MeterTypeRtm6x)
        return meterlink::MakeFrameA(rtm::Records, 0, QByteArray(1, char(history + 1)) + Le32(firstRecord) + Le16(count));
    return meterlink::MakeFrameA(zel::Records, 0, QByteArray(1, char(history)) + char(count) + Le32(firstRecord));
}

QString IdentificationVersion(const QByteArray& frame)
{
    if (frame.size() < 8)
        return {};
    const qsizetype end = frame.size() - 7;
    qsizetype from = end;
    while (from > 1 && frame[from - 1] != '\0')
        --from;
    if (frame[end] == '\0')
        return {};
    return plat::FromCp1250(frame.mid(from, end - from + 1));
}

int RoundHalfEven(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

int ProgressPercent(int64_t done, int64_t total)
{
    return total > 0 ? RoundHalfEven(double(done) / double(total) * 100.0) : 0;
}

int64_t RemainingSeconds(uint32_t start, uint32_t now, int32_t received, int32_t total)
{
    if (received <= 0)
        return 0;
    const int64_t elapsed = int64_t(uint32_t(now - start));
    const int64_t estimate = RoundHalfEven(double(elapsed) / received * total);
    return std::max<int64_t>(0, (estimate - elapsed) / 1000);
}

QString RemainingTimeText(int64_t seconds)
{
    if (seconds >= 60)
        return QString::number(seconds / 60) + QStringLiteral("min ") + QString::number(seconds % 60)
               + QStringLiteral("s");
    return QString::number(seconds % 60) + QStringLiteral("s");
}

// ---- Why a transfer ended ---------------------------------------------------------------------

QString LinkEndReason(TLinkEnd why, int lang, const QString& name)
{
    switch (why) {
    case TLinkEnd::ProgramEnded:
        return Text(lang, "Program miernika %1 zakończył działanie.", "Meter program %1 has ended.").arg(name);
    case TLinkEnd::ProgramLost:
        return Text(lang, "Utracono połączenie z programem miernika %1.", "Connection with meter program %1 lost.")
            .arg(name);
    case TLinkEnd::ProgramClosed:
        return Text(lang, "Program miernika %1 zamknięty przez użytkownika.", "Meter program %1 closed by the user.")
            .arg(name);
    case TLinkEnd::NoMeter:
        return Text(lang, "Dołączony miernik: ", "Connected meter: ") + meterlink::NoDeviceName(lang);
    case TLinkEnd::MeterChanged:
        return Text(lang, "Zmienił się dołączony miernik: %1", "Connected meter has changed: %1").arg(name);
    }
    return QString();
}

QString PortStatusReason(const QString& device, int code, int lang, bool usb)
{
    return device + QStringLiteral(": ") + meterlink::PortStatusText(code, lang, usb);
}

bool PortTakesNoRequests(int code)
{
    return code == meterlink::psDisconnected || (code >= meterlink::psAccessDenied && code <= meterlink::psPortError);
}

QString DownloadResultText(int kind, int lang, bool browse, int filed, int wanted, int listed, const QString& reason)
{
    QString text;
    if (!browse) {
        const QString done =
            kind == 0 ? Text(lang, "Pobrano %1 z %2 wybranych pomiarów.", "%1 of %2 selected measures downloaded.")
                      : Text(lang, "Pobrano %1 z %2 wybranych historii.", "%1 of %2 selected histories downloaded.");
        text = done.arg(filed).arg(wanted);
    } else if (!reason.isEmpty()) {
        text = kind == 0 ? Text(lang, "Przerwano sprawdzanie pomiarów w pamięci miernika.",
                                "Browsing of measures in meter's memory stopped.")
                         : Text(lang, "Przerwano sprawdzanie historii w pamięci miernika.",
                                "Browsing of histories in meter's memory stopped.");
    } else if (listed == 0) {
        text = kind == 0 ? Text(lang, "Brak zarejestrowanych pomiarów w pamięci miernika.",
                                "No measure saved in meter's memory.")
                         : Text(lang, "Brak zarejestrowanych historii w pamięci miernika.",
                                "No history saved in meter's memory.");
    }
    if (!text.isEmpty() && !reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    return text;
}

// ---- Requests ------------------------------------------------------------------------------

uint32_t TDownloads::Tick()
{
    const uint32_t t = host_.Now();
    return t == 0 ? 1 : t;
}

bool TDownloads::Rtm() const { return host_.MeterRow() == MeterTypeRtm6x; }

void TDownloads::Send(const QByteArray& frame) { host_.SendFrameToMeter(frame); }

void TDownloads::RequestMeasures()
{
    const int row = host_.MeterRow();
    if (row != MeterTypeRtm6x && row != MeterTypeZel20)
        return;
    QByteArray frame;
    if (!Meas.Browse && !Meas.Identified) {
        frame = IdentificationRequest();
    } else {
        if (Meas.Wanted == 0) {
            Meas.Wanted = CountWanted(Meas.Cells);
            const auto first = std::find_if(Meas.Cells.begin(), Meas.Cells.end(), [](uint8_t f) { return f != 0; });
            Meas.NextCell = uint16_t(first - Meas.Cells.begin());
        }
        int next = Meas.NextCell;
        const TRun run = WalkWanted(Meas.Cells, next);
        Meas.NextCell = uint16_t(std::clamp(next, 0, DownloadItems));
        if (run.first < 0) {
            ShowMeasuresDownloaded();
            return;
        }
        Meas.LastCell = uint16_t(run.last);
        frame = MeasuresRequest(row, run.first, run.count);
        Meas.DataRequested = true;
    }
    Meas.LastRequest = Tick();
    Meas.Active = true;
    Send(frame);
}

void TDownloads::RequestHistories()
{
    const int row = host_.MeterRow();
    if (row != MeterTypeRtm6x && row != MeterTypeZel20)
        return;
    QByteArray frame;
    if (!Hist.Browse && !Hist.Identified) {
        frame = IdentificationRequest();
    } else {
        if (Hist.Wanted == 0) {
            Hist.Wanted = CountWanted(Hist.Histories);
            const auto first =
                std::find_if(Hist.Histories.begin(), Hist.Histories.end(), [](uint8_t f) { return f != 0; });
            Hist.NextHist = uint8_t(first - Hist.Histories.begin());
        }
        int next = Hist.NextHist;
        const TRun run = WalkWanted(Hist.Histories, next);
        Hist.NextHist = uint8_t(std::clamp(next, 0, DownloadItems));
        Hist.StartTime = Tick();
        if (window_)
            window_->SetRemainingTime(QString());
        if (run.first < 0) {
            ShowHistoriesDownloaded();
            return;
        }
        Hist.LastHist = uint8_t(run.last);
        Hist.FirstOfBlock = Hist.NextRecord = Hist.RecordsReceived = Hist.RecordsInHistory = 0;
        frame = HistoryHeaderRequest(row, run.first);
        Hist.Requested = true;
    }
    Hist.LastRequest = Tick();
    Hist.Active = true;
    Send(frame);
    if (!Hist.Browse && window_)
        window_->SetProgress(0);
}

int TDownloads::HistoryRecordSize() const
{
    if (!Hist.Buffer)
        return 0;
    const int at = Rtm() ? 15 : hist::RecordSize;
    return Hist.Buffer->size() >= at + 2 ? GetU16(Bytes(*Hist.Buffer) + at) : 0;
}

void TDownloads::RequestHistoryBlock()
{
    const int row = host_.MeterRow();
    if (row != MeterTypeRtm6x && row != MeterTypeZel20)
        return;
    const int32_t remaining = Hist.RecordsInHistory - Hist.NextRecord;
    int limit = Zel20HistoryBlock;
    if (row == MeterTypeRtm6x && Hist.Buffer) {
        const int size = HistoryRecordSize();
        limit = size > 0 ? (DeviceBlockSize(DeviceCodeRtm6x) - 15) / size : 0;
    }
    const int count = int(std::clamp<int32_t>(std::min<int32_t>(limit, remaining), 0, 0xFFFF));
    if (count < 1) {
        // Nothing can be asked for: the history is given up, the download goes on.
        Hist.RecordsInHistory = Hist.RecordsReceived;
        RequestHistories();
        return;
    }
    Hist.Requested = true;
    Hist.LastRequest = Tick();
    Send(HistoryRecordsRequest(row, Hist.CurrentHist, Hist.NextRecord, count));
}

// ---- Replies -------------------------------------------------------------------------------

void TDownloads::HandleDownloadReply(const QByteArray& frame)
{
    const int row = host_.MeterRow();
    if (row != MeterTypeRtm6x && row != MeterTypeZel20)
        return;
    waiting_.push_back(frame);
    if (handling_)
        return;
    handling_ = true;
    while (!waiting_.empty()) {
        const QByteArray next = waiting_.front();
        waiting_.pop_front();
        TDownloadWindow* held = window_;
        if (held)
            held->HoldTimer(true);
        try {
            Handle(next);
        } catch (...) {
            handling_ = false;
            if (window_ && window_ == held)
                window_->HoldTimer(false);
            throw;
        }
        if (window_ && window_ == held)
            window_->HoldTimer(false);
    }
    handling_ = false;
}

void TDownloads::CloseAfterRefusal()
{
    if (window_ && window_->DownloadFlag() && window_->CloseWhenCompleted())
        window_->CloseSoon();
}

void TDownloads::Handle(const QByteArray& frame)
{
    if (frame.size() < meterlink::kFrameAMinLength)
        return;
    const bool rtmRow = Rtm();
    const auto* f = Bytes(frame);
    const qsizetype size = frame.size();
    const uint8_t code = f[3];

    if (code == Refusal) {
        const qsizetype at = rtmRow ? 7 : 5;
        if (size > at + 1) {
            const uint8_t refused = f[at];
            if (refused == (rtmRow ? rtm::Measures : zel::Measures)) {
                ShowMeasuresDownloaded();
                CloseAfterRefusal();
            } else if (rtmRow ? (refused == rtm::Header || refused == rtm::Records)
                              : (refused == zel::Header || refused == zel::Records)) {
                ShowHistoriesDownloaded();
                CloseAfterRefusal();
            }
        }
    } else if (code == (rtmRow ? rtm::IdentReply : zel::IdentReply)) {
        if (Meas.Active || Hist.Active) {
            const QString version = IdentificationVersion(frame);
            if (Meas.Active) {
                Meas.Version = version;
                Meas.Identified = true;
            }
            if (Hist.Active) {
                Hist.Version = version;
                Hist.Identified = true;
            }
        }
    } else if (!rtmRow && code == zel::DisplayReply) {
        CurrentCell.Known = size > 9 && f[6] == 9;
        CurrentCell.Cell = CurrentCell.Known ? f[8] : 0;
        if (window_)
            window_->EnableCurrentCell(CurrentCell.Known);
    } else if (code == (rtmRow ? rtm::MeasReply : zel::MeasReply)) {
        Meas.DataRequested = false;
        const qsizetype fixed = rtmRow ? 13 : 9;
        if (Meas.Active && (Meas.Browse || Meas.Identified) && size > fixed) {
            int count = rtmRow ? GetU16(f + 10) : f[5];
            const int first = rtmRow ? int(GetU16(f + 8)) - 1 : int(GetU16(f + 6));
            count = std::min(count, DownloadItems - std::max(first, 0));
            if (first == Meas.NextCell && count > 0) {
                Meas.DeviceCode = f[4];
                const QByteArray data = frame.mid(rtmRow ? 12 : 8, size - fixed);
                try {
                    if (!Meas.Buffer)
                        Meas.Buffer = QByteArray();
                    Meas.ReplyOffset = Meas.Buffer->size();
                    Meas.Buffer->append(data);
                } catch (...) {
                    Meas.Buffer.reset();
                }
                if (Meas.Buffer) {
                    Meas.CurrentCell = uint16_t(first);
                    Meas.CellsInReply = uint16_t(count);
                    Meas.NextCell = uint16_t(first + count);
                    Meas.Received = uint16_t(Meas.Received + count);
                    if (window_)
                        window_->MeasurementsReceived();
                    else
                        ShowMeasuresDownloaded();
                }
            }
        }
    } else if (code == (rtmRow ? rtm::HeaderReply : zel::HeaderReply)) {
        Hist.Requested = false;
        // The header data: from byte 6 (ZEL-20) or 9 (RTM-6x, after its status and
        // history bytes), a whole header before the frame's end byte.
        const qsizetype at = rtmRow ? 9 : 6;
        const int headerSize = rtmRow ? RtmHistoryHeaderSize : Zel20HistoryHeaderSize;
        if (rtmRow && size > 8 && f[7] != 0) {
            ShowHistoriesDownloaded();
            CloseAfterRefusal();
        } else if (size - at - 1 >= headerSize) {
            const int history = rtmRow ? int(f[8]) - 1 : int(f[5]);
            if (Hist.Active && (Hist.Browse || Hist.Identified) && history == Hist.NextHist) {
                Hist.DeviceCode = f[4];
                Hist.Buffer = frame.mid(at, headerSize);
                const auto* h = Bytes(*Hist.Buffer);
                Hist.CurrentHist = uint8_t(history);
                Hist.NextHist = uint8_t(history + 1);
                if (rtmRow)
                    Hist.RecordsInHistory = RtmHistoryMeterRecords(h);
                else
                    Hist.RecordsInHistory =
                        HistoryRecordSize() > 0 ? std::max<int32_t>(0, HistoryRecordCount(h)) : 0;
                Hist.Received = uint16_t(Hist.Received + 1);
                if (Hist.Browse && window_) {
                    window_->SetProgress(ProgressPercent(Hist.Received, Hist.Wanted));
                    window_->HistoryReceived();
                } else if (!window_) {
                    ShowHistoriesDownloaded();
                }
            }
        }
    } else if (code == (rtmRow ? rtm::RecordsReply : zel::RecordsReply)) {
        Hist.Requested = false;
        // The fixed part: the history, the count and the first record before the data.
        const qsizetype fixed = rtmRow ? 15 : 12;
        if (Hist.Buffer && size > fixed) {
            const int history = rtmRow ? int(f[7]) - 1 : int(f[5]);
            if (!Hist.Active || history != Hist.CurrentHist) {
                ShowHistoriesDownloaded();
            } else {
                const int32_t first = rtmRow ? GetI32(f + 8) : GetI32(f + 7);
                const int count = rtmRow ? GetU16(f + 12) : f[6];
                const int recordSize = HistoryRecordSize();
                const int32_t remaining = Hist.RecordsInHistory - Hist.NextRecord;
                // Only while records of this history are still wanted: a block that comes
                // again after the history was complete (its request went out twice) is
                // not the history a second time.
                if (remaining > 0 && first == Hist.NextRecord && count > 0 && recordSize > 0
                    && size - fixed == qsizetype(count) * recordSize) {
                    const int take = int(std::min<int32_t>(count, remaining));
                    Hist.DeviceCode = f[4];
                    try {
                        Hist.Buffer->append(frame.mid(rtmRow ? 14 : 11, qsizetype(take) * recordSize));
                    } catch (...) {
                        Hist.Buffer.reset();
                    }
                    if (Hist.Buffer) {
                        Hist.FirstOfBlock = first;
                        Hist.RecordsReceived += take;
                        Hist.NextRecord = first + take;
                        if (window_ && Hist.StartTime != 0)
                            window_->SetRemainingTime(RemainingTimeText(
                                RemainingSeconds(Hist.StartTime, Tick(), Hist.RecordsReceived, Hist.RecordsInHistory)));
                        if (window_) {
                            window_->SetProgress(ProgressPercent(Hist.RecordsReceived, Hist.RecordsInHistory));
                            if (Hist.RecordsReceived >= Hist.RecordsInHistory)
                                window_->HistoryReceived();
                        } else {
                            ShowHistoriesDownloaded();
                        }
                    }
                }
            }
        }
    }

    // The next request.
    const bool ident = code == (rtmRow ? rtm::IdentReply : zel::IdentReply);
    const bool idle = rtmRow ? code == rtm::PollReply : code == zel::DisplayReply;
    if (Meas.Active
        && (code == (rtmRow ? rtm::MeasReply : zel::MeasReply) || ((ident || idle) && !Meas.DataRequested)))
        RequestMeasures();
    if (Hist.Active
        && (code == (rtmRow ? rtm::HeaderReply : zel::HeaderReply)
            || code == (rtmRow ? rtm::RecordsReply : zel::RecordsReply) || ((ident || idle) && !Hist.Requested)))
        ContinueHistory();
}

void TDownloads::ContinueHistory()
{
    if (Hist.Browse || Hist.RecordsReceived >= Hist.RecordsInHistory)
        RequestHistories();
    else
        RequestHistoryBlock();
}

// ---- Silence and the link's status -----------------------------------------------------------

void TDownloads::TimerTick()
{
    const uint32_t now = host_.Now();
    const bool meas = Meas.Active && Meas.LastRequest != 0 && now - Meas.LastRequest > ResendAfterMs;
    const bool hist = Hist.Active && Hist.LastRequest != 0 && now - Hist.LastRequest > ResendAfterMs;
    if ((meas || hist) && PortTakesNoRequests(status_)) {
        EndAllDownloads(statusReason_);
        return;
    }
    if (meas)
        RequestMeasures();
    if (hist)
        ContinueHistory();
}

void TDownloads::ResendPending()
{
    if (Meas.Active && Meas.LastRequest != 0)
        RequestMeasures();
    if (Hist.Active && Hist.LastRequest != 0)
        ContinueHistory();
}

void TDownloads::LinkStatus(int code, const QString& reason)
{
    status_ = code;
    statusReason_ = reason;
    if (code == 0) {
        if (Meas.Active)
            Meas.LostReports = 0;
        if (Hist.Active)
            Hist.LostReports = 0;
    } else if (code == 2) {
        if (Meas.Active)
            ++Meas.LostReports;
        if (Hist.Active)
            ++Hist.LostReports;
        if (Meas.LostReports > MaxLostReports || Hist.LostReports > MaxLostReports)
            EndAllDownloads(reason);
    }
}

bool TDownloads::Running() const
{
    return Busy() || Meas.Destination || Hist.Destination;
}

bool TDownloads::Busy() const { return Meas.Active || Meas.Buffer || Hist.Active || Hist.Buffer; }

// ---- The end of a download -------------------------------------------------------------------

void TDownloads::ClearTransferFlag(int kind)
{
    if (!window_ || !window_->Mark(kind))
        return;
    window_->ClearMark(kind);
    ViewerServices().UpdateCommands();
}

// The wanted count is taken at the first data request: a download ended before it (still
// waiting for the identification) counts its wanted items here.
void TDownloads::ShowMeasuresDownloaded(const QString& reason)
{
    const int filed = Meas.Filed, wanted = Meas.Wanted ? Meas.Wanted : CountWanted(Meas.Cells), listed = Meas.Listed;
    const bool browse = Meas.Browse;
    Meas = TNeedMeas();
    ShowDownloaded(0, filed, wanted, listed, browse, reason);
}

void TDownloads::ShowHistoriesDownloaded(const QString& reason)
{
    const int filed = Hist.Filed, wanted = Hist.Wanted ? Hist.Wanted : CountWanted(Hist.Histories),
              listed = Hist.Listed;
    const bool browse = Hist.Browse;
    Hist = TNeedHist();
    ShowDownloaded(1, filed, wanted, listed, browse, reason);
}

// The end of the measures' (kind 0) or the histories' (kind 1) part of a download.
void TDownloads::ShowDownloaded(int kind, int filed, int wanted, int listed, bool browse, const QString& reason)
{
    bool mark = false;
    if (window_) {
        window_->HideProgress();
        mark = window_->Mark(kind);
        ClearTransferFlag(kind);
    }
    if (!mark || !window_)
        return;
    const QString text = DownloadResultText(kind, host_.Language(), browse, filed, wanted, listed, reason);
    if (!text.isEmpty()) {
        if (reason.isEmpty())
            window_->ShowResult(text);
        else
            window_->ShowNotice(text);
    }
    if (!browse) {
        TViewerServices& viewer = ViewerServices();
        viewer.ArmNewDataBlink(viewer.SelectedNode());
        if (filed > 0 && window_ && window_->CloseWhenCompleted())
            viewer.FocusTree();
    }
}

void TDownloads::ForgetCurrentCell()
{
    CurrentCell = TCurrentCell();
    ShowMeasuresDownloaded();
    if (window_)
        window_->EnableCurrentCell(false);
}

void TDownloads::EndAllDownloads(const QString& reason)
{
    ShowMeasuresDownloaded(reason);
    ForgetCurrentCell();
    ShowHistoriesDownloaded(reason);
}

} // namespace ziruvav
