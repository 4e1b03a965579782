// The table of a data unit as text for printing.
#include "DialogDriver.h"
#include "TableFixture.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableText.h"

using namespace tabletest;

namespace {

// Renders data units to tab-separated text and compares the lines, the column widths and the
// result code. The render helper checks the expected result and leaves the widths in the fixture,
// where a test can read them afterwards. Tests split the text at the line ends, so the last line
// end adds an empty string to their line counts. A recording progress object stands in for the
// dialog and can ask for an abort at a chosen position.
class TableTextTest : public TableTest {
protected:
    QString Render(TData* unit, bool marking, int language = 1, TTableTextResult expect = TTableTextResult::Done)
    {
        QString text;
        EXPECT_EQ(TableAsText(nullptr, GridFont(), unit, widths, language, marking, text), expect);
        return text;
    }
    static QStringList Lines(const QString& text) { return text.split("\r\n"); }
    TTabWidth widths;
};

// A record with a progress dialog's answers.
struct Progress : TTableTextProgress {
    // The -1 values mean that nothing has been reported yet; a negative abort position below means
    // the run is not interrupted.
    int maximum = -1, position = -1, shows = 0;
    bool abortAt = false;
    int abortPosition = -1;
    void SetMaxProgress(int m) override { maximum = m; }
    void SetProgress(int p) override { position = p; }
    bool IsShown() const override { return shows > 0; }
    void Show() override { ++shows; }
    // Compares with the last reported position, so an abort can take effect only after the
    // renderer has reported progress that far.
    bool AbortRequested() const override { return abortPosition >= 0 && position >= abortPosition; }
};

} // namespace

TEST_F(TableTextTest, MarkingOfUnsetAndUnderRangeLevels)
{
    QByteArray b = fixture::Meas(3);
    SetLevel(b, 22, -32768);
    SetLevel(b, 24, 100);     // 10 dB, under the range
    SetLevel(b, 26, 32767);
    SetLevel(b, 28, 850);
    auto u = fixture::Input(b, 0);
    // With marking on, both -32768 and 32767 print the unset text, and a level under the range
    // keeps its number behind "! ". Index 0 is the heading, so the index equals the parameter
    // number.
    const QStringList on = Lines(Render(u.get(), true));
    EXPECT_EQ(on[0], "Parameter\tValue");
    EXPECT_EQ(on[1], "L" + u->ParameterName(1) + "\t" + NoLevelText());
    EXPECT_EQ(on[2], "L" + u->ParameterName(2) + "\t! " + FormatLevel(10.0));
    EXPECT_EQ(on[3], "L" + u->ParameterName(3) + "\t" + NoLevelText());
    EXPECT_EQ(on[4], "L" + u->ParameterName(4) + "\t" + FormatLevel(85.0));
    EXPECT_EQ(on[7], "OVER:\tNO");
    // Without marking an unset level leaves its cell empty, but the tab before it stays, so the
    // columns still line up.
    const QStringList off = Lines(Render(u.get(), false, 0));
    EXPECT_EQ(off[1], "L" + u->ParameterName(1) + "\t");
    EXPECT_EQ(off[2], "L" + u->ParameterName(2) + "\t" + FormatLevel(10.0));
    EXPECT_EQ(off[7], "OVER:\tNIE");
}

