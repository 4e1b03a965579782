// The installed suite: `cmake --install` of this build into a staging folder (the CTest
// fixture of this folder), the desktop's view of it (entries, file types, icons) and the
// installed programs at work, and the Debian package (with an install into a prefix
// undone beside it).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "DataFixtures.h"
#include "GoldenImage.h"
#include "LineProcess.h"
#include "Messages.h"
#include "ProgramAboutBox.h"
#include "MeterApp.h"
#include "QtPrinters.h"
#include "RTM6xGlyphs.h"
#include "Registry.h"
#include "System.h"
#include "TestEnv.h"
#include "VevorMain.h"
#include "ZEL40Glyphs.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavResources.h"
#include "ZiruvavSettings.h"

using namespace zeltest;

namespace {

const QString kStage = QStringLiteral(ZEL_STAGE_DIR);
const QString kPrefix = kStage + "/usr";
const QString kProgramFolder = kPrefix + "/lib/tavorix-zel";

struct Program {
    const char* file;
    const char* entry;   // the desktop entry's and the icon's name
    QImage (*icon)(int size);
    QIcon (*windowIcon)();
};
// The entry's name is the one each program gives the desktop for its windows.
const Program kPrograms[] = {
    {"ZEL_Ziruvav", ziruvav::kDesktopEntry, ziruvav::ProgramIconImage, ziruvav::ProgramIcon},
    {"ZEL_Meter", zelmeter::kDesktopEntry, zelmeter::ProgramIconImage, zelmeter::ProgramIcon},
    {"ZEL_Vevor", vevor::kDesktopEntry, vevor::ProgramIconImage, vevor::ProgramIcon},
    {"ZEL40", zel40::kDesktopEntry, zel40::ProgramIconImage, zel40::ProgramIcon},
    {"RTM6x", rtm6x::kDesktopEntry, rtm6x::ProgramIconImage, rtm6x::ProgramIcon},
};
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A command's exit code with its output (standard output and errors together).
struct Result {
    int code = -1;
    QString out;
};
Result Command(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder of the test's, gone however the test ends (what it holds is large: packages,
// installs of the programs).
struct RemovedAtEnd {
    QString dir;
    ~RemovedAtEnd() { QDir(dir).removeRecursively(); }
};

// The Debian package of this build made as a user makes it (compressed as Debian's checks
// accept: not zstd), in a folder of its own that goes with it (the package and cpack's
// copy of the installation). The test build's programs are large (sanitizers): their
// package takes a minute on an idle machine and several on a busy one (the tests' TIMEOUT
// holds it).
struct MadePackage {
    explicit MadePackage(const QString& dir) : folder{dir}
    {
        QDir(dir).removeRecursively();
        made = Command("cpack", {"-G", "DEB", "--config", ZEL_BUILD_DIR "/CPackConfig.cmake", "-B", dir},
                       QProcessEnvironment::systemEnvironment(), 380000);
        const QStringList debs = QDir(dir).entryList({"*.deb"});
        if (made.code == 0 && debs.size() == 1)
            deb = dir + "/" + debs.first();
    }
    RemovedAtEnd folder;
    Result made;
    QString deb;   // empty when none was made
};

// The README's line that undoes an install into ~/.local, as a user types it.
QString ReadmeUndoLine()
{
    for (const QString& line : QString::fromUtf8(Bytes(ZEL_SOURCE_DIR "/README.md")).split('\n'))
        if (line.startsWith("    xargs "))
            return line.trimmed();
    return {};
}

// The value of a key of a desktop entry ("Exec", "Name[pl]").
QString EntryValue(const QString& entry, const QString& key)
{
    for (const QString& line : QString::fromUtf8(Bytes(entry)).split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    return {};
}

QString Entry(const char* name) { return kPrefix + "/share/applications/" + name + ".desktop"; }

// The desktop's data folders pointed into the staging tree, the system's after it.
QProcessEnvironment DesktopEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", kPrefix + "/share");
    env.insert("XDG_DATA_DIRS", kPrefix + "/share:/usr/share");
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        env.remove(v);
    return env;
}

} // namespace

TEST(Install, IconsAreTheProgramsOwnDrawings)
{
    // The committed icons are the programs' window icons drawn at each size (written
    // with ZEL_GOLDEN_WRITE=1 after a change of a drawing).
    for (const Program& p : kPrograms)
        for (int size : kIconSizes) {
            const QString file = QString(ZEL_SOURCE_DIR "/setup/icons/%1/%2.png").arg(size).arg(p.entry);
            if (GoldenWriteMode())
                QDir().mkpath(QFileInfo(file).path());
            EXPECT_EQ(MatchGolden(p.icon(size), file), QString()) << file.toStdString();
        }
}

// The alpha of the picture's four corners.
std::vector<int> CornerAlpha(const QImage& img)
{
    const int r = img.width() - 1, b = img.height() - 1;
    return {qAlpha(img.pixel(0, 0)), qAlpha(img.pixel(r, 0)), qAlpha(img.pixel(0, b)), qAlpha(img.pixel(r, b))};
}

TEST(Install, InstalledIconsAndWindowIconsAreTransparentAroundTheDrawing)
{
    // The installed icons are RGBA PNGs (the colour type of their header) with the
    // transparency of the drawing: a menu or a file manager shows its own background
    // around them, not black.
    const std::vector<int> clear(4, 0);
    for (const Program& p : kPrograms) {
        for (int size : kIconSizes) {
            const QString file = QString("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(kPrefix).arg(size).arg(p.entry);
            const QByteArray png = Bytes(file);
            ASSERT_GT(png.size(), 25) << file.toStdString();
            EXPECT_EQ(png.mid(12, 4), "IHDR") << file.toStdString();
            EXPECT_EQ(int(png[25]), 6) << file.toStdString();   // truecolour with alpha
            const QImage icon = QImage::fromData(png);
            EXPECT_EQ(CornerAlpha(icon), clear) << file.toStdString();
            EXPECT_EQ(ImageDifference(icon, p.icon(size)), QString()) << file.toStdString();
        }
        // The windows' icon: the same drawing, transparent where it is.
        const QImage window = p.windowIcon().pixmap(32).toImage();
        EXPECT_EQ(CornerAlpha(window), clear) << p.file;
        EXPECT_EQ(ImageDifference(window, p.icon(32)), QString()) << p.file;
    }
}

TEST(Install, ProgramsTogetherWithCommandsEntriesTypesIconsAndTheRule)
{
    for (const Program& p : kPrograms) {
        const QFileInfo program(kProgramFolder + "/" + p.file);
        EXPECT_TRUE(program.isFile() && program.isExecutable()) << p.file;
        // The command is a link into the program folder.
        const QFileInfo command(kPrefix + "/bin/" + p.file);
        EXPECT_TRUE(command.isSymLink()) << p.file;
        EXPECT_EQ(command.canonicalFilePath(), program.canonicalFilePath()) << p.file;

        const QString entry = Entry(p.entry);
        const Result valid = Command("desktop-file-validate", {entry});
        EXPECT_EQ(valid.code, 0) << p.entry << ": " << valid.out.toStdString();
        EXPECT_TRUE(valid.out.trimmed().isEmpty()) << p.entry << ": " << valid.out.toStdString();
        EXPECT_TRUE(EntryValue(entry, "Exec").startsWith(command.filePath())) << p.entry;
        EXPECT_EQ(EntryValue(entry, "Name[pl]"), EntryValue(entry, "Name")) << p.entry;
        EXPECT_FALSE(EntryValue(entry, "GenericName[pl]").isEmpty()) << p.entry;
        EXPECT_EQ(EntryValue(entry, "Categories"), "Science;Engineering;") << p.entry;
        EXPECT_EQ(EntryValue(entry, "Icon"), p.entry);
        // Its windows' class (X11) is the program's name: a desktop that knows windows by
        // their class finds the entry, its name and icon.
        EXPECT_EQ(EntryValue(entry, "StartupWMClass"), p.file) << p.entry;
        for (int size : kIconSizes)
            EXPECT_TRUE(QFileInfo::exists(QString("%1/share/icons/hicolor/%2x%2/apps/%3.png")
                                              .arg(kPrefix).arg(size).arg(p.entry)))
                << p.entry << " " << size;
    }
    // ZEL Ziruvav opens the data files it is given.
    EXPECT_EQ(EntryValue(Entry("tavorix-zel-ziruvav"), "Exec"), kPrefix + "/bin/ZEL_Ziruvav %F");
    EXPECT_EQ(EntryValue(Entry("tavorix-zel-ziruvav"), "MimeType"), "application/x-tavorix-zel;");
    EXPECT_TRUE(QFileInfo::exists(kPrefix + "/share/mime/packages/tavorix-zel.xml"));
    EXPECT_EQ(Bytes(kPrefix + "/lib/udev/rules.d/60-tavorix-zel-usb.rules"),
              Bytes(ZEL_SOURCE_DIR "/setup/udev/60-tavorix-zel-usb.rules"));
    EXPECT_EQ(Bytes(kPrefix + "/share/doc/tavorix-zel/copyright"), Bytes(ZEL_SOURCE_DIR "/setup/debian/copyright"));
    EXPECT_TRUE(QFileInfo::exists(kPrefix + "/share/doc/tavorix-zel/changelog.gz"));

    // A settings value naming an installed program (its command) or the program folder
    // finds the program from a folder where it is not.
    for (const Program& p : kPrograms) {
        const QString key = QString("InstallTest-%1").arg(p.file);
        for (const QString& value : {kPrefix + "/bin/" + p.file, kProgramFolder}) {
            plat::RegKey(plat::TavorixKey(key), true).WriteString(QString(), value);
            EXPECT_EQ(QFileInfo(plat::FindProgram(p.file, key)).canonicalFilePath(),
                      QFileInfo(kProgramFolder + "/" + p.file).canonicalFilePath())
                << value.toStdString();
        }
    }
}

TEST(Install, ASavedZelFileHasItsTypeAndOpensWithZelZiruvav)
{
    // The desktop's databases made as Debian's triggers make them.
    ASSERT_EQ(Command("update-mime-database", {kPrefix + "/share/mime"}).code, 0);
    ASSERT_EQ(Command("update-desktop-database", {kPrefix + "/share/applications"}).code, 0);
    const QProcessEnvironment env = DesktopEnv();

    // A data file as ZEL Ziruvav saves it; the same bytes without the name's extension
    // are known by their first bytes.
    ziruvav::TMemoryViewer mem;
    ziruvav::SetViewerServices(&mem);
    const QString zel = TestRootDir() + "/Hall 3.zel";
    ziruvav::TTreeNode* object = mem.NewObject(zel);
    auto unit = fixture::Input(fixture::Meas(0), 0);
    const QString caption = unit->DisplayName();
    mem.AddDataNode(mem.GroupNode(object, 0, 0), caption, unit.release());
    ASSERT_TRUE(ziruvav::WriteDataFile(zel, object, 0, false));
    ziruvav::SetViewerServices(nullptr);
    const QString unnamed = TestRootDir() + "/hall-3";
    ASSERT_TRUE(QFile::copy(zel, unnamed));

    for (const QString& file : {zel, unnamed}) {
        const Result type = Command("xdg-mime", {"query", "filetype", file}, env);
        EXPECT_EQ(type.out.trimmed(), "application/x-tavorix-zel") << file.toStdString();
    }
    const Result app = Command("xdg-mime", {"query", "default", "application/x-tavorix-zel"}, env);
    EXPECT_EQ(app.out.trimmed(), "tavorix-zel-ziruvav.desktop");
    // The files ZEL Ziruvav reads besides its own have their types too.
    QFile limits(TestRootDir() + "/limits");
    ASSERT_TRUE(limits.open(QIODevice::WriteOnly));
    limits.write("ZEL Ziruvav BAND LIMITS ");
    limits.close();
    EXPECT_EQ(Command("xdg-mime", {"query", "filetype", limits.fileName()}, env).out.trimmed(),
              "application/x-tavorix-zll");
}

TEST(Install, TheInstalledViewerFindsZelMeterBesideItAndHasNoIconToRepair)
{
    // The user's default for ".zel" files is the installed entry, which has its icon.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QFile apps(configHome + "/mimeapps.list");
    ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
    apps.write("[Default Applications]\napplication/x-tavorix-zel=tavorix-zel-ziruvav.desktop\n");
    apps.close();
    const QByteArray entryBefore = Bytes(Entry("tavorix-zel-ziruvav"));
    ASSERT_FALSE(entryBefore.isEmpty());
    const QString repairIcon = kPrefix + "/share/icons/hicolor/48x48/apps/ZEL_Ziruvav.png";

    // The installed command, with the ZEL-20 chosen, presses the meter panel's Show button.
    plat::RegKey(ziruvav::ViewerSettingsKey(), true).WriteInteger("MeterType", 2);   // ZEL-20, the third of the list
    plat::RegKey(ziruvav::ViewerSettingsKey(), true).WriteInteger("Language", 1033);
    qputenv("XDG_DATA_HOME", (kPrefix + "/share").toUtf8());
    qputenv("QT_PLUGIN_PATH", ZEL_TEST_PLUGIN_DIR);
    qputenv("QT_QPA_GENERIC_PLUGINS", "zeluidriver");
    qputenv("ZEL_UIDRIVER_SHOWMETER", "1");
    LineProcess viewer(kPrefix + "/bin/ZEL_Ziruvav", {});
    qunsetenv("ZEL_UIDRIVER_SHOWMETER");
    qunsetenv("QT_QPA_GENERIC_PLUGINS");
    ASSERT_TRUE(viewer.Started());
    ASSERT_GE(viewer.Wait("SHOWING METER", 30000), 0) << viewer.Dump().toStdString();

    // ZEL_Meter of the program folder comes up as its child.
    plat::HWND meter = 0;
    ASSERT_TRUE(WaitUntil([&] { return (meter = plat::FindWindow("TMainForm", QString())) != 0; }, 30000))
        << viewer.Dump().toStdString();
    const pid_t pid = plat::WindowProcessId(meter);
    EXPECT_EQ(QFileInfo(QString("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(kProgramFolder + "/ZEL_Meter").canonicalFilePath());
    EXPECT_FALSE(viewer.Dump().contains("MODAL")) << viewer.Dump().toStdString();

    // The viewer ends in order and takes its meter program with it.
    ::kill(pid_t(viewer.Pid()), SIGTERM);
    EXPECT_TRUE(viewer.Process().waitForFinished(30000));
    EXPECT_TRUE(WaitUntil([&] { return !plat::IsWindow(meter); }, 15000));
    EXPECT_EQ(Bytes(Entry("tavorix-zel-ziruvav")), entryBefore);
    EXPECT_FALSE(QFileInfo::exists(repairIcon));
}

TEST(Install, TheDebianPackageHoldsTheInstallationUnderUsr)
{
    // Debian's checks of the package take as long as making it (the test's TIMEOUT holds both).
    const MadePackage package(kStage + "-package");
    ASSERT_FALSE(package.deb.isEmpty()) << package.made.out.toStdString();
    const QString& deb = package.deb;

    const Result list = Command("dpkg-deb", {"-c", deb});
    ASSERT_EQ(list.code, 0) << list.out.toStdString();
    QStringList wanted = {"./usr/share/mime/packages/tavorix-zel.xml",
                          "./usr/lib/udev/rules.d/60-tavorix-zel-usb.rules",
                          "./usr/share/doc/tavorix-zel/copyright",
                          "./usr/share/doc/tavorix-zel/changelog.gz"};
    for (const Program& p : kPrograms) {
        wanted << QString("./usr/lib/tavorix-zel/%1").arg(p.file)
               << QString("./usr/bin/%1 -> ../lib/tavorix-zel/%1").arg(p.file)
               << QString("./usr/share/applications/%1.desktop").arg(p.entry);
        for (int size : kIconSizes)
            wanted << QString("./usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(p.entry);
    }
    for (const QString& w : wanted)
        EXPECT_TRUE(list.out.contains(w)) << w.toStdString();
    // The list an install into a prefix keeps of itself is no part of the package.
    EXPECT_FALSE(list.out.contains("install_manifest")) << list.out.toStdString();

    // A file of the package as installed ("| gzip -dc": uncompressed).
    const auto packaged = [&deb](const QString& path, const QString& filter = QString()) {
        return Command("sh", {"-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - \"$1\"" + filter, deb, path}).out;
    };
    // The entries name the commands under /usr; the dependencies are the linked libraries'.
    const Result field = Command("dpkg-deb", {"-f", deb, "Depends"});
    EXPECT_TRUE(field.out.contains("libqt6widgets6")) << field.out.toStdString();
    EXPECT_TRUE(field.out.contains("qt6-qpa-plugins")) << field.out.toStdString();
    const QString entry = packaged("./usr/share/applications/tavorix-zel-ziruvav.desktop");
    EXPECT_TRUE(entry.contains("\nExec=/usr/bin/ZEL_Ziruvav %F\n")) << entry.toStdString();

    // The copyright names the maker as the about boxes do; the changelog's last entry is
    // the package's version.
    const QString copyright = packaged("./usr/share/doc/tavorix-zel/copyright");
    EXPECT_EQ(copyright.toUtf8(), Bytes(ZEL_SOURCE_DIR "/setup/debian/copyright"));
    TAboutTexts maker;
    SetMakerContact(maker, 1);
    EXPECT_TRUE(copyright.contains("\nCopyright: ") && copyright.contains(" " + maker.Producer + "\n")) << copyright.toStdString();
    const QString version = Command("dpkg-deb", {"-f", deb, "Version"}).out.trimmed();
    const QString changelog = packaged("./usr/share/doc/tavorix-zel/changelog.gz", " | gzip -dc");
    EXPECT_TRUE(changelog.startsWith("tavorix-zel (" + version + ") ")) << version.toStdString() << "\n" << changelog.toStdString();

    // Debian's checks of a package find nothing wrong (the programs have no manual pages:
    // they are started from the menu).
    const Result lint = Command("lintian", {"--fail-on", "error,warning", "--suppress-tags", "no-manual-page", deb},
                                QProcessEnvironment::systemEnvironment(), 200000);
    EXPECT_EQ(lint.code, 0) << lint.out.toStdString();
    EXPECT_FALSE(QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption).match(lint.out).hasMatch())
        << lint.out.toStdString();
}

// An install into the user's own folders undone as the README says, with the package
// installed and made again since (which writes the build folder's install_manifest.txt
// anew, with the package's paths): the package's files all stay and the install is gone.
// The package goes onto a throwaway system (layers over this one's /usr, /etc and /var).
TEST(Install, UndoingAnInstallIntoOwnFoldersLeavesTheInstalledPackageWhole)
{
    const QString layers = kStage + "-layers", script = ZEL_SOURCE_DIR "/tests/install/OnThrowawaySystem.sh";
    const RemovedAtEnd removeLayers {layers};
    const Result probe = Command("sh", {script, layers, "dpkg", "--version"});
    if (probe.code == 77)
        GTEST_SKIP() << "a package is installed for the test on a throwaway system only, which takes root, mount "
                        "namespaces and overlays: "
                     << probe.out.toStdString();
    if (probe.code == 127)
        GTEST_SKIP() << "no dpkg: " << probe.out.toStdString();
    ASSERT_EQ(probe.code, 0) << probe.out.toStdString();
    const QString undo = ReadmeUndoLine();
    ASSERT_TRUE(undo.contains(" ~/.local/")) << undo.toStdString();

    const QString home = kStage + "-home";
    QDir(home).removeRecursively();
    const RemovedAtEnd removeHome {home};
    const Result installed = Command("cmake", {"--install", ZEL_BUILD_DIR, "--prefix", home + "/.local"});
    ASSERT_EQ(installed.code, 0) << installed.out.toStdString();
    const MadePackage package(kStage + "-package-beside");
    ASSERT_FALSE(package.deb.isEmpty()) << package.made.out.toStdString();

    // Installed, the undo line typed (as root, as the package needs), the package checked.
    const Result run = Command("sh",
                               {script, layers, "sh", "-c", R"(
                                    said=$(dpkg --force-depends -i "$0" 2>&1) || { echo "$said"; exit 3; }
                                    HOME=$1 sh -c "$2" || exit 4
                                    dpkg-query -W -f='${Status}\n' tavorix-zel
                                    dpkg -V tavorix-zel)",
                                package.deb, home, undo},
                               QProcessEnvironment::systemEnvironment(), 300000);
    EXPECT_EQ(run.code, 0) << run.out.toStdString();
    EXPECT_EQ(run.out, "install ok installed\n") << "dpkg -V:\n" << run.out.toStdString();
    const Result left = Command("find", {home, "!", "-type", "d"});
    EXPECT_EQ(left.out, QString()) << "left behind by the undo line";
    for (const char* own : {"lib/tavorix-zel", "share/doc/tavorix-zel"})
        EXPECT_FALSE(QFileInfo::exists(home + "/.local/" + own)) << own << " left behind by the undo line";
}
