// Import of other meters' files: every kind from a small fixture, the blocks it
// gives, the run's messages and summary, and refusals of broken files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QWidget>

#include <set>

#include "ConfBox.h"
#include "Cp1250.h"
#include "DialogDriver.h"
#include "ImportFixtures.h"
#include "MemoryViewer.h"
#include "TestEnv.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDataDialogs.h"
#include "ZiruvavImport.h"

using namespace ziruvav;
using namespace importfix;

namespace {

// Levels in a unit's block are tenths of a decibel, so 94.5 dB reads as 945, and -32768 marks an
// unset one. The offset is in bytes and is not checked against BlockSize().
int16_t W(const TData* u, int offset) { return GetI16(u->BlockData() + offset); }

// The importer reaches the tree and shows its data messages through process-wide hooks. The
// fixture points them at its own viewer and list for one test and takes them back afterwards, so
// each test starts with an empty tree.
class ImportTest : public ::testing::Test {
protected:
    TMemoryViewer viewer;
    std::vector<QString> refusals;
    int32_t savedConfirmLanguage = 0;

    void SetUp() override
    {
        // Language 1 gives the English texts the tests compare with; tests of the Polish ones set
        // 0 themselves.
        viewer.Language = 1;
        // ConfirmLanguage is a global that outlives the fixture, so its value is kept for TearDown
        // to put back.
        savedConfirmLanguage = ConfirmLanguage;
        ConfirmLanguage = 9;
        SetViewerServices(&viewer);
        SetDataMessagePresenter([this](const TDataMessage& m, bool*) { refusals.push_back(m.text); });
    }
    void TearDown() override
    {
        // Both hooks refer to members of this fixture and would dangle once it is destroyed.
        SetDataMessagePresenter(nullptr);
        SetViewerServices(nullptr);
        ConfirmLanguage = savedConfirmLanguage;
    }

    // An existing file of the name is overwritten, so a loop can reuse one name. The file is
    // closed when f goes out of scope, which puts the bytes on disk before the caller imports the
    // path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(TestRootDir()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Imports one file handed over in memory, messages silenced; the units made.
    int Silent(const QByteArray& bytes, const QString& name = "mem.txt", bool zelOnly = false)
    {
        // The record is new for each call, so counters and silenced notices do not carry over.
        // Both notices are off because no DialogDriver is here to answer a box.
        TRecImport rec;
        rec.ErrorsSilenced = true;
        rec.DuplicateNoticeOff = true;
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        // With no file list the bytes come from the buffer, and name only tells the importer what
        // the file is called.
        return ImportFiles(nullptr, zelOnly, &rec, &buf, name);
    }

    // Imports a list; the messages shown are answered with OK and their texts kept.
    int Run(const QStringList& files, QStringList* texts, bool zelOnly = false, int boxes = 1)
    {
        // ImportFiles runs its boxes before it returns, so the answers are queued first. boxes is
        // the number expected: 1 for the summary, 2 when an error comes before it. Finished()
        // fails the test if fewer appear.
        DialogDriver drv;
        for (int i = 0; i < boxes; ++i)
            drv.Inspect([texts](QWidget* d) { texts->append(DialogDriver::Texts(d).join(" ")); }).Click("OK");
        const int n = ImportFiles(&files, zelOnly, nullptr, nullptr, QString());
        EXPECT_TRUE(drv.Finished());
        return n;
    }

    // Kind 0 is the measurements and kind 1 the histories of the first object. The result is null
    // when the tree is empty; the index itself is not checked here, so a test imports what it asks
    // for first.
    TData* Unit(int kind, int index = 0)
    {
        if (viewer.ObjectCount() == 0)
            return nullptr;
        return viewer.NodeData(viewer.ChildNode(viewer.GroupNode(viewer.ObjectNode(0), 0, kind), index));
    }
    // The unit imported from the file (units stand in the order of their names).
    TData* UnitFrom(int kind, const QString& fileName)
    {
        // The match is on the end of the path, so a name that is also the tail of another file's
        // name would find whichever comes first.
        for (int i = 0; i < Units(kind); ++i)
            if (TData* u = Unit(kind, i); u && u->SourceFiles().endsWith(fileName))
                return u;
        return nullptr;
    }
    // An empty tree counts as no units, so that ObjectNode(0) is not asked for an object that is
    // not there.
    int Units(int kind)
    {
        return viewer.ObjectCount() ? viewer.ChildCount(viewer.GroupNode(viewer.ObjectNode(0), 0, kind)) : 0;
    }
};

} // namespace

