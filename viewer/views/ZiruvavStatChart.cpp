/*
 * Paints one statistics pane, a cumulative curve (kind 0) or a stepped histogram (kind 1) with dB
 * and percent axes, and lets the user place cursors with track bars, edits and keys. DrawChart
 * serves both the screen picture and a foreign painter; a screen pass also stores its geometry in
 * layout_, which the track bars and cursors use to convert pixels to levels and percentages.
 * Cursor input sets the mode, places the leading cursor, derives the other value, refreshes the
 * readouts and draws the cursor. Slider moves made by the code go through SetHoriz and SetVert,
 * which block signals so that this path does not loop. Curve, the range and the scale must be in
 * place before a redraw, and UpdateTrackCount must follow a new histogram curve. The client frame
 * lives in a home panel and moves into the dialog while the pane is maximised.
 */
#include "ZiruvavStatChart.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include "DualTrackBar.h"
#include "ViewerServices.h"
#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

// Pixels PClientResize leaves free along each side of the client frame.
constexpr int kClientBorder = 2;
constexpr int kThumb = 16;
constexpr int kTrackThick = kThumb + 6;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }

int ScreenPpi()
{
    // Without a screen the usual 96 dots per inch stand in, so the scale factors built on ppi / 96
    // become 1.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? Round(s->logicalDotsPerInch()) : 96;
}

QFont ChartFont()
{
    // The constructor measures the margins with this font and DrawChart paints with it, so both
    // have to go on using the same one or the labels no longer fit their margins.
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    return f;
}

QFont SmallFont()
{
    // Used for the subscripts of the title and of the statistical levels; the right margin of the
    // cumulative chart is measured with it too.
    QFont f(QStringLiteral("Small Fonts"), 7);
    f.setBold(true);
    return f;
}

// Text with its top-left corner at (x, y).
void TextOut(QPainter* p, int x, int y, const QString& text)
{
    // QPainter places text by its baseline, hence the ascent is added to turn the top edge into a
    // baseline.
    p->drawText(x, y + p->fontMetrics().ascent(), text);
}

int TextW(QPainter* p, const QString& text) { return p->fontMetrics().horizontalAdvance(text); }
int TextH(QPainter* p) { return p->fontMetrics().ascent() + p->fontMetrics().descent(); }

// A line without its end point.
void Line(QPainter* p, int x1, int y1, int x2, int y2)
{
    // With no length there is no pixel left once the end point is taken off.
    if (x1 == x2 && y1 == y2)
        return;
    // The signs of the two differences pull the end back by one pixel along the way. A line from
    // (10, 50) to (10, 19) therefore covers y = 50 down to 20. Callers that need the last pixel
    // pass an end one further, as the axes do with PT - 1 and PR + 1.
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    p->drawLine(x1, y1, x2 - dx, y2 - dy);
}

QPen DottedPen()
{
    return QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine);
}

// Title bar glyphs and the arrow marker, drawn once.
QPixmap CloseGlyph()
{
    QPixmap pm(12, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(2, 2, 9, 8);
    p.drawLine(9, 2, 2, 8);
    return pm;
}

QPixmap ZoomGlyph()
{
    QPixmap pm(12, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(1, 1, 9, 8);
    p.drawLine(2, 2, 9, 2);
    return pm;
}

QPixmap ArrowGlyph()
{
    // A triangle pointing right, towards the edit that stands to the right of the marker.
    QPixmap pm(7, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0, 0));
    const QPoint tri[3] = {QPoint(1, 1), QPoint(6, 5), QPoint(1, 9)};
    p.drawPolygon(tri, 3);
    return pm;
}

// The names of the main window's skip and use entries the popup menu copies, in order.
const char* const kMenuCopies[] = {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal",
                                   "MenuSampleCutOverVal", "-", "MenuSampleUseAll", "MenuUseAllBand"};

// The track bars' thumbs take 19 pixels of their length, so that one position is one
// pixel of the plot and a thumb stands over the level or percentage it gives.
class TTrackStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override
    {
        // The fixed length ties three places together: DrawChart sets a bar's maximum to its
        // length minus 19, and PClientResize offsets the bars by half a thumb (9 pixels). Changing
        // the number here alone would shift the thumbs against the plot.
        if (m == PM_SliderLength)
            return 19;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

// Rebuilds the slider's style option from its public properties, because QSlider's own
// initStyleOption is protected, and asks the style what lies under the point. TrackDrag needs this
// to tell a drag of the thumb from a click in the groove.
bool OnThumb(QSlider* s, const QPoint& pos)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    // QStyle expects opposite senses for the two orientations: a plain vertical slider has its
    // minimum at the bottom and counts as upside down, a plain horizontal one does not.
    opt.upsideDown = s->orientation() == Qt::Horizontal ? s->invertedAppearance()
                                                         : !s->invertedAppearance();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.subControls = QStyle::SC_All;
    return s->style()->hitTestComplexControl(QStyle::CC_Slider, &opt, pos, s) == QStyle::SC_SliderHandle;
}

void SendLeftRelease(QWidget* w)
{
    // A made-up left release lets QSlider end its own drag. Being sent by the program it is not
    // spontaneous, which is how TrackDrag::Event tells it from a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), w->mapToGlobal(QPointF(0, 0)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

// The chart image: paints the pane's picture and reports mouse presses.
class TStatImage : public QWidget {
public:
    // Holds the pane without owning it; the parent given is the pane's client frame.
    explicit TStatImage(TFormStatChart* pane, QWidget* parent) : QWidget(parent), pane_(pane)
    {
        setObjectName(QStringLiteral("Image"));
        // paintEvent covers the whole widget itself, so Qt need not clear it first, which avoids
        // flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // White shows wherever the picture is still smaller than the widget, as between a resize
        // and the next redraw.
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, pane_->picture_);
    }
    void mousePressEvent(QMouseEvent* e) override { pane_->ImageMouseDown(e->button(), e->pos()); }

private:
    TFormStatChart* pane_;
};

// ---- Creation -------------------------------------------------------------------------

TFormStatChart::TFormStatChart(QWidget* owner, int language)
    // Shown maximised and modal over the main window, which it stays above.
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      language_(language)
{
    setObjectName(QStringLiteral("FormStatChart"));
    resize(648, 569);
    QFont formFont(QStringLiteral("MS Sans Serif"), 8);
    setFont(formFont);

    // Everything visible hangs on this frame rather than on the dialog, so that SetHomePanel,
    // BtnMaximizedClick and ReturnHome can move the whole pane by giving one widget a new parent.
    pClient_ = new QFrame(this);
    pClient_->setObjectName(QStringLiteral("PClient"));
    pClient_->setFrameShape(QFrame::NoFrame);
    pClient_->setAutoFillBackground(true);
    pClient_->installEventFilter(this);

    panelTop_ = new QWidget(pClient_);
    panelTop_->setObjectName(QStringLiteral("PanelTop"));
    panelTop_->setAutoFillBackground(true);
    // The strip takes the highlight colours of the palette, so it looks like a title bar inside
    // the home panel.
    QPalette tp = panelTop_->palette();
    tp.setColor(QPalette::Window, tp.color(QPalette::Active, QPalette::Highlight));
    tp.setColor(QPalette::WindowText, tp.color(QPalette::Active, QPalette::HighlightedText));
    panelTop_->setPalette(tp);
    panelTop_->installEventFilter(this);
    topLabel_ = new QLabel(panelTop_);
    QFont tf(QStringLiteral("MS Sans Serif"));
    tf.setPixelSize(11);
    tf.setBold(true);
    topLabel_->setFont(tf);
    // A double click on the caption text has to reach panelTop_, whose filter turns it into
    // maximising.
    topLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    btnMaximized_ = new QToolButton(panelTop_);
    btnMaximized_->setObjectName(QStringLiteral("BtnMaximized"));
    btnClose_ = new QToolButton(panelTop_);
    btnClose_->setObjectName(QStringLiteral("BtnClose"));
    btnMaximized_->setToolTip(QString::fromUtf8("Maksymalizuj"));
    btnClose_->setToolTip(QString::fromUtf8("Zamknij"));
    btnMaximized_->setAutoRaise(false);
    btnClose_->setAutoRaise(false);
    // Without a focus policy a click on a button does not take the focus from an edit, so it does
    // not apply a half-typed value through FocusOut.
    btnMaximized_->setFocusPolicy(Qt::NoFocus);
    btnClose_->setFocusPolicy(Qt::NoFocus);
    connect(btnMaximized_, &QToolButton::clicked, this, [this] { BtnMaximizedClick(); });
    connect(btnClose_, &QToolButton::clicked, this, [this] { BtnCloseClick(); });

    image_ = new TStatImage(this, pClient_);
    panelLeft_ = new QWidget(pClient_);
    panelLeft_->setObjectName(QStringLiteral("PanelLeft"));
    panelLeft_->installEventFilter(this);
    // The panels accept focus by click so that a click beside an edit takes the focus from it;
    // EditEvent then applies a changed text.
    panelLeft_->setFocusPolicy(Qt::ClickFocus);
    panelBottom_ = new QWidget(pClient_);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    panelBottom_->installEventFilter(this);
    panelBottom_->setFocusPolicy(Qt::ClickFocus);
    pClient_->setFocusPolicy(Qt::ClickFocus);

    tbHoriz_ = new QSlider(Qt::Horizontal, panelBottom_);
    tbHoriz_->setObjectName(QStringLiteral("TBHoriz"));
    tbVert_ = new QSlider(Qt::Vertical, panelLeft_);
    tbVert_->setObjectName(QStringLiteral("TBVert"));
    // Puts the minimum at the top, so the value of the vertical bar is the pixel distance below
    // the top of the scale. VertOfPercent and TBVertChange rely on this direction.
    tbVert_->setInvertedAppearance(true);
    tbVert_->setInvertedControls(true);
    auto* trackStyle = new TTrackStyle;
    // QWidget::setStyle takes no ownership; the dialog as parent keeps the shared style alive for
    // both bars and deletes it.
    trackStyle->setParent(this);
    for (QSlider* s : {tbHoriz_, tbVert_}) {
        s->setStyle(trackStyle);
        // A starting value; DrawChart later sets the page step to the pixels of 10 dB or 10 per
        // cent.
        s->setPageStep(10);
        s->setSingleStep(1);
        s->setTickPosition(QSlider::NoTicks);
        s->setRange(0, 100);
        s->setFocusPolicy(Qt::StrongFocus);
        s->installEventFilter(this);
    }
    // A changed value counts as input from the user here. Code that only wants to move a thumb has
    // to use SetHoriz or SetVert instead.
    connect(tbHoriz_, &QSlider::valueChanged, this, [this] { TBHorizChange(); });
    connect(tbVert_, &QSlider::valueChanged, this, [this] { TBVertChange(); });

    auto makeEdit = [this](const char* name) {
        auto* e = new QLineEdit(panelBottom_);
        e->setObjectName(QLatin1String(name));
        e->setFrame(false);
        // The filter leads the edit's focus and key events to EditEvent; an edit without it would
        // never apply its text.
        e->installEventFilter(this);
        return e;
    };
    editP1_ = makeEdit("EditP1");
    editdB1_ = makeEdit("EditdB1");
    editP2_ = makeEdit("EditP2");
    editdB2_ = makeEdit("EditdB2");
    auto makeLabel = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, panelBottom_);
        l->setObjectName(QLatin1String(name));
        // The labels are filtered as well, so that a press on one moves the focus to the bottom
        // panel.
        l->installEventFilter(this);
        return l;
    };
    labelP1_ = makeLabel("LabelP1", QStringLiteral("%"));
    labelP2_ = makeLabel("LabelP2", QStringLiteral("%"));
    labeldB1_ = makeLabel("LabeldB1", QStringLiteral("dB"));
    labeldB2_ = makeLabel("LabeldB2", QStringLiteral("dB"));
    pbP1_ = makeLabel("PBp1", QString());
    pbdB1_ = makeLabel("PBdB1", QString());
    pbdB2_ = makeLabel("PBdB2", QString());
    lMid1_ = makeLabel("LMid1", QString(QChar(0x2264)));
    lMidP_ = makeLabel("LMidP", QStringLiteral("%"));
    lMid2_ = makeLabel("LMid2", QString(QChar(0x2264)));

    // 1. Language.
    if (language_ == 1)
        ApplyLanguage();
    // 3. Fonts and edit heights.
    const QFont f8(QStringLiteral("MS Sans Serif"), 8);
    QFont editFont = f8;
    editFont.setBold(true);
    // The height is fixed from the bold font before the bottom bar is measured, since panelBottom_
    // gets its height from editP1_.
    for (QLineEdit* e : {editP1_, editdB1_, editP2_, editdB2_}) {
        e->setFont(editFont);
        e->setFixedHeight(FontHeight(editFont) + 4);
    }
    for (QLabel* l : {labelP1_, labelP2_, labeldB1_, labeldB2_, lMid1_, lMidP_, lMid2_})
        l->setFont(f8);
    // 4. Title bar buttons.
    const int captionH = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The buttons keep at least 15 pixels, and the strip leaves 2 above and 2 below them: a title
    // bar of 24 gives buttons 20 wide and 19 high in a strip of 23.
    const int bh = std::max(captionH - 5, 15);
    btnClose_->setFixedSize(bh + 1, bh);
    btnMaximized_->setFixedSize(bh + 1, bh);
    panelTop_->setFixedHeight(bh + 4);
    btnClose_->setIcon(CloseGlyph());
    btnMaximized_->setIcon(ZoomGlyph());
    // 5. Arrow markers.
    arrowBitmap_ = ArrowGlyph();
    // The bitmap has to be set before SetCursorMode(0) below, which chooses between arrow markers
    // and bold text by whether it is null.
    for (QLabel* pb : {pbP1_, pbdB1_, pbdB2_}) {
        pb->setPixmap(arrowBitmap_);
        pb->setFixedSize(arrowBitmap_.size());
    }
    // 6. Cursor mode 0.
    SetCursorMode(0);
    // 7. Track bars.
    tbHoriz_->setGeometry(0, 1, 100, kTrackThick);
    tbVert_->setGeometry(1, 0, kTrackThick, 100);
    panelLeft_->setFixedWidth(2 * 1 + kTrackThick);
    // The edits stand below the track bar: 1 pixel above it, 22 for the bar and 2 between give 25.
    const int editTop = 1 + kTrackThick + 2;
    panelBottom_->setFixedHeight(editTop + editP1_->height());
    // 8. Plot margins.
    const QFont cf = ChartFont();
    // These margins have to agree with the plot corner DrawChart computes. On screen its line
    // width is 2, and its 3 x LW are the 6 pixels added here; a difference would shift the track
    // bars against the plot.
    leftMargin_ = TextWidth(cf, QStringLiteral("100")) + 6;
    topMargin_ = FontHeight(cf) + 6;
    // 9. Bottom bar.
    const int editW = TextWidth(editFont, QStringLiteral("000,0")) + 4;
    for (QLineEdit* e : {editP1_, editdB1_, editP2_, editdB2_}) {
        e->setFixedWidth(editW);
        e->move(e->x(), editTop);
    }
    for (QLabel* l : {labelP1_, labelP2_, labeldB1_, labeldB2_, lMid1_, lMidP_, lMid2_})
        l->adjustSize();
    // Centres the labels and markers on the height of the edits. The later layout methods change
    // their x alone and keep this y.
    for (QLabel* l : {labelP1_, labelP2_, labeldB1_, labeldB2_, pbP1_, pbdB1_, pbdB2_, lMid1_, lMidP_, lMid2_})
        l->move(l->x(), editTop + (editP1_->height() - l->height()) / 2);
    lMid1_->hide();
    lMidP_->hide();
    lMid2_->hide();
    // Room for the widest share, "100,0%", is reserved between the two signs, so that they stay in
    // place while the number changes.
    midGroupWidth_ = TextWidth(f8, lMid1_->text()) + TextWidth(f8, QStringLiteral("100,0%")) +
                     TextWidth(f8, lMid2_->text()) + 6;
    editP1_->move(panelLeft_->width() + leftMargin_ - 9, editTop);
    // Has to run before the next line, which measures the width of the group from where its first
    // and last parts now stand.
    LayoutLeftGroup();
    leftGroupWidth_ = labeldB1_->geometry().right() + 1 - editP1_->x();
    minWidth_ = 2 * kClientBorder + 2 * leftGroupWidth_ + midGroupWidth_ + 8;
    // 10. Right and bottom margins.
    histRightMargin_ = TextWidth(cf, QStringLiteral("[dB]")) + 4;
    // Room right of the cumulative plot for one line such as L, subscript 99, "=" and "100,0dB",
    // plus small gaps. DrawChart composes its lines from the same pieces.
    cumRightMargin_ = TextWidth(cf, QStringLiteral("L")) + TextWidth(cf, QStringLiteral("=")) +
                      TextWidth(cf, QStringLiteral("100,0dB")) + TextWidth(SmallFont(), QStringLiteral("99")) + 1 + 3;
    rightMargin_ = cumRightMargin_;
    bottomMargin_ = 3 * FontHeight(cf) / 2 + 2;
    // 11. Popup menu.
    BuildMenu();
    // Comes last because it chooses among the margins and lays out widgets created above.
    SetKind(0);
    pClient_->resize(size());
}

