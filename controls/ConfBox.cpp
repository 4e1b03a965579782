/*
 * Builds and runs modal message boxes with a row or two of buttons, an optional check box and
 * optional lists of radio buttons and check boxes. The public functions fill a ShowArgs and hand
 * it to Show, which creates the form, sets its flags, has SetMessage lay it out, runs exec and
 * returns the result code. Further options travel in the Confirm globals, which are read during
 * construction, layout and clicks, so they must hold their values until the box has closed. List
 * choices are written to the caller's variables at once, even if the box is then cancelled.
 */
#include "ConfBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>

#include "OtherObjects.h"
#include "Timing.h"

// The value 9 gives English button captions; any other value gives Polish ones.
int32_t ConfirmLanguage = 21;
bool ConfirmCenterOnParent = false;
bool ConfirmOKMode = false;
bool ConfirmOKSkipMode = false;
// An area in screen coordinates that CenterDialog tries not to cover; an empty rectangle switches
// this off.
QRect ConfirmKeepClear;
// Used by Show only when the box has no parent widget.
QWindow* ConfirmForeignOwner = nullptr;
QStringList ConfirmRadioCaptions;
// Read once for the initial choice and written on each change by RadioClick; may be null,
// otherwise it must stay valid while the box is open.
int32_t* ConfirmRadioIndex = nullptr;
QStringList ConfirmCheckCaptions;
// Bit i belongs to the check box of caption i; null means that the choices are not reported.
uint32_t* ConfirmCheckMask = nullptr;

namespace {

TConfirmBeep gBeep;

void PlayBeep(uint32_t type)
{
    // The type matters only to an installed handler; the plain application beep has no use for it.
    if (gBeep)
        gBeep(type);
    else
        QApplication::beep();
}

// Design of the form: margins and the buttons' places before the layout moves them.
constexpr int kMargin = 13;      // the icon's left (M)
constexpr int kIconTop = 13;     // the icon's top (IT)
constexpr int kIconSize = 32;
constexpr int kLabelLeft = 52;
constexpr int kLabelTop = 13;
constexpr int kBtnHeight = 22;
// One bit of the 32-bit mask per box; a higher index would shift 1u out of range.
constexpr int kMaxCheckBoxes = 32;

// The widths stay as given here, while SetMessage moves left and top. The captions are UTF-8.
struct ButtonDesign {
    int left, top, width;
    const char* polish;
    const char* english;
};
constexpr ButtonDesign kYes{13, 72, 101, "Tak", "Yes"};
constexpr ButtonDesign kNo{127, 72, 101, "Nie", "No"};
constexpr ButtonDesign kSkip{241, 72, 100, "Pomiń", "Skip"};
constexpr ButtonDesign kYesAll{13, 101, 101, "Tak na wszystkie", "Yes to all"};
constexpr ButtonDesign kNoAll{127, 101, 101, "Nie na wszystkie", "No to all"};
constexpr ButtonDesign kCancel{241, 101, 100, "Anuluj", "Cancel"};

int Right(const QWidget* w) { return w->x() + w->width(); }
int Bottom(const QWidget* w) { return w->y() + w->height(); }

// Doubles each ampersand, so that "A&B" becomes "A&&B", the form in which Qt controls with
// mnemonics show a single one. Only messageText_ gets this; the label is plain text and takes the
// message as it is.
QString DoubleAmp(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('&'), QLatin1String("&&"));
    return r;
}

} // namespace

void SetConfirmBeep(TConfirmBeep beep) { gBeep = std::move(beep); }

// ---------------------------------------------------------------------------

