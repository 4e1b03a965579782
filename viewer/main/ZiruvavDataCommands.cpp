// TMainZiruvav: the commands that combine and copy data units: merging histories of INPUT
// DATA, the copies in PROCESSED DATA (adding, deleting, locking, finding which input units
// have copies) and the data clipboard between objects.
#include "ZiruvavMain.h"

#include <QAction>
#include <QCollator>
#include <QGuiApplication>
#include <QTreeWidget>

#include <algorithm>

#include "ConfBox.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavMerge.h"
#include "ZiruvavSortCombine.h"
#include "ZiruvavSound.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// Title shared by the message boxes of these commands.
QString Caption() { return QString::fromUtf8(ProgramCaption); }
const QString kCrLf = QStringLiteral("\r\n");

// Compares names without regard to case; the questions about copies and the search for a copy's
// place both rely on it.
bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The units of a group node, in tree order.
std::vector<TTreeNode*> Children(TViewerServices& v, TTreeNode* group)
{
    std::vector<TTreeNode*> out;
    // The number of units isn't asked for: the first index without a child ends the list. The
    // result is a snapshot, so callers may insert or delete nodes while walking through it.
    for (int i = 0;; ++i) {
        TTreeNode* c = v.ChildNode(group, i);
        if (!c)
            break;
        out.push_back(c);
    }
    return out;
}

// The nodes sorted by their units' sort keys, as text.
void SortBySortKey(TViewerServices& v, std::vector<TTreeNode*>& nodes)
{
    // A node without data counts as having an empty key and goes to the front. The sort is stable,
    // so units with equal keys keep the order they came in.
    std::stable_sort(nodes.begin(), nodes.end(), [&](TTreeNode* a, TTreeNode* b) {
        const TData* ua = v.NodeData(a);
        const TData* ub = v.NodeData(b);
        return (ua ? ua->SortKey() : QString()) < (ub ? ub->SortKey() : QString());
    });
}

// The units one pass of a command over units takes: with `all` the units of group
// `pass` (MEASURES, HISTORIES) under the category (INPUT DATA 0, PROCESSED DATA 1) of the
// object; else the selected units when several are selected, else the one in focus.
// Several go in the order of their sort keys.
std::vector<TTreeNode*> UnitsOfPass(TViewerServices& v, bool all, TTreeNode* root, int category, int pass,
                                    const QList<QTreeWidgetItem*>& selection, TTreeNode* focused)
{
    std::vector<TTreeNode*> nodes;
    if (all) {
        // Two steps down from the object: the category, then the group numbered by the pass.
        nodes = Children(v, v.ChildNode(v.ChildNode(root, category), pass));
    } else if (selection.size() > 1) {
        // Items without a data unit are dropped here, so a selection may yield fewer nodes than it
        // has items, or none.
        for (QTreeWidgetItem* i : selection)
            if (v.NodeData(TMainZiruvav::Handle(i)))
                nodes.push_back(TMainZiruvav::Handle(i));
    } else {
        // Taken without a test for data; AddProcessedCopy() and DeleteDataUnit() check the node
        // themselves.
        nodes.push_back(focused);
    }
    if (all || selection.size() > 1)
        SortBySortKey(v, nodes);
    return nodes;
}

QString FolderOfObject(TViewerServices& v, TTreeNode* node)
{
    // An object without a file name has no folder, and the result is then empty.
    const QString file = v.GetObjectFileName(v.GetRootNode(node));
    return file.isEmpty() ? QString() : FolderOf(file);
}

// What a copy takes over from its unit in either direction (copies of PROCESSED DATA and
// the clipboard's copies): band use, band limits, sound and memory cells.
void CopyBandsSoundCells(TData& copy, const TData& unit, const QString& folder)
{
    // Band use is a list with one entry per band, so it is taken over when both units have the
    // same number of bands. Otherwise, or when the source has none, the copy keeps what it was
    // created with.
    if (copy.BandCount() == unit.BandCount() && !unit.BandUse().empty())
        copy.SetBandUse(unit.BandUse().data(), int(unit.BandUse().size()));
    copy.SetBandLimits(unit.BandLimits());
    copy.SetBandLimitName(unit.BandLimitName());
    // The references are registered after the events have really been copied. A caller that then
    // drops the copy must take them back, as AddProcessedCopy() does with its discard step.
    if (unit.HasSoundEvents() && copy.CopySoundEvents(unit, folder))
        AddSoundRefsOpen(folder, copy);
    copy.AddMemoryCells(unit.MemoryCells());
}

// The labels of the clipboard's two counts ("POMIARÓW:  ", "HISTORII:  "), the second
// padded with blanks to the first one's width.
std::pair<QString, QString> ClipboardLabels(int lang, const QFont& f)
{
    const QString first = GetMeasureNoun(false, QLatin1Char('D'), 5, lang).toUpper() + QStringLiteral(":  ");
    QString second = GetMeasureNoun(true, QLatin1Char('D'), 5, lang).toUpper() + QStringLiteral(":  ");
    // Blanks are added until the second label is at least as wide as the first. In a proportional
    // font it can end up wider by less than one blank.
    while (TextWidth(f, second) < TextWidth(f, first))
        second += QLatin1Char(' ');
    return {first, second};
}

} // namespace

// ---- Merge --------------------------------------------------------------------------------