TFormStatChart::~TFormStatChart()
{
    // The dialog's children are destroyed by the base class, after this class is gone. Taking the
    // filters off first keeps their last events out of eventFilter.
    pClient_->removeEventFilter(this);
    if (homePanel_)
        homePanel_->removeEventFilter(this);
    // The callbacks of the bar capture this pane, so the bar goes while the pane is still whole.
    delete dualTrack_;
    dualTrack_ = nullptr;
}

void TFormStatChart::ApplyLanguage()
{
    // Replaces the tool tips set in the constructor; the menu text for copying is chosen by
    // language in BuildMenu.
    btnMaximized_->setToolTip(QStringLiteral("Maximize"));
    btnClose_->setToolTip(QStringLiteral("Close"));
}

void TFormStatChart::BuildMenu()
{
    pMenu_ = new QMenu(this);
    pMenu_->setObjectName(QStringLiteral("PMenu"));
    // The entries mirror commands of the main window: text and visibility are copied once here,
    // and PopupMenuEntries refreshes the enabled state at each opening. A name in kMenuCopies must
    // be one that Command knows, since its result is used without a test.
    TViewerServices& v = ViewerServices();
    for (const char* n : kMenuCopies) {
        const QString name = QLatin1String(n);
        if (name == QLatin1String("-")) {
            pMenu_->addSeparator();
            continue;
        }
        QAction* main = v.Command(name);
        QAction* a = pMenu_->addAction(main->text());
        a->setObjectName(name);
        a->setVisible(main->isVisible());
        // The name is captured by value because the loop variable is gone when the entry is
        // chosen.
        connect(a, &QAction::triggered, this, [name] { ViewerServices().MenuSampleCutShowClick(name); });
        // The order is kept: UpdateMenuEntries takes the last pair for the band entry, so a new
        // name in kMenuCopies must not go behind "MenuUseAllBand".
        menuCopies_.emplace_back(name, a);
    }
    menuSeparator_ = pMenu_->addSeparator();
    rangeAction_ = pMenu_->addAction(v.Command(QStringLiteral("MenuSetShowRange"))->text());
    rangeAction_->setObjectName(QStringLiteral("MenuSetShowRange"));
    connect(rangeAction_, &QAction::triggered, this, [] { ViewerServices().MenuSetShowRangeClick(); });
    copyAction_ = pMenu_->addAction(language_ == 1 ? QStringLiteral("Copy chart")
                                                   : QStringLiteral("Kopiuj wykres"));
    copyAction_->setObjectName(QStringLiteral("MenuCopyChart"));
    connect(copyAction_, &QAction::triggered, this, [this] { CopyChartToClipboard(); });
}

void TFormStatChart::UpdateMenuEntries(int blockType)
{
    TViewerServices& v = ViewerServices();
    // Whether printing is enabled in the main window decides on both the range entry and the copy
    // entry.
    const bool print = v.Command(QStringLiteral("MenuPrint"))->isEnabled();
    rangeAction_->setVisible(print);
    copyAction_->setVisible(print);
    menuSeparator_->setVisible(v.Command(QStringLiteral("MenuSetShowRange"))->isEnabled());
    // The last copied entry concerns bands and makes sense for spectrum histories alone (block
    // types 1, 2, 6 and 7).
    if (!menuCopies_.empty())
        menuCopies_.back().second->setVisible(IsBandType(blockType));
}

void TFormStatChart::PopupMenuEntries()
{
    TViewerServices& v = ViewerServices();
    for (auto& [name, a] : menuCopies_) {
        QAction* main = v.Command(name);
        // A command hidden in the main window is greyed here, even if its action is still enabled.
        a->setEnabled(main->isVisible() && main->isEnabled());
    }
}

void TFormStatChart::SetCaption(const QString& caption, const QString& titleBarText)
{
    caption_ = caption;
    setWindowTitle(caption);
    // This text is also the source of the window title while maximised: BtnMaximizedClick takes it
    // from the label, without its leading spaces.
    topLabel_->setText(titleBarText);
    topLabel_->adjustSize();
}

void TFormStatChart::SetHomePanel(QWidget* panel)
{
    // The old panel must no longer steer the size of the client frame. A null panel ends here with
    // the frame left where it is.
    if (homePanel_)
        homePanel_->removeEventFilter(this);
    homePanel_ = panel;
    if (!panel)
        return;
    panel->installEventFilter(this);
    // setParent hides a widget, hence the show() after the geometry is set.
    pClient_->setParent(panel);
    pClient_->setGeometry(panel->contentsRect());
    pClient_->show();
}

