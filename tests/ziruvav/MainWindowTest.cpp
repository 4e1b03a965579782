// ZEL Ziruvav's main window in this process: its commands and texts in both languages,
// the language change, the view tabs, the start files with the History question, the
// close, the hand-over and the internal messages, the data information window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>

#include <unistd.h>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "QUBTabSet.h"
#include "SharedSection.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFixture.h"
#include "ZiruvavFrameStat.h"
#include "DualTrackBar.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavTableGrid.h"
#include "ZiruvavViews.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

// Every menu item, popup item and tool button that other parts of the program reach
// by its name.
const char* const kCommandNames[] = {
    "MenuFile", "MenuNew", "MenuOpen", "MenuSave", "MenuSaveAs", "MenuMoveTo", "MenuSaveAll",
    "MenuCloseFile", "MenuCloseAll", "MenuDelFromDisk", "MenuPrintSetup", "MenuPrint", "MenuEditName",
    "MenuUndoName", "MenuUndoUserName", "MenuCombine", "MenuAddItemAll", "MenuAddItem", "MenuDeleteItem",
    "MenuDeleteAllOut", "MenuDeleteWave", "MenuLock", "MenuUnlock", "MenuGetMem", "MenuNewData",
    "MenuImport", "MenuExport", "MenuOpenedFiles", "MenuLimitBand", "MenuLimitBandCopy",
    "MenuLimitBandPaste", "MenuLimitBandOpen", "MenuLimitBandSave", "MenuLimitBandEdit",
    "MenuLimitBandExport", "MenuLimitBandImport", "MenuClose", "MenuEdit", "MenuCopyData",
    "MenuPasteData", "MenuPasteDataClr", "MenuClrClp", "MenuStatusClp", "MenuReadWriteFileData",
    "MenuView", "MenuSort", "MenuSortByName", "MenuSortByCreateDate", "MenuSortByModifyDate",
    "MenuSortNotSaveToEnd", "MenuExpand", "MenuCollapse", "MenuSelectUsed", "MenuSelectNonUsed",
    "MenuSelectOut", "MenuSelectIn", "MenuSelectSiblings", "MenuShow", "MenuShowHeader",
    "MenuShowComment", "MenuShowTable", "MenuShowChart", "MenuShowStat", "MenuCopyView1",
    "MenuCopyView2", "MenuShowCut", "MenuCutUse", "MenuSampleCutUnder", "MenuSampleCutOver",
    "MenuSampleCutUnderVal", "MenuSampleCutOverVal", "MenuSampleCutMark", "MenuSampleCutOutMark",
    "MenuSampleUseMark", "MenuSampleUseOutMark", "MenuSetCutUse", "MenuSampleUseAll", "MenuUseAllBand",
    "MenuSetShowRange", "MenuTable", "MenuTableGoToUnder", "MenuTableGoToOver", "MenuTableGoToUse",
    "MenuTableGoToCut", "MenuChart", "MenuChartChartOnly", "MenuChart2D", "MenuChart3D", "MenuChartBand",
    "MenuZoom", "MenuZoomIn", "MenuZoomOut", "MenuZoomUndo", "MenuZoomEq1", "MenuZoomSetVal",
    "MenuZoomMark", "MenuZoomSet", "MenuZoomAll", "MenuSetMark", "MenuInfoMark", "MenuWavePlay",
    "MenuStat", "MenuStatAccum", "MenuStatLevel", "MenuStatGlobalMark", "MenuPanelMeter",
    "MenuShowPanelMeter", "MenuShowWinMeter", "MenuHideWinMeter", "MenuShowHideLCDMeter",
    "MenuCloseProgramMeter", "MenuConfig", "MenuProgramConfig", "MenuOptionsConfig", "MenuSetLang",
    "MenuHelp", "MenuHelpOpen", "MenuHelpOnLine", "ManuAbout", "PMenuEditName", "PMenuUndoName",
    "PMenuUndoUserName", "PMenuCombine", "PMenuAdd", "PMenuDeleteItem", "PMenuDeleteWave", "PMenuLock",
    "PMenuUnlock", "PMenuSelectOut", "PMenuSelectIn", "PMenuSelectSiblings", "PMenuExport",
    "PMenuInfoData", "PMenuPortZEL40USB", "PMenuPortZEL40RS232", "BtnNew", "BtnOpen", "BtnSave",
    "BtnSaveAll", "BtnCloseFile", "BtnPrint", "BtnCopyData", "BtnPasteData", "BtnCombine", "BtnAddItem",
    "BtnDeleteItem", "BtnDeleteWave", "BtnSetMark", "BtnSetCut", "BtnZoomIn", "BtnZoomOut", "BtnZoomAdd",
    "BtnGetMem", "BtnImport", "BtnExport", "BtnConfig", "BtnHelp", "BtnZoomUndo", "BtnZoomEq1",
    "BtnZoomSetVal", "BtnZoomMark", "BtnZoomSet", "BtnZoomAll", "BtnShowMeter", "BtnHideMeter",
    "BtnFreeMeter", "BtnShowLCD", "BtnShowPanelMeter",
};

// Both helpers look the name up through Command, so menu items, popup items and tool buttons are
// read the same way. The pointer is used unchecked, so the name must belong to an existing
// command.
QString Caption(TMainZiruvav& w, const char* name) { return w.Command(QLatin1String(name))->text(); }
QString Hint(TMainZiruvav& w, const char* name) { return w.Command(QLatin1String(name))->toolTip(); }

