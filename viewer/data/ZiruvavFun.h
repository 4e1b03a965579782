#pragma once
// Small routines of the viewer shared by its views, dialogs and the import: shell
// folders, keyboard and mouse state, text and font metrics, colour shifts, text
// turned by a quarter turn, paths shortened to a width, save-dialog file names and
// the markup of short texts ("$" symbol letters, "|" subscript, "^" superscript).
// Main thread only. A "canvas" is a QPainter that is active on its device.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "OtherObjects.h" // TTextMetric

class QFileDialog;
class QPainter;
class QWidget;

namespace ziruvav {

// ---- Shell folders (each path ends with "/"; empty when there is none) -------------
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_WINDOWS = 36;
QString ShellFolderPath(int folderId);
QString DesktopFolderPath();
QString PersonalFolderPath();
QString WindowsFolderPath();     // there is no system folder of that kind here: empty
// The root shown by the viewer's folder trees (the desktop folder).
QString ShellRootPath();

// ---- Input state ----------------------------------------------------------------
enum ShiftStateBits : uint8_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
};
uint8_t CurrentShiftState();
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
// True while the mouse button of the virtual key is down.
bool IsMouseButtonDown(int virtualKey);

// ---- Metrics: on the screen, or on the canvas's device ---------------------------
void FontMetrics(const QFont& font, TTextMetric& metrics);
void DCFontMetrics(QPainter* canvas, const QFont& font, TTextMetric& metrics);
int FontHeight(const QFont& font);
int DCFontHeight(QPainter* canvas, const QFont& font);
// Width of the text; a text with a tab is measured with tabs expanded to the default
// stops (every 8 average character widths), falling back to the plain width when that
// gives 0.
int TextWidth(const QFont& font, const QString& text);
int DCTextWidth(QPainter* canvas, const QFont& font, const QString& text);
// Width with tabs expanded to the default stops.
int TabbedTextWidth(const QFont& font, const QString& text);
int DCTabbedTextWidth(QPainter* canvas, const QFont& font, const QString& text);
// Width with tabs expanded to the given stops: one value is the distance between
// stops (0: the default), several are positions; past the last position the default
// stops continue.
int TabbedTextWidthAt(const QFont& font, const QString& text, const std::vector<int>& tabStops);
int DCTabbedTextWidthAt(QPainter* canvas, const QFont& font, const QString& text,
                        const std::vector<int>& tabStops);
// Width of the check-box glyph plus 3 (measured once).
int CheckBoxSize();
// Ascent of "MS Sans Serif" 8 pt bold minus that of "Small Fonts" 7 pt (same style) + 2,
// on the canvas: puts 7-point small text on the baseline of 8-point text.
int SmallFontRaise(QPainter* canvas);

// ---- Colours --------------------------------------------------------------------
QColor InvertColor(const QColor& color);
// Adds the amount to every channel, cut so that no channel passes 255 or 0.
QColor ShiftColor(const QColor& color, int16_t amount);

// ---- Text turned by a quarter turn (read from bottom to top) ---------------------
// alignment: 0 the point is the text's lower end, 1 its middle, 2 its upper end.
// The full variants are as wide as the font's text height, the tight ones as its
// ascent minus internal leading. The background is the canvas's brush (none when
// the brush is empty).
void DrawVerticalText(QPainter* canvas, int x, int y, bool fullHeight, int alignment, const QString& text);
void DrawVerticalTextScaled(QPainter* canvas, int x, int y, bool fullHeight, int alignment,
                            const QString& text);
void VerticalTextOut(QPainter* canvas, int x, int y, int alignment, const QString& text);
void VerticalTextOutTight(QPainter* canvas, int x, int y, int alignment, const QString& text);
void VerticalTextOutScaled(QPainter* canvas, int x, int y, int alignment, const QString& text);
void VerticalTextOutScaledTight(QPainter* canvas, int x, int y, int alignment, const QString& text);

