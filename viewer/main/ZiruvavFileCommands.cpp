// TMainZiruvav: the commands that create, open, save, move, close and delete measurement
// objects, their questions, the renaming commands of data units, the destination of new
// data and the standard band limit.
#include "ZiruvavMain.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTreeWidget>

#include "ConfBox.h"
#include "QUBTabSet.h"
#include "ZiruvavAskDest.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavLimitFile.h"
#include "ZiruvavSaveDialog.h"
#include "ZiruvavSound.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// Polish text first, English second; Pick(language_) takes one of them and arg() then fills %1, so
// both texts of a pair must have the same markers.
const TextPair kAlreadyOpen = {
    "Plik\r\n%1\r\njest już otwarty.\r\nNie zaleca się wielokrotnego otwierania tego samego pliku.\r\n"
    "Czy mimo to otworzyć go jako NOWY?",
    "File\r\n%1\r\nis already open.\r\nMultiple opening of the same file is not recommended.\r\n"
    "Still want to open it as NEW?"};
const TextPair kNewObjectError = {"Wystąpił błąd podczas inicjalizacji nowego obiektu.",
                                  "Error during new object initialization."};
const TextPair kObjectChanged = {"Obiekt:\r\n%1\r\nuległ zmianie.\r\nCzy chcesz go zachować?",
                                 "Object:\r\n%1\r\nwas changed.\r\nSave?"};
const TextPair kSameNameOpen = {
    "Otwarte są co najmniej 2 pliki o tej samej nazwie:\r\n%1\r\nCzy mimo to zapisać plik?",
    "There are two or more opened files with the same name:\r\n%1\r\nContinue anyway?"};
const TextPair kSaveAsOpen = {
    "Plik\r\n%1\r\njest już otwarty.\r\nNie zaleca się nadawania takiej samej nazwy.\r\nCzy mimo to zapisać?",
    "File\r\n%1\r\nalready open.\r\nThe same name is not recommended.\r\nSave?"};
const TextPair kBusy = {"Trwa pobieranie danych do obiektu:\r\n'%1'\r\nZamknięcie nie jest możliwe.",
                        "Object:\r\n'%1'\r\nin use. Data collection in progress.\r\nClosing is impossible."};
const TextPair kCloseAll = {"Zamknąć wszystkie obiekty?", "Close all objects?"};
const TextPair kCloseOne = {"Zamknąć\r\n%1?", "Close\r\n%1?"};
const TextPair kCloseAllBox = {"Zamknij wszystkie", "Close all"};
const TextPair kDeleteFile = {"UWAGA\r\nPlik %1 \r\nzostanie usunięty z dysku!\r\nCzy na pewno kontynuować?",
                              "WARNING\r\nFile %1 \r\nwill be deleted from disk!\r\nContinue anyway?"};
const TextPair kDeleteFailed = {"Nie można usunąć pliku:\r\n%1", "Cannot delete file:\r\n%1"};
const TextPair kSaveAs = {"Zapisz jako", "Save as"};
const TextPair kRenameOne = {"Zmienić nazwę powiązanej jednostki danych pomiarowych ?",
                             "Change name of linked data unit ?"};
const TextPair kRenameMany = {"Zmienić nazwy wszystkich powiązanych jednostek danych pomiarowych?",
                              "Change name all of linked data unit ?"};
const TextPair kRenameLockedOne = {"Zmieniona będzie nazwa zablokowanej jednostki.", "Name of locked unit will be changed."};
const TextPair kRenameLockedMany = {"Zmienione będą nazwy zablokowanych jednostek.", "Names of locked units will be changed."};
const TextPair kContinue = {"\r\nKontynuować?", "\r\nContinue?"};

QString Caption() { return QString::fromUtf8(ProgramCaption); }
// For names shown in questions only. Comparisons and file calls take the full name, since the
// fitted text need not be a usable path.
QString Fit(const QString& name) { return FitPathText(name, nullptr, -2); }

