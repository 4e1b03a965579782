/*
 * Builds the service window of the meter on three pages: parameters, FLASH memory and raw port
 * traffic. A click becomes one or more blocks in the queue of the main window's request layer,
 * mostly between an enter and a leave block. Answers come back later through HandleServiceReply,
 * which fills the column of read values and, the first time only, the entries the user has left
 * untouched. A FLASH answer goes into the byte pane instead, and the caret there drives the
 * address and the number readout. The port page works differently: it empties the shared queue
 * first and then puts in a single raw block.
 */
#include "RTM6xService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Comm32QB.h"
#include "ConfBox.h"
#include "QUB1.h"
#include "RTM6xDef.h"
#include "RTM6xMain.h"
#include "RTM6xMemory.h"
#include "RTM6xServiceData.h"
#include "SpyCOM.h"
#include "SpyCOMBufView.h"
#include "SpyCOMEntries.h"
#include "SpyCOMHelpers.h"
#include "ZEL40Fun.h"

namespace rtm6x {

namespace {

const QString kNoValue = QStringLiteral("———");
// The two microphone types the meter knows.
const QStringList kMicrophones{QStringLiteral("MK-1 (1/2\")"), QStringLiteral("MK-2 (1/2\")")};
// The position in this list and in the microphone list is the value itself: BtnSetClick hands on
// the combo index, and HandleServiceReply uses the reply byte as the index. Another order would
// show and write wrong settings.
const QStringList kLanguages{QStringLiteral("POLSKI"), QStringLiteral("ANGIELSKI")};
// Indexed by the tab number, so the order has to match the order of both the tabs and the stacked
// pages.
const QString kTitles[3] = {QStringLiteral("Parametry miernika"), QStringLiteral("Pamięć FLASH miernika"),
                            QStringLiteral("Port komunikacji")};
// The separators belong to the texts, in the headings as well as in the values, so that the
// columns line up with no spacing between them. The order is that of the values FlashReadout
// returns.
const char* const kReadoutHeads[7] = {" int8", " | uint8", " | int16", " | uint16", " | int32", " | uint32",
                                      " | float32"};
// The widest value each readout column can show.
const char* const kWidestReadout[7] = {" -128", " | 255", " | -32768", " | 65535", " | -2147483648", " | 4294967295",
                                       " | -8.888888e-38"};

// At least three digits, longer when needed: 16 gives 010, 4096 gives 1000. Callers put 0x in
// front themselves, since toUpper would turn the x into a capital.
QString Hex3(uint32_t v) { return QStringLiteral("%1").arg(v, 3, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// The window has no parent widget and lives on its own, but it holds a reference to the main
// window, which must therefore outlive it. All pages have to be built before the closing
// TabChanged call, which already uses their widgets and queues the first reads.
TFormService::TFormService(TMainForm& main) : QWidget(nullptr, Qt::Window), main_(main)
{
    setObjectName(QStringLiteral("FormService"));
    // Closing the window deletes it, so a pointer to it is dead after close; the destructor is
    // where the main window is told.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("RTM6x SERWIS"));
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("LabelHeader"));
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    pages_ = new QStackedWidget(this);
    auto* settings = new QWidget;
    auto* flash = new QWidget;
    auto* port = new QWidget;
    BuildSettingsPage(settings);
    BuildFlashPage(flash);
    BuildPortPage(port);
    pages_->addWidget(settings);
    pages_->addWidget(flash);
    pages_->addWidget(port);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("TabSet"));
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setFocusPolicy(Qt::StrongFocus);
    for (const char* t : {"USTAWIENIA", "FLASH", "PORT"})
        tabs_->addTab(QLatin1String(t));
    // The filter sees the keys before the tab bar does, which lets eventFilter replace the bar's
    // own key handling.
    tabs_->installEventFilter(this);
    btnClose_ = new QPushButton(QStringLiteral("Zamknij"), this);
    btnClose_->setObjectName(QStringLiteral("BtnClose"));
    btnClose_->setAutoDefault(false);
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 4);
    root->addWidget(header_);
    root->addWidget(pages_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tabs_);
    bottom->addStretch(1);
    bottom->addWidget(btnClose_);
    root->addLayout(bottom);
    // Connected only after the tabs were added: the first addTab makes tab 0 current and would
    // emit currentChanged at once, queuing the first reads twice.
    connect(tabs_, &QTabBar::currentChanged, this, &TFormService::TabChanged);

