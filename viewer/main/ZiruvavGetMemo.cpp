// TFormGetMemo: the download window, its buttons and lists, the range editor, the
// progress panel, and the listing and filing of what each accepted reply brought.
#include "ZiruvavGetMemo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "ConfBox.h"
#include "Timing.h"
#include "USB_FT8U2xx.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavGetMemoData.h"

namespace ziruvav {

namespace {

// Picks one of two UTF-8 literals. A language number other than LangIndexEnglish gives the Polish
// text, the same fallback the constructor applies to lang_.
QString Text(int lang, const char* pl, const char* en)
{
    return QString::fromUtf8(lang == LangIndexEnglish ? en : pl);
}

// One caption row. The name doubles as the widget's object name, so the tables, the builders in
// BuildWindow and the findChild lookups must spell it identically.
struct TCaption {
    const char* name;
    const char* pl;
    const char* en;
};

// BuildWindow takes the Polish text from here, SetEnglishCaptions the English one, and
// LayoutWindow measures each row's button to find the common width. LayoutWindow uses the
// looked-up button without a null test, so a row added here needs a button of that name built
// first. STOP is not in the table: its text is the same in both languages and its size is fixed.
const TCaption kButtons[] = {
    {"BtnAskMeas", "Sprawdź pomiary", "Browse"},
    {"BtnCheckAllMeas", "Zaznacz wszystkie", "Select all"},
    {"BtnUncheckAllMeas", "Odznacz wszystkie", "Unselect all"},
    {"BtnGetCheckedMeas", "Pobierz zaznaczone", "Download"},
    {"BtnAskHist", "Sprawdź historie", "Browse"},
    {"BtnCheckAllHist", "Zaznacz wszystkie", "Select all"},
    {"BtnUncheckAllHist", "Odznacz wszystkie", "Unselect all"},
    {"BtnGetCheckedHist", "Pobierz zaznaczone", "Download"},
    {"BtnCheckAllCell", "Wybierz wszystkie", "Select all"},
    {"BtnGetMeasCell", "Pobierz pomiary", "Download measures"},
    {"BtnGetHistCell", "Pobierz historie", "Download histories"},
    {"BtnGetCurrentMeas", "Biażąca komórka", "Current cell"},
    {"BtnClose", "Zamknij", "Close"},
};

// Texts for the labels made by the label helper in BuildWindow. A label whose name has no row here
// stays empty, and SetEnglishCaptions passes over a row that has no label.
const TCaption kLabels[] = {
    {"LabelCheckMeas", " Sprawdź obecność pomiarów w pamięci miernika ", " Measure memory "},
    {"LabelCheckHist", " Sprawdź obecność historii w pamięci miernika ", " History memory "},
    {"LabelGetMem", " Pobierz wybrane komórki ", " Enter download range "},
    {"LabelHint",
     "Wstaw numery komórek pamięci/historii i/lub ich zakresy oddzielone przecinkami; na przykład: 3,7,10-15,20",
     "Enter numbers of measure cells, histories or ranges, separated by comma; in example: 3,7,10-15,20"},
    {"LabelProgress", "Trwa odczyt danych pamięci miernika...", "Downloading data..."},
    {"LDescrTime", "przewidywany czas do końca: ", "Remaining time: "},
};

const char* const kBusyPl = "Trwa odbiór danych zarejestrowanych przez miernik.\r\nZatrzymaj operację i spróbuj ponownie.";
const char* const kBusyEn = "Data downloading in progress.\r\nStop and try again.";

constexpr int kButtonHeight = 27;
constexpr int kStopSize = 40;
constexpr int kMargin = 8;

} // namespace

// ---- Creation ------------------------------------------------------------------------------

TFormGetMemo::TFormGetMemo(QWidget* owner, int lang, TGetMemoHost& host)
    // A dialog window with the main window as its owner: it stays above it.
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      host_(host), lang_(lang == LangIndexEnglish ? LangIndexEnglish : LangIndexPolish)
{
    setObjectName(QStringLiteral("FormGetMemo"));
    // An accepted close also disposes of the window, so the destructor is where the download state
    // and the host are told that it is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come before LayoutWindow, which computes widths and row heights from this font.
    if (owner)
        setFont(owner->font());
    // The order matters: the widgets have to exist before they are given English captions, and the
    // captions have to be final before LayoutWindow measures them. Changing a text after the
    // layout would not resize anything.
    BuildWindow();
    setWindowTitle(Caption());
    if (lang_ == LangIndexEnglish)
        SetEnglishCaptions();
    chbCloseAfter_->setChecked(host_.CloseAfterFlag());
    LayoutWindow();
    // Registered only once the widgets exist, because the downloads and this window call each
    // other through that pointer. UpdateButtons then sets the first enabled states from the host's
    // data.
    host_.Downloads().SetWindow(this);
    UpdateButtons();
    EnableCurrentCell(host_.Downloads().CurrentCell.Known);
}

TFormGetMemo::~TFormGetMemo()
{
    // FormDestroy.
    if (busyDialog_)
        busyDialog_->done(crCancel);
    // The downloads are ended and detached only if they still point to this window; if another
    // window has been registered meanwhile, its downloads are left alone. Ending comes before
    // detaching, so the window is still registered while the downloads wind up.
    if (host_.Downloads().Window() == this) {
        host_.Downloads().EndAllDownloads();
        host_.Downloads().SetWindow(nullptr);
    }
    // The check box is still alive here, since Qt deletes child widgets in the base class
    // destructor, after this body. The host keeps the choice for the next window, whose
    // constructor reads it back.
    host_.SetCloseAfterFlag(chbCloseAfter_->isChecked());
    host_.GetMemoDestroyed();
}

QString TFormGetMemo::Caption() const
{
    return QStringLiteral("ZEL Ziruvav ... ") + Text(lang_, "Odczytaj pamięć", "Download data");
}

QPushButton* TFormGetMemo::Button(const QString& name) const { return findChild<QPushButton*>(name); }

// Creates the widgets with Polish texts and no geometry; LayoutWindow places them later. Qt's
// parent relation owns them all, so nothing here is deleted by hand.
void TFormGetMemo::BuildWindow()
{
    const auto label = [](const char* name, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        for (const TCaption& c : kLabels)
            if (qstrcmp(c.name, name) == 0)
                l->setText(QString::fromUtf8(c.pl));
        return l;
    };
    const auto button = [this](const char* name, QWidget* parent, auto handler) {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        for (const TCaption& c : kButtons)
            if (qstrcmp(c.name, name) == 0)
                b->setText(QString::fromUtf8(c.pl));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    const auto panel = [this](const char* name) {
        auto* p = new QFrame(this);
        p->setObjectName(QLatin1String(name));
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return p;
    };
    // itemChanged is emitted for changes made by code as well as by the user. Loops that set many
    // check marks therefore block the list's signals, otherwise each step would run ChLBClickCheck
    // again.
    const auto list = [this](const char* name, QWidget* parent) {
        auto* l = new QListWidget(parent);
        l->setObjectName(QLatin1String(name));
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        connect(l, &QListWidget::itemClicked, this, [this, l](QListWidgetItem* it) { ChLBClick(l, it); });
        connect(l, &QListWidget::itemChanged, this, [this, l](QListWidgetItem* it) { ChLBClickCheck(l, it); });
        return l;
    };

    panelMeas_ = panel("PanelMeas");
    labelCheckMeas_ = label("LabelCheckMeas", panelMeas_);
    chlbMeas_ = list("ChLBMeas", panelMeas_);
    button("BtnAskMeas", panelMeas_, [this] { BtnAskMeasClick(); });
    button("BtnCheckAllMeas", panelMeas_, [this] { CheckAll(chlbMeas_, true); });
    button("BtnUncheckAllMeas", panelMeas_, [this] { CheckAll(chlbMeas_, false); });
    button("BtnGetCheckedMeas", panelMeas_, [this] { BtnGetCheckedMeasClick(); });

    panelHist_ = panel("PanelHist");
    labelCheckHist_ = label("LabelCheckHist", panelHist_);
    chlbHist_ = list("ChLBHist", panelHist_);
    button("BtnAskHist", panelHist_, [this] { BtnAskHistClick(); });
    button("BtnCheckAllHist", panelHist_, [this] { CheckAll(chlbHist_, true); });
    button("BtnUncheckAllHist", panelHist_, [this] { CheckAll(chlbHist_, false); });
    button("BtnGetCheckedHist", panelHist_, [this] { BtnGetCheckedHistClick(); });

    panelCells_ = panel("PanelCells");
    labelGetMem_ = label("LabelGetMem", panelCells_);
    editIndexCell_ = new QLineEdit(panelCells_);
    editIndexCell_->setObjectName(QStringLiteral("EditIndexCell"));
    connect(editIndexCell_, &QLineEdit::textChanged, this, [this] { EditIndexCellChange(); });
    labelHint_ = label("LabelHint", panelCells_);
    labelHint_->setWordWrap(true);
    button("BtnCheckAllCell", panelCells_, [this] { BtnCheckAllCellClick(); });
    button("BtnGetMeasCell", panelCells_, [this] { BtnGetMeasCellClick(); });
    button("BtnGetHistCell", panelCells_, [this] { BtnGetHistCellClick(); });
    button("BtnGetCurrentMeas", panelCells_, [this] { BtnGetCurrentMeasClick(); });

    chbCloseAfter_ = new QCheckBox(QString::fromUtf8("Zamknij po pobraniu danych"), this);
    chbCloseAfter_->setObjectName(QStringLiteral("ChBCloseAfter"));
    // Goes through close() and so through closeEvent, which asks first while a download is active.
    button("BtnClose", this, [this] { close(); });

    panelProgress_ = new QFrame(this);
    panelProgress_->setObjectName(QStringLiteral("PanelProgress"));
    panelProgress_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panelProgress_->setLineWidth(2);
    panelProgress_->setAutoFillBackground(true);
    labelProgress_ = label("LabelProgress", panelProgress_);
    progressBar_ = new QProgressBar(panelProgress_);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    btnStop_ = new QPushButton(QStringLiteral("STOP"), panelProgress_);
    btnStop_->setObjectName(QStringLiteral("BtnSTOP"));
    btnStop_->setAutoDefault(false);
    connect(btnStop_, &QPushButton::clicked, this, [this] { BtnSTOPClick(); });
    lDescrTime_ = label("LDescrTime", panelProgress_);
    lTimeToEnd_ = new QLabel(panelProgress_);
    lTimeToEnd_->setObjectName(QStringLiteral("LTimeToEnd"));
    panelProgress_->hide();

    timer_ = new plat::PreciseTimer(this);
    timer_->setObjectName(QStringLiteral("Timer"));
    // The timer ticks every 100 ms for as long as the window lives, download or not, and each tick
    // goes to the downloads. HoldTimer pauses it and closeEvent stops it for good.
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { TimerOnTimer(); });
    timer_->start();
}

void TFormGetMemo::SetEnglishCaptions()
{
    for (const TCaption& c : kButtons)
        if (QPushButton* b = Button(QLatin1String(c.name)))
            b->setText(QString::fromUtf8(c.en));
    for (const TCaption& c : kLabels)
        if (auto* l = findChild<QLabel*>(QLatin1String(c.name)))
            l->setText(QString::fromUtf8(c.en));
    chbCloseAfter_->setText(QStringLiteral("Close when completed"));
}

// Computes the geometry from the font and the captions, in dependent steps: the measurement panel
// fixes the place of the history panel, the two together fix the window width, and the range
// panel, the bottom row and the height follow from that. Moving a step up would make it read sizes
// not yet set.
void TFormGetMemo::LayoutWindow()
{
    const QFont f = font();
    const int itemH = FontHeight(f) + 2;
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int check = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;

    // Every button as wide as the widest.
    int btnW = 0;
    // The caption gets 33 pixels of padding (27 + 6): if the longest text is 100 pixels wide, all
    // the table's buttons become 133 wide.
    for (const TCaption& c : kButtons)
        btnW = std::max(btnW, TextWidth(f, Button(QLatin1String(c.name))->text()) + kButtonHeight + 6);

    // The lists as wide as their longest possible entry, at most 400 pixels.
    QString longestType;
    // Both the long and the short name of each block type are measured in the window's language,
    // as the widest one depends on the language and the font.
    for (int t = 0; t <= MaxBlockType; ++t)
        for (const QString& s : {ModeText(t, lang_), ModeShortText(t, lang_)})
            if (TextWidth(f, s) > TextWidth(f, longestType))
                longestType = s;
    // A made-up entry of the widest kind: a five-character number prefix, a date and time with
    // wide digits, and the widest type name. FileItem cuts the same five characters from a real
    // entry.
    const QString longest = QStringLiteral("00.  ")
                            + FormatStartTime(TimeSpanFormat(), {28, 88, 2088, 20, 28, 28, 20, 28, 28}) + longestType;
    // Besides the text, the width makes room for the scroll bar, the check box and some slack.
    // Past 400 pixels the list stops growing.
    const int listW = std::min(400, TextWidth(f, longest) + itemH + scroll + 6 + check);
    const int rows = 10;
    // Ten rows plus the frame at top and bottom: with a font 14 pixels high a row is 16, so the
    // list is 160 pixels plus twice the frame width.
    const int listH = rows * itemH + 2 * chlbMeas_->frameWidth();

    // Places one list with its four buttons to the right and sizes the panel around them. It keeps
    // the panel's x and y, so the caller must move the panel first. The buttons stand 31 pixels
    // apart (27 + 4), so the panel leaves at least 124 pixels for them even if the list is
    // shorter, and it widens for a caption longer than the list and buttons together.
    const auto layoutGroup = [&](QFrame* p, QLabel* caption, QListWidget* list, const char* const names[4]) {
        caption->adjustSize();
        caption->move(kMargin, 4);
        const int top = caption->y() + caption->height() + 4;
        list->setGeometry(kMargin, top, listW, listH);
        for (int i = 0; i < 4; ++i)
            Button(QLatin1String(names[i]))->setGeometry(kMargin + listW + kMargin, top + i * (kButtonHeight + 4), btnW,
                                                        kButtonHeight);
        const int w = std::max(kMargin + listW + kMargin + btnW + kMargin, caption->width() + 2 * kMargin);
        p->setGeometry(p->x(), p->y(), w, top + std::max(listH, 4 * (kButtonHeight + 4)) + kMargin);
    };
    static const char* const measButtons[4] = {"BtnAskMeas", "BtnCheckAllMeas", "BtnUncheckAllMeas",
                                               "BtnGetCheckedMeas"};
    static const char* const histButtons[4] = {"BtnAskHist", "BtnCheckAllHist", "BtnUncheckAllHist",
                                               "BtnGetCheckedHist"};
    panelMeas_->move(kMargin, kMargin);
    layoutGroup(panelMeas_, labelCheckMeas_, chlbMeas_, measButtons);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. A panel at x = 8 and
    // 300 wide has right() 307, so the next one starts at 307 + 1 + 8 = 316.
    panelHist_->move(panelMeas_->geometry().right() + 1 + kMargin, kMargin);
    layoutGroup(panelHist_, labelCheckHist_, chlbHist_, histButtons);
    const int width = panelHist_->geometry().right() + 1 + kMargin;

    // The range group below, across the window.
    const int cellsW = width - 2 * kMargin;
    labelGetMem_->adjustSize();
    labelGetMem_->move(kMargin, 4);
    const int editTop = labelGetMem_->y() + labelGetMem_->height() + 4;
    // Four buttons and the three gaps of 4 pixels between them. The row is aligned to the right:
    // with i = 3 the last button ends at cellsW - kMargin.
    const int cellButtonsW = 4 * btnW + 3 * 4;
    const int editW = cellsW - 3 * kMargin - cellButtonsW / 2;
    editIndexCell_->setGeometry(kMargin, editTop, std::max(editW, 100), editIndexCell_->sizeHint().height());
    // The hint wraps, so its height depends on its width and is asked for the exact width it gets.
    // The buttons below are placed from the result.
    labelHint_->setGeometry(kMargin, editIndexCell_->geometry().bottom() + 5, cellsW - 2 * kMargin,
                            labelHint_->heightForWidth(cellsW - 2 * kMargin));
    const int buttonsTop = labelHint_->geometry().bottom() + 6;
    const char* const cellButtons[4] = {"BtnCheckAllCell", "BtnGetMeasCell", "BtnGetHistCell", "BtnGetCurrentMeas"};
    for (int i = 0; i < 4; ++i)
        Button(QLatin1String(cellButtons[i]))
            ->setGeometry(cellsW - kMargin - cellButtonsW + i * (btnW + 4), buttonsTop, btnW, kButtonHeight);
    const int panelsBottom = std::max(panelMeas_->geometry().bottom(), panelHist_->geometry().bottom());
    panelCells_->setGeometry(kMargin, panelsBottom + 1 + kMargin, cellsW, buttonsTop + kButtonHeight + kMargin);

    const int bottomTop = panelCells_->geometry().bottom() + 1 + kMargin;
    chbCloseAfter_->adjustSize();
    chbCloseAfter_->move(kMargin, bottomTop + (kButtonHeight - chbCloseAfter_->height()) / 2);
    Button(QStringLiteral("BtnClose"))->setGeometry(width - kMargin - btnW, bottomTop, btnW, kButtonHeight);
    const int height = bottomTop + kButtonHeight + kMargin;

    // The progress panel: its label, the bar as wide as the label's text, STOP beside them.
    labelProgress_->adjustSize();
    const int barW = std::max(labelProgress_->width(), 120);
    labelProgress_->move(kMargin, kMargin);
    progressBar_->setGeometry(kMargin, labelProgress_->geometry().bottom() + 5, barW, 16);
    btnStop_->setGeometry(kMargin + barW + kMargin, kMargin, kStopSize, kStopSize);
    // The panel has two heights. The short one ends below the bar and STOP; the long one also
    // covers the remaining-time line. ShowProgress picks one for each transfer.
    progressHeightShort_ = std::max(progressBar_->geometry().bottom(), btnStop_->geometry().bottom()) + kMargin;
    lDescrTime_->adjustSize();
    lDescrTime_->move(kMargin, progressHeightShort_ - 2);
    lTimeToEnd_->setGeometry(lDescrTime_->geometry().right() + 2, lDescrTime_->y(), 80, lDescrTime_->height());
    progressHeightLong_ = lDescrTime_->geometry().bottom() + kMargin;
    panelProgress_->resize(kMargin + barW + kMargin + kStopSize + kMargin, progressHeightShort_);

    // The size is fixed because the positions are computed just once; there is no layout object to
    // follow a resize.
    setFixedSize(width, height);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width / 2, height / 2));
}