void TMainZiruvav::MenuCombineClick()
{
    // The command's state is worked out again at the moment of the click, and the merge goes on
    // only if it is still allowed.
    if (!UpdateCombineCommands())
        return;
    // The selection in the order of the nodes among their siblings.
    std::vector<TTreeNode*> nodes;
    for (QTreeWidgetItem* i : SelectedItems())
        nodes.push_back(Handle(i));
    // Selection order depends on how the user clicked, so the position under the parent is used
    // instead. The nodes must have a parent item, which holds for data units.
    std::stable_sort(nodes.begin(), nodes.end(), [](TTreeNode* a, TTreeNode* b) {
        QTreeWidgetItem* ia = Item(a);
        QTreeWidgetItem* ib = Item(b);
        return ia->parent()->indexOfChild(ia) < ib->parent()->indexOfChild(ib);
    });
    tvOpen_->viewport()->update();
    bool mergeComments = false;
    {
        // The inner block destroys the dialog before the merge starts; the one answer needed later
        // is carried out in mergeComments. Cancelling leaves the tree as it was.
        TFormSortCombine dialog(this, nodes, language_);
        if (dialog.exec() != QDialog::Accepted)
            return;
        mergeComments = dialog.MergeComments();
    }
    std::vector<const TData*> units;
    for (TTreeNode* n : nodes)
        if (const TData* u = NodeData(n))
            units.push_back(u);
    const auto failed = [this] {
        ConfirmOK(this,
                  language_ == LangIndexEnglish ? QStringLiteral("Merging data was not successful.")
                                                : QStringLiteral("Połączenie danych nie powiodło się."),
                  Caption(), MB_ICONEXCLAMATION);
    };
    TMergedHistory merged;
    // The first node decides the object, category and group that will receive the merged unit.
    TTreeNode* first = nodes.empty() ? nullptr : nodes.front();
    TTreeNode* root = GetRootNode(first);
    TTreeNode* group = ChildNode(ChildNode(root, GetCategoryIndex(first)), GetGroupIndex(first));
    // Everything that can fail is tested before the tree is touched: at least two units, a group
    // to insert into, and a merge that succeeded. A failure here leaves the sources as they were.
    if (units.size() < 2 || !group || !MergeHistories(units, mergeComments, language_, merged)) {
        failed();
        return;
    }
    // The merged unit goes in as a new one beside its sources. None of the sources is removed by
    // this command.
    TInsertDataArgs args;
    args.Mode = 4;
    args.Group = group;
    args.Kind = 1;
    args.Block = merged.Block;
    args.Description = merged.Description;
    args.MeterText = merged.MeterText;
    args.RangeLow = merged.RangeLow;
    args.RangeHigh = merged.RangeHigh;
    args.Merged = true;
    args.DeviceCode = merged.MeterTypeCode;
    bool noticeOff = false;
    TInsertDataResult inserted;
    // An insertion that isn't carried out ends the command here, without the failure message
    // above.
    if (!InsertDataUnit(args, &noticeOff, &inserted) || !inserted.Unit)
        return;
    TData& unit = *inserted.Unit;
    // The insertion arguments carry the block, texts and range; these attributes have no place
    // among the arguments used here and are set on the new unit directly.
    unit.SetDataComment(merged.DataComment);
    unit.SetSourceFiles(merged.SourceFiles);
    unit.SetNote(merged.Note);
    unit.SetMeterTypeText(merged.MeterTypeText);
    unit.SetCreatedManually(merged.CreatedManually);
    unit.SetImported(merged.Imported);
    unit.SetDosemeterMode(merged.DosemeterMode);
    unit.SetEditedByUser(merged.EditedByUser);
    unit.SetFormatVersion(merged.FormatVersion);
    unit.SetPictureIndexes(merged.Pictures);
    unit.SetLevelLimits(merged.Limits);
    // Memory cells and sounds come from every source in turn. The merge gives one offset per
    // source in milliseconds, passed on so that the sounds of a later source can be placed at
    // their time in the joined history.
    for (size_t i = 0; i < units.size(); ++i) {
        const TData& source = *units[i];
        unit.AddMemoryCells(source.MemoryCells());
        if (source.HasSoundEvents()) {
            const QString folder = FolderOfObject(*this, nodes[i]);
            if (unit.AppendSoundEvents(source, folder, merged.OffsetsMs[i]))
                AddSoundRefsOpen(folder, unit);
        }
    }
    ArmNewDataBlink(nullptr);
    UpdateCommands();
}

// ---- Copies in PROCESSED DATA ----------------------------------------------------------------

void TMainZiruvav::BtnAddItemClick()
{
    // The level of the node in focus decides how much is copied: a category stands for all input
    // units of the object, a group for its own units, a unit for the selection. An object itself
    // does nothing.
    TTreeNode* node = SelectedNode();
    switch (GetNodeLevel(node)) {
    case 1:
        AddToProcessedData(true);
        break;
    case 2: {
        // Every unit of the folder becomes the selection first.
        const std::vector<TTreeNode*> units = Children(*this, node);
        if (units.empty())
            return;
        {
            // Selecting the units one by one would otherwise send a signal for each.
            // AddToProcessedData() refreshes the commands once at the end.
            const QSignalBlocker quiet(tvOpen_);
            // Has to come first: in a single-selection mode each setSelected() would replace the
            // one before, and just the last unit would be copied.
            tvOpen_->setSelectionMode(QAbstractItemView::ExtendedSelection);
            tvOpen_->setCurrentItem(Item(units.front()), 0, QItemSelectionModel::ClearAndSelect);
            for (TTreeNode* u : units)
                Item(u)->setSelected(true);
        }
        AddToProcessedData(false);
        break;
    }
    case 3:
        AddToProcessedData(false);
        break;
    default:
        break;
    }
}

void TMainZiruvav::MenuAddItemAllClick() { AddToProcessedData(true); }

// Copies input units into PROCESSED DATA of the same object. With `all` it makes two passes,
// measures then histories; otherwise one pass over the selection or the unit in focus.
void TMainZiruvav::AddToProcessedData(bool all)
{
    // One run object serves both passes, so an answer "to all" given for a measure also holds for
    // the histories, and a cancel stops the second pass too.
    TUnitRun run;
    TTreeNode* focused = SelectedNode();
    const QList<QTreeWidgetItem*> selection = SelectedItems();
    if (!all) {
        // The first selected unit stands for the whole selection in this early test.
        // AddProcessedCopy() repeats the test for each unit.
        TTreeNode* unit = selection.size() > 1 ? Handle(selection.first()) : focused;
        if (!NodeData(unit) || GetCategoryIndex(unit) != 0)
            return;
    }
    TTreeNode* root = GetRootNode(focused);
    const int passes = all ? 2 : 1;
    for (int pass = 0; pass < passes && run.Answer != crCancel; ++pass) {
        const std::vector<TTreeNode*> nodes = UnitsOfPass(*this, all, root, 0, pass, selection, focused);
        run.Several = all || selection.size() > 1;
        for (TTreeNode* n : nodes) {
            if (run.Answer == crCancel)
                break;
            AddProcessedCopy(n, run);
        }
    }
    UpdateCommands();
    RefreshHeaderView();
}

// Position of a processed copy's source among the input units of the same group, found by the data
// key and not by the name, since a copy may be renamed. Gives -1 for a node outside PROCESSED DATA
// and for a copy whose source is gone.
int TMainZiruvav::FindSourceIndex(TTreeNode* node)
{
    const TData* unit = NodeData(node);
    if (!unit || GetCategoryIndex(node) != 1)
        return -1;
    TTreeNode* input = ChildNode(ChildNode(GetRootNode(node), 0), GetGroupIndex(node));
    const std::vector<TTreeNode*> units = Children(*this, input);
    for (size_t i = 0; i < units.size(); ++i)
        if (const TData* u = NodeData(units[i]); u && SameDataKey(u->UnitKey(), unit->UnitKey()))
            return int(i);
    return -1;
}

