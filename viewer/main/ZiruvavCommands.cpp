// TMainZiruvav: the command state. Every change of the tree, the selection, the clipboards
// or a unit's flags ends with UpdateCommands, which enables, shows, ticks and captions the
// menu items, tool buttons and context items from the selection and the current view, and
// lets the views re-read a new selection.
#include "ZiruvavMain.h"

#include <QAction>
#include <QLabel>
#include <QTreeWidget>

#include "ZiruvavChartMath.h"
#include "QUBTabSet.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {


// Both cursors must be non-negative and A strictly before B: 10 and 25 pass, 10 and 10 or -1 and
// 25 do not. A null unit fails too, so callers need no check of their own.
bool CursorsValid(const TData* u)
{
    return u && u->CursorA() >= 0 && u->CursorB() >= 0 && u->CursorA() < u->CursorB();
}

// The leading blank belongs to the result, so it can be appended straight to a verb: Save becomes
// Save 'Name'.
QString Quoted(const QString& text) { return QStringLiteral(" '") + text + QLatin1Char('\''); }

} // namespace

// Commands whose handlers come with the meter link, the data commands and the new-data
// wizard; until a handler is wired, the command stays off whatever its state. (Commands
// the views read or set themselves are not among them.)
bool TMainZiruvav::Live(const QString& name) const
{
    static const QStringList later = {
        "BtnCopyData", "MenuCopyData", "BtnPasteData", "MenuPasteData", "MenuPasteDataClr", "MenuClrClp",
        "BtnAddItem", "MenuAddItem", "PMenuAdd", "MenuAddItemAll", "BtnDeleteItem", "MenuDeleteItem",
        "PMenuDeleteItem", "MenuDeleteAllOut", "BtnCombine", "MenuCombine", "PMenuCombine", "BtnDeleteWave",
        "MenuDeleteWave", "PMenuDeleteWave", "MenuLock", "MenuUnlock", "PMenuLock", "PMenuUnlock",
        "MenuSelectUsed", "MenuSelectNonUsed", "MenuImport", "BtnImport", "MenuExport", "BtnExport",
        "PMenuExport", "MenuLimitBandCopy", "MenuLimitBandPaste", "MenuLimitBandOpen", "MenuLimitBandSave",
        "MenuLimitBandEdit", "MenuLimitBandExport", "MenuLimitBandImport", "MenuSampleCutUnder",
        "MenuSampleCutOver", "MenuSampleCutUnderVal", "MenuSampleCutOverVal", "MenuSampleUseAll",
        "MenuUseAllBand"};
    // With KeepUnwiredCommandsOff false every name passes. Otherwise a name from the list passes
    // only once it is in wired_, and a name outside the list always does, so a new command without
    // a handler has to be added to the list to stay off.
    return !KeepUnwiredCommandsOff || wired_.contains(name) || !later.contains(name);
}

// The state asked for is combined with Live, so isEnabled() may read false after a call with true.
// An unknown name is ignored. Code that calls setEnabled on the action itself bypasses Live.
void TMainZiruvav::SetEnabled(const char* name, bool on)
{
    const QString n = QLatin1String(name);
    if (QAction* a = Command(n))
        a->setEnabled(on && Live(n));
}