// Both names are made absolute first, so a relative and a full name of one file match. Case is
// ignored: /d/Run.zel and /d/run.zel count as the same file.
bool SameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString TMainZiruvav::SaveDialogTitle() const { return kSaveAs.Pick(language_); }

// ---- Standard band limit and destination -------------------------------------------------

void TMainZiruvav::LoadStandardBandLimit()
{
    TNamedLimitList list;
    // Without a list the limit in force stays untouched, as SetLimitStandard is not reached.
    if (!LoadLimitList(list))
        return;
    SetLimitStandard(list);
}

// Returns the object that is to take new data, or null. Null alone does not tell a cancelled
// dialog from an object that could not be made; newObjectFailed, which may be null, is set to true
// only when NewObject returned nothing.
TTreeNode* TMainZiruvav::AskDestination(bool* newObjectFailed, int lang)
{
    if (newObjectFailed)
        *newObjectFailed = false;
    try {
        std::vector<TFormAskDest::TObjectItem> objects;
        TTreeNode* selectedRoot = GetRootNode(SelectedNode());
        // Stays -1 when no object is selected. Otherwise it is the position in objects, which
        // equals the object's index because the loop adds one item for each index.
        int selected = -1;
        for (int i = 0; i < ObjectCount(); ++i) {
            objects.push_back({GetNodeCaption(ObjectNode(i)), ObjectNode(i)});
            if (ObjectNode(i) == selectedRoot)
                selected = i;
        }
        TTreeNode* chosen = nullptr;
        // The two answers outlive the block below: they are copied out of the dialog before it is
        // destroyed, and the dialog is gone before NewObject runs.
        bool makeNew = false;
        {
            TFormAskDest dialog(this, lang, objects, selected);
            if (dialog.exec() != QDialog::Accepted)
                return nullptr;
            makeNew = dialog.NewObjectChosen();
            chosen = dialog.ChosenObject();
        }
        if (!makeNew)
            return chosen;
        TTreeNode* made = NewObject();
        if (!made && newObjectFailed)
            *newObjectFailed = true;
        return made;
    } catch (...) {
        return nullptr;
    }
}

// ---- New and open ---------------------------------------------------------------------------

void TMainZiruvav::BtnNewClick() { NewObject(); }

// Opens the files one by one, each in a new object that is filled by LoadObjectFile. The result is
// that of the last file that got as far as loading: with a good first file and an unreadable
// second one it is false, though the first stays open. Files passed over leave it as it was.
bool TMainZiruvav::OpenObjectFiles(const QStringList& files)
{
    if (files.isEmpty())
        return false;
    RefreshWindow();
    bool result = false;
    // Carries the answer from one already open file to the next, so that a "to all" answer or
    // Cancel is asked for only once.
    uint8_t stored = crYes;
    for (const QString& name : files) {
        if (name.isEmpty())
            continue;
        const QString file = QFileInfo(name).absoluteFilePath();
        if (IndexOfFile(file, nullptr) >= 0) {
            bool again;
            const QString text = kAlreadyOpen.Pick(language_).arg(Fit(file));
            if (files.size() == 1) {
                again = ConfirmYesNoDefault(this, text, CaptionWarning.Pick(language_), 1, MB_ICONQUESTION);
            } else {
                // Cancel here refuses just the files that are already open. With a and c open and
                // b not, Cancel at a skips a, still loads b, and skips c without another question.
                if (stored != crYesToAll && stored != crNoToAll && stored != crCancel)
                    stored = ConfirmDlg(this, text, CaptionWarning.Pick(language_), false, true, MB_ICONQUESTION);
                again = stored == crYes || stored == crYesToAll;
            }
            if (!again)
                continue;
        }
        TTreeNode* object = NewObject();
        if (!object) {
            ConfirmOK(this, kNewObjectError.Pick(language_), CaptionError.Pick(language_), MB_ICONEXCLAMATION);
            continue;
        }
        Item(object)->setText(0, NameWithoutExtension(file));
        FitObjectListToNode(Item(object));
        // Only the first three characters of the old entry value survive; file times and format
        // version are put behind them. This is done before the load, while the node is sure to
        // exist.
        SetObjectEntryValue(object, GetObjectEntryValue(object).left(3) + FileCreatedText(file)
                                        + FileModifiedText(file) + QString::fromLatin1(TData::CurrentFormatVersion));
        result = LoadObjectFile(file, object);
        if (result) {
            SortObjects();
            if (CurrentViewTab() == TabHeader)
                views_->RefreshHeader(SelectedNode(), NodeData(SelectedNode()));
            UpdateCommands();
        } else {
            // The reader removed the object unless the user asked to try again.
            for (int i = 0; i < ObjectCount(); ++i)
                if (ObjectNode(i) == object) {
                    DeleteObjectNode(object);
                    break;
                }
            // Adding and removing the object may have moved the selection, so it is read anew for
            // the refresh.
            TTreeNode* sel = SelectedNode();
            views_->RefreshTab(CurrentViewTab(), sel, NodeData(sel));
            UpdateCommands();
        }
    }
    return result;
}

