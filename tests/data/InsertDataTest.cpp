// Filing a new INPUT DATA unit into an object (the insertion every download, import,
// paste, merge and new-data run goes through), on a window-less viewer: what the unit
// takes over, the refusal of data that is there already, the order of the units; and the
// nouns of measures and histories.
#include <gtest/gtest.h>

#include <ConfBox.h>
#include <DialogDriver.h>

#include "DataFixtures.h"
#include "Registry.h"
#include "ZiruvavDefs.h"
#include "ZiruvavLimitFile.h"

using namespace ziruvav;
using fixture::Hist;
using fixture::Meas;

namespace {

// A viewer with one object; its standard band limit is the one given.
struct Viewer : TMemoryViewer {
    // Handed out by DefaultBandLimit, and empty unless a test fills it.
    std::vector<int16_t> standard;
    std::vector<int16_t> DefaultBandLimit() override { return standard; }
};

// Each test gets its own viewer with one object, registered as the global viewer services while
// the test runs. TearDown takes it out again, because the viewer dies with the fixture and the
// global pointer would be left dangling.
struct InsertTest : ::testing::Test {
    Viewer viewer;
    TTreeNode* object = nullptr;
    void SetUp() override
    {
        SetViewerServices(&viewer);
        object = viewer.NewObject("Hala.zel");
        // Cleared so that a set flag later on can only come from the insertion.
        viewer.SetObjectModified(object, false);
    }
    void TearDown() override { SetViewerServices(nullptr); }
    // Kind 0 is the group of measurements and kind 1 that of histories; Args puts the same number
    // into the unit.
    TTreeNode* Group(int kind) { return viewer.GroupNode(object, 0, kind); }
    // Captions in the order of the tree, which is how the tests see where a unit was filed.
    QStringList Captions(int kind)
    {
        QStringList out;
        for (int i = 0; i < viewer.ChildCount(Group(kind)); ++i)
            out << viewer.NodeCaption(viewer.ChildNode(Group(kind), i));
        return out;
    }
    // Arguments of a plain download, mode 0, which the tests then alter. The description counts
    // when data is compared: the same block is accepted twice under two descriptions in the order
    // test, and refused under one in the refusal test.
    TInsertDataArgs Args(const QByteArray& block, int kind, const QString& description)
    {
        TInsertDataArgs a;
        a.Mode = 0;
        a.Group = Group(kind);
        a.MeterText = "ZEL-20";
        a.Description = description;
        a.Block = block;
        a.Kind = kind;
        return a;
    }
};

// A measurement of the type started at the day and time.
QByteArray MeasAt(int type, int day, int month, int year, int hour, int minute, int second)
{
    // The call to data() detaches the array, so the bytes written below belong to this copy alone.
    QByteArray b = Meas(type);
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[meas::Day] = uint8_t(day);
    p[meas::Month] = uint8_t(month);
    PutU16(p + meas::Year, uint16_t(year));
    p[meas::Hour] = uint8_t(hour);
    p[meas::Minute] = uint8_t(minute);
    p[meas::Second] = uint8_t(second);
    return b;
}

} // namespace

