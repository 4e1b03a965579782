#include "ZiruvavSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QXmlStreamReader>

#include <functional>

#include "Registry.h"
#include "SafeFile.h"
#include "System.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavResources.h"

namespace ziruvav {

namespace {

const char* const kCrLf = "\r\n";

// One value of the key in the order of reading: false stops the reading (a value of
// another type than the setting's).
using TReader = std::function<bool(const plat::RegKey&)>;

TReader Int(const char* name, const std::function<void(int32_t)>& take)
{
    return [name, take](const plat::RegKey& k) {
        const plat::RegType t = k.ValueType(QLatin1String(name));
        if (t == plat::RegType::None)
            return true;
        if (t != plat::RegType::Integer)
            return false;
        take(*k.ReadInteger(QLatin1String(name)));
        return true;
    };
}

TReader Bool(const char* name, bool& field)
{
    return Int(name, [&field](int32_t v) { field = v != 0; });
}

TReader Folder(const char* name, QString& field)
{
    return [name, &field](const plat::RegKey& k) {
        const plat::RegType t = k.ValueType(QLatin1String(name));
        if (t == plat::RegType::None)
            return true;
        if (t != plat::RegType::String)
            return false;
        const QString v = *k.ReadString(QLatin1String(name));
        if (!v.isEmpty())
            field = WithDelimiter(v);
        return true;
    };
}

} // namespace

QString ViewerSettingsKey() { return plat::TavorixKey(QStringLiteral("ZEL Ziruvav")); }

TViewerFolders ViewerFoldersIn(const QString& programFolder, const QString& documentsFolder)
{
    TViewerFolders f;
    f.Program = WithDelimiter(programFolder);
    f.Doc = WithDelimiter(documentsFolder) + QStringLiteral("ZEL Ziruvav/");
    f.Temp = f.Doc + QStringLiteral("Temp/");
    return f;
}

TViewerFolders ViewerFolders()
{
    QString program = plat::ProgramDir();
    const QString canonical = QFileInfo(program).canonicalFilePath();
    if (!canonical.isEmpty())
        program = canonical;
    return ViewerFoldersIn(program, PersonalFolderPath());
}

void SetDefaultFolders(TViewerSettings& s, const QString& docFolder, int lang)
{
    s.DirDataFiles = docFolder + FolderData.Pick(lang);
    s.DirExportFiles = docFolder + FolderExport.Pick(lang);
    s.DirImportFiles = docFolder;
    s.DirReadWriteTable = docFolder;
    s.DirBackupFiles = docFolder + FolderBackup.Pick(lang);
}

TViewerSettings DefaultSettings(const QString& docFolder, int lang)
{
    TViewerSettings s;
    SetDefaultFolders(s, docFolder, lang);
    return s;
}

int32_t PackWindowSize(int width, int height)
{
    const uint32_t w = uint16_t(int16_t(width));
    const uint32_t h = uint16_t(int16_t(height));
    return int32_t(w | (h << 16));
}

void UnpackWindowSize(int32_t value, int& width, int& height)
{
    width = int16_t(uint32_t(value) & 0xFFFF);
    height = int16_t(uint32_t(value) >> 16);
}

int ReadLanguage()
{
    int lang = plat::SystemIsPolish() ? LangIndexPolish : LangIndexEnglish;
    const plat::RegKey key(ViewerSettingsKey());
    if (!key.IsOpen())
        return lang;
    const std::optional<int32_t> v = key.ReadInteger(QStringLiteral("Language"));
    if (v && *v == LanguageIdPolish)
        lang = LangIndexPolish;
    else if (v && *v == LanguageIdEnglish)
        lang = LangIndexEnglish;
    return lang;
}

bool WriteLanguage(int languageIndex)
{
    plat::RegKey key(ViewerSettingsKey(), true);
    return key.IsOpen()
           && key.WriteInteger(QStringLiteral("Language"),
                               languageIndex == LangIndexEnglish ? LanguageIdEnglish : LanguageIdPolish);
}

bool ReadSettings(TViewerSettings& s, int meterItems)
{
    const plat::RegKey key(ViewerSettingsKey());
    if (!key.IsOpen())
        return false;
    const TReader readers[] = {
        Int("WindowSize", [&s](int32_t v) { UnpackWindowSize(v, s.WindowWidth, s.WindowHeight); }),
        Int("WinObjectSize", [&s](int32_t v) { s.WinObjectSize = v; }),
        Bool("FirstHelpOpen", s.FirstHelpOpen),
        Bool("CloseAfterGetMemo", s.CloseAfterGetMemo),
        Bool("AskBeforePasteDelete", s.AskBeforePasteDelete),
        Bool("AskAboutDestinationObject", s.AskAboutDestinationObject),
        Bool("ShowBufMeter", s.ShowBufMeter),
        Bool("CreateBackupFile", s.CreateBackupFile),
        Bool("HideMeter", s.HideMeter),
        Bool("RestoreHistory", s.RestoreHistory),
        Bool("AutoSizeDataList", s.AutoSizeDataList),
        Bool("ShowHint", s.ShowHint),
        Bool("EditSynchronize", s.EditSynchronize),
        Bool("WinStateMaximized", s.WinStateMaximized),
        Bool("WordWrapComment", s.WordWrapComment),
        Folder("DirDataFiles", s.DirDataFiles),
        Folder("DirExportFiles", s.DirExportFiles),
        Folder("DirImportFiles", s.DirImportFiles),
        Folder("DirReadWriteTable", s.DirReadWriteTable),
        Folder("DirBackupFiles", s.DirBackupFiles),
        Int("ImportFilterIndex", [&s](int32_t v) { s.ImportFilterIndex = v; }),
        Int("MeterType", [&s, meterItems](int32_t v) {
            if (v >= 0 && v < meterItems)
                s.MeterType = v;
        }),
        Int("SortFlag", [&s](int32_t v) {
            // Any non-zero byte checks its item.
            uint32_t flags = 0;
            for (int b = 0; b < 4; ++b)
                if ((uint32_t(v) >> (8 * b)) & 0xFF)
                    flags |= 0xFFu << (8 * b);
            s.SortFlag = flags;
        }),
    };
    for (const TReader& r : readers)
        if (!r(key))
            break;
    return true;
}

bool WriteSettings(const TViewerSettings& s)
{
    plat::RegKey key(ViewerSettingsKey(), true);
    if (!key.IsOpen())
        return false;
    QList<plat::RegValue> values;
    const auto b = [&](const char* name, bool v) { values << plat::RegValue::Bool(QLatin1String(name), v); };
    const auto i = [&](const char* name, int32_t v) { values << plat::RegValue::Integer(QLatin1String(name), v); };
    const auto t = [&](const char* name, const QString& v) { values << plat::RegValue::String(QLatin1String(name), v); };
    b("CloseAfterGetMemo", s.CloseAfterGetMemo);
    b("AskBeforePasteDelete", s.AskBeforePasteDelete);
    b("AskAboutDestinationObject", s.AskAboutDestinationObject);
    b("ShowBufMeter", s.ShowBufMeter);
    b("CreateBackupFile", s.CreateBackupFile);
    b("HideMeter", s.HideMeter);
    b("RestoreHistory", s.RestoreHistory);
    b("AutoSizeDataList", s.AutoSizeDataList);
    b("ShowHint", s.ShowHint);
    b("EditSynchronize", s.EditSynchronize);
    b("WinStateMaximized", s.WinStateMaximized);
    b("WordWrapComment", s.WordWrapComment);
    t("DirDataFiles", s.DirDataFiles);
    t("DirExportFiles", s.DirExportFiles);
    t("DirImportFiles", s.DirImportFiles);
    t("DirReadWriteTable", s.DirReadWriteTable);
    t("DirBackupFiles", s.DirBackupFiles);
    i("ImportFilterIndex", s.ImportFilterIndex);
    i("MeterType", s.MeterType);
    i("WindowSize", PackWindowSize(s.WindowWidth, s.WindowHeight));
    i("WinObjectSize", s.WinObjectSize);
    i("SortFlag", int32_t(s.SortFlag));
    return key.WriteValues(values);
}

bool WriteFirstHelpOpen(bool value)
{
    plat::RegKey key(ViewerSettingsKey(), true);
    return key.IsOpen() && key.WriteBool(QStringLiteral("FirstHelpOpen"), value);
}

void ReplaceMissingFolders(TViewerSettings& s, const TViewerSettings& d)
{
    const auto fix = [](QString& v, const QString& def) {
        if (!FolderExists(v))
            v = def;
    };
    fix(s.DirDataFiles, d.DirDataFiles);
    fix(s.DirExportFiles, d.DirExportFiles);
    fix(s.DirImportFiles, d.DirImportFiles);
    fix(s.DirReadWriteTable, d.DirReadWriteTable);
    fix(s.DirBackupFiles, d.DirBackupFiles);
}

void CreateMissingFolders(const TViewerSettings& s)
{
    for (const QString* f : {&s.DirDataFiles, &s.DirExportFiles, &s.DirImportFiles,
                             &s.DirReadWriteTable, &s.DirBackupFiles})
        if (!f->isEmpty() && !FolderExists(*f))
            QDir().mkpath(*f);
}

QStringList SplitCrLf(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(QLatin1String(kCrLf)))
        if (!piece.isEmpty())
            out << piece;
    return out;
}