    adjustSize();
    // The size is fixed at no less than 520 wide and no less than the main window's height, so the
    // two stand side by side evenly.
    setFixedSize(std::max(width(), 520), std::max(height(), main_.height()));
    // Right of the main window when it fits, else at the work area's edge with the main
    // window moved beside it.
    const QRect work = zel40::WorkArea(&main_);
    const QRect m = main_.frameGeometry();
    // QRect::right() is the last column inside, hence the + 1. Example: work area 0 to 1919, main
    // window 1500 to 1899, this window 540 wide. 1900 + 540 passes 1920, so x becomes 1380 and the
    // main window moves to 1380 - 400 = 980, but never left of the work area.
    int x = m.right() + 1;
    if (x + frameGeometry().width() > work.right() + 1) {
        x = work.right() + 1 - frameGeometry().width();
        if (main_.isVisible())
            main_.move(std::max(work.left(), x - m.width()), main_.y());
    }
    move(x, m.top());
    zel40::KeepInWorkArea(this);
    TabChanged(0);
}

// Runs on every close because of WA_DeleteOnClose, so the main window can drop its pointer.
TFormService::~TFormService() { main_.ServiceWindowClosed(); }

// Appends the blocks in the given order and kicks once at the end, so the scheduler first runs
// when the whole sequence is in the queue.
void TFormService::Queue(std::initializer_list<QByteArray> blocks, bool kick)
{
    for (const QByteArray& b : blocks)
        main_.Requests().Enqueue(b);
    if (kick)
        main_.KickScheduler();
}

// Each return to the first page reads the meter's values again. The clamp keeps the title lookup
// within its three entries, as a tab bar reports -1 when it has no current tab.
void TFormService::TabChanged(int index)
{
    pages_->setCurrentIndex(index);
    header_->setText(kTitles[std::clamp(index, 0, 2)]);
    if (index == 0)
        BtnRefreshClick();
}

// Serves the tab bar and the entries of two pages. Returning true ends the key's handling;
// whatever is not handled goes on to the base class.
bool TFormService::eventFilter(QObject* o, QEvent* e)
{
    if (o == tabs_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const int i = tabs_->currentIndex(), last = tabs_->count() - 1;
        int to = -1;
        // The ends do not wrap: Left on the first tab gives max(0, -1) = 0. The key counts as
        // handled there too, so the bar never acts on it itself.
        if (key == Qt::Key_Home || key == Qt::Key_PageUp)
            to = 0;
        else if (key == Qt::Key_End || key == Qt::Key_PageDown)
            to = last;
        else if (key == Qt::Key_Left || key == Qt::Key_Up)
            to = std::max(0, i - 1);
        else if (key == Qt::Key_Right || key == Qt::Key_Down)
            to = std::min(last, i + 1);
        if (to >= 0) {
            // TabChanged follows only when the index really changes, so Home on the first tab does
            // not queue another refresh.
            tabs_->setCurrentIndex(to);
            return true;
        }
    }
    // This is the main Enter key; the one on the keypad has its own code, Key_Enter, and passes
    // through.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) {
        // Enter goes on through the settings' entries, and through the FLASH entries.
        const std::vector<QWidget*> ring{cbMic_, cbLang_, editContrast_->Edit(), editSN_, editYear_};
        const std::vector<QWidget*> flashRing{flashEdits_[0], flashEdits_[1], flashEdits_[2]};
        for (const auto* r : {&ring, &flashRing})
            for (size_t k = 0; k < r->size(); ++k)
                if (o == (*r)[k]) {
                    // The modulo closes the ring: from the year, position 4, (4 + 1) % 5 leads
                    // back to the microphone. When the next entry is disabled, the focus stays
                    // where it is, but the key is still used up.
                    QWidget* next = (*r)[(k + 1) % r->size()];
                    if (next->isEnabled())
                        next->setFocus();
                    return true;
                }
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- settings page

void TFormService::BuildSettingsPage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    g->setContentsMargins(0, 4, 0, 0);
    g->setHorizontalSpacing(16);
    auto heading = [&](const char* t, int col) {
        auto* l = new QLabel(QString::fromUtf8(t), page);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        g->addWidget(l, 0, col);
    };
    heading("PARAMETRY", 0);
    heading("Odczytane", 1);
    heading("Ustawiane", 2);
    const char* rows[7] = {"Typ mikrofonu", "Język", "Rejestracja historii", "Kontrast (ustaw)", "Numer seryjny",
                           "Rok produkcji", "Data/czas"};
    // Grid rows of the seven parameters. Row 5 is left out for the contrast step buttons, so the
    // serial number, index 4, stands in row 6. The same indexes into read_ are used by
    // HandleServiceReply and, for the clock at 6, by ShowMeterClock.
    const int at[7] = {1, 2, 3, 4, 6, 7, 8};
    for (int i = 0; i < 7; ++i) {
        g->addWidget(new QLabel(QString::fromUtf8(rows[i]), page), at[i], 0);
        read_[size_t(i)] = new QLabel(kNoValue, page);
        read_[size_t(i)]->setObjectName(QStringLiteral("LabelRead%1").arg(i));
        g->addWidget(read_[size_t(i)], at[i], 1);
    }
    cbMic_ = new QComboBox(page);
    cbMic_->setObjectName(QStringLiteral("CBMic"));
    cbMic_->addItems(kMicrophones);
    // addItems on an empty combo box selects the first entry; -1 undoes that. No selection means
    // that nothing has been read or chosen yet: UpdateControls then keeps the button off, and
    // HandleServiceReply may fill the box.
    cbMic_->setCurrentIndex(-1);
    cbLang_ = new QComboBox(page);
    cbLang_->setObjectName(QStringLiteral("CBLang"));
    cbLang_->addItems(kLanguages);
    cbLang_->setCurrentIndex(-1);
    chbHist_ = new QCheckBox(page);
    chbHist_->setObjectName(QStringLiteral("ChBHist"));
    editContrast_ = new TIntEdit2(page);
    editContrast_->setObjectName(QStringLiteral("IntEditContrast"));
    // 0 is allowed as the state before any value is there. Only 1 to 63 can be written, and a
    // contrast read from the meter is taken over only while the value is below 1.
    editContrast_->SetMinVal(0);
    editContrast_->SetMinShowVal(1);
    editContrast_->SetMaxVal(63);
    editContrast_->SetWidthDigitNumber(3);
    editContrast_->SetValue(0);
    editSN_ = new QLineEdit(page);
    editSN_->setObjectName(QStringLiteral("EditSN"));
    editYear_ = new QLineEdit(page);
    editYear_->setObjectName(QStringLiteral("EditYear"));
    // For the contrast the filter goes on the inner edit, as that is the widget that gets the
    // keys.
    for (QWidget* w : std::initializer_list<QWidget*>{cbMic_, cbLang_, editContrast_->Edit(), editSN_, editYear_})
        w->installEventFilter(this);
    g->addWidget(cbMic_, 1, 2);
    g->addWidget(cbLang_, 2, 2);
    g->addWidget(chbHist_, 3, 2);
    g->addWidget(editContrast_, 4, 2);
    g->addWidget(new QLabel(QStringLiteral("Kontrast (zmień)"), page), 5, 0);
    auto* steps = new QHBoxLayout;
    btnContDown_ = new QToolButton(page);
    btnContDown_->setObjectName(QStringLiteral("BtnContDown"));
    btnContDown_->setArrowType(Qt::DownArrow);
    btnContUp_ = new QToolButton(page);
    btnContUp_->setObjectName(QStringLiteral("BtnContUp"));
    btnContUp_->setArrowType(Qt::UpArrow);
    steps->addWidget(btnContDown_);
    steps->addWidget(btnContUp_);
    steps->addStretch(1);
    g->addLayout(steps, 5, 2);
    g->addWidget(editSN_, 6, 2);
    g->addWidget(editYear_, 7, 2);
    auto button = [page](const QString& text, const char* name) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnSet_ = button(QStringLiteral("Ustaw"), "BtnSet");
    btnSetSN_ = button(QStringLiteral("Ustaw"), "BtnSetSN");
    btnSetDT_ = button(QStringLiteral("Ustaw czas systemowy"), "BtnSetDT");
    btnRefresh_ = button(QStringLiteral("Odśwież"), "BtnRefresh");
    btnSet_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    btnSetSN_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Each button spans the rows it writes: four parameters here, serial number and year below.
    g->addWidget(btnSet_, 1, 3, 4, 1);
    g->addWidget(btnSetSN_, 6, 3, 2, 1);
    g->addWidget(btnSetDT_, 8, 2, 1, 2);
    g->setRowStretch(9, 1);
    g->addWidget(btnRefresh_, 10, 0);

    connect(btnSet_, &QPushButton::clicked, this, &TFormService::BtnSetClick);
    connect(btnSetSN_, &QPushButton::clicked, this, &TFormService::BtnSetSNClick);
    connect(btnSetDT_, &QPushButton::clicked, this, &TFormService::BtnSetDTClick);
    connect(btnRefresh_, &QPushButton::clicked, this, &TFormService::BtnRefreshClick);
    connect(btnContDown_, &QToolButton::clicked, this, [this] { BtnContClick(false); });
    connect(btnContUp_, &QToolButton::clicked, this, [this] { BtnContClick(true); });
    // UpdateControls touches entries of both groups and both buttons, so the signals are connected
    // only once all of them exist.
    connect(cbMic_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateControls(); });
    connect(cbLang_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateControls(); });
    connect(editSN_, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(editYear_, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    editContrast_->OnChange = [this](TIntEdit2*) { UpdateControls(); };
    editContrast_->OnEditChange = [this](TIntEdit2*, const QString&) { UpdateControls(); };
}

namespace {
// The box's number within the range; -1 when it holds none.
int BoxNumber(const QLineEdit* e, int low, int high)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    // Example for 2000 to 2100: 2026 is returned, 1999 and an empty box give -1. That works as a
    // mark because no range used here goes below 0.
    return ok && v >= low && v <= high ? v : -1;
}
// The text in the box comes first, so a number counts while it is being typed; Value() is used
// only when the text is no number. The result is not limited: 70 comes back as 70, and
// UpdateControls has to reject it.
int ContrastOf(TIntEdit2* e)
{
    bool ok = false;
    const int typed = e->Edit()->text().trimmed().toInt(&ok);
    return ok ? typed : e->Value();
}
} // namespace