TConfirmForm::TConfirmForm(QWidget* parentWnd)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      parentWnd_(parentWnd)
{
    setWindowModality(Qt::ApplicationModal);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(10);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    imageIcon_ = new QLabel(this);
    imageIcon_->setGeometry(kMargin, kIconTop, kIconSize, kIconSize);
    standardIcon_ = QStyle::SP_MessageBoxQuestion;
    imageIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(kIconSize, kIconSize));

    labelTxt_ = new QLabel(this);
    labelTxt_->setTextFormat(Qt::PlainText);
    labelTxt_->setWordWrap(true);
    labelTxt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelTxt_->move(kLabelLeft, kLabelTop);

    const bool english = ConfirmLanguage == 9;
    const auto makeButton = [&](const ButtonDesign& d) {
        auto* b = new QPushButton(QString::fromUtf8(english ? d.english : d.polish), this);
        // With autoDefault a focused QPushButton reacts to Enter by itself, which keyPressEvent
        // relies on.
        b->setAutoDefault(true);
        b->setDefault(false);
        b->setGeometry(d.left, d.top, d.width, kBtnHeight);
        connect(b, &QPushButton::clicked, this, [this, b] { BtnClick(b); });
        return b;
    };
    btnYes_ = makeButton(kYes);
    btnNo_ = makeButton(kNo);
    btnSkip_ = makeButton(kSkip);
    btnYesAll_ = makeButton(kYesAll);
    btnNoAll_ = makeButton(kNoAll);
    btnCancel_ = makeButton(kCancel);

    checkBox_ = new QCheckBox(this);
    checkBox_->setGeometry(13, 137, 79, 13);
    checkBox_->hide();

    // The order in which showEvent looks for the first focus as well as the Tab order. SetMessage
    // appends the list buttons later.
    tabOrder_ = {btnYes_, btnNo_, btnSkip_, btnYesAll_, btnNoAll_, btnCancel_, checkBox_};

    // Only the captions change here; BtnClick reads the same globals again to choose the result
    // code, so they must not change while the box is open.
    if (ConfirmOKMode) {
        btnYes_->setText(QStringLiteral("OK"));
        btnNo_->setText(btnCancel_->text());
    }
    if (ConfirmOKSkipMode) {
        btnYes_->setText(QStringLiteral("OK"));
        btnNo_->setText(btnSkip_->text());
    }
    SetClientSize(353, 161);
}

TConfirmForm::~TConfirmForm() = default;

QList<QPushButton*> TConfirmForm::Buttons() const
{
    return {btnYes_, btnNo_, btnSkip_, btnYesAll_, btnNoAll_, btnCancel_};
}

void TConfirmForm::SetClientSize(int w, int h)
{
    clientWidth_ = w;
    clientHeight_ = h;
    setFixedSize(w, h);
}

// Shifts all six buttons alike, hidden ones too, so the gaps stay and the second row remains under
// the first.
void TConfirmForm::MoveButtons(int dx)
{
    for (QPushButton* b : Buttons())
        b->move(b->x() + dx, b->y());
}

int TConfirmForm::MeasureText(const QString& text, const QFont& font)
{
    // The label shows every character literally (no mnemonics), so the width of the
    // text as shown is the width of the text itself.
    return QFontMetrics(font).size(Qt::TextExpandTabs, text).width();
}

int TConfirmForm::CheckGlyphWidth() { return GetCheckBoxSpace(); }

