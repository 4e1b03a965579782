/*
 * Shows what the meter reports beside what the user wants to set, and turns red each read value
 * that differs from its entry. RefreshValues() forgets the old values and marks the read requests;
 * replies come back through HandleServiceReply(), which stores the values and fills the entry
 * controls only on the first answer after a refresh. The buttons do not send anything themselves:
 * they fill request records in the shared meter data between HoldSending and ReleaseSending. The
 * three known flags tie this together, since they decide both whether an answer may overwrite an
 * entry and whether a difference counts.
 */
#include "ZEL40Service.h"

#include "FrameCheckBox.h"
#include "ZEL40Cmd.h"
#include "ZEL40Def.h"
#include "ZEL40DialogFun.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZiruvavTime.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

namespace zel40 {

namespace {

const QString kUnknown = QString(3, QChar(0x2014));   // three em dashes
// Stands for "no number" in both directions: it is displayed as dashes when read, and written for
// serial and year when both boxes are empty.
constexpr uint16_t kNotSet = 0xFFFF;

QFrame* Bevel(QWidget* owner)
{
    auto* b = new QFrame(owner);
    b->setFrameShape(QFrame::HLine);
    b->setFrameShadow(QFrame::Sunken);
    return b;
}

// Sets two palette roles because labels draw with WindowText and line edits with Text, so one
// function serves both.
void SetTextColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

const QColor kRed(255, 0, 0);

// The number a box holds, or -1 (empty, or not a number).
int BoxNumber(const QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

TFormService::TFormService(TMainForm& main) : QDialog(&main), main_(main)
{
    // Must be set before FormCreate(), whose Layout() already calls it to measure the date and
    // time texts.
    PcClock = [] { return ziruvav::FromQDateTime(QDateTime::currentDateTime()); };
    try {
        FormCreate();
    } catch (...) {
        AbandonWindow(this);
    }
}

TFormService::~TFormService()
{
    // The hook may be empty, and calling an empty std::function would throw.
    if (OnClosed)
        OnClosed();
}

// Creates the controls first, then lays them out, places the window and refreshes last, because
// RefreshValues() touches nearly all the controls made here.
void TFormService::FormCreate()
{
    setObjectName(QStringLiteral("FormService"));
    setWindowTitle(QStringLiteral("ZEL40 SERWIS"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    headParams_ = label("PARAMETRY");
    QFont bold = headParams_->font();
    bold.setBold(true);
    headParams_->setFont(bold);
    headRead_ = label("Odczytane");
    headSet_ = label("Ustawiane");
    labelSerial_ = label("Numer seryjny:");
    labelYear_ = label("Rok produkcji:");
    headFunctions_ = label("Funkcje dodatkowe");
    labelLang_ = label("Język:");
    labelDate_ = label("Data miernika:");
    labelTime_ = label("Czas miernika:");
    serialValue_ = new QLabel(kUnknown, this);
    yearValue_ = new QLabel(kUnknown, this);
    langValue_ = new QLabel(kUnknown, this);
    dateValue_ = new QLabel(kUnknown, this);
    timeValue_ = new QLabel(kUnknown, this);
    editSerial_ = new QLineEdit(this);
    editYear_ = new QLineEdit(this);
    for (QLineEdit* e : {editSerial_, editYear_}) {
        // Four characters keep the number at 9999 or less, so it fits the 16-bit request fields.
        e->setMaxLength(4);
        connect(e, &QLineEdit::textChanged, this, [this, e] { EditChange(e); });
        e->installEventFilter(this);
    }
    btnSetSN_ = new QPushButton(QStringLiteral("Ustaw"), this);
    connect(btnSetSN_, &QPushButton::clicked, this, [this] { BtnSetSNClick(); });
    // All 16 rows are created, named or not, so that loops over the arrays need no null checks.
    // Unnamed rows are hidden and get no OnClick; ShowOptions() relies on that to skip them.
    for (int i = 0; i < 16; ++i) {
        const QString name = FunctionName(i, 0);
        const bool named = !name.isEmpty();
        auto* box = new TFrameCheckBox(this);
        box->setProperty("row", i);
        box->setVisible(named);
        if (named) {
            box->OnClick = [this, i](TFrameCheckBox*) { OptionClick(i); };
            ++namedRows_;
        }
        options_[size_t(i)] = box;
        optionNames_[size_t(i)] = new QLabel(named ? name + QLatin1Char(':') : QString::fromUtf8("nie używana"), this);
        optionNames_[size_t(i)]->setVisible(named);
        optionValues_[size_t(i)] = new QLabel(kUnknown, this);
        optionValues_[size_t(i)]->setVisible(named);
    }
    cbLang_ = new QComboBox(this);
    cbLang_->addItems({MeterLanguageName(0), MeterLanguageName(1)});
    cbLang_->setCurrentIndex(-1);
    cbLang_->installEventFilter(this);
    // The activated signal comes only from the user's choice, so setting the index in code does
    // not run this.
    connect(cbLang_, &QComboBox::activated, this, [this] {
        UpdateControls();
        MarkDifferences();
    });
    btnSetAdd_ = new QPushButton(QStringLiteral("Ustaw"), this);
    connect(btnSetAdd_, &QPushButton::clicked, this, [this] { BtnSetAddClick(); });
    // Layout() splits the caption at the line feed to measure its lines, so no carriage return may
    // remain.
    btnSetDT_ = new QPushButton(QStringLiteral("Ustaw czas\r\nsystemowy").replace(QLatin1String("\r\n"), QLatin1String("\n")),
                                this);
    connect(btnSetDT_, &QPushButton::clicked, this, [this] { BtnSetDTClick(); });
    btnRefresh_ = new QPushButton(QString::fromUtf8("Odśwież"), this);
    connect(btnRefresh_, &QPushButton::clicked, this, [this] { RefreshValues(); });
    btnClose_ = new QPushButton(QStringLiteral("Zamknij"), this);
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);
    // Otherwise Enter in the dialog could press one of these buttons and mark a write.
    for (QPushButton* b : {btnSetSN_, btnSetAdd_, btnSetDT_, btnRefresh_, btnClose_})
        b->setAutoDefault(false);
    for (QFrame*& b : bevels_)
        b = Bevel(this);
    // Tab order: the entries, their button, the functions, the language and its button.
    setTabOrder(editSerial_, editYear_);
    setTabOrder(editYear_, btnSetSN_);
    QWidget* prev = btnSetSN_;
    // Hidden rows stay in the chain; Qt passes over them when tabbing.
    for (TFrameCheckBox* b : options_) {
        setTabOrder(prev, b);
        prev = b;
    }
    setTabOrder(prev, cbLang_);
    setTabOrder(cbLang_, btnSetAdd_);
    setTabOrder(btnSetAdd_, btnSetDT_);
    setTabOrder(btnSetDT_, btnRefresh_);
    setTabOrder(btnRefresh_, btnClose_);
    Layout();
    Place();
    RefreshValues();
}

// Works in two passes: first the column widths from the widest text of each column, then the rows
// from top to bottom with y as the running position. Fonts and captions must be final before it
// runs.
void TFormService::Layout()
{
    const QFontMetrics fm(font());
    const int fh = FontHeight(font());
    const int boxH = fh + 4;
    int setWidth = std::max(TextWidthOfFont(font(), QStringLiteral("9999")), TextWidthOfFont(font(), QStringLiteral("2100"))) + 4;
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The language names also need room for the drop-down arrow, taken as a scroll bar's width,
    // and 8 for the margins.
    for (int i = 0; i < 2; ++i)
        setWidth = std::max(setWidth, TextWidthOfFont(font(), MeterLanguageName(i)) + scroll + 8);
    for (QWidget* w : {static_cast<QWidget*>(editSerial_), static_cast<QWidget*>(editYear_)})
        w->resize(setWidth, boxH);
    cbLang_->resize(setWidth, std::max(boxH, cbLang_->sizeHint().height()));
    // Columns: labels at 4, read values 8 past the widest label, the set column 8 past
    // the widest read value, the buttons 8 past the widest set control.
    std::vector<QLabel*> labels = {headParams_, labelSerial_, labelYear_, headFunctions_, labelLang_, labelDate_, labelTime_};
    // Tests isHidden() and not isVisible(): the window is not shown yet, so isVisible() would be
    // false for every row.
    for (int i = 0; i < 16; ++i)
        if (!optionNames_[size_t(i)]->isHidden())
            labels.push_back(optionNames_[size_t(i)]);
    int labelW = 0;
    for (QLabel* l : labels) {
        l->adjustSize();
        labelW = std::max(labelW, l->width());
    }
    int valueW = TextWidthOfFont(font(), headRead_->text());
    for (const char* t : {"9999", "2100", "NIE", "TAK", "POLSKI", "ANGIELSKI", "\xe2\x80\x94\xe2\x80\x94\xe2\x80\x94"})
        valueW = std::max(valueW, TextWidthOfFont(font(), QString::fromUtf8(t)));
    valueW = std::max({valueW, TextWidthOfFont(font(), DateText(PcClock())), TextWidthOfFont(font(), TimeText(PcClock()))});
    const int valueX = 4 + labelW + 8;
    const int setX = valueX + valueW + 8;
    int setColW = std::max({setWidth, TextWidthOfFont(font(), headSet_->text())});
    const int buttonX = setX + setColW + 8;
    int buttonW = 0;
    for (QPushButton* b : {btnSetSN_, btnSetAdd_, btnSetDT_, btnRefresh_, btnClose_}) {
        int w = 0;
        for (const QString& line : b->text().split(QLatin1Char('\n')))
            w = std::max(w, TextWidthOfFont(b->font(), line));
        buttonW = std::max(buttonW, w + 16);
    }
    const int bh = fh + 11;
    // Two entry rows with the gap between them, and 4 more: with a font height of 16, boxH is 20
    // and the button is 48 high.
    btnSetSN_->resize(buttonW, 2 * boxH + 4 + 4);
    btnSetAdd_->resize(buttonW, bh);
    btnSetDT_->resize(buttonW, 2 * fh + 12);
    btnRefresh_->resize(buttonW, bh);
    btnClose_->resize(buttonW, bh);

    int y = 4;
    // Places one row and moves y past it. The row is as high as its tallest part among h, the name
    // and the set control, and each part is centred in it: a label 16 high in a row of 20 starts 2
    // lower. A null value or set control leaves its column empty.
    const auto row = [&](QLabel* name, QWidget* value, QWidget* set, int h) {
        h = std::max({h, name->height(), set ? set->height() : 0});
        name->move(4, y + (h - name->height()) / 2);
        if (value) {
            value->adjustSize();
            value->move(valueX, y + (h - value->height()) / 2);
        }
        if (set)
            set->move(setX, y + (h - set->height()) / 2);
        y += h + 4;
    };
    const auto bevel = [&](QFrame* b, int right) {
        b->setGeometry(4, y, right - 4, 2);
        y += 2 + 4;
    };
    const int right = buttonX + buttonW;
    headRead_->adjustSize();
    headSet_->adjustSize();
    headParams_->move(4, y);
    headRead_->move(valueX, y);
    headSet_->move(setX, y);
    y += headParams_->height() + 4;
    bevel(bevels_[0], right);
    const int serialTop = y;
    row(labelSerial_, serialValue_, editSerial_, boxH);
    row(labelYear_, yearValue_, editYear_, boxH);
    // Centres the button on the two rows; y - 4 is the lower edge of the second one. With
    // serialTop 30 and rows of 20, y is 78, the rows span 44 and the button of 48 starts at 28.
    // The next line then raises y to 80 so that the bevel clears the button.
    btnSetSN_->move(buttonX, serialTop + (y - 4 - serialTop - btnSetSN_->height()) / 2);
    y = std::max(y, btnSetSN_->y() + btnSetSN_->height() + 4);
    bevel(bevels_[1], right);
    headFunctions_->move(4, y);
    y += headFunctions_->height() + 4;
    for (int i = 0; i < 16; ++i)
        if (!optionNames_[size_t(i)]->isHidden()) {
            options_[size_t(i)]->resize(options_[size_t(i)]->sizeHint().expandedTo(QSize(boxH, boxH)));
            row(optionNames_[size_t(i)], optionValues_[size_t(i)], options_[size_t(i)], boxH);
        }
    row(labelLang_, langValue_, cbLang_, cbLang_->height());
    // Lines up the lower edges of the button and the language box.
    btnSetAdd_->move(buttonX, cbLang_->y() + cbLang_->height() - btnSetAdd_->height());
    y = std::max(y, btnSetAdd_->y() + btnSetAdd_->height() + 4);
    bevel(bevels_[2], right);
    // The clock block is as high as its two-line button; the date is centred in the upper half and
    // the time in the lower half.
    const int clockTop = y;
    const int half = btnSetDT_->height() / 2;
    labelDate_->move(4, clockTop + (half - labelDate_->height()) / 2);
    dateValue_->adjustSize();
    dateValue_->move(valueX, labelDate_->y());
    labelTime_->move(4, clockTop + half + (half - labelTime_->height()) / 2);
    timeValue_->adjustSize();
    timeValue_->move(valueX, labelTime_->y());
    btnSetDT_->move(buttonX, clockTop);
    y = clockTop + btnSetDT_->height() + 4;
    bevel(bevels_[3], right);
    btnRefresh_->move(4, y);
    btnClose_->move(right - btnClose_->width(), y);
    FixClientSize(this, right + 4, y + btnClose_->height() + 4);
}

// Puts the window to the right of the main window, or at the right edge of the work area when
// there is no room, moving the main window left to make space.
void TFormService::Place()
{
    const QRect area = WorkArea(&main_);
    QRect mainFrame = main_.frameGeometry();
    QRect r(QPoint(0, 0), frameGeometry().size());
    // QRect::right() is the last pixel inside, hence the + 1 and - 1. With the main window ending
    // at 799 and a width of 300, the window covers 800 to 1099.
    if (mainFrame.right() + 1 + r.width() - 1 <= area.right()) {
        r.moveLeft(mainFrame.right() + 1);
    } else {
        r.moveRight(area.right());
        // The main window is never pushed past the left edge. With the area 0 to 999, a width of
        // 300 and a main window 800 wide, this window starts at 700 and the main window at 0, so
        // they overlap.
        const int mainLeft = std::max(area.left(), r.left() - mainFrame.width());
        main_.move(mainLeft, main_.y());
        mainFrame = main_.frameGeometry();
    }
    r.moveTop(mainFrame.top());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    // Comes last so that the left and top edges win: a window larger than the work area keeps its
    // title bar in reach.
    r.moveTopLeft(QPoint(std::max(area.left(), r.left()), std::max(area.top(), r.top())));
    move(r.topLeft());
}

// ---------------------------------------------------------------- values

void TFormService::RefreshValues()
{
    // Clearing the flags first lets the next answers fill the entry controls again and keeps
    // MarkDifferences() from comparing with old values.
    serialKnown_ = functionsKnown_ = languageKnown_ = false;
    serial_ = year_ = functions_ = 0;
    language_ = 0;
    for (QLabel* l : {serialValue_, yearValue_, langValue_})
        l->setText(kUnknown);
    {
        // Without the blockers, clearing each box would run EditChange() halfway through the
        // reset.
        const QSignalBlocker a(editSerial_), b(editYear_), c(cbLang_);
        editSerial_->clear();
        editYear_->clear();
        cbLang_->setCurrentIndex(-1);
    }
    for (int i = 0; i < 16; ++i) {
        // The handler is taken out while the box is set, so that a change made in code does not
        // count as a click. The explicit nullptr is needed because a moved-from std::function has
        // no defined content.
        auto handler = std::move(options_[size_t(i)]->OnClick);
        options_[size_t(i)]->OnClick = nullptr;
        options_[size_t(i)]->SetChecked(false);
        options_[size_t(i)]->OnClick = std::move(handler);
        optionValues_[size_t(i)]->setText(kUnknown);
        SetTextColour(optionValues_[size_t(i)], palette().color(QPalette::WindowText));
    }
    UpdateControls();
    MarkDifferences();
    main_.HoldSending();
    TMeterData& m = main_.Meter();
    m.Identified = false;
    // A language write still waiting to go out is left alone; in any other state the request
    // becomes a plain read.
    if (!m.LanguageRequest.Pending || !m.LanguageRequest.Set) {
        m.LanguageRequest.Set = false;
        m.LanguageRequest.Pending = true;
    }
    m.ChangeableRequestPending = true;
    main_.ReleaseSending();
}

// Picks the handling by the command code in byte 3. Frames shorter than 8 bytes and unknown codes
// change no values, but the buttons and colours are still brought up to date at the end.
void TFormService::HandleServiceReply(const QByteArray& f)
{
    if (f.size() >= 8) {
        switch (uint8_t(f[3])) {
        case 0x81: {
            const TIdentReply r = ReadIdentification(f);
            // An identification shorter than 14 bytes is taken to carry no serial number or year,
            // while the function word is still read from it.
            const bool has = f.size() >= 14;
            ShowSerialYear(has ? r.Serial : kNotSet, has ? r.Year : kNotSet);
            // Set only after ShowSerialYear(), which fills the entry boxes while the flag is still
            // false.
            serialKnown_ = true;
            ShowOptions(Le16At(f, 7));
            functionsKnown_ = true;
            break;
        }
        case 0x8A: {
            // The answer's own bytes: the echo (byte 7) and the index (byte 8).
            const int echo = f.size() > 9 ? uint8_t(f[7]) : 2;
            const int index = f.size() > 9 ? uint8_t(f[8]) : 2;
            if (echo >= 2 || index >= 2) {
                const QSignalBlocker block(cbLang_);
                cbLang_->setCurrentIndex(-1);
                break;
            }
            language_ = uint8_t(index);
            langValue_->setText(MeterLanguageName(index));
            langValue_->adjustSize();
            // Only the first answer after a refresh moves the box; later ones must not undo what
            // the user has chosen.
            if (!languageKnown_) {
                const QSignalBlocker block(cbLang_);
                cbLang_->setCurrentIndex(index < cbLang_->count() ? index : -1);
            }
            languageKnown_ = true;
            break;
        }
        case 0xE1:
            if (f.size() < 11)
                break;
            // The function word starts at byte 8 here, not at byte 7 as in the identification.
            ShowOptions(Le16At(f, 8));
            functionsKnown_ = true;
            // New functions are followed by a fresh mode request, marked with Set cleared.
            main_.HoldSending();
            main_.Meter().ModeRequest.Set = false;
            main_.Meter().ModeRequest.Pending = true;
            main_.ReleaseSending();
            break;
        case 0xE2:
            if (f.size() >= 10)
                EnableOptions(Le16At(f, 7));
            break;
        case 0xE3:
            if (f.size() < 13)
                break;
            // Serial number in bytes 8 and 9, year in bytes 10 and 11, hence the minimum length
            // checked above.
            ShowSerialYear(Le16At(f, 8), Le16At(f, 10));
            serialKnown_ = true;
            break;
        default: break;
        }
    }
    UpdateControls();
    MarkDifferences();
}

// Always updates the read column, but fills the entry boxes only while serialKnown_ is false; the
// caller sets that flag afterwards.
void TFormService::ShowSerialYear(uint16_t serial, uint16_t year)
{
    serial_ = serial;
    year_ = year;
    serialValue_->setText(serial == kNotSet ? kUnknown : QString::number(serial));
    yearValue_->setText(year == kNotSet ? kUnknown : QString::number(year));
    serialValue_->adjustSize();
    yearValue_->adjustSize();
    if (!serialKnown_) {
        const QSignalBlocker a(editSerial_), b(editYear_);
        editSerial_->setText(serial == kNotSet ? QString() : QString::number(serial));
        editYear_->setText(year == kNotSet ? QString() : QString::number(year));
        // The blocked signals did not run these checks, so they are called by hand to set the
        // colours and the buttons.
        EditChange(editSerial_);
        EditChange(editYear_);
    }
}

// Bit i of the word belongs to row i: 0x0005 shows yes in rows 0 and 2 and no in the others. The
// check boxes follow only on the first word after a refresh.
void TFormService::ShowOptions(uint16_t word)
{
    // Has to be read before functionsKnown_ is set below.
    const bool first = !functionsKnown_;
    functions_ = word;
    for (int i = 0; i < 16; ++i) {
        const bool on = (word >> i) & 1;
        optionValues_[size_t(i)]->setText(on ? deftext::Yes.Pick(0) : deftext::No.Pick(0));
        optionValues_[size_t(i)]->adjustSize();
        if (first) {
            auto handler = std::move(options_[size_t(i)]->OnClick);
            options_[size_t(i)]->OnClick = nullptr;
            options_[size_t(i)]->SetChecked(on);
            options_[size_t(i)]->OnClick = std::move(handler);
        }
    }
    // OptionClick() marks differences only once this is true, so it is set before the loop that
    // recolours the named rows.
    functionsKnown_ = true;
    for (int i = 0; i < 16; ++i)
        if (options_[size_t(i)]->OnClick)
            OptionClick(i);
}

// A clear bit greys out its check box: the mask 0x0003 leaves only rows 0 and 1 usable. The tick
// itself does not change.
void TFormService::EnableOptions(uint16_t mask)
{
    for (int i = 0; i < 16; ++i)
        options_[size_t(i)]->setEnabled((mask >> i) & 1);
}

void TFormService::UpdateControls()
{
    const TMeterData& m = main_.Meter();
    // Writing the serial number, functions or language needs both low status bits clear: status
    // 0x0004 is ready, 0x0001 is not. The clock and refresh buttons need only a known status.
    const bool ready = m.StatusKnown && !(m.Status & 0x0003);
    const bool bothEmpty = editSerial_->text().isEmpty() && editYear_->text().isEmpty();
    const int s = BoxNumber(editSerial_), y = BoxNumber(editYear_);
    // An empty box gives -1 and fails, so one filled box alone keeps the button off; both empty is
    // allowed and writes "no number".
    const bool numbers = s >= 0 && s <= 9999 && y >= 0 && y <= 9999;
    btnSetSN_->setEnabled(ready && (bothEmpty || numbers));
    btnSetAdd_->setEnabled(ready && cbLang_->currentIndex() >= 0);
    btnSetDT_->setEnabled(m.StatusKnown);
    btnRefresh_->setEnabled(m.StatusKnown);
}

void TFormService::MarkDifferences()
{
    const QColor normal = palette().color(QPalette::WindowText);
    const auto mark = [&](QLabel* value, const QLineEdit* box, uint16_t read) {
        bool red = false;
        // An empty box against a read 0 or 0xFFFF is no difference, since neither side holds a
        // number. A read 1234 against an empty box or 1243 turns red.
        if (serialKnown_ && (!box->text().isEmpty() || (read != 0 && read != kNotSet)))
            red = box->text() != QString::number(read);
        SetTextColour(value, red ? kRed : normal);
    };
    mark(serialValue_, editSerial_, serial_);
    mark(yearValue_, editYear_, year_);
    // No choice is index -1, which also counts as a difference once the language is known.
    SetTextColour(langValue_, languageKnown_ && cbLang_->currentIndex() != language_ ? kRed : normal);
}

// Compares one box with its bit of the last word read: with functions_ 0x0004, clearing box 2
// turns its value red and ticking it again restores the normal colour.
void TFormService::OptionClick(int bit)
{
    const bool differs = functionsKnown_ && options_[size_t(bit)]->Checked() != bool((functions_ >> bit) & 1);
    SetTextColour(optionValues_[size_t(bit)], differs ? kRed : palette().color(QPalette::WindowText));
}

void TFormService::EditChange(QLineEdit* edit)
{
    QString text = edit->text();
    int caret = edit->cursorPosition();
    QString digits;
    for (int i = 0; i < text.size(); ++i) {
        // isDigit() also accepts the digits of other scripts, so the code is limited to ASCII as
        // well; "12a4" becomes "124".
        if (text[i].isDigit() && text[i].unicode() < 128)
            digits += text[i];
        else if (i < caret)
            --caret;
    }
    if (digits != text) {
        // Without the blocker, setText() would call this function again through textChanged.
        const QSignalBlocker block(edit);
        edit->setText(digits);
        edit->setCursorPosition(std::max(0, caret));
    }
    const int v = BoxNumber(edit);
    // This range only picks the colour: serial 0 to 9999, year 2000 to 2100. Whether the button
    // works is decided in UpdateControls().
    const bool fine = edit == editSerial_ ? v >= 0 && v < 10000 : v >= 2000 && v <= 2100;
    SetTextColour(edit, fine ? palette().color(QPalette::Text) : kRed);
    UpdateControls();
    MarkDifferences();
}

// Enter walks from the language to the serial number and on to the year. The key is swallowed in
// all three controls, even when there is no next one to focus, so it never reaches the dialog.
bool TFormService::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWidget* target = o == cbLang_ ? static_cast<QWidget*>(editSerial_)
                              : o == editSerial_ ? static_cast<QWidget*>(editYear_)
                                                 : nullptr;
            if (target && target->isEnabled() && target->isVisible())
                target->setFocus();
            if (o == cbLang_ || o == editSerial_ || o == editYear_)
                return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFormService::ShowMeterClock(TDateTime value)
{
    // Zero or less means that no meter time is known.
    dateValue_->setText(value > 0 ? DateText(value) : kUnknown);
    timeValue_->setText(value > 0 ? TimeText(value) : kUnknown);
    dateValue_->adjustSize();
    timeValue_->adjustSize();
}

// ---------------------------------------------------------------- writes

void TFormService::BtnSetSNClick()
{
    uint16_t serial = kNotSet, year = kNotSet;
    // Both boxes empty leaves 0xFFFF in both fields. Otherwise both must hold numbers; the check
    // is repeated here because the handler is public and can run without the button.
    if (!(editSerial_->text().isEmpty() && editYear_->text().isEmpty())) {
        const int s = BoxNumber(editSerial_), y = BoxNumber(editYear_);
        if (s < 0 || s > 9999 || y < 0 || y > 9999)
            return;
        serial = uint16_t(s);
        year = uint16_t(y);
    }
    main_.HoldSending();
    TMeterData& m = main_.Meter();
    m.SerialRequest.Serial = serial;
    m.SerialRequest.Year = year;
    // The request is filled and marked while sending is held, so no half-filled record can go out.
    m.SerialRequest.Set = true;
    m.SerialRequest.Pending = true;
    main_.ReleaseSending();
}

void TFormService::BtnSetAddClick()
{
    uint16_t word = 0;
    // Builds the word from the ticked rows: boxes 0 and 3 give 0x0009. Hidden rows contribute 0,
    // and disabled ones count by their tick.
    for (int i = 0; i < 16; ++i)
        if (!options_[size_t(i)]->isHidden() && options_[size_t(i)]->Checked())
            word |= uint16_t(1u << i);
    main_.HoldSending();
    TMeterData& m = main_.Meter();
    m.FunctionsRequest.Word = word;
    m.FunctionsRequest.Set = true;
    m.FunctionsRequest.Pending = true;
    const int lang = cbLang_->currentIndex();
    // Without a chosen language only the functions are written, and the language request stays as
    // it was.
    if (lang == 0 || lang == 1) {
        m.LanguageRequest.Language = uint8_t(lang);
        m.LanguageRequest.Set = true;
        m.LanguageRequest.Pending = true;
    }
    main_.ReleaseSending();
}

// Takes the PC's time at the moment of the click, not the time displayed.
void TFormService::BtnSetDTClick() { MarkClockSet(main_, PcClock()); }

} // namespace zel40