QWidget* TFormStatChart::Image() const { return image_; }

// Switches the pane between the cumulative chart (0) and the histogram (1). The cumulative chart
// has one level cursor and one percent cursor on two sliders; the histogram has two level cursors
// on one dual bar and no percent input. It changes widgets and margins but does not redraw the
// picture.
void TFormStatChart::SetKind(int kind)
{
    kind_ = kind;
    panelLeft_->setVisible(kind == 0);
    // Percentages are results in the histogram. ApplyEdit leaves a read-only edit alone, so this
    // also blocks the Enter key.
    editP1_->setReadOnly(kind == 1);
    editP2_->setReadOnly(kind == 1);
    for (QWidget* w : std::initializer_list<QWidget*>{editP2_, labelP2_, editdB2_, labeldB2_})
        w->setVisible(kind == 1);
    if (kind == 1) {
        // Mode 1, where the percentage leads, exists in the cumulative chart alone.
        SetCursorMode(0);
        // Calling again with kind 1 keeps the existing bar and with it its thumbs.
        if (!dualTrack_) {
            dualTrack_ = new TDualTrackBar(panelBottom_, false, false);
            dualTrack_->setObjectName(QStringLiteral("DualTrack"));
            // An empty curve still gives the bar a count of 1; UpdateTrackCount corrects it when
            // the curve arrives.
            dualTrack_->SetCount(std::max<int>(int(Curve.size()), 1));
            dualTrack_->OnLeftChange = [this](TDualTrackBar*) { DualTrackChangeLeft(); };
            dualTrack_->OnRightChange = [this](TDualTrackBar*) { DualTrackChangeRight(); };
            QWidget::setTabOrder(tbHoriz_, dualTrack_->LeftThumb());
            PlaceDualTrack();
            dualTrack_->show();
        }
        tbHoriz_->removeEventFilter(this);
        tbHoriz_->hide();
        rightMargin_ = histRightMargin_;
    } else {
        delete dualTrack_;
        dualTrack_ = nullptr;
        lMid1_->hide();
        lMidP_->hide();
        lMid2_->hide();
        // Taken off before it is put on, so repeated calls with kind 0 leave the filter installed
        // once.
        tbHoriz_->removeEventFilter(this);
        tbHoriz_->installEventFilter(this);
        tbHoriz_->show();
        rightMargin_ = cumRightMargin_;
    }
    // Repeated with the current mode because the visibility of the second arrow depends on kind_
    // as well.
    SetCursorMode(cursorMode_);
    LayoutLeftGroup();
    if (kind == 1)
        LayoutRightGroup();
}

// ---- Layout ---------------------------------------------------------------------------

int TFormStatChart::PlotRightOnScreen() const { return image_->width() - rightMargin_ - 2; }
// The 2 is the line width DrawChart uses on screen; like PlotRightOnScreen this must give the same
// edge as DrawChart's PlotBottom.
int TFormStatChart::PlotBottomOnScreen() const { return image_->height() - bottomMargin_ - 2; }

void TFormStatChart::PlaceDualTrack()
{
    if (!dualTrack_)
        return;
    // The bar extends beyond the plot by its own margin on both sides, so that its inner part
    // spans the pixels from the left to the right edge of the plot, both included.
    const int side = dualTrack_->Margin();
    const int left = image_->x() + leftMargin_ - panelBottom_->x() - side;
    const int width = PlotRightOnScreen() - leftMargin_ + 2 * side + 1;
    dualTrack_->setGeometry(left, 1, std::max(width, 2 * side + 2), 20);
}

// Places percent edit, arrow and dB edit from left to right, each from the right edge of the one
// before. The histogram aligns the group with the dual bar, the cumulative chart with the left
// edge of the plot.
void TFormStatChart::LayoutLeftGroup()
{
    const int editTop = editP1_->y();
    if (kind_ == 1) {
        // If the bar is too short for both groups and the share between them, the groups move out
        // to the edges of the pane to gain room.
        const bool narrow = !dualTrack_ || dualTrack_->width() < 2 * leftGroupWidth_ + midGroupWidth_ + 8;
        editP1_->move(narrow ? 0 : dualTrack_->x() + 1, editTop);
    } else {
        editP1_->move((panelLeft_->isHidden() ? 0 : panelLeft_->width()) + leftMargin_ - 9, editTop);
    }
    pbP1_->move(editP1_->x() - pbP1_->width(), pbP1_->y());
    labelP1_->move(editP1_->geometry().right() + 2, labelP1_->y());
    int x = labelP1_->geometry().right() + 1 + 4;
    pbdB1_->move(x, pbdB1_->y());
    x += pbdB1_->width();
    editdB1_->move(x, editTop);
    labeldB1_->move(editdB1_->geometry().right() + 2, labeldB1_->y());
}

// Built from right to left, mirroring the left group. It needs the left group in place, because
// the share is centred in the gap between the two.
void TFormStatChart::LayoutRightGroup()
{
    if (kind_ != 1)
        return;
    const bool narrow = !dualTrack_ || dualTrack_->width() < 2 * leftGroupWidth_ + midGroupWidth_ + 8;
    const int right = narrow ? pClient_->width() - kClientBorder : dualTrack_->geometry().right() + 1;
    labelP2_->move(right - labelP2_->width(), labelP2_->y());
    editP2_->move(labelP2_->x() - 1 - editP2_->width(), editP2_->y());
    labeldB2_->move(editP2_->x() - 4 - labeldB2_->width(), labeldB2_->y());
    editdB2_->move(labeldB2_->x() - 1 - editdB2_->width(), editdB2_->y());
    pbdB2_->move(editdB2_->x() - pbdB2_->width(), pbdB2_->y());
    // Centre of the gap between the groups: a left group ending at 150 and an arrow at 350 give
    // 250.
    const int mid = (labeldB1_->geometry().right() + 1 + pbdB2_->x()) / 2;
    lMid1_->move(mid - midGroupWidth_ / 2, lMid1_->y());
    lMid2_->move(lMid1_->x() + midGroupWidth_ - lMid2_->width(), lMid2_->y());
    // The text has changed width since the last layout, so the label is fitted before it is
    // centred.
    lMidP_->adjustSize();
    lMidP_->move(mid - lMidP_->width() / 2, lMidP_->y());
}

// Lays out the client frame: title strip at the top, bottom bar at the bottom, and the left bar
// and chart image in what remains. It ends with a full redraw, because the scale in pixels depends
// on the new size.
void TFormStatChart::PClientResize()
{
    const QRect inner = pClient_->rect().adjusted(kClientBorder, kClientBorder, -kClientBorder, -kClientBorder);
    int top = inner.top();
    // isHidden() tells the strip's own state; isVisible() would also be false as long as a parent
    // is not shown yet.
    if (!panelTop_->isHidden()) {
        panelTop_->setGeometry(inner.left(), top, inner.width(), panelTop_->height());
        btnClose_->move(panelTop_->width() - 2 - btnClose_->width(), 2);
        btnMaximized_->move(btnClose_->x() - 2 - btnMaximized_->width(), 2);
        topLabel_->move(2, (panelTop_->height() - topLabel_->height()) / 2);
        top += panelTop_->height();
    }
    const int bottomH = panelBottom_->height();
    panelBottom_->setGeometry(inner.left(), inner.bottom() + 1 - bottomH, inner.width(), bottomH);
    // At least one pixel, so that a tiny pane still yields valid geometry.
    const int midH = std::max(panelBottom_->y() - top, 1);
    int left = inner.left();
    if (!panelLeft_->isHidden()) {
        panelLeft_->setGeometry(left, top, panelLeft_->width(), midH);
        left += panelLeft_->width();
    }
    image_->setGeometry(left, top, std::max(inner.right() + 1 - left, 1), midH);

    {
        const QSignalBlocker bh(tbHoriz_), bv(tbVert_);
        // With a thumb of 19 pixels its centre lies 9 beyond its position: -15 + 9 + 6 = 0, so
        // value 6 stands over the left edge of the plot. A plot 600 pixels wide gives a bar of 625
        // with maximum 606, which is the right edge. Values 0 to 5 lie left of the plot and mean
        // no cursor.
        tbHoriz_->move(image_->x() + leftMargin_ - panelBottom_->x() - 15, 1);
        // Value 0 stands at the top edge of the plot (-9 + 9). The bar is 25 longer than the plot,
        // so its maximum lies 6 below the bottom edge, and the positions beyond maximum - 6 mean
        // no cursor.
        tbVert_->move(1, topMargin_ - 9);
        tbHoriz_->resize(std::max(PlotRightOnScreen() - leftMargin_ + 25, kThumb + 2), kTrackThick);
        tbVert_->resize(kTrackThick, std::max(PlotBottomOnScreen() - topMargin_ + 25, kThumb + 2));
    }
    PlaceDualTrack();
    LayoutRightGroup();
    // Has to follow the resizing of the bars, whose maxima DrawChart derives from their size.
    Redraw(true);
    // The dual bar has its new width by now, so the left group is placed again, and after it the
    // right group with the share that depends on both.
    if (kind_ == 1) {
        LayoutLeftGroup();
        LayoutRightGroup();
    }
}

// ---- Results and scales -----------------------------------------------------------------

uint16_t TFormStatChart::NiceScale(uint16_t value, bool printing)
{
    // The grid goes through a copy: a scale for paper must not disturb the grid step of the
    // screen.
    uint16_t grid = gridStep_;
    const uint16_t r = ziruvav::NiceScale(value, kind_, printing, &grid);
    if (!printing)
        gridStep_ = grid;
    return r;
}

void TFormStatChart::SetDataMax(int32_t value)
{
    // The greatest per-mille value limits the percent cursor, and the rounded scale top is the
    // upper edge of the plot. Both have to be set before a redraw.
    dataMax_ = value;
    scaleTop_ = NiceScale(uint16_t(value), false);
}

int32_t TFormStatChart::FindPercentile(int16_t target) const { return ziruvav::FindPercentile(Curve, target); }

// A null painter selects the screen picture, for which DrawChart takes size and resolution itself;
// the zeros are not used.
void TFormStatChart::Redraw(bool withCurves) { DrawChart(nullptr, 0, 0, 0, 0, 0, withCurves); }

void TFormStatChart::UpdateTrackCount()
{
    // The bar works in curve indexes and therefore needs the length of a newly computed curve.
    if (kind_ == 1 && dualTrack_)
        dualTrack_->SetCount(std::max<int>(int(Curve.size()), 1));
}