void TFormGetMemo::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (firstActivation_) {
        firstActivation_ = false;
        update();
    }
}

// ---- State of the buttons ------------------------------------------------------------------

bool TFormGetMemo::MeterNamed() { return !meterlink::IsNoDeviceName(host_.DeviceName()); }

// Recomputes the enabled states from the lists, the range text, the meter's name and the known
// current cell. It keeps no state of its own, so it can be called after any change. The
// current-cell button depends on CurrentCell.Known alone, not on the meter's name.
void TFormGetMemo::UpdateButtons()
{
    const bool named = MeterNamed();
    // True at the first checked entry, false for an empty list, so the download buttons go off
    // when a list is cleared.
    const auto checked = [](QListWidget* l) {
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked)
                return true;
        return false;
    };
    Button(QStringLiteral("BtnAskMeas"))->setEnabled(named);
    Button(QStringLiteral("BtnAskHist"))->setEnabled(named);
    Button(QStringLiteral("BtnCheckAllMeas"))->setEnabled(chlbMeas_->count() > 0);
    Button(QStringLiteral("BtnUncheckAllMeas"))->setEnabled(chlbMeas_->count() > 0);
    Button(QStringLiteral("BtnCheckAllHist"))->setEnabled(chlbHist_->count() > 0);
    Button(QStringLiteral("BtnUncheckAllHist"))->setEnabled(chlbHist_->count() > 0);
    Button(QStringLiteral("BtnGetCheckedMeas"))->setEnabled(checked(chlbMeas_));
    Button(QStringLiteral("BtnGetCheckedHist"))->setEnabled(checked(chlbHist_));
    const bool cells = !editIndexCell_->text().isEmpty() && named;
    Button(QStringLiteral("BtnGetMeasCell"))->setEnabled(cells);
    Button(QStringLiteral("BtnGetHistCell"))->setEnabled(cells);
    Button(QStringLiteral("BtnGetCurrentMeas"))->setEnabled(host_.Downloads().CurrentCell.Known);
}