// Lays out the whole form in one pass. The to-all, OK-only and yes/no flags, the icon flags and
// the window title must be set before, since visibility, width and icon follow from them. The
// lists are created here and appended to radios_, checks_ and tabOrder_, so it is meant to run
// once per form.
void TConfirmForm::SetMessage(const QString& text)
{
    // 1. Button places.
    btnYes_->move(kMargin, btnYes_->y());
    // With the design values No lands at 13 + 101 + 13 = 127.
    btnNo_->move(Right(btnYes_) + kMargin, btnNo_->y());
    btnYesAll_->move(btnYes_->x(), btnYesAll_->y());
    btnNoAll_->move(btnNo_->x(), btnNoAll_->y());

    // 2. Visibility.
    btnNo_->setVisible(!okOnly_);
    btnCancel_->setVisible(!(okOnly_ || yesNoOnly_ || ConfirmOKSkipMode));
    btnYesAll_->setVisible(toAll_);
    btnNoAll_->setVisible(toAll_);

    // 3. Width of the widest line.
    const QFont labelFont = labelTxt_->font();
    int w = 0;
    // Each piece between CR LF pairs is measured alone, so the label becomes as wide as the
    // longest line and no line has to wrap.
    for (const QString& piece : text.split(QStringLiteral("\r\n")))
        w = std::max(w, MeasureText(piece, labelFont));

    // 4. The caption, as wide as its widest line, as high as its text.
    messageText_ = DoubleAmp(text);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    labelTxt_->setText(shown);
    const QFontMetrics lfm(labelFont);
    // The height limit is practically endless, yet leaves room for rectangle arithmetic without
    // overflow; the width is at least 1 because an empty message measures 0.
    int lh = lfm.boundingRect(QRect(0, 0, std::max(w, 1), INT_MAX / 4),
                              Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, shown)
                 .height();
    // Even an empty message keeps the height of one line.
    lh = std::max(lh, lfm.height());
    labelTxt_->setGeometry(kLabelLeft, kLabelTop, w, lh);

    // 5. Radio-button list.
    int r = 0;
    for (int i = 0; i < ConfirmRadioCaptions.size(); ++i) {
        auto* rb = new QRadioButton(ConfirmRadioCaptions[i], this);
        const int bw = std::max(GetTextWidth(rb->font(), QLatin1Char(' ') + ConfirmRadioCaptions[i]) +
                                    CheckGlyphWidth(),
                                rb->sizeHint().width());
        // Only the size is final here; the y of 0 is replaced in step 11, once the height of the
        // text is known.
        rb->setGeometry(kMargin, 0, bw, rb->sizeHint().height());
        connect(rb, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                RadioClick(i);
        });
        radios_.push_back(rb);
        tabOrder_.push_back(rb);
        // Twice the left edge plus the width leaves the same margin on the right: a button 100
        // wide at 13 needs 126.
        r = std::max(r, 2 * rb->x() + rb->width());
    }
    // An index outside the list, such as -1, leaves no button checked. A valid one fires toggled,
    // and RadioClick just writes the same index back.
    if (ConfirmRadioIndex && *ConfirmRadioIndex >= 0 &&
        *ConfirmRadioIndex < static_cast<int>(radios_.size()))
        radios_[*ConfirmRadioIndex]->setChecked(true);

    // 6. Check-box list (at most 32).
    int c = 0;
    const int nChecks = std::min<int>(ConfirmCheckCaptions.size(), kMaxCheckBoxes);
    for (int i = 0; i < nChecks; ++i) {
        auto* cb = new QCheckBox(ConfirmCheckCaptions[i], this);
        const int bw = std::max(GetTextWidth(cb->font(), QLatin1Char(' ') + ConfirmCheckCaptions[i]) +
                                    CheckGlyphWidth(),
                                cb->sizeHint().width());
        cb->setGeometry(kMargin, 0, bw, cb->sizeHint().height());
        // Checked before the signal is connected, so the initial state does not go through
        // CheckClick.
        if (ConfirmCheckMask && (*ConfirmCheckMask & (1u << i)))
            cb->setChecked(true);
        connect(cb, &QCheckBox::toggled, this, [this, i](bool on) { CheckClick(i, on); });
        checks_.push_back(cb);
        tabOrder_.push_back(cb);
        c = std::max(c, 2 * cb->x() + cb->width());
    }

    // 7. Width from the text and the button row.
    const bool pairSet = yesNoOnly_ || ConfirmOKSkipMode;
    // The last button of the first row in use. Skip also stands for Cancel, which has the same
    // left edge and takes its place in step 13.
    const QPushButton* ref = okOnly_ ? btnYes_ : (pairSet ? btnNo_ : btnSkip_);
    const int b = Right(ref);
    int cw = clientWidth_;
    // If the row reaches further than the text, it sets the width; otherwise the text does and the
    // buttons are spread. With Yes and No the row ends at 228: text 100 wide ends at 152, so cw is
    // 241. Text 300 wide gives cw = 365, and the pair, 215 across, starts at (365 - 215) / 2 = 75.
    if (labelTxt_->x() + w < b) {
        cw = b + kMargin;
    } else {
        cw = labelTxt_->x() + w + kMargin;
        const int newLeft = pairSet ? (cw - (Right(btnNo_) - btnYes_->x())) / 2
                                    : (cw - (Right(btnSkip_) - btnYes_->x())) / 3;
        MoveButtons(newLeft - btnYes_->x());
    }

    // 8. Wide enough for the lists.
    const int lists = std::max(r, c);
    if (cw < lists) {
        // Half of the added width goes to the left of the buttons, so the row keeps its place
        // relative to the middle.
        MoveButtons((lists - cw) / 2);
        cw = lists;
    }

    // The whole caption in the title bar: at least as wide as that needs.
    const int title = TitleBarWidthFor(windowTitle());
    if (cw < title) {
        MoveButtons((title - cw) / 2);
        cw = title;
    }

    // 9. One centred OK.
    if (okOnly_) {
        // Must come after all widening, since it centres on the final cw.
        btnYes_->move((cw - btnYes_->width()) / 2, btnYes_->y());
        btnYes_->setText(QStringLiteral("OK"));
    }

    // 10. Vertical: the label centred on the icon when lower than it.
    if (labelTxt_->height() < kIconSize)
        labelTxt_->move(labelTxt_->x(), kIconTop + (kIconSize - labelTxt_->height()) / 2);
    int y = labelTxt_->y() + labelTxt_->height() + (3 * labelTxt_->y()) / 2;
    y = std::max(y, 2 * kIconTop + kIconSize);

    // 11. The lists under the text.
    if (!radios_.empty()) {
        for (QRadioButton* rb : radios_) {
            rb->move(rb->x(), y);
            y += rb->height();
        }
        // Each list adds its own gap below, so whatever follows, another list or the buttons, can
        // start at y directly.
        y += kIconTop;
    }
    if (!checks_.empty()) {
        for (QCheckBox* cb : checks_) {
            cb->move(cb->x(), y);
            y += cb->height();
        }
        y += kIconTop;
    }

    // 12. Two button rows.
    for (QPushButton* bt : {btnYes_, btnNo_, btnSkip_})
        bt->move(bt->x(), y);
    // The second row starts 22 + 6 = 28 pixels below the first.
    const int y2 = y + btnYes_->height() + kMargin / 2;
    for (QPushButton* bt : {btnYesAll_, btnNoAll_, btnCancel_})
        bt->move(bt->x(), y2);

    // 13. One row unless the to-all set is shown.
    int bottom;
    if (toAll_) {
        bottom = Bottom(btnYesAll_);
    } else {
        bottom = Bottom(btnYes_);
        // Without the to-all set Cancel moves up into the place of Skip, which is hidden; the two
        // share a column, so only y changes.
        btnCancel_->move(btnCancel_->x(), btnSkip_->y());
        btnYesAll_->hide();
        btnNoAll_->hide();
        btnSkip_->hide();
    }

    // 14.
    SetClientSize(cw, bottom + labelTxt_->y() / 2);

    // 15. Icon.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxQuestion;
    // The flags are compared as a whole value; anything but these three keeps the question mark.
    switch (iconFlags_) {
    case MB_ICONSTOP: icon = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONEXCLAMATION: icon = QStyle::SP_MessageBoxWarning; break;
    case MB_ICONINFORMATION: icon = QStyle::SP_MessageBoxInformation; break;
    default: break;
    }
    standardIcon_ = icon;
    imageIcon_->setPixmap(style()->standardIcon(icon).pixmap(kIconSize, kIconSize));

    // Has to wait until the list buttons are in tabOrder_, or they would get neither a Tab
    // position nor the Esc filter.
    ApplyTabOrder();
    // 16.
    CenterDialog();
    PlayBeep(iconFlags_);
}

