// Field logic of the date, time and duration editors, without widgets.
#include <gtest/gtest.h>

#include "DateTimeFields.h"

using namespace qubdt;

namespace {
// Turns calendar parts into the day count the editors work with. value() takes for granted that
// the date exists, so impossible dates are tested through EncodeDateTime itself.
double DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime({y, mo, d, h, mi, s, ms}).value();
}
// Gives the texts of all fields for one value, as LeaveField expects them. The digits reach
// FieldText for each field, and the default of 3 shows whole milliseconds.
FieldTexts Texts(double v, int digits = 3)
{
    const TDateTimeParts p = DecodeDateTime(v);
    FieldTexts t;
    for (int f = 0; f < FieldCount; ++f)
        t[f] = FieldText(Field(f), p, digits);
    return t;
}
} // namespace

TEST(DateTimeFields, EncodeDecodeAgreesWithTheDayCount)
{
    // The whole part counts days from 30 December 1899, so 31 December is 1 and 1 January 1900 is
    // 2. The fraction is the time of day.
    EXPECT_EQ(DT(1899, 12, 30), 0.0);
    EXPECT_EQ(DT(1900, 1, 1), 2.0);
    EXPECT_EQ(DT(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(DT(1899, 12, 30, 6), 0.25);
    // Before day zero the time is still added to the size of the number: 29 December is day -1 and
    // 6:00 is 0.25, which gives -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(DT(1899, 12, 29, 6), -1.25); // the time counts without sign
    // The last millisecond of a leap day: a decoder that cut off the floating-point remainder
    // could show 998 here.
    const TDateTimeParts p = DecodeDateTime(DT(2024, 2, 29, 23, 59, 58, 999));
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 2);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 23);
    EXPECT_EQ(p.second, 58);
    EXPECT_EQ(p.msec, 999);
    // 1900 is divisible by 100 but not by 400, so it has no 29 February. An impossible day gives
    // no value and is not moved to a neighbouring one.
    EXPECT_FALSE(EncodeDateTime({1900, 2, 29, 0, 0, 0, 0}));
    EXPECT_FALSE(EncodeDateTime({2023, 4, 31, 0, 0, 0, 0}));
}

TEST(DateTimeFields, MilliSecondsRoundToTheShownDigits)
{
    struct Case { int ms; int digits; int wantMs; int wantSecond; const char* text; };
    // With one digit the step is 100 ms: 949 goes down to 900, while 950 goes up to 1000, which
    // leaves msec 0 and second 1. With two digits the border lies between 994 and 995.
    const Case cases[] = {
        {949, 1, 900, 0, "9"}, {950, 1, 0, 1, "0"}, {994, 2, 990, 0, "99"},
        {995, 2, 0, 1, "00"},  {7, 3, 7, 0, "007"}, {49, 1, 0, 0, "0"},
    };
    for (const Case& c : cases) {
        const double v = RoundMSec(DT(2020, 5, 5, 12, 0, 0, c.ms), c.digits);
        const TDateTimeParts p = DecodeDateTime(v);
        EXPECT_EQ(p.msec, c.wantMs) << c.ms << "/" << c.digits;
        EXPECT_EQ(p.second, c.wantSecond) << c.ms << "/" << c.digits;
        // The text holds the leading digits of the three-digit number: 990 with two digits is
        // "99", and 7 with three is "007".
        EXPECT_EQ(MSecText(p.msec, c.digits), c.text) << c.ms << "/" << c.digits;
    }
    // 23:59:59.950 carries into the next day.
    EXPECT_EQ(RoundMSec(DT(2020, 12, 31, 23, 59, 59, 950), 1), DT(2021, 1, 1));
}

