/*
 * Browses the media, directories and files reached through a TFatDriver and downloads selected
 * files in pieces, for a preview or for a receiver window. Each step is a command posted by
 * SendFatCommand, and its reply comes back through FatResult, which posts the next one: media,
 * select, change directory, list, then current directory name. A download loops between AskPiece
 * and Piece, then HandOver passes the file on and FatSaveFilesOK takes the next. awaitingOK_ and
 * handOverQueued_ keep pieces out while a file is handed over. Free functions ahead of the window
 * build its sort keys and progress texts.
 */
#include "ZEL40Explorer.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ConfBox.h"
#include "Cp1250.h"
#include "Messages.h"
#include "ShareLink.h"
#include "System.h"
#include "ZEL40Def.h"
#include "ZEL40Fun.h"
#include "ZEL40Memo.h"
#include "ZiruvavFun.h"
#include "ZiruvavTime.h"

namespace zel40 {

namespace {

const TextPair kTitle{"Eksplorator", "Explorer"};
const TextPair kColName{"Nazwa", "Name"};
const TextPair kColSize{"Rozmiar", "Size"};
const TextPair kColTime{"Czas", "Time"};
const TextPair kCurDir{"Bieżący katalog:", "Current directory:"};
const TextPair kRetry{"Odśwież", "Refresh"};
const TextPair kViewList{"Lista", "List"};
const TextPair kViewDetails{"Szczegóły", "Details"};
const TextPair kStop{"Zatrzymaj", "Abort"};
const TextPair kOpen{"Otwórz", "Open"};
const TextPair kPreview{"Podgląd", "Preview"};
const TextPair kClose{"Zamknij", "Close"};
const TextPair kCloseAfter{"Zamknij po pobraniu plików", "Close after downloading the files"};
const TextPair kTimeToEnd{"pozostało do końca: ", "time remainnig: "};
const TextPair kProgress{"pobrano: ", "downloaded: "};
// Indexed by operation code in BusyText, so the rows must stay in the order of the codes.
const TextPair kBusyTexts[6] = {
    {"Trwa sprawdzanie dostępnych dysków...", "Checking available disks is in progress..."},
    {"Trwa operacja zmiany dysku...", "A disk change operation is in progress..."},
    {"Trwa odczyt nazwy katalogu bieżącego", "Reading current directory name is in progress"},
    {"Trwa operacja zmiany katalogu...", "A directory change operation is in progress..."},
    {"Trwa wczytywanie struktury plików...", "Downloading files structure..."},
    {"Trwa operacja odczytu pliku...", "A file read operation is in progress..."},
};
const TextPair kBusyOther{"Nieznana operacja protokołu FAT", "Unknown operation of FAT protocol"};
const TextPair kFileComing{"Trwa pobieranie pliku: %1", "The file %1 is being downloaded"};
const TextPair kFileDone{"Pobrano plik: %1", "The file %1 was downloaded"};
// ReceiverSilent fills %1 with the file name, %2 with the files taken and %3 with the files of the
// run. Both languages need the placeholders in these roles.
const TextPair kNotHandedOver{
    "Nie można przekazać pliku %1 do programu ZEL Ziruvav.\r\nPobieranie zostało przerwane. Przekazane pliki: %2 z %3.",
    "The file %1 could not be handed over to ZEL Ziruvav.\r\nThe download was stopped. Files handed over: %2 of %3."};
const TextPair kNotConfirmed{
    "Program ZEL Ziruvav nie potwierdził odebrania pliku %1.\r\nPobieranie zostało przerwane. Przekazane pliki: %2 z %3.",
    "ZEL Ziruvav did not confirm that it took the file %1.\r\nThe download was stopped. Files handed over: %2 of %3."};
const TextPair kErrorFormat{"Wystąpił błąd podczas operacji:\r\n%1.\r\n\r\n%2.",
                            "An error occurred during the operation:\r\n%1.\r\n\r\n%2."};

QString BusyText(int op, int lang) { return op >= 0 && op < fatOpCount ? kBusyTexts[op].Pick(lang) : kBusyOther.Pick(lang); }

// The code page 852 letters with their base letter and rank.
bool PolishBase(uint8_t c, char* base, char* rank)
{
    // Ranks start at '1' because NameKey gives plain letters '0'. Z has two accented forms, ranked
    // '1' and '2'.
    static const struct {
        uint8_t code;
        char base, rank;
    } letters[18] = {{0xA5, 'a', '1'}, {0x86, 'c', '1'}, {0xA9, 'e', '1'}, {0x88, 'l', '1'}, {0xE4, 'n', '1'},
                     {0xA2, 'o', '1'}, {0x98, 's', '1'}, {0xAB, 'z', '1'}, {0xBE, 'z', '2'}, {0xA4, 'A', '1'},
                     {0x8F, 'C', '1'}, {0xA8, 'E', '1'}, {0x9D, 'L', '1'}, {0xE3, 'N', '1'}, {0xE0, 'O', '1'},
                     {0x97, 'S', '1'}, {0x8D, 'Z', '1'}, {0xBD, 'Z', '2'}};
    for (const auto& l : letters)
        if (l.code == c) {
            *base = l.base;
            *rank = l.rank;
            return true;
        }
    // On no match base and rank stay untouched, so the caller may use them only after true.
    return false;
}

// Turns each byte into two characters, a base letter and a rank, so that an accented letter sorts
// right after its plain one: 'a' gives "a0", 0xA5 gives "a1" and 'b' gives "b0". The two directory
// links stay as they are.
QString NameKey(const QByteArray& name)
{
    if (name == "." || name == "..")
        return QString::fromLatin1(name);
    QString k;
    for (char ch : name) {
        char base = 0, rank = 0;
        if (PolishBase(uint8_t(ch), &base, &rank)) {
            k += QLatin1Char(base);
            k += QLatin1Char(rank);
        } else {
            // The cast matters where char is signed: a byte above 127 would otherwise be negative
            // and give a wrong character.
            k += QChar(uint8_t(ch));
            k += QLatin1Char('0');
        }
    }
    return k;
}

// Splits at the last dot, which stays with the extension: the key "A0.0T0" gives "A0" and ".0T0".
// A key without a dot gets "." as its extension, so that both parts can be padded and compared
// like the others.
void SplitKey(const QString& key, QString* name, QString* ext)
{
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        *name = key;
        *ext = QStringLiteral(".");
    } else {
        *name = key.left(dot);
        *ext = key.mid(dot);
    }
}

// Pads with zeros to a fixed width, so that comparing the strings compares the numbers: 255 in 4
// digits is "00FF" and sorts before "0100".
QString Hex(uint32_t v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }

// Year first and seconds last, so text order is time order. The key has 4 + 5 * 2 = 14 digits, the
// length of the zero filler that LineKey gives to directories.
QString TimeKey(const TFatEntry& e)
{
    return Hex(e.Year, 4) + Hex(e.Month, 2) + Hex(e.Day, 2) + Hex(e.Hour, 2) + Hex(e.Minute, 2) + Hex(e.Second, 2);
}

bool IsUpDir(const TFatEntry& e) { return e.IsDirectory() && e.Name.startsWith(".."); }

// The full key of a line, with its name part already padded.
QString LineKey(const TFatEntry& e, const QString& paddedName, int column)
{
    QString key;
    if (e.IsDirectory()) {
        // A directory's size and time are replaced by 8 and 14 zeros, so directories compare by
        // name whatever the column is.
        key = QLatin1Char('0') + paddedName + QStringLiteral("00000000") + QStringLiteral("00000000000000");
    } else {
        const QString size = Hex(e.Size, 8), time = TimeKey(e);
        // The chosen column leads the key and the other two follow to decide between equal values:
        // two files of equal size are ordered by name, then by time.
        switch (column) {
        case ecSize: key = QLatin1Char('1') + size + paddedName + time; break;
        case ecTime: key = QLatin1Char('1') + time + paddedName + size; break;
        default: key = QLatin1Char('1') + paddedName + size + time; break;
        }
    }
    // The leading digit puts the line of the parent directory ahead of the rest.
    return (IsUpDir(e) ? QLatin1Char('0') : QLatin1Char('1')) + key;
}

// Returns a null QDateTime when the entry's date or time is not a real one, such as month 0;
// AddEntry then leaves the time column empty.
QDateTime EntryDateTime(const TFatEntry& e)
{
    const QDate d(e.Year, e.Month, e.Day);
    const QTime t(e.Hour, e.Minute, e.Second);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

// The progress bar counts in thousandths of the current file.
constexpr int kBarMax = 1000;

} // namespace

// ---------------------------------------------------------------- texts and keys

QString RemainingTimeText(int64_t ms)
{
    // The limit also bounds the width of the text, which ArrangeControls measures with this same
    // constant.
    ms = std::clamp<int64_t>(ms, 0, kLongestRemainingMs);
    // Rounds up, so a started second counts whole and "0s" appears only when nothing is left. For
    // 61500 ms this gives 62 seconds.
    const int64_t seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral("s");
    // Minutes come from the same rounded-up value as the seconds, so the two agree: 59001 ms makes
    // 60 seconds and reads "1min 0s", not "0min 0s".
    return QString::number((ms + 999) / 60000) + QStringLiteral("min ") + QString::number(seconds % 60) +
           QStringLiteral("s");
}

// Scales by 1000, moving to the next unit only while at least 10 of it remain: 9999 stays "9999
// B", while 12340 becomes 12.34 kB. The decimal point follows the locale.
QString ByteSizeText(uint64_t bytes)
{
    static const char* const units[4] = {"", "k", "M", "G"};
    float v = float(bytes);
    int unit = 0;
    while (unit < 3 && v / 1000.0f >= 10.0f) {
        // Rounds to two decimals at each step: 429496729 becomes 429496.73 k, then 429.5 M, and
        // stops there because 0.4295 G is below 10.
        v = std::round(v / 1000.0f * 100.0f) / 100.0f;
        ++unit;
    }
    // Keeps about four digits. A value below 10 can only be plain bytes, since each division
    // leaves at least 10, so it needs no decimals.
    const int decimals = v >= 1000 ? 0 : v >= 100 ? 1 : v >= 10 ? 2 : 0;
    QString t = QString::number(double(v), 'f', decimals);
    t.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return t + QLatin1Char(' ') + QLatin1String(units[unit]) + QLatin1Char('B');
}

QString ProgressText(uint64_t received, uint64_t total)
{
    return ByteSizeText(received) + QStringLiteral(" / ") + ByteSizeText(total);
}

// Extends the average speed so far to the whole size. From tick 1000 to 3000 with 500 of 2000
// bytes received, the end falls at 1000 + 2000 / 500 * 2000 = 9000, so 6000 ms are left. Returns
// -1 when there is nothing to estimate from, which Piece takes as a sign to leave the label alone.
int64_t RemainingMs(uint64_t startTick, uint64_t nowTick, uint64_t received, uint64_t total)
{
    if (nowTick <= startTick || received == 0)
        return -1;
    const double end = double(startTick) + double(nowTick - startTick) / double(received) * double(total);
    const double left = end - double(nowTick);
    // The limit is applied while the value is still a double, because converting one too large for
    // int64_t is undefined.
    return left > 0 ? int64_t(std::min(left, double(kLongestRemainingMs))) : 0;
}

// Begins the bounded wait for one file. With delivered_ off, Look asks for sending until the
// delivery is reported.
void TFatAnswerWatch::Start(uint64_t now)
{
    active_ = true;
    delivered_ = false;
    since_ = now;
}

// Decides what the timer should do next. The bound is tested before the delivery, so after it has
// passed no further attempt to send is made.
TFatAnswerWatch::TStep TFatAnswerWatch::Look(uint64_t now, bool receiverAsksItsUser)
{
    if (!active_)
        return TStep::Wait;
    // While the receiver asks its user, the wait keeps starting afresh, so the bound runs only
    // from the last look that saw it asking. A clock behind since_ is caught here too: the
    // unsigned difference below would become huge and end the wait at once.
    if (receiverAsksItsUser || now < since_)
        since_ = now;
    // A negative bound counts as 0 and gives up at the first look.
    if (now - since_ >= uint64_t(std::max(bound_, 0)))
        return TStep::GiveUp;
    return delivered_ ? TStep::Wait : TStep::Send;
}

// Compares two lines for SortList: negative puts a first. Name and extension are padded separately
// to the longer of the pair, so that extensions start at the same place: "A.TXT" against "AB.C"
// compares "A0  " with "A0B0", and the blank sorts the shorter name first.
int CompareExplorerEntries(const TFatEntry& a, const TFatEntry& b, int column, bool ascending)
{
    QString an, ae, bn, be;
    SplitKey(NameKey(a.Name), &an, &ae);
    SplitKey(NameKey(b.Name), &bn, &be);
    const qsizetype nw = std::max(an.size(), bn.size()), ew = std::max(ae.size(), be.size());
    const QString ka = LineKey(a, an.leftJustified(nw) + ae.leftJustified(ew), column);
    const QString kb = LineKey(b, bn.leftJustified(nw) + be.leftJustified(ew), column);
    // Directories come before files in both directions, so this returns ahead of the reversal
    // below.
    if (a.IsDirectory() != b.IsDirectory())
        return a.IsDirectory() ? -1 : 1;
    int r = ka.compare(kb, Qt::CaseInsensitive);
    // A descending order leaves some pairs alone: directories when sorting by size or time, which
    // they lack in the key, and any pair with the parent line, which has to stay on top.
    // LVFileListColumnClick relies on finding it there.
    const bool keep = (a.IsDirectory() && b.IsDirectory() && column != ecName) || IsUpDir(a) || IsUpDir(b);
    if (!ascending && !keep)
        r = -r;
    return r;
}

// Shortens a path from the middle: the start up to two characters past the colon stays, then "..."
// and as much of the end as fits. Without a colon the text is cut from its front. When even the
// start is too wide, it is returned with the dots anyway.
QString FitDirText(const QString& text, const QFont& font, int width)
{
    width = ziruvav::FitPathWidth(width);
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype at = colon < 0 ? 0 : std::min(text.size(), colon + 3);
    QString head = text.left(at) + QStringLiteral("..."), tail = text.mid(at);
    while (!tail.isEmpty() && fm.horizontalAdvance(head + tail) > width)
        tail.remove(0, 1);
    return head + tail;
}

// ---------------------------------------------------------------- the window

struct TFormExplorer::Line : QTreeWidgetItem {
    // The line carries its whole entry, because sorting and downloading need the raw name, size
    // and attributes, while the columns hold only display text.
    TFatEntry Entry;
};

// The cast is unchecked. It holds because AddEntry is the one place that creates lines for this
// list, and it makes each a Line; adding a plain QTreeWidgetItem would break it.
TFormExplorer::Line* TFormExplorer::LineOf(QTreeWidgetItem* item) const { return static_cast<Line*>(item); }

TFormExplorer::TFormExplorer(QWidget* owner, const QString& captionPrefix, bool closeAfter, bool showCheckBox,
                             TFatDriver& driver, plat::HWND receiver, plat::HWND mainWindow, TMemoHost& memo)
    // It stays above its owner as a window of the owner's own (a dialog type is what the
    // desktop keeps above its owner), with its own minimise and maximise. The owner is
    // this program's main window, or another program's (marked by the opener).
    : QWidget(owner, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      driver_(driver), memo_(memo), receiver_(receiver), main_(mainWindow),
      prefix_(captionPrefix)
{
    // An accepted close deletes the window, so whoever keeps a pointer to it has to drop it in
    // OnDestroyed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FormExplorer"));
    lang_ = memo_.Language();
    BuildControls();
    // The toggled signal is connected already in BuildControls, so a true closeAfter sends
    // fatCloseAfter from here. False leaves the box as it was created and sends nothing.
    chBClose_->setChecked(closeAfter);
    chBClose_->setVisible(showCheckBox);
    SetLanguage(lang_);
    // Has to come before the first command that expects a reply, since the driver reports to its
    // client.
    driver_.SetClient(this);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &TFormExplorer::TimerTimer);
    answerTimer_.setInterval(TFatAnswerWatch::kLookMs);
    connect(&answerTimer_, &QTimer::timeout, this, &TFormExplorer::LookAtReceiver);
    // Needs the column and panel widths that SetLanguage has just set through ArrangeControls.
    PlaceWindow();
    // Starts the chain of commands that fills the window.
    SendFatCommand(fatMedia, {}, true);
}

TFormExplorer::~TFormExplorer()
{
    timer_.stop();
    answerTimer_.stop();
    history_.clear();
    // Another client may have taken the driver meanwhile; it must not be detached by this window's
    // end.
    if (driver_.Client() == this)
        driver_.SetClient(nullptr);
    if (OnDestroyed)
        OnDestroyed();
}

// Creates the widgets and their connections without captions or final sizes. SetLanguage has to
// follow, because the texts decide the sizes.
void TFormExplorer::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    panelClient_ = new QWidget(this);
    panelClient_->setObjectName(QStringLiteral("PanelClient"));
    auto* clientLayout = new QHBoxLayout(panelClient_);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, panelClient_);
    splitter_->setHandleWidth(3);
    splitter_->setChildrenCollapsible(false);
    clientLayout->addWidget(splitter_);

    lbDeviceList_ = new QListWidget(splitter_);
    lbDeviceList_->setObjectName(QStringLiteral("LBDeviceList"));
    QFont bold = lbDeviceList_->font();
    bold.setBold(true);
    lbDeviceList_->setFont(bold);
    lbDeviceList_->setMinimumWidth(100);
    lbDeviceList_->setIconSize(QSize(16, 16));
    lbDeviceList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);   // its rows fit (ArrangeControls)
    // Connected to the click and not to a change of the current row, so a row chosen by code sends
    // no command by itself; FatResult calls LBDeviceListClick for that.
    connect(lbDeviceList_, &QListWidget::itemClicked, this, [this] { LBDeviceListClick(); });

    panelFileList_ = new QWidget(splitter_);
    panelFileList_->setObjectName(QStringLiteral("PanelFileList"));
    auto* fileLayout = new QVBoxLayout(panelFileList_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    lvFileList_ = new QTreeWidget(panelFileList_);
    lvFileList_->setObjectName(QStringLiteral("LVFileList"));
    lvFileList_->setColumnCount(4);
    lvFileList_->setRootIsDecorated(false);
    lvFileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFileList_->setUniformRowHeights(true);
    lvFileList_->header()->setSectionsClickable(true);
    lvFileList_->header()->setSortIndicatorShown(true);
    lvFileList_->header()->setStretchLastSection(false);
    fileLayout->addWidget(lvFileList_);
    connect(lvFileList_->header(), &QHeaderView::sectionClicked, this, &TFormExplorer::LVFileListColumnClick);
    connect(lvFileList_, &QTreeWidget::itemDoubleClicked, this, [this] { LVFileListOpen(); });
    connect(lvFileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // Set while the code itself changes lines or their selection. Without it
                // SelectionChanged would be entered again by its own deselecting.
                if (selecting_)
                    return;
                // The rule on mixed selections matters only when something was added; the buttons
                // depend on removals too.
                if (!selected.isEmpty())
                    SelectionChanged();
                UpdateOpenButtons();
            });
    // Two filters are needed: key presses reach the tree itself, mouse presses its viewport.
    lvFileList_->installEventFilter(this);
    lvFileList_->viewport()->installEventFilter(this);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    // The floating progress panel.
    panelAction_ = new QFrame(panelClient_);
    panelAction_->setObjectName(QStringLiteral("PanelAction"));
    panelAction_->setFrameShape(QFrame::Panel);
    panelAction_->setFrameShadow(QFrame::Raised);
    panelAction_->setAutoFillBackground(true);
    // The panel must be able to take the focus, which SetBusy gives it, to receive the Escape that
    // cancels a drag.
    panelAction_->setFocusPolicy(Qt::StrongFocus);
    auto* actionLayout = new QVBoxLayout(panelAction_);
    panelActionTop_ = new QWidget(panelAction_);
    auto* topGrid = new QGridLayout(panelActionTop_);
    topGrid->setContentsMargins(0, 0, 0, 0);
    progressBar_ = new QProgressBar(panelActionTop_);
    progressBar_->setRange(0, kBarMax);
    progressBar_->setTextVisible(false);
    labelProgress_ = new QLabel(panelActionTop_);
    labelValProgress_ = new QLabel(panelActionTop_);
    labelValProgress_->setObjectName(QStringLiteral("LabelValProgress"));
    labelTimeToEnd_ = new QLabel(panelActionTop_);
    labelValTimeToEnd_ = new QLabel(panelActionTop_);
    labelValTimeToEnd_->setObjectName(QStringLiteral("LabelValTimeToEnd"));
    topGrid->addWidget(progressBar_, 0, 0, 1, 2);
    topGrid->addWidget(labelProgress_, 1, 0);
    topGrid->addWidget(labelValProgress_, 1, 1);
    topGrid->addWidget(labelTimeToEnd_, 2, 0);
    topGrid->addWidget(labelValTimeToEnd_, 2, 1);
    panelActionBottom_ = new QWidget(panelAction_);
    auto* bottomLayout = new QVBoxLayout(panelActionBottom_);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    labelAction_ = new QLabel(panelActionBottom_);
    labelAction_->setObjectName(QStringLiteral("LabelAction"));
    labelAction_->setAlignment(Qt::AlignCenter);
    btnStop_ = new QPushButton(panelActionBottom_);
    btnStop_->setObjectName(QStringLiteral("BtnStop"));
    bottomLayout->addWidget(labelAction_);
    bottomLayout->addWidget(btnStop_, 0, Qt::AlignHCenter);
    actionLayout->addWidget(panelActionTop_);
    actionLayout->addWidget(panelActionBottom_);
    connect(btnStop_, &QPushButton::clicked, this, &TFormExplorer::BtnStopClick);
    // Which of these gets a mouse press depends on where the pointer is, so the dragging in
    // eventFilter listens on the four of them.
    for (QObject* o : std::initializer_list<QObject*>{panelAction_, panelActionTop_, panelActionBottom_, progressBar_})
        o->installEventFilter(this);
    panelAction_->hide();
    top->addWidget(panelClient_, 1);

    // The bottom panel.
    panelBottom_ = new QWidget(this);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QVBoxLayout(panelBottom_);
    bottom->setContentsMargins(4, 4, 4, 4);
    auto* dirRow = new QHBoxLayout;
    labelCurDir_ = new QLabel(panelBottom_);
    labelCurDirName_ = new QLabel(panelBottom_);
    labelCurDirName_->setObjectName(QStringLiteral("LabelCurDirName"));
    dirRow->addWidget(labelCurDir_);
    dirRow->addWidget(labelCurDirName_, 1);
    bottom->addLayout(dirRow);
    auto* buttonRow = new QHBoxLayout;
    panelBtn_ = new QWidget(panelBottom_);
    panelBtn_->setObjectName(QStringLiteral("PanelBtn"));
    auto* btnLayout = new QVBoxLayout(panelBtn_);
    btnLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    btnRetry_ = new QPushButton(panelBtn_);
    btnRetry_->setObjectName(QStringLiteral("BtnRetry"));
    btnRetry_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnViewStyle_ = new QPushButton(panelBtn_);
    btnViewStyle_->setObjectName(QStringLiteral("BtnViewStyle"));
    btnOpen_ = new QPushButton(panelBtn_);
    btnOpen_->setObjectName(QStringLiteral("BtnOpen"));
    btnOpen_->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    btnPreview_ = new QPushButton(panelBtn_);
    btnPreview_->setObjectName(QStringLiteral("BtnPreview"));
    btnPreview_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    for (QPushButton* b : {btnRetry_, btnViewStyle_, btnOpen_, btnPreview_})
        row->addWidget(b);
    row->addStretch(1);
    btnLayout->addLayout(row);
    chBClose_ = new QCheckBox(panelBtn_);
    chBClose_->setObjectName(QStringLiteral("ChBClose"));
    btnLayout->addWidget(chBClose_);
    buttonRow->addWidget(panelBtn_, 1);
    btnClose_ = new QPushButton(panelBottom_);
    btnClose_->setObjectName(QStringLiteral("BtnClose"));
    btnClose_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    buttonRow->addWidget(btnClose_, 0, Qt::AlignTop);
    bottom->addLayout(buttonRow);
    top->addWidget(panelBottom_);

    connect(btnRetry_, &QPushButton::clicked, this, &TFormExplorer::BtnRetryClick);
    connect(btnViewStyle_, &QPushButton::clicked, this, &TFormExplorer::BtnViewStyleClick);
    connect(btnOpen_, &QPushButton::clicked, this, &TFormExplorer::BtnOpenClick);
    connect(btnPreview_, &QPushButton::clicked, this, &TFormExplorer::BtnPreviewClick);
    connect(btnClose_, &QPushButton::clicked, this, &TFormExplorer::BtnCloseClick);
    // One data byte, 1 or 0. The command leaves the busy state alone, so it can be sent at any
    // stage.
    connect(chBClose_, &QCheckBox::toggled, this,
            [this](bool on) { SendFatCommand(fatCloseAfter, QByteArray(1, char(on ? 1 : 0)), false); });
    btnOpen_->setEnabled(false);
    btnPreview_->setEnabled(false);
}