// Call it after SetMessage, because it builds on the final button positions and client size. The
// box starts where the client area ended, and the form grows by the box's height and the same half
// gap again, so a second call would make it higher still.
void TConfirmForm::SetCheckBox(const QString& caption)
{
    checkBox_->setText(caption);
    const int top = (toAll_ ? Bottom(btnYesAll_) : Bottom(btnYes_)) + labelTxt_->y() / 2;
    const int bw = std::max(GetTextWidth(checkBox_->font(), QLatin1Char(' ') + caption) + CheckGlyphWidth(),
                            checkBox_->sizeHint().width());
    const int bh = std::max(13, checkBox_->sizeHint().height());
    checkBox_->setGeometry(kMargin, top, bw, bh);
    int cw = clientWidth_;
    if (cw < 2 * checkBox_->x() + checkBox_->width())
        cw = 2 * checkBox_->x() + checkBox_->width();
    SetClientSize(cw, clientHeight_ + checkBox_->height() + labelTxt_->y() / 2);
    checkBox_->show();
    CenterDialog();
}

void TConfirmForm::MoveFirstInTabOrder(QWidget* w)
{
    // The first visible, enabled widget in this order also gets the focus in showEvent, so moving
    // a button to the front makes it the one that Enter presses. A widget not in the list changes
    // nothing.
    auto it = std::find(tabOrder_.begin(), tabOrder_.end(), w);
    if (it == tabOrder_.end())
        return;
    tabOrder_.erase(it);
    tabOrder_.insert(tabOrder_.begin(), w);
    ApplyTabOrder();
}

