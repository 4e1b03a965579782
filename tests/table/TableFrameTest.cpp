// The table view under the offscreen platform: keys, mouse, the cell editor, the
// skip/use menu and its questions, as a user would work them.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "DialogDriver.h"
#include "TableFixture.h"
#include "TestEnv.h"
#include "WidgetEnv.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableGrid.h"
#include "ZiruvavTableMarkers.h"

using namespace tabletest;

namespace {

// Works the table view with real key and mouse events and checks three things after each: the
// grid's state, the bytes of the unit's block, and the calls recorded by the viewer. A test files
// a unit with Open, or adds several and calls Show, then moves with GoTo and Key and types into
// the cell editor. Questions are modal and come up inside the key press that causes them, so their
// answers are scripted in a DialogDriver before that key is sent.
class TableFrameTest : public TableTest {
protected:
    // Takes over the unit and hands it to the viewer's tree; category is 0 for input data, 1 for
    // processed data.
    TFrameTable& Open(std::unique_ptr<TData> unit, int category)
    {
        node = Add(std::move(unit), category);
        data = Select(node);
        return Show();
    }
    TFrameTable& Show()
    {
        // The frame is built once per test. A second unit goes through RefreshView of the same
        // frame, as when the user picks another node.
        if (!frame) {
            frame = std::make_unique<TFrameTable>(nullptr, 1);
            frame->resize(700, 420);
            EXPECT_TRUE(ShowActive(*frame));
        }
        frame->RefreshView();
        Grid()->setFocus();
        return *frame;
    }
    TTableGrid* Grid() const { return frame->SGData(); }
    // The live state and not a copy: each call sees the position after the last key or click.
    TGridState& State() const { return frame->Sheet().Grid; }
    // The raw cell, with its markers still in the text; Text gives the words alone.
    QString Cell(int col, int row) const { return frame->Sheet().Model.Cell(col, row); }
    QString Text(int col, int row) const { return ParseCellText(Cell(col, row)).Text; }
    // In viewport coordinates, so the cell has to be scrolled into view for a click to hit it.
    QPoint Centre(int col, int row) const { return State().CellRect(col, row).center(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Grid(), Qt::Key(key), mods); }
    // For selectable cells only. A failed ASSERT leaves this helper but not the test, which goes
    // on from the wrong cell.
    void GoTo(int col, int row)
    {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(col, row));
        ASSERT_EQ(State().Col, col);
        ASSERT_EQ(State().Row, row);
    }
    // One editor serves all cells and is hidden, not destroyed, when it closes, so it can be asked
    // for its visibility at any time.
    QLineEdit* Editor() const { return frame->EditCell(); }
    // Adds to what the editor holds; clear it first to replace the text.
    void Type(const QString& text) { QTest::keyClicks(Editor(), text); }
    void EditorKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Editor(), Qt::Key(key), mods);
    }

    TTreeNode* node = nullptr;
    TData* data = nullptr;
    std::unique_ptr<TFrameTable> frame;
};

} // namespace

TEST_F(TableFrameTest, EmptyViewTellsWhy)
{
    // Built here and not by Show, to refresh with nothing selected; Open below finds the frame and
    // keeps it.
    frame = std::make_unique<TFrameTable>(nullptr, 1);
    frame->resize(500, 300);
    ASSERT_TRUE(ShowActive(*frame));
    viewer.Selected = nullptr;
    frame->RefreshView();
    EXPECT_TRUE(frame->LabelShowing()->isVisible());
    EXPECT_EQ(frame->LabelShowing()->text(), "no object selected");
    EXPECT_FALSE(Grid()->isVisible());
    // The object's node is selected but carries no unit, which gives another text than no
    // selection.
    viewer.Selected = object;
    frame->RefreshView();
    EXPECT_EQ(frame->LabelShowing()->text(), "nothing to presentation");
    Open(fixture::Input(fixture::Meas(3), 0), 0);
    EXPECT_FALSE(frame->LabelShowing()->isVisible());
    EXPECT_TRUE(Grid()->isVisible());
    EXPECT_FALSE(frame->PanelBottom()->isVisible());
}

