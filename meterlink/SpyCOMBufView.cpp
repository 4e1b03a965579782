/*
 * Draws a list of traffic entries as hex or text and turns keys and mouse into caret moves, a
 * selection and scrolling. A position is a byte offset counted over all entries, and an entry
 * begins on a new display line, so line arithmetic goes entry by entry. resizeEvent sets the bytes
 * per line; while that is zero, line moves and drawing return early. Input handlers place the
 * caret first, then scroll or extend the selection, which read the caret state. Paint only marks
 * the cached image stale; paintEvent has Render rebuild it, then inverts the selection and caret
 * on top.
 */
#include "SpyCOMBufView.h"

#include "SpyCOMHelpers.h"
#include "TavBusFun.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>

namespace meterlink {

namespace {

// For whole frames in formats 2 and 3, amber marks the first and last byte, while light green and
// light yellow separate the leading part from the rest. Format 1 uses the same two light colours
// to tell neighbouring entries apart.
const QColor kAmber(255, 224, 0);
const QColor kLightGreen(224, 255, 224);
const QColor kLightYellow(255, 255, 224);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kDarkRed(128, 0, 0);

// The glyph strip tinted to one pair of colours (glyph pixels text, the rest background).
const QImage& TintedStrip(const QColor& text, const QColor& background)
{
    // One tinted copy is kept per colour pair and shared by all views. The returned reference
    // points into the hash, where a later insert may move the images, so use it before asking for
    // another pair.
    static QHash<quint64, QImage> cache;
    static const QImage* source = nullptr;
    const QImage& strip = GlyphStrip();
    // Every cached copy has the size of the strip it was made from, so checking any one of them
    // shows whether the strip has changed.
    if (source != &strip || (!cache.isEmpty() && cache.begin()->size() != strip.size())) {
        cache.clear();
        source = &strip;
    }
    // Text colour goes in the upper 24 bits and background in the lower 24, with alpha masked off:
    // navy on light green gives 0x000080E0FFE0.
    const quint64 key = (quint64(text.rgb() & 0xFFFFFF) << 24) | (background.rgb() & 0xFFFFFF);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    QImage img = strip.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int ink = 255 - qGray(line[x]);   // 255 where the glyph is dark
            // Linear blend that keeps smoothed glyph edges: ink 255 gives the text colour, 0 the
            // background, and ink 128 with text 0 on background 255 gives 127.
            const auto mix = [&](int t, int b) { return (t * ink + b * (255 - ink)) / 255; };
            line[x] = qRgb(mix(text.red(), background.red()), mix(text.green(), background.green()),
                           mix(text.blue(), background.blue()));
        }
    }
    return *cache.insert(key, img);
}

// Masks to the low four bits, so a caller may pass a whole byte to get its second digit.
char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

} // namespace

// Only formats 2 and 3 have a frame check; any other format answers false. The length is limited
// first because the checks take an int.
bool IsWholeFrameOf(uint8_t frameFormat, const uint8_t* entry, uint32_t n)
{
    if (n > uint32_t(INT32_MAX))
        return false;
    if (frameFormat == 2)
        return IsWholeFrameA(entry, int(n));
    if (frameFormat == 3)
        return IsWholeFrameB(entry, int(n));
    return false;
}

// Works out colours for byte i of one entry. A negative whole means the frame check is made here;
// Render passes 0 or 1 so that the check runs once per entry and not once per byte. breakAfter
// asks the hex view to leave the blank after this byte in the window colour.
ByteStyle StyleOfByte(const uint8_t* entry, uint32_t n, int entryIndex, uint32_t i, uint8_t frameFormat,
                      const QColor& window, const QColor& windowText, int whole)
{
    if ((frameFormat == 2 || frameFormat == 3) && whole < 0)
        whole = IsWholeFrameOf(frameFormat, entry, n) ? 1 : 0;
    ByteStyle s{window, windowText, false};
    switch (frameFormat) {
    case 1:
        // Parity of the entry index picks the colour, so entry 0 is yellow, entry 1 green, entry 2
        // yellow again.
        s.background = (entryIndex & 1) ? kLightGreen : kLightYellow;
        return s;
    case 2:
        if (!whole)
            return s;
        // The first and last byte are tested before the ranges, so they stay amber whatever the
        // length. In a 10-byte frame bytes 1 to 4 are green, 5 to 8 yellow, and gaps follow bytes
        // 0, 4 and 8.
        if (i == 0) {
            s.background = kAmber;
            s.breakAfter = true;
        } else if (i == n - 1) {
            s.background = kAmber;
        } else if (i <= 4) {
            s.background = kLightGreen;
            s.text = i <= 2 ? kNavy : i == 3 ? kBlue : kGreen;
            s.breakAfter = i == 4;
        } else {
            s.background = kLightYellow;
            s.breakAfter = i == n - 2;
        }
        return s;
    case 3: {
        if (!whole)
            return s;
        // Read only after the whole-frame test has passed. Bytes below H get the green background
        // and those from H on the yellow one; L splits the text colours within the green part.
        const uint32_t L = entry[1];
        const uint32_t H = uint32_t(FrameBDataOffset(entry));
        const bool dataCrc = (FrameBFlags(entry) & 1u) != 0;
        if (i == 0) {
            s.background = kAmber;
            s.breakAfter = true;
        } else if (i == n - 1) {
            s.background = kAmber;
        } else if (i == 1) {
            s.text = kNavy;
        } else if (i < H) {
            s.background = kLightGreen;
            // The tests run in rising order of i, so each takes what the earlier ones left. With L
            // = 30 and H = 32, bytes 12 to 19 are dark red, 20 to 29 plain, 30 and 31 red, with a
            // gap after 31. L is unsigned, so L >= 11 is checked before 11 is subtracted.
            if (i <= 5)
                s.text = kBlue;
            else if (i <= 9)
                s.text = kGreen;
            else if (i <= 11)
                s.text = kNavy;
            else if (i < L)
                s.text = (L >= 11 && i <= L - 11) ? kDarkRed : windowText;
            else {
                s.text = kRed;
                s.breakAfter = i == L + 1;
            }
        } else {
            s.background = kLightYellow;
            if (i == H)
                s.text = kBlue;
            else if (i <= H + 2)
                s.text = kGreen;
            // Comes after the tests on H so that red replaces their colour. With n = 40 and the
            // flag set, bytes 37 and 38 turn red and the gap before the final amber byte follows
            // 38.
            if (dataCrc && (i == n - 3 || i == n - 2))
                s.text = kRed;
            s.breakAfter = i == n - 2;
        }
        return s;
    }
    default:
        return s;
    }
}