// ---- Saving ---------------------------------------------------------------------------------

bool TMainZiruvav::SaveObjectChecked(const QString& fileName, TTreeNode* node, uint32_t options)
{
    TNodeItem* root = RootItem(node);
    std::vector<TTreeNode*> others;
    // entries_ runs parallel to the top level of the tree: entry i describes item i, and its part
    // before the first '|' is the file name. Whatever reorders one must reorder the other.
    for (int i = 0; i < entries_.size(); ++i)
        if (tvOpen_->topLevelItem(i) != root
            && entries_[i].section(QLatin1Char('|'), 0, 0).compare(fileName, Qt::CaseInsensitive) == 0)
            others.push_back(ObjectNode(i));
    if (!others.empty()) {
        if (!ConfirmYesNoDefault(this, kSameNameOpen.Pick(language_).arg(Fit(fileName)), SaveDialogTitle(), 1,
                                 MB_ICONQUESTION))
            return false;
        // The other objects no longer match what will be on disk under their name. The mark is
        // read again in CloseObjectNow, where it decides about their sound.
        for (TTreeNode* o : others)
            SetObjectFileOverwritten(o, true);
    }
    return SaveObjectFile(fileName, Handle(root), options);
}

// Saves in place when the object's file still exists, else goes through the Save as dialog. False
// therefore also covers a user who cancelled that dialog or refused a question; CloseObjects
// relies on this to ask again.
bool TMainZiruvav::SaveObject(TTreeNode* object)
{
    const QString file = GetObjectFileName(object);
    if (IsObjectOnDisk(object) && PathExists(file))
        return SaveObjectChecked(file, object, FileAskOverwrite);
    SelectNode(object);
    return SaveObjectAs(object);
}

// Releases the sound references of units read from a file that is replaced, moved or
// deleted; the units of keep (those written into its place) keep theirs.
void TMainZiruvav::ReleaseSoundRefs(const TDataArray& units, const QString& fileName, const std::vector<TData*>& keep)
{
    const QString folder = FolderOf(QFileInfo(fileName).absoluteFilePath());
    for (const auto& u : units) {
        // Units are matched by DataId, not by address, because those of the file and those of the
        // open object are separate instances. If the file held units A, B and C and keep has B,
        // only A and C lose their references.
        bool kept = false;
        for (const TData* k : keep)
            kept = kept || k->DataId() == u->DataId();
        if (!kept)
            RemoveSoundRefsAll(folder, *u);
    }
}

