// Disk and folder guards, backups, file times, and the safe writer.
#include "DialogDriver.h"
#include "FilesTestUtil.h"
#include "ZiruvavDisk.h"
#include "SafeFile.h"

#include <QFileInfo>
#include <QThread>
#include <sys/stat.h>

using namespace ziruvav;

namespace {
class DiskTest : public FilesTest {};
} // namespace

TEST_F(DiskTest, FolderExistsTestsRootsFoldersAndPlainFiles)
{
    // FolderExists answers true for a visible plain file as well, so its result alone doesn't
    // prove that the path is a directory. The dot file answers false here, though PathExists
    // further down finds it.
    Save(Path("plain.txt"), "x");
    Save(Path(".hidden"), "x");
    EXPECT_TRUE(FolderExists("/"));
    EXPECT_TRUE(FolderExists("//"));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_TRUE(FolderExists(dir + "//"));
    EXPECT_TRUE(FolderExists(Path("plain.txt")));
    EXPECT_FALSE(FolderExists(Path(".hidden")));
    EXPECT_FALSE(FolderExists(Path("none")));
    {
        // Short relative names and names with ":" are folders like any other.
        const QString cwd = QDir::currentPath();
        // The current folder belongs to the whole process. The checks up to the restoring call use
        // EXPECT, so a failed one doesn't return early and leave later tests in this folder.
        ASSERT_TRUE(QDir::setCurrent(dir));
        EXPECT_FALSE(FolderExists("q"));
        EXPECT_FALSE(FolderExists("q:"));
        QDir().mkpath(Path("q"));
        EXPECT_TRUE(FolderExists("q"));
        QDir::setCurrent(cwd);
    }
    EXPECT_TRUE(PathExists(Path(".hidden")));
    EXPECT_FALSE(PathExists(Path("none")));
    int32_t size = -1;
    EXPECT_TRUE(FileSizeOf(Path("plain.txt"), size));
    EXPECT_EQ(size, 1);
    // Starting from -1 shows that DriveTypeOf writes 0 even when it returns false for an empty
    // path.
    int type = -1;
    EXPECT_FALSE(DriveTypeOf("", type));
    EXPECT_EQ(type, 0);
    // None of these three folders exists, yet the drive type is still found, so a path may be
    // checked before it is made.
    EXPECT_TRUE(DriveTypeOf(Path("not/yet/there"), type));
    EXPECT_NE(type, int(DriveCdRom));
}

TEST_F(DiskTest, CheckWritablePathCreatesMissingParentsSilently)
{
    const QString deep = Path("a/b/c/");
    // No dialog driver is set up, because with false the missing levels are made without a
    // question. The second call takes the same path when the folder is already there.
    EXPECT_TRUE(CheckWritablePath(deep, false));
    EXPECT_TRUE(QFileInfo(Path("a/b/c")).isDir());
    EXPECT_TRUE(CheckWritablePath(deep, false));
}

TEST_F(DiskTest, BackupNameByPlace)
{
    const QString data = dir + "/data";
    // The backup keeps its plain name if it goes to another folder. If it would land on the source
    // file itself, a "~" goes in front of the extension: Hall.zel becomes Hall.~zel, and Hall
    // without an extension becomes "Hall.~". A trailing slash on the backup folder makes no
    // difference.
    EXPECT_EQ(BackupCopyName(data + "/Hall.zel", data, data), data + "/Hall.~zel");
    EXPECT_EQ(BackupCopyName(data + "/Hall.zel", dir + "/bak/", data), dir + "/bak/Hall.zel");
    EXPECT_EQ(BackupCopyName(dir + "/bak/Hall.zel", dir + "/bak", data), dir + "/bak/Hall.~zel");
    EXPECT_EQ(BackupCopyName(data + "/Hall", data, data), data + "/Hall.~");
}

TEST_F(DiskTest, MakeBackupCopyKeepsThePreviousVersion)
{
    viewer.DataDir = dir;
    viewer.BackupDir = dir;
    Save(Path("Hall.zel"), "first");
    // The older backup is made read-only next, so the copy has to replace a file that it couldn't
    // simply open for writing.
    Save(Path("Hall.~zel"), "older");
    ::chmod(QFile::encodeName(Path("Hall.~zel")).constData(), 0444);
    MakeBackupCopy(Path("Hall.zel"));
    EXPECT_EQ(Load(Path("Hall.~zel")), "first");
    // The test doesn't create bak, so the copy must make the folder before it can write there.
    viewer.BackupDir = dir + "/bak";
    MakeBackupCopy(Path("Hall.zel"));
    EXPECT_EQ(Load(dir + "/bak/Hall.zel"), "first");
    // A missing source is passed over and leaves no empty backup behind.
    MakeBackupCopy(Path("missing.zel"));
    EXPECT_FALSE(PathExists(dir + "/bak/missing.zel"));
}

