/*
 * Shows the traffic of a port in three panes (received, correct frames, sent) above a status bar
 * that decodes the bytes at the caret. Blocks come in through PostBlock, travel as posted events
 * to AcceptBlock and become pane entries numbered from one shared sequence counter, which lets the
 * navigation step through the three panes as one stream. One 32-bit settings word holds view
 * modes, frame formats and float size; ApplySettings spreads it over the panes and ArrangePanes
 * lays them out. Status texts are gathered first and written to the labels once per turn of the
 * event loop. Traffic can be saved to and loaded from files.
 */
#include "FormSpyCOM.h"

#include "ConfBox.h"
#include "SpyCOMFile.h"
#include "SpyCOMHelpers.h"
#include "SpyCOMLayout.h"
#include "SpyCOMPanels.h"
#include "SpyCOMReadout.h"
#include "WindowPlace.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace meterlink {

namespace {

const QString kTitle = QStringLiteral("Bufor portu komunikacji");
// event() casts by this number alone, so no other event class sent to this window may use the same
// value.
const QEvent::Type kBlockEvent = QEvent::Type(QEvent::User + 1);   // the block message

// One block for a pane, posted to the window.
class BlockEvent : public QEvent {
public:
    // The event owns its copy of the bytes, which lives until the event loop has delivered and
    // deleted it. The pane number is carried as given; AcceptBlock checks its range.
    BlockEvent(int pane, QByteArray bytes) : QEvent(kBlockEvent), pane(pane), bytes(std::move(bytes)) {}
    int pane;
    QByteArray bytes;
};

// The glyphs of the status bar's buttons, small enough for its rows.
QPixmap ButtonGlyph(const char* what)
{
    const QString w = QString::fromLatin1(what);
    // BuildStatusBar derives the button widths from the "back" and "bigen" glyphs, so a change of
    // these sizes also moves the layout of the button panel. A name that matches nothing gives an
    // empty, transparent 10 x 10 picture.
    const QSize size = w == "back" || w == "fore" ? QSize(8, 9)
        : w == "home" || w == "end"              ? QSize(12, 9)
        : w == "bigen"                           ? QSize(16, 10)
                                                 : QSize(10, 10);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    const QColor navy(0, 0, 128);
    p.setBrush(navy);
    if (w == "home" || w == "end") {
        // A bar and a triangle pointing at it: to the first or the last entry.
        const bool up = w == "home";
        p.drawRect(2, up ? 0 : 7, 8, 2);
        // For "home" the bar lies at the top and the triangle runs from its base at y = 8 up to
        // the tip at y = 3. For "end" the base is at y = 1 and the tip at y = 6, just above the
        // bar at y = 7.
        p.drawPolygon(QPolygon({QPoint(1, up ? 8 : 1), QPoint(11, up ? 8 : 1), QPoint(6, up ? 3 : 6)}));
    } else if (w == "back" || w == "fore") {
        const bool left = w == "back";
        p.drawPolygon(QPolygon({QPoint(left ? 6 : 1, 0), QPoint(left ? 6 : 1, 8), QPoint(left ? 2 : 5, 4)}));
        p.drawRect(left ? 6 : 0, 0, 1, 9);
    } else if (w == "go") {
        p.setBrush(QColor(0, 128, 0));
        p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(2, 9), QPoint(8, 5), QPoint(8, 4)}));
    } else if (w == "bigen") {
        // "BE": the most significant byte first.
        p.setPen(navy);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(9);
        f.setBold(true);
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 10), Qt::AlignCenter, QStringLiteral("BE"));
    } else if (w == "clear") {
        // Lines are drawn by the pen, which was switched off above for the filled shapes, so the
        // cross has to set one of its own.
        p.setPen(QPen(QColor(192, 0, 0), 2));
        p.drawLine(1, 1, 8, 8);
        p.drawLine(8, 1, 1, 8);
    }
    return pm;
}

// The object name is more than a label: Button() finds the buttons by it, so renaming one breaks
// such a lookup without any compile error. The parent owns the button.
QToolButton* MakeButton(QWidget* parent, const char* name, const char* glyph, bool checkable)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetGlyph(ButtonGlyph(glyph));
    b->setCheckable(checkable);
    return b;
}

QString Shorten(const QString& file)
{
    return FitPathText(file, nullptr, -2);
}

} // namespace

// ---------------------------------------------------------------- ConfirmOverwriteFile

bool ConfirmOverwriteFile(QWidget* owner, const QString& fileName, const QString& caption)
{
    const QFileInfo fi(fileName);
    // exists() follows links, so a link whose target is gone counts as not existing. The second
    // test keeps such a link from passing as a free name; it goes on to the attribute question
    // below.
    if (!fi.exists() && !fi.isSymLink())
        return true;
    const QString shown = Shorten(fileName);
    if (fi.isDir()) {
        // A folder can't be replaced by a file, so there is nothing to choose: the user gets a
        // message and the answer is false.
        ConfirmOK(nullptr,
                  QStringLiteral("Plik\r\n%1\r\nnie może zostać utworzony,\r\nponieważ już istnieje %2 o tej nazwie.")
                      .arg(shown, QStringLiteral("folder")),
                  caption, 48);
        return false;
    }
    QStringList attrs;
    // The three attributes are derived from what the file system offers: no write permission, a
    // name that starts with a dot, and something that is neither folder nor regular file. A
    // write-protected ".log" is listed as "'tylko do odczytu', 'ukryty'". An ordinary writable
    // file collects none and passes without a question.
    if (!fi.isWritable())
        attrs << QStringLiteral("'tylko do odczytu'");
    if (fi.fileName().startsWith(QLatin1Char('.')))
        attrs << QStringLiteral("'ukryty'");
    if (!fi.isFile())
        attrs << QStringLiteral("'systemowy'");
    if (attrs.isEmpty())
        return true;
    return ConfirmYesNoDefault(owner && owner->isWindow() ? owner : nullptr,
                               QStringLiteral("Plik\r\n%1\r\nposiada atrybut %2\r\nZapisać mimo to?")
                                   .arg(shown, attrs.join(QStringLiteral(", "))),
                               caption, 1, 48);
}

// ---------------------------------------------------------------- creation

TFormSpyCOM::TFormSpyCOM(QWidget* owner) : QMainWindow(nullptr)
{
    // The window has no owner window (its own taskbar button) but lives as long as its owner.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
    // Closing the window deletes it, so a pointer to it is dead after close(). The OnClosed call
    // in the destructor is where a holder of such a pointer learns of it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    lastFolder_ = MyDocumentsFolder();

    paneSettings_[0] = {true, 3, 1};
    paneSettings_[1] = {true, 3, 0};
    paneSettings_[2] = {true, 3, 1};
    floatSizeIndex_ = 0;
    settings_ = GetSettings();

    auto* client = new TAlignPanel(this);
    client->setObjectName(QStringLiteral("Client"));
    clientAll_ = new TAlignPanel(client);
    clientAll_->setObjectName(QStringLiteral("PClientAll"));
    static const char* const panelNames[3] = {"PBufIn", "PBufFrame", "PBufOut"};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new TAlignPanel(clientAll_);
        panels_[i]->setObjectName(QString::fromLatin1(panelNames[i]));
        auto* pane = new TDualBuf(panels_[i], 3);
        pane->setObjectName(QString::fromLatin1(i == 0 ? "RecvPane" : i == 1 ? "FramePane" : "SendPane"));
        panels_[i]->SetItems({{pane, TAlignPanel::Client}});
        pane->SetFrameFormat(1);
        pane->SetTitle(DoubleAmpersands(PaneTitle(i)));
        // The panes don't know each other. Whatever concerns more than one of them (recording for
        // all, going to the end, the active pane, the shared status bar) is reported through these
        // callbacks and carried out by the window.
        pane->OnRecordAll = [this](TDualBuf*, bool down) { SetAllRecording(down); };
        pane->OnEndAll = [this](TDualBuf* p) { EndOtherPanes(p); };
        pane->OnActivate = [this](TDualBuf* p) { SetActivePane(p); };
        pane->OnCaretMove = [this](TDualBuf* p, uint32_t pos) { ReadValuesAt(p, pos, false); };
        pane->OnSelect = [this](TDualBuf* p, uint32_t, uint32_t len) { ShowSelectionStatus(p, len); };
        panes_[i] = pane;
    }
    splitterTop_ = new TPaneSplitter(clientAll_, QStringLiteral("SplitterTop"));
    splitterBottom_ = new TPaneSplitter(clientAll_, QStringLiteral("SplitterBottom"));
    // A splitter takes a new size from its minimum + 1 on; then the window's minimum height
    // is free until the next resize sets it again.
    splitterTop_->SetMinSize(SplitterMinSize(panes_[0]->TitleBarHeight()));
    splitterBottom_->SetMinSize(SplitterMinSize(panes_[2]->TitleBarHeight()));
    for (TPaneSplitter* sp : {splitterTop_, splitterBottom_})
        sp->OnCanResize = [this, sp](int size) {
            if (!SplitterCanResize(size, sp->MinSize()))
                return false;
            setMinimumHeight(0);
            return true;
        };
    // Has to be set before settings are applied or a caret moves: the readout and the selection
    // text are taken from the active pane alone, and SetFloatSize uses the pointer without a test.
    activePane_ = panes_[0];
    setCentralWidget(client);
    BuildStatusBar(client);
    client->SetItems({{parentStatus_, TAlignPanel::Bottom}, {clientAll_, TAlignPanel::Client}});
    // Status bar and menus must both exist before ApplySettings runs below: it renames the record
    // items, and the pane arrangement it can start reads the height of the status bar.
    BuildMenus();

    const uint32_t word = settings_;
    settings_ = ~word;   // everything is applied the first time
    ApplySettings(word);
    ArrangePanes();   // the panels of the form as the settings show them
    FitInitialSize();

    // The test buttons show only when Ctrl is held while the window is made.
    const bool ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    for (QToolButton* b : btnAdd_)
        b->setVisible(ctrl);
}