QImage TFormStatChart::ChartBitmap()
{
    // A fixed size independent of the window, with a ratio of 4 to 3: 605 x 0.75 = 453.75 gives
    // 454 rows.
    QImage bmp(605, Round(605 * 0.75), QImage::Format_RGB32);
    bmp.fill(Qt::white);
    // A mark for the next DrawChart call alone: it gives the histogram the right margin of the
    // cumulative chart, so that the plots of both kinds come out equally wide.
    if (kind_ == 1)
        PrintHistogram = true;
    QPainter p(&bmp);
    DrawChart(&p, bmp.width(), bmp.height(), ScreenPpi(), 0, 0, true);
    p.end();
    return bmp;
}

void TFormStatChart::CopyChartToClipboard()
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setImage(ChartBitmap());
}

// ---- Drawing ------------------------------------------------------------------------------

void TFormStatChart::DrawChart(QPainter* canvas, int width, int height, int ppi, int left, int top,
                               bool withCurves)
{
    // One routine for both uses, so that copies match the screen. A null painter means the pane's
    // own picture; otherwise the caller supplies painter, size, resolution and offset, and
    // layout_, the sliders and the saved cursor strips stay untouched.
    const bool onImage = canvas == nullptr;
    std::unique_ptr<QPainter> own;
    TStatLayout l;
    int m;
    if (onImage) {
        width = std::max(image_->width(), 1);
        height = std::max(image_->height(), 1);
        left = top = 0;
        if (picture_.size() != QSize(width, height))
            picture_ = QImage(width, height, QImage::Format_RGB32);
        {
            // A lower maximum can force a slider to a smaller value. Unblocked, that would look
            // like a cursor moved by the user.
            const QSignalBlocker bh(tbHoriz_), bv(tbVert_);
            tbHoriz_->setMaximum(std::max(tbHoriz_->width() - 19, 0));
            tbVert_->setMaximum(std::max(tbVert_->height() - 19, 0));
        }
        l.LineWidth = l.Tick = 2;
        ppi = ScreenPpi();
        m = scaleTop_;
        own = std::make_unique<QPainter>(&picture_);
        canvas = own.get();
    } else {
        // Two pixels at 96 dpi, scaled: 300 dpi gives 6.25, rounded to 6.
        l.LineWidth = l.Tick = std::max(Round(ppi * 2 / 96.0), 1);
        m = NiceScale(uint16_t(scaleTop_), true);
    }
    // With no scale yet the axis runs to 100 per cent, which also prevents a division by zero
    // below.
    if (m <= 0)
        m = 1000;
    l.PixelsPerInch = ppi;
    const int LW = l.LineWidth;
    QPainter* p = canvas;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(Qt::white);
    if (onImage) {
        p->fillRect(0, 0, width, height, Qt::white);
        // The strips saved under the cursors belong to the old picture; putting one back later
        // would paint old pixels into the new one.
        back1At_ = back2At_ = percentBackAt_ = QPoint(-1, -1);
    }

    // 3. The plot rectangle.
    const QFont font = ChartFont();
    p->setFont(font);
    const int h = TextH(p);
    // The three line widths hold the gap between label and axis and the tick; at a width of 2 this
    // equals leftMargin_.
    l.PlotLeft = left + TextW(p, QStringLiteral("100")) + 3 * LW;
    l.PlotTop = top + h + 3 * LW;
    if (onImage) {
        l.PlotRight = left + width - rightMargin_ - LW;
        l.PlotBottom = top + height - bottomMargin_ - LW;
    } else {
        // The margins were measured in screen pixels and are scaled from 96 dpi to the resolution
        // of the target.
        const double scale = ppi / 96.0;
        const int margin = (kind_ == 1 && PrintHistogram) ? cumRightMargin_ : rightMargin_;
        l.PlotRight = left + width - Round(scale * margin) - LW;
        l.PlotBottom = top + height - Round(scale * bottomMargin_) - LW;
        // Must be the same condition as in DrawReadings, which writes its line into the 1.5 text
        // heights freed here.
        const bool levelCursor = Cursor1Index >= 0 || (kind_ == 1 && Cursor2Index >= 0);
        if (ViewerServices().Options.AddMarkParam && levelCursor)
            l.PlotBottom -= Round(1.5 * h);
    }
    PrintHistogram = false;
    // A plot of at least one pixel keeps both pixel scales above zero, since they are divided by
    // later.
    l.PlotRight = std::max(l.PlotRight, l.PlotLeft + 1);
    l.PlotBottom = std::max(l.PlotBottom, l.PlotTop + 1);
    const int PL = l.PlotLeft, PT = l.PlotTop, PR = l.PlotRight, PB = l.PlotBottom;

    // 4. Scales.
    const int range = std::max(HighDb - LowDb, 1);
    l.PxPerDb = double(PR - PL) / range;
    // m is in per mille, so the factor 10 turns it to per cent: a plot 400 pixels high gives 4
    // pixels per per cent for m = 1000 and 20 for m = 200.
    l.PxPerPercent = double(PB - PT) / m * 10;
    if (onImage) {
        // The sliders and DrawCursorOnScreen convert with this copy, so it is stored on screen
        // passes alone and before SyncTracks runs.
        layout_ = l;
        tbVert_->setPageStep(std::max(Round(l.PxPerPercent * 10), 1));
        tbHoriz_->setPageStep(std::max(Round(l.PxPerDb * 10), 1));
    }
    // X takes dB above LowDb, not the level itself; Y takes per cent and grows downwards from the
    // bottom edge.
    auto X = [&](double d) { return Round(d * l.PxPerDb) + PL; };
    auto Y = [&](double pc) { return PB - Round(pc * l.PxPerPercent); };

    // 5. Axes.
    const QPen black(Qt::black, 1, Qt::SolidLine);
    p->setPen(black);
    p->setBackgroundMode(Qt::TransparentMode);
    // The ends lie one pixel further because Line leaves out its end point.
    Line(p, PL, PB, PL, PT - 1);
    Line(p, PL, PB, PR + 1, PB);

    // 6. The dB axis.
    const TDbAxis da = DbAxisSteps(l.PxPerDb, LW, TextW(p, QString::number(HighDb)), range);
    const int labelY = PB + h / 2;
    // Returns to the black pen at once, as the ticks and labels drawn in between rely on it.
    auto dotted = [&](int x1, int y1, int x2, int y2) {
        p->setPen(DottedPen());
        Line(p, x1, y1, x2, y2);
        p->setPen(black);
    };
    auto tickDb = [&](int x) { Line(p, x, PB - l.Tick, x, PB + l.Tick + 1); };
    auto labelDb = [&](int x, int value) {
        const QString t = QString::number(value);
        TextOut(p, x - TextW(p, t) / 2, labelY, t);
    };
    // The four whole dB between two 5-dB marks; those beyond the right edge are left out.
    auto onesFrom = [&](int base) {
        for (int k = 1; k <= 4; ++k) {
            const int x = X(base + k);
            if (x <= PR)
                dotted(x, PT, x, PB);
        }
    };
    for (int o = 0; o <= range / da.Major; ++o) {
        const int x = X(o * da.Major);
        tickDb(x);
        // The first position is the percent axis itself and gets no dotted line over it.
        if (o > 0)
            dotted(x, PT, x, PB - l.Tick);
        if (da.Fives) {
            // Number of 5-dB marks inside one major step: 1 for a step of 10 and 3 for a step of
            // 20 (5, 10 and 15).
            for (int k = 1; k <= da.Major / 5 - 1; ++k) {
                const int x5 = X(o * da.Major + 5 * k);
                // The last major step may reach past the range: with 82 dB and a step of 10, the
                // mark at 80 + 5 lies outside.
                if (x5 > PR)
                    continue;
                if (da.FivesLabelled) {
                    tickDb(x5);
                    labelDb(x5, LowDb + o * da.Major + 5 * k);
                    dotted(x5, PT, x5, PB - l.Tick);
                } else {
                    dotted(x5, PT, x5, PB);
                }
                if (da.Ones)
                    onesFrom(o * da.Major + 5 * k);
            }
        }
        labelDb(x, LowDb + o * da.Major);
        if (da.Ones)
            onesFrom(o * da.Major);
    }
    // 7. The dB unit.
    TextOut(p, PR + 2 * LW, PB - h / 2, QStringLiteral("[dB]"));

    // 8. The percent axis.
    const TPercentAxis pa = PercentAxisSteps(gridStep_, l.PxPerPercent, h, m);
    auto labelPc = [&](int y, double percent) {
        const QString t = PercentLabelText(percent, pa.OneDecimal);
        TextOut(p, PL - 2 * LW - TextW(p, t), y - h / 2, t);
    };
    auto tickPc = [&](int y) { Line(p, PL - l.Tick, y, PL + l.Tick + 1, y); };
    // A half or tenth step. Labelled ones get a tick, and their dotted line ends before it; the
    // others run up to the axis.
    auto minorPc = [&](double percent, bool labelled) {
        const int y = Y(percent);
        if (y < PT)
            return;
        if (labelled) {
            tickPc(y);
            labelPc(y, percent);
            dotted(PR, y, PL + l.Tick, y);
        } else {
            dotted(PR, y, PL, y);
        }
    };
    // One step more than the division gives, since the scale top need not be a multiple of the
    // major step; lines above the plot are skipped by the test on y.
    for (int o = 0; o <= m / pa.Major + 1; ++o) {
        // Per mille to per cent: with a step of 100 the third line stands at 30. Below, the half
        // step is 100 / 20 = 5 and a tenth is 100 / 100 = 1 per cent.
        const double base = o * pa.Major / 10.0;
        const int y = Y(base);
        if (y < PT)
            continue;
        tickPc(y);
        if (o > 0)
            dotted(PR, y, PL + l.Tick, y);
        if (pa.Halves)
            minorPc(base + pa.Major / 20.0, pa.HalvesLabelled);
        // The fifth tenth is the half step and is left out where that is already drawn.
        if (pa.Tenths)
            for (int k = 1; k <= 9; ++k)
                if (!(pa.Halves && k == 5))
                    minorPc(base + k * pa.Major / 100.0, pa.TenthsLabelled);
        labelPc(y, base);
    }
    // 9. The percent unit.
    const int unitY = PT - h - 2 * LW;
    TextOut(p, PL, unitY, QStringLiteral("[%]"));

    // 10. The title: the parameter's first letter, the rest as a subscript, the band.
    if (!Title.isEmpty()) {
        // The title holds the parameter and, after a tab, the band; without a tab it is the
        // parameter alone.
        const int tab = Title.indexOf(QLatin1Char('\t'));
        const QString param = tab < 0 ? Title : Title.left(tab);
        const QString band = tab < 0 ? QString() : QStringLiteral("  ") + Title.mid(tab + 1);
        const QString first = param.left(1), rest = param.mid(1);
        const int raise = SmallFontRaise(p);
        const int w1 = TextW(p, first), w3 = TextW(p, band);
        p->setFont(SmallFont());
        const int w2 = TextW(p, rest);
        p->setFont(font);
        // The title is centred between the "[%]" sign and the right edge. If it is too wide it
        // starts right after the sign instead of running over it.
        const int from = PL + TextW(p, QStringLiteral("[%]"));
        int x = from + ((PR - from) - (w1 + w2 + w3)) / 2;
        x = std::max(x, from + LW);
        TextOut(p, x, unitY, first);
        p->setFont(SmallFont());
        TextOut(p, x + w1, unitY + raise, rest);
        p->setFont(font);
        TextOut(p, x + w1 + w2, unitY, band);
    }

    // 11. The statistical levels.
    if (kind_ == 0 && !Percentiles.empty()) {
        const int raise = SmallFontRaise(p);
        const int n = int(Percentiles.size());
        // Centres the block of lines on the plot: seven lines of 13 pixels in a plot of 400 start
        // 154 below its top.
        int y = PT + ((PB - PT) - n * h) / 2;
        const int x = PR + 2 * LW;
        p->setFont(SmallFont());
        // One subscript width, taken from the last entry, serves for all lines so that the "="
        // signs stand below each other.
        const int subW = TextW(p, QString::number(Percentiles.back().PerMille / 10));
        p->setFont(font);
        const int valueRight = x + TextW(p, QStringLiteral("L")) + subW + 1 + TextW(p, QStringLiteral("=")) +
                               TextW(p, QStringLiteral("100,0dB"));
        for (const TPercentileEntry& e : Percentiles) {
            TextOut(p, x, y, QStringLiteral("L"));
            const int wL = TextW(p, QStringLiteral("L"));
            p->setFont(SmallFont());
            TextOut(p, x + wL, y + raise, QString::number(e.PerMille / 10));
            p->setFont(font);
            const int after = x + wL + subW + 1;
            const QString value = PercentileValueText(e, LowDb, HighDb, Curve.size());
            // A level that was not found shows its "---" without an equals sign.
            if (e.Index >= 0)
                TextOut(p, after, y, QStringLiteral("="));
            TextOut(p, valueRight - TextW(p, value), y, value);
            y += h;
        }
    }

    // 12. Hatching, the curve and the cursors.
    if (!Curve.empty() && withCurves) {
        const QPen hatch(QColor(0xFF, 0xB0, 0xB0), 1);
        // Marks the parts of the axis outside the measuring range with two crossing sets of
        // slanted lines. They start at one edge, run well past the area and are cut by the clip,
        // so the pattern has no gaps at the borders.
        auto hatchArea = [&](int areaLeft, int areaRight, bool fromRight) {
            if (areaRight < areaLeft)
                return;
            p->save();
            // Intersecting keeps a clip the caller may have set on its painter.
            p->setClipRect(QRect(areaLeft, PT, areaRight - areaLeft, PB - PT), Qt::IntersectClip);
            p->setPen(hatch);
            const int W = areaRight - areaLeft + 1;
            const int edge = fromRight ? areaRight : PR;
            // Starts as many steps above the plot as the area is wide and ends as many below it,
            // so that slanted lines entering from above or below are included.
            for (int k = -W; k <= (PB - PT) / (2 * LW) + W; ++k) {
                const int y0 = PT + 2 * LW * k - W;
                Line(p, edge, y0, edge - W, y0 + W);
                Line(p, edge, y0, edge - W, y0 - W);
            }
            p->restore();
        };
        if (LowDb < MeasureLowDb)
            hatchArea(PL + 1, std::min(X(MeasureLowDb - LowDb), PR), true);
        if (MeasureHighDb < HighDb)
            hatchArea(std::max(X(MeasureHighDb - LowDb), PL) + 1, PR, false);

        const bool screenRes = onImage || ppi == ScreenPpi();
        int w;
        // Bins of 3 pixels or less get a thin line, as a thick one would fill them. Otherwise the
        // line is 2 pixels at screen resolution and 0.35 mm elsewhere: 300 dpi gives 4.13, rounded
        // to 4.
        if (kind_ == 1)
            w = l.PxPerDb > 3 ? (screenRes ? 2 : Round(ppi * 0.35 / 25.4)) : 1;
        else
            w = screenRes ? 2 : Round(ppi * 0.35 / 25.4);
        w = std::max(w, 1);
        p->save();
        // The clip leaves half a line width above and below the plot, so that a curve running
        // along the scale top or the zero line is not cut in half.
        const int clipTop = PT - w / 2;
        // The lower bound is exclusive; a line one pixel wide needs the extra pixel or it would
        // vanish at zero.
        const int clipBottom = PB + w / 2 + (w / 2 == 0 ? 1 : 0);
        p->setClipRect(QRect(PL, clipTop, PR + 1 - PL, clipBottom - clipTop), Qt::IntersectClip);
        // Without counted samples the curve holds no-value marks, which must not be drawn as
        // levels.
        if (CountedSamples > 0) {
            const size_t n = Curve.size();
            QPolygon pts;
            if (kind_ == 1) {
                p->setPen(QPen(QColor(0, 0, 0xFF), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                // A bin is centred on its whole dB and reaches half a dB to both sides. The first
                // starts at the axis with its right half, and the last is cut at the right edge of
                // the plot.
                int x = X(0.5);
                pts << QPoint(X(0), Y(Curve[0] / 10.0)) << QPoint(x, Y(Curve[0] / 10.0));
                for (size_t o = 1; o < n; ++o) {
                    const int y = Y(Curve[o] / 10.0);
                    pts << QPoint(x, y);
                    if (o + 1 < n) {
                        x = X(o + 0.5);
                        // With an even line width, a bin whose right half came out narrower than
                        // its left half by rounding is widened by one pixel.
                        if (w % 2 == 0 && X(o + 0.5) - X(o) < X(o) - X(o - 0.5))
                            ++x;
                    } else {
                        x = std::min(X(o + 0.5), PR);
                    }
                    pts << QPoint(x, y);
                }
            } else {
                p->setPen(QPen(QColor(0, 0, 0xFF), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                // The cumulative curve has a point per 0.1 dB, so point 305 lies 30.5 dB above
                // LowDb.
                for (size_t o = 0; o < n; ++o)
                    pts << QPoint(X(o / 10.0), Y(Curve[o] / 10.0));
            }
            p->drawPolyline(pts);
        }
        p->restore();
        // Range, scale or size may have changed, so the thumbs are set to the same cursors in the
        // new pixel scale.
        if (onImage)
            SyncTracks();
        DrawCursor(0, p, l);
        if (kind_ == 1)
            DrawCursor(1, p, l);
        // Cursor readings on paper and the clipboard.
        if (!onImage)
            DrawReadings(p, l);
    }
    p->restore();
    if (onImage) {
        // The painter has to end before the picture is used for display or painted on by another
        // one.
        own.reset();
        image_->update();
    }
}

void TFormStatChart::DrawReadings(QPainter* p, const TStatLayout& l)
{
    const bool levelCursor = Cursor1Index >= 0 || (kind_ == 1 && Cursor2Index >= 0);
    if (!ViewerServices().Options.AddMarkParam || !levelCursor)
        return;
    const int ppi = l.PixelsPerInch;
    p->save();
    p->setFont(ChartFont());
    const int h = TextH(p);
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::RoundCap);
    // About 0.2 mm: 300 / 127 = 2.36 gives 2 pixels.
    pen.setWidth(ppi == ScreenPpi() ? 1 : std::max(Round(ppi / 127.0), 1));
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const int S = std::max(Round(ppi / 96.0), 1);
    // Vertical middle of the line. The dB labels end 1.5 text heights below the plot, and this
    // line's text starts right there.
    const int y = l.PlotBottom + Round(1.5 * h) + h / 2;
    int x = l.PlotLeft;
    auto text = [&](const QString& t) {
        TextOut(p, x, y - h / 2, t);
        x += TextW(p, t);
    };
    auto arrow = [&](bool pointLeft) {
        // Outlines in units of S around the current x and the middle of the line, 15 long. The
        // advance of 15 x S after each arrow has to match.
        static const int leftPts[8][2] = {{0, 0}, {5, -3}, {5, -1}, {15, -1}, {15, 1}, {5, 1}, {5, 3}, {0, 0}};
        static const int rightPts[8][2] = {{0, -1}, {10, -1}, {10, -3}, {15, 0}, {10, 3}, {10, 1}, {0, 1}, {0, -1}};
        const auto& pts = pointLeft ? leftPts : rightPts;
        QPolygon poly;
        for (const auto& q : pts)
            poly << QPoint(x + q[0] * S, y + q[1] * S);
        p->drawPolyline(poly);
    };
    if (Cursor1Index >= 0) {
        // The texts come from the edits, so ShowReadouts must have run for the current cursors.
        text(editP1_->text() + QStringLiteral("% "));
        // The arrow points from the leading value to the derived one: to the percentage in mode 0,
        // to the level in mode 1.
        arrow(cursorMode_ == 0);
        x += TextW(p, QStringLiteral(" ")) + 15 * S;
        text(editdB1_->text() + QStringLiteral("dB"));
        x += 16 * S;
    }
    if (kind_ == 1 && Cursor1Index >= 0 && Cursor2Index >= 0) {
        // The share between the cursors between two less-or-equal signs.
        text(lMid1_->text());
        x += 4 * S;
        text(lMidP_->text());
        x += 4 * S;
        text(lMid2_->text());
        x += 16 * S;
    }
    if (kind_ == 1 && Cursor2Index >= 0) {
        text(editdB2_->text() + QStringLiteral("dB "));
        arrow(false);
        x += TextW(p, QStringLiteral(" ")) + 15 * S;
        text(editP2_->text() + QStringLiteral("%"));
        x += 16 * S;
    }
    p->restore();
}

void TFormStatChart::RestoreCursorBackground(int which)
{
    QPainter p(&picture_);
    if (which == 0) {
        if (back1At_.x() >= 0)
            p.drawImage(back1At_, back1_);
        if (percentBackAt_.x() >= 0)
            p.drawImage(percentBackAt_, percentBack_);
        // Forgetting the positions means a strip is put back once at most; a second call does
        // nothing.
        back1At_ = percentBackAt_ = QPoint(-1, -1);
    } else {
        if (back2At_.x() >= 0)
            p.drawImage(back2At_, back2_);
        back2At_ = QPoint(-1, -1);
    }
}

void TFormStatChart::DrawCursor(int which, QPainter* canvas, const TStatLayout& l)
{
    // A null painter draws into the screen picture and keeps the pixels below the lines, so a
    // cursor can move without a full redraw. With a painter the lines are simply drawn.
    const bool onImage = canvas == nullptr;
    const int index = which == 0 ? Cursor1Index : Cursor2Index;
    const size_t n = Curve.size();
    const int range = std::max(HighDb - LowDb, 1);
    // The position is divided by the number of steps, so a curve of one point cannot carry a
    // cursor.
    const bool level = index >= 0 && n >= 2;
    const bool percent = which == 0 && kind_ == 0 && PercentCursor >= 0;
    // Points per dB turn the index into dB: 801 points over 80 dB give 10, so index 305 is 30.5 dB
    // and at 7.5 pixels per dB lies 229 right of the axis. The histogram has one point per dB.
    const int x = level ? Round(index / (double(n - 1) / range) * l.PxPerDb) + l.PlotLeft : 0;
    const int y = l.PlotBottom - Round(PercentCursor / 10.0 * l.PxPerPercent);
    if (onImage) {
        RestoreCursorBackground(which);
        // Putting back the old strip was all there is to do for a removed cursor.
        if (!level && !percent) {
            image_->update();
            return;
        }
        if (level) {
            QImage& back = which == 0 ? back1_ : back2_;
            // Both strips are copied before either line is drawn. Otherwise the pixel where the
            // lines cross would be saved in red and come back with the strip.
            back = picture_.copy(x, l.PlotTop, 1, l.PlotBottom - l.PlotTop + 1);
            (which == 0 ? back1At_ : back2At_) = QPoint(x, l.PlotTop);
        }
        if (percent) {
            percentBack_ = picture_.copy(l.PlotLeft, y, l.PlotRight - l.PlotLeft + 1, 1);
            percentBackAt_ = QPoint(l.PlotLeft, y);
        }
    } else if (!level && !percent) {
        return;
    }
    std::unique_ptr<QPainter> own;
    QPainter* p = canvas;
    if (onImage) {
        // Opened after RestoreCursorBackground has closed its own painter, as an image takes one
        // painter at a time.
        own = std::make_unique<QPainter>(&picture_);
        p = own.get();
    }
    const int w = (onImage || l.PixelsPerInch == ScreenPpi()) ? 1 : std::max(Round(l.PixelsPerInch / 127.0), 1);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setClipRect(QRect(QPoint(l.PlotLeft - w / 2, l.PlotTop - w / 2),
                         QPoint(l.PlotRight + w / 2 + 1, l.PlotBottom + w / 2 + 1)),
                   Qt::IntersectClip);
    p->setBackgroundMode(Qt::TransparentMode);
    const QPen red = w == 1 ? QPen(QColor(0xFF, 0, 0), 1, Qt::DotLine)
                            : QPen(QColor(0xFF, 0, 0), w, Qt::DashLine, Qt::FlatCap);
    const QPen white(Qt::white, w, Qt::SolidLine, Qt::FlatCap);
    if (level) {
        // On the axis the gaps of the dotted line would show black; a white line below keeps the
        // cursor readable there. The percent cursor does the same on the zero line.
        if (x - l.PlotLeft <= w / 2) {
            p->setPen(white);
            Line(p, x, l.PlotTop, x, l.PlotBottom);
        }
        p->setPen(red);
        Line(p, x, l.PlotTop, x, l.PlotBottom);
    }
    if (percent) {
        if (l.PlotBottom - y <= w / 2) {
            p->setPen(white);
            Line(p, l.PlotLeft, y, l.PlotRight, y);
        }
        p->setPen(red);
        Line(p, l.PlotLeft, y, l.PlotRight, y);
    }
    p->restore();
    if (onImage) {
        own.reset();
        image_->update();
    }
}

void TFormStatChart::DrawCursorOnScreen(int which)
{
    // Before the first screen pass there is neither a picture nor a valid layout_.
    if (picture_.isNull())
        return;
    DrawCursor(which, nullptr, layout_);
}

// ---- Cursors ------------------------------------------------------------------------------

QString TFormStatChart::PerMilleText(int perMille) const
{
    // The no-value mark becomes an empty text instead of a large negative percentage.
    return perMille == PerMilleNone ? QString() : StatValueText(perMille / 10.0);
}

void TFormStatChart::SetCursor1(int index)
{
    // Stores index and level together, so that they always belong to each other. An index past the
    // end goes to the last point; a negative one or an empty curve gives -1 and the level -1.0.
    // Nothing is drawn or synchronised here.
    const int n = int(Curve.size());
    if (index < 0 || n == 0)
        index = -1;
    else if (index >= n - 1)
        index = n - 1;
    Cursor1Index = index;
    Cursor1Db = index < 0 ? -1.0 : IndexLevel(index, LowDb, HighDb, Curve.size());
}

void TFormStatChart::SetCursor2(int index)
{
    const int n = int(Curve.size());
    if (index < 0 || n == 0)
        index = -1;
    else if (index >= n - 1)
        index = n - 1;
    Cursor2Index = index;
    Cursor2Db = index < 0 ? -1.0 : IndexLevel(index, LowDb, HighDb, Curve.size());
}

void TFormStatChart::SetPercentCursor(int p)
{
    // The cursor is held to values the curve can reach. With a maximum of 1000 and a minimum of
    // 20, 1200 becomes 1000 and 15 becomes -1, no cursor.
    if (p < 0 || scaleTop_ == 0)
        p = -1;
    else if (p > dataMax_)
        p = dataMax_;
    if (p >= 0 && p < CurveMin)
        p = -1;
    PercentCursor = p;
}

// Mode 0 lets the level lead and derives the percentage, mode 1 the reverse. The arrow stands
// beside the leading edit; without a bitmap, bold text marks it instead.
void TFormStatChart::SetCursorMode(int mode)
{
    cursorMode_ = uint8_t(mode);
    if (!arrowBitmap_.isNull()) {
        pbP1_->setVisible(mode == 1);
        pbdB1_->setVisible(mode == 0);
        pbdB2_->setVisible(mode == 0 && kind_ == 1);
        for (QLineEdit* e : {editP1_, editdB1_, editP2_, editdB2_}) {
            QFont f = e->font();
            f.setBold(true);
            e->setFont(f);
        }
    } else {
        pbP1_->hide();
        pbdB1_->hide();
        pbdB2_->hide();
        auto bold = [](QLineEdit* e, bool b) {
            QFont f = e->font();
            f.setBold(b);
            e->setFont(f);
        };
        bold(editdB1_, mode == 0);
        bold(editdB2_, mode == 0);
        bold(editP1_, mode == 1);
    }
}

// Writes the edits from the stored cursors and moves the slider of the derived value. The leading
// slider is left alone, since the user may be dragging it.
void TFormStatChart::ShowReadouts()
{
    if (cursorMode_ == 0) {
        if (Cursor1Index < 0) {
            editdB1_->clear();
            editP1_->clear();
            // Without a level there is no derived percentage either, so a stale one must not
            // remain.
            PercentCursor = -1;
        } else {
            editdB1_->setText(StatValueText(Cursor1Db));
            editP1_->setText(PerMilleText(Curve[size_t(Cursor1Index)]));
        }
        SyncVertTrack();
        if (kind_ == 1) {
            if (Cursor2Index < 0) {
                editdB2_->clear();
                editP2_->clear();
            } else {
                editdB2_->setText(StatValueText(Cursor2Db));
                editP2_->setText(PerMilleText(Curve[size_t(Cursor2Index)]));
            }
        }
    } else {
        if (PercentCursor < CurveMin || PercentCursor < 0) {
            editdB1_->clear();
            editP1_->clear();
            // A percentage below the curve also removes the level derived from it.
            SetCursor1(-1);
        } else {
            editdB1_->setText(Cursor1Index >= 0 ? StatValueText(Cursor1Db) : QString());
            editP1_->setText(StatValueText(PercentCursor / 10.0));
        }
        SyncHorizTrack();
    }
}

int TFormStatChart::VertOfPercent(double percent) const
{
    // Pixels below the scale top: with a top of 100 per cent and 4 pixels per per cent, 75 gives
    // 100.
    return Round((scaleTop_ / 10.0 - percent) * layout_.PxPerPercent);
}

int TFormStatChart::VertOfPerMille(int perMille) const
{
    return Round((scaleTop_ - perMille) / 10.0 * layout_.PxPerPercent);
}

void TFormStatChart::SetHoriz(int position)
{
    // The blocked signal keeps TBHorizChange from running, which would switch to mode 0 and take
    // the move for user input. SetVert does the same for mode 1.
    const QSignalBlocker b(tbHoriz_);
    tbHoriz_->setValue(position);
}

void TFormStatChart::SetVert(int position)
{
    const QSignalBlocker b(tbVert_);
    tbVert_->setValue(position);
}

void TFormStatChart::SyncVertTrack()
{
    if (tbVert_->isHidden())
        return;
    if (Cursor1Index < 0 || Curve.empty()) {
        // The lowest position is the resting place for no cursor.
        SetVert(tbVert_->maximum());
        return;
    }
    const int pos = VertOfPerMille(Curve[size_t(Cursor1Index)]);
    // Kept off the last six positions, as those mean no cursor although one is set.
    SetVert(std::clamp(pos, 0, std::max(tbVert_->maximum() - 6, 0)));
}

void TFormStatChart::SyncHorizTrack()
{
    if (tbHoriz_->isHidden())
        return;
    if (PercentCursor < CurveMin || Cursor1Index < 0 || Curve.size() < 2) {
        SetHoriz(0);
        return;
    }
    SetHoriz(HorizFromLevel(Cursor1Db));
}

void TFormStatChart::SyncTracks()
{
    if (cursorMode_ == 0) {
        // In mode 0 the level places the horizontal thumb and the vertical one follows the curve;
        // mode 1 works the other way round.
        if (!tbHoriz_->isHidden())
            SetHoriz(Cursor1Index < 0 ? 0 : HorizFromLevel(Cursor1Db));
        SyncVertTrack();
    } else {
        if (!tbVert_->isHidden())
            SetVert(PercentCursor < 0 ? tbVert_->maximum() : VertOfPerMille(PercentCursor));
        SyncHorizTrack();
    }
}

void TFormStatChart::ShowBetweenPercent()
{
    if (kind_ != 1)
        return;
    // Depends on both cursors, so it has to run after either has moved. An empty text, as with a
    // missing cursor, hides the signs too.
    const QString t = BetweenPercentText(Counts, CountedSamples, Cursor1Index, Cursor2Index);
    lMidP_->setText(t);
    lMid1_->setVisible(!t.isEmpty());
    lMidP_->setVisible(!t.isEmpty());
    lMid2_->setVisible(!t.isEmpty());
    LayoutRightGroup();
}

void TFormStatChart::SetCursors(int mode, int value1, int value2)
{
    // Without a curve there is nothing to place a cursor on; mode and edits stay as they are.
    if (Curve.empty()) {
        SetCursor1(-1);
        SetCursor2(-1);
        PercentCursor = -1;
        return;
    }
    SetCursorMode(mode);
    // Tenths of a dB to a curve index: 453 is 45.3 dB. Levels outside the range go to its nearer
    // end, and a negative value means no cursor.
    auto indexOf = [this](int value) {
        if (value < 0)
            return -1;
        const double db = value / 10.0;
        if (db > HighDb)
            return int(Curve.size()) - 1;
        if (db < LowDb)
            return 0;
        return LevelIndex(db, LowDb, HighDb, Curve.size());
    };
    if (mode == 0) {
        SetCursor1(indexOf(value1));
        PercentCursor = Cursor1Index >= 0 ? Curve[size_t(Cursor1Index)] : -1;
        if (kind_ == 1) {
            SetCursor2(indexOf(value2));
            if (dualTrack_) {
                dualTrack_->BeginUpdate();
                // The callbacks are taken off while both thumbs are set, so that the half-finished
                // state does not reach the readouts and the owner. They have to be put back before
                // leaving, or the bar would stop reporting moves.
                auto left = std::move(dualTrack_->OnLeftChange);
                auto right = std::move(dualTrack_->OnRightChange);
                dualTrack_->OnLeftChange = nullptr;
                dualTrack_->OnRightChange = nullptr;
                // Both thumbs are cleared before being set, and the indexes are then read back, so
                // the cursors agree with the positions the bar holds.
                dualTrack_->SetLeftIndex(-1);
                dualTrack_->SetRightIndex(-1);
                dualTrack_->SetLeftIndex(Cursor1Index);
                dualTrack_->SetRightIndex(Cursor2Index);
                SetCursor1(dualTrack_->LeftIndex());
                SetCursor2(dualTrack_->RightIndex());
                dualTrack_->OnLeftChange = std::move(left);
                dualTrack_->OnRightChange = std::move(right);
                dualTrack_->EndUpdate();
            }
        }
        SyncHorizTrack();
    } else {
        // In mode 1 value1 is a per-mille value; value2 is not used.
        SetPercentCursor(std::min(value1, scaleTop_));
        SetCursor1(PercentCursor >= 0 ? FindPercentile(int16_t(PercentCursor)) : -1);
        SyncVertTrack();
    }
    ShowReadouts();
}

void TFormStatChart::GetCursors(int* mode, int* value1, int* value2) const
{
    *mode = cursorMode_;
    // Gives the values in the units SetCursors takes: tenths of a dB, or per mille. A missing
    // level cursor comes out as -10, which SetCursors reads as none.
    if (cursorMode_ == 0) {
        *value1 = Round(Cursor1Db * 10);
        *value2 = Round(Cursor2Db * 10);
    } else {
        *value1 = PercentCursor;
        *value2 = 0;
    }
}

void TFormStatChart::ReapplyCursors()
{
    // Goes through levels instead of indexes, so after a change of range or curve length the
    // cursors stand at the same dB as before.
    int mode, v1, v2;
    GetCursors(&mode, &v1, &v2);
    SetCursors(mode, v1, v2);
}

// ---- Track bars ---------------------------------------------------------------------------

int TFormStatChart::HorizFromLevel(double level) const
{
    // The -1.0 of a missing cursor also lands at 0 while LowDb lies above it.
    if (level < LowDb)
        return 0;
    // With LowDb 15 and 7.5 pixels per dB, 45 dB gives 225 + 6 = 231. LevelOfHoriz is the inverse.
    return Round((level - LowDb) * layout_.PxPerDb) + 6;
}

double TFormStatChart::LevelOfHoriz(int position) const
{
    // The lower bound avoids a division by zero while no layout exists.
    return LowDb + (position - 6) / std::max(layout_.PxPerDb, 1e-9);
}

void TFormStatChart::TBHorizChange()
{
    if (kind_ != 0)
        return;
    SetCursorMode(0);
    // Takes off the 6 positions left of the plot; a negative rest leaves the index at -1, no
    // cursor.
    const int d = tbHoriz_->value() - 6;
    const int n = int(Curve.size());
    int index = -1;
    if (d >= 0 && n > 0) {
        const int range = std::max(HighDb - LowDb, 1);
        // At 7.5 pixels per dB and 10 points per dB, position 231 gives d = 225, 30 dB and index
        // 300.
        index = Round(double(n - 1) / range * d / std::max(layout_.PxPerDb, 1e-9));
        index = std::min(index, n - 1);
    }
    SetCursor1(index);
    // The percentage follows the curve at the new level, so the drawn lines cross on the curve.
    PercentCursor = Cursor1Index >= 0 ? Curve[size_t(Cursor1Index)] : -1;
    ShowReadouts();
    DrawCursorOnScreen(0);
    if (OnCursorChange)
        OnCursorChange(this);
}

void TFormStatChart::TBVertChange()
{
    SetCursorMode(1);
    const int pos = tbVert_->value();
    int p = -1;
    // The positions beyond this limit lie below the plot and remove the cursor.
    if (pos <= tbVert_->maximum() - 6) {
        // Pixels above the bottom edge, turned to per mille: in a plot of 400 with 4 pixels per
        // per cent, position 100 gives 300 / 4 x 10 = 750.
        p = Round((layout_.PlotBottom - layout_.PlotTop - pos) / std::max(layout_.PxPerPercent, 1e-9) * 10);
        p = std::min(p, dataMax_);
        if (p < 0)
            p = -1;
    }
    SetPercentCursor(p);
    // The level follows from where the curve reaches the percentage; without a hit the level
    // cursor goes away while the percent cursor stays.
    SetCursor1(PercentCursor >= 0 ? FindPercentile(int16_t(PercentCursor)) : -1);
    ShowReadouts();
    DrawCursorOnScreen(0);
    if (OnCursorChange)
        OnCursorChange(this);
}

// Lets the user take back a drag of the thumb with Esc or the right button. A true result swallows
// the event; *released reports a real release of the left button, after which the caller snaps the
// thumb.
bool TFormStatChart::TrackDrag::Event(QSlider* s, QEvent* e, bool* released)
{
    *released = false;
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        if (on) {
            // setValue emits the change signal, so cursor, readouts and picture go back along with
            // the thumb.
            s->setValue(start);
            on = false;
            SendLeftRelease(s);
        }
        return false;
    }
    if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && OnThumb(s, m->position().toPoint())) {
            on = true;
            start = s->value();
        }
        return false;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::RightButton && on) {
            // Cleared before the made-up release is sent, because that event passes through this
            // filter again.
            on = false;
            s->setValue(start);
            SendLeftRelease(s);
            return true;
        }
        // The made-up release from SendLeftRelease is not spontaneous and must not start the
        // snapping.
        if (m->button() == Qt::LeftButton && m->spontaneous()) {
            on = false;
            *released = true;
        }
    }
    return false;
}

