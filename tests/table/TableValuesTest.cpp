// Cell texts and their markers, the cell editor's texts, and the values a table file
// writes into a unit.
#include "TableFixture.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableMarkers.h"
#include "ZiruvavTableValues.h"

using namespace tabletest;

// Checks the small text rules behind the table and the way values from a file reach a unit's
// block. Marker parsing turns a cell string into flags, lines, alignment and indent; the editor
// functions filter typed text and turn it into flags or levels. The file tests feed a counting
// series into a unit and read the bytes back, so a stored number tells which value of the file
// landed there. Skip flags have to be set before the values are applied.
TEST(TableMarkers, MarkersAlignmentAndLines)
{
    struct Case {
        const char* text;
        uint32_t marks;
        const char* line1;
        const char* line2;
        char align;
        int indent;
    };
    // Blue replaces red when both are given. An alignment without a usable number, such as "|c|",
    // keeps the default indent of 2, and an unknown one such as "|Lab|" falls back to left
    // alignment.
    const Case cases[] = {
        {"51.0|R12|_UNDER__notUse_", cmUnder | cmNotUse, "51.0", "", 'R', 12},
        {"YES_clRED__clBLUE_|C0|", cmBlue, "YES", "", 'C', 0},
        {"plain", 0, "plain", "", 'L', 2},
        {"x|c|", 0, "x", "", 'C', 2},
        {"x|Lab|", 0, "x", "", 'L', 2},
        {"Value\r\n[dB]|C0|", 0, "Value", "[dB]", 'C', 0},
        {"_NoCheck__notUse_", cmNoCheck | cmNotUse, "", "", 'L', 2},
        {"_Check_", cmCheck, "", "", 'L', 2},
        {"used_Vertical_", cmVertical, "used", "", 'L', 2},
        {"3.2|R9|_clFIX__NoFrame__CutRect_", cmFix | cmNoFrame | cmCutRect, "3.2", "", 'R', 9},
        {"_clSUM__clSUM_", cmSum, "_clSUM_", "", 'L', 2},   // each marker once
    };
    for (const Case& c : cases) {
        const TCellText t = ParseCellText(QString::fromUtf8(c.text));
        EXPECT_EQ(t.Marks, c.marks) << c.text;
        EXPECT_EQ(t.Line1, QString::fromUtf8(c.line1)) << c.text;
        EXPECT_EQ(t.Line2, QString::fromUtf8(c.line2)) << c.text;
        EXPECT_EQ(t.Align, QChar(c.align)) << c.text;
        EXPECT_EQ(t.Indent, c.indent) << c.text;
    }
    TCellText t = ParseCellText("a|C4|");
    // Centred text is shifted by its indent: (100 - 20) / 2 + 4 = 44. Right-aligned text moves in
    // from the edge: 100 - 20 - 3 = 77.
    EXPECT_EQ(CellTextLeft(t, 100, 20), 44);
    t = ParseCellText("a|R3|");
    EXPECT_EQ(CellTextLeft(t, 100, 20), 77);
    EXPECT_TRUE(IsUseMark("+|C0|"));
    EXPECT_TRUE(IsUseMark("_NoCheck__notUse_"));
    // A blank is not a use mark; a history has one in the use column on the further rows of a
    // sample.
    EXPECT_FALSE(IsUseMark(" "));
}

