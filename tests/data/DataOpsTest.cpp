/*
 * Exercises the operations on an existing TData unit: skipping records and bands, display ranges,
 * zoom history, sound events, memory cells, pictures and key comparison. Skipping a record sets a
 * bit inside the stored block, while the map of shown records and the compacted copy are separate
 * and are built by BuildUsedRecords or BuildAllRecordsMap. Many of the modifying calls return
 * whether they changed something, and the tests use this to tell a refused or repeated call from
 * an effective one.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "DataFixtures.h"
#include "ZiruvavDefs.h"
#include "ZiruvavVersions.h"

using namespace ziruvav;
using fixture::Hist;
using fixture::Meas;

TEST(DataOps, TheLastUsedRecordCannotBeSkipped)
{
    auto d = fixture::Processed(Hist(0, {8}, 3), 1);
    EXPECT_TRUE(d->SetRecordUsed(0, false));
    EXPECT_FALSE(d->SetRecordUsed(0, false));   // already skipped
    EXPECT_TRUE(d->SetRecordUsed(1, false));
    // Records 0 and 1 are out, so skipping 2 would leave nothing in use. The call is refused, and
    // ToggleRecordUsed below obeys the same rule.
    EXPECT_FALSE(d->SetRecordUsed(2, false));
    EXPECT_TRUE(d->IsRecordUsed(2));
    EXPECT_FALSE(d->ToggleRecordUsed(2));
    EXPECT_EQ(d->SkippedRecordCount(), 2);
    EXPECT_TRUE(d->ToggleRecordUsed(0));
    EXPECT_EQ(d->SkippedRecordCount(), 1);
    // Records here are 3 bytes long, so record 1 starts 3 bytes after the header; the skipped mark
    // sits in its first byte.
    EXPECT_EQ(static_cast<uint8_t>(d->Block()[hist::HeaderSize + 3]), hist::SkippedBit);   // record 1
    EXPECT_EQ(fixture::Input(Meas(0), 0)->SkippedRecordCount(), 0);
    // Indexes outside the history touch nothing.
    const QByteArray before = d->Block();
    EXPECT_FALSE(d->SetRecordUsed(3, false));
    EXPECT_FALSE(d->ToggleRecordUsed(-1));
    EXPECT_FALSE(d->IsRecordUsed(1000000));
    EXPECT_EQ(d->Block(), before);
}

TEST(DataOps, ShownAndStoredIndexes)
{
    auto d = fixture::Processed(Hist(0, {8}, 5), 1);
    d->SetRecordUsed(1, false);
    d->SetRecordUsed(3, false);
    d->SetShowSkipped(0);
    ASSERT_TRUE(d->BuildUsedRecords());
    EXPECT_EQ(d->ShownMap(), std::vector<int32_t>({0, 2, 4}));
    EXPECT_EQ(d->UsedRecordCount(), 3);
    // The compacted block is the 30-byte header plus three used records of 3 bytes, 39 in all. Its
    // record 1 starts at 30 + 3 = 33, while the source, stored record 2, starts at 30 + 6 = 36.
    EXPECT_EQ(d->UsedBlockSize(), 30 + 3 * 3);
    EXPECT_EQ(d->UsedBlock().left(30), d->Block().left(30));
    EXPECT_EQ(d->UsedBlock().mid(33, 3), d->Block().mid(36, 3));   // shown 1 = stored 2
    EXPECT_EQ(d->ViewBlock().recordCount, 3);
    EXPECT_EQ(d->StoredIndexOf(1), 2);
    EXPECT_EQ(d->StoredIndexOf(7), 4);
    EXPECT_EQ(d->StoredIndexOf(-1), -1);
    // Stored 3 is skipped, so it maps to the next shown record, stored 4 at position 2. Stored 5
    // does not exist and ends at the last position, also 2.
    EXPECT_EQ(d->ShownIndexOf(3), 2);
    EXPECT_EQ(d->ShownIndexOf(5), 2);
    EXPECT_EQ(d->ShownIndexOf(4), 2);
    EXPECT_EQ(d->ShownIndexOf(0), 0);
    EXPECT_EQ(d->ShownIndexOf(1), 1);
    // No rounding to a neighbour here: skipped stored 3 yields 0, not 2, and both results equal
    // the second argument.
    EXPECT_EQ(d->FindShownIndex(3, 0), 0);
    EXPECT_EQ(d->FindShownIndex(-1, -1), -1);

    // Showing every record again drops the compacted copy: the views read the stored block.
    ASSERT_TRUE(d->BuildAllRecordsMap());
    EXPECT_EQ(d->ViewBlock().recordCount, 5);
    EXPECT_EQ(d->ViewBlock().data, d->BlockData());
    EXPECT_EQ(d->StoredIndexOf(1), 1);

    auto m = fixture::Processed(Meas(0), 0);
    EXPECT_FALSE(m->BuildUsedRecords());
    EXPECT_EQ(m->ShownIndexOf(0), 0);       // no map
    ASSERT_TRUE(m->BuildAllRecordsMap());
    EXPECT_EQ(m->ShownMap(), std::vector<int32_t>({0}));
    EXPECT_FALSE(fixture::Input(Hist(0, {8}, 2), 1)->BuildUsedRecords());
    auto empty = fixture::Processed(Hist(0, {8}, 0), 1);
    ASSERT_TRUE(empty->BuildAllRecordsMap());
    EXPECT_TRUE(empty->ShownMap().empty());
}

TEST(DataOps, BandUse)
{
    auto d = fixture::Processed(Meas(1), 0);
    EXPECT_TRUE(d->SetBandUsed(0, false));
    EXPECT_TRUE(d->SetBandUsed(1, false));
    EXPECT_FALSE(d->SetBandUsed(1, false));
    EXPECT_FALSE(d->SetBandUsed(9, false));
    EXPECT_TRUE(d->BandUsed(9));
    EXPECT_EQ(d->UnusedBandCount(), 2);
    d->SetShowSkipped(0);
    // With 0 and 1 skipped the shown bands are 2, 3, 4 and so on, so shown 2 is stored 4.
    EXPECT_EQ(d->StoredBandIndexOf(2), 4);
    EXPECT_EQ(d->StoredBandIndexOf(8), 10);   // beyond the used bands: plus the skipped ones
    EXPECT_EQ(d->StoredBandIndexOf(9), -1);
    d->SetShowSkipped(255);
    EXPECT_EQ(d->StoredBandIndexOf(2), 2);
    for (int b = 2; b < 8; ++b)
        EXPECT_TRUE(d->ToggleBandUsed(b));
    EXPECT_FALSE(d->ToggleBandUsed(8));       // the last used band
    EXPECT_EQ(d->UnusedBandCount(), 8);
    EXPECT_TRUE(d->UseAllBands());
    EXPECT_FALSE(d->UseAllBands());
    EXPECT_EQ(d->UnusedBandCount(), 0);
    auto g = fixture::Processed(Meas(3), 0);
    EXPECT_FALSE(g->SetBandUsed(0, false));
    EXPECT_EQ(g->StoredBandIndexOf(0), -1);
    EXPECT_EQ(fixture::Input(Hist(2, {1, 2}, 1), 1)->ParameterCount(), 2);
}

TEST(DataOps, RangesAndLimits)
{
    QByteArray b = Meas(0);
    b[meas::RangeCode] = 2;
    auto d = fixture::Input(b, 0);
    EXPECT_EQ(d->RangeLow(), 35);
    EXPECT_EQ(d->RangeHigh(), 115);
    EXPECT_EQ(d->ShowRangeLow(), 30);
    EXPECT_EQ(d->ShowRangeHigh(), 120);
    EXPECT_EQ(d->DefaultShowRangeLow(), 30);
    d->SetShowRange(40, 100);
    EXPECT_EQ(d->ShowRangeLow(), 40);
    EXPECT_EQ(d->DefaultShowRangeLow(), 30);
    // Equal ends make no range: the pair is not kept and the stored low end reads -32768.
    d->SetShowRange(50, 50);
    EXPECT_EQ(d->StoredShowRangeLow(), -32768);

    QByteArray c = Meas(0);
    c[meas::RangeCode] = 3;
    auto z = fixture::Input(c, 0);
    EXPECT_EQ(z->OverRangeLimit(1), 14000);
    EXPECT_EQ(z->OverRangeLimit(0), 13500);
    EXPECT_EQ(z->UnderRangeLimit(7), 5500);   // no pair: computed only

    auto r = fixture::Input(Meas(0), 0, "RTM-6x");
    EXPECT_EQ(r->RangeLow(), 75);
    EXPECT_EQ(r->RangeHigh(), 135);
    r->SetRange(0, 100);
    r->SetFormatVersion("2.50");
    EXPECT_EQ(r->RangeLow(), 75);   // an old file's 0 is no value
    // The version is consulted when the range is read, so the same stored 0 counts as a value once
    // the version is 2.63.
    r->SetFormatVersion("2.63");
    EXPECT_EQ(r->RangeLow(), 0);
    r->SetRange(100, 100);
    EXPECT_EQ(r->StoredRangeLow(), -32768);
}

TEST(DataOps, ZoomSteps)
{
    QLocale::setDefault(QLocale::c());
    auto d = fixture::Processed(Hist(0, {8}, 10), 1);
    EXPECT_TRUE(d->PushZoom(0, 1.5));
    EXPECT_FALSE(d->PushZoom(0, 1.5));
    EXPECT_TRUE(d->PushZoom(10, 2.25));
    EXPECT_TRUE(d->PushZoom(20, 4));
    EXPECT_EQ(d->ZoomHistory(), QStringList({"1.5=0", "2.25=10", "4=20"}));
    double zoom = 0;
    int32_t first = 0;
    // Pop throws away the current step 4=20, then removes and returns the one before it, 2.25=10.
    // A caller that wants to keep that step in the history has to push it again.
    ASSERT_TRUE(d->PopZoom(&zoom, &first));
    EXPECT_DOUBLE_EQ(zoom, 2.25);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(d->ZoomHistory(), QStringList({"1.5=0"}));
    EXPECT_EQ(d->ZoomHistoryCount(), 1);
    // With one step left there is nothing to go back to: the call fails, yet it still empties the
    // history.
    EXPECT_FALSE(d->PopZoom(&zoom, &first));
    EXPECT_EQ(d->ZoomHistoryCount(), 0);
}

TEST(DataOps, SoundEvents)
{
    auto d = fixture::Processed(Hist(0, {8}, 10), 1, "ZEL-20||x");
    EXPECT_EQ(d->SoundFileName(),
              QStringLiteral("240203120000_") +
                  QStringLiteral("%1").arg(TextCrc16("ZEL-20"), 4, 16, QLatin1Char('0')).toUpper() +
                  QStringLiteral(".wav"));
    EXPECT_FALSE(d->AddSoundEvent("a.wav", 0, 0, 0, 0, 1));
    EXPECT_FALSE(d->AddSoundEvent("a.wav", 100, 0, -1, 0, 1));
    EXPECT_TRUE(d->AddSoundEvent("a.wav", 100, 3, 0, 0, 1000));
    // File names compare without case, so this event joins file 0 instead of adding a second
    // entry.
    EXPECT_TRUE(d->AddSoundEvent("A.WAV", 100, 3, 1000, 0, 1000));
    EXPECT_FALSE(d->AddSoundEvent("/other/a.wav", 100, 3, 0, 0, 1));   // same name, another folder
    EXPECT_TRUE(d->AddSoundEvent("", 200, 0, 0, 0, 5));
    ASSERT_EQ(d->SoundFiles().size(), 2u);
    EXPECT_EQ(d->SoundFiles()[1].name, d->SoundFileName());
    EXPECT_EQ(d->SoundEvents().size(), 3u);
    EXPECT_EQ(d->SoundEvents()[1].fileIndex, 0);
    EXPECT_TRUE(d->HasSoundEvents());

    auto e = fixture::Processed(Hist(0, {8}, 10), 1);
    EXPECT_TRUE(e->AppendSoundEvents(*d, "/data", 500));
    ASSERT_EQ(e->SoundFiles().size(), 2u);
    EXPECT_EQ(e->SoundFiles()[0].name, QStringLiteral("/data/a.wav"));
    EXPECT_EQ(e->SoundEvents()[1].start, 1500);
    TWaveCntArray users;
    d->CollectSoundUsers("/data/", nullptr, users);
    // One entry per file, not per event: the three events use two files.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].fileName, QStringLiteral("/data/a.wav"));
    EXPECT_EQ(users[0].dataId, d->DataId());
    EXPECT_TRUE(d->DeleteSoundEvents());
    EXPECT_FALSE(d->HasSoundEvents());
    EXPECT_FALSE(d->DeleteSoundEvents()); // already marked: no sound events left to delete
    EXPECT_FALSE(e->CopySoundEvents(*d, "/x"));
}

TEST(DataOps, MemoryCellsAndPictures)
{
    auto d = fixture::Input(Meas(0), 0);
    // 65534 + 1 = 65535 cells is the most the list holds; the next one is dropped without a sign,
    // so 2 remains the last.
    d->AddMemoryCells(TCellIndexesArray(65534, 1));
    d->AddMemoryCell(2);
    d->AddMemoryCell(3);
    EXPECT_EQ(d->MemoryCells().size(), 65535u);
    EXPECT_EQ(d->MemoryCells().back(), 2);

    EXPECT_FALSE(d->SetPictureIndexes({}));
    EXPECT_TRUE(d->SetPictureIndexes({1, 2, 5}));
    d->SetCurrentPicture(2);
    // Removing picture 2 also renumbers the one above it: 5 becomes 4, and the current index goes
    // from 2 to 1.
    EXPECT_TRUE(d->RemovePicture(2));
    EXPECT_EQ(d->PictureIndexes(), TPictureIndexes({1, 4}));
    EXPECT_EQ(d->CurrentPicture(), 1);
    EXPECT_FALSE(d->RemovePicture(-1));
    EXPECT_TRUE(d->AddPictureIndexes({4, 7}));
    EXPECT_FALSE(d->AddPictureIndexes({7}));
    EXPECT_FALSE(d->RemovePictureAt(3));
    // RemovePictureAt takes a position and leaves the other numbers alone, so 4 and 7 stay as they
    // are.
    EXPECT_TRUE(d->RemovePictureAt(0));
    EXPECT_EQ(d->PictureIndexes(), TPictureIndexes({4, 7}));
    EXPECT_TRUE(d->SetPictureIndexes({}));
    EXPECT_EQ(d->CurrentPicture(), -1);
}

TEST(DataOps, KeysCompareAcrossLanguages)
{
    const QString pl = QString::fromUtf8("ZEL-20||Komórka 12, 03-02-2024  10:05:07  tryb analizatora okt. POMIAR");
    const QString en = QString::fromUtf8("zel-20||Cell 12, 03-02-2024  10:05:07  1/1 octave alalyzer MEASURE");
    EXPECT_TRUE(SameDataKey(pl, en));
    EXPECT_FALSE(SameDataKey(pl, QString(en).replace(" MEASURE", " HISTORY")));
    EXPECT_FALSE(SameDataKey(pl, QString(en).replace("Cell 12", "Cell 13")));
    // The words for mode and type turn into digits, which is why keys written in either language
    // can match.
    EXPECT_EQ(NormalizeDescription(QString::fromUtf8("7  tryb infra G  tryb miernika HISTORIA")),
              QStringLiteral("7_00030000_0001"));
    EXPECT_EQ(KeyMeterPart("a||b||c"), QStringLiteral("a"));
    EXPECT_EQ(KeyDescriptionPart("a||b||c"), QStringLiteral("b||c"));
    EXPECT_EQ(KeyDescriptionPart("abc"), QStringLiteral("abc"));

    SetStartTimeSeparators(QLatin1Char('.'), QLatin1Char(':'));
    auto d = fixture::Input(Meas(0), 0, "ZEL-20", "cell 03.02.2024 10:05:07");
    // The date is turned round to year, month, day, so that sorting the keys as text also sorts
    // them by time.
    EXPECT_EQ(d->SortKey(), QStringLiteral("ZEL-20||cell 2024.02.03 10:05:07"));
    // The separators are shared by the whole program, so '.' must not stay set for later tests.
    SetStartTimeSeparators(QLatin1Char('-'), QLatin1Char(':'));
}