// Sets the captions first and measures last: ArrangeControls reads them back to size buttons,
// columns and panels. It can also be called during an operation, whose text is then renewed.
void TFormExplorer::SetLanguage(int lang)
{
    lang_ = lang;
    setWindowTitle(prefix_ + kTitle.Pick(lang));
    lvFileList_->setHeaderLabels({kColName.Pick(lang), kColSize.Pick(lang), kColTime.Pick(lang), QStringLiteral("\\")});
    labelCurDir_->setText(kCurDir.Pick(lang));
    btnRetry_->setText(kRetry.Pick(lang));
    btnStop_->setText(kStop.Pick(lang));
    btnOpen_->setText(kOpen.Pick(lang));
    btnPreview_->setText(kPreview.Pick(lang));
    btnClose_->setText(kClose.Pick(lang));
    chBClose_->setText(kCloseAfter.Pick(lang));
    labelTimeToEnd_->setText(kTimeToEnd.Pick(lang));
    labelProgress_->setText(kProgress.Pick(lang));
    for (int i = 0; i < lbDeviceList_->count(); ++i) {
        QListWidgetItem* item = lbDeviceList_->item(i);
        // The item's number is kind * 256 + slot, so 513 is kind 2 in slot 1, and the shift gives
        // back the kind.
        item->setText(StorageKindText(item->data(Qt::UserRole).toInt() >> 8, lang));
    }
    if (busy_)
        labelAction_->setText(BusyText(busyOp_, lang));
    ApplyViewStyle();
    ArrangeControls();
}

