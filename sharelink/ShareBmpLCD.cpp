/*
 * Packs a picture into a block with one bit per dot and reads such a block back. The block holds a
 * little-endian header of 8 bytes (32-bit total size, 16-bit width, 16-bit height), then rows
 * padded to whole bytes. PackDisplayImage needs a target of PackedImageSize bytes, computed with
 * the same picture, shrink and border.
 */
#include "ShareBmpLCD.h"

#include <cstring>

namespace sharelink {

namespace {
void PutLe16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
void PutLe32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF; }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Geometry {
    int w, h, bpr;
};

// The border keeps its size on both sides and only the inside is divided: width 132, border 2,
// shrink 2 gives 4 + 128 / 2 = 68 dots, so 9 bytes per row.
Geometry PackedGeometry(const QImage& picture, int shrink, int border)
{
    if (shrink < 1) shrink = 1;
    const int w = 2 * border + (picture.width() - 2 * border) / shrink;
    const int h = 2 * border + (picture.height() - 2 * border) / shrink;
    return {w, h, PackedBytesPerRow(w)};
}
} // namespace

int PackedBytesPerRow(int width) { return width <= 0 ? 1 : (width - 1) / 8 + 1; }

int PackedImageSize(const QImage& picture, int shrink, int border)
{
    const Geometry g = PackedGeometry(picture, shrink, border);
    return g.h * g.bpr + 8;
}

void PackDisplayImage(const QImage& picture, uint8_t* target, int shrink, int border,
                      QColor background)
{
    if (!target) return;
    if (shrink < 1) shrink = 1;
    const Geometry g = PackedGeometry(picture, shrink, border);
    PutLe32(target, static_cast<uint32_t>(g.h * g.bpr + 8));
    PutLe16(target + 4, static_cast<uint16_t>(g.w));
    PutLe16(target + 6, static_cast<uint16_t>(g.h));
    uint8_t* rows = target + 8;
    // A set bit is background; the loop only clears bits, so border and padding stay background.
    std::memset(rows, 0xFF, static_cast<size_t>(g.h * g.bpr));
    const QRgb bg = background.rgb() & 0xFFFFFF;
    for (int y = border; y < g.h - border; ++y) {
        // Takes the first pixel of each shrink step: with border 2 and shrink 2, row 3 reads
        // picture row 4.
        const int sy = border + (y - border) * shrink;
        if (sy < 0 || sy >= picture.height()) continue;
        for (int x = border; x < g.w - border; ++x) {
            const int sx = border + (x - border) * shrink;
            if (sx < 0 || sx >= picture.width()) continue;
            // The leftmost dot is the top bit: x = 10 clears 0x20 in byte 1.
            if ((picture.pixel(sx, sy) & 0xFFFFFF) != bg)
                rows[y * g.bpr + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    }
}

bool SharedLcd::Dot(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (rows[static_cast<size_t>(y) * bytesPerRow + x / 8] & (0x80 >> (x % 8))) == 0;
}

std::optional<SharedLcd> ReadSharedLcd(const uint8_t* block, size_t blockSize)
{
    if (!block || blockSize < 8) return std::nullopt;
    SharedLcd lcd;
    const uint32_t total = Le32(block);
    lcd.width = Le16(block + 4);
    lcd.height = Le16(block + 6);
    lcd.bytesPerRow = PackedBytesPerRow(lcd.width);
    const uint64_t need = 8 + uint64_t(lcd.bytesPerRow) * lcd.height;
    // The rows must fit both the bytes received and the size the header states; bytes beyond them
    // are dropped.
    if (need > blockSize || need > total) return std::nullopt;
    lcd.rows.assign(block + 8, block + need);
    return lcd;
}

} // namespace sharelink