TEST_F(TableFrameTest, EditingALevel)
{
    Open(fixture::Input(fixture::Meas(3), 0), 0);
    // Row 2 has its level at byte 24 of the block and row 1 at byte 22, two bytes a row.
    GoTo(1, 2);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->text(), "0.0");
    // Typing keeps only what makes a number: one separator, a minus sign in front.
    Editor()->clear();
    Type("12,34.5x");
    // The comma becomes a point, the second separator and the letter are dropped.
    EXPECT_EQ(Editor()->text(), "12.345");
    EditorKey(Qt::Key_Escape);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(GetI16(data->BlockData() + 24), 0);
    EXPECT_TRUE(Grid()->hasFocus());

    // 400 dB stores the overload, which shows as the unset text.
    Key(Qt::Key_Return);
    Editor()->clear();
    Type("400");
    EditorKey(Qt::Key_Return);
    EXPECT_FALSE(Editor()->isVisible());
    // In tenths 400 dB is 4000, which would fit 16 bits: the overload comes from a limit on the
    // level, not from overflow.
    EXPECT_EQ(GetI16(data->BlockData() + 24), 32767);
    EXPECT_EQ(Text(1, 2), NoLevelText());
    EXPECT_TRUE(viewer.IsObjectModified(object));
    // One refresh for the one stored value: the edit left with Escape asked for none.
    EXPECT_EQ(viewer.ChartRefresh, 1);
    EXPECT_EQ(viewer.StatsRefresh, 1);
    EXPECT_EQ(data->EditedByUser(), 255);
    // An empty text over an overload keeps it; Down stores and opens the next row.
    Key(Qt::Key_Return);
    EXPECT_EQ(Editor()->text(), "");
    Type("85.5");
    // Up stores as well, moves to row 1 and opens the editor there.
    EditorKey(Qt::Key_Up);
    EXPECT_EQ(GetI16(data->BlockData() + 24), 855);
    EXPECT_EQ(State().Row, 1);
    ASSERT_TRUE(Editor()->isVisible());
    Editor()->clear();
    EditorKey(Qt::Key_Down);
    // An empty text is stored here as -32768, the other end of the range from the overload.
    EXPECT_EQ(GetI16(data->BlockData() + 22), -32768);
    EXPECT_EQ(State().Row, 2);
    EditorKey(Qt::Key_Escape);
}

TEST_F(TableFrameTest, WhichCellsOpenTheEditor)
{
    // A history: the parameter name opens nothing, the OVER column the flag editor.
    Open(fixture::Input(fixture::Hist(0, {1, 2, 8}, 20), 1), 0);
    // Three parameters a sample: rows 1 to 3 are sample 0, so row 4 is the first parameter of
    // sample 1.
    GoTo(3, 4);
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(3, 4));
    EXPECT_TRUE(Editor()->isVisible());
    EditorKey(Qt::Key_Escape);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(1, 4));   // the fixed column: its row
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(1, 4));
    EXPECT_FALSE(Editor()->isVisible());
    GoTo(2, 4);
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(2, 4));
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(frame->EditIsFlag());
    EXPECT_EQ(Editor()->text(), "NO");
    Editor()->clear();
    Type("yx");
    // The flag editor turns the letter into a capital and refuses the x.
    EXPECT_EQ(Editor()->text(), "Y");
    EditorKey(Qt::Key_Return);
    // Records start at byte 30 and take 1 + 3 * 2 = 7 bytes, the status byte first; its bit 0 is
    // the overload flag.
    const uint8_t status = data->BlockData()[30 + 7 * 1];
    EXPECT_EQ(status & 1, 1);
    EXPECT_EQ(Text(2, 4), "YES");
    EXPECT_TRUE(ParseCellText(Cell(2, 4)).Has(cmRed));
    EXPECT_EQ(viewer.ChartRefresh, 1);
    // The flag changes the chart but no level, so the statistics are not asked to refresh.
    EXPECT_EQ(viewer.StatsRefresh, 0);
}

TEST_F(TableFrameTest, MovingAroundCellsThatCannotBeSelected)
{
    // Type 0: the second name column cannot be selected, the moves jump over it.
    Open(fixture::Input(fixture::Meas(0, 1), 0), 0);
    EXPECT_EQ(State().Col, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(State().Col, 3);
    Key(Qt::Key_Left);
    EXPECT_EQ(State().Col, 1);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(2, 3));
    // A click on a cell that cannot be selected moves neither column nor row.
    EXPECT_EQ(State().Col, 1);
    EXPECT_EQ(State().Row, 1);

    // A processed history: the footer's label cells stay unselectable.
    auto h = fixture::Processed(fixture::Hist(0, {1}, 3), 1);
    node = Add(std::move(h), 1);
    data = Select(node);
    Show();
    const int last = State().RowCount - 1;
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(2, last));
    EXPECT_NE(State().Row, last);
}