TEST_F(TableTextTest, SpectraWithBandsOff)
{
    QByteArray b = fixture::Meas(1, 2);
    for (int band = 0; band < 9; ++band)
        for (int p = 0; p < 3; ++p)
            SetLevel(b, 24 + 2 * (3 * band + p), p == 2 ? -32768 : 600);
    auto u = fixture::Processed(b, 0);
    // Leaves bands 1 and 5, which are the 63Hz and 1kHz columns of the heading.
    for (int band = 0; band < 9; ++band)
        if (band != 1 && band != 5)
            u->SetBandUsed(band, false);
    const QStringList lines = Lines(Render(u.get(), true));
    EXPECT_EQ(lines[0], "Parameter\t63Hz\t1kHz\tTotal");
    // The Total adds energies, not decibels: two bands of 60 dB give 10 * log10(2 * 10^6), about
    // 63 dB.
    EXPECT_EQ(lines[1], "L" + u->ParameterName(1) + "\t" + FormatLevel(60.0) + "\t" + FormatLevel(60.0) + "\t"
                            + FormatLevel(10 * std::log10(2 * std::pow(10.0, 6.0))));
    // A row without a set level has the unset text as its Total.
    EXPECT_EQ(lines[3], "L" + u->ParameterName(3) + "\t" + NoLevelText() + "\t" + NoLevelText() + "\t" + NoLevelText());
    EXPECT_EQ(lines[4], "OVER:\tNO");        // weighting 2: no broadband block
    ASSERT_EQ(widths.size(), 4u);
    // A width is that of the widest text in the column followed by three spaces; here the heading
    // is the widest.
    EXPECT_EQ(widths[0], TabbedTextWidth(GridFont(), "Parameter   "));
}

TEST_F(TableTextTest, LinesOfTheMeterTypes)
{
    // Type 0: the fourteenth line only for weighting codes below 2.
    auto w1 = fixture::Input(fixture::Meas(0, 1), 0);
    QStringList lines = Lines(Render(w1.get(), true));
    EXPECT_EQ(lines[0], "Parameter\tValue\tParameter\tValue");
    // Heading, 13 lines, the fourteenth line, OVER and the empty string after the last line end:
    // 17 in total.
    EXPECT_EQ(lines.size(), 1 + 13 + 1 + 1 + 1);
    EXPECT_TRUE(lines[14].startsWith("L" + w1->ParameterName(14) + "\t"));
    auto w2 = fixture::Input(fixture::Meas(0, 2), 0);
    EXPECT_EQ(Lines(Render(w2.get(), true)).size(), 1 + 13 + 1 + 1);
    // Dose: the exposure lines only with weighting code 0, the doses only in dosemeter mode.
    QByteArray d = fixture::Meas(4, 0);
    SetLevel(d, 22, 900);
    auto dose = fixture::Input(d, 0);
    lines = Lines(Render(dose.get(), true));
    EXPECT_EQ(lines[5], "L" + dose->ParameterWeighting(1) + "E\t" + NoLevelText());
    // The exposure time is 8 hours, so this level equals the 90 dB set above; the line before it
    // is unset because the measurement has no duration.
    EXPECT_EQ(lines[6], "L" + dose->ParameterWeighting(1) + "EX,T\t" + FormatLevel(90.0));
    EXPECT_EQ(lines[7], "OVER:\tNO");
    dose->SetDosemeterMode(255);
    lines = Lines(Render(dose.get(), true));
    EXPECT_EQ(lines[7], "E\t" + NoLevelText());
    int steps = 0;
    // 90 dB gives 4e-10 * 10^9 = 0.4, and 8 hours of exposure make it 3.2.
    EXPECT_EQ(lines[8], "ETe\t" + FormatScaled(3.2L, &steps));
    QByteArray d1 = fixture::Meas(4, 1);
    auto dose1 = fixture::Input(d1, 0);
    EXPECT_EQ(Lines(Render(dose1.get(), true))[5], "OVER:\tNO");
}

