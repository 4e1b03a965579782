// The object file commands of the main window: a file named on the command line opened
// and saved as another file, opening twice, saving over another open object's file,
// the save dialog's proposals, move, save all, closing with its questions, deleting from
// disk, busy objects and the sound of a replaced file.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QtEndian>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "LineProcess.h"
#include "QUBTabSet.h"
#include "WaveFixtures.h"
#include "ZiruvavFixture.h"
#include "ZiruvavSaveDialog.h"
#include "ZiruvavSound.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

// The path ends in a slash, so callers append a bare file name. The directory is not created here;
// code that writes into it first calls mkpath.
QString FilesDir() { return TestRootDir() + "/files/"; }

// A file that cannot be opened reads as empty, just like a file without content.
QByteArray Bytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT needs a function returning void. When it fails it leaves only this helper: the
// failure is recorded, but the calling test runs on.
void Save(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A data file of several units, a comment and a picture (written before the window).
QString WriteRichFile(const QString& name)
{
    QDir().mkpath(FilesDir());
    const QString path = FilesDir() + name;
    // The units are built in a viewer of their own, registered as the service object while the
    // file is put together. It is a local, so the registration has to be taken back before the
    // function returns, or the services would point at a destroyed object.
    TMemoryViewer mem;
    SetViewerServices(&mem);
    TTreeNode* obj = mem.NewObject(path);
    const auto add = [&](std::unique_ptr<TData> u, int category, int kind) {
        // The caption is read in a statement of its own. Inside the call below, release() could be
        // evaluated before DisplayName(), because argument order is unspecified, and the name
        // would then be read through an emptied pointer.
        const QString caption = u->DisplayName();
        mem.AddDataNode(mem.GroupNode(obj, category, kind), caption, u.release());
    };
    // The last two arguments of add are the category and the kind of the group node. The file ends
    // up with two units in 0/0, one in 0/1 and one in 1/1, and the tests below count on these
    // numbers.
    add(fixture::Input(fixture::Meas(1), 0, "ZEL-20", "M 1"), 0, 0);
    add(fixture::Input(fixture::Meas(0), 0, "ZEL-20", "M 2"), 0, 0);
    add(fixture::Input(fixture::Hist(0, {1, 2}, 12), 1, "ZEL-20", "H 3"), 0, 1);
    // This unit carries a user name, a lock and two cursor positions, so the save-as comparison
    // also runs over a unit whose state was changed after it was made.
    auto copy = fixture::Processed(fixture::Hist(0, {1, 2}, 12), 1, "ZEL-20||H 3");
    copy->SetUserName("copy");
    copy->SetLocked(255);
    copy->SetCursorA(2);
    copy->SetCursorB(5);
    add(std::move(copy), 1, 1);
    mem.SetObjectComment(obj, QString::fromUtf8("Hala nr 2, pomiar wstępny"));
    // The content is ten 'j' bytes and no real image, which is enough because the tests count the
    // picture and compare file bytes.
    mem.Pictures(obj).push_back({"p.jpg", "front", 1, 4, 3, QByteArray(10, 'j')});
    const bool ok = WriteDataFile(path, obj, 0, false);
    SetViewerServices(nullptr);
    // A failed write gives a null string, which a caller can tell from a path with isEmpty().
    return ok ? path : QString();
}

// The units' data ids of a file in file order.
std::vector<int32_t> DataIds(const QString& file)
{
    // The ids are taken through the loader, so the tests can look for them in the raw bytes
    // without knowing where the format puts them.
    TDataArray units;
    LoadDataFile(file, units);
    std::vector<int32_t> ids;
    for (const auto& u : units)
        ids.push_back(u->DataId());
    return ids;
}

// Answers the save dialog with the file name.
void SaveAs(DialogDriver& drv, const QString& file)
{
    // The step is only queued here and runs once a dialog is up, after this function has returned.
    // The name is therefore captured by value.
    drv.Do([file](QWidget* d) { DialogDriver::TypeFileName(d, file); });
}

TTreeNode* Object(TMainZiruvav& w, int i) { return w.ObjectNode(i); }

} // namespace

