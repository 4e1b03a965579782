/*
 * Shows recorded byte blocks in a pane as hex, as text or as both side by side, and offers the
 * dialog that chooses these formats. Both views of a TDualBuf read the same entries_, and the pane
 * copies caret, selection and top position between them through the callbacks set in BindView.
 * AddEntry appends a block, then ShowNewEntries updates the scroll bar and redraws, at once or at
 * the end of a bulk. Scrolling works on lineEnds_, which must fit the current bytes per line and
 * entry count and is rebuilt when it does not.
 */
#include "SpyCOM.h"

#include "SpyCOMHelpers.h"
#include "SpyCOMLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace meterlink {

namespace {

constexpr int kBorder = kPaneBorder;        // the frame panel's border width
constexpr int kTitleHeight = kPaneTitleHeight;

// The first variable that is not empty decides, in the usual locale precedence, so LC_ALL=en_US
// wins over LANG=pl_PL. The system locale is asked when all three are empty. The answer is worked
// out once, so the titles keep one language for the whole run.
bool StartedPolish()
{
    static const bool polish = [] {
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const QByteArray v = qgetenv(var);
            if (!v.isEmpty())
                return v.startsWith("pl");
        }
        return QLocale::system().language() == QLocale::Polish;
    }();
    return polish;
}

int ScrollBarWidth()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Asks for the keyboard's present state, because the clicked signals that use this carry no
// modifiers.
bool ShiftDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

// The gap between the hex and the text view: a line in its middle; a click lands on
// the nearer view's edge at the same height.
class GapPanel : public QWidget {
public:
    explicit GapPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }
    std::function<void(QMouseEvent*)> onMouse;
    bool drawLine = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        if (drawLine) {
            p.setPen(palette().color(QPalette::Text));
            p.drawLine(width() / 2, 0, width() / 2, height());
        }
    }
    void mousePressEvent(QMouseEvent* e) override { if (onMouse) onMouse(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { if (onMouse) onMouse(e); }
};

} // namespace

QString PaneTitle(int i)
{
    i = std::clamp(i, 0, 2);
    static const char* const pl[3] = {"Bufor odbiorczy:", "Bufor poprawnych ramek:", "Bufor nadawczy:"};
    static const char* const en[3] = {"Receive buffer:", "Frames OK:", "Send buffer:"};
    return QString::fromUtf8(StartedPolish() ? pl[i] : en[i]);
}

QString FrameFormatName(int format)
{
    static const char* const names[4] = {"brak", "separacja ramek", "TavBus1", "TavBus2"};
    return QString::fromUtf8(names[std::clamp(format, 0, 3)]);
}

// ---------------------------------------------------------------- TDualBuf

TDualBuf::TDualBuf(QWidget* owner, uint8_t viewMode) : QWidget(owner), viewMode_(viewMode)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The window colour takes the views' base colour, so strips that no view covers blend in with
    // them.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    title_ = new QLabel(this);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    title_->setIndent(4);
    // The filter lets a click on the title, and likewise on the scroll bar below, bring the focus
    // back to the active view.
    title_->installEventFilter(this);

    recordButton_ = new QToolButton(this);
    recordButton_->setCheckable(true);
    recordButton_->setChecked(true);
    recordButton_->setAutoRaise(true);
    recordButton_->setIcon(SerialGlyph());
    recordButton_->setFocusPolicy(Qt::NoFocus);
    // The clicked signal comes from the user's action and not from setChecked, so a handler of
    // OnRecordAll can call SetRecording on other panes without starting a chain.
    connect(recordButton_, &QToolButton::clicked, this, [this](bool down) {
        if (ShiftDown() && OnRecordAll)
            OnRecordAll(this, down);
    });
    endButton_ = new QToolButton(this);
    endButton_->setAutoRaise(true);
    endButton_->setIcon(EndGlyph());
    endButton_->setFocusPolicy(Qt::NoFocus);
    connect(endButton_, &QToolButton::clicked, this, [this] {
        // This pane goes to its end first; with Shift held the owner is then told, so that it can
        // do the same for the others.
        GoToEnd();
        if (ShiftDown() && OnEndAll)
            OnEndAll(this);
    });

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->installEventFilter(this);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int v) {
        // Changes made by the pane itself run under the flag. Without it, setting range and value
        // in UpdateScrollBar would be taken for scrolling by the user and move the views.
        if (!adjustingScrollBar_)
            ScrollBarChange(v);
    });

    inner_ = new QWidget(this);
    hexView_ = new TBufView(inner_, 0, &entries_);
    asciiView_ = new TBufView(inner_, 1, &entries_);
    auto* gap = new GapPanel(inner_);
    gap->onMouse = [this, gap](QMouseEvent* e) {
        // In mode 3 the half under the pointer decides: in a gap 12 pixels wide, x = 5 goes to the
        // hex view and x = 6 to the text view.
        TBufView* target = (viewMode_ == 1 || (viewMode_ == 3 && e->position().x() < gap->width() / 2.0))
            ? hexView_ : asciiView_;
        // The click is moved to the last pixel column of the hex view or the first of the text
        // view, and its height is converted from the gap's coordinates to the target's.
        const QPoint at(target == hexView_ ? hexView_->width() - 1 : 0,
                        int(e->position().y()) + gap->y() - target->y());
        QMouseEvent forwarded(e->type(), QPointF(at), target->mapToGlobal(QPointF(at)), e->button(),
                              e->buttons(), e->modifiers());
        QApplication::sendEvent(target, &forwarded);
    };
    gap_ = gap;
    BindView(hexView_);
    BindView(asciiView_);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { FocusChanged(o, n); });

    flashTimer_.setInterval(50);
    connect(&flashTimer_, &QTimer::timeout, this, [this] { TitleTimerTick(); });

    activeView_ = viewMode_ == 2 ? asciiView_ : hexView_;
    const uint8_t mode = viewMode_;
    viewMode_ = 0xFF;   // so that SetViewMode sees a change
    SetViewMode(mode);
}