// ---------------------------------------------------------------- construction

TBufView::TBufView(QWidget* owner, int viewKind, const TrafficEntryList* entries)
    : QWidget(owner), viewKind_(viewKind), entries_(entries)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Qt does not erase the widget before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    const CellMetrics& c = Cells();
    int dpi = 96;
    if (QScreen* s = QGuiApplication::primaryScreen())
        dpi = int(s->logicalDotsPerInch() + 0.5);
    // Caret thickness follows the screen resolution but is at least one pixel: 96 dpi gives 192 /
    // 100 = 1, 144 dpi gives 2.
    const int thin = std::max(1, dpi * 2 / 100);
    // Shape 0 is a thin line under the two digits of a hex byte, shape 1 an upright bar. The text
    // view starts with the bar; the hex view switches between them in PlaceCaret.
    caretShapes_[0] = TCaretState{0, 2 * c.CharWidth, thin, c.CharHeight + 1};
    caretShapes_[1] = TCaretState{1, thin, c.LineHeight, 0};
    const TCaretState& shape = caretShapes_[0];
    caret_.Shape = viewKind_ == 0 ? 0 : 1;
    caret_.Width = viewKind_ == 0 ? shape.Width : caretShapes_[1].Width;
    caret_.Height = viewKind_ == 0 ? shape.Height : caretShapes_[1].Height;
    caret_.Top = viewKind_ == 0 ? shape.Top : caretShapes_[1].Top;
    autoScrollTimer_.setInterval(100);
    connect(&autoScrollTimer_, &QTimer::timeout, this, [this] { AutoScrollTick(); });
}

TBufView::~TBufView() = default;

// Read from the palette on every call, so after a palette change a redraw is enough.
QColor TBufView::WindowColour() const { return palette().color(QPalette::Base); }
QColor TBufView::TextColour() const { return palette().color(QPalette::Text); }

// ---------------------------------------------------------------- positions

uint32_t TBufView::MoveForward(uint32_t position, int64_t n) const
{
    if (entries_->IsEmpty())
        return position;
    // The sum is made in 64 bits so that a negative step cannot wrap. The result is held to
    // 0..total, where total is a valid position after the last byte: 3 moved by -5 gives 0.
    const int64_t total = EntriesTotalBytes(*entries_);
    int64_t p = int64_t(position) + n;
    if (p < 0)
        p = 0;
    if (p > total)
        p = total;
    return uint32_t(p);
}

// Expects a line start and returns the next one, cut short at the entry's end; total means there
// is no further line. With 16 bytes per line and a first entry of 20 bytes, 0 leads to 16 and 16
// leads to 20.
uint32_t TBufView::NextLineStart(uint32_t lineStart) const
{
    const uint32_t total = EntriesTotalBytes(*entries_);
    if (lineStart >= total || bytesPerLine_ <= 0)
        return total;
    const uint32_t end = EntryEnd(*entries_, EntryIndexAt(*entries_, lineStart));
    // Added in 64 bits, since a start near the top of the 32-bit range would otherwise wrap and
    // look smaller than the entry's end.
    const uint64_t next = uint64_t(lineStart) + uint32_t(bytesPerLine_);
    return next >= end ? end : uint32_t(next);
}

// Counts display lines from line start a to b by dividing entry lengths instead of stepping
// through lines. With 16 bytes per line and a first entry of 20 bytes, 0 to 20 gives 2 lines.
// Returns 0 when b is not after a.
uint32_t TBufView::LinesBetween(uint32_t a, uint32_t b) const
{
    if (b <= a || bytesPerLine_ <= 0)
        return 0;
    const uint32_t bpl = uint32_t(bytesPerLine_);
    const int ea = EntryIndexAt(*entries_, a);
    const int eb = EntryIndexAt(*entries_, b);
    // An entry's last line may be short; the end counts as the start after it.
    const auto linesIn = [bpl](uint64_t bytes) { return (bytes + bpl - 1) / bpl; };
    if (ea == eb)
        return uint32_t(linesIn(b - a));
    uint64_t lines = linesIn(uint64_t(EntryEnd(*entries_, ea)) - a);
    for (int e = ea + 1; e < eb; ++e)
        lines += linesIn(EntryLength(*entries_, e));
    lines += linesIn(b - EntryStart(*entries_, eb));
    return uint32_t(std::min<uint64_t>(lines, UINT32_MAX));
}

// Moves n lines down and keeps the column, limited to the last byte of the entry reached. With 16
// bytes per line and entries of 20 and 5 bytes, position 7 goes down to 19, because 16 + 7 lies
// beyond the entry. Running out of lines returns total.
uint32_t TBufView::LinesDown(uint32_t position, int n) const
{
    if (entries_->IsEmpty() || bytesPerLine_ <= 0)
        return position;
    const uint32_t total = EntriesTotalBytes(*entries_);
    uint32_t cur = LineStartAt(*entries_, position, bytesPerLine_);
    // Taken once before the loop, so short lines passed on the way do not narrow the column within
    // one call.
    const uint32_t column = std::min(position, total) - cur;
    for (int i = 0; i < n; ++i) {
        const uint32_t next = NextLineStart(cur);
        if (next >= total)
            return total;
        cur = next;
    }
    const uint32_t last = EntryEnd(*entries_, EntryIndexAt(*entries_, cur)) - 1;
    return std::min(cur + column, last);
}

