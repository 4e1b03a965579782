/*
 * Loads and saves the program's settings and language under one registry key. ReadSettings
 * overwrites only what it finds, so the caller passes a structure that already holds its defaults,
 * and WriteSettings stores the whole structure.
 */
#include "RTM6xSettings.h"

#include "Comm32QB.h"
#include "Registry.h"
#include "System.h"
#include "ZEL40Disk.h"
#include "ZEL40Fun.h"
#include "ZEL40Lang.h"
#include "ZEL40Settings.h"

namespace rtm6x {

QString SettingsKey() { return plat::TavorixKey(QStringLiteral("RTM6x")); }

QString DefaultExportDir() { return zel40::MyDocumentsFolder(); }

void ReadSettings(TRtm6xSettings& s)
{
    // Without the key the structure is left as it came in.
    if (!plat::RegKey::KeyExists(SettingsKey()))
        return;
    const plat::RegKey key(SettingsKey());
    if (!key.IsOpen())
        return;
    if (auto v = key.ReadString(QStringLiteral("PortName")))
        s.PortName = *v;
    // An empty path or a folder that is gone leaves the caller's folder in place.
    if (auto v = key.ReadString(QStringLiteral("DirMemoryExport")); v && !v->isEmpty() && zel40::FolderExists(*v)) {
        s.DirMemoryExport = *v;
        if (!s.DirMemoryExport.endsWith(QLatin1Char('/')))
            s.DirMemoryExport += QLatin1Char('/');
    }
    // Only the low 16 bits are kept, so a stored 65521 comes back as -15; the same holds for both
    // corrections below.
    if (auto v = key.ReadInteger(QStringLiteral("LevelCAL")))
        s.LevelCAL = int16_t(*v);
    if (auto v = key.ReadInteger(QStringLiteral("LevelMicCorr0")))
        s.LevelMicCorr0 = int16_t(*v);
    if (auto v = key.ReadInteger(QStringLiteral("LevelMicCorr1")))
        s.LevelMicCorr1 = int16_t(*v);
    if (key.ValueExists(QStringLiteral("SameMeasGroup")))
        s.SameMeasGroup = key.Bool(QStringLiteral("SameMeasGroup"), s.SameMeasGroup);
}

bool WriteSettings(const TRtm6xSettings& s)
{
    plat::RegKey key(SettingsKey(), true);
    if (!key.IsOpen())
        return false;
    const QString port = meterlink::IsNoPortName(s.PortName) ? QString() : s.PortName;
    using V = plat::RegValue;
    // The names must match those in ReadSettings, or a saved value is not found at the next start.
    return key.WriteValues({V::String(QStringLiteral("PortName"), port),
                            V::String(QStringLiteral("DirMemoryExport"), s.DirMemoryExport),
                            V::Integer(QStringLiteral("LevelCAL"), s.LevelCAL),
                            V::Integer(QStringLiteral("LevelMicCorr0"), s.LevelMicCorr0),
                            V::Integer(QStringLiteral("LevelMicCorr1"), s.LevelMicCorr1),
                            V::Bool(QStringLiteral("SameMeasGroup"), s.SameMeasGroup)});
}

int ReadLanguage() { return zel40::ReadProgramLanguage(SettingsKey()); }

bool WriteLanguage(int languageIndex) { return zel40::WriteProgramLanguage(SettingsKey(), languageIndex); }

} // namespace rtm6x