QStringList ReadHistory()
{
    const plat::RegKey key(ViewerSettingsKey());
    if (!key.IsOpen())
        return {};
    return SplitCrLf(key.ReadString(QStringLiteral("History")).value_or(QString()));
}

QString HistoryText(const QStringList& entries)
{
    QStringList names;
    for (const QString& e : entries) {
        const int bar = e.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        const QChar onDisk = e.size() > bar + 1 ? e.at(bar + 1) : QChar();
        if (!onDisk.isDigit() || onDisk == QLatin1Char('0'))
            continue;
        const QString name = e.left(bar);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names.join(QLatin1String(kCrLf));
}

bool WriteHistory(const QStringList& entries)
{
    plat::RegKey key(ViewerSettingsKey(), true);
    return key.IsOpen() && key.WriteString(QStringLiteral("History"), HistoryText(entries));
}

// ---- The icon of the ".zel" association -------------------------------------------------

namespace {

// The MIME type that a package of the user gives to "*.zel", empty when none.
QString ZelMimeType(const QString& dataHome)
{
    const QDir dir(dataHome + QStringLiteral("/mime/packages"));
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader x(&f);
        QString type;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("mime-type"))
                type = x.attributes().value(QLatin1String("type")).toString();
            else if (x.name() == QLatin1String("glob")
                     && x.attributes().value(QLatin1String("pattern")).compare(QLatin1String("*.zel"),
                                                                               Qt::CaseInsensitive) == 0
                     && !type.isEmpty())
                return type;
        }
    }
    return {};
}

