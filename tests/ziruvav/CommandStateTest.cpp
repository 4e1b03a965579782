// The command state of the main window: which menu items, tool buttons and context items
// are enabled, shown, ticked and how they are captioned for the selection and the view,
// and when the views re-read the selection.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include "QUBTabSet.h"
#include "ZiruvavFixture.h"
#include "ZiruvavFrameStat.h"
#include "ZiruvavViews.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

// A window whose every command follows the command state, handlers or not.
std::unique_ptr<TMainZiruvav> Window(int lang)
{
    // The language is stored before the window starts, and the expected texts depend on it: 0
    // gives the Polish captions, 1 the English ones.
    StoreLanguage(lang);
    auto w = StartWindow();
    // Assigning the flag recomputes nothing by itself, so UpdateCommands has to follow before a
    // test reads any state.
    w->KeepUnwiredCommandsOff = false;
    w->UpdateCommands();
    return w;
}

// These helpers read the live action and dereference the result of Command unchecked, so the name
// must be that of an existing command.
bool On(TMainZiruvav& w, const char* name) { return w.Command(QLatin1String(name))->isEnabled(); }
bool Shown(TMainZiruvav& w, const char* name) { return w.Command(QLatin1String(name))->isVisible(); }
QString Text(TMainZiruvav& w, const char* name) { return w.Command(QLatin1String(name))->text(); }
QString Hint(TMainZiruvav& w, const char* name) { return w.Command(QLatin1String(name))->toolTip(); }

} // namespace