TFormSpyCOM::~TFormSpyCOM()
{
    // From here on PostBlock and AcceptBlock drop what they are given and resizeEvent leaves the
    // minimum height alone. OnClosed is called while the panes still exist, because child widgets
    // are deleted later, by the base class destructor.
    destroying_ = true;
    readoutCount_ = 0;
    if (OnClosed)
        OnClosed(this);
}

// An index out of range is pulled to the nearest pane: -1 gives the first panel and 7 the third.
QWidget* TFormSpyCOM::Panel(int i) const { return panels_[std::clamp(i, 0, 2)]; }
QWidget* TFormSpyCOM::StatusBarPanel() const { return parentStatus_; }

QRect TFormSpyCOM::WorkArea() const { return AvailableArea(this); }

// Collects the heights around the panes for the Viewer... calculations. Frame and caption are
// measured when the window manager has already put a frame on the window, estimated from the style
// before that, and left at their defaults on the platforms that have no window manager.
TViewerMetrics TFormSpyCOM::Metrics() const
{
    TViewerMetrics m;
    if (isVisible() && frameGeometry() != geometry()) {
        // The window manager's frame as it is.
        const QRect f = frameGeometry(), g = geometry();
        m.FrameWidth = std::max(0, g.left() - f.left());
        m.FrameHeight = std::max(0, f.bottom() - g.bottom());
        // The top edge holds the border and the caption together, so a border as high as the
        // bottom one is taken off. With 28 pixels above the client area and 4 below it,
        // FrameHeight is 4 and Caption 24.
        m.Caption = std::max(0, g.top() - f.top() - m.FrameHeight);
    } else if (!QGuiApplication::platformName().startsWith(QLatin1String("offscreen"))
               && !QGuiApplication::platformName().startsWith(QLatin1String("minimal"))) {
        // Not shown yet: what a sizeable window's frame and caption usually take.
        m.FrameWidth = m.FrameHeight = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        m.Caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    }
    // While the window is not shown its menu bar doesn't count as visible either, yet it will take
    // its place, so its size hint is used. The height is 0 only for a shown window with a hidden
    // menu bar.
    m.Menu = menuBar()->isVisible() || !isVisible() ? menuBar()->sizeHint().height() : 0;
    m.WorkHeight = WorkArea().height();
    m.StatusBar = parentStatus_->height();
    // isHidden() asks for the splitter's own state, as ArrangePanes set it. isVisible() would be
    // false for both as long as the window itself is not on the screen, and their height would be
    // missing from the first layout.
    for (TPaneSplitter* sp : {splitterTop_, splitterBottom_})
        if (!sp->isHidden())
            m.Splitters += sp->height();
    return m;
}

// The difference between the outer height of the window and Qt's height(), which leaves out frame
// and caption. With a border of 4 and a caption of 24 it is 32. Code that mixes the two kinds of
// height adds or subtracts this value.
int TFormSpyCOM::Decoration() const
{
    const TViewerMetrics m = Metrics();
    return 2 * m.FrameHeight + m.Caption;
}

int TFormSpyCOM::ShownPanes() const
{
    int n = 0;
    for (const TPaneSettings& ps : paneSettings_)
        n += ps.Shown ? 1 : 0;
    return n;
}

// h is the outer height, frame and caption included. ArrangePanes therefore adds Decoration() to
// height(), while FitInitialSize passes the height of the work area as it is.
int TFormSpyCOM::PaneHeightFor(int h) const
{
    return ViewerPaneHeightFor(h, ShownPanes(), Metrics(), Cells().LineHeight);
}

// Returns an outer height too, built from the present heights of the panels that don't fill the
// rest. It must be asked after those panels got their size, and the answer changes when a splitter
// is moved. With one pane shown that pane fills, so nothing is aligned.
int TFormSpyCOM::MinimumHeight() const
{
    const int n = ShownPanes();
    int aligned = 0;
    if (n == 0)
        aligned = -panes_[0]->TitleBarHeight();
    else if (n == 2)
        aligned = lowerPanel_ ? lowerPanel_->height() : 0;
    else if (n == 3)
        aligned = panels_[0]->height() + panels_[2]->height();
    return ViewerMinimumHeight(aligned, panes_[2]->TitleBarHeight(), Metrics());
}

// Runs in the constructor, before the window is shown, so the frame sizes in Metrics() are
// estimates here. It needs ArrangePanes to have chosen fillPanel_, as that panel gets no height of
// its own.
void TFormSpyCOM::FitInitialSize()
{
    const QRect area = WorkArea();
    const TViewerMetrics m = Metrics();
    // Width: 16 bytes a line in hex and text, or the status bar's widest values; at least
    // 8 bytes and the whole menu bar.
    const int width = std::max(panes_[0]->WidthForBytes(16, 3), StatusBarWidthNeed());
    int menuRight = 0;
    const QList<QAction*> items = menuBar()->actions();
    if (!items.isEmpty()) {
        // The place of the last menu is known only once the bar has been laid out, and nothing has
        // done that before the window is shown.
        menuBar()->adjustSize();
        menuRight = menuBar()->actionGeometry(items.last()).right() + 1;
    }
    const int minWidth = std::max(panes_[0]->WidthForBytes(8, 3), m.FrameWidth + menuRight + parentStatus_->BorderWidth());
    // The work area limits the minimum, since otherwise a narrow screen would get a window that
    // can't be made to fit it.
    setMinimumWidth(std::min(minWidth, area.width() - 2 * m.FrameWidth));
    // Height: the panes share the work area in whole lines.
    const int perPane = PaneHeightFor(area.height());
    const int height = ViewerInitialHeight(perPane, ShownPanes(), m);
    for (int i = 0; i < 3; ++i)
        if (paneSettings_[i].Shown && panels_[i] != fillPanel_)
            panels_[i]->resize(panels_[i]->width(), perPane);
    // resize() takes the size without the frame, while ViewerInitialHeight is treated as an outer
    // height. An outer height of 900 with a border of 4 and a caption of 24 becomes 868.
    resize(std::min(width, area.width() - 2 * m.FrameWidth), height - 2 * m.FrameHeight - m.Caption);
    // Centred vertically, but with the title bar kept on the screen: in an area 1000 high that
    // starts at 0, a window of 900 goes to y = 50, and one of 1100 would go to -50 and is held at
    // 0.
    move(area.left(), std::max(area.top(), area.top() + (area.height() - height) / 2));
    clientAll_->Realign();
}

