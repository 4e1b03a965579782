/*
 * Checks the text and drawing helpers of the traffic viewer and the readout that shows bytes as
 * typed values. The helper tests cover digit grouping, version comparison, path shortening, save
 * names and the glyph strip. The readout tests feed known bytes in both byte orders and compare
 * the column texts, including columns left blank for want of bytes. Cell metrics are shared state,
 * so the test that changes them sets them again at its end.
 */
#include <gtest/gtest.h>

#include "SpyCOMHelpers.h"
#include "SpyCOMReadout.h"

#include <QApplication>
#include <cstring>

using namespace meterlink;

TEST(TrafficHelpers, DigitAndBitTexts)
{
    // Groups are counted from the right, so a short group can only stand first, and a text of
    // exactly one group gets no blank.
    EXPECT_EQ(GroupDigits("1234567", 3), "1 234 567");
    EXPECT_EQ(GroupDigits("123456", 3), "123 456");
    EXPECT_EQ(GroupDigits("1234", 4), "1234");
    EXPECT_EQ(GroupDigits("123", 3), "123");
    EXPECT_EQ(GroupDigits("1010101011110000", 4), "1010 1010 1111 0000");
    EXPECT_EQ(BitsText(5, 1), "00000101");
    EXPECT_EQ(BitsText(0x8001, 2), "1000000000000001");
    // Bit 34 reads like bit 2 (34 = 32 + 2), which is set in 4.
    EXPECT_EQ(BitText(4, 34), "1");
    EXPECT_EQ(BitText(4, 1), "0");
    // Qt labels take a single ampersand as a shortcut mark; a doubled one is shown as one.
    EXPECT_EQ(DoubleAmpersands("R&D"), "R&&D");
}

TEST(TrafficHelpers, VersionTexts)
{
    // Text around the number is dropped and a comma becomes a point. Without digits the result is
    // 0.0, and digits without a separator get a trailing point.
    EXPECT_EQ(NormaliseVersionText("ver 1.3 "), "1.3");
    EXPECT_EQ(NormaliseVersionText("none"), "0.0");
    EXPECT_EQ(NormaliseVersionText("13"), "13.");
    EXPECT_EQ(NormaliseVersionText("1,3"), "1.3");
    EXPECT_EQ(CompareMajorVersion("1.3", "1.10"), 0);
    // Parts compare as numbers: 3 is below 10, although "3" sorts after "10" as text. The major
    // comparison above stops at the first part and finds 1 equal to 1.
    EXPECT_EQ(CompareVersionParts("1.3", "1.10", 2), -1);
    EXPECT_EQ(CompareVersionParts("2", "1.9", 2), 1);
    EXPECT_EQ(CompareMajorVersion("1.9", "1.3"), 0);
    EXPECT_EQ(CompareMajorVersion("2.0", "1.3"), 1);
    // A part too large for 32 bits ranks below 1 rather than above it.
    EXPECT_EQ(CompareVersionParts("99999999999", "1", 1), -1);
    EXPECT_EQ(CompareVersionParts("1", "99999999999", 1), 1);
}

TEST(TrafficHelpers, PathTextsAndSaveNames)
{
    const QFont font = QApplication::font();
    const QString net = "\\\\server\\share\\a very long folder name\\another long folder\\file.buf";
    // The limit is measured in the same font, so the test does not depend on which font is
    // installed. The network root and the file name must survive the shortening.
    const QString fitted = FitPathText(net, &font, TextWidthOfFont(font, "\\\\server\\share\\abc"));
    EXPECT_TRUE(fitted.startsWith("\\\\...")) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith("file.buf"));
    const QString unix = "/home/user/a very long folder name/another long folder/file.buf";
    EXPECT_TRUE(FitPathText(unix, &font, TextWidthOfFont(font, "/home/user/abcdef")).startsWith("/..."));
    EXPECT_EQ(FitPathText("short", &font, 1000), "short");

    const QString filter = "Pliki bufora danych (*.buf)";
    // The extension comes from the filter. One already present is kept whatever its case, a bare
    // trailing point is completed, and *.* adds nothing.
    EXPECT_EQ(SaveDialogFileName("/tmp/2024 03 03 14 05 09", filter), "/tmp/2024 03 03 14 05 09.buf");
    EXPECT_EQ(SaveDialogFileName("/tmp/x.BUF", filter), "/tmp/x.BUF");
    EXPECT_EQ(SaveDialogFileName("/tmp/x.", filter), "/tmp/x.buf");
    EXPECT_EQ(SaveDialogFileName("/tmp/x", "Wszystkie pliki (*.*)"), "/tmp/x");
    EXPECT_EQ(SaveDialogFileName("/tmp/x", "Both (*.txt;*.buf)"), "/tmp/x.buf");
    EXPECT_EQ(SaveDialogFileName("", filter), "");
}