bool TFormStatChart::HorizEvent(QEvent* e)
{
    QSlider* s = tbHoriz_;
    const int range = std::max(HighDb - LowDb, 1);
    // Distance of two curve points in dB: 80 / 800 = 0.1 for the cumulative curve, and 0.1 as well
    // while there is no curve.
    const double step01 = Curve.size() >= 2 ? double(range) / double(Curve.size() - 1) : 0.1;
    auto snap = [&](double level, double step) { return std::nearbyint(level / step) * step; };
    bool released = false;
    if (horizDrag_.Event(s, e, &released))
        return true;
    if (released) {
        // The thumb lands on the curve's next level step.
        QMetaObject::invokeMethod(this, [this, s, snap, step01] {
            // Queued, so it runs after the slider has handled the release itself and does not work
            // against its own final move.
            if (s->value() > 5) {
                const double level = snap(LevelOfHoriz(s->value()), step01);
                s->setValue(level < LowDb ? 0 : Round((level - LowDb) * layout_.PxPerDb) + 6);
            } else {
                s->setValue(0);
            }
        }, Qt::QueuedConnection);
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (key == Qt::Key_Home) {
            // Home works in two steps: first to position 6, the lowest level, then from there to
            // 0, no cursor.
            s->setValue(s->value() <= 6 ? 0 : 6);
            return true;
        }
        const bool pg = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        const bool arrows = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (!pg && !arrows)
            return false;
        const bool up = key == Qt::Key_PageDown || key == Qt::Key_Right || key == Qt::Key_Down;
        const int cur = s->value();
        // From the resting place a key for higher levels enters the plot at the lowest level, and
        // the others stay without a cursor.
        if (cur <= 5) {
            s->setValue(up ? 6 : 0);
            return true;
        }
        // Arrow keys go by one curve step, page keys by ten, which is 1 dB on the cumulative
        // curve.
        const double step = (pg ? 10 : 1) * step01 * (up ? 1 : -1);
        double level = LevelOfHoriz(cur);
        int pos = cur;
        // At 2 pixels per dB a step of 0.1 dB is 0.2 pixels and would leave the thumb where it is.
        // Steps are added until the position changes or an end is reached; the guard bounds the
        // loop.
        for (int guard = 0; guard < 100000; ++guard) {
            // Landing on multiples of the step makes page keys reach whole dB: 45.3 + 1 = 46.3
            // becomes 46.
            level = snap(level + step, std::abs(step));
            pos = level < LowDb ? 0 : Round((level - LowDb) * layout_.PxPerDb) + 6;
            if (pos != cur || pos > s->maximum() || pos == 0)
                break;
        }
        s->setValue(pos);
        // Handled here, so the slider's own stepping by pixels does not follow.
        return true;
    }
    return false;
}