TDualBuf::~TDualBuf()
{
    // The child widgets are deleted later, in the base class destructor. A focus change at that
    // time would otherwise reach FocusChanged after this class's members are gone.
    disconnect(qApp, nullptr, this, nullptr);
}

void TDualBuf::BindView(TBufView* view)
{
    view->SetFrameFormat(frameFormat_);
    // Each view reports here instead of to its sibling, so the pane is the one place where the two
    // are kept in step. BindView has to run for both views before the first SetViewMode.
    view->OnLayoutChange = [this](TBufView* v) { ViewGeometryChanged(v); };
    view->OnCaretMove = [this](TBufView* v, const TCaretState& c) { ViewCaretMoved(v, c); };
    view->OnSelect = [this](TBufView* v, const TViewSelection& s) { ViewSelected(v, s); };
    view->OnSelectionCleared = [this](TBufView* v) { ViewSelectionCleared(v); };
    view->OnScroll = [this](TBufView*, int k) { ScrollLines(k); };
}

int TDualBuf::TitleBarHeight() const { return PaneTitleBarHeight(); }

void TDualBuf::SetTitle(const QString& text) { title_->setText(text); }

void TDualBuf::SetRecording(bool down)
{
    // Blocks the button's signals, so a state set by code is not announced as a change.
    const QSignalBlocker block(recordButton_);
    recordButton_->setChecked(down);
}

void TDualBuf::SetRecordGlyph(const QPixmap& glyph) { recordButton_->setIcon(glyph); }

std::vector<TBufView*> TDualBuf::ShownViews() const
{
    std::vector<TBufView*> v;
    // The mode is a bit mask: 1 is hex, 2 is text, 3 is both and 0 shows neither.
    if (viewMode_ & 1)
        v.push_back(hexView_);
    if (viewMode_ & 2)
        v.push_back(asciiView_);
    return v;
}

int TDualBuf::BytesPerLine() const
{
    const bool text = (viewMode_ & 2) != 0;
    // When text is part of the mode the text view sets the line length, unless it is hidden while
    // the hex view is shown. isHidden is used rather than isVisible because it is already right
    // before the window first appears.
    if (text && (!asciiView_->isHidden() || hexView_->isHidden()))
        return asciiView_->BytesPerLine();
    return hexView_->BytesPerLine();
}

int TDualBuf::VisibleLines() const
{
    return (viewMode_ & 2) ? asciiView_->VisibleLines() : hexView_->VisibleLines();
}

uint32_t TDualBuf::TopPosition() const
{
    return (viewMode_ & 2) ? asciiView_->TopPosition() : hexView_->TopPosition();
}

