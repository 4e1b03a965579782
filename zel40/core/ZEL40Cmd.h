#pragma once
// The ZEL-40's command set as ZEL40 speaks it: commands, the status word of every
// reply, the additional-functions word, the request frames built from the meter
// record, and the reply fields read back, each only within its frame.
//
// Request: 0x68, total length (uint16 LE), command, device type 26, data, 0x16.
// Reply:   0x68, total length, command + 0x80 (0x7F: refused, the command in byte 7),
//          26, status word (bytes 5-6), data from byte 7, 0x16.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

#include "ZEL40Def.h"

namespace zel40 {

enum ZelCommand : uint8_t {
    cmdIdentify = 1,
    cmdPoll = 2,
    cmdStartStop = 3,
    cmdCalibration = 4,
    cmdClock = 5,
    cmdSettings = 6,
    cmdMode = 7,
    cmdHistSetup = 8,
    cmdHistOnOff = 9,
    cmdLanguage = 10,
    cmdFileSystem = 80,
    cmdServiceMode = 96,
    cmdFunctions = 97,
    cmdChangeableFunctions = 98,
    cmdSerialNumber = 99,
};
constexpr uint8_t kReplyRefused = 0x7F;
constexpr uint8_t ReplyCodeOf(uint8_t command) { return static_cast<uint8_t>(command + 0x80); }

// Status word bits.
enum ZelStatus : uint16_t {
    stMeasuring = 0x0001,
    stCalibrating = 0x0002,
    stHistory = 0x0004,
    stExternalPower = 0x0008,
    stHasResults = 0x0020,
    stNotReady = 0x0040,
    stService = 0x0080,
};

// Additional-functions word bits.
enum ZelFunction : int {
    fnDatalogger = 0,
    fnSoundEvents = 1,
    fnOctave = 2,
    fnThirdOctave = 3,
    fnInfraG = 4,
    fnFft = 5,
    fnReverb = 6,
};
// Mode 0 always; mode m of 1..5 only with function bit m + 1.
bool ModeAllowed(uint16_t functions, int mode);

// ---- Requests -----------------------------------------------------------------------
QByteArray MakeZelFrame(uint8_t command, const QByteArray& data = QByteArray());
QByteArray SettingsReadData();                    // 00 0C 00
QByteArray ServiceModeData(bool enter);           // mode, guard (LE16)
// The request data of the record's pending requests: a read sends the single byte 0,
// a write the set byte 1 and the fields behind it.
QByteArray ModeRequestData(const TMeterData& m);         // 2 bytes for a set
QByteArray CalibrationRequestData(const TMeterData& m);  // type 1: 6 bytes, else the type
QByteArray ClockRequestData(const TMeterData& m);        // 8 bytes for a set
QByteArray LanguageRequestData(const TMeterData& m);     // 2 bytes for a set
QByteArray FunctionsRequestData(const TMeterData& m);    // 3 bytes for a write
QByteArray SerialRequestData(const TMeterData& m);       // 5 bytes for a write

// ---- Replies --------------------------------------------------------------------------
inline const uint8_t* FrameBytes(const QByteArray& f) { return reinterpret_cast<const uint8_t*>(f.constData()); }
uint16_t Le16At(const QByteArray& f, int at);              // 0 outside the frame
uint16_t ReplyStatus(const QByteArray& frame);             // bytes 5-6
// True when the reply holds the fields that its handling reads: the status word, the
// refused command of a refusal, and per reply code the fields the dispatch takes
// (identification: the functions word; poll: the last reading of its mode; calibration:
// echo, stage and three levels; clock: the seven clock bytes; settings: the answer
// byte and, for items, every announced item; mode: the mode byte; history setup: the
// NUL-ended name, autostart and interval; language: echo and index; functions: the
// word; switchable functions: the mask; serial number: echo, number and year).
bool ReplyFits(const QByteArray& frame);
// The least length of a poll reply (0x82) of a mode, up to the last field its screen
// and the common panel read: 126, 121, 241 and 72 for modes 0 to 3; 40 (the battery
// byte) for the modes without a screen and for a mode byte above 5 (no mode).
int PollReplyLength(int mode);

// Seven clock bytes (second, minute, hour, day, month, year LE16) as a date-time; 0
// when they form no valid date and time.
TDateTime DecodeMeterClock(const uint8_t* seven);

struct TIdentReply {
    QString TypeText;          // "?" for a reply shorter than 11 bytes
    QString ModelName;         // "ZEL-40" when the type text holds it, else "?"
    QString MakerLines;        // the lines between the type text and the version
    QString FirmwareVersion;   // the text that ends 5 bytes before the frame's end
    uint16_t Functions = 0;
    uint16_t Serial = 0;       // 0 when the frame holds none (shorter than 14 bytes)
    uint16_t Year = 0;
};
// Reads an identification reply (0x81); its texts stop at the frame's end.
TIdentReply ReadIdentification(const QByteArray& frame);

// Copies the items of a settings reply (0x86 with byte 7 = 0) into the area, each at
// its place; false (area unchanged) when the frame does not hold every item it
// announces.
bool CopySettingsReply(const QByteArray& frame, std::array<uint8_t, kSettingsAreaSize>& area);

// Reads a history setup reply (0x88): kind, state, name, autostart, interval and up
// to seven parameter codes (missing ones 0); rawName gets the name's bytes. False when
// the frame does not hold the name with its NUL, the autostart and the interval.
bool ReadHistSetupReply(const QByteArray& frame, THistSetup* setup, QByteArray* rawName);

} // namespace zel40