// Gives one string per action in menu order, with a star appended to a checked one, so a single
// list comparison covers order, captions and check mark. A start in English gives "English*",
// "Polish".
QStringList LanguageMenu(TMainZiruvav& w)
{
    QStringList out;
    for (QAction* a : w.Menu("MenuSetLang")->actions())
        out << a->text() + (a->isChecked() ? "*" : "");
    return out;
}

} // namespace

// Walks kCommandNames and requires that the lookup by name, the action's objectName and the list
// from CommandNames agree. A command that is renamed or dropped fails here with its name printed.
TEST(MainWindow, EveryCommandIsANamedActionOfTheWindow)
{
    auto w = StartWindow();
    // While the window lives, ViewerServices returns this very object. The comparison is by
    // address, so another object of the same type would not pass.
    EXPECT_EQ(&ViewerServices(), w.get());
    for (const char* name : kCommandNames) {
        QAction* a = w->Command(QLatin1String(name));
        // Stops the test on a null action, because the next line dereferences it.
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->objectName(), QLatin1String(name));
        EXPECT_TRUE(w->CommandNames().contains(QLatin1String(name))) << name;
    }
    // Tool buttons carry their actions; submenus are their menus' actions.
    EXPECT_EQ(w->ToolButton("BtnZoomIn")->defaultAction(), w->Command("BtnZoomIn"));
    // A submenu has no action of its own making: its command is the menuAction of the QMenu, so
    // enabling or hiding the command acts on the whole submenu.
    EXPECT_EQ(w->Command("MenuZoom"), w->Menu("MenuZoom")->menuAction());
    EXPECT_TRUE(w->Menu("MenuChart")->actions().contains(w->Command("MenuZoom")));
    // Fixes the place of the data information item as the last one of the popup menu, not just its
    // presence.
    EXPECT_EQ(w->PopupMenuObject()->actions().last(), w->Command("PMenuInfoData"));
    w.reset();
    // Once the window is destroyed the services must not refer to it any more. The cast yields
    // null for another type, so this proves that a TMemoryViewer answers from then on.
    EXPECT_NE(dynamic_cast<TMemoryViewer*>(&ViewerServices()), nullptr);
}

// Starts one window per language and compares a sample of texts from the table, then the parts
// that are not commands: tabs, title label, empty-list label and language menu.
TEST(MainWindow, CaptionsInBothLanguages)
{
    // With hint set, the text is compared with the action's tooltip, otherwise with its caption.
    // The strings are UTF-8 and go through QString::fromUtf8 before the comparison. Odd double or
    // trailing spaces are part of the expected text.
    struct Text {
        const char* name;
        const char* pl;
        const char* en;
        bool hint;
    } texts[] = {
        {"MenuFile", "Plik", "File", false},
        {"MenuUndoName", "Przywróć nazwę domyślną", "Restore default name", false},
        {"MenuUndoUserName", "Przywróć nazwę użytkownika", "Restore user name", false},
        // As the command state leaves it without a selection.
        {"MenuAddItem", "Dodaj  do ZESTAWIENIA", "Add  to PROCESSED DATA", false},
        {"MenuNewData", "Utwórz nowe dane pomiarowe", "Create new INPUT DATA", false},
        {"MenuHelpOnLine", "Opis \"On-Line\"", "Program website", false},
        {"MenuZoomEq1", "Ustaw ×1", "Set ×1", false},
        {"ManuAbout", "O programie", "About", false},
        {"PMenuInfoData", "Dane - Informacje ", "Data - information", false},
        {"MenuConfig", "Konfiguracja", "Options", false},
        {"BtnZoomIn", "Powiększenie: Powiększ", "Zoom in", true},
        {"BtnZoomUndo", "Powiększenie: Cofnij", "Zoom: Undo", true},
        {"BtnZoomAdd", "Powiększenie: Opcje dodatkowe", "Zoom: more...", true},
        {"BtnImport", "Importuj dane", "Import", true},
        {"BtnHelp", "Otwórz plik pomocy", "Show help", true},
        {"BtnShowMeter", "Pokaż", "Show", false},
        {"BtnFreeMeter", "Zamknij program miernika", "Close meter window", true},
    };
    // The language is read at the start of a window, so the stored value is written first and each
    // pass builds a new window.
    for (int lang : {0, 1}) {
        StoreLanguage(lang);
        // Set to 21 before each start, so the 9 expected in the English pass has to come from that
        // start and not from an earlier one.
        ConfirmLanguage = 21;
        auto w = StartWindow();
        ASSERT_EQ(w->Language(), lang);
        for (const Text& t : texts)
            EXPECT_EQ(t.hint ? Hint(*w, t.name) : Caption(*w, t.name), QString::fromUtf8(lang ? t.en : t.pl))
                << t.name;
        // The tab order matters as well as the words, since the lists are compared entry by entry.
        EXPECT_EQ(w->TabSet()->Tabs(), lang ? QStringList({"Header", "Comment", "Table", "Chart", "Statistics"})
                                            : QStringList({"Nagłówek", "Komentarz", "Tabela", "Wykres", "Statystyka"}));
        EXPECT_EQ(w->LTitleObject()->text(), lang ? " OBJECTS:" : " OBIEKTY:");
        EXPECT_EQ(w->LabelNoFile()->text(), lang ? "no files" : "brak otwartych plików");
        EXPECT_EQ(w->windowTitle(), "ZEL Ziruvav");
        // The item gets a caption in both languages but is visible in the Polish window only. The
        // caption check above therefore also reads a hidden action.
        EXPECT_EQ(w->Command("MenuHelpOnLine")->isVisible(), lang == 0);
        EXPECT_EQ(ConfirmLanguage, lang ? 9 : 21);
        // The language names are themselves translated, while English stays first in both lists.
        // The star moves with the running language.
        EXPECT_EQ(LanguageMenu(*w), lang ? QStringList({"English*", "Polish"}) : QStringList({"Angielski", "Polski*"}));
    }
}