// Changes the mode in two stages: the caret and top position go to a view that was hidden so far,
// then everything is arranged and drawn. Both views stay between BeginUpdate and EndUpdate
// meanwhile. The constructor's call, marked by the old mode 0xFF, does the arranging alone because
// there is no earlier position to carry over.
void TDualBuf::SetViewMode(uint8_t m)
{
    const uint8_t o = viewMode_;
    viewMode_ = m;
    hexView_->BeginUpdate();
    asciiView_->BeginUpdate();
    gapWidth_ = m == 3 ? 5 : 0;
    hexView_->setVisible(m == 1 || m == 3);
    gap_->setVisible(m == 1 || m == 3);
    static_cast<GapPanel*>(gap_)->drawLine = m == 3;
    asciiView_->setVisible(m == 2 || m == 3);
    if (m != o && o != 0xFF) {
        // A view that is about to be hidden must not stay the active one, since focus, caret
        // placement and following all go through activeView_.
        if (activeView_ == hexView_ && m == 2)
            activeView_ = asciiView_;
        else if (activeView_ == asciiView_ && m == 1)
            activeView_ = hexView_;
        TBufView* taker = nullptr;
        // The newly shown view takes over the caret and top of the one that was visible, so the
        // user stays at the same bytes.
        if ((m == 1 || m == 3) && o == 2) {
            hexView_->CaretRef().CaretPosition = asciiView_->Caret().CaretPosition;
            hexView_->CaretRef().Column = asciiView_->Caret().Column;
            hexView_->CaretRef().Line = asciiView_->Caret().Line;
            hexView_->CaretRef().CaretAtEnd = asciiView_->Caret().CaretAtEnd;
            hexView_->SetTopPosition(asciiView_->TopPosition());
            taker = hexView_;
        } else if ((m == 2 || m == 3) && o == 1) {
            asciiView_->CaretRef().CaretPosition = hexView_->Caret().CaretPosition;
            asciiView_->CaretRef().Column = hexView_->Caret().Column;
            asciiView_->CaretRef().Line = hexView_->Caret().Line;
            asciiView_->CaretRef().CaretAtEnd = hexView_->Caret().CaretAtEnd;
            asciiView_->SetTopPosition(hexView_->TopPosition());
            taker = asciiView_;
        }
        if (taker) {
            // The order matters: the view first gets its new size, then the scroll bar and drawing
            // follow its new line length, and only then can it scroll to the selection or caret.
            ArrangeViews();
            ViewGeometryChanged(taker);
            if (taker->Selection().Length > 0)
                taker->ScrollToSelection();
            else
                taker->ScrollToCaret();
        }
    }
    // Needed also when no view took over, as in the constructor or on a change from 3 to 1.
    ArrangeViews();
    hexView_->EndUpdate();
    asciiView_->EndUpdate();
    if (m != o && o != 0xFF) {
        if (activeView_->Selection().Length > 0)
            activeView_->ScrollToSelection();
        else
            activeView_->ScrollToCaret();
        if (m == 1 || m == 3)
            hexView_->RedrawForced(true);
        if (m == 2 || m == 3)
            asciiView_->RedrawForced(true);
    }
}

void TDualBuf::SetFrameFormat(uint8_t format)
{
    frameFormat_ = format;
    hexView_->SetFrameFormat(format);
    asciiView_->SetFrameFormat(format);
}

int TDualBuf::FitHeight(int height) const { return FitPaneHeight(height, Cells().LineHeight); }
int TDualBuf::HeightForLines(int lines) const { return PaneHeightForLines(lines, Cells().LineHeight); }
int TDualBuf::LinesInHeight() const { return PaneLinesInHeight(height(), Cells().LineHeight); }
void TDualBuf::SetLineCount(int lines) { resize(width(), HeightForLines(lines)); }

// Gives the pane width for n bytes per line. A hex byte takes three cells, a text byte one, and
// the hex part drops the blank after its last byte. With 8-pixel cells and 16 bytes the content is
// 378 pixels in mode 1, 130 in mode 2 and 378 + 5 + 130 = 513 in mode 3, to which borders, scroll
// bar and 2 pixels are added.
int TDualBuf::WidthForBytes(int n, uint8_t mode) const
{
    // Keeps the low 16 bits, so 65536 counts as 0.
    n = uint16_t(n);
    const int cw = Cells().CharWidth;
    const int c = mode == 1 ? 3 : mode == 3 ? 4 : 1;
    int w = c * cw * n + 2 * kBorder + ScrollBarWidth() + 2;
    if (mode == 1 || mode == 3)
        w += (mode == 3 ? 5 : 0) - cw + 2;
    if (mode == 2 || mode == 3)
        w += 2;
    return w;
}

// The reverse of WidthForBytes: finds how many whole bytes fit and returns the exact width for
// them. In mode 3 with 8-pixel cells and 520 pixels of content, 520 + 6 - 2 - 5 = 519, 519 / 4 =
// 129 and 129 / 8 = 16 bytes, so the content shrinks to 513. A width too small for one byte is
// raised to the width for one.
int TDualBuf::FitWidthForMode(int width, uint8_t mode) const
{
    const int cw = Cells().CharWidth;
    if (width < WidthForBytes(1, mode))
        return WidthForBytes(1, mode);
    const int gap = mode == 3 ? 5 : 0;
    int w = width;
    if (mode == 1 || mode == 3)
        w += cw - 2;
    if (mode == 2 || mode == 3)
        w -= 2;
    w -= 2 * kBorder + 2 + gap + ScrollBarWidth();
    if (mode == 1)
        w /= 3;
    else if (mode == 3)
        w /= 4;
    const int n = std::max(1, w / cw);
    int result = 2 * kBorder + 2 + ScrollBarWidth();
    if (mode == 1 || mode == 3)
        result += gap + 3 * n * cw - cw + 2;
    if (mode == 2 || mode == 3)
        result += n * cw + 2;
    // A result wider than the screen is fitted once more to the screen's width. The second
    // comparison ends the recursion, because the inner call already has that width.
    if (QScreen* s = QGuiApplication::primaryScreen())
        if (result > s->availableGeometry().width() && width != s->availableGeometry().width())
            return FitWidthForMode(s->availableGeometry().width(), mode);
    return result;
}