// Asks for a name and writes the object there; a null node means the selected one. False means no
// object, a cancelled dialog, a refused question or a failed write, and callers such as
// MenuMoveToClick must then leave the old file alone.
bool TMainZiruvav::SaveObjectAs(TTreeNode* node)
{
    TTreeNode* object = GetRootNode(node ? node : SelectedNode());
    if (!object)
        return false;
    const bool wasOnDisk = IsObjectOnDisk(object);
    QString dir = settings_.DirDataFiles;
    // The start folder is chosen in steps: the object's own folder if it is on disk and the folder
    // exists, else the one from the settings, else folders_.Doc when that is missing too.
    if (wasOnDisk && FolderExists(FolderOf(GetObjectFileName(object))))
        dir = FolderOf(GetObjectFileName(object));
    if (!FolderExists(dir))
        dir = folders_.Doc;

    const QString proposed = GetObjectShortFileName(object);
    // Everything from the last dot counts as the extension. "run.zel", "run." and "run" start with
    // the first filter, data files; "run.bak" gives ".bak" and starts with the second, all files,
    // so that the proposed name fits the filter shown.
    const int dot = proposed.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? proposed.mid(dot) : QString();
    const bool dataExt = ext.isEmpty() || ext == QLatin1String(".") || ext.compare(QLatin1String(".zel"), Qt::CaseInsensitive) == 0;
    TFileDialogState& state = SaveDialogState();
    QString file;
    {
        TSaveDialog dialog(this, SaveDialogTitle());
        dialog.setDirectory(dir);
        dialog.SetFilterText(FilterDataFiles.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_),
                             dataExt ? 1 : 2);
        dialog.setDefaultSuffix(QString());
        dialog.selectFile(proposed);
        TSaveDialogNotice notice;
        CheckSaveFileName(dialog, notice);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        file = dialog.ChosenFile();
        // Remembered only after the dialog was accepted; a cancelled one leaves the stored folder
        // as it was.
        state.InitialDir = dialog.directory().absolutePath();
    }
    if (file.isEmpty())
        return false;

    // Other open objects of that name: asked first, they become overwritten.
    std::vector<TTreeNode*> others;
    // The object itself is left out, so saving it again under its own name raises no question
    // here.
    for (int i = 0; i < ObjectCount(); ++i)
        if (ObjectNode(i) != object && SameFile(GetObjectFileName(ObjectNode(i)), file))
            others.push_back(ObjectNode(i));
    TDataArray replaced;
    bool releaseOld = false;
    if (!others.empty()) {
        if (!ConfirmYesNoDefault(this, kSaveAsOpen.Pick(language_).arg(Fit(file)), SaveDialogTitle(), 1,
                                 MB_ICONQUESTION))
            return false;
        for (TTreeNode* o : others)
            SetObjectFileOverwritten(o, true);
    } else {
        // Release is considered only if no other open object uses this file. Such an object still
        // needs its sound, so its references wait until it is closed.
        releaseOld = PathExists(file);
    }
    // The replaced file's units give up their sound only once the new file stands.
    const std::vector<TData*> mine = ObjectDataUnits(object);
    TDataArray oldUnits;
    // Must be read before WriteDataFile, which puts the new content in this place. When an object
    // is saved over its own file, units in both versions are protected by mine, and only units
    // that were taken out of the object since lose their sound.
    if (releaseOld)
        LoadDataFile(file, oldUnits);
    if (!WriteDataFile(file, object, 0, wasOnDisk))
        return false;
    if (releaseOld)
        ReleaseSoundRefs(oldUnits, file, mine);
    if (dataInfo_ && wasOnDisk)
        dataInfo_->ShowData(GetNodeLevel(SelectedNode()) == 3 ? NodeData(SelectedNode()) : nullptr);
    SortObjects();
    return true;
}

void TMainZiruvav::BtnSaveClick()
{
    TTreeNode* object = GetRootNode(SelectedNode());
    if (!object)
        return;
    const QString file = GetObjectFileName(object);
    if (IsObjectOnDisk(object) && PathExists(file)) {
        // Saving in place changes the modify date and nothing else the list could be sorted by, so
        // a new sort is needed only in that order. SaveObjectAs sorts by itself.
        if (SaveObjectChecked(file, object, FileAskOverwrite) && Command(QStringLiteral("MenuSortByModifyDate"))->isChecked())
            SortObjects();
    } else {
        SaveObjectAs(object);
    }
    if (CurrentViewTab() == TabHeader)
        views_->RefreshHeader(SelectedNode(), NodeData(SelectedNode()));
    UpdateCommands();
}

