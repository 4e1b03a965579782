/*
 * Moves the program's settings between a settings struct and the registry, and turns command-line
 * words into flags. Reading is tolerant: each value that is present and acceptable replaces the
 * caller's, so callers fill in defaults first. The language goes through its own pair of
 * functions, which take the key as a parameter so that another program can use them. The command
 * line is parsed in one pass, and the rules that depend on several parameters are applied after
 * it.
 */
#include "ZEL40Settings.h"

#include <QFileInfo>

#include "Registry.h"
#include "System.h"
#include "ZEL40Disk.h"
#include "ZEL40Fun.h"
#include "ZEL40Lang.h"

namespace zel40 {

QString SettingsKey() { return plat::TavorixKey(QStringLiteral("ZEL40")); }

bool LineSettingsValid(const QByteArray& b)
{
    // The size test comes first so that the indexing stays in range. The casts matter where char
    // is signed: byte 0xFF would be -1 and pass as <= 13, but as 255 it fails. The default 8, 0,
    // 4, 0 passes.
    return b.size() == 4 && uint8_t(b[0]) <= 13 && uint8_t(b[1]) <= 4 && uint8_t(b[2]) <= 4 && uint8_t(b[3]) <= 2;
}

QString DefaultExportDir() { return MyDocumentsFolder() + QStringLiteral("ZEL40/"); }

bool ExportFolderExists(const QString& folder) { return FolderExists(folder) && QFileInfo(folder).isDir(); }

void ReadSettings(TZel40Settings& s)
{
    // Without a key nothing is touched, not even ExportDir, since the fallback below is not
    // reached.
    if (!plat::RegKey::KeyExists(SettingsKey()))
        return;
    const plat::RegKey key(SettingsKey());
    if (!key.IsOpen())
        return;
    if (auto v = key.ReadString(QStringLiteral("PortName")))
        s.PortName = *v;
    // The four indices are taken together or not at all, so one bad byte leaves the whole previous
    // line setting in force.
    if (auto v = key.ReadBinary(QStringLiteral("PortParam")); v && LineSettingsValid(*v))
        for (int i = 0; i < 4; ++i)
            s.PortParam[size_t(i)] = uint8_t((*v)[i]);
    // The cast keeps the low 16 bits, so a stored 65521 reads as -15.
    if (auto v = key.ReadInteger(QStringLiteral("LevelCAL")))
        s.LevelCAL = int16_t(*v);
    if (auto v = key.ReadInteger(QStringLiteral("LevelMicCorr")))
        s.LevelMicCorr = int16_t(*v);
    if (auto v = key.ReadString(QStringLiteral("DataDir")))
        s.DataDir = *v;
    if (auto v = key.ReadString(QStringLiteral("ExportDir")))
        s.ExportDir = *v;
    // This also checks the value the caller passed in when the registry holds no ExportDir.
    if (s.ExportDir.isEmpty() || !ExportFolderExists(s.ExportDir))
        s.ExportDir = DefaultExportDir();
}

bool WriteSettings(const TZel40Settings& s)
{
    plat::RegKey key(SettingsKey(), true);
    if (!key.IsOpen())
        return false;
    // One byte per index in the order of PortParam, the same four-byte form that LineSettingsValid
    // demands on reading.
    QByteArray line(4, '\0');
    for (int i = 0; i < 4; ++i)
        line[i] = char(s.PortParam[size_t(i)]);
    using V = plat::RegValue;
    return key.WriteValues({V::String(QStringLiteral("PortName"), s.PortName),
                            V::Binary(QStringLiteral("PortParam"), line),
                            V::Integer(QStringLiteral("LevelCAL"), s.LevelCAL),
                            V::Integer(QStringLiteral("LevelMicCorr"), s.LevelMicCorr),
                            V::String(QStringLiteral("DataDir"), s.DataDir),
                            V::String(QStringLiteral("ExportDir"), s.ExportDir)});
}

int ReadProgramLanguage(const QString& settingsKey)
{
    int lang = plat::SystemLanguageId() == plat::LangPolish ? kLangPolish : kLangEnglish;
    const plat::RegKey key(settingsKey);
    if (key.IsOpen())
        if (auto v = key.ReadInteger(QStringLiteral("Language")); v && *v != 0) {
            // A negative result means an unknown code, and the system's choice stays.
            const int chosen = LanguageOfCode(*v);
            if (chosen >= 0)
                lang = chosen;
        }
    return lang;
}

bool WriteProgramLanguage(const QString& settingsKey, int languageIndex)
{
    plat::RegKey key(settingsKey, true);
    return key.IsOpen() && key.WriteInteger(QStringLiteral("Language"), LanguageCode(languageIndex));
}

int ReadLanguage() { return ReadProgramLanguage(SettingsKey()); }

bool WriteLanguage(int languageIndex) { return WriteProgramLanguage(SettingsKey(), languageIndex); }

void ParseCommandLine(const QStringList& params, sharelink::TChildState& child, TCommandFlags& flags,
                      uint32_t now)
{
    auto whole = [](const QString& p, const char* word) { return p.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    // Each parameter is copied because the link parser shortens it while the caller's list is
    // const.
    for (QString p : params) {
        if (whole(p, "Buf"))
            flags.Buf = true;
        if (whole(p, "OpenHide"))
            flags.OpenHide = true;
        if (whole(p, "Explorer"))
            flags.Explorer = true;
        // The link's keys cut the parameter; the tests below see what they left.
        sharelink::ParseLinkParameter(p, child, now);
        if (p.contains(QLatin1String("IconTaskBar"), Qt::CaseInsensitive)) {
            flags.Tray = true;
            flags.OpenHide = false;
            // IconTaskBar has 11 letters, so for "IconTaskBarSHOW" mid(11) leaves "SHOW" and the
            // window shows too.
            flags.TrayShow = p.mid(11).compare(QLatin1String("SHOW"), Qt::CaseInsensitive) == 0;
        }
        if (whole(p, "Serwis"))
            flags.Serwis = true;
    }
    // Decided after the loop because the parent or the tray switch may come later on the line than
    // OpenHide.
    if (!child.parent || flags.Tray)
        flags.OpenHide = false;
    sharelink::FinishLinkParameters(child);
}

} // namespace zel40
