/*
 * Checks how a display picture is packed to one bit per dot behind an 8-byte header, and how the
 * reader takes such a block back. The tests draw on a blank picture, pack it, then compare raw
 * bytes or pass the block to the reader. Background gives set bits and a dark dot clears its bit,
 * though the reader reports that dot as true.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "ShareBmpLCD.h"

using namespace sharelink;

namespace {
const QColor kBackground(0x40, 0xFF, 0xC0);

QImage BlankPicture()
{
    // 128 x 64 dots doubled make 256 x 128, plus a margin of 2 pixels on each side.
    QImage img(260, 132, QImage::Format_RGB32);
    img.fill(kBackground);
    return img;
}

// Display dot (x, y) of the 128 x 64 display is the 2 x 2 block at (2x + 2, 2y + 2).
void SetDot(QImage& img, int x, int y)
{
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            img.setPixel(2 * x + 2 + dx, 2 * y + 2 + dy, qRgb(0, 0, 0));
}

std::vector<uint8_t> Pack(const QImage& img)
{
    std::vector<uint8_t> block(static_cast<size_t>(PackedImageSize(img, kLcdShrink, kLcdBorder)));
    PackDisplayImage(img, block.data(), kLcdShrink, kLcdBorder, kBackground);
    return block;
}
} // namespace

TEST(ShareBmpLCD, DisplayPicturePacksTo132x68)
{
    const auto block = Pack(BlankPicture());
    // 132 bits need 17 bytes a row; 68 rows of 17 plus the header make 1164.
    ASSERT_EQ(block.size(), 1164u);
    EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24, 1164);
    EXPECT_EQ(block[4] | block[5] << 8, 132);
    EXPECT_EQ(block[6] | block[7] << 8, 68);
    for (size_t i = 8; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0xFF) << "byte " << i;   // blank display: all background
}

TEST(ShareBmpLCD, CornerDotsLandOnTheirBits)
{
    QImage img = BlankPicture();
    SetDot(img, 0, 0);
    SetDot(img, 127, 63);
    const auto block = Pack(img);
    // dot (0,0) -> packed (2,2): row 2, byte 0, bit 5; dot (127,63) -> (129,65): row 65, byte 16, bit 6
    EXPECT_EQ(block[8 + 2 * 17 + 0], 0xFF & ~0x20);
    EXPECT_EQ(block[8 + 65 * 17 + 16], 0xFF & ~0x40);
    const auto lcd = ReadSharedLcd(block.data(), block.size());
    ASSERT_TRUE(lcd);
    EXPECT_TRUE(lcd->Dot(2, 2));
    EXPECT_TRUE(lcd->Dot(129, 65));
    EXPECT_FALSE(lcd->Dot(3, 2));
    // A column beyond the width of 132 reads as no dot.
    EXPECT_FALSE(lcd->Dot(500, 2));
}

TEST(ShareBmpLCD, BytesPerRowRoundsUpToWholeBytes)
{
    EXPECT_EQ(PackedBytesPerRow(8), 1);
    EXPECT_EQ(PackedBytesPerRow(9), 2);
    EXPECT_EQ(PackedBytesPerRow(0), 1);
}

TEST(ShareBmpLCD, ReaderRefusesBlocksShorterThanTheirRows)
{
    const auto block = Pack(BlankPicture());
    EXPECT_FALSE(ReadSharedLcd(block.data(), 7));              // shorter than the header
    EXPECT_FALSE(ReadSharedLcd(block.data(), block.size() - 1)); // rows past the real block
    auto lying = block;
    // 1164 is 0x048C, so these two bytes hold all of it; the buffer keeps its full length and only
    // the header is wrong.
    lying[0] = 100; lying[1] = 0;                                 // total smaller than the rows
    EXPECT_FALSE(ReadSharedLcd(lying.data(), lying.size()));
    auto huge = block;
    huge[6] = 0xFF; huge[7] = 0xFF;                               // height claims 65535 rows
    EXPECT_FALSE(ReadSharedLcd(huge.data(), huge.size()));
    EXPECT_TRUE(ReadSharedLcd(block.data(), block.size()));
}
