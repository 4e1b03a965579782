// The table's layout, cell texts, lazy filling and edit addresses, without a window.
#include "TableFixture.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableMarkers.h"
#include "ZiruvavTablePaint.h"
#include "ZiruvavTableSheet.h"

using namespace tabletest;

namespace {

class TableSheetTest : public TableTest {
protected:
    // A sheet of 600 x 400 pixels over the unit filed in the category.
    TTableSheet& Show(std::unique_ptr<TData> unit, int category)
    {
        node = Add(std::move(unit), category);
        data = viewer.NodeData(node);
        sheet = std::make_unique<TTableSheet>(1, GridFont());
        sheet->Grid.ClientWidth = 600;
        sheet->Grid.ClientHeight = 400;
        sheet->Layout(data, node);
        return *sheet;
    }
    QString Cell(int col, int row) const { return sheet->Model.Cell(col, row); }
    // The visible text of a cell, without markers and suffix.
    QString Text(int col, int row) const { return ParseCellText(Cell(col, row)).Text; }
    bool Marked(int col, int row, uint32_t mark) const { return ParseCellText(Cell(col, row)).Has(mark); }

    TTreeNode* node = nullptr;
    TData* data = nullptr;
    std::unique_ptr<TTableSheet> sheet;
};

// An octave measurement (weighting code 1, the broadband block shown) whose band b of
// parameter p holds 50 + b + p/10 dB.
QByteArray Octave()
{
    QByteArray b = fixture::Meas(1, 1);
    for (int band = 0; band < 10; ++band)
        for (int p = 0; p < 3; ++p)
            SetLevel(b, 24 + 2 * (3 * band + p), 500 + 10 * band + p);
    for (int k = 0; k < 3; ++k)
        SetLevel(b, 84 + 2 * k, 800 + k);
    return b;
}

} // namespace

struct LayoutCase {
    const char* name;
    int type, weighting;
    bool processed, showSkipped, dosemeter;
    int bandsOff;
    int cols, rows, useRow;
};

TEST_F(TableSheetTest, SingleResultLayoutByType)
{
    const LayoutCase cases[] = {
        {"type 0, weighting 2", 0, 2, false, false, false, 0, 4, 16, 0},
        {"type 0, weighting 1", 0, 1, false, false, false, 0, 4, 17, 0},
        {"type 0, weighting 0", 0, 0, false, false, false, 0, 4, 17, 0},
        {"type 5", 5, 0x10, false, false, false, 0, 4, 18, 0},
        {"octave, broadband", 1, 1, false, false, false, 0, 11, 11, 0},
        {"octave, no broadband", 1, 2, false, false, false, 0, 11, 6, 0},
        {"octave, two bands off", 1, 2, true, false, false, 2, 9, 6, 0},
        {"octave showing skipped", 1, 2, true, true, false, 2, 11, 7, 1},
        {"type 6", 6, 0, false, false, false, 0, 11, 11, 0},
        {"third octave type 2", 2, 1, true, true, false, 0, 31, 6, 1},
        {"type 7", 7, 0, false, false, false, 0, 31, 11, 0},
        {"type 3", 3, 3, false, false, false, 0, 2, 9, 0},
        {"type 8", 8, 0, false, false, false, 0, 2, 12, 0},
        {"dose, weighting 1", 4, 1, false, false, false, 0, 3, 7, 0},
        {"dose, weighting 0", 4, 0, false, false, false, 0, 3, 9, 0},
        {"dose, dosemeter", 4, 0, false, false, true, 0, 3, 10, 0},
    };
    for (const LayoutCase& c : cases) {
        auto unit = c.processed ? fixture::Processed(fixture::Meas(c.type, c.weighting), 0)
                                : fixture::Input(fixture::Meas(c.type, c.weighting), 0);
        ASSERT_TRUE(unit) << c.name;
        unit->SetShowSkipped(c.showSkipped ? 255 : 0);
        unit->SetDosemeterMode(c.dosemeter ? 255 : 0);
        for (int b = 0; b < c.bandsOff; ++b)
            unit->SetBandUsed(b, false);
        TTableSheet& s = Show(std::move(unit), c.processed ? 1 : 0);
        EXPECT_TRUE(s.GridVisible) << c.name;
        EXPECT_EQ(s.Grid.ColCount, c.cols) << c.name;
        EXPECT_EQ(s.Grid.RowCount, c.rows) << c.name;
        EXPECT_EQ(s.UseRow, c.useRow) << c.name;
        EXPECT_EQ(s.Grid.RowHeight(0), s.HeaderRowHeight()) << c.name;
        EXPECT_EQ(Text(0, c.rows - 1), "OVER") << c.name;
    }
}