uint32_t TBufView::LinesUp(uint32_t position, int n) const
{
    if (entries_->IsEmpty() || bytesPerLine_ <= 0)
        return position;
    const uint32_t bpl = uint32_t(bytesPerLine_);
    uint32_t cur = LineStartAt(*entries_, position, bytesPerLine_);
    const uint32_t column = std::min(position, EntriesTotalBytes(*entries_)) - cur;
    for (int i = 0; i < n && cur > 0; ++i) {
        const int e = EntryIndexAt(*entries_, cur);
        const uint32_t s = EntryStart(*entries_, e);
        // At an entry's first line the line above is the last line of the previous entry. For a
        // length of 20 and 16 per line that is 16 * (19 / 16) = 16 past its start; for a length of
        // 16 it is the start itself. The loop condition cur > 0 ensures that a previous entry
        // exists.
        if (cur == s) {
            const uint32_t ps = EntryStart(*entries_, e - 1);
            const uint32_t plen = EntryLength(*entries_, e - 1);
            cur = ps + bpl * ((plen - 1) / bpl);
        } else {
            cur -= bpl;
        }
    }
    const uint32_t last = EntryEnd(*entries_, EntryIndexAt(*entries_, cur)) - 1;
    return std::min(cur + column, last);
}

// Tells which boundaries a position lies on, so that callers can choose between the end of one
// line and the start of the next. The end of the data is reported alone, and first, so position 0
// of an empty list counts as the end. With data, 0 is no boundary, as no line precedes it.
int TBufView::PositionKind(uint32_t position) const
{
    const uint32_t total = EntriesTotalBytes(*entries_);
    if (position == total)
        return PosEnd;
    if (position == 0)
        return PosNone;
    int kind = PosNone;
    if (position == EntryStart(*entries_, EntryIndexAt(*entries_, position)))
        kind |= PosEntryStart;
    if (bytesPerLine_ > 0 && position == LineStartAt(*entries_, position, bytesPerLine_))
        kind |= PosLineStart;
    return kind;
}

// Gives the row of a position relative to the top line, or -1 above it. The walk stops a few lines
// below the visible area, so for far positions the result only means "below the view";
// ScrollToCaret uses LinesBetween for real distances.
int TBufView::LinesFromTop(uint32_t position) const
{
    if (position < topPosition_)
        return -1;
    if (bytesPerLine_ <= 0)
        return 0;
    uint32_t cur = LineStartAt(*entries_, topPosition_, bytesPerLine_);
    const uint32_t target = LineStartAt(*entries_, position, bytesPerLine_);
    int line = 0;
    while (cur < target && line <= visibleLines_ + 2) {
        const uint32_t next = NextLineStart(cur);
        if (next == cur)
            break;
        cur = next;
        ++line;
    }
    return line;
}

// ---------------------------------------------------------------- caret

void TBufView::SetCaretShape(uint8_t shape)
{
    const TCaretState& s = caretShapes_[shape & 1];
    caret_.Shape = s.Shape;
    caret_.Width = s.Width;
    caret_.Height = s.Height;
    caret_.Top = s.Top;
}

// Stores the position and derives the row and column that paintEvent draws from. resetEnd clears
// the end-of-line flag; callers passing false keep the flag or have just set it. OnCaretMove is
// called each time, even if nothing changed.
void TBufView::PlaceCaret(uint32_t position, bool resetEnd)
{
    const CellMetrics& c = Cells();
    if (resetEnd)
        caret_.CaretAtEnd = false;
    const uint32_t total = EntriesTotalBytes(*entries_);
    int line = -1, column = -1;
    if (position >= topPosition_) {
        line = LinesFromTop(position);
        column = int(position - LineStartAt(*entries_, position, bytesPerLine_));
        // No byte lies at total, so the caret can only stand after the last one, even if resetEnd
        // has just cleared the flag.
        if (position == total)
            caret_.CaretAtEnd = true;
    }
    caret_.CaretPosition = position;
    // The hex view shows the bar at a line's end and the underline on a byte. keepCaretShape_
    // holds the shape still while ScrollToSelection moves the position for a moment.
    if (viewKind_ == 0 && hasFocus() && !keepCaretShape_) {
        if (caret_.Shape == 0 && caret_.CaretAtEnd)
            SetCaretShape(1);
        else if (caret_.Shape == 1 && !caret_.CaretAtEnd)
            SetCaretShape(0);
    }
    int x = viewKind_ == 1 ? column * c.CharWidth : column * 3 * c.CharWidth;
    // One offset can be both the end of a line and the start of the next; the flag selects the
    // end. With 16 bytes per line, position 16 inside an entry is then drawn at column 16 of the
    // row above instead of column 0.
    if (caret_.CaretAtEnd && position > 0 && bytesPerLine_ > 0) {
        const int kind = PositionKind(position);
        const uint32_t bpl = uint32_t(bytesPerLine_);
        // The column comes from the length of the entry before the boundary: 20 bytes at 16 per
        // line give column 4, 32 bytes give 16. At the end of the data the row goes up only when
        // the last line is full, as a partly filled line already holds that position.
        if ((kind & PosEntryStart) || (kind & PosEnd)) {
            const int e = (kind & PosEnd) ? entries_->Count() - 1 : EntryIndexAt(*entries_, position) - 1;
            const uint32_t len = EntryLength(*entries_, e);
            column = int(len % bpl == 0 ? bpl : len % bpl);
            if ((kind & PosEntryStart) || ((kind & PosEnd) && len % bpl == 0))
                --line;
        } else if (kind & PosLineStart) {
            column = bytesPerLine_;
            --line;
        }
        x = column * c.CharWidth;
        if (viewKind_ == 0 && column > 0)
            x = 3 * column * c.CharWidth - c.CharWidth;
    }
    caret_.Column = column;
    caret_.Line = line;
    Q_UNUSED(x);
    update();
    if (OnCaretMove)
        OnCaretMove(this, caret_);
}

