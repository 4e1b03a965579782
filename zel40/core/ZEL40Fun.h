#pragma once
// Helpers of the meter programs (ZEL40 and RTM6x): folders, text metrics, marked-up
// texts, caption texts, request frames, number, date, time and level texts, version
// texts. Every routine is free of state but CheckBoxWidth, which measures once.
// Main thread only where a font or a canvas is involved.
#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

#include "OtherObjects.h"   // TTextMetric
#include "SpyCOMHelpers.h"  // the port viewer's measuring and path routines
#include "ZiruvavFun.h"     // the viewer's metrics and caption routines
#include "ZiruvavTime.h"    // TDateTime

class QPainter;
class QWidget;

namespace zel40 {

using ziruvav::TDateTime;

// ---- Folders (with a trailing "/") --------------------------------------------------
// The user's desktop folder; without one the root folder.
QString DesktopFolder();
// The user's documents folder; without one the program's folder.
using meterlink::MyDocumentsFolder;

// ---- Text metrics --------------------------------------------------------------------
using ziruvav::FontMetrics;
using ziruvav::FontHeight;
// The metrics of a font handle: a font here.
void FontHandleMetrics(const QFont& font, TTextMetric& metrics);
// The plain width of the text (tabs are not expanded).
using meterlink::TextWidthOfFont;
// Width of the check-box glyph plus 3 pixels (measured once).
int CheckBoxWidth();

// ---- Marked-up text ----------------------------------------------------------------
// "|" toggles the subscript and "^" the superscript (both in the script font); "$"
// toggles the symbol font, and a "$" that switches it on is followed by two digits of
// its point size ("x$20a$y": an alpha at 20 points between x and y). The canvas's font
// is the main font. The size: width of all pieces, height of the main font; (0, 0)
// and nothing drawn without a canvas or a script font.
QSize DrawMarkupText(QPainter* canvas, int x, int y, const QFont* scriptFont, const QString& text);
QSize MeasureMarkupText(QPainter* canvas, const QString& text, const QFont* scriptFont);
// The family that draws the symbol font's signs, and a text of that font's layout
// (code page bytes as the symbol font places its signs: "a" alpha, "D" Delta, byte
// 0xAF the down arrow, ...) turned into the characters it shows.
QString SymbolFontFamily();
QString SymbolFontText(const QString& text);

// ---- Caption texts ------------------------------------------------------------------
// A path shortened to a pixel width ("..." behind "X:\", a leading "\\" or "/").
using meterlink::FitPathText;
using ziruvav::DoubleAmpersands;
using ziruvav::SaveDialogFileName;
// Every "&" removed (both of a doubled one as well).
QString StripAmpersands(const QString& text);

// ---- Request frames ------------------------------------------------------------------
// 0x68, total length (uint16 LE), command, device type, data, 0x16. Data are copied
// when present and the length is not 0. A frame cannot hold more than 65529 data
// bytes: longer data give an empty frame.
QByteArray MakeFrame(uint8_t command, uint8_t deviceType, const uint8_t* data, int length);
QByteArray MakeFrame(uint8_t command, uint8_t deviceType, const QByteArray& data);
QByteArray MakeFrameNoData(uint8_t command, uint8_t deviceType);
QByteArray MakeFrameByte(uint8_t command, uint8_t deviceType, uint8_t value);
// The bytes of the text, without a NUL.
QByteArray MakeFrameText(uint8_t command, uint8_t deviceType, const QByteArray& text);

// ---- Number, date and time texts ----------------------------------------------------
// The value unsigned; 0 and 0xFFFF give three (four) en dashes.
QString NumberOrDashes(uint16_t value);
QString NumberOrFourDashes(uint16_t value);
// "123/2008", or dashes around the "/".
QString SerialYearText(uint16_t serial, uint16_t year);
// "3:05:09", from a day on "2-03:05:09" (the locale's time separator).
QString ElapsedTimeText(uint32_t seconds);
// "dd.mm.yyyy", "hh:nn:ss" with the locale's separators; both with a blank between.
QString DateText(TDateTime t);
QString TimeText(TDateTime t);
QString DateTimeText(TDateTime t);

// ---- Level texts (hundredths of a dB) ----------------------------------------------
// -32767 .. 32766 are levels; -32768 no value, 32767 an overload.
bool IsLevelValid(int hundredths);
// A level (its low 32 bits tested) / 100 with the decimals and the locale's decimal
// separator; otherwise empty when asked, else three en dashes and, with decimals,
// the separator and dashes up to decimals + 4 characters. Decimals -1..-3 count as 1.
QString LevelText(int decimals, bool emptyWhenInvalid, int64_t hundredths);
// value / 100 with the decimals, without a range test.
QString HundredthsText(int decimals, int64_t hundredths);

// ---- Windows ------------------------------------------------------------------------
// The desktop work area of the widget's screen (of the primary screen without one).
QRect WorkArea(const QWidget* w = nullptr);
// Moves the window so that it lies inside the work area (its left and top edges first).
void KeepInWorkArea(QWidget* window);
// Gives a window this size and fixes it there (minimum = maximum). The window system
// hears the new fixed size before the window takes it, never a range in between, which
// the desktop would take for a window to be resized (and might leave it a resize handle).
void FixWindowSize(QWidget* window, const QSize& size);
// Centres the window (its frame) over another window, or over the work area without
// one, and keeps it inside the work area.
void CenterOver(QWidget* window, const QWidget* over);

// ---- Version texts ------------------------------------------------------------------
// "ver. 1.05 beta" -> "1.05", "2.1a.3" -> "2.1", "1.2.3" -> "1.2", "12" -> "12.0",
// "" -> "0.0".
QString CleanVersionText(const QString& text);
void SplitVersionText(const QString& text, QString* whole, QString* fraction);
// High 16 bits: whole parts, low 16 bits: fraction parts (padded with trailing zeros),
// each 0 equal, 0xFFFF a's smaller, 1 a's greater.
uint32_t CompareVersionTexts(const QString& a, const QString& b);
// -1, 0, 1 by the whole parts alone.
int16_t CompareMajorVersion(const QString& a, const QString& b);

} // namespace zel40