void TFormGetMemo::EnableCurrentCell(bool on) { Button(QStringLiteral("BtnGetCurrentMeas"))->setEnabled(on); }

// True when a new transfer may start. If one is running, it tells the user and returns false. The
// dialog goes with busyDialog_, through which HideProgress and the destructor can dismiss it.
bool TFormGetMemo::CheckNotBusy()
{
    if (!host_.Downloads().Busy())
        return true;
    ConfirmDlgBusy(this, busyDialog_, Text(lang_, kBusyPl, kBusyEn), Text(lang_, "UWAGA", "WARNING"), true, false,
                   MB_ICONEXCLAMATION);
    return false;
}

// ---- Progress ------------------------------------------------------------------------------

void TFormGetMemo::ShowProgress(QWidget* button)
{
    // The button's name decides both the panel's height and its place. Without a button the name
    // is empty, which gives the short panel over the range editor.
    const QString name = button ? button->objectName() : QString();
    // Only the two history downloads show the remaining time; browsing and measurement downloads
    // leave the line out.
    const bool timeLine = name == QLatin1String("BtnGetCheckedHist") || name == QLatin1String("BtnGetHistCell");
    lDescrTime_->setVisible(timeLine);
    lTimeToEnd_->setVisible(timeLine);
    lTimeToEnd_->clear();
    // Resized before the position is worked out, since both the centring and the clamping below
    // use the panel's height.
    panelProgress_->resize(panelProgress_->width(), timeLine ? progressHeightLong_ : progressHeightShort_);
    QWidget* group = nullptr;
    if (name == QLatin1String("BtnAskMeas") || name == QLatin1String("BtnGetCheckedMeas")) {
        group = chlbMeas_;
    } else if (name == QLatin1String("BtnAskHist") || name == QLatin1String("BtnGetCheckedHist")) {
        group = chlbHist_;
    }
    QPoint at;
    if (group) {
        // The list is a child of a panel, so its corner is mapped to window coordinates before the
        // progress panel, a child of the window itself, is centred on it.
        const QRect g(group->mapTo(this, QPoint(0, 0)), group->size());
        at = g.center() - QPoint(panelProgress_->width() / 2, panelProgress_->height() / 2);
    } else {
        const QRect e(editIndexCell_->mapTo(this, QPoint(0, 0)), editIndexCell_->size());
        at = QPoint(e.center().x() - panelProgress_->width() / 2, labelHint_->mapTo(this, QPoint(0, 0)).y());
    }
    // The inner max keeps the upper bound from falling below zero when the panel is wider than the
    // window; std::clamp is undefined if the bounds are reversed.
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - panelProgress_->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, height() - panelProgress_->height())));
    panelProgress_->move(at);
    progressBar_->setValue(0);
    panelProgress_->show();
    panelProgress_->raise();
    btnStop_->setFocus();
}

