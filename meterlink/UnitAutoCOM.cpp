/*
 * Shows a dialog that picks serial line settings or, in search mode, tries them on the serial
 * ports until meters answer. PrepareSearch turns the ticked boxes into value lists and one record
 * per port, and StartSearch sends the first probes. After that, port events and a 100 ms timer
 * move the records through the combinations until they are Done. CheckSearchEnd then schedules
 * FinishSearch, which takes a single meter, offers a choice of several or reports none. Handlers
 * let the event loop run, so code that calls them checks searchDone_ and searches_ again before
 * going on.
 */
#include "UnitAutoCOM.h"

#include "ConfBox.h"
#include "Cp1250.h"
#include "PortLink.h"
#include "SpyCOMHelpers.h"
#include "System.h"
#include "Timing.h"
#include "Zel20Identify.h"

#include <iterator>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>

namespace meterlink {

namespace {

// Unit-level state: lives for the program's run, shared by every dialog.
uint16_t gAllowedBauds = 1u << br038400;
// In these masks bit v stands for the enum value v. The baud rate mask can gain bits while the
// program runs, when a dialog without its own sets starts with another rate; the other three
// change only in ResetUnitState, which writes the same values again.
uint8_t gAllowedParities = 1u << pbNone;
uint8_t gAllowedDataBits = 1u << dbEight;
uint8_t gAllowedStopBits = 1u << sbOne;
// The ticked values of each group as bit masks, in the order baud rate, parity, data bits, stop
// bits. Zero means nothing is remembered yet, and the next search dialog without its own sets
// fills in its starting value. PrepareSearch stores the ticks, so the next dialog opens with them.
uint16_t gChecked[4] = {0, 0, 0, 0};
// The line that gets the next progress mark from the timer. It outlives the dialog, so a later
// search with fewer ports can find it past the end; TimerTimer wraps it before use.
int gNextMarkLine = 0;

constexpr int kMargin = 7;
constexpr int kButtonHeight = 27;
constexpr int kGlyphSize = 16;   // one image of a button's glyph
constexpr int kLineHeight = 16;  // a line of the port list
const QChar kBullet(0x2022);   // the bullet of code page 1250 (0x95)

// The group numbers used throughout: 0 baud rate, 1 parity, 2 data bits and any other value stop
// bits. The value must stay below the width of the shifted operand.
bool ProgramAllowed(int group, int value)
{
    switch (group) {
    case 0: return (gAllowedBauds >> value) & 1u;
    case 1: return (gAllowedParities >> value) & 1u;
    case 2: return (gAllowedDataBits >> value) & 1u;
    default: return (gAllowedStopBits >> value) & 1u;
    }
}

// The values each group offers, in order (the baud rates from firstBaud to 115200).
std::vector<int> Offered(int group, int firstBaud)
{
    switch (group) {
    case 0: {
        std::vector<int> v;
        for (int b = firstBaud; b <= 10; ++b)
            v.push_back(b);
        return v;
    }
    // These are indexes, not the values shown: data bits index 0 means 4 bits and index 4 means 8
    // bits.
    case 1: return {0, 1, 2, 3, 4};
    case 2: return {0, 1, 2, 3, 4};
    default: return {0, 1, 2};
    }
}

QString StopBitsText(int v) { return v == 0 ? QStringLiteral("1") : v == 1 ? QStringLiteral("1.5") : QStringLiteral("2"); }

// A button's picture made of two images side by side: as it is, and greyed out.
QPixmap TwoImageGlyph(const std::function<void(QPainter&, bool disabled)>& draw)
{
    // The strip is 32 by 16 pixels. Draw runs three times: once in colour on the left half, then
    // twice greyed on the right half. The first grey pass is offset by one pixel right and down,
    // and the second covers it at the exact place, which leaves a light edge as the embossed look.
    QPixmap strip(2 * kGlyphSize, kGlyphSize);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, false);
    p.translate(kGlyphSize + 1, 1);   // the embossed shadow of the greyed image
    draw(p, true);
    // Translations add up: after 17,1 this step puts the origin at 16,0, the exact start of the
    // second image.
    p.translate(-1, -1);
    draw(p, true);
    return strip;
}

// The white shadow pass and the grey pass replace the given colour; the enabled image keeps it.
QColor Tint(bool disabled, bool shadow, QColor normal)
{
    if (!disabled)
        return normal;
    return shadow ? QColor(255, 255, 255) : QColor(128, 128, 128);
}

} // namespace

// The loupe of the search button: a round lens in a dark rim with a handle.
QPixmap ZelLoupeGlyph()
{
    // Counts the greyed passes so that the first one can be drawn as the shadow. The counter is
    // local to the call, so each glyph built starts from 0.
    int pass = 0;
    return TwoImageGlyph([&pass](QPainter& p, bool disabled) {
        // The short circuit matters: pass does not advance for the coloured image, so the first
        // disabled call still sees 0 and takes the shadow colour, and the second sees 1 and takes
        // grey.
        const bool shadow = disabled && pass++ == 0;
        p.setPen(QPen(Tint(disabled, shadow, QColor(128, 64, 0)), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
        p.setPen(QPen(Tint(disabled, shadow, QColor(0, 0, 0)), 1.5));
        p.setBrush(disabled ? QBrush(Qt::NoBrush) : QBrush(QColor(176, 224, 255)));
        p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
        if (!disabled) {
            p.setPen(QPen(QColor(255, 255, 255), 1.2));
            // Arc angles are given in sixteenths of a degree, so this highlight starts at 100
            // degrees and spans 70.
            p.drawArc(QRectF(3.5, 3.5, 6, 6), 100 * 16, 70 * 16);
        }
    });
}

// The OK mark: a green tick.
QPixmap OkGlyph()
{
    int pass = 0;
    return TwoImageGlyph([&pass](QPainter& p, bool disabled) {
        const bool shadow = disabled && pass++ == 0;
        p.setPen(QPen(Tint(disabled, shadow, QColor(0, 128, 0)), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6, 12.5), QPointF(13.5, 3.5)}));
    });
}

