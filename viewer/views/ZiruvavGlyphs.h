#pragma once
// The glyphs of the picture buttons (comment view's strip, picture viewer), drawn in
// code: 16 x 16 pixels each.
#include <QIcon>

namespace ziruvav {

enum class TGlyph { Open, Add, Empty, Show, Delete, Previous, Next, Copy, Print, Save, Close };

QIcon GlyphIcon(TGlyph glyph);
constexpr int GlyphSize = 16;

} // namespace ziruvav