// Picks English in a Polish window and checks three moments: the notice with the stored value, the
// running window that keeps its texts, and the next window that starts in English.
TEST(MainWindow, LanguageChangesAtTheNextStart)
{
    StoreLanguage(0);
    auto w = StartWindow();
    QStringList seen;
    DialogDriver drv;
    // The driver is set up before the trigger, because the notice is modal and the trigger does
    // not return until it is closed. The texts are copied out while the dialog still exists.
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    w->LanguageItems()[1]->trigger();   // the items in their numbers' order: 1 English
    ASSERT_TRUE(drv.Finished());
    const QAction* english = nullptr;
    // Looks the item up again by the number in its data, so the check does not rest on its place
    // in the list after the change.
    for (QAction* a : w->LanguageItems())
        if (a->data().toInt() == 1)
            english = a;
    ASSERT_TRUE(english);
    EXPECT_TRUE(english->isChecked());
    // The window runs in Polish, yet the notice is expected in English: it is written in the
    // language just chosen. The texts are joined first, so the sentence may be part of a longer
    // one.
    EXPECT_TRUE(seen.join(' ').contains("Language will be changed after program restart."));
    // The registry holds 1033 for English, not the item's number 1. A missing value reads as 0 and
    // fails.
    EXPECT_EQ(plat::RegKey(ViewerSettingsKey()).ReadInteger("Language").value_or(0), 1033);
    // The language menu takes the new language at once, names included, although the window's
    // other captions wait for the next start.
    EXPECT_EQ(LanguageMenu(*w), QStringList({"English*", "Polish"}));
    EXPECT_EQ(Caption(*w, "MenuFile"), "Plik");   // this run keeps its language
    // Picking the checked item does nothing.
    EXPECT_FALSE(ShowsModal([&] { const_cast<QAction*>(english)->trigger(); }));
    // The first window is destroyed before the second one starts, so the new caption can only come
    // from the stored setting.
    w.reset();
    auto next = StartWindow();
    EXPECT_EQ(Caption(*next, "MenuFile"), "File");
}

// Follows the stale flags of the chart, table and statistics views. A selection marks hidden views
// stale, and showing a view rebuilds that view and clears its flag alone.
TEST(MainWindow, TabsShowTheirViewsAndRebuildOnlyWhenStale)
{
    auto w = StartWindow();
    EXPECT_EQ(w->TabSet()->TabIndex(), TabHeader);
    EXPECT_TRUE(w->Views().Frame(TabHeader)->isVisible());
    EXPECT_TRUE(w->Command("MenuShowHeader")->isChecked());
    EXPECT_EQ(w->CurrentViewTab(), TabHeader);

    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddUnit(*w, object);
    w->SelectNode(unit);
    // The Header tab is in front here, so none of the three views had to follow the new selection
    // and their flags are set together.
    EXPECT_TRUE(w->ChartStale() && w->TableStale() && w->StatsStale());
    w->Command("MenuShowChart")->trigger();
    // The menu command and the tab bar are two ways to the same switch: triggering the command
    // moves the tab, swaps the visible frame and moves the check mark.
    EXPECT_EQ(w->TabSet()->TabIndex(), TabChart);
    EXPECT_TRUE(w->Views().Frame(TabChart)->isVisible());
    EXPECT_FALSE(w->Views().Frame(TabHeader)->isVisible());
    EXPECT_TRUE(w->Command("MenuShowChart")->isChecked());
    EXPECT_FALSE(w->Command("MenuShowHeader")->isChecked());
    EXPECT_FALSE(w->ChartStale());
    // Showing the chart must leave the table stale. Clearing both flags would show old rows when
    // the table is opened later.
    EXPECT_TRUE(w->TableStale());
    // A new selection while the chart is shown re-reads it at once.
    w->SelectNode(object);
    EXPECT_FALSE(w->ChartStale());
    EXPECT_TRUE(w->StatsStale());
    // This time the switch goes through the tab bar instead of a command, and it has to rebuild
    // the stale statistics just the same.
    w->TabSet()->SetTabIndex(TabStatistics);
    EXPECT_FALSE(w->StatsStale());
    EXPECT_TRUE(w->Views().Frame(TabStatistics)->isVisible());
    // The window has five tabs, so index 7 names no view and the change is refused.
    EXPECT_FALSE(w->TabSetChange(7));
}