void TDualBuf::ArrangeViews()
{
    const int cw = Cells().CharWidth;
    const int W = width(), H = height();
    const int S = ScrollBarWidth();
    const int titleH = kTitleHeight;
    // The title spans the full width and the buttons lie over its right end; they were created
    // after it and so are stacked above it.
    title_->setGeometry(kBorder, kBorder, W - 2 * kBorder, titleH);
    const int bw = std::max(20, S);
    recordButton_->setGeometry(W - kBorder - bw, kBorder, bw, titleH - 1);
    endButton_->setGeometry(W - kBorder - 2 * bw, kBorder, bw, titleH - 1);
    const int top = kBorder + titleH;
    const int innerH = std::max(0, H - top - kBorder);
    scrollBar_->setGeometry(W - kBorder - S, top, S, innerH);
    const int innerW = std::max(0, W - 2 * kBorder - S - 2);
    inner_->setGeometry(kBorder + 1, top, innerW, innerH);

    // The same calculation as in FitWidthForMode, but on the actual width, which need not be a
    // fitted one. Both have to change together, or a fitted pane would show a different number of
    // bytes than planned.
    int w = W;
    if (viewMode_ == 1 || viewMode_ == 3)
        w += cw - 2;
    if (viewMode_ == 2 || viewMode_ == 3)
        w -= 2;
    w -= 2 * kBorder + 2;
    if (viewMode_ == 1 || viewMode_ == 3)
        w -= gapWidth_;
    w -= S;
    if (viewMode_ == 1)
        w /= 3;
    else if (viewMode_ == 3)
        w /= 4;
    const int n = std::max(0, w / cw);
    switch (viewMode_) {
    case 1:
        hexView_->setGeometry(0, 0, innerW, innerH);
        break;
    case 2:
        asciiView_->setGeometry(0, 0, innerW, innerH);
        break;
    case 3: {
        // The hex view sits at the left and the text view at the right, each exactly as wide as
        // its n bytes, and the gap takes what remains. For an inner width of 520 and 8-pixel
        // cells, n is 16, the views take 378 and 130, and the gap gets 12.
        const int asciiW = n * cw + 2;
        const int hexW = std::max(0, 3 * n * cw - cw + 2);
        hexView_->setGeometry(0, 0, hexW, innerH);
        asciiView_->setGeometry(std::max(0, innerW - asciiW), 0, asciiW, innerH);
        gap_->setGeometry(hexW, 0, std::max(0, innerW - asciiW - hexW), innerH);
        break;
    }
    default:
        break;
    }
}

void TDualBuf::resizeEvent(QResizeEvent*)
{
    ArrangeViews();
}

void TDualBuf::paintEvent(QPaintEvent*)
{
    // The frame panel's single border: a sunken edge of the border's width.
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
    p.setPen(pal.color(QPalette::Midlight));
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

void TDualBuf::focusInEvent(QFocusEvent*)
{
    // The pane itself has no use for the keyboard, so focus given to it goes on to the view used
    // last.
    activeView_->setFocus(Qt::OtherFocusReason);
}

bool TDualBuf::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == title_) {
            activeView_->setFocus(Qt::MouseFocusReason);
            if (activeView_->Selection().Length > 0)
                activeView_->ScrollToSelection();
            else
                activeView_->ScrollToCaret();
        } else if (watched == scrollBar_) {
            activeView_->setFocus(Qt::MouseFocusReason);
        }
    }
    // The press is not consumed, so the scroll bar still reacts to the click that moved the focus.
    return QWidget::eventFilter(watched, event);
}

void TDualBuf::FocusChanged(QWidget* old, QWidget* now)
{
    // The signal comes for every focus change in the application, so changes to other widgets are
    // dropped here.
    if (now != hexView_ && now != asciiView_)
        return;
    TBufView* view = static_cast<TBufView*>(now);
    TBufView* sibling = view == hexView_ ? asciiView_ : hexView_;
    activeView_ = view;
    // A move between the two views of this pane changes activeView_, but the pane was active
    // already, so the owner is not told again.
    if (old != sibling) {
        if (OnActivate)
            OnActivate(this);
        if (OnCaretMove)
            OnCaretMove(this, caretPosition_);
    }
}

// ---------------------------------------------------------------- lines and scrolling

void TDualBuf::RebuildLineIndex()
{
    // lineEnds_[i] holds the number of lines up to and including entry i, as every entry starts on
    // a new line. With 16 bytes per line, entries of 20, 5 and 40 bytes take 2, 1 and 3 lines,
    // which gives 2, 3, 6. lineIndexBpl_ records the line length the index was made for.
    const int n = BytesPerLine();
    lineIndexBpl_ = n;
    lineEnds_.clear();
    if (n <= 0)
        return;
    lineEnds_.reserve(size_t(entries_.Count()));
    uint32_t sum = 0;
    for (int i = 0; i < entries_.Count(); ++i) {
        sum += (EntryLength(entries_, i) + uint32_t(n) - 1) / uint32_t(n);
        lineEnds_.push_back(sum);
    }
}

