// Table files and the text export of a data unit.
#include "DataFixtures.h"
#include "DialogDriver.h"
#include "FilesTestUtil.h"
#include "ZiruvavDisk.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableFile.h"
#include "ZiruvavTime.h"

using namespace ziruvav;

namespace {

// Checks the table text format in both directions and the labelled text export of a data unit.
// Units are built from raw fixture bytes in which SetLevel plants known levels, so the expected
// texts can be worked out by hand. The file tests write and read through the fixture's folder,
// while the pure text tests compare strings directly. Tests of failures set up a DialogDriver
// before the call, because the message is shown and answered before the call returns.
class TableFileTest : public FilesTest {
protected:
    fixture::Boxes boxes;
};

// The offset counts bytes, and v is in tenths of a decibel: 853 comes out as 85.3.
void SetLevel(QByteArray& b, int offset, int v)
{
    PutI16(reinterpret_cast<uint8_t*>(b.data()) + offset, int16_t(v));
}

// An octave measurement (weighting A/C code 1: the broadband levels count): eq 70 dB
// and S 50 dB in every band, F unset, broadband 80, 81, 82 dB.
QByteArray Octave()
{
    QByteArray b = fixture::Meas(1, 1);
    // Three 16-bit levels per band: band 3 fills bytes 42, 44 and 46, and band 9 ends just before
    // byte 84, where the broadband levels start.
    for (int band = 0; band <= 9; ++band) {
        SetLevel(b, 24 + 2 * (3 * band), 700);
        SetLevel(b, 24 + 2 * (3 * band + 1), -32768);
        SetLevel(b, 24 + 2 * (3 * band + 2), 500);
    }
    for (int k = 0; k < 3; ++k)
        SetLevel(b, 84 + 2 * k, 800 + 10 * k);
    return b;
}

QString LevelsPart(const QString& text)
{
    // The 15 skipped characters are the heading with its line end. Without the heading the result
    // is a null string, so a comparison with the expected rows fails.
    const qsizetype at = text.indexOf("MEASURE DATA:\r\n");
    return at < 0 ? QString() : text.mid(at + 15);
}

} // namespace

TEST_F(TableFileTest, TableRoundTripKeepsOverloadAndUnset)
{
    QByteArray b = fixture::Meas(3);
    // Covers both special values, -32768 (unset) and 32767 (overload), which are written as bare
    // integers, next to zero, a negative value and ordinary levels written with one decimal.
    const int levels[6] = {853, -32768, 32767, 0, -5, 1234};
    for (int i = 0; i < 6; ++i)
        SetLevel(b, 22 + 2 * i, levels[i]);
    auto u = fixture::Input(b, KindMeasurement);
    ASSERT_TRUE(WriteTableFile(Path("t.txt"), *u, 0, 0, false, 0));
    EXPECT_EQ(Load(Path("t.txt")), "85.3\t-32768\t32767\t0.0\t-0.5\t123.4\r\n");
    std::vector<int16_t> values;
    // The capacity goes in as a limit and comes back as 12, two for each of the six values read.
    int capacity = 100;
    ASSERT_TRUE(ReadTableFile(Path("t.txt"), values, capacity));
    EXPECT_EQ(capacity, 12);
    EXPECT_EQ(values, (std::vector<int16_t>{853, -32768, 32767, 0, -5, 1234}));
}

TEST(TableText, NumbersLinesAndCapacity)
{
    std::vector<int16_t> v;
    // A decimal comma and a point read alike, blank lines are skipped, and a whole number is still
    // in decibels, so 1 is stored as 10.
    ASSERT_TRUE(ParseTableText("  85,3\t85.3 \r\n\r\n1 2 3\r\n4\r\n", 10, v));
    EXPECT_EQ(v, (std::vector<int16_t>{853, 853, 10, 20, 30, 40}));
    // A line that does not fit whole is dropped; the reading stops once full.
    ASSERT_TRUE(ParseTableText("1 2\r\n3 4 5\r\n6\r\nword\r\n", 3, v));
    // After 1 and 2 one place is free: the line of three numbers is passed over, 6 takes the
    // place, and the word line is not reached, so it causes no failure.
    EXPECT_EQ(v, (std::vector<int16_t>{10, 20, 60}));
    EXPECT_FALSE(ParseTableText("Title of the table\r\n1 2\r\n", 10, v));
    // A number with a letter stuck to it fails the whole text; it is not read as 2.
    EXPECT_FALSE(ParseTableText("1 2x\r\n", 10, v));
}

