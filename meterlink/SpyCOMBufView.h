#pragma once
// One side (hex or text) of a traffic pane: draws the entries of the pane's list in
// lines (each entry starts a line) from the viewer's glyph strip, colours the bytes of
// whole bus frames, keeps a caret and a selection over byte positions and tells its
// owner of every change. It scrolls only through its owner (OnScroll).
#include "SpyCOMEntries.h"

#include <QColor>
#include <QImage>
#include "Timing.h"
#include <QWidget>

#include <functional>

namespace meterlink {

struct TCaretState {
    uint8_t Shape = 0;          // 0 underline, 1 bar
    int Width = 0;
    int Height = 0;
    int Top = 0;                // offset in the line
    uint32_t CaretPosition = 0;
    int Column = 0;
    int Line = 0;               // from the first shown line
    bool CaretAtEnd = false;    // after the last byte of its line
};

struct TViewSelection {
    uint32_t Anchor = 0;
    uint32_t Start = 0;
    uint32_t Length = 0;        // 0: no selection
};

// How one byte is drawn.
struct ByteStyle {
    QColor background;
    QColor text;
    bool breakAfter = false;    // the blank after it takes the window colour
};
// The colours of byte i of entry `entryIndex` (n bytes) under a frame format; `window`
// and `windowText` are the system's colours.
// `whole` tells whether the entry is exactly one frame of the format's kind (-1: find out).
ByteStyle StyleOfByte(const uint8_t* entry, uint32_t n, int entryIndex, uint32_t i,
                      uint8_t frameFormat, const QColor& window, const QColor& windowText,
                      int whole = -1);
// Whether the entry is exactly one whole frame of the format's kind (formats 2 and 3).
bool IsWholeFrameOf(uint8_t frameFormat, const uint8_t* entry, uint32_t n);

class TBufView : public QWidget {
    Q_OBJECT
public:
    enum PositionKinds { PosNone = 0, PosEnd = 1, PosEntryStart = 2, PosLineStart = 4 };

    TBufView(QWidget* owner, int viewKind, const TrafficEntryList* entries);
    ~TBufView() override;

    int ViewKind() const { return viewKind_; }
    int BytesPerLine() const { return bytesPerLine_; }
    int VisibleLines() const { return visibleLines_; }
    uint32_t TopPosition() const { return topPosition_; }
    const TCaretState& Caret() const { return caret_; }
    TCaretState& CaretRef() { return caret_; }
    const TViewSelection& Selection() const { return selection_; }
    uint8_t FrameFormat() const { return frameFormat_; }
    bool KeepCaretShape() const { return keepCaretShape_; }
    void SetKeepCaretShape(bool keep) { keepCaretShape_ = keep; }
    const TrafficEntryList& Entries() const { return *entries_; }

    void SetTopPosition(uint32_t position);
    void PlaceCaret(uint32_t position, bool resetEnd);
    void PlaceCaretAt(uint32_t position) { PlaceCaret(position, false); }
    void UpdateCaret() { PlaceCaret(caret_.CaretPosition, false); }
    void ResetCaret();
    void ScrollToCaret();
    void ScrollToSelection();

    void CopySelection();
    void CopyRange(uint32_t first, uint32_t last);
    // The clipboard text of the bytes first..last: hex pairs separated by one blank.
    QString RangeText(uint32_t first, uint32_t last) const;

    void Select(uint32_t a, uint32_t b, uint32_t anchor);
    void ExtendSelection(bool extend);
    void SetSelection(const TViewSelection& selection);
    void ResetSelection();
    void ClearSelection();

    void SetFrameFormat(uint8_t format);
    void BeginUpdate();
    void EndUpdate();
    void Redraw() { Paint(topPosition_, false); }
    void RedrawForced(bool force) { Paint(topPosition_, force); }
    void DrawFrom(uint32_t position) { Paint(position, false); }

    uint32_t MoveForward(uint32_t position, int64_t n) const;
    uint32_t MoveBack(uint32_t position, int64_t n) const { return MoveForward(position, -n); }
    uint32_t LinesDown(uint32_t position, int n) const;
    uint32_t LinesUp(uint32_t position, int n) const;
    int PositionKind(uint32_t position) const;
    // Start of the display line after the one starting at lineStart (the next entry's
    // start after an entry's last line); the total at the end.
    uint32_t NextLineStart(uint32_t lineStart) const;
    // The number of display lines from line start a down to line start b (a <= b; the
    // end counts as a line start), as NextLineStart steps them.
    uint32_t LinesBetween(uint32_t a, uint32_t b) const;
    // The position under a point of the view (and whether the caret goes after the line's end).
    uint32_t PositionAt(QPoint point, bool* atEnd) const;

    // What the last painting drew (for the owner and for tests).
    const QImage& Image() const { return image_; }
    int PaintedLines() const { return paintedLines_; }
    int PaintCount() const { return paintCount_; }

    std::function<void(TBufView*)> OnLayoutChange;
    std::function<void(TBufView*, const TCaretState&)> OnCaretMove;
    std::function<void(TBufView*, const TViewSelection&)> OnSelect;
    std::function<void(TBufView*)> OnSelectionCleared;
    std::function<void(TBufView*, int)> OnScroll;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Paint(uint32_t top, bool force);
    void Render();
    void DrawSelection(QPainter& p, const TViewSelection& s) const;
    int LinesFromTop(uint32_t position) const;   // -1 above the top, at most VisibleLines + 2
    void SetCaretShape(uint8_t shape);
    void AutoScrollTick();
    void Scroll(int lines) { if (OnScroll) OnScroll(this, lines); }
    QColor WindowColour() const;
    QColor TextColour() const;

    int viewKind_;
    const TrafficEntryList* entries_;
    QImage image_;
    plat::PreciseTimer autoScrollTimer_;
    int bytesPerLine_ = 0;
    int visibleLines_ = 0;
    int lastBytesPerLine_ = 1;
    int lastVisibleLines_ = 1;
    uint32_t topPosition_ = 0;
    int paintedLines_ = 0;
    int paintedBytesPerLine_ = 0;
    bool paintedOnce_ = false;
    TCaretState caret_;
    TCaretState caretShapes_[2];
    TViewSelection selection_;
    bool skipMouseMove_ = false;
    int updateLock_ = 0;
    bool keepCaretShape_ = false;
    uint8_t frameFormat_ = 0;
    bool dirty_ = true;
    bool leftDown_ = false;
    int paintCount_ = 0;
};

} // namespace meterlink
