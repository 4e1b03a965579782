#pragma once
// The memory text files: measurements appended to (or starting) a measurement file,
// a downloaded history written as one file, and the first line of an existing file,
// which tells whether new measurements may be appended to it. Texts are code page
// 1250 with CR LF line ends.
//
// A new file (or one replaced whole) is written to a temporary file that is renamed
// over it only when every byte went out, so a failed write leaves the old file whole.
// An append is one write behind the old end; when it fails, the file is cut back to
// its old length. A read-only file is made writable for an append and put back after.
#include <QString>

#include "RTM6xMemory.h"

class QIODevice;

namespace rtm6x {

// The first line of a stream without its CR LF. Reading stops, with an empty line, at
// the first byte by which the line departs from both cell words ("Komórka nr ",
// "Cell no "), and when the stream ends before a CR LF.
QString ReadFirstLine(QIODevice& stream);
// The first line of the named file (empty when it cannot be read); nothing about the
// file changes.
QString FileFirstLine(const QString& fileName);
// The file's first line is the measurement header of those weightings in Polish or
// in English.
bool IsCompatibleHeader(const QString& fileName, int freq, int time);

enum class TWriteError {
    None,
    Incompatible,   // an append to a file whose first line is another header
    Failed,         // the file could not be created, opened or written whole
};
struct TWriteOutcome {
    TWriteError Error = TWriteError::None;
    bool Existed = false;   // the file was there before
    bool Ok() const { return Error == TWriteError::None; }
};

// Appends the measurement's line (append, and the file exists) or writes a new file of
// the header and that line, in the language; the meter is the one connected now.
TWriteOutcome AppendMeasurement(const QString& fileName, const TMemoryEntry& entry, bool append, int language,
                                const TMeterIdent& meter);
// The history file: its header block and a line per sample of every record present.
TWriteOutcome WriteHistory(const QString& fileName, const THistoryBlock& history, int language,
                           const TMeterIdent& meter);
// "Error during writing file:\r\n<path>" and the reason's line, in the language.
QString WriteErrorText(int language, const QString& fileName, const TWriteOutcome& outcome);

// The same, showing the error (no parent, caption "RTM6x", warning) when asked.
bool AppendMeasurementToFile(const QString& fileName, const TMemoryEntry& entry, bool append, bool showErrors,
                             int language, const TMeterIdent& meter);
bool WriteHistoryFile(const QString& fileName, const THistoryBlock& history, bool showErrors, int language,
                      const TMeterIdent& meter);

} // namespace rtm6x
