/*
 * Turns text and glyphs into black-and-white work bitmaps and paints them, doubled in size, onto
 * the display picture. Text goes through code page bytes and font table lookup into a bitmap, and
 * the drawing calls then pass that bitmap to Copy, which writes the pixels. The background colour
 * set by ClearDisplay is shared state: Copy paints white dots with it and Dot recognises ink by
 * comparing with it. A later element overwrites an earlier one, so frames must be drawn before the
 * text inside them.
 */
#include "MeterLcd.h"

#include "LcdFonts.h"

#include <Cp1250.h>

namespace zelmeter {

// Dots outside the bitmap read as white, so callers need no bounds checks of their own.
bool TLcdBitmap::Black(int x, int y) const
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return false;
    return px_[size_t(y) * w_ + x];
}

void TLcdBitmap::Set(int x, int y, bool black)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[size_t(y) * w_ + x] = black;
}

void TLcdBitmap::Fill(int x0, int y0, int x1, int y1, bool black)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) Set(x, y, black);
}

void TLcdBitmap::Invert()
{
    px_.flip();
}

namespace {

// A font glyph: width and a row accessor.
struct FontGlyph {
    // Width 0 means no glyph; rows is then null, so the width must be tested before Ink is called.
    int width = 0;
    int height = 8;
    const uint8_t* rows = nullptr; // 8 rows of 1 byte or 16 rows of 2 bytes
    bool Ink(int x, int y) const
    {
        if (height == 8) return rows[y] >> x & 1;
        // The low byte comes first and bit 0 is the leftmost column, so column 9 is bit 1 of the
        // second byte.
        const int v = rows[2 * y] | rows[2 * y + 1] << 8;
        return v >> x & 1;
    }
};

// Index of a code page byte in the normal and bold fonts (code - 32), -1 without glyph.
int SmallFontIndex(uint8_t c)
{
    if (c >= 32 && c <= 126) return c - 32;
    switch (c) {
    case 0x8C: return 128 - 32;
    case 0x8F: return 129 - 32;
    case 0x9C: return 130 - 32;
    case 0x9F: return 131 - 32;
    case 0xA3: return 132 - 32;
    case 0xA5: return 133 - 32;
    case 0xAF: return 134 - 32;
    case 0xB3: return 135 - 32;
    case 0xB9: return 136 - 32;
    case 0xBB: return 127 - 32;
    case 0xBF: return 137 - 32;
    case 0xC6: return 138 - 32;
    case 0xCA: return 139 - 32;
    case 0xD1: return 140 - 32;
    case 0xD3: return 141 - 32;
    case 0xE6: return 142 - 32;
    case 0xEA: return 143 - 32;
    case 0xF1: return 144 - 32;
    case 0xF3: return 145 - 32;
    default: return -1;
    }
}

int LargeFontIndex(uint8_t c)
{
    if (c == ' ') return 0;
    if (c >= '0' && c <= '9') return 1 + (c - '0');
    switch (c) {
    case '.': return 11;
    case '_': return 12;
    case '-': return 13;
    case '&': return 14;
    default: return -1;
    }
}

FontGlyph GlyphOf(TLcdFont font, uint8_t c)
{
    FontGlyph g;
    if (font == TLcdFont::Large) {
        const int i = LargeFontIndex(c);
        if (i < 0) return g;
        g.width = kLargeFont[i][0];
        g.height = 16;
        g.rows = &kLargeFont[i][1];
        return g;
    }
    const int i = SmallFontIndex(c);
    if (i < 0) return g;
    // Each table entry holds the glyph width first and its row bytes after it.
    const auto& table = font == TLcdFont::Bold ? kBoldFont : kNormalFont;
    g.width = table[i][0];
    g.rows = &table[i][1];
    return g;
}

// The text's characters as code page bytes; characters outside the code page are
// left out (they have no glyph).
QByteArray TextBytes(const QString& text)
{
    QByteArray out;
    for (QChar ch : text) {
        bool ok = false;
        const char c = plat::ToCp1250Char(ch, &ok);
        if (ok) out.append(c);
        else out.append('\x01'); // no glyph, still counts as a character
    }
    return out;
}

} // namespace

// Measures first, then draws with the same advance rule, so both loops must stay in step. Small
// glyphs 5, 3 and 5 wide give 5+1+3+1+5 = 15 columns. A character without a glyph takes no
// columns, but as the last one it still leaves the gap after the glyph before it.
TLcdBitmap TLcdCanvas::RenderText(TLcdFont font, const QString& text)
{
    const int height = font == TLcdFont::Large ? 16 : 8;
    const int gap = font == TLcdFont::Large ? 2 : 1;
    const QByteArray bytes = TextBytes(text);
    // First pass: the width.
    int width = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const FontGlyph g = GlyphOf(font, uint8_t(bytes[i]));
        if (g.width <= 0) continue;
        width += g.width + (i + 1 < bytes.size() ? gap : 0);
    }
    TLcdBitmap bmp(width, height);
    int x = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const FontGlyph g = GlyphOf(font, uint8_t(bytes[i]));
        if (g.width <= 0) continue;
        for (int y = 0; y < height; ++y)
            for (int gx = 0; gx < g.width; ++gx)
                if (g.Ink(gx, y)) bmp.Set(x + gx, y, true);
        x += g.width + (i + 1 < bytes.size() ? gap : 0);
    }
    return bmp;
}