// The ZEL-40 files of the demo (tools/demo, made at build time): each imports as one
// unit of its mode, nothing refused.
TEST_F(ImportTest, TheDemoZel40FilesImportEachAsAUnit)
{
    QDirIterator it(ZEL_DEMO_DIR "/zel40-media", QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // QDirIterator gives files in no promised order; sorting keeps the run the same on different
    // file systems.
    files.sort();
    // A missing demo folder gives an empty list, which this stops before the counts below are
    // compared.
    ASSERT_EQ(files.size(), 7);
    QStringList texts;
    EXPECT_EQ(Run(files, &texts), 7);
    // The streamed text is evaluated only on failure, when the list has a front element.
    EXPECT_TRUE(refusals.empty()) << refusals.front().toStdString();
    EXPECT_EQ(Units(0), 4);
    EXPECT_EQ(Units(1), 3);
    std::set<int> types;
    for (int kind : {0, 1})
        for (int i = 0; i < Units(kind); ++i)
            types.insert(Unit(kind, i)->BlockType());
    // The block type is 5 plus the file's mode, so these four types mean that modes 0 to 3 all
    // occur in the demo.
    EXPECT_EQ(types, (std::set<int>{5, 6, 7, 8}));
}

// Follows one mode 1 measurement from its bytes to the unit in the tree: the summary box, the
// names, the header fields, the converted levels and the texts put together from the file.
TEST_F(ImportTest, Zel40MeasurementBecomesOneNamedUnit)
{
    Zel40 z;
    z.settings = Mode1Settings(3520, 12020);
    z.data = Mode1Data();
    const QString path = Write("meter1.ZLM", z.Build());
    QStringList texts;
    EXPECT_EQ(Run({path}, &texts), 1);
    // One box is the summary alone; a refused file would have shown an error before it.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("Imported 1 of 1 data unit")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("from file:"));

    TData* u = Unit(0);
    ASSERT_NE(u, nullptr);
    // A unit of the ZEL-40 shows its default name; the file's name can be restored.
    EXPECT_EQ(u->UserName(), "");
    EXPECT_EQ(u->PreviousUserName(), "meter1");
    EXPECT_EQ(u->MeterText(), "ZEL-40 12/345");
    EXPECT_EQ(u->MeterTypeCode(), 26);
    EXPECT_EQ(u->Imported(), 255);
    EXPECT_EQ(u->NewMark(), 255);
    EXPECT_EQ(u->BlockSize(), 90u);
    EXPECT_EQ(u->BlockType(), 6);
    EXPECT_EQ(u->BlockData()[10], 1);      // weighting
    EXPECT_EQ(u->BlockData()[21], 2);      // second flag from data byte 41
    EXPECT_EQ(W(u, 26), 945);              // 94.46 dB
    // These three words cover the ends of the 16-bit range and a negative level: -32768 is unset,
    // 32767 the largest value a word holds.
    EXPECT_EQ(W(u, 32), -32768);
    EXPECT_EQ(W(u, 38), 32767);
    EXPECT_EQ(W(u, 44), -945);
    // The exposure time in seconds: 8 h are 8 * 3600 = 28800.
    EXPECT_EQ(GetU32(u->BlockData() + 17), 28800u);
    // The limits 3520 and 12020 are hundredths of a decibel. The low end goes down, 35.20 to 35,
    // and the high end up, 120.20 to 125, while LevelLimits() keeps the value as read.
    EXPECT_EQ(u->StoredRangeLow(), 35);
    EXPECT_EQ(u->StoredRangeHigh(), 125);
    EXPECT_EQ(u->LevelLimits()[0], 3520);
    // The note is the source line followed by the file's own comment, which starts with "field" in
    // this fixture.
    EXPECT_TRUE(u->Note().startsWith("Imported from file: " + path + "\r\nfield"));
    EXPECT_TRUE(u->DataComment().startsWith("Calibration\r\n - Calibrator level"));
    EXPECT_TRUE(u->DataComment().contains("94.00dB"));
    EXPECT_TRUE(u->DataComment().contains("2024-05-04 03:02:01"));
    EXPECT_EQ(viewer.TreeFocused, 1);
}

TEST_F(ImportTest, Zel40HistoryModesAndIntervals)
{
    // Mode 0: codes 3, 5, 0, 7 give two parameters; interval code 0 stays 100 ms.
    Zel40 z;
    // Kind 1 makes the fixture a history, which lands in group 1 of the tree.
    z.kind = 1;
    z.mode = 0;
    QByteArray set(33, '\0');
    // In mode 0 byte 26 holds the interval code and bytes 27 to 30 the four parameter codes; byte
    // 29 stays 0.
    set[26] = 0;
    set[27] = 3;
    set[28] = 5;
    set[30] = 7;
    z.settings = set;
    QByteArray data;
    // A record is a flag byte and two level words, 5 bytes, with the levels in hundredths of a
    // decibel.
    for (int r = 0; r < 3; ++r) {
        U8(data, r == 2 ? 0x80 : 0);
        U16(data, 5000 + r);
        U16(data, 6000);
    }
    data.append("zz"); // not a whole record
    z.data = data;
    ASSERT_EQ(Silent(z.Build(), "h.ZLH"), 1);
    TData* u = Unit(1);
    ASSERT_NE(u, nullptr);
    // The block is a 30-byte header and three records, 45 bytes; the two stray bytes at the end
    // are dropped without refusing the file.
    EXPECT_EQ(u->BlockSize(), 30u + 3 * 5);
    // Byte 0 of a history block is the interval in seconds, and 0 stands for 100 ms.
    EXPECT_EQ(u->BlockData()[0], 0);
    EXPECT_EQ(u->BlockType(), 5);
    EXPECT_EQ(HistoryRecordSize(u->BlockData()), 5);
    EXPECT_EQ(HistoryRecordCount(u->BlockData()), 3);
    // The flag of the third record: 30 bytes of header and 2 * 5 bytes of records before it.
    EXPECT_EQ(u->BlockData()[30 + 10], 0x80);
    // The first level follows its flag byte: (5000 + 5) / 10 = 500, which is 50.0 dB.
    EXPECT_EQ(W(u, 31), 500);

    // Mode 2 (third octave): interval code 0 becomes 1 s; records of 58 bytes a parameter.
    Zel40 t;
    t.kind = 1;
    t.mode = 2;
    QByteArray s2(21, '\0');
    s2[4] = 1;
    s2[17] = 0;
    // In this mode the interval code is at byte 17 of the settings, not at 26 as in mode 0.
    s2[18] = 1;
    t.settings = s2;
    // One parameter makes a record of 1 + 58 = 59 bytes, so this is two whole records.
    t.data = QByteArray(59 * 2, '\0');
    t.data[0] = 7;
    ASSERT_EQ(Silent(t.Build(), "t.ZLH"), 1);
    // h.ZLH sorts before t.ZLH, so the new unit has index 1.
    TData* u2 = Unit(1, 1);
    ASSERT_NE(u2, nullptr);
    EXPECT_EQ(u2->BlockData()[0], 1);
    // The flag byte is not copied as it stands: 7 in the file is 1 in the block.
    EXPECT_EQ(u2->BlockData()[30], 1);
    EXPECT_EQ(HistoryRecordCount(u2->BlockData()), 2);
}

TEST_F(ImportTest, Zel40RefusalsAndTheirMessages)
{
    // Each case holds its own copy of the good file and changes it in one place, so a refusal can
    // be traced to that change. The message tells a version refusal from a read error.
    struct Case {
        const char* what;
        Zel40 file;
        const char* message;
    };
    std::vector<Case> cases;
    Zel40 base;
    base.settings = Mode1Settings(3500, 12000);
    base.data = Mode1Data();
    {
        Case c{"newer version", base, "Inappropriate data file version:"};
        c.file.version = "2.0";
        cases.push_back(c);
    }
    {
        Case c{"serial without slash", base, "Data reading error in file:"};
        c.file.serial = "12345";
        cases.push_back(c);
    }
    {
        // The shift moves the stated start of the data 40 bytes back, into the header.
        Case c{"data offset inside the header", base, "Data reading error in file:"};
        c.file.dataOffsetShift = -40;
        cases.push_back(c);
    }
    {
        // The mode stays 1 here and the data is emptied, so what gets refused is a file without
        // level data.
        Case c{"mode above 3", base, "Data reading error in file:"};
        c.file.mode = 1;
        c.file.data.clear();
        cases.push_back(c);
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Write("bad.ZLM", c.file.Build());
        QStringList texts;
        // The two boxes are the error for the file and then the summary, in that order.
        EXPECT_EQ(Run({path}, &texts, false, 2), 0);
        ASSERT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts[0].contains(c.message)) << texts[0].toStdString();
        EXPECT_TRUE(texts[1].contains("Imported 0 of 1 data unit"));
    }
    // "1.9" is accepted.
    Zel40 ok = base;
    ok.version = "1.9";
    EXPECT_EQ(Silent(ok.Build(), "ok.ZLM"), 1);
    // Every cut of a good file is refused without a read past its end.
    const QByteArray full = base.Build();
    // The loop stops one byte short of the whole file, which would import. ok.ZLM is already in
    // the tree but does not count, since Silent returns the units of its own call.
    for (int n = 12; n < full.size(); ++n)
        EXPECT_EQ(Silent(full.left(n), "cut.ZLM"), 0) << n;
}

