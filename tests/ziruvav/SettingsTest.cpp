// The viewer's settings: defaults, the reading order and its stop at a value of another
// type, the language choice, History, the folder rules and the icon of the ".zel" type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "Registry.h"
#include "TestEnv.h"
#include "ZiruvavSettings.h"

using namespace ziruvav;

namespace {

// Opened with true because the tests write and delete values through it; the tests that only look
// at stored values open the key without that argument.
plat::RegKey Key() { return plat::RegKey(ViewerSettingsKey(), true); }

} // namespace

TEST(ViewerSettings, FreshUserKeepsTheDefaults)
{
    TViewerSettings s = DefaultSettings("/d/ZEL Ziruvav/", 1);
    // With nothing stored the call returns false and leaves the settings as DefaultSettings filled
    // them, which the lines below go through.
    EXPECT_FALSE(ReadSettings(s, 3));
    EXPECT_EQ(s.DirDataFiles, "/d/ZEL Ziruvav/Measures Data/");
    EXPECT_EQ(s.DirBackupFiles, "/d/ZEL Ziruvav/Backup/");
    EXPECT_EQ(s.DirImportFiles, "/d/ZEL Ziruvav/");
    EXPECT_TRUE(s.AskBeforePasteDelete && s.AskAboutDestinationObject && s.CreateBackupFile
                && s.RestoreHistory && s.ShowHint && s.EditSynchronize && s.WordWrapComment && s.FirstHelpOpen);
    EXPECT_FALSE(s.CloseAfterGetMemo || s.ShowBufMeter || s.HideMeter || s.AutoSizeDataList
                 || s.WinStateMaximized);
    EXPECT_EQ(s.SortFlag, uint32_t(SortByNameBit));
    EXPECT_EQ(s.ImportFilterIndex, 1);
    // The language passed to DefaultSettings also picks the names of the default folders: 1 gives
    // "Measures Data" and "Backup", 0 the Polish names.
    const TViewerSettings pl = DefaultSettings("/d/", 0);
    EXPECT_EQ(pl.DirDataFiles, "/d/Dane pomiarowe/");
    EXPECT_EQ(pl.DirExportFiles, "/d/Eksport/");
    EXPECT_EQ(pl.DirBackupFiles, "/d/Kopie zapasowe/");
}

TEST(ViewerSettings, WrittenValuesReadBack)
{
    TViewerSettings s = DefaultSettings("/d/", 0);
    s.WindowWidth = 800;
    s.WindowHeight = 600;
    s.WinObjectSize = 210;
    // The switches are set against their defaults, those that start off to true and those that
    // start on to false. A value that was not written or not read would come back as its default
    // and fail the test.
    s.CloseAfterGetMemo = s.HideMeter = s.AutoSizeDataList = s.WinStateMaximized = true;
    s.ShowHint = s.WordWrapComment = false;
    s.DirExportFiles = "/x/export/";
    s.ImportFilterIndex = 4;
    s.MeterType = 2;
    s.SortFlag = SortByModifyDateBit | SortNotSavedLastBit;
    ASSERT_TRUE(WriteSettings(s));
    // Written as the stored layouts: booleans 0/1, the size packed in one word.
    const plat::RegKey k(ViewerSettingsKey());
    // The height is in the upper 16 bits and the width in the lower: 600 * 65536 + 800 = 39322400.
    EXPECT_EQ(k.ReadInteger("WindowSize").value_or(0), (600 << 16) | 800);
    EXPECT_EQ(k.ReadInteger("HideMeter").value_or(-1), 1);
    // WriteSettings leaves these two values alone. The language has its own function,
    // WriteLanguage, so saving the other settings does not fix a language the user never chose.
    EXPECT_FALSE(k.ValueExists("FirstHelpOpen"));
    EXPECT_FALSE(k.ValueExists("Language"));

    // Read into a second set of fresh defaults, so that only the stored values can bring the
    // changes back.
    TViewerSettings r = DefaultSettings("/d/", 0);
    ASSERT_TRUE(ReadSettings(r, 3));
    EXPECT_EQ(r.WindowWidth, 800);
    EXPECT_EQ(r.WindowHeight, 600);
    EXPECT_EQ(r.WinObjectSize, 210);
    EXPECT_TRUE(r.CloseAfterGetMemo && r.HideMeter && r.AutoSizeDataList && r.WinStateMaximized);
    EXPECT_FALSE(r.ShowHint || r.WordWrapComment);
    EXPECT_EQ(r.DirExportFiles, "/x/export/");
    EXPECT_EQ(r.ImportFilterIndex, 4);
    EXPECT_EQ(r.MeterType, 2);
    EXPECT_EQ(r.SortFlag, uint32_t(SortByModifyDateBit | SortNotSavedLastBit));
}

