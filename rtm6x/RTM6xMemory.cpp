/*
 * Builds the data part of the memory requests and turns reply frames into records. A Read function
 * first has IsReply check the reply code and a minimum length, then takes the fixed fields, and
 * checks the variable part against the frame before copying it. The FromBytes functions work on
 * raw pointers without a length, so their callers do that check. Le16 and Le32 check bounds
 * themselves and are used on whole frames.
 */
#include "RTM6xMemory.h"

#include "RTM6xDef.h"

#include <algorithm>
#include <cstring>

namespace rtm6x {

namespace {
uint16_t U16(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
int16_t S16(const uint8_t* b) { return int16_t(U16(b)); }
uint32_t U32(const uint8_t* b) { return U16(b) | (uint32_t(U16(b + 2)) << 16); }
const uint8_t* Bytes(const QByteArray& f) { return reinterpret_cast<const uint8_t*>(f.constData()); }
// A reply frame of at least `n` bytes with its code in byte 3.
bool IsReply(const QByteArray& f, uint8_t code, int n) { return f.size() >= n && uint8_t(f[3]) == code; }
} // namespace

// Both bytes must lie inside the block, otherwise the result is 0, which a caller cannot tell from
// a stored 0.
uint16_t Le16(const QByteArray& b, int at)
{
    return at >= 0 && at + 1 < b.size() ? uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)) : 0;
}
// The halves are checked separately: with just two bytes left at the position, the low word is
// read and the high word becomes 0.
uint32_t Le32(const QByteArray& b, int at) { return Le16(b, at) | (uint32_t(Le16(b, at + 2)) << 16); }
void PutLe16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void PutLe32(QByteArray& b, uint32_t v)
{
    PutLe16(b, uint16_t(v & 0xFFFF));
    PutLe16(b, uint16_t(v >> 16));
}

TMemoryCell TMemoryCell::FromBytes(const uint8_t* b)
{
    TMemoryCell c;
    std::memcpy(c.Raw.data(), b, kSize);
    c.FreqWeighting = b[4];
    c.TimeWeighting = b[5];
    c.CalLevel = S16(b + 10);
    c.CalFactor = S16(b + 12);
    c.L = S16(b + 14);
    c.Lmx = S16(b + 16);
    c.Lmn = S16(b + 18);
    c.LCPk = S16(b + 22);
    c.LCMPk = S16(b + 24);
    c.Leq = S16(b + 26);
    c.LE = S16(b + 28);
    c.Over1s = b[30];
    c.OverMeas = b[31];
    c.Duration = U32(b + 32);
    c.Second = b[36];
    c.Minute = b[37];
    c.Hour = b[38];
    c.Day = b[39];
    c.Month = b[40];
    c.Year = U16(b + 41);
    c.Leq1s = S16(b + 43);
    return c;
}

THistoryHeader THistoryHeader::FromBytes(const uint8_t* b)
{
    THistoryHeader h;
    std::memcpy(h.Raw.data(), b, kSize);
    h.Number = b[0];
    h.FreqWeighting = b[1];
    h.TimeWeighting = b[2];
    h.CalLevel = S16(b + 7);
    h.CalFactor = S16(b + 9);
    h.Interval = b[11];
    for (int i = 0; i < 4; ++i)
        h.Params[size_t(i)] = b[12 + i];
    h.RecordSize = U16(b + 16);
    h.Second = b[18];
    h.Minute = b[19];
    h.Hour = b[20];
    h.Day = b[21];
    h.Month = b[22];
    h.Year = U16(b + 23);
    h.Records = U32(b + 25);
    return h;
}

int THistoryHeader::Channels() const
{
    int n = 0;
    while (n < 4 && Params[size_t(n)] != 0)
        ++n;
    return n;
}

uint32_t THistoryBlock::RecordsPresent() const
{
    if (Header.RecordSize == 0)
        return 0;
    return std::min<uint32_t>(Header.Records, uint32_t(Records.size()) / Header.RecordSize);
}

