#include "LcdGlyphs.h"

#include "MeterLcd.h"

#include <array>
#include <cstring>
#include <map>

namespace zelmeter {

bool TLcdGlyph::Valid() const
{
    return width > 0 && height > 0 && dataSize == BytesPerRow() * height && data.size() >= dataSize;
}

bool TLcdGlyph::Ink(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t i = size_t(y) * BytesPerRow() + x / 8;
    return i < data.size() && (data[i] >> (x % 8) & 1);
}

void TLcdGlyph::SetInk(int x, int y)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    data[size_t(y) * BytesPerRow() + x / 8] |= uint8_t(1u << (x % 8));
}

TLcdGlyph TLcdGlyph::Blank(int width, int height)
{
    TLcdGlyph g;
    g.width = uint8_t(width);
    g.height = uint8_t(height);
    g.dataSize = uint16_t(g.BytesPerRow() * height);
    g.data.assign(g.dataSize, 0);
    return g;
}

TLcdGlyph TLcdGlyph::FromArt(std::initializer_list<const char*> rows)
{
    const int w = rows.size() ? int(std::strlen(*rows.begin())) : 0;
    TLcdGlyph g = Blank(w, int(rows.size()));
    int y = 0;
    for (const char* r : rows) {
        for (int x = 0; x < w && r[x]; ++x)
            if (r[x] == '#') g.SetInk(x, y);
        ++y;
    }
    return g;
}

namespace {

// Draws a text of a font into a glyph (ink where the text is black).
void PutText(TLcdGlyph& g, int x, int y, TLcdFont font, const QString& text, bool asBlank = false)
{
    const TLcdBitmap b = TLcdCanvas::RenderText(font, text);
    for (int by = 0; by < b.Height(); ++by)
        for (int bx = 0; bx < b.Width(); ++bx)
            if (b.Black(bx, by)) {
                const int px = x + bx, py = y + by;
                if (px < 0 || py < 0 || px >= g.width || py >= g.height) continue;
                uint8_t& byte = g.data[size_t(py) * g.BytesPerRow() + px / 8];
                const uint8_t bit = uint8_t(1u << (px % 8));
                byte = asBlank ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
            }
}

// Twice-enlarged text (the logo lettering of the start pictures).
void PutTextDouble(TLcdGlyph& g, int x, int y, TLcdFont font, const QString& text)
{
    const TLcdBitmap b = TLcdCanvas::RenderText(font, text);
    for (int by = 0; by < b.Height(); ++by)
        for (int bx = 0; bx < b.Width(); ++bx)
            if (b.Black(bx, by))
                for (int d = 0; d < 4; ++d) g.SetInk(x + 2 * bx + d % 2, y + 2 * by + d / 2);
}

void FillRect(TLcdGlyph& g, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) g.SetInk(x, y);
}

// Three letters in white on black, 18 x 8.
TLcdGlyph InverseWord(const QString& word)
{
    TLcdGlyph g = TLcdGlyph::Blank(18, 8);
    FillRect(g, 0, 0, 17, 7);
    PutText(g, 1, 0, TLcdFont::Normal, word, true);
    return g;
}

TLcdGlyph TotalGlyph(const QString& word)
{
    TLcdGlyph g = TLcdGlyph::FromArt({
        "#####.....................",
        "#.........................",
        ".#........................",
        "..#.......................",
        ".#........................",
        "#.........................",
        "#####.....................",
        "..........................",
    });
    PutText(g, 7, 0, TLcdFont::Normal, word);
    return g;
}

TLcdGlyph BatteryBars(int bars)
{
    TLcdGlyph g = TLcdGlyph::FromArt({
        "###############...",
        "#.............#...",
        "#.............###.",
        "#.............#.#.",
        "#.............#.#.",
        "#.............###.",
        "#.............#...",
        "###############...",
    });
    for (int i = 0; i < bars; ++i) FillRect(g, 2 + 3 * i, 2, 3 + 3 * i, 5);
    return g;
}

