#pragma once
// Shared pieces of the control library: the caption bar, text and font measuring
// on the screen, the check-box glyph space, the loader of the built-in 4-bit
// glyph records (the spin-button arrows of the editors) and the row of radio buttons
// of the meter programs' dialogs.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <cstdint>
#include <vector>

class QRadioButton;

// Text metrics of a font as measured on the screen (pixels).
struct TTextMetric {
    int Height = 0;          // character cell height: ascent + descent
    int Ascent = 0;
    int Descent = 0;
    int InternalLeading = 0; // cell height minus the em height
    int ExternalLeading = 0;
    int AveCharWidth = 0;
    int MaxCharWidth = 0;
};

// The text metrics of the font on a screen device.
void GetFontTextMetrics(const QFont& font, TTextMetric& metrics);
// Width in pixels of the text drawn in the font (plain extent, tabs not expanded).
int GetTextWidth(const QFont& font, const QString& text);
// The font's character cell height in pixels.
int GetFontHeight(const QFont& font);
// Width of the check-box glyph plus 3 pixels (16 + 3 when the style gives no glyph
// width); measured on the first call and kept for the program run.
int GetCheckBoxSpace();
// The width a window needs for the window manager to show its whole title: the title in
// the bold title font with room for the bar's icon, its buttons and the frame (0 for none).
int TitleBarWidthFor(const QString& title, int buttons = 2);

// Built-in glyph record: uint32 total size, uint16 width w, uint16 height h, then
// h rows top first of (w + 1) / 2 bytes, two pixels a byte (left pixel in the high
// nibble), each pixel an index into the standard 16-colour palette.
// Sets the bitmap to w x h pixels (8-bit indexed, the 16-colour table) and copies
// the rows. An empty record leaves the bitmap alone; so does a record shorter than
// its rows (nothing is read past its end).
void LoadGlyphRecord(const uint8_t* record, size_t size, QImage& bitmap);
// The standard 16-colour palette used by the glyph records.
const QList<QRgb>& StandardPalette16();

// A bar painted like an active window's title bar: a horizontal colour gradient
// from the active-caption colour to the gradient colour, with a bold caption.
// Colours come from the widget's palette: Highlight (start), Base (end) and
// HighlightedText (caption text); a palette change repaints the bar.
class TPanelCaption : public QWidget {
    Q_OBJECT
public:
    explicit TPanelCaption(QWidget* owner = nullptr);
    ~TPanelCaption() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& text);
    // The caption's own font ("Ms Sans Serif", 8 points, bold by default).
    QFont Font() const { return font_; }
    void SetFont(const QFont& font);

    QColor StartColor() const;
    QColor EndColor() const;

    // One strip of the gradient: pixels [Left, Right) in Color.
    struct Strip {
        int Left;
        int Right;
        QColor Color;
    };
    // The 256 strips that paint a bar of the given width.
    static std::vector<Strip> GradientStrips(int width, const QColor& start, const QColor& end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString caption_;
    QFont font_;
};

// Digit field of the date and time editor and of the duration editors: a plain one-line
// edit that tells its owner about focus changes and moves to the neighbouring field with
// the arrow keys at the ends of its text and with Enter.
class TSpecEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSpecEdit(QWidget* owner);

    // Set by the owning editor.
    std::function<void(TSpecEdit*)> OnFocusChanged;
    std::function<void(TSpecEdit*)> OnEnter;
    std::function<void(TSpecEdit*)> OnExit;
    // Key-down of the owner; Up and Down reach it only while the caret is inside the text or
    // a part of it is selected. Return true when the key is consumed.
    std::function<bool(TSpecEdit*, int key)> OnKeyDown;

    // Caret at 0 with nothing selected / after the last character with nothing selected.
    bool AtTextStart() const;
    bool AtTextEnd() const;
    // Moves the focus to the next (dir +1) or previous (dir -1) field of the owning editor:
    // creation order, wrapping, hidden and disabled fields skipped.
    void FocusNeighbour(int dir);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// A row of radio buttons made from a list of captions, one selected or none. Index is
// the selected button (-1 none); a click, or Index set, fires OnChange.
class TMultiRB : public QWidget {
    Q_OBJECT
public:
    // At least one button: an empty list gives one without a caption.
    explicit TMultiRB(QWidget* owner, const QStringList& captions);
    ~TMultiRB() override;

    int Index() const { return fIndex; }
    // A value not below Count is ignored; a negative one clears every button (and
    // fires OnChange); another checks that button, which then updates Index.
    void SetIndex(int index);
    int Count() const { return int(fButtons.size()); }
    QColor Color() const;
    void SetColor(const QColor& c);
    // Replaces the captions of the buttons in order (surplus texts are ignored, buttons
    // without a text keep theirs) and lays the row out again.
    void SetCaptions(const QStringList& captions);
    // The width a row with these captions would take in the control's font.
    static int CaptionsWidth(const QWidget* control, const QStringList& captions);

    QRadioButton* Button(int i) const { return fButtons.at(size_t(i)); }

    std::function<void(TMultiRB*)> OnChange;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ButtonClick();
    void Layout();

    std::vector<QRadioButton*> fButtons;
    int fIndex = -1;
};
