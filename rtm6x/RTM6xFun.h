#pragma once
// RTM6x's routines: the frame builder and the letters, names and texts that the
// RTM-6x's codes and raw values are shown as (weightings, recording intervals,
// parameter and channel names, levels, durations). Texts that differ by language take
// the program's language index (0 Polish, 1 English). None keeps state.
#include <QByteArray>
#include <QChar>
#include <QString>

class QFont;

#include <array>
#include <cstdint>

namespace rtm6x {

struct THistoryHeader;
struct TMemoryEntry;
struct TCellItem;
struct THistoryItem;
struct TMeterIdent;

// ---- frames --------------------------------------------------------------------
// 0x68, total length (uint16 LE), command, device code, the optional byte only when it
// is not 0, the data, 0x16. A frame holds at most 65535 bytes: longer data give an
// empty frame (the length would wrap).
QByteArray MakeFrame(uint8_t command, const uint8_t* data, int length, uint8_t optional = 0,
                     uint8_t device = 7);
QByteArray MakeFrame(uint8_t command, const QByteArray& data = {});

// ---- weightings ----------------------------------------------------------------
// 0 "A", 1 "C"; 0 "F", 1 "S"; "?" for any other code.
QChar FreqWeightingLetter(int code);
QChar TimeWeightingLetter(int code);

// ---- recording intervals (codes 0..6) ------------------------------------------
// 100, 1000, 5000, 10000, 15000, 30000, 60000 ms; 1000 for any other code.
uint32_t IntervalMs(int code);
// "100ms", "1s" .. "60s"; the en dash for any other code.
QString IntervalText(int code);

// ---- parameters and channels ---------------------------------------------------
// Parameter codes of a recorded channel: 0 none, 1 mx, 2 mn, 3 CPk, 4 eq.
// "Lmx", or with bars "L|mx|"; empty for a code that is no parameter.
QString ParamName(int code, bool bars);
// The names with bars joined by ", ", up to the first code that is no parameter; the
// en dash when the first is none.
QString ParamList(const std::array<int, 4>& codes);
// The name of channel 0..3 of a history: "L", then (between bars when asked) the
// frequency weighting unless CPk, the time weighting for mx and mn, and the suffix;
// empty for an index above 3 or a channel without a parameter.
QString ChannelName(int channel, const THistoryHeader& header, bool bars);

// ---- levels (hundredths of a dB) -----------------------------------------------
// -32767 .. 32766 are levels; -32768 no value, 32767 an overload.
bool IsLevelValid(int value);
// A level / 100 with |decimals| (at most 2) decimals and the locale's separator. An
// invalid value: "---" and, with decimals, the separator and "-" up to decimals + 4
// characters; empty for negative decimals.
QString LevelText(int decimals, int value);
// value / 100 with the decimals, without a range test (-1..-3 count as 1).
QString HundredthsText(int decimals, int value);

// ---- firmware versions ---------------------------------------------------------
// Compares two version texts part by part ("." between parts, left to right; the
// shorter part of a pair padded with trailing "0"s, compared as bytes): the first
// unequal pair decides; when either text has no part after the current pair, that
// pair's comparison is the result. -1, 0 or 1.
int CompareVersion(const QString& a, const QString& b);

// ---- durations -----------------------------------------------------------------
// The remaining time of a download: "1h 2min" (hours modulo 24), "2min 5s" or "45s";
// the seconds word is "s" in Polish and "sec" in English.
QString DurationText(uint32_t ms, int language);
// The time a history download still needs, rounded to the half second: the estimate
// of the whole (elapsed / received x to fetch) less the time gone since `start`, at
// least 0 and at most UINT32_MAX ms, whatever counts the meter's header gave.
uint32_t DownloadRemainingMs(uint32_t start, uint32_t now, uint32_t received, uint32_t toFetch);

// ---- memory text files and previews -------------------------------------------
// The word that opens every measurement file and the history files' first line:
// "Komórka nr " / "Cell no " (with its blank).
QString CellWord(int language);
// "dd-mm-yyyy hh:nn:ss" of the fields as they stand.
QString FieldDateTimeText(int day, int month, int year, int hour, int minute, int second);
// The measurement file's header line (16 columns, TAB-separated, no CR LF).
QString MeasFileHeader(int language, int freq, int time);
// One measurement's line; the meter is the one connected now.
QString MeasFileLine(int language, const TMemoryEntry& entry, const TMeterIdent& meter);
// A history file's header block: the label lines, an empty line and the column line,
// joined by CR LF (none at the end).
QString HistFileHeader(int language, const THistoryHeader& header, const TMeterIdent& meter);
// The sample lines of record i, joined by CR LF (none at the end); empty for a record
// at or beyond the header's count or not wholly held by the record bytes.
QString HistFileRow(int language, const THistoryHeader& header, const QByteArray& records, uint32_t i);
// The preview boxes' texts (lines joined by CR LF); the labels are padded to line up in
// the font (the main window's).
QString MeasPreviewText(int language, const TCellItem& item, const QFont& font);
QString HistPreviewText(int language, const THistoryItem& item, const QFont& font);
// Proposed file names, without ".txt": "P 2009 05 01 ..." / "M ...", "Pomiary_LAF" /
// "Measures_LAF", "H 2009 05 01 ...".
QString MeasFileName(int language, const TMemoryEntry& entry);
QString GroupFileName(int language, int freq, int time);
QString HistFileName(const THistoryHeader& header);
// The save dialogs' filter, "Description|pattern|...".
QString TextFileFilter(int language);

} // namespace rtm6x