// Also dismisses the busy dialog and the host's closing refusal, because both speak of a transfer
// that is no longer running.
void TFormGetMemo::HideProgress()
{
    if (busyDialog_)
        busyDialog_->done(crCancel);
    host_.CloseClosingRefusal();
    panelProgress_->hide();
}

void TFormGetMemo::SetProgress(int percent)
{
    progressBar_->setValue(std::clamp(percent, 0, 100));
    // Paints at once instead of waiting for the event loop, so the bar moves even while a long
    // reply is being handled.
    progressBar_->repaint();
}

void TFormGetMemo::SetRemainingTime(const QString& text) { lTimeToEnd_->setText(text); }

// The closing_ test keeps a late release from starting the timer again after closeEvent has
// stopped it.
void TFormGetMemo::HoldTimer(bool hold)
{
    if (hold)
        timer_->stop();
    else if (!closing_)
        timer_->start();
}

void TFormGetMemo::TimerOnTimer() { host_.Downloads().TimerTick(); }

bool TFormGetMemo::CloseWhenCompleted() const { return chbCloseAfter_->isChecked(); }

// Closes from the event loop rather than on the spot, so that the receiving method which asks for
// it can finish with its window intact. closeQueued_ keeps a second request from queueing another
// close, and closeEvent clears it if the user refuses.
void TFormGetMemo::CloseSoon()
{
    if (closeQueued_)
        return;
    closeQueued_ = true;
    QTimer::singleShot(0, this, [this] { close(); });
}

