// ZEL40's settings, language choice and command line.
#include "Registry.h"
#include "TestEnv.h"
#include "ZEL40Settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace zel40;
using sharelink::TChildState;

namespace {

struct EnvScope {
    EnvScope(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        ::setenv(name, value, 1);
    }
    ~EnvScope()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

void Write(const char* name, const QVariant& v)
{
    plat::RegKey key(SettingsKey(), true);
    if (v.typeId() == QMetaType::QByteArray)
        key.WriteBinary(QString::fromLatin1(name), v.toByteArray());
    else if (v.typeId() == QMetaType::Int)
        key.WriteInteger(QString::fromLatin1(name), v.toInt());
    else
        key.WriteString(QString::fromLatin1(name), v.toString());
}

} // namespace

TEST(Zel40Settings, ValuesAreTakenOnlyWhenValid)
{
    TZel40Settings s;
    ReadSettings(s);   // no key: the defaults
    EXPECT_EQ(s.PortParam, kDefaultLine);
    EXPECT_EQ(s.LevelCAL, 9400);
    EXPECT_EQ(s.LevelMicCorr, -15);
    EXPECT_TRUE(s.ExportDir.isEmpty());

    struct Case {
        QByteArray bytes;
        TLineSettings want;
    } cases[] = {
        {QByteArray::fromHex("0A020302"), {10, 2, 3, 2}},
        {QByteArray::fromHex("0E000400"), kDefaultLine},   // baud index 14
        {QByteArray::fromHex("08050400"), kDefaultLine},   // parity 5
        {QByteArray::fromHex("08000500"), kDefaultLine},   // data bits 5
        {QByteArray::fromHex("08000403"), kDefaultLine},   // stop bits 3
        {QByteArray::fromHex("0A0204"), kDefaultLine},     // three bytes
        {QByteArray::fromHex("0A02030200"), kDefaultLine}, // five bytes
    };
    for (const Case& c : cases) {
        Write("PortParam", c.bytes);
        TZel40Settings t;
        ReadSettings(t);
        EXPECT_EQ(t.PortParam, c.want) << c.bytes.toHex().constData();
    }
    // A PortParam of the wrong type is not binary: the default stays.
    Write("PortParam", QStringLiteral("0A020302"));
    TZel40Settings t;
    ReadSettings(t);
    EXPECT_EQ(t.PortParam, kDefaultLine);

    // Levels are 16-bit values; an export folder that does not exist falls back.
    Write("LevelCAL", 11400);
    Write("LevelMicCorr", -30);
    Write("PortName", QStringLiteral("COM4"));
    Write("ExportDir", QStringLiteral("/no/such/folder/"));
    ReadSettings(t);
    EXPECT_EQ(t.LevelCAL, 11400);
    EXPECT_EQ(t.LevelMicCorr, -30);
    EXPECT_EQ(t.PortName, "COM4");
    EXPECT_EQ(t.ExportDir, DefaultExportDir());
    EXPECT_TRUE(t.ExportDir.endsWith("ZEL40/"));
    Write("ExportDir", QDir::tempPath());
    ReadSettings(t);
    EXPECT_EQ(t.ExportDir, QDir::tempPath());
    // A file of that name is no folder to export into.
    QFile file(TestRootDir() + "/ZEL40");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Write("ExportDir", file.fileName() + "/");
    ReadSettings(t);
    EXPECT_EQ(t.ExportDir, DefaultExportDir());

    // Written and read back.
    t.PortParam = {5, 1, 3, 2};
    t.DataDir = QStringLiteral("/data/ZEL40/");
    ASSERT_TRUE(WriteSettings(t));
    TZel40Settings u;
    ReadSettings(u);
    EXPECT_EQ(u.PortParam, t.PortParam);
    EXPECT_EQ(u.DataDir, t.DataDir);
    EXPECT_EQ(plat::RegKey(SettingsKey()).ReadBinary("PortParam")->toHex(), QByteArray("05010302"));
}

// The default export folder lies in the documents folder; without one on the desktop in
// the home folder, never beside the program (where "ZEL40" is the program file itself).
TEST(Zel40Settings, TheDefaultExportFolderCanBeMade)
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(docs.startsWith(TestRootDir())) << docs.toStdString();   // the test's own home
    QDir(docs).removeRecursively();
    EXPECT_EQ(DefaultExportDir(), QDir::homePath() + "/ZEL40/");
    ASSERT_TRUE(QDir().mkpath(docs));
    EXPECT_EQ(DefaultExportDir(), docs + "/ZEL40/");
    EXPECT_TRUE(QDir().mkpath(DefaultExportDir()));
}