TEST(TrafficHelpers, GlyphStripHoldsEveryByte)
{
    SetupCells(96);
    EXPECT_EQ(Cells().CharWidth, 8);
    // 256 cells, each a character of 8 plus 1 pixel, and one closing pixel: 2305.
    EXPECT_EQ(GlyphStrip().width(), 256 * 9 + 1);
    SetupCells(120);
    EXPECT_EQ(Cells().LineHeight, 20);
    EXPECT_EQ(GlyphStrip().width(), 256 * 11 + 1);
    // Later tests read the same cells, so the 96 setting is put back.
    SetupCells(96);
}

TEST(TrafficReadout, TypedValuesOfTheBytes)
{
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0, 0};
    // Low byte first, the bytes 12 34 give 0x3412 = 13330; high byte first, 0x1234 = 4660. The
    // last argument picks the float format: 1 is float48, 3 is float80.
    ReadoutTexts le = MakeReadout(b, 10, false, 0);
    EXPECT_EQ(le.columns[0].value, " 18");
    EXPECT_EQ(le.columns[2].value, " | 13330");
    EXPECT_EQ(le.columns[5].value, " | 2018915346");
    EXPECT_EQ(le.columns[7].name, " | bin32");
    EXPECT_EQ(le.columns[7].value, " | 0111 1000 0101 0110 0011 0100 0001 0010");
    ReadoutTexts be = MakeReadout(b, 10, true, 0);
    EXPECT_EQ(be.columns[2].value, " | 4660");
    EXPECT_EQ(be.columns[4].value, " | 305419896");

    // Read low byte first these give 0xFEFF, which is -257 as int16. The 4-byte columns keep only
    // their separator, and the binary column falls back to 16 bits.
    const uint8_t neg[] = {0xFF, 0xFE};
    ReadoutTexts two = MakeReadout(neg, 2, false, 0);
    EXPECT_EQ(two.columns[0].value, " -1");
    EXPECT_EQ(two.columns[1].value, " | 255");
    EXPECT_EQ(two.columns[2].value, " | -257");
    EXPECT_EQ(two.columns[4].value, " |");
    EXPECT_EQ(two.columns[6].value, " |");
    EXPECT_EQ(two.columns[7].name, " | bin16");

    // Nine bytes with 10-byte floats: int32 and bin32 shown, the float not.
    ReadoutTexts nine = MakeReadout(b, 9, false, 3);
    EXPECT_EQ(nine.columns[6].name, " | float80");
    EXPECT_EQ(nine.columns[6].value, " |");
    EXPECT_NE(nine.columns[4].value, " |");

    // With no bytes the column names remain while the values are emptied.
    ReadoutTexts reset = MakeReadout(nullptr, 0, false, 1);
    EXPECT_EQ(reset.columns[0].value, "");
    EXPECT_EQ(reset.columns[3].value, " |");
    EXPECT_EQ(reset.columns[7].name, " | bin");
    EXPECT_EQ(reset.columns[6].name, " | float48");
}

TEST(TrafficReadout, FloatingPointTexts)
{
    float f = 123.4567f;
    uint8_t b[10];
    // Copied in the host's byte order, so the false argument matches a little-endian machine.
    std::memcpy(b, &f, 4);
    EXPECT_EQ(FloatText(b, 4, false), "1.234567E+2");
    double d = -0.00125;
    std::memcpy(b, &d, 8);
    EXPECT_EQ(FloatText(b, 8, false), "-1.25000000000000E-3");
    const uint8_t zero[10] = {};
    EXPECT_EQ(FloatText(zero, 10, false), "0");
    // 0x7FC00000 is a NaN: exponent all ones, fraction not zero. FloatText gives an empty text for
    // it, and the readout shows dashes instead.
    const uint8_t nan[4] = {0, 0, 0xC0, 0x7F};
    EXPECT_EQ(FloatText(nan, 4, false), "");
    EXPECT_EQ(MakeReadout(nan, 4, false, 0).columns[6].value, " | -------");
    // 48-bit real 1.0: exponent 129, fraction 0.
    const uint8_t real48[6] = {0x81, 0, 0, 0, 0, 0};
    EXPECT_EQ(FloatText(real48, 6, false), "1.0000000000E+0");
    // 80-bit extended 1.0: significand 0x8000000000000000, exponent 16383.
    const uint8_t ext[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(FloatText(ext, 10, false), "1.000000000000000000E+0");
    // The same value with its bytes reversed must give the same text once the byte order flag is
    // set.
    uint8_t extBe[10];
    for (int i = 0; i < 10; ++i)
        extBe[i] = ext[9 - i];
    EXPECT_EQ(FloatText(extBe, 10, true), "1.000000000000000000E+0");
}