void TFormSpyCOM::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("Plik"));
    file->addAction(QStringLiteral("Otwórz"), this, [this] { MenuFileOpenClick(); });
    file->addAction(QStringLiteral("Zachowaj"), this, [this] { MenuFileSaveClick(); });
    file->addSeparator();
    file->addAction(QStringLiteral("Zakończ"), this, [this] { close(); });

    menuCommand_ = menuBar()->addMenu(QStringLiteral("Polecenie"));
    static const char* const rec[3] = {"Włącz bufor odbiorczy", "Włącz bufor poprawnych ramek", "Włącz bufor nadawczy"};
    for (int i = 0; i < 3; ++i) {
        // These texts last only until ApplySettings, which writes title and function key into the
        // items of the shown panes.
        recordItems_[i] = menuCommand_->addAction(QString::fromUtf8(rec[i]));
        recordItems_[i]->setCheckable(true);
        connect(recordItems_[i], &QAction::triggered, this, [this, i] {
            const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
            if (!paneSettings_[i].Shown)
                return;
            TDualBuf* p = panes_[i];
            // The pane's own state decides, not the check mark, which Qt has already flipped when
            // triggered arrives and which MenuCommandClick sets anew before the menu opens. With
            // Shift the other shown panes take over the new state of this one; they are not
            // toggled one by one.
            const bool down = !p->Recording();
            p->SetRecording(down);
            if (shift)
                for (int k = 0; k < 3; ++k)
                    if (k != i && paneSettings_[k].Shown)
                        panes_[k]->SetRecording(down);
        });
    }
    menuCommand_->addSeparator();
    // The part after the tab is text at the right edge of the item and registers no shortcut. The
    // keys themselves are handled in keyPressEvent, so a change has to be made in both places.
    goItem_ = menuCommand_->addAction(QStringLiteral("Włącz podgląd bufora danych\t<Enter>"));
    goItem_->setCheckable(true);
    connect(goItem_, &QAction::triggered, this, [this] { SetRunning(!Running()); });
    clearItem_ = menuCommand_->addAction(QStringLiteral("Wyczyść wszystko\t<Delete>"), this, [this] { BtnClearClick(); });
    menuCommand_->addSeparator();
    navItems_[0] = menuCommand_->addAction(QStringLiteral("Idź do pierwszej\t<Crtl>+<Up>"), this, [this] { GoHome(); });
    navItems_[1] = menuCommand_->addAction(QStringLiteral("Idź do ostatniej\t<Crtl>+<Down>"), this, [this] { GoEnd(); });
    navItems_[2] = menuCommand_->addAction(QStringLiteral("Idź do poprzedniej\t<Crtl>+<Left>"), this, [this] { GoBack(); });
    navItems_[3] = menuCommand_->addAction(QStringLiteral("Idź do następnej\t<Crtl>+<Right>"), this, [this] { GoFore(); });
    connect(menuCommand_, &QMenu::aboutToShow, this, [this] { MenuCommandClick(); });

    menuEdit_ = menuBar()->addMenu(QStringLiteral("Edycja"));
    copySelectItem_ = menuEdit_->addAction(QStringLiteral("Kopiuj zaznaczony obszar"), this, [this] {
        if (TBufView* v = activePane_->ActiveView())
            v->CopySelection();
    });
    static const char* const copies[3] = {"Kopiuj bufor odbiorczy", "Kopiuj poprawne ramki", "Kopiuj bufor nadawczy"};
    for (int i = 0; i < 3; ++i)
        copyPaneItems_[i] = menuEdit_->addAction(QString::fromUtf8(copies[i]), this, [this, i] { CopyPane(i); });
    menuEdit_->addSeparator();
    clearClipboardItem_ = menuEdit_->addAction(QStringLiteral("Wyczyść schowek"), this, [] {
        // Only text counts: a clipboard that holds something without a text form, such as a
        // picture, is left as it is. MenuEditClick enables the item by the same test.
        if (!QApplication::clipboard()->text().isEmpty())
            QApplication::clipboard()->clear();
    });
    connect(menuEdit_, &QMenu::aboutToShow, this, [this] { MenuEditClick(); });

    menuConfig_ = menuBar()->addMenu(QStringLiteral("Ustawienia"));
    auto* endian = new QActionGroup(this);
    littleItem_ = menuConfig_->addAction(QStringLiteral("LittleEndian\t<Insert>"));
    bigItem_ = menuConfig_->addAction(QStringLiteral("BigEndian\t<Insert>"));
    for (QAction* a : {littleItem_, bigItem_}) {
        a->setCheckable(true);
        endian->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] {
            const bool big = a == bigItem_;
            // The group is exclusive, but a click on the item that is already checked still
            // triggers it; the comparison makes that a no-op. setChecked does not emit clicked, to
            // which the button's readout update is connected, so ShowReadout is called here.
            if (big != BigEndian()) {
                btnBigEn_->setChecked(big);
                ShowReadout();
            }
        });
    }
    menuFloat_ = menuConfig_->addMenu(QStringLiteral("Float"));
    auto* floats = new QActionGroup(this);
    static const char* const sizes[4] = {"4 bajty", "6 bajtów", "8 bajtów", "10 bajtów"};
    for (int i = 0; i < 4; ++i) {
        floatItems_[i] = menuFloat_->addAction(QString::fromUtf8(sizes[i]));
        floatItems_[i]->setCheckable(true);
        floats->addAction(floatItems_[i]);
        connect(floatItems_[i], &QAction::triggered, this, [this, i] { SetFloatSize(i); });
    }
    // The check mark is brought up to date when the menu opens, because the size can also change
    // through the settings word without passing these items.
    connect(menuFloat_, &QMenu::aboutToShow, this, [this] { floatItems_[floatSizeIndex_ & 3]->setChecked(true); });
    menuConfig_->addSeparator();
    menuConfig_->addAction(QStringLiteral("Ustawienia podglądu"), this, [this] { MenuConfigBufClick(); });
    connect(menuConfig_, &QMenu::aboutToShow, this, [this] {
        (BigEndian() ? bigItem_ : littleItem_)->setChecked(true);
    });
}

namespace {
// Returns the frame it was given, so a caller that passed a derived class can cast the result back
// to that class.
QFrame* Lowered(QFrame* f)
{
    f->setFrameShape(QFrame::Panel);
    f->setFrameShadow(QFrame::Sunken);
    f->setLineWidth(1);
    return f;
}
} // namespace

void TFormSpyCOM::BuildStatusBar(QWidget* host)
{
    const QFont font = this->font();
    const int fh = FontHeight(font);
    // The value row starts at the bottom of the name row less the font's internal leading.
    const int leading = std::max(0, fh - QFontInfo(font).pixelSize());
    // With a font height of 17 and a pixel size of 13 the leading is 4, and the value row starts
    // 13 pixels below the name row. The two label rows then overlap by 4 pixels that hold no
    // glyphs.
    rowHeight_ = fh;
    valueRowTop_ = kBevel + fh - leading;

    // In the client panel, which aligns it under the panes.
    parentStatus_ = new TAlignPanel(host, kStatusBorder);
    parentStatus_->setObjectName(QStringLiteral("PParentStatus"));
    auto* top = new TAlignPanel(parentStatus_);
    top->setObjectName(QStringLiteral("PStatusTop"));
    auto* bottom = new TAlignPanel(parentStatus_);
    bottom->setObjectName(QStringLiteral("PStatusBottom"));
    auto* gap = new QWidget(parentStatus_);   // one border width between the rows
    gap->resize(1, kStatusBorder);
    top->resize(100, valueRowTop_ + fh + kBevel);
    bottom->resize(100, fh + 2);
    // The three border widths are the one above the rows, the gap between them and the one below.
    // The height is then fixed, because Metrics() counts it among the parts that the panes can't
    // use.
    parentStatus_->resize(100, top->height() + bottom->height() + 3 * kStatusBorder);
    parentStatus_->setFixedHeight(parentStatus_->height());
    parentStatus_->SetItems({{top, TAlignPanel::Top}, {gap, TAlignPanel::Top}, {bottom, TAlignPanel::Client}});

    // The entry's sequence number, the caret's position and its offset in the entry.
    auto* charPanel = static_cast<TAlignPanel*>(Lowered(new TAlignPanel(top)));
    charPanel->setObjectName(QStringLiteral("PStatusChar"));
    statusCharCaption_ = new QLabel(charPanel);
    statusCharCaption_->setObjectName(QStringLiteral("CaptionSequence"));
    statusCharCaption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lOffset_ = new QLabel(charPanel);
    lOffset_->setObjectName(QStringLiteral("Loffset"));
    lSelect_ = new QLabel(charPanel);
    lSelect_->setObjectName(QStringLiteral("Lselect"));
    statusChar_ = charPanel;

    // The typed values: names above, values below.
    auto* valuePanel = static_cast<TAlignPanel*>(Lowered(new TAlignPanel(top)));
    valuePanel->setObjectName(QStringLiteral("PStatusValue"));
    static const char* const nameIds[8] = {"Lint8", "Luint8", "Lint16", "Luint16", "Lint32", "Luint32", "Lfloat", "Lbin"};
    static const char* const valueIds[8] = {"Lvalint8", "Lvaluint8", "Lvalint16", "Lvaluint16",
                                            "Lvalint32", "Lvaluint32", "Lvalfloat", "Lvalbin"};
    for (int i = 0; i < 8; ++i) {
        names_[i] = new QLabel(valuePanel);
        names_[i]->setObjectName(QString::fromLatin1(nameIds[i]));
        values_[i] = new QLabel(valuePanel);
        values_[i]->setObjectName(QString::fromLatin1(valueIds[i]));
    }
    // The test buttons: one font height + 4 high, the widest character + 5 wide.
    static const char* const adds[3] = {"O", "R", "N"};
    static const char* const addIds[3] = {"BtnAddIn", "BtnAddFrame", "BtnAddOut"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TSpeedButton(valuePanel);
        btnAdd_[i] = b;
        b->setObjectName(QString::fromLatin1(addIds[i]));
        b->setText(QString::fromLatin1(adds[i]));
        b->resize(QFontMetrics(b->font()).maxWidth() + 5, FontHeight(b->font()) + 4);
        connect(b, &QToolButton::clicked, this,
                [this, i] { BtnAddClick(i, QGuiApplication::queryKeyboardModifiers()); });
    }
    valuePanel->OnRealign = [this, valuePanel] {
        // Right to left ("N", "R", "O") from 4 pixels inside the right edge, centred.
        int x = valuePanel->width() - 4;
        // Placed from the last button to the first, so that x can run leftwards. In a panel 300
        // wide with buttons of 20, "N" lands at 276, "R" at 256 and "O" at 236.
        for (int i = 2; i >= 0; --i) {
            x -= btnAdd_[i]->width();
            btnAdd_[i]->move(x, (valuePanel->height() - btnAdd_[i]->height()) / 2);
        }
    };

    // The buttons: Home over End, Go over BigEn; Back, Fore and Clear below.
    auto* btnTop = new QWidget(top);
    btnTop->setObjectName(QStringLiteral("PBtnTop"));
    btnHome_ = MakeButton(btnTop, "BtnHome", "home", false);
    btnEnd_ = MakeButton(btnTop, "BtnEnd", "end", false);
    btnGo_ = MakeButton(btnTop, "BtnGo", "go", true);
    btnGo_->setChecked(true);
    btnBigEn_ = MakeButton(btnTop, "BtnBigEn", "bigen", true);
    auto* btnBottom = new QWidget(bottom);
    btnBottom->setObjectName(QStringLiteral("PBtnBottom"));
    btnBack_ = MakeButton(btnBottom, "BtnBack", "back", false);
    btnFore_ = MakeButton(btnBottom, "BtnFore", "fore", false);
    btnClear_ = MakeButton(btnBottom, "BtnClear", "clear", false);
    const auto glyphWidth = [](QToolButton* b) { return static_cast<TSpeedButton*>(b)->Glyph().width(); };
    // With the glyphs as drawn above (8 wide for Back and Fore, 16 for BigEn) a step is 14, the
    // Home/End column 28 and the right column 20, which makes the panel 2 + 28 + 2 + 20 = 52 wide.
    // Both button panels use this width, so their columns line up.
    const int stepW = glyphWidth(btnBack_) + 6;          // Back, Fore
    const int columnW = 2 * stepW;                       // Home, End
    const int rightW = glyphWidth(btnBigEn_) + 4;        // Go, BigEn, Clear
    const int panelW = 2 + columnW + 2 + rightW;
    // The lower buttons take topH - half, so an odd height leaves no empty line: 41 is split into
    // 20 and 21.
    const int topH = top->height(), half = topH / 2;
    btnTop->resize(panelW, topH);
    btnHome_->setGeometry(2, 0, columnW, half);
    btnEnd_->setGeometry(2, half, columnW, topH - half);
    btnGo_->setGeometry(2 + columnW + 2, 0, rightW, half);
    btnBigEn_->setGeometry(2 + columnW + 2, half, rightW, topH - half);
    btnBottom->resize(panelW, bottom->height());
    btnBack_->setGeometry(2, 0, stepW, bottom->height());
    btnFore_->setGeometry(2 + stepW, 0, stepW, bottom->height());
    btnClear_->setGeometry(2 + columnW + 2, 0, rightW, bottom->height());
    connect(btnHome_, &QToolButton::clicked, this, [this] { GoHome(); });
    connect(btnEnd_, &QToolButton::clicked, this, [this] { GoEnd(); });
    // toggled, not clicked: the Enter key and the menu change the button through setChecked, which
    // emits no clicked. running_ is the copy that PostBlock tests, and it has to follow each of
    // these ways.
    connect(btnGo_, &QToolButton::toggled, this, [this](bool on) { running_ = on; });
    connect(btnBigEn_, &QToolButton::clicked, this, [this] { ShowReadout(); });
    connect(btnBack_, &QToolButton::clicked, this, [this] { GoBack(); });
    connect(btnFore_, &QToolButton::clicked, this, [this] { GoFore(); });
    connect(btnClear_, &QToolButton::clicked, this, [this] { BtnClearClick(); });

    // The counters of the shown panes.
    auto* size = static_cast<QLabel*>(Lowered(new QLabel(bottom)));
    size->setObjectName(QStringLiteral("PStatusSize"));
    size->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusSize_ = size;

    top->SetItems({{charPanel, TAlignPanel::Left}, {btnTop, TAlignPanel::Right}, {valuePanel, TAlignPanel::Client}});
    bottom->SetItems({{btnBottom, TAlignPanel::Right}, {size, TAlignPanel::Client}});
    PlaceReadoutColumns();
    FitStatusChar();
}