bool TFormStatChart::VertEvent(QEvent* e)
{
    QSlider* s = tbVert_;
    const int max = s->maximum();
    auto posOf = [&](double percent) {
        // A percentage below the lowest value of the curve has no place on it and goes to the
        // resting position.
        return percent * 10 < CurveMin ? max : VertOfPercent(percent);
    };
    bool released = false;
    if (vertDrag_.Event(s, e, &released))
        return true;
    if (released) {
        // The thumb lands on the next tenth of a per cent.
        QMetaObject::invokeMethod(this, [this, s, posOf] {
            const int max = s->maximum();
            if (s->value() <= max - 6) {
                double pc = scaleTop_ / 10.0 - s->value() / std::max(layout_.PxPerPercent, 1e-9);
                // Held to the largest value in the data, which may lie below the scale top.
                pc = std::min(std::nearbyint(pc * 10) / 10, dataMax_ / 10.0);
                s->setValue(posOf(pc));
            } else {
                s->setValue(max);
            }
        }, Qt::QueuedConnection);
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (key == Qt::Key_End) {
            const int minPos = VertOfPerMille(CurveMin);
            // End goes to the lowest percentage of the curve first, and from there or below to the
            // resting position.
            s->setValue(s->value() >= minPos ? max : minPos);
            return true;
        }
        const bool pg = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        const bool arrows = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (!pg && !arrows)
            return false;
        const bool down = key == Qt::Key_PageDown || key == Qt::Key_Right || key == Qt::Key_Down;
        const int cur = s->value();
        if (cur > max - 6) {
            s->setValue(down ? max : VertOfPerMille(CurveMin));
            return true;
        }
        const double stepAbs = pg ? 1.0 : 0.1;
        // The position grows downwards while the percentage grows upwards, so keys for down take a
        // negative step.
        const double step = down ? -stepAbs : stepAbs;
        double pc = scaleTop_ / 10.0 - cur / std::max(layout_.PxPerPercent, 1e-9);
        const double top = dataMax_ / 10.0;
        int pos = cur;
        for (int guard = 0; guard < 100000; ++guard) {
            // Snaps to multiples of the step: page down from 45.3 gives 44.3 and lands on 44.
            pc = std::nearbyint((pc + step) / stepAbs) * stepAbs;
            pc = std::min(pc, top);
            pos = posOf(pc);
            // Stops on a change of position, at the resting place or at the largest value; without
            // the last test a capped percentage would repeat until the guard ends.
            if (pos != cur || pos >= max || pos < 0 || pc >= top)
                break;
        }
        s->setValue(pos);
        return true;
    }
    return false;
}

