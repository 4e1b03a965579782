#pragma once
// Definitions that more than one window of ZEL40 uses: the record of the connected
// ZEL-40 with its pending requests, the history setup record, the operating modes,
// the settings items, the program's text tables in both languages (0 Polish,
// 1 English), the small constant tables and the device table.
#include <QByteArray>
#include <QString>

#include <array>
#include <vector>
#include <cstdint>

#include "ZiruvavDefs.h" // TextPair
#include "ZiruvavTime.h" // TDateTime

namespace zel40 {

using ziruvav::TextPair;
using ziruvav::TDateTime; // days since 30 Dec 1899; 0: no time

// ---- The meter ---------------------------------------------------------------------
constexpr uint8_t kDeviceTypeZel40 = 26;
// The value that entering and leaving service mode (command 96) carry; the meter
// refuses either without it.
constexpr uint16_t kServiceGuard = 0x4D5A;

// Operating modes: 0 sound level meter, 1 octave analyser, 2 third-octave analyser,
// 3 Infra G filter, 4 FFT analyser, 5 reverberation time meter.
constexpr int kModeCount = 6;
constexpr int kModeNone = -1;
// Modes offered as tabs and "Widok" items: 0 to 3.
bool ModeOffered(int mode);
// Tab and menu caption of a mode; empty outside 0..5.
QString ModeName(int mode, int lang);

// ---- Settings items (command 6) ------------------------------------------------------
constexpr int kSettingsItemCount = 12;
constexpr int kSettingsAreaSize = 25;
// Size and place of an item in the settings area; 0 for a number outside 0..11.
int SettingsItemSize(int item);
int SettingsItemOffset(int item);
// The items a mode uses, in item order (mode 0..5; empty outside).
const std::vector<int>& ModeSettingsItems(int mode);

// ---- Records -----------------------------------------------------------------------
struct THistSetup {
    int32_t Kind = -1;            // 0 meter mode, 1 octave, 2 third-octave, 3 Infra G; -1 none
    uint8_t State = 0;            // 0 off, 1 on
    uint8_t AutoStart = 0;
    uint8_t Interval = 0;         // interval index
    std::array<uint8_t, 7> Params{};
    QString FileName;
};

// The connected ZEL-40 as the main window keeps it. Screens and dialogs mark their
// requests in it only between HoldSending and ReleaseSending of the scheduler.
struct TMeterData {
    bool Identified = false;
    bool StatusKnown = false;     // "connected" to the screens
    uint16_t Status = 0;          // bytes 5-6 of the last reply
    uint16_t ShownStatus = 0;     // at the last UpdateControls
    int32_t Mode = kModeNone;     // of the last poll reply
    uint16_t Functions = 0;       // additional-functions word
    bool SettingsReadPending = false;
    bool SettingsKnown = false;
    std::array<uint8_t, kSettingsAreaSize> Settings{};
    bool HistSetupReadPending = false;
    bool HistSetupKnown = false;
    THistSetup HistSetup;
    bool PollSeen = false;
    std::array<uint8_t, 14> Calibration{}; // poll bytes 23-36
    bool ClockKnown = false;
    uint32_t ClockBaseTick = 0;   // 0: no base
    TDateTime ClockBase = 0;      // 0: no time
    TDateTime ShownClock = 0;
    uint8_t Battery = 0;
    uint8_t PowerStep = 0;        // external-power animation step
    QString TypeText;
    QString ModelName;            // "ZEL-40" or "?"
    QString MakerLines;           // joined by CR LF
    QString FirmwareVersion;
    uint16_t SerialNumber = 0;    // 0 or 0xFFFF: not set
    uint16_t ProductionYear = 0;

    struct { bool Pending = false; bool Set = false; uint8_t Mode = 0; } ModeRequest;
    struct {
        bool Pending = false;
        uint8_t Type = 0;          // 0 state, 1 start, 2 abort/discard, 3 confirm/reset factor
        int16_t CalLevel = 0;      // hundredths of a dB
        int16_t MicCorr = 0;
        uint8_t Weighting = 0;     // 0 A, 1 C, 2 Z
    } CalRequest;
    struct {
        bool Pending = false;
        uint8_t Set = 0;           // 0 read, 1 set
        uint8_t Second = 0, Minute = 0, Hour = 0, Day = 0, Month = 0;
        uint16_t Year = 0;
    } ClockRequest;
    struct { bool Pending = false; uint8_t Param = 0; } StartStopRequest; // 0 stop, 1 start, 2 start and clear
    struct { bool Pending = false; QByteArray Data; } SettingsWriteRequest;
    struct { bool Pending = false; uint8_t Param = 0; } HistOnOffRequest;
    struct { bool Pending = false; QByteArray Data; } HistSetupWriteRequest;
    struct { bool Pending = false; bool Set = false; uint8_t Language = 0; } LanguageRequest;
    struct { bool Pending = false; bool Set = false; uint16_t Word = 0; } FunctionsRequest;
    bool ChangeableRequestPending = false;
    struct { bool Pending = false; bool Set = false; uint16_t Serial = 0; uint16_t Year = 0; } SerialRequest;

