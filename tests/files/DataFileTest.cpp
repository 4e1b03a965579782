// ".zel" data files: a hand-made image byte for byte, round trips, reader codes on
// small fixtures, the writer's questions and the object in the tree.
#include "DataFixtures.h"
#include "DialogDriver.h"
#include "FilesTestUtil.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavDisk.h"
#include "ZiruvavSound.h"

#include <QtEndian>
#include <cstring>

using namespace ziruvav;

namespace {

// The low byte comes first whatever the host's order, so the expected images do not depend on the
// writer's own helpers.
QByteArray I16(int v)
{
    char b[2];
    qToLittleEndian<int16_t>(int16_t(v), b);
    return QByteArray(b, 2);
}
// Takes 64 bits so that a QByteArray size can be passed without a cast; the value is cut to the 32
// bits stored.
QByteArray I32(int64_t v)
{
    char b[4];
    qToLittleEndian<int32_t>(int32_t(v), b);
    return QByteArray(b, 4);
}
QByteArray F64(double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}
// A length in four bytes, then the characters without a terminator: Str("D") is 01 00 00 00 44. An
// empty text is four zero bytes.
QByteArray Str(const QByteArray& s) { return I32(s.size()) + s; }
QByteArray U8(int v) { return QByteArray(1, char(v)); }

class DataFileTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        ResetSoundRefsTouched();
    }
    // A new object with the units filed in its groups.
    TTreeNode* Object(std::vector<std::unique_ptr<TData>> units, const QString& fileName = QString())
    {
        TTreeNode* o = viewer.NewObject(fileName);
        for (auto& u : units) {
            // Ownership leaves the unique_ptr here, and the plain pointer serves to ask the unit
            // for its group and name. Tests that need a unit after filing it take their own plain
            // pointer before the move.
            TData* raw = u.release();
            viewer.AddDataNode(viewer.GroupNode(o, raw->Category(), raw->BlockKind()), raw->InternalName(), raw);
        }
        return o;
    }
    fixture::Boxes boxes; // block refusals are recorded, not shown
};

} // namespace

TEST_F(DataFileTest, HandMadeImageByteForByte)
{
    auto u = fixture::Input(fixture::Meas(0), KindMeasurement);
    u->SetDataId(0x12345678);
    u->SetMeterTypeCode(2);
    u->SetRange(30, 120);
    u->SetExposureTime(0.25);
    // Copied while the unit is still held here; the block is compared as a whole, and the bytes
    // around it are spelled out below.
    const QByteArray block = u->Block();
    TData* raw = u.get();
    TTreeNode* o = Object({});
    // Filed by hand instead of through Object() to give the node the name "x". That name does not
    // occur in the expected image, as the caption is not part of the file.
    viewer.AddDataNode(viewer.GroupNode(o, 0, 0), "x", u.release());
    viewer.SetObjectComment(o, "Hi");
    ASSERT_TRUE(WriteDataFile(Path("hand.zel"), o, 0, false));

    // The header takes 27 bytes: 12 for "ZEL Ziruvav ", 5 for "DATA ", 5 for "ver. " and 5 for
    // "2.63 ". The comment's length follows at offset 27.
    QByteArray want = QByteArray("ZEL Ziruvav DATA ver. 2.63 ") + I32(2) + "Hi";
    // A record begins with block kind and category, then the meter text, the description and one
    // more text. These take 4 + 4 + 10 + 5 + 4 = 27 bytes, after which come the block's size, 78,
    // and the block.
    want += I32(0) + I32(0) + Str("ZEL-20") + Str("D") + Str("") + I32(78) + block + Str("");
    // Numbers that were not set are stored as -32768 in the 16-bit limits; the 0.25 is the
    // exposure time given above.
    want += Str("") + I16(-32768) + I16(-32768) + U8(255) + Str("") + F64(-1.0) + I32(0) + I32(-1)
            + I32(-1) + I32(0) + I32(-1) + U8(0) + U8(255) + F64(0.25) + U8(255) + U8(0)
            + I16(-1) + I16(-1) + I16(-1) + U8(0) + U8(0);
    // The length of what follows it, up to the end of the file: 55 bytes of fields, a 4-byte zero,
    // the 8 letters of "PICTURES" and another 4-byte zero make 71. Adding a field to this part
    // changes the number.
    want += I32(71);
    want += U8(2) + U8(0) + Str("") + I16(30) + I16(120) + U8(0) + U8(0) + U8(0) + Str("") + U8(0)
            + I16(raw->ShowRangeLow()) + I16(raw->ShowRangeHigh()) + U8(0) + Str("") + Str("");
    want += I16(0) + I16(0) + I32(0x12345678);
    for (int i = 0; i < 8; ++i)
        want += I16(-32768);
    want += I32(0) + "PICTURES" + I32(0);
    // The image takes these two from the unit itself, so their values are pinned here: the range
    // 30 to 120 is shown as 25 to 125, five further at each end.
    EXPECT_EQ(raw->ShowRangeLow(), 25);
    EXPECT_EQ(raw->ShowRangeHigh(), 125);
    EXPECT_EQ(Load(Path("hand.zel")).toHex(), want.toHex());

    // The language changes only the word at offset 12. "DANE" is as long as "DATA", so from offset
    // 17 on both files must agree byte for byte.
    viewer.Language = 0;
    ASSERT_TRUE(WriteDataFile(Path("hand.zel"), o, 0, false));
    EXPECT_TRUE(Load(Path("hand.zel")).startsWith("ZEL Ziruvav DANE ver. 2.63 "));
    EXPECT_EQ(Load(Path("hand.zel")).mid(17), want.mid(17));
}

