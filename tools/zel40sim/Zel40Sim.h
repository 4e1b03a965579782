#pragma once
// A simulated ZEL-40 sound level meter: answers the meter's command set with kind-A
// frames from a state that lines of text change, with faults on request. Used by the
// tests of ZEL40 and as a demo meter.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SimLine.h"   // Answer, Hex, ParseHex

namespace zelsim {

// One simulated file or folder of a medium.
struct FatEntry {
    QByteArray Name;           // 8.3 name as the meter holds it (code page 852)
    bool Folder = false;
    QByteArray Data;           // a file's bytes
    uint16_t Date = 0;         // MS-DOS date and time
    uint16_t Time = 0;
    std::vector<FatEntry> Children;
};

struct Medium {
    uint8_t Kind = 0;          // 0 empty, 1 internal memory, 2 USB disk, 3 memory card
    FatEntry Root;
};

struct Identity {
    std::string TypeText = "ZEL-40 sound level meter";
    std::vector<std::string> Lines{"TAVORIX", "Poland"};
    std::string Version = "1.05";
    uint16_t Serial = 123;
    uint16_t Year = 2008;
};

class Zel40Sim {
public:
    Zel40Sim();

    // ---- state ----
    uint16_t Functions = 0x001D;        // datalogger, octave, third-octave, Infra G
    uint16_t Changeable = 0x007F;
    uint8_t Mode = 0;
    uint8_t Battery = 5;
    bool Measuring = false;
    bool HasResults = false;
    bool ExternalPower = false;
    bool NotReady = false;
    bool Service = false;
    bool Recording = false;
    uint8_t Language = 0;
    std::array<uint8_t, 25> Settings{};
    std::array<QByteArray, 6> ModeData;  // poll bytes from 39 on, per mode
    std::array<uint8_t, 14> CalBlock{};
    bool ClockValid = true;
    int64_t ClockOffsetMs = 0;          // meter clock minus the PC's
    // history setup
    QByteArray HistName = "hist01";
    uint8_t HistAutoStart = 0;
    uint8_t HistInterval = 1;
    std::vector<uint8_t> HistParams{1, 2, 3};
    bool HistKeepName = false;          // a written name is not taken
    // calibration
    int CalStage = 0;
    int CalQueries = 0;
    int CalSteps = 3;                   // state queries until the result
    int CalResult = 2;                  // 2 success, 3..6 failures
    int16_t CalLevel = 9400, MicCorr = -15;
    // identity
    Identity Ident[2];
    bool Another = false;               // the second identity answers
    // media and listing
    std::array<Medium, 16> Media;
    int Selected = -1;
    std::vector<int> Path;              // indices from the root of the selected medium
    size_t ListPos = 0;
    int ListChunk = 8;                  // directory entries per op-4 answer
    int FsError = 0;                    // forced error code of every file-system answer
    // faults
    FaultSet Faults;
    int Measured = 0;                   // seconds of the current measurement
    uint64_t MeasureStartMs = 0;

    // The answer to one whole request frame (none when silent).
    std::vector<Answer> Respond(const QByteArray& request, uint64_t nowMs);
    // One control line ("mode 1", "fault silent all", ...); false when not understood.
    bool Control(const std::string& line, std::string* reply);
    // Loads a medium from a folder: its files and subfolders (names cut to 8.3).
    bool LoadMedium(int slot, int kind, const QString& folder, std::string* error);
    // A poll reply frame of the current mode.
    QByteArray PollReply(uint64_t nowMs) const;

private:
    QByteArray Reply(uint8_t code, const QByteArray& data) const;
    QByteArray Refusal(uint8_t command) const;
    uint16_t StatusWord() const;
    QByteArray ClockBytes() const;
    QByteArray FileSystem(const QByteArray& data);
    FatEntry* CurrentFolder();
};

QByteArray DefaultModeData(int mode);

} // namespace zelsim
