#pragma once
// Date-time values of the data model: a double counting days since 30 Dec 1899,
// the time of day as the fraction (as the start times, end times and exposure times
// of data units are kept and stored). A value below 1 holds a time of day only.
#include <QChar>
#include <QDateTime>
#include <QString>

namespace ziruvav {

using TDateTime = double;

constexpr double MsPerDay = 86400000.0;

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int ms = 0);
// false (and *out untouched) when the date or the time is not valid.
bool TryEncodeDate(int year, int month, int day, TDateTime* out);
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime* out);
// Splits a value into its parts (rounded to the millisecond).
void DecodeDateTime(TDateTime t, int* year, int* month, int* day, int* hour, int* minute,
                    int* second, int* ms);
// As a QDateTime (local, no time zone shift); a time-only value falls on 30 Dec 1899.
QDateTime ToQDateTime(TDateTime t);
TDateTime FromQDateTime(const QDateTime& dt);

// The locale's date and time separators as the data unit writes them (from the
// locale's short formats; "." / ":" when it shows none).
QChar DataDateSeparator();
QChar DataTimeSeparator();

} // namespace ziruvav