// Makes one copy, asks when the same data has been copied before, finds its place and inserts it.
// False means nothing was added; a cancel reaches the caller through run.Answer.
bool TMainZiruvav::AddProcessedCopy(TTreeNode* node, TUnitRun& run)
{
    const TData* source = NodeData(node);
    if (!source || GetCategoryIndex(node) != 0)
        return false;
    const bool pl = language_ != LangIndexEnglish;
    TTreeNode* root = GetRootNode(node);
    const QString folder = FolderOfObject(*this, node);

    // 1. The copy.
    std::unique_ptr<TData> copy;
    // A block that can't be turned into a unit ends as a null copy, and a run over several units
    // goes on with the next one.
    try {
        copy = TData::CreateProcessed(source->UnitKey(), source->BlockKind(), source->Block());
    } catch (...) {
        copy.reset();
    }
    if (!copy)
        return false;
    copy->SetUserName(source->UserName());
    copy->SetPreviousUserName(source->PreviousUserName());
    copy->SetDataComment(source->DataComment());
    copy->SetNote(source->Note());
    copy->SetSourceFiles(source->SourceFiles());
    copy->SetMeterTypeCode(source->MeterTypeCode());
    copy->SetMeterTypeText(source->MeterTypeText());
    copy->SetCreatedManually(source->CreatedManually());
    copy->SetImported(source->Imported());
    copy->SetDosemeterMode(source->DosemeterMode());
    copy->SetEditedByUser(source->EditedByUser());
    copy->SetMerged(source->Merged());
    copy->SetRange(source->StoredRangeLow(), source->StoredRangeHigh());
    copy->SetLevelLimits(source->LevelLimits());
    copy->AddPictureIndexes(source->PictureIndexes());
    copy->SetFormatVersion(source->FormatVersion());
    CopyBandsSoundCells(*copy, *source, folder);
    copy->SetNewMark(255);
    // Later changes of the copy are reported to the main window. The setters above run before
    // this, so filling in the copy sends no such reports.
    copy->SetOnChange([this](TData* sender) { DataUnitChanged(sender); });

    // 2-3. The destination and the copies it holds already.
    TTreeNode* dest = ChildNode(ChildNode(root, 1), source->IsHistory() ? 1 : 0);
    // Every exit without an insertion has to come through here: the copy's sound references are
    // already registered, and destroying the copy isn't relied on to remove them.
    const auto discard = [&] { RemoveSoundRefsOpen(folder, *copy); };
    if (!dest) {
        discard();
        return false;
    }
    const std::vector<TTreeNode*> present = Children(*this, dest);
    // Copies are recognised by the data key. existingName ends up as the name of the last one
    // found, and is shown when there is exactly one.
    int existing = 0;
    QString existingName;
    for (TTreeNode* n : present)
        if (const TData* u = NodeData(n); u && SameDataKey(u->UnitKey(), copy->UnitKey())) {
            ++existing;
            existingName = u->DisplayName();
        }

    // 4-5. The question about existing copies.
    if (existing > 0) {
        const QString name = copy->DisplayName();
        const QString noun = GetMeasureNoun(copy->IsHistory(), QLatin1Char('D'), 1, language_);
        // The other name is mentioned when a single copy exists and its name differs by more than
        // case; with several copies there is no one name to give.
        const bool named = existing == 1 && !SameText(existingName, name);
        const QString object = GetNodeCaption(root);
        const QString text =
            pl ? QStringLiteral("ZESTAWIENIE obiektu '") + object + QLatin1Char('\'') + kCrLf + QStringLiteral("zawiera już ")
                     + (existing == 1 ? QStringLiteral("kopię") : QStringLiteral("kopie")) + QLatin1Char(' ') + noun
                     + QStringLiteral(" '") + name + QLatin1Char('\'')
                     + (named ? kCrLf + QStringLiteral("pod nazwą: ") + existingName : QString()) + QLatin1Char('.') + kCrLf
                     + kCrLf + QStringLiteral("Czy dopisać dane jako NOWE?")
               : QStringLiteral("PROCESSED DATA of object '") + object + QLatin1Char('\'') + kCrLf
                     + QStringLiteral("already contains ")
                     + (existing == 1 ? QStringLiteral("a copy of") : QStringLiteral("copies of")) + QLatin1Char(' ')
                     + noun + QStringLiteral(" '") + name + QLatin1Char('\'')
                     + (named ? kCrLf + QStringLiteral("named: ") + existingName : QString()) + QLatin1Char('.') + kCrLf
                     + kCrLf + QStringLiteral("Add new copy?");
        bool add;
        if (run.Several) {
            // An answer "to all" or a cancel is kept and not asked again, while a plain yes or no
            // holds for one unit. No to all skips the units that already have copies; those
            // without a copy don't reach this question and are still added.
            if (run.Answer != crYesToAll && run.Answer != crNoToAll && run.Answer != crCancel)
                run.Answer = ConfirmDlg(this, text, Caption(), false, true, MB_ICONQUESTION);
            add = run.Answer == crYes || run.Answer == crYesToAll;
        } else {
            add = ConfirmYesNo(this, text, Caption(), MB_ICONQUESTION);
        }
        if (!add) {
            discard();
            return false;
        }
    }

    // 6. The copy's place: by the default names read as dates, after other copies of the
    // same data, and in the order of the input units.
    const auto sortable = [](const TData* u) { return DateTextToSortable(u->InternalName()); };
    // Names are compared in their sortable form, so that dates fall in time order and not in the
    // order of their written form.
    const QString own = sortable(copy.get());
    const auto nameAt = [&](int i) {
        const TData* u = NodeData(present[size_t(i)]);
        return u ? sortable(u) : DateTextToSortable(GetNodeCaption(present[size_t(i)]));
    };
    // Starts at the end and walks up the whole list, so p becomes the first position whose name is
    // greater than own with "++" added. With names A, C, D and own B it goes 3, 2, 1 and stays at
    // 1, between A and C. The added "++" keeps names that are equal to own, or own followed by
    // "++", above the new copy.
    int p = int(present.size());
    for (int i = p - 1; i >= 0; --i)
        if (nameAt(i).compare(own + QStringLiteral("++"), Qt::CaseInsensitive) > 0)
            p = i;
    // A merged unit's internal name is compared without its last two characters. For each unmerged
    // copy above that has exactly this name the place moves up by one.
    if (copy->Merged()) {
        const QString plain = copy->InternalName().left(copy->InternalName().size() - 2);
        for (int i = p - 1; i >= 0; --i)
            if (const TData* u = NodeData(present[size_t(i)]); u && !u->Merged() && SameText(u->InternalName(), plain))
                --p;
    }
    // Among neighbours of the same name, the lowest copy of the same data is looked for, and the
    // new one goes right below it. Without such a copy p stays.
    for (int i = p - 1; i >= 0 && SameText(nameAt(i), own); --i)
        if (const TData* u = NodeData(present[size_t(i)]); u && SameDataKey(u->UnitKey(), copy->UnitKey())) {
            p = i + 1;
            break;
        }
    // Orders copies of the same name like their sources. If inputs 0, 1 and 2 share a name and
    // copies of 0 and 2 exist, adding 1 starts at p = 2; the copy of 2 has the higher index, so p
    // becomes 1, and the copy of 0 leaves it there. A copy without a source gives -1 and stays
    // above.
    const int sourceIndex = Item(node)->parent()->indexOfChild(Item(node));
    for (int i = p - 1; i >= 0 && SameText(nameAt(i), own); --i)
        if (FindSourceIndex(present[size_t(i)]) > sourceIndex)
            --p;

    // The node gets the plain pointer while `copy` still owns the unit, so a failed or throwing
    // insertion frees it on return.
    TData* raw = copy.get();
    TTreeNode* added = nullptr;
    try {
        added = InsertDataNode(dest, p, raw->DisplayName(), raw);
    } catch (...) {
        added = nullptr;
    }
    if (!added) {
        discard();
        return false;
    }
    // From here the tree holds the unit. Releasing before the insertion had succeeded would leak
    // it on failure.
    copy.release();
    SetObjectModified(root, true);
    // Object, category and group are all opened, since a closed one would keep the new copy out of
    // sight.
    Item(root)->setExpanded(true);
    Item(ChildNode(root, 1))->setExpanded(true);
    Item(dest)->setExpanded(true);
    return true;
}

