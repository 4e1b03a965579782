#pragma once
// ".zel" data files: one measurement object (its data units, comment and pictures)
// per file. The reader returns its code and what it read; the thin layer above
// (LoadObjectFile, ShowDataFileError) asks the user. The writer never replaces a
// file in place: the new file is written beside it and renamed over it only after
// the whole write succeeded.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "ViewerServices.h"
#include "ZiruvavData.h"

namespace ziruvav {

// Header texts by language (0 Polish, 1 English); 17 bytes each.
extern const char* const DataFileHeaders[2];

// Reading results.
enum : int {
    DataFileRead = 0,
    DataFileReadError = -1,
    DataFileNotDataFile = -2,
    DataFileVersionTooNew = -3,
    DataFileNotFound = -4,
};

struct TDataFileContent {
    TDataArray Units;               // every unit that could be built, in file order
    QString Version = "0.0";        // the file's normalised version
    std::optional<QByteArray> Pictures; // the serialised picture block, when the file has one
    QString Comment;
};

// Parses the bytes of a data file. Units already appended stay on an error.
int ParseDataFile(const QByteArray& bytes, TDataFileContent& content);
// Reads a data file without messages: the codes above.
int ReadDataFile(const QString& fileName, TDataFileContent& content);
// ReadDataFile without the pictures, version and comment.
int LoadDataFile(const QString& fileName, TDataArray& units);
// Shows the message of a code below 0; for -1 the "Try again" box (checked at first)
// can set retry.
void ShowDataFileError(int code, const QString& fileName, const QString& version, bool& retry);

// Reads the file into the object node and its group nodes; on failure shows the
// message and, unless the user asks to try again, deletes the object node.
bool LoadObjectFile(const QString& fileName, TTreeNode* node);

// Option bits of the writers.
enum : uint32_t { FileAskOverwrite = 1 };

// The bytes of an object's data file in the given version ("2.63", or the version
// of a format-1 file kept as it was), header in the language. The units are written
// as they stand (their sound file names included).
QByteArray DataFileBytes(const QString& version, int language, const QString& comment,
                         const std::vector<TData*>& units, const QByteArray& pictures);

// Writes the object of the node into the file (Save, Save as). Bit 0 of options asks
// before overwriting a protected file; renewIds gives every unit a new id first.
bool WriteDataFile(const QString& fileName, TTreeNode* node, uint32_t options, bool renewIds);
bool SaveObjectFile(const QString& fileName, TTreeNode* node, uint32_t options);

} // namespace ziruvav