// Combines a stored History with command-line files. Both lists contain a name that does not
// exist, so the test also shows that such names are dropped without stopping the start.
TEST(MainWindow, StartFilesAndTheLastUsedFiles)
{
    const QString alpha = WriteZelFile("Alpha.zel", "A");
    const QString beta = WriteZelFile("Beta.zel", "B");
    ASSERT_FALSE(alpha.isEmpty() || beta.isEmpty());
    // With "Yes" the start list is Alpha from the History followed by Beta from the command line.
    // With "No" it is Beta alone.
    for (const char* answer : {"Yes", "No"}) {
        // Written again on each pass, because closing the window at the end of the first pass
        // replaced the History. The names are separated by CR LF.
        plat::RegKey(ViewerSettingsKey(), true)
            .WriteString("History", alpha + "\r\n" + TestRootDir() + "/gone.zel");
        QStringList seen;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click(answer);
        // The word "buf" is a switch, not a file: it must turn BufSwitch on and stay out of the
        // start list.
        auto w = StartWindow({beta, TestRootDir() + "/missing.zel", "buf"});
        EXPECT_TRUE(drv.Finished());
        // QStringList::contains compares whole entries, so the question has to appear as exactly
        // this text, including the space before the question mark.
        EXPECT_TRUE(seen.contains("Open last used files ?"));
        EXPECT_TRUE(w->BufSwitch());
        const bool yes = QLatin1String(answer) == QLatin1String("Yes");
        EXPECT_EQ(w->StartFileList(), yes ? QStringList({alpha, beta}) : QStringList({beta}));
        // The count is asserted because the following lines take the first object node.
        ASSERT_EQ(w->ObjectCount(), yes ? 2 : 1);
        EXPECT_EQ(w->GetObjectFileName(w->ObjectNode(0)), yes ? alpha : beta);
        // The caption is the file name without folder and extension.
        EXPECT_EQ(w->GetNodeCaption(w->ObjectNode(0)), yes ? "Alpha" : "Beta");
        EXPECT_TRUE(w->IsObjectOnDisk(w->ObjectNode(0)));
        EXPECT_FALSE(w->LabelNoFile()->isVisible());
        w->close();
        EXPECT_TRUE(w->CloseAccepted());
        // History holds what was open at the close.
        EXPECT_EQ(ReadHistory(), yes ? QStringList({alpha, beta}) : QStringList({beta}));
    }
    // Without command-line files the History opens without a question.
    auto w = StartWindow();
    // The last pass answered "No" and closed with Beta alone in the History, so one object is
    // expected here. No driver is set up, as no dialog should appear.
    EXPECT_EQ(w->ObjectCount(), 1);
}

// Tries to close three times: with a changed object, with a running download and with neither. The
// first two attempts must leave the window, its object and the History as they were.
TEST(MainWindow, CloseAsksAboutChangesAndRefusesDuringDownload)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    auto w = StartWindow({alpha});
    ASSERT_EQ(w->ObjectCount(), 1);
    // A marker text in place of the real History. As long as it can be read back, no close has
    // rewritten the list.
    plat::RegKey(ViewerSettingsKey(), true).WriteString("History", "untouched");

    // Setting the flag is enough to make the close ask; the object itself is not edited.
    w->SetObjectModified(w->ObjectNode(0), true);
    {
        // The block ends the life of this driver before the next dialog is expected, so the two
        // scripts cannot mix.
        DialogDriver drv;
        drv.Click("Cancel");
        w->close();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_FALSE(w->CloseAccepted());
    EXPECT_EQ(w->ObjectCount(), 1);
    EXPECT_EQ(ReadHistory(), QStringList {"untouched"});

    // Cleared again, so the download is the one remaining reason to refuse the next close.
    w->SetObjectModified(w->ObjectNode(0), false);
    // The window learns about a download through this hook, so no meter is needed for the test.
    w->DownloadRunning = [] { return true; };
    {
        QStringList seen;
        bool live = false;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) {
               seen = DialogDriver::Texts(d);
               // The comparison has to run while the dialog is open: LiveConfirmForm points to it
               // for that time and is null again once it is closed.
               live = w->LiveConfirmForm() == d;
           })
            .Click("OK");
        w->close();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(seen.join(' ').contains("Data reading from meter in progress."));
        EXPECT_TRUE(live);
        EXPECT_EQ(w->LiveConfirmForm(), nullptr);
    }
    EXPECT_FALSE(w->CloseAccepted());
    // An empty hook counts as no download. The same window now closes and replaces the marker with
    // the name of the open file.
    w->DownloadRunning = nullptr;
    w->close();
    EXPECT_TRUE(w->CloseAccepted());
    EXPECT_EQ(ReadHistory(), QStringList {alpha});
}