TEST(FileCommands, CommandLineFileOpensAndSavesAsAnEqualFile)
{
    const QString hall = WriteRichFile("Hall.zel");
    ASSERT_FALSE(hall.isEmpty());
    StoreLanguage(1);
    auto w = StartWindow({hall});
    ASSERT_EQ(w->ObjectCount(), 1);
    TTreeNode* object = Object(*w, 0);
    EXPECT_EQ(w->GetNodeCaption(object), "Hall");
    // Walks from the first object to category c and group g and counts the units there, with the
    // same two numbers that WriteRichFile gave to GroupNode. The 2 expected for (0, 0) are "M 1"
    // and "M 2".
    const auto units = [&](int c, int g) { return w->TVOpen()->topLevelItem(0)->child(c)->child(g)->childCount(); };
    EXPECT_EQ(units(0, 0), 2);
    EXPECT_EQ(units(0, 1), 1);
    EXPECT_EQ(units(1, 1), 1);
    EXPECT_EQ(w->GetObjectComment(object), QString::fromUtf8("Hala nr 2, pomiar wstępny"));
    EXPECT_EQ(w->GetPictureCount(object), 1);
    EXPECT_FALSE(w->IsObjectModified(object));
    EXPECT_TRUE(w->Command("MenuMoveTo")->isEnabled());

    // Save as another file: the same bytes but for the data ids, which a copy renews.
    const QString copy = FilesDir() + "Hall copy.zel";
    {
        // The answers must be queued before the command is triggered, because trigger() does not
        // return while the modal dialog is open. Finished() afterwards tells that the queued steps
        // were used up, so a dialog that failed to appear is noticed.
        DialogDriver drv;
        SaveAs(drv, copy);
        w->Command("MenuSaveAs")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_EQ(w->GetObjectFileName(object), copy);
    EXPECT_EQ(w->GetNodeCaption(object), "Hall copy");
    // Both lists are in file order, so index i means the same unit in both files as long as saving
    // keeps the order.
    const std::vector<int32_t> before = DataIds(hall), after = DataIds(copy);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u);
    QByteArray written = Bytes(copy);
    // Puts the old ids back into the copy's bytes. An id of 0x01020304 is stored as 04 03 02 01,
    // so that sequence is searched for and replaced by the old id's four bytes. replace() changes
    // every occurrence, wherever in the file the id is repeated.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NE(before[i], after[i]);
        char from[4], to[4];
        qToLittleEndian<int32_t>(after[i], from);
        qToLittleEndian<int32_t>(before[i], to);
        written.replace(QByteArray(from, 4), QByteArray(to, 4));
    }
    // With the ids put back, the whole files must match, so a difference in the comment, the
    // picture, the unit order or the length would show here too.
    EXPECT_EQ(written, Bytes(hall));
    // Save writes the file over itself with the ids kept.
    const QByteArray saved = Bytes(copy);
    w->Command("BtnSave")->trigger();
    EXPECT_EQ(Bytes(copy), saved);
}

TEST(FileCommands, OpeningTwiceAndSavingOverTheOtherObject)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    StoreLanguage(1);
    auto w = StartWindow({alpha});
    {
        QStringList seen;
        DialogDriver drv;
        // Inspect looks at the dialog and leaves it open, and the Click after it answers the same
        // dialog. The texts have to be collected before the click closes it.
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("Yes");
        EXPECT_TRUE(w->OpenObjectFiles({alpha}));
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(seen.join(' ').contains("Multiple opening of the same file is not recommended."));
    }
    ASSERT_EQ(w->ObjectCount(), 2);
    // The two objects share file and caption, so from here on only their index tells them apart.
    EXPECT_EQ(w->GetNodeCaption(Object(*w, 0)), w->GetNodeCaption(Object(*w, 1)));
    // Saving one asks about the other and marks it overwritten.
    w->SelectNode(Object(*w, 1));
    {
        QStringList seen;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("Yes");
        w->Command("BtnSave")->trigger();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(seen.join(' ').contains("There are two or more opened files with the same name:"));
    }
    // The mark goes to the object that did not save: its file now holds what the other object
    // wrote. The one that saved matches its file and stays unmarked.
    EXPECT_TRUE(w->IsObjectFileOverwritten(Object(*w, 0)));
    EXPECT_FALSE(w->IsObjectFileOverwritten(Object(*w, 1)));

    // Three names all open already: No to all on the first question opens none.
    int questions = 0;
    // Three names would mean three questions. The count of one shows that the first answer also
    // settled the other two, and the result is false because nothing was opened.
    DialogDriver drv;
    drv.Inspect([&](QWidget*) { ++questions; }).Click("No to all");
    EXPECT_FALSE(w->OpenObjectFiles({alpha, alpha, alpha}));
    EXPECT_TRUE(drv.Finished());
    EXPECT_FALSE(ShowsModal([] {}));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(w->ObjectCount(), 2);
}