// ---- Deleting units --------------------------------------------------------------------------

void TMainZiruvav::BtnDeleteItemClick() { DeleteDataUnits(false); }

// Empties PROCESSED DATA of the object in focus, apart from locked units, which DeleteDataUnit()
// leaves in place.
void TMainZiruvav::MenuDeleteAllOutClick()
{
    DeleteDataUnits(true);
    RefreshHeaderView();
}

// Asks once for the whole command if the settings say so, then deletes unit by unit.
// DeleteDataUnit() may ask again about copies or report a lock, and a cancel there ends the run;
// units deleted before it stay deleted.
void TMainZiruvav::DeleteDataUnits(bool all)
{
    const bool pl = language_ != LangIndexEnglish;
    TUnitRun run;
    TTreeNode* focused = SelectedNode();
    const QList<QTreeWidgetItem*> selection = SelectedItems();
    // With several units selected the first one stands for all of them when the category and the
    // kind of data are worked out for the question.
    TTreeNode* node = selection.size() > 1 ? Handle(selection.first()) : focused;
    if (!all && !NodeData(node))
        return;
    TTreeNode* root = GetRootNode(focused);
    if (!root)
        return;

    // The question before the first pass.
    if (settings_.AskBeforePasteDelete) {
        const bool processed = all || GetCategoryIndex(node) == 1;
        const QString verb = pl ? QStringLiteral("Usuąć") : processed ? QStringLiteral("Remove") : QStringLiteral("Delete");
        QString what;
        if (all) {
            what = pl ? QStringLiteral("wszystkie dane z ZESTAWIENIA") : QStringLiteral("all data from PROCESSED DATA");
        } else {
            // The noun in the question follows this unit's kind, and with a selection also the
            // number of units.
            const bool history = NodeData(node)->IsHistory();
            if (selection.size() > 1)
                what = (pl ? QStringLiteral("zaznaczone ") : QStringLiteral("selected "))
                       + GetMeasureNoun(history, QLatin1Char('B'), int(selection.size()), language_);
            else
                what = GetMeasureNoun(history, QLatin1Char('B'), 1, language_) + QStringLiteral(" '")
                       + GetNodeCaption(node) + QLatin1Char('\'');
        }
        if (!ConfirmYesNo(this, verb + QLatin1Char(' ') + what + QLatin1Char('?'), Caption(), MB_ICONQUESTION))
            return;
    }

    const int passes = all ? 2 : 1;
    for (int pass = 0; pass < passes && run.Answer != crCancel; ++pass) {
        // Category 1 matters when `all` is set: that form of the command empties PROCESSED DATA
        // and leaves the input units alone. A selection is taken from wherever it stands.
        const std::vector<TTreeNode*> nodes = UnitsOfPass(*this, all, root, 1, pass, selection, node);
        run.Several = all || selection.size() > 1;
        // The count picks the form of the noun in the caption of DeleteDataUnit's question; with
        // `all`, 2 is passed whatever the real number.
        run.Count = all ? 2 : std::max<int>(1, int(selection.size()));
        for (size_t i = 0; i < nodes.size() && run.Answer != crCancel; ++i) {
            // Marks the end of the last pass. With three units in a single pass it is true for i =
            // 2. A locked unit there gets the plain notice, since no later unit could use an
            // option to silence it.
            run.Last = i + 1 == nodes.size() && (pass + 1 == passes);
            DeleteDataUnit(nodes[i], run);
        }
    }
    UpdateCommands();
}