// The user's default desktop entry for the type (mimeapps.list), empty when none.
QString DefaultEntryFor(const QString& configHome, const QString& type)
{
    QFile f(configHome + QStringLiteral("/mimeapps.list"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inDefaults = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inDefaults && eq > 0 && line.left(eq).trimmed() == type)
            return line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
    }
    return {};
}

// The value of a key of the "[Desktop Entry]" group; whether the group has the key.
bool EntryValue(const QStringList& lines, const QString& name, QString* value)
{
    bool inEntry = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inEntry && eq > 0 && line.left(eq).trimmed() == name) {
            if (value)
                *value = line.mid(eq + 1).trimmed();
            return true;
        }
    }
    return false;
}

} // namespace

TIconRepairPaths DefaultIconRepairPaths()
{
    TIconRepairPaths p;
    p.DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    p.ConfigHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return p;
}

QString ProgramInCommand(const QString& command)
{
    static const QString kName = QStringLiteral("ZEL_Ziruvav");
    const int p = command.indexOf(kName, 0, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    QString program = command.left(p + kName.size());
    while (program.startsWith(QLatin1Char('"')))
        program.remove(0, 1);
    return program;
}

bool RepairDataFileIcon(const TIconRepairPaths& paths)
{
    if (paths.DataHome.isEmpty() || paths.ConfigHome.isEmpty())
        return false;
    const QString type = ZelMimeType(paths.DataHome);
    if (type.isEmpty())
        return false;
    const QString entryName = DefaultEntryFor(paths.ConfigHome, type);
    if (entryName.isEmpty() || entryName.contains(QLatin1Char('/')))
        return false;
    const QString entryPath = paths.DataHome + QStringLiteral("/applications/") + entryName;
    QFile f(entryPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    QString command;
    if (EntryValue(lines, QStringLiteral("Icon"), nullptr) || !EntryValue(lines, QStringLiteral("Exec"), &command))
        return false;
    if (ProgramInCommand(command).isEmpty())
        return false;

    // The program's icon among the user's icons, then the entry's Icon key after its
    // group's header line.
    const QString iconDir = paths.DataHome + QStringLiteral("/icons/hicolor/48x48/apps");
    const QString iconFile = iconDir + QStringLiteral("/ZEL_Ziruvav.png");
    const bool iconExisted = QFileInfo::exists(iconFile);
    if (!iconExisted && !(QDir().mkpath(iconDir) && ProgramIconImage(48).save(iconFile, "PNG")))
        return false;
    QStringList out;
    bool added = false;
    for (const QString& line : lines) {
        out << line;
        if (!added && line.trimmed() == QLatin1String("[Desktop Entry]")) {
            out << QStringLiteral("Icon=") + iconFile;
            added = true;
        }
    }
    plat::SafeFileWriter w(entryPath);
    if (added && w.Open() && w.Write(out.join(QLatin1Char('\n')).toUtf8()) && w.Commit())
        return true;
    if (!iconExisted)
        QFile::remove(iconFile);
    return false;
}

} // namespace ziruvav
