/*
 * Checks the settings store behind RegKey: a text file of keys and typed values, reached through
 * handles opened on a key path. Tests write through one handle, then read back through another or
 * compare the raw bytes from FileText. Because a process may reuse what it wrote itself, TouchFile
 * comes between writing and reading where a test wants its own writes parsed again. WriteFile
 * plants a store by hand before a handle is opened. The tests share the one path that
 * SettingsStorePath gives, and several count on their keys being absent from it when they begin.
 */
#include <gtest/gtest.h>

#include "Registry.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace plat;

namespace {

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\ZEL Ziruvav");

// Gives the raw bytes, line ends included, since the file is opened without text translation. A
// file that cannot be opened gives an empty array, the same as an empty file.
QByteArray FileText()
{
    QFile f(SettingsStorePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Appends a comment: the bytes differ, so the next read parses the file again
// instead of using what this process wrote.
void TouchFile()
{
    QFile f(SettingsStorePath());
    // ASSERT_TRUE returns from this helper only, so after a failure the calling test still runs
    // on.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("; touched\n");
}

// Replaces the whole store. The folder is made first because QFile does not create missing
// parents, and the bytes are on disk at return, as the destructor of f closes the file.
void WriteFile(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(SettingsStorePath()).absolutePath());
    QFile f(SettingsStorePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(Registry, StoreLivesInTheConfigFolder)
{
    EXPECT_EQ(SettingsStorePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/tavorix/settings.reg");
    EXPECT_EQ(TavorixKey("ZEL40"), "HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\ZEL40");
}

TEST(Registry, ValuesOfEachTypeRoundTripThroughTheFile)
{
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    // Chosen to strain the quoting: backslashes, quotes, line breaks and control characters in a
    // value, spaces at both ends, and a name that itself holds quotes and an equals sign, so the
    // name cannot be taken to end at the first of either.
    const QList<QPair<QString, QString>> texts = {
        {"Empty", ""},
        {"Polish", QString::fromUtf8("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ")},
        {"Escapes", "a\\b \"quoted\"\r\nnext\tline\x01\x1f\x7f end"},
        {"Path", "C:\\Program Files\\TAVORIX\\ZEL40"},
        {"Spaces", "  lead and trail  "},
        {QString::fromUtf8("Nazwa ż \"x\" = y"), "odd name"},
    };
    const QList<QPair<QString, int32_t>> numbers = {
        {"Zero", 0}, {"Language", 1045}, {"Minus", -1}, {"Min", INT32_MIN}, {"Max", INT32_MAX}};
    // The empty blob must come back as a present value of type Binary, not as a missing one;
    // AllBytes covers the 256 byte values, zero included.
    const QList<QPair<QString, QByteArray>> blobs = {
        {"NoBytes", QByteArray()}, {"AllBytes", allBytes}, {"LimitData", QByteArray(60, '\x80')}};

    {
        RegKey key(kKey, true);
        ASSERT_TRUE(key.IsOpen());
        for (const auto& [n, v] : texts)
            ASSERT_TRUE(key.WriteString(n, v)) << n.toStdString();
        for (const auto& [n, v] : numbers)
            ASSERT_TRUE(key.WriteInteger(n, v));
        for (const auto& [n, v] : blobs)
            ASSERT_TRUE(key.WriteBinary(n, v));
        ASSERT_TRUE(key.WriteBool("RestoreHistory", true));
    }
    TouchFile();

    const RegKey key(kKey);
    ASSERT_TRUE(key.IsOpen());
    for (const auto& [n, v] : texts) {
        EXPECT_EQ(key.ValueType(n), RegType::String);
        EXPECT_EQ(key.ReadString(n), v) << n.toStdString();
    }
    for (const auto& [n, v] : numbers) {
        EXPECT_EQ(key.ValueType(n), RegType::Integer);
        EXPECT_EQ(key.ReadInteger(n), v) << n.toStdString();
    }
    for (const auto& [n, v] : blobs) {
        EXPECT_EQ(key.ValueType(n), RegType::Binary);
        EXPECT_EQ(key.ReadBinary(n), v) << n.toStdString();
    }
    EXPECT_TRUE(key.Bool("RestoreHistory"));
    // 6 texts, 5 numbers, 3 blobs and the one bool make 15 names; more would mean a name was split
    // or stored twice.
    EXPECT_EQ(key.ValueNames().size(), texts.size() + numbers.size() + blobs.size() + 1);

    // The file is text a person can read.
    const QByteArray file = FileText();
    EXPECT_TRUE(file.contains("[HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\ZEL Ziruvav]\n")) << file.constData();
    // Integers are stored as eight hex digits: 1045 is 0x415, and -1 appears as its two's
    // complement, ffffffff.
    EXPECT_TRUE(file.contains("\"Language\"=dword:00000415\n"));
    EXPECT_TRUE(file.contains("\"Minus\"=dword:ffffffff\n"));
    EXPECT_TRUE(file.contains("\"NoBytes\"=hex:\n"));
    EXPECT_TRUE(file.contains("\"Path\"=\"C:\\\\Program Files\\\\TAVORIX\\\\ZEL40\"\n"));
    EXPECT_TRUE(file.contains(QString::fromUtf8("\"Polish\"=\"Zażółć").toUtf8()));
}

TEST(Registry, ReadersTellMissingValuesAndOtherTypes)
{
    RegKey key(kKey, true);
    ASSERT_TRUE(key.WriteString("Text", "12"));
    ASSERT_TRUE(key.WriteInteger("Number", 12));

    // The typed readers do not convert: the text "12" is no integer, and the integer 12 is no
    // text. Their result tests false both for a wrong type and for a missing name; ValueType tells
    // the two apart.
    EXPECT_FALSE(key.ReadInteger("Text"));
    EXPECT_FALSE(key.ReadString("Number"));
    EXPECT_FALSE(key.ReadBinary("Number"));
    EXPECT_FALSE(key.ReadString("Missing"));
    EXPECT_EQ(key.ValueType("Missing"), RegType::None);
    EXPECT_FALSE(key.ValueExists("Missing"));
    // The default stands in for a value of another type as well, so this gives 7 and not the 12
    // that the text spells.
    EXPECT_EQ(key.Integer("Text", 7), 7);
    EXPECT_EQ(key.String("Number", "def"), "def");
    EXPECT_TRUE(key.Bool("Missing", true));
    EXPECT_FALSE(key.Bool("Text", false));

    // A value changes its type when written with another one.
    ASSERT_TRUE(key.WriteBinary("Text", "\x01\x02"));
    EXPECT_EQ(key.ValueType("Text"), RegType::Binary);
    EXPECT_FALSE(key.ReadString("Text"));
}

TEST(Registry, NamesAreComparedWithoutRegardToCase)
{
    RegKey key(kKey, true);
    ASSERT_TRUE(key.WriteInteger("Language", 1045));
    EXPECT_EQ(key.ReadInteger("LANGUAGE"), 1045);
    EXPECT_TRUE(key.ValueExists("language"));

    // Writing under another case replaces the value; the name keeps its first case.
    ASSERT_TRUE(key.WriteInteger("LANGUAGE", 1033));
    EXPECT_EQ(key.ValueNames(), QStringList{"Language"});
    EXPECT_EQ(key.ReadInteger("Language"), 1033);

    // Polish letters fold too.
    ASSERT_TRUE(key.WriteString(QString::fromUtf8("Źródło"), "x"));
    EXPECT_EQ(key.ReadString(QString::fromUtf8("źRÓDŁO")), "x");

    // Key paths as well, the roots also in their short forms.
    const RegKey other("hkey_current_user\\software\\tavorix\\ZEL ZIRUVAV");
    ASSERT_TRUE(other.IsOpen());
    EXPECT_EQ(other.ReadInteger("language"), 1033);
    // One backslash at the end of a path is accepted, unlike the doubled one inside a path that
    // KeysSubkeysAndDeletion expects to be refused.
    EXPECT_TRUE(RegKey::KeyExists("HKCU\\Software\\Tavorix\\zel ziruvav\\"));

    ASSERT_TRUE(key.DeleteValue("LANGUAGE"));
    EXPECT_FALSE(key.ValueExists("Language"));
    // Deleting reports whether there was something to delete, so the second call returns false.
    EXPECT_FALSE(key.DeleteValue("Language"));
}

TEST(Registry, DefaultValueHasTheEmptyName)
{
    RegKey key(TavorixKey("ZEL40"), true);
    ASSERT_TRUE(key.WriteString("", "/opt/tavorix/zel40"));
    ASSERT_TRUE(key.WriteInteger("Language", 1045));
    TouchFile();
    const RegKey again(TavorixKey("ZEL40"));
    EXPECT_EQ(again.ReadString(""), "/opt/tavorix/zel40");
    // A null QString and an empty one name the same default value, which the file writes as @ in
    // place of a quoted name.
    EXPECT_EQ(again.ReadString(QString()), "/opt/tavorix/zel40");
    EXPECT_TRUE(again.ValueNames().contains(""));
    EXPECT_TRUE(FileText().contains("\n@=\"/opt/tavorix/zel40\"\n"));
}

TEST(Registry, KeysSubkeysAndDeletion)
{
    // Needs a store without kKey. Opening without the create flag makes nothing, and a handle that
    // is not open refuses writes.
    EXPECT_FALSE(RegKey(kKey).IsOpen());
    EXPECT_FALSE(RegKey(kKey).WriteString("x", "y"));   // not created
    EXPECT_TRUE(RegKey("HKEY_CURRENT_USER").IsOpen());

    ASSERT_TRUE(RegKey(kKey + "\\Limits\\A", true).IsOpen());
    ASSERT_TRUE(RegKey(kKey + "\\Limits\\B", true).WriteInteger("n", 1));
    ASSERT_TRUE(RegKey(kKey + " Beta", true).IsOpen());   // sorts between the key and its subkeys
    ASSERT_TRUE(RegKey(TavorixKey("ZEL40"), true).IsOpen());

    EXPECT_TRUE(RegKey::KeyExists(kKey));                  // parents are made too
    EXPECT_EQ(RegKey("HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX").SubKeys(),
              (QStringList{"ZEL Ziruvav", "ZEL Ziruvav Beta", "ZEL40"}));
    // Only direct children are listed, each once: Limits\A and Limits\B both show up here as the
    // single name Limits.
    EXPECT_EQ(RegKey(kKey).SubKeys(), QStringList{"Limits"});
    EXPECT_EQ(RegKey(kKey + "\\limits").SubKeys(), (QStringList{"A", "B"}));

    // Deletion takes the whole subtree. " Beta" shares the key's text as a prefix but is a
    // sibling, so matching must stop at a backslash; and as it sorts before the subkeys, a scan
    // that ended at the first stranger would leave Limits behind.
    ASSERT_TRUE(RegKey::DeleteKey(kKey));
    EXPECT_FALSE(RegKey::KeyExists(kKey));
    EXPECT_FALSE(RegKey::KeyExists(kKey + "\\Limits\\B"));
    EXPECT_TRUE(RegKey::KeyExists(kKey + " Beta"));
    EXPECT_FALSE(RegKey::DeleteKey(kKey));
    EXPECT_FALSE(RegKey::DeleteKey("HKEY_CURRENT_USER"));

    // Paths that are no keys.
    for (const QString& bad : {QString(), QString("NOWHERE\\x"), QString("HKEY_CURRENT_USER\\\\x"),
                               QString("HKEY_CURRENT_USER\\a\nb")}) {
        // Even with the create flag these stay closed: an empty path, an unknown root, an empty
        // part between two backslashes, and a line break, which would split the key's line in the
        // file.
        RegKey k(bad, true);
        EXPECT_FALSE(k.IsOpen()) << bad.toStdString();
        EXPECT_FALSE(k.WriteInteger("x", 1));
    }
}

TEST(Registry, HandWrittenFileIsReadAndDamagedLinesAreKept)
{
    WriteFile("; my settings\r\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\ZEL40]\r\n"
              "  \"Language\" = dword:415  \r\n"
              "\"Broken\"=dword:xyz\r\n"
              "@=\"/opt/zel40\"\r\n"
              "\"Data\"=hex:01, 02,ff\r\n"
              "this is no line of the store\r\n"
              "[NOWHERE\\x]\r\n"
              "\"Lost\"=dword:1\r\n");
    RegKey key(TavorixKey("ZEL40"));
    ASSERT_TRUE(key.IsOpen());
    // Spaces around the line and the equals sign are ignored, as are missing leading zeros:
    // dword:415 reads as 1045.
    EXPECT_EQ(key.ReadInteger("Language"), 1045);
    EXPECT_EQ(key.ReadString(""), "/opt/zel40");
    EXPECT_EQ(key.ReadBinary("Data"), QByteArray("\x01\x02\xff"));
    EXPECT_FALSE(key.ValueExists("Broken"));
    // Taken before the write below, which replaces the file, so that the .bad copy can be compared
    // with it byte for byte.
    const QByteArray original = FileText();

    // The next write keeps the damaged file beside the store.
    ASSERT_TRUE(key.WriteInteger("Language", 1033));
    QFile bad(SettingsStorePath() + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), original);
    EXPECT_EQ(RegKey(TavorixKey("ZEL40")).ReadBinary("Data"), QByteArray("\x01\x02\xff"));
    EXPECT_FALSE(QFile::exists(SettingsStorePath() + ".tmp"));
}

TEST(Registry, WritingWhatIsThereLeavesTheFileAloneAndSeveralValuesGoTogether)
{
    WriteFile("; mine\r\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\ZEL40]\r\n"
              "\"Language\"=dword:415\r\n"
              "\"Dir\"=\"/data\"\r\n"
              "\"Data\"=hex:01,02\r\n");
    // Read before the handle is opened, so the comparison below also shows that the create flag
    // leaves a store alone when the key exists.
    const QByteArray original = FileText();
    RegKey key(TavorixKey("ZEL40"), true);
    using V = RegValue;
    // Nothing changes (names in another case are the same names): the file stays as the
    // person wrote it, comment and line ends included.
    EXPECT_TRUE(key.WriteInteger("language", 1045));
    EXPECT_TRUE(key.WriteValues({V::String("DIR", "/data"), V::Binary("Data", "\x01\x02"), V::Integer("Language", 1045)}));
    EXPECT_EQ(FileText(), original);

    // A new value, a changed one and one of another type, all in one write.
    EXPECT_TRUE(key.WriteValues({V::String("Dir", "/data"), V::Bool("Flag", true), V::String("Language", "PL"),
                                 V::Binary("Data", "\x03")}));
    TouchFile();
    const RegKey read(TavorixKey("ZEL40"));
    EXPECT_EQ(read.ReadString("Dir"), "/data");
    EXPECT_TRUE(read.Bool("Flag"));
    EXPECT_EQ(read.ReadString("Language"), "PL");
    EXPECT_EQ(read.ReadBinary("Data"), QByteArray("\x03"));
    // Replaced values keep their place and the spelling of their names, even when the type changes
    // as with Language; the new Flag goes last.
    EXPECT_EQ(read.ValueNames(), (QStringList{"Language", "Dir", "Data", "Flag"}));
    // WriteValues does not create the key either: it fails, and the key stays absent.
    EXPECT_FALSE(RegKey(TavorixKey("Nowhere")).WriteValues({V::Bool("Flag", true)}));
    EXPECT_FALSE(RegKey::KeyExists(TavorixKey("Nowhere")));
}

TEST(Registry, WriteThatCannotReadTheFileChangesNothing)
{
    // The store's place is taken by a folder: nothing can be read, nothing is written.
    QDir().mkpath(SettingsStorePath());
    // The create flag must not treat an unreadable store as an empty one, or the next write would
    // replace settings that could not be read.
    RegKey key(kKey, true);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(RegKey(kKey).WriteInteger("x", 1));
    EXPECT_TRUE(QFileInfo(SettingsStorePath()).isDir());
}

TEST(Registry, TwoProcessesWritingAtOnceBothKeepTheirValues)
{
    QString dir = ProgramDir();
    if (dir.isEmpty())   // run outside ctest: the programs lie beside the tests' folder
        dir = QCoreApplication::applicationDirPath() + "/../bin";
    const QString program = dir + "/zel_test_regwriter";
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    constexpr int kCount = 60;
    // This handle is opened before the other processes write. Its later writes must take in what
    // they have added meanwhile; writing back an older view of the file would drop their values.
    RegKey key(kKey, true);
    ASSERT_TRUE(key.WriteString("Before", "kept"));

    QProcess a, b;
    // The arguments are the key, a name prefix and a count; the check below expects A0 to A59
    // holding 0 to 59. start() does not wait for the program to finish, so the three writers can
    // overlap.
    a.start(program, {kKey, "A", QString::number(kCount)});
    b.start(program, {kKey, "B", QString::number(kCount)});
    // This process writes at the same time as well.
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(key.WriteInteger(QString("C%1").arg(i), i));
    ASSERT_TRUE(a.waitForFinished(30000));
    ASSERT_TRUE(b.waitForFinished(30000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().constData();

    const RegKey after(kKey);
    for (const char* prefix : {"A", "B", "C"})
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(after.ReadInteger(QString("%1%2").arg(prefix).arg(i)), i) << prefix << i;
    EXPECT_EQ(after.ReadString("Before"), "kept");
    // Three writers with 60 values each, and Before, make 181: nothing lost and nothing doubled.
    EXPECT_EQ(after.ValueNames().size(), 3 * kCount + 1);
}
