#pragma once
// The packed picture of the ZEL-20 display that ZEL_Meter hands to its parent
// (`TShareBmpLCD`, little-endian):
//   0  uint32  total size: bytes per row * height + 8
//   4  uint16  width in pixels
//   6  uint16  height in pixels
//   8  rows, top row first, each (width - 1) / 8 + 1 bytes; pixel x in byte x / 8,
//      bit 7 - x % 8; a 1 bit is background, 0 a dark dot.
// ZEL_Meter packs its 260 x 132 enlarged picture with shrink 2 and border 2 into a
// 132 x 68 record of 1164 bytes.
#include <QColor>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sharelink {

constexpr int kLcdShrink = 2;
constexpr int kLcdBorder = 2;

// Bytes of one packed row for a width (1 for width 0, as the readers compute it).
int PackedBytesPerRow(int width);

// Size of the record PackDisplayImage writes for this picture.
int PackedImageSize(const QImage& picture, int shrink, int border);

// Writes the record into `target` (at least PackedImageSize bytes); nothing when
// target is null. Pixels of `background` become 1 bits, any other colour 0.
void PackDisplayImage(const QImage& picture, uint8_t* target, int shrink, int border,
                      QColor background);

// A record read back: width, height and the bits, checked against the real block size.
struct SharedLcd {
    int width = 0;
    int height = 0;
    // true where the display shows a dark dot
    bool Dot(int x, int y) const;
    std::vector<uint8_t> rows;
    int bytesPerRow = 0;
};

// Reads a record from a block of `blockSize` bytes. Refuses (nullopt) a block shorter
// than its header, or one whose rows would lie past the block or past its stated total.
std::optional<SharedLcd> ReadSharedLcd(const uint8_t* block, size_t blockSize);

} // namespace sharelink