uint32_t TDualBuf::LinesBefore(int entry) const
{
    // An index past the end is cut to the last entry, so the result is then the total number of
    // lines.
    return entry <= 0 || lineEnds_.empty() ? 0 : lineEnds_[size_t(std::min<int>(entry, int(lineEnds_.size()))) - 1];
}

int TDualBuf::LineOf(uint32_t t) const
{
    const int n = lineIndexBpl_;
    if (n <= 0)
        return 0;
    const int e = EntryIndexAt(entries_, t);
    const uint32_t s = EntryStart(entries_, e);
    return int(LinesBefore(e) + (t - s + uint32_t(n) - 1) / uint32_t(n));
}

uint32_t TDualBuf::TopForLine(int line) const
{
    const int n = lineIndexBpl_;
    if (line <= 0 || n <= 0 || lineEnds_.empty())
        return 0;
    if (uint32_t(line) >= lineEnds_.back())
        return EntriesTotalBytes(entries_);
    const auto it = std::upper_bound(lineEnds_.begin(), lineEnds_.end(), uint32_t(line));
    const int e = int(it - lineEnds_.begin());
    return EntryStart(entries_, e) + (uint32_t(line) - LinesBefore(e)) * uint32_t(n);
}

void TDualBuf::ResetScrollBar()
{
    // Setting range and value would otherwise run ScrollBarChange against the old line numbers.
    adjustingScrollBar_ = true;
    scrollBar_->setRange(0, 0);
    scrollBar_->setValue(0);
    scrollBar_->setPageStep(1);
    scrollBar_->setEnabled(false);
    adjustingScrollBar_ = false;
    lastScrollPos_ = 0;
    totalLines_ = 0;
    keptTop_ = 0;
    maxTop_ = 0;
    hexView_->SetTopPosition(0);
    asciiView_->SetTopPosition(0);
}

void TDualBuf::UpdateScrollBar()
{
    const int n = BytesPerLine();
    const int v = VisibleLines();
    if (entries_.IsEmpty()) {
        ResetScrollBar();
        // An empty list is handled before the index is touched, because lineEnds_.back() further
        // down needs at least one entry.
        keptTop_ = 0;
        return;
    }
    if (n <= 0)
        return;
    // The index is stale after a change of width or mode, or when entries came or went without it
    // being extended.
    if (n != lineIndexBpl_ || lineEnds_.size() != size_t(entries_.Count()))
        RebuildLineIndex();
    TBufView* topView = (viewMode_ & 2) ? asciiView_ : hexView_;
    // After a change of the line length the old top may lie in the middle of a line, so it is
    // moved back to a line start first.
    uint32_t t = LineStartAt(entries_, topView->TopPosition(), topView->BytesPerLine());
    totalLines_ = int(lineEnds_.back());
    int L = LineOf(t);
    if (totalLines_ <= v) {
        ResetScrollBar();
        // Set after ResetScrollBar, which clears keptTop_; ViewGeometryChanged draws from this
        // value next.
        keptTop_ = t;
        return;
    }
    // The highest scroll position leaves the last line at the bottom: 6 lines with 4 visible give
    // the range 0 to 2.
    const int M = totalLines_ - v;
    if (L > M)
        L = M;
    adjustingScrollBar_ = true;
    scrollBar_->setRange(0, M);
    scrollBar_->setValue(L);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(std::max(1, v));
    scrollBar_->setEnabled(true);
    adjustingScrollBar_ = false;
    lastScrollPos_ = L;
    // MaxTop: the top at which the last line is the bottom line.
    uint32_t bytes = 0;
    int lines = 0;
    // Walks back from the last entry until the visible lines are filled, so the cost depends on
    // the pane's height and not on the buffer's size. For entries of 20, 5 and 40 bytes, 16 per
    // line and 2 visible lines, the last entry alone gives 3 lines; the one too many is skipped,
    // and the top is 65 - 40 + 16 = 41.
    for (int i = entries_.Count() - 1; i >= 0 && lines < v; --i) {
        bytes += EntryLength(entries_, i);
        lines += int((EntryLength(entries_, i) + uint32_t(n) - 1) / uint32_t(n));
    }
    maxTop_ = EntriesTotalBytes(entries_) - bytes + uint32_t(std::max(0, lines - v)) * uint32_t(n);
    if (t > maxTop_)
        t = maxTop_;
    keptTop_ = t;
}