// Measured with the widest texts the fields can be expected to hold, not with the present ones, so
// that the first window width still suffices when counters and values grow. The minimum width does
// not rest on it.
int TFormSpyCOM::StatusBarWidthNeed() const
{
    // The entry's sequence number and the caret's place, as they stand for five and six
    // digits.
    const int caption = TextWidthOfFont(statusCharCaption_->font(), QStringLiteral(" 99999 "));
    const int place = std::max(TextWidthOfFont(lOffset_->font(), QStringLiteral(" 999 999 ")),
                               TextWidthOfFont(lSelect_->font(), QStringLiteral(" 999 999 B ")));
    const int charPanel = kBevel + caption + place + kBevel;
    // The typed values, each column as wide as its widest name or value.
    const ReadoutTexts widest = WidestReadout(floatSizeIndex_);
    int values = 2 * kBevel;
    for (int i = 0; i < 8; ++i)
        values += std::max(TextWidthOfFont(names_[i]->font(), widest.columns[i].name),
                           TextWidthOfFont(values_[i]->font(), widest.columns[i].value));
    int tests = 0;
    for (const QToolButton* b : btnAdd_)
        if (!b->isHidden())
            tests += b->width();
    if (tests > 0)
        values += tests + 4 + 4;
    const QWidget* buttons = findChild<QWidget*>(QStringLiteral("PBtnTop"));
    return 2 * kStatusBorder + charPanel + values + (buttons ? buttons->width() : 0);
}

// FlushStatus calls this after it has set new texts, since the columns are as wide as their
// contents. A column with a name of 30 and a value of 44 pixels moves the next one 44 further.
void TFormSpyCOM::PlaceReadoutColumns()
{
    // Each column starts where the wider label of the previous one ends.
    int x = kBevel;
    for (int i = 0; i < 8; ++i) {
        const int nw = TextWidthOfFont(names_[i]->font(), names_[i]->text());
        const int vw = TextWidthOfFont(values_[i]->font(), values_[i]->text());
        names_[i]->setGeometry(x, kBevel, nw, rowHeight_);
        values_[i]->setGeometry(x, valueRowTop_, vw, rowHeight_);
        x += std::max(nw, vw);
    }
}

// ---------------------------------------------------------------- settings

uint32_t TFormSpyCOM::GetSettings() const
{
    uint32_t w = 0;
    for (int i = 0; i < 3; ++i) {
        w |= uint32_t(paneSettings_[i].ViewMode & 3) << (2 * i);
        w |= uint32_t(paneSettings_[i].FrameFormat) << (8 * (i + 1));
    }
    w |= uint32_t(floatSizeIndex_ & 3) << 6;
    return w;
}

// Takes the word apart in the layout of GetSettings. View mode 0 means that the pane is hidden;
// there is no separate bit for it.
void TFormSpyCOM::ApplySettings(uint32_t word)
{
    settings_ = word;
    floatSizeIndex_ = uint8_t((word >> 6) & 3);
    bool arrange = false;
    for (int i = 0; i < 3; ++i) {
        const uint8_t mode = uint8_t((word >> (2 * i)) & 3);
        TPaneSettings& ps = paneSettings_[i];
        // The panes are laid out anew only when one of them appears or disappears. A change from
        // mode 3 to mode 1 keeps the heights the user gave the panes with the splitters, while a
        // change from 3 to 0 shares the height out again.
        if ((mode != 0) != ps.Shown || panels_[i]->isHidden() == ps.Shown)
            arrange = true;
        ps.Shown = mode != 0;
        ps.ViewMode = mode;
        // PostBlock reads this copy and so needs to touch neither widgets nor paneSettings_.
        shown_[i] = ps.Shown;
        if (panes_[i]->ViewMode() != mode && mode != 0)
            panes_[i]->SetViewMode(mode);
        else if (mode == 0 && panes_[i]->ViewMode() != 0)
            panes_[i]->SetViewMode(0);
        const uint8_t format = uint8_t((word >> (8 * (i + 1))) & 0xFF);
        if (format <= 3) {
            ps.FrameFormat = format;
            if (panes_[i]->FrameFormat() != format)
                panes_[i]->SetFrameFormat(format);
        }
    }
    // The word keeps only what was applied (a format above 3 leaves the pane's own).
    settings_ = GetSettings();
    if (arrange)
        ArrangePanes();
    UpdateCounters();
    ShowReadout();
    // Record items: "Włącz " + the shown pane's title in lower case without its ":", <Fn>.
    int number = 0;
    for (int i = 0; i < 3; ++i) {
        if (!paneSettings_[i].Shown)
            continue;
        // The number counts shown panes, not pane indexes, and must agree with ToggleRecord. With
        // the receive and send panes shown, the send pane gets <F2>.
        ++number;
        QString t = PaneTitle(i).toLower();
        if (t.endsWith(QLatin1Char(':')))
            t.chop(1);
        recordItems_[i]->setText(QStringLiteral("Włącz ") + t + QStringLiteral("\t<F%1>").arg(number));
    }
}

