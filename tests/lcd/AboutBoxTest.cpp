// The about boxes: the meter's configuration spelled out, the layout rules, the
// patterned background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include <cmath>

#include "MeterAboutM.h"
#include "MeterAboutP.h"

using namespace zelmeter;

// Exercises the two about boxes through the widgets and helper functions they expose. For the
// meter box, one configuration byte becomes six name and state entries, which then appear as
// tabbed lines in the lower memo below the identification text. For the program box, a small
// pattern image is tiled over the form colour, and the result is compared pixel by pixel. The
// language argument is 0 for Polish and 1 for English, and most layout checks compare widget
// geometry rather than fixed coordinates.
TEST(AboutMeter, ConfigurationByte)
{
    const auto zero = MeterFeatures(0, 0);
    // An assertion rather than an expectation, because the checks below index up to entry 5.
    ASSERT_EQ(zero.size(), 6);
    // The Polish state word agrees in gender with the feature it describes, hence the endings -Y,
    // -E and -A for different entries.
    EXPECT_EQ(zero[0].state, QString::fromUtf8("DOSTĘPNY"));
    EXPECT_EQ(zero[2].state, QString::fromUtf8("DOSTĘPNE"));
    EXPECT_EQ(zero[3].state, QString::fromUtf8("NIEDOSTĘPNA"));
    EXPECT_EQ(zero[5].state, "AKTYWNY");
    // Bit 3 works the opposite way to the others: byte 0 leaves entry 3 unavailable, while 8 turns
    // all six on.
    const auto eight = MeterFeatures(8, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(eight[i].state, "ENABLED") << i;
    EXPECT_EQ(eight[5].state, "ACTIVE");
    const auto all = MeterFeatures(0x3F, 0);
    EXPECT_EQ(all[3].state, QString::fromUtf8("DOSTĘPNA"));
    EXPECT_EQ(all[5].state, "NIEAKTYWNY");
}

TEST(AboutMeter, Texts)
{
    // A configuration of -1 stands for "not read", which differs from 0, a valid byte. The CR LF
    // pairs must come out as single line breaks.
    TAboutMeter box(nullptr, 0, "ZEL-20\r\n\r\nVer. 2.20.019", -1);
    EXPECT_EQ(box.windowTitle(), "ZEL-20... O mierniku");
    EXPECT_EQ(box.MemoInfo()->toPlainText(), "ZEL-20\n\nVer. 2.20.019");
    EXPECT_EQ(box.MemoConfig()->toPlainText(), "Nie odczytano konfiguracji!");
    TAboutMeter en(nullptr, 1, "", 0x08);
    EXPECT_EQ(en.MemoInfo()->toPlainText(), "No identification data read!");
    const QStringList lines = en.MemoConfig()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 6);
    for (const QString& l : lines) {
        EXPECT_TRUE(l.contains('\t')) << l.toStdString();
        EXPECT_TRUE(l.endsWith("ENABLED") || l.endsWith("ACTIVE")) << l.toStdString();
    }
    // Both panels share the width; the second stands right under the first.
    EXPECT_EQ(en.PanelInfo()->width(), en.PanelConfig()->width());
    // QRect::bottom() is y + height - 1, so the + 1 gives the first row below the panel.
    EXPECT_EQ(en.PanelConfig()->y(), en.PanelInfo()->geometry().bottom() + 1);
}

TEST(AboutMeter, TextsKeepClearOfTheMemosEdges)
{
    // The widest lines as the memos lay them out, the tabbed configuration lines included.
    for (const int language : {0, 1}) {
        TAboutMeter box(nullptr, language, "ZEL-20\r\nVer. 2.20.019\r\n123/4567", 0x21);
        box.show();
        for (QPlainTextEdit* memo : {box.MemoInfo(), box.MemoConfig()}) {
            const QRect viewport = memo->viewport()->geometry();
            for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
                // Called for its side effect: the plain text layout works lazily, and without this
                // request a block may still have no lines to measure.
                memo->document()->documentLayout()->blockBoundingRect(b);
                ASSERT_TRUE(b.layout() && b.layout()->lineCount() > 0);
                // The text width is fractional, so it is rounded up, then shifted by the
                // viewport's offset to be comparable with the memo's full width.
                const int right = viewport.x() + int(std::ceil(b.layout()->lineAt(0).naturalTextWidth()));
                EXPECT_GE(viewport.x(), 2) << b.text().toStdString();
                EXPECT_GE(memo->width() - right, 2) << b.text().toStdString();
            }
        }
    }
}

