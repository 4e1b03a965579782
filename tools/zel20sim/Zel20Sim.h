#pragma once
// A simulated ZEL-20 analyser: answers the analyser's command set with kind-A
// frames, from a memory image, with faults on request. Used by the end-to-end
// tests and as the demo meter.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelsim {

using Bytes = std::vector<uint8_t>;

// Frame of kind A: 0x68, total length (LE16), command, device type, data, 0x16.
Bytes MakeFrame(uint8_t command, uint8_t deviceType, const Bytes& data);

struct DisplayState {
    uint8_t run = 0;
    uint8_t screen = 0;
    std::array<uint8_t, 9> fields{};
    uint8_t filter = 0;       // 0 none, 1 octave, 2 third-octave, 3 infrasound
    uint8_t range = 0;
    uint8_t weighting = 0;
    uint8_t timeConstant = 1;
    uint8_t heater = 0;
    std::array<uint8_t, 3> integration{}; // s, min, h
    std::array<uint8_t, 2> exposure{};    // min, h
    std::array<uint8_t, 3> elapsed{};     // s, min, h
    uint8_t warnings = 0;
    uint8_t battery = 4;
    std::map<int, uint16_t> levels;       // level n -> tenths of a dB (0 = none)
    std::array<uint8_t, 7> storedDate{};
    bool fixedClock = false;
    std::array<uint8_t, 7> clock{};       // s, min, h, day, month, year LE16
};

class Zel20Sim {
public:
    Zel20Sim();

    // Memory image: cells 0..98 (record bytes without the status byte), histories 0..98
    // (30-byte header followed by the records).
    std::map<int, Bytes> cells;
    std::map<int, Bytes> histories;
    std::vector<std::string> identLines{"ZEL-20", "Ver. 2.20.019", "123/4567"};
    std::string serial = "123/4567";
    uint8_t config = 0xFF;
    uint16_t batteryRaw = 700;
    float batteryGain = 0.01f;
    float batteryOffset = 0.0f;
    uint8_t slaveAnswer = 0;
    DisplayState display;
    std::set<int> refused;       // commands answered with 0x7F
    bool silent = false;
    // Faults of the memory download, each for the next reply to a command: dropped (the
    // next N replies), for another item (the next cell, history or record), cut short by
    // one byte of its data.
    std::map<int, int> dropNext;
    std::set<int> shiftNext;
    std::set<int> cutNext;
    std::vector<int> keys;       // key codes received
    std::vector<Bytes> writes;   // configuration / serial / calibration writes received

    // The replies to one request frame (already cut whole); empty when none. A key frame
    // is answered with the display it leads to.
    std::vector<Bytes> Answer(const Bytes& request);
    // A key of the analyser's keyboard (the key codes of ZEL_Meter's keys) as the analyser
    // takes it: the keys that change screens move between them and their cursors.
    void PressKey(uint8_t key);
    Bytes DisplayFrame() const;
    // The replies without the faults of the memory download.
    std::vector<Bytes> Reply(const Bytes& request);
    static int LevelCount(uint8_t filter);

    // Reads a memory image text file: "cell N hex..." (the stored record, its first byte
    // 0) and "history N hex..." (the 30-byte header, then the records) lines, N 0-based.
    bool LoadMemory(const std::string& path, std::string* error);
    // One control command ("screen 9", "silent 1", "refuse 4", "drop 6 2", "shift 6",
    // "cut 4", ...); false if unknown.
    bool Control(const std::string& line, std::string* reply);
};

std::string Hex(const Bytes& b);
bool ParseHex(const std::string& text, Bytes* out);

} // namespace zelsim
