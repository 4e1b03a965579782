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

// ---- The sound events of a unit -------------------------------------------------------
// The unit's sound file at the index with its folder: a bare name lies in the folder of
// the object's file. Empty for an index out of range.
QString SoundFilePath(const TData& unit, int fileIndex, const QString& objectFileName);

// An event counted from the start of its sound file (WaveFileRelative) is made to
// count from the file's sound data, in the unit itself (the object is not marked
// modified): when the file's data offset is positive, the event's start loses it (0
// when it lies before the data) and WaveDataRelative replaces WaveFileRelative.
// dataOffset caches the file's offset: -2 until read, then the offset (-1 for no wave
// file). False when the file had to be read and could not be opened.
bool MakeSoundEventDataRelative(TData& unit, int eventIndex, const QString& soundFile,
                                int64_t& dataOffset);

// The pieces of a sound event that lie under used records, in playing order, as
// positions in the sound data (end excluded). Record k of the history covers the
// event's bytes from (k x interval - event start) x byteRate / 1000 on; records past
// the history's end continue a piece but begin none. False, with no pieces, for a zero
// byte rate, record interval or record length, a negative start, or when nothing of
// the event lies under a used record.
bool UsedSoundSegments(TData& unit, const TWaveData& event, int64_t byteRate,
                       TPlayArray& segments);

// What the player plays of a unit's sound event (the main window's play list): false
// when the unit (none: the selected node's), the event or its sound file index does not
// exist, or when its file cannot be opened (reported); true with no segments when the
// unit shows its skipped samples or has none (the whole event plays); otherwise the
// event is made data-relative and the result is whether UsedSoundSegments found any.
bool BuildSoundPlayList(TViewerServices& viewer, TData* unit, TTreeNode* node,
                        TPlayArray& segments, int eventIndex);

} // namespace ziruvav