// One window is taken from nothing open to an object, its groups and a unit. Each block builds on
// the state the previous one left, so the order matters.
TEST(CommandState, NothingOpenAndWhatTheObjectLevelsAllow)
{
    auto w = Window(1);
    EXPECT_FALSE(w->TVOpen()->isVisible());
    // The name is streamed into the message because a failure inside the loop would not otherwise
    // tell which command it was.
    for (const char* n : {"BtnSave", "BtnSaveAll", "BtnCloseFile", "BtnAddItem", "BtnDeleteItem", "BtnExport",
                          "BtnCopyData", "BtnPasteData", "MenuSaveAs", "MenuDelFromDisk"})
        EXPECT_FALSE(On(*w, n)) << n;
    for (const char* n : {"BtnImport", "MenuImport", "BtnNew", "MenuLimitBandEdit"})
        EXPECT_TRUE(On(*w, n)) << n;
    EXPECT_TRUE(Shown(*w, "MenuNewData"));
    // The two spaces are intended: with nothing selected the quoted name between "Add " and " to"
    // is left out, while the spaces around it stay.
    EXPECT_EQ(Hint(*w, "BtnAddItem"), "Add  to PROCESSED DATA");
    EXPECT_EQ(Hint(*w, "BtnSave"), "Save");

    TTreeNode* object = w->NewObject();
    // The first number picks the branch under the object (0 input, 1 PROCESSED DATA) and the
    // second the group in it (0 measurements, 1 histories), the same indexes ChildNode takes
    // below.
    TTreeNode* meas = AddData(*w, object, 0, fixture::Meas(0), 0, "M 1");
    w->SetObjectShortName(object, "Tom & Jerry");
    w->UpdateCommands();
    EXPECT_TRUE(w->TVOpen()->isVisible());
    EXPECT_TRUE(On(*w, "BtnSave"));
    EXPECT_FALSE(On(*w, "BtnSaveAll"));
    EXPECT_FALSE(On(*w, "MenuMoveTo"));   // not on disk
    EXPECT_TRUE(On(*w, "MenuEditName"));
    // Qt reads a single & in an action's text as the shortcut mark, so the menu caption doubles
    // it. The tool tip checked next keeps the name as typed.
    EXPECT_EQ(Text(*w, "MenuSave"), "Save 'Tom && Jerry'");
    EXPECT_EQ(Hint(*w, "BtnCloseFile"), "Close 'Tom & Jerry'");
    EXPECT_TRUE(On(*w, "BtnCopyData"));
    EXPECT_FALSE(On(*w, "BtnPasteData"));
    EXPECT_TRUE(On(*w, "MenuAddItemAll"));
    EXPECT_FALSE(On(*w, "MenuDeleteAllOut"));
    // The data clipboard: pasted onto an object or a fitting group, never onto a unit.
    w->ClipboardHistories = 1;
    // The clipboard count was assigned directly, which refreshes nothing. The selection changes
    // further down update the commands without such a call.
    w->UpdateCommands();
    EXPECT_TRUE(On(*w, "BtnPasteData"));
    EXPECT_TRUE(On(*w, "MenuClrClp"));
    w->SelectNode(w->ChildNode(w->ChildNode(object, 0), 0));
    EXPECT_FALSE(On(*w, "BtnPasteData"));   // MEASURES, the clipboard holds a history
    // Child 1 of the input branch is the histories group, which fits the one history on the
    // clipboard, so pasting is allowed again.
    w->SelectNode(w->ChildNode(w->ChildNode(object, 0), 1));
    EXPECT_TRUE(On(*w, "MenuPasteDataClr"));
    w->SelectNode(meas);
    EXPECT_FALSE(On(*w, "BtnPasteData"));
    EXPECT_TRUE(On(*w, "BtnCopyData"));
    // The expected texts are built from the caption the tree shows, so these checks do not depend
    // on how a default name is formed.
    const QString name = w->GetNodeCaption(meas);
    EXPECT_EQ(Hint(*w, "BtnAddItem"), "Add '" + name + "' to PROCESSED DATA");
    EXPECT_EQ(Hint(*w, "BtnDeleteItem"), "Delete '" + name + "'");
    EXPECT_EQ(Text(*w, "MenuExport"), "Export '" + name + "'");
    EXPECT_EQ(Hint(*w, "BtnExport"), "Export '" + name + "' (<Shift> - Notepad, <Ctrl> - spreadsheet)");
    EXPECT_FALSE(On(*w, "MenuUndoName"));   // its caption is its default name
    // The only input unit has no copy in PROCESSED DATA yet, so just one of the two selecting
    // commands has something to select.
    EXPECT_TRUE(On(*w, "MenuSelectOut"));
    EXPECT_FALSE(On(*w, "MenuSelectIn"));
    // For a group in PROCESSED DATA the hint is a bare "Remove", without the quoted name a unit
    // gets.
    w->SelectNode(w->ChildNode(w->ChildNode(object, 1), 0));
    EXPECT_EQ(Hint(*w, "BtnDeleteItem"), "Remove");
}