TEST_F(InsertTest, UnitTakesWhatTheCallerGivesAndGoesInOrder)
{
    // The standard limit: 30 values 100, 101, ... for the 29 bands and the Total.
    for (int i = 0; i < 30; ++i)
        viewer.standard.push_back(int16_t(100 + i));
    // Type 1 has nine octave bands and a Total. Of the 30 standard values band k takes the one at
    // 1 + 3k, so the last band, k = 8, gets 100 + 25 = 125, and the Total gets the one at 29,
    // which is 129.
    TInsertDataArgs a = Args(MeasAt(1, 5, 3, 2023, 8, 0, 0), 0, "octave 1");
    a.UserName = "hall";
    // Several source files travel in one text, parted by '|', and come back from the unit as a
    // list.
    a.SourceFile = "/m/a.bin|/m/b.bin";
    a.DeviceCode = 2;
    a.RangeLow = 30;
    a.RangeHigh = 110;
    a.MemoryCell = 7;
    TInsertDataResult r;
    ASSERT_TRUE(viewer.InsertDataUnit(a, nullptr, &r));
    TData* u = r.Unit;
    ASSERT_TRUE(u);
    // The result names both the unit and its tree node, and the node must carry that very unit.
    EXPECT_EQ(viewer.NodeData(r.Node), u);
    EXPECT_EQ(u->UserName(), "hall");
    EXPECT_EQ(u->SourceFileList(), QStringList({"/m/a.bin", "/m/b.bin"}));
    EXPECT_EQ(u->MeterTypeCode(), 2);
    EXPECT_EQ(u->StoredRangeLow(), 30);
    EXPECT_EQ(u->StoredRangeHigh(), 110);
    EXPECT_EQ(u->NewMark(), 255);
    EXPECT_EQ(u->MemoryCells(), TCellIndexesArray({7}));
    EXPECT_TRUE(viewer.IsObjectModified(object));
    // Octave bands take the middle third-octave of each octave, the Total the last value.
    EXPECT_EQ(u->BandLimits(), TLimitArray({101, 104, 107, 110, 113, 116, 119, 122, 125, 129}));

    // A measurement without bands, a range that is not one, and band use and limits
    // given by the caller.
    TInsertDataArgs b = Args(MeasAt(0, 5, 3, 2023, 9, 0, 0), 0, "slm 2");
    // The low end lies above the high end, so the pair is dropped as a whole and the stored low
    // end reads -32768 instead of 90.
    b.RangeLow = 90;
    b.RangeHigh = 40;
    ASSERT_TRUE(viewer.InsertDataUnit(b, nullptr, &r));
    EXPECT_TRUE(r.Unit->BandLimits().empty());
    EXPECT_EQ(r.Unit->StoredRangeLow(), -32768);
    TInsertDataArgs c = Args(MeasAt(1, 5, 3, 2023, 10, 0, 0), 0, "octave 3");
    // One byte for each of the nine octave bands, where 0 means the band is not used. The limits
    // have ten entries, as they cover the Total too, and they win over the standard limit that the
    // viewer still offers.
    c.BandUse = QByteArray(9, char(255));
    c.BandUse[3] = 0;
    c.BandLimits = TLimitArray(10, 555);
    c.BandLimitName = "Hala";
    ASSERT_TRUE(viewer.InsertDataUnit(c, nullptr, &r));
    EXPECT_FALSE(r.Unit->BandUsed(3));
    EXPECT_EQ(r.Unit->BandLimits(), TLimitArray(10, 555));
    EXPECT_EQ(r.Unit->BandLimitName(), "Hala");
    TInsertDataArgs d = Args(MeasAt(1, 5, 3, 2023, 11, 0, 0), 0, "octave 4");
    d.BandUse = QByteArray(29, 0);   // another band count: not copied
    ASSERT_TRUE(viewer.InsertDataUnit(d, nullptr, &r));
    // Had the 29 zeros been copied, band 3 would be unused; with the wrong count the bands stay in
    // use.
    EXPECT_TRUE(r.Unit->BandUsed(3));

    // Order by the start in year-month-day order; the same second files after.
    ASSERT_TRUE(viewer.InsertDataUnit(Args(MeasAt(0, 1, 2, 2022, 8, 0, 0), 0, "older 5"), nullptr, &r));
    ASSERT_TRUE(viewer.InsertDataUnit(Args(MeasAt(0, 5, 3, 2023, 9, 0, 0), 0, "same second 6"), nullptr, &r));
    // The expected order is the unit of 2022, then those of 8:00, 9:00, 9:00 again, 10:00 and
    // 11:00. The unit inserted last therefore stands at index 3, right after the other one of the
    // same second. The first unit shows its user name, the unnamed ones a caption that begins with
    // the start.
    const QStringList captions = Captions(0);
    ASSERT_EQ(captions.size(), 6);
    EXPECT_TRUE(captions[0].startsWith("01-02-2022")) << captions.join('|').toStdString();
    EXPECT_EQ(captions[1], "hall");
    EXPECT_TRUE(captions[2].startsWith("05-03-2023 09:00:00"));
    EXPECT_EQ(viewer.NodeData(viewer.ChildNode(Group(0), 3)), r.Unit);
}

TEST_F(InsertTest, MergedHistoryStandsBeforeTheHistoriesItWasMadeFrom)
{
    TInsertDataResult r;
    ASSERT_TRUE(viewer.InsertDataUnit(Args(Hist(0, {1}, 3), 1, "h 1"), nullptr, &r));
    // Copied now, because the next insertion writes over the result.
    const QString plain = r.Unit->InternalName();
    TInsertDataArgs m = Args(Hist(0, {1}, 5), 1, "merged 2");
    m.Mode = 4;
    m.Merged = true;
    ASSERT_TRUE(viewer.InsertDataUnit(m, nullptr, &r));
    EXPECT_EQ(r.Unit->InternalName(), plain + "++");
    // The merged history went in last and yet stands first, unlike two plain units of the same
    // start, which keep the order of insertion.
    EXPECT_EQ(Captions(1), QStringList({plain + "++", plain}));
}