// The settings are written when a window goes away, but not by one that never finished its start.
// Both cases run in their own block, so the window is gone before the registry is read.
TEST(MainWindow, SettingsWrittenOnlyAfterACompleteStart)
{
    {
        // Built directly instead of through StartWindow and destroyed at once. If it saved its
        // size, a start that broke off would overwrite the user's settings.
        TMainZiruvav w(QStringList {});
    }
    EXPECT_FALSE(plat::RegKey(ViewerSettingsKey()).ValueExists("WindowSize"));
    {
        auto w = StartWindow();
        // A fresh user: 640 x 480, the folders under the documents made once shown.
        EXPECT_EQ(w->size(), QSize(640, 480));
        // The folders must exist on disk by now, not merely be named in the settings.
        for (const QString& f : {w->Settings().DirDataFiles, w->Settings().DirExportFiles,
                                 w->Settings().DirBackupFiles})
            EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        // Given a size of its own before it is maximised, so the stored value can be told apart
        // from both the default size and the maximised one.
        w->resize(700, 500);
        w->showMaximized();
        // The window system may apply the state later, so the test runs the event loop until the
        // window reports it.
        WaitUntil([&] { return w->isMaximized(); });
    }
    const plat::RegKey k(ViewerSettingsKey());
    // Height sits in the upper 16 bits and width in the lower ones: 500 * 65536 + 700 = 32768700.
    // The size kept is the one from before maximising, while the state has its own value.
    EXPECT_EQ(k.ReadInteger("WindowSize").value_or(0), (500 << 16) | 700);
    EXPECT_EQ(k.ReadInteger("WinStateMaximized").value_or(0), 1);
}

// Reads stored sizes in, changes the left panel and reads the stored value back, so both
// directions of the same setting are covered.
TEST(MainWindow, StoredSizesComeBack)
{
    plat::RegKey k(ViewerSettingsKey(), true);
    // Same packing as on writing: height 550 in the upper half and width 760 in the lower one.
    // Swapped halves would show at once, as the two differ.
    k.WriteInteger("WindowSize", (550 << 16) | 760);
    k.WriteInteger("WinObjectSize", 260);
    {
        auto w = StartWindow();
        EXPECT_EQ(w->size(), QSize(760, 550));
        EXPECT_EQ(w->PanelLeft()->width(), 260);
        // Moves the splitter from the code, giving the left panel 300 instead of the stored 260.
        w->SplitterVert()->setSizes({300, 458});
    }
    // Read after the window is gone. The registry held 260 before, so 300 proves that the new
    // width was written.
    EXPECT_EQ(plat::RegKey(ViewerSettingsKey()).ReadInteger("WinObjectSize").value_or(0), 300);
}

// Stores a folder that cannot be found. The start replaces it with the default below the documents
// folder instead of keeping a path that no longer works.
TEST(MainWindow, FoldersThatVanishedFallBack)
{
    plat::RegKey(ViewerSettingsKey(), true).WriteString("DirDataFiles", "/no/such/mount/data");
    auto w = StartWindow();
    EXPECT_EQ(w->Settings().DirDataFiles, w->Folders().Doc + "Measures Data/");
    // The open dialog has to begin in the replacement folder too. If it took the stored path
    // before the check, the two would differ.
    EXPECT_EQ(w->OpenDialogState().InitialDir, w->Settings().DirDataFiles);
}

// Plays the part of a second program start: the file names lie in a shared section and a message
// tells the running window how many bytes to read.
TEST(MainWindow, HandOverOpensTheNamesAndClosesTheSelfClosingWindows)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    auto w = StartWindow();
    int closing = 0;
    // Connected without a receiver object, so nothing ends the connection by itself. The lambda
    // refers to a local counter, which is why the signal is disconnected before the test returns.
    QObject::connect(&ViewerEvents(), &TViewerEvents::MainClosing, [&] { ++closing; });
    const QByteArray text = HandOverText({alpha, TestRootDir() + "/missing.zel", "Buf"});
    // The section is found by its fixed name, so it has to stay in scope until both messages have
    // been handled.
    auto section = plat::SharedSection::Create(QLatin1String(kHandOverSection), size_t(text.size()));
    memcpy(section->Data(), text.constData(), size_t(text.size()));
    plat::Message m;
    m.msg = RegisterViewerMessages().singleInstance;
    // wParam carries the length of the text in bytes, which the window checks against the section.
    m.wParam = plat::WPARAM(text.size());
    // A process number other than our own makes the message look as if another instance had sent
    // it.
    m.senderPid = ::getpid() + 1;
    w->WndProc(m);
    // The signal is raised once although the window itself stays open; windows that close
    // themselves react to it.
    EXPECT_EQ(closing, 1);
    // The missing file is left out here as well, and the switch word is not taken for a file name.
    EXPECT_EQ(w->StartFileList(), QStringList {alpha});
    EXPECT_FALSE(w->BufSwitch());   // only the first command line switches it on
    EXPECT_EQ(w->ObjectCount(), 1);
    // A size larger than the section opens nothing; the window still comes forward.
    m.wParam = plat::WPARAM(text.size() + 1);
    w->WndProc(m);
    // The start list is emptied by the refused message, while the object opened by the first one
    // stays.
    EXPECT_TRUE(w->StartFileList().isEmpty());
    EXPECT_EQ(w->ObjectCount(), 1);
    // Null for receiver and method matches each connection of this signal, not just the one made
    // above, so it belongs at the very end.
    QObject::disconnect(&ViewerEvents(), &TViewerEvents::MainClosing, nullptr, nullptr);
}

