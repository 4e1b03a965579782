/*
 * Converts settings items between byte blocks and messages, and runs the modeless dialog that
 * edits them for one mode. Two blocks carry the state: meter_ holds what the last reply said,
 * edited_ what the controls say, and each row's mark shows whether the two agree. A reply goes
 * through SettingsReply and ReadSettingsItems into meter_, and ShowSettings then copies it to
 * edited_ and the controls. User changes go through ValueChange into edited_, which BtnSetClick
 * packs and leaves as a pending request in the main window's meter record. The dialogs of the four
 * modes also share one screen position, passed on by moveEvent and FollowSibling.
 */
#include "ZEL40FormSetup.h"

#include "OtherObjects.h"
#include "QUBTimeEdit.h"
#include "UnitValidMark.h"
#include "WindowPlace.h"
#include "ZEL40Cmd.h"
#include "ZEL40Fun.h"
#include "ZEL40Glyphs.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenFun.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

namespace zel40 {

// ---------------------------------------------------------------- item codec

uint32_t ItemValue(const TSettingsBlock& block, int offset, int size)
{
    // Items are stored low byte first, so the loop starts at the highest byte: bytes 0x10, 0x0E
    // give 0x0E10 = 3600. Sizes up to 4 fit the result, and positions outside the block are not
    // read.
    uint32_t v = 0;
    for (int k = size - 1; k >= 0; --k)
        if (offset + k >= 0 && offset + k < kSettingsAreaSize)
            v = (v << 8) | block[size_t(offset + k)];
    return v;
}

void SetItemValue(TSettingsBlock& block, int offset, int size, uint32_t value)
{
    // Writes the byte order ItemValue reads. Bits of the value above the item's size are dropped,
    // and the size must not exceed 4, since a shift by 32 or more is undefined.
    for (int k = 0; k < size; ++k)
        if (offset + k >= 0 && offset + k < kSettingsAreaSize)
            block[size_t(offset + k)] = uint8_t(value >> (8 * k));
}

// The data starts with an item count and the first item's number; the values of consecutive items
// follow without numbers of their own. The result is how many items were stored in the block, 0
// when the two leading bytes are not there. Items the data does not reach keep their old bytes.
int ReadSettingsItems(const QByteArray& data, TSettingsBlock& block)
{
    if (data.size() < 2)
        return 0;
    const int count = uint8_t(data[0]), first = uint8_t(data[1]);
    int at = 2, taken = 0;
    for (int i = 0; i < count; ++i) {
        // Item numbers wrap at a byte: with first 254, the fourth item is (254 + 3) & 0xFF = 1. A
        // number beyond the table is skipped without moving the read position, as its size is not
        // known.
        const int item = (first + i) & 0xFF;
        if (item >= kSettingsItemCount)
            continue;
        const int size = SettingsItemSize(item);
        // An item cut off by the end of the data is not stored in part; those before it stay
        // taken.
        if (at + size > data.size())
            break;
        for (int k = 0; k < size; ++k)
            block[size_t(SettingsItemOffset(item) + k)] = uint8_t(data[at + k]);
        at += size;
        ++taken;
    }
    return taken;
}

// Unlike the data ReadSettingsItems takes, each value here is preceded by its own item number, so
// the mode's items need not be consecutive. Two bytes lead: a constant 1 and the item count.
QByteArray SettingsWriteData(int mode, const TSettingsBlock& block)
{
    const std::vector<int>& items = ModeSettingsItems(mode);
    QByteArray d;
    d.append(char(1));
    d.append(char(items.size()));
    for (int item : items) {
        d.append(char(item));
        for (int k = 0; k < SettingsItemSize(item); ++k)
            d.append(char(block[size_t(SettingsItemOffset(item) + k)]));
    }
    return d;
}

// ---------------------------------------------------------------- the dialog

namespace {

const TextPair kTitle[4] = {
    {"Ustawienia trybu miernika", "Meter mode setup"},
    {"Ustawienia trybu analizatora 1/1-oktawowego", "1/1-octave analyser mode setup"},
    {"Ustawienia trybu analizatora 1/3-oktawowego", "1/3-octave analyser mode setup"},
    {"Ustawienia trybu Infra G", "Infra G mode setup"},
};
const TextPair kRefresh{"Odśwież", "Refresh"};
const TextPair kClose{"Zamknij", "Close"};
const TextPair kSet{"Ustaw", "Set"};
const TextPair kNoYes[2] = {{"NIE", "NO"}, {"TAK", "YES"}};

enum TRowKind { rkAutoOff, rkAutoOffTime, rkRange, rkDuration, rkWeighting1, rkWeighting2, rkExposure, rkWeighting };

struct TRowDef {
    TextPair caption;
    bool selector;
    int hourDigits;   // of a time editor
};
// Indexed by TRowKind, so the entries must keep the order of that enum.
const TRowDef kRowDefs[] = {
    {{"Automatyczne wyłączanie:", "Autooff function:"}, true, 0},
    {{"Czas automatycznego wyłączenia [gg:mm:ss]:", "Autooff time [hh:mm:ss]:"}, false, 2},
    {{"Zakres pomiarowy [dB]:", "Measurement range [dB]:"}, true, 0},
    {{"Maksymalny czas pomiaru [ggg:mm:ss]:", "Measurement duration [hhh:mm:ss]:"}, false, 3},
    {{"Korekcja częstotliwościowa kanał 1:", "Channel 1 frequency weghting:"}, true, 0},
    {{"Korekcja częstotliwościowa kanał 2:", "Channel 2 frequency weghting:"}, true, 0},
    {{"Czas ekspozycji [gg:mm:ss]:", "Eksposure time [hh:mm:ss]:"}, false, 2},
    {{"Korekcja częstotliwościowa:", ""}, true, 0},
};

// The position in the list is the value stored in the settings block: choosing the second entry
// writes 1. Reordering the entries would therefore change what is sent. The default case serves
// the three weighting kinds.
QStringList Choices(int def, int lang)
{
    switch (def) {
    case rkAutoOff: return {kNoYes[0].Pick(lang), kNoYes[1].Pick(lang)};
    case rkRange: return {QStringLiteral("100"), QStringLiteral("140")};
    default: return {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("Z")};
    }
}

// Takes the first character of the locale's short time format that is neither a letter nor a
// space, so "HH:mm" gives a colon and "H.mm" a full stop. A character outside Latin-1 falls back
// to the colon.
char TimeSeparator()
{
    const QString t = QLocale().timeFormat(QLocale::ShortFormat);
    for (QChar c : t)
        if (!c.isLetter() && c != u' ')
            return c.toLatin1() ? c.toLatin1() : ':';
    return ':';
}

} // namespace

TFormSetup::TFormSetup(TMainForm& main, int mode)
    : QDialog(&main, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      main_(main), mode_(std::clamp(mode, 0, 3))
{
    setObjectName(QStringLiteral("FormSetup%1").arg(mode_));
    setModal(false);
    installEventFilter(this);
    // The rows of the mode, in the table's order.
    std::vector<std::pair<int, int>> defs;   // row kind, item
    // The first four rows are common to all modes. LayoutDialog relies on the front row being a
    // selector, as it takes the selector height from there.
    defs = {{rkAutoOff, 0}, {rkAutoOffTime, 1}, {rkRange, 2}, {rkDuration, 3}};
    if (mode_ == 0) {
        defs.push_back({rkWeighting1, 4});
        defs.push_back({rkWeighting2, 4});
        defs.push_back({rkExposure, 5});
    } else if (mode_ == 3) {
        defs.push_back({rkExposure, 11});
    } else {
        defs.push_back({rkWeighting, mode_ == 1 ? 6 : 7});
    }
    panelValues_ = new QFrame(this);
    panelValues_->setObjectName(QStringLiteral("PanelValues"));
    panelValues_->setFocusPolicy(Qt::ClickFocus);
    panelValues_->installEventFilter(this);
    const char sep = TimeSeparator();
    for (auto [def, item] : defs) {
        TRow row;
        row.def = def;
        // Item 4 holds the weightings of both channels, one byte each. Its two rows share the item
        // number but differ in offset by 1, and each has size 1, so editing one channel leaves the
        // other's byte alone.
        row.offset = SettingsItemOffset(item) + (def == rkWeighting2 ? 1 : 0);
        row.size = item == 4 ? 1 : SettingsItemSize(item);
        row.caption = new QLabel(this);
        row.caption->installEventFilter(this);
        row.mark = new TValidMark(this);
        if (kRowDefs[def].selector) {
            const QStringList choices = Choices(def, main_.Language());
            auto* rb = new TMultiRB(panelValues_, choices);
            rb->OnChange = [this](TMultiRB* c) { ValueChange(c); };
            row.control = rb;
            row.choices = int(choices.size());
        } else {
            auto* ed = new TQUBTimeHMSEdit(panelValues_);
            ed->SetHourDigit(kRowDefs[def].hourDigits);
            ed->SetSeparatorChar(sep);
            ed->OnChange = [this](TQUBDurationEdit* c) { ValueChange(c); };
            row.control = ed;
        }
        rows_.push_back(row);
    }
    // Tab order is set pair by pair, so the chain follows the rows from top to bottom.
    for (size_t i = 1; i < rows_.size(); ++i)
        QWidget::setTabOrder(rows_[i - 1].control, rows_[i].control);
    bevel_ = new QFrame(this);
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    auto button = [this](const char* name, TButtonGlyph glyph) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(QIcon(ButtonGlyph(glyph)));
        b->setIconSize(QSize(16, 16));
        // Buttons in a QDialog are auto-default otherwise, and Enter pressed in a time editor
        // could then click one of them.
        b->setAutoDefault(false);
        return b;
    };
    btnRefresh_ = button("BtnRefresh", TButtonGlyph::Refresh);
    btnClose_ = button("BtnClose", TButtonGlyph::CloseWindow);
    btnSet_ = button("BtnSet", TButtonGlyph::SetValues);
    connect(btnSet_, &QPushButton::clicked, this, [this] { BtnSetClick(); });
    connect(btnRefresh_, &QPushButton::clicked, this, [this] { BtnRefreshClick(); });
    connect(btnClose_, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    // The texts come first, because the layout made in SetLanguage depends on their widths.
    // building_ is cleared last: ShowSettings reaches UpdateControls through ValueChange, which
    // must not touch the meter record yet.
    SetLanguage();
    ShowSettings();
    building_ = false;
}

TFormSetup::~TFormSetup() = default;

// Gives null when the row holds a time editor, as TimeEdit does for a selector row. The row number
// is not checked and must be below the number of rows.
TMultiRB* TFormSetup::Selector(int row) const { return qobject_cast<TMultiRB*>(rows_[size_t(row)].control); }

TQUBTimeHMSEdit* TFormSetup::TimeEdit(int row) const
{
    return qobject_cast<TQUBTimeHMSEdit*>(rows_[size_t(row)].control);
}

void TFormSetup::SettingsReply(const QByteArray& frame)
{
    // A reply is taken when the main window is in this dialog's mode, byte 7 is 0 and at least one
    // data byte is there.
    if (main_.ScreenMode() != mode_ || frame.size() < 10 || frame[7] != 0)
        return;
    // Drops the first 8 bytes and the last one: a frame of 20 bytes passes on the 11 bytes 8 to
    // 18.
    HandleSettingsReply(frame.mid(8, frame.size() - 9));
}

void TFormSetup::HandleSettingsReply(const QByteArray& fromByte8)
{
    ReadSettingsItems(fromByte8, meter_);
    known_ = true;
    // Showing the new values also discards edits that were not sent, since edited_ is overwritten.
    ShowSettings();
}

void TFormSetup::ShowSettings()
{
    // The whole block is copied before the controls are set, so a value no control can show stays
    // in edited_ as the meter gave it.
    edited_ = meter_;
    for (TRow& r : rows_) {
        const uint32_t v = ItemValue(meter_, r.offset, r.size);
        if (auto* rb = qobject_cast<TMultiRB*>(r.control)) {
            // No choice is selected while the settings are unknown or the value is beyond the
            // list, such as 2 in a list of two.
            rb->SetIndex(known_ && v < uint32_t(r.choices) ? int(v) : -1);
        } else if (auto* ed = qobject_cast<TQUBTimeHMSEdit*>(r.control)) {
            // The editor counts in days: 3600 seconds become 3600 / 86400, about 0.0417.
            ed->SetTime(known_ ? double(v) / 86400.0 : 0.0);
        }
    }
    // Each row is run through ValueChange explicitly, so the marks are right even where setting a
    // control did not report a change.
    for (TRow& r : rows_)
        ValueChange(r.control);
}

void TFormSetup::ValueChange(QWidget* control)
{
    for (TRow& r : rows_) {
        if (r.control != control)
            continue;
        const uint32_t meter = ItemValue(meter_, r.offset, r.size);
        if (auto* rb = qobject_cast<TMultiRB*>(control)) {
            if (rb->Index() != -1) {
                SetItemValue(edited_, r.offset, r.size, uint32_t(rb->Index()));
                r.mark->SetValid(uint32_t(rb->Index()) == meter);
                r.mark->SetUnknown(false);
            } else {
                // With nothing selected, edited_ is left alone and the mark says unknown.
                r.mark->SetUnknown(true);
            }
        } else if (auto* ed = qobject_cast<TQUBTimeHMSEdit*>(control)) {
            // Rounding undoes the division by 86400 in ShowSettings. Truncation could turn a value
            // a hair under 3600 into 3599, and the mark would show a difference nobody made.
            const uint32_t seconds = uint32_t(std::llround(ed->Value * 86400000.0 / 1000.0));
            SetItemValue(edited_, r.offset, r.size, seconds);
            r.mark->SetValid(seconds == meter);
            r.mark->SetUnknown(false);
        }
        break;
    }
    UpdateControls();
}

void TFormSetup::UpdateControls()
{
    // The main window's meter record comes after its windows.
    if (building_)
        return;
    const TMeterData& m = main_.Meter();
    const bool connected = m.StatusKnown;
    // Editing needs settings that were read, a known status, and neither a measurement nor a
    // calibration running. Refresh needs the known status alone, as it is the way to get the
    // settings in the first place.
    const bool allowed = known_ && connected && !(m.Status & (stMeasuring | stCalibrating));
    btnSet_->setEnabled(allowed);
    for (const TRow& r : rows_)
        r.control->setEnabled(allowed);
    btnRefresh_->setEnabled(connected);
}

// Queues the edited block instead of sending it here. The held object lives to the end of the
// method, so it spans both the data and the flag. meter_ is not changed, so the marks keep showing
// the differences until a reply has been read.
void TFormSetup::BtnSetClick()
{
    const QByteArray data = SettingsWriteData(mode_, edited_);
    TSendingHeld held(main_);
    main_.Meter().SettingsWriteRequest.Data = data;
    main_.Meter().SettingsWriteRequest.Pending = true;
}

void TFormSetup::BtnRefreshClick()
{
    // The read is just requested; its reply arrives through SettingsReply and replaces unsent
    // edits.
    TSendingHeld held(main_);
    main_.Meter().SettingsReadPending = true;
}

// Edits stay in the controls and in edited_ here, while CancelAndClose puts the meter's values
// back first.
void TFormSetup::BtnCloseClick() { close(); }

void TFormSetup::CancelAndClose()
{
    ShowSettings();
    close();
}

void TFormSetup::SetLanguage()
{
    const int lang = main_.Language();
    setWindowTitle(QStringLiteral("ZEL40: ") + kTitle[mode_].Pick(lang));
    for (TRow& r : rows_) {
        // The other selectors offer numbers or letters, which are the same in both languages. The
        // cast relies on kRowDefs marking this kind as a selector.
        if (r.def == rkAutoOff)
            static_cast<TMultiRB*>(r.control)->SetCaptions(Choices(rkAutoOff, lang));
        r.caption->setText(kRowDefs[r.def].caption.Pick(lang));
        r.caption->adjustSize();
    }
    btnRefresh_->setText(kRefresh.Pick(lang));
    btnClose_->setText(kClose.Pick(lang));
    btnSet_->setText(kSet.Pick(lang));
    // New texts change the widths of captions and buttons, so everything is placed again, and a
    // visible dialog that grew is moved back inside the work area.
    LayoutDialog();
    if (isVisible())
        KeepFrameOnScreen();
}

void TFormSetup::LayoutDialog()
{
    // 1. the buttons
    int bh = 0, bw = 0;
    for (QPushButton* b : {btnRefresh_, btnClose_, btnSet_}) {
        // The height leaves room for the 16 pixel icon: a font height of 13 gives 16 + 11 = 27,
        // one of 18 gives 29. All three buttons take the largest size found.
        bh = std::max(bh, std::max(16, FontHeight(b->font())) + 11);
        bw = std::max(bw, GlyphButtonWidth(b->font(), b->text()));
    }
    for (QPushButton* b : {btnRefresh_, btnClose_, btnSet_})
        b->resize(bw, bh);
    // 2. the captions
    panelValues_->move(panelValues_->x(), 0);
    const int fh = FontHeight(font());
    const int selectorH = rows_.front().control->height();
    int captionsRight = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        QLabel* c = rows_[i].caption;
        // Rows are font height + 14 apart, so with a height of 13 the third row lies 54 pixels
        // below the first. Each caption is centred on the height of a selector.
        c->move(4, (selectorH - c->height()) / 2 + (fh + 14) * int(i) + 4);
        captionsRight = std::max(captionsRight, c->x() + c->width());
    }
    // 3. the values beside them
    panelValues_->move(captionsRight + 8, 0);
    int panelW = 0, panelH = 0;
    for (const TRow& r : rows_) {
        QWidget* v = r.control;
        v->move(0, r.caption->y() + (r.caption->height() - v->height()) / 2);
        panelW = std::max(panelW, v->x() + v->width());
        panelH = std::max(panelH, v->y() + v->height());
    }
    panelValues_->resize(panelW, panelH);
    // 4. the marks, the bevel and the buttons
    int marksRight = 0;
    for (const TRow& r : rows_) {
        r.mark->move(panelValues_->x() + panelW + 8, r.caption->y() + (r.caption->height() - r.mark->height()) / 2);
        marksRight = std::max(marksRight, r.mark->x() + r.mark->width());
    }
    // The bevel's width sets the dialog's width. With marks ending at 300 it is 304, and buttons
    // 80 wide put Set at 304 - 4 - 80 = 220 and Close at 220 - 8 - 80 = 132.
    bevel_->setGeometry(0, panelValues_->y() + panelH + 4, marksRight + 4, 2);
    const int by = bevel_->y() + bevel_->height() + 8;
    btnRefresh_->move(4, by);
    btnSet_->move(bevel_->width() - 4 - bw, by);
    btnClose_->move(btnSet_->x() - 8 - bw, by);
    // 5. a fixed size
    setFixedSize(bevel_->width(), by + bh + 4);
}

namespace {

// The window manager's frame round a window. Until a window has been shown its frame is
// not known; it is then taken to be the main window's.
QMargins FrameOf(const QWidget& window, const QWidget& main)
{
    const auto margins = [](const QWidget& w) {
        const QRect f = w.frameGeometry(), g = w.geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    };
    // Four zero margins count as a frame not known yet.
    const QMargins own = margins(window);
    return own.isNull() ? margins(main) : own;
}

// Puts the window's frame (not its client area) at the point. A window that has not been
// shown yet places its client area where it is moved to, so the frame's margins are added.
void MoveFrameTo(QWidget& window, const QWidget& main, const QPoint& at)
{
    window.winId();   // a native window from now on: a move places its client area
    if (window.frameGeometry() != window.geometry()) {
        window.move(at);
        return;
    }
    const QMargins frame = FrameOf(window, main);
    // With margins of 8 left and 31 top, a frame wanted at (100, 50) needs the client area at
    // (108, 81).
    window.move(at + QPoint(frame.left(), frame.top()));
}

} // namespace

void TFormSetup::showEvent(QShowEvent* e)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and must not move the dialog.
    if (!e->spontaneous() && firstPlacement_) {
        // Right of the main window at its top, or left of it when that leaves the work area.
        const QRect mainFrame = main_.frameGeometry();
        const QRect area = WorkArea(&main_);
        const QMargins m = FrameOf(*this, main_);
        const QSize frame = size().grownBy(m);
        int left = mainFrame.left() + mainFrame.width();
        int top = mainFrame.top();
        // QRect's right() is the last pixel inside, hence the + 1. With the main frame at 100 and
        // 800 wide, a dialog 300 wide would end at 1200; if the area ends at 1100, left becomes
        // 100 - 300 = -200, which is raised to 0 below.
        if (left + frame.width() > area.right() + 1)
            left = mainFrame.left() - frame.width();
        if (top + frame.height() > area.bottom() + 1)
            top = area.bottom() + 1 - frame.height();
        MoveFrameTo(*this, main_, QPoint(std::max(left, 0), std::max(top, 0)));
    } else if (!e->spontaneous()) {
        // At the place the settings window of another mode had: this one may be larger.
        KeepFrameOnScreen();
    }
    firstPlacement_ = false;
    QDialog::showEvent(e);
    // A disabled panel cannot take the focus, so it is given just when the values can be edited.
    if (panelValues_->isEnabled())
        panelValues_->setFocus(Qt::OtherFocusReason);
}

