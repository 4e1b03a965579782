// Merging histories: the order keys, the joined block and what is gathered from the
// sources, and the command with its order dialog in the main window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRegularExpression>
#include <QTableWidget>

#include "DialogDriver.h"
#include "ZiruvavFixture.h"
#include "ZiruvavMerge.h"
#include "ZiruvavSortCombine.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

// A history block started at the hour and minute of 3 Feb 2024.
QByteArray HistAt(int hour, int minute, int count, int interval = 1)
{
    // Takes the fixture's block and overwrites two header bytes, so blocks differ just in their
    // start time. The interval counts seconds: three records at interval 1 give the 3000 ms offset
    // checked below.
    QByteArray b = fixture::Hist(0, {1, 2}, count, interval);
    b[hist::Hour] = char(hour);
    b[hist::Minute] = char(minute);
    return b;
}

// Wraps a block in a unit with defaults for meter and description, so a test names just what
// matters to it.
std::unique_ptr<TData> Unit(const QByteArray& block, const QString& meter = "ZEL-20", const QString& d = "D")
{
    return fixture::Input(block, 1, meter, d);
}

// The result borrows the pointers. The vector of owners must live at least as long as the list is
// used.
std::vector<const TData*> Ptrs(const std::vector<std::unique_ptr<TData>>& units)
{
    std::vector<const TData*> out;
    for (const auto& u : units)
        out.push_back(u.get());
    return out;
}

} // namespace

// Sorting works on text keys, one per unit. Three units share a start time, and one of these is a
// merged one, so both tie rules are exercised.
TEST(Merge, OrderKeysPutMergedDataFirstAndKeepTheTreeOrderOfEqualStarts)
{
    std::vector<std::unique_ptr<TData>> units;
    units.push_back(Unit(HistAt(13, 0, 3), "A"));   // later
    units.push_back(Unit(HistAt(12, 0, 3), "B"));
    units.push_back(Unit(HistAt(12, 0, 3), "C"));
    units.push_back(Unit(HistAt(12, 0, 3), "D"));
    units[3]->SetMerged(255);                         // "...++"
    const QStringList keys = MergeSortKeys(Ptrs(units));
    ASSERT_EQ(keys.size(), 4);
    // Year first, whatever the date separator of the language.
    EXPECT_TRUE(QRegularExpression("^2024.02.03 13:00:00").match(keys[0]).hasMatch()) << keys[0].toStdString();
    // The key ends with the unit's position in the input. With equal starts this number decides,
    // which keeps the tree order.
    EXPECT_TRUE(keys[3].endsWith("0003"));
    // Keys of different length would shift their fields against each other and break a plain text
    // comparison.
    for (const QString& k : keys)
        EXPECT_EQ(k.size(), keys[3].size());
    // The result lists input positions. Of the three units at 12:00 the merged one, 3, comes
    // first, then 1 and 2 in tree order; 0 starts at 13:00 and is last.
    EXPECT_EQ(SortedKeyOrder(keys), (std::vector<int>{3, 1, 2, 0}));
}

// Checks the small helpers on their own, with limits and mixed inputs that the full merge below
// does not reach.
TEST(Merge, CountsFlagsAndHeaters)
{
    EXPECT_EQ(MergedRecordCount({5, 7}), 12);
    // INT32_MAX itself is still allowed. One more record, or a negative count, gives no value
    // instead of a wrapped number.
    EXPECT_EQ(MergedRecordCount({INT32_MAX, 0}), INT32_MAX);
    EXPECT_FALSE(MergedRecordCount({INT32_MAX, 1}));
    // Twice 2^30 is 2^31, one more than INT32_MAX, although either part alone would fit.
    EXPECT_FALSE(MergedRecordCount({int64_t(1) << 30, int64_t(1) << 30}));
    EXPECT_FALSE(MergedRecordCount({3, -1}));

    // Each row is put through both functions, which read the same bytes differently. For {1, 1, 0,
    // 0} the flag is 1 but the heater is 2; for {255, 255, 0} the flag is 2 and the heater 255.
    const struct {
        std::vector<uint8_t> in;
        uint8_t flag, heater;
    } cases[] = {
        {{0, 0, 0}, 0, 0},
        {{255, 255}, 255, 255},   // heater: bytes above 1 mean "partly on"
        {{1, 1, 1}, 1, 1},
        {{1, 0, 0}, 1, 255},      // one of three
        {{255, 0, 0}, 1, 255},
        {{255, 255, 0}, 2, 255},
        {{1, 1, 0, 0}, 1, 2},     // a flag held in part by a source marks the merge as partly flagged
        {{255, 3, 0}, 1, 255},    // a source had it only in part
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MergedFlag(c.in), c.flag);
        EXPECT_EQ(MergedHeater(c.in), c.heater);
    }
    // The texts are split at commas and trimmed, and empty parts and repeats are dropped without
    // regard to case. The first spelling stays: "zel-20 a" adds nothing to "ZEL-20 A", while "Y"
    // is new.
    EXPECT_EQ(MergedMeterText({"ZEL-20 A, x", "zel-20 a,  Y ", ", x"}), "ZEL-20 A, x, Y");
}