// Deletes one unit, and for an input unit its copies in PROCESSED DATA too. All refusals come
// before the first deletion, so a unit and its copies go together or stay together.
bool TMainZiruvav::DeleteDataUnit(TTreeNode* node, TUnitRun& run)
{
    TData* unit = NodeData(node);
    if (!unit)
        return false;
    const bool pl = language_ != LangIndexEnglish;
    if (unit->Locked()) {
        // Once the user has silenced the warning, further locked units of the run are skipped
        // without a message.
        if (!run.LockSilenced) {
            if (run.Several && !run.Last)
                WarnDataLocked(unit, &run.LockSilenced);
            else
                ShowDataLockedNotice(unit);
        }
        return false;
    }
    TTreeNode* root = GetRootNode(node);
    const QString folder = FolderOfObject(*this, node);
    std::vector<TTreeNode*> copies;
    // Input units are the ones with dependants. Copies are looked up by data key in the same group
    // of the other category, so renamed ones are found as well.
    if (GetCategoryIndex(node) == 0) {
        for (TTreeNode* c : Children(*this, ChildNode(ChildNode(root, 1), GetGroupIndex(node))))
            if (const TData* u = NodeData(c); u && SameDataKey(u->UnitKey(), unit->UnitKey()))
                copies.push_back(c);
        if (!copies.empty()) {
            // `one` chooses between singular and plural endings, which the Polish text needs in
            // several words of the sentence.
            const bool one = copies.size() == 1;
            const bool history = unit->IsHistory();
            const QString name = unit->DisplayName();
            const QString copyName = NodeData(copies.front())->DisplayName();
            const bool named = one && !SameText(copyName, name);
            const QString noun = GetMeasureNoun(history, QLatin1Char('D'), 1, language_);
            const QString object = GetNodeCaption(root);
            const QString text =
                pl ? QStringLiteral("UWAGA!") + kCrLf + kCrLf + QStringLiteral("W ZESTAWIENIU obiektu '") + object
                         + QLatin1Char('\'') + kCrLf + QStringLiteral("znajduj") + (one ? QStringLiteral("e") : QStringLiteral("ą"))
                         + QStringLiteral(" się kopi") + (one ? QStringLiteral("a") : QStringLiteral("e")) + QLatin1Char(' ')
                         + (history ? QStringLiteral("usuwanej ") : QStringLiteral("usuwanego ")) + noun + QStringLiteral(" '")
                         + name + QLatin1Char('\'') + (named ? kCrLf + QStringLiteral("pod nazwą: ") + copyName : QString())
                         + QLatin1Char(',') + kCrLf + QStringLiteral("któr") + (one ? QStringLiteral("a") : QStringLiteral("e"))
                         + QStringLiteral(" również zostan") + (one ? QStringLiteral("ie ") : QStringLiteral("ą "))
                         + QStringLiteral("usunięt") + (one ? QStringLiteral("a") : QStringLiteral("e")) + QLatin1Char('.')
                         + kCrLf + kCrLf + QStringLiteral("Czy na pewno kontynuować?")
                   : QStringLiteral("WARNING!") + kCrLf + kCrLf + QStringLiteral("PROCESSED DATA of object '") + object
                         + QLatin1Char('\'') + kCrLf + QStringLiteral("contains ")
                         + (one ? QStringLiteral("a copy of") : QStringLiteral("copies of")) + QLatin1Char(' ') + noun
                         + QStringLiteral(" '") + name + QLatin1Char('\'')
                         + (named ? kCrLf + QStringLiteral("named: ") + copyName : QString()) + QLatin1Char(',') + kCrLf
                         + QStringLiteral("which will be removed.") + kCrLf + kCrLf + QStringLiteral("Continue?");
            const QString caption = Caption() + (pl ? QStringLiteral(" - Usuń ") : QStringLiteral(" - Delete "))
                                    + GetMeasureNoun(history, QLatin1Char('B'), run.Count, language_);
            bool goOn;
            if (run.Several) {
                // The answer is kept as in AddProcessedCopy(). After No to all, input units with
                // copies are kept, while those without copies never come to this question and are
                // still deleted.
                if (run.Answer != crYesToAll && run.Answer != crNoToAll && run.Answer != crCancel)
                    run.Answer = ConfirmDlg(this, text, caption, false, true, MB_ICONEXCLAMATION);
                goOn = run.Answer == crYes || run.Answer == crYesToAll;
            } else {
                // A single unit asks with plain yes and no, unless the run already carries Yes to
                // all.
                goOn = run.Answer == crYesToAll || ConfirmYesNo(this, text, caption, MB_ICONEXCLAMATION);
            }
            if (!goOn)
                return false;
            // One locked copy keeps the input unit and all its copies. The loop looks through
            // every copy before anything is deleted, so no copy is lost when a later one turns out
            // to be locked.
            for (TTreeNode* c : copies)
                if (const TData* u = NodeData(c); u->Locked()) {
                    if (!run.CopyLockSilenced)
                        WarnDataLocked(u, &run.CopyLockSilenced);
                    return false;
                }
        }
    }
    // Copies first, then the unit; their sound users go to the pending list.
    copies.push_back(node);
    for (TTreeNode* n : copies) {
        // Has to run before DeleteDataNode(), because the sound users are read from the unit's
        // data, which goes with the node.
        NodeData(n)->CollectSoundUsers(folder, root, pendingSounds_);
        if (n == node)
            SetObjectModified(root, true);
        DeleteDataNode(n);
    }
    // The views let go of the units at once (a question of the next unit lets them paint).
    UpdateCommands();
    return true;
}

// ---- Lock -------------------------------------------------------------------------------------

void TMainZiruvav::MenuLockClick(bool lock)
{
    // Locks or unlocks units of PROCESSED DATA; input units have no lock command. A category
    // stands for both its groups, a group for its units, a unit for the selection.
    TTreeNode* node = SelectedNode();
    if (GetCategoryIndex(node) != 1)
        return;
    std::vector<TTreeNode*> units;
    switch (GetNodeLevel(node)) {
    case 1:
        for (int g = 0; g < 2; ++g)
            for (TTreeNode* u : Children(*this, ChildNode(node, g)))
                units.push_back(u);
        break;
    case 2:
        units = Children(*this, node);
        break;
    case 3:
        for (QTreeWidgetItem* i : SelectedItems())
            units.push_back(Handle(i));
        break;
    default:
        return;
    }
    bool changed = false;
    // The lock is stored as a byte. The test below compares it as a yes or no, so a nonzero value
    // other than 255 also counts as locked and isn't rewritten.
    const uint8_t value = lock ? 255 : 0;
    for (TTreeNode* n : units)
        if (TData* u = NodeData(n); u && (u->Locked() != 0) != lock) {
            u->SetLocked(value);
            changed = true;
            // The whole row: the padlock stands left of the item, before its name.
            const QRect item = tvOpen_->visualItemRect(Item(n));
            tvOpen_->viewport()->update(0, item.top(), tvOpen_->viewport()->width(), item.height());
        }
    // Units already in the wanted state are skipped, so locking what is locked doesn't mark the
    // object as modified.
    if (changed) {
        UpdateLockCommands();
        SetObjectModified(GetRootNode(node), true);
    }
}

