#pragma once
// Port traffic files (".buf"): the entries of the traffic viewer's three panes in the
// order of their arrival.
//
//   "SpyCOM " | version text and one blank ("1.3 ") | records to the end of the file
//   record: pane byte (0 receive, 1 valid frames, 2 send) | n (uint32 LE) | n bytes
#include "SpyCOMEntries.h"

#include <QString>
#include <functional>

namespace meterlink {

inline constexpr char kTrafficFileSignature[] = "SpyCOM ";   // 7 bytes
inline const QString kTrafficFileVersion = QStringLiteral("1.3");

// Reader results, as the viewer's file messages know them.
enum TrafficFileResult {
    TrafficFileOk = 0,
    TrafficFileReadError = -1,
    TrafficFileNotData = -2,
    TrafficFileWrongVersion = -3,
    TrafficFileNotFound = -4,
};

// What the header of an existing file says (for the questions before overwriting it).
struct TrafficFileHeader {
    bool readable = false;      // the file could be opened and its first 7 bytes read
    bool isTrafficFile = false; // they are "SpyCOM "
    bool versionComplete = false; // a blank ended the version text
    QString version;            // normalised ("1.3")
};
TrafficFileHeader InspectTrafficFile(const QString& path);

// Writes the header with the version text and the records of the three panes (receive,
// valid frames, send) in the order of their sequence numbers. False when a write falls
// short (what was written stays).
bool WriteTrafficFile(const QString& path, const QString& version,
                      const TrafficEntryList* const panes[3]);

// Reads a file record by record; onRecord gets each whole record (pane 0..255). Every
// record's length is checked against what is left of the file before anything is
// allocated: a cut record ends the reading with TrafficFileReadError, the records
// before it having been delivered. `version` gets the file's normalised version.
int ReadTrafficFile(const QString& path,
                    const std::function<void(int pane, const uint8_t* bytes, uint32_t n)>& onRecord,
                    QString* version = nullptr);

} // namespace meterlink