TEST(DateTimeFields, LeavingAFieldClampsAndLowersTheDay)
{
    struct Case {
        const char* name; double value; Field f; const char* typed;
        bool accepted; double want;
    };
    // A number outside the range of its field is clamped, then the day is lowered to fit the
    // month: 29 February 2024 with the year 2023 becomes the 28th. Milliseconds are read as a
    // decimal fraction, so "7" means 700 and "07" means 70. An empty field keeps its old value.
    const Case cases[] = {
        {"day 31 in April", DT(2023, 4, 10), fDay, "31", true, DT(2023, 4, 30)},
        {"year 2023 on 29 Feb", DT(2024, 2, 29), fYear, "2023", true, DT(2023, 2, 28)},
        {"year 1899", DT(2024, 3, 1), fYear, "1899", true, DT(1900, 3, 1)},
        {"month 2 on 31 Jan 2021", DT(2021, 1, 31), fMonth, "2", true, DT(2021, 2, 28)},
        {"month 2 on 31 Jan 2024", DT(2024, 1, 31), fMonth, "2", true, DT(2024, 2, 29)},
        {"month 13", DT(2024, 5, 5), fMonth, "13", true, DT(2024, 12, 5)},
        {"hour 25", DT(2024, 5, 5, 1), fHour, "25", true, DT(2024, 5, 5, 23)},
        {"minute 75", DT(2024, 5, 5), fMinute, "75", true, DT(2024, 5, 5, 0, 59)},
        {"day 0", DT(2024, 5, 5), fDay, "0", true, DT(2024, 5, 1)},
        {"ms 7", DT(2024, 5, 5), fMSec, "7", true, DT(2024, 5, 5, 0, 0, 0, 700)},
        {"ms 07", DT(2024, 5, 5), fMSec, "07", true, DT(2024, 5, 5, 0, 0, 0, 70)},
        {"empty day", DT(2024, 5, 5), fDay, "", true, DT(2024, 5, 5)},
        // The field rule counts 1900 as a leap year; the calendar does not.
        {"29 Feb 1900", DT(1900, 2, 10), fDay, "29", false, DT(1900, 2, 10)},
    };
    for (const Case& c : cases) {
        FieldTexts t = Texts(c.value);
        // Remembers the text from before the typing, because a refused entry has to bring exactly
        // this text back.
        const QString entry = t[c.f];
        t[c.f] = c.typed;
        const LeaveOutcome o = LeaveField(c.f, t, entry, c.value, true);
        EXPECT_EQ(o.accepted, c.accepted) << c.name;
        if (o.accepted)
            EXPECT_EQ(o.value, c.want) << c.name;
        else
            EXPECT_EQ(o.texts[c.f], entry) << c.name;
    }
}

TEST(DateTimeFields, PartialSetNeverComposesAnImpossibleDay)
{
    // 29 February taken while the year 2023 stays, 31 taken while April stays: the day
    // stops at the month's end.
    EXPECT_EQ(ComposeSetFields(DT(2023, 3, 31, 10), DT(2024, 2, 29, 11), 6),
              DT(2023, 2, 28, 11));
    // The last argument counts the fields taken from the second value, starting at the
    // milliseconds: 2 takes seconds and milliseconds, 5 goes up to the day, 6 adds the month.
    EXPECT_EQ(ComposeSetFields(DT(2024, 4, 10), DT(2024, 3, 31, 8), 5), DT(2024, 4, 30, 8));
    // Only the seconds and milliseconds follow.
    EXPECT_EQ(ComposeSetFields(DT(2024, 1, 1, 10, 20, 30), DT(2025, 6, 6, 11, 21, 31, 5), 2),
              DT(2024, 1, 1, 10, 20, 31, 5));
    // A count above the number of fields takes the whole second value.
    EXPECT_EQ(ComposeSetFields(DT(2024, 1, 1), DT(2025, 6, 6, 11), 255), DT(2025, 6, 6, 11));
}