void TFormGetMemo::ShowResult(const QString& text)
{
    // The box belongs to the main window where there is one, so it does not depend on this window,
    // which may be about to close.
    QWidget* owner = parentWidget() ? parentWidget() : this;
    ConfirmOK(owner, text, windowTitle(), MB_ICONINFORMATION);
}

void TFormGetMemo::ShowNotice(const QString& text) { host_.ShowLinkNotice(text, windowTitle()); }

void TGetMemoHost::ShowLinkNotice(const QString& text, const QString& caption)
{
    // Shown from the event loop, with copies of both texts and the application as context, so the
    // notice appears even if the window that sent it is gone by then.
    QTimer::singleShot(0, qApp, [text, caption] { ConfirmOK(nullptr, text, caption, MB_ICONEXCLAMATION); });
}

// ---- Starting a transfer ---------------------------------------------------------------------

void TFormGetMemo::StartTransfer(int kind, Start how, QWidget* button)
{
    // The common path of the seven transfer buttons. The kind is 0 for measurements and 1 for
    // histories. The wanted items are collected first, any earlier download is wound up, the new
    // one is described in the downloads' own record, and only then is it requested. The early
    // returns come before any of that state is touched.
    TDownloads& d = host_.Downloads();
    if (!CheckNotBusy())
        return;
    // One flag for each item, shifted by one: item 1 is at index 0 and item DownloadItems at the
    // last index.
    std::array<uint8_t, DownloadItems> wanted{};
    if (how == Start::Cells) {
        // The conditions run from left to right: the final filtering may empty the text, and only
        // what remains is parsed. Parsing may ask the user, and a refusal ends the start here.
        if (editIndexCell_->text().isEmpty() || FilterCellText(true).isEmpty() || !ParseCellRanges(wanted))
            return;
    } else if (how == Start::Current) {
        if (!d.CurrentCell.Known)
            return;
        // Cell already counts from zero, unlike the numbers in the lists: a Cell of 4 marks
        // wanted[4], which is item 5. A larger value than the array holds is brought down to the
        // last item.
        wanted[std::min<size_t>(d.CurrentCell.Cell, DownloadItems - 1)] = 1;
    } else if (how == Start::Checked) {
        QListWidget* list = kind == 0 ? chlbMeas_ : chlbHist_;
        for (int i = 0; i < list->count(); ++i) {
            // The number is read from the entry's text, not from its row. Empty cells are not
            // listed, so row 2 may well be cell 7, which sets wanted[6].
            const int n = EntryNumber(list->item(i)->text());
            if (list->item(i)->checkState() == Qt::Checked && n >= 1 && n <= DownloadItems)
                wanted[size_t(n - 1)] = 1;
        }
    } else {
        // Browsing asks for all items and starts with an empty list, so entries of an earlier look
        // do not mix with the new ones or count as repeats in ListHas.
        wanted.fill(1);
        QListWidget* list = kind == 0 ? chlbMeas_ : chlbHist_;
        list->clear();
    }
    // A new download asks for its destination once, at its first item. Browsing files nothing and
    // leaves the flag as it was.
    if (how != Start::Browse)
        askDestination_ = true;
    // Both marks are off while the earlier downloads are wound up, as a set mark lets an ended
    // download report its count. Only after that is the mark of the new kind set.
    measMark_ = histMark_ = false;
    d.ShowMeasuresDownloaded();
    d.ShowHistoriesDownloaded();
    (kind == 0 ? measMark_ : histMark_) = true;
    QCoreApplication::processEvents();
    if (kind == 0) {
        d.Meas.Cells = wanted;
        d.Meas.Browse = how == Start::Browse;
    } else {
        d.Hist.Histories = wanted;
        d.Hist.Browse = how == Start::Browse;
    }
    // The flag permits closing the window when the download completes. Browsing clears it, checked
    // entries and ranges set it, and a current-cell transfer leaves it unchanged.
    if (how == Start::Browse)
        downloadFlag_ = false;
    else if (how != Start::Current)
        downloadFlag_ = true;
    ShowProgress(button);
    UpdateButtons();
    if (kind == 0)
        d.RequestMeasures();
    else
        d.RequestHistories();
}