TEST_F(TableFrameTest, ShiftDownGoesToTheSameParameterOfTheNextSample)
{
    Open(fixture::Input(fixture::Hist(0, {1, 2, 8}, 20), 1), 0);
    // Shift+Down adds the three parameters of a sample to the row: 2 + 3 = 5.
    GoTo(3, 2);                        // sample 0, parameter 2
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(State().Row, 5);
    EXPECT_EQ(data->TableRecord(), 1u);
    // The unit keeps the position too, counted from 0: record 1, parameter 1.
    EXPECT_EQ(data->TableRow(), 1);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(State().Row, 2);
    EXPECT_EQ(frame->CurrentSample(), 0);
}

TEST_F(TableFrameTest, SpaceSkipsAndUsesSamplesAndBands)
{
    auto u = fixture::Processed(fixture::Hist(1, {1}, 6), 1);
    // Skipped samples stay in the table, so the row is still there to be used again.
    u->SetShowSkipped(255);
    Open(std::move(u), 1);
    const int row = frame->Sheet().FirstDataRow() + 2;   // sample 2
    const int band = frame->Sheet().FirstBandColumn() + 3;
    GoTo(band, row);
    // The first time the question comes; unticking its box silences it.
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Toggle("Always show this window").Click("Yes");
    Key(Qt::Key_Space);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("of this sample and band")) << seen.join("|").toStdString();
    EXPECT_FALSE(data->IsRecordUsed(2));
    EXPECT_FALSE(data->BandUsed(3));
    EXPECT_FALSE(viewer.Options.AskSpaceToggle);
    // The next band is itself in use; it is marked because its sample is skipped.
    EXPECT_TRUE(ParseCellText(Cell(band + 1, row)).Has(cmNotUse));   // the sample's other values
    EXPECT_TRUE(viewer.IsObjectModified(object));
    // One key press, two refreshes: it changed a sample and a band.
    EXPECT_EQ(viewer.HeaderRefreshes, 2);
    // Shift leaves the sample alone, Ctrl the band.
    Key(Qt::Key_Space, Qt::ShiftModifier);
    // No answer is scripted from here on: with the question silenced, Space acts at once.
    EXPECT_TRUE(data->BandUsed(3));
    EXPECT_FALSE(data->IsRecordUsed(2));
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(data->IsRecordUsed(2));
    EXPECT_TRUE(data->BandUsed(3));
    // A click on the use mark toggles the sample at once, and so does Space there.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Centre(2, row));
    EXPECT_FALSE(data->IsRecordUsed(2));
    EXPECT_EQ(Text(2, row), "-");
    EXPECT_EQ(Text(3, State().RowCount - 1), "1");
    Key(Qt::Key_Space);
    EXPECT_TRUE(data->IsRecordUsed(2));
    EXPECT_EQ(Text(2, row), "+");
    EXPECT_FALSE(ParseCellText(Cell(band + 1, row)).Has(cmNotUse));
}

TEST_F(TableFrameTest, InputDataKeepsItsUseMarks)
{
    Open(fixture::Input(fixture::Hist(0, {1}, 6), 1), 0);
    GoTo(3, 2);
    Key(Qt::Key_Space);
    // On input data Space changes nothing and asks nothing. With one parameter a sample, row 2 is
    // sample 1.
    EXPECT_TRUE(data->IsRecordUsed(1));
    QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, Centre(3, 2));
    QMenu* menu = frame->PMenuUse();
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    EXPECT_FALSE(frame->MenuItem("MCutCurSample")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("MUseSampleAll")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("MenuSampleCutUnder")->isVisible());
    EXPECT_TRUE(frame->MenuItem("MenuReadWriteFileData")->isEnabled());
    // An open popup menu takes the mouse and keys, so it is closed before the test goes on.
    menu->close();
    EXPECT_FALSE(viewer.IsObjectModified(object));
}

