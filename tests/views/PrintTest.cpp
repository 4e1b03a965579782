// Printing of the views into PDF files: margins, headings, word-wrapped text with page
// numbers, tables cut into page columns, the statistics charts, pictures, the progress
// window and the printer check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "DialogDriver.h"
#include "PdfPages.h"
#include "ViewsFixtures.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavFrameStat.h"
#include "ZiruvavStatChart.h"
#include "ZiruvavPrint.h"
#include "ZiruvavPrintInfo.h"
#include "ZiruvavShowPicture.h"

using namespace ziruvav;
using namespace viewfix;
using zeltest::PdfPageCount;
using zeltest::PdfPageText;
using zeltest::PdfPageWords;

namespace {

// PDF word boxes are measured in points, 72 to the inch, so one centimetre is about 28.35 of them.
constexpr double kCm = 72.0 / 2.54; // points

// Takes the first word whose whole text equals `text`, or gives null. The result points into the
// caller's vector, so that vector must be a named variable that outlives the pointer.
const zeltest::PdfWord* FindWord(const std::vector<zeltest::PdfWord>& words, const QString& text)
{
    for (const auto& w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// The footer of a page's text ("– 3 –", "– 3.b –"), read without its blanks (the PDF
// text keeps no narrow blanks): "–3–", "–3.b–".
QString Footer(const QString& pdf, int page)
{
    // Gives the first match on the page, or an empty string when the page has no number. The
    // letter is optional, so one pattern reads both plain pages and the sheets of a sliced table.
    static const QRegularExpression re(QString::fromUtf8("– ?[0-9]+(\\.[a-z])? ?–"));
    const QRegularExpressionMatch m = re.match(PdfPageText(pdf, page));
    return m.hasMatch() ? m.captured(0).remove(QLatin1Char(' ')) : QString();
}

// Numbers the lines from 1 and puts a line break only between them: Lines(3, "Line") gives Line1,
// Line2 and Line3 with no break after the last.
QString Lines(int n, const QString& word)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << word + QString::number(i);
    return l.join(QStringLiteral("\r\n"));
}

// The box of what is not white on a rendered page.
QRect InkBox(const QImage& img)
{
    // Starts as a null rectangle, which takes over the first dark pixel when united with it. A
    // page without ink therefore gives a null box. Gray values of 200 and above count as paper,
    // which leaves out the faint edges of smoothed drawing.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 200)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// The full margins are 2 cm left and 1.5 cm top on an upright page, 1.5 cm and 2 cm on a landscape
// one. An axis without an unprintable border gets 0.5 cm less, and the two axes are judged
// separately, as the third case shows with a border only left and right.
TEST(Print, MarginsFollowTheUnprintableBorders)
{
    struct Case {
        QMarginsF borders;  // mm
        bool landscape;
        double left, top;   // cm from the paper's edges
    };
    const Case cases[] = {
        {QMarginsF(), false, 1.5, 1.0},          // no offsets: 0.5 cm less on both axes
        {QMarginsF(5, 5, 5, 5), false, 2.0, 1.5},
        {QMarginsF(5, 0, 5, 0), false, 2.0, 1.0},
        {QMarginsF(), true, 1.0, 1.5},
        {QMarginsF(4, 4, 4, 4), true, 1.5, 2.0},
    };
    for (const Case& c : cases) {
        // Object and PdfPrinter install themselves globally in their constructors and withdraw in
        // their destructors, so each case starts anew. Both must exist before PrintView is called.
        // The cases share one file name, and PdfPrinter removes the file of the case before.
        Object o(1);
        TTreeNode* n = o.AddHistory(0);
        o.Select(n);
        PdfPrinter printer("margins", c.borders, c.landscape);
        PrintView(0, QString());
        ASSERT_EQ(PdfPageCount(printer.path), 1);
        const auto words = PdfPageWords(printer.path, 1);
        const zeltest::PdfWord* first = FindWord(words, QStringLiteral("Data"));
        ASSERT_TRUE(first);
        // The tolerances are in points. Even the 3 points allowed at the top are about 0.1 cm, far
        // below the 0.5 cm (14 points) by which the cases differ.
        EXPECT_NEAR(first->Box.left(), c.left * kCm, 1.0) << c.borders.left() << " " << c.landscape;
        EXPECT_NEAR(first->Box.top(), c.top * kCm, 3.0) << c.borders.top() << " " << c.landscape;
        // A one-page header has no page number.
        EXPECT_TRUE(Footer(printer.path, 1).isEmpty());
    }
}

// Checks the margins in printer pixels, which count from the printable area and not from the
// paper's edge. At 300 pixels per inch a 5 mm border is about 59 pixels, so the 2 cm left margin
// of about 236 becomes about 177.
TEST(Print, MarginValuesOfThePage)
{
    Object o;
    PdfPrinter pdf("values", QMarginsF(5, 5, 5, 5));
    auto printer = MakePrinter();
    TPrintJob job(printer.get(), 0);
    job.ComputeMargins();
    // The horizontal offset serves for the top and bottom margins below as well, because the
    // borders are equal on all four sides.
    const int off = PrinterPage(*printer).OffsetX;
    EXPECT_NEAR(off, CmToPixels(300, 0.5), 1);
    EXPECT_EQ(job.PrintLeft, CmToPixels(300, 2) - off);
    EXPECT_EQ(job.PrintTop, CmToPixels(300, 1.5) - off);
    EXPECT_EQ(job.PrintRight, CmToPixels(300, 1) - off);
    EXPECT_EQ(job.PrintBottom, CmToPixels(300, 1.5) - off);
    EXPECT_EQ(job.PrintPageWidth, printer->width());
    // Borders wider than the margins leave 0.
    PdfPrinter wide("wide", QMarginsF(30, 30, 30, 30));
    // MakePrinter uses the source installed last, so this printer has the 30 mm borders. They
    // exceed the 2 cm left and 1.5 cm bottom margins, and the differences must stop at 0 instead
    // of turning negative.
    auto p2 = MakePrinter();
    TPrintJob job2(p2.get(), 0);
    job2.ComputeMargins();
    EXPECT_EQ(job2.PrintLeft, 0);
    EXPECT_EQ(job2.PrintBottom, 0);
    // The first argument picks the view and the second the language, 0 for Polish and 1 for
    // English.
    EXPECT_EQ(PrintJobTitle(5, 0), QStringLiteral("ZEL Ziruvav - Rozkład widmowy"));
    EXPECT_EQ(PrintJobTitle(4, 1), QStringLiteral("ZEL Ziruvav - Time history"));
}

TEST(Print, LongHeaderRunsOverPagesWithNumbers)
{
    Object o(1);
    TTreeNode* n = o.AddHistory(0);
    // 120 lines are more than one page holds, which forces the second page and with it the page
    // numbers.
    o.Unit(n)->SetNote(Lines(120, QStringLiteral("Line")));
    o.Select(n);
    PdfPrinter printer("header2");
    PrintView(0, QStringLiteral("Title line\r\nSecond line\r\n\r\n"));
    ASSERT_EQ(PdfPageCount(printer.path), 2);
    EXPECT_EQ(Footer(printer.path, 1), QString::fromUtf8("–1–"));
    EXPECT_EQ(Footer(printer.path, 2), QString::fromUtf8("–2–"));
    const QString page1 = PdfPageText(printer.path, 1);
    // The heading was given with CR LF breaks, but the text read back from the PDF has plain line
    // feeds.
    EXPECT_TRUE(page1.startsWith(QStringLiteral("Title line\nSecond line\n"))) << page1.toStdString();
    EXPECT_TRUE(page1.contains(QStringLiteral("Line1")));
    EXPECT_TRUE(PdfPageText(printer.path, 2).contains(QStringLiteral("Line120")));
    // The page number is centred between the margins.
    const auto words = PdfPageWords(printer.path, 1);
    // The PDF splits the footer into words, so the number stands alone as "1". FindWord takes the
    // first match, so no earlier word on this page may be exactly "1".
    const zeltest::PdfWord* number = FindWord(words, QStringLiteral("1"));
    ASSERT_TRUE(number);
    // The printable width runs from 1.5 cm to 20.5 cm, so its middle is 11 cm, about 312 points.
    // The middle of the paper would be 10.5 cm, about 298 points, which the tolerance of 2 tells
    // apart.
    const double middle = (1.5 * kCm + (21.0 - 0.5) * kCm) / 2;
    EXPECT_NEAR(number->Box.center().x(), middle, 2.0);
    // MatchGolden answers with an empty string when the pictures agree, otherwise with a text that
    // the failed comparison prints.
    EXPECT_EQ(zeltest::MatchGolden(zeltest::PdfPageImage(printer.path, 1, 40), Golden("print_header_page1.png")),
              QString());
}

TEST(Print, HeadingLongerThanTheWidthIsShortened)
{
    Object o(1);
    TTreeNode* n = o.AddHistory(0);
    o.Select(n);
    PdfPrinter printer("heading");
    // The line has 314 characters. The cut must come out of the middle: the leading slash and the
    // file name at the end survive, with dots in place of what was dropped.
    const QString longLine = QStringLiteral("/data/") + QString(300, QLatin1Char('x')) + QStringLiteral("/end.zel");
    PrintView(1, longLine + QStringLiteral("\r\n"));
    const QString text = PdfPageText(printer.path, 1);
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(first.startsWith(QStringLiteral("/...")));
    EXPECT_TRUE(first.endsWith(QStringLiteral("end.zel")));
    EXPECT_LT(first.size(), longLine.size());
}

TEST(Print, CommentWrapsAndBreaksWordsWiderThanThePage)
{
    Object o(0);
    TTreeNode* n = o.AddHistory(0);
    o.viewer.SetObjectComment(o.node, QStringLiteral("Komentarz obiektu"));
    o.Unit(n)->SetDataComment(QStringLiteral("Z miernika"));
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("słowo%1 ").arg(i);
    // The 400 letters have no blank among them, so wrapping at blanks cannot make them fit.
    o.Unit(n)->SetNote(words + QStringLiteral("\r\n") + QString(400, QLatin1Char('W')));
    o.Select(n);
    PdfPrinter printer("comment");
    PrintView(1, QString());
    ASSERT_EQ(PdfPageCount(printer.path), 1);
    const QStringList lines = PdfPageText(printer.path, 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5);
    // The order on paper is fixed: the object's comment, then the unit's data comment, then its
    // note.
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Komentarz obiektu"));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Z miernika"));
    // The words wrap at blanks: every line ends with a whole word.
    EXPECT_TRUE(lines[2].trimmed().startsWith(QStringLiteral("słowo0 słowo1")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("słowo\\d+$")).match(lines[2].trimmed()).hasMatch());
    // The long word is broken between characters over several lines.
    int ws = 0, wLines = 0;
    for (const QString& l : lines)
        if (l.trimmed().startsWith(QStringLiteral("WWW"))) {
            ++wLines;
            // Adding up the lengths proves that no character is lost or printed twice where the
            // word is broken. Only lines beginning with three W are counted.
            ws += int(l.trimmed().size());
        }
    EXPECT_GE(wLines, 2);
    EXPECT_EQ(ws, 400);
    // Nothing runs past the right margin (1 cm less 0.5 cm).
    for (const auto& w : PdfPageWords(printer.path, 1))
        EXPECT_LE(w.Box.right(), (21.0 - 0.5) * kCm + 1.0) << w.Text.toStdString();
}

TEST(Print, NothingForAnObjectNode)
{
    Object o;
    o.AddHistory(0);
    o.Select(o.node);
    PdfPrinter printer("object");
    PrintView(0, QStringLiteral("Heading\r\n"));
    // The comparison is with the whole text of the page, so it also shows that neither a view body
    // nor a page number follows the heading.
    EXPECT_EQ(PdfPageText(printer.path, 1).trimmed(), QStringLiteral("Heading"));
}

namespace {

// A table of `rows` lines of `cols` cells, each column `cellWidth` pixels wide.
QString Table(int rows, int cols, std::vector<int32_t>& widths, int cellWidth)
{
    // `widths` is filled anew here with one entry per column. PrintTableText needs it to match the
    // tabs in the text. A caller that knows the width only later passes 0 and overwrites the
    // entries.
    widths.assign(size_t(cols), cellWidth);
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < cols; ++c)
            cells << QStringLiteral("r%1c%2").arg(r).arg(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A print job opened and ready for PrintTableText. The order of the members matters: `pdf` must
// install its printer source before MakePrinter runs, and `job` uses the printer, so it is built
// after it and destroyed before it. The destructor does not call End, so each test does, with
// false to finish the printout or true to discard it.
struct Job {
    Object object;
    PdfPrinter pdf;
    std::unique_ptr<QPrinter> printer;
    TPrintJob job;
    explicit Job(const char* name) : pdf(name), printer(MakePrinter()), job(printer.get(), 0)
    {
        job.ComputeMargins();
        // EXPECT and not ASSERT, because the fatal gtest macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(job.Begin(QStringLiteral("t")));
        job.StartPrintPages();
    }
};

} // namespace

TEST(Print, WideTableIsCutIntoPageColumnsWithLetters)
{
    std::vector<int32_t> widths;
    const QString text = Table(150, 30, widths, 0);
    // The path is copied out because the file is examined only after the block below has ended the
    // job and destroyed its printer.
    QString name;
    {
        Job j("table3");
        name = j.pdf.path;
        // Three page widths: ten columns of a tenth of the usable width each.
        const int w = (j.job.PrintPageWidth - j.job.PrintLeft - j.job.PrintRight) / 10;
        // The width was divided in whole numbers, rounding down, so ten columns never exceed a
        // page. Here 19 cm are about 2244 pixels, which gives columns of 224.
        for (auto& x : widths)
            x = w;
        int y = j.job.PrintTop;
        EXPECT_TRUE(j.job.PrintTableText(y, text, widths));
        j.job.End(false);
    }
    const int pages = PdfPageCount(name);
    // Every page of rows takes three sheets, so the total must divide by three. Six or more means
    // that the rows also ran on to a second page.
    ASSERT_EQ(pages % 3, 0);
    ASSERT_GE(pages, 6);
    const char* letters = "abc";
    // The sheets of one page of rows come out together, before the next rows: 1.a, 1.b, 1.c, 2.a
    // and so on. For p = 5, (5 - 1) / 3 + 1 is 2 and (5 - 1) % 3 is 1, so the footer is –2.b–.
    for (int p = 1; p <= pages; ++p)
        EXPECT_EQ(Footer(name, p), QString::fromUtf8("–%1.%2–").arg((p - 1) / 3 + 1).arg(QLatin1Char(letters[(p - 1) % 3])));
    // Each sheet of a page holds the same rows at the same heights, its own columns.
    auto rowTop = [&](int page, const QString& word) {
        const auto words = PdfPageWords(name, page);
        const zeltest::PdfWord* w = FindWord(words, word);
        // The height is returned by value, since `w` points into a vector that ends with this
        // call. -1 means that the word is not on the page.
        return w ? w->Box.top() : -1.0;
    };
    // This must hold first: if the word were missing everywhere, the comparisons below would find
    // -1 equal to -1 and pass.
    EXPECT_GT(rowTop(1, "r5c0"), 0);
    EXPECT_DOUBLE_EQ(rowTop(1, "r5c0"), rowTop(2, "r5c10"));
    EXPECT_DOUBLE_EQ(rowTop(1, "r5c0"), rowTop(3, "r5c20"));
    EXPECT_LT(rowTop(2, "r5c0"), 0);
    const auto sheet2 = PdfPageWords(name, 2);
    const zeltest::PdfWord* c10 = FindWord(sheet2, "r5c10");
    ASSERT_TRUE(c10);
    EXPECT_NEAR(c10->Box.left(), 1.5 * kCm, 1.0); // each sheet starts at the left margin
    EXPECT_EQ(zeltest::MatchGolden(zeltest::PdfPageImage(name, 2, 30), Golden("print_table_1b.png")), QString());
}

TEST(Print, NarrowTableHasPlainPageNumbers)
{
    std::vector<int32_t> widths;
    // Four columns of 300 pixels make 1200, well within the roughly 2244 usable ones, so there is
    // one sheet per page and no letter.
    const QString text = Table(200, 4, widths, 300);
    QString name;
    {
        Job j("table1");
        name = j.pdf.path;
        int y = j.job.PrintTop;
        EXPECT_TRUE(j.job.PrintTableText(y, text, widths));
        j.job.End(false);
    }
    const int pages = PdfPageCount(name);
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p)
        EXPECT_EQ(Footer(name, p), QString::fromUtf8("–%1–").arg(p));
    // Finding the last cell on the last page shows that the table was printed to its end.
    EXPECT_TRUE(PdfPageText(name, pages).contains(QStringLiteral("r199c3")));
}

TEST(Print, TableOfAUnitThroughItsText)
{
    struct Case {
        const char* file;
        int type;
        int records;
        bool sliced;
    };
    const Case cases[] = {
        {"table-history", 0, 400, false},   // two parameters: fits the width
        {"table-bands", 2, 30, true},      // third-octave bands: wider than a page
    };
    for (const Case& c : cases) {
        Object o(1);
        TTreeNode* n = o.Add(fixture::Input(fixture::Hist(c.type, {1}, c.records), KindHistory));
        o.Select(n);
        PdfPrinter printer(c.file);
        PrintView(2, QString());
        const int pages = PdfPageCount(printer.path);
        ASSERT_GE(pages, 2) << c.file;
        EXPECT_EQ(Footer(printer.path, 1), c.sliced ? QString::fromUtf8("–1.a–") : QString::fromUtf8("–1–")) << c.file;
        // The texts of the sheets are joined because the wanted cell may stand on any of them.
        QString all;
        for (int p = 1; p <= pages; ++p)
            all += PdfPageText(printer.path, p);
        EXPECT_TRUE(all.contains(c.sliced ? QStringLiteral("16kHz") : QStringLiteral("12:06:39"))) << c.file;
    }
    // A table that cannot be made is told to the user and nothing is printed.
    Object o(1);
    TTreeNode* n = o.Add(fixture::Input(fixture::Hist(0, {1}, 10), KindHistory));
    // The header now claims 11 records while the block holds 10, and this mismatch is what keeps
    // the table from being made.
    PutI32(o.Unit(n)->MutableBlockData() + hist::RecordCount, 11);
    o.Select(n);
    PdfPrinter printer("table-broken");
    DialogDriver drv;
    // The answer is set up before PrintView, because the message appears inside that call.
    drv.Click(QStringLiteral("OK"));
    PrintView(2, QString());
    EXPECT_TRUE(drv.Finished());
    // PdfPrinter removed any older file of this name, so a missing file proves that this call
    // wrote none.
    EXPECT_FALSE(QFile::exists(printer.path));
}

TEST(Print, AbortedTableLeavesNoPrintout)
{
    std::vector<int32_t> widths;
    const QString text = Table(2000, 4, widths, 300);
    Job j("aborted");
    // A clock that makes the printout look slow, so the progress window shows.
    uint32_t now = 1000;
    // Every reading of the clock adds 200 ms, so the estimated total soon passes the two seconds
    // at which the window is shown, without any real waiting. With 1% done after 200 ms, for
    // example, the estimate is 20 s.
    j.job.Clock = [&] { return now += 200; };
    bool clicked = false;
    // The click is queued now and runs once the printing handles events. If the window did not
    // exist by then, `clicked` would stay false and the test would fail.
    QTimer::singleShot(0, [&] {
        if (j.job.PrintInfoForm) {
            clicked = true;
            j.job.PrintInfoForm->BtnAbort()->click();
        }
    });
    int y = j.job.PrintTop;
    EXPECT_FALSE(j.job.PrintTableText(y, text, widths));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(j.job.PrintInfoForm->isVisible());
    // Progress is counted in characters of the table text, so this shows that the abort took
    // effect before half of it was done.
    EXPECT_LT(j.job.PrintInfoForm->Position(), int(text.size()) / 2);
    j.job.End(true);
    EXPECT_FALSE(QFile::exists(j.pdf.path));
}

TEST(Print, StatisticsChartsFillTheUprightPage)
{
    Object o(0);
    std::vector<int16_t> levels;
    // 37 and 300 have no common factor, so the first parameter takes each value from 450 to 749
    // exactly once, in mixed order. The second stays at 700. The pairs are stored alternately, at
    // 2r and 2r + 1.
    for (int r = 0; r < 300; ++r) {
        levels.push_back(int16_t(450 + (r * 37) % 300));
        levels.push_back(700);
    }
    // A history of two parameters rising and steady.
    QByteArray block = fixture::Hist(0, {1, 2}, 300);
    // A record has 5 bytes: one status byte, then two 16-bit levels at offsets 1 and 3. Record 2
    // therefore begins 10 bytes after the header.
    for (int r = 0; r < 300; ++r) {
        PutI16(reinterpret_cast<uint8_t*>(block.data()) + hist::HeaderSize + r * 5 + 1, levels[size_t(r) * 2]);
        PutI16(reinterpret_cast<uint8_t*>(block.data()) + hist::HeaderSize + r * 5 + 3, levels[size_t(r) * 2 + 1]);
    }
    TTreeNode* n = o.Add(fixture::Input(block, KindHistory));
    o.Select(n);
    // The frame is sized, shown and refreshed before PrintView, which takes the charts from the
    // frame handed to it.
    TFrameStat stat(nullptr, 0);
    stat.resize(900, 420);
    stat.show();
    o.viewer.StatsRefresh = 1;
    stat.RefreshView();
    PdfPrinter printer("stats");
    PrintView(6, QStringLiteral("Obiekt\r\n\r\n"), TPrintViews{nullptr, &stat});
    ASSERT_EQ(PdfPageCount(printer.path), 1);
    const QString text = PdfPageText(printer.path, 1);
    // Only the first ten characters are looked for, so the rest of the caption may be cut or
    // wrapped on paper.
    EXPECT_TRUE(text.contains(stat.AccumChart()->Caption().trimmed().left(10))) << text.toStdString();
    const QImage page = zeltest::PdfPageImage(printer.path, 1, 30);
    const QRect ink = InkBox(page);
    // Both panes reach from the heading down to the bottom margin.
    EXPECT_GT(ink.bottom(), page.height() * 0.85);
    EXPECT_EQ(zeltest::MatchGolden(page, Golden("print_statistics.png")), QString());
}

TEST(Print, ChartTakesTheUpperHalfOfAnUprightPageAndAllOfALandscapeOne)
{
    Object o(1);
    QByteArray block = fixture::Hist(0, {1, 2}, 400);
    // Only the first parameter is rewritten, with values from 500 to 699; the second keeps what
    // the fixture gave it.
    for (int r = 0; r < 400; ++r)
        PutI16(reinterpret_cast<uint8_t*>(block.data()) + hist::HeaderSize + r * 5 + 1, int16_t(500 + (r * 13) % 200));
    TTreeNode* n = o.Add(fixture::Input(block, KindHistory));
    o.Select(n);
    TFrameChart chart(nullptr, 1);
    chart.resize(900, 500);
    chart.show();
    // Reads the current selection, so it has to come after Select. The events are then handled so
    // that showing and laying out the frame is finished before it is printed.
    chart.SetupForSelection();
    QApplication::processEvents();
    for (bool landscape : {false, true}) {
        PdfPrinter printer(landscape ? "chart-landscape" : "chart", QMarginsF(), landscape);
        PrintView(3, QStringLiteral("Heading\r\n"), TPrintViews{&chart, nullptr});
        ASSERT_EQ(PdfPageCount(printer.path), 1);
        const QString text = PdfPageText(printer.path, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Heading")));
        const QImage page = zeltest::PdfPageImage(printer.path, 1, 30);
        const QRect ink = InkBox(page);
        // Both prints fit one page and so carry no page number; the lowest ink is the chart's own.
        // At 30 pixels per inch an upright A4 page is about 351 pixels high, so the chart must end
        // between about 140 and 177.
        if (landscape) {
            EXPECT_GT(ink.bottom(), page.height() * 0.9);
        } else {
            EXPECT_LT(ink.bottom(), page.height() / 2 + 2);
            EXPECT_GT(ink.bottom(), page.height() * 0.4);
            EXPECT_EQ(zeltest::MatchGolden(page, Golden("print_chart.png")), QString());
        }
    }
}

TEST(Print, PictureIsCentredAtTheTopAt96PixelsPerInch)
{
    Object o;
    struct Case {
        int w, h;
        double widthCm;   // on paper
    };
    // A4 with 5 mm borders: left 2 - 0.5, right 1 - 0.5 cm: 18 cm across.
    const Case cases[] = {
        {378, 189, 378 / 96.0 * 2.54},  // 10 cm: printed at its size
        {3000, 500, 18.0},              // scaled down to the printable width
    };
    // At 96 pixels per inch the second picture would be about 79 cm wide. It is reduced to 18 cm,
    // and its height follows in proportion: 18 * 500 / 3000 = 3 cm.
    for (const Case& c : cases) {
        PdfPrinter printer("picture", QMarginsF(5, 5, 5, 5));
        const TDataPicture p = JpegPicture("/tmp/a.jpg", c.w, c.h);
        ASSERT_TRUE(TFormShowPicture::PrintPicture(p));
        const QImage page = zeltest::PdfPageImage(printer.path, 1, 50);
        // The pattern's bottom right corner has a gray of about 221 and passes for paper. The box
        // still reaches all the edges, because the top right corner (about 147) and the bottom
        // left one (about 153) count as ink.
        const QRect ink = InkBox(page);
        const double pxPerCm = 50 / 2.54;
        EXPECT_NEAR(ink.width(), c.widthCm * pxPerCm, 2.0) << c.w;
        EXPECT_NEAR(ink.height(), c.widthCm * c.h / c.w * pxPerCm, 2.0) << c.w;
        EXPECT_NEAR(ink.top(), 1.5 * pxPerCm, 1.5);  // top margin 1.5 cm from the paper's edge
        EXPECT_NEAR(ink.center().x(), (2.0 + 18.0 / 2) * pxPerCm, 2.0);
    }
    // A damaged picture prints nothing.
    PdfPrinter printer("damaged");
    TDataPicture cut = JpegPicture("/tmp/cut.jpg", 100, 100);
    // Only the bytes are halved; the picture still states its size as 100 x 100.
    cut.Bytes.truncate(cut.Bytes.size() / 2);
    EXPECT_TRUE(TFormShowPicture::PrintPicture(cut));
    // `made` counts how often a printer was asked for. The call above returns true all the same,
    // so its result does not mean that something was printed.
    EXPECT_EQ(printer.made, 0);
}

TEST(Print, FailuresAreToldToTheUser)
{
    Object o(1);
    TTreeNode* n = o.AddHistory(0);
    o.Select(n);
    // PdfPrinter always names a file in the test's own folder, so this source is installed by
    // hand, with a path whose folders do not exist.
    SetPrinterSource([] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(TestRootDir() + "/no/such/folder/x.pdf");
        return p;
    });
    DialogDriver drv;
    QStringList texts;
    // The texts are gathered before the click, while the dialog is still open.
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click(QStringLiteral("OK"));
    PrintView(0, QString());
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.join(' ').contains(PrintErrorText(1))) << texts.join('|').toStdString();
    // No PdfPrinter is here to withdraw the source, and leaving it installed would make later
    // tests print to the bad path.
    SetPrinterSource(nullptr);
}