// ---- Fitting and names -----------------------------------------------------------
// The pixel width a FitPathText width stands for: 0 counts as -2; -n is the work area's
// width / n for n up to 10, else (width / n) * 10, to the nearest pixel.
int FitPathWidth(int width);
// The text shortened to the width: "..." goes after the root of the path (the first
// ":/" or ":\" of a drive-like name, else a leading "/"; at the start otherwise), then
// characters right after it are dropped until the text fits or none are left.
// Without a font the main window's font measures.
QString FitPathText(const QString& text, const QFont* font, int width);
QString FitPathText(const QString& text, const QFont& font, int width);
// The same measured on a canvas (with the font set on it for the measuring, else its
// own font); empty for a width not above 0, the text unchanged without a canvas.
QString FitPathTextCanvas(const QString& text, const QFont* font, QPainter* canvas, int width);
// "dd.mm.yyyy rest" -> "yyyy.mm.dd rest" (the text's own separators, the rest after the
// tenth character kept); texts shorter than 10 characters are given back unchanged.
QString DateTextToSortable(const QString& text);
QString DoubleAmpersands(const QString& text);
QString UndoubleAmpersands(const QString& text);
// Removes the characters 1 to 25 and " * / : < > ? \ |; true when nothing was removed.
bool StripInvalidFileNameChars(QString& text);

// The notice of a save dialog whose default file name had to be cleaned: installed by
// CheckSaveFileName, it shows once, when the dialog is shown, an information box with
// the dialog's title. Removed from the dialog when the record goes or Restore() is called.
class TSaveDialogNotice : public QObject {
    Q_OBJECT
public:
    TSaveDialogNotice();
    ~TSaveDialogNotice() override;
    QString UncleanedName() const { return uncleaned_; }
    bool Armed() const { return dialog_ != nullptr; }
    void Restore();
    // The text shown: the uncleaned name in the viewer's language.
    static QString NoticeText(const QString& uncleanedName, int languageIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend void CheckSaveFileName(QFileDialog& dialog, TSaveDialogNotice& record);
    QPointer<QWidget> dialog_;
    QString uncleaned_;
};
// Cleans the name part of the dialog's file name; when anything was removed the
// dialog's file name becomes the cleaned name part and the notice is armed.
void CheckSaveFileName(QFileDialog& dialog, TSaveDialogNotice& record);
// The file chosen in a save dialog with the extension of the selected filter.
// filter: "Description|pattern|Description|pattern..."; filterIndex from 1.
QString SaveDialogFileName(const QString& file, const QString& filter, int filterIndex);
// The same for a QFileDialog (its first selected file and its selected name filter).
QString SaveDialogFileName(const QFileDialog& dialog);
// "Description (*.a;*.b)|*.a;*.b|..." as a file dialog's name filters ("Description (*.a *.b)").
QStringList DialogNameFilters(const QString& filter);
// The save dialog (Qt's texts in the user's language, an existing file confirmed before
// it is replaced) in the folder with the file name, keeping its choices in the viewer's
// save dialog state; the chosen name with the selected filter's extension, empty when
// cancelled.
QString AskSaveFileName(QWidget* parent, const QString& folder, const QString& name, const QString& filter);

// Builds the three start date/time format texts (StartTimeFormat, StartTimeFormatTight,
// TimeSpanFormat of the viewer's definitions) from the locale's separators; the main
// window calls it at start.
void BuildDateTimeFormats();

// ---- Markup text ---------------------------------------------------------------
// One piece of a markup text with the states in force for it.
struct MarkupPiece {
    QString Text;
    bool Symbol = false;
    bool Subscript = false;
    bool Superscript = false;
};
std::vector<MarkupPiece> SplitMarkupText(const QString& text);
// Letters of the symbol font's layout as the characters they show ("m" is the micro sign).
QString SymbolFontText(const QString& text);
// Walks the text piece by piece, drawing with the top at (x, y) when `draw`; gives the
// total width and the main font's height ((0, 0) without a canvas or a font).
QSize DrawMarkupText(QPainter* canvas, int x, int y, bool draw, const QFont* mainFont,
                     const QFont* smallFont, const QString& text);
QSize MarkupTextExtent(QPainter* canvas, const QString& text, const QFont* mainFont, const QFont* smallFont);
void MarkupTextOut(QPainter* canvas, int x, int y, const QFont* mainFont, const QFont* smallFont,
                   const QString& text);

} // namespace ziruvav