TEST_F(DataFileTest, RoundTripKeepsEveryField)
{
    Save(viewer.TempSound + "/rec.wav", "RIFF....WAVE");
    auto in = fixture::Input(fixture::Meas(1), KindMeasurement, "ZEL-20, opt", "octave ąę");
    in->SetBandUsed(3, false);
    in->SetUserName("wejście");
    // Cursor and lock are set on the input unit to show that they do not come back, while the
    // processed unit's do.
    in->SetCursorA(0);
    in->SetLocked(255);
    in->SetDataComment("komentarz");
    in->SetSourceFiles("a.txt|b.txt");
    in->SetPictureIndexes({1});
    auto pr = fixture::Processed(fixture::Hist(2, {1, 2}, 5), KindHistory, "ZEL-20||hist");
    pr->SetRecordUsed(2, false);
    pr->SetBandUsed(0, false);
    pr->SetUserName("processed");
    pr->SetNote("note");
    pr->SetTimeChartLimit(650);
    pr->SetBandLimit(4, 700);
    pr->SetSpectrumLimitMode(1);
    pr->SetBandLimitName("Norma");
    pr->SetZoomPxPerSample(2.5);
    pr->SetFirstShownSample(1);
    pr->SetCursorA(1);
    pr->SetCursorB(4);
    pr->SetTableRecord(3);
    pr->SetSpareNumber(77);
    pr->SetChartParameter(1);
    pr->SetChartBand(12);
    pr->SetExposureTime(0.5);
    pr->SetShowSkipped(0);
    pr->SetStatisticsState(TStatisticsState{3, {10, -1, 20}});
    pr->SetLocked(255);
    pr->SetMeterTypeCode(2);
    pr->SetMeterTypeText("ZEL-20 typ");
    pr->SetRange(40, 130);
    pr->SetShowRange(35, 135);
    pr->SetImported(255);
    pr->SetMerged(255);
    pr->SetDosemeterMode(255);
    pr->AddMemoryCells({3, 4, 9});
    TLevelLimits limits;
    limits.fill(int16_t(-32768));
    limits[1] = 9000;
    pr->SetLevelLimits(limits);
    ASSERT_TRUE(pr->AddSoundEvent(viewer.TempSound + "/rec.wav", 16000, 0x10101, 1000, 44, 3200));
    // A second event from the same recording at the same rate: it must share the file entry of the
    // first, so one sound file is expected below, not two.
    ASSERT_TRUE(pr->AddSoundEvent(viewer.TempSound + "/rec.wav", 16000, 0x10101, 3000, 5000, 800));
    pr->SetPictureIndexes({0, 1});
    // The units move into the tree next, so ids and plain pointers are taken now. The pointers
    // stay good while the tree holds the units, and the read copies are compared with them.
    const int32_t inId = in->DataId(), prId = pr->DataId();
    TData* inRaw = in.get();
    TData* prRaw = pr.get();
    std::vector<std::unique_ptr<TData>> units;
    // The processed unit goes in first on purpose: the file must follow the order of the groups in
    // the tree, not the order of filing.
    units.push_back(std::move(pr));
    units.push_back(std::move(in));
    TTreeNode* o = Object(std::move(units));
    viewer.SetObjectComment(o, "Obiekt ŁÓDŹ\r\nline 2");
    viewer.Pictures(o) = {TDataPicture{"p1.jpg", "first", 1, 10, 20, QByteArray("\xff\xd8jpeg", 6)},
                          TDataPicture{"p2.bmp", "", 3, 1, 1, QByteArray("BM")}};

    const QString file = Path("round.zel");
    ASSERT_TRUE(WriteDataFile(file, o, 0, false));
    // A successful save also updates the object: it is no longer modified, counts as being on
    // disk, takes the file's name, and its entry ends with the format version.
    EXPECT_FALSE(viewer.IsObjectModified(o));
    EXPECT_TRUE(viewer.IsObjectOnDisk(o));
    EXPECT_EQ(viewer.GetObjectFileName(o), file);
    EXPECT_TRUE(viewer.GetObjectEntryValue(o).endsWith("2.63"));
    // The sound went beside the file, named bare, with its reference file.
    EXPECT_EQ(prRaw->SoundFiles()[0].name, "rec.wav");
    EXPECT_TRUE(PathExists(Path("rec.wav")));
    // 20 characters of "ZEL Ziruvav CONTEXT " and one entry of 4 + 1 + 1 + 4 bytes, as written by
    // hand in BackupTimesAndPendingSoundUsers. Two events of one unit make one entry.
    EXPECT_EQ(Load(Path("rec.zlc")).size(), 30);

    TDataFileContent c;
    ASSERT_EQ(ReadDataFile(file, c), 0);
    EXPECT_EQ(c.Version, "2.63");
    EXPECT_EQ(c.Comment, QString("Obiekt ŁÓDŹ\r\nline 2"));
    // The reader hands the picture section over as raw bytes, and ParsePictures takes it apart in
    // a second step.
    ASSERT_TRUE(c.Pictures.has_value());
    TDataPictures pics;
    ParsePictures(*c.Pictures, pics);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(pics[0].Name, "p1.jpg");
    EXPECT_EQ(pics[0].Description, "first");
    EXPECT_EQ(pics[0].Height, 20);
    EXPECT_EQ(pics[1].Bytes, "BM");
    ASSERT_EQ(c.Units.size(), 2u);
    // Tree order: INPUT DATA first.
    const TData& a = *c.Units[0];
    const TData& b = *c.Units[1];
    EXPECT_EQ(a.DataId(), inId);
    EXPECT_EQ(a.Category(), 0);
    EXPECT_EQ(a.InputMeterText(), "ZEL-20, opt");
    EXPECT_EQ(a.InputDescription(), QString("octave ąę"));
    EXPECT_EQ(a.Block(), inRaw->Block());
    EXPECT_EQ(a.BandUse(), inRaw->BandUse());
    EXPECT_EQ(a.UserName(), QString("wejście"));
    EXPECT_EQ(a.CursorA(), -1);   // view state of INPUT DATA is not kept
    // The input unit was locked with 255 before the save; the processed unit below keeps that
    // value.
    EXPECT_EQ(a.Locked(), 0);
    EXPECT_EQ(a.DataComment(), "komentarz");
    EXPECT_EQ(a.SourceFiles(), "a.txt|b.txt");
    EXPECT_EQ(a.PictureIndexes(), TPictureIndexes{1});

    EXPECT_EQ(b.DataId(), prId);
    EXPECT_EQ(b.ProcessedKey(), "ZEL-20||hist");
    EXPECT_EQ(b.Block(), prRaw->Block());
    EXPECT_FALSE(b.IsRecordUsed(2));
    EXPECT_EQ(b.BandUse(), prRaw->BandUse());
    EXPECT_EQ(b.UserName(), "processed");
    EXPECT_EQ(b.PreviousUserName(), prRaw->PreviousUserName());
    EXPECT_EQ(b.Note(), "note");
    EXPECT_EQ(b.TimeChartLimit(), 650);
    // This limit was not set above, so it has to come back as the unset value and not as 0.
    EXPECT_EQ(b.SpectrumChartLimit(), -32768);
    EXPECT_EQ(b.BandLimits(), prRaw->BandLimits());
    EXPECT_EQ(b.SpectrumLimitMode(), 1);
    EXPECT_EQ(b.BandLimitName(), "Norma");
    EXPECT_EQ(b.ZoomPxPerSample(), 2.5);
    EXPECT_EQ(b.FirstShownSample(), 1);
    EXPECT_EQ(b.CursorA(), 1);
    EXPECT_EQ(b.CursorB(), 4);
    EXPECT_EQ(b.TableRecord(), 3u);
    EXPECT_EQ(b.SpareNumber(), 77);
    EXPECT_EQ(b.ChartParameter(), 1);
    EXPECT_EQ(b.ChartBand(), 12);
    EXPECT_EQ(b.ExposureTime(), 0.5);
    EXPECT_EQ(b.ShowSkipped(), 0);
    EXPECT_EQ(b.StatisticsState(), (TStatisticsState{3, {10, -1, 20}}));
    EXPECT_EQ(b.Locked(), 255);
    EXPECT_EQ(b.MeterTypeCode(), 2);
    EXPECT_EQ(b.MeterTypeText(), "ZEL-20 typ");
    EXPECT_EQ(b.RangeLow(), 40);
    EXPECT_EQ(b.RangeHigh(), 130);
    EXPECT_EQ(b.StoredShowRangeLow(), 35);
    EXPECT_EQ(b.StoredShowRangeHigh(), 135);
    // These three are checked only for being set, whereas the lock is compared with the exact 255.
    EXPECT_NE(b.Imported(), 0);
    EXPECT_NE(b.Merged(), 0);
    EXPECT_NE(b.DosemeterMode(), 0);
    EXPECT_EQ(b.MemoryCells(), (TCellIndexesArray{3, 4, 9}));
    EXPECT_EQ(b.LevelLimits(), limits);
    EXPECT_EQ(b.SoundFiles(), (TSoundFileList{{"rec.wav", 16000}}));
    EXPECT_EQ(b.SoundEvents(), prRaw->SoundEvents());
    EXPECT_EQ(b.PictureIndexes(), (TPictureIndexes{0, 1}));
    EXPECT_EQ(b.FormatVersion(), "2.63");
}