TEST(DateTimeFields, StepsInEveryUnit)
{
    struct Case { const char* name; double v; Field f; int step; double want; };
    // Steps up to the day carry like plain addition: 0:50 plus 15 minutes is 1:05. Month and year
    // steps keep the time and lower the day where the target month is shorter. A step to below
    // zero stops at 0.0.
    const Case cases[] = {
        {"ms", DT(2024, 1, 1, 0, 0, 0, 999), fMSec, 1, DT(2024, 1, 1, 0, 0, 1)},
        {"second down", DT(2024, 1, 1), fSecond, -1, DT(2023, 12, 31, 23, 59, 59)},
        {"minute x15", DT(2024, 1, 1, 0, 50), fMinute, 15, DT(2024, 1, 1, 1, 5)},
        {"hour", DT(2024, 1, 1, 23), fHour, 1, DT(2024, 1, 2)},
        {"day", DT(2024, 2, 28), fDay, 1, DT(2024, 2, 29)},
        {"month keeps the end", DT(2024, 1, 31, 5), fMonth, 1, DT(2024, 2, 29, 5)},
        {"month down over the year", DT(2024, 1, 15), fMonth, -1, DT(2023, 12, 15)},
        {"year from 29 Feb", DT(2024, 2, 29), fYear, 1, DT(2025, 2, 28)},
        {"below zero", DT(1899, 12, 30, 0, 0, 5), fMinute, -1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepField(c.v, c.f, c.step).value(), c.want) << c.name;
    // A step past the year 9999 gives no value, so a caller has to check the result before using
    // it.
    EXPECT_FALSE(StepField(DT(9999, 12, 1), fYear, 1));
}

TEST(DateTimeFields, DurationSpinsWrap)
{
    const auto hms = [](int h, int m, int s) { return int64_t(h) * 3600 + m * 60 + s; };
    // In seconds the limits are 359940 for 99:59 and 3599999 for 999:59:59.
    const int64_t hmMax = hms(99, 59, 0), hms3Max = hms(999, 59, 59);
    struct Case {
        const char* name; int64_t v; DurationField f; int step; int64_t max; bool sec;
        int64_t want;
    };
    // Each spin wraps at the limit and leaves the smaller units alone: 0:30 minus an hour is
    // 99:30. With a maximum of 2:00:00, 1:59:30 plus a minute is 7230 seconds, which wraps to 30,
    // and the step back from 30 returns to 7170.
    const Case cases[] = {
        {"HM 99:59 + minute", hms(99, 59, 0), dfMinute, 1, hmMax, false, 0},
        {"HM 00:30 - hour", hms(0, 30, 0), dfHour, -1, hmMax, false, hms(99, 30, 0)},
        {"HM 00:00 - hour", 0, dfHour, -1, hmMax, false, hms(99, 0, 0)},
        {"HM 00:00 - minute", 0, dfMinute, -1, hmMax, false, hms(99, 59, 0)},
        {"HM 99:10 + hour", hms(99, 10, 0), dfHour, 1, hmMax, false, hms(0, 10, 0)},
        {"HM 1:00 - minute", hms(1, 0, 0), dfMinute, -1, hmMax, false, hms(0, 59, 0)},
        {"HMS 999 + hour", hms(999, 0, 0), dfHour, 1, hms3Max, true, 0},
        {"HMS 0:00:00 - second", 0, dfSecond, -1, hms3Max, true, hms3Max},
        {"HMS 0:00:10 - minute", 10, dfMinute, -1, hms3Max, true, hms(999, 59, 10)},
        {"HMS 0:10:10 - hour", hms(0, 10, 10), dfHour, -1, hms3Max, true, hms(999, 10, 10)},
        {"HMS max 2:00:00, 1:59:30 + minute", hms(1, 59, 30), dfMinute, 1, hms(2, 0, 0), true,
         30},
        {"HMS max 2:00:00, 0:00:30 - minute", 30, dfMinute, -1, hms(2, 0, 0), true,
         hms(1, 59, 30)},
        {"HMS 5:00:00 + second", hms(5, 0, 0), dfSecond, 1, hms3Max, true, hms(5, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpinDuration(c.v, c.f, c.step, c.max, c.sec), c.want) << c.name;
    const double longest = DurationValue(hmMax);
    EXPECT_EQ(ClampDuration(DurationValue(hms(120, 0, 0)), 0, 0, longest), longest);
    // Durations are fractions of a day, so 0.4 / 86400 is 0.4 of a second. It must not change the
    // count of whole seconds.
    EXPECT_EQ(DurationSeconds(ClampDuration(DurationValue(hms(30, 0, 0)) + 0.4 / 86400, 0, 0,
                                            longest)),
              hms(30, 0, 0));
    // The second argument is the lower limit: 5 seconds are raised to 60.
    EXPECT_EQ(DurationSeconds(ClampDuration(DurationValue(5), DurationValue(60), 0, longest)),
              60);
}
