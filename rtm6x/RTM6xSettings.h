#pragma once
// RTM6x's settings (HKEY_CURRENT_USER\SOFTWARE\TAVORIX\RTM6x), its language choice and
// its command line, free of windows.
#include <QString>
#include <QStringList>

#include <cstdint>

#include "ZEL40Settings.h"

namespace rtm6x {

// "HKEY_CURRENT_USER\SOFTWARE\TAVORIX\RTM6x".
QString SettingsKey();

struct TRtm6xSettings {
    QString PortName;
    QString DirMemoryExport;          // with a trailing "/"
    int16_t LevelCAL = 9400;          // hundredths of a dB
    int16_t LevelMicCorr0 = -15;      // RTM-61
    int16_t LevelMicCorr1 = 0;        // RTM-62
    bool SameMeasGroup = true;
};

// The default export folder: the documents folder (the program's folder without one).
QString DefaultExportDir();
// Reads, when the key exists, each value that exists; DirMemoryExport only when its
// folder exists (a trailing "/" added).
void ReadSettings(TRtm6xSettings& s);
// Creates the key when missing and writes the six values; a "none" port name is written
// empty. False when a write failed (nothing is shown).
bool WriteSettings(const TRtm6xSettings& s);

// The language index (0 Polish, 1 English): the system's, then the value Language when
// it is 1045 or 1033 (0, a missing or any other value keeps the system's).
int ReadLanguage();
bool WriteLanguage(int languageIndex);

// The command line is read as ZEL40 reads it (RTM6x has no use for "Explorer").
using zel40::TCommandFlags;
using zel40::ParseCommandLine;

} // namespace rtm6x
