// Display frame checks, level texts, the running clock and the drawing primitives.
#include <gtest/gtest.h>

#include "LcdFrame.h"
#include "MeterDisplay.h"

using namespace zelmeter;

namespace {

// True when the display shows exactly the text's dots at (x, y).
bool ShowsText(const TLcdCanvas& c, int x, int y, TLcdFont font, const QString& text)
{
    const TLcdBitmap b = TLcdCanvas::RenderText(font, text);
    if (b.Width() == 0) return false;
    for (int by = 0; by < b.Height(); ++by)
        for (int bx = 0; bx < b.Width(); ++bx)
            if (c.Dot(x + bx, y + by) != b.Black(bx, by)) return false;
    return true;
}

bool Blank(const TLcdCanvas& c)
{
    for (int y = 0; y < kLcdHeight; ++y)
        for (int x = 0; x < kLcdWidth; ++x)
            if (c.Dot(x, y)) return false;
    return true;
}

struct Decoder {
    TDisplayDecoder dec;
    std::vector<bool> clock;
    Decoder()
    {
        dec.Context().deviceChosen = true;
        dec.SetOnClock([this](bool on) { clock.push_back(on); });
    }
    bool Decode(const TestDisplayFrame& f) { return dec.DecodeDisplayFrame(f.Bytes()); }
};

TEST(DisplayFrame, LengthChecks)
{
    struct Case {
        const char* what;
        int screen, filter, levelCount;
        bool withDate;
        bool drawn;
    };
    const Case cases[] = {
        {"screen 1 in 39 bytes", 1, 0, 0, false, true},
        {"screen 23 filter 0 in 39 bytes", 23, 0, 0, false, false},
        {"screen 23 filter 0 one level short", 23, 0, 27, false, false},  // 93 < 95
        {"screen 23 filter 0 whole", 23, 0, 28, false, true},           // 95 bytes
        {"screen 25 octave short", 25, 1, 28, true, false},
        {"screen 26 third-octave whole", 26, 2, 60, false, true},
        {"screen 24 infrasound whole", 24, 3, 6, false, true},
        {"screen 23 unknown filter in 39 bytes", 23, 7, 0, false, true},
        {"screen 28", 28, 0, 28, true, false},
        {"screen 255", 255, 0, 28, true, false},
    };
    for (const Case& c : cases) {
        Decoder d;
        TestDisplayFrame prev;
        prev.screen = 14;
        ASSERT_TRUE(d.Decode(prev));
        const QImage before = d.dec.Image();
        TestDisplayFrame f;
        f.screen = uint8_t(c.screen);
        f.filter = uint8_t(c.filter);
        f.levelCount = c.levelCount;
        f.withDate = c.withDate;
        if (c.screen == 1 && c.levelCount == 0) {
            ASSERT_EQ(f.Bytes().size(), 39);
        }
        EXPECT_EQ(d.Decode(f), c.drawn) << c.what;
        if (!c.drawn) {
            EXPECT_EQ(d.dec.Image(), before) << c.what;
        }
        else EXPECT_NE(d.dec.Image(), before) << c.what;
        EXPECT_EQ(d.clock.back(), false) << c.what;
    }
    // An unknown filter on a measurement page: nothing at all, not even icons or time.
    Decoder d;
    TestDisplayFrame f;
    f.screen = 23;
    f.filter = 7;
    f.run = 1;
    f.heater = 1;
    f.levelCount = 0;
    f.withDate = false;
    ASSERT_TRUE(d.Decode(f));
    EXPECT_TRUE(Blank(d.dec.Canvas()));
    EXPECT_EQ(d.dec.Canvas().Background(), kLcdBackgroundDevice);
}

TEST(DisplayFrame, NoDataScreensAreOnePicture)
{
    QImage first;
    for (int s : {19, 20, 22}) {
        Decoder d;
        TestDisplayFrame f;
        f.screen = uint8_t(s);
        ASSERT_TRUE(d.Decode(f));
        if (first.isNull()) first = d.dec.Image();
        else EXPECT_EQ(d.dec.Image(), first) << s;
    }
}

TEST(DisplayFrame, LevelTexts)
{
    EXPECT_EQ(FormatDisplayLevel(1234), "123.4");
    EXPECT_EQ(FormatDisplayLevel(50), "5.0");
    EXPECT_EQ(FormatDisplayLevel(1500), "150.0");
    EXPECT_EQ(FormatDisplayLevel(65535), "6553.5");

    // Line 1 of filter 0: the large font right-aligned at 108 - 11n, missing at 53.
    struct Case {
        int code, range;
        uint16_t level;
        int x;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, 1500, 108 - 55, "150.0"},
        {1, 1, 149, 108 - 55, "14.9&"},   // under the range: the down arrow
        {10, 1, 149, 108 - 44, "14.9"},   // an equivalent level never gets the mark
        {1, 0, 149, 108 - 44, "14.9"},    // range code 0: no mark
        {4, 3, 549, 108 - 55, "54.9&"},
        {4, 3, 550, 108 - 44, "55.0"},
        {1, 1, 0, 53, "---.-"},
        {40, 1, 0, 53, "---.-"},          // a code beyond the level block
    };
    for (const Case& c : cases) {
        Decoder d;
        TestDisplayFrame f;
        f.screen = 23;
        f.range = uint8_t(c.range);
        f.S(10, uint8_t(c.code));
        f.levels[c.code <= 28 ? c.code : 1] = c.level;
        ASSERT_TRUE(d.Decode(f));
        EXPECT_TRUE(ShowsText(d.dec.Canvas(), c.x, 0, TLcdFont::Large, c.text))
            << c.code << " " << c.level << " " << c.text;
    }
}