void TFormExplorer::ArrangeControls()
{
    // Buttons: one height, each as wide as the widest caption of them all, half a glyph
    // and 16 pixels.
    const QFontMetrics fm(btnOpen_->font());
    int widest = 0;
    // Both captions of the view button are measured, so switching the view does not change any
    // width.
    for (const QString& t : {btnRetry_->text(), kViewList.Pick(lang_), kViewDetails.Pick(lang_), btnOpen_->text(),
                             btnPreview_->text(), btnClose_->text(), btnStop_->text()})
        widest = std::max(widest, fm.horizontalAdvance(t));
    const int glyph = 16;
    // With a widest caption of 60 pixels, this gives 60 + 8 + 16 + 16 = 100.
    const int w = widest + glyph / 2 + 16 + glyph;
    for (QPushButton* b : {btnRetry_, btnViewStyle_, btnOpen_, btnPreview_, btnClose_, btnStop_})
        b->setFixedSize(w, 28);

    // The progress panel holds the longest of its texts.
    QStringList texts;
    // Measured beforehand with long sample values, so the panel keeps one width while names and
    // numbers change during a download.
    for (int op = 0; op < fatOpCount; ++op)
        texts << BusyText(op, lang_);
    texts << kFileComing.Pick(lang_).arg(QStringLiteral("WWWWWWWW.WWW"))
          << kFileDone.Pick(lang_).arg(QStringLiteral("WWWWWWWW.WWW"))
          << kTimeToEnd.Pick(lang_) + RemainingTimeText(kLongestRemainingMs)
          << kProgress.Pick(lang_) + ProgressText(429496729, 429496729);
    int panelW = w;
    const QFontMetrics lfm(labelAction_->font());
    for (const QString& t : texts)
        panelW = std::max(panelW, lfm.horizontalAdvance(t));
    panelAction_->setFixedWidth(panelW + 32);
    labelValProgress_->setMinimumWidth(lfm.horizontalAdvance(ProgressText(429496729, 429496729)));
    labelValTimeToEnd_->setMinimumWidth(lfm.horizontalAdvance(RemainingTimeText(kLongestRemainingMs)));
    panelAction_->adjustSize();

    // Columns.
    const QFontMetrics cfm(lvFileList_->font());
    const int root = cfm.horizontalAdvance(QStringLiteral("\\")) + 12;
    // The largest 32-bit size, 4294967295, has to fit. Captions of both languages are measured, so
    // the column does not change width with the language.
    const int size = std::max({cfm.horizontalAdvance(QString::number(uint32_t(-1))) + 12,
                               cfm.horizontalAdvance(kColSize.pl) + 40, cfm.horizontalAdvance(kColSize.en) + 40});
    const int time = std::max({cfm.horizontalAdvance(DateTimeText(ziruvav::FromQDateTime(QDateTime::currentDateTime()))) + 12,
                               cfm.horizontalAdvance(kColTime.pl) + 40, cfm.horizontalAdvance(kColTime.en) + 40});
    const int name = std::max({time + 20, cfm.horizontalAdvance(kColName.pl) + 40, cfm.horizontalAdvance(kColName.en) + 40,
                               cfm.horizontalAdvance(QStringLiteral("WWWWWWWW.WWW")) + 12});
    QHeaderView* h = lvFileList_->header();
    // Set before the widths, because the header does not let a section become narrower than its
    // minimum, and the last column is narrower than usual.
    h->setMinimumSectionSize(root);
    lvFileList_->setColumnWidth(ecName, name);
    lvFileList_->setColumnWidth(ecSize, size);
    lvFileList_->setColumnWidth(ecTime, time);
    lvFileList_->setColumnWidth(ecRoot, root);
    h->setSectionResizeMode(ecRoot, QHeaderView::Fixed);

    // The media panel: the widest kind text and 24 pixels, or the current directory label.
    const QFontMetrics mfm(lbDeviceList_->font());
    int media = fm.horizontalAdvance(labelCurDir_->text());
    for (int kind = 0; kind <= 3; ++kind)
        media = std::max(media, mfm.horizontalAdvance(StorageKindText(kind, lang_)) + 24 + 16);
    // The list's frame comes on top, so that its rows fit without a horizontal scroll bar.
    lbDeviceList_->setMinimumWidth(std::max(100, media + 2 * lbDeviceList_->frameWidth()));
    const int rowH = std::max(20, mfm.height() + 4);
    for (int i = 0; i < lbDeviceList_->count(); ++i)
        lbDeviceList_->item(i)->setSizeHint(QSize(media, rowH));
    // Wide enough for the five buttons in a row or for the media list beside the progress panel,
    // whichever needs more. With w = 100 the buttons ask for 532 pixels.
    setMinimumSize(std::max(5 * w + 32, panelAction_->width() + media + 16),
                   3 * rowH + panelBottom_->sizeHint().height() + 40);
    CenterProgressPanel();
}