int TLcdCanvas::TextWidth(TLcdFont font, const QString& text)
{
    return RenderText(font, text).Width();
}

TLcdCanvas::TLcdCanvas() : image_(kLcdImageWidth, kLcdImageHeight, QImage::Format_RGB32)
{
    image_.fill(brush_);
}

bool TLcdCanvas::Dot(int x, int y) const
{
    if (x < 0 || y < 0 || x >= kLcdWidth || y >= kLcdHeight) return false;
    // The top-left pixel stands for the whole 2 x 2 block, since Copy gives all four the same
    // colour.
    return image_.pixel(2 * x + 2, 2 * y + 2) != brush_;
}

void TLcdCanvas::ClearDisplay(bool deviceChosen)
{
    // The colour and the fill must change together: pixels left in the old colour would read as
    // ink in Dot.
    brush_ = deviceChosen ? kLcdBackgroundDevice : kLcdBackgroundNone;
    image_.fill(brush_);
}

// Clips to the picture, not to the 128 x 64 dots, so dots at -1 or 128 land in the margin. Dot x =
// -1, for instance, covers pixels 0 and 1.
void TLcdCanvas::Copy(int x, int y, const TLcdBitmap& bmp)
{
    for (int by = 0; by < bmp.Height(); ++by) {
        const int iy = 2 * (y + by) + 2;
        if (iy + 1 < 0 || iy >= kLcdImageHeight) continue;
        for (int bx = 0; bx < bmp.Width(); ++bx) {
            const int ix = 2 * (x + bx) + 2;
            if (ix + 1 < 0 || ix >= kLcdImageWidth) continue;
            const QRgb c = bmp.Black(bx, by) ? kLcdInk : brush_;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = ix + dx, py = iy + dy;
                    if (px >= 0 && py >= 0 && px < kLcdImageWidth && py < kLcdImageHeight)
                        image_.setPixel(px, py, c);
                }
        }
    }
}

int TLcdCanvas::DrawLcdGlyph(int x, int y, const TLcdGlyph& glyph, bool inverse)
{
    if (!glyph.Valid()) return x;
    TLcdBitmap bmp(glyph.width, glyph.height);
    // Inverse swaps ink and paper within the glyph's own cell and adds no border, unlike inverse
    // text.
    for (int gy = 0; gy < glyph.height; ++gy)
        for (int gx = 0; gx < glyph.width; ++gx)
            bmp.Set(gx, gy, glyph.Ink(gx, gy) != inverse);
    Copy(x, y, bmp);
    return x + glyph.width + 1;
}

int TLcdCanvas::DrawLcdBitmap(int x, int y, const TLcdBitmap& bitmap)
{
    Copy(x, y, bitmap);
    return x + bitmap.Width() + 1;
}

int TLcdCanvas::DrawLcdText(int x, int y, TLcdFont font, const QString& text)
{
    if (text.isEmpty()) return x;
    const TLcdBitmap bmp = RenderText(font, text);
    // Nothing drawable leaves x unchanged, so no gap is added for it.
    if (bmp.Width() == 0) return x;
    Copy(x, y, bmp);
    return x + bmp.Width() + 1;
}

int TLcdCanvas::DrawLcdTextInverse(int x, int y, TLcdFont font, const QString& text)
{
    if (text.isEmpty()) return x;
    const TLcdBitmap bmp = RenderText(font, text);
    if (bmp.Width() == 0) return x;
    // One extra column on each side becomes a black border after the inversion. Copying at x - 1
    // keeps the letters where plain text would put them, and the returned x is the same as for
    // plain text.
    TLcdBitmap inv(bmp.Width() + 2, bmp.Height());
    for (int by = 0; by < bmp.Height(); ++by)
        for (int bx = 0; bx < bmp.Width(); ++bx) inv.Set(bx + 1, by, bmp.Black(bx, by));
    inv.Invert();
    Copy(x - 1, y, inv);
    return x + bmp.Width() + 1;
}

void TLcdCanvas::DrawTitleFrame()
{
    TLcdBitmap bmp(128, 14);
    for (int x = 0; x <= 126; ++x) {
        bmp.Set(x, 0, true);
        bmp.Set(x, 12, true);
    }
    for (int y = 0; y <= 12; ++y) {
        bmp.Set(0, y, true);
        bmp.Set(126, y, true);
    }
    // The outline spans 127 x 13 dots; this row and the column at 127 add a shadow below and to
    // the right. The white inside is copied too and erases what was there.
    for (int x = 2; x <= 126; ++x) bmp.Set(x, 13, true);
    for (int y = 1; y <= 13; ++y) bmp.Set(127, y, true);
    Copy(0, 1, bmp);
}

} // namespace zelmeter
