#pragma once
// The values behind the table's cells: reading levels from a unit's block, the texts
// of the cell editor and what they store, the number of values a table file gives a
// unit and the writing of those values into it. No widgets.
#include <QString>
#include <cstdint>
#include <vector>

namespace ziruvav {

class TData;

// The signed 16-bit level at a byte offset of the unit's raw block; the unset level
// for an offset whose two bytes do not lie inside the block.
int16_t BlockLevelAt(const TData& unit, qint64 offset);

// ---- The cell editor ----------------------------------------------------------------

// The yes and no words of the OVER flag editor (upper case): "TAK"/"NIE", "YES"/"NO".
QString FlagYesWord(int lang);
QString FlagNoWord(int lang);
// The text of an OVER flag as the editor shows it.
QString EditorFlagText(bool on, int lang);
// The text of a level as the editor shows it: tenths of a dB with one decimal and the
// decimal separator; empty for an unset or overloaded level.
QString EditorLevelText(int16_t level, const QString& separator);

// Typing in the OVER flag editor: the upper-cased text cut to the start of the yes or
// the no word (a character stays only where it continues the word its first letter
// chose), or the single digit "0" or "1". removed: how many characters went.
QString FilterFlagText(const QString& text, int lang, int* removed = nullptr);
// Typing in the level editor: "," and "." become the separator; characters other than
// "-", digits or the separator are removed from the front; every separator after the
// first goes; then everything but digits, the separator and a leading "-".
QString FilterLevelText(const QString& text, const QString& separator, int* removed = nullptr);

// What Enter stores from a flag text: 1 set the OVER bit, 0 clear it, -1 nothing.
int ParseFlagText(const QString& text, int lang);
// What Enter stores from a level text: false (nothing stored) for a text that is no
// number. An empty text keeps an overload and is unset otherwise; 327.67 dB or more
// is an overload, -327.68 dB or less unset; else tenths rounded halves to even.
bool ParseLevelText(const QString& text, const QString& separator, int16_t oldLevel, int16_t* level);

// The OVER bit of a single result's status byte (byte 21): bit 0 for block type 4,
// bit 1 for the others; of a history record's status byte: bit 0.
uint8_t OverBitOf(const TData& unit);

// ---- Table files --------------------------------------------------------------------

// The bytes of values a table file gives the unit: a single measurement by block type,
// a history (last - first + 1) x bands x parameters x 2 (one band for data without
// bands); 0 when the unit takes none (another kind, a type above 8, an empty range).
int TableValueBytes(TData& unit, int32_t first, int32_t last);

// Writes the values read into the unit in the fixed order (byteCount / 2 levels from
// the start of `values`), over records first .. last of a history, leaving out skipped
// records and switched-off bands when skip is on. Every write lies inside the block.
// Returns the number of values written; a unit that got any is marked edited.
int ApplyTableValues(TData& unit, const std::vector<int16_t>& values, int byteCount, int32_t first,
                     int32_t last, bool skip);

// ---- Linked units -------------------------------------------------------------------

// Whether a linked unit has the layout of the shown one, so that the same byte offsets
// mean the same values: same kind and block type, and for a history the same record
// size and record count. Each write still checks that it lies inside the block.
bool SameValueLayout(const TData& shown, const TData& linked);

} // namespace ziruvav