// The default fixture lasts 1 h 0 min 3 s with a 5 s interval. The one file gives two units under
// the same name: a measurement from the totals in the header and a history from the records.
TEST_F(ImportTest, DosemeterGivesMeasurementAndHistory)
{
    Dose d;
    const QString path = Write("px.pxh", d.Build());
    QStringList texts;
    // The result counts units, not files.
    EXPECT_EQ(Run({path}, &texts), 2);
    EXPECT_TRUE(texts[0].contains("Imported 2 of 2 data units"));
    TData* m = Unit(0);
    TData* h = Unit(1);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(m->UserName(), "px");
    EXPECT_EQ(h->UserName(), "px");
    EXPECT_EQ(m->MeterText(), "PX-17 ABC12");
    EXPECT_EQ(m->DosemeterMode(), 255);
    EXPECT_EQ(h->DosemeterMode(), 255);
    EXPECT_EQ(m->BlockSize(), 30u);
    EXPECT_EQ(m->BlockType(), 4);
    EXPECT_EQ(m->BlockData()[13], 5);  // interval
    EXPECT_EQ(m->BlockData()[16], 8);  // exposure hours
    EXPECT_EQ(m->BlockData()[19], 1);  // duration hours
    EXPECT_EQ(m->BlockData()[21], 1);  // overload
    // The stored sum is divided by the duration before the logarithm: 10 * log10(1e9) = 90.0 dB.
    EXPECT_EQ(W(m, 22), 900);
    // The peak is an amplitude, not an energy, so its factor is 20: 20 * log10(100000) = 100.0 dB.
    EXPECT_EQ(W(m, 24), 1000);
    EXPECT_EQ(W(m, 26), 800);
    EXPECT_EQ(W(m, 28), 700);
    EXPECT_TRUE(m->DataComment().contains("Calibration factor: 0.00dB"));
    // 3603 s / 5 s = 720, the remainder being dropped.
    EXPECT_EQ(HistoryRecordCount(h->BlockData()), 720);
    const uint8_t* hb = h->BlockData();
    EXPECT_EQ(hb[3], 1);
    EXPECT_EQ(hb[11], 8);
    // Bytes 11 to 14 are the parameter codes. Four of them make a record of 1 + 4 * 2 = 9 bytes,
    // the step used for the last record below.
    EXPECT_EQ(hb[12], 3);
    EXPECT_EQ(hb[13], 4);
    EXPECT_EQ(hb[14], 15);
    EXPECT_EQ(hb[30], 1);
    // The record's energy covers the whole interval: 5e8 over 5 s is 1e8 a second, 80.0 dB.
    EXPECT_EQ(W(h, 31), 800);
    EXPECT_EQ(W(h, 33), 700);
    EXPECT_EQ(W(h, 35), 600);
    EXPECT_EQ(W(h, 37), 800);
    // The last record came from the last page.
    EXPECT_EQ(W(h, 30 + 719 * 9 + 1), 800);
}

TEST_F(ImportTest, DosemeterEdgeCases)
{
    Dose single;
    // Interval code 0 means that no history was registered, so the measurement comes alone.
    single.intervalCode = 0;
    EXPECT_EQ(Silent(single.Build(), "one.pxc"), 1);
    ASSERT_NE(Unit(0), nullptr);
    EXPECT_EQ(Unit(0)->UserName(), "one");
    EXPECT_EQ(Units(1), 0);

    // Each fixture puts one header field out of its range. Such a file is refused whole: not even
    // the measurement is kept.
    for (auto bad : std::vector<std::pair<const char*, Dose>>{
             {"calibration 6 dB", [] { Dose d; d.cal = 1u << 31; return d; }()},
             {"range 1", [] { Dose d; d.range = 1; return d; }()},
             {"time weighting 3", [] { Dose d; d.timeWeighting = 3; return d; }()},
             {"interval code 5", [] { Dose d; d.intervalCode = 5; return d; }()},
             {"bad duration", [] { Dose d; d.minutes = 61; return d; }()}}) {
        SCOPED_TRACE(bad.first);
        EXPECT_EQ(Silent(bad.second.Build(), "bad.pxh"), 0);
    }
    // Missing records lose only the history.
    viewer.DeleteObjectNode(viewer.ObjectNode(0));
    Dose cut;
    // The header promises 720 records and 40 are there. The totals are in the header and stay
    // good, so one unit remains.
    cut.records = 40;
    EXPECT_EQ(Silent(cut.Build(), "cut.pxh"), 1);
    const QByteArray full = Dose().Build();
    // The cuts fall in the header, one byte before its end, and in the first and second record
    // pages. No result is compared: the reader has to come back from each.
    for (int n : {0, 10, 100, 511, 600, 1100})
        Silent(full.left(n), "cut.pxh");
}

// Checks the binary history from the serial number in its info lines to the levels, then that a
// missing serial, an unknown type or a cut at any byte refuses it.
TEST_F(ImportTest, Zel20BinaryHistory)
{
    EXPECT_EQ(Silent(Zel20Binary(Zel20Info(), 3), "z.bin"), 1);
    TData* u = Unit(1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->MeterText(), "ZEL-20 123/4567");
    EXPECT_EQ(u->MeterTypeCode(), 2);
    EXPECT_EQ(u->BlockSize(), 30u + 15);
    // Levels are already in tenths of a decibel in this format, so the word 600 is kept as it is.
    EXPECT_EQ(W(u, 31), 600);
    // Record 1 starts at 30 + 5 = 35 and its first level follows the flag byte, at 36.
    EXPECT_EQ(W(u, 36), -32768);  // a level word of 0 becomes unset
    EXPECT_EQ(W(u, 38), 701);
    EXPECT_TRUE(u->Note().contains("Meter info: \r\nTAVORIX"));

    QStringList noSerial = Zel20Info();
    // The serial number is the last info line, so this takes it away.
    noSerial.removeLast();
    EXPECT_EQ(Silent(Zel20Binary(noSerial, 3), "z.bin"), 0);
    // Type 9 instead of 0 in an otherwise good file.
    EXPECT_EQ(Silent(Zel20Binary(Zel20Info(), 3, 9), "z.bin"), 0);
    const QByteArray full = Zel20Binary(Zel20Info(), 3);
    // The header states three records, so a cut inside any of them refuses the set, unlike a
    // ZEL-40 history, where a partial last record is just dropped.
    for (int n = 0; n < full.size(); ++n)
        EXPECT_EQ(Silent(full.left(n), "z.bin"), 0) << n;
}

