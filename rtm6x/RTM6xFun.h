#pragma once
// RTM6x's routines: the frame builder and the letters, names and texts that the
// RTM-6x's codes and raw values are shown as (weightings, recording intervals,
// parameter and channel names, levels, durations). Texts that differ by language take
// the program's language index (0 Polish, 1 English). None keeps state.
#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>

namespace rtm6x {

struct THistoryHeader;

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

} // namespace rtm6x
