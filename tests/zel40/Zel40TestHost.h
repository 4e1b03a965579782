/*
 * Stands in for the main window in scheduler tests: TestHost answers the scheduler's queries from
 * public fields that a test sets, and stores or counts the calls coming back for later checks. The
 * free functions build reply frames and byte strings to feed in or compare with. Two parts act on
 * later answers: the mode and its data flags follow the polls handed to ShowResults, and the
 * file-system queue moves on with each reply.
 */
#pragma once
// A scheduler host that records what the scheduler tells the main window, and frames
// of the ZEL-40 built for the tests.
#include "ZEL40Cmd.h"
#include "ZEL40Fun.h"
#include "ZEL40Port.h"
#include "ZEL40Scheduler.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace zel40test {

// A reply of the meter: code, status word, data.
inline QByteArray Reply(uint8_t code, uint16_t status, const QByteArray& data = {})
{
    // The status word goes low byte first, ahead of the data: status 0x0102 starts the payload
    // with 02 01.
    QByteArray d;
    d.append(char(status & 0xFF));
    d.append(char(status >> 8));
    return zel40::MakeFrame(code, zel40::kDeviceTypeZel40, d + data);
}

// Taking ints lets a test write 0xFF without a narrowing error; the cast keeps the low eight bits.
inline QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int v : b)
        r.append(char(v));
    return r;
}

inline QString HexOf(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// An identification reply: functions, texts, serial, year.
inline QByteArray IdentReply(const QStringList& texts, uint16_t serial, uint16_t year, uint16_t functions = 0x1D,
                             uint16_t status = 0)
{
    QByteArray d;
    d.append(char(functions & 0xFF));
    d.append(char(functions >> 8));
    // Each text ends in a NUL byte, so lengths may differ and the serial number directly follows
    // the last NUL.
    for (const QString& t : texts)
        d += t.toLatin1() + '\0';
    d.append(char(serial & 0xFF));
    d.append(char(serial >> 8));
    d.append(char(year & 0xFF));
    d.append(char(year >> 8));
    return Reply(0x81, status, d);
}

class TestHost : public zel40::TSchedulerHost {
public:
    int Language = 1;
    int Mode = -1;
    bool HasData[6] = {};
    bool CalOpen = false;
    std::deque<QByteArray> FatQueue;       // data of the file-system requests to send
    std::vector<QByteArray> FatReplies;
    std::vector<std::pair<int, QString>> Statuses;
    std::vector<QByteArray> Polls, Settings, HistReplies, ServiceReplies, ClockReplies, Shared;
    std::vector<std::pair<QString, uint32_t>> Boxes;
    int StartOvers = 0, Updates = 0, FatRefusals = 0, FatResets = 0, ClockShows = 0, Ticks = 0, AboutRefreshes = 0;
    bool SetConfirmed = false;
    zel40::TDateTime LastClock = 0;
    bool Parent = false;

    int LanguageIndex() const override { return Language; }
    int ScreenMode() const override { return Mode; }
    bool ModeHasData(int mode) const override { return mode >= 0 && mode < 6 && HasData[mode]; }
    bool CalibrationDialogOpen() const override { return CalOpen; }
    bool HasParent() const override { return Parent; }
    bool BuildFatRequest(QByteArray& data) override
    {
        if (FatQueue.empty())
            return false;
        // The head is copied but stays queued until FatReply removes it, so a request that was
        // refused goes out again unchanged.
        data = FatQueue.front();
        return true;
    }
    void UpdateControls() override { ++Updates; }
    void LinkStatus(int index, const QString& text) override { Statuses.emplace_back(index, text); }
    void ShowResults(const QByteArray& poll) override
    {
        Polls.push_back(poll);
        const int mode = uint8_t(poll[37]);
        // A poll in a new mode only switches and clears the flags; data counts from the next poll
        // in that mode. From Mode -1, two polls in mode 2 leave HasData[2] false, then true. A
        // mode of 6 or more sets Mode to -1, so each such poll lands here again.
        if (mode != Mode) {
            for (bool& h : HasData)
                h = false;
            Mode = mode < 6 ? mode : -1;
        } else if (mode < 6) {
            HasData[mode] = true;
        }
    }
    void ShowMeterClock(zel40::TDateTime v) override
    {
        ++ClockShows;
        LastClock = v;
    }
    void TickMeterClock(zel40::TDateTime v) override
    {
        ++Ticks;
        LastClock = v;
    }
    void SettingsReply(const QByteArray& f) override { Settings.push_back(f); }
    void HistorySetupReply(const QByteArray& f) override { HistReplies.push_back(f); }
    void ClockReply(const QByteArray& f, bool set) override
    {
        ClockReplies.push_back(f);
        // Latches: a plain clock read after a confirmed set leaves it true.
        SetConfirmed = SetConfirmed || set;
    }
    void ServiceReply(const QByteArray& f) override { ServiceReplies.push_back(f); }
    void ServiceStartOver() override { ++StartOvers; }
    void AboutMeterRefresh() override { ++AboutRefreshes; }
    void ShareFrameRead(const QByteArray& f) override { Shared.push_back(f); }
    void FatReply(const QByteArray& d) override
    {
        FatReplies.push_back(d);
        // A reply with nothing queued is still recorded; popping an empty deque would be
        // undefined.
        if (!FatQueue.empty())
            FatQueue.pop_front();
    }
    void FatRefused() override { ++FatRefusals; }
    void FatReset() override { ++FatResets; }
    void ShowMessageBox(const QString& text, uint32_t flags) override { Boxes.emplace_back(text, flags); }
};

} // namespace zel40test