// Reads the selection once and hands it to the helpers. It does nothing during destruction or
// before the tree exists. The steps run in order because some read back what earlier ones set, as
// the save captions do with BtnSave.
void TMainZiruvav::UpdateCommands()
{
    if (destroying_ || !tvOpen_)
        return;
    const int lang = language_;
    const bool pl = lang != LangIndexEnglish;

    // 1. The tree shows while it holds a node.
    TTreeNode* node = SelectedNode();
    // The levels run from 0 for an object through 1 for a category and 2 for a group to 3 for a
    // unit. Category 0 is input data and 1 is processed data; group 0 holds measures and 1
    // histories. Only level 3 yields a unit, so unit is null for every other node.
    const int level = GetNodeLevel(node);
    const int category = GetCategoryIndex(node);
    const int group = GetGroupIndex(node);
    TData* unit = level == 3 ? NodeData(node) : nullptr;
    TTreeNode* root = GetRootNode(node);
    const int selected = int(SelectedItems().size());
    const QString text = GetNodeCaption(node);
    const bool any = tvOpen_->topLevelItemCount() > 0;
    tvOpen_->setVisible(any);
    labelNoFile_->setVisible(!any);

    // 2-4. Save and close.
    const bool save = node != nullptr;
    // Save all and close all need at least two open objects; with one, the single commands do the
    // same job.
    const bool saveAll = tvOpen_->topLevelItemCount() > 1;
    SetEnabled("BtnSave", save);
    SetEnabled("BtnSaveAll", saveAll);
    SetEnabled("BtnCloseFile", save);
    // Must follow the SetEnabled call for BtnSave, since the captions take the object's name only
    // while that button is enabled.
    UpdateSaveCloseCaptions(root);
    SetEnabled("MenuSave", save);
    SetEnabled("MenuSaveAs", save);
    const bool onDisk = save && IsObjectOnDisk(node);
    SetEnabled("MenuMoveTo", onDisk);
    SetEnabled("MenuSaveAll", saveAll);
    SetEnabled("MenuCloseAll", saveAll);
    SetEnabled("MenuCloseFile", save);
    SetEnabled("MenuDelFromDisk", onDisk);

    // 5. What depends on the view.
    const int tab = CurrentViewTab();
    UpdateViewMenuCommands(tab);
    UpdatePrintCommands(tab, node);
    UpdateChartTabCommands(tab, node);
    UpdateStatCommands(tab, node);
    UpdateZoomCommands(tab, node);
    UpdateLimitBandCommands(tab, node);
    UpdateLockCommands();

    // 6. Add to PROCESSED DATA.
    const bool add = category == 0;
    const QString lead = pl ? QStringLiteral("Dodaj ") : QStringLiteral("Add ");
    const QString target = pl ? QStringLiteral("do ZESTAWIENIA") : QStringLiteral("to PROCESSED DATA");
    // Only a unit's name is quoted, so a unit A gives Add 'A' to PROCESSED DATA, while a group or
    // category appears with its bare caption.
    const QString nodeText = !node ? QString() : level == 3 ? QLatin1Char('\'') + text + QLatin1Char('\'') : text;
    const QString addHint = add ? lead + nodeText + QLatin1Char(' ') + target : lead + QLatin1Char(' ') + target;
    SetEnabled("BtnAddItem", add);
    SetHint(QStringLiteral("BtnAddItem"), addHint);
    // Qt takes a single ampersand in a menu text as a shortcut mark, so the caption doubles it and
    // R&D shows unchanged. The hint gets the plain text.
    SetCaption(QStringLiteral("MenuAddItem"), DoubleAmpersands(addHint));
    SetEnabled("MenuAddItem", add);

    // 7. Add all, remove all.
    const auto groupHasUnits = [&](int cat) {
        // Looks two levels below the object, through the groups of one category, and stops at the
        // first group that holds a unit. Empty groups alone do not count, and a missing object or
        // category gives false.
        if (!root)
            return false;
        QTreeWidgetItem* c = Item(root)->child(cat);
        if (!c)
            return false;
        for (int g = 0; g < c->childCount(); ++g)
            if (c->child(g)->childCount() > 0)
                return true;
        return false;
    };
    SetEnabled("MenuAddItemAll", groupHasUnits(0));
    SetEnabled("MenuDeleteAllOut", groupHasUnits(1));

    // 8. Delete (Remove in PROCESSED DATA).
    const bool del = level == 3;
    // English tells the two categories apart, Remove for processed data and Delete for input;
    // Polish has one word for both.
    const QString delLead = pl ? QStringLiteral("Usuń") : category == 1 ? QStringLiteral("Remove") : QStringLiteral("Delete");
    const QString delHint = del ? delLead + Quoted(text) : delLead;
    SetEnabled("BtnDeleteItem", del);
    SetHint(QStringLiteral("BtnDeleteItem"), delHint);
    SetCaption(QStringLiteral("MenuDeleteItem"), DoubleAmpersands(delHint));
    SetEnabled("MenuDeleteItem", del);

    // 9. Names.
    SetEnabled("MenuEditName", (selected < 2 && level == 3) || (level == 0 && !IsObjectOnDisk(node)));
    const bool oneUnit = unit && selected < 2;
    // Each undo is offered only if it would change the caption: the internal name must differ from
    // the shown text, and the previous user name must also be non-empty.
    SetEnabled("MenuUndoName", oneUnit && text != unit->InternalName());
    SetEnabled("MenuUndoUserName",
               oneUnit && !unit->PreviousUserName().isEmpty() && unit->PreviousUserName() != text);

    // 10. New data, import.
    Command(QStringLiteral("MenuNewData"))->setVisible(true);
    SetEnabled("MenuImport", true);
    SetEnabled("BtnImport", true);

    // 11. Export.
    const bool exportOn = unit && selected < 2;
    const QString exportWord = pl ? QStringLiteral("Eksportuj") : QStringLiteral("Export");
    SetEnabled("MenuExport", exportOn);
    SetEnabled("BtnExport", exportOn);
    if (exportOn) {
        // The modifier keys are explained in the menu item's tool tip and status tip, and the
        // button hint repeats them after the name, as in Export 'A' (<Shift> - Notepad, <Ctrl> -
        // spreadsheet).
        const QString menuHint = QStringLiteral("<Shift> - ") + (pl ? QStringLiteral("Notatnik") : QStringLiteral("Notepad"))
                                 + QStringLiteral(", <Ctrl> - ")
                                 + (pl ? QStringLiteral("arkusz kalkulacyjny") : QStringLiteral("spreadsheet"));
        QAction* m = Command(QStringLiteral("MenuExport"));
        m->setToolTip(menuHint);
        m->setStatusTip(menuHint);
        SetCaption(QStringLiteral("MenuExport"), DoubleAmpersands(exportWord + Quoted(text)));
        SetHint(QStringLiteral("BtnExport"), exportWord + Quoted(text) + QStringLiteral(" (") + menuHint + QLatin1Char(')'));
    } else {
        QAction* m = Command(QStringLiteral("MenuExport"));
        // The tips are cleared, or the text of the last exportable unit would remain on a disabled
        // command.
        m->setToolTip(QString());
        m->setStatusTip(QString());
        SetCaption(QStringLiteral("MenuExport"), exportWord);
        SetHint(QStringLiteral("BtnExport"), exportWord);
    }

    // 12. The object submenu, expanding and collapsing.
    Command(QStringLiteral("MenuOpenedFiles"))->setEnabled(save);
    const bool children = node && Item(node)->childCount() > 0;
    SetEnabled("MenuExpand", children);
    SetEnabled("MenuCollapse", children);

    // 13. Links between input and processed data.
    SetEnabled("MenuSelectUsed", category == 0 && (level == 3 || (level == 2 && Item(node)->childCount() > 0)));
    SetEnabled("MenuSelectNonUsed", category == 0 && (level == 3 || (level == 2 && Item(node)->childCount() > 0)));
    SetEnabled("MenuSelectOut", level == 3 && category == 0 && selected < 2);
    SetEnabled("MenuSelectIn", level == 3 && category == 1 && selected < 2);
    SetEnabled("MenuSelectSiblings", level == 3 && category == 1 && selected < 2);

    // 14. The data clipboard: nothing is pasted onto a unit or into PROCESSED DATA.
    const bool copy = category == 0 || level == 0;
    SetEnabled("BtnCopyData", copy);
    SetEnabled("MenuCopyData", copy);
    const bool clip = ClipboardMeasures + ClipboardHistories > 0;
    // An object or the input category takes any clipboard content, a group only its own kind. With
    // two measures and no histories copied, paste is on for the measures group and off for the
    // histories group. The copy condition keeps the processed category and its groups out.
    const bool paste = copy
                       && (((level == 0 || level == 1) && clip) || (level == 2 && group == 0 && ClipboardMeasures > 0)
                           || (level == 2 && group == 1 && ClipboardHistories > 0));
    SetEnabled("BtnPasteData", paste);
    SetEnabled("MenuPasteData", paste);
    SetEnabled("MenuPasteDataClr", paste);
    SetEnabled("MenuClrClp", clip);

    // 15-16.
    UpdateViewMenuCommands(tab);
    // Several nodes can be selected only among units; on any other level the tree goes back to
    // single selection.
    const QAbstractItemView::SelectionMode mode =
        level == 3 ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    if (tvOpen_->selectionMode() != mode) {
        tvOpen_->setSelectionMode(mode);
        // Changing the mode does not by itself drop the extra selected items, so the selection is
        // cut down to the current one. The flag fixingSelection_ is up just for these two calls,
        // marking their selection changes as made here and not by the user.
        if (mode == QAbstractItemView::SingleSelection && tvOpen_->currentItem() && selected > 1) {
            fixingSelection_ = true;
            tvOpen_->clearSelection();
            tvOpen_->currentItem()->setSelected(true);
            fixingSelection_ = false;
        }
    }

    // 17. A new selection: header and comment at once, the others when shown.
    if (node != lastSelected_ || !lastSelectedValid_) {
        views_->RefreshHeader(node, unit);
        views_->RefreshComment(node, unit);
        MarkViewsStale();
        RefreshShownView(tab, node, unit, false, false);
        lastSelected_ = node;
        lastSelectedValid_ = true;
    }

    // 18.
    if (dataInfo_)
        dataInfo_->ShowData(unit);
}

