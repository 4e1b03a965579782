#pragma once
// Sound reference files (".zlc" beside a shared ".wav": the data ids of the units
// that use it) and the sound companions (".wav" and ".srt") of imported histories.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "ViewerServices.h"

namespace ziruvav {

class TData;

enum : int { SoundRefRemoveAll = -1, SoundRefRemoveKind = 0, SoundRefAdd = 1 };
enum : uint8_t { SoundUserOpen = 0, SoundUserSaved = 1 };

extern const char* const SoundRefHeader; // "ZEL Ziruvav CONTEXT " (20 bytes)
constexpr int SoundRefHeaderSize = 20;
constexpr int SoundRefRecordSize = 10;

// The reference file of a sound file: same name with the extension ".zlc".
QString SoundRefFileName(const QString& soundFile);

// Applies one user to the bytes of a reference file: firstTouch drops every open
// record first; then the user's records are cut (remove all / remove one kind) or
// the user is recorded (add). False when the bytes are not a reference file (they
// are left as they are).
bool ApplySoundRefUser(QByteArray& bytes, bool firstTouch, int32_t dataId, int mode,
                       uint8_t kind);

// Updates the reference file of each user's sound file (mode SoundRefAdd,
// SoundRefRemoveKind or SoundRefRemoveAll; kind SoundUserOpen or SoundUserSaved),
// and deletes the reference file and the sound file once no user is left. Sound
// files in the temporary sound folder are passed over. Errors are silent.
void UpdateSoundReferences(const TWaveCntArray& users, int mode, uint8_t kind);
// Forgets which reference files were touched in this program run.
void ResetSoundRefsTouched();

// The unit's sound users in folder, then UpdateSoundReferences.
void AddSoundRefsSaved(const QString& folder, const TData& unit);
void AddSoundRefsOpen(const QString& folder, const TData& unit);
void RemoveSoundRefsOpen(const QString& folder, const TData& unit);
void RemoveSoundRefsAll(const QString& folder, const TData& unit);

// One stretch of a ".srt" sound index turned into a sound entry.
struct TSoundStretch {
    int64_t Start = 0;     // within the history, ms
    int64_t FileStart = 0; // within the sound data
    int64_t Length = 0;
    uint32_t Flags = 0x10101;
};
// Parses a ".srt" index (19-byte records) against the data offset of its ".wav":
// false when it is too short for a first record; records whose end is not above
// their start are passed over, a short record after the first entry is ignored.
bool ParseSoundIndex(const QByteArray& bytes, int64_t dataOffset,
                     std::vector<TSoundStretch>& stretches);

// Copies the ".wav" companion of an imported history into the temporary sound
// folder (with the copy progress dialog) and gives the unit its sound entries from
// the ".srt" companion. Failures are shown; the unit is then left without sound.
void CopySoundCompanions(TData& unit, const QString& importedFile);

} // namespace ziruvav
