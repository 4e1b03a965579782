/*
 * Shared helpers for the screens: a scope guard that holds sending for its lifetime, a button
 * width, a level text and bounds-checked reads from a poll frame.
 */
#include "ZEL40ScreenFun.h"

#include "Cp1250.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"

namespace zel40 {

TSendingHeld::TSendingHeld(TMainForm& main) : main_(main) { main_.HoldSending(); }
TSendingHeld::~TSendingHeld() { main_.ReleaseSending(); }

int GlyphButtonWidth(const QFont& font, const QString& caption, int glyphWidth)
{
    constexpr int kButtonMargin = 4;
    return glyphWidth + TextWidthOfFont(font, caption) + 2 * kButtonMargin + 12;
}

QString UnderRangeArrow() { return plat::FromCp1250(QByteArray("\x24\xAF\x24\x20", 4)); }

QString LevelWithUnit(int level, int lowerLimit, int decimals, const QString& unit)
{
    QString s = LevelText(decimals, false, level) + unit;
    // An invalid level gets no arrow, however low its number is.
    if (IsLevelValid(level) && level < lowerLimit)
        s.prepend(UnderRangeArrow());
    return s;
}

int PollLevel(const QByteArray& poll, int at)
{
    // Only the frame's data: the end byte is none.
    if (at < 0 || at + 1 >= poll.size() - 1)
        return -32768;
    // The low byte comes first: 0x18, 0xFC give 0xFC18, which is -1000 as a signed value.
    return int16_t(uint16_t(uint8_t(poll[at]) | (uint8_t(poll[at + 1]) << 8)));
}

uint8_t PollByte(const QByteArray& poll, int at) { return at >= 0 && at < poll.size() - 1 ? uint8_t(poll[at]) : 0; }

} // namespace zel40
