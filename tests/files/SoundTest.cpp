// Sound reference files, wave data and sound indexes.
#include "DataFixtures.h"
#include "DialogDriver.h"
#include "FilesTestUtil.h"
#include "ZiruvavDisk.h"
#include "ZiruvavSound.h"
#include "ZiruvavWaveFile.h"

#include <QBuffer>
#include <QtEndian>

using namespace ziruvav;

namespace {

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
        ResetSoundRefsTouched();
        wav = Path("s.wav");
        zlc = Path("s.zlc");
        Save(wav, "RIFF");
    }
    void Update(int32_t id, int mode, uint8_t kind)
    {
        UpdateSoundReferences({TWaveCntRec{wav, nullptr, id}}, mode, kind);
    }
    QString wav, zlc;
};

QByteArray Wave(const QByteArray& chunksBeforeData, bool withFormat = true)
{
    QByteArray fmt("fmt ", 4);
    char f[20] = {};
    qToLittleEndian<quint32>(16, f);
    qToLittleEndian<quint16>(1, f + 4);
    qToLittleEndian<quint16>(1, f + 6);
    qToLittleEndian<quint32>(8000, f + 8);
    qToLittleEndian<quint32>(16000, f + 12);
    qToLittleEndian<quint16>(2, f + 16);
    qToLittleEndian<quint16>(16, f + 18);
    fmt.append(f, 20);
    QByteArray body = QByteArray("WAVE") + (withFormat ? fmt : QByteArray()) + chunksBeforeData
                      + QByteArray("data\x04\0\0\0abcd", 12);
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return QByteArray("RIFF") + QByteArray(size, 4) + body;
}

} // namespace

TEST_F(SoundTest, SavedUserCreatesTheFileOpenUserDoesNot)
{
    Update(7, SoundRefAdd, SoundUserOpen);
    EXPECT_FALSE(PathExists(zlc));
    Update(7, SoundRefAdd, SoundUserSaved);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(7, 1));
    Update(7, SoundRefAdd, SoundUserSaved);
    EXPECT_EQ(Load(zlc).size(), 30);
}

TEST_F(SoundTest, FirstTouchDropsOpenRecordsAndAddTurnsOpenIntoSaved)
{
    Save(zlc, QByteArray("ZEL Ziruvav CONTEXT ") + Rec(1, 0) + Rec(2, 1) + Rec(3, 0));
    Update(3, SoundRefAdd, SoundUserOpen);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(2, 1) + Rec(3, 0));
    Update(3, SoundRefAdd, SoundUserSaved);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(2, 1) + Rec(3, 1));
    Update(3, SoundRefRemoveKind, SoundUserOpen);
    EXPECT_EQ(Load(zlc).size(), 40);
    Update(3, SoundRefRemoveAll, SoundUserOpen);
    EXPECT_EQ(Load(zlc), QByteArray("ZEL Ziruvav CONTEXT ") + Rec(2, 1));
    EXPECT_TRUE(PathExists(wav));
    Update(2, SoundRefRemoveKind, SoundUserSaved);
    EXPECT_FALSE(PathExists(zlc));
    EXPECT_FALSE(PathExists(wav));
}

TEST_F(SoundTest, ForeignReferenceFileAndTemporaryFolderAreLeftAlone)
{
    Save(zlc, "not a reference file at all");
    Update(1, SoundRefRemoveAll, SoundUserOpen);
    EXPECT_EQ(Load(zlc), "not a reference file at all");
    EXPECT_TRUE(PathExists(wav));
    const QString tempWav = viewer.TempSound + "/t.wav";
    Save(tempWav, "x");
    UpdateSoundReferences({TWaveCntRec{tempWav, nullptr, 5}}, SoundRefAdd, SoundUserSaved);
    EXPECT_FALSE(PathExists(viewer.TempSound + "/t.zlc"));
}