// Decides when the two write buttons may be used. BtnSetClick takes the state of its button as its
// only check, so every limit on the parameters has to be tested here.
void TFormService::UpdateControls()
{
    const int contrast = ContrastOf(editContrast_);
    btnSet_->setEnabled(cbMic_->currentIndex() >= 0 && cbLang_->currentIndex() >= 0 && contrast >= 1 && contrast <= 63);
    btnSetSN_->setEnabled(BoxNumber(editSN_, 0, 9999) >= 0 && BoxNumber(editYear_, 2000, 2100) >= 0);
}

void TFormService::BtnSetClick()
{
    // Brings the button up to date before it is asked. Past this point both indexes are at least 0
    // and the contrast is 1 to 63, so the casts to one byte below lose nothing; an index of -1
    // would become 255.
    UpdateControls();
    if (!btnSet_->isEnabled())
        return;
    Queue({ServiceEnterBlock(),
           WriteParametersBlock(uint8_t(cbMic_->currentIndex()), uint8_t(cbLang_->currentIndex()),
                                uint8_t(ContrastOf(editContrast_)), chbHist_->isChecked()),
           ServiceLeaveBlock()});
}

// Sends only the direction; the entries of the page play no part, so this also works before
// anything has been read.
void TFormService::BtnContClick(bool up) { Queue({ServiceEnterBlock(), ContrastStepBlock(up), ServiceLeaveBlock()}); }