TEST(CommandState, LockCaptionsAndTheMerge)
{
    auto w = Window(0);
    TTreeNode* object = w->NewObject();
    TTreeNode* processedGroup = w->ChildNode(w->ChildNode(object, 1), 0);
    w->SelectNode(processedGroup);
    // Nothing has been added to the group yet: both commands are offered for a processed group
    // even when it is empty, and their captions speak of all its data.
    EXPECT_EQ(Text(*w, "MenuLock"), QString::fromUtf8("Zablokuj wszystkie dane POMIARÓW"));
    EXPECT_EQ(Text(*w, "MenuUnlock"), QString::fromUtf8("Odblokuj wszystkie dane POMIARÓW"));
    EXPECT_TRUE(Shown(*w, "MenuLock") && On(*w, "MenuLock") && Shown(*w, "MenuUnlock") && On(*w, "MenuUnlock"));
    EXPECT_EQ(Text(*w, "PMenuLock"), Text(*w, "MenuLock"));
    // In the input branch Lock stays visible but disabled, with a caption that names nothing.
    w->SelectNode(w->ChildNode(w->ChildNode(object, 0), 0));
    EXPECT_EQ(Text(*w, "MenuLock"), "Zablokuj");
    EXPECT_TRUE(Shown(*w, "MenuLock"));
    EXPECT_FALSE(On(*w, "MenuLock"));
    // A locked processed unit: only Unlock.
    TTreeNode* copy = AddData(*w, object, 1, fixture::Meas(0), 0, "M 1");
    // 255 is the value the lock command itself stores. It is set on the data directly, so the unit
    // is selected afterwards to bring the commands up to date.
    w->NodeData(copy)->SetLocked(255);
    w->SelectNode(copy);
    EXPECT_FALSE(Shown(*w, "MenuLock"));
    EXPECT_TRUE(Shown(*w, "MenuUnlock") && On(*w, "MenuUnlock"));
    EXPECT_EQ(Text(*w, "MenuUnlock"), "Odblokuj '" + w->GetNodeCaption(copy) + "'");

    // Two histories alike merge; a measurement or a processed unit in the selection
    // does not.
    TTreeNode* h1 = AddData(*w, object, 0, fixture::Hist(0, {1, 2}, 5), 1, "H 1");
    // The third argument is the record count: 5 and 9 records still merge, because the parameter
    // codes {1, 2} are the same.
    TTreeNode* h2 = AddData(*w, object, 0, fixture::Hist(0, {1, 2}, 9), 1, "H 2");
    TTreeNode* h3 = AddData(*w, object, 0, fixture::Hist(0, {1, 3}, 9), 1, "H 3");
    w->SelectNode(h1);
    // Selecting the tree item adds it to the selection, whereas SelectNode leaves its node as the
    // only one selected.
    TMainZiruvav::Item(h2)->setSelected(true);
    EXPECT_EQ(w->SelectedItems().size(), 2);
    EXPECT_TRUE(w->UpdateCombineCommands());
    EXPECT_TRUE(On(*w, "BtnCombine") && On(*w, "PMenuCombine"));
    EXPECT_EQ(Hint(*w, "BtnAddItem"), "Dodaj zaznaczone do ZESTAWIENIA");
    EXPECT_EQ(Text(*w, "MenuDeleteItem"), QString::fromUtf8("Usuń zaznaczone"));
    TMainZiruvav::Item(h3)->setSelected(true);   // other parameter codes
    EXPECT_FALSE(On(*w, "MenuCombine"));
    TMainZiruvav::Item(h3)->setSelected(false);
    TMainZiruvav::Item(copy)->setSelected(true);   // not a sibling: deselected again
    // The foreign item is not deselected within the setSelected call, so the test has to wait. The
    // result of the wait is ignored; the next line fails if the item is still selected.
    WaitUntil([&] { return !TMainZiruvav::Item(copy)->isSelected(); });
    EXPECT_FALSE(TMainZiruvav::Item(copy)->isSelected());
    EXPECT_EQ(w->SelectedItems().size(), 2);
    // The two matching histories are what remains selected, so the merge is available again.
    EXPECT_TRUE(On(*w, "MenuCombine"));
    w->SelectNode(object);
    EXPECT_EQ(w->SelectedItems().size(), 1);
    EXPECT_FALSE(On(*w, "MenuCombine"));
}