TEST_F(InsertTest, ZelFortyUnitShowsItsDefaultName)
{
    // With this device code the name given by the caller is not shown: it is kept as the previous
    // user name, the user name stays empty, and so the caption falls back to the internal name.
    TInsertDataArgs a = Args(Meas(0), 0, "d");
    a.UserName = "meter1";
    a.DeviceCode = DeviceCodeZel40;
    TInsertDataResult r;
    ASSERT_TRUE(viewer.InsertDataUnit(a, nullptr, &r));
    EXPECT_EQ(r.Unit->UserName(), "");
    EXPECT_EQ(r.Unit->PreviousUserName(), "meter1");
    EXPECT_EQ(viewer.NodeCaption(r.Node), r.Unit->InternalName());
}

TEST_F(InsertTest, SameDataIsRefusedWithTheMessageOfTheAction)
{
    ConfirmLanguage = 9;
    TInsertDataArgs first = Args(Meas(0), 0, "cell");
    first.UserName = "first name";
    // Both the flag that silences messages and the result are optional and may be null.
    ASSERT_TRUE(viewer.InsertDataUnit(first, nullptr, nullptr));
    // The mode selects the closing sentence of the message, and the text is only a part that the
    // dialog has to contain, so most cases give just that sentence.
    struct Case {
        int mode;
        int lang;
        bool skip;
        const char* text;
    } cases[] = {
        {0, 1, true, "Measure 'again' already exists\nin INPUT DATA of object 'Hala'\n(user name: first name).\n\n"
                     "Downloading is impossible."},
        {1, 1, false, "Pasting is impossible."},
        {2, 1, false, "Creating is impossible."},
        {4, 1, false, "Merging is impossible."},
        {3, 1, true, "Importing from file: \n/m/a.bin\nis impossible."},
        {0, 0, false, "DANE WEJŚCIOWE obiektu 'Hala'\nzawierają już pomiar 'again'\npod nazwą: first name.\n\n"
                      "Pobranie danych nie jest możliwe."},
        {3, 0, false, "Import danych z pliku: \n/m/a.bin\nnie jest możliwy."},
    };
    for (const Case& c : cases) {
        viewer.Language = c.lang;
        TInsertDataArgs a = Args(Meas(0), 0, "cell");
        a.Mode = c.mode;
        a.UserName = "again";
        a.OfferSkip = c.skip;
        // The import message names the source file, so this mode needs one.
        if (c.mode == 3)
            a.SourceFile = "/m/a.bin";
        QStringList texts, buttons;
        // The steps are queued before the insertion, because the dialog opens inside
        // InsertDataUnit and blocks it until a button is clicked. The lambda fills the two lists
        // by reference while that call is running.
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) {
            texts = DialogDriver::Texts(d);
            buttons = DialogDriver::ButtonTexts(d);
        });
        drv.Click(c.skip ? "Skip" : "OK");
        TInsertDataResult r;
        EXPECT_FALSE(viewer.InsertDataUnit(a, nullptr, &r));
        EXPECT_TRUE(drv.Finished());
        // The refusal tells the caller why it failed, and SkipChosen is set only where the Skip
        // button was clicked.
        EXPECT_TRUE(r.AlreadyExists);
        EXPECT_EQ(r.SkipChosen, c.skip);
        // Carriage returns are taken out so that the expected texts can use bare line feeds.
        EXPECT_TRUE(texts.join('\n').remove('\r').contains(QString::fromUtf8(c.text))) << texts.join('|').toStdString();
        EXPECT_EQ(buttons.contains("Skip"), c.skip) << buttons.join('|').toStdString();
    }
    // The same name needs no second line; the ticked box silences the rest of the action.
    viewer.Language = 1;
    bool off = false;
    QStringList texts;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); })
        .Toggle("Don't show it again for current action")
        .Click("OK");
    TInsertDataArgs same = Args(Meas(0), 0, "cell");
    // It differs from the stored "first name" in letter case alone and so counts as the same name.
    same.UserName = "First Name";
    EXPECT_FALSE(viewer.InsertDataUnit(same, &off, nullptr));
    EXPECT_TRUE(drv.Finished());
    EXPECT_FALSE(texts.join('\n').contains("user name:"));
    // The ticked box is reported through the caller's flag, which has to be passed on to the next
    // call to keep the message away.
    EXPECT_TRUE(off);
    TInsertDataResult r;
    EXPECT_FALSE(viewer.InsertDataUnit(same, &off, &r));   // no box: it would block here
    EXPECT_TRUE(r.AlreadyExists);
    // After nine refusals the group still holds just the first unit.
    EXPECT_EQ(viewer.ChildCount(Group(0)), 1);
}