// Sends the same message first under a foreign process number and then under our own. Nothing else
// changes between the two, so the sender alone decides whether the box appears.
TEST(MainWindow, LockMessageOnlyFromThisProgram)
{
    auto w = StartWindow();
    TTreeNode* unit = AddUnit(*w, w->NewObject());
    // Collects the message boxes in a list, so the test can count them over several messages.
    fixture::Boxes boxes;
    plat::Message m;
    m.msg = DataLockMessage();
    // The number goes through uint32_t first, so a negative one would not be sign-extended when it
    // is widened to WPARAM.
    m.wParam = plat::WPARAM(uint32_t(w->NodeData(unit)->DataId()));
    m.posted = true;
    m.senderPid = ::getpid() + 1;
    w->WndProc(m);
    EXPECT_TRUE(boxes.shown.empty());
    m.senderPid = ::getpid();
    w->WndProc(m);
    // Asserted because the next check reads the first entry.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains("is locked"));
    // A unit that is gone is not looked for.
    m.wParam = 12345;
    w->WndProc(m);
    // The list keeps its entries, so a count still at one means that no further box was shown.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// Opens the window by typing, then changes the selection under it. The same window must take the
// new contents without being opened again or moving.
TEST(MainWindow, DataInformationWindowFollowsTheSelection)
{
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddUnit(*w, object, "Tom & Jerry");
    w->SelectNode(object);
    // The leading x and the capital F show that earlier keys do not spoil the word and that case
    // does not matter.
    for (QChar c : QString("xinFo"))
        w->FormKeyPress(c);
    TDataInfoForm* info = w->DataInfoForm();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    // An object node has no measurement data, so the window shows this one text and hides its
    // other two fields.
    EXPECT_EQ(info->LabelTxt1()->text(), "Nothing to presentation");
    EXPECT_FALSE(info->LabelTxt2()->isVisibleTo(info));
    EXPECT_FALSE(info->MemoFileList()->isVisibleTo(info));
    // Moved away from its opening place, so a refresh that placed the window anew would be
    // noticed.
    info->move(info->pos() + QPoint(13, 7));
    const QPoint placed = info->pos();
    w->SelectNode(unit);
    EXPECT_EQ(info->Unit(), w->NodeData(unit));
    // The earlier message has no tab character, so finding one shows that the listing of the unit
    // replaced it.
    EXPECT_TRUE(info->LabelTxt1()->text().contains('\t'));
    EXPECT_TRUE(info->LabelTxt2()->isVisibleTo(info));
    EXPECT_EQ(info->pos(), placed);
    // The menu item brings the same window forward.
    w->PMenuInfoDataClick();
    EXPECT_EQ(w->DataInfoForm(), info);
    info->close();
    // The pointer may be cleared after close has returned, so the event loop runs until it is
    // null.
    WaitUntil([&] { return w->DataInfoForm() == nullptr; });
    EXPECT_EQ(w->DataInfoForm(), nullptr);
}

// The Insert key runs the add command after a question. The test counts triggers of the command
// instead of looking at the tree, so it checks the path from key to command.
TEST(MainWindow, InsertAsksBeforeAddingToProcessedData)
{
    auto w = StartWindow();
    TTreeNode* unit = AddUnit(*w, w->NewObject(), "D1");
    w->SelectNode(unit);
    w->TVOpen()->setFocus();
    // Focus can arrive through the event loop, so the key is not sent before the tree really has
    // it.
    WaitUntil([&] { return w->TVOpen()->hasFocus(); });
    int added = 0;
    QObject::connect(w->Command("BtnAddItem"), &QAction::triggered, [&] { ++added; });
    // Enabled by hand, so the result depends on the key and the answer and not on the command
    // state that this unit leaves.
    w->Command("BtnAddItem")->setEnabled(true);
    QStringList seen;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("Yes");
    EXPECT_TRUE(w->FormKeyDown(Qt::Key_Insert, Qt::NoModifier));
    EXPECT_TRUE(drv.Finished());
    // The question names the node by its caption in the tree, so the expected text is built from
    // that caption.
    EXPECT_TRUE(seen.contains("Add measure '" + w->GetNodeCaption(unit) + "' to PROCESSED DATA?"))
        << seen.join('|').toStdString();
    EXPECT_EQ(added, 1);
}

// The same command opens the extra zoom buttons and closes them again; Escape closes them too.
TEST(MainWindow, ZoomSubPanel)
{
    auto w = StartWindow();
    w->Command("BtnZoomAdd")->setEnabled(true);
    w->Command("BtnZoomAdd")->trigger();
    ASSERT_TRUE(w->PanelZoomAdd()->isVisible());
    const QToolButton* in = w->ToolButton("BtnZoomIn");
    // The point (0, height) lies directly below the lower left corner of BtnZoomIn. It is mapped
    // to the window, as the panel's position is compared in window coordinates.
    EXPECT_EQ(w->PanelZoomAdd()->pos(), in->mapTo(w.get(), QPoint(0, in->height())));
    // Six places of 23 pixels in one row: 138 by 23.
    EXPECT_EQ(w->PanelZoomAdd()->size(), QSize(6 * 23, 23));
    w->FormKeyDown(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(w->PanelZoomAdd()->isVisible());
    // Two triggers in a row open and close the panel, which shows that the command toggles.
    w->Command("BtnZoomAdd")->trigger();
    w->Command("BtnZoomAdd")->trigger();
    EXPECT_FALSE(w->PanelZoomAdd()->isVisible());
}

// Runs the check for a missing printer, for a job in progress and for a ready printer. The first
// two show a message and return false.
TEST(MainWindow, PrinterCheck)
{
    auto w = StartWindow();
    // A null text marks the case that must pass without a dialog. In the busy case a printer is
    // present, so the message can only come from PrintInProgress.
    const struct {
        bool printer, busy;
        const char* text;
    } cases[] = {{false, false, "No default printer installed."},
                 {true, true, "Preparing for printing.\nTry again later."},
                 {true, false, nullptr}};
    for (const auto& c : cases) {
        w->HasDefaultPrinter = [&] { return c.printer; };
        w->PrintInProgress = c.busy;
        QStringList seen;
        DialogDriver drv;
        if (c.text)
            drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
        EXPECT_EQ(w->CheckPrinter(), c.text == nullptr);
        // Without a text nothing was scripted, and the driver counts as finished from the
        // beginning.
        EXPECT_TRUE(drv.Finished());
        if (c.text) {
            EXPECT_TRUE(seen.join('\n').contains(c.text)) << seen.join('|').toStdString();
        }
    }
}

// With the option on, the left panel grows to fit the longest name and the user cannot drag the
// splitter. Switching the option off gives the splitter back.
TEST(MainWindow, FitsTheObjectListWhileAutoSizeIsOn)
{
    auto w = StartWindow();
    const int start = w->PanelLeft()->width();
    // A fresh window starts with the panel at its minimum, which makes the growth below
    // measurable.
    EXPECT_EQ(start, w->LeftPanelMinimumWidth());
    w->Settings().AutoSizeDataList = true;
    // Changing the setting alone does not touch the splitter; this call applies it.
    w->ApplyAutoSizeDataList();
    // QSplitter counts its handles from 0, and handle 0 is never shown. Handle 1 is the one
    // between the first two panes.
    EXPECT_FALSE(w->SplitterVert()->handle(1)->isEnabled());
    TTreeNode* object = w->NewObject();
    // Sixty wide letters make a name that cannot fit into the minimum width.
    w->SetObjectShortName(object, QString(60, 'W') + ".zel");
    w->AutoSizeObjectList();
    EXPECT_GT(w->PanelLeft()->width(), start + 100);
    // The window has to be wide enough for the grown panel plus the same minimum width again, so
    // the views are not squeezed out.
    EXPECT_GE(w->width(), w->PanelLeft()->width() + w->LeftPanelMinimumWidth());
    w->Settings().AutoSizeDataList = false;
    w->ApplyAutoSizeDataList();
    EXPECT_TRUE(w->SplitterVert()->handle(1)->isEnabled());
}

// Uses one dialog that is shown and one that never was. Restoring must bring back the first and
// leave the second hidden.
TEST(MainWindow, MinimisingHidesTheOwnedWindowsAndRestoringShowsThem)
{
    auto w = StartWindow();
    // Both dialogs have the window as their parent, which makes them owned windows and deletes
    // them together with it.
    auto* owned = new QDialog(w.get());
    owned->show();
    auto* closed = new QDialog(w.get());
    w->showMinimized();
    WaitUntil([&] { return w->isMinimized(); });
    EXPECT_FALSE(owned->isVisible());
    EXPECT_FALSE(closed->isVisible());
    w->showNormal();
    WaitUntil([&] { return !w->isMinimized(); });
    EXPECT_TRUE(owned->isVisible());
    EXPECT_FALSE(closed->isVisible());   // only what was shown comes back
}

// Sends the drag events by hand to the panel below the object list and expects the file to open as
// an object.
TEST(MainWindow, DroppedFilesOpenAsObjects)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    auto w = StartWindow();
    // The events keep a pointer to this data and do not own it, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(alpha)});
    const QPoint p = w->PLeftBottom()->rect().center();
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the acceptance can be read in the next line. In a real drag,
    // a widget that refuses the enter event gets no drop.
    QApplication::sendEvent(w->PLeftBottom(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->PLeftBottom(), &drop);
    ASSERT_EQ(w->ObjectCount(), 1);
    EXPECT_EQ(w->GetObjectFileName(w->ObjectNode(0)), alpha);
}

// Types the same word twice into the same focused field, first editable and then read-only, so the
// difference comes from that property alone.
TEST(MainWindow, TypingInAnEditableFieldIsNoShortcut)
{
    auto w = StartWindow();
    auto* edit = new QLineEdit(w->PLeftBottom());
    edit->show();
    edit->setFocus();
    WaitUntil([&] { return edit->hasFocus(); });
    // A false result leaves the key to the field, so the letters become text instead of being
    // taken for a shortcut.
    for (QChar c : QString("info"))
        EXPECT_FALSE(w->FormKeyPress(c));
    EXPECT_EQ(w->DataInfoForm(), nullptr);
    // A read-only field cannot use the letters, so the shortcut works again even though the field
    // keeps the focus.
    edit->setReadOnly(true);
    for (QChar c : QString("info"))
        w->FormKeyPress(c);
    EXPECT_NE(w->DataInfoForm(), nullptr);
}

// Compares a long list of short paths with a single very long one, since the two need different
// scroll bars and sizes.
TEST(MainWindow, DataInformationListsTheSourceFiles)
{
    auto w = StartWindow();
    TTreeNode* unit = AddUnit(*w, w->NewObject());
    TData* data = w->NodeData(unit);
    data->SetFormatVersion("2.63");
    data->SetImported(255);
    // The paths are kept in one string with a vertical bar between them; seven paths must become
    // seven lines.
    data->SetSourceFiles("/m/1.ZLM|/m/2.ZLM|/m/3.ZLM|/m/4.ZLM|/m/5.ZLM|/m/6.ZLM|/m/7.ZLM");
    w->SelectNode(unit);
    w->ShowDataInfo();
    TDataInfoForm* info = w->DataInfoForm();
    ASSERT_TRUE(info);
    QPlainTextEdit* memo = info->MemoFileList();
    ASSERT_TRUE(memo->isVisibleTo(info));
    EXPECT_EQ(memo->toPlainText().split('\n').size(), 7);
    // Seven lines do not fit into the box, so the vertical bar is always on, while the short paths
    // need no horizontal one.
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_NE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const int fiveLines = memo->height();
    // A path wider than a quarter of the screen is cut with a horizontal bar.
    data->SetSourceFiles("/m/" + QString(400, 'x') + ".ZLM");
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);   // re-shown on the change
    // The width is capped at a quarter of the usable screen; the extra pixel allows for rounding.
    // On a screen 1920 wide the limit checked is 481.
    EXPECT_LE(memo->width(), info->screen()->availableGeometry().width() / 4 + 1);
    // One line with its scroll bar still has to be lower than the box for seven files, so the
    // height follows the contents.
    EXPECT_LT(memo->height(), fiveLines);
    EXPECT_GE(info->width(), memo->geometry().right());
}

// The Header tab stays in front here. The chart and the statistics must still take the size of the
// view area, so they are already right when they are shown.
TEST(MainWindow, HiddenChartAndStatisticsKeepTheViewAreaSize)
{
    auto w = StartWindow();
    w->resize(900, 600);
    // The layout reaches the panel through the event loop, so the sizes are not compared until it
    // has grown.
    WaitUntil([&] { return w->PanelView()->width() > 600; });
    // The frames leave a margin of 2 pixels on each side, so a content area of 640 by 500 leaves
    // 636 by 496.
    const QRect inner = w->PanelView()->contentsRect().adjusted(2, 2, -2, -2);
    EXPECT_EQ(w->Views().Frame(TabChart)->size(), inner.size());
    EXPECT_EQ(w->Views().Frame(TabStatistics)->size(), inner.size());
}

// Selects a history, then a plain measurement, and checks that the statistics view switches
// between its contents and a label.
TEST(MainWindow, StatisticsTabShowsTheStatisticsView)
{
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddData(*w, object, 0, fixture::Hist(0, {1}, 20), 1, "H");
    TData* data = w->NodeData(unit);
    w->SelectNode(unit);
    w->Command("MenuShowStat")->trigger();
    auto* stat = dynamic_cast<TFrameStat*>(w->Views().Frame(TabStatistics));
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->isVisible());
    // Compares pointers: the view has to work on the data of the selected node itself.
    EXPECT_EQ(stat->Data(), data);
    EXPECT_FALSE(stat->LabelShowing()->isVisible());
    // The Statistics menu clicks the view's boxes.
    const bool accum = stat->ChBStatAccum()->isChecked();
    // The state is read first and compared afterwards, so the test does not depend on the box's
    // default.
    w->Command("MenuStatAccum")->trigger();
    EXPECT_NE(stat->ChBStatAccum()->isChecked(), accum);
    // A measurement is nothing the statistics show.
    TTreeNode* meas = AddUnit(*w, object);
    w->SelectNode(meas);
    EXPECT_TRUE(stat->LabelShowing()->isVisible());
}