TEST(TableEditor, FlagTexts)
{
    struct Case {
        int lang;
        const char* typed;
        const char* shown;
    };
    // What remains is a beginning of the language's yes or no word, or a single 0 or 1, in
    // capitals. So "nak" keeps just "N", and "nie" does the same in English, where the word is
    // "NO".
    const Case cases[] = {
        {0, "tak", "TAK"}, {0, "TAKX", "TAK"}, {0, "x", ""},    {0, "1", "1"},  {0, "0", "0"},
        {0, "ni", "NI"},   {0, "nak", "N"},    {0, "t1", "T"},  {0, "12", "1"}, {1, "yes", "YES"},
        {1, "nie", "N"},   {1, "no", "NO"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterFlagText(c.typed, c.lang), QString(c.shown)) << c.typed;
    struct Parse {
        int lang;
        const char* text;
        int result;
    };
    // A beginning of the word is enough, so "TA" is already yes; empty text is neither answer and
    // gives -1.
    const Parse parses[] = {{0, "TA", 1}, {0, "1", 1}, {0, "N", 0}, {0, "0", 0},
                            {0, "", -1},  {1, "Y", 1}, {1, "NO", 0}};
    for (const Parse& p : parses)
        EXPECT_EQ(ParseFlagText(p.text, p.lang), p.result) << p.text;
}

TEST(TableEditor, LevelTexts)
{
    struct Case {
        const char* typed;
        const char* sep;
        const char* shown;
    };
    // Point and comma both become the wanted separator, and a second one is dropped. A minus
    // survives only at the start of what is kept, so "ab-1" gives "-1" but "1-2" gives "12".
    const Case cases[] = {
        {"12,34.5", ",", "12,345"}, {"12.5", ",", "12,5"}, {"ab-1", ",", "-1"}, {"1-2", ",", "12"},
        {"--3", ".", "-3"},         {",5", ".", ".5"},     {"7a8", ".", "78"},
    };
    for (const Case& c : cases) {
        int removed = 0;
        const QString out = FilterLevelText(c.typed, c.sep, &removed);
        EXPECT_EQ(out, QString(c.shown)) << c.typed;
        // Replacing a separator does not count as removal: "12.5" becomes "12,5" with 0 removed.
        EXPECT_EQ(removed, int(qstrlen(c.typed)) - out.size()) << c.typed;
    }
    struct Store {
        const char* text;
        int16_t old;
        bool stored;
        int16_t level;
    };
    // Levels are stored in tenths, and ties go to the even number: 12,25 is 122.5 and gives 122,
    // 12,35 is 123.5 and gives 124. Empty text keeps an old 32767 and otherwise stores -32768,
    // while a lone minus is refused.
    const Store stores[] = {
        {"400", 500, true, 32767},     {"327,67", 500, true, 32767}, {"-327,68", 500, true, -32768},
        {"", 32767, true, 32767},      {"", 500, true, -32768},      {"-", 500, false, 0},
        {"12,25", 0, true, 122},       {"12,35", 0, true, 124},      {"-0,05", 0, true, 0},
    };
    for (const Store& s : stores) {
        int16_t level = 0;
        EXPECT_EQ(ParseLevelText(s.text, ",", s.old, &level), s.stored) << s.text;
        if (s.stored) {
            EXPECT_EQ(level, s.level) << s.text;
        }
    }
    EXPECT_EQ(EditorLevelText(853, ","), "85,3");
    EXPECT_EQ(EditorLevelText(-5, "."), "-0.5");
    // Both special levels show as empty text, which is why parsing an empty text needs the old
    // level to tell them apart.
    EXPECT_EQ(EditorLevelText(32767, "."), "");
    EXPECT_EQ(EditorLevelText(-32768, "."), "");
}

namespace {

class TableFileValues : public TableTest {};

// Value i is 1000 + i, which fits 16 bits up to a count of 31768.
std::vector<int16_t> Counting(int n)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = int16_t(1000 + i);
    return v;
}

} // namespace

TEST_F(TableFileValues, HistoryRangeSkipsSkippedSamplesAndBands)
{
    auto u = fixture::Processed(fixture::Hist(1, {1, 2, 3}, 100), 1);
    // Both ends of the range belong to it: 10 records of 9 bands and 3 parameters at 2 bytes are
    // 540 bytes.
    EXPECT_EQ(TableValueBytes(*u, 10, 19), 10 * 9 * 3 * 2);
    const QByteArray before = u->Block();
    const int recordSize = 1 + 3 * 9 * 2;
    // Without skipping: every value of records 10 .. 19 in file order.
    EXPECT_EQ(ApplyTableValues(*u, Counting(270), 540, 10, 19, false), 270);
    EXPECT_EQ(GetI16(u->BlockData() + 30 + 10 * recordSize + 1), 1000);
    // The last two bytes of record 19 take the last of the 270 values, 1000 + 269.
    EXPECT_EQ(GetI16(u->BlockData() + 30 + 19 * recordSize + recordSize - 2), 1269);
    EXPECT_EQ(u->Block().left(30 + 10 * recordSize), before.left(30 + 10 * recordSize));
    EXPECT_EQ(u->EditedByUser(), 255);
    // With skipping, two bands off and sample 12 skipped: 7 values per parameter and sample.
    u->SetBandUsed(0, false);
    u->SetBandUsed(4, false);
    u->SetRecordUsed(12, false);
    // Nine samples remain, so 9 * 3 * 7 = 189 values are taken and the rest of the 270 stay
    // unused.
    EXPECT_EQ(ApplyTableValues(*u, Counting(540 / 2), 540, 10, 19, true), 9 * 3 * 7);
    const uint8_t* r11 = u->BlockData() + 30 + 11 * recordSize;
    // Record 10 used up 3 * 7 = 21 values, and band 0 is off, so band 1 takes the next one.
    EXPECT_EQ(GetI16(r11 + 1 + 2 * 1), 1000 + 21);        // band 1 of parameter 0 of the second record
    EXPECT_EQ(GetI16(u->BlockData() + 30 + 13 * recordSize + 1 + 2 * 1), 1000 + 42);   // sample 12 took none
}

