/*
 * Checks the helpers for version texts: the checksum of a text, comparison by parts, comparison of
 * data versions, normalising, and the recognition of version lines and serial numbers. The
 * functions are called directly and share no state.
 */
#include <gtest/gtest.h>

#include "ZiruvavVersions.h"

using namespace ziruvav;

namespace {
// Reduces a comparison to its direction, so the tests do not depend on how far from zero a result
// lies.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
} // namespace

TEST(Versions, TextCrcIsModbus)
{
    EXPECT_EQ(TextCrc16(""), 0xFFFF);
    // This is the published check value of CRC-16/Modbus; the empty text above leaves the start
    // value 0xFFFF.
    EXPECT_EQ(TextCrc16("123456789"), 0x4B37);
    // Code page 1250 bytes: "ą" is 0xB9.
    EXPECT_EQ(TextCrc16(QString::fromUtf8("ą")), TextCrc16Bytes("\xB9", 1));
}

TEST(Versions, CompareDottedVersions)
{
    struct Case { const char* a; const char* b; int sign; };
    // The last part reads like decimals, so 2.6 equals 2.60, but earlier parts are whole numbers:
    // 1.10 is above 1.9. A part that only one side has is not compared, which makes 1.2 equal to
    // 1.2.3.
    const Case cases[] = {
        {"2.63", "2.60", 1},  {"2.6", "2.60", 0},           {"2.5", "2.60", -1},
        {"1.10.0005", "1.9.0021", 1}, {"1.9.0030", "1.9.0021", 1}, {"1.9.0020", "1.9.0021", -1},
        {"1.2", "1.2.3", 0},  {"10", "9", 1},               {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareVersions(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareLastVersionPart(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Versions, DataVersionsAndNormalisation)
{
    EXPECT_EQ(CompareDataVersions("2.63", "2.30"), 1);
    EXPECT_EQ(CompareDataVersions("2.3", "2.30"), 0);
    // Letters around the number do not count.
    EXPECT_EQ(CompareDataVersions("ver 2.5x", "2.50"), 0);
    EXPECT_EQ(CompareDataVersions("", "0.0"), 0);
    EXPECT_EQ(CompareDataVersions("1.99", "2.0"), -1);
    EXPECT_EQ(CompareMajorVersions("2.99", "2.0"), 0);
    EXPECT_EQ(CompareMajorVersions("3.0", "2.63"), 1);
    EXPECT_EQ(NormalizeVersionText("ver. 2.63 "), QStringLiteral("2.63"));
    EXPECT_EQ(NormalizeVersionText("2x5"), QStringLiteral("2.5"));
    EXPECT_EQ(NormalizeVersionText("25"), QStringLiteral("25."));
    EXPECT_EQ(NormalizeVersionText("abc"), QStringLiteral("0.0"));
}

TEST(Versions, VersionLineAndSerialNumber)
{
    QString text;
    int number = -1;
    EXPECT_TRUE(ParseVersionLine("  Ver. 1.54 \t", &text, &number));
    EXPECT_EQ(text, QStringLiteral("  Ver. 1.54 \t"));
    // The number is the version without its point; the text comes back with its blanks untouched.
    EXPECT_EQ(number, 154);
    EXPECT_FALSE(ParseVersionLine("V1", &text, &number));
    EXPECT_FALSE(ParseVersionLine("Version", &text, &number));
    EXPECT_FALSE(ParseVersionLine("Ver. 1.5a", &text, &number));
    EXPECT_FALSE(ParseVersionLine("1.54", &text, &number));

    QString serial;
    EXPECT_TRUE(IsSerialNumberText("123/4567", &serial));
    EXPECT_EQ(serial, QStringLiteral("123/4567"));
    // The form is three digits, a slash and four digits; here the length fits but the slash is one
    // place late.
    EXPECT_FALSE(IsSerialNumberText("1234/567"));
    EXPECT_FALSE(IsSerialNumberText("123/456"));
    EXPECT_FALSE(IsSerialNumberText("123/45a7"));
}