void TFormGetMemo::BtnAskMeasClick() { StartTransfer(0, Start::Browse, Button(QStringLiteral("BtnAskMeas"))); }
void TFormGetMemo::BtnAskHistClick() { StartTransfer(1, Start::Browse, Button(QStringLiteral("BtnAskHist"))); }
void TFormGetMemo::BtnGetCheckedMeasClick()
{
    StartTransfer(0, Start::Checked, Button(QStringLiteral("BtnGetCheckedMeas")));
}
void TFormGetMemo::BtnGetCheckedHistClick()
{
    StartTransfer(1, Start::Checked, Button(QStringLiteral("BtnGetCheckedHist")));
}
void TFormGetMemo::BtnGetMeasCellClick() { StartTransfer(0, Start::Cells, Button(QStringLiteral("BtnGetMeasCell"))); }
void TFormGetMemo::BtnGetHistCellClick() { StartTransfer(1, Start::Cells, Button(QStringLiteral("BtnGetHistCell"))); }
void TFormGetMemo::BtnGetCurrentMeasClick()
{
    StartTransfer(0, Start::Current, Button(QStringLiteral("BtnGetCurrentMeas")));
}

// Setting the text emits textChanged, so EditIndexCellChange runs and updates the two range
// buttons without further help.
void TFormGetMemo::BtnCheckAllCellClick() { editIndexCell_->setText(QStringLiteral("1-") + QString::number(DownloadItems)); }

void TFormGetMemo::BtnSTOPClick()
{
    // A stopped browse loses its mark, while a stopped download keeps it and so still reports how
    // many items came. Both kinds are wound up, whichever was running.
    TDownloads& d = host_.Downloads();
    if (d.Meas.Browse)
        measMark_ = false;
    if (d.Hist.Browse)
        histMark_ = false;
    d.ShowMeasuresDownloaded();
    d.ShowHistoriesDownloaded();
    QCoreApplication::processEvents();
    UpdateButtons();
}

void TFormGetMemo::CheckAll(QListWidget* list, bool on)
{
    {
        // Without the block each change would reach ChLBClickCheck, which with Shift held would
        // spread the mark to other rows. One UpdateButtons at the end serves the whole list.
        const QSignalBlocker quiet(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    UpdateButtons();
}

// ---- The lists ---------------------------------------------------------------------------------

void TFormGetMemo::ChLBClick(QListWidget* list, QListWidgetItem* item)
{
    (list == chlbMeas_ ? lastClickedMeas_ : lastClickedHist_) = list->row(item);
}

// With Shift held, fills the rows between the changed one and the nearest row already in the same
// state, looking towards the row clicked before. If row 2 is checked and row 7 is then checked
// with Shift, the search goes up from row 6, stops at row 2 and checks rows 6 to 3.
void TFormGetMemo::ChLBClickCheck(QListWidget* list, QListWidgetItem* item)
{
    int& last = list == chlbMeas_ ? lastClickedMeas_ : lastClickedHist_;
    const int at = list->row(item);
    const Qt::CheckState state = item->checkState();
    if ((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && list->currentItem()) {
        // Upwards only if the previous click was above; with no previous click (-1), or one on the
        // same row or below, the search goes down.
        const int step = last >= 0 && last < at ? -1 : 1;
        int stop = -1;
        for (int j = at + step; j >= 0 && j < list->count(); j += step)
            if (list->item(j)->checkState() == state) {
                stop = j;
                break;
            }
        // If no row in the same state is found, nothing is filled and just the clicked row
        // changes.
        if (stop >= 0) {
            const QSignalBlocker quiet(list);
            for (int j = at + step; j != stop; j += step)
                list->item(j)->setCheckState(state);
        }
    }
    UpdateButtons();
    // Stored last, since the direction above needs the previous row.
    last = at;
}

// Compares whole entries, not just item numbers, so a cell that now holds other data counts as a
// new entry.
bool TFormGetMemo::ListHas(QListWidget* list, const QString& text) const
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return true;
    return false;
}

// ---- The range editor -----------------------------------------------------------------------------

QString TFormGetMemo::FilterCellText(bool final)
{
    const QString before = editIndexCell_->text();
    int removed = 0;
    // The namespace must be written out: the member of the same name would otherwise hide the free
    // function that does the filtering.
    const QString after = ziruvav::FilterCellText(before, final, &removed);
    if (after != before) {
        // setText puts the caret at the end, which would disturb typing in the middle, so it is
        // put back less the characters removed: caret 5 with one removed gives 4. The blocked
        // signals keep setText from calling this method again through textChanged.
        const int caret = editIndexCell_->cursorPosition();
        const QSignalBlocker quiet(editIndexCell_);
        editIndexCell_->setText(after);
        editIndexCell_->setCursorPosition(std::max(0, caret - removed));
    }
    const bool cells = !after.isEmpty() && MeterNamed();
    Button(QStringLiteral("BtnGetMeasCell"))->setEnabled(cells);
    Button(QStringLiteral("BtnGetHistCell"))->setEnabled(cells);
    return after;
}

void TFormGetMemo::EditIndexCellChange() { FilterCellText(false); }

bool TFormGetMemo::ParseCellRanges(std::array<uint8_t, DownloadItems>& flags)
{
    // The text is parsed and its corrected form is written back before any question, so the user
    // sees what is going to be downloaded. A corrected text that became empty ends in a message, a
    // corrected one with something left needs consent, and an untouched one passes silently.
    const TCellRanges r = ziruvav::ParseCellRanges(editIndexCell_->text());
    {
        const QSignalBlocker quiet(editIndexCell_);
        editIndexCell_->setText(r.Text);
    }
    if (r.Corrected) {
        if (r.Text.isEmpty()) {
            ConfirmOK(this,
                      Text(lang_, "Błędnie określone komórki pamięci do pobrania.\r\nNie można odczytać pamięci miernika.",
                           "Bad cell number.\r\nDownloading impossible."),
                      Text(lang_, "UWAGA", "WARNING"), MB_ICONEXCLAMATION);
            return false;
        }
        if (!ConfirmYesNo(this,
                          Text(lang_,
                               "Wystąpiły błędne zapisy, które zostały poprawione.\r\nKontynuować pobranie wybranych "
                               "komórek pamięci?",
                               "Error occurred in download range and was corrected.\r\nContinue?"),
                          Text(lang_, "UWAGA", "WARNING"), MB_ICONQUESTION))
            return false;
    }
    for (int i = 0; i < DownloadItems; ++i)
        flags[size_t(i)] = r.Wanted[size_t(i)] ? 1 : 0;
    // False when no item is flagged, so StartTransfer never sends a range request that asks for
    // nothing.
    return std::any_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; });
}