QByteArray DeleteRequest(uint8_t type, uint16_t a, uint16_t b)
{
    // For these types the caller's words are replaced by the guard pair, so the default arguments
    // suffice.
    if (type >= delAllMeasurements && type <= delAllHistories) {
        const auto g = DeleteGuard(type);
        a = g.first;
        b = g.second;
    }
    QByteArray d(1, char(type));
    PutLe16(d, a);
    PutLe16(d, b);
    return d;
}

QByteArray MemoryRequest(uint8_t type, uint16_t first, uint16_t count)
{
    QByteArray d(1, char(type));
    PutLe16(d, first);
    PutLe16(d, count);
    return d;
}

QByteArray HistoryHeaderRequest(uint8_t history) { return QByteArray(1, char(history)); }

QByteArray HistoryRecordsRequest(uint8_t history, uint32_t first, uint16_t count)
{
    QByteArray d(1, char(history));
    PutLe32(d, first);
    PutLe16(d, count);
    return d;
}

std::optional<TDeleteReply> ReadDeleteReply(const QByteArray& f)
{
    if (!IsReply(f, ReplyCodeOf(cmdDelete), 13))
        return std::nullopt;
    return TDeleteReply{uint8_t(f[7]), Le16(f, 8), Le16(f, 10)};
}

std::optional<TCellsReply> ReadCellsReply(const QByteArray& f)
{
    if (!IsReply(f, ReplyCodeOf(cmdMemory), 13))
        return std::nullopt;
    TCellsReply r;
    r.Type = uint8_t(f[7]);
    r.First = Le16(f, 8);
    r.Count = Le16(f, 10);
    // Cells must end before this index, so that the closing byte is not read as a flag or as cell
    // data.
    const int end = int(f.size()) - 1;   // the closing 0x16
    int at = 12;
    const uint8_t* b = Bytes(f);
    for (int i = 0; i < r.Count; ++i) {
        // First 5, Count 3 and flags 1, 0, 1 walk from 12 to 13, to 14 and past 45 bytes to 59,
        // then to 60. Cell 6 is stored, two count as empty, and the frame needs 61 bytes.
        if (at >= end)
            return std::nullopt;
        const uint8_t flag = b[at++];
        if (flag != 0) {
            ++r.EmptyCells;
            continue;
        }
        if (at + TMemoryCell::kSize > end)
            return std::nullopt;
        r.Entries.push_back({uint16_t(r.First + i), TMemoryCell::FromBytes(b + at)});
        at += TMemoryCell::kSize;
    }
    return r;
}

std::optional<THeaderReply> ReadHeaderReply(const QByteArray& f)
{
    if (!IsReply(f, ReplyCodeOf(cmdHistoryHeader), 9))
        return std::nullopt;
    THeaderReply r;
    r.Exists = f[7] == 0;
    if (!r.Exists)
        return r;
    // An existing history needs 8 + 29 + 1 = 38 bytes, while the refusal above passes with 9 and
    // leaves the header at its defaults.
    if (f.size() < 8 + THistoryHeader::kSize + 1)
        return std::nullopt;
    r.Header = THistoryHeader::FromBytes(Bytes(f) + 8);
    return r;
}

std::optional<TRecordsReply> ReadRecordsReply(const QByteArray& f, int recordSize)
{
    if (!IsReply(f, ReplyCodeOf(cmdHistoryData), 15))
        return std::nullopt;
    TRecordsReply r;
    r.History = uint8_t(f[7]);
    r.First = Le32(f, 8);
    r.Count = Le16(f, 12);
    // Fourteen bytes stand before the records and one closes the frame.
    const int held = int(f.size()) - 15;
    if (recordSize > 0) {
        // The product is formed in 64 bits, since a count up to 65535 times a large record size
        // could overflow an int.
        const int64_t want = int64_t(r.Count) * recordSize;
        if (want > held)
            return std::nullopt;
        r.Records = f.mid(14, int(want));
    } else {
        r.Records = f.mid(14, held);
    }
    return r;
}

} // namespace rtm6x