// Gives three sources different lengths and properties, so each field of the result shows which
// source or rule it came from. The sources start at 12:00, 11:00 and 10:00 and must be joined as
// given, since the merge itself does not sort.
TEST(Merge, TheJoinedHistoryTakesExactlyTheRecordsOfEachSource)
{
    std::vector<std::unique_ptr<TData>> units;
    QByteArray first = HistAt(12, 0, 3);
    first[hist::Heater] = 1;
    // The second block holds bytes past its records: they are not merged.
    QByteArray second = HistAt(11, 0, 2) + QByteArray(7, char(0x5A));
    second[hist::RangeCode] = 3;
    units.push_back(Unit(first, "ZEL-20 A", "d1"));
    units.push_back(Unit(second, "ZEL-20 B", "d2"));
    units.push_back(Unit(HistAt(10, 0, 4), "ZEL-20 A", ""));
    // Two different codes among the three: the merged code becomes 0 and the text lists the
    // distinct ones, "2, 26".
    units[0]->SetMeterTypeCode(2);
    units[1]->SetMeterTypeCode(26);
    units[2]->SetMeterTypeCode(2);
    units[0]->SetUserName("First");
    units[0]->SetNote("note 1\r\n\r\n");
    units[1]->SetDataComment("comment 2\r\n");
    units[0]->SetCreatedManually(255);
    units[1]->SetCreatedManually(255);
    units[2]->SetCreatedManually(255);
    TLevelLimits limits;
    // Resetting leaves -32768 as the mark of an unset limit. It must not count as the lowest value
    // when 2000 and 1500 are merged to 1500.
    TData::ResetRangeLimits(limits);
    limits[0] = 2000;
    units[1]->SetLevelLimits(limits);
    limits[0] = 1500;
    limits[1] = 9000;
    units[2]->SetLevelLimits(limits);
    units[1]->SetSourceFiles("a.txt|b.txt");
    units[2]->SetSourceFiles("c.txt");

    TMergedHistory m;
    // The false argument leaves the sources' notes and comments out; the 1 asks for English texts.
    ASSERT_TRUE(MergeHistories(Ptrs(units), false, 1, m));
    const int size = HistoryRecordSize(units[0]->BlockData());
    // One header followed by 3 + 2 + 4 = 9 records. The headers of the second and third source are
    // not copied.
    ASSERT_EQ(m.Block.size(), hist::HeaderSize + size * 9);
    const auto* b = reinterpret_cast<const uint8_t*>(m.Block.constData());
    EXPECT_EQ(HistoryRecordCount(b), 9);
    EXPECT_EQ(m.Block.mid(hist::HeaderSize, 3 * size), first.mid(hist::HeaderSize, 3 * size));
    EXPECT_EQ(m.Block.mid(hist::HeaderSize + 3 * size, 2 * size), second.mid(hist::HeaderSize, 2 * size));
    EXPECT_FALSE(m.Block.contains(QByteArray(7, char(0x5A))));
    EXPECT_EQ(b[hist::Hour], 12);      // the first unit's start
    EXPECT_EQ(b[hist::Heater], 255);   // one of three had it on
    // Each offset is the playing time before that source: 3 records of one second give 3000 ms,
    // and 2 more give 5000.
    EXPECT_EQ(m.OffsetsMs, (std::vector<int64_t>{0, 3000, 5000}));
    EXPECT_EQ(m.MeterText, "ZEL-20 A, ZEL-20 B");
    // Unlike the meter names, descriptions keep an empty entry, so the text ends with a separator.
    EXPECT_EQ(m.Description, "d1, d2, ");
    EXPECT_EQ(m.MeterTypeCode, 0);
    EXPECT_EQ(m.MeterTypeText, "2, 26");
    EXPECT_EQ(m.RangeLow, units[0]->RangeLow());
    // The third unit has the same range as the first, so comparing two units is enough for the
    // expected maximum.
    EXPECT_EQ(m.RangeHigh, std::max(units[0]->RangeHigh(), units[1]->RangeHigh()));
    EXPECT_EQ(m.CreatedManually, 255);
    EXPECT_EQ(m.Imported, 0);
    EXPECT_EQ(m.Limits[0], 1500);
    EXPECT_EQ(m.Limits[1], 9000);
    EXPECT_EQ(m.Limits[2], -32768);
    // The first unit has no source files and adds no empty entry to the list.
    EXPECT_EQ(m.SourceFiles, "a.txt|b.txt|c.txt");
    // A user name appears in brackets after the internal name if there is one. The last line has
    // no line break.
    EXPECT_EQ(m.DataComment, "Merged data:\r\n" + units[0]->InternalName() + " (First); samples: 3\r\n"
                                 + units[1]->InternalName() + "; samples: 2\r\n" + units[2]->InternalName()
                                 + "; samples: 4");
    EXPECT_TRUE(m.Note.isEmpty());

    // Uses the same result object again, so the second merge has to replace the earlier texts.
    // Comments are now included, and the line breaks at their ends are cut off.
    ASSERT_TRUE(MergeHistories(Ptrs(units), true, 0, m));
    EXPECT_TRUE(m.DataComment.startsWith(QString::fromUtf8("Połączone dane:\r\n")));
    EXPECT_TRUE(m.DataComment.endsWith("; próbek: 4\r\ncomment 2"));
    EXPECT_EQ(m.Note, "note 1");
}

