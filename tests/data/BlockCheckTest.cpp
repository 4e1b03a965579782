/*
 * Measurement and history blocks, damaged on purpose, go through the block check, and the tests
 * compare the code it returns, the Polish and English text for it and the last error it keeps.
 * Kind 0 stands for a measurement and kind 1 for a history. The blocks come from the shared
 * fixtures, and two small helpers overwrite a byte or the record count in a copy. The last test
 * covers the step that turns zero levels into the mark for an unset level.
 */
#include <gtest/gtest.h>

#include <functional>

#include "DataFixtures.h"
#include "ZiruvavDefs.h"

using namespace ziruvav;
using fixture::Hist;
using fixture::Meas;

namespace {

// The block is taken by value, so the change is made to a copy and calls can be nested to alter
// several bytes.
QByteArray With(QByteArray b, int offset, uint8_t value)
{
    b[offset] = static_cast<char>(value);
    return b;
}

QByteArray WithCount(QByteArray b, int32_t count)
{
    PutI32(reinterpret_cast<uint8_t*>(b.data()) + hist::RecordCount, count);
    return b;
}

// The block is stored as a function and is built only when its case runs.
struct CheckCase {
    const char* name;
    std::function<QByteArray()> block;
    int kind;
    int code;
};

} // namespace

TEST(BlockCheck, ChecksRunInOrderAndGiveTheirCode)
{
    // Where a block breaks two rules, the earlier check decides: 21 bytes with type 9 give the
    // size code. Type 5 judges both halves of the weighting byte, so 0x21 passes while 0x30 and
    // 0x03 fail. A missing date or a month of 13 passes, but an hour of 24 does not.
    const CheckCase cases[] = {
        {"kind 2", [] { return Meas(0); }, 2, BlockWrongKind},
        {"21-byte measurement is a size error, not a type error",
         [] { return With(QByteArray(21, '\0'), 8, 9); }, 0, BlockBelowHeader},
        {"measurement type 9", [] { return With(Meas(0, 1, 100), meas::Type, 9); }, 0, BlockWrongType},
        {"history type 4", [] { return With(Hist(0, {1}, 1), hist::Type, 4); }, 1, BlockWrongType},
        {"history of 29 bytes", [] { return Hist(0, {1}, 0).left(29); }, 1, BlockBelowHeader},
        {"type 3 with weighting 2", [] { return Meas(3, 2); }, 0, BlockWrongWeighting},
        {"type 8 takes any weighting", [] { return Meas(8, 0xFF); }, 0, BlockOk},
        {"type 5 weighting 0x21", [] { return Meas(5, 0x21); }, 0, BlockOk},
        {"type 5 weighting 0x30", [] { return Meas(5, 0x30); }, 0, BlockWrongWeighting},
        {"type 5 weighting 0x03", [] { return Meas(5, 0x03); }, 0, BlockWrongWeighting},
        {"type 0 weighting 4", [] { return Meas(0, 4); }, 0, BlockWrongWeighting},
        {"type 1 weighting 0", [] { return Meas(1, 0); }, 0, BlockWrongWeighting},
        {"type 7 of 207 bytes", [] { return Meas(7, 0, 207); }, 0, BlockTooSmall},
        {"type 7 of 208 bytes", [] { return Meas(7, 0, 208); }, 0, BlockOk},
        {"measurement hour 24", [] { return With(Meas(0), meas::Hour, 24); }, 0, BlockWrongMeasTime},
        {"measurement minute 60", [] { return With(Meas(0), meas::Minute, 60); }, 0, BlockWrongMeasTime},
        {"measurement without date but with a time",
         [] { return With(With(With(Meas(0), meas::Day, 0), meas::Month, 0), meas::Year, 0); }, 0, BlockOk},
        {"history parameter above the type's highest", [] { return Hist(2, {1, 3}, 1); }, 1,
         BlockWrongParameter},
        {"a code after a 0 is validated", [] { return Hist(2, {1, 0, 3}, 1); }, 1, BlockWrongParameter},
        {"codes 1,0,2 count one parameter (record 59)", [] { return Hist(2, {1, 0, 2}, 2); }, 1, BlockOk},
        {"type 2 codes 1,2 with record size 59",
         [] {
             // The block is built for two parameters, then its record size is overwritten with 59,
             // which is right for one parameter, as the case before this shows.
             QByteArray b = Hist(2, {1, 2}, 0);
             PutU16(reinterpret_cast<uint8_t*>(b.data()) + hist::RecordSize, 59);
             return b;
         },
         1, BlockWrongRecordSize},
        {"empty history of 30 bytes", [] { return Hist(0, {1}, 0); }, 1, BlockOk},
        {"history shorter than its records", [] { return Hist(0, {1, 8}, 3).chopped(1); }, 1, BlockTooSmall},
        {"negative record count", [] { return WithCount(Hist(0, {1}, 0), -1); }, 1, BlockTooSmall},
        {"record count overflowing 32 bits",
         [] { return WithCount(Hist(2, {1, 2, 0}, 0), 0x7FFFFFFF); }, 1, BlockTooSmall},
        {"history hour 24", [] { return With(Hist(0, {1}, 1), hist::Hour, 24); }, 1, BlockWrongHistTime},
        {"history without date", [] { return With(Hist(0, {1}, 1), hist::Month, 13); }, 1, BlockOk},
    };
    // The largest count, 0x7FFFFFFF, times the record size does not fit in 32 bits. It must still
    // come out as too small a block and not wrap to a number that would pass.
    for (const CheckCase& c : cases) {
        const QByteArray b = c.block();
        EXPECT_EQ(CheckBlockCode(reinterpret_cast<const uint8_t*>(b.constData()), b.size(), c.kind), c.code)
            << c.name;
    }
    // A missing pointer is reported first, although the size of 100 would do for a header.
    EXPECT_EQ(CheckBlockCode(nullptr, 100, 0), BlockMissing);
    // The pointer leads to only two bytes, so the size has to be refused before anything is read
    // from the block. A negative size counts as below the header.
    EXPECT_EQ(CheckBlockCode(reinterpret_cast<const uint8_t*>("x"), -5, 1), BlockBelowHeader);
}