TEST_F(ImportTest, Vr300TextTableKeepsItsTreatment)
{
    // The rows mix what the reader must accept: YES and Y, a decimal comma and a point, a level
    // with its unit, and a second row with an empty field.
    const QByteArray t = Vr300Table({"10:20:30\tYES\tNO\t94,5dB\t95.0\t120",
                                     "10:20:32\tNO\tYES\t\t95.0\t120",
                                     "10:20:34\tY\tN\t60\t61\t62"});
    ASSERT_EQ(Silent(t, "vr.txt"), 1);
    TData* u = Unit(1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->MeterText(), "dosemeter VR-300 0815");
    EXPECT_EQ(u->MeterTypeCode(), 4);
    EXPECT_EQ(u->DosemeterMode(), 255);
    const uint8_t* b = u->BlockData();
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[3], 1);
    // The exposure "8h 30min" is stored with the minutes at byte 9 and the hours at byte 10.
    EXPECT_EQ(b[9], 30);
    EXPECT_EQ(b[10], 8);
    EXPECT_EQ(b[11], 8);
    EXPECT_EQ(b[12], 4);
    EXPECT_EQ(b[13], 15);
    EXPECT_EQ(GetU16(b + 17), 7);
    EXPECT_EQ(b[21], 10);
    EXPECT_EQ(GetU16(b + 24), 2021);
    EXPECT_EQ(HistoryRecordCount(b), 3);
    EXPECT_EQ(W(u, 31), 945);
    // The flag of the second record, at 30 + 7 because a record is a flag and three words. 0x80
    // marks a record not used and 1 an overload: that row says NO and YES.
    EXPECT_EQ(b[37], 0x81);
    EXPECT_EQ(W(u, 38), 950);  // blanks and tabs before a field are dropped
    // The table has no range line, yet the unit gets 75 to 135 dB.
    EXPECT_EQ(u->StoredRangeLow(), 75);
    EXPECT_EQ(u->StoredRangeHigh(), 135);
    EXPECT_TRUE(u->DataComment().startsWith("CALIBRATION\r\n  - calibrator nominal sound level: 94.0 dB"));
    EXPECT_TRUE(u->DataComment().endsWith("  - calibration check value: NOT DONE"));
    // The comment's lines are trimmed and joined with nothing between them.
    EXPECT_TRUE(u->Note().endsWith("first notesecond"));
}

TEST_F(ImportTest, TextTableExposureAndRecordRules)
{
    // "8 h" gives 0: the blank between the number and its unit is not accepted. Without the line
    // at all the exposure falls back to 8 h.
    struct Case {
        QString exposure;
        int hours, minutes;
    } cases[] = {{"8h 30min", 8, 30}, {"8 h", 0, 0}, {"24h", 24, 0}, {QString(), 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exposure.toStdString());
        // Emptying the tree makes Unit(1) the unit imported in this round.
        while (viewer.ObjectCount())
            viewer.DeleteObjectNode(viewer.ObjectNode(0));
        // Both rows are marked as not used, once as "0" and once as "NO".
        ASSERT_EQ(Silent(Vr300Table({"1\t0\t0\t50\t50\t50", "2\tNO\tNO\t50\t50\t50"}, c.exposure), "e.txt"), 1);
        TData* u = Unit(1);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->BlockData()[10], c.hours);
        EXPECT_EQ(u->BlockData()[9], c.minutes);
        // Every record skipped: the last is used again.
        EXPECT_EQ(u->BlockData()[30 + 7] & 0x80, 0);
        // The first record keeps its mark; just the last one is taken back into use.
        EXPECT_EQ(u->BlockData()[30] & 0x80, 0x80);
        // Without the exposure line the VR-300 treatment goes.
        EXPECT_EQ(u->MeterTypeCode(), c.exposure.isNull() ? 0 : 4);
    }
    // A bad flag or level fails the data set; a stated count that the file cannot hold too.
    EXPECT_EQ(Silent(Vr300Table({"1\tMAYBE\tNO\t50\t50\t50"}), "f.txt"), 0);
    EXPECT_EQ(Silent(Vr300Table({"1\tYES\tNO\tabc\t50\t50"}), "f.txt"), 0);
    QByteArray claim = Vr300Table({"1\tYES\tNO\t50\t50\t50"});
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so the stated count has to be
    // checked against the file before it is used as a size.
    claim.replace("Samples: 1", "Samples: 4000000000");
    EXPECT_EQ(Silent(claim, "f.txt"), 0);
    // Without a count the records end at the exposure line.
    viewer.DeleteObjectNode(viewer.ObjectNode(0));
    EXPECT_EQ(Silent(Vr300Table({"1\tYES\tNO\t50\t50\t50", "2\tYES\tNO\t51\t50\t50"}, "8h", false), "g.txt"), 1);
    EXPECT_EQ(HistoryRecordCount(Unit(1)->BlockData()), 2);
}

// Calls the stages of the text reader itself instead of ImportFiles, because the weighting, the
// parameter codes and the error detail are read from the import state. A header either gives codes
// or fails with the one detail named in its case.
TEST_F(ImportTest, ColumnHeadersGiveCodesOrDetails)
{
    struct Case {
        const char* header;
        bool ok;
        int weighting;
        std::vector<int> codes;
        const char* detail;
    } cases[] = {
        {"LZFmx\tLCSmn", true, 2, {2, 11}, ""},
        {"LAeq\tLCeq\tLZeq", false, 0, {}, "Too many frequency weightings: A, C, Z"},
        {"LGeq\tLAeq", false, 0, {}, "Bad combination of frequency weighting and operating mode: A, Infra G"},
        {"LAeq\tLAeq", false, 0, {}, "Duplicated registered parameters: LAeq"},
        {"LXeq", false, 0, {}, "Bad frequency weighting: X"},
        {"LAfoo", false, 0, {}, "Bad registered parameters: LAfoo"},
        {"LGSmx\tLIMPk", true, 3, {2, 3}, ""},
    };
    viewer.Language = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const QByteArray t = QByteArray("X1 [HISTORY]\r\nData:\r\n") + c.header + "\r\n50\t50\t50\r\n";
        QBuffer buf;
        buf.setData(t);
        buf.open(QIODevice::ReadOnly);
        // The import state below keeps plain pointers to the stream, the record and the counter,
        // so they are declared before it and outlive it.
        TImportStream in(&buf);
        TRecImport rec;
        rec.DestinationPending = true;
        int32_t count = 0;
        TImportState s;
        s.In = &in;
        s.Rec = &rec;
        s.RunningCount = &count;
        s.FileName = "c.txt";
        // The order matters: the state is reset before the first line is read, the format is found
        // from that line, and the rest of the table is read from where the line ended.
        ResetImportState(s);
        QByteArray line = ReadImportLine(true, s);
        s.Kind = DetectImportFormat(line, false);
        ASSERT_EQ(s.Kind, ImportTextTable);
        s.MeterName = QString::fromLatin1(line);
        ReadTextTable(s);
        EXPECT_EQ(s.Success, c.ok);
        if (c.ok) {
            EXPECT_EQ(s.Weighting, c.weighting);
            for (size_t i = 0; i < c.codes.size(); ++i)
                EXPECT_EQ(s.Params[i], c.codes[i]);
        } else {
            // No import run counts the failure here, so the count is set by hand before the error
            // text is asked for.
            s.FailedDataSets = 1;
            // The detail has to be the last paragraph of the message, after a blank line.
            EXPECT_TRUE(ImportErrorText(-1, s, 1).endsWith(QString("\r\n\r\n") + c.detail))
                << ImportErrorText(-1, s, 1).toStdString();
        }
    }
}