// Does not call OnCaretMove, unlike PlaceCaret, so a caller that needs others to know must tell
// them itself.
void TBufView::ResetCaret()
{
    caret_.CaretPosition = 0;
    caret_.Column = 0;
    caret_.Line = 0;
    caret_.CaretAtEnd = false;
    update();
}

void TBufView::ScrollToCaret()
{
    if (bytesPerLine_ <= 0)
        return;
    uint32_t p = caret_.CaretPosition;
    if (caret_.CaretAtEnd && p > 0)
        p -= 1;   // on the line of the byte before it
    const uint32_t top = LineStartAt(*entries_, topPosition_, bytesPerLine_);
    const uint32_t target = LineStartAt(*entries_, p, bytesPerLine_);
    if (p < topPosition_) {
        // Counted from the target line to the top line, so the caret's line becomes the first one
        // shown.
        const uint32_t lines = target < top ? LinesBetween(target, top) : 0;
        if (lines)
            Scroll(-int(std::min<uint32_t>(lines, INT32_MAX)));
        return;
    }
    // Lines from the top's line to p's line, without the VisibleLines limit.
    const uint32_t line = top < target ? LinesBetween(top, target) : 0;
    // Scrolls down only far enough to make the caret's line the last full one: with 10 visible
    // lines and the caret on row 12, that is 12 - 9 = 3 lines.
    const uint32_t lastShown = uint32_t(std::max(0, visibleLines_ - 1));
    if (line > lastShown)
        Scroll(int(std::min<uint32_t>(line - lastShown, INT32_MAX)));
}

void TBufView::ScrollToSelection()
{
    if (selection_.Length == 0)
        return;
    // Scrolls to the far side of the selection first and to the caret second, so the caret's line
    // wins if both do not fit. The position is only borrowed for the first step, hence the saved
    // values and the fixed caret shape.
    const bool keep = keepCaretShape_;
    keepCaretShape_ = true;
    const uint32_t caret = caret_.CaretPosition;
    const bool atEnd = caret_.CaretAtEnd;
    uint32_t target;
    if (caret < topPosition_)
        target = std::min(caret, selection_.Start);
    else
        target = std::max(selection_.Start + selection_.Length,
                          EntryStart(*entries_, EntryIndexAt(*entries_, caret)));
    caret_.CaretPosition = target;
    ScrollToCaret();
    caret_.CaretPosition = caret;
    caret_.CaretAtEnd = atEnd;
    ScrollToCaret();
    keepCaretShape_ = keep;
    UpdateCaret();
}

// ---------------------------------------------------------------- selection and copy

void TBufView::Select(uint32_t a, uint32_t b, uint32_t anchor)
{
    // The ends may come in either order and are limited to the data. The anchor is stored even
    // when the range is unchanged, but OnSelect is called only on a change.
    const uint32_t total = EntriesTotalBytes(*entries_);
    if (a > b)
        std::swap(a, b);
    a = std::min(a, total);
    b = std::min(b, total);
    const bool same = selection_.Start == a && selection_.Length == b - a;
    selection_.Start = a;
    selection_.Length = b - a;
    selection_.Anchor = anchor;
    if (same)
        return;
    update();
    if (OnSelect)
        OnSelect(this, selection_);
}

// Reads the caret, so it must run after PlaceCaret. Extending spans from the anchor to the caret;
// otherwise the selection becomes empty and the caret's position becomes the anchor for the next
// extension.
void TBufView::ExtendSelection(bool extend)
{
    if (extend) {
        Select(selection_.Anchor, caret_.CaretPosition, selection_.Anchor);
    } else {
        selection_.Anchor = caret_.CaretPosition;
        Select(caret_.CaretPosition, caret_.CaretPosition, caret_.CaretPosition);
    }
}

// Stores the selection without calling OnSelect, so a handler can pass one view's selection to
// another without setting off a further round of calls.
void TBufView::SetSelection(const TViewSelection& selection)
{
    selection_ = selection;
    update();
}

// Reports the empty selection through OnSelect, even if it was empty before.
void TBufView::ResetSelection()
{
    selection_ = TViewSelection{};
    update();
    if (OnSelect)
        OnSelect(this, selection_);
}

// Empties the selection as ResetSelection does, but tells the owner through OnSelectionCleared
// instead of OnSelect.
void TBufView::ClearSelection()
{
    selection_ = TViewSelection{};
    update();
    if (OnSelectionCleared)
        OnSelectionCleared(this);
}

// Both ends are included, and last is cut to the final byte. Bytes 1F and 0A give "1F 0A", with no
// blank at the end. An empty list, a start past the data or reversed ends give an empty string.
QString TBufView::RangeText(uint32_t first, uint32_t last) const
{
    const uint32_t total = EntriesTotalBytes(*entries_);
    if (entries_->IsEmpty() || first >= total || last < first)
        return {};
    last = std::min(last, total - 1);
    QString text;
    text.reserve(int((last - first + 1) * 3));
    for (uint32_t p = first; p <= last; ++p) {
        const uint8_t b = entries_->ByteAt(p);
        if (p > first)
            text += QLatin1Char(' ');
        text += QLatin1Char(HexDigit(b >> 4));
        text += QLatin1Char(HexDigit(b));
    }
    return text;
}