void TFormService::BtnSetSNClick()
{
    // Checked again here, so a bad entry queues nothing and both numbers fit into 16 bits.
    const int serial = BoxNumber(editSN_, 0, 9999), year = BoxNumber(editYear_, 2000, 2100);
    if (serial < 0 || year < 0)
        return;
    Queue({ServiceEnterBlock(), WriteSerialBlock(uint16_t(serial), uint16_t(year)), ServiceLeaveBlock()});
}

void TFormService::BtnSetDTClick()
{
    // Taken once, so all fields belong to the same moment even when a second or a day is just
    // ending.
    const QDateTime now = QDateTime::currentDateTime();
    // After the command come eight bytes: 1 for set, five single bytes from seconds up to month,
    // and the year in two. 14:05:09 starts 1, 9, 5, 14. The block goes without enter and leave
    // blocks.
    QByteArray b(1, char(cmdClock));
    b.append(char(1));
    for (int v : {now.time().second(), now.time().minute(), now.time().hour(), now.date().day(), now.date().month()})
        b.append(char(v));
    PutLe16(b, uint16_t(now.date().year()));
    Queue({b});
}

// Asks for everything, known or not, without looking at what is already queued. The clock read
// stands after the leave block, as it needs no enter block.
void TFormService::BtnRefreshClick()
{
    UpdateControls();
    Queue({ServiceEnterBlock(), ReadParametersBlock(), ReadSerialBlock(), ReadContrastBlock(), ServiceLeaveBlock(),
           ReadClockBlock()});
}

// Asks only for values that are neither known nor waiting in the queue, so repeated calls do not
// pile up reads. With just the serial number missing it queues enter, read serial, leave. Pass
// kick as false when the caller sees to the sending itself.
void TFormService::RequestMissingValues(bool kick)
{
    if (AllKnown())
        return;
    TRequestLayer& layer = main_.Requests();
    std::vector<QByteArray> reads;
    if (!paramsKnown_ && !layer.IsQueued(cmdParameters))
        reads.push_back(ReadParametersBlock());
    if (!serialKnown_ && !layer.IsQueued(cmdSerial))
        reads.push_back(ReadSerialBlock());
    if (!contrastKnown_ && !layer.IsQueued(cmdContrast))
        reads.push_back(ReadContrastBlock());
    // Without this an enter and leave pair with nothing between them would be queued.
    if (reads.empty())
        return;
    layer.Enqueue(ServiceEnterBlock());
    for (const QByteArray& r : reads)
        layer.Enqueue(r);
    layer.Enqueue(ServiceLeaveBlock());
    if (kick)
        main_.KickScheduler();
}

void TFormService::ShowMeterClock(TDateTime value)
{
    // A time of 0 means that the meter's clock is not known.
    read_[6]->setText(value > 0 ? zel40::DateTimeText(value) : kNoValue);
}