// Takes the selection afresh, so it can be called with a tab alone. A negative tab means the one
// now shown, a convention that the other helpers with a tab parameter share.
void TMainZiruvav::UpdateViewMenuCommands(int tab)
{
    if (destroying_)
        return;
    if (tab < 0)
        tab = CurrentViewTab();
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    const bool processed = unit && unit->IsProcessed();
    const bool history = unit && unit->IsHistory();
    const bool band = unit && IsBandType(unit->BlockType());
    const bool processedHistory = processed && history;
    const TChartViewState chart = views_->ChartState();
    // Kinds 1 and 2 are the ones in which cursors and areas can be set, the same test that the
    // chart modes use before they start.
    const bool timeChart = tab == TabChart && (chart.Kind == 1 || chart.Kind == 2);

    SetEnabled("MenuReadWriteFileData", tab == TabTable && unit);
    for (const char* n : {"MenuTable", "MenuChart", "MenuStat", "MenuCutUse"})
        Command(QLatin1String(n))->setEnabled(true);
    SetEnabled("MenuShowCut", processed && (history || band));
    // The tick follows the unit's flag even where the item is disabled, and it is cleared without
    // a unit.
    Command(QStringLiteral("MenuShowCut"))->setChecked(unit && unit->ShowSkipped() != 0);
    for (const char* n : {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal",
                          "MenuSampleCutOverVal", "MenuSampleUseAll"})
        SetEnabled(n, processedHistory);
    for (const char* n : {"MenuSampleCutMark", "MenuSampleCutOutMark", "MenuSampleUseMark", "MenuSampleUseOutMark"}) {
        // Visibility depends on the chart alone and the enabled state on the unit, so over a time
        // chart these items stay in the menu but grey until a processed unit has a valid cursor
        // pair.
        Command(QLatin1String(n))->setVisible(timeChart);
        SetEnabled(n, processed && CursorsValid(unit));
    }
    Command(QStringLiteral("MenuSetCutUse"))->setVisible(timeChart);
    // BtnSetCut: a processed history while the skip items show; MenuSetCutUse follows it.
    SetEnabled("BtnSetCut", processedHistory && timeChart);
    SetEnabled("MenuSetCutUse", processedHistory && timeChart);
    SetEnabled("MenuInfoMark", history && CursorsValid(unit) && timeChart);
    SetEnabled("MenuSetShowRange", history || band);
    SetEnabled("MenuUseAllBand", processed && band);
    const bool goTo = tab == TabTable && history;
    SetEnabled("MenuTableGoToUnder", goTo);
    SetEnabled("MenuTableGoToOver", goTo);
    // Jumping to used or skipped samples also needs a processed history that shows its skipped
    // samples; the under and over jumps need only a history in the table.
    const bool goToUse = goTo && processedHistory && unit->ShowSkipped() != 0;
    SetEnabled("MenuTableGoToUse", goToUse);
    SetEnabled("MenuTableGoToCut", goToUse);
    bool accum = false, level = false;
    // The two variables are filled by reference, and the menu ticks copy the state of the boxes in
    // the statistics view.
    views_->StatisticsBoxes(accum, level);
    Command(QStringLiteral("MenuStatAccum"))->setChecked(accum);
    Command(QStringLiteral("MenuStatLevel"))->setChecked(level);
}