// Turns a move of the scroll bar into a new top for both views. It goes by the distance from
// lastScrollPos_, added to the line that is now on top, so lastScrollPos_ has to be kept up to
// date wherever the bar is set.
void TDualBuf::ScrollBarChange(int position)
{
    const int n = BytesPerLine();
    if (position == lastScrollPos_ || n <= 0)
        return;
    if (n != lineIndexBpl_ || lineEnds_.size() != size_t(entries_.Count()))
        RebuildLineIndex();
    const uint32_t a = TopPosition();
    uint32_t b;
    if (position == 0)
        b = 0;
    else if (maxTop_ < a)
        b = maxTop_;
    else {
        const int line = LineOf(LineStartAt(entries_, a, n)) + (position - lastScrollPos_);
        b = TopForLine(line);
        if (b >= EntriesTotalBytes(entries_) && line > 0) {
            adjustingScrollBar_ = true;
            scrollBar_->setValue(0);
            adjustingScrollBar_ = false;
            position = 0;
            b = 0;
        }
    }
    // Keeps the last page full, however the new top was found.
    if (b > maxTop_)
        b = maxTop_;
    hexView_->SetTopPosition(b);
    asciiView_->SetTopPosition(b);
    // The caret keeps its byte position, but its place on the screen changes with the top.
    activeView_->UpdateCaret();
    lastScrollPos_ = position;
}

void TDualBuf::ScrollLines(int k)
{
    // Goes through the bar's value, so the bar limits the move to its range and ScrollBarChange
    // does the work. The bar is disabled when all lines fit, and then nothing scrolls.
    if (scrollBar_->isEnabled())
        scrollBar_->setValue(scrollBar_->value() + k);
}

void TDualBuf::ViewGeometryChanged(TBufView* view)
{
    // One view drives the scroll bar: the hex view in mode 1, otherwise the text view. In mode 3 a
    // change of the hex view is just redrawn from the top that is already kept.
    if (viewMode_ == 1 || view == asciiView_)
        UpdateScrollBar();
    view->DrawFrom(keptTop_);
    if (view == activeView_)
        view->UpdateCaret();
}

void TDualBuf::ViewCaretMoved(TBufView* view, const TCaretState& caret)
{
    TBufView* other = view == hexView_ ? asciiView_ : hexView_;
    // The sibling's state is written directly rather than through a caret move, so it does not
    // report the change back here.
    TCaretState& oc = other->CaretRef();
    oc.CaretPosition = caret.CaretPosition;
    oc.Column = caret.Column;
    oc.Line = caret.Line;
    oc.CaretAtEnd = caret.CaretAtEnd;
    other->update();
    // The owner hears of a new byte position, while a change of the line or CaretAtEnd alone
    // merely redraws the sibling.
    const bool changed = caret.CaretPosition != caretPosition_;
    caretPosition_ = caret.CaretPosition;
    if (changed && OnCaretMove)
        OnCaretMove(this, caret.CaretPosition);
}

void TDualBuf::ViewSelected(TBufView* view, const TViewSelection& s)
{
    // The pane keeps its own copy of the selection; AddEntry reads the length from it to decide
    // whether the views may follow new data.
    selectionAnchor_ = s.Anchor;
    selectionStart_ = s.Start;
    selectionLength_ = s.Length;
    TBufView* other = view == hexView_ ? asciiView_ : hexView_;
    other->SetSelection(s);
    if (OnSelect)
        OnSelect(this, s.Start, s.Length);
}

void TDualBuf::ViewSelectionCleared(TBufView* view)
{
    selectionStart_ = 0;
    selectionLength_ = 0;
    TBufView* other = view == hexView_ ? asciiView_ : hexView_;
    // A sibling without a selection is left alone, so clearing one view cannot make the two clear
    // each other in turn.
    if (other->Selection().Start != 0 || other->Selection().Length != 0)
        other->ClearSelection();
}

// ---------------------------------------------------------------- entries

void TDualBuf::AddEntry(const uint8_t* bytes, uint32_t count, bool force, uint32_t& sequenceCounter)
{
    // With neither view shown, data is dropped unless the caller forces it.
    if (!recordButton_->isChecked() || !bytes || count == 0 || (!force && viewMode_ == 0))
        return;
    // Must be read before Append, which changes the total that the caret is compared with.
    const bool atEnd = activeView_->Caret().CaretPosition == EntriesTotalBytes(entries_);
    // When the list refuses the block, recording is switched off and the button shows it. The
    // caller's counter advances after success alone, so a refused block leaves no gap in the
    // numbers.
    if (!entries_.Append(bytes, count, sequenceCounter + 1)) {
        SetRecording(false);
        return;
    }
    ++sequenceCounter;
    if (flashLeftMs_ <= 0) {
        QPalette pal = title_->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        title_->setPalette(pal);
    }
    // Each new block renews the time, so the title stays red during steady traffic and returns to
    // normal at the second 50 ms tick after the last block.
    flashLeftMs_ = 100;
    if (!flashTimer_.isActive())
        flashTimer_.start();
    // The line index grows with the list.
    const int n = BytesPerLine();
    // Extends the index by one entry if it was complete up to the one before. Otherwise it is left
    // as it is, and UpdateScrollBar sees the different count and rebuilds it.
    if (n > 0 && n == lineIndexBpl_ && lineEnds_.size() + 1 == size_t(entries_.Count()))
        lineEnds_.push_back((lineEnds_.empty() ? 0 : lineEnds_.back()) + (count + uint32_t(n) - 1) / uint32_t(n));
    // The views follow the end when the caret stood there and nothing was selected;
    // within a bulk the first entry decides (the caret does not move until its end).
    const bool follow = atEnd && selectionLength_ == 0;
    if (bulk_ > 0) {
        if (!bulkAdded_)
            bulkFollow_ = follow;
        bulkAdded_ = true;
        return;
    }
    ShowNewEntries(follow);
}