void TFormStatChart::DualTrackChangeLeft()
{
    if (!dualTrack_)
        return;
    SetCursorMode(0);
    SetCursor1(dualTrack_->LeftIndex());
    PercentCursor = Cursor1Index >= 0 ? Curve[size_t(Cursor1Index)] : -1;
    // The readouts come from the new index, so they follow SetCursor1; the share between the
    // cursors comes last, since it needs both.
    ShowReadouts();
    DrawCursorOnScreen(0);
    ShowBetweenPercent();
    if (OnCursorChange)
        OnCursorChange(this);
}

void TFormStatChart::DualTrackChangeRight()
{
    if (!dualTrack_)
        return;
    SetCursorMode(0);
    SetCursor2(dualTrack_->RightIndex());
    // The second cursor has no percent line, so PercentCursor stays with the first one.
    ShowReadouts();
    DrawCursorOnScreen(1);
    ShowBetweenPercent();
    if (OnCursorChange)
        OnCursorChange(this);
}

// ---- Edits --------------------------------------------------------------------------------

bool TFormStatChart::EditEvent(QLineEdit* edit, QEvent* e)
{
    switch (e->type()) {
    case QEvent::FocusIn:
        // Kept to restore the text on Esc or on unreadable input, and to see on leaving whether
        // anything was typed.
        editEntryText_ = edit->text();
        return false;
    case QEvent::FocusOut:
        // Merely passing through an edit must not apply it, as that would switch the cursor mode
        // and round the cursor to the shown text.
        if (edit->text() != editEntryText_)
            ApplyEdit(edit);
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyEdit(edit);
            // The applied text becomes the new starting point, so losing the focus afterwards does
            // not apply it a second time.
            editEntryText_ = edit->text();
            return true;
        }
        if (key == Qt::Key_Escape) {
            edit->setText(editEntryText_);
            edit->selectAll();
            // Swallowed, so that Esc here resets the text and goes no further.
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TFormStatChart::ApplyEdit(QLineEdit* edit)
{
    if (edit->isReadOnly())
        return;
    double value = 0;
    bool empty = false;
    // Text that is no number brings back the last accepted text and leaves the cursors alone.
    if (!ParseCursorText(edit->text(), &value, &empty)) {
        edit->setText(editEntryText_);
        return;
    }
    const int n = int(Curve.size());
    int which = 0;
    if (edit == editP1_) {
        int p = -1;
        if (!empty) {
            // Per cent to per mille: "12,5" gives 125. An empty edit keeps -1 and removes the
            // cursor.
            p = std::min(Round(value * 10), scaleTop_);
            if (p < 0)
                p = -1;
        }
        SetCursorMode(1);
        SetPercentCursor(p);
        SetCursor1(PercentCursor >= 0 ? FindPercentile(int16_t(PercentCursor)) : -1);
        SyncVertTrack();
        ShowReadouts();
    } else if (edit == editdB1_) {
        int i = -1;
        if (!empty) {
            // Levels above the range are held to its upper end; an empty edit keeps -1 and removes
            // the cursor.
            i = LevelIndex(std::min(value, double(HighDb)), LowDb, HighDb, Curve.size());
            if (i < 0)
                i = -1;
            else if (i >= n)
                i = n - 1;
        }
        SetCursorMode(0);
        SetCursor1(i);
        if (kind_ == 1 && dualTrack_) {
            dualTrack_->SetLeftIndex(Cursor1Index);
            // Read back from the bar, so that cursor and thumb agree on the index.
            SetCursor1(dualTrack_->LeftIndex());
        }
        PercentCursor = Cursor1Index >= 0 ? Curve[size_t(Cursor1Index)] : -1;
        SyncHorizTrack();
        ShowReadouts();
    } else if (edit == editdB2_) {
        int i = -1;
        if (!empty) {
            i = LevelIndex(value, LowDb, HighDb, Curve.size());
            if (i < 0)
                i = 0;
            else if (i >= n)
                i = -1;
        }
        SetCursorMode(0);
        SetCursor2(i);
        if (kind_ == 1 && dualTrack_) {
            dualTrack_->SetRightIndex(Cursor2Index);
            SetCursor2(dualTrack_->RightIndex());
        }
        ShowReadouts();
        which = 1;
    } else {
        return;
    }
    DrawCursorOnScreen(which);
    // The text was rewritten from the cursor by now; selecting it lets the next entry replace it.
    edit->selectAll();
    if (kind_ == 0 && OnCursorChange)
        OnCursorChange(this);
}

// ---- Window -------------------------------------------------------------------------------

void TFormStatChart::ImageMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    // A press on the picture takes the focus off an edit, which applies its text, and off a track
    // bar, whose panel takes it instead, so that arrow keys no longer move a cursor.
    QWidget* f = QApplication::focusWidget();
    if (f == tbVert_)
        panelLeft_->setFocus();
    else if (f == tbHoriz_ || (dualTrack_ && (f == dualTrack_->LeftThumb() || f == dualTrack_->RightThumb())))
        panelBottom_->setFocus();
    else
        pClient_->setFocus();
    if (button != Qt::RightButton)
        return;
    // The enabled states are fetched right before the menu opens, as the main window's commands
    // change in between.
    PopupMenuEntries();
    pMenu_->popup(image_->mapToGlobal(pos));
}

void TFormStatChart::BtnCloseClick()
{
    // The pane does not close itself; it reports the wish and leaves the rest to its owner.
    if (OnPaneClose)
        OnPaneClose(this);
}

void TFormStatChart::BtnMaximizedClick()
{
    // Does nothing while already maximised, since exec() below is still running then, or without a
    // panel to return to.
    if (maximized_ || !homePanel_)
        return;
    // Position and size are taken before the panel is hidden; the dialog starts from the place of
    // the pane.
    const QPoint at = homePanel_->mapToGlobal(QPoint(0, 0));
    const QSize size = homePanel_->size();
    homePanel_->hide();
    setGeometry(QRect(at, size));
    pClient_->setParent(this);
    // The dialog has a title bar of its own, so the strip inside the pane goes away until
    // ReturnHome.
    panelTop_->hide();
    pClient_->setGeometry(rect());
    pClient_->show();
    QString caption = topLabel_->text();
    while (caption.startsWith(QLatin1Char(' ')))
        caption.remove(0, 1);
    if (!dataName_.isEmpty())
        caption += QStringLiteral("   ") + dataName_;
    setWindowTitle(caption);
    // The main window cannot finish closing while exec() below waits, so its closing event ends
    // the dialog. The connection is removed once exec() returns.
    const auto hook = connect(&ViewerEvents(), &TViewerEvents::MainClosing, this, [this] {
        hide();
        close();
    });
    // Set before exec(), because showEvent and hideEvent act on it.
    maximized_ = true;
    exec();
    disconnect(hook);
    maximized_ = false;
    // hideEvent normally has brought the frame home by now; this catches the case where it has
    // not.
    if (pClient_->parent() == this)
        ReturnHome();
}

void TFormStatChart::ReturnHome()
{
    // The flag stops a second entry through events raised by the moves below.
    if (returning_ || !homePanel_)
        return;
    returning_ = true;
    panelTop_->show();
    // Without the filter the move causes no layout in between; PClientResize runs once at the end,
    // when parent, strip and size are final.
    pClient_->removeEventFilter(this);
    pClient_->setParent(homePanel_);
    pClient_->setGeometry(homePanel_->contentsRect());
    pClient_->installEventFilter(this);
    pClient_->show();
    homePanel_->show();
    PClientResize();
    returning_ = false;
}

void TFormStatChart::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (maximized_)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormStatChart::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // Hiding is common to all ways of ending the dialog, so the frame goes back here whichever was
    // used.
    if (maximized_ && pClient_->parent() == this)
        ReturnHome();
}

