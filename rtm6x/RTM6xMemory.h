#pragma once
// The RTM-6x's memory: the four memory commands (delete, memory cells, history
// header, history records) with their request data and replies, and the records kept
// of the replies: a memory cell, a downloaded cell entry, a history header and the
// history records. Every reply is read within its frame; a reply too short for what
// it announces is refused (nullopt).
//
// Offsets of replies count from the frame's first byte (0x68); the data start at
// byte 8; numbers are little-endian; levels signed 16-bit hundredths of a dB.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rtm6x {

// A stored measurement (45 bytes).
struct TMemoryCell {
    static constexpr int kSize = 45;
    std::array<uint8_t, kSize> Raw{};
    uint8_t FreqWeighting = 0;   // 4: 0 A, 1 C
    uint8_t TimeWeighting = 0;   // 5: 0 F, 1 S
    int16_t CalLevel = 0;        // 10: reference level of the calibration
    int16_t CalFactor = 0;       // 12
    int16_t L = 0;               // 14: level with both weightings
    int16_t Lmx = 0;             // 16
    int16_t Lmn = 0;             // 18
    int16_t LCPk = 0;            // 22
    int16_t LCMPk = 0;           // 24
    int16_t Leq = 0;             // 26
    int16_t LE = 0;              // 28
    uint8_t Over1s = 0;          // 30: overload within the last second
    uint8_t OverMeas = 0;        // 31: overload during the measurement
    uint32_t Duration = 0;       // 32: seconds
    uint8_t Second = 0, Minute = 0, Hour = 0, Day = 0, Month = 0; // 36..40: start
    uint16_t Year = 0;           // 41
    int16_t Leq1s = 0;           // 43: Leq over the last second

    static TMemoryCell FromBytes(const uint8_t* b);   // kSize bytes
};

// A downloaded cell: its number (from 1) and its measurement.
struct TMemoryEntry {
    uint16_t Cell = 0;
    TMemoryCell Measurement;
};

// The header of a history (29 bytes, from frame byte 8 of reply 0x8A).
struct THistoryHeader {
    static constexpr int kSize = 29;
    std::array<uint8_t, kSize> Raw{};
    uint8_t Number = 0;          // 0: from 1
    uint8_t FreqWeighting = 0;   // 1
    uint8_t TimeWeighting = 0;   // 2
    int16_t CalLevel = 0;        // 7
    int16_t CalFactor = 0;       // 9
    uint8_t Interval = 0;        // 11: recording interval code 0..6
    std::array<uint8_t, 4> Params{}; // 12: parameter code of each channel, 0 ends the list
    uint16_t RecordSize = 0;     // 16: bytes
    uint8_t Second = 0, Minute = 0, Hour = 0, Day = 0, Month = 0; // 18..22: start
    uint16_t Year = 0;           // 23
    uint32_t Records = 0;        // 25

    static THistoryHeader FromBytes(const uint8_t* b);  // kSize bytes
    // The recorded channels: parameter codes other than 0, up to the first 0.
    int Channels() const;
    // Samples of a record: ten 100 ms apart for interval code 0, else one.
    int SamplesPerRecord() const { return Interval == 0 ? 10 : 1; }
    // What a record must hold: samples × (overload byte + a level per channel).
    int ExpectedRecordSize() const { return SamplesPerRecord() * (1 + 2 * Channels()); }
};

// The meter a downloaded item came from (as identified when it was listed), or the
// meter connected now (the file lines name that one).
struct TMeterIdent {
    QString Model;
    uint16_t Serial = 0, Year = 0;
};

// The objects of the memory window's list items: what was read and whose it was.
struct TCellItem {
    TMemoryEntry Entry;
    TMeterIdent Meter;
};
struct THistoryItem {
    THistoryHeader Header;
    TMeterIdent Meter;
};

// A downloaded history: its header and the record bytes received so far.
struct THistoryBlock {
    THistoryHeader Header;
    QByteArray Records;
    // Whole records held (never more than the header counts).
    uint32_t RecordsPresent() const;
};

// ---- request data (the data bytes behind the command) ---------------------------
// Command 7: type, word A, word B. Types 2..4 carry their guard pair (DeleteGuard).
QByteArray DeleteRequest(uint8_t type, uint16_t a = 0, uint16_t b = 0);
// Command 8: type (0 read cells, 1 store the current measurement), first cell, count.
QByteArray MemoryRequest(uint8_t type, uint16_t first, uint16_t count);
// Command 10: the history number.
QByteArray HistoryHeaderRequest(uint8_t history);
// Command 11: history, first record, number of records.
QByteArray HistoryRecordsRequest(uint8_t history, uint32_t first, uint16_t count);

// ---- replies ----------------------------------------------------------------------
// 0x87: the type and the two words (for type 3 the erased history's number in both).
struct TDeleteReply {
    uint8_t Type = 0;
    uint16_t A = 0, B = 0;
};
std::optional<TDeleteReply> ReadDeleteReply(const QByteArray& frame);

// 0x88: type, first cell, number of cells, and the cells that hold a measurement.
// Each cell is a flag byte (0: 45 bytes follow; else empty). A reply whose cells do not
// fit the frame is refused.
struct TCellsReply {
    uint8_t Type = 0;
    uint16_t First = 0, Count = 0;
    std::vector<TMemoryEntry> Entries;
    int EmptyCells = 0;
};
std::optional<TCellsReply> ReadCellsReply(const QByteArray& frame);

// 0x8A: whether the history exists (byte 7 = 0) and its header.
struct THeaderReply {
    bool Exists = false;
    THistoryHeader Header;
};
std::optional<THeaderReply> ReadHeaderReply(const QByteArray& frame);

// 0x8B: history (byte 7), first record, number of records and their bytes. The bytes
// are count × recordSize when a record size is given (> 0); otherwise what the frame
// holds.
struct TRecordsReply {
    uint8_t History = 0;
    uint32_t First = 0;
    uint16_t Count = 0;
    QByteArray Records;
};
std::optional<TRecordsReply> ReadRecordsReply(const QByteArray& frame, int recordSize = 0);

// Little-endian fields of a byte block (0 past its end).
uint16_t Le16(const QByteArray& b, int at);
uint32_t Le32(const QByteArray& b, int at);
void PutLe16(QByteArray& b, uint16_t v);
void PutLe32(QByteArray& b, uint32_t v);

} // namespace rtm6x