TEST_F(TableFileValues, SingleResults)
{
    // Type 0, weighting 2: only parameters 1 .. 13 and 16 .. 28 take values.
    {
        QByteArray b = fixture::Meas(0, 2);
        auto u = fixture::Input(b, 0);
        // The two -1 stand in place of a record range, which a single result does not have.
        // Parameter n lies at 22 + 2 * (n - 1).
        EXPECT_EQ(ApplyTableValues(*u, Counting(28), 56, -1, -1, false), 26);
        EXPECT_EQ(GetI16(u->BlockData() + 22), 1000);
        EXPECT_EQ(GetI16(u->BlockData() + 46), 1012);
        EXPECT_EQ(GetI16(u->BlockData() + 48), 0);          // parameter 14 unchanged
        // Value 13 passes over parameters 14 and 15, so the series goes on here without a gap.
        EXPECT_EQ(GetI16(u->BlockData() + 52), 1013);       // parameter 16
        EXPECT_EQ(GetI16(u->BlockData() + 76), 1025);
    }
    // Type 0, weighting 1: the third line goes to parameters 14 and 15.
    {
        auto u = fixture::Input(fixture::Meas(0, 1), 0);
        EXPECT_EQ(ApplyTableValues(*u, Counting(28), 56, -1, -1, false), 28);
        // These two parameters come last in the file although they lie in the middle of the block,
        // so they take values 26 and 27.
        EXPECT_EQ(GetI16(u->BlockData() + 48), 1026);
        EXPECT_EQ(GetI16(u->BlockData() + 50), 1027);
    }
    // Type 5 with its fourth line.
    {
        auto u = fixture::Input(fixture::Meas(5), 0);
        EXPECT_EQ(ApplyTableValues(*u, Counting(30), 60, -1, -1, false), 30);
        EXPECT_EQ(GetI16(u->BlockData() + 78), 1028);
        EXPECT_EQ(GetI16(u->BlockData() + 80), 1029);
    }
    // A file with fewer values fills from the start.
    {
        auto u = fixture::Input(fixture::Meas(3), 0);
        EXPECT_EQ(ApplyTableValues(*u, Counting(4), 8, -1, -1, false), 4);
        EXPECT_EQ(GetI16(u->BlockData() + 28), 1003);
        EXPECT_EQ(GetI16(u->BlockData() + 30), 0);
    }
    // Octave with the broadband block, skipping two bands.
    {
        auto u = fixture::Processed(fixture::Meas(1, 1), 0);
        u->SetBandUsed(2, false);
        u->SetBandUsed(3, false);
        EXPECT_EQ(ApplyTableValues(*u, Counting(34), 68, -1, -1, true), 3 * 7 + 3);
        // The file runs through the bands of one parameter first, while the block keeps the
        // parameters of one band together. Bands 0, 1 and 4 of the first parameter therefore take
        // values 0, 1 and 2.
        EXPECT_EQ(GetI16(u->BlockData() + 24 + 2 * (3 * 4)), 1002);   // band 4 is the third used band
        EXPECT_EQ(GetI16(u->BlockData() + 84), 1021);
        EXPECT_EQ(GetI16(u->BlockData() + 88), 1023);
    }
    // Nothing read: nothing written, not marked edited.
    auto u = fixture::Input(fixture::Meas(3), 0);
    EXPECT_EQ(ApplyTableValues(*u, {}, 0, -1, -1, false), 0);
    EXPECT_EQ(u->EditedByUser(), 0);
}

TEST_F(TableFileValues, LayoutsOfLinkedUnits)
{
    auto h = fixture::Input(fixture::Hist(0, {1, 2}, 20), 1);
    // An input unit and a processed one match when type, parameters and sample count agree; the
    // lines below change one of these at a time.
    EXPECT_TRUE(SameValueLayout(*h, *fixture::Processed(fixture::Hist(0, {1, 2}, 20), 1)));
    EXPECT_FALSE(SameValueLayout(*h, *fixture::Processed(fixture::Hist(0, {1, 2}, 19), 1)));
    EXPECT_FALSE(SameValueLayout(*h, *fixture::Processed(fixture::Hist(0, {1}, 20), 1)));
    EXPECT_FALSE(SameValueLayout(*h, *fixture::Processed(fixture::Hist(3, {1, 2}, 20), 1)));
    EXPECT_FALSE(SameValueLayout(*h, *fixture::Processed(fixture::Meas(0), 0)));
    EXPECT_TRUE(SameValueLayout(*fixture::Input(fixture::Meas(1), 0), *fixture::Processed(fixture::Meas(1), 0)));
    // The type itself counts, even between two single results.
    EXPECT_FALSE(SameValueLayout(*fixture::Input(fixture::Meas(1), 0), *fixture::Processed(fixture::Meas(6), 0)));
}