// Decides which panel fills the rest, which ones have a height of their own and which splitters
// are needed, then hands the list to clientAll_. With no pane shown the list stays empty and
// fillPanel_ is null.
void TFormSpyCOM::ArrangePanes()
{
    bool shown[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        shown[i] = paneSettings_[i].Shown;
        n += shown[i] ? 1 : 0;
        panels_[i]->setVisible(shown[i]);
    }
    splitterTop_->hide();
    splitterBottom_->hide();
    fillPanel_ = lowerPanel_ = nullptr;
    std::vector<std::pair<QWidget*, TAlignPanel::Align>> items;
    if (n == 1) {
        for (int i = 0; i < 3; ++i)
            if (shown[i])
                fillPanel_ = panels_[i];
        items = {{fillPanel_, TAlignPanel::Client}};
    } else if (n == 2) {
        // Two of three panes leave three cases: panes 0 and 1, 0 and 2, or 1 and 2. The upper one
        // is pane 0 if it is shown, else 1; the lower one is pane 1 only when 0 is shown with it,
        // else 2.
        TAlignPanel* upper = shown[0] ? panels_[0] : panels_[1];
        TAlignPanel* lower = shown[0] && shown[1] ? panels_[1] : panels_[2];
        fillPanel_ = upper;
        lowerPanel_ = lower;
        splitterBottom_->SetControl(lower, false);
        splitterBottom_->show();
        items = {{lower, TAlignPanel::Bottom}, {splitterBottom_, TAlignPanel::Bottom}, {upper, TAlignPanel::Client}};
    } else if (n == 3) {
        fillPanel_ = panels_[1];
        lowerPanel_ = panels_[2];
        splitterTop_->SetControl(panels_[0], true);
        splitterBottom_->SetControl(panels_[2], false);
        splitterTop_->show();
        splitterBottom_->show();
        items = {{panels_[0], TAlignPanel::Top}, {splitterTop_, TAlignPanel::Top},
                 {panels_[2], TAlignPanel::Bottom}, {splitterBottom_, TAlignPanel::Bottom},
                 {panels_[1], TAlignPanel::Client}};
    }
    splitterTop_->resize(splitterTop_->width(), kSplitterHeight);
    splitterBottom_->resize(splitterBottom_->width(), kSplitterHeight);
    // Every shown panel that does not fill gets its share of the current window height.
    const int deco = Decoration();
    const int each = PaneHeightFor(height() + deco);
    for (int i = 0; i < 3; ++i)
        if (shown[i] && panels_[i] != fillPanel_)
            panels_[i]->resize(panels_[i]->width(), each);
    clientAll_->SetItems(std::move(items));
    // Asked only now, because MinimumHeight adds up the panel heights set just above. A window too
    // low for the new arrangement grows; a higher one keeps its size.
    const int lowest = MinimumHeight();
    if (height() + deco < lowest)
        resize(width(), lowest - deco);
    clientAll_->Realign();
    // Drops the limit that belonged to the former arrangement, which could be higher than this one
    // needs. The next resizeEvent works out a new one.
    setMinimumHeight(0);
}

void TFormSpyCOM::SetViewModes(uint8_t receive, uint8_t frame, uint8_t send)
{
    // The mask keeps the float size and the frame formats. Receive 3, frame 0 and send 1 set the
    // low six bits to 3 + 0 + 16 = 0x13, which hides the frame pane.
    const uint32_t w = (settings_ & ~0x3Fu) | (receive & 3u) | ((frame & 3u) << 2) | ((send & 3u) << 4);
    ApplySettings(w);
}

// A value above 3 leaves the format of its pane unchanged, since ApplySettings skips it: (0xFF, 2,
// 0xFF) changes the frame pane alone.
void TFormSpyCOM::SetFrameFormats(uint8_t receive, uint8_t frame, uint8_t send)
{
    const uint32_t w = (settings_ & 0xFFu) | (uint32_t(receive) << 8) | (uint32_t(frame) << 16) | (uint32_t(send) << 24);
    ApplySettings(w);
}

void TFormSpyCOM::SetPortKind(uint8_t kind)
{
    portKind_ = kind;
    // Kinds other than 0 and 1 are remembered, but the panes keep the glyph they have.
    if (kind > 1)
        return;
    for (TDualBuf* p : panes_)
        p->SetRecordGlyph(kind == 0 ? SerialGlyph() : UsbGlyph());
}

void TFormSpyCOM::SetPortName(const QString& name)
{
    if (name == portName_)
        return;
    portName_ = name;
    setWindowTitle(name.isEmpty() ? kTitle : DoubleAmpersands(name) + QStringLiteral(" - ") + kTitle);
}

bool TFormSpyCOM::Running() const { return btnGo_->isChecked(); }
// The button holds the state. If the value really changes, its toggled signal carries it on to
// running_; setting the same value again does nothing.
void TFormSpyCOM::SetRunning(bool on) { btnGo_->setChecked(on); }
bool TFormSpyCOM::BigEndian() const { return btnBigEn_->isChecked(); }

void TFormSpyCOM::SetFloatSize(int index)
{
    const uint32_t w = (settings_ & ~0xC0u) | (uint32_t(index & 3) << 6);
    if (w != settings_)
        ApplySettings(w);
    // ApplySettings only formats the bytes already fetched, but a larger float needs more of them.
    // The read is forced because the caret has not moved and ReadValuesAt would otherwise return
    // at once.
    if (TBufView* v = activePane_->ActiveView())
        ReadValuesAt(activePane_, v->Caret().CaretPosition, true);
}

void TFormSpyCOM::MenuConfigBufClick()
{
    const uint32_t w = ShowFormatDialog(this, QStringLiteral("Bufor portu komunikacji... Konfiguracja"), settings_);
    if (w != settings_)
        ApplySettings(w);
    activePane_->setFocus();
}

// ---------------------------------------------------------------- blocks

void TFormSpyCOM::PostBlock(int pane, const uint8_t* bytes, uint32_t count)
{
    if (destroying_ || !bytes || count == 0 || count > 0xFFFF || !running_ || !shown_[pane])
        return;
    // The event is delivered after this call has returned, when the caller may have reused its
    // buffer, hence the copy. If there is no memory for it, the block is lost and no exception
    // reaches the caller.
    QByteArray copy;
    try {
        copy = QByteArray(reinterpret_cast<const char*>(bytes), int(count));
    } catch (const std::bad_alloc&) {
        return;
    }
    // postEvent takes over the event and deletes it after delivery. Events still waiting when the
    // window is destroyed are removed by Qt.
    QCoreApplication::postEvent(this, new BlockEvent(pane, std::move(copy)));
}

void TFormSpyCOM::AcceptBlock(int pane, const QByteArray& bytes)
{
    // Tested again, as the user may have stopped the view or hidden the pane between posting and
    // delivery.
    if (pane < 0 || pane > 2 || destroying_ || !Running() || !paneSettings_[pane].Shown)
        return;
    // The three panes are handed the same counter, so that their entries share one numbering.
    // FindNeighbourEntry relies on it to go from pane to pane in order of arrival.
    panes_[pane]->AddBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()),
                           sequenceCounter_);
    UpdateCounters();
}

bool TFormSpyCOM::event(QEvent* e)
{
    if (e->type() == kBlockEvent) {
        auto* b = static_cast<BlockEvent*>(e);
        AcceptBlock(b->pane, b->bytes);
        return true;
    }
    return QMainWindow::event(e);
}

void TFormSpyCOM::closeEvent(QCloseEvent* e)
{
    QMainWindow::closeEvent(e);
}

// Also runs while the constructor is still building the window, when there is no status bar yet to
// measure; the test of parentStatus_ covers that time. The limit is recalculated on each resize
// because it depends on the present panel heights.
void TFormSpyCOM::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // The window may not get lower than its panes' title bars and the fixed parts.
    if (destroying_ || !parentStatus_)
        return;
    // MinimumHeight is an outer height and Qt wants one without the frame: 240 less a decoration
    // of 32 sets a limit of 208.
    const int lowest = std::max(0, MinimumHeight() - Decoration());
    if (minimumHeight() != lowest)
        setMinimumHeight(lowest);
}

// ---------------------------------------------------------------- panes' events

int TFormSpyCOM::PaneIndex(const TDualBuf* pane) const
{
    for (int i = 0; i < 3; ++i)
        if (panes_[i] == pane)
            return i;
    return -1;
}

// Reaches hidden panes as well, unlike Shift with a function key or a menu item, which changes
// shown panes only.
void TFormSpyCOM::SetAllRecording(bool down)
{
    for (TDualBuf* p : panes_)
        p->SetRecording(down);
}

void TFormSpyCOM::EndOtherPanes(TDualBuf* pane)
{
    for (TDualBuf* p : panes_)
        if (p != pane)
            p->GoToEnd();
}

void TFormSpyCOM::SetActivePane(TDualBuf* pane)
{
    // Set first, because ShowSelectionStatus updates the text only for the pane that is active at
    // that moment.
    activePane_ = pane;
    ShowSelectionStatus(pane, pane->SelectionLength());
}

// A new, non-empty selection clears those in the remaining panes, except that of the active pane.
// The status text then shows either the length of the selection (" 12 B " for 12 bytes) or,
// without one, how far the caret is into its entry (" 5 "). Reports from a pane that isn't active
// change no text.
void TFormSpyCOM::ShowSelectionStatus(TDualBuf* pane, uint32_t length)
{
    if (length > 0) {
        for (TDualBuf* p : panes_) {
            if (p == activePane_ || p == pane)
                continue;
            if (p->SelectionLength() > 0)
                p->ActiveView()->ClearSelection();
        }
    }
    if (pane != activePane_)
        return;
    if (length > 0) {
        selectText_ = QLatin1Char(' ') + GroupDigits(QString::number(length), 3) + QStringLiteral(" B ");
    } else {
        const TrafficEntryList& list = pane->Entries();
        const uint32_t pos = pane->CaretPosition();
        const uint32_t offset = pos - EntryStart(list, EntryIndexAt(list, pos));
        selectText_ = QLatin1Char(' ') + GroupDigits(QString::number(list.IsEmpty() ? 0 : offset), 3) + QLatin1Char(' ');
    }
    ScheduleStatus();
}

