// The memory text files: golden measurement and history files in both languages, the
// first-line test that decides an append, appends that refuse or keep a file's mode,
// history files of the records present, the previews and the proposed names.
#include "Cp1250.h"
#include "GoldenImage.h"
#include "RTM6xDisk.h"
#include "RTM6xFun.h"
#include "RTM6xMemory.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace rtm6x;

namespace {

// Checks the text files made from the meter's memory by building stored cells and histories byte
// by byte, parsing them with FromBytes and writing them into a temporary folder. The bytes read
// back are compared with golden files or counted by line ends. Language 0 is Polish and 1 is
// English, and both are written in code page 1250. Failures come back as a TWriteOutcome, which
// WriteErrorText turns into the message for the user. The byte offsets in the two builders must
// agree with the record layouts that FromBytes reads, since the expected values rest on them.
QString Golden(const char* name) { return QStringLiteral(ZEL_RTM6X_GOLDEN_DIR "/") + name; }

// Low byte first, and negative values come out in two's complement: -15 is stored as F1 FF. The
// array must already reach to at + 1.
void Put16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// A stored measurement: weightings, levels from `base`, start 2009-05-07 08:12:<cell>.
TMemoryEntry Entry(uint16_t cell, int freq, int time, int base = 6000)
{
    // Bytes that are not set below stay zero.
    QByteArray c(TMemoryCell::kSize, '\0');
    c[4] = char(freq);
    c[5] = char(time);
    Put16(c, 10, 9400);
    Put16(c, 12, -15);
    // The offsets are not contiguous: 20 is left out. Steps of 111 make the levels differ, 6000,
    // 6111 and so on to 6666, so exchanged columns would show in the golden files.
    const int levels[] = {14, 16, 18, 22, 24, 26, 28};
    for (int i = 0; i < 7; ++i)
        Put16(c, levels[i], base + 111 * i);
    c[30] = 1;
    c[31] = char(cell % 2);
    Put16(c, 32, 3725);   // 1:02:05
    // The cell number doubles as the seconds of the start time, so it has to stay below 60 to give
    // a valid date.
    c[36] = char(cell);
    c[37] = 12;
    c[38] = 8;
    c[39] = 7;
    c[40] = 5;
    Put16(c, 41, 2009);
    Put16(c, 43, base - 50);
    TMemoryEntry e;
    e.Cell = cell;
    e.Measurement = TMemoryCell::FromBytes(reinterpret_cast<const uint8_t*>(c.constData()));
    return e;
}

// A history: number, weightings, interval, parameter codes, records; levels count up.
THistoryBlock History(uint8_t number, int freq, int time, uint8_t interval, std::array<uint8_t, 4> params,
                      uint32_t records, bool validStart = true)
{
    QByteArray h(THistoryHeader::kSize, '\0');
    h[0] = char(number);
    h[1] = char(freq);
    h[2] = char(time);
    Put16(h, 7, 9400);
    Put16(h, 9, -15);
    h[11] = char(interval);
    for (int i = 0; i < 4; ++i)
        h[12 + i] = char(params[size_t(i)]);
    // The first zero code ends the parameter list, so codes after a zero would not be counted.
    int channels = 0;
    while (channels < 4 && params[size_t(channels)] != 0)
        ++channels;
    // Interval 0 is 100 ms, and such a record packs ten samples and so covers one second. At the
    // other intervals used here a record is one sample.
    const int samples = interval == 0 ? 10 : 1;
    // A sample is one flag byte and two bytes for each channel: with two channels 5 bytes, so 50
    // for a 100 ms record and 5 otherwise.
    const int size = samples * (1 + 2 * channels);
    Put16(h, 16, size);
    // The start is 23:59:58 on 31 December 2008, so that a few seconds of records cross into a new
    // day, month and year.
    h[18] = 58;
    h[19] = 59;
    h[20] = 23;
    // Day 32 makes the start an impossible date, which forces the writer to fall back on elapsed
    // times.
    h[21] = char(validStart ? 31 : 32);
    h[22] = 12;
    Put16(h, 23, 2008);
    // The record count is 32 bits wide and stored as two 16-bit halves, the low one first.
    Put16(h, 25, int(records & 0xFFFF));
    Put16(h, 27, int(records >> 16));
    THistoryBlock b;
    b.Header = THistoryHeader::FromBytes(reinterpret_cast<const uint8_t*>(h.constData()));
    int v = 5000;
    for (uint32_t r = 0; r < records; ++r)
        for (int s = 0; s < samples; ++s) {
            b.Records.append(char((r + s) % 3 == 2 ? 1 : 0));
            for (int c = 0; c < channels; ++c) {
                QByteArray two(2, '\0');
                // The fourth sample of the second channel holds 32767, which stands for no value.
                // It can occur only in 100 ms records, as the others have no fourth sample.
                Put16(two, 0, c == 1 && s == 3 ? 32767 : v);
                b.Records += two;
                v += 7;
            }
        }
    return b;
}

const TMeterIdent kMeter{QStringLiteral("RTM-61"), 421, 2009};

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Rtm6xDisk : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // The default locale is fixed so that number formatting does not depend on the machine that
    // runs the tests.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(Rtm6xDisk, MeasurementFilesMatchTheirReferences)
{
    // Polish, one measurement whose Lmn is no value: an empty column.
    TMemoryEntry one = Entry(7, 0, 1);
    one.Measurement.Lmn = -32768;
    const QString pl = Path("single.txt");
    ASSERT_TRUE(AppendMeasurement(pl, one, false, 0, kMeter).Ok());
    EXPECT_EQ(zeltest::MatchGoldenBytes(ReadAll(pl), Golden("meas-single-pl.txt")), "");

    // English group: a new file, then two appends.
    const QString en = Path("Measures_LAF.txt");
    ASSERT_TRUE(AppendMeasurement(en, Entry(1, 0, 0, 4000), true, 1, kMeter).Ok());   // new: append has no file
    ASSERT_TRUE(AppendMeasurement(en, Entry(3, 0, 0, 7000), true, 1, kMeter).Ok());
    // The row of a different meter, with serial number 0 and year 0xFFFF, goes into the same group
    // file: the header is matched by weightings, not by meter.
    ASSERT_TRUE(AppendMeasurement(en, Entry(4, 0, 0, 12000), true, 1, TMeterIdent{"RTM-62", 0, 0xFFFF}).Ok());
    const QByteArray bytes = ReadAll(en);
    EXPECT_EQ(zeltest::MatchGoldenBytes(bytes, Golden("meas-group-en.txt")), "");
    EXPECT_TRUE(bytes.startsWith("Cell no \tMeter type\tSerial number\tDate/time\tMeas duration\tLAF [dB]\t"
                                 "LAFmx [dB]\tLAFmn [dB]\tLCPk [dB]\tLCMPk [dB]\tLAeq1s [dB]\tLAeq [dB]\tLAE [dB]\t"
                                 "OVER\tCAL REF [dB]\tCAL K [dB]\r\n"));
    // Four line ends are the header and three rows. The equal count of bare LF characters proves
    // that none stands without its CR.
    EXPECT_EQ(bytes.count("\r\n"), 4);
    EXPECT_EQ(bytes.count('\n'), 4);
}

TEST_F(Rtm6xDisk, HistoryFilesMatchTheirReferences)
{
    struct Case {
        const char* golden;
        int language;
        THistoryBlock history;
        int lines;   // sample lines
    };
    const Case cases[] = {
        // 100 ms: 2 records of 10 samples, tenths in the stamps; mx and eq channels.
        {"hist-100ms-en.txt", 1, History(1, 0, 0, 0, {1, 4, 0, 0}, 2), 20},
        // 10 s, C-weighted, numbered 3, CPk and mn.
        {"hist-10s-pl.txt", 0, History(3, 1, 1, 3, {3, 2, 0, 0}, 2), 2},
        // A start that is no date: elapsed times.
        {"hist-nodate-en.txt", 1, History(2, 0, 1, 0, {4, 0, 0, 0}, 2, false), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const QString file = Path(c.golden);
        ASSERT_TRUE(WriteHistory(file, c.history, c.language, kMeter).Ok());
        const QByteArray bytes = ReadAll(file);
        EXPECT_EQ(zeltest::MatchGoldenBytes(bytes, Golden(c.golden)), "");
        // Ten lines come before the samples in each of these files, whatever the language or
        // interval.
        EXPECT_EQ(bytes.count("\r\n"), 10 + c.lines);
    }
    const QString en = QString::fromLatin1(ReadAll(Path("hist-100ms-en.txt")));
    EXPECT_TRUE(en.contains("Date/time\tOVER\tLAFmx [dB]\tLAeq [dB]\r\n"));
    EXPECT_TRUE(en.contains("31-12-2008 23:59:58.0\t"));
    EXPECT_TRUE(en.contains("31-12-2008 23:59:59.9\t"));   // record 1, sample 9
    // Two records of ten 100 ms samples last two seconds.
    EXPECT_TRUE(en.contains("Registration duration\t0:00:02\r\n"));
    const QString pl = plat::FromCp1250(ReadAll(Path("hist-10s-pl.txt")));
    EXPECT_TRUE(pl.startsWith("Komórka nr \t3\r\n"));
    // At 10 s the second record falls at 23:59:58 plus 10 s, which is 00:00:08 on the first day of
    // the next year.
    EXPECT_TRUE(pl.contains("01-01-2009 00:00:08\t"));
}

TEST_F(Rtm6xDisk, TheFirstLineIsReadOnlyAsFarAsACellWordAllows)
{
    struct Case {
        QByteArray content;
        QString line;
        qint64 readTo;   // bytes taken from the stream; -1 all
    };
    const QByteArray enHeader = plat::ToCp1250(MeasFileHeader(1, 0, 0));
    const QByteArray plHeader = plat::ToCp1250(MeasFileHeader(0, 0, 0));
    const Case cases[] = {
        {enHeader + "\r\n1\tRTM\r\n", MeasFileHeader(1, 0, 0), enHeader.size() + 2},
        {plHeader + "\r\nrest", MeasFileHeader(0, 0, 0), plHeader.size() + 2},
        {"Cell mo " + enHeader, {}, 6},          // departs at its sixth byte
        {"Xell no \r\n", {}, 1},
        {enHeader, {}, -1},                       // one line without CR LF
        {"Cell no ", {}, -1},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        // QBuffer reads through a pointer to the array, so the constant case is copied into a
        // local that outlives the buffer.
        QByteArray data = c.content;
        QBuffer buf(&data);
        ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
        EXPECT_EQ(ReadFirstLine(buf), c.line) << c.content.left(12).constData();
        // The position shows how far the reader went: it stops at the first byte that fits no
        // header, so a large foreign file is not read through in search of a line end.
        EXPECT_EQ(buf.pos(), c.readTo < 0 ? data.size() : c.readTo) << c.content.left(12).constData();
    }

    // An English or Polish header takes a measurement of its weightings in either language.
    for (int language : {0, 1}) {
        const QString f = Path(QStringLiteral("h%1.txt").arg(language));
        ASSERT_TRUE(AppendMeasurement(f, Entry(1, 1, 1), false, language, kMeter).Ok());
        EXPECT_TRUE(IsCompatibleHeader(f, 1, 1));
        EXPECT_FALSE(IsCompatibleHeader(f, 1, 0));
        // The language is swapped for the second row, so an English row lands under a Polish
        // header and the other way round.
        EXPECT_TRUE(AppendMeasurement(f, Entry(2, 1, 1), true, 1 - language, kMeter).Ok());
    }
    EXPECT_FALSE(IsCompatibleHeader(Path("none.txt"), 0, 0));
}

TEST_F(Rtm6xDisk, AnAppendRefusesAnotherHeaderAndKeepsAReadOnlyFileReadOnly)
{
    const QString f = Path("Measures_LAF.txt");
    ASSERT_TRUE(AppendMeasurement(f, Entry(1, 0, 0), false, 1, kMeter).Ok());
    const QByteArray before = ReadAll(f);

    // Same time weighting but frequency weighting C in a file of A: the header differs, so the
    // append must refuse before it touches the file.
    const TWriteOutcome c = AppendMeasurement(f, Entry(2, 1, 0), true, 1, kMeter);
    EXPECT_EQ(c.Error, TWriteError::Incompatible);
    EXPECT_EQ(ReadAll(f), before);
    EXPECT_EQ(WriteErrorText(1, f, c), "Error during writing file:\r\n" + f + "\r\nIncompatible file header.");

    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0444), 0);
    ASSERT_TRUE(AppendMeasurement(f, Entry(3, 0, 0), true, 1, kMeter).Ok());
    // The header and two rows: the refused measurement left nothing, and the one after the chmod
    // was added despite the read-only mode.
    EXPECT_EQ(ReadAll(f).count("\r\n"), 3);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Reading the first line leaves the mode alone.
    EXPECT_FALSE(FileFirstLine(f).isEmpty());
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(Rtm6xDisk, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    // A folder that does not exist: no file, and no second line.
    const QString lost = Path("no/such/folder/M.txt");
    const TWriteOutcome a = AppendMeasurement(lost, Entry(1, 0, 0), false, 0, kMeter);
    EXPECT_EQ(a.Error, TWriteError::Failed);
    EXPECT_EQ(WriteErrorText(0, lost, a), "Wystąpił błąd podczas zapisu pliku:\r\n" + lost);

    // A name that is taken by a folder: the write fails and the folder stays.
    const QString taken = Path("taken.txt");
    // The folder is given content because an empty one might be removed or replaced, while one
    // with something inside cannot be overwritten by a file.
    ASSERT_TRUE(QDir().mkpath(taken + "/inside"));
    const TWriteOutcome h = WriteHistory(taken, History(1, 0, 0, 1, {4, 0, 0, 0}, 3), 1, kMeter);
    EXPECT_EQ(h.Error, TWriteError::Failed);
    EXPECT_TRUE(h.Existed);
    EXPECT_TRUE(QFileInfo(taken + "/inside").isDir());
    // The hint about another application is added when the name already existed. The missing
    // folder above gives the message without it.
    EXPECT_TRUE(WriteErrorText(1, taken, h).endsWith("\r\nFile may be opened by another application."));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);   // no temporary file left
}

