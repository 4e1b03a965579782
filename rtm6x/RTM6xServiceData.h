#pragma once
// What the service window sends and reads, free of widgets: the service request
// blocks, the FLASH page entries and the readout of the bytes at the caret, and the
// parsers of the raw command page (byte, 16-bit and 32-bit items).
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace rtm6x {

// ---- request blocks (byte 0 the command) --------------------------------------
QByteArray ServiceEnterBlock();
QByteArray ServiceLeaveBlock();
QByteArray ReadParametersBlock();
// Microphone type 0/1, language 0 Polish / 1 English, contrast 1..63, history 0/1.
QByteArray WriteParametersBlock(uint8_t microphone, uint8_t language, uint8_t contrast, bool history);
QByteArray ReadContrastBlock();
// One step up, or down (0xFF).
QByteArray ContrastStepBlock(bool up);
QByteArray ReadSerialBlock();
QByteArray WriteSerialBlock(uint16_t serial, uint16_t year);
QByteArray ReadClockBlock();
QByteArray FlashReadBlock(uint16_t page, uint16_t address, uint16_t size);

// ---- FLASH page entries ---------------------------------------------------------
// A decimal number when the text starts with a digit and converts whole ("DEC"),
// else hexadecimal after a leading "0x" and then "$" ("HEX"); false when neither.
bool ReadFlashEntry(const QString& text, int* value, bool* hex);
// Page 0..4095, address 0..527, size 1..528 - address.
bool FlashEntriesInRange(int page, int address, int size);

// The readout of up to four bytes at the caret: int8, uint8, int16, uint16, int32,
// uint32 and float32, each text as the status row shows it (" 12", " | 200", " |"
// for a value whose bytes are missing); the bytes reversed with bigEndian.
std::array<QString, 7> FlashReadout(const QByteArray& bytes, bool bigEndian);

// ---- raw command page -------------------------------------------------------------
// The command box: its first byte item (1 or 2 hexadecimal digits after any "0x").
bool ParseRawCommand(const QString& text, uint8_t* command);
// The data or buffer box: 32-bit ("0x" and 8 digits), 16-bit ("0x" and 4) and byte
// items, the wider ones least significant byte first. False at an item that is none.
bool ParseRawData(const QString& text, QByteArray* bytes);

} // namespace rtm6x