// These tables give the weightings once for the whole file and the columns without them, so the
// parameter codes come from both. They also use decimal commas and dates with the year first, in
// two digits.
TEST_F(ImportTest, QuotedTablesOfDosemeterAndTav20)
{
    const QByteArray px = "\"PX-17\"\r\n\"98.12.31\"\r\n\"30\",\"130\"\r\n"
                          "\"KOR:A\",\"KORP:C\",\"FAST\",\r\n\"10:11:12\"\r\n"
                          "\"Lpk\",\"Leq\",\"Lmx\",\"Lmn\",\"Leqt\",\"OVR\",\"ZA CZAS 1s\"\r\n"
                          "\"120,5\",\"80\",\"85\",\"70\",\"x\",\"0\"\r\n"
                          "\"121\",\"81\",\"86\",\"71\",\"x\",\"1,00\"\r\n"
                          "-->Nr: 1\r\nrest\r\n";
    // The "x" in the Leqt column does not fail the rows, and the "-->Nr:" line ends the records,
    // so the lines after it are not read as data.
    ASSERT_EQ(Silent(px, "px.txt"), 1);
    TData* u = Unit(1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->DosemeterMode(), 255);
    const uint8_t* b = u->BlockData();
    // Two-digit years fall into two centuries: 98 is 1998 here and 05 is 2005 in the second table.
    EXPECT_EQ(GetU16(b + 24), 1998);
    EXPECT_EQ(b[23], 12);
    EXPECT_EQ(b[22], 31);
    EXPECT_EQ(b[21], 10);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(HistoryRecordCount(b), 2);
    EXPECT_EQ(b[11], 7 + 8);  // LCMpk
    EXPECT_EQ(b[12], 8);      // LAeq
    EXPECT_EQ(b[13], 2);      // LAFmx
    EXPECT_EQ(b[14], 1);      // LAFmn
    EXPECT_EQ(W(u, 31), 1205);
    EXPECT_EQ(b[30], 0);
    // The flag of the second record, at 30 + 9: "1,00" counts as an overload just as 1 would.
    EXPECT_EQ(b[39], 1);
    EXPECT_EQ(u->StoredRangeLow(), 30);

    // TAV-20 with a 2-minute interval; 5 minutes is refused.
    const QByteArray tav = "\"TAV-20\"\r\n\"05.03.10\"\r\n\"40\",\"120\"\r\n"
                           "\"KOR:A\",\"KORP:LIN\",\"SLOW\",\r\n\"01:02:03\"\r\n"
                           "\"Leq\",\"Lpk\",\"Leqt\",\"OVR\",\"ZA CZAS 2min\"\r\n"
                           "\"80\",\"100\",\"x\",\"0\"\r\n";
    ASSERT_EQ(Silent(tav, "tav.txt"), 1);
    TData* t = Unit(1, 1);
    ASSERT_NE(t, nullptr);
    // The interval is kept in seconds in one byte: 2 min are 120, while 5 min would be 300, above
    // 255.
    EXPECT_EQ(t->BlockData()[0], 120);
    EXPECT_EQ(GetU16(t->BlockData() + 24), 2005);
    EXPECT_EQ(t->BlockData()[23], 3);
    EXPECT_EQ(t->BlockData()[3], 0);  // A with Z
    // Unlike the PX-17 above, a TAV-20 is not marked as a dosemeter.
    EXPECT_EQ(t->DosemeterMode(), 0);
    QByteArray five = tav;
    five.replace("2min", "5min");
    EXPECT_EQ(Silent(five, "tav.txt"), 0);
}

// Fills the counters by hand and checks the wording alone, without an import.
TEST_F(ImportTest, SummaryTexts)
{
    TRecImport r;
    r.FileCount = 3;
    r.FilesWithData = 3;
    // Polish forms follow the number: 22 takes the form for 2 to 4, but 12 does not, and 101 is no
    // singular. With "2 z 5" the noun goes by the 5 and the participle by the 2.
    struct Case {
        int n, m;
        const char* text;
    } cases[] = {
        {22, 22, "Zaimportowano 22 jednostki pomiarowe\r\npobrane z 3 spośród 3 plików danych."},
        {12, 12, "Zaimportowano 12 jednostek pomiarowych\r\npobranych z 3 spośród 3 plików danych."},
        {101, 101, "Zaimportowano 101 jednostek pomiarowych\r\npobranych z 3 spośród 3 plików danych."},
        {1, 1, "Zaimportowano 1 jednostkę pomiarową\r\npobraną z 3 spośród 3 plików danych."},
        {2, 5, "Zaimportowano 2 z 5 jednostek pomiarowych\r\npobrane z 3 spośród 3 plików danych."},
    };
    for (const Case& c : cases) {
        r.ImportedUnits = c.n;
        r.DataSetsFound = c.m;
        EXPECT_EQ(ImportSummaryText(r, 0), QString::fromUtf8(c.text));
    }
    r.ImportedUnits = 2;
    r.DataSetsFound = 3;
    r.FilesWithData = 1;
    EXPECT_EQ(ImportSummaryText(r, 1), "Imported 2 of 3 data units\r\nfrom 1 of 3 files");
    // Sizes go up to a multiple of 4095: 4096 is one byte more than a single step and takes two,
    // 8190.
    EXPECT_EQ(AlignToAllocStep(1), 4095u);
    EXPECT_EQ(AlignToAllocStep(4096), 8190u);
}