TEST(ViewerSettings, StoredOddities)
{
    plat::RegKey k = Key();
    // A width of 0 and a negative height; a meter position past the combo; any non-zero
    // byte of SortFlag checks its item; a folder without its delimiter; an empty folder.
    k.WriteInteger("WindowSize", int32_t(0xFFFF0000u));
    // ReadSettings is given 3 here, as in WrittenValuesReadBack, where position 2 is kept; 7 is
    // out of range and becomes 0.
    k.WriteInteger("MeterType", 7);
    // Of the bytes 01 00 02 00 two are not zero, so two sort flags are expected. The 2 counts just
    // as the 1 does.
    k.WriteInteger("SortFlag", 0x01000200);
    k.WriteString("DirDataFiles", "/data/here");
    k.WriteString("DirExportFiles", "");
    TViewerSettings s = DefaultSettings("/d/", 1);
    ASSERT_TRUE(ReadSettings(s, 3));
    EXPECT_EQ(s.WindowWidth, 0);
    EXPECT_EQ(s.WindowHeight, -1);
    EXPECT_EQ(s.MeterType, 0);
    EXPECT_EQ(s.SortFlag, uint32_t(SortByCreateDateBit | SortNotSavedLastBit));
    EXPECT_EQ(s.DirDataFiles, "/data/here/");
    // An empty folder counts as not set: the default for language 1 under "/d/" stays, instead of
    // an empty path or a lone delimiter.
    EXPECT_EQ(s.DirExportFiles, "/d/Export/");
}

TEST(ViewerSettings, AValueOfAnotherTypeEndsTheReading)
{
    plat::RegKey k = Key();
    k.WriteInteger("WinObjectSize", 300);
    // What counts is the order in which ReadSettings asks for the values, not the order of writing
    // here. The string stands where a number is expected and ends the reading, so the valid values
    // asked for later keep their defaults too.
    k.WriteString("CreateBackupFile", "yes");   // read before HideMeter and ShowHint
    k.WriteInteger("HideMeter", 1);
    k.WriteInteger("ShowHint", 0);
    TViewerSettings s = DefaultSettings("/d/", 1);
    ReadSettings(s, 3);
    EXPECT_EQ(s.WinObjectSize, 300);          // before the odd value: taken
    EXPECT_TRUE(s.CreateBackupFile);          // the odd value: default kept
    EXPECT_FALSE(s.HideMeter);                // after it: not read
    EXPECT_TRUE(s.ShowHint);
}

TEST(ViewerSettings, LanguageChoice)
{
    // A stored choice goes before the system's language: 1033 gives 1 under a Polish LANG, and
    // 1045 gives 0 under "C". With no stored value LANG decides. A stored number of another
    // language, such as 1031, gives 1.
    struct Case {
        const char* lang;
        int stored;   // -1: no value
        int expected;
    } cases[] = {
        {"pl_PL.UTF-8", -1, 0}, {"en_GB.UTF-8", -1, 1}, {"pl_PL.UTF-8", 1033, 1},
        {"C.UTF-8", 1045, 0},   {"pl_PL.UTF-8", 0, 0},  {"C.UTF-8", 1031, 1},
    };
    // LANG belongs to the whole process, so the old value is kept and put back at the end for the
    // tests that follow.
    const QByteArray saved = qgetenv("LANG");
    for (const Case& c : cases) {
        qputenv("LANG", c.lang);
        plat::RegKey k = Key();
        // The value has to be removed, not merely left unwritten, or a number stored earlier would
        // decide in place of LANG.
        if (c.stored < 0)
            k.DeleteValue("Language");
        else
            k.WriteInteger("Language", c.stored);
        EXPECT_EQ(ReadLanguage(), c.expected) << c.lang << " " << c.stored;
    }
    ASSERT_TRUE(WriteLanguage(1));
    // The index 1 is not stored as it is but as 1033, the number that the reading turns back into
    // 1.
    EXPECT_EQ(plat::RegKey(ViewerSettingsKey()).ReadInteger("Language").value_or(0), 1033);
    qputenv("LANG", saved);
}

TEST(ViewerSettings, HistoryHoldsEachOnDiskFileOnce)
{
    // An entry is a name, a bar and a row of flags, and the first flag has to be 1 for a file on
    // disk. "Nowy obiekt" with 0 and "/c/Bad.zel" with x drop out, while a lone "1" is enough for
    // "/b/Two.zel". "/a/one.ZEL" differs from the first entry only in case and counts as the same
    // file, so the first spelling is kept.
    const QStringList entries = {
        "/a/One.zel|100" + QString(46, 'x') + "2.63", "Nowy obiekt|000" + QString(46, 'x') + "2.63",
        "/a/one.ZEL|110" + QString(46, 'x') + "2.63", "/b/Two.zel|1", "/c/Bad.zel|x00",
    };
    EXPECT_EQ(HistoryText(entries), "/a/One.zel\r\n/b/Two.zel");
    ASSERT_TRUE(WriteHistory(entries));
    EXPECT_EQ(ReadHistory(), QStringList({"/a/One.zel", "/b/Two.zel"}));
    // Empty lines, at the start or between names, are passed over and do not become entries with
    // an empty name.
    Key().WriteString("History", "\r\n/x.zel\r\n\r\n/y.zel");
    EXPECT_EQ(ReadHistory(), QStringList({"/x.zel", "/y.zel"}));
}