void TDualBuf::BeginBulk() { ++bulk_; }

void TDualBuf::EndBulk()
{
    // Bulks can be nested, and the outermost end does the drawing. An end without a begin, or a
    // bulk that added nothing, has no effect.
    if (bulk_ == 0 || --bulk_ > 0 || !bulkAdded_)
        return;
    bulkAdded_ = false;
    ShowNewEntries(bulkFollow_);
}

void TDualBuf::ShowNewEntries(bool follow)
{
    const int n = BytesPerLine();
    UpdateScrollBar();
    uint32_t p = activeView_->TopPosition();
    const uint32_t total = EntriesTotalBytes(entries_);
    // Puts the line with the last byte at the bottom by going up one line less than are visible.
    // The last byte is total - 1, as total itself is the position behind it.
    if (follow && n > 0)
        p = activeView_->LinesUp(LineStartAt(entries_, total - 1, n), std::max(0, VisibleLines() - 1));
    for (TBufView* v : ShownViews())
        v->DrawFrom(p);
    if (follow) {
        // Done a second time because drawing from the new top moved the views away from the
        // position the bar was set to above.
        UpdateScrollBar();
        activeView_->PlaceCaretAt(total);
    }
    for (TBufView* v : ShownViews()) {
        if (v->Selection().Length == 0) {
            TViewSelection s = v->Selection();
            // With nothing selected the anchor is kept at the caret, which may just have moved to
            // the end.
            s.Anchor = v->Caret().CaretPosition;
            v->SetSelection(s);
        }
    }
}

void TDualBuf::GoToEnd()
{
    // Dropping the selection and placing the caret at the end meets both conditions of AddEntry
    // for following, so the pane goes along with new data afterwards.
    ViewSelectionCleared(activeView_);
    activeView_->ClearSelection();
    const int n = BytesPerLine();
    const uint32_t total = EntriesTotalBytes(entries_);
    // The test for an empty list also keeps total - 1 from wrapping around.
    if (n > 0 && total > 0) {
        const uint32_t p = activeView_->LinesUp(LineStartAt(entries_, total - 1, n), std::max(0, VisibleLines() - 1));
        for (TBufView* v : ShownViews())
            v->DrawFrom(p);
    }
    UpdateScrollBar();
    activeView_->PlaceCaretAt(total);
}

void TDualBuf::Clear()
{
    // The entries go first, so that placing the carets and updating the scroll bar already work on
    // an empty list. Hidden views are reset too, or they would come back with positions that no
    // longer exist.
    entries_.Clear();
    lineEnds_.clear();
    activeView_->ResetCaret();
    for (TBufView* v : {hexView_, asciiView_}) {
        v->SetTopPosition(0);
        v->ResetSelection();
        v->PlaceCaretAt(0);
    }
    UpdateScrollBar();
    for (TBufView* v : ShownViews())
        v->Redraw();
}

void TDualBuf::TitleTimerTick()
{
    flashLeftMs_ -= 50;
    if (flashLeftMs_ <= 0) {
        flashLeftMs_ = 0;
        flashTimer_.stop();
        // Takes the pane's own palette again, which removes the red set in AddEntry.
        title_->setPalette(palette());
    }
}

// ---------------------------------------------------------------- settings dialog