TEST_F(DataFileTest, ReaderCodesOnSmallFixtures)
{
    auto u = fixture::Input(fixture::Meas(0), KindMeasurement);
    const QByteArray good = DataFileBytes("2.63", 1, "C", {u.get()}, QByteArray());
    // Start of the first record: the 27-byte header, four bytes of comment length and the single
    // letter "C", so 32. The offsets in the table count from here.
    const qsizetype rec = 17 + 10 + 4 + 1;
    // Start of the length-counted part, found backwards from "PICTURES": 55 bytes of fields and a
    // 4-byte zero lie between. Its length L is in the four bytes before ext.
    const qsizetype ext = good.indexOf("PICTURES") - 59;
    // Overwrites bytes in a copy without changing the size, so the offsets worked out for the good
    // file hold for each damaged one.
    auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Imitates a later minor version: five unknown bytes at the end, with L raised from 71 to 76
    // to cover them. The reader must accept the file and step over them.
    QByteArray v299 = good;
    v299.replace("ver. 2.63 ", "ver. 2.99 ");
    v299.replace(ext - 4, 4, I32(71 + 5));
    v299.append("newer");
    // L claims 200 bytes where 71 are left.
    QByteArray bigL = patched(ext - 4, I32(200));
    // The result is 0 for a readable file, -1 for a damaged one, -2 for a foreign header and -3
    // for a higher major version. The last column counts the units left in the content; a file
    // that stops right after its comment is valid and has none.
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        size_t units;
    } cases[] = {
        {"good", good, 0, 1},
        {"ends after the comment", good.left(rec), 0, 0},
        {"newer minor version skipped by L", v299, 0, 1},
        {"major 3", QByteArray("ZEL Ziruvav DANE ver. 3.0 ") + I32(0), -3, 0},
        {"foreign", "ZEL Ziruvav BAND LIMITS ver. 2.63 ", -2, 0},
        {"cut in the version", good.left(22), -1, 0},
        {"comment longer than the file", patched(27, I32(1000)), -1, 0},
        {"block kind 2", patched(rec, I32(2)), -1, 0},
        {"category -1", patched(rec + 4, I32(-1)), -1, 0},
        {"string past the end", patched(rec + 8, I32(100000)), -1, 0},
        {"block size past the end", patched(rec + 27, I32(-5)), -1, 0},
        {"L past the end", bigL, -1, 0},
        {"negative picture count", patched(ext + 55, I32(-3)), -1, 0},
        {"cut in a record", good.left(good.size() - 3), -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataFileContent content;
        EXPECT_EQ(ParseDataFile(c.bytes, content), c.code);
        EXPECT_EQ(content.Units.size(), c.units);
    }
    TDataFileContent content;
    // An absent file has its own code, which only the function that opens files can give;
    // ParseDataFile starts from bytes already read.
    EXPECT_EQ(ReadDataFile(Path("none.zel"), content), -4);

    // A negative string length is the empty text: the meter text here.
    QByteArray neg = good;
    // Replaces the length and the six letters of "ZEL-20" together, 10 bytes by 4, so that the
    // description follows directly. The reader must therefore take no characters for the length
    // -7, or the rest of the record would be misread.
    neg.replace(rec + 8, 10, I32(-7));
    neg.insert(rec + 12, QByteArray(0, '\0'));
    TDataFileContent n;
    ASSERT_EQ(ParseDataFile(neg, n), 0);
    ASSERT_EQ(n.Units.size(), 1u);
    EXPECT_EQ(n.Units[0]->InputMeterText(), "");
}