// Selects, within one group of INPUT DATA, the units that have a copy in PROCESSED DATA, or with
// `copied` false those that have none. It works from the group node or from one of its units.
void TMainZiruvav::SelectInputByCopies(bool copied)
{
    TTreeNode* node = SelectedNode();
    const int level = GetNodeLevel(node);
    if (GetCategoryIndex(node) != 0 || (level != 2 && level != 3))
        return;
    // From a unit, go up to its group, so that all siblings are examined whichever one was in
    // focus.
    TTreeNode* folder = level == 3 ? Handle(Item(node)->parent()) : node;
    const std::vector<TTreeNode*> units = Children(*this, folder);
    if (units.empty())
        return;
    const std::vector<TTreeNode*> processed =
        Children(*this, ChildNode(ChildNode(GetRootNode(folder), 1), GetGroupIndex(folder)));
    std::vector<TTreeNode*> chosen;
    for (TTreeNode* n : units) {
        const TData* u = NodeData(n);
        if (!u)
            continue;
        // The data key decides, so a renamed copy still counts. For every input unit the processed
        // units of the group are searched anew.
        const bool has = std::any_of(processed.begin(), processed.end(), [&](TTreeNode* p) {
            const TData* c = NodeData(p);
            return c && SameDataKey(c->UnitKey(), u->UnitKey());
        });
        if (has == copied)
            chosen.push_back(n);
    }
    {
        // The tree selects sibling units together: the chosen units when there are any,
        // else the folder alone.
        const QSignalBlocker quiet(tvOpen_);
        if (chosen.empty()) {
            tvOpen_->setCurrentItem(Item(folder), 0, QItemSelectionModel::ClearAndSelect);
        } else {
            // Multiple selection has to be switched on before the units are selected. The group is
            // opened so that the selection can be seen.
            tvOpen_->setSelectionMode(QAbstractItemView::ExtendedSelection);
            Item(folder)->setExpanded(true);
            tvOpen_->setCurrentItem(Item(chosen.front()), 0, QItemSelectionModel::ClearAndSelect);
            for (TTreeNode* n : chosen)
                Item(n)->setSelected(true);
        }
    }
    // The tree's signals were blocked during the selection, so the commands are brought up to date
    // here, once.
    UpdateCommands();
}

// Makes a free-standing copy for the clipboard. Null means there was no data or it couldn't be
// created. The caller owns the result, which has no change handler and belongs to no node.
std::unique_ptr<TData> TMainZiruvav::CopyDataUnit(TTreeNode* node)
{
    const TData* unit = NodeData(node);
    if (!unit)
        return nullptr;
    std::unique_ptr<TData> copy;
    try {
        // The two kinds are created from different things: a processed unit from its key, an input
        // unit from its meter text and description.
        copy = unit->IsProcessed()
                   ? TData::CreateProcessed(unit->UnitKey(), unit->BlockKind(), unit->Block())
                   : TData::CreateInput(unit->InputMeterText(), unit->BlockKind(), unit->Block(), unit->InputDescription());
    } catch (...) {
        return nullptr;
    }
    if (!copy)
        return nullptr;
    copy->SetMeterTypeCode(unit->MeterTypeCode());
    copy->SetMeterTypeText(unit->MeterTypeText());
    copy->SetCreatedManually(unit->CreatedManually());
    copy->SetImported(unit->Imported());
    copy->SetDosemeterMode(unit->DosemeterMode());
    copy->SetEditedByUser(unit->EditedByUser());
    copy->SetMerged(unit->Merged());
    copy->SetRange(unit->StoredRangeLow(), unit->StoredRangeHigh());
    // The stored ranges are copied as they are, both the range itself and the one shown.
    copy->SetShowRange(unit->StoredShowRangeLow(), unit->StoredShowRangeHigh());
    copy->SetLevelLimits(unit->LevelLimits());
    copy->SetFormatVersion(unit->FormatVersion());
    copy->SetUserName(unit->UserName());
    copy->SetSourceFiles(unit->SourceFiles());
    copy->SetPreviousUserName(unit->PreviousUserName());
    copy->SetDataComment(unit->DataComment());
    copy->SetNote(unit->Note());
    // Registers sound references for the copy under the object's folder. ClearDataClipboard()
    // removes the clipboard's references, so the lists shouldn't be emptied in another way.
    CopyBandsSoundCells(*copy, *unit, FolderOfObject(*this, node));
    copy->SetNewMark(255);
    return copy;
}

// ---- The data clipboard --------------------------------------------------------------------

QString TMainZiruvav::ClipboardStatusText()
{
    const bool pl = language_ != LangIndexEnglish;
    // The flags, not the list sizes, say whether there is content: a group whose units all failed
    // to copy is shown with the number 0.
    if (!clipMeasuresExist_ && !clipHistoriesExist_)
        return pl ? QStringLiteral("Schowek nie zawiera danych pomiarowych.") : QStringLiteral("No data in clipboard.");
    // Both labels are measured in the window's font, which is meant to line up the numbers in the
    // two lines.
    const auto [first, second] = ClipboardLabels(language_, font());
    const QString bullet = QStringLiteral("\u2022 ");
    const QString lead = pl ? QStringLiteral("ilość ") : QString();
    const int measures = clipMeasuresExist_ ? int(clipMeasures_.size()) : 0;
    const int histories = clipHistoriesExist_ ? int(clipHistories_.size()) : 0;
    return (pl ? QStringLiteral("Zawartość schowka:") : QStringLiteral("Clipboard content:")) + kCrLf + bullet + lead + first
           + QString::number(measures) + kCrLf + bullet + lead + second + QString::number(histories);
}

void TMainZiruvav::MenuStatusClpClick() { ConfirmOK(this, ClipboardStatusText(), Caption(), MB_ICONINFORMATION); }

// Leaves the clipboard as if nothing had been copied: lists, flags, public counts and the folder.
// The commands aren't updated here, since the callers do that afterwards.
void TMainZiruvav::ClearDataClipboard()
{
    for (TDataArray* list : {&clipMeasures_, &clipHistories_})
        for (const auto& u : *list) {
            try {
                // Needs the units and clipFolder_, so it comes before both are cleared. An
                // exception for one unit is swallowed so that the others are still handled and the
                // lists still get emptied.
                RemoveSoundRefsAll(clipFolder_, *u);
            } catch (...) {
            }
        }
    clipMeasures_.clear();
    clipHistories_.clear();
    clipMeasuresExist_ = clipHistoriesExist_ = false;
    ClipboardMeasures = ClipboardHistories = 0;
    clipFolder_.clear();
}

void TMainZiruvav::MenuClrClpClick()
{
    ClearDataClipboard();
    UpdateCommands();
}