void TMainZiruvav::UpdatePrintCommands(int tab, TTreeNode* node)
{
    if (destroying_)
        return;
    if (tab < 0)
        tab = CurrentViewTab();
    const bool pl = language_ != LangIndexEnglish;
    const int level = GetNodeLevel(node);
    TData* unit = level == 3 ? NodeData(node) : nullptr;
    const bool history = unit && unit->IsHistory();
    const int kind = views_->ChartState().Kind;
    const bool chart = tab == TabChart && kind >= 1 && kind <= 3;
    // Printing needs a unit. The header, comment and table print for any unit, the chart for kinds
    // 1 to 3, and the statistics for a history only.
    const bool print = level == 3
                       && (tab == TabHeader || tab == TabComment || tab == TabTable || chart
                           || (tab == TabStatistics && history));
    SetEnabled("MenuPrint", print);
    SetEnabled("BtnPrint", print);
    // The statistics of a history have two pictures, so the second copy item appears only there,
    // and each item is enabled only while the box of its picture is ticked.
    const bool second = tab == TabStatistics && history;
    bool accum = false, levelBox = false;
    views_->StatisticsBoxes(accum, levelBox);
    Command(QStringLiteral("MenuCopyView2"))->setVisible(second);
    // The header can be copied for any node, so with an object selected the copy is on while
    // printing is off.
    SetEnabled("MenuCopyView1", (tab == TabHeader && node) || (chart && level == 3) || (second && accum));
    SetEnabled("MenuCopyView2", second && levelBox);
    // Stays empty on the other tabs and for statistics without a history, which leaves the bare
    // word Copy as the caption.
    QString what;
    switch (tab) {
    case TabHeader: what = pl ? QStringLiteral(" Nagłówek") : QStringLiteral(" Header"); break;
    case TabTable: what = pl ? QStringLiteral(" Tabelę") : QStringLiteral(" Table"); break;
    case TabChart: what = pl ? QStringLiteral(" Wykres") : QStringLiteral(" Chart"); break;
    case TabStatistics:
        if (second)
            what = pl ? QStringLiteral(" Gęstość skumulowaną") : QStringLiteral(" Cumulated density");
        break;
    default: break;
    }
    const QString copyWord = pl ? QStringLiteral("Kopiuj") : QStringLiteral("Copy");
    SetCaption(QStringLiteral("MenuCopyView1"), copyWord + what);
    SetCaption(QStringLiteral("MenuCopyView2"),
               copyWord + (second ? (pl ? QStringLiteral(" Histogram poziomów") : QStringLiteral(" Level histogram")) : QString()));
}

