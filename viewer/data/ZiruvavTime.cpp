/*
 * Converts between calendar parts, QDateTime and a day-count double, and picks the locale's
 * separators. The encoders test their ranges first and give the date as whole days and the time as
 * a fraction, two values that add up to one moment. Decoding goes through a single millisecond
 * count, and ToQDateTime builds on it. No state is kept between calls.
 */
#include "ZiruvavTime.h"

#include <QLocale>
#include <cmath>

namespace ziruvav {

namespace {
const QDate kEpoch(1899, 12, 30);
} // namespace

bool IsValidDate(int year, int month, int day)
{
    // QDate also accepts negative years and years past 9999; the bounds keep both out.
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

bool IsValidTime(int hour, int minute, int second, int ms)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           ms >= 0 && ms < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime* out)
{
    if (!IsValidDate(year, month, day))
        return false;
    *out = static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime* out)
{
    if (!IsValidTime(hour, minute, second, ms))
        return false;
    *out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / MsPerDay;
    // 18:00 gives 64800000 / 86400000 = 0.75; the result stays below 1, so it never spills into
    // the day part.
    return true;
}

void DecodeDateTime(TDateTime t, int* year, int* month, int* day, int* hour, int* minute,
                    int* second, int* ms)
{
    // Whole milliseconds since the epoch; days before it keep a positive time of day.
    const long long total = std::llround(t * MsPerDay);
    long long days = total / 86400000LL;
    long long rest = total % 86400000LL;
    // Division truncates toward zero, so a negative total leaves a negative rest. -0.25 gives days
    // 0 and rest -21600000, corrected to day -1 and 64800000: 18:00 on 29 Dec 1899.
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    const QDate d = kEpoch.addDays(days);
    if (year) *year = d.year();
    if (month) *month = d.month();
    if (day) *day = d.day();
    if (hour) *hour = static_cast<int>(rest / 3600000);
    if (minute) *minute = static_cast<int>(rest / 60000 % 60);
    if (second) *second = static_cast<int>(rest / 1000 % 60);
    if (ms) *ms = static_cast<int>(rest % 1000);
}

QDateTime ToQDateTime(TDateTime t)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, &y, &mo, &d, &h, &mi, &s, &ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TDateTime FromQDateTime(const QDateTime& dt)
{
    const QTime time = dt.time();
    return static_cast<double>(kEpoch.daysTo(dt.date())) + time.msecsSinceStartOfDay() / MsPerDay;
}

namespace {
QChar FirstSeparator(const QString& format, QChar fallback)
{
    // Letters, spaces and quotes are skipped, so "dd.MM.yyyy" yields "." and "h:mm" yields ":".
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\''))
            return c;
    return fallback;
}
} // namespace

QChar DataDateSeparator()
{
    return FirstSeparator(QLocale().dateFormat(QLocale::ShortFormat), QLatin1Char('.'));
}

QChar DataTimeSeparator()
{
    return FirstSeparator(QLocale().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

} // namespace ziruvav