// Moves the table in two ways, by a direct call and through the chart's cursor, and then selects a
// node without data.
TEST(MainWindow, TableTabShowsTheTableView)
{
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* unit = AddData(*w, object, 0, fixture::Hist(0, {1}, 50), 1, "H");
    TData* data = w->NodeData(unit);
    w->SelectNode(unit);
    w->Command("MenuShowTable")->trigger();
    auto* table = dynamic_cast<TFrameTable*>(w->Views().Frame(TabTable));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->Data(), data);
    EXPECT_TRUE(table->SGData()->isVisible());
    EXPECT_FALSE(w->TableStale());
    // The chart's moves reach the table through the main window.
    w->TableGoToSample(30);
    EXPECT_EQ(w->TableCurrentSample(), 30);
    // Row 0 of the grid is the heading, so sample 30 stands in row 31.
    EXPECT_EQ(table->Sheet().Grid.Row, 1 + 30);
    // The chart's cursor moves the table too.
    w->Command("MenuShowChart")->trigger();
    auto* chart = qobject_cast<TFrameChart*>(w->Views().Frame(TabChart));
    ASSERT_TRUE(chart && chart->CursorBar);
    // The chart is in front, so the table has to follow while it is hidden. The move reaches the
    // data's cursor, the current sample and the grid: index 12 ends in row 13.
    chart->CursorBar->SetLeftIndex(12);
    EXPECT_EQ(data->CursorA(), 12);
    EXPECT_EQ(w->TableCurrentSample(), 12);
    EXPECT_EQ(table->Sheet().Grid.Row, 1 + 12);
    // An object node: the table tells there is nothing to show.
    w->Command("MenuShowTable")->trigger();
    w->SelectNode(object);
    EXPECT_TRUE(table->LabelShowing()->isVisible());
    EXPECT_FALSE(table->SGData()->isVisible());
}
