// The import from the ZEL-40's drive: the folder it opens on; the text export of the
// selected unit: its default file name and what opens the file.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "USB_StorageCheckList.h"
#include "Zel40Files.h"
#include "ZiruvavFixture.h"

using namespace ziruvav;
using namespace zeltest;

// The rows walk down the fallback. The last folder wins only while it exists and its drive is
// listed; failing that, a single listed drive gives its root, and two drives or none give the
// shell root.
TEST(ImportCommand, TheDriveFolderFallsBackToTheOneDriveThenTheShellRoot)
{
    const QString root = TestRootDir() + "/drives";
    // Clears what an earlier run left, so that a/gone is sure to be absent and b is sure to be
    // empty.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/a/ZEL40");
    QDir().mkpath(root + "/b");
    const TDriveEntry a{root + "/a/", "A"}, b{root + "/b/", "B"};
    // This folder stays on disk for the whole test. In the rows where its drive is gone, the drive
    // list alone therefore rules it out. The roots and this path end in a slash, and the results
    // are compared as exact strings.
    const QString last = root + "/a/ZEL40/";
    const struct {
        const char* what;
        QString last;
        std::vector<TDriveEntry> drives;
        QString folder;
    } cases[] = {
        {"the last folder, its drive still there", last, {b, a}, last},
        {"its drive gone, the one drive left", last, {b}, b.Root},
        {"its folder gone", root + "/a/gone/", {a}, a.Root},
        {"no last folder, two drives", QString(), {a, b}, "/shell"},
        {"no drive", last, {}, "/shell"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveImportFolder(c.last, c.drives, "/shell"), c.folder) << c.what;
}

// The cancelled import runs first on the same window, so its checks still see the starting
// settings; the accepted one then has to change both.
TEST(ImportCommand, OnlyASuccessfulImportRemembersItsFolderAndFilter)
{
    StoreLanguage(1);
    auto w = StartWindow();
    w->Settings().AskAboutDestinationObject = false;
    TTreeNode* object = w->NewObject();
    w->SelectNode(object);
    const QString dir = TestRootDir() + "/import";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    Zel40File z;
    z.settings = Mode1Settings(3520, 12020);
    z.data = Mode1Data();
    const QString file = dir + "/meter1.ZLM";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(z.Build());
    }
    w->Settings().DirImportFiles = TestRootDir() + "/";
    // The stored index counts from 1, the dialog's filter list from 0: 1 preselects
    // nameFilters()[0], and picking nameFilters()[1] is stored as 2.
    w->Settings().ImportFilterIndex = 1;
    // Picks the file with the ZEL-40 filter, or cancels in its folder.
    const auto choose = [&](QWidget* d, bool accept) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(fd);
        EXPECT_EQ(fd->selectedNameFilter(), fd->nameFilters().value(0));   // the remembered index
        fd->selectNameFilter(fd->nameFilters().value(1));
        if (accept) {
            DialogDriver::TypeFileName(fd, file);
        } else {
            // Cancels in a folder and filter other than the remembered ones, so storing them by
            // mistake would show.
            fd->setDirectory(dir);
            // Queued, so the dialog closes from its event loop after this step has returned.
            QMetaObject::invokeMethod(fd, "reject", Qt::QueuedConnection);
        }
    };

    DialogDriver cancel;
    cancel.Do([&](QWidget* d) { choose(d, false); });
    w->MenuImportClick();
    EXPECT_TRUE(cancel.Finished());
    EXPECT_EQ(w->Settings().DirImportFiles, TestRootDir() + "/");
    EXPECT_EQ(w->Settings().ImportFilterIndex, 1);

    QStringList summary;
    DialogDriver drv;
    drv.Do([&](QWidget* d) { choose(d, true); })
        .Inspect([&](QWidget* d) { summary = DialogDriver::Texts(d); })
        .Click("OK");
    w->MenuImportClick();
    ASSERT_TRUE(drv.Finished());
    EXPECT_TRUE(summary.join(' ').contains("Imported 1 of 1 data unit")) << summary.join('|').toStdString();
    EXPECT_EQ(GroupUnits(*w, object, 0, 0).size(), 1u);
    // The folder of the picked file is stored with a closing slash.
    EXPECT_EQ(w->Settings().DirImportFiles, dir + "/");
    EXPECT_EQ(w->Settings().ImportFilterIndex, 2);
}