TEST_F(TableSheetTest, SpectrumCellsAndTotals)
{
    // All bands but one off, skipped bands hidden: one band column, its level the Total.
    {
        auto u = fixture::Processed(Octave(), 0);
        u->SetShowSkipped(0);
        for (int b = 0; b < 9; ++b)
            if (b != 4)
                u->SetBandUsed(b, false);
        Show(std::move(u), 1);
        EXPECT_EQ(sheet->Grid.ColCount, 3);
        EXPECT_EQ(Text(1, 0), "500Hz\r\n[dB]");
        EXPECT_EQ(Text(1, 1), FormatLevel(54.0));
        EXPECT_EQ(Text(2, 1), FormatLevel(54.0));
        EXPECT_TRUE(Marked(2, 1, cmSum));
        EXPECT_EQ(Text(0, 1), "L" + data->ParameterName(1));
        EXPECT_EQ(ParseCellText(Cell(0, 1)).Indent, 8);
    }
    // Skipped bands shown: they carry the not-in-use mark and stay out of the Total;
    // an overload is the unset text and adds nothing.
    {
        QByteArray b = Octave();
        SetLevel(b, 24 + 2 * (3 * 8 + 0), 32767);
        auto u = fixture::Processed(b, 0);
        u->SetShowSkipped(255);
        u->SetBandUsed(0, false);
        Show(std::move(u), 1);
        const int row = 1 + sheet->UseRow;   // parameter 1 under the use row
        EXPECT_EQ(sheet->UseRow, 1);
        EXPECT_TRUE(Marked(1, row, cmNotUse));
        EXPECT_FALSE(Marked(2, row, cmNotUse));
        EXPECT_EQ(Text(9, row), NoLevelText());
        EXPECT_TRUE(Marked(1, 1, cmNotUse));     // its use cell
        EXPECT_EQ(Text(1, 1), "-");
        double sum = 0;
        for (int band = 1; band < 8; ++band)
            sum += std::pow(10.0, (500 + 10 * band) / 100.0);
        EXPECT_EQ(Text(10, row), FormatLevel(10 * std::log10(sum)));
    }
    // Every used band unset: the Total is the unset text without the UNDER mark.
    {
        QByteArray b = fixture::Meas(2, 1);
        for (int band = 0; band < 30; ++band)
            for (int p = 0; p < 2; ++p)
                SetLevel(b, 22 + 2 * (2 * band + p), -32768);
        Show(fixture::Input(b, 0), 0);
        EXPECT_EQ(Text(30, 1), NoLevelText());
        EXPECT_FALSE(Marked(30, 1, cmUnder));
        EXPECT_TRUE(Marked(30, 1, cmSum));
    }
}

TEST_F(TableSheetTest, ValuesAreCentredByTheWidthOfOneHundred)
{
    Show(fixture::Input(fixture::Meas(3), 0), 0);
    const TCellText c = ParseCellText(Cell(1, 1));
    EXPECT_EQ(c.Align, 'R');
    const int w = TextWidth(sheet->GridFont(), "100,0");
    EXPECT_EQ(c.Indent, (sheet->ValueColumnWidth() - w) / 2);
    // Right-aligned by that indent, a text as wide as "100,0" sits in the middle.
    const int x = CellTextLeft(c, sheet->ValueColumnWidth(), w);
    EXPECT_EQ(x, sheet->ValueColumnWidth() - w - c.Indent);
    EXPECT_LE(std::abs(x - (sheet->ValueColumnWidth() - w - x)), 1);
}