TEST_F(TableFileTest, ReadFailuresAreShown)
{
    std::vector<int16_t> v;
    int capacity = 10;
    DialogDriver drv;
    drv.Click("OK");
    EXPECT_FALSE(ReadTableFile(Path("none.txt"), v, capacity));
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(capacity, 0);
    Save(Path("title.txt"), "Levels\r\n1 2\r\n");
    // The failed read above set the capacity to 0, so it is given a fresh value for the next call.
    capacity = 10;
    DialogDriver bad;
    QStringList seen;
    // The texts are collected before the click, as the click ends the dialog.
    bad.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(ReadTableFile(Path("title.txt"), v, capacity));
    EXPECT_TRUE(bad.Finished());
    EXPECT_TRUE(seen.join(" ").contains("Data reading error in file:"));
    EXPECT_EQ(capacity, 0);
}

TEST_F(TableFileTest, BandLinesLeaveOutSwitchedOffBands)
{
    auto u = fixture::Input(Octave(), KindMeasurement);
    ASSERT_TRUE(u->SetBandUsed(3, false));
    ASSERT_TRUE(u->SetBandUsed(8, false));
    const QString all = TableFileText(*u, 0, 0, false);
    EXPECT_EQ(all, QString("70.0\t").repeated(8) + "70.0\r\n" + QString("-32768\t").repeated(8)
                       + "-32768\r\n" + QString("50.0\t").repeated(8) + "50.0\r\n"
                       + "80.0\t81.0\t82.0\r\n");
    const QString used = TableFileText(*u, 0, 0, true);
    // Seven of the nine columns remain. The last one, band 8, is among those left out, so the line
    // ends with a tab.
    EXPECT_TRUE(used.startsWith(QString("70.0\t").repeated(7) + "\r\n"));

    auto h = fixture::Processed(fixture::Hist(0, {1, 8}, 4), KindHistory);
    h->SetRecordUsed(1, false);
    // The end index 9 lies past the last of the four records and is cut to it. With the last
    // argument false, record 1 is written although it is switched off.
    EXPECT_EQ(TableFileText(*h, 1, 9, false), "50.1\r\n50.1\r\n50.2\r\n50.2\r\n50.3\r\n50.3\r\n");
    EXPECT_EQ(TableFileText(*h, 0, 2, true), "50.0\r\n50.0\r\n50.2\r\n50.2\r\n");
}

TEST_F(TableFileTest, OctaveExportWithoutASwitchedOffBand)
{
    auto u = fixture::Processed(Octave(), KindMeasurement);
    ASSERT_TRUE(u->SetBandUsed(3, false));
    QString head = "Parameter";
    for (int b = 0; b < 9; ++b)
        if (b != 3)
            head += '\t' + BandName(9, b, 1);
    auto l = [&](int i) { return "L" + u->ParameterName(i); };
    // The total is summed over the eight bands left: 70 + 10 log10(8) = 79.0, and likewise 59.0
    // from 50. The unset row keeps its tabs but has no numbers.
    const QString want = head + "\tTotal\r\n" + l(1) + QString("\t70.0").repeated(8) + "\t79.0\r\n"
                         + l(2) + QString("\t").repeated(8) + "\t\r\n" + l(3)
                         + QString("\t50.0").repeated(8) + "\t59.0\r\n\r\n" + l(4) + "\t80.0\r\n"
                         + l(5) + "\t81.0\r\n" + l(6) + "\t82.0\r\nOVER:\tNO\r\n";
    QString text;
    ASSERT_TRUE(ExportDataTextContent(*u, nullptr, 1, text));
    EXPECT_TRUE(text.startsWith("ZEL Ziruvav DATA EXPORT\r\n"));
    EXPECT_EQ(LevelsPart(text), want);
}