TEST_F(DiskTest, DeleteForcedAndClearTempSounds)
{
    const QString t = viewer.TempSound + "/";
    // The three files cover the rules of the sweep: a read-only file still goes, the extension
    // matches in either case, and a reference file (.zlc) stays.
    Save(t + "a.wav", "1");
    Save(t + "B.WAV", "2");
    Save(t + "a.zlc", "3");
    ::chmod(QFile::encodeName(t + "a.wav").constData(), 0444);
    ClearTempSounds();
    EXPECT_FALSE(PathExists(t + "a.wav"));
    EXPECT_FALSE(PathExists(t + "B.WAV"));
    EXPECT_TRUE(PathExists(t + "a.zlc"));
    EXPECT_TRUE(DeleteFileForced(t + "a.zlc"));
    // A second deletion reports false because the file is gone, and a folder is refused.
    EXPECT_FALSE(DeleteFileForced(t + "a.zlc"));
    EXPECT_FALSE(DeleteFileForced(viewer.TempSound));
}

TEST_F(DiskTest, FileTimes)
{
    EXPECT_EQ(FileTimeText(Path("missing"), 0), "");
    Save(Path("t.bin"), "x");
    const QString mod = FileTimeText(Path("t.bin"), 7);
    // The text has a fixed width: 10 characters of date, a space, and 12 of time with milliseconds
    // make 23.
    EXPECT_EQ(mod.size(), 23);
    EXPECT_EQ(mod, FileModifiedText(Path("t.bin")));
    EXPECT_EQ(mod, FileTimeFormat(QFileInfo(Path("t.bin")).lastModified()));
    const QDateTime when = ParseFileTimeText("2019-03-04 05:06:07.089");
    ASSERT_TRUE(when.isValid());
    // Setting the creation time may fail on the file system in use, so these checks run only after
    // it succeeded. Selector 7 above gave the modification time; -3 gives the creation time, and
    // changing that must leave the modification time as it was.
    if (SetFileCreationTime(Path("t.bin"), when)) {
        EXPECT_EQ(FileCreatedText(Path("t.bin")), "2019-03-04 05:06:07.089");
        EXPECT_EQ(FileTimeText(Path("t.bin"), -3), "2019-03-04 05:06:07.089");
        EXPECT_EQ(FileModifiedText(Path("t.bin")), mod);
    }
    // Month 13 must give an invalid date, not roll over into the next year.
    EXPECT_FALSE(ParseFileTimeText("2019-13-04 05:06:07.089").isValid());
}

TEST_F(DiskTest, SafeWriterReplacesOnlyAfterCommit)
{
    const QString file = Path("s.txt");
    Save(file, "old");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    {
        // The inner scope ends without Commit, so the destructor has to drop the new bytes. Until
        // Commit the target keeps its old content, even after a successful Write.
        plat::SafeFileWriter w(file);
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write(QByteArray("new")));
        EXPECT_EQ(Load(file), "old");
    } // abandoned
    EXPECT_EQ(Load(file), "old");
    // Hidden files are counted too, so a leftover working file would show up as a second entry.
    // The Temp folder from SetUp isn't a file and doesn't count.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
    plat::SafeFileWriter w(file);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write(QByteArray("new")));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(Load(file), "new");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mode set before the replacement must survive it; a new file with default permissions
    // would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    plat::SafeFileWriter bad(Path("no/such/folder/f.txt"));
    EXPECT_FALSE(bad.Open());
}

TEST_F(DiskTest, OverwriteQuestionsAndRefusals)
{
    const QString file = Path(".locked.zel");
    Save(file, "x");
    ::chmod(QFile::encodeName(file).constData(), 0444);
    DialogDriver drv;
    QStringList seen;
    QString focused;
    // The steps are queued before the call that opens the dialog. The inspection comes ahead of
    // the click, while the texts and the focus can still be read.
    drv.Inspect([&](QWidget* d) {
           seen = DialogDriver::Texts(d);
           focused = DialogDriver::FocusedButtonText(d);
       })
        .Click("No");
    EXPECT_FALSE(ConfirmOverwriteSave(file));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("has attributes 'read only', 'hidden'"));
    // The focus rests on No, so a stray Enter doesn't overwrite a protected file.
    EXPECT_EQ(focused, "No");

    DialogDriver yes;
    yes.Click("Yes");
    EXPECT_TRUE(ConfirmOverwriteFile(file, "Save"));
    EXPECT_TRUE(yes.Finished());

    QDir().mkpath(Path("taken.zel"));
    DialogDriver folder;
    folder.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(ConfirmOverwriteSave(Path("taken.zel")));
    EXPECT_TRUE(folder.Finished());
    EXPECT_TRUE(seen.join(" ").contains("because directory"));

    // No driver is waiting from here on: an ordinary file and an absent one are both accepted
    // without a dialog.
    Save(Path("plain.zel"), "x");
    EXPECT_TRUE(ConfirmOverwriteSave(Path("plain.zel")));
    EXPECT_TRUE(ConfirmOverwriteSave(Path("absent.zel")));
}

TEST_F(DiskTest, MissingFolderIsCreatedWhenTheUserAgrees)
{
    DialogDriver no;
    no.Click("No");
    EXPECT_FALSE(ConfirmWritablePath(Path("new/sub")));
    EXPECT_TRUE(no.Finished());
    // After No not even the upper level may be left behind; after Yes both levels are made by one
    // answer.
    EXPECT_FALSE(PathExists(Path("new")));
    DialogDriver yes;
    QStringList seen;
    yes.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("Yes");
    EXPECT_TRUE(ConfirmWritablePath(Path("new/sub")));
    EXPECT_TRUE(yes.Finished());
    EXPECT_TRUE(seen.join(" ").contains("doesn't exist."));
    EXPECT_TRUE(FolderExists(Path("new/sub")));
}
