#pragma once
// Small routines of the port traffic viewer: number and bit texts, version texts,
// text measures, file-name helpers and the character cells it draws with.
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <cstdint>

class QFileDialog;
class QWidget;

namespace meterlink {

// Blanks between groups of n characters, counted from the right ("1234567", 3 -> "1 234 567").
QString GroupDigits(const QString& text, int n);
// "1" when bit (number mod 32) of the value is set, else "0".
QString BitText(uint32_t value, int bit);
// Bits 0 .. 8k-1 of the value, the highest first, without separators.
QString BitsText(uint32_t value, int k);
// Every "&" doubled (a caption that shows "&" literally).
QString DoubleAmpersands(const QString& text);

// The numeric form of a version text ("ver 1.3 " -> "1.3", "13" -> "13.", "1,3" -> "1.3", none -> "0.0").
QString NormaliseVersionText(const QString& text);
// Compares the first `count` numbers of two version texts: -1, 0 or 1.
int CompareVersionParts(const QString& a, const QString& b, int count);
int CompareMajorVersion(const QString& a, const QString& b);

// Text measures on the screen.
int TextWidthOfFont(const QFont& font, const QString& text);
int FontHeight(const QFont& font);
int CheckBoxWidth();
// The text shortened to a pixel width with "..." after the root of the path (after
// ":\", after a leading "\\" or "/"), else at its start. A width of 0 counts as -2; a
// negative width -n is the desktop work area's width / n (n <= 10), else / n * 10.
QString FitPathText(const QString& text, const QFont* font, int width);

// The user's documents folder (else the program's folder), with a trailing "/".
QString MyDocumentsFolder();
bool PathExists(const QString& name);
// The file chosen in a save dialog with the extension of the selected filter added when
// the typed one differs (the last pattern's when a filter lists several); empty for none.
QString SaveDialogFileName(const QFileDialog& dialog);
QString SaveDialogFileName(const QString& file, const QString& selectedFilter);
// True when the file may be written: it does not exist, or it is a plain file and, when
// read-only or hidden, the user agrees (Polish texts).
bool ConfirmOverwriteFile(QWidget* owner, const QString& fileName, const QString& caption);

// The character cells of the viewer: 8 x 12 pixels (text 10 high), or 10 x 20 (16)
// above 104 pixels per inch, and the strip of the glyphs of all 256 byte values: the
// glyph of byte b at x = b * (CharWidth + 1) + 1, y = 1, dark on a light ground.
struct CellMetrics {
    int CharWidth = 8;
    int LineHeight = 12;
    int CharHeight = 10;
};
const CellMetrics& Cells();
const QImage& GlyphStrip();
// Sets the cells for a screen resolution (the program does this once at start; tests may).
void SetupCells(int dotsPerInch);
// The 16 x 16 glyphs of the panes' buttons.
QPixmap SerialGlyph();
QPixmap UsbGlyph();
QPixmap EndGlyph();

} // namespace meterlink