void TFormStatChart::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && maximized_ && isVisible()) {
        const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        // Restoring the window from maximised stands for going back to the home panel, so it
        // closes the dialog; minimising does not. The close is queued so that the state change is
        // finished first.
        if ((old & Qt::WindowMaximized) && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
}

void TFormStatChart::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // While the frame sits in the home panel it follows that panel, not the dialog.
    if (pClient_ && pClient_->parent() == this)
        pClient_->setGeometry(rect());
}

void TFormStatChart::keyPressEvent(QKeyEvent* e)
{
    // The maximised pane has no cancel button: Esc does not close it.
    if (e->key() == Qt::Key_Escape) {
        // Accepted without effect, because QDialog's own handling would reject the dialog on Esc.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFormStatChart::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == pClient_ && e->type() == QEvent::Resize) {
        // The frame may be resized by the home panel or by the dialog; both lead here, so the
        // layout is done in one place.
        PClientResize();
        return false;
    }
    if (watched == homePanel_ && e->type() == QEvent::Resize) {
        // While maximised the frame belongs to the dialog and must not take the panel's size.
        if (pClient_->parent() == homePanel_)
            pClient_->setGeometry(homePanel_->contentsRect());
        return false;
    }
    if (watched == panelTop_ && e->type() == QEvent::MouseButtonDblClick) {
        // Queued because maximising gives the widgets a new parent and enters exec(); the double
        // click should be finished before that.
        QMetaObject::invokeMethod(this, [this] { BtnMaximizedClick(); }, Qt::QueuedConnection);
        return true;
    }
    if (watched == tbHoriz_)
        return HorizEvent(e);
    if (watched == tbVert_)
        return VertEvent(e);
    for (QLineEdit* ed : {editP1_, editdB1_, editP2_, editdB2_})
        if (watched == ed)
            return EditEvent(ed, e);
    if (e->type() == QEvent::MouseButtonPress) {
        if (watched == panelLeft_) {
            // Moving the focus to the panel ends the input in an edit, which applies a changed
            // text through FocusOut.
            panelLeft_->setFocus();
        } else if (watched == panelBottom_ || (watched->parent() == panelBottom_ && qobject_cast<QLabel*>(watched))) {
            panelBottom_->setFocus();
        }
    }
    return false;
}

} // namespace ziruvav