// These refusals must be silent: no dialog driver is set up, so a message would block the test.
TEST_F(InsertTest, NothingWithoutGroupObjectsOrBlock)
{
    TInsertDataArgs a = Args(Meas(0), 0, "d");
    a.Group = nullptr;
    EXPECT_FALSE(viewer.InsertDataUnit(a, nullptr, nullptr));
    a = Args(QByteArray(), 0, "d");
    EXPECT_FALSE(viewer.InsertDataUnit(a, nullptr, nullptr));
    EXPECT_EQ(viewer.ChildCount(Group(0)), 0);
}

TEST(StandardBandLimit, StoredListAndItsStandardEntry)
{
    plat::RegKey key(plat::TavorixKey("ZEL Ziruvav"), true);
    TNamedLimitBlock a = EmptyNamedLimitBlock(), b = EmptyNamedLimitBlock();
    a[0] = 1;
    b[0] = 2;
    // Each name ends with a line break, the last one too, and that final break must not yield a
    // fourth, empty entry.
    key.WriteString("LimitList", QString::fromUtf8("Domyślny\r\nHala\r\ndefault\r\n"));
    // The blocks follow one another in the order of the names, which is all that ties a block to
    // its name.
    key.WriteBinary("LimitData", NamedLimitBlockBytes(a) + NamedLimitBlockBytes(b) + NamedLimitBlockBytes(b));
    TNamedLimitList list;
    ASSERT_TRUE(LoadLimitList(list));
    ASSERT_EQ(list.size(), 3u);
    // "Default" stands before "Domyślny", letter case aside.
    EXPECT_EQ(GetLimitStandardIndex(list), 2);
    list.erase(list.begin() + 2);
    // With "default" gone the Polish name is found, and its first value 1 shows that it kept its
    // own block.
    EXPECT_EQ(GetLimitStandardIndex(list), 0);
    EXPECT_EQ((*list[0].Block)[0], 1);
    // Data of another size than 60 bytes per name: the names come without blocks.
    key.WriteBinary("LimitData", NamedLimitBlockBytes(a));
    EXPECT_TRUE(LoadLimitList(list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].Block.has_value());
    // The names alone decide whether there is a list: without them loading fails, although the
    // block data is still stored.
    key.DeleteValue("LimitList");
    EXPECT_FALSE(LoadLimitList(list));
}

TEST(MeasureNoun, CasesCountsAndLanguages)
{
    // In Polish the letter picks the grammatical case, upper or lower case alike: B is the
    // accusative, D the genitive, M the nominative, and an unknown letter gives the nominative. A
    // count of 1 takes the singular and any other tested count, 0 included, the plural. English
    // looks at the count alone, and language 2 has no noun.
    struct Case {
        bool history;
        char letter;
        int count;
        int lang;
        const char* noun;
    } cases[] = {
        {false, 'B', 1, 0, "pomiar"},   {false, 'd', 1, 0, "pomiaru"},  {false, 'x', 1, 0, "pomiar"},
        {false, 'B', 2, 0, "pomiary"},  {false, 'D', 5, 0, "pomiarów"}, {false, 'M', 0, 0, "pomiary"},
        {true, 'b', 1, 0, "historię"},  {true, 'D', 1, 0, "historii"},  {true, 'M', 1, 0, "historia"},
        {true, 'B', 3, 0, "historie"},  {true, 'D', 5, 0, "historii"},  {true, 'M', 7, 0, "historie"},
        {false, 'B', 1, 1, "measure"},  {false, 'D', 0, 1, "measures"}, {true, 'D', 1, 1, "history"},
        {true, 'B', 2, 1, "histories"}, {true, 'D', 1, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMeasureNoun(c.history, QLatin1Char(c.letter), c.count, c.lang), QString::fromUtf8(c.noun))
            << c.history << c.letter << c.count << c.lang;
}