TEST_F(Rtm6xDisk, AnAppendThatCannotBeWrittenWholeIsCutBack)
{
    const QString f = Path("Measures_LAF.txt");
    ASSERT_TRUE(AppendMeasurement(f, Entry(1, 0, 0), false, 1, kMeter).Ok());
    const QByteArray before = ReadAll(f);
    // The process may write no file beyond a few bytes more than the file holds now.
    auto* old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // afterwards.
    rlimit tight = saved;
    // Ten bytes of room are less than one row, so the write begins and then breaks off in the
    // middle. With SIGXFSZ ignored, that is an error return and not the end of the process.
    tight.rlim_cur = rlim_t(before.size() + 10);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const TWriteOutcome o = AppendMeasurement(f, Entry(2, 0, 0), true, 1, kMeter);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Both the limit and the signal handling hold for the whole process, so they are put back
    // before the checks and before other tests write files.
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(o.Error, TWriteError::Failed);
    EXPECT_TRUE(o.Existed);
    EXPECT_EQ(ReadAll(f), before);   // no piece of a line is left behind
}

TEST_F(Rtm6xDisk, AHistoryFileHoldsOnlyTheRecordsPresent)
{
    THistoryBlock h = History(1, 0, 0, 1, {4, 1, 0, 0}, 5);
    // A record here is 5 bytes, so cutting 11 of the 25 leaves 14: two whole records and 4 bytes
    // of a third.
    h.Records.chop(h.Header.RecordSize * 2 + 1);   // 2 whole records and a part missing
    EXPECT_EQ(h.RecordsPresent(), 2u);
    ASSERT_TRUE(WriteHistory(Path("h.txt"), h, 1, kMeter).Ok());
    EXPECT_EQ(ReadAll(Path("h.txt")).count("\r\n"), 10 + 2);
    // Index 2 is the cut record, and index 5 lies beyond the five that the header announces. Both
    // give an empty row.
    EXPECT_EQ(HistFileRow(1, h.Header, h.Records, 2), "");
    EXPECT_EQ(HistFileRow(1, h.Header, h.Records, 5), "");
}

