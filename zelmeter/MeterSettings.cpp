/*
 * Loads and saves the program's settings and language choice in the registry, and supplies small
 * helpers for help files, folders, file sizes and caption text. Reading starts from what the
 * caller's record already holds, so its defaults survive for missing values. Writing puts the
 * whole record out in one call. The language lives outside that record, in a value of its own
 * under the same key, so saving the settings does not touch it.
 */
#include "MeterSettings.h"

#include "Registry.h"
#include "System.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>

namespace zelmeter {

QString MeterSettingsKey() { return plat::TavorixKey(QStringLiteral("ZEL-20")); }

void ReadSettings(TMeterSettings& s)
{
    if (!plat::RegKey::KeyExists(MeterSettingsKey()))
        return;
    const plat::RegKey key(MeterSettingsKey());
    // Each value only when present; one of another type ends the reading.
    auto integer = [&key](const char* name, auto apply) {
        // The result means "go on reading": an absent value gives true and leaves the field alone,
        // while a present value that cannot be read as an integer gives false, which makes the
        // caller return.
        const QString n = QString::fromLatin1(name);
        if (!key.ValueExists(n)) return true;
        const auto v = key.ReadInteger(n);
        if (!v) return false;
        apply(*v);
        return true;
    };
    // Switches are stored as integers; a value other than 0 counts as on.
    auto boolean = [&integer](const char* name, bool& target) {
        return integer(name, [&target](int32_t v) { target = v != 0; });
    };
    auto string = [&key](const char* name, QString& target) {
        const QString n = QString::fromLatin1(name);
        if (!key.ValueExists(n)) return true;
        const auto v = key.ReadString(n);
        if (!v) return false;
        target = *v;
        return true;
    };
    // A number other than 0 or 1 is ignored without ending the reading: 2 leaves portType as it
    // was and ShowKeyboard is read next. The order of these lines matters, because a failure at
    // one value leaves the fields after it unread.
    if (!integer("PortType", [&s](int32_t v) { if (v == 0 || v == 1) s.portType = v; })) return;
    if (!boolean("ShowKeyboard", s.showKeyboard)) return;
    if (!boolean("ShowKeyboardOnly", s.showKeyboardOnly)) return;
    if (!boolean("ShowDeviceBuffer", s.showDeviceBuffer)) return;
    if (!boolean("SendFrame", s.sendFrame)) return;
    if (!boolean("SendDeviceName", s.sendDeviceName)) return;
    if (!boolean("SendDisplay", s.sendDisplay)) return;
    if (!boolean("SendStatus", s.sendStatus)) return;
    if (!boolean("IconTaskBar", s.iconTaskBar)) return;
    if (!string("DeviceName", s.deviceName)) return;
    string("PortName", s.portName);
}

bool WriteSettings(const TMeterSettings& s)
{
    // The second argument asks for the key to be created, unlike the read-only use in
    // ReadSettings.
    plat::RegKey key(MeterSettingsKey(), true);
    if (!key.IsOpen())
        return false;
    using V = plat::RegValue;
    return key.WriteValues({V::Integer(QStringLiteral("PortType"), s.portType),
                            V::Bool(QStringLiteral("ShowKeyboard"), s.showKeyboard),
                            V::Bool(QStringLiteral("ShowKeyboardOnly"), s.showKeyboardOnly),
                            V::Bool(QStringLiteral("ShowDeviceBuffer"), s.showDeviceBuffer),
                            V::Bool(QStringLiteral("SendFrame"), s.sendFrame),
                            V::Bool(QStringLiteral("SendDeviceName"), s.sendDeviceName),
                            V::Bool(QStringLiteral("SendDisplay"), s.sendDisplay),
                            V::Bool(QStringLiteral("SendStatus"), s.sendStatus),
                            V::Bool(QStringLiteral("IconTaskBar"), s.iconTaskBar),
                            V::String(QStringLiteral("DeviceName"), s.deviceName),
                            V::String(QStringLiteral("PortName"), s.portName)});
}

int ReadLanguage()
{
    // The system language is only the starting choice: Polish gives 0, any other language 1. A
    // stored value overrides it when it is one of the two known identifiers; a missing or
    // different one changes nothing.
    int language = plat::SystemLanguageId() == plat::LangPolish ? 0 : 1;
    if (plat::RegKey::KeyExists(MeterSettingsKey())) {
        const plat::RegKey key(MeterSettingsKey());
        if (const auto v = key.ReadInteger(QStringLiteral("Language"))) {
            if (*v == plat::LangPolish) language = 0;
            else if (*v == plat::LangEnglish) language = 1;
        }
    }
    return language;
}

bool WriteLanguage(int languageIndex)
{
    // Index 0 is stored as Polish and any other index as English, as the Windows language
    // identifiers that ReadLanguage compares with.
    plat::RegKey key(MeterSettingsKey(), true);
    return key.IsOpen() &&
           key.WriteInteger(QStringLiteral("Language"), languageIndex == 0 ? plat::LangPolish : plat::LangEnglish);
}

QString LanguageName(int language, int interfaceLanguage)
{
    // The first index is the language of the interface, the second the language being named:
    // LanguageName(1, 0) gives "Angielski". Any index other than 1 counts as 0, so the table is
    // never read out of range.
    static const char* const names[2][2] = {{"Polski", "Angielski"}, {"Polish", "English"}};
    return QString::fromLatin1(names[interfaceLanguage == 1 ? 1 : 0][language == 1 ? 1 : 0]);
}

QString LanguageShortCode(int language) { return language == 1 ? QStringLiteral("EN") : QStringLiteral("PL"); }

QString ChooseHelpFileName(int language, const std::function<bool(const QString&)>& exists)
{
    const QString base = QStringLiteral("ZEL_Meter.hlp");
    const QString stem = QStringLiteral("ZEL_Meter");
    const QString own = stem + "_" + LanguageShortCode(language) + ".hlp";
    if (exists(own)) return own;
    const QString english = stem + QStringLiteral("_EN.hlp");
    if (exists(english)) return english;
    // The plain name is returned without asking `exists`, so the caller can get the name of a file
    // that is not there.
    return base;
}

QString MyDocumentsFolder()
{
    QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder the program's own folder serves, so callers can append a file
    // name directly.
    if (d.isEmpty()) d = plat::ProgramDir();
    if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
    return d;
}

bool FileOrFolderExists(const QString& name) { return QFileInfo::exists(name); }

bool FileSizeOf(const QString& name, qint64& size)
{
    const QFileInfo fi(name);
    // `size` is left untouched when nothing of that name exists.
    if (!fi.exists()) return false;
    size = fi.size();
    return true;
}

QString DoubleAmpersands(const QString& text)
{
    // Qt captions take a single & as the mark of a shortcut letter and show && as one &, so "A&B"
    // must become "A&&B".
    QString t = text;
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace zelmeter
