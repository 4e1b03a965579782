#pragma once
// Field logic of the date and time editor and of the duration editors, free of widgets.
//
// A date-time is a double counting days since 30 December 1899; its whole part is the
// day, its fraction (taken without sign) the time of that day. The digit fields are
// indexed from the finest upwards: milliseconds 0, second 1, minute 2, hour 3, day 4,
// month 5, year 6.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qubdt {

enum Field { fMSec = 0, fSecond = 1, fMinute = 2, fHour = 3, fDay = 4, fMonth = 5, fYear = 6 };
constexpr int FieldCount = 7;

struct TDateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int Part(Field f) const;
    void SetPart(Field f, int v);
};

constexpr int64_t MSecsPerDay = 86400000;

bool IsLeapYear(int year);
// Days of a month by the calendar.
int DaysInMonth(int year, int month);
// Days of a month as the editor's field check counts them: February has 29 days in
// every year divisible by 4.
int FieldDaysInMonth(int year, int month);

// nullopt when a part is out of range (year 1..9999, a day the month does not have ...).
std::optional<double> EncodeDateTime(const TDateTimeParts& p);
TDateTimeParts DecodeDateTime(double v);
// The value as milliseconds on a straight time line (day x 86400000 + time of day) and back.
int64_t ToLinearMSec(double v);
double FromLinearMSec(int64_t t);

// The milliseconds rounded to 1..3 digits; 950 ms at one digit carry into the next second.
double RoundMSec(double v, int digits);
// Text of the milliseconds field: the leading digits of the fraction of a second.
QString MSecText(int msec, int digits);
// Text a field shows for the given parts.
QString FieldText(Field f, const TDateTimeParts& p, int msecDigits);
// Milliseconds typed into the field: the digits filled up with trailing zeros to three.
int MSecFromText(const QString& text);

// The value made of x's parts for the fields below setCount (all fields for setCount >= 7)
// and value's parts for the others. A day that the composed month does not have is lowered
// to the month's last day.
double ComposeSetFields(double value, double x, int setCount);

// Moves the value by step units of the field (calendar months and years keep the day when
// the target month has it, else take its last day); a result below 0 becomes 0; nullopt
// when the result leaves the years 1..9999.
std::optional<double> StepField(double value, Field f, int step);

// The texts of the seven fields, by field index.
using FieldTexts = std::array<QString, FieldCount>;

struct LeaveOutcome {
    bool accepted = false;   // false: the entry text goes back and the error beep sounds
    FieldTexts texts;        // the fields' texts after the checks (clamped, day lowered)
    double value = 0;        // the composed value when accepted
};
// Check of a field that is left with a text that differs from its entry text: the text is
// clamped to the field's range (the day to the length of value's month), leaving the month
// or the year lowers the day field to the month's length, and the value is composed from
// all seven texts (milliseconds 0 when hidden).
LeaveOutcome LeaveField(Field f, FieldTexts texts, const QString& entryText, double value,
                        bool msecVisible);

// Keeps only the digits 0 to 9; caret is moved back by the characters removed before it.
QString DigitsOnly(const QString& text, int* caret = nullptr);

// Durations (whole seconds; 25 hours are one day and one hour).
enum DurationField { dfHour = 0, dfMinute = 1, dfSecond = 2 };
int64_t DurationSeconds(double v);  // milliseconds dropped
double DurationValue(int64_t seconds);
// One spin step of a duration editor: step -1 or +1 in the field; maxSeconds is the upper
// limit or the longest duration. Stepping below zero or beyond the limit wraps around.
int64_t SpinDuration(int64_t value, DurationField f, int step, int64_t maxSeconds,
                     bool withSeconds);
// Value set into a duration editor: milliseconds dropped, limits (0: none) and the longest
// duration applied.
double ClampDuration(double x, double minValue, double maxValue, double longest);

} // namespace qubdt
