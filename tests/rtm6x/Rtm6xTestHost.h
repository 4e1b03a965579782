/*
 * Stands in for both neighbours of the request layer and builds byte arrays shaped like the
 * meter's answers. The layer writes its frames to a RecordingPort, which keeps copies until a test
 * takes them; what it makes of a reply fed to it is recorded in a TestHost. The reply builders all
 * go through Reply, so they share one frame layout and differ in code and data. Neither class
 * calls back into the layer, and a test steers them through their public fields.
 */
#pragma once
// A port that records what the request layer writes, a host that records what the
// layer tells the main window, and replies of the RTM-6x built for the tests.
#include "RTM6xFun.h"
#include "RTM6xMemory.h"
#include "RTM6xRequests.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace rtm6xtest {

inline QString HexOf(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

inline QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int v : b)
        r.append(char(v));
    return r;
}

// A reply of the meter: code, status word, data from byte 7.
inline QByteArray Reply(uint8_t code, uint16_t status = 0, const QByteArray& data = {})
{
    // MakeFrame puts five bytes before its data, so the status word lands at 5 and 6 and the data
    // at 7.
    QByteArray d;
    rtm6x::PutLe16(d, status);
    return rtm6x::MakeFrame(code, d + data);
}

inline QByteArray Refusal(uint8_t command, uint16_t status = 0)
{
    // The only data byte names the refused command: refusing 06 gives 68 09 00 7F 07 00 00 06 16.
    return Reply(rtm6x::kReplyRefused, status, QByteArray(1, char(command)));
}

// An identification reply: flags byte, texts (name, lines..., firmware), serial, year.
inline QByteArray IdentReply(const QStringList& texts, uint16_t serial, uint16_t year, bool histories = true,
                             uint16_t status = 0)
{
    QByteArray d(1, char(histories ? 1 : 0));
    for (const QString& t : texts)
        d += t.toLatin1() + '\0';
    rtm6x::PutLe16(d, serial);
    rtm6x::PutLe16(d, year);
    // The code of an answer is the command with the top bit set: 01 is answered by 81, 02 by 82.
    return Reply(0x81, status, d);
}

// A poll reply of 47 bytes; `set` changes frame bytes (16-bit values at their offsets).
inline QByteArray PollReply(uint16_t status = 0, std::initializer_list<std::pair<int, int>> set16 = {},
                            uint8_t battery = 5)
{
    // 5 bytes of head, 2 of status, 39 of data and the closing 16 make the 47.
    QByteArray f = Reply(0x82, status, QByteArray(39, '\0'));
    auto put = [&](int at, int v) {
        f[at] = char(v & 0xFF);
        f[at + 1] = char((v >> 8) & 0xFF);
    };
    put(7, 2500);
    put(9, 5500);
    // Each field gets its own number, 6021 at offset 21 for instance, so a value read from a wrong
    // place shows.
    for (int at : {21, 23, 25, 29, 31, 33, 35, 44})
        put(at, 6000 + at);
    f[43] = char(battery);
    // Applied last, so a test's values replace the defaults. Each writes two bytes: 44 is the
    // highest offset that leaves the closing byte at 46 alone, and 43 would also change byte 44.
    for (const auto& [at, v] : set16)
        put(at, v);
    return f;
}

inline QByteArray ClockReply(int confirm = 0, int s = 5, int m = 4, int h = 3, int day = 2, int month = 1,
                             int year = 2010)
{
    QByteArray d = Bytes({confirm, s, m, h, day, month});
    rtm6x::PutLe16(d, uint16_t(year));
    return Reply(0x85, 0, d);
}

class RecordingPort : public rtm6x::TRtmPort {
public:
    bool Open = true;
    bool Takes = true;          // Write gives true
    int BufferSize = 1024;
    std::vector<QByteArray> Written;
    int Refused = 0, Replies = 0, Busy = 0, MaxBusy = 0;

    bool IsOpen() const override { return Open; }
    bool Write(const uint8_t* b, int n) override
    {
        // Write looks at Takes and not at Open, so a test can close the port or have writes
        // refused independently.
        if (!Takes) {
            ++Refused;
            return false;
        }
        Written.emplace_back(reinterpret_cast<const char*>(b), n);
        return true;
    }
    int SendBufferSize() const override { return BufferSize; }
    void ReplyArrived() override { ++Replies; }
    // Busy is raised before the comparison, so MaxBusy holds the deepest nesting reached.
    void IncBusy() override { MaxBusy = std::max(MaxBusy, ++Busy); }
    void DecBusy() override { --Busy; }
    // The frames written, as hex, and forgotten.
    QStringList Take()
    {
        QStringList r;
        for (const QByteArray& f : Written)
            r << HexOf(f);
        // Take and Commands empty the same list, so frames seen by one are gone for the other.
        Written.clear();
        return r;
    }
    // The command bytes of the frames written, and forgotten.
    std::vector<int> Commands()
    {
        std::vector<int> r;
        // Byte 3 follows the start byte and the two length bytes, so frames must have at least
        // four bytes. The cast keeps codes from 80 up positive.
        for (const QByteArray& f : Written)
            r.push_back(uint8_t(f[3]));
        Written.clear();
        return r;
    }
};

class TestHost : public rtm6x::TRtmHost {
public:
    bool CalOpen = false, ServiceOpen = false, MemoTask = false;
    std::vector<QByteArray> Polls, Recordings, CalReplies, MemoryReplies, ServiceReplies, Shared;
    std::vector<int> MemoryRefusals, GaveUp;
    std::vector<rtm6x::TDateTime> Clocks, Ticks;
    int StatusChanges = 0, Anothers = 0, Unavailable = 0, InfoChanges = 0, Missing = 0;
    bool Confirmed = false, Animating = false;
    std::vector<std::pair<bool, QByteArray>> Idents;

    bool CalibrationDialogOpen() const override { return CalOpen; }
    bool ServiceWindowOpen() const override { return ServiceOpen; }
    bool MemoryTaskRunning() const override { return MemoTask; }
    void MeterStatusChanged() override { ++StatusChanges; }
    void ShowResults(const QByteArray& p) override { Polls.push_back(p); }
    void MeterInfoChanged() override { ++InfoChanges; }
    void MeterClock(rtm6x::TDateTime v, bool c) override
    {
        Clocks.push_back(v);
        // Stays true once one clock reply was confirmed: true then false leaves it true.
        Confirmed = Confirmed || c;
    }
    void TickMeterClock(rtm6x::TDateTime v) override { Ticks.push_back(v); }
    void RecordingSetup(const QByteArray& r) override { Recordings.push_back(r); }
    void RecordingUnavailable() override { ++Unavailable; }
    void CalibrationReply(const QByteArray& r) override { CalReplies.push_back(r); }
    void MemoryReply(const QByteArray& r) override { MemoryReplies.push_back(r); }
    void MemoryRefusal(uint8_t c) override { MemoryRefusals.push_back(c); }
    void ServiceReply(const QByteArray& r) override { ServiceReplies.push_back(r); }
    void ServiceRequestMissing() override { ++Missing; }
    void BatteryAnimation(bool on) override { Animating = on; }
    void AnotherMeter() override { ++Anothers; }
    void Identified(bool changed, const QByteArray& info) override { Idents.emplace_back(changed, info); }
    void RequestGaveUp(int slot) override { GaveUp.push_back(slot); }
    void ShareFrameRead(const QByteArray& f) override { Shared.push_back(f); }
};

} // namespace rtm6xtest