void TBufView::CopyRange(uint32_t first, uint32_t last)
{
    const QString text = RangeText(first, last);
    // An empty range leaves the clipboard's present content alone.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TBufView::CopySelection()
{
    // Turns the exclusive end into an inclusive one; the length test matters because subtracting 1
    // from an empty selection at position 0 would wrap.
    if (selection_.Length > 0)
        CopyRange(selection_.Start, selection_.Start + selection_.Length - 1);
}

// ---------------------------------------------------------------- painting

void TBufView::SetFrameFormat(uint8_t format)
{
    const bool changed = format != frameFormat_;
    frameFormat_ = format;
    RedrawForced(changed);
}

// Calls nest. While the count is above zero Paint does nothing and paintEvent keeps showing the
// old image; the EndUpdate that brings it to zero forces a redraw. An EndUpdate without a
// BeginUpdate is ignored.
void TBufView::BeginUpdate() { ++updateLock_; }

void TBufView::EndUpdate()
{
    if (updateLock_ > 0 && --updateLock_ == 0)
        RedrawForced(true);
}

void TBufView::SetTopPosition(uint32_t position)
{
    const uint32_t top = LineStartAt(*entries_, position, bytesPerLine_);
    if (top != topPosition_) {
        // Stored before Paint is called, so Paint would see no change in the top; that is why
        // force is passed as true.
        topPosition_ = top;
        Paint(top, true);
    }
}

// Draws nothing itself: it decides whether the cached image still fits the data and, if not, marks
// it stale so that the next paintEvent renders it.
void TBufView::Paint(uint32_t top, bool force)
{
    if (updateLock_ > 0)
        return;
    if (entries_->IsEmpty()) {
        topPosition_ = 0;
        paintedLines_ = 0;
        paintedBytesPerLine_ = 0;
        dirty_ = true;
        update();
        return;
    }
    if (bytesPerLine_ <= 0)
        return;
    top = std::min(top, EntriesTotalBytes(*entries_));
    // Lines that the entries need from the top on, up to VisibleLines + 1.
    int lines = 0;
    // Counting stops once the view is filled, including the partly visible line at the bottom.
    // With 10 visible lines and 40 needed the result is 11, so entries added below the view change
    // nothing here and cause no new rendering.
    int e = EntryIndexAt(*entries_, top);
    uint32_t offset = top - EntryStart(*entries_, e);
    const uint32_t bpl = uint32_t(bytesPerLine_);
    for (; e < entries_->Count() && lines <= visibleLines_; ++e) {
        const uint32_t rest = EntryLength(*entries_, e) - offset;
        lines += int((rest + bpl - 1) / bpl);
        offset = 0;
    }
    lines = std::min(lines, visibleLines_ + 1);
    if (!force && paintedOnce_ && top == topPosition_ && lines == paintedLines_
        && bytesPerLine_ == paintedBytesPerLine_)
        return;
    topPosition_ = top;
    paintedLines_ = lines;
    paintedBytesPerLine_ = bytesPerLine_;
    paintedOnce_ = true;
    dirty_ = true;
    update();
}

void TBufView::Render()
{
    dirty_ = false;
    ++paintCount_;
    const CellMetrics& c = Cells();
    const QColor window = WindowColour();
    const QColor text = TextColour();
    if (image_.isNull())
        return;
    image_.fill(window);
    if (entries_->IsEmpty() || bytesPerLine_ <= 0)
        return;
    QPainter p(&image_);
    const QImage& plainStrip = TintedStrip(text, window);
    Q_UNUSED(plainStrip);
    const uint32_t bpl = uint32_t(bytesPerLine_);
    // The top may lie in the middle of an entry. Drawing starts at that offset, and the offset is
    // set to 0 for the entries after it.
    int e = EntryIndexAt(*entries_, topPosition_);
    uint32_t offset = topPosition_ - EntryStart(*entries_, e);
    int y = 0;
    // Copies one cell from the strip, where cells are CharWidth + 1 apart and have a one-pixel
    // margin at the left and top. With a width of 8, character 65 starts at 65 * 9 + 1 = 586.
    const auto glyph = [&](int x, int y0, uint8_t ch, const ByteStyle& st) {
        const QImage& strip = TintedStrip(st.text, st.background);
        p.drawImage(QPoint(x, y0), strip, QRect(ch * (c.CharWidth + 1) + 1, 1, c.CharWidth, c.LineHeight));
    };
    for (; e < entries_->Count(); ++e) {
        const uint8_t* bytes = entries_->Bytes(e);
        const uint32_t n = EntryLength(*entries_, e);
        const int whole = IsWholeFrameOf(frameFormat_, bytes, n) ? 1 : 0;
        while (offset < n) {
            // The image is one line taller than the full lines shown, so a partly visible bottom
            // line is still drawn before this stops.
            if (y + c.LineHeight > image_.height())
                return;
            const uint32_t count = std::min(bpl, n - offset);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t i = offset + k;
                const ByteStyle st = StyleOfByte(bytes, n, e, i, frameFormat_, window, text, whole);
                const uint8_t b = bytes[i];
                if (viewKind_ == 0) {
                    const int x = int(k) * 3 * c.CharWidth;
                    glyph(x, y, uint8_t(HexDigit(b >> 4)), st);
                    glyph(x + c.CharWidth, y, uint8_t(HexDigit(b)), st);
                    // The blank between two bytes takes the byte's background, making a run look
                    // continuous, unless a break is wanted. Nothing is filled after the line's
                    // last byte.
                    if (k + 1 < count) {
                        const QColor blank = st.breakAfter ? window : st.background;
                        p.fillRect(x + 2 * c.CharWidth, y, c.CharWidth, c.LineHeight, blank);
                    }
                } else {
                    // These four values appear as a dot; any other byte is drawn with the glyph of
                    // its own code.
                    const uint8_t shown = (b == 0x00 || b == 0x20 || b == 0xAA || b == 0xFF) ? uint8_t('.') : b;
                    glyph(int(k) * c.CharWidth, y, shown, st);
                }
            }
            offset += count;
            y += c.LineHeight;
        }
        offset = 0;
    }
}

