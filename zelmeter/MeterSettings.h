#pragma once
// ZEL_Meter's settings (HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL-20), its language
// choice, its help file and the small support routines of its windows.
#include <QString>
#include <QStringList>
#include <functional>

namespace zelmeter {

// The settings key of ZEL_Meter.
QString MeterSettingsKey();

struct TMeterSettings {
    int portType = 0;              // 0 USB, 1 RS232
    bool showKeyboard = true;
    bool showKeyboardOnly = false;
    bool showDeviceBuffer = false;
    bool sendFrame = false;
    bool sendDeviceName = false;
    bool sendDisplay = false;
    bool sendStatus = false;
    bool iconTaskBar = false;
    QString deviceName;            // remembered USB device
    QString portName;              // remembered serial port
};

// Only when the key exists; each value only when present; a value of another type
// ends the reading (what was read before stays).
void ReadSettings(TMeterSettings& s);
// Creates the key when missing; false when writing failed (no message).
bool WriteSettings(const TMeterSettings& s);

// 0 Polish, 1 English: the system's language, then the value Language (1045, 1033).
int ReadLanguage();
bool WriteLanguage(int languageIndex);

// Language names and short codes (CommonDef): name of `language` in `interface`.
QString LanguageName(int language, int interfaceLanguage);
QString LanguageShortCode(int language);   // "PL", "EN"

// The help file name: "ZEL_Meter_<code>.hlp", else "_EN", else "ZEL_Meter.hlp";
// `exists` looks a bare name up.
QString ChooseHelpFileName(int language, const std::function<bool(const QString&)>& exists);

// MeterFun.
QString MyDocumentsFolder();                   // with a trailing delimiter
bool FileOrFolderExists(const QString& name);  // a bare name is looked up in the working folder
bool FileSizeOf(const QString& name, qint64& size);
QString DoubleAmpersands(const QString& text);

} // namespace zelmeter