TEST(ViewerSettings, MissingFoldersFallBackAndAreMade)
{
    const QString doc = TestRootDir() + "/docs/ZEL Ziruvav/";
    const TViewerSettings d = DefaultSettings(doc, 0);
    TViewerSettings s = d;
    // Only this folder is missing without being a default; the import folder is set to one that
    // exists and must therefore be kept.
    s.DirDataFiles = "/no/such/drive/data/";
    s.DirImportFiles = TestRootDir() + "/";
    ReplaceMissingFolders(s, d);
    EXPECT_EQ(s.DirDataFiles, d.DirDataFiles);
    EXPECT_EQ(s.DirImportFiles, TestRootDir() + "/");
    // Called after the replacement, so that it makes the default folders and does not try to make
    // the unreachable one.
    CreateMissingFolders(s);
    for (const QString& f : {d.DirDataFiles, d.DirExportFiles, d.DirBackupFiles, d.DirReadWriteTable})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
}

// ---- The icon of the ".zel" association ------------------------------------------------

namespace {

// A user's data and config folders with what ties ".zel" files to a program. entry is built from
// data, so data has to stay declared before it: members are initialised in the order of their
// declaration.
struct Association {
    QString data = TestRootDir() + "/assoc/data";
    QString config = TestRootDir() + "/assoc/config";
    QString entry = data + "/applications/ziruvav.desktop";

    void Write(const QString& path, const QString& text)
    {
        // QFile creates the file but not the folders above it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // The three files form a chain: the MIME package gives "*.ZEL" its type, mimeapps.list names
    // the default desktop entry of that type, and the entry holds the command. The tests vary only
    // the entry, so its text decides what the repair does.
    void Make(const QString& entryText)
    {
        Write(data + "/mime/packages/zel.xml",
              "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "<mime-type type=\"application/x-zel\"><glob pattern=\"*.ZEL\"/></mime-type>\n</mime-info>\n");
        Write(config + "/mimeapps.list", "[Added Associations]\nx=y.desktop\n[Default Applications]\n"
                                         "application/x-zel=ziruvav.desktop;\n");
        Write(entry, entryText);
    }
    // Read from the disk at each call, so a comparison before and after a repair sees what was
    // really written.
    QString Entry() const
    {
        QFile f(entry);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

} // namespace

TEST(DataFileIcon, ProgramInCommand)
{
    // A quoted program is taken from between its quotes and an unquoted one up to the space, each
    // without the "%f" argument. The name is accepted in lower case too; a command of another
    // program gives an empty text.
    EXPECT_EQ(ProgramInCommand("\"/opt/tavorix/ZEL_Ziruvav\" \"%f\""), "/opt/tavorix/ZEL_Ziruvav");
    EXPECT_EQ(ProgramInCommand("/opt/zel_ziruvav %f"), "/opt/zel_ziruvav");
    EXPECT_EQ(ProgramInCommand("libreoffice %f"), "");
}

TEST(DataFileIcon, AnAssociationWithoutIconGetsTheProgramsIcon)
{
    Association a;
    a.Make("[Desktop Entry]\nType=Application\nName=ZEL Ziruvav\nExec=\"/opt/tavorix/ZEL_Ziruvav\" \"%f\"\n");
    ASSERT_TRUE(RepairDataFileIcon({a.data, a.config}));
    // The icon is placed in the icon theme folders below the same data folder, and the entry
    // refers to it by its full path.
    const QString icon = a.data + "/icons/hicolor/48x48/apps/ZEL_Ziruvav.png";
    EXPECT_TRUE(a.Entry().contains("\nIcon=" + icon + "\n")) << a.Entry().toStdString();
    EXPECT_TRUE(QFileInfo(icon).size() > 0);
    // Once it has an icon nothing changes.
    const QString before = a.Entry();
    EXPECT_FALSE(RepairDataFileIcon({a.data, a.config}));
    EXPECT_EQ(a.Entry(), before);
}

TEST(DataFileIcon, OtherAssociationsStayAsTheyAre)
{
    Association a;
    // This entry has no Icon line either, so the missing icon alone is not enough for a repair:
    // the program in Exec has to be the viewer.
    const QString foreign = "[Desktop Entry]\nType=Application\nExec=libreoffice %f\n";
    a.Make(foreign);
    EXPECT_FALSE(RepairDataFileIcon({a.data, a.config}));
    EXPECT_EQ(a.Entry(), foreign);
    // No association at all: nothing is made.
    const QString empty = TestRootDir() + "/none";
    EXPECT_FALSE(RepairDataFileIcon({empty, empty}));
    // The repair must not create folders while it looks for an association.
    EXPECT_FALSE(QFileInfo::exists(empty));
}