TLcdGlyph StartPicture(int kind) // 0 Polish, 1 English, 2 distributor
{
    // No frame round the picture: the meter's firmware line runs to its right edge.
    TLcdGlyph g = TLcdGlyph::Blank(128, 64);
    if (kind == 2) {
        FillRect(g, 3, 3, 66, 20);
        PutText(g, 6, 8, TLcdFont::Bold, "DYSTRYBUTOR", true);
        PutText(g, 5, 24, TLcdFont::Bold, "ZEL-20");
        PutText(g, 5, 40, TLcdFont::Normal, "Autoryzowany dystrybutor");
        PutText(g, 5, 50, TLcdFont::Normal, "serwis: www.tavorix.pl");
        return g;
    }
    // the maker's logo: a filled box with the name cut out of it
    FillRect(g, 3, 3, 124, 20);
    TLcdGlyph logo = TLcdGlyph::Blank(128, 64);
    PutTextDouble(logo, 14, 4, TLcdFont::Bold, "TAVORIX");
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (logo.Ink(x, y)) g.data[size_t(y) * g.BytesPerRow() + x / 8] &= uint8_t(~(1u << (x % 8)));
    PutText(g, 5, 24, TLcdFont::Bold, "ZEL-20");
    PutText(g, 5, 36, TLcdFont::Normal, kind == 0 ? "Analizator dźwięku" : "Sound level analyser");
    PutText(g, 5, 46, TLcdFont::Normal, "www.tavorix.pl");
    PutText(g, 5, 54, TLcdFont::Normal, kind == 0 ? "tel. +48 12 345 67 89" : "ph. +48 12 345 67 89");
    return g;
}

std::map<TLcdSymbol, TLcdGlyph> BuildSymbols()
{
    std::map<TLcdSymbol, TLcdGlyph> m;
    m[TLcdSymbol::KeyUp] = TLcdGlyph::FromArt({
        ".#########.",
        "#####.#####",
        "####...####",
        "###.....###",
        "##.......##",
        "###########",
        "###########",
        ".#########.",
    });
    m[TLcdSymbol::KeyDown] = TLcdGlyph::FromArt({
        ".#########.",
        "###########",
        "##.......##",
        "###.....###",
        "####...####",
        "#####.#####",
        "###########",
        ".#########.",
    });
    m[TLcdSymbol::KeyLeft] = TLcdGlyph::FromArt({
        ".#########.",
        "######.####",
        "#####..####",
        "####...####",
        "#####..####",
        "######.####",
        "###########",
        ".#########.",
    });
    m[TLcdSymbol::KeyRight] = TLcdGlyph::FromArt({
        ".#########.",
        "####.######",
        "####..#####",
        "####...####",
        "####..#####",
        "####.######",
        "###########",
        ".#########.",
    });
    m[TLcdSymbol::KeyEnter] = TLcdGlyph::FromArt({
        ".#########.",
        "########.##",
        "####.###.##",
        "###..###.##",
        "##.......##",
        "###..######",
        "####.######",
        ".#########.",
    });
    m[TLcdSymbol::ScrollMark] = TLcdGlyph::FromArt({
        "#######", ".......", ".......", "...#...", "..###..", ".#####.", ".......", ".......",
        ".......", ".......", ".#####.", "..###..", "...#...", ".......", ".......", "#######",
    });
    m[TLcdSymbol::TallEnter] = TLcdGlyph::FromArt({
        "#######", ".......", ".......", ".....#.", ".....#.", ".....#.", "..#..#.", ".##..#.",
        "######.", ".##....", "..#....", ".......", ".......", ".......", ".......", "#######",
    });
    m[TLcdSymbol::BigL] = TLcdGlyph::FromArt({
        "..........", "###.......", "###.......", "###.......", "###.......", "###.......",
        "###.......", "###.......", "###.......", "###.......", "###.......", "###.......",
        "#########.", "#########.", "#########.", "..........",
    });
    m[TLcdSymbol::LineMarker] = TLcdGlyph::FromArt({
        "...", "#..", "##.", "###", "##.", "#..", "...", "...",
    });
    {
        TLcdGlyph r = TLcdGlyph::Blank(3, 56);
        for (int y = 0; y < 56; ++y) r.SetInk(1, y);
        for (int k = 0; k <= 7; ++k) {
            const int y = 1 + (k * 52 + 3) / 7;
            r.SetInk(0, y);
            r.SetInk(2, y);
        }
        m[TLcdSymbol::ScaleRuler] = r;
    }
    m[TLcdSymbol::OctaveTotalPl] = TotalGlyph("okt");
    m[TLcdSymbol::OctaveTotalEn] = TotalGlyph("oct");
    m[TLcdSymbol::ThirdOctaveTotal] = TotalGlyph("1/3");
    m[TLcdSymbol::HeaterPl] = InverseWord("GRZ");
    m[TLcdSymbol::HeaterEn] = InverseWord("HTR");
    m[TLcdSymbol::Battery0] = InverseWord("BAT");
    m[TLcdSymbol::Battery1] = BatteryBars(1);
    m[TLcdSymbol::Battery2] = BatteryBars(2);
    m[TLcdSymbol::Battery3] = BatteryBars(3);
    m[TLcdSymbol::Battery4] = BatteryBars(4);
    m[TLcdSymbol::Run] = TLcdGlyph::FromArt({
        "##..............##",
        "#..#...#...#.....#",
        "#..##..##..##....#",
        "#..###.###.###...#",
        "#..##..##..##....#",
        "#..#...#...#.....#",
        "#................#",
        "##..............##",
    });
    m[TLcdSymbol::Pause] = TLcdGlyph::FromArt({
        "##..............##",
        "#.....##..##.....#",
        "#.....##..##.....#",
        "#.....##..##.....#",
        "#.....##..##.....#",
        "#.....##..##.....#",
        "#................#",
        "##..............##",
    });
    m[TLcdSymbol::DoubleWarning] = TLcdGlyph::FromArt({
        "#################",
        "#...............#",
        "#...#.......#...#",
        "#..###.....###..#",
        "#.#####...#####.#",
        "#########.#######",
        "#...............#",
        "#################",
    });
    m[TLcdSymbol::SingleWarning] = TLcdGlyph::FromArt({
        "#################",
        "#...............#",
        "#.......#.......#",
        "#......###......#",
        "#.....#####.....#",
        "#....#######....#",
        "#...............#",
        "#################",
    });
    m[TLcdSymbol::StartPl] = StartPicture(0);
    m[TLcdSymbol::StartEn] = StartPicture(1);
    m[TLcdSymbol::StartDistributor] = StartPicture(2);
    return m;
}

