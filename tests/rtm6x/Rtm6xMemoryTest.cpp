// The memory commands' request data and the records read from their replies, each
// within its frame.
#include "Rtm6xTestHost.h"

#include <gtest/gtest.h>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {
// Each byte holds seed plus its offset, so an expected value tells where its field lies: with seed
// 20, FreqWeighting 24 is read from offset 4, and Leq1s, 63 and 64, from offsets 43 and 44, the
// last two of the 45 bytes.
QByteArray Cell(int seed)
{
    QByteArray c(TMemoryCell::kSize, '\0');
    for (int i = 0; i < c.size(); ++i)
        c[i] = char(seed + i);
    return c;
}
// The five bytes before the cells are the type and two words, low byte first. The count is written
// as given and not taken from the cells, so a test can make the two disagree.
QByteArray CellsReply(uint8_t type, uint16_t first, uint16_t count, const QByteArray& cells)
{
    QByteArray d(1, char(type));
    PutLe16(d, first);
    PutLe16(d, count);
    return Reply(0x88, 0, d + cells);
}
} // namespace

TEST(Rtm6xMemory, RequestDataAndTheGuardsOfTheWholeDeletes)
{
    EXPECT_EQ(HexOf(DeleteRequest(delCells, 3, 7)), "01 03 00 07 00");
    for (uint8_t type : {delAllMeasurements, delLastHistory, delAllHistories}) {
        const auto g = DeleteGuard(type);
        EXPECT_NE(g.first, 0) << int(type);
        const QByteArray d = DeleteRequest(type, 1, 2);   // the words given are replaced
        EXPECT_EQ(Le16(d, 1), g.first);
        EXPECT_EQ(Le16(d, 3), g.second);
    }
    EXPECT_EQ(HexOf(MemoryRequest(0, 1, 99)), "00 01 00 63 00");
    EXPECT_EQ(HexOf(HistoryHeaderRequest(5)), "05");
    // The start record takes four bytes, low byte first, and the count two: 136 is 0x88, sent as
    // 88 00.
    EXPECT_EQ(HexOf(HistoryRecordsRequest(2, 0x01020304, 136)), "02 04 03 02 01 88 00");
}

TEST(Rtm6xMemory, CellsReplyKeepsTheOccupiedCellsWithTheirNumbers)
{
    // A flag byte leads each cell: 0 is followed by the 45 bytes of an occupied cell, 0xFF stands
    // alone for an empty one. Numbering from 1, the empty cell still uses up number 2, so the
    // second entry is cell 3.
    const QByteArray cells = QByteArray(1, '\0') + Cell(10) + QByteArray(1, char(0xFF)) + QByteArray(1, '\0') + Cell(20);
    EXPECT_EQ(cells.size(), 1 + 45 + 1 + 1 + 45);
    const auto r = ReadCellsReply(CellsReply(0, 1, 3, cells));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->First, 1);
    EXPECT_EQ(r->Count, 3);
    EXPECT_EQ(r->EmptyCells, 1);
    ASSERT_EQ(r->Entries.size(), 2u);
    EXPECT_EQ(r->Entries[0].Cell, 1);
    EXPECT_EQ(r->Entries[1].Cell, 3);
    const TMemoryCell& m = r->Entries[1].Measurement;
    EXPECT_EQ(m.FreqWeighting, 24);
    EXPECT_EQ(m.L, int16_t(34 | (35 << 8)));
    EXPECT_EQ(m.Duration, uint32_t(52 | (53 << 8) | (54 << 16) | (55 << 24)));
    EXPECT_EQ(m.Year, uint16_t(61 | (62 << 8)));
    EXPECT_EQ(m.Leq1s, int16_t(63 | (64 << 8)));

    // A count the data do not hold is refused: a cell cut short, a missing flag byte.
    EXPECT_FALSE(ReadCellsReply(CellsReply(0, 1, 3, cells.left(cells.size() - 1))));
    EXPECT_FALSE(ReadCellsReply(CellsReply(0, 1, 4, cells)));
    EXPECT_FALSE(ReadCellsReply(Reply(0x88, 0, Bytes({0, 1, 0}))));   // too short for its head
    // A count of zero with no data is a valid reply without entries, not a refusal.
    const auto none = ReadCellsReply(CellsReply(0, 5, 0, {}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Entries.empty());
}

TEST(Rtm6xMemory, HistoryHeaderAndRecords)
{
    QByteArray h(29, '\0');
    h[0] = 4;        // number
    h[1] = 1;        // C
    h[2] = 0;        // F
    h[11] = 0;       // 100 ms: ten samples a record
    h[12] = 4;       // eq
    h[13] = 1;       // mx
    h[16] = 50;      // record size
    h[25] = 10;      // records
    // The byte before the header tells whether the history exists: 0 is followed by all 29 header
    // bytes, while the 1 below comes alone and still gives a valid result, with Exists false.
    auto r = ReadHeaderReply(Reply(0x8A, 0, QByteArray(1, '\0') + h));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Exists);
    EXPECT_EQ(r->Header.Number, 4);
    EXPECT_EQ(r->Header.Channels(), 2);
    EXPECT_EQ(r->Header.SamplesPerRecord(), 10);
    EXPECT_EQ(r->Header.ExpectedRecordSize(), 50);   // 10 × (1 + 2 × 2): 100 samples of 5 bytes in 10 records
    EXPECT_EQ(r->Header.Records, 10u);
    EXPECT_EQ(ChannelName(1, r->Header, false), "LCFmx");
    EXPECT_FALSE(ReadHeaderReply(Reply(0x8A, 0, QByteArray(1, '\0') + h.left(28))));
    r = ReadHeaderReply(Reply(0x8A, 0, Bytes({1})));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Exists);

    QByteArray d(1, char(4));
    PutLe32(d, 20);
    PutLe16(d, 2);
    const QByteArray records(100, 'r');
    // The reply carries no record size, so the caller passes it: 2 records of 50 bytes need
    // exactly the 100 given, and 99 are refused.
    const auto rr = ReadRecordsReply(Reply(0x8B, 0, d + records), 50);
    ASSERT_TRUE(rr);
    EXPECT_EQ(rr->History, 4);
    EXPECT_EQ(rr->First, 20u);
    EXPECT_EQ(rr->Count, 2);
    EXPECT_EQ(rr->Records.size(), 100);
    EXPECT_FALSE(ReadRecordsReply(Reply(0x8B, 0, d + records.left(99)), 50));
}

TEST(Rtm6xMemory, DeleteReply)
{
    QByteArray d(1, char(delLastHistory));
    PutLe16(d, 6);
    PutLe16(d, 6);
    const auto r = ReadDeleteReply(Reply(0x87, 0, d));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Type, delLastHistory);
    EXPECT_EQ(r->A, 6);
    EXPECT_EQ(r->B, 6);
    // Four bytes cut the second word in half.
    EXPECT_FALSE(ReadDeleteReply(Reply(0x87, 0, d.left(4))));
}
