// The helpers and tables of the meter programs.
#include "AcousticBandDef.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"
#include "ZEL40Lang.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zel40;

namespace {

// Bytes appear as upper-case pairs parted by spaces, the form in which the expected frames are
// written.
QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// The en dash U+2013, not the ASCII hyphen, stands for a missing value: three for a number or a
// level, four for a year.
const QString D3 = QString(3, QChar(0x2013));
const QString D4 = QString(4, QChar(0x2013));

struct LocaleScope {
    // `old` is initialised before the body runs, so it holds the previous default. The destructor
    // puts it back, which keeps one block's decimal separator out of the next.
    explicit LocaleScope(QLocale::Language l) : old(QLocale()) { QLocale::setDefault(QLocale(l)); }
    ~LocaleScope() { QLocale::setDefault(old); }
    QLocale old;
};

} // namespace

TEST(Zel40Frames, BuildersGiveTheBytesOfTheLink)
{
    // The zero bytes check that data is copied by count and not as a C string. A frame has 6 bytes
    // besides its data, and its length field counts them all: 6 + 3 = 9.
    const uint8_t three[3] = {0x00, 0x0C, 0x00};
    struct Case {
        QByteArray frame;
        const char* hex;
    } cases[] = {
        {MakeFrameNoData(1, 26), "68 06 00 01 1A 16"},
        {MakeFrameNoData(2, 26), "68 06 00 02 1A 16"},
        {MakeFrameByte(9, 26, 1), "68 07 00 09 1A 01 16"},
        {MakeFrameByte(3, 26, 2), "68 07 00 03 1A 02 16"},
        {MakeFrame(6, 26, three, 3), "68 09 00 06 1A 00 0C 00 16"},
        {MakeFrame(6, 26, three, 0), "68 06 00 06 1A 16"},       // length 0: no data
        {MakeFrame(6, 26, nullptr, 3), "68 06 00 06 1A 16"},     // no data
        {MakeFrameText(80, 26, QByteArray("\x04.", 2)), "68 08 00 50 1A 04 2E 16"},
        {MakeFrame(4, 7, QByteArray(300, 'a')).left(5), "68 32 01 04 07"}, // 306 bytes, low byte first
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.frame), QString::fromLatin1(c.hex));
    // A frame cannot announce more than 65535 bytes.
    EXPECT_EQ(MakeFrame(4, 26, QByteArray(65529, 'x')).size(), 65535);
    // 65529 data bytes plus 6 make 65535, the most a 16-bit length can hold. One byte more yields
    // an empty array, not a frame with a wrapped length, so callers can test for that.
    EXPECT_TRUE(MakeFrame(4, 26, QByteArray(65530, 'x')).isEmpty());
}

TEST(Zel40Texts, NumbersAndDurations)
{
    // Both 0xFFFF and 0 count as "no number", so the displayable range is 1 to 65534.
    EXPECT_EQ(NumberOrDashes(0xFFFF), D3);
    EXPECT_EQ(NumberOrDashes(0), D3);
    EXPECT_EQ(NumberOrDashes(65534), "65534");
    EXPECT_EQ(NumberOrFourDashes(0), D4);
    EXPECT_EQ(SerialYearText(123, 2008), "123/2008");
    EXPECT_EQ(SerialYearText(0xFFFF, 0), D3 + "/" + D4);

    // Hours stand unpadded while there are no days (3:05:09), but take two digits after a day
    // count (2-03:05:09). The day part first appears at 86400 seconds.
    LocaleScope c(QLocale::C);
    EXPECT_EQ(ElapsedTimeText(86399), "23:59:59");
    EXPECT_EQ(ElapsedTimeText(86400), "1-00:00:00");
    EXPECT_EQ(ElapsedTimeText(3 * 3600 + 5 * 60 + 9), "3:05:09");
    EXPECT_EQ(ElapsedTimeText(2 * 86400 + 3 * 3600 + 5 * 60 + 9), "2-03:05:09");
    EXPECT_EQ(ElapsedTimeText(0), "0:00:00");

    TDateTime t = 0;
    ASSERT_TRUE(ziruvav::TryEncodeDate(2008, 3, 7, &t));
    TDateTime h = 0;
    ASSERT_TRUE(ziruvav::TryEncodeTime(9, 5, 1, 0, &h));
    // The separators are asked of the library, so the expected text holds whatever they are set
    // to. Day and month keep their leading zeros.
    const QChar ds = ziruvav::DataDateSeparator(), ts = ziruvav::DataTimeSeparator();
    EXPECT_EQ(DateTimeText(t + h), "07" + QString(ds) + "03" + ds + "2008 09" + ts + "05" + ts + "01");
}