void TFormService::HandleServiceReply(const QByteArray& f)
{
    // Makes byte 3, the reply code, readable; each case then tests the length it needs. A reply
    // that is too short leaves its known flag unset, so RequestMissingValues can ask again.
    if (f.size() < 8)
        return;
    switch (uint8_t(f[3])) {
    case ReplyCodeOf(cmdParameters): {
        if (f.size() < 13)
            return;   // read within its frame: a shorter answer is none
        const uint8_t mic = uint8_t(f[8]), lang = uint8_t(f[9]);
        // A code beyond the list is shown as a question mark and never used as an index.
        read_[0]->setText(mic > 1 ? QStringLiteral("?") : kMicrophones[mic]);
        // Copied only on the first reply and only while nothing is selected, so a choice the user
        // has made meanwhile stays.
        if (mic <= 1 && !paramsKnown_ && cbMic_->currentIndex() < 0)
            cbMic_->setCurrentIndex(mic);
        read_[1]->setText(lang > 1 ? QStringLiteral("?") : kLanguages[lang]);
        if (lang <= 1 && !paramsKnown_ && cbLang_->currentIndex() < 0)
            cbLang_->setCurrentIndex(lang);
        // Shown in the same label as the answer to the contrast read, but the contrast entry is
        // filled by that other answer only.
        read_[3]->setText(QString::number(uint8_t(f[10])));
        // Only bit 0 counts: 3 shows TAK, 2 shows NIE.
        const bool hist = (uint8_t(f[11]) & 1) != 0;
        read_[2]->setText(hist ? QStringLiteral("TAK") : QStringLiteral("NIE"));
        if (!paramsKnown_)
            chbHist_->setChecked(hist);
        // Set last, since the tests above use the old state to recognise the first reply.
        paramsKnown_ = true;
        break;
    }
    case ReplyCodeOf(cmdContrast): {
        if (f.size() < 9)
            return;
        const int c = uint8_t(f[7]);
        read_[3]->setText(QString::number(c));
        // The entry stops at 63 while the label shows the number as read: 70 gives 70 in the label
        // and 63 in the entry.
        if (!contrastKnown_ && editContrast_->Value() < 1)
            editContrast_->SetValue(std::min(c, 63));
        contrastKnown_ = true;
        break;
    }
    case ReplyCodeOf(cmdSerial): {
        if (f.size() < 13)
            return;
        const uint16_t serial = Le16(f, 8), year = Le16(f, 10);
        read_[4]->setText(QString::number(serial));
        read_[5]->setText(QString::number(year));
        if (!serialKnown_) {
            // Each box is filled only while it is empty, and only with a number in the tested
            // range; anything else appears in the read column alone.
            if (editSN_->text().isEmpty() && serial <= 9999)
                editSN_->setText(QString::number(serial));
            if (editYear_->text().isEmpty() && year >= 2001 && year <= 2100)
                editYear_->setText(QString::number(year));
        }
        serialKnown_ = true;
        break;
    }
    case ReplyCodeOf(cmdFlash):
        FlashReply(f);
        break;
    default:
        // Other replies change nothing on this window, so the buttons need no update.
        return;
    }
    UpdateControls();
}

// ---------------------------------------------------------------- FLASH page