TEST(FileCommands, SaveDialogProposesTheObjectsName)
{
    const QString dat = FilesDir() + "Hall.dat";
    QDir().mkpath(FilesDir());
    QFile::copy(WriteZelFile("Hall.zel"), dat);
    StoreLanguage(1);
    auto w = StartWindow({dat});
    w->NewObject();
    // The first object has a file whose extension is not .zel, so its full name is proposed under
    // "All files". The second was never saved, so its caption is proposed without an extension
    // under "Data files".
    struct Case {
        TTreeNode* object;
        const char* name;
        const char* filter;
    } cases[] = {{Object(*w, 0), "Hall.dat", "All files (*.*)"}, {Object(*w, 1), "New object", "Data files (*.zel)"}};
    for (const Case& c : cases) {
        QString file, filter, title;
        DialogDriver drv;
        // The proposals are read while the dialog is open, and it is then rejected, so nothing is
        // written and SaveObjectAs returns false.
        drv.Do([&](QWidget* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(fd);
            file = QFileInfo(fd->selectedFiles().value(0)).fileName();
            filter = fd->selectedNameFilter();
            title = fd->windowTitle();
            fd->reject();
        });
        EXPECT_FALSE(w->SaveObjectAs(c.object));
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(file, c.name);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(title, "Save as");
    }
    // A name that cannot be a file name is cleaned, and the user is told.
    w->SetObjectShortName(Object(*w, 1), "a:b");
    QString file;
    QStringList notice;
    DialogDriver drv;
    // The notice comes before the file dialog and is recognised by its type, so that its steps are
    // not spent on another window. Only after OK does the file dialog show the changed name: "a:b"
    // loses its colon and becomes "ab".
    drv.WaitFor([](QWidget* d) { return qobject_cast<TConfirmForm*>(d) != nullptr; })
        .Inspect([&](QWidget* d) { notice = DialogDriver::Texts(d); })
        .Click("OK")
        .Do([&](QWidget* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(fd);
            file = QFileInfo(fd->selectedFiles().value(0)).fileName();
            fd->reject();
        });
    EXPECT_FALSE(w->SaveObjectAs(Object(*w, 1)));
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(file, "ab");
    EXPECT_TRUE(notice.join(' ').contains("contains illegal characters and will be changed."));
}

TEST(FileCommands, SaveDialogAsksBeforeReplacingAFile)
{
    ConfirmLanguage = 9;
    const QString alpha = WriteZelFile("Alpha.zel");
    QWidget parent;
    for (const bool replace : {false, true}) {
        TSaveDialog dialog(&parent, "Save as");
        // The text is a bar-separated list of label and pattern pairs, and the index counts from
        // 1. Index 1 is the *.zel pair, so "Alpha" typed below becomes "Alpha.zel", a file that
        // already exists and raises the question.
        dialog.SetFilterText("Data files (*.zel)|*.zel|All files (*.*)|*.*", 1);
        QStringList seen;
        DialogDriver drv;
        // The filter's extension is added to the name typed.
        drv.Do([&](QWidget* d) { DialogDriver::TypeFileName(d, FilesDir() + "Alpha"); })
            .Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); })
            .Click(replace ? "Yes" : "No");
        // After No the file dialog itself is the active one again. It has to be rejected here, or
        // exec() would not return and the test would hang.
        if (!replace)   // the dialog stays open
            drv.Do([&](QWidget* d) { EXPECT_EQ(d, &dialog); dialog.reject(); });
        const int result = dialog.exec();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(seen.join(' ').contains("already exists.")) << seen.join('|').toStdString();
        EXPECT_EQ(result, replace ? QDialog::Accepted : QDialog::Rejected);
        if (replace) {
            EXPECT_EQ(dialog.ChosenFile(), alpha);
        }
    }
}