TEST_F(TableSheetTest, DoseRowsAndOver)
{
    QByteArray b = fixture::Meas(4, 0);
    SetLevel(b, 22, 900);                  // LAeq 90 dB
    b[21] = 1;                             // OVER (bit 0 for dose results)
    auto u = fixture::Input(b, 0);
    u->SetDosemeterMode(255);
    Show(std::move(u), 0);
    // No duration: LAE unset; exposure 8 h: LEX,8h = LAeq; the doses for 0 s and 8 h.
    EXPECT_EQ(Text(1, 5), NoLevelText());
    EXPECT_EQ(Text(1, 6), FormatLevel(90.0));
    EXPECT_EQ(Text(1, 7), NoLevelText());
    EXPECT_EQ(Text(0, 8), "ETe");
    int e = 0;
    EXPECT_EQ(Text(1, 8), FormatScaled(4e-10L * std::pow(10.0L, 9.0L) * 8 * 3600 / 3600, &e));
    EXPECT_EQ(Text(2, 8), "Pa^2^·h");
    EXPECT_TRUE(Marked(2, 8, cmPaintIndex));
    EXPECT_TRUE(Marked(2, 0, cmNoFrame));
    EXPECT_EQ(Text(1, 9), "YES");
    EXPECT_TRUE(Marked(1, 9, cmRed));
}

TEST_F(TableSheetTest, HistoryRowsMarksAndFooter)
{
    // A processed history of three parameters showing its skipped samples.
    auto u = fixture::Processed(fixture::Hist(0, {1, 2, 8}, 10), 1);
    u->SetShowSkipped(255);
    u->SetRecordUsed(1, false);
    TTableSheet& s = Show(std::move(u), 1);
    EXPECT_EQ(s.UseColumn, 1);
    EXPECT_EQ(s.Grid.ColCount, 5);
    EXPECT_EQ(s.Grid.RowCount, 1 + 3 * 10 + 2);
    EXPECT_EQ(Text(0, 0), "Time");
    EXPECT_EQ(Text(0, 1), "12:00:00");
    EXPECT_EQ(Text(0, 2), " ");
    EXPECT_EQ(Text(0, 4), "12:00:01");
    // Sample 1 is skipped: every value, OVER and use cell of its rows is not in use.
    for (int row = 4; row <= 6; ++row) {
        EXPECT_TRUE(Marked(3, row, cmNotUse)) << row;
        EXPECT_TRUE(Marked(4, row, cmNotUse)) << row;
    }
    EXPECT_EQ(Text(2, 4), "-");
    EXPECT_EQ(Cell(2, 5), " _notUse_");
    EXPECT_EQ(Text(2, 1), "+");
    EXPECT_FALSE(Marked(4, 1, cmNotUse));
    EXPECT_EQ(Text(0, s.Grid.RowCount - 1), "Skipped samples:");
    EXPECT_EQ(Text(3, s.Grid.RowCount - 1), "1");
    EXPECT_EQ(s.MergeArea, (TGridArea{0, s.Grid.RowCount - 1, 2, s.Grid.RowCount - 1}));

    // Hiding the skipped samples: the compacted copy, no use column, the footer counts 1.
    data->SetShowSkipped(0);
    s.Layout(data, node);
    EXPECT_TRUE(s.UsedOnly);
    EXPECT_EQ(s.UseColumn, 0);
    EXPECT_EQ(s.ShownRecordCount, 9);
    EXPECT_EQ(s.ShownBlock, reinterpret_cast<const uint8_t*>(data->UsedBlock().constData()));
    EXPECT_EQ(Text(0, 4), "12:00:02");
    EXPECT_EQ(Text(3, s.Grid.RowCount - 1), "1");
}

TEST_F(TableSheetTest, ProcessedHistoryWithEverySampleUsedShowsNoneSkipped)
{
    auto u = fixture::Processed(fixture::Hist(3, {1}, 5), 1);
    u->SetShowSkipped(0);
    TTableSheet& s = Show(std::move(u), 1);
    EXPECT_TRUE(s.UsedOnly);
    EXPECT_EQ(Text(3, s.Grid.RowCount - 1), "0");
}

TEST_F(TableSheetTest, ShowingSkippedBandsOfAHistoryAddsTheUseColumnAndRow)
{
    auto u = fixture::Processed(fixture::Hist(1, {1}, 4), 1);
    u->SetShowSkipped(0);
    u->SetBandUsed(3, false);
    u->SetBandUsed(5, false);
    TTableSheet& s = Show(std::move(u), 1);
    const int cols = s.Grid.ColCount, rows = s.Grid.RowCount;
    EXPECT_EQ(cols, 13 - 2);
    data->SetShowSkipped(255);
    s.Layout(data, node);
    EXPECT_EQ(s.Grid.ColCount, cols + 2 + 1);
    EXPECT_EQ(s.Grid.RowCount, rows + 1);
    EXPECT_EQ(s.UseRow, 1);
    EXPECT_EQ(Text(4 + 3, 1), "-");          // band 3's use cell, after the use and OVER columns
    EXPECT_EQ(Text(4 + 3, 0), "250Hz\r\n[dB]");
}