TEST_F(DataFileTest, OldFormatsAndStoredValues)
{
    QByteArray zeroLevels = fixture::Meas(0);
    auto u = fixture::Input(zeroLevels, KindMeasurement);
    // The type code and the dosemeter mode disagree on purpose. When the mode is worked out from
    // code 4 it becomes 255, and when it is read from the file it stays 0, so the two ways can be
    // told apart.
    u->SetMeterTypeCode(4);
    u->SetDosemeterMode(0);
    u->SetUserName("name");
    // Format 1: part 1 only; everything else keeps its default.
    TDataFileContent v1;
    // The same unit is written in each format in turn, so any difference in what is read comes
    // from the version alone.
    ASSERT_EQ(ParseDataFile(DataFileBytes("1.5", 1, "", {u.get()}, {}), v1), 0);
    ASSERT_EQ(v1.Units.size(), 1u);
    EXPECT_EQ(v1.Version, "1.5");
    EXPECT_EQ(v1.Units[0]->UserName(), "");
    // The unit has code 4, but format 1 does not carry it.
    EXPECT_EQ(v1.Units[0]->MeterTypeCode(), 0);
    // Older than 2.60: zero levels become unset; up to 2.30 the dosemeter mode comes
    // from the meter type code.
    TDataFileContent v230;
    ASSERT_EQ(ParseDataFile(DataFileBytes("2.30", 1, "", {u.get()}, {}), v230), 0);
    ASSERT_EQ(v230.Units.size(), 1u);
    // Offset 22 of the block holds a level that is 0 in the unit. For 2.30 it turns into the unset
    // value, while the 2.63 file below keeps the 0 as a real level.
    EXPECT_EQ(GetI16(v230.Units[0]->BlockData() + 22), -32768);
    EXPECT_EQ(v230.Units[0]->DosemeterMode(), 255);
    EXPECT_EQ(v230.Units[0]->UserName(), "name");
    TDataFileContent v263;
    ASSERT_EQ(ParseDataFile(DataFileBytes("2.63", 1, "", {u.get()}, {}), v263), 0);
    EXPECT_EQ(GetI16(v263.Units[0]->BlockData() + 22), 0);
    EXPECT_EQ(v263.Units[0]->DosemeterMode(), 0);

    // A stored id of 0 leaves the constructor's id.
    u->SetDataId(0);
    TDataFileContent z;
    ASSERT_EQ(ParseDataFile(DataFileBytes("2.63", 1, "", {u.get()}, {}), z), 0);
    EXPECT_NE(z.Units[0]->DataId(), 0);
}