TEST_F(ImportTest, RunMessagesPerFile)
{
    // Not recognised: the two wordings by ZelFilesOnly.
    const QString text = Write("plain.txt", "nothing here\r\n");
    QStringList a, b;
    Run({text}, &a, true, 2);
    EXPECT_TRUE(a[0].contains("Data reading error in file:"));
    Run({text}, &b, false, 2);
    EXPECT_TRUE(b[0].contains("is not compatible data file."));
    // A marker only after the first 4096 bytes: refused.
    QByteArray late(5000, 'x');
    late += Zel20Binary(Zel20Info(), 2);
    EXPECT_EQ(Silent(late, "late.bin"), 0);

    // Two data sets, the first broken: one unit not named after the file, then the
    // Polish error with its singular prefix.
    viewer.Language = 0;
    // The first set has a [HISTORY] line and no data, the second is good.
    const QString two = Write("two.bin", QByteArray("X1 [HISTORY]\r\nno data\r\n") + Zel20Binary(Zel20Info(), 2));
    QStringList pl;
    EXPECT_EQ(Run({two}, &pl, false, 2), 1);
    // The two blanks in a row belong to the expected text.
    EXPECT_TRUE(pl[0].startsWith(QString::fromUtf8("Wystąpił błąd  podczas odczytu pliku:"))) << pl[0].toStdString();
    ASSERT_NE(Unit(1), nullptr);
    EXPECT_EQ(Unit(1)->UserName(), "");

    // Errors in the second and third file carry the check box; ticking it silences the third.
    viewer.Language = 1;
    // Minute 31 sets this history apart from the one of two.bin, which is already in the tree; the
    // same data would bring up the duplicate warning as a further box.
    const QString good = Write("good.bin", Zel20Binary(Zel20Info(), 2, 0, 31));
    const QString none = QDir(TestRootDir()).filePath("missing.bin");
    // Two boxes are scripted for three files: the error for the missing one, where the check box
    // is ticked, and the summary. The error for plain.txt must not appear, or it would take the
    // summary's place.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(" "); })
        .Toggle("Don't show it again for current action")
        .Click("OK")
        .Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(" "); })
        .Click("OK");
    const QStringList files{good, none, text};
    EXPECT_EQ(ImportFiles(&files, false, nullptr, nullptr, QString()), 1);
    EXPECT_TRUE(drv.Finished());
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains("not found."));
    EXPECT_TRUE(seen[1].contains("Imported 1 of 1 data unit\r\nfrom 1 of 3 files") ||
                seen[1].contains("Imported 1 of 1 data unit"));
}

TEST_F(ImportTest, CancelledDestinationImportsNothingSilently)
{
    viewer.NewObject("existing.zel");
    // A null node with failed left false is the user's cancel, not an error.
    viewer.Destination = [](bool* failed) {
        *failed = false;
        return static_cast<TTreeNode*>(nullptr);
    };
    viewer.MeterProgram = MeterTypeZel40;
    const QString a = Write("a.bin", Zel20Binary(Zel20Info(), 2));
    const QString b = Write("b.bin", Zel20Binary(Zel20Info(), 2));
    const QStringList files{a, b};
    EXPECT_EQ(ImportFiles(&files, false, nullptr, nullptr, QString()), 0);
    // Asked once for two files: the cancel ends the whole run, not just the first file.
    EXPECT_EQ(viewer.Destinations, 1);
    EXPECT_EQ(viewer.FatBreaks, 1);
    EXPECT_EQ(viewer.ChildCount(viewer.GroupNode(viewer.ObjectNode(0), 0, 1)), 0);
}

TEST_F(ImportTest, DuplicateAsksForAnotherDestination)
{
    const QString a = Write("a.bin", Zel20Binary(Zel20Info(), 2));
    // Puts the data into the tree first, so that the second import meets it there.
    EXPECT_EQ(Silent(Zel20Binary(Zel20Info(), 2), "a.bin"), 1);
    // Same data again: the duplicate warning (Skip) drops it without an error.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(" "); }).Click("Skip");
    // Unlike in Silent, the duplicate notice is left on here, since the box is what the test looks
    // at.
    TRecImport rec;
    QBuffer buf;
    buf.setData(Zel20Binary(Zel20Info(), 2));
    buf.open(QIODevice::ReadOnly);
    EXPECT_EQ(ImportFiles(nullptr, false, &rec, &buf, a), 0);
    EXPECT_TRUE(drv.Finished());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains("is impossible."));
    // The tree still holds just the unit of the first import.
    EXPECT_EQ(Units(1), 1);
}

TEST_F(ImportTest, EscStopsALongScan)
{
    // One data set and many bytes behind it: the pre-scan looks for Esc after each chunk.
    QByteArray big = Zel20Binary(Zel20Info(), 2);
    // The extra bytes make the scan longer than one chunk; in a short file it could end before Esc
    // is looked for.
    big += QByteArray(20000, 'x');
    const QString path = Write("big.bin", big);
    // A run right after another one looks for Esc at once all the same.
    EXPECT_EQ(Silent(big, "before.bin"), 1);
    QWidget target;
    // Posted after the first import, which would otherwise have taken the key itself. Qt owns the
    // posted event and holds it in the queue until the scan looks there.
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The boxes in order: the question whether to abort, answered Yes, then the read error, then
    // the summary.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(" "); })
        .Click("Yes")
        .Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(" "); })
        .Click("OK")
        .Click("OK");
    const QStringList files{path};
    EXPECT_EQ(ImportFiles(&files, false, nullptr, nullptr, QString()), 0);
    EXPECT_TRUE(drv.Finished());
    ASSERT_GE(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains("Abort import from file")) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].contains("Data reading error in file:"));
}

TEST_F(ImportTest, ClicksDuringARunAreNotDelivered)
{
    // While the pre-scan looks for Esc, a click waiting in the queue goes nowhere.
    struct TClickCounter : QWidget {
        int clicks = 0;
        void mousePressEvent(QMouseEvent*) override { ++clicks; }
    } target;
    QByteArray big = Zel20Binary(Zel20Info(), 2);
    big += QByteArray(20000, 'x');
    QCoreApplication::postEvent(&target, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1),
                                                         QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                                                         Qt::NoModifier));
    // The click is waiting before the import starts, and it must not disturb it either: the unit
    // is still made.
    EXPECT_EQ(Silent(big, "big.bin"), 1);
    // A click that was merely held back would be delivered now; the count of 0 shows it was
    // discarded.
    QCoreApplication::processEvents();
    EXPECT_EQ(target.clicks, 0);
}

TEST_F(ImportTest, ReadOnlyFileStaysReadOnly)
{
    const QString path = Write("ro.bin", Zel20Binary(Zel20Info(), 2));
    // The importer has to manage with read access, and must not change the permissions to get
    // more.
    QFile::setPermissions(path, QFile::ReadOwner);
    QStringList texts;
    EXPECT_EQ(Run({path}, &texts), 1);
    EXPECT_EQ(QFile::permissions(path) & QFile::WriteOwner, 0);
}