void TFormSpyCOM::FitStatusChar()
{
    // Loffset and Lselect stand at the caption's text width; the panel ends behind the
    // wider of them and its bevel.
    const QString caption = statusCharCaption_->text();
    const int x = kBevel + TextWidthOfFont(statusCharCaption_->font(), caption);
    const int ow = TextWidthOfFont(lOffset_->font(), lOffset_->text());
    const int sw = TextWidthOfFont(lSelect_->font(), lSelect_->text());
    lOffset_->setGeometry(x, kBevel, ow, rowHeight_);
    lSelect_->setGeometry(x, valueRowTop_, sw, rowHeight_);
    const int w = std::max(x + ow, x + sw) + kBevel;
    statusCharCaption_->setGeometry(kBevel, kBevel, std::max(0, x - kBevel), statusChar_->height() - 2 * kBevel);
    // The neighbouring panels have to move only when the width changes, which spares a realignment
    // on most caret moves within one entry.
    if (statusChar_->width() != w) {
        statusChar_->resize(w, statusChar_->height());
        static_cast<TAlignPanel*>(statusChar_->parentWidget())->Realign();
    }
}

// ---------------------------------------------------------------- status bar

QString TFormSpyCOM::BufferCountText(const TrafficEntryList& list)
{
    return QStringLiteral("  (") + GroupDigits(QString::number(list.Count()), 3) + QStringLiteral(")  ")
        + GroupDigits(QString::number(EntriesTotalBytes(list)), 3) + QStringLiteral(" B  ");
}

void TFormSpyCOM::UpdateCounters()
{
    // Many entries arrive between two turns of the event loop: the text is made once.
    if (!countersPending_) {
        countersPending_ = true;
        QMetaObject::invokeMethod(this, [this] { UpdateCountersNow(); }, Qt::QueuedConnection);
    }
}

void TFormSpyCOM::UpdateCountersNow()
{
    // Cleared before the text is made, so that a block arriving later queues a new update.
    countersPending_ = false;
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        if (paneSettings_[i].Shown)
            parts << BufferCountText(panes_[i]->Entries());
    QString text = parts.join(QLatin1Char('|'));
    // The first part starts with two spaces; one is enough at the left edge of the label.
    if (!text.isEmpty())
        text.remove(0, 1);
    statusSize_->setText(text);
}

QString TFormSpyCOM::StatusSizeText() const
{
    // Makes a waiting update at once, so the caller gets the present counts without a turn of the
    // event loop. The queued call still comes later and merely writes the text again.
    if (countersPending_)
        const_cast<TFormSpyCOM*>(this)->UpdateCountersNow();
    return statusSize_->text();
}
// The readers in this group first write out waiting texts, so that they return the state after the
// last caret move and not that of the last painted label. column must be 0 to 7.
QString TFormSpyCOM::ReadoutValue(int column) const { const_cast<TFormSpyCOM*>(this)->FlushStatus(); return values_[column]->text(); }
QString TFormSpyCOM::ReadoutName(int column) const { const_cast<TFormSpyCOM*>(this)->FlushStatus(); return names_[column]->text(); }
QString TFormSpyCOM::SequenceText() const { const_cast<TFormSpyCOM*>(this)->FlushStatus(); return statusCharCaption_->text(); }
QString TFormSpyCOM::OffsetText() const { const_cast<TFormSpyCOM*>(this)->FlushStatus(); return lOffset_->text(); }
QString TFormSpyCOM::SelectText() const { const_cast<TFormSpyCOM*>(this)->FlushStatus(); return lSelect_->text(); }

void TFormSpyCOM::ReadValuesAt(TDualBuf* pane, uint32_t position, bool force)
{
    if (pane != activePane_)
        return;
    // Repeated reports of the same caret place cost nothing. BtnClearClick resets readoutPane_ so
    // that this test can't match a place in a buffer that has been emptied.
    if (!force && pane == readoutPane_ && position == readoutPosition_)
        return;
    readoutPane_ = pane;
    readoutPosition_ = position;
    readoutCount_ = 0;
    const TrafficEntryList& list = pane->Entries();
    const int e = EntryIndexAt(list, position);
    const uint32_t start = EntryStart(list, e);
    const uint32_t offset = list.IsEmpty() ? 0 : position - start;
    // Received bytes can be split anywhere, so a value in the receive pane may run on into the
    // next entry, while in the other panes it ends with its own. For entries of 4 and 6 bytes,
    // position 2 and an 8-byte float, the receive pane yields 10 - 2 = 8 bytes and another pane 4
    // - 2 = 2.
    const uint32_t limit = pane == panes_[0] ? EntriesTotalBytes(list) : EntryEnd(list, e);
    readoutSequence_ = EntrySequence(list, e);
    uint32_t n = uint32_t(FloatSizeBytes(floatSizeIndex_));
    // The comparison comes first because the subtraction is unsigned: a caret behind the last byte
    // would otherwise give a huge count in place of 0.
    n = position >= limit ? 0 : std::min(n, limit - position);
    n = std::min(n, 10u);
    for (uint32_t k = 0; k < n; ++k)
        readoutBytes_[k] = list.ByteAt(position + k);   // the bytes lie one after the other
    readoutCount_ = int(n);
    seqText_ = QLatin1Char(' ') + QString::number(readoutSequence_) + QLatin1Char(' ');
    offsetText_ = QLatin1Char(' ') + GroupDigits(QString::number(position), 3) + QLatin1Char(' ');
    // With a selection this field belongs to its length, which ShowSelectionStatus has put there.
    if (pane->SelectionLength() == 0)
        selectText_ = QLatin1Char(' ') + GroupDigits(QString::number(offset), 3) + QLatin1Char(' ');
    ShowReadout();
}

void TFormSpyCOM::ScheduleStatus()
{
    if (!statusPending_) {
        statusPending_ = true;
        QMetaObject::invokeMethod(this, [this] { FlushStatus(); }, Qt::QueuedConnection);
    }
}

// Writes the gathered texts and decodes the fetched bytes. Byte order and float size are read
// here, not when the caret moved, so the latest choice applies. If a reader such as SequenceText
// has already flushed, the queued call finds the flag cleared and returns.
void TFormSpyCOM::FlushStatus()
{
    if (!statusPending_)
        return;
    statusPending_ = false;
    statusCharCaption_->setText(seqText_);
    lOffset_->setText(offsetText_);
    lSelect_->setText(selectText_);
    const ReadoutTexts r = MakeReadout(readoutCount_ ? readoutBytes_ : nullptr, readoutCount_, BigEndian(),
                                       floatSizeIndex_);
    for (int i = 0; i < 8; ++i) {
        names_[i]->setText(r.columns[i].name);
        values_[i]->setText(r.columns[i].value);
    }
    // The labels are measured by their texts, so both placements have to follow the setText calls.
    PlaceReadoutColumns();
    FitStatusChar();
}

void TFormSpyCOM::ResetReadout()
{
    readoutCount_ = 0;
    ScheduleStatus();
}

// The texts are made when the event loop next turns (once for many caret moves).
void TFormSpyCOM::ShowReadout()
{
    ScheduleStatus();
}

// ---------------------------------------------------------------- navigation

bool TFormSpyCOM::FindFirstLastEntry(bool last, bool shownOnly, TDualBuf*& pane, int& index) const
{
    pane = nullptr;
    index = -1;
    uint32_t best = 0;
    for (int i = 0; i < 3; ++i) {
        if (shownOnly && !paneSettings_[i].Shown)
            continue;
        const TrafficEntryList& list = panes_[i]->Entries();
        if (list.IsEmpty())
            continue;
        const int k = last ? list.Count() - 1 : 0;
        const uint32_t s = list.Entry(k).Sequence;
        if (!pane || (last ? s > best : s < best)) {
            pane = panes_[i];
            index = k;
            best = s;
        }
    }
    return pane != nullptr;
}

