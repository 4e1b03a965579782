#pragma once
// The three bitmap fonts of the ZEL-20 display, as the analyser draws them.
//
// Normal and bold: entries for the codes 32..145 (index code - 32), each the glyph's
// width in pixels (0: no glyph) and 8 rows, top first, leftmost pixel in bit 0, a set
// bit is ink. Large: 15 entries (space, "0".."9", ".", "_", "-", "&"), each the width
// and 16 rows of 2 bytes (low byte first).
#include <cstdint>

namespace zelmeter {

extern const uint8_t kNormalFont[114][9];
extern const uint8_t kBoldFont[114][9];
extern const uint8_t kLargeFont[15][33];

} // namespace zelmeter
