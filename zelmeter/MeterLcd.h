#pragma once
// The enlarged picture of the ZEL-20 display and its drawing primitives.
//
// The analyser's display is 128 x 64 dots; ZEL_Meter shows it twice enlarged on a
// 260 x 132 picture: display dot (x, y) is the 2 x 2 block at (2x + 2, 2y + 2), and
// a 2-pixel margin stays around the 256 x 128 area. The picture is the display's
// background colour everywhere except the dots, which are black, so that
// PackDisplayImage (ShareBmpLCD.h) packs it with that background colour.
//
// Every primitive renders a black-and-white bitmap and copies it onto the picture
// whole: where the bitmap is white the picture takes the background colour, where it
// is black the picture turns black, so a drawn rectangle replaces what was under it.
// All positions are display coordinates of an element's top-left dot. Text
// primitives return the x at which a following element can start.
//
// Seam for the main window: it owns a TLcdCanvas (through TDisplayDecoder,
// MeterDisplay.h), shows Image() in its display control and packs Image() with
// Background() for the parent.
#include "LcdGlyphs.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace zelmeter {

constexpr int kLcdWidth = 128;          // display dots
constexpr int kLcdHeight = 64;
constexpr int kLcdImageWidth = 260;     // the enlarged picture
constexpr int kLcdImageHeight = 132;
// Background while a device is chosen (light green) and while none is (grey).
constexpr QRgb kLcdBackgroundDevice = 0xFF40FFC0;
constexpr QRgb kLcdBackgroundNone = 0xFFE0E0E0;
constexpr QRgb kLcdInk = 0xFF000000;

enum class TLcdFont { Normal, Bold, Large };

// A black-and-white work bitmap (true = black).
class TLcdBitmap {
public:
    TLcdBitmap() = default;
    TLcdBitmap(int width, int height) : w_(width), h_(height), px_(size_t(width) * height, false) {}
    int Width() const { return w_; }
    int Height() const { return h_; }
    bool Black(int x, int y) const;
    void Set(int x, int y, bool black);
    void Fill(int x0, int y0, int x1, int y1, bool black); // inclusive corners
    void Invert();
private:
    int w_ = 0;
    int h_ = 0;
    std::vector<bool> px_;
};

class TLcdCanvas {
public:
    TLcdCanvas();

    const QImage& Image() const { return image_; }
    // The colour of the last ClearDisplay.
    QRgb Background() const { return brush_; }
    // Display dot (x, y) as drawn: true when black.
    bool Dot(int x, int y) const;

    // Fills the whole picture with the background colour of the moment: light green
    // while a device is chosen, grey otherwise. The colour stays for the whole screen.
    void ClearDisplay(bool deviceChosen);

    int DrawLcdGlyph(int x, int y, const TLcdGlyph& glyph, bool inverse = false);
    int DrawLcdGlyphMaybeInverse(bool inverse, int x, int y, const TLcdGlyph& glyph)
    {
        return DrawLcdGlyph(x, y, glyph, inverse);
    }
    int DrawLcdBitmap(int x, int y, const TLcdBitmap& bitmap);
    int DrawLcdText(int x, int y, TLcdFont font, const QString& text);
    int DrawLcdTextInverse(int x, int y, TLcdFont font, const QString& text);
    int DrawLcdTextMaybeInverse(bool inverse, int x, int y, TLcdFont font, const QString& text)
    {
        return inverse ? DrawLcdTextInverse(x, y, font, text) : DrawLcdText(x, y, font, text);
    }
    // The frame behind every screen title, at (0, 1).
    void DrawTitleFrame();

    // The text as the work bitmap (8 or 16 dots high); width 0 when no glyph was found.
    static TLcdBitmap RenderText(TLcdFont font, const QString& text);
    // Width of a text in a font (the bitmap width of RenderText).
    static int TextWidth(TLcdFont font, const QString& text);

private:
    void Copy(int x, int y, const TLcdBitmap& bitmap);
    QImage image_;
    QRgb brush_ = kLcdBackgroundNone;
};

} // namespace zelmeter
