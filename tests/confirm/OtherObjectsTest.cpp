// Caption bar, glyph records and the measuring helpers of the control library.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <vector>

#include "OtherObjects.h"

namespace {

// Checks the caption bar's gradient and painting, the decoding of a glyph record into an indexed
// image, and the font measuring helpers. Expected values are worked out by hand or taken from
// QFontMetrics for the same font. The gradient is tested twice, first as plain strip data and then
// as pixels grabbed from a widget that gets its colours from a palette. The tests share no
// objects, so their order does not matter.
TEST(PanelCaption, GradientStripsCoverTheBarExactly)
{
    const QColor s(0, 84, 227), e(61, 149, 255);
    for (int width : {256, 128, 300, 1}) {
        SCOPED_TRACE(width);
        const auto strips = TPanelCaption::GradientStrips(width, s, e);
        // The strip count does not depend on the width. It is asserted because front() and back()
        // below need a filled vector.
        ASSERT_EQ(strips.size(), 256u);
        EXPECT_EQ(strips.front().Left, 0);
        EXPECT_EQ(strips.back().Right, width);
        for (size_t i = 1; i < strips.size(); ++i)
            EXPECT_EQ(strips[i].Left, strips[i - 1].Right);
        for (const auto& st : strips) {
            const int w = st.Right - st.Left;
            if (width == 256) {
                EXPECT_EQ(w, 1);
            }
            // With fewer pixels than strips, some strips are empty: 256 strips on 128 pixels have
            // to be 0 or 1 wide.
            if (width == 128) {
                EXPECT_TRUE(w == 0 || w == 1);
            }
        }
    }
    const auto strips = TPanelCaption::GradientStrips(256, s, e);
    EXPECT_EQ(strips[0].Color, s);
    // Channel i: S - round(D * i / 256), halves to even: D = -61, i = 128 gives -30.5 -> -30.
    EXPECT_EQ(strips[128].Color, QColor(0 + 30, 84 + 32, 227 + 14));
    // The last strip uses i = 255, not 256, so it reaches the end colour only when the differences
    // are small: red -61 * 255 / 256 is -60.76, rounded to -61.
    EXPECT_EQ(strips[255].Color, QColor(61, 149, 255));
}

TEST(PanelCaption, PaintsTheGradientAndRepaintsOnPaletteChange)
{
    QWidget host;
    host.resize(300, 40);
    TPanelCaption bar(&host);
    bar.setGeometry(0, 0, 256, 20);
    bar.SetCaption(QStringLiteral("Nowe dane"));
    QPalette pal = bar.palette();
    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 200));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(200, 200, 255));
    pal.setColor(QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 0));
    bar.setPalette(pal);
    QImage img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(0, 0, 200));
    // Here the difference is larger: -200 * 255 / 256 is -199.2, rounded to -199, so red and green
    // stop one short of 200. Blue, with a difference of -55, still reaches 255.
    EXPECT_EQ(QColor(img.pixel(255, 0)), QColor(200 - 1, 200 - 1, 255));
    // The caption is drawn in the caption-text colour somewhere on the left.
    bool yellow = false;
    for (int x = 0; x < 120 && !yellow; ++x)
        for (int y = 0; y < 20 && !yellow; ++y)
            yellow = QColor(img.pixel(x, y)) == QColor(255, 255, 0);
    EXPECT_TRUE(yellow);
    EXPECT_EQ(bar.Font().bold(), true);
    EXPECT_EQ(bar.Font().pointSize(), 8);

    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(120, 0, 0));
    bar.setPalette(pal);
    img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(120, 0, 0));
}

TEST(GlyphRecord, RowsOfTwoPixelsAByte)
{
    // 14 x 5: five rows of seven bytes.
    std::vector<uint8_t> rec = {0, 0, 0, 0, 14, 0, 5, 0};
    // The high nibble holds the row and the low nibble the byte's number. Row 3, byte 2 is 0x32,
    // so pixels 4 and 5 must read 3 and 2, which shows that the left pixel comes from the high
    // nibble.
    for (int row = 0; row < 5; ++row)
        for (int b = 0; b < 7; ++b)
            rec.push_back(static_cast<uint8_t>(((row & 0xF) << 4) | (b & 0xF)));
    const uint32_t total = static_cast<uint32_t>(rec.size());
    // The total is 8 + 35 = 43, which fits in the lowest length byte; the other three stay 0.
    rec[0] = total & 0xFF;
    QImage img;
    LoadGlyphRecord(rec.data(), rec.size(), img);
    ASSERT_EQ(img.size(), QSize(14, 5));
    EXPECT_EQ(img.colorCount(), 16);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 14; ++x)
            EXPECT_EQ(img.pixelIndex(x, y), x % 2 == 0 ? y : x / 2) << x << "," << y;
    EXPECT_EQ(img.pixel(0, 1), qRgb(128, 0, 0)); // index 1 of the 16-colour palette

    // No record, and a record shorter than its rows: the bitmap stays as it was.
    QImage keep(3, 3, QImage::Format_RGB32);
    LoadGlyphRecord(nullptr, 0, keep);
    EXPECT_EQ(keep.size(), QSize(3, 3));
    // The length field still says 43 while only 42 bytes are passed, so the size argument has to
    // be checked as well.
    LoadGlyphRecord(rec.data(), rec.size() - 1, keep);
    EXPECT_EQ(keep.size(), QSize(3, 3));
}

TEST(ScreenMetrics, FontAndTextMeasures)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    TTextMetric tm;
    GetFontTextMetrics(f, tm);
    const QFontMetrics fm(f);
    EXPECT_EQ(tm.Height, fm.ascent() + fm.descent());
    EXPECT_EQ(tm.Height, tm.Ascent + tm.Descent);
    EXPECT_EQ(GetFontHeight(f), tm.Height);
    EXPECT_GE(tm.InternalLeading, 0);
    EXPECT_LT(tm.InternalLeading, tm.Height);
    EXPECT_EQ(GetTextWidth(f, QStringLiteral("Leq")), fm.horizontalAdvance(QStringLiteral("Leq")));
    EXPECT_EQ(GetTextWidth(f, QString()), 0);
    const int space = GetCheckBoxSpace();
    EXPECT_GE(space, 3 + 1);
    EXPECT_EQ(GetCheckBoxSpace(), space);
}

} // namespace
