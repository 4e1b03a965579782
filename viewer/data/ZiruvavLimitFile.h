#pragma once
// Named band limits: the 60-byte named limit block (also the registry value
// LimitData) and the ".zll" band-limit files.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ziruvav {

class TData;

// 30 values in tenths of a decibel: the 29 third-octave bands from 25 Hz to 16 kHz,
// then the Total; 0x8000 means no limit.
constexpr int NamedLimitValues = 30;
constexpr int NamedLimitBlockSize = 60;
using TNamedLimitBlock = std::array<int16_t, NamedLimitValues>;

// A block of 30 missing values.
TNamedLimitBlock EmptyNamedLimitBlock();
QByteArray NamedLimitBlockBytes(const TNamedLimitBlock& block);
// False unless the bytes are exactly 60.
bool NamedLimitBlockFromBytes(const QByteArray& bytes, TNamedLimitBlock& block);

struct TNamedLimit {
    QString Name;
    std::optional<TNamedLimitBlock> Block;
};
using TNamedLimitList = std::vector<TNamedLimit>;

// Header texts of a band-limit file by language (0 Polish, 1 English).
extern const char* const BandLimitFileHeaders[2];

// The bytes of a band-limit file written in the given language; entries without a
// block are left out. False when a name holds CR, LF or NUL.
bool BandLimitFileBytes(const TNamedLimitList& list, int language, QByteArray& bytes);
// Parses the bytes of a band-limit file into list; the code 0, -1, -2 or -3; the
// version text read ("0.0" until read). The list is changed only on success.
int ParseBandLimitFile(const QByteArray& bytes, TNamedLimitList& list, QString& version);
// Reads a band-limit file without messages: 0, -1, -2, -3 or -4 (not found).
int ReadBandLimitFileCode(const QString& fileName, TNamedLimitList& list, QString& version);

// Replaces the list by the file's entries; on failure shows the message, keeps the
// list and returns false.
bool ReadBandLimitFile(const QString& fileName, TNamedLimitList& list);
// Writes the list (entries without a block are first removed from it); bit 0 of
// options asks before overwriting a protected file. Failures are shown.
bool WriteBandLimitFile(const QString& fileName, TNamedLimitList& list, uint32_t options);
void ShowBandLimitFileError(int code, const QString& fileName, const QString& version);

// ---- The stored list and the standard limit --------------------------------------------
// The named band limits kept in the viewer's settings key (LimitListKey): LimitList (the
// names, each followed by CR LF) and LimitData (the names' 60-byte blocks in the same
// order). LoadLimitList drops the entries without a block first; when the key and
// LimitList exist the list becomes their names, each with its block when LimitData holds
// exactly 60 bytes per name (otherwise, shorter, longer or of another type, the names
// come without values). True when at least one name was read.
QString LimitListKey();
bool LoadLimitList(TNamedLimitList& list);
// Drops the entries without a block and writes the rest (an empty list writes an empty
// LimitList and LimitData of 0 bytes). False when the key cannot be opened or written.
bool SaveLimitList(TNamedLimitList& list);
// Position of the standard entry: the one named "Default", else "Domyślny" (letter case
// ignored); -1 when there is none.
int GetLimitStandardIndex(const TNamedLimitList& list);
// Sorts the names without regard to case (the locale's collation) and moves the standard
// entry to the top; a list of fewer than two entries stays as it is.
void SortLimitList(TNamedLimitList& list);
// With a standard entry, every other entry named exactly "Domyślny" or "Default" gets an
// underscore before its name (so it no longer passes for the standard entry).
void CheckLimitList(TNamedLimitList& list);
// The 30 values of the list's standard entry; empty when it has none or the entry has no
// values.
std::vector<int16_t> StandardLimitOf(const TNamedLimitList& list);
// The limit of band data as a named block of 30 values: position i takes band i (third
// octaves) or i div 3 (octaves), never past the last band; position 29 the Total. Empty
// for other units.
std::vector<int16_t> GetUnitBandLimit(const TData& unit);
// Takes the entries of a band-limit file into the stored list: an entry whose name is
// stored already (letter case ignored) replaces its values only after a Yes (or Yes to
// all) of `ask(name, toAll)`; a new name is appended. Cancel stops the import; entries
// without values are left out. The number of entries taken.
int ImportNamedLimits(TNamedLimitList& stored, const TNamedLimitList& entries,
                      const std::function<uint8_t(const QString& name, bool toAll)>& ask);
// Gives band data the limit of a named block of 30 values: third-octave band k takes
// position k, octave band k position 1 + 3k, the Total position 29. Other units and any
// other number of values change nothing.
void SetUnitBandLimit(const std::vector<int16_t>& values, TData& unit);

} // namespace ziruvav