// Inverts the selected cells with white in XOR mode on the widget, leaving image_ untouched, so a
// new selection needs a repaint but no new rendering.
void TBufView::DrawSelection(QPainter& p, const TViewSelection& s) const
{
    if (s.Length == 0 || bytesPerLine_ <= 0)
        return;
    const CellMetrics& c = Cells();
    const uint32_t end = s.Start + s.Length;
    if (end < topPosition_)
        return;
    const int cell = viewKind_ == 0 ? 3 * c.CharWidth : c.CharWidth;
    const int lineH = c.LineHeight;
    int x1, l1;
    // For a selection that begins above the view, row -1 puts the first rectangle off screen, and
    // the middle one then starts at row 0.
    if (s.Start < topPosition_) {
        x1 = 0;
        l1 = -1;
    } else {
        l1 = LinesFromTop(s.Start);
        x1 = int(s.Start - LineStartAt(*entries_, s.Start, bytesPerLine_)) * cell;
    }
    int l2 = LinesFromTop(end);
    int col2 = int(end - LineStartAt(*entries_, end, bytesPerLine_));
    const int kind = PositionKind(end);
    // An end lying on the start of an entry is drawn at the end of the line before it, or the
    // highlight would reach into a line with no selected byte. The width then comes from the
    // previous entry's last line, for example 4 for 20 bytes at 16 per line.
    if ((kind & PosEntryStart) || ((kind & PosEnd) && col2 == 0 && end > 0)) {
        const int e = (kind & PosEnd) ? entries_->Count() - 1 : EntryIndexAt(*entries_, end) - 1;
        const uint32_t len = EntryLength(*entries_, e);
        col2 = int(len % uint32_t(bytesPerLine_) == 0 ? uint32_t(bytesPerLine_) : len % uint32_t(bytesPerLine_));
        --l2;
    }
    int x2 = col2 * cell;
    // Leaves out the blank after the last selected byte: 4 bytes cover 4 * 3 - 1 = 11 characters.
    // With no bytes on the last line this turns negative, which the rectangles below limit to 0.
    if (viewKind_ == 0)
        x2 -= c.CharWidth;
    const int right = width();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor inv(255, 255, 255);
    if (l1 == l2) {
        p.fillRect(QRect(x1, l1 * lineH, std::max(0, x2 - x1), lineH), inv);
    } else {
        p.fillRect(QRect(x1, l1 * lineH, right - x1, lineH), inv);
        // The full lines between the first and last: for rows 2 to 5 it starts at row 3 and is 2
        // rows high.
        if (l2 - l1 > 1)
            p.fillRect(QRect(0, (l1 + 1) * lineH, right, (l2 - l1 - 1) * lineH), inv);
        p.fillRect(QRect(0, l2 * lineH, std::max(0, x2), lineH), inv);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TBufView::paintEvent(QPaintEvent*)
{
    // During an update lock the stale flag stays set and the old image is shown, so the rendering
    // is put off and not lost.
    if (dirty_ && updateLock_ == 0)
        Render();
    QPainter p(this);
    if (image_.isNull())
        p.fillRect(rect(), WindowColour());
    else
        p.drawImage(0, 0, image_);
    const int below = image_.height();
    if (below < height())
        p.fillRect(0, below, width(), height() - below, WindowColour());
    DrawSelection(p, selection_);
    if (hasFocus() && caret_.Line >= 0 && caret_.Line <= visibleLines_) {
        const CellMetrics& c = Cells();
        int x = viewKind_ == 1 ? caret_.Column * c.CharWidth : caret_.Column * 3 * c.CharWidth;
        // At a line's end the bar stands directly after the last digit, not after the blank:
        // column 16 with width 8 gives 384 - 8 = 376.
        if (caret_.CaretAtEnd && caret_.CaretPosition > 0 && viewKind_ == 0 && caret_.Column > 0)
            x = 3 * caret_.Column * c.CharWidth - c.CharWidth;
        // Drawn after the selection with the same XOR, so the caret also stands out on inverted
        // bytes.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(x, caret_.Line * c.LineHeight + caret_.Top, caret_.Width, caret_.Height),
                   QColor(255, 255, 255));
    }
}

void TBufView::resizeEvent(QResizeEvent*)
{
    const CellMetrics& c = Cells();
    visibleLines_ = height() / c.LineHeight;
    // One extra line makes room for the partly visible bottom row, and the minimum of one pixel
    // each way keeps the image from being null.
    image_ = QImage(std::max(1, width()), std::max(1, (visibleLines_ + 1) * c.LineHeight), QImage::Format_RGB32);
    image_.fill(WindowColour());
    const int oldBpl = bytesPerLine_;
    // A hex byte takes three characters, but the last needs no blank after it, and two pixels stay
    // free. With a character width of 8, 16 bytes fit from 378 pixels: (378 + 8 - 2) / 24 = 16.
    // The text view needs 130 for the same 16.
    bytesPerLine_ = viewKind_ == 0 ? (width() + c.CharWidth - 2) / (3 * c.CharWidth) : (width() - 2) / c.CharWidth;
    if (bytesPerLine_ < 0)
        bytesPerLine_ = 0;
    // Line ends inside an entry move with the bytes per line, so the flag survives only where the
    // position still ends something: before another entry or at the end of the data.
    if (caret_.CaretAtEnd && bytesPerLine_ != oldBpl) {
        const int kind = PositionKind(caret_.CaretPosition);
        caret_.CaretAtEnd = (kind & (PosEntryStart | PosEnd)) != 0;
    }
    dirty_ = true;
    paintedOnce_ = false;
    // Many resizes change neither count and need no layout work by the owner. The new values are
    // stored before the call, so a handler that causes another resize does not get the same change
    // reported again.
    if (bytesPerLine_ != lastBytesPerLine_ || visibleLines_ != lastVisibleLines_) {
        lastBytesPerLine_ = bytesPerLine_;
        lastVisibleLines_ = visibleLines_;
        if (OnLayoutChange)
            OnLayoutChange(this);
    }
    update();
}

void TBufView::changeEvent(QEvent* e)
{
    // The cached image still holds the old palette's colours and has to be rendered again.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        RedrawForced(true);
    QWidget::changeEvent(e);
}

void TBufView::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    UpdateCaret();
}