// Fills the clipboard from INPUT DATA. The old content goes first, so choosing a node that can't
// be copied leaves the clipboard empty.
void TMainZiruvav::MenuCopyDataClick()
{
    ClearDataClipboard();
    TTreeNode* node = SelectedNode();
    // Remembered with the data, because the sound files of the copies are found through this
    // folder when they are pasted or cleared.
    clipFolder_ = FolderOfObject(*this, node);
    // An object stands for its INPUT DATA. It is replaced by that category here, so the switch
    // below needs no case of its own for level 0.
    if (GetNodeLevel(node) == 0)
        node = ChildNode(node, 0);
    if (!node || GetCategoryIndex(node) != 0) {
        UpdateCommands();
        return;
    }
    std::vector<TTreeNode*> nodes;
    switch (GetNodeLevel(node)) {
    case 1:
        for (int g = 0; g < 2; ++g)
            for (TTreeNode* n : Children(*this, ChildNode(node, g)))
                nodes.push_back(n);
        break;
    case 2:
        nodes = Children(*this, node);
        break;
    case 3: {
        const QList<QTreeWidgetItem*> selection = SelectedItems();
        if (selection.size() > 1) {
            for (QTreeWidgetItem* i : selection)
                nodes.push_back(Handle(i));
            // A selection is put in the order of the internal names, falling back on the node's
            // caption where there is no data. Pasting goes through the lists in this order.
            const auto name = [this](TTreeNode* n) {
                const TData* u = NodeData(n);
                return u ? u->InternalName() : GetNodeCaption(n);
            };
            std::stable_sort(nodes.begin(), nodes.end(), [&](TTreeNode* a, TTreeNode* b) { return name(a) < name(b); });
        } else {
            nodes.push_back(node);
        }
        break;
    }
    default:
        break;
    }
    for (TTreeNode* n : nodes) {
        // The group of each unit chooses its list, flag and count, so one loop serves measures and
        // histories alike.
        const int group = GetGroupIndex(n);
        if (group != 0 && group != 1)
            continue;
        (group == 0 ? clipMeasuresExist_ : clipHistoriesExist_) = true;
        // A reference, so that the copies land in the clipboard's own list. A unit that can't be
        // copied is left out, and the count below follows the list's real size.
        TDataArray& list = group == 0 ? clipMeasures_ : clipHistories_;
        if (NodeData(n))
            if (auto copy = CopyDataUnit(n))
                list.push_back(std::move(copy));
        (group == 0 ? ClipboardMeasures : ClipboardHistories) = int(list.size());
    }
    UpdateCommands();
}

// Inserts the clipboard's units into the INPUT DATA of the object in focus. The clipboard keeps
// its own copies, so it can be pasted again unless `clear` empties it.
void TMainZiruvav::MenuPasteDataClick(bool clear)
{
    const bool pl = language_ != LangIndexEnglish;
    TTreeNode* node = SelectedNode();
    // An object node is accepted as it is; deeper nodes have to lie in INPUT DATA.
    const int level = GetNodeLevel(node);
    if (!node || (level != 0 && GetCategoryIndex(node) != 0))
        return;
    if (settings_.AskBeforePasteDelete
        && !ConfirmYesNo(this,
                         ClipboardStatusText() + kCrLf + kCrLf
                             + (pl ? QStringLiteral("Wkleić dane ze schowka?") : QStringLiteral("Paste clipboard data?")),
                         Caption(), MB_ICONQUESTION))
        return;
    int pasted[2] = {0, 0};
    // Taken before the loop, because ClearDataClipboard() sets both counts to zero and the report
    // at the end still has to show them.
    const int counted[2] = {ClipboardMeasures, ClipboardHistories};
    bool everything = true;
    // Shared by all insertions of this paste, so a notice switched off for one unit stays off for
    // the rest.
    bool noticeOff = false;
    const int group = GetGroupIndex(node);
    TTreeNode* root = GetRootNode(node);
    for (int g = 0; g < 2; ++g) {
        // With a group or a unit in focus just the matching kind is pasted. For two measures and
        // three histories with a history in focus, the report reads 0 of 2 and up to 3 of 3.
        if (level >= 2 && group != g)
            continue;
        TTreeNode* dest = ChildNode(ChildNode(root, 0), g);
        for (const auto& clip : g == 0 ? clipMeasures_ : clipHistories_) {
            if (!dest) {
                everything = false;
                continue;
            }
            TInsertDataArgs args;
            args.Mode = 1;
            args.Group = dest;
            args.Block = clip->Block();
            args.Kind = clip->BlockKind();
            args.MeterText = clip->MeterText();
            args.Description = clip->InputDescription();
            args.UserName = clip->UserName();
            args.SourceFile = clip->SourceFiles();
            args.DeviceCode = clip->MeterTypeCode();
            args.Merged = clip->Merged() != 0;
            args.RangeLow = clip->RangeLow();
            args.RangeHigh = clip->RangeHigh();
            args.BandLimitName = clip->BandLimitName();
            args.BandLimits = clip->BandLimits();
            // The band use is handed over as raw bytes. QByteArray copies them, so the arguments
            // don't depend on the clipboard unit's buffer.
            args.BandUse = QByteArray(reinterpret_cast<const char*>(clip->BandUse().data()), int(clip->BandUse().size()));
            TInsertDataResult r;
            // A unit that can't be inserted is passed over and the next one is tried, so one
            // failure doesn't end the paste.
            if (!InsertDataUnit(args, &noticeOff, &r) || !r.Unit) {
                everything = false;
                continue;
            }
            ++pasted[g];
            // The rest of the clipboard unit's attributes.
            TData& u = *r.Unit;
            u.SetDataComment(clip->DataComment());
            u.SetNote(clip->Note());
            u.SetMeterTypeText(clip->MeterTypeText());
            // The previous name belongs to the current one. If the inserted unit ended up with a
            // different user name, the clipboard's previous name would not match it and is left
            // out.
            if (u.UserName() == clip->UserName())
                u.SetPreviousUserName(clip->PreviousUserName());
            u.SetCreatedManually(clip->CreatedManually());
            u.SetImported(clip->Imported());
            u.SetDosemeterMode(clip->DosemeterMode());
            u.SetEditedByUser(clip->EditedByUser());
            u.SetFormatVersion(clip->FormatVersion());
            u.SetShowRange(clip->StoredShowRangeLow(), clip->StoredShowRangeHigh());
            u.SetLevelLimits(clip->LevelLimits());
            // The folder is that of the object the data was copied from, since the clipboard may
            // be pasted into another object.
            if (clip->HasSoundEvents() && u.CopySoundEvents(*clip, clipFolder_))
                AddSoundRefsOpen(clipFolder_, u);
            u.AddMemoryCells(clip->MemoryCells());
        }
    }
    QString suffix;
    if (clear) {
        if (everything)
            ClearDataClipboard();
        else
            suffix = pl ? kCrLf + kCrLf + QStringLiteral("Schowek nie został wyczyszczony, ponieważ") + kCrLf
                              + QStringLiteral("nie wklejono wszystkich danych pomiarowych.")
                        : kCrLf + kCrLf + QStringLiteral("Not all data was pasted.") + kCrLf
                              + QStringLiteral("Clipboard was not cleared.");
    }
    const auto [first, second] = ClipboardLabels(language_, font());
    const QString bullet = QStringLiteral("\u2022");
    const QString of = pl ? QStringLiteral(" z ") : QStringLiteral(" of ");
    // Per kind, the number inserted is set against the number the clipboard held, for example "2
    // of 3", followed by the note about a clipboard that wasn't cleared.
    const QString report = (pl ? QStringLiteral("Pomyślnie wklejono:") : QStringLiteral("Pasted:")) + kCrLf + bullet
                           + QLatin1Char(' ') + first + QString::number(pasted[0]) + of + QString::number(counted[0])
                           + kCrLf + bullet + QLatin1Char(' ') + second + QString::number(pasted[1]) + of
                           + QString::number(counted[1]) + suffix;
    ConfirmOK(this, report, Caption(), MB_ICONINFORMATION);
    ArmNewDataBlink(nullptr);
    UpdateCommands();
}

} // namespace ziruvav

