#pragma once
// The symbol pictures of the ZEL-20 display (keys, marks, status icons, start
// pictures) as glyph records: unsigned 16-bit data size, width w, height h, then h
// rows top first, each (w - 1) / 8 + 1 bytes, the leftmost pixel in bit 0 of the
// first byte; a set bit is ink. A record whose data size is not bytes per row * h is
// not drawn.
#include <QString>
#include <cstdint>
#include <vector>

namespace zelmeter {

struct TLcdGlyph {
    uint16_t dataSize = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    std::vector<uint8_t> data;

    int BytesPerRow() const { return width ? (width - 1) / 8 + 1 : 0; }
    bool Valid() const;
    bool Ink(int x, int y) const;
    void SetInk(int x, int y);
    static TLcdGlyph Blank(int width, int height);
    // From rows of text, '#' ink, anything else blank; every row as wide as the first.
    static TLcdGlyph FromArt(std::initializer_list<const char*> rows);
};

enum class TLcdSymbol {
    KeyUp, KeyDown, KeyLeft, KeyRight, KeyEnter,
    ScrollMark, TallEnter, BigL, LineMarker, ScaleRuler,
    OctaveTotalPl, OctaveTotalEn, ThirdOctaveTotal,
    HeaterPl, HeaterEn,
    Battery0, Battery1, Battery2, Battery3, Battery4,
    Run, Pause, DoubleWarning, SingleWarning,
    StartPl, StartEn, StartDistributor,
};

const TLcdGlyph& LcdSymbol(TLcdSymbol symbol);
// The inverse-video range numbers of the spectrum pages: tops 75, 95, 115, 135 and
// bottoms 5, 25, 45, 65 by range code 0..3; an empty record for other codes.
const TLcdGlyph& LcdScaleMark(bool top, int rangeCode);

} // namespace zelmeter