void TMainZiruvav::UpdateChartTabCommands(int tab, TTreeNode* node)
{
    if (destroying_)
        return;
    if (tab < 0)
        tab = CurrentViewTab();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    // Passing null away from the chart tab turns the unit-dependent chart items off without a
    // second tab test.
    UpdateChartCommands(tab == TabChart ? unit : nullptr);
    UpdateSoundCommands(tab, node);
}

void TMainZiruvav::UpdateChartCommands(TData* unit)
{
    SetEnabled("MenuChartChartOnly", unit != nullptr);
    SetEnabled("MenuChart2D", unit && unit->IsHistory() && unit->BlockType() != 4);
    Command(QStringLiteral("MenuChart3D"))->setEnabled(false);
    SetEnabled("MenuChartBand", unit && IsBandType(unit->BlockType()));
}

void TMainZiruvav::UpdateSoundCommands(int tab, TTreeNode* node)
{
    if (tab < 0)
        tab = CurrentViewTab();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    // Playing needs the selected unit itself to have sound and to be shown as kind 1.
    SetEnabled("MenuWavePlay", tab == TabChart && unit && unit->IsHistory() && views_->ChartState().Kind == 1
                                   && unit->HasSoundEvents());
    // Deleting looks at the whole selection, whatever the tab: with three units selected, one with
    // sound events is enough.
    bool sound = false;
    for (QTreeWidgetItem* i : SelectedItems())
        if (TData* u = NodeData(Handle(i)); u && u->HasSoundEvents()) {
            sound = true;
            break;
        }
    SetEnabled("BtnDeleteWave", sound);
    SetEnabled("MenuDeleteWave", sound);
    SetEnabled("PMenuDeleteWave", sound);
}

