#pragma once
// What the live screens share: the down arrow before a reading below its lower limit,
// the level texts with their unit, the reading of a poll reply's levels and the panel
// bevel.
#include <QByteArray>
#include <QFont>
#include <QString>

#include <cstdint>

namespace zel40 {

class TMainForm;

// Requests are marked between the main window's HoldSending and ReleaseSending; the
// release also comes when an exception leaves the block.
class TSendingHeld {
public:
    explicit TSendingHeld(TMainForm& main);
    ~TSendingHeld();
    TSendingHeld(const TSendingHeld&) = delete;
    TSendingHeld& operator=(const TSendingHeld&) = delete;

private:
    TMainForm& main_;
};

// The width a push button with a glyph needs for the caption: the glyph, the text, the
// margins on both sides and 12.
int GlyphButtonWidth(const QFont& font, const QString& caption, int glyphWidth = 16);

// The bevel width of the screens' panels.
constexpr int kBevelWidth = 1;
// "$", the symbol font's down arrow, "$", a blank: the label markup draws the arrow.
QString UnderRangeArrow();
// The level with the decimals and the unit after it; the arrow in front when the level
// is valid and below the limit.
QString LevelWithUnit(int level, int lowerLimit, int decimals, const QString& unit);
// A signed 16-bit level of the poll reply at the byte (no value outside the frame).
int PollLevel(const QByteArray& poll, int at);
uint8_t PollByte(const QByteArray& poll, int at);

} // namespace zel40