TEST_F(TableSheetTest, LongHistoryFillsOnlyTheRowsInView)
{
    auto u = fixture::Input(fixture::Hist(0, {1, 2}, 100000), 1);
    TTableSheet& s = Show(std::move(u), 0);
    const int visible = s.Grid.VisibleRowCount();
    ASSERT_GT(visible, 5);
    EXPECT_EQ(s.FilledFirst, 0);
    EXPECT_EQ(s.FilledLast, visible);
    EXPECT_LE(s.Model.StoredRows(), visible + 2);
    // Jump to the end: the old rows are emptied, only the new ones hold texts.
    s.Grid.TopRow = s.Grid.MaxTopRow();
    s.EnsureVisibleFilled();
    EXPECT_EQ(s.FilledLast, 2 * 100000 - 1);
    EXPECT_TRUE(Cell(3, 1).isEmpty());
    EXPECT_EQ(Text(0, s.Grid.RowCount - 2), FormatTimeText(1000, data->StartTime() + 99999 / 86400.0));
    EXPECT_LE(s.Model.StoredRows(), visible + 2);
    // A scroll by one row writes one sample's rows only.
    const QString before = Cell(3, s.Grid.TopRow);
    s.Grid.TopRow -= 1;
    s.EnsureVisibleFilled();
    EXPECT_EQ(Cell(3, s.Grid.TopRow + 1), before);
    EXPECT_FALSE(Cell(3, s.Grid.TopRow).isEmpty());
}

TEST_F(TableSheetTest, RecordsPastTheBlockHideTheGridTheLastOneToo)
{
    // The header claims one record more than the block holds.
    auto u = fixture::Input(fixture::Hist(0, {1}, 50), 1);
    uint8_t* p = u->MutableBlockData();
    PutI32(p + hist::RecordCount, 51);
    TTableSheet& s = Show(std::move(u), 0);
    EXPECT_TRUE(s.GridVisible);              // the first rows are fine
    s.Grid.TopRow = s.Grid.MaxTopRow();
    s.EnsureVisibleFilled();
    EXPECT_FALSE(s.GridVisible);
    EXPECT_EQ(s.FilledFirst, -1);
}

TEST_F(TableSheetTest, EditAddresses)
{
    struct Case {
        const char* name;
        int col, row;
        bool editable, flag;
        qint64 offset;
    };
    // Octave (weighting 1) with band 1 switched off and hidden.
    {
        auto u = fixture::Processed(Octave(), 0);
        u->SetShowSkipped(0);
        u->SetBandUsed(1, false);
        Show(std::move(u), 1);
        const int last = sheet->Grid.RowCount - 1;
        const Case cases[] = {
            {"name cell", 0, 1, false, false, 0},
            {"band 0, parameter 1", 1, 1, true, false, 24},
            {"second shown band is band 2", 2, 1, true, false, 24 + 2 * (3 * 2)},
            {"parameter 3", 1, 3, true, false, 24 + 2 * 2},
            {"Total", sheet->Grid.ColCount - 1, 1, false, false, 0},
            {"broadband 1", 1, 6, true, false, 84},
            {"broadband 3", 1, 8, true, false, 88},
            {"broadband heading", 1, 5, false, false, 0},
            {"OVER", 1, last, true, true, 21},
        };
        for (const Case& c : cases) {
            TEditTarget t;
            EXPECT_EQ(sheet->EditTargetAt(c.col, c.row, &t), c.editable) << c.name;
            if (c.editable) {
                EXPECT_EQ(t.IsFlag, c.flag) << c.name;
                EXPECT_EQ(t.Offset, c.offset) << c.name;
            }
        }
    }
    // A history of three parameters: the OVER column is the status byte.
    {
        auto u = fixture::Input(fixture::Hist(0, {1, 2, 8}, 10), 1);
        Show(std::move(u), 0);
        const qint64 record = 30 + 7 * 2;   // sample 2, records of 7 bytes
        const Case cases[] = {
            {"time", 0, 7, false, false, 0},
            {"parameter name", 1, 7, false, false, 0},
            {"OVER of sample 2", 2, 7, true, true, record},
            {"value of parameter 2", 3, 8, true, false, record + 1 + 2},
            {"below the samples", 3, sheet->Grid.RowCount, false, false, 0},
        };
        for (const Case& c : cases) {
            TEditTarget t;
            EXPECT_EQ(sheet->EditTargetAt(c.col, c.row, &t), c.editable) << c.name;
            if (c.editable) {
                EXPECT_EQ(t.IsFlag, c.flag) << c.name;
                EXPECT_EQ(t.Offset, c.offset) << c.name;
            }
        }
    }
}