TEST(Print, CheckPrinterRefusesWithoutAPrinter)
{
    Object o(1);
    // An empty pointer from the source stands for a computer without a printer.
    SetPrinterSource([] { return std::unique_ptr<QPrinter>(); });
    DialogDriver drv;
    QStringList texts;
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click(QStringLiteral("OK"));
    EXPECT_FALSE(CheckPrinter(nullptr, 1));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(texts.contains(QStringLiteral("No default printer installed."))) << texts.join('|').toStdString();
    // Printing does nothing then.
    PrintView(0, QString());
    EXPECT_FALSE(PrintInProgress());
    // Replaces the empty source, so the same check now succeeds.
    PdfPrinter printer("ok");
    EXPECT_TRUE(CheckPrinter(nullptr, 1));
    SetPrinterSource(nullptr);
}

TEST(PrintInfo, LabelsAtMostEvery100MsAndProgressClamped)
{
    Object o;
    TFormPrintInfo page(nullptr, 0, TFormPrintInfo::ModePage);
    EXPECT_EQ(page.windowTitle(), QStringLiteral("ZEL Ziruvav"));
    EXPECT_EQ(page.LabelTitle()->text(), QStringLiteral("Przygotowywanie wydruku..."));
    EXPECT_EQ(page.BtnAbort()->text(), QStringLiteral("Przerwij"));
    EXPECT_EQ(page.BtnAbort()->size(), QSize(91, 27));
    EXPECT_EQ(page.LabelPage()->text(), QStringLiteral("Strona:  0"));
    uint32_t now = 5000;
    // The clock reads `now` by reference, so the test moves time by changing that variable.
    page.Clock = [&] { return now; };
    page.SetPage(1);
    EXPECT_EQ(page.LabelPage()->text(), QStringLiteral("Strona:  1"));
    now += 60;
    page.SetPage(2);                       // too soon
    EXPECT_EQ(page.LabelPage()->text(), QStringLiteral("Strona:  1"));
    // The page number itself is stored at once; only the label is held back.
    EXPECT_EQ(page.Page(), 2);
    // 60 + 41 makes 101 ms since the label last changed, just past the limit. The skipped call at
    // 60 ms did not restart the wait.
    now += 41;
    page.SetPage(3);
    EXPECT_EQ(page.LabelPage()->text(), QStringLiteral("Strona:  3"));
    page.SetMaxProgress(100);
    page.SetProgress(150);
    EXPECT_EQ(page.Position(), 100);
    EXPECT_EQ(page.ProgressBar()->value(), 100);
    page.SetProgress(-5);
    EXPECT_EQ(page.Position(), 0);
    EXPECT_FALSE(page.AbortRequested());
    page.BtnAbort()->click();
    EXPECT_TRUE(page.AbortRequested());

    TFormPrintInfo sample(nullptr, 1, TFormPrintInfo::ModeSample);
    sample.Clock = [&] { return now; };
    // Time is moved on before each of the next two calls, so that neither label update is held
    // back by the 100 ms rule.
    now += 200;
    sample.SetMaxProgress(40);
    now += 200;
    sample.SetProgress(12);
    EXPECT_EQ(sample.LabelPage()->text(), QStringLiteral("Sample:  12 / 40"));
    now += 10;
    sample.SetProgress(13);                // the label waits, the bar moves
    EXPECT_EQ(sample.LabelPage()->text(), QStringLiteral("Sample:  12 / 40"));
    EXPECT_EQ(sample.ProgressBar()->value(), 13);
}

// The total time is estimated as ms * total / done. 200 ms for 10 of 100 gives 2000 ms and shows
// the window; 199 ms gives 1990 and does not. With nothing done there is no estimate, and from the
// halfway point on the window stays away even when the estimate is 10 s.
TEST(PrintInfo, ShownOnlyForWorkOfTwoSecondsOrMore)
{
    struct Case {
        int64_t done, total, ms;
        bool show;
    };
    const Case cases[] = {
        {10, 100, 200, true},    // 2 s in all
        {10, 100, 199, false},
        {0, 100, 5000, false},   // nothing done yet
        {50, 100, 5000, false},  // half done
        {49, 100, 5000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormPrintInfo::ShouldShow(c.done, c.total, c.ms), c.show) << c.done << " " << c.ms;
}
