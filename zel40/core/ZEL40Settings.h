#pragma once
// ZEL40's settings (HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL40), its language choice and
// its command line, free of windows so that they can be read and tested on their own.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "ShareLink.h"

namespace zel40 {

// "HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL40".
QString SettingsKey();

// Line settings as indices into the port component's lists: baud rate, parity, data
// bits, stop bits (the layout of the value PortParam).
using TLineSettings = std::array<uint8_t, 4>;
constexpr TLineSettings kDefaultLine{8, 0, 4, 0};   // 38400 baud, no parity, 8 data bits, 1 stop bit
// Every index within its list (baud 0..13, parity 0..4, data bits 0..4, stop bits 0..2).
bool LineSettingsValid(const QByteArray& bytes);

struct TZel40Settings {
    QString PortName;
    TLineSettings PortParam = kDefaultLine;
    int16_t LevelCAL = 9400;          // hundredths of a dB
    int16_t LevelMicCorr = -15;
    QString DataDir;
    QString ExportDir;                // with a trailing "/"
};

// The default export folder: the documents folder and "ZEL40/".
QString DefaultExportDir();
// An export folder that can take files: an existing folder (not a file of that name).
bool ExportFolderExists(const QString& folder);

// Reads each value that exists (only when the key exists): PortParam only as exactly
// four valid indices; the levels as 16-bit values; ExportDir falls back to the default
// when it is empty or names no existing folder. Errors leave the values as they were.
void ReadSettings(TZel40Settings& s);
// Creates the key when missing and writes every value but the language; false when a
// write failed (nothing is shown).
bool WriteSettings(const TZel40Settings& s);

// The language index (0 Polish, 1 English): the system's, then the value Language when
// it is 1045 or 1033 (any other value keeps the system's choice).
int ReadLanguage();
bool WriteLanguage(int languageIndex);
// The same for the settings key of any meter program (RTM6x keeps its own).
int ReadProgramLanguage(const QString& settingsKey);
bool WriteProgramLanguage(const QString& settingsKey, int languageIndex);

// The switches of the command line besides the parent link.
struct TCommandFlags {
    bool Buf = false;          // open the traffic view at start
    bool OpenHide = false;     // start hidden (kept only with a parent and without tray mode)
    bool Explorer = false;     // open the meter file browser for the parent
    bool Tray = false;         // IconTaskBar
    bool TrayShow = false;     // IconTaskBar followed by "SHOW": the window shows as well
    bool Serwis = false;       // accepted; changes nothing
};

// Reads the parameters in order: the link's keys (sharelink) and the program's own
// switches. `now` is the tick count that becomes the watchdog base. After the last
// parameter: start hidden only with a parent and without tray mode; without a parent
// the device-list and identification switches and bits 4 to 6 of the mask are cleared.
void ParseCommandLine(const QStringList& params, sharelink::TChildState& child, TCommandFlags& flags,
                      uint32_t now);

} // namespace zel40
