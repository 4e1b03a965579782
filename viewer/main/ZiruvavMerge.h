#pragma once
// Merging histories of INPUT DATA into one: the order keys of the merge order dialog and
// the joined history with everything gathered from its sources. No widgets here; the
// main window asks the user (TFormSortCombine) and files the result.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "ZiruvavDataTypes.h"

namespace ziruvav {

class TData;

// The sort keys of the units in the order given: the default name read as a sortable
// date, "0" for a merged unit (or a name ending in "++") and "1" for another, blanks up
// to the longest of these, then the position as four upper-case hexadecimal digits.
QStringList MergeSortKeys(const std::vector<const TData*>& units);
// The positions of the keys in their sorted order (case-insensitive text in the user's
// locale).
std::vector<int> SortedKeyOrder(const QStringList& keys);

// The record count of the joined history: the sum of the counts, or none when it does
// not fit a signed 32-bit count (or a count is negative).
std::optional<int32_t> MergedRecordCount(const std::vector<int64_t>& counts);

// Flag bytes of the sources combined: 255 when every source has the flag, else the
// number of sources that have it (at most 254); 1 when that is not 0 and some source had
// it only in part.
uint8_t MergedFlag(const std::vector<uint8_t>& flags);
// Heater bytes of the sources combined: 0 none on, 1 all on, else the number of sources
// with it on (255 for one and above 255), and 255 when a source had it only in part.
uint8_t MergedHeater(const std::vector<uint8_t>& heaters);
// The meter texts' ", "-separated parts, each trimmed, once each (letter case ignored),
// in order of first appearance, joined by ", " (empty parts are left out).
QString MergedMeterText(const QStringList& meterTexts);

// What a merge makes of its sources (in merge order).
struct TMergedHistory {
    QByteArray Block;             // header of the first source, then every source's records
    QString MeterText;
    QString Description;
    QString SourceFiles;
    uint8_t MeterTypeCode = 0;
    QString MeterTypeText;
    int16_t RangeLow = -32768;    // dB
    int16_t RangeHigh = -32768;
    TLevelLimits Limits{};
    TPictureIndexes Pictures;
    uint8_t CreatedManually = 0, Imported = 0, DosemeterMode = 0, EditedByUser = 0;
    QString FormatVersion;
    QString DataComment;          // the summary, then the merged data comments
    QString Note;                 // the merged notes (empty unless comments are merged)
    std::vector<int64_t> OffsetsMs; // each source's start in the merged history
};

// Joins the histories (all of the same setup, the first giving the header, start time and
// interval). Each source gives exactly record count x record size bytes of records. False
// when the summed count does not fit a signed 32-bit count or the block cannot be made.
// lang: the summary's language.
bool MergeHistories(const std::vector<const TData*>& units, bool mergeComments, int lang,
                    TMergedHistory& out);

} // namespace ziruvav