TEST_F(DataFileTest, RefusedRecordsAndUnsafeValuesInTheFile)
{
    auto bad = fixture::Input(fixture::Meas(0), KindMeasurement);
    auto good = fixture::Processed(fixture::Hist(0, {1}, 3), KindHistory);
    // Positions outside the unit's data; the checks after reading show what each becomes.
    good->SetCursorA(99);
    good->SetCursorB(-7);
    good->SetTableRecord(50);
    good->SetFirstShownSample(8);
    good->SetChartBand(40);
    good->SetChartParameter(5);
    ASSERT_TRUE(good->AddSoundEvent("/elsewhere/evil.wav", 8000, 0, 0, 0, 10));
    QByteArray bytes = DataFileBytes("2.63", 1, "", {bad.get(), good.get()}, {});
    // Spoil the first record's block type: its block fails validation.
    bytes[17 + 10 + 4 + 31 + 8] = char(99);
    TDataFileContent c;
    // A refused block does not end the reading: the record's lengths are intact, so the reader
    // finds the next one, and the refusal is told in one message box.
    ASSERT_EQ(ParseDataFile(bytes, c), 0);
    ASSERT_EQ(c.Units.size(), 1u);
    EXPECT_EQ(boxes.shown.size(), 1u);
    const TData& u = *c.Units[0];
    // Too high a cursor or table record stops at 2, the last of three, and a negative cursor
    // becomes -1. The first shown sample, the chart band and the parameter are not moved to the
    // nearest limit but go back to 0, 255 and 0.
    EXPECT_EQ(u.CursorA(), 2);
    EXPECT_EQ(u.CursorB(), -1);
    EXPECT_EQ(u.TableRecord(), 2u);
    EXPECT_EQ(u.FirstShownSample(), 0);
    EXPECT_EQ(u.ChartBand(), 255);
    EXPECT_EQ(u.ChartParameter(), 0);
    // A sound file name with a folder is not taken.
    EXPECT_FALSE(u.HasSoundEvents());
}