TEST(BlockCheck, EveryCodeHasItsPolishAndEnglishText)
{
    struct Text { int code; const char* pl; const char* en; };
    const Text texts[] = {
        {1, "Nieokreślony bufor danych", "Indefinite data buffer"},
        {2, "Niewłaściwy typ danych", "Wrong data type"},
        {3, "Niewłaściwy rozmiar bufora danych", "Wrong data buffer size"},
        {4, "Niewłaściwie określony tryb pracy", "Unknown operating mode"},
        {6, "Niewłaściwie określona korekcja częstotliwościowa", "Wrong frequency weighting"},
        {7, "Niewłaściwy rozmiar próbki danych", "Wrong sample size"},
        {8, "Zbyt mały rozmiar bufora danych", "Too small data buffer size"},
        {9, "Niewłasciwa wartość indeksu danej rejestrowanej", "Wrong parameter index"},
        {10, "Niewłasciwa wartość daty, czasu zapisu", "Wrong measurement date/time"},
        {11, "Niewłasciwa wartość daty, czasu startu rejestracji", "Wrong history start date/time"},
        {12, "Niewłaściwa wartość w buforze danych", "Unrecognized value in data buffer"},
    };
    for (const Text& t : texts) {
        // Index 0 gives the Polish text and 1 the English one. The source strings are UTF-8 and
        // must be converted as such, or the Polish letters would not match.
        EXPECT_EQ(BlockCheckText(t.code, 0), QString::fromUtf8(t.pl)) << t.code;
        EXPECT_EQ(BlockCheckText(t.code, 1), QString::fromUtf8(t.en)) << t.code;
    }
    // Code 5 has no text, and neither has 0; both give an empty string.
    EXPECT_TRUE(BlockCheckText(5, 1).isEmpty());
    EXPECT_TRUE(BlockCheckText(0, 1).isEmpty());
}

TEST(BlockCheck, LastErrorSurvivesALaterSuccess)
{
    const QByteArray bad = Meas(3, 2), good = Meas(0);
    // Selects language 1, because the text compared below is the English one.
    fixture::Language english(1);
    EXPECT_FALSE(TData::CheckBlock(reinterpret_cast<const uint8_t*>(bad.constData()), bad.size(), 0));
    EXPECT_TRUE(TData::CheckBlock(reinterpret_cast<const uint8_t*>(good.constData()), good.size(), 0));
    // The good block came last, yet the code is still that of the bad one. A success does not
    // reset it, so it means something only after a check has returned false.
    EXPECT_EQ(TData::LastBlockErrorCode(), BlockWrongWeighting);
    EXPECT_EQ(TData::LastBlockErrorText(), QStringLiteral("Wrong frequency weighting"));
}

TEST(BlockCheck, ZeroLevelsBecomeUnsetButStatusBytesStay)
{
    QByteArray m = Meas(3);
    auto* p = reinterpret_cast<uint8_t*>(m.data());
    // Only the level at offset 24 gets a value. The one at 22 stays 0 and must become -32768, the
    // lowest 16-bit number, which marks an unset level.
    PutI16(p + 24, 123);
    ZeroLevelsToUnset(p, m.size(), 0);
    EXPECT_EQ(GetI16(p + 22), -32768);
    EXPECT_EQ(GetI16(p + 24), 123);
    EXPECT_EQ(p[21], 0);   // before the levels

    QByteArray h = Hist(0, {1, 8}, 3);
    auto* q = reinterpret_cast<uint8_t*>(h.data());
    // A record is one status byte followed by levels of two bytes each. Level 0 of record 1
    // therefore starts at the header size plus one record plus 1, and level 1 two bytes later.
    const int rs = HistoryRecordSize(q);
    PutI16(q + hist::HeaderSize + rs + 1, 0);      // record 1, level 0
    q[hist::HeaderSize + 2 * rs] = 0;              // status byte of record 2 stays 0
    ZeroLevelsToUnset(q, h.size(), 1);
    EXPECT_EQ(GetI16(q + hist::HeaderSize + rs + 1), -32768);
    // The next level in the same record is not zero, so it keeps the value the fixture gave it.
    EXPECT_EQ(GetI16(q + hist::HeaderSize + rs + 3), 501);
    EXPECT_EQ(q[hist::HeaderSize + 2 * rs], 0);
    EXPECT_EQ(q[hist::Params], 1);                  // the header is not touched
}