TEST_F(TableSheetTest, TheSameBandStaysCurrentWhenSkippedBandsHideAndShow)
{
    auto u = fixture::Processed(Octave(), 0);
    u->SetShowSkipped(255);
    u->SetBandUsed(1, false);
    u->SetBandUsed(2, false);
    TTableSheet& s = Show(std::move(u), 1);
    s.Grid.Col = 1 + 5;                      // band 5 while every band is shown
    s.RememberColumn(s.Grid.Col);
    data->SetShowSkipped(0);
    s.Layout(data, node);
    EXPECT_EQ(s.Grid.Col, 1 + 3);           // two hidden bands before it
    s.RememberColumn(s.Grid.Col);
    EXPECT_EQ(s.RememberedBandColumn, 5);
    data->SetShowSkipped(255);
    s.Layout(data, node);
    EXPECT_EQ(s.Grid.Col, 1 + 5);
    // Another unit starts on its first value column.
    s.Layout(nullptr, nullptr);
    s.Layout(data, node);
    EXPECT_EQ(s.Grid.Col, 1);
}

TEST(TableLook, TintsWrapBelow31)
{
    EXPECT_EQ(TTableLook::ReduceBy31(QColor(255, 255, 255), true, true, true), QColor(224, 224, 224));
    EXPECT_EQ(TTableLook::ReduceBy31(QColor(10, 200, 30), true, false, false), QColor(235, 200, 30));
    EXPECT_EQ(TTableLook::ReduceBy31(QColor(10, 200, 30), false, false, true), QColor(10, 200, 255));
}

TEST(TableGrid, GeometryAlongBothAxes)
{
    // Columns 50 (fixed), 100 x 5; rows 24 (fixed), 24 each but row 5 of 48; 330 x 200.
    TGridState g;
    g.SetSize(6, 20);
    for (int c = 0; c < 6; ++c)
        g.SetColWidth(c, c == 0 ? 50 : 100);
    g.SetRowHeight(5, 48);
    g.ClientWidth = 330;
    g.ClientHeight = 200;
    EXPECT_EQ(g.FixedWidth(), 50);
    EXPECT_EQ(g.FixedHeight(), 24);
    EXPECT_EQ(g.VisibleColCount(), 2);
    EXPECT_EQ(g.VisibleRowCount(), 6);
    EXPECT_EQ(g.LastShownCol(), 3);
    EXPECT_EQ(g.LastShownRow(), 7);
    EXPECT_EQ(g.MaxLeftCol(), 4);
    EXPECT_EQ(g.MaxTopRow(), 13);
    EXPECT_EQ(g.CellRect(0, 0), QRect(0, 0, 50, 24));
    EXPECT_EQ(g.CellRect(2, 5), QRect(150, 120, 100, 48));
    EXPECT_TRUE(g.CellRect(4, 1).isNull());   // past the client's right edge
    int col = -1, row = -1;
    ASSERT_TRUE(g.MouseToCell(60, 130, &col, &row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 5);
    // Forwards: the cell comes in at the far edge; backwards: it becomes the first.
    g.ScrollInView(5, 12);
    EXPECT_EQ(g.LeftCol, 4);
    EXPECT_EQ(g.TopRow, 6);
    EXPECT_TRUE(g.CellRect(3, 6).isNull());   // scrolled out
    g.ScrollInView(2, 3);
    EXPECT_EQ(g.LeftCol, 2);
    EXPECT_EQ(g.TopRow, 3);
}