TEST_F(DataFileTest, ObjectOpensIntoTheTree)
{
    auto m = fixture::Input(fixture::Meas(0), KindMeasurement);
    auto h = fixture::Processed(fixture::Hist(0, {1}, 2), KindHistory);
    h->SetUserName("Named");
    // Noted before the unit moves into the tree; it is the caption expected after opening, since
    // this unit has no user name.
    const QString internal = m->InternalName();
    std::vector<std::unique_ptr<TData>> units;
    units.push_back(std::move(m));
    units.push_back(std::move(h));
    TTreeNode* o = Object(std::move(units));
    viewer.SetObjectComment(o, "comment");
    viewer.Pictures(o) = {TDataPicture{"p", "d", 1, 1, 1, "x"}};
    ASSERT_TRUE(WriteDataFile(Path("open.zel"), o, 0, false));

    // Opening fills an object that already exists, so an empty one is made first. Comment, units,
    // pictures, file name and caption must all come from the file.
    TTreeNode* fresh = viewer.NewObject();
    ASSERT_TRUE(LoadObjectFile(Path("open.zel"), fresh));
    EXPECT_EQ(viewer.GetObjectComment(fresh), "comment");
    EXPECT_EQ(viewer.ChildCount(viewer.GroupNode(fresh, 0, 0)), 1);
    EXPECT_EQ(viewer.NodeCaption(viewer.ChildNode(viewer.GroupNode(fresh, 0, 0), 0)), internal);
    EXPECT_EQ(viewer.NodeCaption(viewer.ChildNode(viewer.GroupNode(fresh, 1, 1), 0)), "Named");
    EXPECT_EQ(viewer.Pictures(fresh).size(), 1u);
    EXPECT_EQ(viewer.CurrentPicture(fresh), 0);
    EXPECT_TRUE(viewer.IsObjectOnDisk(fresh));
    EXPECT_FALSE(viewer.IsObjectModified(fresh));
    EXPECT_EQ(viewer.GetObjectFileName(fresh), Path("open.zel"));
    // The caption is the file's name without folder and extension.
    EXPECT_EQ(viewer.NodeCaption(fresh), "open");
    EXPECT_TRUE(viewer.GetObjectEntryValue(fresh).endsWith("2.63"));
    // The units tell the main window of their changes.
    TData* unit = viewer.NodeData(viewer.ChildNode(viewer.GroupNode(fresh, 1, 1), 0));
    ASSERT_NE(unit, nullptr);
    unit->SetUserName("changed");
    // Exactly one entry also shows that opening the file did not itself report a change.
    ASSERT_EQ(viewer.ChangedUnits.size(), 1u);
    EXPECT_EQ(viewer.ChangedUnits[0], unit);
}

TEST_F(DataFileTest, OpenFailuresAskAndDropTheObject)
{
    const int before = viewer.ObjectCount();
    TTreeNode* o = viewer.NewObject();
    DialogDriver drv;
    QStringList seen;
    // The answers are set up before the call because LoadObjectFile returns only when its message
    // has been closed. Finished() then tells that the dialog did appear and every step was used.
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(LoadObjectFile(Path("none.zel"), o));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("File not found:"));
    // The failed load has taken the object out of the tree, so its node must not be used after
    // this.
    EXPECT_EQ(viewer.ObjectCount(), before);

    // A reading error offers to try again; clearing the box gives up.
    Save(Path("cut.zel"), QByteArray("ZEL Ziruvav DATA ver. 2.63 ") + I32(99));
    TTreeNode* o2 = viewer.NewObject();
    DialogDriver again;
    // The box must be cleared before OK, since OK with it set means another attempt at the same
    // file.
    again.Toggle("Try again").Click("OK");
    EXPECT_FALSE(LoadObjectFile(Path("cut.zel"), o2));
    EXPECT_TRUE(again.Finished());
    EXPECT_EQ(viewer.ObjectCount(), before);
}