void TMainZiruvav::MenuSaveAsClick()
{
    SaveObjectAs(nullptr);
    UpdateCommands();
}

// A move is a Save as followed by deletion of the old file. The old file goes only after the new
// one was written, so a cancelled or failed save loses nothing. Busy objects and those not on disk
// are turned away first.
void TMainZiruvav::MenuMoveToClick()
{
    TTreeNode* object = GetRootNode(SelectedNode());
    if (!object || !IsObjectOnDisk(object) || CheckObjectBusy(object, nullptr))
        return;
    // Taken before the save, because afterwards the object carries the name of the new file.
    const QString old = GetObjectFileName(object);
    if (SaveObjectAs(object)) {
        const QString written = GetObjectFileName(object);
        // If the user picked the same name again, the old file is the one just written and must
        // stay. Names that differ only in case are treated this way too.
        if (PathExists(old) && !SameFile(old, written)) {
            TDataArray units;
            // The units are read while the old file is still there, but their sound is released
            // only if the deletion worked. Those that live on in the object are kept.
            LoadDataFile(old, units);
            if (DeleteFileForced(old))
                ReleaseSoundRefs(units, old, ObjectDataUnits(object));
        }
    }
    UpdateCommands();
}

void TMainZiruvav::BtnSaveAllClick()
{
    // The loop goes by position, so the order must stand still meanwhile. If saving object 0 sent
    // it to the end, the next one would slide to place 0 and the step to i = 1 would pass it over.
    // Sorting is made up for after the loop.
    sortSuspended_ = true;
    for (int i = 0; i < ObjectCount(); ++i) {
        TTreeNode* object = ObjectNode(i);
        const QString file = GetObjectFileName(object);
        if (IsObjectOnDisk(object) && PathExists(file)) {
            SaveObjectChecked(file, object, FileAskOverwrite);
        } else {
            SelectNode(object);
            SaveObjectAs(object);
        }
    }
    sortSuspended_ = false;
    if (Command(QStringLiteral("MenuSortByModifyDate"))->isChecked())
        SortObjects();
    UpdateCommands();
}

// ---- Busy objects, closing ----------------------------------------------------------------

bool TMainZiruvav::CheckObjectBusy(TTreeNode* node, uint8_t* answer)
{
    TTreeNode* object = GetRootNode(node);
    // ObjectReceivesData is a hook that may be unset; then no object counts as busy.
    if (!object || !ObjectReceivesData || !ObjectReceivesData(object))
        return false;
    const uint8_t code = ConfirmDlgRef(this, liveConfirm_, kBusy.Pick(language_).arg(GetObjectFileName(object)),
                                       Caption(), true, false, MB_ICONEXCLAMATION);
    // Written only when the object is busy, so the caller must give the variable a start value, as
    // AskSaveChangedObjects does with crYes.
    if (answer)
        *answer = code;
    return true;
}