TEST(FileCommands, MoveToKeepsOrDeletesTheOldFile)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    auto w = StartWindow({alpha});
    TTreeNode* object = Object(*w, 0);
    // Onto its own name: written, nothing deleted.
    {
        // The name typed is the object's own file, which exists, so the replace question has to be
        // answered as well. Old and new path are the same here, and deleting the old file after
        // the write would delete the data just saved.
        DialogDriver drv;
        SaveAs(drv, alpha);
        drv.Click("Yes");
        w->Command("MenuMoveTo")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_TRUE(QFile::exists(alpha));
    EXPECT_EQ(w->GetObjectFileName(object), alpha);
    // Elsewhere: the old file goes.
    const QString moved = TestRootDir() + "/Moved.zel";
    {
        DialogDriver drv;
        SaveAs(drv, moved);
        w->Command("MenuMoveTo")->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_FALSE(QFile::exists(alpha));
    EXPECT_TRUE(QFile::exists(moved));
    EXPECT_EQ(w->GetObjectFileName(object), moved);
}

TEST(FileCommands, CloseAllAsksAndSkips)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* a = w->NewObject();
    TTreeNode* b = w->NewObject();
    TTreeNode* c = w->NewObject();
    for (TTreeNode* o : {a, b, c})
        w->SetObjectModified(o, true);
    QStringList buttons;
    DialogDriver drv;
    // One answer for each object in order: No closes a without saving, Skip leaves b open, No
    // closes c. That is why b alone remains and becomes the selected node.
    drv.Inspect([&](QWidget* d) { buttons = DialogDriver::ButtonTexts(d); }).Click("No").Click("Skip").Click("No");
    EXPECT_TRUE(w->CloseObjects(nullptr, true, false, true));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(buttons.contains("Yes to all"));
    ASSERT_EQ(w->ObjectCount(), 1);
    EXPECT_EQ(w->ObjectNode(0), b);
    EXPECT_EQ(w->SelectedNode(), b);

    // Unchanged objects, confirmed once with the box ticked: all of them close.
    w->SetObjectModified(b, false);
    w->NewObject();
    QStringList seen;
    DialogDriver confirm;
    confirm.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Toggle("Close all").Click("Yes");
    w->Command("BtnCloseFile")->trigger();
    EXPECT_TRUE(confirm.Finished());
    EXPECT_TRUE(seen.join(' ').contains("Close"));
    EXPECT_EQ(w->ObjectCount(), 0);
    EXPECT_FALSE(w->TVOpen()->isVisible());
}

TEST(FileCommands, DeleteFromDiskAndBusyObjects)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    StoreLanguage(1);
    auto w = StartWindow({alpha});
    TTreeNode* saved = Object(*w, 0);
    TTreeNode* fresh = w->NewObject();
    // Never written: nothing happens, nothing is asked.
    EXPECT_FALSE(ShowsModal([&] { EXPECT_TRUE(w->DeleteObjectFile(fresh, true)); }));
    EXPECT_EQ(w->ObjectCount(), 2);

    // While a download files into it, the object is neither deleted, moved nor closed.
    w->ObjectReceivesData = [&](TTreeNode* o) { return o == saved; };
    w->SelectNode(saved);
    for (const char* command : {"MenuDelFromDisk", "MenuMoveTo", "MenuCloseFile"}) {
        QStringList seen;
        DialogDriver drv;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
        // The comparison goes through QLatin1String because == on two char pointers would compare
        // addresses. CloseObjects returns true here although the object stays open, so its result
        // does not tell whether something was closed.
        if (QLatin1String(command) == QLatin1String("MenuCloseFile"))
            EXPECT_TRUE(w->CloseObjects(saved, true, false, false));
        else
            w->Command(command)->trigger();
        EXPECT_TRUE(drv.Finished()) << command;
        EXPECT_TRUE(seen.join(' ').contains("in use. Data collection in progress.")) << command;
        EXPECT_TRUE(QFile::exists(alpha));
        EXPECT_EQ(w->ObjectCount(), 2);
    }
    w->ObjectReceivesData = nullptr;

    QStringList seen;
    QString focused;
    DialogDriver drv;
    // The focus must be read before the click, while the question is still open. It has to be on
    // No, so that deleting is not the preselected answer.
    drv.Inspect([&](QWidget* d) {
           seen = DialogDriver::Texts(d);
           focused = DialogDriver::FocusedButtonText(d);
       })
        .Click("Yes");
    w->Command("MenuDelFromDisk")->trigger();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(' ').contains("will be deleted from disk!"));
    EXPECT_EQ(focused, "No");
    EXPECT_FALSE(QFile::exists(alpha));
    // Deleting the file also closes its object, which leaves the one that was never saved.
    ASSERT_EQ(w->ObjectCount(), 1);
    EXPECT_EQ(w->ObjectNode(0), fresh);
}