TEST_F(DataFileTest, OverwritingOlderFormatsAndForeignFiles)
{
    auto u = fixture::Input(fixture::Meas(0), KindMeasurement);
    std::vector<std::unique_ptr<TData>> units;
    units.push_back(std::move(u));
    TTreeNode* o = Object(std::move(units));
    // The units stay in the tree; the list only borrows them to produce a file in the old format.
    std::vector<TData*> list = viewer.ObjectDataUnits(o);
    const QString file = Path("old.zel");
    const QByteArray v15 = DataFileBytes("1.5", 1, "", list, {});

    Save(file, v15);
    DialogDriver no;
    no.Click("No");
    // "No" refuses the new format, not the save: the call succeeds and the file is written again
    // as 1.5, with its size unchanged.
    ASSERT_TRUE(WriteDataFile(file, o, 0, false));
    EXPECT_TRUE(no.Finished());
    EXPECT_TRUE(Load(file).startsWith("ZEL Ziruvav DATA ver. 1.5 "));
    EXPECT_EQ(Load(file).size(), v15.size());

    DialogDriver yes;
    yes.Click("Yes");
    // The file is still 1.5 from the step before, so the question comes again, and "Yes" brings it
    // up to 2.63.
    ASSERT_TRUE(WriteDataFile(file, o, 0, false));
    EXPECT_TRUE(yes.Finished());
    EXPECT_TRUE(Load(file).startsWith("ZEL Ziruvav DATA ver. 2.63 "));

    Save(file, v15);
    DialogDriver esc;
    esc.Key(Qt::Key_Escape);
    // Escape gives up the save altogether: the result is false and the old bytes are untouched,
    // unlike after "No".
    EXPECT_FALSE(WriteDataFile(file, o, 0, false));
    EXPECT_TRUE(esc.Finished());
    EXPECT_EQ(Load(file), v15);

    Save(file, "something else");
    DialogDriver foreign;
    QStringList seen;
    foreign.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("No");
    // For a file that is no data file the question is whether to write at all, so here "No" makes
    // the call fail.
    EXPECT_FALSE(WriteDataFile(file, o, 0, false));
    EXPECT_TRUE(foreign.Finished());
    EXPECT_TRUE(seen.join(" ").contains("is not ZEL Ziruvav program data file."));
    EXPECT_EQ(Load(file), "something else");
}

TEST_F(DataFileTest, BackupTimesAndPendingSoundUsers)
{
    viewer.DataDir = dir;
    viewer.BackupDir = dir;
    viewer.BackupOn = true;
    auto u = fixture::Input(fixture::Meas(0), KindMeasurement);
    std::vector<std::unique_ptr<TData>> units;
    units.push_back(std::move(u));
    TTreeNode* o = Object(std::move(units));
    const QString file = Path("Hall.zel");
    Save(file, "previous");
    DialogDriver drv;
    drv.Click("Yes"); // not a data file: write anyway
    // The object was opened from a file created in 2020.
    viewer.SetObjectEntryValue(o, "100" + QString("2020-01-02 03:04:05.006") + "2020-01-02 03:04:05.006");
    Save(Path("gone.wav"), "RIFF");
    // One user, unit 42, is on record for this sound. When it is struck off nobody is left, and
    // both the sound and this file have to go.
    Save(Path("gone.zlc"), QByteArray("ZEL Ziruvav CONTEXT ") + I32(42) + U8(1) + U8(1) + I32(0));
    // The first entry belongs to the object being saved and is settled by the save; the second
    // belongs to no object and must stay in the list.
    viewer.PendingSoundUsers() = {TWaveCntRec{Path("gone.wav"), o, 42},
                                  TWaveCntRec{Path("other.wav"), nullptr, 43}};
    ASSERT_TRUE(WriteDataFile(file, o, 0, false));
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(Load(Path("Hall.~zel")), "previous");
    EXPECT_TRUE(Load(file).startsWith("ZEL Ziruvav DATA"));
    const QString entry = viewer.GetObjectEntryValue(o);
    // The entry is three characters, then two times of 23 characters each: created at offset 3,
    // modified at 26. The first is carried over and the second is taken from the new file.
    EXPECT_EQ(entry.mid(3, 23), "2020-01-02 03:04:05.006");
    EXPECT_EQ(entry.mid(26, 23), FileModifiedText(file));
    // The file on disk was made by this test, yet it must show the object's creation time of 2020.
    EXPECT_EQ(FileCreatedText(file), "2020-01-02 03:04:05.006");
    ASSERT_EQ(viewer.PendingSoundUsers().size(), 1u);
    EXPECT_EQ(viewer.PendingSoundUsers()[0].dataId, 43);
    EXPECT_FALSE(PathExists(Path("gone.wav")));
    EXPECT_FALSE(PathExists(Path("gone.zlc")));
}