// Sizes the window so that the columns show without scrolling, with room for about 17 rows, but
// not beyond the work area. The order counts: the size is needed for centring, and the splitter is
// divided by the final width.
void TFormExplorer::PlaceWindow()
{
    const QFontMetrics mfm(lbDeviceList_->font());
    const int rowH = std::max(20, mfm.height() + 4);
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = lbDeviceList_->minimumWidth() + 3 + scroll + 8;
    for (int c = 0; c < 4; ++c)
        width += lvFileList_->columnWidth(c);
    const int height = 17 * rowH + panelBottom_->sizeHint().height() + scroll + 8 + 2;
    const QRect area = WorkArea(this);
    resize(std::min(width, area.width()), std::min(height, area.height()));
    CenterOver(this, parentWidget());
    splitter_->setSizes({lbDeviceList_->minimumWidth(), this->width() - lbDeviceList_->minimumWidth()});
}

void TFormExplorer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    CenterProgressPanel();
    // The shown path is cut to the width, so it has to be fitted again.
    ShowCurDir();
}

void TFormExplorer::CenterProgressPanel()
{
    // A panel held by the mouse stays where the user moves it; otherwise a resize or a new
    // operation brings it back to the middle.
    if (!panelAction_ || dragging_)
        return;
    panelAction_->adjustSize();
    const QSize s = panelAction_->size();
    panelAction_->move((panelClient_->width() - s.width()) / 2, (panelClient_->height() - s.height()) / 2);
}

void TFormExplorer::ApplyViewStyle()
{
    // Report view: all columns with their header; list view: the names alone.
    lvFileList_->setHeaderHidden(!reportView_);
    for (int c = ecSize; c <= ecRoot; ++c)
        lvFileList_->setColumnHidden(c, !reportView_);
    lvFileList_->setFrameShape(reportView_ ? QFrame::NoFrame : QFrame::StyledPanel);
    // The button names the view that a click will bring, not the present one.
    btnViewStyle_->setText((reportView_ ? kViewList : kViewDetails).Pick(lang_));
    btnViewStyle_->setIcon(style()->standardIcon(reportView_ ? QStyle::SP_FileDialogListView
                                                             : QStyle::SP_FileDialogDetailedView));
}

