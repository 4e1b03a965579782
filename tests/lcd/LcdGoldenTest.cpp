// Every screen of the display drawn from a frame built here and compared pixel for
// pixel with its reference picture in golden/. ZEL_GOLDEN_WRITE=1 writes the
// pictures anew (look at them before committing).
#include <gtest/gtest.h>

#include "GoldenImage.h"

#include <QDir>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "LcdFrame.h"
#include "MeterDisplay.h"
#include "ShareBmpLCD.h"

using namespace zelmeter;
using namespace sharelink;

namespace {

// The name does three jobs: its second and third characters are the screen number, the whole is
// the picture's file name, and it is also the test's name in gtest. It must therefore be unique
// and hold just letters, digits and underscores.
struct GoldenCase {
    std::string name;
    int language;
    std::function<void(TestDisplayFrame&)> setup;
};

TestDisplayFrame Frame(int screen)
{
    TestDisplayFrame f;
    f.screen = uint8_t(screen);
    return f;
}

// Octave levels: band b's Leq, FAST and SLOW at 3b + 2, 3b + 3, 3b + 4.
void OctaveLevels(TestDisplayFrame& f)
{
    // Bands 0 to 9 fill levels 2 to 31; with 1 and 32 to 34 set below, all 34 levels that Bytes()
    // sends for filter 1 have a value.
    for (int b = 0; b <= 9; ++b) {
        f.levels[3 * b + 2] = uint16_t(400 + 40 * b);
        f.levels[3 * b + 3] = uint16_t(300 + 55 * b);
        f.levels[3 * b + 4] = uint16_t(350 + 30 * b);
    }
    f.levels[1] = 655;
    f.levels[32] = 712;
    f.levels[33] = 40;   // under the range bottom
    f.levels[34] = 688;
}

void ThirdLevels(TestDisplayFrame& f)
{
    // Each band takes two neighbouring levels, so band 0 sets 1 and 2 and band 29 sets 59 and 60,
    // the last that filter 2 sends.
    for (int b = 0; b <= 29; ++b) {
        f.levels[2 * b + 1] = uint16_t(300 + 13 * b);
        // Bands 0, 7, 14, 21 and 28 get 0 here, so the picture also covers zero levels between
        // ordinary ones.
        f.levels[2 * b + 2] = uint16_t(b % 7 == 0 ? 0 : 250 + 17 * b);
    }
}

const std::vector<GoldenCase>& Cases()
{
    // Built on the first call, which comes while gtest registers the suite, before main; a
    // function-local static is ready by then whatever the order of other static objects.
    static const std::vector<GoldenCase> cases = {
        {"s00_start", 0, [](TestDisplayFrame&) {}},
        {"s01_setup_mode0", 0, [](TestDisplayFrame& f) { f.S(8, 2); f.S(9, 1); f.S(11, 1); f.S(12, 0); }},
        {"s01_setup_mode2_en", 1, [](TestDisplayFrame& f) { f.S(8, 0); f.S(9, 3); f.S(10, 1); f.S(12, 2); }},
        {"s02_time_menu", 0, [](TestDisplayFrame& f) { f.S(7, 2); }},
        {"s03_integration", 0, [](TestDisplayFrame& f) { f.S(7, 1); f.S(8, 1); f.S(9, 30); f.S(10, 5); }},
        {"s04_exposure_en", 1, [](TestDisplayFrame& f) { f.S(7, 0); f.S(8, 8); f.S(9, 0); }},
        {"s05_date", 0, [](TestDisplayFrame& f) { f.S(7, 2); f.S(8, 21); f.S(9, 12); f.S(10, 0xEA); f.S(11, 7); }},
        {"s06_clock", 0, [](TestDisplayFrame& f) { f.S(7, 0); f.S(8, 23); f.S(9, 59); f.S(10, 1); }},
        {"s07_memory", 0, [](TestDisplayFrame& f) { f.S(7, 1); f.S(8, 1); }},
        {"s08_save_free", 0, [](TestDisplayFrame& f) { f.S(8, 4); f.S(9, 1); }},
        {"s09_load", 0, [](TestDisplayFrame& f) { f.S(8, 11); }},
        {"s10_history", 0, [](TestDisplayFrame& f) { f.S(8, 0); f.S(9, 1); f.S(10, 100); f.S(11, 0); f.S(12, 30); }},
        {"s11_history_data", 0,
         [](TestDisplayFrame& f) { f.S(7, 4); f.S(8, 1); f.S(9, 10); f.S(10, 8); f.S(11, 0); f.S(12, 16); f.S(13, 4); }},
        {"s12_memory_status", 0, [](TestDisplayFrame& f) { f.S(8, 97); f.S(9, 2); f.S(10, 1); }},
        {"s13_history_full", 0, [](TestDisplayFrame&) {}},
        {"s14_no_data", 0, [](TestDisplayFrame&) {}},
        {"s15_filter", 0, [](TestDisplayFrame& f) { f.S(8, 2); f.filter = 0; }},
        {"s16_clear", 0, [](TestDisplayFrame& f) { f.S(7, 3); }},
        {"s17_clear_cell", 0, [](TestDisplayFrame& f) { f.S(8, 8); }},
        {"s18_clear_history", 0, [](TestDisplayFrame&) {}},
        {"s19_clear_no_data", 0, [](TestDisplayFrame&) {}},
        {"s20_clear_no_data", 0, [](TestDisplayFrame&) {}},
        {"s21_clear_all", 0, [](TestDisplayFrame&) {}},
        {"s22_clear_no_data", 0, [](TestDisplayFrame&) {}},
        {"s23_filter0", 0,
         [](TestDisplayFrame& f) {
             // Levels not named here go out as 0, so levels[13] = 0 sends the same bytes as
             // leaving it out and just makes the zero visible.
             f.run = 1; f.S(7, 1); f.S(9, 1); f.S(10, 10); f.S(11, 1); f.S(12, 13);
             f.levels[10] = 654; f.levels[1] = 149; f.levels[13] = 0; f.heater = 1; f.warnings = 2;
         }},
        {"s24_octave", 0,
         [](TestDisplayFrame& f) { f.filter = 1; f.range = 1; f.S(15, 4); OctaveLevels(f); }},
        {"s25_octave_total_en", 1,
         [](TestDisplayFrame& f) { f.filter = 1; f.range = 2; f.S(15, 9); OctaveLevels(f); f.warnings = 1; }},
        {"s26_octave_page4", 0,
         [](TestDisplayFrame& f) { f.filter = 1; f.range = 0; f.weighting = 1; OctaveLevels(f); f.run = 1; }},
        {"s23_third", 0,
         [](TestDisplayFrame& f) { f.filter = 2; f.range = 1; f.timeConstant = 0; f.S(15, 17); ThirdLevels(f); }},
        {"s24_third_leq", 0,
         [](TestDisplayFrame& f) { f.filter = 2; f.range = 0; f.S(15, 0); ThirdLevels(f); }},
        {"s23_infra", 0,
         [](TestDisplayFrame& f) {
             // Screen 23 is drawn once each with filters 0, 2 and 3, since the filter decides how
             // many levels follow; filter 3 sends six, all of them set here.
             f.filter = 3; f.range = 2; f.weighting = 3; f.run = 1;
             f.levels = {{1, 500}, {2, 340}, {3, 300}, {4, 612}, {5, 900}, {6, 540}};
         }},
        {"s27_error", 0, [](TestDisplayFrame&) {}},
    };
    return cases;
}

int ScreenOf(const std::string& name)
{
    // "s23_third" gives "23" and so 23; stoi throws if the name has no digits there.
    return std::stoi(name.substr(1, 2));
}

QImage Draw(const GoldenCase& c)
{
    // A new decoder for each case, so nothing from an earlier picture can show up in this one.
    TDisplayDecoder dec;
    // The frame carries neither the language nor the identification, so the context supplies them
    // before the frame is decoded.
    dec.Context().language = c.language;
    dec.Context().deviceChosen = true;
    dec.Context().identText = "ZEL-20\r\nVer. 2.20.019\r\n123/4567";
    dec.Context().firmwareLine = "Ver. 2.20.019";
    // The same version as the text above: 2 * 100000 + 20 * 1000 + 19.
    dec.Context().firmwareNumber = 220019;
    TestDisplayFrame f = Frame(ScreenOf(c.name));
    c.setup(f);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and Draw() has to return
    // an image.
    EXPECT_TRUE(dec.DecodeDisplayFrame(f.Bytes())) << c.name;
    return dec.Image();
}

class LcdGolden : public ::testing::TestWithParam<size_t> {};

TEST_P(LcdGolden, MatchesReferencePicture)
{
    const GoldenCase& c = Cases()[GetParam()];
    const QImage img = Draw(c);
    const QString path = QString(ZEL_LCD_GOLDEN_DIR) + "/" + QString::fromStdString(c.name) + ".png";
    const QString differs = zeltest::MatchGolden(img, path);
    EXPECT_TRUE(differs.isEmpty()) << c.name << ": " << differs.toStdString();
    // When the pictures are being written the test ends here; the packed record is checked in
    // ordinary runs.
    if (zeltest::GoldenWriteMode())
        return;

    // The packed record shows the same display.
    std::vector<uint8_t> block(size_t(PackedImageSize(img, kLcdShrink, kLcdBorder)));
    // The picture's corner pixel supplies the colour argument, so it follows whatever background
    // this screen was drawn with.
    PackDisplayImage(img, block.data(), kLcdShrink, kLcdBorder, QColor(img.pixel(0, 0)));
    const auto lcd = ReadSharedLcd(block.data(), block.size());
    // Must stop the test on failure, as the loop below dereferences lcd.
    ASSERT_TRUE(lcd.has_value());
    // Dot (x, y) is sampled at pixel (2x + 2, 2y + 2), so the last one, (127, 63), is read at
    // (256, 128). The mask drops alpha, and pure black counts as a set dot; the record's own dots
    // start at (2, 2).
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(lcd->Dot(x + 2, y + 2), (img.pixel(2 * x + 2, 2 * y + 2) & 0xFFFFFF) == 0)
                << c.name << " dot " << x << "," << y;
}

// The range excludes its end, so the indexes run over exactly the entries of Cases(), and a new
// entry becomes a test without any change here.
INSTANTIATE_TEST_SUITE_P(Screens, LcdGolden, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) { return Cases()[i.param].name; });

TEST(LcdGoldenSet, CoversEveryScreen)
{
    // Indexed without a check, so every case name must carry a screen number from 00 to 27.
    std::vector<bool> seen(28, false);
    for (const auto& c : Cases()) seen[ScreenOf(c.name)] = true;
    for (int s = 0; s < 28; ++s) EXPECT_TRUE(seen[s]) << "screen " << s;
}

} // namespace