TEST(WaveData, FindsDataAfterFormatAndOtherChunks)
{
    const QByteArray list = QByteArray("LIST\x03\0\0\0xyz\0", 12); // odd size, padded
    QByteArray bytes = Wave(list);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TWaveHeader h;
    bool error = true;
    EXPECT_EQ(FindWaveData(&buf, h, error), 12 + 24 + 12 + 8);
    EXPECT_FALSE(error);
    EXPECT_EQ(h.AvgBytesPerSec, 16000u);
    EXPECT_EQ(h.SamplesPerSec, 8000u);
    EXPECT_EQ(h.DataSize, 4u);

    for (QByteArray bad : {Wave({}, false), Wave({}).left(30), QByteArray("RIFX"),
                           Wave(QByteArray("junk\xff\xff\0\0", 8))}) {
        QBuffer b(&bad);
        b.open(QIODevice::ReadOnly);
        EXPECT_EQ(FindWaveData(&b, h, error), -1);
        EXPECT_TRUE(error);
    }
    EXPECT_EQ(FindWaveData(nullptr, h, error), -1);
}

TEST(SoundIndex, RecordsToStretches)
{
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
    ASSERT_TRUE(ParseSoundIndex(rec(144, 1044, 0, 1, 2, 5, 250) + rec(50, 50, 0, 0, 0, 0, 0)
                                    + rec(10, 100, 1, 0, 0, 0, 0) + QByteArray("short"),
                                44, st));
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].Start, 3725250);
    EXPECT_EQ(st[0].FileStart, 100);
    EXPECT_EQ(st[0].Length, 900);
    EXPECT_EQ(st[0].Flags, 0x10101u);
    EXPECT_EQ(st[1].Start, 86400000);
    EXPECT_EQ(st[1].FileStart, 0);
    EXPECT_EQ(st[1].Length, 56);
    EXPECT_FALSE(ParseSoundIndex(QByteArray(), 44, st));
    EXPECT_FALSE(ParseSoundIndex(QByteArray(18, 'x'), 44, st));
    // Only passed-over records: no entry, but no reading error either.
    EXPECT_TRUE(ParseSoundIndex(rec(50, 50, 0, 0, 0, 0, 0), 44, st));
    EXPECT_TRUE(st.empty());
    EXPECT_FALSE(ParseSoundIndex(rec(50, 50, 0, 0, 0, 0, 0) + QByteArray("short"), 44, st));
}

namespace {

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
    QByteArray wave = Wave({});
    wave.append(QByteArray(1000, 'x'));
    Save(Path("dose.wav"), wave);
    Save(Path("dose.srt"), SrtRecord(44, 544, 2) + SrtRecord(600, 600, 3) + SrtRecord(544, 1044, 5));
    CopySoundCompanions(*u, imported);
    const QString dest = viewer.TempSound + "/" + u->SoundFileName();
    EXPECT_EQ(Load(dest), wave);
    ASSERT_EQ(u->SoundFiles().size(), 1u);
    EXPECT_EQ(u->SoundFiles()[0].name, dest);
    EXPECT_EQ(u->SoundFiles()[0].byteRate, 16000);
    ASSERT_EQ(u->SoundEvents().size(), 2u);
    EXPECT_EQ(u->SoundEvents()[1].start, 5000);
    EXPECT_EQ(u->SoundEvents()[1].fileStart, 544 - 44);
    EXPECT_EQ(u->SoundEvents()[1].length, 500);
    EXPECT_EQ(u->SoundEvents()[1].flags, 0x10101u);

    // A sound file already in the temporary folder is used as it is.
    auto v = fixture::Input(fixture::Hist(0, {1}, 10), KindHistory, "ZEL-20", "other");
    const QString dest2 = viewer.TempSound + "/" + v->SoundFileName();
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
    CopySoundCompanions(*u, Path("d.pxh"));
    EXPECT_FALSE(u->HasSoundFiles());
}
