// The service window's request blocks, the FLASH entries and readout, and the raw page's
// parsers, as tables.
#include "RTM6xServiceData.h"

#include <gtest/gtest.h>

using namespace rtm6x;

namespace {
QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }
} // namespace

TEST(Rtm6xServiceData, RequestBlocks)
{
    // A block is the command byte and its data only, without the frame's start byte, length, 07
    // and closing 16.
    EXPECT_EQ(Hex(ServiceEnterBlock()), "60 01 A5 36");
    EXPECT_EQ(Hex(ServiceLeaveBlock()), "60 00 A5 36");
    EXPECT_EQ(Hex(ContrastStepBlock(true)), "62 01");
    EXPECT_EQ(Hex(ContrastStepBlock(false)), "62 FF");
    // The first 01 after the command marks a write, where a read carries 00; then come the four
    // values in argument order, 20 as 14.
    EXPECT_EQ(Hex(WriteParametersBlock(1, 0, 20, true)), "61 01 01 00 14 01");
    // Both numbers take two bytes, low byte first: 2008 is 0x07D8 and goes out as D8 07.
    EXPECT_EQ(Hex(WriteSerialBlock(123, 2008)), "63 01 7B 00 D8 07");
    EXPECT_EQ(Hex(FlashReadBlock(5, 0x10, 16)), "70 05 00 10 00 10 00");
}

TEST(Rtm6xServiceData, FlashEntriesAreDecimalOrHexadecimal)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
        bool hex;
    };
    // Without a prefix a letter decides: 10 is decimal, 1A is hexadecimal. A 0x or $ makes even
    // plain digits hexadecimal, so 0x10 is 16.
    const Case cases[] = {
        {"10", true, 10, false}, {"1A", true, 26, true},  {"0x10", true, 16, true}, {"$20F", true, 527, true},
        {"FFF", true, 4095, true}, {"", false, 0, false}, {"0xZ", false, 0, false}, {"12 3", false, 0, false},
    };
    for (const Case& c : cases) {
        int v = -1;
        bool hex = false;
        EXPECT_EQ(ReadFlashEntry(c.text, &v, &hex), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(hex, c.hex) << c.text;
        }
    }
    // Address plus size may reach 528 but not pass it: 527 + 1 fits, 527 + 2 does not. The last
    // page is 4095.
    EXPECT_TRUE(FlashEntriesInRange(4095, 527, 1));
    EXPECT_FALSE(FlashEntriesInRange(4095, 527, 2));
    EXPECT_FALSE(FlashEntriesInRange(4096, 0, 528));
    EXPECT_TRUE(FlashEntriesInRange(0, 0, 528));
    EXPECT_FALSE(FlashEntriesInRange(0, 0, 0));
}

TEST(Rtm6xServiceData, TheReadoutInBothByteOrders)
{
    struct Case {
        QByteArray bytes;
        bool big;
        std::array<const char*, 7> shown;
    };
    // Columns are signed then unsigned for 8, 16 and 32 bits, then a float, from the first bytes.
    // Low byte first, 00 00 80 3F is 0x3F800000, 1065353216 or 1.0; too few bytes leave just the
    // bar, and infinity (0x7F800000) shows dashes.
    const Case cases[] = {
        {QByteArray::fromHex("0000803F"), false, {" 0", " | 0", " | 0", " | 0", " | 1065353216", " | 1065353216", " | 1.000000e+00"}},
        {QByteArray::fromHex("3F800000"), true, {" 63", " | 63", " | 16256", " | 16256", " | 1065353216", " | 1065353216", " | 1.000000e+00"}},
        {QByteArray::fromHex("FF"), false, {" -1", " | 255", " |", " |", " |", " |", " |"}},
        {QByteArray::fromHex("FEFF01"), false, {" -2", " | 254", " | -2", " | 65534", " |", " |", " |"}},
        {QByteArray::fromHex("00000000"), false, {" 0", " | 0", " | 0", " | 0", " | 0", " | 0", " | 0"}},
        {QByteArray::fromHex("0000807F"), false, {" 0", " | 0", " | 0", " | 0", " | 2139095040", " | 2139095040", " | -------"}},
        {QByteArray(), false, {"", " |", " |", " |", " |", " |", " |"}},
    };
    for (const Case& c : cases) {
        const auto r = FlashReadout(c.bytes, c.big);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(r[i], c.shown[i]) << Hex(c.bytes).toStdString() << " column " << i;
    }
}

TEST(Rtm6xServiceData, RawItems)
{
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    };
    // A 0x item goes out low byte first in groups: 0x123456 gives 1234 as 34 12, then 56 alone. A
    // single digit is one byte, a doubled 0x is tolerated, and one bad digit refuses the whole
    // text.
    const Case cases[] = {
        {"", true, ""},
        {"0", true, "00"},
        {"0x1234", true, "34 12"},
        {"0x12345678", true, "78 56 34 12"},
        {"0x123456", true, "34 12 56"},
        {"12 3", true, "12 03"},
        {"0x0x1234  ", true, "34 12"},
        {"68 06 00 01 07 16", true, "68 06 00 01 07 16"},
        {"1G", false, ""},
        {"0x12G4", false, ""},
        {"G1", false, ""},
    };
    for (const Case& c : cases) {
        QByteArray b;
        EXPECT_EQ(ParseRawData(c.text, &b), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(Hex(b), c.bytes) << c.text;
        }
    }
    uint8_t cmd = 0;
    EXPECT_TRUE(ParseRawCommand("0x62", &cmd));
    EXPECT_EQ(cmd, 0x62);
    // Only the leading number is taken; what follows the space is ignored.
    EXPECT_TRUE(ParseRawCommand("1 junk", &cmd));
    EXPECT_EQ(cmd, 1);
    EXPECT_FALSE(ParseRawCommand("", &cmd));
    EXPECT_FALSE(ParseRawCommand("x1", &cmd));
}