// ---- Closing -----------------------------------------------------------------------------------

void TFormGetMemo::closeEvent(QCloseEvent* e)
{
    TDownloads& d = host_.Downloads();
    if (d.Meas.Active || d.Hist.Active) {
        const QString title = Text(lang_, "Odczytaj pamięć", "Download data") + QStringLiteral(" ... ")
                              + Text(lang_, "Zamknij", "Close");
        if (!ConfirmYesNo(this,
                          Text(lang_, "Trwa odbiór danych zarejestrowanych przez miernik.\r\nPrzerwać operację i zamknąć okno?",
                               "Data downloading in progress.\r\nAbort and close?"),
                          title, MB_ICONQUESTION)) {
            // The close was refused, so a later CloseSoon must be able to queue a new one.
            closeQueued_ = false;
            e->ignore();
            return;
        }
    }
    // Set before the downloads are ended, so a HoldTimer(false) during that cannot restart the
    // timer.
    closing_ = true;
    timer_->stop();
    // Both downloads end with their marks still set: a stopped download reports its count.
    d.EndAllDownloads();
    e->accept();
}

// ---- Listing and filing ------------------------------------------------------------------------

TTreeNode* TFormGetMemo::Destination(int kind)
{
    // Gives the tree node that takes items of this kind, or null if there is none. The answer is
    // kept for the whole download, so the user is asked at its first item and again only when
    // askDestination_ is set.
    TDownloads& d = host_.Downloads();
    TTreeNode*& kept = kind == 0 ? d.Meas.Destination : d.Hist.Destination;
    if (!askDestination_ && kept)
        return kept;
    askDestination_ = false;
    // Cleared before any dialog opens: if the user cancels, no node of an earlier download is left
    // to be used.
    kept = nullptr;
    TViewerServices& viewer = ViewerServices();
    TTreeNode* object = nullptr;
    // Three cases: with objects in the tree and asking switched on the user chooses; with asking
    // off the object of the selected node is taken; an empty tree gets a new object.
    if (viewer.TreeHasObjects() && viewer.AskAboutDestinationObject()) {
        bool failed = false;
        object = viewer.AskDestination(&failed, lang_);
    } else if (viewer.TreeHasObjects()) {
        object = viewer.GetRootNode(viewer.SelectedNode());
    } else {
        object = viewer.NewObject();
    }
    if (object) {
        viewer.SelectNode(object);
        // The groups lie two levels below the object: its first child, and in that the child
        // numbered by kind, 0 for measurements and 1 for histories.
        kept = viewer.ChildNode(viewer.ChildNode(object, 0), kind);
    }
    TTreeNode* group = kept;
    // The download ended while the user chose (its meter program went): the item that
    // came whole is still filed, but no destination stays behind for a download that is
    // over (it would count as one still running).
    if (!(kind == 0 ? d.Meas.Active : d.Hist.Active))
        kept = nullptr;
    return group;
}

bool TFormGetMemo::FileItem(int kind, QByteArray block, const QString& listText, int number, uint8_t deviceCode,
                            int16_t rangeLow, int16_t rangeHigh, const QString& comment, const TLevelLimits* limits)
{
    // Files one item. True means the download may go on, whether the item was stored or given up;
    // false means there was no destination and the download of this kind has been ended here.
    TDownloads& d = host_.Downloads();
    TViewerServices& viewer = ViewerServices();
    const bool rtm = host_.MeterRow() == MeterTypeRtm6x;
    // Changes the block in place, so it must come before the block is put into the arguments. The
    // parameter is a copy, and the caller's bytes stay as they were.
    if (!rtm)
        ZeroLevelsToUnset(reinterpret_cast<uint8_t*>(block.data()), block.size(), kind);
    TInsertDataArgs args;
    args.Mode = 0;
    args.Kind = kind;
    args.Block = block;
    args.MeterText = host_.DeviceName();
    // Drops the number and its padding from the list entry: "07.  " and what follows becomes just
    // what follows, with an ending for the kind added.
    args.Description = listText.mid(5) + (kind == 0 ? EndingMeasure : EndingHistory).Pick(lang_);
    args.DeviceCode = deviceCode;
    args.RangeLow = rangeLow;
    args.RangeHigh = rangeHigh;
    args.MemoryCell = number;
    args.OfferSkip = kind == 0;
    // A reference into the download's record, so what InsertDataUnit sets through the pointer
    // holds for the later items too.
    bool& noticeOff = kind == 0 ? d.Meas.NoticeOff : d.Hist.NoticeOff;
    // Runs once for most items. It repeats only when the same data already lies in the chosen
    // group and the user can pick another.
    for (;;) {
        TTreeNode* group = Destination(kind);
        if (!group) {
            if (kind == 0)
                d.ShowMeasuresDownloaded();
            else
                d.ShowHistoriesDownloaded();
            return false;
        }
        args.Group = group;
        TInsertDataResult result;
        if (viewer.InsertDataUnit(args, &noticeOff, &result)) {
            uint16_t& filed = kind == 0 ? d.Meas.Filed : d.Hist.Filed;
            ++filed;
            if (rtm && result.Unit) {
                result.Unit->SetDataComment(comment);
                if (limits)
                    result.Unit->SetLevelLimits(*limits);
            }
            return true;
        }
        // A unit of the same data lies there: another destination may take it, when the
        // user can choose one; else the item is given up.
        if (noticeOff || result.SkipChosen || !result.AlreadyExists
            || !(viewer.TreeHasObjects() && viewer.AskAboutDestinationObject())
            || !(kind == 0 ? d.Meas.Active : d.Hist.Active))
            return true;
        // Makes Destination ask again instead of returning the group that was just found to hold
        // this data.
        askDestination_ = true;
    }
}