void TFormService::BuildFlashPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    auto* row = new QHBoxLayout;
    const char* captions[3] = {"Strona:", "Adres:", "Rozmiar:"};
    const char* starts[3] = {"0", "0x000", "528"};
    QFont grey = font();
    grey.setPixelSize(8);
    grey.setBold(true);
    for (int i = 0; i < 3; ++i) {
        auto* col = new QVBoxLayout;
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QLatin1String(captions[i]), page));
        auto* e = new QLineEdit(QLatin1String(starts[i]), page);
        e->setObjectName(QStringLiteral("EditFlash%1").arg(i));
        e->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0x0000")) + 12);
        e->installEventFilter(this);
        // The starting text is set in the constructor, before this connection. Otherwise
        // EditFlashChange would run during the loop and reach for entries that do not exist yet.
        connect(e, &QLineEdit::textChanged, this, &TFormService::EditFlashChange);
        top->addWidget(e);
        col->addLayout(top);
        auto* kind = new QLabel(page);
        kind->setFont(grey);
        kind->setStyleSheet(QStringLiteral("color: grey"));
        kind->setAlignment(Qt::AlignRight);
        col->addWidget(kind);
        row->addLayout(col);
        flashEdits_[size_t(i)] = e;
        flashKinds_[size_t(i)] = kind;
    }
    btnFlashOK_ = new QPushButton(QStringLiteral("Pobierz"), page);
    btnFlashOK_->setObjectName(QStringLiteral("BtnFlashOK"));
    btnFlashOK_->setAutoDefault(false);
    connect(btnFlashOK_, &QPushButton::clicked, this, &TFormService::BtnFlashOKClick);
    row->addStretch(1);
    row->addWidget(btnFlashOK_, 0, Qt::AlignTop);
    v->addLayout(row);

    pane_ = new meterlink::TDualBuf(page, 3);
    pane_->setObjectName(QStringLiteral("FlashPane"));
    pane_->SetFrameFormat(0);
    pane_->RecordButton()->hide();
    pane_->EndButton()->hide();
    pane_->SetRecording(true);
    pane_->SetLineCount(10);
    // Sixteen bytes a line, as a page's addresses count.
    pane_->setMinimumWidth(pane_->WidthForBytes(16, 3));
    pane_->OnCaretMove = [this](meterlink::TDualBuf*, uint32_t p) { CaretMoved(p); };
    pane_->OnSelect = [this](meterlink::TDualBuf*, uint32_t s, uint32_t n) { Selected(s, n); };
    v->addWidget(pane_, 1);

    auto* status = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    labelOffset_ = new QLabel(QStringLiteral(" 0 "), page);
    labelOffset_->setObjectName(QStringLiteral("LabelOffset"));
    labelAddress_ = new QLabel(QStringLiteral(" 0 B "), page);
    labelAddress_->setObjectName(QStringLiteral("LabelAddress"));
    for (QLabel* l : {labelOffset_, labelAddress_}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        left->addWidget(l);
    }
    status->addLayout(left);
    auto* readoutBox = new QWidget(page);
    auto* readout = new QGridLayout(readoutBox);
    readout->setContentsMargins(0, 0, 0, 0);
    readout->setHorizontalSpacing(0);
    for (int i = 0; i < 7; ++i) {
        readout->addWidget(new QLabel(QLatin1String(kReadoutHeads[i]), readoutBox), 0, i);
        readoutValues_[size_t(i)] = new QLabel(QLatin1String(kWidestReadout[i]), readoutBox);
        readoutValues_[size_t(i)]->setObjectName(QStringLiteral("LabelReadout%1").arg(i));
        readout->addWidget(readoutValues_[size_t(i)], 1, i);
    }
    // Each column starts where the wider of the previous heading and value ends; what
    // room is left stays behind the last one. The page has room for the widest values
    // of all columns at once.
    readout->setColumnStretch(7, 1);
    // Measured while the labels still hold the widest values; the ShowReadout call at the end of
    // this method blanks them. In the other order the columns would come out too narrow.
    readoutBox->setMinimumWidth(readout->minimumSize().width());
    status->addWidget(readoutBox, 1);
    v->addLayout(status);
    auto* tools = new QHBoxLayout;
    btnBigEn_ = new QToolButton(page);
    btnBigEn_->setObjectName(QStringLiteral("BtnBigEn"));
    btnBigEn_->setText(QStringLiteral("BE"));
    btnBigEn_->setToolTip(QStringLiteral("Big-endian"));
    btnBigEn_->setCheckable(true);
    btnClear_ = new QToolButton(page);
    btnClear_->setObjectName(QStringLiteral("BtnClear"));
    btnClear_->setText(QStringLiteral("C"));
    btnClear_->setToolTip(QStringLiteral("Wyczyść"));
    connect(btnBigEn_, &QToolButton::toggled, this, &TFormService::ShowReadout);
    connect(btnClear_, &QToolButton::clicked, this, &TFormService::BtnClearClick);
    tools->addWidget(btnBigEn_);
    tools->addWidget(btnClear_);
    tools->addStretch(1);
    v->addLayout(tools);
    // Both calls bring the page into a valid first state and need all its widgets, so they stay at
    // the end.
    EditFlashChange();
    ShowReadout();
}

void TFormService::EditFlashChange()
{
    int values[3] = {-1, -1, -1};
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        bool hex = false;
        const bool ok = ReadFlashEntry(flashEdits_[size_t(i)]->text(), &values[i], &hex);
        flashKinds_[size_t(i)]->setText(ok ? (hex ? QStringLiteral("HEX") : QStringLiteral("DEC")) : QString());
        // All three entries are read even after one has failed, so each HEX or DEC mark stays
        // right. The range test runs only when all are numbers, and so never sees a -1 left over
        // from the start.
        all = all && ok;
    }
    btnFlashOK_->setEnabled(all && FlashEntriesInRange(values[0], values[1], values[2]));
}

void TFormService::BtnFlashOKClick()
{
    int v[3] = {0, 0, 0};
    bool hex = false;
    // Only the reading is repeated. The range was tested by EditFlashChange, which keeps the
    // button disabled otherwise.
    for (int i = 0; i < 3; ++i)
        if (!ReadFlashEntry(flashEdits_[size_t(i)]->text(), &v[i], &hex))
            return;
    Queue({ServiceEnterBlock(), FlashReadBlock(uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2])), ServiceLeaveBlock()});
}

void TFormService::BtnClearClick()
{
    // -1 stands for no position. It also makes the next CaretMoved(0) count as a move, which
    // FlashReply relies on when new bytes replace old ones.
    caret_ = -1;
    atCaret_.clear();
    pane_->Clear();
    pane_->SetTitle(QString());
    labelOffset_->setText(QStringLiteral("   "));
    labelAddress_->setText(QStringLiteral("   "));
    ShowReadout();
}