    bool ServiceRequestPending() const
    {
        return FunctionsRequest.Pending || ChangeableRequestPending || SerialRequest.Pending;
    }
};

// Zeroes the record, then: mode and history kind -1, settings and history setup to be
// read; the four identification texts (type, model, maker lines, firmware) are put
// back when kept.
void ResetMeterRecord(TMeterData& data, bool keepIdentTexts);

// ---- Texts of the main window's unit -----------------------------------------------
namespace maintext {
extern const TextPair SearchEntry;        // "szukaj..." / "search..."
extern const TextPair CloseRefused;       // file read in progress
extern const TextPair ModeChangeQuestion; // %s: the mode name
extern const TextPair OverwriteQuestion;  // %s: the file
extern const TextPair HistNameNotSet;
extern const TextPair UnknownStorage;     // storage kind 0 of the browser
} // namespace maintext

// ---- Texts of the definitions unit -------------------------------------------------
namespace deftext {
extern const TextPair Measurement;        // "POMIAR" / "MEAS"
extern const TextPair MeasDuration;
extern const TextPair Date;
extern const TextPair DateTime;
extern const TextPair Battery;
extern const TextPair History;
extern const TextPair HistRecording;
extern const TextPair HistOff;
extern const TextPair HistOn;
extern const TextPair StopFirst;
extern const TextPair FunctionsHeading;
extern const TextPair ModeNotPermitted;
extern const TextPair MeasNotReady;
extern const TextPair CalNotReady;
extern const TextPair No;
extern const TextPair Yes;
extern const TextPair Error;
extern const TextPair Maker;
extern const TextPair Distributor;
extern const TextPair SerialNumber;
extern const TextPair ProductionYear;
extern const TextPair FirmwareVersion;
extern const TextPair Calibration;
extern const TextPair CalibratorLevel;
extern const TextPair FreeFieldCorrection;
extern const TextPair CalibrationFactor;
extern const TextPair FrequencyWeighting;
extern const TextPair None;
} // namespace deftext

// Name of additional function 0..6 ("" for 7..15 and outside).
QString FunctionName(int bit, int lang);
// "POLSKI" (0), "ANGIELSKI" (1); "" otherwise.
QString MeterLanguageName(int index);

// ---- Name pieces (both languages) ---------------------------------------------------
// Letter of a frequency weighting code 0 A, 1 C, 2 Z ("?" otherwise): readings and
// history, and the calibration's.
QString WeightingLetter(int code);
QString CalWeightingLetter(int code);
QString TimeWeightingLetter(int code);   // 0 F, 1 S, 2 I
extern const char* const kLevelKindSuffix[3];   // " (SPL)", "mn", "mx"
extern const char* const kParamSuffix[6];       // "Pk", "MPk", "eq", "eq1s", "E", "EX,T"
extern const char* const kInfraGName[9];        // "GS (SPL)", "Geq1s", ...

// ---- Small constant tables ----------------------------------------------------------
// Measuring ranges by range index 0, 1: text and upper limit (hundredths of a dB).
QString RangeText(int index);
int RangeUpperLimit(int index);
extern const std::array<int, 9> kInfraGOrder;       // 0, 3, 4, 1, 5, 2, 6, 7, 8
extern const std::array<int, 9> kReportOrder;       // 0, 3, 4, 2, 6, 1, 5, 7, 8
extern const std::array<int, 4> kReportInfraOrder;  // 3, 4, 2, 5
extern const std::array<int, 10> kReportPartSizes;  // 27, 23, 26, 17, 17, 16, 33, 21, 21, 20
extern const std::array<int, 4> kReportValueSizes;  // 64, 68, 188, 20
// Line settings the meter search may try (bit sets over the port component's lists).
constexpr uint32_t kSearchBaudSet = 0x05A0;
constexpr uint32_t kSearchParitySet = 0x1F;
constexpr uint32_t kSearchDataBitsSet = 0x10;
constexpr uint32_t kSearchStopBitsSet = 0x05;

// File dialog filters ("Description|pattern|...").
extern const TextPair FilterMeterFiles;
extern const TextPair FilterTextFiles;
extern const TextPair FilterAllFiles;

// ---- Device table -------------------------------------------------------------------
// Model name of a device type code (a negative code counts as 0; an unknown code gives
// the name of 0, the empty name); known is true for a found code other than 0.
QString DeviceNameOfCodeEx(int code, bool* known);
QString DeviceNameOfCode(int code);

} // namespace zel40