TEST(Zel40Settings, LanguageFromTheSystemUnlessTheValueNamesOne)
{
    struct Case {
        const char* lang;
        int value;   // 0: no value written
        int want;
    } cases[] = {
        {"pl_PL.UTF-8", 0, 0}, {"en_GB.UTF-8", 0, 1},
        {"pl_PL.UTF-8", 1033, 1}, {"en_GB.UTF-8", 1045, 0},
        {"pl_PL.UTF-8", 1031, 0}, {"en_GB.UTF-8", 1031, 1},   // another language keeps the system's
        {"en_GB.UTF-8", -1, 1},
    };
    for (const Case& c : cases) {
        EnvScope all("LC_ALL", c.lang);
        plat::RegKey key(SettingsKey(), true);
        key.WriteInteger(QStringLiteral("Language"), c.value);
        EXPECT_EQ(ReadLanguage(), c.want) << c.lang << " " << c.value;
    }
    ASSERT_TRUE(WriteLanguage(0));
    EXPECT_EQ(plat::RegKey(SettingsKey()).Integer("Language"), 1045);
}

TEST(Zel40Settings, CommandLine)
{
    const QString parent = QStringLiteral("TAVORIX_ZEL_SHARE_ParentHandle");
    const QString mask = QStringLiteral("TAVORIX_ZEL_SHARE_ChildSendMask");
    struct Case {
        QStringList params;
        uint32_t parent;
        int childId;
        uint32_t mask;
        bool openHide, tray, trayShow, buf, explorer;
    } cases[] = {
        {{"OpenHide"}, 0, -1, 0, false, false, false, false, false},          // no parent: shown
        {{parent + "1234|0", "openhide"}, 1234, 0, 0, true, false, false, false, false},
        {{parent + "1234|0", "OpenHide", "IconTaskBar"}, 1234, 0, 0, false, true, false, false, false},
        {{"IconTaskBarshow"}, 0, -1, 0, false, true, true, false, false},
        {{"xxIconTaskBarSHOW"}, 0, -1, 0, false, true, false, false, false},   // "SHOW" must follow the first 11
        {{"BUF", "explorer", "Serwis"}, 0, -1, 0, false, false, false, true, true},
        // The key in the middle of a parameter: its first 30 characters go, the rest is no number.
        {{"ab" + parent + "1234|0"}, 0, -1, 0, false, false, false, false, false},
        {{parent + "x12|0"}, 0, -1, 0, false, false, false, false, false},
        // A mask of 0 lets a later one count; without a parent only bits 0 to 3 stay.
        {{parent + "77|3", mask + "0", mask + "75"}, 77, 3, 75, false, false, false, false, false},
        {{mask + "127"}, 0, -1, 15, false, false, false, false, false},
        {{mask + "5", mask + "6"}, 0, -1, 5, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TChildState child;
        TCommandFlags flags;
        ParseCommandLine(c.params, child, flags, 1000);
        const std::string what = c.params.join(' ').toStdString();
        EXPECT_EQ(child.parent, c.parent) << what;
        EXPECT_EQ(child.childId, c.childId) << what;
        EXPECT_EQ(child.sendMask, c.mask) << what;
        EXPECT_EQ(child.watchdogBase, c.parent ? 1000u : 0u) << what;
        EXPECT_EQ(flags.OpenHide, c.openHide) << what;
        EXPECT_EQ(flags.Tray, c.tray) << what;
        EXPECT_EQ(flags.TrayShow, c.trayShow) << what;
        EXPECT_EQ(flags.Buf, c.buf) << what;
        EXPECT_EQ(flags.Explorer, c.explorer) << what;
    }
    // The switches taken from a mask of 75 with a parent: frames, name, status, info.
    TChildState child;
    TCommandFlags flags;
    ParseCommandLine({parent + "77|0", mask + "75"}, child, flags, 1);
    EXPECT_TRUE(child.Send(sharelink::swFrame));
    EXPECT_TRUE(child.Send(sharelink::swDeviceName));
    EXPECT_TRUE(child.Send(sharelink::swStatus));
    EXPECT_TRUE(child.Send(sharelink::swDeviceInfo));
    EXPECT_FALSE(child.Send(sharelink::swDeviceList));
}