void TMainZiruvav::UpdateStatCommands(int tab, TTreeNode* node)
{
    if (destroying_)
        return;
    if (tab < 0)
        tab = CurrentViewTab();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    const bool on = unit && unit->IsHistory() && tab == TabStatistics;
    for (const char* n : {"MenuStatAccum", "MenuStatLevel", "MenuStatGlobalMark"})
        SetEnabled(n, on);
}

void TMainZiruvav::UpdateZoomCommands(int tab, TTreeNode* node)
{
    if (destroying_)
        return;
    if (tab < 0)
        tab = CurrentViewTab();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    const TChartViewState chart = views_->ChartState();
    const bool z = unit && unit->IsHistory() && (chart.Kind == 1 || chart.Kind == 2) && tab == TabChart;
    // Zooming in stops at MaxZoom and out at FitZoom, and both need a finished layout. With a fit
    // of 0.5, a maximum of 8 and a zoom of 0.5, in is on and out is off.
    const bool in = z && chart.LaidOut && chart.Zoom < chart.MaxZoom;
    const bool out = z && chart.LaidOut && chart.Zoom > chart.FitZoom;
    SetEnabled("BtnZoomIn", in);
    SetEnabled("MenuZoomIn", in);
    SetEnabled("BtnZoomOut", out);
    SetEnabled("MenuZoomOut", out);
    SetEnabled("BtnZoomAdd", z);
    // The zoom sub-panel must not stay open when the view has nothing to zoom.
    if (!z)
        ShowZoomPanel(false, true);
    // One history entry leaves nothing to go back to, so undo starts at two. It depends on the
    // unit alone, not on the tab.
    const bool undo = unit && unit->ZoomHistoryCount() > 1;
    SetEnabled("BtnZoomUndo", undo);
    SetEnabled("MenuZoomUndo", undo);
    // Offered only when the fitted zoom lies below 1: a fit of 0.4 turns it on, a fit of exactly 1
    // does not.
    const bool eq1 = chart.Kind != 0 && chart.FitZoom < 1.0;
    SetEnabled("BtnZoomEq1", eq1);
    SetEnabled("MenuZoomEq1", eq1);
    const bool mark = z && CursorsValid(unit);
    SetEnabled("BtnZoomMark", mark);
    SetEnabled("MenuZoomMark", mark);
    SetEnabled("BtnZoomSet", in);
    SetEnabled("MenuZoomSet", in);
    Command(QStringLiteral("MenuZoom"))->setEnabled(z);
    SetEnabled("BtnSetMark", z);
    SetEnabled("MenuSetMark", z);
}