// Offers to save each changed object without closing it. True lets the caller go on, also after No
// or No to all; false means that Cancel was chosen or that an object is still receiving data.
bool TMainZiruvav::AskSaveChangedObjects()
{
    // Counted beforehand, since the question takes a different form when more than one object has
    // changed.
    int changed = 0;
    for (int i = 0; i < ObjectCount(); ++i)
        changed += IsObjectModified(ObjectNode(i)) ? 1 : 0;
    if (changed == 0)
        return true;
    uint8_t answer = crYes;
    bool result = true;
    for (int i = 0; i < ObjectCount(); ++i) {
        TTreeNode* object = ObjectNode(i);
        uint8_t busy = crYes;
        bool wasBusy = false;
        // Esc on the busy warning brings the same object again.
        while (CheckObjectBusy(object, &busy)) {
            wasBusy = true;
            if (busy != crCancel)
                break;
        }
        // busy is still crCancel after the loop only if the data stopped coming after an Esc. The
        // object is then free and is treated like any other; otherwise it is passed over, and the
        // loop still goes on to offer saving the rest.
        if (wasBusy && busy != crCancel) {
            result = false;
        } else if (IsObjectModified(object)) {
            // Only the two "to all" answers hold for later objects; after a plain Yes or No the
            // next changed object is asked about again.
            if (answer != crYesToAll && answer != crNoToAll)
                answer = ConfirmDlg(this, kObjectChanged.Pick(language_).arg(Fit(GetObjectFileName(object))), Caption(),
                                    false, changed > 1, MB_ICONEXCLAMATION);
            if (answer == crYes || answer == crYesToAll)
                SaveObject(object);
        }
        UpdateCommands();
        if (settings_.AutoSizeDataList)
            AutoSizeObjectList();
        if (answer == crNoToAll || answer == crCancel)
            break;
    }
    return result && answer != crCancel;
}

// Closes without any question. The order matters: folder and mark are read first, then sound
// references are released while the units still exist, and only then do the record and the node
// go. The caller must not use object afterwards.
void TMainZiruvav::CloseObjectNow(TTreeNode* object)
{
    const QString folder = FolderOf(GetObjectFileName(object));
    const bool overwritten = IsObjectFileOverwritten(object);
    // For an overwritten object every unit is released, even one without sound files.
    for (TData* u : ObjectDataUnits(object))
        if (overwritten || u->HasSoundFiles())
            RemoveSoundRefsOpen(folder, *u);
    FreeObjectRecord(object);
    RemoveObject(object);
}

void TMainZiruvav::RemoveObject(TTreeNode* object)
{
    // Read before the node is deleted, as it has no index afterwards. Of three objects, closing
    // the first selects the new object at 0; closing the last gives min(2, 1) and selects the one
    // at 1.
    const int index = GetObjectIndex(object);
    DeleteObjectNode(object);
    // The object that took its place (else the last one) becomes the selected node.
    if (ObjectCount() > 0)
        tvOpen_->setCurrentItem(tvOpen_->topLevelItem(std::min(index, ObjectCount() - 1)));
}