// Looks for the entry before or after the given number across the panes. The neighbouring number
// is tried first; it can be missing, for instance because it lies in a hidden pane, and then the
// nearest one beyond it is taken.
bool TFormSpyCOM::FindNeighbourEntry(bool back, bool shownOnly, uint32_t sequence, TDualBuf*& pane, int& index) const
{
    pane = nullptr;
    index = -1;
    uint32_t largest = 0;
    for (int i = 0; i < 3; ++i) {
        if (shownOnly && !paneSettings_[i].Shown)
            continue;
        const TrafficEntryList& list = panes_[i]->Entries();
        if (!list.IsEmpty())
            largest = std::max(largest, list.Entry(list.Count() - 1).Sequence);
    }
    // Numbers start at 1, so there is nothing before 1 and nothing after the largest one found.
    // This also keeps the subtraction below from wrapping at 0.
    if (back ? sequence <= 1 : sequence >= largest)
        return false;
    const uint32_t wanted = std::clamp<uint32_t>(back ? sequence - 1 : sequence + 1, 1, largest);
    for (int i = 0; i < 3; ++i) {
        if (shownOnly && !paneSettings_[i].Shown)
            continue;
        const int k = FindSequence(panes_[i]->Entries(), wanted);
        if (k >= 0) {
            pane = panes_[i];
            index = k;
            return true;
        }
    }
    // The nearest entry beyond it in the direction of travel.
    uint32_t best = 0;
    for (int i = 0; i < 3; ++i) {
        if (shownOnly && !paneSettings_[i].Shown)
            continue;
        const TrafficEntryList& list = panes_[i]->Entries();
        // First entry with a sequence above (forward) or last below (back) by bisection.
        int lo = 0, hi = list.Count();
        // Ends with lo at the first entry not below wanted. The number itself is known to be
        // absent here, so lo is the next entry above it and lo - 1 the last one below. For 1, 3, 7
        // and wanted 4, lo becomes 2: forward gives 7 and back gives 3.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (list.Entry(mid).Sequence < wanted)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int k = back ? lo - 1 : lo;
        // This pane has no entry in the direction of travel.
        if (k < 0 || k >= list.Count())
            continue;
        const uint32_t s = list.Entry(k).Sequence;
        if (!pane || (back ? s > best : s < best)) {
            pane = panes_[i];
            index = k;
            best = s;
        }
    }
    return pane != nullptr;
}

// index must name an existing entry with at least one byte, because start + len - 1 is unsigned
// and would wrap for an empty entry at the start.
void TFormSpyCOM::SelectEntry(TDualBuf* pane, int index)
{
    TBufView* v = pane->ActiveView();
    const TrafficEntryList& list = pane->Entries();
    const uint32_t start = EntryStart(list, index);
    const uint32_t len = EntryLength(list, index);
    // The caret goes to the last byte and then to the first, with a scroll after each, so that the
    // end of the entry is brought into view where it fits; for an entry longer than the view the
    // start wins.
    v->PlaceCaret(start + len - 1, true);
    if (v->isVisible())
        v->setFocus(Qt::OtherFocusReason);
    // Set here explicitly, as a view that isn't visible takes no focus and so can't report its
    // pane as active.
    activePane_ = pane;
    v->ScrollToCaret();
    v->PlaceCaret(start, true);
    v->ScrollToCaret();
    v->Select(start, start + len, start);
}

void TFormSpyCOM::BtnHomeEndClick(bool last)
{
    if (!activePane_ || !activePane_->ActiveView())
        return;
    TDualBuf* p;
    int i;
    if (FindFirstLastEntry(last, true, p, i))
        SelectEntry(p, i);
}

void TFormSpyCOM::BtnBackForeClick(bool back)
{
    if (!activePane_ || !activePane_->ActiveView() || activePane_->Entries().IsEmpty())
        return;
    const TrafficEntryList& list = activePane_->Entries();
    // The step starts from the entry under the caret of the active pane, but the search covers the
    // shown panes, so the move may end in another one, which then becomes active.
    const int current = EntryIndexAt(list, activePane_->ActiveView()->Caret().CaretPosition);
    TDualBuf* p;
    int i;
    // Nothing found: the current entry is selected again.
    if (FindNeighbourEntry(back, true, EntrySequence(list, current), p, i))
        SelectEntry(p, i);
    else
        SelectEntry(activePane_, current);
}

void TFormSpyCOM::BtnClearClick()
{
    // Without this a caret at position 0 of the same pane would look like the place already read,
    // and the readout would not be fetched again for new traffic.
    readoutPane_ = nullptr;
    readoutPosition_ = 0;
    readoutCount_ = 0;
    // Numbering may start again only because the panes are emptied together, hidden ones included.
    // An old entry left behind would have a higher number than newer ones and break the rising
    // order the navigation searches by.
    sequenceCounter_ = 0;
    for (TDualBuf* p : panes_)
        p->Clear();
    UpdateCounters();
    ShowReadout();
}

// ---------------------------------------------------------------- keys and menus

void TFormSpyCOM::ToggleRecord(int shownIndex, bool shift)
{
    int shownPanes[3], n = 0;
    for (int i = 0; i < 3; ++i)
        if (paneSettings_[i].Shown)
            shownPanes[n++] = i;
    if (shownIndex >= n || (shownIndex == 2 && n != 3))
        return;
    TDualBuf* p = panes_[shownPanes[shownIndex]];
    const bool down = !p->Recording();
    p->SetRecording(down);
    if (shift)
        for (int k = 0; k < n; ++k)
            panes_[shownPanes[k]]->SetRecording(down);
}

void TFormSpyCOM::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetRunning(!Running());
        return;
    case Qt::Key_Insert:
        // setChecked emits no clicked signal, so the readout has to be scheduled by hand.
        btnBigEn_->setChecked(!btnBigEn_->isChecked());
        ShowReadout();
        return;
    case Qt::Key_Delete:
        BtnClearClick();
        return;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        // The codes of F1 to F3 follow one another, so the difference is 0, 1 or 2.
        ToggleRecord(e->key() - Qt::Key_F1, shift);
        return;
    case Qt::Key_Up:
        // Without Ctrl the arrow keys go on to the base class.
        if (ctrl) { GoHome(); return; }
        break;
    case Qt::Key_Down:
        if (ctrl) { GoEnd(); return; }
        break;
    case Qt::Key_Left:
        if (ctrl) { GoBack(); return; }
        break;
    case Qt::Key_Right:
        if (ctrl) { GoFore(); return; }
        break;
    default:
        break;
    }
    QMainWindow::keyPressEvent(e);
}

// Runs just before the menu opens and is the one place where these items follow the state of the
// window; while the menu is closed they may be out of date. Entries in hidden panes don't enable
// the navigation, because it would not find them.
void TFormSpyCOM::MenuCommandClick()
{
    bool anyShown = false, anyEntries = false;
    for (int i = 0; i < 3; ++i) {
        recordItems_[i]->setVisible(paneSettings_[i].Shown);
        recordItems_[i]->setChecked(panes_[i]->Recording());
        anyShown = anyShown || paneSettings_[i].Shown;
        anyEntries = anyEntries || (paneSettings_[i].Shown && !panes_[i]->Entries().IsEmpty());
    }
    goItem_->setEnabled(anyShown);
    goItem_->setChecked(Running());
    const bool nav = anyShown && anyEntries;
    clearItem_->setEnabled(nav);
    for (QAction* a : navItems_)
        a->setEnabled(nav);
}

void TFormSpyCOM::MenuEditClick()
{
    TBufView* v = activePane_ ? activePane_->ActiveView() : nullptr;
    copySelectItem_->setEnabled(v && v->Selection().Length > 0);
    for (int i = 0; i < 3; ++i) {
        copyPaneItems_[i]->setVisible(paneSettings_[i].Shown);
        copyPaneItems_[i]->setEnabled(panes_[i]->ActiveView() && !panes_[i]->Entries().IsEmpty());
    }
    clearClipboardItem_->setEnabled(!QApplication::clipboard()->text().isEmpty());
}

void TFormSpyCOM::CopyPane(int i)
{
    TDualBuf* p = panes_[i];
    if (!paneSettings_[i].Shown || p->Entries().IsEmpty())
        return;
    // The range names its last byte, hence the - 1: 120 bytes are copied as 0 to 119. The test for
    // an empty list above keeps the unsigned total from wrapping.
    p->ActiveView()->CopyRange(0, EntriesTotalBytes(p->Entries()) - 1);
}

// Makes test traffic. A plain click sends one block to the button's own pane, Ctrl one block to
// each of the three, and Ctrl with Shift a hundred such rounds, 300 blocks in all.
void TFormSpyCOM::BtnAddClick(int pane, Qt::KeyboardModifiers mods)
{
    QRandomGenerator rng{quint32(QDateTime::currentMSecsSinceEpoch())};
    const auto block = [&] {
        // bounded(251) yields 0 to 250, so a block has 5 to 255 bytes.
        const int n = 5 + int(rng.bounded(251));
        QByteArray b(n, 0);
        // The count runs on from block to block, so a lost or misplaced block shows up as a jump
        // in the byte values.
        for (int k = 0; k < n; ++k)
            b[k] = char(testByte_++);
        return b;
    };
    const auto send = [&](int p) {
        const QByteArray b = block();
        const auto* d = reinterpret_cast<const uint8_t*>(b.constData());
        if (p == 0)
            AddReceived(this, d, uint32_t(b.size()));
        else if (p == 1)
            AddFrame(this, d, uint32_t(b.size()));
        else
            AddSent(this, d, uint32_t(b.size()));
    };
    if (mods & Qt::ControlModifier) {
        const int times = (mods & Qt::ShiftModifier) ? 100 : 1;
        for (int t = 0; t < times; ++t) {
            for (int p = 0; p < 3; ++p)
                send(p);
            // Lets the window take in and draw the blocks of this round before the next one is
            // made, which loads it much as live traffic would.
            if (times > 1)
                QCoreApplication::processEvents();
        }
    } else {
        send(pane);
    }
}

QToolButton* TFormSpyCOM::Button(const QString& objectName) const
{
    return findChild<QToolButton*>(objectName);
}

