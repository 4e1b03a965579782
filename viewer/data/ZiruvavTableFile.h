#pragma once
// Text files of one data unit's levels (code page 1250, CR LF, the system's decimal
// separator): the table file of the table view, which holds only numbers and is
// read back, and the text export for people and spreadsheets.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "ViewerServices.h"

namespace ziruvav {

class TData;

// The lines of a table file (text with CR LF). For histories the records from first
// to last that lie in the block; usedOnly leaves out skipped records and the values
// of switched-off bands.
QString TableFileText(const TData& unit, int32_t first, int32_t last, bool usedOnly);
// Writes the table file; bit 0 of options asks before overwriting a protected file.
// Failures are shown.
bool WriteTableFile(const QString& fileName, const TData& unit, int32_t first, int32_t last,
                    bool usedOnly, uint32_t options);

// Parses the numbers of a table file: each token a number in dB ("," or "." as the
// decimal separator) turned into a level; "32767" and "-32768" are the overload and
// the unset level. Lines are taken whole while they fit in capacity values. False
// when a token is not a number.
bool ParseTableText(const QByteArray& text, int capacity, std::vector<int16_t>& values);
// Reads a table file: capacityBytes in, the bytes filled out (0 on failure or when the
// file holds no number); values the levels in file order. Failures are shown.
bool ReadTableFile(const QString& fileName, std::vector<int16_t>& values, int& capacityBytes);

// The text export of a data unit: title line, header text, the levels.
// False (nothing to export) when the export cannot be made: a history record beyond
// the block.
bool ExportDataTextContent(TData& unit, TTreeNode* node, int language, QString& text);
// Exports the unit of the node; bit 0 of options asks before overwriting a protected
// file. Failures are shown; a failed export leaves the old file as it was.
bool ExportDataText(const QString& fileName, TTreeNode* node, uint32_t options);

} // namespace ziruvav
