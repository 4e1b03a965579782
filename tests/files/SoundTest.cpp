// Sound reference files, wave data and sound indexes.
#include "DataFixtures.h"
#include "DialogDriver.h"
#include "WaveFixtures.h"
#include "FilesTestUtil.h"
#include "ZiruvavDisk.h"
#include "ZiruvavSound.h"
#include "ZiruvavWaveFile.h"

#include <QBuffer>
#include <QtEndian>

using namespace ziruvav;

namespace {

// Builds one 10-byte reference record: the id in bytes 0 to 3, a fixed 1 in byte 4 and the kind in
// byte 5, where 0 marks an open user and 1 a saved one. The rest stays zero.
QByteArray Rec(int32_t id, uint8_t kind)
{
    char r[10] = {};
    qToLittleEndian<int32_t>(id, r);
    r[4] = 1;
    r[5] = char(kind);
    return QByteArray(r, 10);
}

class SoundTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // The record of which reference files were already touched outlives a single test. Without
        // the reset, the first-touch cleaning would depend on what ran before.
        ResetSoundRefsTouched();
        wav = Path("s.wav");
        zlc = Path("s.zlc");
        // The sound only has to exist for these tests, so four bytes are enough.
        Save(wav, "RIFF");
    }
    void Update(int32_t id, int mode, uint8_t kind)
    {
        UpdateSoundReferences({TWaveCntRec{wav, nullptr, id}}, mode, kind);
    }
    QString wav, zlc;
};

} // namespace

TEST_F(SoundTest, SavedUserCreatesTheFileOpenUserDoesNot)
{
    // An open user alone doesn't bring a reference file into being; a saved one does.
    Update(7, SoundRefAdd, SoundUserOpen);
    EXPECT_FALSE(PathExists(zlc));
    Update(7, SoundRefAdd, SoundUserSaved);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(7, 1));
    Update(7, SoundRefAdd, SoundUserSaved);
    // Adding the same saved user again leaves one record: 20 bytes of header and 10 of record.
    EXPECT_EQ(Load(zlc).size(), 30);
}

TEST_F(SoundTest, FirstTouchDropsOpenRecordsAndAddTurnsOpenIntoSaved)
{
    // The first touch drops the open records found in the file, here 1 and 3, and keeps the saved
    // record 2. The call's own record 3 is then added afresh, which is why it is still there.
    Save(zlc, QByteArray("ZEL Ziruvav CONTEXT ") + Rec(1, 0) + Rec(2, 1) + Rec(3, 0));
    Update(3, SoundRefAdd, SoundUserOpen);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(2, 1) + Rec(3, 0));
    // Id 3 already has an open record. Saving changes its kind in place and adds no second record
    // for the same id.
    Update(3, SoundRefAdd, SoundUserSaved);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(2, 1) + Rec(3, 1));
    // Id 3 is now saved, so removing its open kind finds nothing and both records stay: 20 + 2 x
    // 10 bytes. SoundRefRemoveAll then removes it whatever its kind.
    Update(3, SoundRefRemoveKind, SoundUserOpen);
    EXPECT_EQ(Load(zlc).size(), 40);
    Update(3, SoundRefRemoveAll, SoundUserOpen);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(2, 1));
    EXPECT_TRUE(PathExists(wav));
    // Record 2 is the last one. When it goes, the reference file and the sound itself are deleted,
    // so the wave file lives exactly as long as something refers to it.
    Update(2, SoundRefRemoveKind, SoundUserSaved);
    EXPECT_FALSE(PathExists(zlc));
    EXPECT_FALSE(PathExists(wav));
}

TEST_F(SoundTest, ForeignReferenceFileAndTemporaryFolderAreLeftAlone)
{
    // Without the expected header the file can't be read as a list of users. It must not be
    // rewritten, nor taken as proof that nobody uses the sound.
    Save(zlc, "not a reference file at all");
    Update(1, SoundRefRemoveAll, SoundUserOpen);
    EXPECT_EQ(Load(zlc), "not a reference file at all");
    EXPECT_TRUE(PathExists(wav));
    // Sounds in the temporary folder get no reference file, even for a saved user.
    const QString tempWav = viewer.TempSound + "/t.wav";
    Save(tempWav, "x");
    UpdateSoundReferences({TWaveCntRec{tempWav, nullptr, 5}}, SoundRefAdd, SoundUserSaved);
    EXPECT_FALSE(PathExists(viewer.TempSound + "/t.zlc"));
}