TEST(FileCommands, ReplacedFileGivesUpItsSoundOnlyOnceTheNewFileStands)
{
    // A saved history with its sound beside the file.
    QDir().mkpath(FilesDir());
    const QString old = FilesDir() + "Old.zel";
    const QString wave = FilesDir() + "s.wav";
    Save(wave, wavefixture::Wave({}, QByteArray(4000, 'x')));
    {
        // The old file is made with a separate viewer, as in WriteRichFile, and the services are
        // reset before the window is started.
        TMemoryViewer mem;
        SetViewerServices(&mem);
        TTreeNode* obj = mem.NewObject(old);
        auto h = fixture::Input(fixture::Hist(0, {1}, 4), 1, "ZEL-20", "H 1");
        ASSERT_TRUE(h->AddSoundEvent("s.wav", 8000, 0x10101, 0, 0, 2000));
        mem.AddDataNode(mem.GroupNode(obj, 0, 1), "h", h.release());
        ASSERT_TRUE(WriteDataFile(old, obj, 0, false));
        SetViewerServices(nullptr);
    }
    // The reference file must exist at this point, otherwise the check at the end that it is gone
    // would pass without anything having been removed.
    ASSERT_TRUE(QFile::exists(SoundRefFileName(wave)));
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    // The write fails (pictures need a unit to travel with): the old sound stays.
    ASSERT_TRUE(w->AddPicture(object, {"p.jpg", "", 1, 1, 1, QByteArray(3, 'j')}, false));
    {
        DialogDriver drv;
        SaveAs(drv, old);
        // Yes accepts replacing Old.zel and OK acknowledges the failed write. The replaced file's
        // sound may not be given up on the Yes alone, because Old.zel still needs it when the
        // write fails.
        drv.Click("Yes").Click("OK");
        EXPECT_FALSE(w->SaveObjectAs(object));
        EXPECT_TRUE(drv.Finished());
    }
    EXPECT_TRUE(QFile::exists(wave));
    EXPECT_TRUE(QFile::exists(SoundRefFileName(wave)));
    // Written: the replaced file's units release theirs, and the unused sound goes.
    AddUnit(*w, object, "M 9");
    {
        DialogDriver drv;
        SaveAs(drv, old);
        drv.Click("Yes");
        EXPECT_TRUE(w->SaveObjectAs(object));
        EXPECT_TRUE(drv.Finished());
    }
    // The new Old.zel does not use s.wav, so both the sound and its reference file have to
    // disappear.
    EXPECT_FALSE(QFile::exists(wave));
    EXPECT_FALSE(QFile::exists(SoundRefFileName(wave)));
}

TEST(FileCommands, ClosingTheObjectOfTheShownUnit)
{
    const QString hall = WriteRichFile("Hall.zel");
    auto w = StartWindow({hall});
    TTreeNode* fresh = w->NewObject();
    w->TVOpen()->expandAll();
    TTreeNode* object = w->ObjectNode(0);
    // Goes down from the object through its first category and first group to the first unit, "M
    // 1".
    TTreeNode* unit = w->ChildNode(w->ChildNode(w->ChildNode(object, 0), 0), 0);
    w->SelectNode(unit);
    w->NodeData(unit)->SetNewMark(255);
    w->ArmNewDataBlink(nullptr);
    // The close is repeated with a different tab in front, so that each of the two pages loses the
    // unit it is showing.
    for (int tab : {TabChart, TabHeader}) {
        w->TabSet()->SetTabIndex(tab);
        // The node passed is a unit, yet the whole object it belongs to is closed. No driver is
        // set up, so this call must not ask anything.
        ASSERT_TRUE(w->CloseObjects(unit, false, false, false));
        ASSERT_EQ(w->ObjectCount(), 1);
        EXPECT_EQ(w->SelectedNode(), fresh);
        EXPECT_FALSE(w->NewDataBlinkArmed());
        // A tick directly after the close checks that the timer's work copes with the shown unit's
        // object being gone.
        w->TimerTick();
        ASSERT_TRUE(w->OpenObjectFiles({hall}));
        w->TVOpen()->expandAll();
        // The reopened object may stand before or after the fresh one, so it is found as the one
        // that is not fresh. Object and unit pointers must be fetched again, as the earlier nodes
        // went with the closed object.
        object = w->GetObjectIndex(fresh) == 0 ? w->ObjectNode(1) : w->ObjectNode(0);
        unit = w->ChildNode(w->ChildNode(w->ChildNode(object, 0), 0), 0);
        w->SelectNode(unit);
    }
}