void TBufView::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // The caret is drawn only with focus, so a repaint is what removes it.
    update();
}

bool TBufView::focusNextPrevChild(bool next)
{
    // Losing focus in the middle of a drag would make mouseMoveEvent ignore the remaining moves.
    if (leftDown_)
        return false;   // Tab is the view's own while the left button is down
    return QWidget::focusNextPrevChild(next);
}

// ---------------------------------------------------------------- keyboard

void TBufView::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int key = e->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const bool formKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert
        || key == Qt::Key_Delete || key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F3;
    // With Ctrl held, Insert is not caught here and reaches the copy command below.
    if ((!ctrl && formKey) || (ctrl && arrow)) {
        e->ignore();   // the window's keys (they go on to the window)
        return;
    }
    if (ctrl && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        CopySelection();
        return;
    }
    // During a drag the mouse sets the caret, so keys other than copy are swallowed.
    if (leftDown_)
        return;
    const uint32_t total = EntriesTotalBytes(*entries_);
    uint32_t pos = caret_.CaretPosition;
    const int bpl = bytesPerLine_;
    bool moved = true;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int v = visibleLines_;
        // View and caret move by the same number of lines, so the caret tends to keep its row.
        Scroll(key == Qt::Key_PageUp ? -v : v);
        pos = key == Qt::Key_PageUp ? LinesUp(pos, v) : LinesDown(pos, v);
        PlaceCaret(pos, false);
        break;
    }
    case Qt::Key_End:
        if (ctrl) {
            PlaceCaret(total, false);
            // The byte count serves as an upper bound for the lines to scroll, as a line holds at
            // least one byte.
            Scroll(int(std::min<uint32_t>(total, INT32_MAX)));
        } else {
            if (caret_.CaretAtEnd)
                break;
            if (bpl > 0 && !entries_->IsEmpty()) {
                const uint32_t ls = LineStartAt(*entries_, pos, bpl);
                const uint32_t next = NextLineStart(ls);
                // The position used is also the next line's start. Setting the flag first and
                // passing false draws the caret at the end of this line; without it the caret
                // would drop to the next one.
                caret_.CaretAtEnd = true;
                PlaceCaret(std::max(next, pos), false);
            }
        }
        break;
    case Qt::Key_Home:
        if (ctrl) {
            PlaceCaret(0, true);
            Scroll(-int(std::min<uint32_t>(total, INT32_MAX)));
        } else if (bpl > 0) {
            uint32_t p = pos;
            // At a line's end the byte before the caret tells which line it is on. With 16 bytes
            // per line, End leaves position 16, and Home goes by byte 15 back to 0.
            if (caret_.CaretAtEnd && p > 0)
                p -= 1;
            PlaceCaret(LineStartAt(*entries_, p, bpl), true);
        }
        break;
    case Qt::Key_Left:
        if (caret_.Line == 0 && caret_.Column == 0 && !caret_.CaretAtEnd)
            Scroll(-1);
        PlaceCaret(MoveBack(pos, 1), true);
        break;
    case Qt::Key_Right: {
        // On the last full row the view scrolls first if the next byte falls on a new line, either
        // after the last column or where another entry begins.
        if (bpl > 0 && caret_.Line == visibleLines_ - 1) {
            const bool lastColumn = caret_.Column >= bpl - 1;
            const bool beforeNext = (PositionKind(MoveForward(pos, 1)) & PosEntryStart) != 0;
            if (lastColumn || beforeNext)
                Scroll(1);
        }
        PlaceCaret(MoveForward(pos, 1), true);
        break;
    }
    case Qt::Key_Up:
        if (caret_.Line == 0 || (caret_.CaretAtEnd && caret_.Line <= 0))
            Scroll(-1);
        if (pos == total && total > 0 && bpl > 0) {
            // From the end: back by the length of the last line.
            const uint32_t ls = LineStartAt(*entries_, total - 1, bpl);
            // With a single entry of 40 bytes and 16 per line this gives 32. The end flag is kept,
            // so the caret appears after byte 31, at the end of the line above.
            pos = MoveBack(pos, int64_t(total - ls));
        } else {
            pos = LinesUp(pos, 1);
        }
        PlaceCaret(pos, false);
        break;
    case Qt::Key_Down:
        if (caret_.Line >= visibleLines_ - 1)
            Scroll(1);
        PlaceCaret(LinesDown(pos, 1), false);
        break;
    default:
        moved = false;
        QWidget::keyPressEvent(e);
        break;
    }
    if (!moved)
        return;
    // These moves pass false to PlaceCaret and so keep the end flag. If the new position is no
    // boundary the flag has no meaning there, so it is cleared and the caret worked out again.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) {
        const int kind = PositionKind(caret_.CaretPosition);
        if (caret_.CaretAtEnd && !(kind & (PosLineStart | PosEntryStart | PosEnd))) {
            caret_.CaretAtEnd = false;
            UpdateCaret();
        }
    }
    // Shared by all moves, and it must follow PlaceCaret. Without Shift the selection collapses to
    // the new caret position.
    ScrollToCaret();
    ExtendSelection(shift);
}

// ---------------------------------------------------------------- mouse