void TFormService::FlashReply(const QByteArray& f)
{
    if (f.size() < 14)
        return;
    // Three 16-bit numbers at 7, 9 and 11, then the data from byte 13 and one more byte at the
    // end: 14 bytes besides the data.
    const uint16_t page = Le16(f, 7), address = Le16(f, 9), size = Le16(f, 11);
    // The bytes are read within the frame: as many as it holds, never more than announced.
    const int held = int(std::min<qsizetype>(size, std::max<qsizetype>(0, f.size() - 14)));
    // An incomplete answer is dropped whole, before anything is cleared, so the previous contents
    // stay. For 528 bytes the frame needs 542; with 541 held is 527 and the reply is ignored.
    if (held < size)
        return;
    BtnClearClick();
    flashPage_ = page;
    // Has to be set before the caret is placed, since CaretMoved adds it to the offset.
    flashAddress_ = address;
    flashSize_ = size;
    pane_->SetTitle(QStringLiteral("Strona: %1   Adres: 0x%2   Rozmiar: %3").arg(page).arg(Hex3(address)).arg(size));
    uint32_t seq = 0;
    pane_->AddEntry(reinterpret_cast<const uint8_t*>(f.constData()) + 13, uint32_t(size), true, seq);
    if (meterlink::TBufView* view = pane_->ActiveView()) {
        view->PlaceCaret(0, true);
        // The focus moves only when the pane is on screen, so an answer that arrives while another
        // page is open does not take it away.
        if (view->isVisible())
            view->setFocus();
        view->ScrollToCaret();
    }
    // Fills the labels and the readout for the first byte; does nothing when the pane has already
    // reported this position.
    CaretMoved(0);
}

void TFormService::CaretMoved(uint32_t position)
{
    // Compared in 64 bits, so that the -1 for no position cannot equal a large unsigned one.
    if (int64_t(position) == caret_)
        return;
    caret_ = position;
    const meterlink::TrafficEntryList& list = pane_->Entries();
    atCaret_.clear();
    const uint32_t total = meterlink::EntriesTotalBytes(list);
    if (position < total) {
        const int entry = meterlink::EntryIndexAt(list, position);
        const uint32_t end = meterlink::EntryEnd(list, entry);
        const uint32_t start = meterlink::EntryStart(list, entry);
        // Collects up to four bytes, enough for the widest readout types, and stops at the end of
        // the entry: at offset 526 of 528 only two are left.
        for (uint32_t p = position; p < end && atCaret_.size() < 4; ++p)
            atCaret_.append(char(list.ByteAt(p)));
        labelOffset_->setText(QLatin1Char(' ') + meterlink::GroupDigits(QString::number(position), 3) + QLatin1Char(' '));
        // While bytes are selected this label shows their number, written by Selected, and must
        // not be overwritten. Otherwise it shows the meter's address: offset 20 in a block read
        // from 0x100 gives 0x114.
        if (pane_->SelectionLength() == 0)
            labelAddress_->setText(QStringLiteral(" 0x") + Hex3(position - start + flashAddress_) + QLatin1Char(' '));
    } else {
        // The caret may stand behind the last byte, where there is neither an offset nor an
        // address to show.
        labelOffset_->setText(QStringLiteral("   "));
        labelAddress_->setText(QStringLiteral("   "));
    }
    ShowReadout();
}

// Shares the address label with CaretMoved: the length while something is selected, and the
// address of the caret again once the selection is gone. Bytes in atCaret_ show that the caret
// stands on a byte, so the entry lookup has a valid position.
void TFormService::Selected(uint32_t start, uint32_t length)
{
    Q_UNUSED(start);
    if (length > 0) {
        labelAddress_->setText(QLatin1Char(' ') + meterlink::GroupDigits(QString::number(length), 3) + QStringLiteral(" B "));
    } else if (!atCaret_.isEmpty() && caret_ >= 0) {
        const int entry = meterlink::EntryIndexAt(pane_->Entries(), uint32_t(caret_));
        const uint32_t s = meterlink::EntryStart(pane_->Entries(), entry);
        labelAddress_->setText(QStringLiteral(" 0x") + Hex3(uint32_t(caret_) - s + flashAddress_) + QLatin1Char(' '));
    } else {
        labelOffset_->setText(QStringLiteral("   "));
        labelAddress_->setText(QStringLiteral("   "));
    }
}

// Works from the bytes kept by CaretMoved, so switching the byte order decodes them anew without
// asking the meter. With no bytes all seven fields go blank.
void TFormService::ShowReadout()
{
    const auto r = FlashReadout(atCaret_, btnBigEn_ && btnBigEn_->isChecked());
    for (size_t i = 0; i < 7; ++i)
        readoutValues_[i]->setText(atCaret_.isEmpty() ? QString() : r[i]);
}

// ---------------------------------------------------------------- PORT page