TEST_F(ImportTest, GarbageNeverCrashes)
{
    // Flipped bytes in each kind's fixture: refused or read, never past the end.
    std::vector<QByteArray> fixtures = {
        [] { Zel40 z; z.settings = Mode1Settings(3500, 12000); z.data = Mode1Data(); return z.Build(); }(),
        Dose().Build().left(1024),
        Zel20Binary(Zel20Info(), 3),
        Vr300Table({"1\tYES\tNO\t50\t50\t50"}),
    };
    // The fixed seed gives the same damaged files on each run, so a failure can be repeated. The
    // unsigned product wraps by rule.
    uint32_t seed = 12345;
    for (const QByteArray& f : fixtures) {
        for (int round = 0; round < 60; ++round) {
            QByteArray g = f;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1103515245u + 12345u;
                // Position and value are taken from the upper bits, as the low bits of such a
                // generator repeat after a few steps. The modulo needs a fixture that is not
                // empty.
                const int at = int((seed >> 8) % uint32_t(g.size()));
                g[at] = char(seed >> 24);
            }
            // The count is ignored, since a changed byte may leave a file that is still good.
            Silent(g, "g.bin");
        }
    }
    SUCCEED();
}

TEST_F(ImportTest, TransferFromZel40AccumulatesInOneRecord)
{
    // ZEL40 hands over one file per call; only ZEL-40 records are taken then.
    TRecImport rec;
    // The record is shared by the calls, so the result is the running total of units, not those of
    // one file.
    auto give = [&](const QByteArray& bytes, const QString& name) {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        return ImportFiles(nullptr, true, &rec, &buf, name);
    };
    Zel40 a;
    a.settings = Mode1Settings(3500, 12000);
    a.data = Mode1Data();
    Zel40 b = a;
    b.kind = 1;
    QByteArray set(21, '\0');
    // Interval code 2 at byte 17 is the 2 s found in block byte 0 below.
    set[17] = 2;
    set[18] = 1;
    b.settings = set;
    // Three whole records of 19 bytes, each a flag byte and 18 bytes for the one parameter.
    b.data = QByteArray(19 * 3, '\0');
    // The meter's names come with its own folder delimiter.
    EXPECT_EQ(give(a.Build(), "\\MEAS0.ZLM"), 1);
    EXPECT_EQ(give(b.Build(), "\\DATA\\HIST1.ZLH"), 2);
    // The name kept for the unit has lost both the meter's folders and the extension.
    EXPECT_EQ(Unit(0)->PreviousUserName(), "MEAS0");
    EXPECT_EQ(Unit(1)->PreviousUserName(), "HIST1");
    EXPECT_EQ(rec.FileCount, 2);
    EXPECT_EQ(rec.FilesWithData, 2);
    EXPECT_EQ(Unit(1)->BlockData()[0], 2);
    EXPECT_EQ(ImportSummaryText(rec, 1), "Imported 2 of 2 data units\r\nfrom 2 of 2 files");
    // A text table is refused during the transfer.
    rec.ErrorsSilenced = true;
    // The total stays 2, as nothing was added, yet the refused file still raises FileCount.
    EXPECT_EQ(give(Vr300Table({"1\tYES\tNO\t50\t50\t50"}), "t.txt"), 2);
    EXPECT_EQ(rec.FileCount, 3);
}

TEST_F(ImportTest, Zel40MeasurementLevelMaps)
{
    // Each data word w (hundredths) lands at its block offset as (w + 5) / 10.
    struct Case {
        int mode;
        std::vector<std::pair<int, int>> map; // data offset -> block offset
    } cases[] = {
        {3, {{1, 22}, {8, 24}, {10, 26}, {5, 28}, {14, 30}, {3, 32}, {12, 34}, {16, 36}, {18, 38}}},
        {0, {{1, 22}, {12, 24}, {30, 50}, {33, 52}, {62, 80}}},
        {2, {{122, 22}, {1, 24}, {3, 26}, {180, 196}, {186, 204}}},
    };
    // The data size for each mode, used as the index. Every map above ends with the last word of
    // its data, such as offset 62 of 64, so a reader that stops short is noticed.
    const int sizes[4] = {64, 68, 188, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        while (viewer.ObjectCount())
            viewer.DeleteObjectNode(viewer.ObjectNode(0));
        Zel40 z;
        z.mode = c.mode;
        z.data = QByteArray(sizes[c.mode], '\0');
        // Values go up by 100 from word to word, 1000, 1100 and so on, so two words that change
        // places cannot pass.
        int value = 1000;
        for (const auto& m : c.map) {
            z.data[m.first] = char(value & 0xFF);
            z.data[m.first + 1] = char(value >> 8);
            value += 100;
        }
        ASSERT_EQ(Silent(z.Build(), "m.ZLM"), 1);
        TData* u = Unit(0);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->BlockType(), 5 + c.mode);
        value = 1000;
        for (const auto& m : c.map) {
            EXPECT_EQ(W(u, m.second), (value + 5) / 10) << m.first;
            value += 100;
        }
    }
}

