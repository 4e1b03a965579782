// The header view: its rows for objects and data units, the two comment memos and how
// they share the frame's height, and the copied text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "ViewsFixtures.h"
#include "ZiruvavFrameHeader.h"
#include "ZiruvavFun.h"

using namespace ziruvav;
using namespace viewfix;

namespace {

// Pairs the object under test with a header frame in the same language, so expected texts depend
// on one number. A test fills the object first, then calls Refresh, then reads grid, memos or copy
// text. Nothing in the frame is read before a Refresh.
struct View : Object {
    TFrameHeader* frame;
    explicit View(int language = 0, QSize size = QSize(640, 420)) : Object(language)
    {
        frame = new TFrameHeader(nullptr, language);
        frame->resize(size);
        // isVisible() is false for a child of a hidden window, so without this the visibility
        // checks on label, grid and memos would fail or prove nothing.
        frame->show();
    }
    // This body runs before the base destructor, so the frame is gone while the object it displays
    // still exists.
    ~View() { delete frame; }
    void Refresh(TTreeNode* n)
    {
        // RefreshView takes no node; the selection made here is what tells the frame which one to
        // show, so the order matters.
        Select(n);
        frame->RefreshView();
    }
    // Reads the text in the grid itself, which can differ from RowValues: a comment shown in a
    // memo leaves its cell empty while the row value keeps the text.
    QString Cell(int col, int row) const { return frame->SGHeader()->Cell(col, row); }
};

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

TEST(FrameHeader, NothingSelectedShowsTheNoticeOnly)
{
    for (int lang : {0, 1}) {
        View v(lang);
        // The frame is filled once before the selection goes away, so the second refresh has to
        // hide grid and memos and drop the rows, not just start out empty.
        v.Refresh(v.node);
        v.Refresh(nullptr);
        EXPECT_TRUE(v.frame->LabelShowing()->isVisible());
        EXPECT_EQ(v.frame->LabelShowing()->text(),
                  lang ? QStringLiteral("no object selected") : QStringLiteral("nie wybrano obiektu pomiarowego"));
        EXPECT_FALSE(v.frame->SGHeader()->isVisible());
        EXPECT_FALSE(v.frame->MemoMajorComment()->isVisible());
        EXPECT_FALSE(v.frame->MemoComment()->isVisible());
        // Zero stands for no comment row here; an object gives 2 for both and a data unit 5 and 6.
        EXPECT_EQ(v.frame->MajorCommentRow(), 0);
        EXPECT_EQ(v.frame->DataCommentRow(), 0);
        EXPECT_TRUE(v.frame->HeaderCopyText().isEmpty());
    }
}

TEST(FrameHeader, ObjectRowsCountTheUnitsOfEachGroup)
{
    View v;
    // Two measurements and one history go into the input data, and one history into the summary.
    // The expected counts are therefore 2 and 1 under the first heading, 0 and 1 under the second;
    // the heading rows themselves have empty values.
    v.Add(fixture::Input(fixture::Meas(0), KindMeasurement, "ZEL-20", "A"));
    v.Add(fixture::Input(fixture::Meas(0), KindMeasurement, "ZEL-20", "B"));
    v.AddHistory(0);
    v.AddHistory(1);
    // The line breaks around the text are there to be stripped: both the row value and the memo
    // must give the bare "Hala nr 3".
    v.viewer.SetObjectComment(v.node, kCrLf + "Hala nr 3" + kCrLf + kCrLf);
    v.viewer.SetObjectFormatVersion(v.node, QStringLiteral("2.63"));
    // The same rows for the object and for its category and group nodes.
    for (TTreeNode* n : {v.node, v.viewer.ChildNode(v.node, 1), v.viewer.GroupNode(v.node, 1, 1)}) {
        v.Refresh(n);
        EXPECT_FALSE(v.frame->LabelShowing()->isVisible());
        const QStringList names = {"Wersja formatu danych", "Plik danych", "Komentarz główny", "DANE WEJŚCIOWE",
                                   "        pomiarów", "        historii", "ZESTAWIENIE", "        pomiarów",
                                   "        historii"};
        const QStringList values = {"2.63", "brak", "Hala nr 3", "", "2", "1", "", "0", "1"};
        EXPECT_EQ(v.frame->RowNames(), names);
        EXPECT_EQ(v.frame->RowValues(), values);
        // An object has a single comment, so both getters name the same row.
        EXPECT_EQ(v.frame->MajorCommentRow(), 2);
        EXPECT_EQ(v.frame->DataCommentRow(), 2);
        // The colon is added for the grid; RowNames holds the name without it, indentation
        // included.
        EXPECT_EQ(v.Cell(0, 4), QStringLiteral("        pomiarów:"));
        // The main comment stands in its memo, not in the grid.
        EXPECT_TRUE(v.frame->MemoMajorComment()->isVisible());
        EXPECT_EQ(v.frame->MemoMajorComment()->toPlainText(), QStringLiteral("Hala nr 3"));
        // The cell behind the memo stays blank, otherwise the same text would be drawn twice. The
        // copied text is built from rows, not from cells.
        EXPECT_TRUE(v.Cell(1, 2).isEmpty());
        EXPECT_FALSE(v.frame->MemoComment()->isVisible());
        // Never saved: the copy starts with the object's name and an empty line.
        const QString copy = v.frame->HeaderCopyText();
        EXPECT_TRUE(copy.startsWith(QStringLiteral("views") + kCrLf + kCrLf + "Wersja formatu danych: 2.63" + kCrLf))
            << copy.toStdString();
        EXPECT_TRUE(copy.endsWith(QStringLiteral("        historii: 1") + kCrLf));
    }
    // With a file on disk, row 1 changes from "brak" to the path and the copy loses its leading
    // name and empty line. The rows are rebuilt by the refresh that follows.
    v.SetOnDisk(true);
    v.Refresh(v.node);
    EXPECT_EQ(v.frame->RowValues()[1], QStringLiteral("/tmp/views.zel"));
    EXPECT_TRUE(v.frame->HeaderCopyText().startsWith(QStringLiteral("Wersja formatu danych: 2.63")));
    v.frame->PMenuCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), v.frame->HeaderCopyText());
}

