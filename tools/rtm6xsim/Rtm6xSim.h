#pragma once
// A simulated RTM-6x sound level meter: answers the meter's command set with kind-A
// frames from a state that lines of text change, with faults on request. Used by the
// tests of RTM6x and ZEL Ziruvav's RTM-6x download, and as a demo meter.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SimLine.h"

namespace zelsim {

struct RtmIdentity {
    std::string Name = "RTM-61 sound level meter";
    std::vector<std::string> Lines{"TAVORIX", "Poland"};
    std::string Firmware = "1.9.0021";
    uint16_t Serial = 421;
    uint16_t Year = 2009;
    bool Histories = true;           // identification byte 7 bit 0
};

struct RtmHistory {
    QByteArray Header;               // 28 bytes: the header without its number
    QByteArray Records;
};

class Rtm6xSim {
public:
    Rtm6xSim();

    // ---- identity ----
    RtmIdentity Ident[2];
    bool Another = false;            // the second identity answers
    // ---- status ----
    bool Measuring = false;
    bool ExternalPower = false;
    bool BatteryAnimation = false;   // status bit 3
    bool Service = false;
    bool Recording = false;
    // ---- poll values (hundredths of a dB) ----
    int16_t RangeRms = 2500, RangePeak = 5500;
    uint8_t Freq = 0, Time = 0;      // 0 A / 1 C; 0 FAST / 1 SLOW
    int16_t CalLevel = 9400, CalFactor = -15;
    std::array<int16_t, 7> Levels{}; // L, Lmx, Lmn, LCPk, LCMPk, Leq, LE (poll 21, 23, 25, 29, 31, 33, 35)
    int16_t Leq1s = 6012;
    uint8_t Over1s = 0, OverMeas = 0;
    uint32_t Measured = 0;           // seconds of the last measurement
    uint64_t MeasureStartMs = 0;
    uint8_t Battery = 5;
    // ---- clock ----
    bool ClockValid = true;
    int64_t ClockOffsetMs = 0;       // meter clock minus the PC's
    // ---- recording setup ----
    uint8_t Interval = 1, AutoStart = 0;
    std::array<uint8_t, 4> Params{4, 1, 0, 0};
    uint32_t RemainingSeconds = 3 * 86400 + 4 * 3600 + 5 * 60 + 6;
    uint64_t RecordStartMs = 0;
    // ---- calibration ----
    int CalStage = 0, CalQueries = 0, CalSteps = 3, CalResult = 2;
    int16_t CalReference = 0;
    // ---- memory ----
    int LastCell = 99;               // reading from a cell beyond it is refused
    std::map<int, QByteArray> Cells; // stored measurements (45 bytes each)
    std::map<int, RtmHistory> Histories;
    // ---- service values ----
    uint8_t Microphone = 0, Language = 0, Contrast = 32, HistoryOn = 1;
    // ---- faults ----
    FaultSet Faults;

    // The answer to one whole request frame (none when silent).
    std::vector<Answer> Respond(const QByteArray& request, uint64_t nowMs);
    // One control line ("measuring 1", "fault silent all", "cell 3 ...", ...); false when
    // not understood. The lines of a memory file are control lines too.
    bool Control(const std::string& line, std::string* reply);
    // A generated measurement and history (for the memory and its tests).
    static QByteArray GeneratedCell(int cell);
    static RtmHistory GeneratedHistory(int number, uint8_t interval, const std::array<uint8_t, 4>& params,
                                       uint32_t records);
    // A FLASH byte: page and address give it.
    static uint8_t FlashByte(int page, int address);

private:
    uint16_t StatusWord() const;
    QByteArray Reply(uint8_t code, const QByteArray& data) const;
    QByteArray Refusal(uint8_t command) const;
    QByteArray ClockBytes() const;
    QByteArray Poll(uint64_t nowMs) const;
    QByteArray CurrentMeasurement(uint64_t nowMs) const;
    QByteArray Recording9(uint8_t request) const;
    int NextHistoryNumber() const;
};

} // namespace zelsim