TEST(CommandState, ViewDependentCommandsAndTheViewsReReading)
{
    auto w = Window(1);
    TTreeNode* object = w->NewObject();
    TTreeNode* meas = AddData(*w, object, 0, fixture::Meas(0), 0, "M 1");
    TTreeNode* hist = AddData(*w, object, 1, fixture::Hist(0, {1}, 20), 1, "H 1");
    // The statistics tab is made current before anything is selected, so the checks below show
    // what a selection change alone does to the visible view.
    w->TabSet()->SetTabIndex(TabStatistics);
    w->SelectNode(meas);
    // A measurement gives the statistics view nothing to print or copy; the history selected next
    // does.
    EXPECT_FALSE(On(*w, "MenuPrint"));
    EXPECT_FALSE(Shown(*w, "MenuCopyView2"));
    EXPECT_FALSE(On(*w, "MenuCopyView1"));
    EXPECT_FALSE(On(*w, "MenuStatAccum"));
    w->SelectNode(hist);
    auto* stat = dynamic_cast<TFrameStat*>(w->Views().Frame(TabStatistics));
    // The test stops here if the cast fails, since the frame is dereferenced in the lines that
    // follow.
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->Data(), w->NodeData(hist));   // the current tab re-read at once
    EXPECT_TRUE(On(*w, "MenuPrint"));
    EXPECT_TRUE(Shown(*w, "MenuCopyView2"));
    // The expected state is read from the check box, so the check holds whichever way the box is
    // set at start.
    EXPECT_EQ(On(*w, "MenuCopyView1"), stat->ChBStatAccum()->isChecked());
    EXPECT_EQ(On(*w, "MenuCopyView2"), stat->ChBStatLevel()->isChecked());
    EXPECT_EQ(Text(*w, "MenuCopyView1"), "Copy Cumulated density");
    EXPECT_EQ(Text(*w, "MenuCopyView2"), "Copy Level histogram");
    EXPECT_TRUE(On(*w, "MenuStatAccum"));
    EXPECT_TRUE(On(*w, "MenuSampleCutUnder"));   // a processed history
    EXPECT_TRUE(On(*w, "MenuShowCut"));
    EXPECT_TRUE(On(*w, "MenuSetShowRange"));
    EXPECT_FALSE(On(*w, "MenuTableGoToUnder"));   // not on the table
    EXPECT_FALSE(On(*w, "MenuChart3D"));
    // The table and chart are stale until their tab shows; the same node again
    // re-reads nothing.
    EXPECT_TRUE(w->TableStale() && w->ChartStale());
    EXPECT_FALSE(w->StatsStale());
    w->TabSet()->SetTabIndex(TabTable);
    EXPECT_FALSE(w->TableStale());
    EXPECT_TRUE(On(*w, "MenuTableGoToUnder"));
    EXPECT_TRUE(On(*w, "MenuReadWriteFileData"));
    EXPECT_EQ(Text(*w, "MenuCopyView1"), "Copy Table");
    w->UpdateCommands();
    // The chart tab has not been shown so far, so neither the table tab nor another update of the
    // commands clears its mark.
    EXPECT_TRUE(w->ChartStale());
    w->TabSet()->SetTabIndex(TabHeader);
    // MenuCopyView1 is a single action whose caption follows the current tab: cumulated density,
    // table and now header.
    EXPECT_EQ(Text(*w, "MenuCopyView1"), "Copy Header");
    EXPECT_TRUE(On(*w, "MenuCopyView1"));
    for (const char* n : {"MenuChart2D", "MenuChart3D", "MenuZoom", "BtnZoomIn", "MenuWavePlay"})
        EXPECT_FALSE(On(*w, n)) << n;
}

TEST(CommandState, TheDataCommandsHaveTheirHandlers)
{
    StoreLanguage(1);
    // The window is started without the Window helper, so KeepUnwiredCommandsOff keeps its
    // starting value and an enabled command here cannot be the result of clearing it.
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    w->SelectNode(AddData(*w, object, 0, fixture::Meas(0), 0, "M 1"));
    EXPECT_TRUE(On(*w, "BtnSave"));
    EXPECT_TRUE(On(*w, "MenuEditName"));
    EXPECT_TRUE(On(*w, "MenuSelectOut"));
    EXPECT_TRUE(On(*w, "BtnCopyData"));
    EXPECT_TRUE(On(*w, "BtnAddItem"));
    // Always allowed.
    EXPECT_TRUE(On(*w, "MenuLimitBandEdit"));
    EXPECT_TRUE(On(*w, "MenuLimitBandImport"));
}