TEST(FrameHeader, CommentOfLineBreaksOnlyCountsAsNone)
{
    View v(1);
    // The stored comment is not empty, but stripping its line breaks leaves nothing. It must then
    // be handled as missing: "none" goes into the cell and the memo stays hidden, the reverse of a
    // real comment, whose cell is blank.
    v.viewer.SetObjectComment(v.node, kCrLf + kCrLf);
    v.Refresh(v.node);
    EXPECT_EQ(v.frame->RowValues()[2], QStringLiteral("none"));
    EXPECT_EQ(v.Cell(1, 2), QStringLiteral("none"));
    EXPECT_FALSE(v.frame->MemoMajorComment()->isVisible());
    EXPECT_FALSE(v.frame->MajorCommentShown());
}

TEST(FrameHeader, DataUnitWithoutCommentsShowsNoneInTheGrid)
{
    View v(1);
    TTreeNode* n = v.AddHistory(0);
    v.Refresh(n);
    EXPECT_EQ(v.frame->MajorCommentRow(), 5);
    EXPECT_EQ(v.frame->DataCommentRow(), 6);
    EXPECT_EQ(v.Cell(0, 5), QStringLiteral("Main comment:"));
    EXPECT_EQ(v.Cell(1, 5), QStringLiteral("none"));
    EXPECT_EQ(v.Cell(0, 6), QStringLiteral("Data comment:"));
    EXPECT_EQ(v.Cell(1, 6), QStringLiteral("none"));
    EXPECT_FALSE(v.frame->MemoMajorComment()->isVisible());
    EXPECT_FALSE(v.frame->MemoComment()->isVisible());
    // The rows are those the unit gives.
    QStringList names, values;
    // The unit is asked directly for its rows, so this check follows changes in the unit's own
    // header without a list of names to maintain here.
    v.Unit(n)->HeaderText(n, names, false, false, values);
    EXPECT_EQ(v.frame->RowNames(), names);
    // One grid row for each name: the grid has no extra title row, so an index into RowNames is
    // also a grid row.
    EXPECT_EQ(v.frame->SGHeader()->RowCount(), int(names.size()));
    // A comment row without a memo falls back to the height of one line.
    EXPECT_EQ(v.frame->SGHeader()->RowHeight(5), v.frame->RowHeight());
}

TEST(FrameHeader, TwoLineValueTakesADoubleRowAndWidensTheColumn)
{
    View v(1);
    TTreeNode* n = v.AddHistory(0);
    TData* u = v.Unit(n);
    // With this setting the "Used meter" value gets a second line, which the assertion on the line
    // break below confirms before any height is compared.
    u->SetCreatedManually(255);
    v.Refresh(n);
    // The row is found by name, so the test doesn't depend on how many rows come before it. If the
    // name is missing, -1 fails the assertion and the list isn't indexed with it.
    int row = -1;
    for (int r = 0; r < int(v.frame->RowNames().size()); ++r)
        if (v.frame->RowNames()[r] == QStringLiteral("Used meter"))
            row = r;
    ASSERT_GT(row, 6);
    const QString value = v.frame->RowValues()[row];
    ASSERT_TRUE(value.contains(kCrLf));
    EXPECT_EQ(v.frame->SGHeader()->RowHeight(row), 2 * v.frame->RowHeight());
    // Skips the two characters of the line break, leaving the second line alone.
    const QString second = value.mid(value.indexOf(kCrLf) + 2);
    // The column must hold the second line too, with 4 pixels to spare; measuring just the first
    // line could cut it off.
    EXPECT_GE(v.frame->SGHeader()->ColWidth(1), TextWidth(v.frame->SGHeader()->font(), second) + 4);
}