TEST(WaveData, WalksChunksByTheirSizesAndChecksTheFormat)
{
    using namespace wavefixture;
    struct Case {
        const char* what;
        QByteArray bytes;
        int64_t offset;       // -1: refused
        uint16_t bits = 0;
    };
    Format mono;                                            // 8 kHz 16-bit mono
    Format old8;                                            // the old 14-byte record
    old8.channels = 2;
    old8.bits = 8;
    old8.fmtSize = 14;
    Format odd = mono;
    odd.fmtSize = 19;                                        // odd: a pad byte follows
    Format ext = mono;
    ext.fmtSize = 18;
    ext.extraSize = 9;                                       // a wrong size is not walked by
    Format shortFmt;
    shortFmt.fmtSize = 12;
    // The valid file with one format field (at its offset in the file) set to 0.
    auto without = [&](int offset, int size) {
        // The format body starts at byte 20 of the file (12 for RIFF, 8 for the chunk header).
        // That puts the channels at 22, the sample rate at 24, the byte rate at 28 and the block
        // align at 32.
        QByteArray b = Wave(mono, "abcd");
        for (int i = 0; i < size; ++i)
            b[offset + i] = 0;
        return b;
    };
    const QByteArray list = Chunk("LIST", "xyz");            // odd size, padded
    const QByteArray four("abcd");
    // Offsets are written as sums: 12 for the RIFF header, then each whole chunk, then 8 for the
    // data chunk's header. The LIST chunk takes 8 + 3 + 1 pad byte = 12, so its case gives 12 + 24
    // + 12 + 8 = 56. The format must be the first chunk, and a chunk that claims more bytes than
    // the file has (65535 for "junk") is refused.
    const Case cases[] = {
        {"list chunk of odd size", Wave(mono, four, list), 12 + 24 + 12 + 8, 16},
        {"14-byte format", Wave(old8, four), 12 + 22 + 8, 8},
        {"odd format size", Wave(odd, four), 12 + 28 + 8, 16},
        {"extra size ignored for the walk", Wave(ext, four), 12 + 26 + 8, 16},
        {"no data chunk", Riff(Chunk("fmt ", FmtBody(mono)) + list), -1},
        {"format not first", Riff(list + Chunk("fmt ", FmtBody(mono)) + Chunk("data", four)), -1},
        {"format shorter than 14", Wave(shortFmt, four), -1},
        {"no channels", without(22, 2), -1},
        {"no sample rate", without(24, 4), -1},
        {"no byte rate", without(28, 4), -1},
        {"no block align", without(32, 2), -1},
        {"chunk past the end", Wave(mono, four, QByteArray("junk\xff\xff\0\0", 8)), -1},
        {"cut in the format", Wave(mono, four).left(30), -1},
        {"no RIFF", QByteArray("RIFX"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TWaveFileHeader h;
        bool failed = false;
        EXPECT_EQ(FindWaveData(&buf, h, failed), c.offset);
        EXPECT_EQ(failed, c.offset < 0);
        if (c.offset >= 0) {
            // On success the device stands on the first data byte, and the header holds the data
            // chunk's own id and size, ready for the caller to read on.
            EXPECT_EQ(buf.pos(), c.offset);
            EXPECT_EQ(h.Format.BitsPerSample, c.bits);
            EXPECT_EQ(h.ChunkSize, 4u);
            EXPECT_EQ(QByteArray(h.ChunkId, 4), "data");
        }
        // WaveDataOffset must find the same place from any position, so the device is moved off
        // the start first. The shortest case has just 4 bytes, hence the minimum.
        buf.seek(std::min<qint64>(5, bytes.size()));
        EXPECT_EQ(WaveDataOffset(&buf), c.offset);
    }
    TWaveFileHeader h;
    bool failed = false;
    EXPECT_EQ(FindWaveData(nullptr, h, failed), -1);
    EXPECT_TRUE(failed);
}

// A history of one-second records played at 1000 bytes per second: one millisecond is
// one byte, record k covers bytes (k x 1000 - start) on of an event.
class SoundSegmentsTest : public FilesTest {
protected:
    // Builds count records of interval seconds each and marks the given ones as skipped. The
    // caller owns the result.
    std::unique_ptr<TData> History(int count, std::initializer_list<int> skipped, int interval = 1)
    {
        auto unit = fixture::Processed(fixture::Hist(0, {1}, count, interval), 1);
        for (int k : skipped)
            unit->SetRecordUsed(k, false);
        return unit;
    }
};

TEST_F(SoundSegmentsTest, PiecesUnderUsedRecords)
{
    struct Case {
        const char* what;
        int count;
        std::vector<int> skipped;
        int64_t start, length;
        TPlayArray expected;
    };
    const int64_t p = 7000; // the event's start in the sound data
    // In the second case the event covers 500 to 3500 ms and record 2 covers 2000 to 3000 ms, so
    // bytes 1500 to 2500 drop out and two pieces remain. Sound past the last record goes on if a
    // piece is already open there, but never starts one: with 3 records, an event from 2500 plays
    // through when record 2 is used and not at all when it is skipped.
    const Case cases[] = {
        {"no skip", 5, {}, 500, 3000, {{p, p + 3000}}},
        {"skip in the middle", 5, {2}, 500, 3000, {{p, p + 1500}, {p + 2500, p + 3000}}},
        {"skipped first record", 5, {0}, 500, 3000, {{p + 500, p + 3000}}},
        {"skipped last record", 5, {3}, 500, 3000, {{p, p + 2500}}},
        {"within one record from its start", 5, {}, 1000, 500, {{p, p + 500}}},
        {"within one record", 5, {0}, 200, 500, {}},
        {"all skipped", 5, {0, 1, 2, 3}, 0, 4000, {}},
        {"past the end continues a piece", 3, {}, 2500, 2000, {{p, p + 2000}}},
        {"past the end begins none", 3, {2}, 2500, 2000, {}},
        {"starts past the end", 3, {1}, 4000, 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> skipped = c.skipped;
        auto unit = fixture::Processed(fixture::Hist(0, {1}, c.count, 1), 1);
        for (int k : skipped)
            ASSERT_TRUE(unit->SetRecordUsed(k, false));
        // The stale piece shows that the list is cleared even when no piece is found and the call
        // returns false.
        TPlayArray segments{{1, 2}};
        const TWaveData event{0, c.start, p, c.length, 0x10101};
        EXPECT_EQ(UsedSoundSegments(*unit, event, 1000, segments), !c.expected.empty());
        EXPECT_EQ(segments, c.expected);
    }
}

TEST_F(SoundSegmentsTest, ExactBoundariesAndRefusedValues)
{
    auto unit = History(4, {1});
    TPlayArray segments;
    // 11025 bytes per second: a record of 1 s is 11025 bytes; the pieces meet the
    // event's exact length, with no byte lost to a rounded record length.
    EXPECT_TRUE(UsedSoundSegments(*unit, {0, 0, 0, 3 * 11025, 0}, 11025, segments));
    // Record 1 is skipped, so the middle 11025 bytes are missing and the second piece ends exactly
    // at 3 x 11025 = 33075.
    EXPECT_EQ(segments, (TPlayArray{{0, 11025}, {22050, 33075}}));
    // Records of 255 s at 2^31 - 1 bytes per second: a record's bytes pass 32 bits.
    auto slow = History(4, {1}, 255);
    const int64_t rate = 2147483647, rec = rate * 255;
    EXPECT_TRUE(UsedSoundSegments(*slow, {0, 0, 0, 3 * rec, 0}, rate, segments));
    EXPECT_EQ(segments, (TPlayArray{{0, rec}, {2 * rec, 3 * rec}}));
    // A length far beyond the history ends with it, without walking to the end.
    EXPECT_TRUE(UsedSoundSegments(*unit, {0, 2000, 0, INT64_MAX / 2, 0}, 1000, segments));
    // The event starts at 2000 ms, in record 2, after the skipped record 1. Nothing interrupts it,
    // so a single piece takes the whole length.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], (TPlaySegment{0, INT64_MAX / 2}));
    // A negative start and a zero length are refused, and the pieces of the call before must be
    // gone.
    for (const TWaveData& bad : {TWaveData{0, -1, 0, 100, 0}, TWaveData{0, 0, 0, 0, 0}}) {
        EXPECT_FALSE(UsedSoundSegments(*unit, bad, 1000, segments));
        EXPECT_TRUE(segments.empty());
    }
    EXPECT_FALSE(UsedSoundSegments(*unit, {0, 0, 0, 100, 0}, 0, segments));
    // A record shorter than one byte.
    auto fast = History(4, {1}, 0);
    EXPECT_FALSE(UsedSoundSegments(*fast, {0, 0, 0, 100, 0}, 5, segments));
}

TEST_F(SoundSegmentsTest, PlayListMakesFileRelativeEventsDataRelative)
{
    TTreeNode* object = viewer.NewObject(Path("obj.zel"));
    auto owned = History(4, {2});
    // The plain pointer is kept because release() below gives up ownership to the tree, while the
    // test still needs the data.
    TData* unit = owned.get();
    unit->SetShowSkipped(0);
    TTreeNode* node = viewer.AddDataNode(viewer.GroupNode(object, 1, 1), "h", owned.release());
    ASSERT_NE(node, nullptr);
    const QByteArray wave = wavefixture::Wave({}, QByteArray(5000, 'x'));
    Save(Path("s.wav"), wave);
    // The event is given in file offsets: 44 bytes of wave header, then 100 bytes into the sound.
    // Its second flag byte, 2, marks it as file-relative.
    ASSERT_TRUE(unit->AddSoundEvent("s.wav", 1000, 0x10201, 0, 44 + 100, 3000));
    TPlayArray segments;
    viewer.Selected = node;
    ASSERT_TRUE(viewer.BuildPlayList(nullptr, nullptr, segments, 0));
    // Building the list rewrites the event itself: 144 - 44 = 100, and the flag byte turns from 2
    // to 1 so that the header isn't subtracted twice. With record 2 skipped, 2000 of the 3000
    // bytes play, from 100 to 2100.
    EXPECT_EQ(unit->SoundEvents()[0].fileStart, 100);
    EXPECT_EQ(unit->SoundEvents()[0].flags, 0x10101u);
    EXPECT_EQ(segments, (TPlayArray{{100, 2100}}));
    // The change of offsets is bookkeeping and must not make the object look edited.
    EXPECT_FALSE(viewer.IsObjectModified(object));
    // The whole event plays while skipped samples are shown.
    unit->SetShowSkipped(255);
    // True with an empty list means that the event plays whole; false means that nothing can play,
    // as for index 1 below, which doesn't exist yet.
    EXPECT_TRUE(BuildSoundPlayList(viewer, unit, node, segments, 0));
    EXPECT_TRUE(segments.empty());
    EXPECT_FALSE(BuildSoundPlayList(viewer, unit, node, segments, 1));
    unit->SetShowSkipped(0);

    // A file-relative event whose file is gone: reported, nothing plays.
    ASSERT_TRUE(unit->AddSoundEvent(Path("gone.wav"), 1000, 0x10201, 0, 0, 3000));
    DialogDriver driver;
    QStringList texts;
    driver.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(BuildSoundPlayList(viewer, unit, node, segments, 1));
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(texts.join("\n").contains("gone.wav")) << texts.join("|").toStdString();
    // The failed event keeps its file-relative flag, since without the file there is no header
    // size to subtract.
    EXPECT_EQ(unit->SoundEvents()[1].flags, 0x10201u);
}

TEST(SoundIndex, RecordsToStretches)
{
    // Builds one 19-byte index record: the start and end offsets in the sound file at bytes 2 and
    // 6, then day, hour, minute and second in single bytes from 13, and milliseconds in two bytes
    // at 17.
    auto rec = [](quint32 start, quint32 end, int d, int h, int m, int s, int ms) {
        char r[19] = {};
        qToLittleEndian<quint32>(start, r + 2);
        qToLittleEndian<quint32>(end, r + 6);
        r[13] = char(d);
        r[14] = char(h);
        r[15] = char(m);
        r[16] = char(s);
        qToLittleEndian<quint16>(quint16(ms), r + 17);
        return QByteArray(r, 19);
    };
    std::vector<TSoundStretch> st;
    // The first record starts at 1 h 2 min 5.250 s = 3725250 ms. The second has equal offsets,
    // holds no sound and is passed over. The five trailing bytes are tolerated because entries
    // were found.
    ASSERT_TRUE(ParseSoundIndex(rec(144, 1044, 0, 1, 2, 5, 250) + rec(50, 50, 0, 0, 0, 0, 0)
                                    + rec(10, 100, 1, 0, 0, 0, 0) + QByteArray("short"),
                                44, st));
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].Start, 3725250);
    EXPECT_EQ(st[0].FileStart, 100);
    EXPECT_EQ(st[0].Length, 900);
    EXPECT_EQ(st[0].Flags, 0x10101u);
    EXPECT_EQ(st[1].Start, 86400000);
    // This record starts at byte 10, inside the 44-byte header. Its start is moved up to the data
    // and its length counts from there: 100 - 44 = 56.
    EXPECT_EQ(st[1].FileStart, 0);
    EXPECT_EQ(st[1].Length, 56);
    // Data too short for a single record is an error, unlike an index whose records are all empty.
    EXPECT_FALSE(ParseSoundIndex(QByteArray(), 44, st));
    EXPECT_FALSE(ParseSoundIndex(QByteArray(18, 'x'), 44, st));
    // Only passed-over records: no entry, but no reading error either.
    EXPECT_TRUE(ParseSoundIndex(rec(50, 50, 0, 0, 0, 0, 0), 44, st));
    EXPECT_TRUE(st.empty());
    // With no entry found, leftover bytes do count as a reading error.
    EXPECT_FALSE(ParseSoundIndex(rec(50, 50, 0, 0, 0, 0, 0) + QByteArray("short"), 44, st));
}

namespace {

// The same 19-byte layout as in the test above, with just the offsets and the seconds filled in.
QByteArray SrtRecord(quint32 start, quint32 end, int seconds)
{
    char r[19] = {};
    qToLittleEndian<quint32>(start, r + 2);
    qToLittleEndian<quint32>(end, r + 6);
    r[16] = char(seconds);
    return QByteArray(r, 19);
}

} // namespace

TEST_F(SoundTest, CompanionsOfAnImportedHistoryBecomeItsSound)
{
    fixture::Boxes boxes;
    auto u = fixture::Input(fixture::Hist(0, {1}, 10), KindHistory);
    const QString imported = Path("dose.pxh");
    Save(imported, "history");
    // The header states 4 data bytes, but 1000 more follow. The second event reaches byte 1044,
    // far past the stated size, and still keeps its full length.
    QByteArray wave = wavefixture::Wave({}, "abcd");
    wave.append(QByteArray(1000, 'x'));
    Save(Path("dose.wav"), wave);
    // The companions share the base name of the imported file. The middle record is empty, so two
    // events come out of three records.
    Save(Path("dose.srt"), SrtRecord(44, 544, 2) + SrtRecord(600, 600, 3) + SrtRecord(544, 1044, 5));
    CopySoundCompanions(*u, imported);
    const QString dest = viewer.TempSound + "/" + u->SoundFileName();
    EXPECT_EQ(Load(dest), wave);
    ASSERT_EQ(u->SoundFiles().size(), 1u);
    EXPECT_EQ(u->SoundFiles()[0].name, dest);
    // 8000 samples per second of 2 bytes in one channel give 16000 bytes per second.
    EXPECT_EQ(u->SoundFiles()[0].byteRate, 16000);
    ASSERT_EQ(u->SoundEvents().size(), 2u);
    EXPECT_EQ(u->SoundEvents()[1].start, 5000);
    EXPECT_EQ(u->SoundEvents()[1].fileStart, 544 - 44);
    EXPECT_EQ(u->SoundEvents()[1].length, 500);
    EXPECT_EQ(u->SoundEvents()[1].flags, 0x10101u);

    // A sound file already in the temporary folder is used as it is.
    auto v = fixture::Input(fixture::Hist(0, {1}, 10), KindHistory, "ZEL-20", "other");
    const QString dest2 = viewer.TempSound + "/" + v->SoundFileName();
    // The content isn't even a wave file, so any copying over it would show. The events are still
    // taken from the index beside the imported file.
    Save(dest2, "kept");
    CopySoundCompanions(*v, imported);
    EXPECT_EQ(Load(dest2), "kept");
    EXPECT_EQ(v->SoundEvents().size(), 2u);
}

TEST_F(SoundTest, BrokenCompanionsAreReportedAndGiveNoSound)
{
    fixture::Boxes boxes;
    auto u = fixture::Input(fixture::Hist(0, {1}, 10), KindHistory);
    Save(Path("d.pxh"), "history");
    Save(Path("d.wav"), "not a wave");
    Save(Path("d.srt"), SrtRecord(44, 544, 2));
    // The index is valid but the wave isn't. One dialog names the reading error and its
    // consequence, and the history stays without events.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    CopySoundCompanions(*u, Path("d.pxh"));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("Data reading error in file:"));
    EXPECT_TRUE(seen.join(" ").contains("Sounds associated with history will be unavailable."));
    EXPECT_FALSE(u->HasSoundEvents());
    // Without the index nothing happens at all.
    QFile::remove(Path("d.srt"));
    // No driver is waiting now: a wave file without its index is no error, and it isn't taken over
    // as a sound either.
    CopySoundCompanions(*u, Path("d.pxh"));
    EXPECT_FALSE(u->HasSoundFiles());
}