TEST(DisplayFrame, EmptyLineShowsNothing)
{
    Decoder d;
    TestDisplayFrame f;
    f.screen = 24;
    f.range = 0;
    f.S(10, 0);
    f.S(11, 0);
    f.S(12, 0);
    f.battery = 9;  // no battery icon
    ASSERT_TRUE(d.Decode(f));
    // Only the status column, the elapsed time and the run state remain.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 108; ++x) ASSERT_FALSE(d.dec.Canvas().Dot(x, y)) << x << "," << y;
}

TEST(DisplayFrame, RunningClockOfTheTimeScreen)
{
    Decoder d;
    TestDisplayFrame f;
    f.screen = 2;
    f.clock = {58, 59, 23, 31, 12, 0xEA, 0x07};
    ASSERT_TRUE(d.Decode(f));
    EXPECT_EQ(d.clock, (std::vector<bool>{false, true}));
    EXPECT_TRUE(ShowsText(d.dec.Canvas(), 63, 52, TLcdFont::Bold, "23:59:58"));
    d.dec.TickDisplayClock(1000);
    EXPECT_TRUE(ShowsText(d.dec.Canvas(), 63, 52, TLcdFont::Bold, "23:59:59"));
    d.dec.TickDisplayClock(2000);
    EXPECT_TRUE(ShowsText(d.dec.Canvas(), 63, 52, TLcdFont::Bold, "00:00:00"));
    // The date line stays as received.
    EXPECT_TRUE(ShowsText(d.dec.Canvas(), 41, 40, TLcdFont::Bold, "31-12-2026"));

    // A clock that is no time of day is not advanced.
    const QImage before = d.dec.Image();
    TestDisplayFrame bad = f;
    bad.clock[2] = 24;
    ASSERT_TRUE(d.Decode(bad));
    const QImage drawn = d.dec.Image();
    d.dec.TickDisplayClock(5000);
    EXPECT_EQ(d.dec.Image(), drawn);

    // Another screen stops the clock for good.
    TestDisplayFrame other;
    other.screen = 7;
    ASSERT_TRUE(d.Decode(other));
    EXPECT_EQ(d.clock.back(), false);
    const QImage mem = d.dec.Image();
    d.dec.TickDisplayClock(1000);
    EXPECT_EQ(d.dec.Image(), mem);
}