// ---------------------------------------------------------------- commands

void TFormExplorer::SendFatCommand(int code, const QByteArray& data, bool updateBusy)
{
    // The lengths 3 and 2 include the terminating zero, as the names sent by LVFileListOpen do;
    // without it the comparison would fail. Going up or to the root asks the list reply to select
    // the directory just left.
    if (code == fatChDir && (data == QByteArray("..", 3) || data == QByteArray("\\", 2))) {
        restore_ = true;
        if (data == QByteArray("\\", 2))
            history_ = QStringList{QString()};
    }
    driver_.PostCommand(code, data);
    // Only a setting is passed on here, so a running operation keeps its busy state.
    if (code == fatCloseAfter)
        return;
    // Cancelling and closing end the busy state at once, without waiting for a reply.
    if (code == fatCancel || code == fatClosing)
        SetBusy(false, code);
    else if (updateBusy)
        SetBusy(true, code);
}

// Switches the window between waiting for an operation and being usable. Turning it on resets the
// byte counts and the clock, so a run does so only for its first piece; later pieces are asked
// with updateBusy false.
void TFormExplorer::SetBusy(bool busy, int op)
{
    if (busy) {
        lbDeviceList_->setEnabled(false);
        panelFileList_->setEnabled(false);
        panelBtn_->setEnabled(false);
        runReceived_ = 0;
        fileReceived_ = 0;
        // Other operations can lead to a rebuilt list, which deletes its lines, so the pointer is
        // kept for a read only.
        if (op != fatRead)
            fileItem_ = nullptr;
        busy_ = true;
        busyOp_ = op;
        startTick_ = plat::GetTickCount64();
        btnOpen_->setEnabled(false);
        btnPreview_->setEnabled(false);
        labelAction_->setText(BusyText(op, lang_));
        for (QWidget* w : std::initializer_list<QWidget*>{labelProgress_, labelValProgress_, labelTimeToEnd_, labelValTimeToEnd_})
            w->setVisible(op == fatRead);
        progressBar_->setVisible(op == fatList || op == fatRead);
        labelValProgress_->clear();
        labelValTimeToEnd_->clear();
        CenterProgressPanel();
        if (op == fatRead) {
            // chosenTotal_ holds the sum from StartRun apart, since leaving the busy state clears
            // runTotal_.
            runTotal_ = chosenTotal_;
            // Marks that the receiver was told of a beginning; EndRead uses it to send exactly one
            // matching end.
            runActive_ = true;
            plat::PostMessage(receiver_, sharelink::RegisterShareMessage(sharelink::fat::FatBeginRead), 0, 0, main_);
        }
    } else {
        lbDeviceList_->setEnabled(true);
        panelFileList_->setEnabled(true);
        panelBtn_->setEnabled(true);
        runReceived_ = 0;
        runTotal_ = 0;
        fileReceived_ = 0;
        busy_ = false;
        busyOp_ = -1;
        progressBar_->setValue(0);
        // Has to follow busy_ = false, because the buttons stay off while it is set.
        UpdateOpenButtons();
    }
    // A download shows its panel at once. Other operations show it through TimerTimer, and only if
    // they take long.
    if (busy_ && op == fatRead) {
        panelAction_->show();
        panelAction_->raise();
        panelAction_->repaint();
        panelAction_->setFocus();
    } else {
        panelAction_->hide();
    }
    if (busy_)
        timer_.start();
    else
        timer_.stop();
}

// Runs every 100 ms while busy and shows the panel once more than 2000 ms have passed, so an
// operation of 1.5 seconds does not make it flash. Having shown it, the timer has nothing left to
// do.
void TFormExplorer::TimerTimer()
{
    if (!busy_) {
        timer_.stop();
        return;
    }
    if (plat::GetTickCount64() - startTick_ > 2000) {
        timer_.stop();
        panelAction_->show();
        panelAction_->raise();
    }
}

void TFormExplorer::ShowFatError(int op, int code)
{
    if (code == 0)
        return;
    ShowWarning(kErrorFormat.Pick(lang_).arg(FatOperationName(op, lang_), FatErrorText(code, lang_)));
}

