/*
 * Builds the history setup dialog, fills it from the meter's setup reply and turns the edited
 * values back into a write request in the meter record. A reply is decoded into setup_, and its
 * kind decides the interval list, the number of parameter rows and their names. User changes end
 * in UpdateControls, which works out editable_ and from it what is enabled. Code that sets
 * controls itself uses building_ or signal blockers, so that half-filled controls do not start the
 * handlers. Weighting letters come from the meter settings, not from the setup reply, so either
 * reply can refresh the parameter texts.
 */
#include "ZEL40Hist.h"

#include "OtherObjects.h"
#include "ZEL40Cmd.h"
#include "ZEL40DialogFun.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace zel40 {

namespace {

// In kind 0 the index is the interval code itself. The other kinds have no 100ms entry, so there
// position 0 shows 1s and stands for code 1.
const char* const kIntervals[9] = {"100ms", "1s", "2s", "5s", "10s", "12s", "15s", "30s", "60s"};
// The three type tables are read at type - 1, because type 0 is the "none" entry.
const char* const kMeterTypes[8] = {"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "Pk", "eq"};
const char* const kOctaveTypes[3] = {"Fmx", "Smx", "eq"};
const char* const kInfraTypes[4] = {"Smn", "Smx", "Pk", "eq"};

const TextPair kTitle{"Historia", "Measurement history"};
const TextPair kFileName{"Nazwa pliku:", "File name:"};
const TextPair kInterval{"Interwał:", "Interval:"};
const TextPair kAutoStart{"Autostart:", "Autostart:"};
const TextPair kParam{"Parametry:", "Parameters:"};
const TextPair kTimeHist{"Zapis historii:", "Time history:"};
const TextPair kStateOff{"Wyłączony", "Inactive"};
const TextPair kStateOn{"Włączony", "Active"};
const TextPair kSet{"Ustaw", "Set"};
const TextPair kClose{"Zamknij", "Close"};
const TextPair kRefresh{"Odśwież", "Refresh"};
const TextPair kStop{"WYŁĄCZ", "Turn OFF"};
const TextPair kStart{"WŁĄCZ", "Turn ON"};
const TextPair kNo{"NIE", "NO"};
const TextPair kYes{"TAK", "YES"};
const TextPair kNone{"brak", "none"};

// An unknown weighting is held as -1 and shows as a question mark; the range check keeps it away
// from WeightingLetter.
QString Letter(int weighting) { return weighting >= 0 && weighting <= 2 ? WeightingLetter(weighting) : QStringLiteral("?"); }

} // namespace

// In kind 0 this is also the distance between the two channels in a parameter code: 1 to 8 belong
// to the first channel, 9 to 16 to the second.
int MaxParameterType(int kind)
{
    switch (kind) {
    case 0: return 8;
    case 1:
    case 2: return 3;
    case 3: return 4;
    default: return 0;
    }
}

QString HistParameterName(int kind, int type, const QString& letter, int lang)
{
    // Type 0 is answered before the range check, so "none" has a text even for an unknown kind,
    // whose highest type is 0.
    if (type == 0)
        return kNone.Pick(lang);
    if (type < 0 || type > MaxParameterType(kind))
        return {};
    switch (kind) {
    case 0: return QStringLiteral("L|") + letter + QString::fromLatin1(kMeterTypes[type - 1]);
    case 1:
    case 2: return QStringLiteral("L|") + letter + QString::fromLatin1(kOctaveTypes[type - 1]);
    // Kind 3 ignores the letter passed in: type 3 gives "L|IPk", the others take G, as in
    // "L|GSmn".
    case 3: return QStringLiteral("L|") + (type == 3 ? "I" : "G") + QString::fromLatin1(kInfraTypes[type - 1]);
    default: return {};
    }
}

// ---------------------------------------------------------------- creation

TFormHist::TFormHist(TMainForm& main) : QDialog(&main), main_(main)
{
    try {
        FormCreate();
    } catch (...) {
        AbandonWindow(this);
    }
    // building_ has been true since construction, so UpdateControls did nothing until here, where
    // all controls exist.
    building_ = false;
}

TFormHist::~TFormHist() = default;

void TFormHist::FormCreate()
{
    // All six rows are created once and hidden; LayoutControls later shows as many as the kind
    // needs. Widths are measured after the controls exist and before SetLanguage, which lays the
    // dialog out with them.
    setObjectName(QStringLiteral("FormHist"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dock_ = true;
    // The combos below are given the address of this member, so the font is set up before them.
    smallFont_ = QFont(font().family());
    smallFont_.setPointSize(7);
    smallFont_.setBold(font().bold());
    smallFont_.setItalic(font().italic());

    panelValues_ = new QFrame(this);
    panelValues_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelValues_->setFocusPolicy(Qt::StrongFocus);
    labelFileName_ = new QLabel(panelValues_);
    labelInterval_ = new QLabel(panelValues_);
    labelAutoStart_ = new QLabel(panelValues_);
    labelParam_ = new QLabel(panelValues_);
    labelTimeHist_ = new QLabel(this);
    labelValTimeHist_ = new QLabel(this);
    editFileName_ = new QLineEdit(panelValues_);
    editFileName_->setMaxLength(8);
    connect(editFileName_, &QLineEdit::textChanged, this, [this] { EditFileNameChange(); });
    cbInterval_ = new TMarkupCombo(panelValues_, &smallFont_);
    // QComboBox emits activated for a user's choice only, so setting the index from a reply does
    // not come back through this connection.
    connect(cbInterval_, qOverload<int>(&QComboBox::activated), this, [this] { UpdateControls(); });
    autoStart_ = new TMultiRB(panelValues_, {QStringLiteral("NIE"), QStringLiteral("TAK")});
    // OnChange is a callback and not a Qt signal, so a QSignalBlocker does not hold it back;
    // building_ does that instead.
    autoStart_->OnChange = [this](TMultiRB*) {
        if (!building_)
            UpdateControls();
    };
    autoStart_->hide();
    for (int r = 0; r < 6; ++r) {
        lists_[size_t(r)] = new TMarkupCombo(panelValues_, &smallFont_);
        connect(lists_[size_t(r)], qOverload<int>(&QComboBox::activated), this, [this, r] { ParameterSelect(r, true); });
        lists_[size_t(r)]->hide();
        channels_[size_t(r)] = new TMultiRB(panelValues_, {QStringLiteral("?"), QStringLiteral("?")});
        channels_[size_t(r)]->OnChange = [this, r](TMultiRB*) {
            if (!building_)
                ChannelChange(r);
        };
        channels_[size_t(r)]->hide();
    }
    bevel_ = new QFrame(this);
    bevel_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    btnSet_ = new QPushButton(this);
    btnRefresh_ = new QPushButton(this);
    btnClose_ = new QPushButton(this);
    btnStop_ = new QPushButton(this);
    btnStart_ = new QPushButton(this);
    // In a QDialog an auto-default button would be pressed by Enter, for instance while the file
    // name is being typed.
    for (QPushButton* b : {btnSet_, btnRefresh_, btnClose_, btnStop_, btnStart_})
        b->setAutoDefault(false);
    connect(btnSet_, &QPushButton::clicked, this, [this] { BtnSetClick(); });
    connect(btnRefresh_, &QPushButton::clicked, this, [this] { BtnRefreshClick(); });
    connect(btnClose_, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(btnStop_, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(btnStart_, &QPushButton::clicked, this, [this] { BtnStartClick(); });

    // Sizes of the value column: eight of the widest letters, the widest meter-mode
    // parameter name with a scroll bar, the autostart row.
    const QFontMetrics fm(editFileName_->font());
    const int itemH = fm.height() + 4;
    int w = 8 * std::max(fm.horizontalAdvance(u'm'), fm.horizontalAdvance(u'w')) + 6;
    {
        // The pixmap is never shown; it only gives the painter a device to measure text on.
        // Weighting -1 is included so that names with a question mark fit too.
        QPixmap scratch(1, 1);
        QPainter p(&scratch);
        p.setFont(lists_[0]->font());
        for (int t = 1; t <= 8; ++t)
            for (int wt = -1; wt <= 2; ++wt)
                w = std::max(w, MeasureMarkupText(&p, HistParameterName(0, t, Letter(wt), 0), &smallFont_).width() +
                                    style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    }
    // Both languages are measured, so the column keeps its width when the language changes.
    w = std::max(w, TMultiRB::CaptionsWidth(autoStart_, {kNo.Pick(0), kYes.Pick(0)}));
    w = std::max(w, TMultiRB::CaptionsWidth(autoStart_, {kNo.Pick(1), kYes.Pick(1)}));
    const int comboH = std::max(itemH, cbInterval_->sizeHint().height());
    editFileName_->resize(w, std::max(fm.height() + 4, editFileName_->sizeHint().height()));
    cbInterval_->resize(w, comboH);
    for (int i = 0; i < 9; ++i)
        cbInterval_->addItem(QString::fromLatin1(kIntervals[i]));
    cbInterval_->setMaxVisibleItems(9);
    // QComboBox selects the first item added to an empty list; -1 takes that back, so no interval
    // appears chosen before a reply has come.
    cbInterval_->setCurrentIndex(-1);
    for (TMarkupCombo* l : lists_)
        l->resize(w, comboH);
    // The widest of all letter pairs is reserved, so that a change of weighting does not change
    // the width of the panel.
    const QString letters[4] = {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("Z"), QStringLiteral("?")};
    for (const QString& a : letters)
        for (const QString& b : letters)
            channelWidth_ = std::max(channelWidth_, TMultiRB::CaptionsWidth(channels_[0], {a, b}));
    SetLanguage();
    // editable_ is still false here, so this disables all parameter lists and channel selectors.
    ParameterSelect(0, false);
}

void TFormHist::SetLanguage()
{
    const int l = main_.Language();
    setWindowTitle(QStringLiteral("ZEL40 ") + kTitle.Pick(l));
    labelFileName_->setText(kFileName.Pick(l));
    labelInterval_->setText(kInterval.Pick(l));
    labelAutoStart_->setText(kAutoStart.Pick(l));
    labelParam_->setText(kParam.Pick(l));
    labelTimeHist_->setText(kTimeHist.Pick(l));
    // The state text is written only after a setup reply; until then the label stays empty.
    if (setupKnown_)
        labelValTimeHist_->setText(setup_.State == 0 ? kStateOff.Pick(l) : setup_.State == 1 ? kStateOn.Pick(l) : QString());
    btnSet_->setText(kSet.Pick(l));
    btnClose_->setText(kClose.Pick(l));
    btnRefresh_->setText(kRefresh.Pick(l));
    btnStop_->setText(kStop.Pick(l));
    btnStart_->setText(kStart.Pick(l));
    autoStart_->SetCaptions({kNo.Pick(l), kYes.Pick(l)});
    // Only entry 0 is a translated word; the other parameter names are the same in both languages.
    for (TMarkupCombo* list : lists_)
        if (list->count() > 0) {
            const QSignalBlocker block(list);
            list->setItemText(0, kNone.Pick(l));
        }
    LayoutControls();
}

// ---------------------------------------------------------------- layout

void TFormHist::LayoutControls()
{
    // Positions are worked out from top to bottom and then from left to right: label column, rows,
    // panel, state line, buttons. It has to run again after a change of captions or of rowCount_,
    // because both change the sizes used here.
    const int bh = std::max({FontHeight(btnSet_->font()) + 11, btnSet_->sizeHint().height()});
    int bw = ButtonSize({btnSet_, btnClose_, btnRefresh_}).width();
    for (QPushButton* b : {btnStop_, btnStart_})
        bw = std::max(bw, TextWidthOfFont(b->font(), b->text()) + 12);
    for (QPushButton* b : {btnSet_, btnRefresh_, btnClose_, btnStop_, btnStart_})
        b->resize(bw, bh);

    const int itemH = cbInterval_->height();
    const int step = 10;   // rows are one item height + 10 apart
    int labelsW = 0;
    for (QLabel* l : {labelFileName_, labelInterval_, labelAutoStart_, labelParam_}) {
        l->adjustSize();
        labelsW = std::max(labelsW, l->width());
    }
    const int x = 4 + labelsW + 8;
    auto place = [&](QLabel* label, QWidget* control, int y) {
        control->move(x, y);
        if (label)
            label->move(4, y + (control->height() - label->height()) / 2);
    };
    int y = 4;
    place(labelFileName_, editFileName_, y);
    y += itemH + step;
    place(labelInterval_, cbInterval_, y);
    y += itemH + step;
    autoStart_->setVisible(true);
    place(labelAutoStart_, autoStart_, y + (itemH - autoStart_->height()) / 2);
    labelAutoStart_->move(4, y + (itemH - labelAutoStart_->height()) / 2);
    y += itemH + step;
    labelParam_->move(4, y + (itemH - labelParam_->height()) / 2);
    // Without any parameter row the panel ends below the parameter label; each row shown moves the
    // bottom down.
    int bottom = labelParam_->y() + labelParam_->height();
    const bool meterMode = kindInUse_ == 0;
    int right = x + cbInterval_->width();
    for (int r = 0; r < 6; ++r) {
        const bool used = r < rowCount_;
        lists_[size_t(r)]->setVisible(used);
        channels_[size_t(r)]->setVisible(used && meterMode);
        if (!used)
            continue;
        lists_[size_t(r)]->move(x, y);
        channels_[size_t(r)]->move(x + lists_[size_t(r)]->width() + 8, y + (itemH - channels_[size_t(r)]->height()) / 2);
        // The reserved channelWidth_ is used here rather than the selector's present width, so the
        // panel does not depend on the letters shown.
        if (meterMode)
            right = std::max(right, x + lists_[size_t(r)]->width() + 8 + channelWidth_);
        bottom = y + itemH;
        y += itemH + step;
    }
    panelValues_->setGeometry(4, 4, right + 4, bottom + 4);
    labelTimeHist_->adjustSize();
    labelValTimeHist_->adjustSize();
    const int ty = panelValues_->y() + panelValues_->height() + 8;
    labelTimeHist_->move(panelValues_->x() + 4, ty);
    labelValTimeHist_->move(labelTimeHist_->x() + labelTimeHist_->width() + 8, ty);
    const int setLeft = panelValues_->x() + panelValues_->width() + 8;
    btnSet_->move(setLeft, labelTimeHist_->y() + labelTimeHist_->height() - bh);
    const int contentRight = std::max(btnSet_->x() + bw, labelValTimeHist_->x() + labelValTimeHist_->width());
    bevel_->setGeometry(4, btnSet_->y() + bh + 4, contentRight - 4, 2);
    const int rowY = bevel_->y() + bevel_->height() + 4;
    btnClose_->move(4, rowY);
    btnStart_->move(btnSet_->x(), rowY);   // right-aligned with Set
    btnStop_->move(btnStart_->x() - 4 - bw, rowY);
    btnRefresh_->move(btnStop_->x() - 4 - bw, rowY);
    // The button row must not run over the Close button: the window widens to the right.
    int shift = std::max(0, btnClose_->x() + bw + 4 - btnRefresh_->x());
    // With Close at 4 and buttons 80 wide, Refresh must not start before 88; if it stood at 50,
    // the four buttons would move by 4 + 80 + 4 - 50 = 38.
    if (shift > 0)
        for (QPushButton* b : {btnSet_, btnStart_, btnStop_, btnRefresh_})
            b->move(b->x() + shift, b->y());
    // Taken again from the Set button, which may just have moved to the right.
    int width = std::max(contentRight, btnSet_->x() + bw) + 4;
    // Wide enough for the whole title (minimise, maximise and close in its bar): the
    // buttons on the right keep to the right edge.
    const int titleWidth = TitleBarWidthFor(windowTitle(), 3);
    if (width < titleWidth) {
        for (QPushButton* b : {btnSet_, btnStart_, btnStop_, btnRefresh_})
            b->move(b->x() + titleWidth - width, b->y());
        width = titleWidth;
    }
    bevel_->resize(width - 8, 2);
    FixClientSize(this, width, rowY + bh + 4);
    // Exactly beside the main window: docked again.
    const QRect mainFrame = main_.frameGeometry();
    // QRect::right() is the last column inside the rectangle, so the neighbouring window starts at
    // right() + 1. Setting dock_ makes the next show place the dialog beside the main window
    // again.
    if (isVisible() && frameGeometry().left() == mainFrame.right() + 1 && frameGeometry().bottom() == mainFrame.bottom())
        dock_ = true;
    // Grown by more rows (another mode's setup) or wider captions: it stays on the screen.
    if (isVisible())
        KeepInWorkArea(this);
}

void TFormHist::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window; they must not move the dialog.
    if (!e->spontaneous() && dock_)
        Dock();
}

void TFormHist::Dock()
{
    // The place to the right of the main window is tried first and the left side is taken if the
    // frame would pass the work area. dock_ is cleared at the end, so a position the user chooses
    // later survives hiding and showing.
    const QRect area = WorkArea(this);
    const QRect mainFrame = main_.frameGeometry();
    QRect r = frameGeometry();
    r.moveLeft(mainFrame.right() + 1);
    r.moveBottom(mainFrame.bottom());
    if (r.right() > area.right())
        r.moveRight(mainFrame.left() - 1);
    if (mainFrame.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    // This limit comes last, so the left and top edges never end up negative, even if the frame is
    // larger than the room beside the main window.
    r.moveTopLeft(QPoint(std::max(0, r.left()), std::max(0, r.top())));
    move(r.topLeft());
    dock_ = false;
    panelValues_->setFocus();
}

void TFormHist::closeEvent(QCloseEvent* e)
{
    // Closing hides: the window lives as long as the main window.
    e->ignore();
    hide();
}

// ---------------------------------------------------------------- the setup reply

void TFormHist::HandleHistSetupReply(const QByteArray& frame)
{
    // A frame that cannot be decoded leaves the dialog as it was. Otherwise the kind is settled
    // first, because the interval list, the layout and the parameter lists all depend on it.
    THistSetup s;
    QByteArray name;
    if (!ReadHistSetupReply(frame, &s, &name))
        return;
    setup_ = s;
    // An unknown kind becomes -1, which gives no rows; UpdateControls then keeps Set and Start
    // disabled.
    kindInUse_ = s.Kind >= 0 && s.Kind <= 3 ? s.Kind : -1;
    rowCount_ = kindInUse_ == 0 ? 6 : kindInUse_ > 0 ? 3 : 0;
    {
        // The blocked signal keeps EditFileNameChange from running on a half-loaded setup, so
        // lastFileName_ is set by hand. It is read back from the edit, which may have cut the name
        // to its eight characters.
        const QSignalBlocker block(editFileName_);
        editFileName_->setText(s.FileName);
        lastFileName_ = editFileName_->text();
    }
    AdjustIntervalList();
    // In kind 1 code 3 becomes position 2, which is 5s once 100ms has been removed. A code without
    // a list entry leaves the list without a choice.
    const int pos = kindInUse_ == 0 ? s.Interval : int(s.Interval) - 1;
    cbInterval_->setCurrentIndex(pos >= 0 && pos < cbInterval_->count() ? pos : -1);
    building_ = true;
    autoStart_->SetIndex(s.AutoStart < autoStart_->Count() ? s.AutoStart : -1);
    building_ = false;
    const int l = main_.Language();
    labelValTimeHist_->setText(s.State == 0 ? kStateOff.Pick(l) : s.State == 1 ? kStateOn.Pick(l) : QString());
    // Must be set before FillParameterLists, which returns at once without a known setup.
    setupKnown_ = true;
    LayoutControls();
    FillParameterLists(true);
    const int max = MaxParameterType(kindInUse_);
    // Rows are filled from the top, and each ParameterSelect cascades again from row 0 by way of
    // UpdateControls. A parameter stored below a "none" row therefore falls back to "none".
    for (int r = 0; r < rowCount_; ++r) {
        int code = s.Params[size_t(r)];
        // Code 11 in kind 0 becomes 11 - 8 = 3, the type Smn; its channel was already set by
        // FillParameterLists.
        if (code > max && max > 0)
            code -= max;
        TMarkupCombo* list = lists_[size_t(r)];
        list->setCurrentIndex(code < list->count() ? code : 0);
        ParameterSelect(r, true);
    }
}

void TFormHist::AdjustIntervalList()
{
    const bool meterMode = kindInUse_ == 0;
    // Nine entries mean that 100ms is present, so a repeated call with the same kind changes
    // nothing. The caller chooses the position afterwards, since inserting or removing entry 0
    // shifts the others.
    const bool has100 = cbInterval_->count() == 9;
    const QSignalBlocker block(cbInterval_);
    if (meterMode && !has100)
        cbInterval_->insertItem(0, QString::fromLatin1(kIntervals[0]));
    else if (!meterMode && has100)
        cbInterval_->removeItem(0);
}

int TFormHist::IntervalCode() const
{
    // The reverse of the position worked out in HandleHistSetupReply: position 0 is code 0 in kind
    // 0 and code 1 otherwise.
    const int pos = cbInterval_->currentIndex();
    if (pos < 0 || pos >= cbInterval_->count())
        return -1;
    return kindInUse_ == 0 ? pos : pos + 1;
}

// ---------------------------------------------------------------- parameter lists

void TFormHist::FillParameterLists(bool restore)
{
    // With restore the channels are taken from the setup reply. Without it only letters and texts
    // are renewed, so a settings reply does not undo channels or parameters the user has already
    // picked.
    if (!setupKnown_)
        return;
    const TMeterData& m = main_.Meter();
    // Both stay -1 while the settings are unknown, and for kind 3, whose names carry fixed
    // letters.
    weighting_[0] = weighting_[1] = -1;
    if (m.SettingsKnown) {
        auto item = [&](int number, int k) {
            const int v = m.Settings[size_t(SettingsItemOffset(number) + k)];
            return v <= 2 ? v : -1;
        };
        if (kindInUse_ == 0) {
            weighting_[0] = item(4, 0);
            weighting_[1] = item(4, 1);
        } else if (kindInUse_ == 1) {
            weighting_[0] = item(6, 0);
        } else if (kindInUse_ == 2) {
            weighting_[0] = item(7, 0);
        }
    }
    maxType_ = MaxParameterType(kindInUse_);
    building_ = true;
    for (int r = 0; r < 6; ++r) {
        lists_[size_t(r)]->setMaxVisibleItems(maxType_ + 1);
        TMultiRB* ch = channels_[size_t(r)];
        if (r < rowCount_ && kindInUse_ == 0) {
            ch->SetCaptions({Letter(weighting_[0]), Letter(weighting_[1])});
            if (restore) {
                const int code = setup_.Params[size_t(r)];
                // Codes 1 to 8 give channel 0 and 9 to 16 channel 1: (8 - 1) / 8 is 0 and (9 - 1)
                // / 8 is 1. Code 0 or one above 16 leaves no channel chosen.
                ch->SetIndex(code >= 1 && code <= 2 * maxType_ ? (code - 1) / maxType_ : -1);
            }
        } else {
            ch->SetCaptions({QStringLiteral("?"), QStringLiteral("?")});
            ch->SetIndex(-1);
        }
    }
    building_ = false;
    // The texts come after the channels because each name contains its channel's letter. building_
    // must be false by now, or UpdateControls would return at once.
    RefillParameterTexts(-1);
    UpdateControls();
}

QString TFormHist::ParameterText(int row, int type) const
{
    if (row < 0 || row > 5)
        return {};
    QString letter = Letter(weighting_[0]);
    if (kindInUse_ == 0) {
        const int ch = channels_[size_t(row)]->Index();
        // A row without a chosen channel shows a question mark in place of the letter.
        letter = ch < 0 ? QStringLiteral("?") : Letter(weighting_[ch]);
    }
    return HistParameterName(kindInUse_, type, letter, main_.Language());
}

void TFormHist::RefillParameterTexts(int row)
{
    // Row -1 means all rows. Texts are replaced in place instead of refilling the list, so the
    // chosen type survives a change of letter.
    for (int r = 0; r < 6; ++r) {
        if (row >= 0 && r != row)
            continue;
        TMarkupCombo* list = lists_[size_t(r)];
        const QSignalBlocker block(list);
        const int keep = list->currentIndex();
        // An unused row is emptied, which leaves its index at -1, so HasParameter is false for it.
        if (r >= rowCount_) {
            list->clear();
            continue;
        }
        for (int t = 0; t <= maxType_; ++t) {
            if (t < list->count())
                list->setItemText(t, ParameterText(r, t));
            else
                list->addItem(ParameterText(r, t));
        }
        while (list->count() > maxType_ + 1)
            list->removeItem(list->count() - 1);
        // The index is set again because adding to an empty combo selects entry 0; a choice beyond
        // the new end is given up.
        list->setCurrentIndex(keep < list->count() ? keep : -1);
        list->update();
    }
}

// Index 0 is "none" and -1 an empty list; neither counts as a parameter.
bool TFormHist::HasParameter(int row) const { return lists_[size_t(row)]->currentIndex() > 0; }

void TFormHist::ParameterSelect(int row, bool fromList)
{
    CascadeRows(row);
    // UpdateControls itself calls this with fromList false, and that value ends the recursion. Row
    // 0 has no row above it, so it depends on editable_ alone.
    if (fromList) {
        UpdateControls();
    } else {
        lists_[0]->setEnabled(editable_);
        channels_[0]->setEnabled(editable_);
    }
}

void TFormHist::CascadeRows(int row)
{
    // A row can be used only if the one above it records something. Setting row 2 to "none" resets
    // row 3, which the next pass sees and so resets row 4, down to row 5. The loop stops at 4
    // because it writes to r + 1.
    for (int r = std::max(row, 0); r < 5; ++r) {
        TMarkupCombo* next = lists_[size_t(r + 1)];
        if (!HasParameter(r)) {
            const QSignalBlocker block(next);
            next->setCurrentIndex(next->count() > 0 ? 0 : -1);
        }
        const bool on = editable_ && HasParameter(r);
        next->setEnabled(on);
        channels_[size_t(r + 1)]->setEnabled(on);
    }
}

void TFormHist::ChooseParameter(int row, int position)
{
    // setCurrentIndex does not emit activated, so the step that would follow a user's choice is
    // called directly.
    lists_[size_t(row)]->setCurrentIndex(position);
    ParameterSelect(row, true);
}

void TFormHist::ChannelChange(int row)
{
    // The channel's letter is part of every name in this row, so its texts are made anew; other
    // rows are not touched.
    RefillParameterTexts(row);
    UpdateControls();
}

bool TFormHist::AnyListDropped() const
{
    for (int r = 0; r < rowCount_; ++r)
        if (lists_[size_t(r)]->DroppedDown())
            return true;
    return false;
}

// ---------------------------------------------------------------- controls

void TFormHist::UpdateControls()
{
    // While a parameter list is dropped down nothing is changed, not even editable_; the next call
    // after it closes catches up.
    if (building_ || AnyListDropped())
        return;
    const TMeterData& m = main_.Meter();
    editable_ = setupKnown_ && m.StatusKnown && (m.Functions & (1 << fnDatalogger));
    const bool meterMode = kindInUse_ == 0;
    // Kind 0 allows codes 0 to 8 at nine positions, the others codes 1 to 8 at eight positions.
    const int lowest = meterMode ? 0 : 1;
    const int length = meterMode ? 9 : 8;
    const int pos = cbInterval_->currentIndex();
    const int code = IntervalCode();
    bool set = editable_ && !editFileName_->text().isEmpty() && code >= lowest && pos >= 0 && pos < length &&
               autoStart_->Index() >= 0 && !(m.Status & stHistory) && rowCount_ > 0 && HasParameter(0);
    if (set && meterMode) {
        // In kind 0 a recorded parameter also needs a channel, since its code cannot be formed
        // without one; rows set to "none" are passed over.
        for (int r = 0; r < rowCount_ && set; ++r)
            if ((r == 0 || HasParameter(r)) && channels_[size_t(r)]->Index() < 0)
                set = false;
    }
    const bool recording = m.HistSetup.State == 1;
    const bool stop = editable_ && m.StatusKnown && recording;
    // Start needs a setup that could be written, and in addition a meter that is neither measuring
    // nor calibrating.
    const bool start = set && !recording && !(m.Status & (stHistory | stMeasuring | stCalibrating));
    editFileName_->setEnabled(editable_);
    cbInterval_->setEnabled(editable_);
    autoStart_->setEnabled(editable_);
    // Passes the new editable_ on to the parameter rows, so it has to follow the assignment above.
    ParameterSelect(0, false);
    btnSet_->setEnabled(set);
    btnStop_->setEnabled(stop);
    btnStart_->setEnabled(start);
}

void TFormHist::EditFileNameChange()
{
    // Keeps only digits and the letters a to z, in lower case. "Ab-1" with the caret at 4 becomes
    // "ab1", and the dropped hyphen moves the caret to 3.
    const QString text = editFileName_->text();
    int caret = editFileName_->cursorPosition();
    QString clean;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toLower();
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'))
            clean += c;
        else if (i < caret)
            --caret;
    }
    if (clean != text) {
        // Without the blocker setText would start this handler again from inside itself.
        const QSignalBlocker block(editFileName_);
        editFileName_->setText(clean);
        editFileName_->setCursorPosition(std::max(0, caret));
    }
    // Only the step between an empty and a non-empty name affects the buttons, so other edits skip
    // the update.
    if (clean.isEmpty() != lastFileName_.isEmpty()) {
        lastFileName_ = clean;
        UpdateControls();
    }
    lastFileName_ = clean;
}

// ---------------------------------------------------------------- requests

void TFormHist::BtnSetClick()
{
    // The data are a 1, the name with a closing zero, the autostart index, the interval code and
    // one byte per row. In kind 1 the name "abc" with autostart on, interval 1s and only type 2 in
    // the first row gives 1, a, b, c, 0, 1, 1, 2, 0, 0.
    const int code = IntervalCode();
    if (code < 0)
        return;
    QByteArray data(1, '\1');
    data += editFileName_->text().toLatin1();
    data.append('\0');
    data.append(char(std::max(0, autoStart_->Index())));
    data.append(char(code));
    for (int r = 0; r < rowCount_; ++r) {
        int type = std::max(0, lists_[size_t(r)]->currentIndex());
        // The second channel counts only for a row that records something: "none"
        // stays 0 on either channel.
        if (kindInUse_ == 0 && type > 0 && channels_[size_t(r)]->Index() == 1)
            type += maxType_;
        // In kind 0 type 3 on the second channel goes out as 3 + 8 = 11, the code
        // HandleHistSetupReply splits up again.
        data.append(char(type));
    }
    // Data and Pending are set while sending is held, so the request is complete before it can be
    // sent.
    main_.HoldSending();
    main_.Meter().HistSetupWriteRequest.Data = data;
    main_.Meter().HistSetupWriteRequest.Pending = true;
    main_.ReleaseSending();
}

void TFormHist::BtnStartClick()
{
    // If the shown setup can be written, it is marked for writing as well, so that changes not yet
    // set are not left behind when recording is turned on.
    if (btnSet_->isEnabled())
        BtnSetClick();
    SendOnOff(1);
}

void TFormHist::SendOnOff(uint8_t on)
{
    // Start passes 1 and Stop passes 0; the parameter is stored before the request is marked
    // pending.
    main_.HoldSending();
    main_.Meter().HistOnOffRequest.Param = on;
    main_.Meter().HistOnOffRequest.Pending = true;
    main_.ReleaseSending();
}

void TFormHist::BtnRefreshClick()
{
    // The reply to this read fills the dialog through HandleHistSetupReply and so replaces edits
    // that have not been sent.
    main_.HoldSending();
    main_.Meter().HistSetupReadPending = true;
    main_.ReleaseSending();
}

} // namespace zel40