// Closes one object or all of them. ask offers to save changes, confirm first asks whether to
// close at all. False is returned only after Cancel at a save question; declining to close, or a
// busy object that stays open, still gives true.
bool TMainZiruvav::CloseObjects(TTreeNode* node, bool ask, bool confirm, bool all)
{
    TTreeNode* object = GetRootNode(node ? node : SelectedNode());
    if (!object)
        return true;
    if (confirm) {
        if (all) {
            if (!ConfirmYesNo(this, kCloseAll.Pick(language_), Caption(), MB_ICONQUESTION))
                return true;
        } else {
            const QString text = kCloseOne.Pick(language_).arg(Fit(GetObjectFileName(object)));
            if (ObjectCount() == 1) {
                if (!ConfirmYesNo(this, text, Caption(), MB_ICONQUESTION))
                    return true;
            } else {
                bool closeAll = false;
                if (!ConfirmDlgCheck(this, text, Caption(), kCloseAllBox.Pick(language_), false, false, closeAll,
                                     MB_ICONQUESTION))
                    return true;
                // The check box in the question turns the closing of one object into the closing
                // of all.
                all = closeAll;
            }
        }
    }
    if (all) {
        // Closing all starts at the first object wherever the selection was, so that no object
        // before it is left out.
        object = ObjectNode(0);
        SelectNode(object);
    }
    uint8_t answer = crYes;
    // Marks where the walk has come round. With A, B and C and A busy, A is skipped and B and C
    // are closed; RemoveObject then selects A, the only one left, and without this test it would
    // be asked about again and again.
    TTreeNode* firstSkipped = nullptr;
    bool result = true;
    while (object) {
        bool skip = false;
        if (CheckObjectBusy(object, nullptr)) {
            skip = true;
        } else if (ask) {
            // A successful save clears the changed state and ends the loop. No and No to all leave
            // it with the changes unsaved, and the object is closed all the same.
            while (IsObjectModified(object)) {
                if (answer != crYesToAll && answer != crNoToAll)
                    answer = ConfirmDlg(this, kObjectChanged.Pick(language_).arg(Fit(GetObjectFileName(object))),
                                        Caption(), false, all && ObjectCount() > 1, MB_ICONEXCLAMATION);
                if (answer == crCancel) {
                    result = false;
                    break;
                }
                if (answer != crYes && answer != crYesToAll)
                    break;
                // A save that did not happen asks again, also after Yes to all.
                if (!SaveObject(object) && answer == crYesToAll)
                    answer = crYes;
            }
            skip = answer == crSkip;
        }
        // Cancel stops before the present object is touched; objects closed in earlier rounds stay
        // closed.
        if (answer == crCancel)
            break;
        TTreeNode* next = nullptr;
        if (skip) {
            if (!firstSkipped)
                firstSkipped = object;
            if (all) {
                // Nothing was removed, so the follower is the next position, and the walk ends
                // after the last one.
                const int index = GetObjectIndex(object);
                next = index + 1 < ObjectCount() ? ObjectNode(index + 1) : nullptr;
                if (next == firstSkipped)
                    next = nullptr;
                if (next)
                    SelectNode(next);
            }
        } else {
            CloseObjectNow(object);
            if (all) {
                // CloseObjectNow has already selected the follower, or the last object if there is
                // none behind, so the selection gives the next one. object itself is no longer
                // valid here.
                next = GetRootNode(SelectedNode());
                if (next == firstSkipped)
                    next = nullptr;
            }
        }
        UpdateCommands();
        UpdateCombineCommands();
        if (settings_.AutoSizeDataList)
            AutoSizeObjectList();
        object = all ? next : nullptr;
    }
    return result;
}

// The setting governs only the closing question; saving of changed objects is offered in either
// case.
void TMainZiruvav::BtnCloseFileClick() { CloseObjects(nullptr, true, settings_.AskBeforePasteDelete, false); }
void TMainZiruvav::MenuCloseAllClick() { CloseObjects(nullptr, true, settings_.AskBeforePasteDelete, true); }

// ---- Deleting from disk -------------------------------------------------------------------

bool TMainZiruvav::DeleteObjectFile(TTreeNode* node, bool confirm)
{
    TTreeNode* object = GetRootNode(node ? node : SelectedNode());
    // Nothing on disk means nothing to delete: this counts as success and the object stays open.
    if (!object || !IsObjectOnDisk(object))
        return true;
    // A download or transfer that files into the object keeps it.
    if (CheckObjectBusy(object, nullptr))
        return false;
    const QString file = GetObjectFileName(object);
    if (confirm && !ConfirmYesNoDefault(this, kDeleteFile.Pick(language_).arg(Fit(file)), Caption(), 1,
                                        MB_ICONEXCLAMATION))
        return false;
    // The sound goes only once the file is gone.
    TDataArray stored;
    // Read before the deletion, since the file's units may differ from those in memory. Both sets
    // are released below: a unit removed from the open object but still in the file is found only
    // here.
    LoadDataFile(file, stored);
    // A file that has already vanished does not count as a failure; the object is then closed like
    // after a normal deletion.
    if (PathExists(file) && !DeleteFileForced(file)) {
        ConfirmOK(this, kDeleteFailed.Pick(language_).arg(Fit(file)), CaptionError.Pick(language_), MB_ICONEXCLAMATION);
        return false;
    }
    const QString folder = FolderOf(file);
    ReleaseSoundRefs(stored, file, {});
    for (TData* u : ObjectDataUnits(object))
        RemoveSoundRefsAll(folder, *u);
    // The waiting sound records are tied to the object by its node pointer, so they are gathered
    // and handled before RemoveObject deletes that node.
    TWaveCntArray deleted;
    for (const TWaveCntRec& r : pendingSounds_)
        if (r.node == object)
            deleted.push_back(r);
    UpdateSoundReferences(deleted, SoundRefRemoveAll, SoundUserOpen);
    FreeObjectRecord(object);
    RemoveObject(object);
    UpdateCommands();
    UpdateCombineCommands();
    if (settings_.AutoSizeDataList)
        AutoSizeObjectList();
    return true;
}

