// TMainZiruvav: the band limit commands of the File menu: copy and paste a unit's limit,
// open and save named limits, edit the list, export and import ".zll" files.
#include "ZiruvavMain.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QSignalBlocker>

#include "ConfBox.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavFun.h"
#include "ZiruvavLimitList.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// Moves band limits between a unit, an in-memory clipboard, the stored list of named limits and
// limit files. Copy and paste use the clipboard alone, while the other commands load the list or a
// file, show it in TFormLimitList and act on the entries picked there. Whenever the stored list is
// changed it is sorted, saved and then passed to SetLimitStandard, so that StandardBandLimit
// follows what was saved. Changes to a processed unit mark its root object as modified.
QString Caption() { return QString::fromUtf8(ProgramCaption); }

// Only units with 9 or 29 bands take part. A null unit gives false, so callers may use the pointer
// once this has returned true.
bool HasBandLimit(const TData* unit) { return unit && (unit->BandCount() == 9 || unit->BandCount() == 29); }

// A name taken from the list as a unit keeps it: the standard names are not kept.
QString UnitLimitName(const QString& name) { return IsDefaultLimitName(name) ? QString() : name; }

// The entries selected in the dialog that have values, in list order.
TNamedLimitList SelectedEntries(const TFormLimitList& dialog, const TNamedLimitList& list)
{
    // Sorting restores list order whatever order the dialog reports. A selection of 4 and 1, where
    // entry 4 has no values, yields entry 1 alone.
    std::vector<int> selected = dialog.SelectedIndexes();
    std::sort(selected.begin(), selected.end());
    TNamedLimitList out;
    for (int i : selected)
        if (i >= 0 && i < int(list.size()) && list[size_t(i)].Block)
            out.push_back(list[size_t(i)]);
    return out;
}

} // namespace

// Call this after the list has been changed, or StandardBandLimit keeps the values of the earlier
// list.
void TMainZiruvav::SetLimitStandard(const TNamedLimitList& list) { StandardBandLimit = StandardLimitOf(list); }

void TMainZiruvav::MenuLimitBandCopyClick()
{
    TData* unit = NodeData(SelectedNode());
    if (!HasBandLimit(unit))
        return;
    LimitClipboard = GetUnitBandLimit(*unit);
    // The clipboard may just have gone from empty to filled, which decides whether paste can do
    // anything.
    UpdateLimitBandCommands(-1, SelectedNode());
}

void TMainZiruvav::MenuLimitBandPasteClick()
{
    TTreeNode* node = SelectedNode();
    TData* unit = NodeData(node);
    // The lock is checked last, only when there is a suitable unit and something to paste.
    if (!HasBandLimit(unit) || LimitClipboard.empty() || CheckDataLocked(unit))
        return;
    SetUnitBandLimit(LimitClipboard, *unit);
    TFrameChart* chart = views_->ChartFrame();
    // Of the chart kinds, only kind 3 is redrawn after a limit change.
    if (chart && views_->ChartState().Kind == 3)
        chart->RedrawChart();
    // The modified mark belongs to the root node above the unit, not to the unit's own node.
    if (unit->IsProcessed())
        SetObjectModified(GetRootNode(node), true);
}