// The lambda merges blocks that differ in the exposure hours and returns the merged exposure in
// minutes.
TEST(Merge, TheExposureIsTheFirstOnesOnlyWhenAllShareItsTimeOfDay)
{
    const auto exposure = [](std::initializer_list<int> hours) {
        std::vector<std::unique_ptr<TData>> units;
        for (int h : hours) {
            QByteArray b = HistAt(12, 0, 2);
            b[hist::ExposureHours] = char(h);
            b[hist::ExposureMinutes] = 30;
            units.push_back(Unit(b));
        }
        TMergedHistory m;
        EXPECT_TRUE(MergeHistories(Ptrs(units), false, 1, m));
        const auto* p = reinterpret_cast<const uint8_t*>(m.Block.constData());
        return p[hist::ExposureHours] * 60 + p[hist::ExposureMinutes];
    };
    // 25:30 and 1:30 are the same time of day, as 25 - 24 = 1, so the first value stays whole at
    // 1530 minutes. With 2 hours they differ and the result is 8:00, or 480 minutes.
    EXPECT_EQ(exposure({25, 1}), 25 * 60 + 30);
    EXPECT_EQ(exposure({25, 2}), 8 * 60);
}

// ---- The command in the main window ----------------------------------------------------------

namespace {

// Selects the nodes (the first one current).
void Select(TMainZiruvav& w, std::initializer_list<TTreeNode*> nodes)
{
    // SelectNode sets the current node; the loop then adds the others to the selection. The
    // commands are updated last, so their state reflects the complete selection.
    w.SelectNode(*nodes.begin());
    for (TTreeNode* n : nodes)
        TMainZiruvav::Item(n)->setSelected(true);
    w.UpdateCommands();
}

} // namespace