void TFormService::BuildPortPage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    g->setContentsMargins(0, 4, 0, 0);
    g->setVerticalSpacing(6);
    g->addWidget(new QLabel(QStringLiteral("Polecenie:"), page), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Dane:"), page), 0, 2);
    const QFontMetrics fm(font());
    QWidget* last = nullptr;
    // Links each widget to the one before it, so Tab walks through a line from left to right and
    // then on to the next.
    auto chain = [&](QWidget* w) {
        if (last)
            QWidget::setTabOrder(last, w);
        last = w;
    };
    auto send = [&](int row) {
        auto* b = new QPushButton(QStringLiteral("Wyślij"), page);
        b->setObjectName(QStringLiteral("BtnSend%1").arg(row));
        b->setAutoDefault(false);
        b->setFixedWidth(fm.horizontalAdvance(b->text()) + 12 + 12);
        connect(b, &QPushButton::clicked, this, [this, row] { SendRow(row); });
        return b;
    };
    for (int r = 0; r < 5; ++r) {
        auto* c = new QLineEdit(page);
        c->setObjectName(QStringLiteral("EditCmd%1").arg(r));
        c->setFrame(false);
        c->setFixedWidth(fm.horizontalAdvance(QStringLiteral("0xDD")) + 4 + 8);
        auto* d = new QLineEdit(page);
        d->setObjectName(QStringLiteral("EditData%1").arg(r));
        d->setFrame(false);
        d->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("0xDDDD 0xDDDD 0xDDDD 0xDDDD")) + 4 + 8);
        auto* b = send(r);
        g->addWidget(c, r + 1, 1);
        g->addWidget(d, r + 1, 2);
        g->addWidget(b, r + 1, 3);
        chain(c);
        chain(d);
        chain(b);
        cmdBoxes_[size_t(r)] = c;
        dataBoxes_[size_t(r)] = d;
    }
    g->addWidget(new QLabel(QStringLiteral("Bufor:"), page), 6, 0);
    for (int r = 0; r < 5; ++r) {
        auto* d = new QLineEdit(page);
        d->setObjectName(QStringLiteral("EditBuf%1").arg(r));
        d->setFrame(false);
        // The buffer lines carry the numbers 5 to 9, in the button as well as in dataBoxes_;
        // SendRow tells the two kinds apart by that number alone.
        auto* b = send(5 + r);
        g->addWidget(d, 6 + r, 1, 1, 2);
        g->addWidget(b, 6 + r, 3);
        chain(d);
        chain(b);
        dataBoxes_[size_t(5 + r)] = d;
    }
    g->setRowMinimumHeight(6, fm.height() + 10);
    g->setRowStretch(11, 1);
    g->setColumnStretch(2, 1);
}

void TFormService::SendRow(int row)
{
    // A buffer line has no command box, so command stays 0, which makes the request layer write
    // the bytes as they stand.
    const bool buffer = row >= 5;
    QLineEdit* errorBox = nullptr;
    QString error;
    uint8_t command = 0;
    if (!buffer && !ParseRawCommand(cmdBoxes_[size_t(row)]->text(), &command)) {
        error = QStringLiteral("Niewłaściwa wartość polecenia");
        errorBox = cmdBoxes_[size_t(row)];
    }
    QByteArray data;
    if (error.isEmpty() && !ParseRawData(dataBoxes_[size_t(row)]->text(), &data)) {
        error = buffer ? QStringLiteral("Niewłaściwa wartość bufora") : QStringLiteral("Niewłaściwa wartość danych");
        errorBox = dataBoxes_[size_t(row)];
    }
    // What the port cannot send whole is refused here, not cut.
    const int length = buffer ? int(data.size()) : 6 + int(data.size());
    // Without a port object the limit is 0 and the length is not tested. A command line counts six
    // bytes more than its data: 10 bytes of data make 16.
    const int limit = main_.Comm() ? int(main_.Comm()->SizeBufTXD()) : 0;
    if (error.isEmpty() && limit > 0 && length > limit) {
        error = QStringLiteral("Blok danych (%1 B) jest dłuższy niż bufor nadawczy portu (%2 B).").arg(length).arg(limit);
        errorBox = dataBoxes_[size_t(row)];
    }
    // Every branch that sets an error also sets its box, so errorBox is valid here. The first
    // error found is the one reported.
    if (!error.isEmpty()) {
        errorBox->selectAll();
        if (errorBox->isVisible())
            errorBox->setFocus();
        ConfirmOK(this, error, QStringLiteral("RTM6x"), MB_ICONEXCLAMATION);
        return;
    }
    // An empty buffer has nothing to write, whereas a command without data is still sent.
    if (buffer && data.isEmpty())
        return;
    TRequestLayer& layer = main_.Requests();
    // The queue is shared, so reads of this window that are still waiting are dropped too, and the
    // raw block is the only one left.
    layer.ClearRequestQueue();
    // Command 0x12 with data 01 02 gives 00 12 01 02; the same data from a buffer line give 00 00
    // 01 02.
    QByteArray block(1, '\0');
    block.append(char(command));
    block.append(data);
    layer.Enqueue(block);
    main_.KickScheduler();
}

} // namespace rtm6x