TSingleShowFormat::TSingleShowFormat(QWidget* owner, uint16_t value, const QString& caption)
    : QWidget(owner), initValue_(value)
{
    // Builds the box for one pane from a 16-bit value: bit 0 is hex, bit 1 is text and the high
    // byte is the frame format. 0x0203 ticks both boxes and selects the third format, TavBus1.
    group_ = new QGroupBox(caption, this);
    const int H = FontHeight(font());
    const int q = H / 4;
    auto* charLabel = new QLabel(QStringLiteral("Formatowanie znaków:"), group_);
    QFont bold = charLabel->font();
    bold.setBold(true);
    charLabel->setFont(bold);
    hexCheck_ = new QCheckBox(QStringLiteral("Hex"), group_);
    asciiCheck_ = new QCheckBox(QStringLiteral("ASCII"), group_);
    auto* frameLabel = new QLabel(QStringLiteral("Formatowanie ramek:"), group_);
    frameLabel->setFont(bold);
    frameCombo_ = new QComboBox(group_);
    frameCombo_->setEditable(false);
    int comboW = 0;
    for (int i = 0; i < 4; ++i) {
        frameCombo_->addItem(FrameFormatName(i));
        // The longest name sets the width of the list, since the controls are placed by hand and
        // not by a layout.
        comboW = std::max(comboW, TextWidthOfFont(frameCombo_->font(), FrameFormatName(i)));
    }
    frameCombo_->setCurrentIndex(std::min(3, value >> 8));
    comboW += ScrollBarWidth() + 9 + 16;

    charLabel->adjustSize();
    frameLabel->adjustSize();
    charLabel->move(2 * q, 2 * q + H);
    const int checkH = std::max(H, hexCheck_->sizeHint().height());
    hexCheck_->setGeometry(4 * q, charLabel->y() + H + 2 * q, TextWidthOfFont(hexCheck_->font(), " Hex") + CheckBoxWidth() + 8, checkH);
    asciiCheck_->setGeometry(4 * q, hexCheck_->y() + H + 2 * q, TextWidthOfFont(asciiCheck_->font(), " ASCII") + CheckBoxWidth() + 8, checkH);
    frameLabel->move(2 * q, asciiCheck_->y() + H + 3 * q);
    frameCombo_->setGeometry(4 * q, frameLabel->y() + H + 2 * q, comboW, frameCombo_->sizeHint().height());
    int w = TextWidthOfFont(group_->font(), caption) + 16;
    for (QWidget* c : {static_cast<QWidget*>(charLabel), static_cast<QWidget*>(frameLabel),
                       static_cast<QWidget*>(hexCheck_), static_cast<QWidget*>(asciiCheck_),
                       static_cast<QWidget*>(frameCombo_)})
        w = std::max(w, 2 * c->x() + c->width());
    const int h = frameCombo_->y() + frameCombo_->height() + 4 * q;
    group_->setGeometry(0, 0, w, h);
    resize(w, h);
    hexCheck_->setChecked(value & 1);
    asciiCheck_->setChecked(value & 2);
}

// Edits the formats of all three panes, packed in one word: two bits per pane from bit 0 upwards,
// and the frame formats in bytes 1 to 3. In 0x02010035 the low byte 0x35 means hex, hex and both,
// and the frame formats are 0, 1 and 2. The changed word is returned on OK, the given one on
// cancel or without an owner.
uint32_t ShowFormatDialog(QWidget* owner, const QString& caption, uint32_t word)
{
    if (!owner)
        return word;
    QDialog dlg(owner);
    dlg.setWindowTitle(caption);
    dlg.setWindowFlags((dlg.windowFlags() | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
                       & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);
    TSingleShowFormat* boxes[3];
    int widest = 0;
    for (int i = 0; i < 3; ++i) {
        // Repacks one pane's share into the form the box expects; for the third pane of 0x02010035
        // this is 256 * 2 + 3 = 0x0203.
        const uint16_t value = uint16_t(256 * ((word >> (8 * (i + 1))) & 0xFF) + (((word & 0x3F) >> (2 * i)) & 3));
        boxes[i] = new TSingleShowFormat(&dlg, value, DoubleAmpersands(PaneTitle(i)));
        widest = std::max(widest, boxes[i]->width());
    }
    const int h = FontHeight(dlg.font()) / 2 + 4;
    int x = h, boxH = 0;
    for (TSingleShowFormat* b : boxes) {
        b->resize(widest, b->height());
        b->FormatGroup()->resize(widest, b->height());
        b->move(x, h);
        x += widest + h;
        boxH = std::max(boxH, b->height());
    }
    // A second pass is needed because the greatest height is known only after all boxes were
    // visited.
    for (TSingleShowFormat* b : boxes) {
        b->resize(widest, boxH);
        b->FormatGroup()->resize(widest, boxH);
    }
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), &dlg);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
    // With the automatic default off for both buttons, Enter in a check box does not close the
    // dialog.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    const int third = boxes[2]->x();
    const int btnW = 97, btnH = 28;
    const int top = h + boxH + h;
    ok->setGeometry(third + widest - btnW, top, btnW, btnH);
    cancel->setGeometry(ok->x() - h / 2 - btnW, top, btnW, btnH);
    dlg.setFixedSize(third + widest + h, top + btnH + h);
    if (owner->window())
        dlg.move(owner->window()->geometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    if (dlg.exec() != QDialog::Accepted)
        return word;
    // Bits 6 and 7 belong to no pane and are carried over unchanged.
    uint32_t result = word & 0xC0;
    for (int i = 0; i < 3; ++i) {
        if (boxes[i]->HexCheck()->isChecked())
            result |= 1u << (2 * i);
        if (boxes[i]->AsciiCheck()->isChecked())
            result |= 1u << (2 * i + 1);
        // A list without a selection reports -1, which is stored as format 0.
        result |= uint32_t(std::max(0, boxes[i]->FrameCombo()->currentIndex()) & 0xFF) << (8 * (i + 1));
    }
    return result;
}

} // namespace meterlink