namespace ziruvav {

// ---- Wiring ---------------------------------------------------------------------------------

void TMainZiruvav::Wire(const char* name, std::function<void()> handler)
{
    // The lambda owns the handler by move and drops the signal's checked flag, which the handlers
    // don't take. With `this` as context the connection ends when the window is destroyed.
    connect(Command(QLatin1String(name)), &QAction::triggered, this, [h = std::move(handler)] { h(); });
    // Keeps a record of the names that have a handler.
    wired_ << QLatin1String(name);
}

// Ties command names to their methods. Toolbar, menu and popup variants of a command share one
// handler. It should run once per window: a second call would connect the actions again, and every
// click would then run its handler twice.
void TMainZiruvav::ConnectDataCommands()
{
    for (const char* n : {"BtnCombine", "MenuCombine", "PMenuCombine"})
        Wire(n, [this] { MenuCombineClick(); });
    for (const char* n : {"BtnAddItem", "MenuAddItem", "PMenuAdd"})
        Wire(n, [this] { BtnAddItemClick(); });
    Wire("MenuAddItemAll", [this] { MenuAddItemAllClick(); });
    for (const char* n : {"BtnDeleteItem", "MenuDeleteItem", "PMenuDeleteItem"})
        Wire(n, [this] { BtnDeleteItemClick(); });
    Wire("MenuDeleteAllOut", [this] { MenuDeleteAllOutClick(); });
    for (const char* n : {"MenuLock", "PMenuLock"})
        Wire(n, [this] { MenuLockClick(true); });
    // Locking and unlocking are one method with a flag, as are selecting the used and the unused
    // units and pasting with and without clearing.
    for (const char* n : {"MenuUnlock", "PMenuUnlock"})
        Wire(n, [this] { MenuLockClick(false); });
    Wire("MenuSelectUsed", [this] { SelectInputByCopies(true); });
    Wire("MenuSelectNonUsed", [this] { SelectInputByCopies(false); });
    for (const char* n : {"BtnCopyData", "MenuCopyData"})
        Wire(n, [this] { MenuCopyDataClick(); });
    for (const char* n : {"BtnPasteData", "MenuPasteData"})
        Wire(n, [this] { MenuPasteDataClick(false); });
    Wire("MenuPasteDataClr", [this] { MenuPasteDataClick(true); });
    Wire("MenuClrClp", [this] { MenuClrClpClick(); });
    Wire("MenuStatusClp", [this] { MenuStatusClpClick(); });

    Wire("MenuShowCut", [this] { MenuShowCutClick(); });
    for (const char* n : {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal", "MenuSampleCutOverVal", "MenuSampleCutMark", "MenuSampleCutOutMark",
                          "MenuSampleUseMark", "MenuSampleUseOutMark", "MenuSampleUseAll", "MenuUseAllBand"}) {
        // The name tells the shared handler which command was chosen. It is captured by value as a
        // QString, because the loop variable is gone by the time the action is triggered.
        const QString name = QLatin1String(n);
        Wire(n, [this, name] { MenuSampleCutShowClick(name); });
    }
    Wire("MenuInfoMark", [this] { MenuInfoMarkClick(); });
    for (const char* n : {"MenuTableGoToUnder", "MenuTableGoToOver", "MenuTableGoToUse", "MenuTableGoToCut"}) {
        const QString name = QLatin1String(n);
        Wire(n, [this, name] {
            // The keyboard is asked when the command runs, not when it is connected, so Shift
            // counts if it is held at the moment of the click.
            MenuHistGoToClick(name, QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        });
    }
    for (const char* n : {"MenuChart2D", "MenuChart3D", "MenuChartBand"}) {
        const QString name = QLatin1String(n);
        Wire(n, [this, name] { MenuChartTypeClick(name); });
    }
    Wire("MenuCopyView2", [this] { MenuCopyView2Click(); });

    Wire("MenuWavePlay", [this] { MenuWavePlayClick(); });
    for (const char* n : {"BtnDeleteWave", "MenuDeleteWave", "PMenuDeleteWave"})
        Wire(n, [this] { BtnDeleteWaveClick(); });

    Wire("MenuLimitBandCopy", [this] { MenuLimitBandCopyClick(); });
    Wire("MenuLimitBandPaste", [this] { MenuLimitBandPasteClick(); });
    for (const char* n : {"MenuLimitBandOpen", "MenuLimitBandSave", "MenuLimitBandEdit", "MenuLimitBandExport"}) {
        const QString name = QLatin1String(n);
        Wire(n, [this, name] { MenuLimitBandClick(name); });
    }
    Wire("MenuLimitBandImport", [this] { MenuLimitBandImportClick(); });

    for (const char* n : {"MenuImport", "BtnImport"})
        Wire(n, [this] { MenuImportClick(); });
    // Here the whole set of modifiers is handed on, again read at the moment of the click, and the
    // export handler decides what to do with them.
    for (const char* n : {"MenuExport", "BtnExport", "PMenuExport"})
        Wire(n, [this] { MenuExportClick(QGuiApplication::queryKeyboardModifiers()); });
}

} // namespace ziruvav