// Serves four menu items, told apart by object name; an unknown name gives mode -1 and does
// nothing. Renaming one of these actions therefore silently disables its command unless the string
// here changes too.
void TMainZiruvav::MenuLimitBandClick(const QString& itemName)
{
    const int mode = itemName == QLatin1String("MenuLimitBandOpen")   ? TFormLimitList::ModeOpen
                     : itemName == QLatin1String("MenuLimitBandSave") ? TFormLimitList::ModeSave
                     : itemName == QLatin1String("MenuLimitBandEdit") ? TFormLimitList::ModeManage
                     : itemName == QLatin1String("MenuLimitBandExport") ? TFormLimitList::ModeExport
                                                                          : -1;
    if (mode < 0)
        return;
    TTreeNode* node = SelectedNode();
    // Nodes at other levels leave the unit null. Manage and export still work then, since they use
    // the unit only to preselect a name.
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    if (mode == TFormLimitList::ModeOpen || mode == TFormLimitList::ModeSave) {
        if (!HasBandLimit(unit))
            return;
        // Open replaces the unit's values, so a locked unit ends the command before the list is
        // loaded.
        if (mode == TFormLimitList::ModeOpen && CheckDataLocked(unit))
            return;
    }
    const bool english = language_ == LangIndexEnglish;
    TNamedLimitList list;
    // A failed load stops only open and export, which need existing entries. Save and manage go
    // on, so the first limit can be created.
    if (!LoadLimitList(list) && (mode == TFormLimitList::ModeOpen || mode == TFormLimitList::ModeExport)) {
        ConfirmOK(this, english ? QStringLiteral("Band limits not found") : QStringLiteral("Nie znaleziono limitów widmowych"),
                  Caption(), MB_ICONEXCLAMATION);
        return;
    }
    CheckLimitList(list);
    // The dialog's indexes are applied to this same list, so its order must not change again until
    // they have been used.
    SortLimitList(list);
    const QString preselected = unit ? UnitLimitName(unit->BandLimitName()) : QString();

    TFormLimitList dialog(this, uint8_t(language_), uint8_t(mode), list, preselected, -1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int chosen = dialog.ItemIndex();
    // False when nothing was chosen or the index lies outside the list; open and save index the
    // list only after this test.
    const bool entry = chosen >= 0 && chosen < int(list.size());
    switch (mode) {
    case TFormLimitList::ModeOpen: {
        TFrameChart* chart = views_->ChartFrame();
        // An entry without values leaves the unit's limit as it is.
        if (entry && list[size_t(chosen)].Block) {
            // A limit locked on the unit is released before the new values are set. The check box
            // is cleared with its signals blocked, so its own handler does not run for this
            // change.
            if (unit->BandLimitLocked()) {
                unit->SetBandLimitLocked(0);
                if (chart) {
                    const QSignalBlocker b(chart->ChBLockLimitBand);
                    chart->ChBLockLimitBand->setChecked(false);
                }
            }
            const TNamedLimitBlock& b = *list[size_t(chosen)].Block;
            SetUnitBandLimit(std::vector<int16_t>(b.begin(), b.end()), *unit);
            // A standard name is stored as an empty one, and the preselection above applies the
            // same rule when it reads the name back.
            unit->SetBandLimitName(UnitLimitName(list[size_t(chosen)].Name));
        }
        if (chart && views_->ChartState().Kind == 3)
            chart->RedrawChart();
        if (unit->IsProcessed())
            SetObjectModified(GetRootNode(node), true);
        break;
    }
    case TFormLimitList::ModeSave: {
        if (!entry)
            break;
        unit->SetBandLimitName(UnitLimitName(list[size_t(chosen)].Name));
        const std::vector<int16_t> values = GetUnitBandLimit(*unit);
        // The block starts out empty, so positions that the unit does not fill, as with 9 bands,
        // keep their empty value. std::copy checks no bounds, so the values must fit into the
        // block.
        TNamedLimitBlock block = EmptyNamedLimitBlock();
        std::copy(values.begin(), values.end(), block.begin());
        list[size_t(chosen)].Block = block;
        if (unit->IsProcessed())
            SetObjectModified(GetRootNode(node), true);
        // Sorting has to wait until the block is stored, because it can move entries and leave the
        // chosen index pointing at another one.
        SortLimitList(list);
        SaveLimitList(list);
        SetLimitStandard(list);
        break;
    }
    // Stores the list as the dialog left it; a cancelled dialog has already returned above, so
    // nothing is written.
    case TFormLimitList::ModeManage:
        SortLimitList(list);
        SaveLimitList(list);
        SetLimitStandard(list);
        break;
    case TFormLimitList::ModeExport: {
        // Entries without values are dropped here, and if none remain the command ends without
        // asking for a file.
        TNamedLimitList chosenLimits = SelectedEntries(dialog, list);
        if (chosenLimits.empty())
            break;
        const QString file =
            AskExportFile(FilterBandLimitFiles.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_),
                          DefaultBandLimitFile.Pick(language_) + QStringLiteral(".zll"));
        // A cancelled dialog or a failed write skips the success message.
        if (file.isEmpty() || !WriteBandLimitFile(file, chosenLimits, 0))
            break;
        ConfirmOK(this,
                  (english ? QStringLiteral("Band limits exported to file\r\n%1")
                           : QStringLiteral("Wyeksportowano limity widmowe do pliku\r\n%1"))
                      .arg(FitPathText(file, nullptr, -2)),
                  Caption(), MB_ICONINFORMATION);
        break;
    }
    default:
        break;
    }
}

void TMainZiruvav::MenuLimitBandImportClick()
{
    const bool english = language_ == LangIndexEnglish;
    QString file;
    {
        QFileDialog dialog(this, english ? QStringLiteral("Open") : QStringLiteral("Otwórz"), settings_.DirExportFiles);
        dialog.setObjectName(QStringLiteral("LimitImportDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QStringList filters = CaseBlindNameFilters(DialogNameFilters(
            FilterBandLimitFiles.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_)));
        dialog.setNameFilters(filters);
        // The selected filter must come from the converted list, since the dialog knows only those
        // texts.
        dialog.selectNameFilter(filters.value(0));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        file = dialog.selectedFiles().first();
    }
    TNamedLimitList stored;
    // The result is ignored on purpose: without a stored list the import starts from an empty one
    // and creates it.
    LoadLimitList(stored);
    TNamedLimitList entries;
    if (!ReadBandLimitFile(file, entries))
        return;
    if (entries.empty()) {
        ConfirmOK(this, english ? QStringLiteral("Nothing to import") : QStringLiteral("Brak limitów widmowych do importu"),
                  Caption(), MB_ICONEXCLAMATION);
        return;
    }
    CheckLimitList(entries);
    SortLimitList(entries);
    // The number of entries that still fit, held at 0 when the stored list is already over the
    // maximum. Two entries too many would otherwise give -2, a negative value like the -1 passed
    // in the other modes.
    const int room = std::max(0, MaxLimitCount - int(stored.size()));
    TFormLimitList dialog(this, uint8_t(language_), TFormLimitList::ModeImport, entries, QString(), room);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TNamedLimitList chosen = SelectedEntries(dialog, entries);
    if (chosen.empty())
        return;
    // Merges the chosen entries into the stored list and calls back with the name of a limit that
    // already exists, so the user decides about overwriting. The toAll flag is handed on to the
    // confirmation box.
    ImportNamedLimits(stored, chosen, [&](const QString& name, bool toAll) {
        return ConfirmDlg(this,
                          (english ? QStringLiteral("Band limit '%1' already exists.\r\nOverwrite?")
                                   : QStringLiteral("Limit widmowy '%1' już istnieje.\r\nCzy chcesz go nadpisać?"))
                              .arg(name),
                          Caption(), false, toAll, MB_ICONEXCLAMATION);
    });
    // Only the merged list is saved; every earlier return leaves the stored limits untouched.
    SortLimitList(stored);
    SaveLimitList(stored);
    SetLimitStandard(stored);
}

} // namespace ziruvav