TEST(Zel40Texts, LevelsInHundredths)
{
    {
        LocaleScope pl(QLocale::Polish);
        // -32768 and 32767 both mark a missing level. The dashes keep the shape of the number: the
        // locale's separator and one dash for each decimal, with no separator at 0 decimals.
        EXPECT_EQ(LevelText(2, false, -32768), D3 + "," + QString(2, QChar(0x2013)));
        EXPECT_EQ(LevelText(2, false, 32767), D3 + "," + QString(2, QChar(0x2013)));
        EXPECT_EQ(LevelText(1, false, 32767), D3 + "," + QString(1, QChar(0x2013)));
        EXPECT_EQ(LevelText(-2, false, 32767), D3 + "," + QString(1, QChar(0x2013))); // -2 counts as 1
        EXPECT_EQ(LevelText(0, false, 32767), D3);
        // The second argument turns the dashes into an empty text for a missing level.
        EXPECT_EQ(LevelText(2, true, -32768), "");
        EXPECT_EQ(LevelText(2, false, -32767), "-327,67");
        EXPECT_EQ(HundredthsText(2, 9400), "94,00");
    }
    LocaleScope c(QLocale::C);
    // Values are in hundredths, whatever number of decimals is shown: 9385 is 93.85, rounded to
    // 93.9 with one decimal, and 9360 gives 94 with none. In the wide case the low 32 bits are
    // 9385, which passes as valid, yet the whole value is printed.
    struct Case {
        int decimals;
        int64_t value;
        const char* text;
    } cases[] = {
        {2, 9385, "93.85"}, {1, 9385, "93.9"}, {0, 9360, "94"}, {-1, 1234, "12.3"},
        {2, 0x100000000LL + 9385, "42949766.81"}, // tested on the low 32 bits only
        {2, 32766, "327.66"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(LevelText(k.decimals, false, k.value), QString::fromLatin1(k.text)) << k.value;
    // 40000 lies above the 32767 marker. The missing-value test belongs to LevelText, while
    // HundredthsText just formats.
    EXPECT_EQ(HundredthsText(2, 40000), "400.00"); // no range test
    EXPECT_TRUE(IsLevelValid(-32767));
    EXPECT_FALSE(IsLevelValid(32767));
}

TEST(Zel40Texts, VersionTexts)
{
    // The result has a major and a minor part: a third part is dropped, a missing minor becomes 0,
    // and text without digits gives 0.0. The dot in "ver." does not count, as no digit precedes
    // it, while a space between digits separates like a dot.
    struct Clean {
        const char* in;
        const char* out;
    } cleans[] = {
        {"ver. 1.05 beta", "1.05"}, {"2.1a.3", "2.1"}, {"1.2.3", "1.2"}, {"12", "12.0"},
        {"1 2", "1.2"},             {"", "0.0"},       {"abc", "0.0"},   {"v1.x", "1.0"},
        {"a1b.2", "2.0"},
    };
    for (const Clean& c : cleans)
        EXPECT_EQ(CleanVersionText(c.in), QString::fromLatin1(c.out)) << c.in;
    // The result packs two signs, major in the high 16 bits and minor in the low 16, with FFFF for
    // -1. "1.99" against "2" gives FFFF for the major and 0001 for the minor, so the high half
    // must be looked at first. Minors compare as decimal fractions: .5 equals .50 and exceeds .05.
    struct Cmp {
        const char* a;
        const char* b;
        uint32_t result;
    } cmps[] = {
        {"1.5", "1.50", 0},          {"1.5", "1.05", 0x00000001}, {"1.05", "1.5", 0x0000FFFF},
        {"2.0", "1", 0x00010000},    {"1.99", "2", 0xFFFF0001},   {"x", "0.0", 0},
    };
    for (const Cmp& c : cmps)
        EXPECT_EQ(CompareVersionTexts(c.a, c.b), c.result) << c.a << " " << c.b;
    // This result is a plain signed -1, 0 or 1, and the minor part has no say: 1.99 equals 1.
    EXPECT_EQ(CompareMajorVersion("2.0", "1"), 1);
    EXPECT_EQ(CompareMajorVersion("1.99", "1"), 0);
    EXPECT_EQ(CompareMajorVersion("0.9", "1"), -1);
}

TEST(Zel40Texts, CaptionsAndTables)
{
    // A doubled ampersand is removed too, not reduced to one, which leaves the two spaces around
    // it.
    EXPECT_EQ(StripAmpersands("&Kalibracja && test&"), "Kalibracja  test");
    EXPECT_EQ(DoubleAmpersands("A&B"), "A&&B");

    // Band numbers count third-octaves from 1 kHz at 0, so octave bands are multiples of 3. The
    // nearest one is taken, then held within -15 to 12: -14 goes to -15, -13 to -12, and 13 has no
    // octave above it and falls back to 12.
    struct Band {
        int in, out;
    } bands[] = {{-16, -15}, {-14, -15}, {-13, -12}, {-1, 0}, {2, 3}, {13, 12}, {20, 12}, {-30, -15}, {0, 0}};
    for (const Band& b : bands)
        EXPECT_EQ(RoundToOctaveBand(b.in), b.out) << b.in;
    EXPECT_EQ(BandName(-16), "25Hz");
    EXPECT_EQ(BandName(-15), "31,5Hz");
    EXPECT_EQ(BandName(0), "1kHz");
    EXPECT_EQ(BandName(13), "20kHz");
    EXPECT_EQ(BandName(14), "");

    // Starts as true so that the false expected below can only come from the call.
    bool known = true;
    EXPECT_EQ(DeviceNameOfCodeEx(-5, &known), "");
    EXPECT_FALSE(known);
    EXPECT_EQ(DeviceNameOfCode(9), "");
    EXPECT_EQ(DeviceNameOfCode(27), "");
    EXPECT_EQ(DeviceNameOfCodeEx(26, &known), "ZEL-40");
    EXPECT_TRUE(known);
    EXPECT_EQ(DeviceNameOfCode(2), "ZEL-20");
    EXPECT_EQ(DeviceNameOfCode(7), "RTM-6x");

    // Settings items: sizes 1, 4, 1, 4, 2, 4, 1, 1, 1, 1, 1, 4 back to back.
    const int offsets[12] = {0, 1, 5, 6, 10, 12, 16, 17, 18, 19, 20, 21};
    // Each offset is the sum of the sizes before it, for example 0 + 1 + 4 = 5 for item 2.
    // Changing one size moves every later item.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(SettingsItemOffset(i), offsets[i]) << i;
    // The last item ends at 21 + 4 = 25, which must be the size of the whole area.
    EXPECT_EQ(SettingsItemOffset(11) + SettingsItemSize(11), kSettingsAreaSize);
    EXPECT_EQ(SettingsItemSize(12), 0);

    // The second argument picks the language, 0 for Polish and 1 for English. An index without a
    // name gives an empty text.
    EXPECT_EQ(ModeName(5, 0), "Czas pogłosu");
    EXPECT_EQ(ModeName(0, 1), "SLM");
    EXPECT_EQ(ModeName(6, 1), "");
    EXPECT_TRUE(ModeOffered(3));
    EXPECT_FALSE(ModeOffered(4));
    EXPECT_EQ(FunctionName(1, 1), "Sound events recorde");
    EXPECT_EQ(FunctionName(7, 0), "");
    EXPECT_EQ(LanguageCode(kLangPolish), 1045);
    // 1031 is the Windows code for German, which has no entry here, so the answer is -1 and not a
    // default language.
    EXPECT_EQ(LanguageOfCode(1031), -1);
    // The first argument is the language being named, the second the one the name is written in.
    EXPECT_EQ(LanguageName(kLangEnglish, kLangPolish), "Angielski");
    EXPECT_EQ(LanguageName(kLangPolish, kLangPolish), "Polski");
    EXPECT_EQ(LanguageSuffix(kLangEnglish), "EN");
}

TEST(Zel40Record, ResetAsksForSettingsAndHistory)
{
    // The fields get values unlike those of a reset record, so a field that the reset skips shows
    // up below.
    TMeterData m;
    m.Identified = true;
    m.Mode = 2;
    m.HistSetup.Kind = 1;
    m.SettingsKnown = true;
    m.TypeText = "ZEL-40";
    m.SerialNumber = 5;
    m.ClockRequest.Pending = true;
    ResetMeterRecord(m, true);
    EXPECT_FALSE(m.Identified);
    // -1 means "not known yet", since 0 is itself a mode.
    EXPECT_EQ(m.Mode, -1);
    EXPECT_EQ(m.HistSetup.Kind, -1);
    EXPECT_TRUE(m.SettingsReadPending);
    EXPECT_TRUE(m.HistSetupReadPending);
    EXPECT_FALSE(m.SettingsKnown);
    EXPECT_FALSE(m.ClockRequest.Pending);
    // With true the type text survives, although the serial number is cleared all the same. With
    // false the text goes too.
    EXPECT_EQ(m.TypeText, "ZEL-40");
    EXPECT_EQ(m.SerialNumber, 0);
    ResetMeterRecord(m, false);
    EXPECT_EQ(m.TypeText, "");
}

TEST(Zel40Markup, PiecesTakeTheirFonts)
{
    QImage img(300, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont main(QStringLiteral("DejaVu Sans"));
    main.setPointSize(12);
    QFont script(QStringLiteral("DejaVu Sans"));
    script.setPointSize(7);
    p.setFont(main);
    // The metrics are taken for the image, so they use the same resolution as the painter and the
    // widths can be compared exactly.
    const QFontMetrics mm(main, &img), sm(script, &img);

    // L^A^eq: L, a raised A in the script font, eq in the main font.
    const QSize s = MeasureMarkupText(&p, QStringLiteral("L^A^eq"), &script);
    EXPECT_EQ(s.width(), mm.horizontalAdvance("L") + sm.horizontalAdvance("A") + mm.horizontalAdvance("eq"));
    // The raised script letter does not make the line taller than the main font.
    EXPECT_EQ(s.height(), mm.height());
    EXPECT_EQ(p.font(), main); // the canvas gets its font back

    // x$20a$y: an alpha of the symbol font at 20 points between x and y.
    QFont symbol(SymbolFontFamily());
    symbol.setPointSize(20);
    const QFontMetrics ym(symbol, &img);
    const QSize a = MeasureMarkupText(&p, QStringLiteral("x$20a$y"), &script);
    EXPECT_EQ(a.width(), mm.horizontalAdvance("x") + ym.horizontalAdvance(QChar(0x03B1)) + mm.horizontalAdvance("y"));
    // Without this check Qt could take a missing glyph from another font, and the widths would say
    // nothing about the symbol font.
    EXPECT_TRUE(ym.inFont(QChar(0x03B1)));
    EXPECT_TRUE(ym.inFont(QChar(0x2193)));

    // Drawn: something lands right of x, where the alpha stands.
    const QSize d = DrawMarkupText(&p, 0, 0, &script, QStringLiteral("x$20a$y"));
    // Drawing must report the size that measuring gave, or layouts computed beforehand would not
    // fit.
    EXPECT_EQ(d, a);
    p.end();
    bool inked = false;
    // The scan begins one pixel past the advance of x and stops before y, so ink from the
    // neighbouring letters is not taken for the alpha.
    for (int x = mm.horizontalAdvance("x") + 1; x < mm.horizontalAdvance("x") + ym.horizontalAdvance(QChar(0x03B1)); ++x)
        for (int y = 0; y < img.height(); ++y)
            inked = inked || img.pixelColor(x, y) != Qt::white;
    EXPECT_TRUE(inked);

    // Without a painter or a script font the size is zero.
    EXPECT_EQ(MeasureMarkupText(nullptr, "x", &script), QSize(0, 0));
    EXPECT_EQ(MeasureMarkupText(&p, "x", nullptr), QSize(0, 0));
}

TEST(Zel40Markup, SymbolLayout)
{
    // Letters, the arrows of the byte 0xAF ("Ż" in the code page) and Delta.
    EXPECT_EQ(SymbolFontText(QStringLiteral("aD")), QString(QChar(0x03B1)) + QChar(0x0394));
    EXPECT_EQ(SymbolFontText(QString(QChar(0x017B))), QString(QChar(0x2193)));
    // Digits, the space and the plus sign pass through unchanged.
    EXPECT_EQ(SymbolFontText(QStringLiteral("1 +")), QStringLiteral("1 +"));
}
