/*
 * Checks the position arithmetic over a list of traffic entries, where byte positions run on from
 * one entry to the next. The first test fixes the answers for an empty list, the second uses a
 * small list with hand-worked positions, and the third builds a thousand entries to exercise the
 * searches by position and by sequence number. Every test builds its own list, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "SpyCOMEntries.h"

using namespace meterlink;

namespace {
// Entry 0 covers positions 0 to 4 with sequence 1, entry 1 positions 5 to 7 with sequence 4. The
// jump from 1 to 4 leaves sequence numbers that a search must miss.
TrafficEntryList FiveAndThree()
{
    TrafficEntryList list;
    const uint8_t b[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(list.Append(b, 5, 1));
    EXPECT_TRUE(list.Append(b, 3, 4));
    return list;
}
} // namespace

TEST(TrafficEntries, EmptyListGivesZeros)
{
    const TrafficEntryList list;
    EXPECT_EQ(EntriesTotalBytes(list), 0u);
    for (int i : {-1, 0, 1, 5}) {
        EXPECT_EQ(EntryLength(list, i), 0u);
        EXPECT_EQ(EntryEnd(list, i), 0u);
        EXPECT_EQ(EntrySequence(list, i), 0u);
        EXPECT_EQ(EntryStart(list, i), 0u);
    }
    EXPECT_EQ(LineStartAt(list, 7, 4), 0u);
    EXPECT_EQ(EntryIndexAt(list, 3), 0);
}

TEST(TrafficEntries, PositionsEntriesAndLines)
{
    const TrafficEntryList list = FiveAndThree();
    EXPECT_EQ(EntriesTotalBytes(list), 8u);
    EXPECT_EQ(EntryEnd(list, 0), 5u);
    EXPECT_EQ(EntryEnd(list, 1), 8u);
    EXPECT_EQ(EntryStart(list, 1), 5u);
    EXPECT_EQ(EntryStart(list, 9), 5u);   // beyond the last counts as the last
    EXPECT_EQ(EntrySequence(list, 1), 4u);
    for (uint32_t p = 0; p <= 12; ++p)
        EXPECT_EQ(EntryIndexAt(list, p), p < 5 ? 0 : 1) << p;
    // Lines of 4 bytes restart at each entry: position 4 opens the second line of entry 0,
    // position 5 the first of entry 1. Position 9 lies past the end and still gives 5, not 9.
    const uint32_t lineStarts[] = {0, 0, 0, 0, 4, 5, 5, 5, 5, 5};
    for (uint32_t p = 0; p < 10; ++p)
        EXPECT_EQ(LineStartAt(list, p, 4), lineStarts[p]) << p;
    // With a line width of 0 the position itself comes back.
    EXPECT_EQ(LineStartAt(list, 6, 0), 6u);
    EXPECT_EQ(list.Bytes(1)[2], 3);
    EXPECT_EQ(FindSequence(list, 4), 1);
    EXPECT_EQ(FindSequence(list, 2), -1);
}

TEST(TrafficEntries, BisectionOverManyEntries)
{
    TrafficEntryList list;
    const uint8_t b[7] = {};
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(list.Append(b, 1 + i % 7, i + 1));
    for (int i = 0; i < list.Count(); ++i) {
        // The first and last byte must both find their entry; the end is exclusive, hence the - 1.
        EXPECT_EQ(EntryIndexAt(list, EntryStart(list, i)), i);
        EXPECT_EQ(EntryIndexAt(list, EntryEnd(list, i) - 1), i);
        EXPECT_EQ(FindSequence(list, uint32_t(i + 1)), i);
    }
    EXPECT_FALSE(list.Append(b, 0, 5000));
    EXPECT_FALSE(list.Append(nullptr, 3, 5000));
    list.Clear();
    EXPECT_EQ(EntriesTotalBytes(list), 0u);
}