// Runs the command from the menu to the new unit. The later history is added to the tree first, so
// the order in the dialog has to come from the start times.
TEST(MergeCommand, TwoHistoriesBecomeAMergedOneWithTheSecondsSoundShifted)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* late = AddData(*w, object, 0, HistAt(13, 0, 4), 1, "History 13");
    TTreeNode* early = AddData(*w, object, 0, HistAt(12, 0, 6), 1, "History 12");
    TData* lateUnit = w->NodeData(late);
    ASSERT_TRUE(lateUnit->AddSoundEvent("/tmp/s.wav", 1000, 0x10101, 500, 0, 1000));
    // Kept for comparison, to show that the merge leaves its source unchanged.
    const QByteArray lateBlock = lateUnit->Block();
    Select(*w, {late, early});
    ASSERT_TRUE(w->Command("MenuCombine")->isEnabled());

    DialogDriver drv;
    QStringList order;
    drv.Inspect([&](QWidget* d) {
           auto* grid = d->findChild<QTableWidget*>("SGList");
           for (int r = 0; r < grid->rowCount(); ++r)
               order << grid->item(r, 0)->text() + grid->item(r, 1)->text();
       })
        .Click("OK");
    w->Command("MenuCombine")->trigger();
    ASSERT_TRUE(drv.Finished());
    // Sorted by start: the early one first.
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order[0], "1." + w->NodeData(early)->InternalName());

    const std::vector<TData*> histories = GroupUnits(*w, object, 0, 1);
    ASSERT_EQ(histories.size(), 3u);
    TData* merged = nullptr;
    // The merged unit is found by its flag, so the test does not depend on where it is inserted.
    for (TData* u : histories)
        if (u->Merged())
            merged = u;
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->InternalName().endsWith("++"));
    EXPECT_EQ(merged->RecordCount(), 10);
    EXPECT_EQ(merged->StartTime(), w->NodeData(early)->StartTime());
    ASSERT_EQ(merged->SoundEvents().size(), 1u);
    // The early history comes first with 6 records of one second, so the sound at 500 ms in the
    // late one moves to 6500 ms.
    EXPECT_EQ(merged->SoundEvents()[0].start, 6000 + 500);
    EXPECT_TRUE(merged->DataComment().startsWith("Merged data:\r\n"));
    EXPECT_EQ(lateUnit->Block(), lateBlock);   // the sources stay as they were
    EXPECT_TRUE(w->IsObjectModified(object));
    // The new unit alone is selected now: nothing to merge.
    EXPECT_EQ(w->SelectedItems().size(), 1);
    for (const char* n : {"MenuCombine", "PMenuCombine", "BtnCombine"})
        EXPECT_FALSE(w->Command(n)->isEnabled()) << n;

    // Cancel merges nothing; nor does a selection with a history of another interval.
    Select(*w, {late, early});
    DialogDriver cancel;
    cancel.Click("Cancel");
    w->Command("MenuCombine")->trigger();
    EXPECT_TRUE(cancel.Finished());
    EXPECT_EQ(GroupUnits(*w, object, 0, 1).size(), 3u);
    // Its interval is 2 seconds against 1, so the two cannot share one block.
    TTreeNode* slow = AddData(*w, object, 0, HistAt(14, 0, 4, 2), 1, "History 14");
    Select(*w, {late, slow});
    EXPECT_FALSE(w->Command("MenuCombine")->isEnabled());
    // Calls the handler directly, past the disabled action: it has to check the selection itself
    // and open no dialog.
    EXPECT_FALSE(ShowsModal([&] { w->MenuCombineClick(); }));
}

// Calls the dialog's handlers directly without running it modally, and compares the shown order
// after each step with the nodes as given.
TEST(MergeCommand, TheOrderDialogMovesRowsAndSortsAgain)
{
    StoreLanguage(0);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    std::vector<TTreeNode*> nodes = {AddData(*w, object, 0, HistAt(13, 0, 2), 1, "a"),
                                     AddData(*w, object, 0, HistAt(12, 0, 2), 1, "b"),
                                     AddData(*w, object, 0, HistAt(14, 0, 2), 1, "c")};
    // A copy in the original order, so the expected lists do not depend on what happens to the
    // vector handed to the dialog.
    const std::vector<TTreeNode*> given = nodes;
    TFormSortCombine dialog(w.get(), nodes, 0);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("ZEL Ziruvav - Połącz historie"));
    EXPECT_EQ(dialog.ShownOrder(), (std::vector<TTreeNode*>{given[1], given[0], given[2]}));
    EXPECT_TRUE(dialog.ChBSort->isChecked());
    // Moving the last row to the top turns b, a, c into c, b, a. A manual move also clears the
    // sort box, since the order is no longer by time.
    dialog.SGListRowMoved(2, 0);
    EXPECT_FALSE(dialog.ChBSort->isChecked());
    EXPECT_EQ(dialog.ShownOrder(), (std::vector<TTreeNode*>{given[2], given[1], given[0]}));
    EXPECT_EQ(dialog.SGList->item(0, 0)->text(), "3.");   // moved rows keep their numbers
    dialog.SGList->setCurrentCell(2, 0);
    // Row 2 holds a, which changes places with b. The current row moves along to 1, so repeated
    // clicks carry the same entry further.
    dialog.BtnUpDownClick(dialog.BtnUp);
    EXPECT_EQ(dialog.ShownOrder(), (std::vector<TTreeNode*>{given[2], given[0], given[1]}));
    EXPECT_EQ(dialog.SGList->currentRow(), 1);
    dialog.BtnUpDownClick(dialog.BtnDown);
    dialog.BtnUpDownClick(dialog.BtnDown);   // not past the last row
    EXPECT_EQ(dialog.SGList->currentRow(), 2);
    dialog.SGListRowMoved(0, 7);             // out of range: ignored
    // Clicked like a user would, so its handler runs: the rows go back to time order and are
    // numbered anew from 1.
    dialog.ChBSort->click();
    EXPECT_EQ(dialog.ShownOrder(), (std::vector<TTreeNode*>{given[1], given[0], given[2]}));
    EXPECT_EQ(dialog.SGList->item(0, 0)->text(), "1.");
    EXPECT_FALSE(dialog.MergeComments());
}