// Queued, so the box opens from the event loop after the caller has finished changing its state,
// and not in the middle of handling a reply. The text is captured by value because the caller's
// string is gone by then.
void TFormExplorer::ShowWarning(const QString& text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { ConfirmOK(this, text, QStringLiteral("ZEL40"), 48); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- lists

void TFormExplorer::ClearFileList()
{
    // Clearing the list deletes its lines, so the pointer to the file being read must go first.
    fileItem_ = nullptr;
    selecting_ = true;
    lvFileList_->clear();
    selecting_ = false;
    // Called by hand, as the selection handler was silenced above.
    UpdateOpenButtons();
}

void TFormExplorer::ClearMediaList()
{
    lbDeviceList_->clear();
    // No slot has the number -1, so the next medium chosen is selected even if it is the same as
    // before.
    currentMedium_ = -1;
}

// Gives the index into the icon table of AddEntry, whose order must match: volume label, parent
// directory, directory, plain file, and file with a read-only, hidden or system attribute.
// Directories are tested first, so their other attributes do not count.
int TFormExplorer::ImageOf(const TFatEntry& e) const
{
    if (e.IsDirectory())
        return e.Name.startsWith("..") ? 1 : 2;
    if (e.Attr & faVolume)
        return 0;
    if (e.Attr & (faReadOnly | faHidden | faSystem))
        return 4;
    return 3;
}

// Appends a line without sorting; the caller sorts after a whole reply. The entry for the
// directory itself is left out, while the one for its parent stays as the way up. The tree takes
// ownership of the line.
void TFormExplorer::AddEntry(const TFatEntry& e)
{
    if (e.Name == ".")
        return;
    auto* line = new Line;
    line->Entry = e;
    line->setText(ecName, MeterNameDisplay(e.Name));
    if (!e.IsDirectory())
        line->setText(ecSize, QString::number(e.Size));
    const QDateTime t = EntryDateTime(e);
    if (t.isValid())
        line->setText(ecTime, DateTimeText(ziruvav::FromQDateTime(t)));
    line->setTextAlignment(ecSize, Qt::AlignRight | Qt::AlignVCenter);
    static const QStyle::StandardPixmap icons[5] = {QStyle::SP_DriveHDIcon, QStyle::SP_FileDialogToParent,
                                                    QStyle::SP_DirIcon, QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon};
    line->setIcon(ecName, style()->standardIcon(icons[ImageOf(e)]));
    lvFileList_->addTopLevelItem(line);
}

void TFormExplorer::SortList()
{
    std::vector<Line*> lines;
    selecting_ = true;
    // Lines are taken out, not deleted, so pointers such as fileItem_ stay valid through the
    // sorting.
    while (lvFileList_->topLevelItemCount() > 0)
        lines.push_back(LineOf(lvFileList_->takeTopLevelItem(0)));
    // A stable sort keeps lines that compare equal in their present order, so sorting again after
    // each list reply does not shuffle them.
    std::stable_sort(lines.begin(), lines.end(), [this](const Line* a, const Line* b) {
        return CompareExplorerEntries(a->Entry, b->Entry, sortColumn_, ascending_) < 0;
    });
    for (Line* l : lines)
        lvFileList_->addTopLevelItem(l);
    selecting_ = false;
    lvFileList_->header()->setSortIndicator(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QStringList TFormExplorer::LineCaptions() const
{
    QStringList c;
    for (int i = 0; i < lvFileList_->topLevelItemCount(); ++i)
        c << lvFileList_->topLevelItem(i)->text(ecName);
    return c;
}

QStringList TFormExplorer::SelectedCaptions() const
{
    QStringList c;
    for (int i = 0; i < lvFileList_->topLevelItemCount(); ++i)
        if (lvFileList_->topLevelItem(i)->isSelected())
            c << lvFileList_->topLevelItem(i)->text(ecName);
    return c;
}

// Selects the first line with each caption and adds it to the selection. Captions that are not in
// the list are passed over.
void TFormExplorer::SelectCaptions(const QStringList& captions)
{
    for (const QString& c : captions)
        for (int i = 0; i < lvFileList_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvFileList_->topLevelItem(i);
            if (item->text(ecName) == c) {
                lvFileList_->setCurrentItem(item, 0, QItemSelectionModel::Select);
                break;
            }
        }
}

void TFormExplorer::SelectionChanged()
{
    // A line was selected while others are: directories never go with files, and only
    // one directory is selected at a time.
    const QList<QTreeWidgetItem*> selected = lvFileList_->selectedItems();
    if (selected.size() <= 1)
        return;
    int dirs = 0, files = 0;
    for (QTreeWidgetItem* i : selected)
        (LineOf(i)->Entry.IsDirectory() ? dirs : files)++;
    selecting_ = true;
    // With directories alone, the current line gives up its selection, so the directory chosen
    // earlier stays.
    if (files == 0) {
        QTreeWidgetItem* last = lvFileList_->currentItem();
        if (last && last->isSelected())
            last->setSelected(false);
    } else if (dirs > 0) {
        // In a mixed selection the files win: two files and a directory leave the two files.
        for (QTreeWidgetItem* i : selected)
            if (LineOf(i)->Entry.IsDirectory())
                i->setSelected(false);
    }
    selecting_ = false;
}

// Opening needs at least one selected file, no operation under way and a main window; StartRun
// refuses to run without a main window as well. Call it after any change of the selection or of
// busy_.
void TFormExplorer::UpdateOpenButtons()
{
    bool file = false;
    for (QTreeWidgetItem* i : lvFileList_->selectedItems())
        if (!LineOf(i)->Entry.IsDirectory())
            file = true;
    const bool on = file && !busy_ && main_ != 0;
    btnOpen_->setEnabled(on);
    btnPreview_->setEnabled(on);
}

void TFormExplorer::ShowCurDir()
{
    if (!labelCurDirName_)
        return;
    const int width = panelFileList_->width() - splitter_->handleWidth() - 1;
    // Only the label is shortened. curDir_ stays whole, so a wider window can show more of it
    // again.
    labelCurDirName_->setText(FitDirText(curDir_, labelCurDirName_->font(), std::max(1, width)));
}

// ---------------------------------------------------------------- navigation

void TFormExplorer::BtnRetryClick()
{
    // Forgetting the medium makes the coming media reply select it anew, even in the same slot.
    currentMedium_ = -1;
    SendFatCommand(fatMedia, {}, true);
}

void TFormExplorer::LBDeviceListClick()
{
    QListWidgetItem* item = lbDeviceList_->currentItem();
    if (!item || !item->isSelected()) {
        ClearFileList();
        return;
    }
    // The low byte of the item's number is the slot: 513 gives 1. A click on the medium already
    // open sends nothing.
    const int slot = item->data(Qt::UserRole).toInt() & 0xFF;
    if (slot != currentMedium_)
        SendFatCommand(fatSelect, QByteArray(1, char(slot)), true);
}

// Enters a directory when it is the one selected line and also the current one. Files are ignored
// here; they go through the two buttons.
void TFormExplorer::LVFileListOpen()
{
    const QList<QTreeWidgetItem*> selected = lvFileList_->selectedItems();
    if (selected.size() != 1 || selected.first() != lvFileList_->currentItem())
        return;
    const TFatEntry& e = LineOf(selected.first())->Entry;
    if (!e.IsDirectory())
        return;
    const QString caption = selected.first()->text(ecName);
    // The path of captions lets a later way up select the directory it came from. The parent line
    // is not remembered, because it leads back.
    if (caption != QLatin1String(".."))
        history_ << caption;
    SendFatCommand(fatChDir, e.Name + '\0', true);
}

void TFormExplorer::UpFolderIconClick() { SendFatCommand(fatChDir, QByteArray("..", 3), true); }

void TFormExplorer::LVFileListColumnClick(int column)
{
    // The last column is not a sort key but a shortcut to the root directory.
    if (column == ecRoot) {
        // The parent line sorts to the top, so its absence there means there is no way up and
        // nothing to send.
        if (lvFileList_->topLevelItemCount() > 0 && lvFileList_->topLevelItem(0)->text(ecName) == QLatin1String("..")) {
            LBDeviceListClick();
            SendFatCommand(fatChDir, QByteArray("\\", 2), true);
        }
        // Qt has moved the sort mark to the clicked header already; this puts it back on the
        // column really in use.
        lvFileList_->header()->setSortIndicator(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    // A second click on the same column reverses the order; a new column starts ascending.
    if (column == sortColumn_) {
        ascending_ = !ascending_;
    } else {
        sortColumn_ = column;
        ascending_ = true;
    }
    SortList();
}

void TFormExplorer::BtnViewStyleClick()
{
    reportView_ = !reportView_;
    ApplyViewStyle();
    if (lvFileList_->topLevelItemCount() > 0)
        lvFileList_->setFocus();
}

// ---------------------------------------------------------------- replies

void TFormExplorer::FatResult(const QByteArray& data)
{
    // The operation is read apart from the head, so that a reply too short for a head can still be
    // told by its code.
    const int op = FatReplyOp(data);
    const auto head = ReadFatReplyHead(data);
    if (!head) {
        if (op == fatCancel || op == fatClosing) {
            SetBusy(false, op);
            // Queued, so the window is closed after the reply has been dealt with and not from
            // inside the driver's call.
            if (op == fatClosing)
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return;
        }
        // Data too short to read: what was asked ends here.
        if (busy_) {
            // Saved first, because BtnStopClick resets busyOp_ to -1.
            const int asked = busyOp_;
            BtnStopClick();
            ShowFatError(op >= 0 && op < fatOpCount ? op : asked, 255);
        }
        return;
    }
    TFatRequest& req = driver_.Request();
    if (op <= 253 && head->Error != 0) {
        // Cleared before BtnStopClick, which reads the pending read to decide whether the run ends
        // now.
        if (op >= 0 && op < fatOpCount)
            req.Pending[size_t(op)] = false;
        BtnStopClick();
        ShowFatError(op, head->Error);
        return;
    }
    // The wish to reselect the directory left behind lives only from the change of directory to
    // its list; any other reply cancels it.
    if (op != fatChDir && op != fatList)
        restore_ = false;
    switch (op) {
    case fatMedia: {
        req.Pending[fatMedia] = false;
        ClearMediaList();
        for (const TFatMedium& m : ReadMediaReply(data)) {
            auto* item = new QListWidgetItem(StorageKindText(m.Kind, lang_), lbDeviceList_);
            // Kind above, slot in the low byte; LBDeviceListClick and SetLanguage take them apart
            // again.
            item->setData(Qt::UserRole, m.Kind * 256 + m.Slot);
            static const QStyle::StandardPixmap icons[4] = {QStyle::SP_DriveHDIcon, QStyle::SP_ComputerIcon,
                                                            QStyle::SP_DriveHDIcon, QStyle::SP_DriveFDIcon};
            // The kind indexes four icons, so it has to lie between 0 and 3.
            item->setIcon(style()->standardIcon(icons[m.Kind]));
        }
        ArrangeControls();
        if (lbDeviceList_->count() == 0) {
            ClearFileList();
            curDir_.clear();
            curDirBytes_.clear();
            ShowCurDir();
        } else {
            // Setting the row emits no click, so the first medium is opened by the explicit call
            // below.
            lbDeviceList_->setCurrentRow(0);
            LBDeviceListClick();
        }
        SetBusy(false, op);
        break;
    }
    case fatSelect: {
        req.Pending[fatSelect] = false;
        const int slot = ReadSelectReply(data);
        // Lines of another medium must not stay in view while the new one is being read.
        if (slot != currentMedium_)
            ClearFileList();
        currentMedium_ = slot;
        SendFatCommand(fatChDir, QByteArray("\\", 2), true);
        history_ = QStringList{QString()};
        SetBusy(false, op);
        break;
    }
    case fatCurDir: {
        req.Pending[fatCurDir] = false;
        // The path is kept twice: as bytes for the path that HandOver builds, and as display text
        // for the label.
        curDirBytes_ = MeterNameToText(ReadCurDirReply(data)).replace('/', '\\');
        curDir_ = MeterNameDisplay(ReadCurDirReply(data)).replace(QLatin1Char('/'), QLatin1Char('\\'));
        ShowCurDir();
        // A download started meanwhile goes on.
        if (busyOp_ != fatRead)
            SetBusy(false, op);
        break;
    }
    case fatChDir:
        req.Pending[fatChDir] = false;
        // The lines and the path belong to the directory just left, so both go before the new list
        // is asked for.
        ClearFileList();
        curDir_.clear();
        curDirBytes_.clear();
        ShowCurDir();
        // The first byte of the block is dropped, since the command code is passed separately.
        SendFatCommand(fatList, FatListData().mid(1), true);
        break;
    case fatList: {
        bool complete = false;
        const std::vector<TFatEntry> entries = ReadListReply(data, &complete);
        for (const TFatEntry& e : entries)
            AddEntry(e);
        // Sorted after each reply, so the lines are in order while the list is still growing.
        if (lvFileList_->topLevelItemCount() > 1)
            SortList();
        // The list also ends with a reply too short to hold even one entry after its 5 leading
        // bytes; otherwise the next part is asked for.
        const bool ended = complete || data.size() < 5 + kFatEntrySize;
        if (ended) {
            req.Pending[fatList] = false;
            SetBusy(false, op);
            SendFatCommand(fatCurDir, {}, true);
        } else {
            SendFatCommand(fatList, FatListData().mid(1), true);
        }
        selecting_ = true;
        if (lvFileList_->topLevelItemCount() > 0) {
            lvFileList_->clearSelection();
            lvFileList_->setCurrentItem(lvFileList_->topLevelItem(0));
        }
        // Waits for the whole list, as the line sought may come in its last part. After leaving
        // LOG with a history ending in "DATA", "LOG", the line LOG is selected and "DATA" becomes
        // the last one.
        if (ended && restore_ && !history_.isEmpty()) {
            restore_ = false;
            for (int i = 0; i < lvFileList_->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = lvFileList_->topLevelItem(i);
                if (item->text(ecName) == history_.back()) {
                    lvFileList_->clearSelection();
                    lvFileList_->setCurrentItem(item);
                    history_.removeLast();
                    break;
                }
            }
        }
        selecting_ = false;
        if (lvFileList_->topLevelItemCount() > 0) {
            // As soon as there is something to show the controls are released, though more replies
            // may follow.
            SetBusy(false, op);
            if (lvFileList_->currentItem())
                lvFileList_->scrollToItem(lvFileList_->currentItem());
            lvFileList_->setFocus();
        }
        UpdateOpenButtons();
        break;
    }
    case fatRead: {
        req.Pending[fatRead] = false;
        const auto piece = ReadPieceReply(data);
        if (!piece) {
            // A piece that does not fit its reply: asked again.
            if (busy_ && fileItem_ && !awaitingOK_ && !handOverQueued_)
                AskPiece(false);
            return;
        }
        Piece(*piece);
        break;
    }
    case fatCancel: SetBusy(false, op); break;
    case fatClosing:
        SetBusy(false, op);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- download

QTreeWidgetItem* TFormExplorer::CurrentFileItem() const { return fileItem_; }

// Asks for the bytes from fileReceived_ on. That count moves only when a piece is accepted, so
// calling this again repeats the same request. fileItem_ must be set.
void TFormExplorer::AskPiece(bool updateBusy)
{
    const TFatEntry& e = LineOf(fileItem_)->Entry;
    SendFatCommand(fatRead, FatReadData(e.Name, int32_t(fileReceived_), kFatPieceSize).mid(1), updateBusy);
}

void TFormExplorer::StartRun(bool preview)
{
    // The selected files are taken from top to bottom of the list; FatSaveFilesOK later walks on
    // in the same order.
    QTreeWidgetItem* first = nullptr;
    uint64_t total = 0;
    int files = 0;
    for (int i = 0; i < lvFileList_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvFileList_->topLevelItem(i);
        if (!item->isSelected() || LineOf(item)->Entry.IsDirectory())
            continue;
        total += LineOf(item)->Entry.Size;
        ++files;
        if (!first)
            first = item;
    }
    if (!first || main_ == 0)
        return;
    // A run stopped while the receiver still had its last file ends before this one.
    StopAnswerWatch();
    EndRead();
    preview_ = preview;
    chosenTotal_ = total;
    runFiles_ = files;
    runTaken_ = 0;
    fileItem_ = first;
    fileSize_ = LineOf(first)->Entry.Size;
    fileReceived_ = 0;
    awaitingOK_ = false;
    // No value means that no piece has come yet, which differs from a received file of zero bytes;
    // CanClose tests for it.
    driver_.Request().Download.reset();
    // The true makes SetBusy start the clock and tell the receiver that a run begins.
    AskPiece(true);
}

void TFormExplorer::BtnOpenClick() { StartRun(false); }

void TFormExplorer::BtnPreviewClick() { StartRun(true); }

void TFormExplorer::Piece(const TFatPiece& piece)
{
    // Drops what comes late: a piece after a stop, or one while the finished file is on its way to
    // the receiver.
    if (!busy_ || busyOp_ != fatRead || !fileItem_ || awaitingOK_ || handOverQueued_)
        return;
    const TFatEntry& e = LineOf(fileItem_)->Entry;
    // A piece of another file, or at another place, is dropped and asked again.
    if (piece.Name != e.Name || piece.Offset != int32_t(fileReceived_)) {
        AskPiece(false);
        return;
    }
    TFatRequest& req = driver_.Request();
    const QString shown = MeterNameDisplay(e.Name);
    if (piece.Length != 0) {
        if (!req.Download)
            req.Download = QByteArray();
        req.Download->append(piece.Data);
        fileReceived_ += uint32_t(piece.Length);
        runReceived_ += uint64_t(piece.Length);
        labelAction_->setText(kFileComing.Pick(lang_).arg(shown));
        // With 500 of 2000 bytes the bar stands at 250 of 1000. The product is formed in 64 bits,
        // since 32 would overflow above some 4 MB, and an empty file avoids the division.
        progressBar_->setValue(fileSize_ == 0 ? 0
                                              : int(std::min<uint64_t>(kBarMax, uint64_t(kBarMax) * fileReceived_ / fileSize_)));
        const uint64_t now = plat::GetTickCount64();
        const int64_t left = RemainingMs(startTick_, now, runReceived_, runTotal_);
        if (left >= 0)
            labelValTimeToEnd_->setText(RemainingTimeText(left));
        labelValProgress_->setText(ProgressText(runReceived_, runTotal_));
        AskPiece(false);
        return;
    }
    // The end of the file (a file of no bytes has none of its own): handed on after
    // this reply, outside the receive event.
    if (!req.Download)
        req.Download = QByteArray();
    labelAction_->setText(kFileDone.Pick(lang_).arg(shown));
    // Until HandOver runs, this keeps further pieces out of the finished file.
    handOverQueued_ = true;
    QMetaObject::invokeMethod(this, &TFormExplorer::HandOver, Qt::QueuedConnection);
}

void TFormExplorer::HandOver()
{
    handOverQueued_ = false;
    // The user may have stopped the run while this call was queued.
    if (!busy_ || !fileItem_)
        return;
    const uint64_t began = plat::GetTickCount64();
    const TFatEntry& e = LineOf(fileItem_)->Entry;
    QByteArray path = curDirBytes_;
    // A root path already ends with a backslash, so one is added only to the others.
    if (!path.endsWith('\\'))
        path += '\\';
    path += MeterNameToText(e.Name);
    const QByteArray bytes = driver_.Request().Download.value_or(QByteArray());
    // Set before sending, because the answer may arrive while the block is still being sent, and
    // FatSaveFilesOK ignores it when this is off.
    awaitingOK_ = true;
    if (preview_) {
        QBuffer stream;
        stream.setData(bytes);
        stream.open(QIODevice::ReadOnly);
        ExportDataFile(stream, plat::FromCp1250(path), true, memo_);
        // A preview has no receiver to answer, so the window confirms the file itself and the run
        // goes on the same way.
        QMetaObject::invokeMethod(this, &TFormExplorer::FatSaveFilesOK, Qt::QueuedConnection);
    } else {
        block_ = sharelink::FatSaveFileBlock(chBClose_->isChecked(), path, bytes);
        blockName_ = MeterNameDisplay(e.Name);
        if (receiver_ == main_) {
            SendBlock();
            // The block could not be made: no answer will come, so the run ends here.
            if (!block_.isEmpty()) {
                block_.clear();
                awaitingOK_ = false;
                EndRun(false);
            }
        } else {
            // Another program: sent again while it does not reach it, and its answer
            // waited for, each for a bounded time.
            answer_.Start(began);
            // The first attempt is made at once; the timer then sees to further attempts and to
            // the waiting.
            SendBlock();
            answerTimer_.start();
        }
    }
    // The handover is taken out of the speed: if it lasts 3000 ms, the start moves 3000 ms later
    // and the remaining time still rests on the transfer alone.
    startTick_ += plat::GetTickCount64() - began;
}

// Tries once to deliver block_. On success the block is emptied, so one that is still filled tells
// HandOver that the delivery failed.
void TFormExplorer::SendBlock()
{
    const plat::UINT msg = sharelink::RegisterShareMessage(sharelink::fat::FatSaveFiles);
    // Sending may let other events run; this keeps the timer from starting a second send inside
    // the first.
    sendingBlock_ = true;
    const bool delivered =
        sharelink::SendShareBlock(receiver_, msg, sharelink::fat::FatSaveFiles, receiver_, main_, block_, main_);
    sendingBlock_ = false;
    if (delivered) {
        block_.clear();
        answer_.Delivered(plat::GetTickCount64());
    }
}

void TFormExplorer::LookAtReceiver()
{
    // An answer received during the first send ends the watch before HandOver starts the timer, so
    // a tick without anything to wait for is possible and just stops it.
    if (!answer_.Active() || !awaitingOK_) {
        StopAnswerWatch();
        return;
    }
    if (sendingBlock_)
        return;
    // Its window disabled: a window of its own asks its user something (where the file
    // goes, for one), and the answer waits for the user.
    const bool asks = plat::IsWindow(receiver_) && !plat::IsWindowEnabled(receiver_);
    switch (answer_.Look(plat::GetTickCount64(), asks)) {
    case TFatAnswerWatch::TStep::Send: SendBlock(); break;
    case TFatAnswerWatch::TStep::GiveUp: ReceiverSilent(); break;
    case TFatAnswerWatch::TStep::Wait: break;
    }
}

void TFormExplorer::ReceiverSilent()
{
    // The receiver is gone, forgot this program or does not answer: the run ends, and
    // the user learns which file did not get there and how many did.
    const bool delivered = answer_.IsDelivered();
    StopAnswerWatch();
    // From here on an answer that comes late is ignored by FatSaveFilesOK.
    awaitingOK_ = false;
    // Still running, the run ends as by an error; stopped already, the browser may be
    // busy with something else by now, and only the run's end is told.
    if (busy_ && busyOp_ == fatRead)
        EndRun(false);
    else
        EndRead();
    ShowWarning((delivered ? kNotConfirmed : kNotHandedOver).Pick(lang_).arg(blockName_).arg(runTaken_).arg(runFiles_));
}

// Ends the watch, its timer and the kept block together. Harmless when no watch runs, so the
// callers do not test for one.
void TFormExplorer::StopAnswerWatch()
{
    answer_.Stop();
    answerTimer_.stop();
    block_.clear();
}

// Counts a file as taken and goes on to the next selected file below it, or ends the run. An
// answer nobody waits for is ignored, so one file is not counted twice.
void TFormExplorer::FatSaveFilesOK()
{
    if (!awaitingOK_)
        return;
    awaitingOK_ = false;
    StopAnswerWatch();
    ++runTaken_;
    // After a stop the window is no longer busy, so no next file is looked for and the run ends
    // below.
    if (busy_ && fileItem_) {
        QTreeWidgetItem* next = nullptr;
        bool after = false;
        for (int i = 0; i < lvFileList_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvFileList_->topLevelItem(i);
            if (item == fileItem_) {
                after = true;
                continue;
            }
            if (after && item->isSelected() && !LineOf(item)->Entry.IsDirectory()) {
                next = item;
                break;
            }
        }
        if (next) {
            fileItem_ = next;
            fileSize_ = LineOf(next)->Entry.Size;
            fileReceived_ = 0;
            driver_.Request().Download.reset();
            // False keeps the totals and the clock of the run, which cover the files together.
            AskPiece(false);
            return;
        }
    }
    EndRun(true);
}

void TFormExplorer::EndRun(bool viaSaveOK)
{
    SendFatCommand(fatCancel, {}, false);
    EndRead();
    // The window closes itself only after a confirmed file, not when the run broke off, so that
    // the warning can be read.
    if (viaSaveOK && chBClose_->isChecked())
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// Tells the receiver that the run is over. Several paths lead here, and runActive_ lets only the
// first of them send the message for each beginning.
void TFormExplorer::EndRead()
{
    if (!runActive_)
        return;
    runActive_ = false;
    plat::PostMessage(receiver_, sharelink::RegisterShareMessage(sharelink::fat::FatEndRead), 0, 0, main_);
}

void TFormExplorer::BtnStopClick()
{
    // Read before the cancel command goes out, which may change what is pending.
    const bool reading = driver_.Request().Pending[fatRead];
    // While the receiver takes a file, its FatSaveFilesOK ends the run.
    const bool endNow = runActive_ && (reading || !awaitingOK_);
    handOverQueued_ = false;
    SendFatCommand(fatCancel, {}, false);
    if (endNow)
        EndRead();
}

void TFormExplorer::FatBreak() { BtnStopClick(); }

void TFormExplorer::FatRefused(int op)
{
    if (!busy_)
        return;
    // A negative op names no operation, so the one being waited for is reported. It has to be read
    // before BtnStopClick resets it.
    const int asked = op >= 0 ? op : busyOp_;
    BtnStopClick();
    ShowFatError(asked, 255);
}

// Starts again from the media list, dropping lines, path and media that may no longer be true.
void TFormExplorer::FatResume()
{
    ClearFileList();
    curDir_.clear();
    curDirBytes_.clear();
    ShowCurDir();
    ClearMediaList();
    SendFatCommand(fatMedia, {}, true);
}

void TFormExplorer::FatCloseBrowser() { close(); }

// ---------------------------------------------------------------- closing

bool TFormExplorer::CanClose() const
{
    // A read still waiting for its reply holds the window open.
    if (driver_.Request().Pending[fatRead])
        return false;
    // Another program may be about to get this file or be saving it. When the receiver is this
    // program's own main window, closing is allowed.
    if (busy_ && (driver_.Request().Download || awaitingOK_) && receiver_ != main_)
        return false;
    return true;
}

void TFormExplorer::BtnCloseClick() { close(); }

void TFormExplorer::closeEvent(QCloseEvent* e)
{
    if (!CanClose()) {
        e->ignore();
        return;
    }
    ClearFileList();
    // A run stopped while the receiver still had its last file ends with the browser.
    StopAnswerWatch();
    EndRead();
    // Sent before the driver is detached, as the last command of this window; its reply then finds
    // no client here.
    SendFatCommand(fatClosing, {}, false);
    driver_.SetClient(nullptr);
    e->accept();
}

// ---------------------------------------------------------------- events

bool TFormExplorer::eventFilter(QObject* o, QEvent* e)
{
    // The ".." line's icon, Enter on the list.
    if (o == lvFileList_->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        QTreeWidgetItem* item = lvFileList_->itemAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && item && item->text(ecName) == QLatin1String("..")) {
            const QRect r = lvFileList_->visualItemRect(item);
            // Only the icon and 4 pixels beside it lead up with a single click; with 16-pixel
            // icons that is the first 20 pixels of the line. Elsewhere the click just selects.
            if (me->position().x() - r.left() < lvFileList_->iconSize().width() + 4) {
                UpFolderIconClick();
                // Swallows the press, so the list does not also treat it as a selection.
                return true;
            }
        }
    }
    if (o == lvFileList_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            LVFileListOpen();
            return true;
        }
    }
    // The progress panel moves with the mouse.
    const bool panelPart = o == panelAction_ || o == panelActionTop_ || o == panelActionBottom_ || o == progressBar_;
    if (panelPart) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton)
                break;
            // Remembers where in the panel it was seized. Global coordinates are used because the
            // event may come from any of its parts.
            dragOffset_ = panelAction_->mapFromGlobal(me->globalPosition().toPoint());
            dragOrigin_ = panelAction_->pos();
            dragging_ = true;
            // Moves keep coming to the panel even when the pointer leaves it. Each way out of the
            // drag must release the mouse again.
            panelAction_->grabMouse();
            return true;
        }
        case QEvent::MouseMove:
            if (dragging_) {
                auto* me = static_cast<QMouseEvent*>(e);
                QPoint p = panelClient_->mapFromGlobal(me->globalPosition().toPoint()) - dragOffset_;
                // Keeps the panel inside the client area: 600 pixels with a panel of 250 allow x
                // from 0 to 350. The inner maximum covers a panel wider than the area, since
                // std::clamp requires its upper bound not to be below the lower one.
                p.setX(std::clamp(p.x(), 0, std::max(0, panelClient_->width() - panelAction_->width())));
                p.setY(std::clamp(p.y(), 0, std::max(0, panelClient_->height() - panelAction_->height())));
                panelAction_->move(p);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragging_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                dragging_ = false;
                panelAction_->releaseMouse();
                return true;
            }
            break;
        case QEvent::KeyPress:
            // Escape during a drag puts the panel back where it was seized.
            if (dragging_ && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                dragging_ = false;
                panelAction_->releaseMouse();
                panelAction_->move(dragOrigin_);
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace zel40