TEST_F(DataFileTest, FailuresAreReportedAndTheOldFileStays)
{
    // Pictures without a data unit have no place in the format: refused, not dropped.
    TTreeNode* empty = viewer.NewObject();
    viewer.Pictures(empty) = {TDataPicture{"p", "", 1, 1, 1, "x"}};
    DialogDriver pics;
    pics.Click("OK");
    EXPECT_FALSE(WriteDataFile(Path("pics.zel"), empty, 0, false));
    EXPECT_TRUE(pics.Finished());
    EXPECT_FALSE(PathExists(Path("pics.zel")));

    // A folder of the file's name cannot be replaced: the writing error is shown.
    // The unit's sound keeps its place when the save fails.
    auto u = fixture::Processed(fixture::Hist(0, {1}, 3), KindHistory);
    Save(viewer.TempSound + "/kept.wav", "RIFF");
    ASSERT_TRUE(u->AddSoundEvent(viewer.TempSound + "/kept.wav", 8000, 0x10101, 0, 0, 10));
    TData* raw = u.get();
    std::vector<std::unique_ptr<TData>> units;
    units.push_back(std::move(u));
    TTreeNode* o = Object(std::move(units));
    // Set by hand so that the check after the failed save means something: only a successful one
    // may clear it.
    viewer.SetObjectModified(o, true);
    QDir().mkpath(Path("folder.zel"));
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(WriteDataFile(Path("folder.zel"), o, 0, false));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("Data writing error in file:"));
    EXPECT_TRUE(viewer.IsObjectModified(o));
    EXPECT_TRUE(QFileInfo(Path("folder.zel")).isDir());
    // A successful save would have left the bare name "kept.wav" here, as in
    // RoundTripKeepsEveryField. After a failure the unit must still point to the file in the
    // temporary folder.
    EXPECT_EQ(raw->SoundFiles()[0].name, viewer.TempSound + "/kept.wav");
}

TEST_F(DataFileTest, LargeBlocksAreReadStraightFromTheFile)
{
    // A history larger than the reader's window between small units, read from disk.
    auto before = fixture::Input(fixture::Meas(0), KindMeasurement, "ZEL-20", "a");
    auto big = fixture::Processed(fixture::Hist(0, {1, 2, 3}, 30000), KindHistory);
    auto after = fixture::Processed(fixture::Meas(3), KindMeasurement, "ZEL-20||z");
    after->SetDataComment(QString(70000, 'c')); // a string across window ends
    const QByteArray bigBlock = big->Block();
    // Borrowed pointers: the test keeps the units and compares them with what was read.
    std::vector<TData*> units{before.get(), big.get(), after.get()};
    const QByteArray bytes = DataFileBytes("2.63", 1, "comment", units, QByteArray("pic"));
    Save(Path("big.zel"), bytes);
    TDataFileContent c;
    ASSERT_EQ(ReadDataFile(Path("big.zel"), c), 0);
    ASSERT_EQ(c.Units.size(), 3u);
    EXPECT_EQ(c.Units[1]->Block(), bigBlock);
    EXPECT_EQ(c.Units[2]->DataComment().size(), 70000);
    EXPECT_EQ(c.Units[2]->Block(), after->Block());
    // The picture bytes need not be a valid picture list, because reading the file does not parse
    // them.
    EXPECT_EQ(c.Pictures.value_or(QByteArray()), "pic");

    // Cut inside the large block: the unit before it stays, the result is -1.
    Save(Path("cut.zel"), bytes.left(bytes.size() / 2));
    TDataFileContent cut;
    EXPECT_EQ(ReadDataFile(Path("cut.zel"), cut), -1);
    // Only the small unit in front counts; the half-read history is not added.
    EXPECT_EQ(cut.Units.size(), 1u);
}
