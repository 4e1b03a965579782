/*
 * Converts between date-time doubles, calendar parts and field texts, and applies the editing
 * rules of the date and duration fields. Arithmetic runs on a linear millisecond count:
 * ToLinearMSec and FromLinearMSec bridge to the double, and the civil-day helpers bridge from
 * whole days to year, month and day. Stepping and leaving a field decode the value, change parts,
 * lower the day where the month is shorter, and encode again, so EncodeDateTime has the last word
 * on validity. Durations use the same double, but count in whole seconds. The functions keep no
 * state between calls.
 */
#include "DateTimeFields.h"

#include <algorithm>
#include <cmath>

namespace qubdt {

namespace {

// Counts days from 1 January 1970 (day 0) in the Gregorian calendar, negative before it. 30
// December 1899 gives -25569.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day within the March-based year: March is month 0 and February month 11, so 1 February gives
    // (153 * 11 + 2) / 5 = 337.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, built on the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. Day 1460, the first leap day
    // of the era, becomes 1459 and stays in year 3 instead of opening year 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Day 0 of the date-time count: 30 December 1899.
const int64_t kDayZero = DaysFromCivil(1899, 12, 30);

// Division rounded down, also for negative values: -1 / 1000 gives -1, not 0. The remainder is
// then never negative for a positive divisor, which the times before day zero rely on.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Nine characters at most, so the number always fits an int. Empty or unreadable text gives
// nullopt, which callers must keep apart from 0.
std::optional<int> Number(const QString& s)
{
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString TwoDigits(int n) { return QString("%1").arg(n, 2, 10, QChar('0')); }

} // namespace

int TDateTimeParts::Part(Field f) const
{
    switch (f) {
    case fMSec: return msec;
    case fSecond: return second;
    case fMinute: return minute;
    case fHour: return hour;
    case fDay: return day;
    case fMonth: return month;
    case fYear: return year;
    }
    return 0;
}

void TDateTimeParts::SetPart(Field f, int v)
{
    switch (f) {
    case fMSec: msec = v; break;
    case fSecond: second = v; break;
    case fMinute: minute = v; break;
    case fHour: hour = v; break;
    case fDay: day = v; break;
    case fMonth: month = v; break;
    case fYear: year = v; break;
    }
}

bool IsLeapYear(int y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[month - 1];
}

int FieldDaysInMonth(int year, int month)
{
    if (month == 2)
        return year % 4 == 0 ? 29 : 28;
    return DaysInMonth(year, month);
}

int64_t ToLinearMSec(double v)
{
    const double day = std::trunc(v);
    const int64_t ms = std::llround(std::fabs(v - day) * double(MSecsPerDay));
    return int64_t(day) * MSecsPerDay + ms;
}

// Rounding the day down leaves a time of day from 0 up to one day; for negative days it is
// subtracted, to restore the unsigned fraction. -64800000 gives day -1 and 0.25, hence -1.25.
double FromLinearMSec(int64_t t)
{
    const int64_t day = FloorDiv(t, MSecsPerDay);
    const double frac = double(t - day * MSecsPerDay) / double(MSecsPerDay);
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

std::optional<double> EncodeDateTime(const TDateTimeParts& p)
{
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
        p.minute > 59 || p.second < 0 || p.second > 59 || p.msec < 0 || p.msec > 999)
        return std::nullopt;
    const int64_t day = DaysFromCivil(p.year, p.month, p.day) - kDayZero;
    const int64_t ms = ((int64_t(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.msec;
    return FromLinearMSec(day * MSecsPerDay + ms);
}

// Rounds to whole milliseconds before splitting, so a time a hair below midnight carries into the
// next day instead of showing a part out of range.
TDateTimeParts DecodeDateTime(double v)
{
    const int64_t t = ToLinearMSec(v);
    const int64_t day = FloorDiv(t, MSecsPerDay);
    int64_t ms = t - day * MSecsPerDay;
    TDateTimeParts p;
    CivilFromDays(day + kDayZero, p.year, p.month, p.day);
    p.msec = int(ms % 1000);
    ms /= 1000;
    p.second = int(ms % 60);
    ms /= 60;
    p.minute = int(ms % 60);
    p.hour = int(ms / 60);
    return p;
}

double RoundMSec(double v, int digits)
{
    digits = std::clamp(digits, 1, 3);
    int64_t t = ToLinearMSec(v);
    const int m = int(t - FloorDiv(t, 1000) * 1000);
    int r = m;
    if (digits == 1)
        r = (m + 50) / 100 * 100;
    else if (digits == 2)
        r = (m + 5) / 10 * 10;
    // Adding the difference to the whole count lets a round-up carry: 950 ms at one digit becomes
    // 1000, adding 50 and reaching the next second, while 949 becomes 900.
    t += r - m;
    return FromLinearMSec(t);
}

QString MSecText(int msec, int digits)
{
    digits = std::clamp(digits, 1, 3);
    int n = msec;
    if (digits == 1)
        n = (msec + 50) / 100;
    else if (digits == 2)
        n = (msec + 5) / 10;
    return QString("%1").arg(n, digits, 10, QChar('0'));
}

// Digits are read as a decimal fraction: "5" is 500 ms, "05" is 50 ms, and empty text is 0.
// Characters after the third are ignored.
int MSecFromText(const QString& text)
{
    const QString t = text.left(3).leftJustified(3, QChar('0'));
    return Number(t).value_or(0);
}

QString FieldText(Field f, const TDateTimeParts& p, int msecDigits)
{
    switch (f) {
    case fMSec: return MSecText(p.msec, msecDigits);
    case fYear: return QString("%1").arg(p.year, 4, 10, QChar('0'));
    default: return TwoDigits(p.Part(f));
    }
}

// Fields are ordered from the finest up, so a setCount of 4 takes the time of day from x and keeps
// the date of value. If the result cannot be encoded, value comes back unchanged.
double ComposeSetFields(double value, double x, int setCount)
{
    TDateTimeParts pv = DecodeDateTime(value);
    const TDateTimeParts px = DecodeDateTime(x);
    for (int f = 0; f < FieldCount; ++f)
        if (setCount > f)
            pv.SetPart(Field(f), px.Part(Field(f)));
    // A coarser field kept from the old value may not have the new day (31 March kept,
    // February taken): the day stops at the month's end.
    pv.day = std::min(pv.day, DaysInMonth(pv.year, pv.month));
    return EncodeDateTime(pv).value_or(value);
}

std::optional<double> StepField(double value, Field f, int step)
{
    // Units in milliseconds for the fields up to the day, indexed by Field. Months and years have
    // no fixed length and must not index this table.
    static const int64_t kUnit[] = {1, 1000, 60000, 3600000, MSecsPerDay};
    double r;
    if (f <= fDay) {
        r = FromLinearMSec(ToLinearMSec(value) + kUnit[f] * int64_t(step));
    } else {
        TDateTimeParts p = DecodeDateTime(value);
        // Months counted from year 0 with January as 0, so the carry into the year falls out of
        // the division. 31 January 2023 plus one month gives year 2023, month 2, and the day drops
        // to 28.
        const int64_t months = int64_t(p.year) * 12 + (p.month - 1) +
                               int64_t(step) * (f == fYear ? 12 : 1);
        const int64_t y = FloorDiv(months, 12);
        if (y < 1 || y > 9999)
            return std::nullopt;
        p.year = int(y);
        p.month = int(months - y * 12) + 1;
        p.day = std::min(p.day, DaysInMonth(p.year, p.month));
        const auto e = EncodeDateTime(p);
        if (!e)
            return std::nullopt;
        r = *e;
    }
    return r < 0 ? 0.0 : r;
}

LeaveOutcome LeaveField(Field f, FieldTexts texts, const QString& entryText, double value,
                        bool msecVisible)
{
    LeaveOutcome o;
    o.texts = texts;
    const TDateTimeParts pv = DecodeDateTime(value);
    // Starts again from the untouched argument, so a day text already lowered below is undone too,
    // and only the left field gets its entry text back.
    const auto reject = [&] {
        o.accepted = false;
        o.texts = texts;
        o.texts[f] = entryText;
        return o;
    };

    // Leaving the month or the year lowers the day to the length of the new month.
    if (f == fMonth || f == fYear) {
        // Uses the month and year as typed, clamped as the field itself will be, because the
        // stored value still holds the old ones. Day 31 with month 4 typed becomes "30". If either
        // text is unreadable, the day is left alone here.
        const auto m = Number(o.texts[fMonth]);
        const auto y = Number(o.texts[fYear]);
        const auto d = Number(o.texts[fDay]);
        if (m && y) {
            const int mm = std::clamp(*m, 1, 12);
            const int yy = f == fYear ? std::clamp(*y, 1900, 9999) : *y;
            const int len = FieldDaysInMonth(yy, mm);
            if (d && *d > len)
                o.texts[fDay] = TwoDigits(len);
        }
    }

    // A reference into the outcome: the clamped text written below is also what the composing loop
    // reads.
    QString& t = o.texts[f];
    if (t.isEmpty())
        t = entryText;
    const auto n = Number(t);
    if (!n)
        return reject();
    switch (f) {
    case fMSec: t = QString("%1").arg(MSecFromText(t), 3, 10, QChar('0')); break;
    case fSecond:
    case fMinute: t = TwoDigits(std::clamp(*n, 0, 59)); break;
    case fHour: t = TwoDigits(std::clamp(*n, 0, 23)); break;
    // The day is limited by the month of the stored value, not by the month and year texts.
    case fDay: t = TwoDigits(std::clamp(*n, 1, FieldDaysInMonth(pv.year, pv.month))); break;
    case fMonth: t = TwoDigits(std::clamp(*n, 1, 12)); break;
    case fYear: t = TwoDigits(std::clamp(*n, 1900, 9999)); break;
    }

    TDateTimeParts p;
    // Milliseconds are left out because their text is a fraction, not a plain number. One
    // unreadable text in the other fields rejects the whole change.
    for (int i = fSecond; i < FieldCount; ++i) {
        const auto v = Number(o.texts[i]);
        if (!v)
            return reject();
        p.SetPart(Field(i), *v);
    }
    p.msec = msecVisible ? MSecFromText(o.texts[fMSec]) : 0;
    // This check goes by the calendar, while FieldDaysInMonth allows 29 February in 1900, so that
    // date passes the clamp and is rejected here.
    const auto e = EncodeDateTime(p);
    if (!e)
        return reject();
    o.accepted = true;
    o.value = *e;
    return o;
}

QString DigitsOnly(const QString& text, int* caret)
{
    QString r;
    int c = caret ? *caret : 0;
    // The starting caret is kept apart because c moves during the loop, while i counts positions
    // in the original text. "a1b2" with the caret at 2 gives "12" and caret 1.
    const int c0 = c;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch >= QChar('0') && ch <= QChar('9'))
            r.append(ch);
        else if (i < c0)
            --c;
    }
    if (caret)
        *caret = std::max(0, c);
    return r;
}

int64_t DurationSeconds(double v) { return FloorDiv(ToLinearMSec(v), 1000); }

double DurationValue(int64_t seconds) { return FromLinearMSec(seconds * 1000); }

// Only the sign of step matters: negative goes down one unit, anything else up one. The value is
// taken as not negative.
int64_t SpinDuration(int64_t v, DurationField f, int step, int64_t maxSeconds, bool withSeconds)
{
    const int64_t H = v / 3600, m = v / 60 % 60, s = v % 60;
    const auto hoursOf = [](int64_t x) { return std::max<int64_t>(0, x) / 3600; };
    const int64_t M = maxSeconds;
    if (step < 0) {
        switch (f) {
        case dfHour:
            if (H == 0) {
                // When minutes or seconds are kept, the wrap takes the hour of a moment just under
                // the limit. With a limit of 36000, 0:30:00 goes to 9:30:00, but 0:00:00 goes to
                // 10:00:00.
                const bool below = withSeconds ? (m != 0 || s != 0) : m != 0;
                return hoursOf(below ? M - (withSeconds ? 1 : 60) : M) * 3600 + m * 60 + s;
            }
            return v - 3600;
        case dfMinute:
            if (H == 0 && m == 0) {
                const bool below = withSeconds && s != 0;
                return hoursOf(below ? M - 60 : M) * 3600 + 59 * 60 + s;
            }
            return v - 60;
        case dfSecond:
            if (v == 0)
                return hoursOf(M) * 3600 + 59 * 60 + 59;
            return v - 1;
        }
    } else {
        switch (f) {
        // Passing the limit drops only the hours: with a limit of 36000, 9:30:00 goes to 0:30:00.
        // The minute field likewise keeps the seconds if they are shown.
        case dfHour: return v + 3600 > M ? m * 60 + s : v + 3600;
        case dfMinute: return v + 60 > M ? (withSeconds ? s : 0) : v + 60;
        case dfSecond: return v + 1 > M ? 0 : v + 1;
        }
    }
    return v;
}

// The order sets the priority: the maximum overrides the minimum, and longest overrides both.
// Unlike the two limits, a longest of 0 is applied as it stands.
double ClampDuration(double x, double minValue, double maxValue, double longest)
{
    x = DurationValue(DurationSeconds(x));
    if (minValue != 0 && x < minValue)
        x = minValue;
    if (maxValue != 0 && x > maxValue)
        x = maxValue;
    if (x > longest)
        x = longest;
    return x;
}

} // namespace qubdt