void TConfirmForm::ApplyTabOrder()
{
    // May run more than once per form: Qt does not install the same filter twice on an object but
    // only moves it to the front.
    for (size_t i = 1; i < tabOrder_.size(); ++i)
        QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
    // Key preview: the dialog sees Esc before any of its controls.
    for (QWidget* w : tabOrder_)
        w->installEventFilter(this);
}

void TConfirmForm::setVisible(bool visible)
{
    // The dialog is created without a QWidget parent, so the link to the owner's window is made
    // here, before the window is shown. The call to winId creates the native window; until then
    // windowHandle() is null.
    if (visible && parentWnd_ && parentWnd_->window()->windowHandle()) {
        winId();
        if (QWindow* w = windowHandle())
            w->setTransientParent(parentWnd_->window()->windowHandle());
    }
    QDialog::setVisible(visible);
}

void TConfirmForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Hidden buttons keep their places in tabOrder_, so they have to be passed over here.
    for (QWidget* w : tabOrder_) {
        if (w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

QRect ScreenAreaOf(std::initializer_list<const QWidget*> widgets)
{
    // Null widgets are skipped, and uniting with the empty start value gives the other rectangle;
    // without any widget the result is empty, which for ConfirmKeepClear means no area.
    QRect area;
    for (const QWidget* w : widgets)
        if (w)
            area |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    return area;
}

// Keeps the former area and puts it back on destruction, so these objects can be nested as long as
// they end in reverse order.
TConfirmKeepClear::TConfirmKeepClear(const QRect& area) : before_(ConfirmKeepClear) { ConfirmKeepClear = area; }

TConfirmKeepClear::~TConfirmKeepClear() { ConfirmKeepClear = before_; }

void TConfirmForm::CenterDialog()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect ref = work;
    if (ConfirmCenterOnParent && parentWnd_ && !parentWnd_->window()->isMinimized())
        ref = parentWnd_->window()->frameGeometry();
    // Before the first show the window frame is not known yet, so the bare size has to do.
    const QSize sz = isVisible() ? frameGeometry().size() : size();
    int left = ref.x() + (ref.width() - sz.width()) / 2;
    int top = ref.y() + (ref.height() - sz.height()) / 2;
    const QRect clear = ConfirmKeepClear;
    if (!clear.isEmpty() && QRect(QPoint(left, top), sz).intersects(clear)) {
        constexpr int gap = 4;
        // Below the area is tried first, then above, each with a gap of 4; if neither fits, the
        // box stays centred. With an area ending at row 399 and a work area 768 high from 0, the
        // top becomes 404, which suits boxes up to 364 high.
        if (clear.bottom() + 1 + gap + sz.height() <= work.y() + work.height())
            top = clear.bottom() + 1 + gap;
        else if (clear.top() - gap - sz.height() >= work.y())
            top = clear.top() - gap - sz.height();
    }
    // Right and bottom are corrected before left and top, so a box larger than the work area still
    // shows its top left corner.
    if (left + sz.width() > work.x() + work.width())
        left = work.x() + work.width() - sz.width();
    if (left < work.x())
        left = work.x();
    if (top + sz.height() > work.y() + work.height())
        top = work.y() + work.height() - sz.height();
    if (top < work.y())
        top = work.y();
    move(left, top);
}

void TConfirmForm::BtnClick(QPushButton* button)
{
    // Stays for the Cancel button, which has no branch of its own.
    uint8_t code = crCancel;
    if (button == btnYes_)
        code = (ConfirmOKMode || ConfirmOKSkipMode) ? crOK : crYes;
    else if (button == btnNo_)
        code = ConfirmOKMode ? crCancel : (ConfirmOKSkipMode ? crSkip : crNo);
    else if (button == btnSkip_)
        code = crSkip;
    else if (button == btnYesAll_)
        code = crYesToAll;
    else if (button == btnNoAll_)
        code = crNoToAll;
    resultCode_ = code;
    // Every button ends in Accepted, even No and Cancel; the answer is in resultCode_, and Show
    // ignores the value of exec.
    done(QDialog::Accepted);
}

void TConfirmForm::keyPressEvent(QKeyEvent* event)
{
    // Reached when the dialog itself has the focus; for its controls eventFilter does the same
    // earlier.
    if (event->key() == Qt::Key_Escape) {
        resultCode_ = crCancel;
        done(QDialog::Rejected);
        return;
    }
    // No button is the default: Enter presses the focused button (the button handles
    // it itself); on a check box or radio button it does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Taken here so that QDialog does not go looking for a default button to press.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TConfirmForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        resultCode_ = crCancel;
        done(QDialog::Rejected);
        // Returning true keeps the key from the control, which would otherwise handle it after the
        // form has ended.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TConfirmForm::RadioClick(int index)
{
    if (ConfirmRadioIndex)
        *ConfirmRadioIndex = index;
}

void TConfirmForm::CheckClick(int index, bool checked)
{
    if (!ConfirmCheckMask)
        return;
    if (checked)
        *ConfirmCheckMask |= (1u << index);
    else
        *ConfirmCheckMask &= ~(1u << index);
}

void TConfirmForm::StartBusyTimer()
{
    // One timer per form; a second call changes nothing. The form is its parent and deletes it.
    if (busyTimer_)
        return;
    busyTimer_ = new plat::PreciseTimer(this);
    busyTimer_->setInterval(100);
    connect(busyTimer_, &QTimer::timeout, this, &TConfirmForm::BusyTimerTick);
    busyTimer_->start();
}

// Runs waiting events from within the timer's own event, while exec is still on the stack.
void TConfirmForm::BusyTimerTick() { QCoreApplication::processEvents(); }

void TConfirmForm::done(int r)
{
    // Buttons, Esc and QDialog::reject all pass through here, so the timer is stopped on each of
    // these ways out before the dialog finishes.
    if (busyTimer_) {
        busyTimer_->stop();
        busyTimer_->disconnect(this);
    }
    QDialog::done(r);
}

// ---------------------------------------------------------------------------
// Show functions

namespace {

enum class ButtonSet { FromFlags, YesNo };

// Holds the pointers without owning them; what they point to belongs to the caller and must last
// until Show returns.
struct ShowArgs {
    QWidget* parent = nullptr;
    TConfirmForm** formVar = nullptr;
    QString text, caption;
    bool okOnly = false, toAll = false;
    ButtonSet set = ButtonSet::FromFlags;
    uint32_t iconFlags = 0;
    // Null means no check box; then checked is not used either.
    const QString* checkCaption = nullptr;
    bool* checked = nullptr;          // in/out with checkCaption
    // Gives the button that comes first in Tab order and focus; it is a function because the form
    // does not exist yet when the arguments are filled.
    QWidget* (*firstButton)(TConfirmForm&) = nullptr;
    bool busy = false;
};

// The arguments every show function passes on.
ShowArgs Args(QWidget* parent, const QString& text, const QString& caption, bool okOnly, bool toAll,
              uint32_t iconFlags)
{
    ShowArgs a;
    a.parent = parent;
    a.text = text;
    a.caption = caption;
    a.okOnly = okOnly;
    a.toAll = toAll;
    a.iconFlags = iconFlags;
    return a;
}

// The order matters: flags and title before SetMessage, the check box after it, and the first
// button last, when the Tab order is complete.
uint8_t Show(const ShowArgs& a)
{
    // The form may be deleted while exec runs its event loop; the QPointer then turns null, and
    // the answer is crCancel.
    QPointer<TConfirmForm> f = new TConfirmForm(a.parent);
    // Set before exec, so code that runs while the box is open can reach the form through it; it
    // is null again when Show returns.
    if (a.formVar)
        *a.formVar = f;
    if (a.set == ButtonSet::YesNo) {
        f->SetToAll(false);
        f->SetOKOnly(false);
        f->SetYesNoOnly(true);
    } else {
        f->SetToAll(a.toAll);
        // The to-all set wins if both are asked for.
        f->SetOKOnly(a.okOnly && !a.toAll);
    }
    f->SetIconFlags(a.iconFlags);
    f->setWindowTitle(a.caption);
    f->SetMessage(a.text);
    if (a.checkCaption) {
        f->SetCheckBox(*a.checkCaption);
        f->CheckBox()->setChecked(a.checked && *a.checked);
    }
    if (a.firstButton)
        f->MoveFirstInTabOrder(a.firstButton(*f));
    if (a.busy)
        f->StartBusyTimer();
    if (!a.parent && ConfirmForeignOwner) {
        // Creates the native window, without which windowHandle() would be null.
        f->winId();
        f->windowHandle()->setTransientParent(ConfirmForeignOwner);
    }
    f->exec();
    uint8_t code = crCancel;
    if (f) {
        code = f->ResultCode();
        // A cancelled box leaves the caller's value as it was.
        if (a.checkCaption && a.checked && code < crCancel)
            *a.checked = f->CheckBox()->isChecked();
        delete f.data();
    }
    if (a.formVar)
        *a.formVar = nullptr;
    return code;
}

} // namespace

uint8_t ConfirmDlg(QWidget* parent, const QString& text, const QString& caption, bool okOnly,
                   bool toAll, uint32_t iconFlags)
{
    ShowArgs a = Args(parent, text, caption, okOnly, toAll, iconFlags);
    return Show(a);
}

uint8_t ConfirmDlgRef(QWidget* parent, TConfirmForm*& form, const QString& text,
                      const QString& caption, bool okOnly, bool toAll, uint32_t iconFlags)
{
    ShowArgs a = Args(parent, text, caption, okOnly, toAll, iconFlags);
    a.formVar = &form;
    return Show(a);
}

uint8_t ConfirmDlgBusy(QWidget* parent, TConfirmForm*& form, const QString& text,
                       const QString& caption, bool okOnly, bool toAll, uint32_t iconFlags)
{
    ShowArgs a = Args(parent, text, caption, okOnly, toAll, iconFlags);
    a.formVar = &form;
    a.busy = true;
    return Show(a);
}

bool ConfirmDlgCheckCode(QWidget* parent, const QString& text, const QString& caption,
                         const QString& checkCaption, bool okOnly, bool toAll, bool& checked,
                         uint32_t iconFlags, uint8_t& code)
{
    ShowArgs a = Args(parent, text, caption, okOnly, toAll, iconFlags);
    a.checkCaption = &checkCaption;
    a.checked = &checked;
    code = Show(a);
    return code == crYes || code == crYesToAll;
}

bool ConfirmDlgCheck(QWidget* parent, const QString& text, const QString& caption,
                     const QString& checkCaption, bool okOnly, bool toAll, bool& checked,
                     uint32_t iconFlags)
{
    uint8_t code = crCancel;
    return ConfirmDlgCheckCode(parent, text, caption, checkCaption, okOnly, toAll, checked,
                               iconFlags, code);
}

bool ConfirmOkSkipCheck(QWidget* parent, const QString& text, const QString& caption,
                        const QString& checkCaption, bool& checked, bool& skipped,
                        uint32_t iconFlags)
{
    // Must exist before the form is built, since the constructor already reads the mode, and must
    // last until the click is evaluated. Its destructor switches the mode off on every way out,
    // also when an exception passes.
    struct ModeGuard {
        ModeGuard() { ConfirmOKSkipMode = true; }
        ~ModeGuard() { ConfirmOKSkipMode = false; }
    } guard;
    uint8_t code = crCancel;
    const bool result = ConfirmDlgCheckCode(parent, text, caption, checkCaption, false, false,
                                            checked, iconFlags, code);
    skipped = code == crSkip;
    return result;
}

bool ConfirmOK(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags)
{
    // The single button reads OK, but BtnClick reports it as crYes as long as neither OK mode is
    // on.
    return ConfirmDlg(parent, text, caption, true, false, iconFlags) == crYes;
}

namespace {
// A null first keeps the Tab order as built, so Yes gets the focus.
uint8_t ShowYesNo(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                  QWidget* (*first)(TConfirmForm&))
{
    ShowArgs a = Args(parent, text, caption, false, false, iconFlags);
    a.set = ButtonSet::YesNo;
    a.firstButton = first;
    return Show(a);
}
} // namespace

bool ConfirmYesNo(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags)
{
    // Counts every code below crNo as a yes, so the result depends on the numeric order of the
    // codes.
    return ShowYesNo(parent, text, caption, iconFlags, nullptr) < crNo;
}

bool ConfirmYesNoDefault(QWidget* parent, const QString& text, const QString& caption,
                         int32_t defaultButton, uint32_t iconFlags)
{
    const auto yes = [](TConfirmForm& f) -> QWidget* { return f.BtnYes(); };
    const auto no = [](TConfirmForm& f) -> QWidget* { return f.BtnNo(); };
    // Values of 1 and more start on No, the others on Yes. The unary plus turns each lambda into a
    // plain function pointer, giving both branches one type.
    return ShowYesNo(parent, text, caption, iconFlags, defaultButton >= 1 ? +no : +yes) < crNo;
}

bool ConfirmYesNoDefaultRef(QWidget* parent, TConfirmForm*& form, const QString& text, uint32_t iconFlags,
                            int32_t defaultButton, const QString& caption)
{
    ShowArgs a = Args(parent, text, caption, false, false, iconFlags);
    a.set = ButtonSet::YesNo;
    a.formVar = &form;
    a.firstButton = defaultButton >= 1 ? +[](TConfirmForm& f) -> QWidget* { return f.BtnNo(); }
                                       : +[](TConfirmForm& f) -> QWidget* { return f.BtnYes(); };
    // Show has already set form back to null here, so the caller can use it only while the box is
    // open.
    return Show(a) < crNo;
}

bool ConfirmYesNoDefaultCheck(QWidget* parent, const QString& text, const QString& caption,
                              const QString& checkCaption, bool& checked, int32_t defaultButton,
                              uint32_t iconFlags, uint8_t& code)
{
    ShowArgs a = Args(parent, text, caption, false, false, iconFlags);
    a.set = ButtonSet::YesNo;
    a.checkCaption = &checkCaption;
    a.checked = &checked;
    a.firstButton = defaultButton >= 1 ? +[](TConfirmForm& f) -> QWidget* { return f.BtnNo(); }
                                       : +[](TConfirmForm& f) -> QWidget* { return f.BtnYes(); };
    code = Show(a);
    return code < crNo;
}

bool ConfirmYesNoCode(QWidget* parent, const QString& text, const QString& caption,
                      uint32_t iconFlags, uint8_t& code)
{
    code = ShowYesNo(parent, text, caption, iconFlags, nullptr);
    return code < crNo;
}

bool ConfirmYesNoRef(QWidget* parent, TConfirmForm*& form, const QString& text, uint32_t iconFlags,
                     const QString& caption)
{
    ShowArgs a = Args(parent, text, caption, false, false, iconFlags);
    a.set = ButtonSet::YesNo;
    a.formVar = &form;
    return Show(a) < crNo;
}

bool ConfirmYesNoRefChoice(QWidget* parent, TConfirmForm*& form, const QString& text, uint32_t iconFlags,
                           int32_t& index, const QStringList& choices, const QString& caption)
{
    // RadioClick writes to index during the dialog, so the value on entry is kept for an answer
    // other than yes.
    const int32_t entry = index;
    // Makes sure that a choice is preselected: with three choices 7 becomes 2 and -1 becomes 0.
    // With an empty list it becomes 0, and no radio button is made.
    index = std::clamp<int32_t>(index, 0, std::max<int32_t>(int32_t(choices.size()) - 1, 0));
    // Lends the choices and the index to the globals for this one box. They are emptied
    // afterwards, so a later box shows no list and no pointer to the caller's variable remains.
    struct ListGuard {
        ListGuard(const QStringList& c, int32_t* i)
        {
            ConfirmRadioCaptions = c;
            ConfirmRadioIndex = i;
        }
        ~ListGuard()
        {
            ConfirmRadioCaptions.clear();
            ConfirmRadioIndex = nullptr;
        }
    } guard(choices, &index);
    const bool yes = ConfirmYesNoRef(parent, form, text, iconFlags, caption);
    // Undoes both the clamping and any clicks made before the box was declined.
    if (!yes)
        index = entry;
    return yes;
}