TEST_F(TableTextTest, HistoryLines)
{
    auto u = fixture::Processed(fixture::Hist(0, {1, 8}, 4), 1);
    u->SetRecordUsed(1, false);
    const QStringList lines = Lines(Render(u.get(), true));
    const QString a = "L" + u->ParameterName(1), b = "L" + u->ParameterName(8);
    EXPECT_EQ(lines[0], "\t\t" + a + "\t\t\t" + b + "\t");
    EXPECT_EQ(lines[1], "Time\t\tOVER\tValue\t\tOVER\tValue");
    EXPECT_EQ(lines[2], "12:00:00\t\tNO\t" + FormatLevel(50.0) + "\t\tNO\t" + FormatLevel(50.0));
    // Sample 1 is left out, so the second data line jumps to 12:00:02 and to the level of sample
    // 2, 50.2 dB.
    EXPECT_EQ(lines[3], "12:00:02\t\tNO\t" + FormatLevel(50.2) + "\t\tNO\t" + FormatLevel(50.2));
    EXPECT_EQ(lines.size(), 2 + 3 + 1);

    // Every sample skipped but one, which is then skipped in the block: two headings only.
    auto all = fixture::Processed(fixture::Hist(3, {1}, 3), 1);
    // With one parameter a record is 3 bytes, a status byte and one level. Bit 0x80 of the status
    // byte marks the sample as skipped.
    for (int i = 0; i < 3; ++i)
        all->MutableBlockData()[30 + 3 * i] |= 0x80;
    EXPECT_EQ(Lines(Render(all.get(), true)).size(), 2 + 1);

    // Spectra: the OVER word, the used bands and the Total per parameter.
    auto oct = fixture::Input(fixture::Hist(1, {1}, 2), 1);
    const QStringList o = Lines(Render(oct.get(), false, 0));
    // Time and an empty cell, the OVER word, 9 bands and the Total make 13 cells.
    EXPECT_EQ(o[1].split('\t').size(), 2 + 1 + 9 + 1);
    EXPECT_EQ(o[2].split('\t')[2], "NIE");
    EXPECT_EQ(o[2].split('\t').last(), FormatLevel(50.0 + 10 * std::log10(9.0)));
}

TEST_F(TableTextTest, ProgressAndAbort)
{
    auto u = fixture::Processed(fixture::Hist(0, {1}, 200), 1);
    u->SetRecordUsed(5, false);
    QString text;
    Progress p;
    ASSERT_EQ(TableAsText(nullptr, GridFont(), u.get(), widths, 1, true, text, &p), TTableTextResult::Done);
    EXPECT_EQ(p.maximum, 199);
    // The last reported position equals the maximum, so a finished run ends with a full bar.
    EXPECT_EQ(p.position, 199);
    EXPECT_EQ(p.shows, 0);                // quick work shows no dialog
    Progress abort;
    abort.abortPosition = 1;
    EXPECT_EQ(TableAsText(nullptr, GridFont(), u.get(), widths, 1, true, text, &abort), TTableTextResult::Cancelled);
    // The text and the widths still held the first run's result, so finding them empty shows that
    // a cancelled run clears them.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(widths.empty());
}

TEST_F(TableTextTest, ABrokenHistoryIsReportedNotPrintedEmpty)
{
    auto u = fixture::Input(fixture::Hist(0, {1}, 10), 1);
    // The header now claims 11 records while the block holds 10, so the last one would lie past
    // its end.
    PutI32(u->MutableBlockData() + hist::RecordCount, 11);
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* dlg) { seen = DialogDriver::Texts(dlg); }).Click("OK");
    QString text;
    EXPECT_EQ(TableAsText(nullptr, GridFont(), u.get(), widths, 1, true, text), TTableTextResult::Failed);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join("\n").contains("cannot be prepared for printing")) << seen.join("|").toStdString();
    EXPECT_TRUE(text.isEmpty());
    // No unit gives a result of its own, apart from the failure above, and no dialog answer is
    // scheduled for it.
    EXPECT_EQ(TableAsText(nullptr, GridFont(), nullptr, widths, 1, true, text), TTableTextResult::Nothing);
}

TEST(TableTextColumns, EmptyCellsCountTrailingOnesDoNot)
{
    const QFont f(QStringLiteral("DejaVu Sans"), 9);
    TTabWidth w;
    // The first line has an empty second cell, which still takes a column, and ends in a tab,
    // which adds none. The blank line adds nothing, and "x" falls into the second column, so three
    // widths result.
    MeasureTextColumns(nullptr, f, "a\t\tlonger text\t\r\n\r\n\tx\r\n", w);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], TabbedTextWidth(f, "a   "));
    EXPECT_EQ(w[1], std::max(TabbedTextWidth(f, "   "), TabbedTextWidth(f, "x   ")));
    EXPECT_EQ(w[2], TabbedTextWidth(f, "longer text   "));
}