// The Cancel mark: a red cross.
QPixmap CancelGlyph()
{
    int pass = 0;
    return TwoImageGlyph([&pass](QPainter& p, bool disabled) {
        const bool shadow = disabled && pass++ == 0;
        p.setPen(QPen(Tint(disabled, shadow, QColor(192, 0, 0)), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

namespace {

// Splits the strip into the normal and the disabled picture of one icon. The width of the whole
// strip, 32 and not 16, is kept as a property, because the button widths are worked out from both
// images.
void SetButtonGlyph(QPushButton* button, const QPixmap& strip)
{
    QIcon icon;
    icon.addPixmap(strip.copy(0, 0, kGlyphSize, kGlyphSize), QIcon::Normal);
    icon.addPixmap(strip.copy(kGlyphSize, 0, kGlyphSize, kGlyphSize), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button->setProperty("glyphWidth", strip.width());
}

// The port lines, drawn by the dialog: fixed height, the text 2 pixels from the left.
class TPortLineDelegate : public QStyledItemDelegate {
public:
    using TDraw = std::function<void(QPainter*, const QRect&, const QString&)>;
    // The delegate holds no state of the search. It asks through the callbacks at each paint, so a
    // change of the texts or of the end flag shows at the next repaint without touching the model.
    TPortLineDelegate(QObject* parent, std::function<QString(int)> text, std::function<bool()> ended, TDraw draw)
        : QStyledItemDelegate(parent), text_(std::move(text)), ended_(std::move(ended)), draw_(std::move(draw)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kLineHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* list = option.widget;
        const QPalette& pal = list ? list->palette() : option.palette;
        const bool ended = ended_();
        // No line is highlighted until ended_ reports true, even if the list already has a
        // selected row. While the search runs a line is a progress display and not a choice.
        const bool selected = ended && (option.state & QStyle::State_Selected);
        const bool focused = option.state & QStyle::State_HasFocus;
        QRect r = option.rect;
        // Before the end the focused row is filled one pixel smaller on each side, and no focus
        // frame is drawn for it.
        if (!ended && focused)
            r.adjust(1, 1, -1, -1);
        p->save();
        p->fillRect(r, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        const bool enabled = !list || list->isEnabled();
        p->setPen(pal.color(selected ? QPalette::HighlightedText
                                     : enabled ? QPalette::Text : QPalette::PlaceholderText));
        p->setFont(list ? list->font() : option.font);
        p->setClipRect(r);
        // The text comes from the callback and not from the model index, since the list items are
        // empty while the search runs.
        if (index.row() >= 0)
            draw_(p, r, text_(index.row()));
        p->restore();
        // The focus frame is drawn after restore, so it is not cut by the clip rectangle set for
        // the text.
        if (ended && focused && list) {
            QStyleOptionFocusRect fr;
            fr.rect = option.rect;
            fr.state = QStyle::State_None;
            fr.backgroundColor = pal.color(selected ? QPalette::Highlight : QPalette::Base);
            list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, p, list);
        }
    }

private:
    std::function<QString(int)> text_;
    std::function<bool()> ended_;
    TDraw draw_;
};

// The width of a button's glyph bitmap (both images).
int GlyphWidth(const QPushButton* b) { return b->property("glyphWidth").toInt(); }

} // namespace

// Puts the shared masks, the remembered ticks and the mark position back to their starting values.
// Dialogs already built keep their boxes as they are.
void TFormAutoCom::ResetUnitState()
{
    gAllowedBauds = 1u << br038400;
    gAllowedParities = 1u << pbNone;
    gAllowedDataBits = 1u << dbEight;
    gAllowedStopBits = 1u << sbOne;
    for (uint16_t& c : gChecked)
        c = 0;
    gNextMarkLine = 0;
}

QString TFormAutoCom::Text(const char* polish, const char* english) const
{
    return QString::fromUtf8(langIndex_ == 1 ? english : polish);
}

// Answers from this dialog's own sets or from the shared masks, never from a mix of both. A value
// must pass here to be enabled, ticked by default or tried in a search.
bool TFormAutoCom::Allowed(int group, int value) const
{
    if (!setup_.OwnSets)
        return ProgramAllowed(group, value);
    return (ownSets_[group] >> value) & 1u;
}

// Fills in the line, the language and the mode; the remaining fields keep the defaults of
// TAutoComSetup, so that structure decides the first baud rate, the sweep and the automatic start.
TAutoComSetup TFormAutoCom::Zel20Setup(uint8_t baudIndex, uint8_t parityIndex, uint8_t dataBitsIndex,
                                       uint8_t stopBitsIndex, int languageIndex, bool searchMode)
{
    TAutoComSetup s;
    s.Line = {baudIndex, parityIndex, dataBitsIndex, stopBitsIndex};
    s.Language = languageIndex;
    s.SearchMode = searchMode;
    return s;
}

TFormAutoCom::TFormAutoCom(QWidget* owner, uint8_t baudIndex, uint8_t parityIndex, uint8_t dataBitsIndex,
                           uint8_t stopBitsIndex, int languageIndex, bool searchMode)
    : TFormAutoCom(owner, Zel20Setup(baudIndex, parityIndex, dataBitsIndex, stopBitsIndex, languageIndex, searchMode))
{
}

// Builds both pages at once, with the same size and place, and leaves the search page hidden. The
// order matters: the allowed sets are completed first because the boxes read them, the boxes give
// the page size, and CheckSelection runs last because it needs both the boxes and the OK button.
TFormAutoCom::TFormAutoCom(QWidget* owner, const TAutoComSetup& setup)
    : QDialog(owner), setup_(setup), searchMode_(setup.SearchMode), langIndex_(setup.Language == 1 ? 1 : 0),
      baudIndex_(setup.Line[0]), parityIndex_(setup.Line[1]), dataBitsIndex_(setup.Line[2]),
      stopBitsIndex_(setup.Line[3])
{
    const uint8_t baudIndex = setup.Line[0], parityIndex = setup.Line[1], dataBitsIndex = setup.Line[2],
                  stopBitsIndex = setup.Line[3];
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(10);
    setFont(f);
    resultPort_ = Text("żaden", "none");
    if (setup_.OwnSets) {
        // A starting value outside its set is added to it.
        for (int g = 0; g < 4; ++g) {
            ownSets_[g] = setup_.Sets[size_t(g)];
            // An index of 16 or more has no bit in a 16-bit set and is left out. With a set of
            // 0x0100 and a starting index of 10 the result is 0x0500.
            if (setup.Line[size_t(g)] < 16)
                ownSets_[g] |= uint16_t(1u << setup.Line[size_t(g)]);
        }
    } else if (baudIndex <= 15) {
        // Without own sets the starting baud rate is added to the shared mask, so it stays
        // selectable in later dialogs too. The starting parity, data bits and stop bits are not
        // added: outside their mask they appear as disabled boxes.
        gAllowedBauds |= uint16_t(1u << baudIndex);
    }
    defaults_[0] = baudIndex;
    defaults_[1] = parityIndex;
    defaults_[2] = dataBitsIndex;
    defaults_[3] = stopBitsIndex;
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { TimerTimer(); });

    QString mainTitle;
    // Without an owner the window active at this moment supplies the title, before this dialog
    // takes its place.
    if (QWidget* w = owner ? owner->window() : QApplication::activeWindow())
        mainTitle = w->windowTitle();
    setWindowTitle(mainTitle + QStringLiteral("  ")
                   + (searchMode_ ? Text("wyszukiwanie miernika", "Meter searching") : Text("ustawienia portu", "Port settings")));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    // The criteria page.
    panelSets_ = new QWidget(this);
    labelSearchBy_ = new QLabel(Text("Uwzględniaj podczas wyszukiwania: ", "Define searching criteria: "), panelSets_);
    QFont bold = labelSearchBy_->font();
    bold.setBold(true);
    labelSearchBy_->setFont(bold);
    labelSearchBy_->adjustSize();
    labelSearchBy_->move(kMargin, kMargin);
    labelSearchBy_->setVisible(searchMode_);
    static const char* const headings[4][2] = {{"Prędkość transmisji: ", "Baud rate: "},
                                               {"Parzystość: ", "Parity: "},
                                               {"Bity danych: ", "Data bits: "},
                                               {"Bity stopu: ", "Stop bits: "}};
    static const char* const parities[5][2] = {{"brak", "none"}, {"nieparzyste", "odd"}, {"parzyste", "even"},
                                               {"znacznik", "mark"}, {"spacja", "space"}};
    const int headingTop = searchMode_ ? 2 * kMargin + labelSearchBy_->height() : kMargin;
    int x = kMargin, bottom = 0;
    const uint8_t given[4] = {baudIndex, parityIndex, dataBitsIndex, stopBitsIndex};
    for (int g = 0; g < 4; ++g) {
        auto* heading = new QLabel(Text(headings[g][0], headings[g][1]), panelSets_);
        heading->adjustSize();
        heading->move(x, headingTop);
        // Each group gets a panel of its own, because radio buttons exclude one another among the
        // children of one parent. With a common parent, choosing a parity would clear the baud
        // rate.
        auto* panel = new QWidget(panelSets_);
        // Seeds the remembered ticks on first use. A non-zero mask comes from an earlier dialog
        // and wins over the starting value given here.
        if (!setup_.OwnSets && searchMode_ && gChecked[g] == 0 && given[g] < 16)
            gChecked[g] = uint16_t(1u << given[g]);
        int k = 0, width = heading->width();
        const int h = FontHeight(font());
        for (int v : Offered(g, setup_.FirstBaud)) {
            QString caption;
            if (g == 0)
                caption = QString::number(BaudRateValue(TBaudRate(v)));
            else if (g == 1)
                caption = Text(parities[v][0], parities[v][1]);
            else if (g == 2)
                caption = QString::number(v + 4);
            else
                caption = StopBitsText(v);
            QAbstractButton* box = searchMode_ ? static_cast<QAbstractButton*>(new QCheckBox(caption, panel))
                                               : static_cast<QAbstractButton*>(new QRadioButton(caption, panel));
            // The index travels with the box as a property, so the later code reads the value from
            // there and does not depend on the caption or the position.
            box->setProperty("value", v);
            const int w = TextWidthOfFont(box->font(), QLatin1Char(' ') + caption) + CheckBoxWidth();
            box->setGeometry(kMargin, k * (h + 4), w, h);
            box->setEnabled(Allowed(g, v));
            // With own sets a sweep ticks every allowed value, and otherwise just the starting one
            // is ticked. Without own sets a search takes the remembered ticks. A disabled box is
            // never ticked, so a starting value that is not allowed can leave its group empty.
            if (searchMode_ && setup_.OwnSets)
                box->setChecked(box->isEnabled() && (setup_.Sweep || v == given[g]));
            else if (searchMode_)
                box->setChecked(box->isEnabled() && ((gChecked[g] >> v) & 1u));
            else
                box->setChecked(box->isEnabled() && v == given[g]);
            // The clicked signal comes from the user and not from setChecked, so filling the boxes
            // here does not call CheckSelection while btnOK_ does not exist yet.
            connect(box, &QAbstractButton::clicked, this, [this] { CheckSelection(); });
            width = std::max(width, kMargin + w);
            boxes_[g].push_back(box);
            ++k;
        }
        panel->setGeometry(x, heading->y() + heading->height() + 4, width, k * (h + 4));
        bottom = std::max(bottom, panel->y() + panel->height());
        // Moves to the next column. After the last group x is the width of all the columns with
        // their margins.
        x += width + kMargin;
    }
    btnOK_ = new QPushButton(searchMode_ ? Text("Szukaj", "Search") : Text("Ustaw", "Set"), panelSets_);
    btnCancel_ = new QPushButton(Text("Anuluj", "Cancel"), panelSets_);
    btnDefault_ = new QPushButton(Text("Domyślne", "Default"), panelSets_);
    btnDefault_->setVisible(searchMode_);
    SetButtonGlyph(btnOK_, searchMode_ ? ZelLoupeGlyph() : OkGlyph());   // the loupe of either program
    SetButtonGlyph(btnCancel_, CancelGlyph());
    // ArrangeButtons: OK and Cancel as wide as the wider caption with its glyph bitmap;
    // Default alike; Cancel m before the right edge, OK m left of it, Default at the margin.
    const int btnW = std::max(TextWidthOfFont(btnOK_->font(), btnOK_->text()) + GlyphWidth(btnOK_),
                              TextWidthOfFont(btnCancel_->font(), btnCancel_->text()) + GlyphWidth(btnCancel_)) + 12;
    // The page is as wide as the columns or as its row of buttons, whichever is larger. Default
    // counts as a third button in search mode, where it is visible.
    const int pageW = std::max(x, (searchMode_ ? 3 : 2) * btnW + 4 * kMargin);
    const int btnTop = bottom + 4 + 2 * kMargin;
    btnCancel_->setGeometry(pageW - kMargin - btnW, btnTop, btnW, kButtonHeight);
    btnOK_->setGeometry(btnCancel_->x() - kMargin - btnW, btnTop, btnW, kButtonHeight);
    btnDefault_->setGeometry(kMargin, btnTop, btnW, kButtonHeight);
    const int pageH = btnTop + kButtonHeight + kMargin;
    panelSets_->setGeometry(0, 0, pageW, pageH);
    connect(btnOK_, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnDefault_, &QPushButton::clicked, this, [this] { BtnDefaultClick(); });
    btnOK_->setDefault(true);

    // The search page: the same size and place.
    panelSearch_ = new QWidget(this);
    panelSearch_->setGeometry(0, 0, pageW, pageH);
    labelSearch_ = new QLabel(panelSearch_);
    labelSearch_->setFont(bold);
    labelSearch_->move(kMargin, kMargin);
    labelSearch_->resize(pageW - 2 * kMargin, FontHeight(bold));
    btnStopOK_ = new QPushButton(Text("Zatrzymaj", "Stop"), panelSearch_);
    SetButtonGlyph(btnStopOK_, CancelGlyph());
    // The button is at least as wide as the ones on the first page. It keeps this width when its
    // caption changes to OK after the search.
    const int stopW = std::max(TextWidthOfFont(btnStopOK_->font(), btnStopOK_->text()) + 27 + 12, btnW);
    btnStopOK_->setGeometry(pageW - kMargin - stopW, pageH - kMargin - kButtonHeight, stopW, kButtonHeight);
    // Keeps the Enter key from pressing Stop just because the button has the focus.
    btnStopOK_->setAutoDefault(false);
    connect(btnStopOK_, &QPushButton::clicked, this, [this] { BtnStopOKClick(); });
    // The port lines: drawn by the dialog, 16 pixels each, in bold, with a flat border.
    listBox_ = new QListWidget(panelSearch_);
    QFont listFont(QStringLiteral("MS Sans Serif"));
    listFont.setPixelSize(11);
    listFont.setBold(true);
    listBox_->setFont(listFont);
    listBox_->setFrameShape(QFrame::Box);
    listBox_->setFrameShadow(QFrame::Plain);
    listBox_->setLineWidth(1);
    listBox_->setUniformItemSizes(true);
    // The list does not take ownership of a delegate, so the list is passed as the parent to have
    // it deleted. The callbacks use choice_ to switch from lineTexts_ to the list's own items.
    listBox_->setItemDelegate(new TPortLineDelegate(
        listBox_,
        [this](int row) {
            if (!choice_)
                return row < lineTexts_.size() ? lineTexts_[row] : QString();
            QListWidgetItem* item = listBox_->item(row);
            return item ? item->text() : QString();
        },
        [this] { return choice_; },
        [this](QPainter* p, const QRect& r, const QString& t) { DrawLineText(p, r, t); }));
    listBox_->setGeometry(kMargin, 2 * kMargin + labelSearch_->height(), pageW - 2 * kMargin,
                          btnStopOK_->y() - kMargin - (2 * kMargin + labelSearch_->height()));
    connect(listBox_, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
    // This signal also fires while the list is being filled or cleared; ListBoxClick ignores the
    // calls that come before the result list is in use.
    connect(listBox_, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    connect(listBox_, &QListWidget::itemDoubleClicked, this, [this] {
        if (searchDone_)
            BtnStopOKClick();
    });
    panelStatus_ = new QLabel(panelSearch_);
    panelStatus_->setFrameShape(QFrame::Panel);
    panelStatus_->setFrameShadow(QFrame::Sunken);
    panelStatus_->setGeometry(0, pageH - FontHeight(font()) - 2, pageW, FontHeight(font()) + 2);
    panelStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panelStatus_->hide();
    panelSearch_->hide();

    setFixedSize(pageW, pageH);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(std::max(area.left(), area.center().x() - pageW / 2), std::max(area.top(), area.center().y() - pageH / 2));
    }
    CheckSelection();

    if (searchMode_) {
        // Looks for ports before the dialog is shown, so that a search without ports can end
        // early. BtnOKClick reads the list again, since ports can come and go while the criteria
        // page is open.
        GetSerialPortList(portList_, langIndex_);
        if (portList_.isEmpty()) {
            // No serial port: the message, then the modal run ends with Cancel.
            QTimer::singleShot(0, this, [this] {
                HideForMessage();
                NoPortMessage();
                RepaintOwner();
                reject();
            });
            // Keeps showEvent from starting the search on its own while the message is pending.
            firstActivate_ = false;
        }
    }
}

TFormAutoCom::~TFormAutoCom()
{
    ClosePorts();
}

QString TFormAutoCom::LineText(int i) const
{
    // What the line shows: its text while the search runs, then the list's own item.
    if (!choice_)
        return i >= 0 && i < lineTexts_.size() ? lineTexts_[i] : QString();
    QListWidgetItem* item = listBox_->item(i);
    return item ? item->text() : QString();
}

void TFormAutoCom::HideForMessage()
{
    // Really hidden: on a desktop without a compositor a transparent window still covers
    // what lies under it. The modal run ends with the message's answer.
    hide();
    RepaintOwner();
}

void TFormAutoCom::RepaintOwner()
{
    if (QWidget* owner = parentWidget())
        owner->window()->repaint();
}

void TFormAutoCom::NoPortMessage()
{
    ConfirmOK(this, Text("Nie wykryto portów szeregowych.", "Serial port not found."), windowTitle(), 48);
}

// ---------------------------------------------------------------- what a variant decides

QByteArray TFormAutoCom::ProbeFrame() const { return MakeIdentifyFrame(); }

// Allows twice the time of a 255-byte transfer at the record's line settings plus the port's
// time-out. With a transfer time of 67 ms and a time-out of 50 ms the wait is 2 * (67 + 50) = 234
// ms. The record must already have its port.
uint32_t TFormAutoCom::AnswerWait(const TRecSearch& r) const
{
    return uint32_t(2 * (TransferTimeMs(TBaudRate(r.Baud), TDataBits(r.DataBits), TParityBit(r.Parity),
                                        TStopBits(r.StopBits), 255)
                         + r.Port->TimeOut()));
}

// Tells an echo of the probe from an answer. The answer text is written only when a serial number
// was found; otherwise the caller's text stays as it was, and the port still counts as one with a
// meter.
TFormAutoCom::TFrameKind TFormAutoCom::ClassifyFrame(const TRecSearch& r, const QByteArray& frame, QString* answer) const
{
    if (frame.size() == r.Probe.size() && frame.compare(r.Probe, Qt::CaseInsensitive) == 0)
        return TFrameKind::Echo;
    // Any other frame is a meter's answer; the identification names it by its serial number.
    if (uint8_t(frame[3]) == 0x81) {
        QString serial;
        const QByteArray data = frame.mid(5, frame.size() - 6);
        for (const QByteArray& line : data.split('\0'))
            IsSerialNumberLine(plat::FromCp1250(line), serial);
        if (!serial.isEmpty())
            *answer = QStringLiteral("ZEL-20 ") + serial;
    }
    return TFrameKind::Answer;
}

QString TFormAutoCom::StartLine(int i) const { return portList_.value(i) + QStringLiteral(": "); }

// Needs the record of the port to exist, unlike StartLine, which works from the port list and
// gives just the colon and blank for an index outside it.
QString TFormAutoCom::PortLine(int i, const QString& text) const
{
    return searches_[size_t(i)]->SerialName + QStringLiteral(":  ") + text;
}

bool TFormAutoCom::ReportNothingFound() const { return true; }

void TFormAutoCom::DrawLineText(QPainter* p, const QRect& r, const QString& text)
{
    p->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Enables OK only when every group has a ticked box, since an empty group would leave no
// combination to try. In the settings mode it also copies the chosen values into the result
// fields. In search mode these fields stay untouched until a meter is found or picked.
void TFormAutoCom::CheckSelection()
{
    bool all = true;
    for (int g = 0; g < 4 && all; ++g) {
        QAbstractButton* checked = nullptr;
        for (QAbstractButton* b : boxes_[g])
            if (b->isChecked()) {
                checked = b;
                break;
            }
        if (!checked) {
            all = false;
            break;
        }
        // In the settings mode a group has one checked radio button at most, so the first one met
        // is the choice.
        if (!searchMode_) {
            const uint8_t v = uint8_t(checked->property("value").toInt());
            (g == 0 ? baudIndex_ : g == 1 ? parityIndex_ : g == 2 ? dataBitsIndex_ : stopBitsIndex_) = v;
        }
    }
    btnOK_->setEnabled(all);
}

void TFormAutoCom::BtnDefaultClick()
{
    if (!searchMode_)
        return;
    for (int g = 0; g < 4; ++g)
        for (QAbstractButton* b : boxes_[g]) {
            const int v = b->property("value").toInt();
            // A default that is not allowed stays unticked, which can leave a group empty and OK
            // disabled. setChecked raises no clicked signal, so CheckSelection has to be called
            // afterwards.
            b->setChecked(v == defaults_[g] && Allowed(g, v));
        }
    CheckSelection();
}

void TFormAutoCom::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The flag makes this happen on the first show only; a later show of the same dialog does not
    // start another search.
    if (firstActivate_) {
        firstActivate_ = false;
        // The click is queued so that the show finishes first. It goes through the button, so
        // nothing starts when OK is disabled because a group is empty.
        if (searchMode_ && setup_.StartAtOnce)
            QTimer::singleShot(0, this, [this] { btnOK_->click(); });
    }
}

void TFormAutoCom::BtnOKClick()
{
    if (!searchMode_) {
        accept();
        return;
    }
    panelSets_->hide();
    GetSerialPortList(portList_, langIndex_);
    if (portList_.isEmpty()) {
        HideForMessage();
        NoPortMessage();
        RepaintOwner();
        reject();
        return;
    }
    labelSearch_->setText(portList_.size() == 1 ? Text("Trwa wyszukiwanie miernika...", "Looking for meter...")
                                                : Text("Trwa wyszukiwanie mierników...", "Looking for meters..."));
    // The records and line texts must be ready before the page appears, because painting the list
    // reads the line texts.
    PrepareSearch();
    panelSearch_->show();
    // Draws the search page now, because StartSearch goes straight on to opening ports and the
    // page would otherwise wait for the first turn of the event loop.
    repaint();
    StartSearch();
}

// Sets up a new search from the ticked boxes. The value lists must be complete before the records
// are made, because SetCombination works out its choice from their sizes.
void TFormAutoCom::PrepareSearch()
{
    foundList_.clear();
    baudList_.clear();
    parityList_.clear();
    dataBitsList_.clear();
    stopBitsList_.clear();
    btnStopOK_->setText(Text("Zatrzymaj", "Stop"));
    SetButtonGlyph(btnStopOK_, CancelGlyph());
    panelStatus_->hide();
    choice_ = false;
    // A local copy, so that a dialog with its own sets can use the ticks without changing the
    // remembered ones.
    uint16_t checked[4] = {0, 0, 0, 0};
    for (int g = 0; g < 4; ++g) {
        for (QAbstractButton* b : boxes_[g])
            if (b->isChecked())
                checked[g] |= uint16_t(1u << b->property("value").toInt());
        if (!setup_.OwnSets)
            gChecked[g] = checked[g];
    }
    const auto usable = [this, &checked](int g, int v) { return Allowed(g, v) && ((checked[g] >> v) & 1u); };
    // Baud rates are listed from the highest index down, so the fastest allowed rate is tried
    // first. The other groups go upwards.
    for (int v = 10; v >= setup_.FirstBaud; --v)
        if (usable(0, v))
            baudList_.push_back(uint8_t(v));
    for (int v = 0; v <= 4; ++v)
        if (usable(1, v))
            parityList_.push_back(uint8_t(v));
    for (int v = 0; v <= 4; ++v)
        if (usable(2, v))
            dataBitsList_.push_back(uint8_t(v));
    for (int v = 0; v <= 2; ++v)
        if (usable(3, v))
            stopBitsList_.push_back(uint8_t(v));
    // This empties searches_, so it must come before the new records are added. Records left from
    // an earlier search would also shift the indexes that tie ports to lines.
    ClosePorts();
    listBox_->clear();
    lineTexts_.clear();
    for (int i = 0; i < portList_.size(); ++i) {
        auto rec = std::make_unique<TRecSearch>();
        rec->SerialName = portList_[i];
        searches_.push_back(std::move(rec));
        // The record, the line text and the list item are added together, so one index i serves
        // for all three. SetCombination comes last because it may write a final text into this
        // line.
        lineTexts_ << StartLine(i);
        listBox_->addItem(QString());   // the dialog draws the line from its text
        RefreshListBoxItem(i);
        SetCombination(i, 0);
    }
}

int TFormAutoCom::Combinations() const
{
    // The product is 0 as soon as one group has no usable value. SetCombination then ends every
    // port at once with the not found text.
    return int(baudList_.size() * parityList_.size() * dataBitsList_.size() * stopBitsList_.size());
}

void TFormAutoCom::SetLine(int i, const QString& text)
{
    if (i < 0 || i >= lineTexts_.size())
        return;
    lineTexts_[i] = text;
    RefreshListBoxItem(i);
}

// Repaints one line immediately, so progress shows even while the event loop is held up. The
// repaint is skipped for a hidden list, which draws everything when it is shown.
void TFormAutoCom::RefreshListBoxItem(int i)
{
    if (QListWidgetItem* item = listBox_->item(i))
        if (listBox_->isVisible())
            listBox_->viewport()->repaint(listBox_->visualItemRect(item));
}

// Gives port i its combination number k, or ends the port when k is out of range. Callers pass -1
// to end it on purpose, and going one past the last combination ends it in the same way.
void TFormAutoCom::SetCombination(int i, int k)
{
    TRecSearch& r = *searches_[size_t(i)];
    const int N = Combinations();
    if (k < 0 || k > N - 1) {
        // No combination left (also when no value of some group may be tried).
        r.Combination = N - 1;
        if (r.Port)
            r.Port->ClearSendQueue();
        // An empty probe can no longer match a frame, so a late echo is not recognised as one.
        r.Probe.clear();
        r.Done = true;
        SetLine(i, PortLine(i, Text("nie znaleziono miernika", "meter not found")));
        return;
    }
    r.Combination = k;
    // A new combination starts with no probes counted and an empty buffer, so part of a frame
    // received at the old settings cannot mix with the next answer.
    r.Probes = 0;
    FreeFrameBuffer(r.Buffer);
    const int P = int(parityList_.size()), D = int(dataBitsList_.size()), S = int(stopBitsList_.size());
    // The number k is split like mixed digits: stop bits change fastest and the baud rate slowest.
    // With 1 parity, 2 data bit and 3 stop bit values, k = 10 gives baud entry 10 / 6 = 1 with
    // rest 4, parity entry 0, data bits entry 4 / 3 = 1 and stop bits entry 4 % 3 = 1.
    r.Baud = baudList_[size_t(k / (P * D * S))];
    int rest = k % (P * D * S);
    r.Parity = parityList_[size_t(rest / (D * S))];
    rest %= D * S;
    r.DataBits = dataBitsList_[size_t(rest / S)];
    r.StopBits = stopBitsList_[size_t(rest % S)];
}

// Opens the ports one after another and sends each its first probe. After that the search runs on
// events alone.
void TFormAutoCom::StartSearch()
{
    searchDone_ = false;
    // The timer runs from the start, so a port opened early can time out while later ones are
    // still being opened.
    timer_.start();
    for (int i = 0; i < int(searches_.size()); ++i) {
        TRecSearch& r = *searches_[size_t(i)];
        if (!r.Port) {
            r.Port = std::make_unique<TComm32QB>(nullptr, langIndex_);
            r.Port->UseThreadLock = true;
            r.Port->SetOnReceive([this](TComm32QB* s, const uint8_t* b, int n) { PortReceive(s, b, n); });
            r.Port->SetOnCOMStatus([this](TComm32QB* s, int c, const QString& t) { PortStatusChange(s, c, t); });
        }
        SendProbe(i);
        // Lets the user press Stop and lets earlier ports report between two openings. Such an
        // event may end the search or empty the records, hence the check that follows; r must not
        // be used after this call.
        QCoreApplication::processEvents();
        if (searchDone_ || searches_.empty())
            return;
    }
    // Needed when every port ended before it had anything to report, for example because there is
    // no combination to try.
    CheckSearchEnd();
}

// Sets the port to the record's current combination and sends one probe. It is called for the
// first probe, for the repeat and for each new combination.
void TFormAutoCom::SendProbe(int i)
{
    if (i < 0 || i >= int(searches_.size()) || searchDone_)
        return;
    TRecSearch& r = *searches_[size_t(i)];
    if (r.Done || !r.Port || (r.Combination >= 2 && IsNoPortName(r.Port->COMPort())))
        return;
    // No deadline is active while the port is being set up, so the timer cannot report a loss for
    // a probe that has not been sent.
    r.Deadline = 0;
    // The name is handed over when the port does not have it yet, which is the case for the first
    // probe. Later probes pass just the line settings.
    const std::optional<QString> port = r.Port->COMPort() != r.SerialName ? std::optional<QString>(r.SerialName)
                                                                         : std::nullopt;
    r.Port->Configure(port, TBaudRate(r.Baud), TStopBits(r.StopBits), TDataBits(r.DataBits), TParityBit(r.Parity));
    if (searches_.empty() || r.Done)
        return;   // a status report during the open ended this port
    // Worked out after Configure, so that it uses the time-out of the port as it is now set up.
    r.Port->FixedRespTime = AnswerWait(r);
    r.Probe = ProbeFrame();
    r.Port->Write(reinterpret_cast<const uint8_t*>(r.Probe.constData()), int(r.Probe.size()));
    QThread::yieldCurrentThread();
    ++r.Probes;
    // A second limit in case the port itself reports nothing: twice its response time, so 468 ms
    // for a wait of 234 ms. Zero means that no deadline is set, so a sum that wraps to exactly 0
    // becomes 1.
    r.Deadline = plat::GetTickCount() + 2 * r.Port->FixedRespTime;
    if (r.Deadline == 0)
        r.Deadline = 1;
    MarkProbe(i);
}

void TFormAutoCom::MarkProbe(int i)
{
    if (i < 0 || i >= int(searches_.size()) || searches_[size_t(i)]->Done)
        return;
    // One bullet is added per probe. When the line would no longer fit the list, it starts again
    // with the port name and a single bullet.
    QString line = lineTexts_[i] + QLatin1Char(' ') + kBullet;
    if (TextWidthOfFont(listBox_->font(), line) > listBox_->viewport()->width() - 4)
        line = searches_[size_t(i)]->SerialName + QStringLiteral(":  ") + kBullet;
    SetLine(i, line);
}

void TFormAutoCom::TimerTimer()
{
    const uint32_t now = plat::GetTickCount();
    for (int i = 0; i < int(searches_.size()); ++i) {
        TRecSearch& r = *searches_[size_t(i)];
        // The signed difference keeps the comparison right when the tick count wraps: with a
        // deadline of 0xFFFFFFF0 and a current count of 0x10 the difference is 32, so the deadline
        // has passed.
        if (!r.Done && r.Deadline != 0 && int32_t(now - r.Deadline) > 0)
            PortStatusChange(r.Port.get(), psCommunicationLost, PortStatusText(psCommunicationLost, langIndex_));
        // The status handler runs the event loop, which may end the search or clear the records,
        // so the loop must not go on blindly.
        if (searchDone_ || searches_.empty())
            return;
    }
    // With a single combination there are few probes and so few bullets. The timer then marks one
    // line per tick in turn to show that the search is alive; MarkProbe skips ports that are done.
    if (Combinations() == 1 && !lineTexts_.isEmpty()) {
        if (gNextMarkLine >= lineTexts_.size())
            gNextMarkLine = 0;
        MarkProbe(gNextMarkLine);
        if (++gNextMarkLine >= lineTexts_.size())
            gNextMarkLine = 0;
    }
}

// Gives -1 for a port that belongs to no record, which is how the handlers drop events from ports
// already taken out by ClosePorts.
int TFormAutoCom::FindRecord(TComm32QB* sender) const
{
    for (int i = 0; i < int(searches_.size()); ++i)
        if (searches_[size_t(i)]->Port.get() == sender)
            return i;
    return -1;
}

// Collects received bytes until they form a whole frame and then judges it. A part of a frame
// stays in the record's buffer, and the deadline keeps running until the rest arrives.
void TFormAutoCom::PortReceive(TComm32QB* sender, const uint8_t* bytes, int count)
{
    const int i = FindRecord(sender);
    if (i < 0)
        return;
    TRecSearch& r = *searches_[size_t(i)];
    QByteArray frame;
    sender->IncBusy();
    const int n = FindFrameA(r.Buffer, bytes, count);
    if (n > 0) {
        // A complete frame arrived, so the timer must not report this probe as lost while the
        // frame is being handled.
        r.Deadline = 0;
        frame.resize(n);
        TakeFrame(r.Buffer, reinterpret_cast<uint8_t*>(frame.data()), n);
    }
    sender->DecBusy();
    if (n <= 0)
        return;
    // An answer after the search ended does not enter the list of meters found.
    QString answer;
    const TFrameKind kind = searchDone_ ? TFrameKind::Other : ClassifyFrame(r, frame, &answer);
    if (!searchDone_) {
        if (kind == TFrameKind::Echo) {
            // The port echoes what it was sent: no meter there.
            if (!r.Done) {
                r.Done = true;
                // An echo ends the whole port and not just this combination, since the other
                // settings would be echoed as well.
                SetCombination(i, -1);
                CheckSearchEnd();
            }
        } else if (kind == TFrameKind::Answer) {
            // The line settings stay as they are, so the record keeps the combination that worked.
            // An answer also counts for a port already marked done, as long as the search itself
            // has not ended.
            r.Port->ClearSendQueue();
            r.Probe.clear();
            r.Found = true;
            r.Done = true;
            r.Answer = answer;
            // Four hexadecimal digits with leading zeros make the order of the texts the order of
            // the port numbers: ports 9 and 10 become 0009 and 000A.
            const QString key = QStringLiteral("%1").arg(r.Port->PortIndex(), 4, 16, QLatin1Char('0')).toUpper();
            if (!foundList_.contains(key))
                foundList_.insert(key, i);
            SetLine(i, PortLine(i, r.Answer));
            SetButtonGlyph(btnStopOK_, OkGlyph());
            CheckSearchEnd();
        }
    }
    // The index is checked again because the calls above may have removed the records. Whatever is
    // left in the buffer after a handled frame is dropped.
    if (i < int(searches_.size()))
        FreeFrameBuffer(searches_[size_t(i)]->Buffer);
    QCoreApplication::processEvents();
}

void TFormAutoCom::PortStatusChange(TComm32QB* sender, int status, const QString& text)
{
    const int i = FindRecord(sender);
    if (i >= 0)
        PortStatusChangeOf(i, status, text);
    QCoreApplication::processEvents();
}

// Decides how a port goes on after a status. Connecting and disconnecting belong to the probing
// and are ignored, as is any status once the port has its meter or the search is over.
void TFormAutoCom::PortStatusChangeOf(int i, int status, const QString& text)
{
    if (status != psConnected && status != psDisconnected && !searches_[size_t(i)]->Found && !searchDone_) {
        TRecSearch& r = *searches_[size_t(i)];
        r.Deadline = 0;
        // A port that is busy or absent cannot be probed at any settings, so it ends here and its
        // line shows the status text.
        if (status == psBusy || status == psPortNotFound) {
            r.Port->ClearSendQueue();
            r.Probe.clear();
            r.Done = true;
            r.Probes = 2;
            SetLine(i, PortLine(i, text.toLower()));
        } else if (r.Probes >= 2) {
            SetCombination(i, r.Combination + 1);
        }
        // SetCombination may just have run out of combinations and marked the port done, so the
        // flag is read again before sending.
        if (!r.Done)
            SendProbe(i);
        QThread::yieldCurrentThread();
        CheckSearchEnd();
    }
}

// Called after any step that may have finished a port. The flag is set before the pause starts, so
// the result is scheduled once, and frames arriving during the pause no longer count.
void TFormAutoCom::CheckSearchEnd()
{
    if (searchDone_)
        return;
    for (const auto& r : searches_)
        if (!r->Done)
            return;
    searchDone_ = true;
    timer_.stop();
    // Every port's line as it ended, on the screen before the pause.
    if (listBox_->isVisible())
        listBox_->viewport()->repaint();
    // A short pause before the result, without holding the event loop.
    plat::SingleShot(250, this, [this] { FinishSearch(); });
}

// Turns the end of the search into the dialog's result. The flag prevents a second run, and
// because done sets it too, a pause still running when the dialog closes leads to nothing.
void TFormAutoCom::FinishSearch()
{
    if (finishing_)
        return;
    finishing_ = true;
    // Counts the records with a meter; last is used only when there is exactly one.
    int found = 0, last = -1;
    for (int i = 0; i < int(searches_.size()); ++i)
        if (searches_[size_t(i)]->Found) {
            ++found;
            last = i;
        }
    if (found == 0) {
        HideForMessage();
        if (ReportNothingFound())
            ConfirmOK(this, Text("Nie znaleziono żadnego miernika.", "Meter not found."), windowTitle(), 48);
        RepaintOwner();
        reject();
        return;
    }
    // A single meter needs no choice: its port and the settings that worked become the result, and
    // the dialog closes by itself.
    if (found == 1) {
        const TRecSearch& r = *searches_[size_t(last)];
        resultPort_ = r.SerialName;
        baudIndex_ = r.Baud;
        parityIndex_ = r.Parity;
        dataBitsIndex_ = r.DataBits;
        stopBitsIndex_ = r.StopBits;
        accept();
        return;
    }
    // The button moves up by the height of the status line to make room for it. The list is
    // resized afterwards because its new height is taken from the button's new position.
    btnStopOK_->move(btnStopOK_->x(), btnStopOK_->y() - panelStatus_->height());
    listBox_->resize(listBox_->width(), btnStopOK_->y() - kMargin - listBox_->y());
    panelStatus_->show();
    SetButtonGlyph(btnStopOK_, OkGlyph());
    btnStopOK_->setText(QStringLiteral("OK"));
    labelSearch_->setText(Text("Wybierz miernik z listy:", "Select meter from list:"));
    choice_ = true;   // from now on the list shows its own items
    listBox_->clear();
    lineTexts_.clear();
    // The rows are added in the order of foundList_. ListBoxClick depends on this when it turns a
    // row number back into an entry.
    for (auto it = foundList_.cbegin(); it != foundList_.cend(); ++it) {
        const TRecSearch& r = *searches_[size_t(it.value())];
        listBox_->addItem(PortLine(it.value(), r.Answer));
    }
    if (listBox_->count() > 0) {
        listBox_->setCurrentRow(0);
        listBox_->setFocus();
    }
    // Called directly so that the status line and the result fields are filled even if setting the
    // row raised no signal.
    ListBoxClick();
}

void TFormAutoCom::ListBoxClick()
{
    // Before the result list is in use, rows stand for ports and not for meters found, so a click
    // must not change the result.
    if (!searchDone_ || !finishing_)
        return;
    const int row = listBox_->currentRow();
    if (row < 0 || row >= foundList_.size())
        return;
    // Row n is the n-th entry of foundList_, whose value is the index of the record.
    const TRecSearch& r = *searches_[size_t(std::next(foundList_.cbegin(), row).value())];
    static const char parity[5] = {'N', 'O', 'E', 'M', 'S'};
    // Builds a text such as " COM3:  38400 N 8 1". Data bits index 4 is shown as 8 and stop bits
    // index 0 as 1.
    panelStatus_->setText(QLatin1Char(' ') + r.SerialName + QStringLiteral(":  ")
                          + QString::number(BaudRateValue(TBaudRate(r.Baud))) + QLatin1Char(' ')
                          + QLatin1Char(parity[r.Parity % 5]) + QLatin1Char(' ') + QString::number(r.DataBits + 4)
                          + QLatin1Char(' ') + StopBitsText(r.StopBits));
    // The result follows the selection at once, so accepting later has nothing left to copy.
    resultPort_ = r.SerialName;
    baudIndex_ = r.Baud;
    parityIndex_ = r.Parity;
    dataBitsIndex_ = r.DataBits;
    stopBitsIndex_ = r.StopBits;
}

// One button with two jobs. During the search it stops it, and after the search it confirms the
// selected meter.
void TFormAutoCom::BtnStopOKClick()
{
    if (searchDone_) {
        // During the pause before the result searchDone_ is already set but finishing_ is not, so
        // a click then does nothing.
        if (finishing_ && listBox_->currentRow() >= 0 && listBox_->currentRow() < foundList_.size())
            accept();
        return;
    }
    stoppedByUser_ = true;
    // The user stops the search: what was found so far decides; a port still being
    // probed shows that no meter was found there.
    timer_.stop();
    for (int i = 0; i < int(searches_.size()); ++i) {
        TRecSearch& r = *searches_[size_t(i)];
        if (r.Port)
            r.Port->ClearSendQueue();
        r.Probe.clear();
        // Ports that already ended keep their result and their line. The others are ended as not
        // found, so that CheckSearchEnd sees every port done and takes the usual way to the
        // result.
        if (!r.Done)
            SetCombination(i, -1);
    }
    CheckSearchEnd();
}

void TFormAutoCom::ClosePorts()
{
    timer_.stop();
    std::vector<std::unique_ptr<TRecSearch>> old;
    // The records leave searches_ before any port is closed, so code that runs during the closing
    // finds an empty list and returns.
    old.swap(searches_);
    for (auto& r : old) {
        if (r->Port) {
            // The handlers are removed before Close, so that the closing itself sends no status
            // back to the dialog.
            r->Port->SetOnReceive({});
            r->Port->SetOnCOMStatus({});
            r->Port->Close();
        }
        FreeFrameBuffer(r->Buffer);
    }
    // A port's own event may be on the stack: the records go when the event loop next turns.
    auto holder = std::make_shared<std::vector<std::unique_ptr<TRecSearch>>>(std::move(old));
    // The lambda keeps the records alive until the timer fires and releases them there. A shared
    // pointer is used because a vector of unique pointers cannot be copied along with the lambda.
    // The application is the context, since the dialog may be gone by then.
    QTimer::singleShot(0, qApp, [holder] {});
}

void TFormAutoCom::closeEvent(QCloseEvent* e)
{
    // For a visible dialog the base class turns this into reject, so closing the window also goes
    // through done.
    QDialog::closeEvent(e);
}

void TFormAutoCom::done(int r)
{
    // No port stays open after the dialog.
    searchDone_ = true;
    // Both accept and reject come through here. With the two flags set, a pending FinishSearch and
    // late clicks have no effect. The result fields are kept, so the caller can read them after
    // the dialog has closed.
    finishing_ = true;
    ClosePorts();
    QDialog::done(r);
}

} // namespace meterlink