TEST_F(TableFrameTest, TheMenuOnAProcessedHistory)
{
    auto u = fixture::Processed(fixture::Hist(0, {1}, 2), 1);
    u->SetShowSkipped(255);
    // Of two samples only sample 1 is left in use; sample 0 is skipped but shown, so sample 1
    // stands in row 2.
    u->SetRecordUsed(0, false);
    Open(std::move(u), 1);
    // The only used sample cannot be skipped: nothing changes, nothing is reported.
    QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, Centre(3, 2));
    QMenu* menu = frame->PMenuUse();
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    QAction* skip = frame->MenuItem("MCutCurSample");
    EXPECT_TRUE(skip->text().startsWith("Skip sample '12:00:01 03"));
    EXPECT_FALSE(skip->isEnabled());
    EXPECT_TRUE(frame->MenuItem("MenuSampleCutUnder")->isVisible());
    menu->close();
    // Otherwise Space could bring up a question that nothing here answers.
    viewer.Options.AskSpaceToggle = false;
    GoTo(3, 2);
    Key(Qt::Key_Space);
    EXPECT_TRUE(data->IsRecordUsed(1));
    EXPECT_FALSE(viewer.IsObjectModified(object));
    EXPECT_EQ(viewer.HeaderRefreshes, 0);
    // Using every sample, and the rules going to the main window.
    frame->MenuItem("MUseSampleAll")->setData(1);
    frame->MenuItem("MUseSampleAll")->trigger();
    EXPECT_TRUE(data->IsRecordUsed(0));
    EXPECT_TRUE(viewer.IsObjectModified(object));
    frame->MenuItem("MenuSampleCutOver")->trigger();
    // The frame passes the rule on by the item's name; the viewer only records it here.
    EXPECT_EQ(viewer.RuleItems, QStringList{"MenuSampleCutOver"});
}

TEST_F(TableFrameTest, GoingToAHiddenSampleGoesToTheNextShownOne)
{
    auto u = fixture::Processed(fixture::Hist(0, {1, 2}, 400), 1);
    u->SetShowSkipped(0);
    for (int i = 300; i < 310; ++i)
        u->SetRecordUsed(i, false);
    Open(std::move(u), 1);
    // Samples 300 to 309 are skipped and hidden, so the first one shown from 305 on is 310.
    frame->GoToSample(305);
    EXPECT_EQ(frame->CurrentSample(), 310);
    // Ten samples before it are hidden: 310 is the shown sample 300, counted from 0, at two rows
    // each.
    EXPECT_EQ(State().Row, frame->Sheet().FirstDataRow() + 2 * 300);
    EXPECT_GE(State().Row, State().TopRow);
    EXPECT_LE(State().Row, State().TopRow + State().VisibleRowCount());
    // The time follows the stored number: 310 s after the start, not 300.
    EXPECT_EQ(Text(0, State().Row), FormatTimeText(1000, data->StartTime() + 310 / 86400.0));
    EXPECT_TRUE(Grid()->hasFocus());
    // The status line under the mouse tells the stored sample.
    QTest::mouseMove(Grid()->viewport(), Centre(3, State().Row));
    // Counted from 1 among the 400 stored samples, hidden ones included.
    EXPECT_TRUE(viewer.Hint.startsWith("311/400  ")) << viewer.Hint.toStdString();
}

TEST_F(TableFrameTest, LinkedCopiesAreEditedTogether)
{
    viewer.Options.EditSynchronize = true;
    const QByteArray block = fixture::Hist(0, {1}, 10);
    TTreeNode* input = Add(fixture::Input(block, 1, "ZEL-20", "D"), 0);
    TData* copy1 = viewer.NodeData(Add(fixture::Processed(block, 1, "ZEL-20||D"), 1));
    // Same name but nine records and not ten, so it cannot take part in the edit.
    TData* copy2 = viewer.NodeData(Add(fixture::Processed(fixture::Hist(0, {1}, 9), 1, "ZEL-20||D"), 1));
    node = input;
    data = Select(input);
    Show();
    GoTo(3, 3);
    DialogDriver drv;
    QStringList seen;
    // The question comes on Return, before the editor opens.
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("Yes");
    Key(Qt::Key_Return);
    ASSERT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("all copies")) << seen.join("|").toStdString();
    ASSERT_TRUE(Editor()->isVisible());
    Editor()->clear();
    Type("77");
    // The copy of another record count is left out, with a word to the user.
    DialogDriver notice;
    QStringList told;
    notice.Inspect([&](QWidget* d) { told = DialogDriver::Texts(d); }).Click("OK");
    EditorKey(Qt::Key_Return);
    EXPECT_TRUE(notice.Finished());
    EXPECT_TRUE(told.join(" ").contains("another data layout")) << told.join("|").toStdString();
    // Row 3 is sample 2: 30 bytes before the records, three a record, one status byte, giving 37.
    const int offset = 30 + 3 * 2 + 1;
    EXPECT_EQ(GetI16(data->BlockData() + offset), 770);
    EXPECT_EQ(GetI16(copy1->BlockData() + offset), 770);
    EXPECT_EQ(copy1->EditedByUser(), 255);
    // Its old level, 50.0 dB plus 0.1 for each of two samples, in tenths.
    EXPECT_EQ(GetI16(copy2->BlockData() + offset), 502);
    EXPECT_EQ(copy2->EditedByUser(), 0);
}