TEST(DisplayFrame, HistoryTimeByFirmware)
{
    for (int fw : {220019, 220020}) {
        Decoder d;
        d.dec.Context().firmwareNumber = fw;
        TestDisplayFrame f;
        f.screen = 10;
        f.S(10, 100);
        f.S(11, 0);
        f.S(12, 30);
        f.S(13, 0);
        ASSERT_TRUE(d.Decode(f));
        if (fw < 220020) EXPECT_TRUE(ShowsText(d.dec.Canvas(), 4, 52, TLcdFont::Normal, "0100:30:00"));
        else EXPECT_TRUE(ShowsText(d.dec.Canvas(), 0, 52, TLcdFont::Normal, "0004-04:30:00"));
    }
}

TEST(DisplayFrame, StoredDateBeyondAShortFrame)
{
    for (int s : {8, 9, 17}) {
        Decoder d;
        TestDisplayFrame f;
        f.screen = uint8_t(s);
        f.levelCount = 0;
        f.withDate = false;
        ASSERT_TRUE(d.Decode(f)) << s;  // drawn, without a date
        const int x = 7, y = s == 17 ? 28 : 40;
        for (int dx = 0; dx < 60; ++dx)
            for (int dy = 0; dy < 8; ++dy) ASSERT_FALSE(d.dec.Canvas().Dot(x + dx, y + dy)) << s;
        TestDisplayFrame full = f;
        full.levelCount = -1;
        full.withDate = true;
        ASSERT_TRUE(d.Decode(full));
        EXPECT_TRUE(ShowsText(d.dec.Canvas(), x, y, TLcdFont::Normal, "05-06-2025")) << s;
    }
}

TEST(DisplayFrame, BackgroundFollowsTheDeviceChoice)
{
    Decoder d;
    d.dec.Context().deviceChosen = false;
    TestDisplayFrame f;
    f.screen = 14;
    ASSERT_TRUE(d.Decode(f));
    EXPECT_EQ(d.dec.Image().pixel(0, 0), kLcdBackgroundNone);
    EXPECT_EQ(d.dec.Image().pixel(259, 131), kLcdBackgroundNone);
    d.dec.Context().deviceChosen = true;
    ASSERT_TRUE(d.Decode(f));
    EXPECT_EQ(d.dec.Image().pixel(0, 0), kLcdBackgroundDevice);
}

TEST(DisplayFrame, StartScreenOnlyWithIdentification)
{
    Decoder d;
    TestDisplayFrame f;
    f.screen = 0;
    ASSERT_TRUE(d.Decode(f));
    EXPECT_TRUE(Blank(d.dec.Canvas()));
    d.dec.Context().identText = "ZEL-20";
    d.dec.Context().firmwareLine = "Ver.\t2.20";
    d.dec.DrawStartScreen();
    EXPECT_FALSE(Blank(d.dec.Canvas()));
    // The tab has no glyph: the other characters stand side by side.
    EXPECT_TRUE(ShowsText(d.dec.Canvas(), 63, 24, TLcdFont::Normal, "Ver.2.20"));
}

TEST(LcdPrimitives, InverseTextKeepsItsPlace)
{
    TLcdCanvas c;
    c.ClearDisplay(true);
    const int w = TLcdCanvas::TextWidth(TLcdFont::Normal, "AB");
    EXPECT_EQ(w, 11);
    EXPECT_EQ(c.DrawLcdTextInverse(25, 10, TLcdFont::Normal, "AB"), 25 + w + 1);
    for (int y = 10; y < 18; ++y) {
        EXPECT_TRUE(c.Dot(24, y));
        EXPECT_TRUE(c.Dot(25 + w, y));
        EXPECT_FALSE(c.Dot(25 + w + 1, y));
    }
    // "A" starts at 25: its top-left dot is background (ink), the dot under it black.
    const TLcdBitmap a = TLcdCanvas::RenderText(TLcdFont::Normal, "A");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < a.Width(); ++x) EXPECT_EQ(c.Dot(25 + x, 10 + y), !a.Black(x, y));
    EXPECT_EQ(c.DrawLcdText(3, 3, TLcdFont::Normal, ""), 3);
    EXPECT_EQ(c.DrawLcdText(3, 3, TLcdFont::Large, "ABC"), 3);  // no glyph in the large font
}