TEST(ImportCommand, TheZel40UsbPortItemOpensTheImportOfMeterFiles)
{
    StoreLanguage(1);
    auto w = StartWindow();
    QAction* usb = w->Command("PMenuPortZEL40USB");
    ASSERT_TRUE(usb);
    // Index 1 remembers the first filter, so the ZEL-40 filter can only come from the menu item
    // itself.
    w->Settings().ImportFilterIndex = 1;
    QString filter;
    DialogDriver drv;
    drv.Do([&](QWidget* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(fd);
        filter = fd->selectedNameFilter();
        QMetaObject::invokeMethod(fd, "reject", Qt::QueuedConnection);
    });
    usb->trigger();
    ASSERT_TRUE(drv.Finished());
    // The ZEL-40's files are the chosen filter, whatever the import of any meter chose last.
    EXPECT_TRUE(filter.contains("ZEL-40 files")) << filter.toStdString();
}

TEST(ExportCommand, DefaultFileNames)
{
    fixture::Language english(1);
    auto octave = fixture::Input(fixture::Meas(1), 0);
    // Drops the closing " O", because the file name puts the O before the stamp: "X O" becomes
    // "Pomiar O X.txt".
    const QString stamp = octave->InternalName().chopped(2);
    ASSERT_TRUE(octave->InternalName().endsWith(" O"));
    QString expected = "Pomiar O " + stamp + ".txt";
    // A colon cannot stand in a Windows file name, so an apostrophe replaces it.
    expected.replace(':', '\'');
    // The second argument picks the language: 0 gives the Polish word although the fixture has set
    // 1.
    EXPECT_EQ(ExportFileName(*octave, 0), expected);

    auto merged = fixture::Input(fixture::Hist(0, {1}, 3), 1);
    merged->SetMerged(255);
    merged->SetUserName("Street: night");
    const QString name = merged->InternalName();
    ASSERT_TRUE(name.endsWith("++"));
    // Takes what follows the last space, the part with the "++"; the user's name comes after it,
    // its colon replaced too.
    const QString suffix = name.mid(name.lastIndexOf(' ') + 1);
    EXPECT_EQ(ExportFileName(*merged, 1), "History " + suffix + " Street' night.txt");
}

TEST(ExportCommand, ShiftAndCtrlOpenTheFileInsteadOfTheMessage)
{
    StoreLanguage(1);
    auto w = StartWindow();
    TTreeNode* object = w->NewObject();
    TTreeNode* node = AddData(*w, object, 0, fixture::Meas(0), 0, "M 1");
    const QString dir = TestRootDir() + "/export";
    w->Settings().DirExportFiles = dir;
    QDir(dir).removeRecursively();   // made by the command
    w->SelectNode(node);
    const QString file = dir + "/" + ExportFileName(*w->NodeData(node), 1);

    const struct {
        Qt::KeyboardModifiers keys;
        // What the spreadsheet hook answers. With false the hook is still called, but the message
        // appears as well.
        bool spreadsheetOpens;
        bool editor, spreadsheet, message;
    } cases[] = {
        {Qt::NoModifier, true, false, false, true},
        {Qt::ShiftModifier, true, true, false, false},
        {Qt::ControlModifier, true, false, true, false},
        {Qt::ControlModifier, false, false, true, true},
        {Qt::ShiftModifier | Qt::ControlModifier, true, true, true, false},
    };
    for (const auto& c : cases) {
        // Without this, the file of the previous row would satisfy the existence check below.
        QFile::remove(file);
        bool editor = false, spreadsheet = false;
        // Compares first, then stores and returns the result. The hooks capture this pass's locals
        // by reference, so each pass must set them anew before the command runs.
        w->OpenTextFileHook = [&](const QString& f) { return editor = f == file; };
        w->OpenSpreadsheetHook = [&](const QString& f) {
            spreadsheet = f == file;
            return c.spreadsheetOpens;
        };
        QStringList message;
        DialogDriver drv;
        drv.Do([](QWidget* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(fd);
            // Accepts the proposed name untouched, so the file check below also covers the default
            // folder and name.
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        });
        // The message step is added only where a message is due, as Finished() expects every
        // scripted step to have run.
        if (c.message)
            drv.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d); }).Click("OK");
        w->MenuExportClick(c.keys);
        EXPECT_TRUE(drv.Finished()) << int(c.keys);
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(editor, c.editor) << int(c.keys);
        EXPECT_EQ(spreadsheet, c.spreadsheet) << int(c.keys);
        if (c.message) {
            EXPECT_TRUE(message.join(' ').contains("Data exported to file")) << int(c.keys);
        }
    }
}