void TMainZiruvav::UpdateLimitBandCommands(int tab, TTreeNode* node)
{
    if (destroying_)
        return;
    if (tab < 0)
        tab = CurrentViewTab();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    // The limit commands need a spectrum chart of kind 3 and a unit whose limit mode is 0; pasting
    // also needs a filled limit clipboard.
    const bool l = unit && tab == TabChart && views_->ChartState().Kind == 3 && unit->SpectrumLimitMode() == 0;
    SetEnabled("MenuLimitBandCopy", l);
    SetEnabled("MenuLimitBandOpen", l);
    SetEnabled("MenuLimitBandSave", l);
    SetEnabled("MenuLimitBandPaste", l && !LimitClipboard.empty());
    for (const char* n : {"MenuLimitBandEdit", "MenuLimitBandExport", "MenuLimitBandImport"})
        SetEnabled(n, true);
}

void TMainZiruvav::UpdateLockCommands()
{
    const bool pl = language_ != LangIndexEnglish;
    TTreeNode* node = SelectedNode();
    const int level = GetNodeLevel(node);
    const int category = GetCategoryIndex(node);
    TData* unit = level == 3 ? NodeData(node) : nullptr;
    const QList<QTreeWidgetItem*> selection = SelectedItems();
    // Only processed data adds a suffix, so for input nodes the captions stay the bare verbs. The
    // histories group gives Lock all in HISTORIES, a single unit its quoted name, and several
    // units the word selected.
    QString suffix;
    if (category == 1) {
        if (level == 1)
            suffix = pl ? QStringLiteral(" wszystkie dane ZESTAWIENIA") : QStringLiteral(" all in PROCESSED DATA");
        else if (level == 2)
            suffix = pl ? QStringLiteral(" wszystkie dane ")
                              + GetMeasureNoun(GetGroupIndex(node) == 1, QLatin1Char('D'), 5, LangIndexPolish).toUpper()
                        : QStringLiteral(" all in ")
                              + (GetGroupIndex(node) == 1 ? QStringLiteral("HISTORIES") : QStringLiteral("MEASURES"));
        else if (level == 3)
            suffix = selection.size() > 1 ? (pl ? QStringLiteral(" zaznaczone") : QStringLiteral(" selected"))
                                          : Quoted(GetNodeCaption(node));
    }
    SetCaption(QStringLiteral("MenuLock"), DoubleAmpersands((pl ? QStringLiteral("Zablokuj") : QStringLiteral("Lock")) + suffix));
    SetCaption(QStringLiteral("MenuUnlock"), DoubleAmpersands((pl ? QStringLiteral("Odblokuj") : QStringLiteral("Unlock")) + suffix));
    bool mixed = false;
    if (level == 3 && category == 1 && selection.size() > 1) {
        bool locked = false, unlocked = false;
        for (QTreeWidgetItem* i : selection)
            if (TData* u = NodeData(Handle(i)))
                (u->Locked() ? locked : unlocked) = true;
        mixed = locked && unlocked;
    }
    // A single unit shows only the command that would change it. Categories, groups and mixed
    // selections show both, since either may apply to some of their units. Input nodes may show
    // them too, but disabled.
    const bool group = level == 1 || level == 2;
    const bool lockShown = (unit && !unit->Locked()) || group || mixed;
    const bool unlockShown = (unit && unit->Locked()) || group || mixed;
    Command(QStringLiteral("MenuLock"))->setVisible(lockShown);
    Command(QStringLiteral("MenuUnlock"))->setVisible(unlockShown);
    SetEnabled("MenuLock", lockShown && category == 1);
    SetEnabled("MenuUnlock", unlockShown && category == 1);
    // The popup items copy text, visibility and state from the menu items, so this loop must stay
    // after everything that sets those. It also passes on the effect of Live.
    for (const auto& [popup, menu] : {std::pair<const char*, const char*> {"PMenuLock", "MenuLock"},
                                      std::pair<const char*, const char*> {"PMenuUnlock", "MenuUnlock"}}) {
        QAction* p = Command(QLatin1String(popup));
        QAction* m = Command(QLatin1String(menu));
        p->setText(m->text());
        p->setVisible(m->isVisible());
        p->setEnabled(m->isEnabled());
    }
    // A locked unit's comment cannot be edited; without a unit the read-only state is lifted.
    views_->SetCommentReadOnly(unit && unit->Locked());
}