uint32_t TBufView::PositionAt(QPoint point, bool* atEndOut) const
{
    const CellMetrics& c = Cells();
    bool atEnd = false;
    if (entries_->IsEmpty() || bytesPerLine_ <= 0) {
        if (atEndOut)
            *atEndOut = !entries_->IsEmpty() ? false : true;
        return 0;
    }
    int x = std::max(0, point.x());
    int column;
    if (viewKind_ == 1) {
        const int w = bytesPerLine_ * c.CharWidth;
        // Past the middle of the last character the click counts as the line's end: with 16
        // columns of 8 pixels that is from x = 125 on.
        if (x > w - c.CharWidth / 2) {
            atEnd = true;
            x = w;
        }
        column = x / c.CharWidth;
    } else {
        const int W = bytesPerLine_ * 3 * c.CharWidth;
        // The half-character shift gives the second half of a blank to the byte after it: with
        // width 8, x = 20 becomes 24 and falls in column 1.
        if (x < W - 2 * c.CharWidth)
            x += c.CharWidth / 2;
        // Past the middle of the last digit the click means the end of the line. With 16 bytes at
        // width 8, x = 373 becomes 397, and 397 / 24 gives column 16.
        if (2 * x > 2 * W - 3 * c.CharWidth) {
            x += 3 * c.CharWidth;
            atEnd = true;
        }
        column = x / (3 * c.CharWidth);
    }
    column = std::min(column, bytesPerLine_);
    const int line = std::max(0, point.y()) / c.LineHeight;
    const uint32_t total = EntriesTotalBytes(*entries_);
    uint32_t ls = LineStartAt(*entries_, topPosition_, bytesPerLine_);
    for (int i = 0; i < line; ++i) {
        const uint32_t next = NextLineStart(ls);
        if (next >= total)
            break;   // past the last line: the line start reached
        ls = next;
    }
    const uint32_t entryEnd = EntryEnd(*entries_, EntryIndexAt(*entries_, ls));
    uint32_t pos = ls + uint32_t(column);
    // A click to the right of a short line stands after its last byte instead of running into the
    // next entry: with line start 16, column 9 and an entry ending at 20, the result is 20 with
    // the end flag set.
    if (pos >= entryEnd) {
        pos = entryEnd;
        atEnd = true;
    }
    if (atEndOut)
        *atEndOut = atEnd;
    return pos;
}

void TBufView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        leftDown_ = true;
        setFocus(Qt::MouseFocusReason);
        bool atEnd = false;
        const uint32_t pos = PositionAt(e->position().toPoint(), &atEnd);
        // Set before PlaceCaret, which gets false so that it keeps the flag when it works out row
        // and column.
        caret_.CaretAtEnd = atEnd;
        PlaceCaret(pos, false);
        // Collapses the selection and sets the anchor from which a following drag extends.
        ExtendSelection(false);
    } else if (e->button() == Qt::RightButton) {
        // The right button leaves caret and selection as they are and only brings them into view.
        setFocus(Qt::MouseFocusReason);
        if (selection_.Length > 0)
            ScrollToSelection();
        else
            ScrollToCaret();
    }
}

void TBufView::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !hasFocus())
        return;
    // Set by a double click. The first move after it is dropped, as it would replace the selected
    // entry with a range up to the mouse.
    if (skipMouseMove_) {
        skipMouseMove_ = false;
        return;
    }
    const QPoint pt = e->position().toPoint();
    const bool outside = pt.y() < 0 || pt.y() >= height();
    if (outside && !autoScrollTimer_.isActive())
        autoScrollTimer_.start();
    else if (!outside && autoScrollTimer_.isActive())
        autoScrollTimer_.stop();
    // Held inside the widget, so the caret stays on an edge row while the timer scrolls. The inner
    // max keeps the bounds valid for std::clamp at zero size.
    QPoint inside(std::clamp(pt.x(), 0, std::max(0, width() - 1)), std::clamp(pt.y(), 0, std::max(0, height() - 1)));
    bool atEnd = false;
    const uint32_t pos = PositionAt(inside, &atEnd);
    caret_.CaretAtEnd = atEnd;
    PlaceCaret(pos, false);
    ExtendSelection(true);
}

void TBufView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        leftDown_ = false;
        autoScrollTimer_.stop();
    }
}

void TBufView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || entries_->IsEmpty())
        return;
    skipMouseMove_ = true;
    // The caret may stand at total, behind the last byte, so the position is limited to the last
    // one; the list is known not to be empty here.
    const int i = EntryIndexAt(*entries_, std::min(caret_.CaretPosition, EntriesTotalBytes(*entries_) - 1));
    const uint32_t start = EntryStart(*entries_, i);
    const uint32_t len = EntryLength(*entries_, i);
    // The entry's last byte is brought into view first and its start second, so the start is what
    // shows when the entry is taller than the view.
    PlaceCaret(start + len - 1, true);
    ScrollToCaret();
    PlaceCaret(start, true);
    ScrollToCaret();
    Select(start, start + len, start);
}

void TBufView::wheelEvent(QWheelEvent* e)
{
    // A wheel step is 120 units: at 3 lines per step, +120 gives 3 and scrolls up by 3, while a
    // small delta of 30 rounds to 0 and does nothing.
    const int lines = QApplication::wheelScrollLines() * e->angleDelta().y() / 120;
    if (lines)
        Scroll(-lines);
    e->accept();
}

void TBufView::AutoScrollTick()
{
    // Also stops the timer when the button was released or focus lost without mouseReleaseEvent
    // being called.
    if (!hasFocus() || !(QApplication::mouseButtons() & Qt::LeftButton)) {
        autoScrollTimer_.stop();
        return;
    }
    const QPoint pt = mapFromGlobal(QCursor::pos());
    int distance = 0;
    if (pt.y() < 0)
        distance = -pt.y();
    else if (pt.y() >= height())
        distance = pt.y() - height() + 1;
    else
        return;
    // The distance is rounded up to whole lines, so k is at least 1 and the shift below is never
    // negative. Speed doubles with each line: at a line height of 16, 20 pixels give k = 2 and 2
    // lines per tick, up to 32768.
    const int k = (distance + Cells().LineHeight - 1) / Cells().LineHeight;
    const int amount = k > 16 ? (1 << 15) : (1 << (k - 1));
    Scroll(pt.y() < 0 ? -amount : amount);
}

} // namespace meterlink