void TMainZiruvav::MenuDelFromDiskClick() { DeleteObjectFile(nullptr, true); }

// ---- Names of data units ------------------------------------------------------------------

void TMainZiruvav::MenuEditNameClick()
{
    TTreeNode* node = SelectedNode();
    if (!node)
        return;
    // Only nodes at level 3 hold a data unit and can be locked; names at the other levels go
    // straight to the editor.
    if (TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr; unit && unit->Locked()) {
        ShowDataLockedNotice(unit);
        return;
    }
    tvOpen_->editItem(Item(node), 0);
}

// With userName true the unit gets its previous user name back. With false the user name is
// cleared and the caption shows the internal name. An empty name to return to means that nothing
// is changed.
void TMainZiruvav::MenuUndoNameClick(bool userName)
{
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    if (!unit)
        return;
    // Read at the start, close to the click, because the key may be up again when the updates
    // below are done.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const QString name = userName ? unit->PreviousUserName() : unit->InternalName();
    if (name.isEmpty())
        return;
    unit->SetUserName(userName ? name : QString());
    Item(node)->setText(0, name);
    if (CurrentViewTab() == TabHeader)
        views_->RefreshHeader(node, unit);
    if (settings_.AutoSizeDataList)
        AutoSizeObjectList();
    UpdateCommands();
    views_->UpdateStatisticsTitles();
    SetObjectModified(GetRootNode(node), true);
    // Must come last: it copies the user name and caption that were just set on this node.
    if (shift)
        RenameLinkedUnits(node);
}

// Gives the name of one unit to the units of the same object that share its key. It copies, so the
// source must have its final name before the call.
void TMainZiruvav::RenameLinkedUnits(TTreeNode* node)
{
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    TNodeItem* root = RootItem(node);
    if (!unit || !root)
        return;
    const int group = GetGroupIndex(node);
    std::vector<TNodeItem*> linked;
    int locked = 0;
    for (int c = 0; c < root->childCount(); ++c) {
        // Units lie three levels below the object, and the search stays in the group with the same
        // index in each branch. child() returns null where a branch has no such group, hence the
        // test of g.
        QTreeWidgetItem* g = root->child(c)->child(group);
        for (int i = 0; g && i < g->childCount(); ++i) {
            auto* item = static_cast<TNodeItem*>(g->child(i));
            TData* u = item->Unit.get();
            if (!u || u == unit || !SameDataKey(u->UnitKey(), unit->UnitKey()))
                continue;
            linked.push_back(item);
            // Locked units are not left out; they are counted only to word the warning. With three
            // linked units and one locked, the text is kRenameMany, then the warning with
            // kRenameLockedOne and kContinue.
            locked += u->Locked() ? 1 : 0;
        }
    }
    if (linked.empty())
        return;
    QString text = (linked.size() == 1 ? kRenameOne : kRenameMany).Pick(language_) + QStringLiteral("\r\n");
    if (locked > 0)
        text += CaptionWarning.Pick(language_) + QStringLiteral("\r\n")
                + (locked == 1 ? kRenameLockedOne : kRenameLockedMany).Pick(language_) + kContinue.Pick(language_);
    if (!ConfirmYesNo(this, text, Caption(), MB_ICONQUESTION))
        return;
    const QString caption = Item(node)->text(0);
    for (TNodeItem* item : linked) {
        // The try stands inside the loop so that a failure at one unit does not keep the others
        // from being renamed.
        try {
            item->Unit->SetUserName(unit->UserName());
            item->setText(0, caption);
        } catch (...) {
        }
    }
}

} // namespace ziruvav