TEST(FileCommands, TheBuiltProgramOpensItsFileAndSavesItAs)
{
    const QString hall = WriteRichFile("Hall.zel");
    const QString copy = FilesDir() + "Hall again.zel";
    // The program, driven from inside by the test plugin.
    qputenv("QT_PLUGIN_PATH", ZEL_TEST_PLUGIN_DIR);
    qputenv("QT_QPA_GENERIC_PLUGINS", "zeluidriver");
    qputenv("ZEL_UIDRIVER_SAVEAS", copy.toUtf8());
    LineProcess program(ProgramDir() + "/ZEL_Ziruvav", {hall});
    ASSERT_TRUE(program.Started());
    // Wait gives a negative number if the line does not come within 20 seconds. The process then
    // has another 15 seconds to end, because its exit code and the saved file are only checked
    // once it has stopped.
    ASSERT_GE(program.Wait("CLOSING", 20000), 0) << program.Dump().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return program.Process().state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(program.Process().exitCode(), 0);
    // The four numbers are the unit counts of the groups 0/0, 0/1, 1/0 and 1/1, as WriteRichFile
    // fills them.
    EXPECT_TRUE(program.Lines().contains("TREE Hall 2 1 0 1")) << program.Dump().toStdString();
    EXPECT_TRUE(program.Lines().contains("SAVED"));
    EXPECT_FALSE(program.Dump().contains("MODAL")) << program.Dump().toStdString();
    // The files differ only in the data ids, which the copy renews.
    const std::vector<int32_t> before = DataIds(hall), after = DataIds(copy);
    // The loop below uses an index of one list in the other, so the lengths must be equal before
    // it starts.
    ASSERT_EQ(after.size(), before.size());
    QByteArray written = Bytes(copy);
    for (size_t i = 0; i < after.size(); ++i) {
        char from[4], to[4];
        qToLittleEndian<int32_t>(after[i], from);
        qToLittleEndian<int32_t>(before[i], to);
        written.replace(QByteArray(from, 4), QByteArray(to, 4));
    }
    EXPECT_EQ(written, Bytes(hall));
    // The copy is what was open at the end.
    EXPECT_EQ(ReadHistory(), QStringList {copy});
}

TEST(FileCommands, SaveQuestionsAroundBusyObjectsAndFailedSaves)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    StoreLanguage(1);
    auto w = StartWindow({alpha});
    TTreeNode* busy = w->ObjectNode(0);
    TTreeNode* changed = w->NewObject();
    w->SetObjectModified(changed, true);
    // The busy warning comes again after Esc; acknowledged, the others are still asked
    // about, and the window is not to close.
    w->ObjectReceivesData = [&](TTreeNode* o) { return o == busy; };
    QStringList seen;
    DialogDriver drv;
    // Esc only brings the same warning back, and OK then settles it. The next question is about
    // the changed object. The warning dismissed by Esc is not recorded, hence two texts from three
    // dialogs.
    drv.Key(Qt::Key_Escape)
        .Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(' '); })
        .Click("OK")
        .Inspect([&](QWidget* d) { seen << DialogDriver::Texts(d).join(' '); })
        .Click("No");
    // The result is false although the changed object was answered with No: the busy object alone
    // keeps the window from closing.
    EXPECT_FALSE(w->AskSaveChangedObjects());
    EXPECT_TRUE(drv.Finished());
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains("in use. Data collection in progress."));
    EXPECT_TRUE(seen[1].contains("was changed."));
    w->ObjectReceivesData = nullptr;

    // Yes to all, and the save fails: asked again, not saved over and over.
    ASSERT_TRUE(w->AddPicture(changed, {"p.jpg", "", 1, 1, 1, QByteArray(3, 'j')}, false));
    w->SetObjectModified(busy, true);   // saved to its file without a question
    QStringList asked;
    DialogDriver close;
    // The changed object has no file, so Yes to all leads to the save dialog and then to the error
    // message. After the failure the earlier answer must not be applied again, or the save would
    // be retried without end. The new question is answered with No, which closes the object
    // unsaved.
    close.Click("Yes to all");
    SaveAs(close, FilesDir() + "Pictures.zel");
    close.Click("OK")   // the pictures need a unit to be written with
        .Inspect([&](QWidget* d) { asked = DialogDriver::Texts(d); })
        .Click("No");
    EXPECT_TRUE(w->CloseObjects(nullptr, true, false, true));
    EXPECT_TRUE(close.Finished());
    EXPECT_TRUE(asked.join(' ').contains("was changed."));
    EXPECT_EQ(w->ObjectCount(), 0);
}