TEST(AboutMeter, LongIdentificationScrolls)
{
    QStringList l;
    for (int i = 0; i < 13; ++i) l << QString("line %1").arg(i);
    // Twelve lines is the largest text shown without a forced scroll bar; the thirteenth in
    // longBox switches it on and widens the panel.
    TAboutMeter shortBox(nullptr, 0, l.mid(0, 12).join("\r\n"), 0);
    TAboutMeter longBox(nullptr, 0, l.join("\r\n"), 0);
    EXPECT_EQ(longBox.MemoInfo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_NE(shortBox.MemoInfo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(longBox.PanelInfo()->width(), shortBox.PanelInfo()->width());
    EXPECT_EQ(longBox.PanelInfo()->height(), shortBox.PanelInfo()->height());  // at most 12 lines high
}

TEST(AboutProgram, BackgroundTiles)
{
    QImage pattern(3, 2, QImage::Format_RGB32);
    pattern.fill(Qt::white);
    pattern.setPixel(1, 0, qRgb(0, 0, 0));
    pattern.setPixel(2, 1, qRgb(0, 0, 0));  // the pattern's last column and row are read, no further
    const QColor form(200, 100, 50);
    const QImage img = DrawAboutBackground(pattern, QSize(9, 6), form);
    // Black pattern dots darken each channel of the form colour by 8: 200, 100, 50 becomes 192,
    // 92, 42. White dots leave it unchanged.
    const QRgb shade = qRgb(192, 92, 42);
    // Row 0 at y 0: tiles at x 0 and 4 (one pixel apart), x 8 starts a third.
    EXPECT_EQ(img.pixel(1, 0), shade);
    EXPECT_EQ(img.pixel(5, 0), shade);
    EXPECT_EQ(img.pixel(2, 1), shade);
    EXPECT_EQ(img.pixel(3, 0), form.rgb());  // the pixel between two tiles
    EXPECT_EQ(img.pixel(0, 0), form.rgb());
    EXPECT_EQ(img.pixel(0, 2), form.rgb());  // the row between two tile rows
    // Two whole tiles of two dots in each of the tile rows at y 0 and 3 make 8. The third tile is
    // cut after its first column and adds none, so a single tile row would give just 4.
    int shades = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) shades += img.pixel(x, y) == shade;
    EXPECT_GT(shades, 6);
}

TEST(AboutProgram, HiddenLineMovesTheContactBlock)
{
    TAboutProgram plain(nullptr, 0, false);
    TAboutProgram hidden(nullptr, 0, true);
    // isVisibleTo() answers for a dialog that was never shown, where isVisible() would be false
    // for both boxes.
    EXPECT_FALSE(plain.Label1()->isVisibleTo(&plain));
    EXPECT_TRUE(hidden.Label1()->isVisibleTo(&hidden));
    EXPECT_EQ(hidden.Producent()->y() - plain.Producent()->y(), hidden.Label1()->height() + 4);
    EXPECT_EQ(plain.windowTitle(), "ZEL-20... O programie");
    // The panel is a whole number of pattern rows high.
    EXPECT_EQ((plain.Panel()->height() - 7) % 15, 0);
    EXPECT_EQ(plain.LabelMail()->geometry().bottom() + 1, plain.Panel()->height() - 10);
}

TEST(AboutProgram, PaletteChangeRedrawsThePattern)
{
    TAboutProgram box(nullptr, 1, false);
    const QImage before = box.Image1()->pixmap().toImage();
    QPalette p = box.palette();
    p.setColor(QPalette::Window, QColor(10, 200, 30));
    // setPalette() delivers the change event directly, so the pixmap can be read again without
    // running an event loop.
    box.setPalette(p);
    const QImage after = box.Image1()->pixmap().toImage();
    EXPECT_NE(before, after);
    EXPECT_EQ(after.pixel(0, 0), QColor(10, 200, 30).rgb());
}