TEST_F(ImportTest, ReaderEdgeCasesAndDescriptions)
{
    // ZEL-40: range byte 1 lifts the high end to 140 dB; 0/345 stays as read; a comment
    // without its NUL before the data offset is empty and the levels are still read.
    Zel40 z;
    z.settings = Mode1Settings(3500, 12000);
    z.data = Mode1Data();
    z.range = 1;
    z.serial = "0/345";
    QByteArray zb = z.Build();
    // The length is given because a plain C string would end before the NUL that is searched for.
    const qsizetype nul = zb.indexOf(QByteArray("field\0", 6));
    ASSERT_GT(nul, 0);
    // The NUL itself, 5 bytes after the start of "field", is overwritten.
    zb[nul + 5] = 'x';
    ASSERT_EQ(Silent(zb, "r.ZLM"), 1);
    TData* u = Unit(0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->StoredRangeLow(), 35);
    EXPECT_EQ(u->StoredRangeHigh(), 140);
    EXPECT_EQ(u->MeterText(), "ZEL-40 0/345");
    EXPECT_EQ(u->Note(), "Imported from file: r.ZLM\r\n");
    EXPECT_EQ(W(u, 26), 945);
    EXPECT_EQ(u->InputDescription(), "06-05-2024  07:08:09  1/1 octave alalyzer MEASURE");

    // Mode 0: the weighting byte takes the low nibbles of settings bytes 4 and 5; the
    // exposure comes from bytes 6 to 9, the eight limits from 10 on.
    Zel40 m0;
    m0.mode = 0;
    QByteArray set(26, '\0');
    set[4] = char(0x31);
    // 0x31 gives the low nibble 1 and 0x12 gives 2 as the high one, which makes 0x21.
    set[5] = char(0x12);
    set[6] = char(0xD2);
    // Low byte first, 0x04D2 is 1234, the exposure expected at block offset 17.
    set[7] = char(0x04);
    for (int i = 0; i < 8; ++i) {
        set[10 + 2 * i] = char((3000 + 1000 * i) & 0xFF);
        set[11 + 2 * i] = char((3000 + 1000 * i) >> 8);
    }
    m0.settings = set;
    m0.data = QByteArray(64, '\0');
    m0.data[32] = 1;
    ASSERT_EQ(Silent(m0.Build(), "m0.ZLM"), 1);
    // The unit is looked up by its file, as the tree already holds the one from r.ZLM.
    TData* w = UnitFrom(0, "m0.ZLM");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->BlockData()[10], 0x21);
    EXPECT_EQ(GetU32(w->BlockData() + 17), 1234u);
    EXPECT_EQ(w->BlockData()[21], 1);
    EXPECT_EQ(w->LevelLimits()[7], 10000);
    EXPECT_EQ(w->StoredRangeLow(), 30);   // first and third under limit: 3000, 7000
    EXPECT_EQ(w->StoredRangeHigh(), 100); // 10000 against 4000 and 8000

    // A history's description spans start to end.
    ASSERT_EQ(Silent(Zel20Binary(Zel20Info(), 3), "z.bin"), 1);
    // The end is the time of the last record: three records at 1 s from 12:30:00 end at 12:30:02.
    EXPECT_EQ(Unit(1)->InputDescription(),
              QString::fromUtf8("01-02-2022  12:30:00 ÷ 12:30:02  sound level meter mode HISTORY"));

    // "ZA CZAS 2 min": the blank makes the unit differ from "min": 2 s.
    const QByteArray tav = "\"TAV-20\"\r\n\"05.03.10\"\r\n\"40\",\"120\"\r\n"
                           "\"KOR:A\",\"KORP:LIN\",\"SLOW\",\r\n\"01:02:03\"\r\n"
                           "\"Leq\",\"Lpk\",\"Leqt\",\"OVR\",\"ZA CZAS 2 min\"\r\n"
                           "\"80\",\"100\",\"x\",\"0\"\r\n";
    ASSERT_EQ(Silent(tav, "tav.txt"), 1);
    ASSERT_NE(UnitFrom(1, "tav.txt"), nullptr);
    EXPECT_EQ(UnitFrom(1, "tav.txt")->BlockData()[0], 2);

    // A totals energy sum of 0: the first level is unset, the others computed.
    Dose d;
    // The logarithm of 0 has no value, so the level is marked unset and the file is still
    // accepted.
    d.energy = 0;
    ASSERT_EQ(Silent(d.Build(), "e.pxh"), 2);
    ASSERT_NE(UnitFrom(0, "e.pxh"), nullptr);
    EXPECT_EQ(W(UnitFrom(0, "e.pxh"), 22), -32768);
    EXPECT_EQ(W(UnitFrom(0, "e.pxh"), 24), 1000);

    // 31 records: record 30 comes from the next page at 1024.
    while (viewer.ObjectCount())
        viewer.DeleteObjectNode(viewer.ObjectNode(0));
    Dose many;
    // 31 s at 1 s make one record more than a page holds.
    many.hours = 0;
    many.seconds = 31;
    many.intervalCode = 1;
    QByteArray mb = many.Build();
    QByteArray e;
    F32(e, 1e9f);
    // Overwrites the first level of record 30 in place: 1e9 over 1 s is 90 dB, against 80 dB in
    // the others. Reading the page filler as data would miss it.
    mb.replace(1024, 4, e);
    ASSERT_EQ(Silent(mb, "m.pxh"), 2);
    TData* mh = Unit(1);
    ASSERT_NE(mh, nullptr);
    EXPECT_EQ(HistoryRecordCount(mh->BlockData()), 31u);
    EXPECT_EQ(W(mh, 30 + 29 * 9 + 1), 800);
    EXPECT_EQ(W(mh, 30 + 30 * 9 + 1), 900);
}

TEST_F(ImportTest, PolishTextTableInCp1250)
{
    // The Polish VR-300 export; the calibration levels are written in the locale's format.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    const QString pl = QString::fromUtf8("VR-300 [HISTORIA]\r\n"
                                         "Numer fabryczny dozymetru: 0815\r\n"
                                         "Data, czas rozpoczęcia rejestracji: 2021-03-04 10:20:30\r\n"
                                         "Okres rejestracji: 2 s\r\n"
                                         "Ilość zarejestrowanych próbek: 2\r\n"
                                         "Czas rejestracji: 00:00:06\r\n"
                                         "KALIBRACJA\r\n"
                                         "  - poziom nominalny kalibratora: 94,0 dB\r\n"
                                         "  - współczynnik kalibracji: 0 dB\r\n"
                                         "  - sprawdzenie po rejestracji: 93,9 dB\r\n"
                                         "Dane pomiarowe:\r\n"
                                         "Czas\tużyj\tOVER\tLAeq\tLASmx\tLCMPk\r\n"
                                         "1\tTAK\tNIE\t50\t50\t50\r\n2\tT\tN\t51\t50\t50\r\n"
                                         "Czas ekspozycji: 4h 5min\r\nKomentarz:\r\nabc\r\n");
    // Set before the import, because the meter's name and the calibration texts are written into
    // the unit in the language of that moment.
    viewer.Language = 0;
    // The meter's program writes one byte a letter, so the UTF-8 literal is converted first.
    ASSERT_EQ(Silent(plat::ToCp1250(pl), "pl.txt"), 1);
    QLocale::setDefault(QLocale::c());
    TData* v = Unit(1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->MeterText(), "dozymetr VR-300 0815");
    EXPECT_EQ(v->MeterTypeCode(), 4);
    EXPECT_EQ(v->BlockData()[10], 4);
    EXPECT_EQ(v->BlockData()[9], 5);
    // A calibration factor of 0 dB is written as BRAK instead of a number.
    EXPECT_EQ(v->DataComment(), QString::fromUtf8("KALIBRACJA\r\n"
                                                  "  - poziom nominalny kalibratora: 94,0 dB\r\n"
                                                  "  - współczynnik kalibracji: BRAK\r\n"
                                                  "  - sprawdzenie po rejestracji: 93,9 dB"));
    // Two records at 2 s: the end is one interval after the start, 10:20:32.
    EXPECT_EQ(v->InputDescription(),
              QString::fromUtf8("04-03-2021  10:20:30 ÷ 10:20:32  tryb miernika HISTORIA"));
}