QAction* TFormSpyCOM::MenuAction(const QString& text) const
{
    // Compares without the key name behind the tab: "LittleEndian" finds the item
    // "LittleEndian\t<Insert>". The record items of shown panes must be asked for by the text
    // ApplySettings gave them. Null means that no item matches.
    for (QAction* a : findChildren<QAction*>()) {
        QString t = a->text();
        const qsizetype tab = t.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            t = t.left(tab);
        if (t == text)
            return a;
    }
    return nullptr;
}

// ---------------------------------------------------------------- traffic files

QString TFormSpyCOM::DefaultSaveName() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy MM dd hh mm ss"));
}

namespace {

// Puts the overwrite questions in front of the closing of the dialog. If the user declines, the
// base accept() is not called and the dialog stays open for another name.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(TFormSpyCOM* owner) : QFileDialog(owner), owner_(owner) {}
    void accept() override
    {
        if (owner_->SaveDialogCanClose(*this))
            QFileDialog::accept();
    }

private:
    TFormSpyCOM* owner_;
};

const QString kFilter = QStringLiteral("Pliki bufora danych (*.buf);;Wszystkie pliki (*.*)");

} // namespace

// A new name passes at once. For an existing file the user is asked whether to replace it, and
// after a yes ConfirmOverwriteFile asks again if the file has special attributes, so a
// write-protected file takes two answers.
bool TFormSpyCOM::SaveDialogCanClose(QFileDialog& dialog)
{
    const QString name = SaveDialogFileName(dialog);
    if (name.isEmpty())
        return false;
    if (!PathExists(name))
        return true;
    // A switch shared by the message boxes, turned off for this one question. It is put back
    // before either way out, so that later boxes are placed as before.
    const bool centre = ConfirmCenterOnParent;
    ConfirmCenterOnParent = false;
    const bool yes = ConfirmYesNoDefault(&dialog,
                                         QStringLiteral("Plik\r\n%1\r\njuż istnieje.\r\nCzy chcesz go zamienić?")
                                             .arg(FitPathText(name, &dialog.font(), -2)),
                                         dialog.windowTitle(), 1, 48);
    ConfirmCenterOnParent = centre;
    if (!yes)
        return false;
    return ConfirmOverwriteFile(&dialog, name, dialog.windowTitle());
}

void TFormSpyCOM::MenuFileSaveClick()
{
    // Hidden panes count too, since SaveToFile writes the entries of all three.
    if (panes_[0]->Entries().IsEmpty() && panes_[1]->Entries().IsEmpty() && panes_[2]->Entries().IsEmpty())
        return;
    SaveDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Zapisz plik bufora danych"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own question is switched off, because SaveDialogCanClose asks it in the program's
    // wording; otherwise the user would be asked twice.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setNameFilter(kFilter);
    dlg.setDirectory(lastFolder_);
    dlg.selectFile(DefaultSaveName());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Draws at once what the dialog covered, as the work that follows keeps the event loop from
    // doing it.
    repaint();
    const QString file = SaveDialogFileName(dlg);
    if (file.isEmpty())
        return;
    lastFolder_ = QFileInfo(file).absolutePath();
    SaveToFile(file);
}

// Checks what is being overwritten before writing. A file that isn't traffic data needs a yes, one
// with an older major version lets the user choose the format, and one with an incomplete version
// text is left alone without a message.
void TFormSpyCOM::SaveToFile(const QString& file)
{
    const QString shown = Shorten(file);
    QString version = kTrafficFileVersion;
    bool go = true;
    const QFileInfo fi(file);
    const bool existed = fi.exists();
    QFile::Permissions perms;
    if (existed) {
        perms = QFile::permissions(file);
        // The owner gets read and write permission for the time of the check and the writing. The
        // former permissions are put back at the end, also when the user gives up or the write
        // fails.
        QFile::setPermissions(file, perms | QFile::WriteOwner | QFile::ReadOwner);
        const TrafficFileHeader h = InspectTrafficFile(file);
        if (h.readable && !h.isTrafficFile) {
            go = ConfirmYesNo(this,
                              QStringLiteral("Nadpisywany plik:\r\n%1\r\nnie jest plikiem danych.\r\nCzy mimo to kontynuować?")
                                  .arg(shown),
                              QStringLiteral("Zapisz"), 32);
        } else if (h.isTrafficFile && !h.versionComplete) {
            go = false;   // a version text without its end: given up silently
        } else if (h.isTrafficFile && CompareMajorVersion(h.version, kTrafficFileVersion) < 0) {
            uint8_t code = 6;
            ConfirmYesNoCode(this,
                             QStringLiteral("Plik:\r\n%1\r\njest plikiem danych formatu %2\r\nCzy zachować go w formacie "
                                            "bieżącej wersji programu %3 ?\r\nWybierz 'TAK' aby zachować go w formacie %4\r\n"
                                            "Wybierz 'NIE' aby zachować go w formacie %5")
                                 .arg(shown, h.version, kTrafficFileVersion, kTrafficFileVersion, h.version),
                             QStringLiteral("Zapisz"), 32, code);
            // As the message explains, yes (1) writes the present format and no (2) keeps that of
            // the file. Any other code, including the starting value, leaves the file untouched.
            if (code == 1)
                version = kTrafficFileVersion;
            else if (code == 2)
                version = h.version;
            else
                go = false;
        }
    }
    // Stays true when nothing is written, so giving up is not reported as an error.
    bool ok = true;
    if (go) {
        const TrafficEntryList* lists[3] = {&panes_[0]->Entries(), &panes_[1]->Entries(), &panes_[2]->Entries()};
        ok = WriteTrafficFile(file, version, lists);
    }
    if (existed)
        QFile::setPermissions(file, perms);
    if (!ok)
        ConfirmOK(this, QStringLiteral("Wystąpił błąd podczas zapisu pliku:\r\n%1").arg(shown), QStringLiteral("Błąd"), 48);
}

void TFormSpyCOM::MenuFileOpenClick()
{
    QFileDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Otwórz plik bufora danych"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilter(kFilter);
    dlg.setDirectory(lastFolder_);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString file = dlg.selectedFiles().first();
    lastFolder_ = QFileInfo(file).absolutePath();
    repaint();
    LoadFromFile(file);
}

// Adds the entries of the file to what the panes already hold; nothing is cleared here, and the
// numbering goes on from the present counter. Neither the Go button nor a hidden pane holds
// entries back, unlike with live blocks. Returns the result of ReadTrafficFile, negative for an
// error.
int TFormSpyCOM::LoadFromFile(const QString& file)
{
    // Both views of each pane stop updating and the panes go into bulk mode, so that a long file
    // doesn't cause work on the screen for each entry. The loop after the read ends both for the
    // same views, whether the read succeeded or not.
    for (TDualBuf* p : panes_) {
        for (TBufView* v : {p->HexView(), p->AsciiView()})
            v->BeginUpdate();
        p->BeginBulk();
    }
    QString version;
    const int result = ReadTrafficFile(file, [this](int pane, const uint8_t* bytes, uint32_t n) {
        // A pane number outside 0 to 2 has no list to go to, so its entry is skipped and the
        // reading goes on.
        if (pane < 0 || pane > 2)
            return;
        panes_[pane]->AddEntry(bytes, n, true, sequenceCounter_);
        UpdateCounters();
    }, &version);
    for (TDualBuf* p : panes_) {
        p->EndBulk();
        for (TBufView* v : {p->HexView(), p->AsciiView()})
            v->EndUpdate();
        if (TBufView* v = p->ActiveView())
            v->ScrollToCaret();
    }
    // The message comes after the views are released, so the window behind it shows the entries
    // that were read before the error.
    if (result < 0)
        ShowFileError(result, file, version);
    return result;
}

void TFormSpyCOM::ShowFileError(int result, const QString& file, const QString& version)
{
    const QString shown = FitPathText(file, &font(), -2);
    QString text;
    switch (result) {
    case TrafficFileNotFound:
        text = QStringLiteral("Nie znaleziono pliku:\r\n%1").arg(shown);
        break;
    case TrafficFileWrongVersion: {
        const QString fileVersion = QStringLiteral("Wersja pliku danych: ") + version;
        QString program = QStringLiteral("Wersja programu: ");
        // Pads the shorter label with spaces until it is at least as wide as the other one, so
        // that the two version numbers stand one below the other. Widths are compared, not
        // character counts, because the font may be proportional.
        while (TextWidthOfFont(font(), program) < TextWidthOfFont(font(), QStringLiteral("Wersja pliku danych: ")))
            program += QLatin1Char(' ');
        text = QStringLiteral("Niewłaściwa wersja pliku danych:\r\n%1\r\n%2\r\n%3")
                   .arg(shown, fileVersion, program + kTrafficFileVersion);
        break;
    }
    case TrafficFileNotData:
        text = QStringLiteral("%1\r\nnie jest plikiem danych.").arg(shown);
        break;
    // Also covers error codes that have no text of their own.
    default:
        text = QStringLiteral("Wystąpił błąd podczas odczytu pliku:\r\n%1").arg(shown);
        break;
    }
    ConfirmOK(this, text, QStringLiteral("Błąd"), 48);
}

} // namespace meterlink
