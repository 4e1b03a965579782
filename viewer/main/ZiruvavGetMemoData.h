#pragma once
// What the download window computes without a window: the RTM-6x memory cells and
// histories turned into the raw meter blocks the data units keep, the cells of a
// stored-measurements reply, the texts of the list entries, and the cell-range editor's
// cleaning and reading of "3,7,10-15,20".
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ZiruvavDataTypes.h"

namespace ziruvav {

// ---- RTM-6x records ------------------------------------------------------------------

// Sizes of the RTM-6x records: a stored cell (status byte and the cell) and a history
// header.
constexpr int RtmCellSize = 46;
constexpr int RtmHistoryHeaderSize = 28;
// The firmware from which a cell holds the 1-second Leq.
constexpr const char* RtmLeq1sVersion = "1.9.0021";

// Hundredths of a dB to tenths, halves away from zero; the unset value and the
// overload value pass unchanged.
int16_t RtmLevelToTenths(int16_t v);

// A converted cell: the 78-byte measurement block of type 0 (or the single byte 255 of an
// empty cell), the calibration values (hundredths) and the eight range limit values.
struct TRtmMeasurement {
    QByteArray Block;
    int16_t Nominal = 0;
    int16_t Factor = 0;
    TLevelLimits Limits{};
};
// `cell` holds `available` bytes (a cell needs RtmCellSize); `version` is the meter's
// firmware text from its identification. None when the cell is cut short.
std::optional<TRtmMeasurement> ConvertMeasurement(const uint8_t* cell, qsizetype available, const QString& version);

// A converted history: the 30-byte header (headerOnly) or the whole block.
struct TRtmHistory {
    QByteArray Block;
    int16_t Nominal = 0;
    int16_t Factor = 0;
};
// `data`: the 28-byte RTM-6x header followed by the records as received. Each meter
// record is stepped over by the header's record size and holds one sample (interval
// codes 1..6) or, when its size holds them, the ten samples of one second (code 0); a
// sample is a status byte and one level per listed parameter code, each read at its own
// place, so an unknown code shifts no level. The block holds as many records as the
// received data give, at most the header's count (10 x N for code 0). None for an
// interval code above 6, a header cut short, no parameters or a record size of 0.
std::optional<TRtmHistory> ConvertHistory(const QByteArray& data, bool headerOnly);

// How many meter records the download asks for to get every sample of an RTM-6x history
// (the header's count N, for interval code 0 ten samples a second): the samples' bytes
// divided by the record size, rounded up. 0 when there is nothing to ask for: no records,
// a record size of 0 or no parameters.
int32_t RtmHistoryMeterRecords(const uint8_t* header);

// The measurement range of an RTM-61 or RTM-62 item by its device name and selector
// (the cell's frequency weighting byte, the history header's time weighting byte);
// both -32768 for any other meter or selector.
void RtmMeasurementRange(const QString& deviceName, uint8_t selector, int16_t* low, int16_t* high);

// The calibration comment of an RTM-6x unit (values in hundredths of a dB).
QString CalibrationComment(int16_t nominal, int16_t factor, int lang);

// ---- Cells of a stored-measurements reply --------------------------------------------

// Length of a stored ZEL-20 record by its type byte: 78, 90, 142, 34; 0 for another type.
int Zel20RecordLength(uint8_t type);

struct TReplyCell {
    int Number = 0;          // 0-based cell number
    bool Empty = false;
    qsizetype Offset = 0;    // of the record (its status byte) in the data
    int Length = 0;          // 1 for an empty cell
};
struct TReplyCells {
    std::vector<TReplyCell> Cells;
    // The reading stopped before the reply's last cell: a record reaching past the data,
    // or a ZEL-20 record of an unknown type.
    bool Stopped = false;
};
// The cells of one reply's data part: `count` cells from `firstCell`, each a status byte
// (non-zero: empty, one byte) or a stored record (ZEL-20 by its type, RTM-6x 46 bytes).
TReplyCells CutReplyCells(const uint8_t* data, qsizetype size, int firstCell, int count, bool rtm);

// ---- List entries --------------------------------------------------------------------

// "NN.  dd-mm-yyyy  hh:mm:ss" and the measurement list's type name; `record` is a raw
// measurement block of at least 9 bytes.
QString MeasurementListText(int cellNumber, const uint8_t* record, int lang);
// "NN.  dd-mm-yyyy  hh:mm:ss ÷ hh:mm:ss" (the end: start + count x interval, 0 meaning
// 100 ms, whole seconds within the day) and the history list's type name; `header` is a
// raw 30-byte history header.
QString HistoryListText(int historyNumber, const uint8_t* header, int lang);
// The number an entry begins with (the digits before the first "."), 0 when none.
int EntryNumber(const QString& entryText);

// ---- The cell-range editor -----------------------------------------------------------

// The edit's text cleaned: leading characters up to the first digit, with `final` also
// trailing ones after the last digit, every character but digits, "," and "-", and every
// separator that follows a separator are removed. *removed: how many characters went.
QString FilterCellText(const QString& text, bool final, int* removed = nullptr);

// The text read as item numbers 1..99: numbers out of range (or of 10 digits and more)
// corrected into it, "a-a" written "a", an item "a-b" with b < a dropped.
struct TCellRanges {
    QString Text;                      // the text after the corrections
    bool Corrected = false;
    std::array<bool, 99> Wanted{};     // index n - 1 for item n
};
TCellRanges ParseCellRanges(const QString& text);

} // namespace ziruvav
