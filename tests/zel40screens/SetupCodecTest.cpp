// The settings items of the mode settings dialogs: a read reply into the block as far
// as it reaches, and the write data of each mode.
#include <gtest/gtest.h>

#include "ZEL40FormSetup.h"

using namespace zel40;

namespace {
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int v : b)
        r.append(char(v));
    return r;
}
// Start value for the read cases: 0xEE is in none of the replies, so an offset the reply did not
// reach can be told from one that was written.
TSettingsBlock Filled(uint8_t v)
{
    TSettingsBlock b;
    b.fill(v);
    return b;
}
QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }
} // namespace

TEST(SetupCodec, ReadRepliesTakenAsFarAsTheyReach)
{
    // The cases fix the block's layout: items 0 to 3 start at offsets 0, 1, 5 and 6, item 4 takes
    // two bytes at 10, items 6 and 7 sit at 16 and 17, and item 11 fills 21 to 24. Number 255
    // takes no data, so in the wrap case the 5 belongs to item 0 and one item counts as taken.
    struct Case {
        const char* what;
        QByteArray data;   // from byte 8: count, first item, values
        int taken;
        std::vector<std::pair<int, uint8_t>> bytes;   // block offset, value after (the rest stays 0xEE)
    } cases[] = {
        {"items 0 to 4 of 12 bytes, item 5 kept",
         Bytes({5, 0, 1, 0x58, 0x02, 0, 0, 1, 0x10, 0x0E, 0, 0, 2, 1}),
         5,
         {{0, 1}, {1, 0x58}, {2, 0x02}, {5, 1}, {6, 0x10}, {7, 0x0E}, {10, 2}, {11, 1}, {12, 0xEE}}},
        {"from item 6", Bytes({2, 6, 9, 8}), 2, {{16, 9}, {17, 8}, {15, 0xEE}, {18, 0xEE}}},
        {"cut short in a four-byte item", Bytes({3, 0, 7, 1, 2}), 1, {{0, 7}, {1, 0xEE}}},
        {"numbers above 11 take no data", Bytes({3, 11, 1, 2, 3, 4}), 1, {{21, 1}, {24, 4}, {0, 0xEE}}},
        {"the numbers wrap at 256", Bytes({2, 255, 5}), 1, {{0, 5}}},
        {"no count", Bytes({}), 0, {{0, 0xEE}}},
        {"more items announced than sent", Bytes({12, 0, 3}), 1, {{0, 3}, {1, 0xEE}}},
    };
    for (const Case& c : cases) {
        TSettingsBlock b = Filled(0xEE);
        EXPECT_EQ(ReadSettingsItems(c.data, b), c.taken) << c.what;
        for (auto [at, v] : c.bytes)
            EXPECT_EQ(b[size_t(at)], v) << c.what << " at " << at;
    }
}

TEST(SetupCodec, WriteDataOfEachMode)
{
    TSettingsBlock b;
    // With offset plus one as the value, the hex shows where each byte came from: 16 17 18 19
    // after item number 0B are offsets 21 to 24.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i + 1);
    struct Case {
        int mode;
        const char* hex;
    } cases[] = {
        {0, "01 06 00 01 01 02 03 04 05 02 06 03 07 08 09 0A 04 0B 0C 05 0D 0E 0F 10"},
        {1, "01 05 00 01 01 02 03 04 05 02 06 03 07 08 09 0A 06 11"},
        {2, "01 05 00 01 01 02 03 04 05 02 06 03 07 08 09 0A 07 12"},
        {3, "01 05 00 01 01 02 03 04 05 02 06 03 07 08 09 0A 0B 16 17 18 19"},
        {4, "01 05 00 01 01 02 03 04 05 02 06 08 13 09 14"},
        {5, "01 04 00 01 01 02 03 04 05 02 06 0A 15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(SettingsWriteData(c.mode, b)), c.hex) << c.mode;
    // Two leading bytes, then a number and a value for each of the six items: 2 + 2 + 5 + 2 + 5 +
    // 3 + 5 = 24.
    EXPECT_EQ(SettingsWriteData(0, b).size(), 24);
    EXPECT_EQ(SettingsWriteData(1, b).size(), 18);
    // Item values read and written little-endian.
    EXPECT_EQ(ItemValue(b, 1, 4), 0x05040302u);
    // 3600 is 0x0E10, so the low byte 0x10 goes to offset 6 and 0x0E to 7.
    SetItemValue(b, 6, 4, 3600);
    EXPECT_EQ(ItemValue(b, 6, 4), 3600u);
    EXPECT_EQ(b[6], 0x10);
    EXPECT_EQ(b[7], 0x0E);
}