TLcdGlyph ScaleMark(bool top, int value)
{
    const QString text = QString::number(value);
    const int w = value >= 100 ? 19 : 13;
    TLcdGlyph g = TLcdGlyph::Blank(w, 16);
    const int y0 = top ? 0 : 7;
    FillRect(g, 0, y0, w - 1, y0 + 8);
    const int tw = TLcdCanvas::TextWidth(TLcdFont::Normal, text);
    PutText(g, (w - tw) / 2, y0 + 1, TLcdFont::Normal, text, true);
    return g;
}

} // namespace

const TLcdGlyph& LcdSymbol(TLcdSymbol symbol)
{
    static const std::map<TLcdSymbol, TLcdGlyph> symbols = BuildSymbols();
    static const TLcdGlyph none;
    const auto it = symbols.find(symbol);
    return it == symbols.end() ? none : it->second;
}

const TLcdGlyph& LcdScaleMark(bool top, int rangeCode)
{
    static const std::array<TLcdGlyph, 8> marks = [] {
        std::array<TLcdGlyph, 8> a;
        const int tops[4] = {75, 95, 115, 135};
        const int bottoms[4] = {5, 25, 45, 65};
        for (int i = 0; i < 4; ++i) {
            a[i] = ScaleMark(true, tops[i]);
            a[4 + i] = ScaleMark(false, bottoms[i]);
        }
        return a;
    }();
    static const TLcdGlyph none;
    if (rangeCode < 0 || rangeCode > 3) return none;
    return marks[(top ? 0 : 4) + rangeCode];
}

} // namespace zelmeter