void TFormGetMemo::MeasurementsReceived()
{
    // Takes one reply apart into cells and lists or files each one. Filing may open dialogs during
    // which the download can end, so the values needed afterwards are copied beforehand and Active
    // is checked after each item.
    TDownloads& d = host_.Downloads();
    TNeedMeas& m = d.Meas;
    SetProgress(ProgressPercent(m.Received, m.Wanted));
    if (!m.Buffer)
        return;
    const bool rtm = host_.MeterRow() == MeterTypeRtm6x;
    // A copy of the reply without its leading bytes; the loop below keeps reading it even if the
    // download's buffer changes while a dialog is open.
    const QByteArray data = m.Buffer->mid(m.ReplyOffset);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const TReplyCells cells = CutReplyCells(bytes, data.size(), m.CurrentCell, m.CellsInReply, rtm);
    const bool browse = m.Browse;
    const uint16_t lastCell = m.LastCell;
    const uint8_t device = m.DeviceCode;
    bool stopped = cells.Stopped;
    int next = m.CurrentCell;
    for (const TReplyCell& c : cells.Cells) {
        // Advanced before any skip, so empty and unreadable cells count as handled and cannot hold
        // up the end of the download.
        next = c.Number + 1;
        if (c.Empty)
            continue;
        QByteArray record = data.mid(c.Offset, c.Length);
        QString comment;
        TLevelLimits limits{};
        int16_t low = -32768, high = -32768;
        if (rtm) {
            const auto converted =
                ConvertMeasurement(reinterpret_cast<const uint8_t*>(record.constData()), record.size(), m.Version);
            // A record that cannot be converted, or whose block is under 78 bytes, is passed over;
            // the remaining cells are still handled.
            if (!converted || converted->Block.size() < 78)
                continue;
            // Reads byte 5 of the record as the meter sent it, so it has to come before record is
            // replaced by the converted block.
            RtmMeasurementRange(host_.DeviceName(), uint8_t(record[5]), &low, &high);
            comment = CalibrationComment(converted->Nominal, converted->Factor, lang_);
            limits = converted->Limits;
            record = converted->Block;
        }
        const QString text = MeasurementListText(c.Number, reinterpret_cast<const uint8_t*>(record.constData()), lang_);
        if (browse) {
            // A repeated entry ends the browse: the rest of this reply is dropped and the download
            // is wound up below.
            if (ListHas(chlbMeas_, text)) {
                stopped = true;
                break;
            }
            auto* item = new QListWidgetItem(text, chlbMeas_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            ++m.Listed;
        } else if (!FileItem(0, record, text, c.Number, device, low, high, comment, rtm ? &limits : nullptr)) {
            return;   // no destination: the download has ended
        }
        if (!d.Meas.Active)
            return;   // ended meanwhile (a dialog of the filing was open)
    }
    // With cells 5, 6 and 7 in the reply, next ends at 8 and the last handled cell is 7. If
    // lastCell is 7 the download is complete. A reply without cells gives the cell before
    // CurrentCell.
    const int lastHandled = next - 1;
    // Decided before the download is wound up. A stopped download or a browse leaves the window
    // open.
    const bool close = !stopped && !browse && lastHandled >= lastCell && downloadFlag_ && CloseWhenCompleted();
    if (stopped || lastHandled >= lastCell)
        d.ShowMeasuresDownloaded();
    UpdateButtons();
    if (close)
        CloseSoon();
}

void TFormGetMemo::HistoryReceived()
{
    // Handles the one history in the buffer, for browsing or filing. As with measurements, the
    // number and the mode are copied first, because filing can open a dialog.
    TDownloads& d = host_.Downloads();
    TNeedHist& h = d.Hist;
    if (!h.Buffer)
        return;
    const bool rtm = host_.MeterRow() == MeterTypeRtm6x;
    const bool browse = h.Browse;
    const int current = h.CurrentHist;
    QByteArray block;
    QString comment;
    int16_t low = -32768, high = -32768;
    if (rtm) {
        // If the conversion fails, block stays empty and the history is treated as unreadable
        // below: neither listed nor filed, but the end of the download is still checked.
        const auto converted = ConvertHistory(*h.Buffer, browse);
        if (converted) {
            block = converted->Block;
            comment = CalibrationComment(converted->Nominal, converted->Factor, lang_);
            // The range comes from byte 1 of the buffer as received, not from the converted block.
            RtmMeasurementRange(host_.DeviceName(), uint8_t(h.Buffer->at(1)), &low, &high);
        }
    } else {
        block = *h.Buffer;
    }
    // HistoryListText is given a bare pointer without a length, so a block shorter than the header
    // must not reach it.
    const bool readable = block.size() >= hist::HeaderSize;
    if (readable) {
        const QString text = HistoryListText(current, reinterpret_cast<const uint8_t*>(block.constData()), lang_);
        if (browse) {
            // Unlike with measurements, a repeated history is just not listed again; the browse
            // goes on.
            if (!ListHas(chlbHist_, text)) {
                auto* item = new QListWidgetItem(text, chlbHist_);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                ++h.Listed;
            }
        } else if (!FileItem(1, block, text, current, h.DeviceCode, low, high, comment, nullptr)) {
            return;
        }
    }
    if (!d.Hist.Active)
        return;   // ended meanwhile
    const bool all = h.RecordsReceived >= h.RecordsInHistory;
    const bool close = readable && !browse && current >= h.LastHist && downloadFlag_ && CloseWhenCompleted();
    // A browse ends once the last history has been seen; a download also needs all its records.
    // With 400 of 500 records of the last history received, it stays active.
    if (current == h.LastHist && (browse || all))
        d.ShowHistoriesDownloaded();
    UpdateButtons();
    if (close)
        CloseSoon();
}

} // namespace ziruvav
