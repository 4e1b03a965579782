#pragma once
// Small shared helpers of the viewer: the text CRC behind data identities and sound
// file names, dotted version texts (data format versions, meter firmware versions),
// the version line and serial number of ZEL-20 files, the path delimiter.
// All are pure functions of their arguments.
#include <QString>
#include <cstdint>

namespace ziruvav {

// CRC-16/MODBUS over the text's bytes in code page 1250: start 0xFFFF, reflected
// polynomial 0xA001, no final XOR. "" gives 0xFFFF, "123456789" gives 0x4B37.
uint16_t TextCrc16(const QString& text);
uint16_t TextCrc16Bytes(const char* data, qsizetype size);

// Compares two dotted version texts part by part ("2.63" against "2.60",
// "1.10.0005" against "1.9.0021"). Only the sign counts: < 0 a older, 0 equal, > 0 newer.
// The last compared parts count as decimal fractions, the first and middle ones as numbers.
int CompareVersions(const QString& a, const QString& b);
// The test of meter firmware versions; the same result as CompareVersions.
int CompareLastVersionPart(const QString& a, const QString& b);

// Normalised data format version: outer non-digits dropped, "" -> "0.0",
// "2x5" -> "2.5", "25" -> "25.". The file readers keep a file's version in this form.
QString NormalizeVersionText(const QString& text);
// Data format versions major.minor: -1, 0 or 1 (minor digits padded with 0 on the right).
int CompareDataVersions(const QString& a, const QString& b);
// The major-part result of CompareDataVersions alone.
int CompareMajorVersions(const QString& a, const QString& b);

// A version line of a ZEL-20 file ("  Ver. 1.54 "): true when, trimmed, it begins
// with V or v and, from its first digit on, holds only digits and points (at least one
// of each). versionText is then the line as passed; versionNumber all its digits as
// an integer (left unchanged when they do not convert).
bool ParseVersionLine(const QString& line, QString* versionText, int* versionNumber);

// A serial number text "123/4567": exactly 8 characters of digits and "/", the fourth "/".
bool IsSerialNumberText(const QString& text, QString* serial = nullptr);

// The platform's path delimiter.
QChar PathDelimiter();

} // namespace ziruvav