TEST(FrameHeader, CommentMemosShareTheFreeLines)
{
    // Builds n numbered lines with no break after the last one, so the text has exactly n lines
    // and no empty one at its end.
    auto lines = [](int n) {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << QStringLiteral("Linia %1").arg(i);
        return l.join(QStringLiteral("\r\n"));
    };
    struct Case {
        int major, data;     // lines of each comment
        int freeLines;       // lines the frame has below and above the other rows
        int shownMajor, shownData;
    };
    // In the first case half of 10 is 5; the main comment needs 3, keeps them, and the data
    // comment gets the remaining 7 of its 20. In the third both need more than 5, so neither can
    // take lines from the other.
    const Case cases[] = {
        {3, 20, 10, 3, 7},   // the main comment keeps its lines while it needs no more than half
        {20, 3, 10, 7, 3},   // the data comment likewise
        {20, 20, 10, 5, 5},  // both long: half each
        {2, 2, 10, 2, 2},    // both fit
    };
    for (const Case& c : cases) {
        View v(0);
        TTreeNode* n = v.AddHistory(0);
        v.viewer.SetObjectComment(v.node, lines(c.major));
        v.Unit(n)->SetDataComment(lines(c.data));
        v.Refresh(n);
        const int h = v.frame->RowHeight();
        // Height of all rows but the two comments. The comment rows are taken out at whatever
        // height they have now, because they change with the resize below.
        const int others = v.frame->SGHeader()->TotalRowHeight() - v.frame->SGHeader()->RowHeight(5)
                           - v.frame->SGHeader()->RowHeight(6);
        // The extra half line must not count: 10.5 lines of space still give 10 to share, and a
        // small error in the height can't tip the result to 9 or 11.
        v.frame->resize(640, others + c.freeLines * h + h / 2);
        QApplication::processEvents();
        EXPECT_EQ(v.frame->SGHeader()->RowHeight(5), c.shownMajor * h) << c.major << "/" << c.data;
        EXPECT_EQ(v.frame->SGHeader()->RowHeight(6), c.shownData * h) << c.major << "/" << c.data;
        EXPECT_EQ(v.frame->MemoMajorComment()->height(), c.shownMajor * h);
        EXPECT_EQ(v.frame->MemoComment()->height(), c.shownData * h);
        // The scroll bar appears exactly when lines are cut off. With 20 and 3 lines in 10, the
        // main memo shows 7 of 20 and scrolls, while the data memo shows 3 of 3 and doesn't.
        EXPECT_EQ(v.frame->MemoMajorComment()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn,
                  c.shownMajor < c.major);
        EXPECT_EQ(v.frame->MemoComment()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.shownData < c.data);
        // The memo lies over its grid row, so it must move down when the main comment above it
        // grows.
        EXPECT_EQ(v.frame->MemoComment()->y(), v.frame->SGHeader()->RowTop(6));
    }
}

TEST(FrameHeader, OneLineCommentIsNarrowedToItsText)
{
    View v(0);
    TTreeNode* n = v.AddHistory(0);
    v.viewer.SetObjectComment(v.node, QStringLiteral("Krótko"));
    // The unit gets a note but no data comment; the note alone is enough to fill the data memo.
    v.Unit(n)->SetNote(QStringLiteral("Notatka"));
    v.Refresh(n);
    QPlainTextEdit* m = v.frame->MemoMajorComment();
    EXPECT_TRUE(m->isVisible());
    // A single line makes the memo as wide as its text plus 2 pixels, not as wide as the column.
    EXPECT_EQ(m->width(), QFontMetrics(m->font()).horizontalAdvance(QStringLiteral("Krótko")) + 2);
    EXPECT_EQ(m->x(), v.frame->SGHeader()->ColWidth(0) + 2);
    EXPECT_EQ(v.frame->MemoComment()->toPlainText(), QStringLiteral("Notatka"));
}

TEST(FrameHeader, Picture)
{
    View v(0, QSize(560, 330));
    TTreeNode* n = v.AddHistory(1);
    v.viewer.SetObjectComment(v.node, QStringLiteral("Pomiary hałasu przy ul. Długiej\r\nPunkt 1 i 2"));
    // Data comment and note are both set here, so the picture also covers how the two appear
    // together in one memo.
    v.Unit(n)->SetDataComment(QStringLiteral("Pomiar w dzień"));
    v.Unit(n)->SetNote(QStringLiteral("Wiatr 2 m/s\r\nTemperatura 18 °C\r\nWilgotność 60 %"));
    v.Refresh(n);
    QApplication::processEvents();
    // MatchGolden gives an empty string on a match; otherwise the text it returns is printed with
    // the failure.
    EXPECT_EQ(zeltest::MatchGolden(v.frame, Golden("header_unit.png")), QString());
}