void TMainZiruvav::UpdateSaveCloseCaptions(TTreeNode* object)
{
    const bool pl = language_ != LangIndexEnglish;
    // The name is added only while saving is possible, so a disabled command shows just Save or
    // Close. An object called Street gives Save 'Street'.
    const bool on = object && Command(QStringLiteral("BtnSave"))->isEnabled();
    const QString name = on ? Quoted(GetNodeCaption(object)) : QString();
    const QString save = (pl ? QStringLiteral("Zachowaj") : QStringLiteral("Save")) + name;
    const QString close = (pl ? QStringLiteral("Zamknij") : QStringLiteral("Close")) + name;
    SetHint(QStringLiteral("BtnSave"), save);
    SetCaption(QStringLiteral("MenuSave"), DoubleAmpersands(save));
    SetHint(QStringLiteral("BtnCloseFile"), close);
    SetCaption(QStringLiteral("MenuCloseFile"), DoubleAmpersands(close));
    // The list of open objects is rebuilt here too, on every pass of the command update.
    BuildOpenObjectsMenu();
}

// Compares every selected unit with the first one, which serves as the reference. The result is
// the plain answer on the selection: it can be true while Live still keeps the commands off.
bool TMainZiruvav::UpdateCombineCommands()
{
    const QList<QTreeWidgetItem*> selection = SelectedItems();
    bool ok = selection.size() >= 2;
    TData* first = nullptr;
    if (ok) {
        TTreeNode* n = Handle(selection.first());
        first = NodeData(n);
        // The size of at least 30 is checked here and for each further unit before any bytes are
        // compared; the comparison below reads up to index 18.
        ok = first && GetCategoryIndex(n) == 0 && first->IsHistory() && first->BlockSize() >= 30;
    }
    for (int i = 1; ok && i < selection.size(); ++i) {
        TTreeNode* n = Handle(selection[i]);
        TData* u = NodeData(n);
        ok = u && GetCategoryIndex(n) == 0 && u->IsHistory() && u->BlockSize() >= 30
             && u->BlockType() == first->BlockType() && u->IntervalMs() == first->IntervalMs();
        // Leaves before the block data is read, because u may be null or its block too short at
        // this point.
        if (!ok)
            break;
        const uint8_t* a = first->BlockData();
        const uint8_t* b = u->BlockData();
        // The end of std::equal is exclusive, so this compares the six bytes 11 to 16 besides
        // bytes 3, 17 and 18. Byte 4 must match only for block types 2 and 7.
        ok = a[3] == b[3] && a[17] == b[17] && a[18] == b[18] && std::equal(a + 11, a + 17, b + 11)
             && (!(first->BlockType() == 2 || first->BlockType() == 7) || a[4] == b[4]);
    }
    for (const char* n : {"MenuCombine", "PMenuCombine", "BtnCombine"})
        SetEnabled(n, ok);
    return ok;
}

} // namespace ziruvav