TEST_F(Rtm6xDisk, PreviewsLineTheirValuesUp)
{
    TCellItem cell{Entry(12, 1, 0), TMeterIdent{"RTM-62", 0, 0xFFFF}};
    cell.Entry.Measurement.Lmn = 32767;
    const QFont font = QApplication::font();
    const QStringList rows = MeasPreviewText(1, cell, font).split("\r\n");
    ASSERT_EQ(rows.size(), 17);
    const QFontMetrics fm(font);
    // The width of the first label sets the column, measured in pixels of the given font because
    // its letters may differ in width.
    const int tab = fm.horizontalAdvance(rows[0].section('\t', 0, 0));
    for (const QString& r : rows) {
        ASSERT_EQ(r.count('\t'), 1) << r.toStdString();
        // Labels can be padded only in whole spaces, so one may fall short of the column by less
        // than the width of a space. The tab then brings the values into line.
        EXPECT_GT(fm.horizontalAdvance(r.section('\t', 0, 0)), tab - fm.horizontalAdvance(' ')) << r.toStdString();
    }
    EXPECT_EQ(rows[0].section('\t', 1), "12");
    // Serial number 0 and year 0xFFFF mean unknown and are shown as dashes.
    EXPECT_EQ(rows[2].section('\t', 1), QString::fromUtf8("–––/––––"));
    EXPECT_TRUE(rows[7].startsWith("LCFmn")) << rows[7].toStdString();
    EXPECT_EQ(rows[7].section('\t', 1), "---.- dB");
    EXPECT_EQ(rows[5].section('\t', 1), "60.0 dB");
    EXPECT_TRUE(rows[14].startsWith("OVER(MEAS)"));
    EXPECT_EQ(rows[16].section('\t', 1), "-0.15 dB");

    THistoryItem hist{History(3, 1, 0, 0, {1, 3, 4, 0}, 600).Header, kMeter};
    const QStringList h = HistPreviewText(0, hist, font).split("\r\n");
    ASSERT_EQ(h.size(), 9);
    EXPECT_EQ(h[0].section('\t', 1), "3");
    EXPECT_EQ(h[3].section('\t', 1), "100ms");
    // 600 records at 100 ms hold one second each, which makes ten minutes.
    EXPECT_EQ(h[5].section('\t', 1), "0:10:00");
    // Codes 1, 3 and 4 name mx, Pk and eq; the closing zero adds no entry. Pk carries no time
    // weighting, so its F is missing.
    EXPECT_EQ(h[8].section('\t', 1), "LCFmx, LCPk, LCeq");
}

TEST_F(Rtm6xDisk, ProposedNames)
{
    const TMemoryEntry e = Entry(5, 1, 1);
    // The seconds 05 come from the cell number passed to Entry. The first letter follows the
    // language, the rest does not.
    EXPECT_EQ(MeasFileName(0, e), "P 2009 05 07 08 12 05");
    EXPECT_EQ(MeasFileName(1, e), "M 2009 05 07 08 12 05");
    EXPECT_EQ(GroupFileName(0, 0, 0), "Pomiary_LAF");
    // Weighting code 1 gives C for frequency and S for time, where the zeros above give A and F.
    EXPECT_EQ(GroupFileName(1, 1, 1), "Measures_LCS");
    EXPECT_EQ(HistFileName(History(1, 0, 0, 1, {4, 0, 0, 0}, 1).Header), "H 2008 12 31 23 59 58");
    EXPECT_EQ(TextFileFilter(1), "Text files (*.txt)|*.txt|All files (*.*)|*.*");
}