TEST_F(TableFileTest, HistoryExportSkipsRecordsButCountsTheirTime)
{
    auto u = fixture::Input(fixture::Hist(0, {1}, 4), KindHistory);
    u->SetRecordUsed(1, false);
    QString text;
    ASSERT_TRUE(ExportDataTextContent(*u, nullptr, 1, text));
    EXPECT_TRUE(text.contains("\r\n\r\n\r\nMEASURE DATA:\r\n"));
    const QChar s = DataTimeSeparator();
    const QString t = QString("12%1%2%1%3").arg(s);
    // Records are one second apart, so leaving out record 1 makes the time jump from 00 to 02
    // instead of closing the gap.
    EXPECT_EQ(LevelsPart(text), "\t\tL" + u->ParameterName(1) + "\t\r\nTime\t\tOVER\tValue\r\n"
                                    + t.arg("00", "00") + "\t\tNO\t50.0\r\n" + t.arg("00", "02")
                                    + "\t\tNO\t50.2\r\n" + t.arg("00", "03") + "\t\tNO\t50.3\r\n");
}

TEST_F(TableFileTest, DoseExportExposureRowsOnlyForWeightingZero)
{
    QByteArray b = fixture::Meas(4, 0);
    b[meas::DoseDurationHours] = 1;
    SetLevel(b, 22, 900);
    b[meas::Overload] = 1;
    auto u = fixture::Processed(b, KindMeasurement);
    u->SetExposureTime(8.0 / 24.0);
    u->SetDosemeterMode(255);
    QString text;
    ASSERT_TRUE(ExportDataTextContent(*u, nullptr, 1, text));
    const QString w = u->ParameterWeighting(1);
    const QString part = LevelsPart(text);
    // One hour at 90.0 dB gives 90 + 10 log10(3600) = 125.6 for the first row.
    EXPECT_TRUE(part.contains("L" + w + "E\t125.6\r\nL" + w + "EX,T\t90.0\r\nE\t")) << part.toStdString();
    EXPECT_TRUE(part.contains("E-3\r\nETe\t3"));
    EXPECT_TRUE(part.endsWith("OVER:\tYES\r\n"));

    // A dose of 0 (no Leq) goes through the scaled format like any other value.
    SetLevel(b, 22, int16_t(0x8000));
    auto z = fixture::Processed(b, KindMeasurement);
    z->SetExposureTime(8.0 / 24.0);
    z->SetDosemeterMode(255);
    ASSERT_TRUE(ExportDataTextContent(*z, nullptr, 1, text));
    EXPECT_TRUE(LevelsPart(text).contains("EX,T\t\r\nE\t- - - \r\nETe\t- - - \r\n"))
        << LevelsPart(text).toStdString();

    QByteArray c = fixture::Meas(4, 2);
    auto v = fixture::Processed(c, KindMeasurement);
    ASSERT_TRUE(ExportDataTextContent(*v, nullptr, 0, text));
    EXPECT_TRUE(text.startsWith("ZEL Ziruvav EKSPORT DANYCH\r\n"));
    const QString p = text.mid(text.indexOf("DANE POMIAROWE:\r\n") + 17);
    EXPECT_TRUE(p.startsWith(QString::fromUtf8("Parametr\tWartość\r\n")));
    // The heading and the OVER line take two of the six line ends, which leaves no room for the
    // exposure rows.
    EXPECT_EQ(p.count("\r\n"), 6);
    EXPECT_TRUE(p.endsWith("OVER:\tNIE\r\n"));
}

TEST_F(TableFileTest, ExportFileInCodePageAndItsFailures)
{
    TTreeNode* o = viewer.NewObject(Path("obj.zel"));
    auto u = fixture::Processed(fixture::Meas(3), KindMeasurement);
    u->SetUserName("Pomiar ąę");
    // release() gives up ownership, so the pointer u no longer deletes the unit now hung in the
    // tree.
    TTreeNode* node = viewer.AddDataNode(viewer.GroupNode(o, 1, 0), "x", u.release());
    viewer.Language = 0;
    ASSERT_TRUE(ExportDataText(Path("e.txt"), node, 0));
    const QByteArray bytes = Load(Path("e.txt"));
    EXPECT_TRUE(bytes.startsWith("ZEL Ziruvav EKSPORT DANYCH\r\n"));
    // The two Polish letters are the single bytes 9C and E6 in code page 1250; in UTF-8 each would
    // take two bytes.
    EXPECT_TRUE(bytes.contains("DANE POMIAROWE:\r\nParametr\tWarto\x9c\xe6\r\n"));

    // Nothing to export on a node without a unit.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(ExportDataText(Path("f.txt"), o, 0));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("Nie wyeksportowano danych"));
    // A refused export must not leave even an empty file behind.
    EXPECT_FALSE(PathExists(Path("f.txt")));
}