TEST(LcdPrimitives, LargeFontAndGlyphRecords)
{
    // Three minus bars, the 3-dot point and a minus bar, 2 dots apart.
    EXPECT_EQ(TLcdCanvas::TextWidth(TLcdFont::Large, "---.-"), 4 * 9 + 3 + 4 * 2);
    EXPECT_EQ(TLcdCanvas::TextWidth(TLcdFont::Large, "14.9&"), 4 * 9 + 3 + 4 * 2);
    EXPECT_EQ(TLcdCanvas::TextWidth(TLcdFont::Normal, "I!.("), 3 + 1 + 2 + 2 + 3);
    EXPECT_EQ(TLcdCanvas::TextWidth(TLcdFont::Bold, "I0.:"), 4 + 6 + 2 + 2 + 3);
    EXPECT_EQ(TLcdCanvas::TextWidth(TLcdFont::Normal, QString::fromUtf8("ŚŹśźŁĄŻłą»żĆĘŃÓćęńó")), 19 * 5 + 18);

    TLcdCanvas c;
    c.ClearDisplay(false);
    TLcdGlyph bad = TLcdGlyph::FromArt({"##", "##"});
    bad.dataSize = 3;
    EXPECT_EQ(c.DrawLcdGlyph(10, 10, bad), 10);
    EXPECT_TRUE(Blank(c));
    const TLcdGlyph good = TLcdGlyph::FromArt({"#.", ".#"});
    EXPECT_EQ(c.DrawLcdGlyph(10, 10, good), 13);
    EXPECT_TRUE(c.Dot(10, 10));
    EXPECT_FALSE(c.Dot(11, 10));
    EXPECT_EQ(c.DrawLcdGlyph(20, 10, good, true), 23);
    EXPECT_FALSE(c.Dot(20, 10));
    EXPECT_TRUE(c.Dot(21, 10));
    for (TLcdSymbol s : {TLcdSymbol::KeyUp, TLcdSymbol::BigL, TLcdSymbol::ScaleRuler, TLcdSymbol::StartPl,
                         TLcdSymbol::Battery4, TLcdSymbol::DoubleWarning})
        EXPECT_TRUE(LcdSymbol(s).Valid());
    EXPECT_EQ(LcdScaleMark(true, 3).width, 19);
    EXPECT_EQ(LcdScaleMark(false, 0).width, 13);
    EXPECT_FALSE(LcdScaleMark(true, 4).Valid());
}

TEST(LcdPrimitives, SpectrumBars)
{
    // Octave page 1, range 0 (bottom 5 dB): band 0 at 75 dB gives a full 52-dot bar,
    // band 1 without value a one-dot bar; band 12 selected shows the total label and
    // no dotted line.
    Decoder d;
    TestDisplayFrame f;
    f.screen = 23;
    f.filter = 1;
    f.range = 0;
    f.S(15, 12);
    f.levels[3] = 750;
    ASSERT_TRUE(d.Decode(f));
    const TLcdCanvas& c = d.dec.Canvas();
    for (int y = 1; y <= 52; ++y) EXPECT_TRUE(c.Dot(4, y)) << y;
    EXPECT_FALSE(c.Dot(4 + 7, 51));
    EXPECT_TRUE(c.Dot(4 + 7, 52));
    for (int x = 4; x < 4 + 74; ++x) EXPECT_FALSE(c.Dot(x, 1) && x > 8) << x;  // no dotted line
    EXPECT_TRUE(ShowsText(c, 109, 16, TLcdFont::Normal, "okt"));
    EXPECT_TRUE(ShowsText(c, 29, 56, TLcdFont::Bold, "---.-"));

    // With band 1 selected the dotted line runs through its bar's centre column.
    f.S(15, 1);
    ASSERT_TRUE(d.Decode(f));
    const int cx = 4 + 7 + 2;
    for (int y = 0; y < 3; ++y) EXPECT_TRUE(d.dec.Canvas().Dot(cx, 1 + y));
    EXPECT_FALSE(d.dec.Canvas().Dot(cx, 1 + 3));
    EXPECT_TRUE(d.dec.Canvas().Dot(cx, 1 + 6));
    EXPECT_TRUE(d.dec.Canvas().Dot(cx, 52));  // the bar's one dot, under the last segment
}

} // namespace