void TFormSetup::moveEvent(QMoveEvent* e)
{
    QDialog::moveEvent(e);
    // Without the first test, a sibling moved by FollowSibling would answer by moving this dialog
    // in turn. A hidden dialog does not lead the others.
    if (movingWithSibling_ || !isVisible())
        return;
    // The settings windows of all modes keep one position. (Right after the window
    // appears its frame may not be known yet.)
    const QMargins m = FrameOf(*this, main_);
    // The frame's corner is passed on, not the client area's, because FollowSibling places frames.
    const QPoint frameAt = geometry().topLeft() - QPoint(m.left(), m.top());
    for (int k = 0; k < 4; ++k) {
        if (k == mode_)
            continue;
        // The cast gives null for a mode that has no setup window, and that mode is skipped.
        if (auto* other = dynamic_cast<TFormSetup*>(main_.SetupWindow(k)))
            other->FollowSibling(frameAt);
    }
}

// The frame moved back inside the work area where it would leave it.
void TFormSetup::KeepFrameOnScreen()
{
    const QRect frame = geometry().marginsAdded(FrameOf(*this, main_));
    const QRect inside = KeepInsideArea(frame, WorkArea(&main_));
    // Nothing is moved when the frame already fits, so no needless move event reaches the
    // siblings.
    if (inside.topLeft() != frame.topLeft())
        MoveFrameTo(*this, main_, inside.topLeft());
}

void TFormSetup::FollowSibling(const QPoint& at)
{
    movingWithSibling_ = true;
    // Having followed a sibling counts as placed, so the first show keeps this position and does
    // not jump beside the main window.
    firstPlacement_ = false;
    MoveFrameTo(*this, main_, at);
    movingWithSibling_ = false;
}

bool TFormSetup::eventFilter(QObject* o, QEvent* e)
{
    // A press on the background, the value panel or a caption takes the focus out of the control
    // being edited. The event is still passed on.
    if (e->type() == QEvent::MouseButtonPress &&
        (o == this || o == panelValues_ || qobject_cast<QLabel*>(o)))
        panelValues_->setFocus(Qt::MouseFocusReason);
    return QDialog::eventFilter(o, e);
}

} // namespace zel40
