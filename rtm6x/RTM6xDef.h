#pragma once
// The RTM-6x link's vocabulary: device code, commands, status bits, request slots,
// the guard values the meter checks, and the device table as RTM6x keeps it. The
// simulated RTM-6x (tools/rtm6xsim) uses the same constants.
#include <array>
#include <cstdint>
#include <utility>

namespace rtm6x {

// Device code of the RTM-6x in byte 4 of every frame.
constexpr uint8_t kDeviceRtm = 7;

// Commands (a reply carries the command + 0x80; a refusal 0x7F with the command in byte 7).
enum TRtmCommand : uint8_t {
    cmdIdentify = 1,
    cmdPoll = 2,
    cmdStartStop = 3,
    cmdCalibration = 4,
    cmdClock = 5,
    cmdSettings = 6,
    cmdDelete = 7,
    cmdMemory = 8,
    cmdRecording = 9,
    cmdHistoryHeader = 10,
    cmdHistoryData = 11,
    cmdService = 96,       // enter (1) or leave (0) service mode, with the guard value
    cmdParameters = 97,    // microphone, language, contrast, history recording
    cmdContrast = 98,
    cmdSerial = 99,
    cmdFlash = 112,
};
constexpr uint8_t kReplyFlag = 0x80;
constexpr uint8_t kReplyRefused = 0x7F;
constexpr uint8_t ReplyCodeOf(uint8_t command) { return static_cast<uint8_t>(command + kReplyFlag); }

// Bits of the status word (bytes 5 and 6 of every reply).
enum TRtmStatus : uint16_t {
    stMeasuring = 1u << 0,
    stCalibrating = 1u << 1,
    stRecording = 1u << 2,
    stBatteryAnimation = 1u << 3,
    stExternalPower = 1u << 4,
    stService = 1u << 7,
};

// The request slots, by index.
enum TRtmSlot : int {
    slIdentify = 0,
    slPoll = 1,
    slStartStop = 2,
    slCalibration = 3,
    slSettings = 4,
    slDelete = 5,
    slClock = 6,
    slMemory = 7,
    slRecording = 8,
    slHistoryList = 9,
    slHistoryData = 10,
};
constexpr int kSlotCount = 11;
// The command of each slot.
constexpr std::array<uint8_t, kSlotCount> kSlotCommand = {cmdIdentify, cmdPoll, cmdStartStop, cmdCalibration,
                                                          cmdSettings, cmdDelete, cmdClock, cmdMemory,
                                                          cmdRecording, cmdHistoryHeader, cmdHistoryData};
// The slot of a command 1..11, -1 for any other.
constexpr int SlotOfCommand(uint8_t command)
{
    for (int i = 0; i < kSlotCount; ++i)
        if (kSlotCommand[static_cast<size_t>(i)] == command)
            return i;
    return -1;
}

// The order in which pending requests go out, scanned from the left up to the first
// entry that is no command 1..11.
constexpr std::array<uint8_t, 16> kPriority = {0x01, 0x05, 0x03, 0x06, 0x04, 0x08, 0x0A, 0x0B,
                                               0x09, 0x07, 0x02, 0x60, 0x61, 0x62, 0x63, 0x70};

// The value the meter checks with every service-mode request (command 96).
constexpr uint16_t kServiceGuard = 0x36A5;
// Delete types of command 7 and the pair of words the meter requires with types 2..4.
enum TDeleteType : uint8_t {
    delCells = 1,           // cells from word A to word B
    delAllMeasurements = 2,
    delLastHistory = 3,
    delAllHistories = 4,
};
// The guard pair of a delete type 2..4; (0, 0) for any other.
constexpr std::pair<uint16_t, uint16_t> DeleteGuard(uint8_t type)
{
    switch (type) {
    case delAllMeasurements: return {0xA55A, 0x5AA5};
    case delLastHistory: return {0xC33C, 0x3CC3};
    case delAllHistories: return {0x9669, 0x6996};
    default: return {0, 0};
    }
}

// Memory block size of a device code as RTM6x's device table holds it: 4096 for the
// RTM-6x (7) and the codes 8 and 12, 2048 for every other code. No reply frame of a
// device is longer.
constexpr int RtmBlockSize(int code) { return code == 7 || code == 8 || code == 12 ? 4096 : 2048; }

// A FLASH page of the meter, and how many there are.
constexpr int kFlashPageSize = 528;
constexpr int kFlashPages = 4096;

} // namespace rtm6x
