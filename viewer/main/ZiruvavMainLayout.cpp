// TMainZiruvav: the parts of the window and their layout, the splitter and the fitting
// of the left panel, the view switching, the zoom sub-panel, the keys the window
// handles itself, the status hint and the 100 ms timer's work of the window.
#include "ZiruvavMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ConfBox.h"
#include "QUBTabSet.h"
#include "System.h"
#include "WindowPlace.h"
#include "ZiruvavCaptions.h"
#include "ZiruvavDataInfo.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavObjectTree.h"
#include "ZiruvavResources.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// Used for the handle itself and in the width sums of LayoutWindow and SetLeftPanelWidth, which
// must agree with it.
constexpr int kSplitterWidth = 2;
constexpr int kHeaderBorder = 3;
// The frame and margin width of the object list. The fitting methods take it off and add it back
// on both sides, two pixels in all.
constexpr int kBevel = 1;
constexpr int kZoomPanelHideMs = 5000;
constexpr int kTypedWordMs = 5000;

// The size is in pixels, not points, so text measures do not change with the screen's resolution
// setting and fit the pixel geometry of LayoutWindow.
QFont PixelFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

// ---- Building ---------------------------------------------------------------------------

QAction* TMainZiruvav::AddAction(const QString& name)
{
    // The window owns the action and actions_ only finds it by name. A second action under the
    // same name would take over the entry and leave the first out of reach of Command().
    auto* a = new QAction(this);
    a->setObjectName(name);
    actions_[name] = a;
    return a;
}

// Builds menus from flat row tables in which the level alone gives the nesting. It comes before
// the other Build methods use the menus, and leaves the texts in Polish for SetEnglishCaptions to
// replace.
void TMainZiruvav::BuildActions()
{
    setFont(PixelFont(11));
    // Submenus without rows of their own: filled at run time.
    static const char* const runtimeSubmenus[] = {"MenuOpenedFiles", "MenuSetLang"};
    const auto build = [&](const std::vector<TMenuRow>& rows, QMenu* root, bool bar) {
        std::vector<QMenu*> stack;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TMenuRow& r = rows[i];
            // The stack holds the open submenus above the current row, one per level. For levels
            // 0, 1, 1, 0 the first row pushes its menu, the next two keep one entry and hang under
            // it, and the last cuts the stack to nothing. A level may rise by only one from row to
            // row and only below a submenu, or the stack would be padded with null.
            stack.resize(size_t(r.level));
            QMenu* parent = r.level == 0 ? root : stack.back();
            if (QLatin1String(r.name) == QLatin1String("-")) {
                parent->addSeparator();
                continue;
            }
            const QString name = QString::fromLatin1(r.name);
            // A row is a submenu when the row after it lies deeper. The two run-time menus have no
            // such row, so they are recognised by name, or they would become plain commands.
            bool submenu = i + 1 < rows.size() && rows[i + 1].level > r.level;
            for (const char* s : runtimeSubmenus)
                submenu = submenu || name == QLatin1String(s);
            if (submenu) {
                auto* m = new QMenu(Pick(r, LangIndexPolish), this);
                m->setObjectName(name);
                m->menuAction()->setObjectName(name);
                menus_[name] = m;
                // The menu's own action goes into actions_ as well, so SetCaption can retitle a
                // submenu just like a command.
                actions_[name] = m->menuAction();
                // The main menu is built with a null root, so its level 0 rows must all be
                // submenus, which go to the menu bar. In the popups level 0 entries hang under the
                // root itself.
                if (bar && r.level == 0)
                    menuBar()->addMenu(m);
                else
                    parent->addMenu(m);
                stack.push_back(m);
            } else {
                QAction* a = AddAction(name);
                a->setText(Pick(r, LangIndexPolish));
                parent->addAction(a);
            }
        }
    };
    build(MainMenuRows(), nullptr, true);
    popupObject_ = new QMenu(this);
    popupObject_->setObjectName(QStringLiteral("PopupMenuObject"));
    build(ObjectPopupRows(), popupObject_, false);
    popupPortZel40_ = new QMenu(this);
    popupPortZel40_->setObjectName(QStringLiteral("PopupMenuPortZEL40"));
    build(PortPopupRows(), popupPortZel40_, false);

    // Check marks: sorting (one of three, plus the unsaved-last switch), the views, the
    // chart's kind and the statistics' panes.
    for (const char* n : {"MenuSortByName", "MenuSortByCreateDate", "MenuSortByModifyDate",
                          "MenuSortNotSaveToEnd", "MenuShowHeader", "MenuShowComment", "MenuShowTable",
                          "MenuShowChart", "MenuShowStat", "MenuShowCut", "MenuChartChartOnly",
                          "MenuChart2D", "MenuChart3D", "MenuChartBand", "MenuStatAccum", "MenuStatLevel",
                          "MenuStatGlobalMark", "MenuSetCutUse", "MenuInfoMark"})
        Command(QLatin1String(n))->setCheckable(true);

    // The language items, numbered 0 Polish and 1 English.
    auto* group = new QActionGroup(this);
    // The group is exclusive, so Qt moves the check mark before triggered arrives, which
    // LanguageItemClick allows for. The items have no text and are in no menu until
    // UpdateLanguageMenu runs.
    for (int t = 0; t < 2; ++t) {
        auto* a = new QAction(this);
        a->setCheckable(true);
        a->setData(t);
        group->addAction(a);
        languageItems_.push_back(a);
        // triggered comes from a user's click but not from setChecked, so UpdateLanguageMenu can
        // move the mark without calling the handler again.
        connect(a, &QAction::triggered, this, [this, a] { LanguageItemClick(a->data().toInt()); });
    }

    // The logo at the right end of the menu bar.
    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setPixmap(LogoPixmap());
    logo_->setCursor(Qt::PointingHandCursor);
    logo_->setContentsMargins(4, 0, 4, 0);
    logo_->setAttribute(Qt::WA_Hover);
    menuBar()->setCornerWidget(logo_, Qt::TopRightCorner);
}

// Creates actions only. BuildLeftPanel and BuildZoomPanel fetch them by name for their buttons, so
// this has to run before both.
void TMainZiruvav::BuildMenus()
{
    // The zoom sub-panel's and the meter panel's buttons are actions too.
    for (const TTextRow& r : ZoomPanelRows())
        AddAction(QString::fromLatin1(r.name))->setIcon(ToolGlyph(QString::fromLatin1(r.name)));
    // It must be checkable, or toggle() would do nothing and the toggled handler in
    // ConnectHandlers would not run.
    Command(QStringLiteral("BtnZoomSet"))->setCheckable(true);
    for (const char* n : {"BtnShowMeter", "BtnHideMeter", "BtnFreeMeter", "BtnShowLCD", "BtnShowPanelMeter"})
        AddAction(QLatin1String(n));
}

void TMainZiruvav::BuildToolBar()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setFixedHeight(29);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // Each button is made by hand around its action instead of letting the tool bar do it, which
    // gives it a fixed size, an object name and an entry in buttons_ for ToolButton() and
    // LayoutWindow.
    for (const TTextRow& r : ToolBarRows()) {
        if (QLatin1String(r.name) == QLatin1String("-")) {
            toolBar_->addSeparator();
            continue;
        }
        const QString name = QString::fromLatin1(r.name);
        QAction* a = AddAction(name);
        // BtnZoomAdd shows a small arrow on a narrower button; SetZoomPanelVisible swaps the arrow
        // as the sub-panel opens and closes.
        a->setIcon(name == QLatin1String("BtnZoomAdd") ? QIcon(SmallArrowGlyph(false)) : QIcon(ToolGlyph(name)));
        a->setToolTip(Pick(r, LangIndexPolish));
        a->setStatusTip(Pick(r, LangIndexPolish));
        auto* b = new QToolButton(toolBar_);
        b->setObjectName(name);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setFixedSize(name == QLatin1String("BtnZoomAdd") ? QSize(12, 23) : QSize(23, 23));
        toolBar_->addWidget(b);
        buttons_[name] = b;
    }
    // Toggles, each in a group of its own.
    Command(QStringLiteral("BtnSetMark"))->setCheckable(true);
    Command(QStringLiteral("BtnSetCut"))->setCheckable(true);
}

void TMainZiruvav::BuildLeftPanel()
{
    panelLeft_ = new QWidget(this);
    panelLeft_->setObjectName(QStringLiteral("PanelLeft"));
    auto* lay = new QVBoxLayout(panelLeft_);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // The meter panel: header, meter name, the four buttons and the display mirror.
    pLeftTop_ = new QWidget(panelLeft_);
    pLeftTop_->setObjectName(QStringLiteral("PLeftTop"));
    auto* header = new QFrame(pLeftTop_);
    header->setObjectName(QStringLiteral("PHeaderMeter"));
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(1);
    header->setFont(PixelFont(12));
    header->setFocusPolicy(Qt::StrongFocus);
    pHeaderMeter_ = header;
    headerCaption_ = new QLabel(header);
    headerCaption_->setObjectName(QStringLiteral("PHeaderMeterCaption"));
    cbMetersAvail_ = new QComboBox(header);
    cbMetersAvail_->setObjectName(QStringLiteral("CBMetersAvail"));
    // The program's row number is stored as item data, because rows not offered are skipped and
    // the combo's index then differs. If row 1 were skipped, row 2 would stand at index 1 but
    // still carry 2.
    for (int row = 0; row < MeterProgramCount; ++row)
        if (MeterExeFile(row).offeredInChoice)
            cbMetersAvail_->addItem(QString::fromLatin1(MeterExeFile(row).typeName), row);
    btnShowPanelMeter_ = new QToolButton(header);
    btnShowPanelMeter_->setObjectName(QStringLiteral("BtnShowPanelMeter"));
    btnShowPanelMeter_->setDefaultAction(Command(QStringLiteral("BtnShowPanelMeter")));
    Command(QStringLiteral("BtnShowPanelMeter"))->setIcon(PanelArrowGlyph(false));
    buttons_[QStringLiteral("BtnShowPanelMeter")] = btnShowPanelMeter_;

    labelMeterName_ = new QLabel(pLeftTop_);
    labelMeterName_->setObjectName(QStringLiteral("LabelMeterName"));
    const auto meterButton = [&](const char* name) {
        auto* b = new QToolButton(pLeftTop_);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(Command(QLatin1String(name)));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons_[QLatin1String(name)] = b;
        return b;
    };
    meterButton("BtnShowMeter");
    meterButton("BtnShowLCD");
    meterButton("BtnHideMeter");
    meterButton("BtnFreeMeter");
    scrollBoxLCD_ = new QScrollArea(pLeftTop_);
    scrollBoxLCD_->setObjectName(QStringLiteral("ScrollBoxLCD"));
    scrollBoxLCD_->setFrameStyle(QFrame::NoFrame);
    // Created without a parent because setWidget() below hands it to the scroll area, which owns
    // it from then on.
    panelLCD_ = new QFrame;
    panelLCD_->setObjectName(QStringLiteral("PanelLCD"));
    panelLCD_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    imLCD_ = new QLabel(panelLCD_);
    imLCD_->setObjectName(QStringLiteral("ImLCD"));
    // The 132 by 68 size appears again in LayoutWindow, where the mirror's frame is fitted around
    // it, so both places must change together.
    QPixmap lcd(132, 68);
    lcd.fill(QColor(224, 224, 224));
    imLCD_->setPixmap(lcd);
    scrollBoxLCD_->setWidget(panelLCD_);
    lay->addWidget(pLeftTop_);

    // The object list.
    auto* bottom = new QFrame(panelLeft_);
    bottom->setObjectName(QStringLiteral("PLeftBottom"));
    bottom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bottom->setLineWidth(kBevel);
    pLeftBottom_ = bottom;
    auto* bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(kBevel, kBevel, kBevel, kBevel);
    bl->setSpacing(0);
    lTitleObject_ = new QLabel(bottom);
    lTitleObject_->setObjectName(QStringLiteral("LTitleObject"));
    lTitleObject_->setFont(PixelFont(11, true));
    bl->addWidget(lTitleObject_);
    tvOpen_ = new TObjectTree(bottom);
    tvOpen_->setObjectName(QStringLiteral("TVOpen"));
    tvOpen_->setFont(PixelFont(12));
    tvOpen_->setHeaderHidden(true);
    tvOpen_->setColumnCount(1);
    tvOpen_->setContextMenuPolicy(Qt::CustomContextMenu);
    tvOpen_->setFrameStyle(QFrame::NoFrame);
    // With stretching off, the single column follows its widest visible text instead of the
    // panel's width, so a long caption can be reached by scrolling sideways.
    tvOpen_->header()->setStretchLastSection(false);
    tvOpen_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    bl->addWidget(tvOpen_, 1);
    labelNoFile_ = new QLabel(bottom);
    labelNoFile_->setObjectName(QStringLiteral("LabelNoFile"));
    labelNoFile_->setAlignment(Qt::AlignCenter);
    labelNoFile_->setFont(PixelFont(11, true));
    QPalette grey = labelNoFile_->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    labelNoFile_->setPalette(grey);
    // The label carries the same stretch as the tree above it, so whichever of the two is shown
    // alone fills the frame.
    bl->addWidget(labelNoFile_, 1);
    lay->addWidget(bottom, 1);
}

void TMainZiruvav::BuildViewArea()
{
    panelViewParent_ = new QWidget(this);
    panelViewParent_->setObjectName(QStringLiteral("PanelViewParent"));
    auto* lay = new QVBoxLayout(panelViewParent_);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The frame's layout stays empty here. TabSetChange puts one view into it at a time.
    panelView_ = new QFrame(panelViewParent_);
    panelView_->setObjectName(QStringLiteral("PanelView"));
    auto* vl = new QVBoxLayout(panelView_);
    vl->setContentsMargins(ViewPanelBorder(), ViewPanelBorder(), ViewPanelBorder(), ViewPanelBorder());
    vl->setSpacing(0);
    lay->addWidget(panelView_, 1);
    tabSet_ = new TQUBTabSet(panelViewParent_);
    tabSet_->setObjectName(QStringLiteral("TabSet"));
    tabSet_->setFont(PixelFont(12));
    // The tab set asks before it changes, and the answer of TabSetChange decides. The whole view
    // switch happens inside this callback, while the tab set still holds the old index.
    tabSet_->OnChange = [this](TQUBTabSet*, int newTab, bool& allow) { allow = TabSetChange(newTab); };
    lay->addWidget(tabSet_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("SplitterVert"));
    splitter_->setHandleWidth(kSplitterWidth);
    // Neither side can be dragged shut; each stops at the minimum width that LayoutWindow sets.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(panelLeft_);
    splitter_->addWidget(panelViewParent_);
    // When the window grows, the extra width goes to the view side and the object list keeps its
    // own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
}

// Also assembles the central widget, with the splitter above the status panel, so BuildViewArea
// must have made the splitter first.
void TMainZiruvav::BuildStatusBar()
{
    panelStatus_ = new QFrame(this);
    panelStatus_->setObjectName(QStringLiteral("PanelStatus"));
    panelStatus_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* sl = new QHBoxLayout(panelStatus_);
    sl->setContentsMargins(1, 1, 1, 1);
    sl->setSpacing(2);
    pStatusHint_ = new QLabel(panelStatus_);
    pStatusHint_->setObjectName(QStringLiteral("PStatusHint"));
    pStatusHint_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Hints and captions are shown as they are; in the label's automatic mode a text that looks
    // like markup would be rendered as such.
    pStatusHint_->setTextFormat(Qt::PlainText);
    sl->addWidget(pStatusHint_);
    auto* meter = new QFrame(panelStatus_);
    meter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* ml = new QHBoxLayout(meter);
    ml->setContentsMargins(2, 0, 2, 0);
    ml->setSpacing(0);
    pStatusMeter_ = new QLabel(meter);
    pStatusMeter_->setObjectName(QStringLiteral("PStatusMeter"));
    pStatusMeter_->setTextFormat(Qt::PlainText);
    labelStatusMeter_ = new QLabel(meter);
    labelStatusMeter_->setObjectName(QStringLiteral("LabelStatusMeter"));
    labelStatusMeter_->setTextFormat(Qt::PlainText);
    QPalette red = labelStatusMeter_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    labelStatusMeter_->setPalette(red);
    ml->addWidget(pStatusMeter_);
    ml->addWidget(labelStatusMeter_, 1);
    sl->addWidget(meter, 1);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto* cl = new QVBoxLayout(central);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(splitter_, 1);
    cl->addWidget(panelStatus_);
    setCentralWidget(central);
}

void TMainZiruvav::BuildZoomPanel()
{
    // A child of the window but in none of its layouts, so it floats over the contents.
    // BtnZoomAddClick gives it its place each time it is opened.
    panelZoomAdd_ = new QFrame(this);
    panelZoomAdd_->setObjectName(QStringLiteral("PanelZoomAdd"));
    panelZoomAdd_->setFrameStyle(QFrame::Box | QFrame::Plain);
    const QSize button(23, 23);
    int x = 0;
    for (const TTextRow& r : ZoomPanelRows()) {
        const QString name = QString::fromLatin1(r.name);
        auto* b = new QToolButton(panelZoomAdd_);
        b->setObjectName(name);
        b->setDefaultAction(Command(name));
        b->setAutoRaise(true);
        // Buttons stand edge to edge: three rows would give x = 0, 23 and 46 and a panel 69 wide.
        b->setGeometry(QRect(QPoint(x, 0), button));
        buttons_[name] = b;
        x += button.width();
    }
    panelZoomAdd_->resize(x, button.height());
    panelZoomAdd_->hide();
}

// ---- Layout -----------------------------------------------------------------------------

void TMainZiruvav::LayoutWindow()
{
    // Half the font's height is the margin used all through this method, so the panel grows with
    // the font. A height of 14 gives m = 7, a mirror frame of 132 + 14 = 146 by 68 + 14 = 82, and
    // buttons of (146 - 2) / 2 = 72 with a gap of 2 between them.
    const int m = FontHeight(font()) / 2;
    // The meter header: caption, combo, the small panel button at the right.
    const QFont hf = pHeaderMeter_->font();
    headerCaption_->adjustSize();
    const int comboTop = kHeaderBorder;
    const int comboH = cbMetersAvail_->sizeHint().height();
    const int itemH = FontHeight(cbMetersAvail_->font());
    // The combo is sized for its longest entry, so it has to be filled before this runs.
    int widest = 0;
    for (int i = 0; i < cbMetersAvail_->count(); ++i)
        widest = std::max(widest, TextWidth(cbMetersAvail_->font(), cbMetersAvail_->itemText(i)));
    const int scrollW = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int comboW = comboH + scrollW + widest - itemH + 3 + 16;
    const int comboLeft = headerCaption_->width() + kHeaderBorder + 2 + 4;
    const int headerH = comboH + 2 * comboTop;
    headerCaption_->move(kHeaderBorder + 2, (headerH - headerCaption_->height()) / 2);
    cbMetersAvail_->setGeometry(comboLeft, comboTop, comboW, comboH);

    // The display mirror and the left panel's width.
    const int mirrorLeft = m;
    const int mirrorPanelW = 132 + 2 * m;
    const int mirrorPanelH = 68 + 2 * m;
    panelLCD_->setLineWidth(1);
    panelLCD_->resize(mirrorPanelW, mirrorPanelH);
    imLCD_->setGeometry(m, m, 132, 68);
    // The panel must hold the wider of the header row and the mirror with a margin on each side.
    // The result is kept in leftMin_, below which SetLeftPanelWidth does not go.
    const int w = std::max(comboLeft + comboW + 15 + 2 * kHeaderBorder, mirrorPanelW + 2 * mirrorLeft);
    leftMin_ = w;
    pHeaderMeter_->setGeometry(0, 0, w, headerH);
    // Set from the right edge of the minimum width, so this position depends on w, not on the
    // panel's current width.
    btnShowPanelMeter_->setGeometry(w - 2 - 15 - kHeaderBorder, comboTop, 15, comboH);

    labelMeterName_->adjustSize();
    labelMeterName_->move(mirrorLeft, headerH + 2);
    const int btnH = FontHeight(font()) + m;
    const int btnW = (mirrorPanelW - 2) / 2;
    // Positions are chained downwards: name, first button row, second button row, mirror. A change
    // of one height moves all that follows.
    const int row1 = labelMeterName_->y() + labelMeterName_->height() + m;
    const int row2 = row1 + btnH + 2;
    // Left column and right column line up with the mirror's two edges. The buttons are looked up
    // by name and used at once, so BuildLeftPanel must have entered them.
    buttons_[QStringLiteral("BtnShowMeter")]->setGeometry(mirrorLeft, row1, btnW, btnH);
    buttons_[QStringLiteral("BtnShowLCD")]->setGeometry(mirrorLeft + mirrorPanelW - btnW, row1, btnW, btnH);
    buttons_[QStringLiteral("BtnHideMeter")]->setGeometry(mirrorLeft, row2, btnW, btnH);
    buttons_[QStringLiteral("BtnFreeMeter")]->setGeometry(mirrorLeft + mirrorPanelW - btnW, row2, btnW, btnH);
    const int mirrorTop = row2 + btnH + m - 1;
    scrollBoxLCD_->setGeometry(mirrorLeft, mirrorTop, mirrorPanelW, mirrorPanelH);
    // The meter panel starts hidden: only its header shows.
    for (QWidget* c : {static_cast<QWidget*>(labelMeterName_), static_cast<QWidget*>(scrollBoxLCD_)})
        c->hide();
    for (const char* n : {"BtnShowMeter", "BtnShowLCD", "BtnHideMeter", "BtnFreeMeter"})
        buttons_[QLatin1String(n)]->hide();
    // The parts below the header have their geometry already, so showing them later takes only a
    // greater height and show().
    pLeftTop_->setFixedHeight(headerH + 2);

    panelLeft_->setMinimumWidth(w);
    panelViewParent_->setMinimumWidth(w);

    // The status bar and the object list's minimum height.
    const int statusH = FontHeight(labelStatusMeter_->font()) + 4;
    panelStatus_->setFixedHeight(statusH + 2 * 2 + 2);
    const int row = std::max(QFontMetrics(tvOpen_->font()).horizontalAdvance(QLatin1Char('0')) ? FontHeight(tvOpen_->font()) + 2 : 0,
                             tvOpen_->iconSize().height());
    // Room for the title, seven rows and the bevel at top and bottom.
    const int objectListMin = lTitleObject_->sizeHint().height() + 7 * row + 2 * kBevel;
    pLeftBottom_->setMinimumHeight(objectListMin);

    // The window's smallest size.
    const QToolButton* help = buttons_[QStringLiteral("BtnHelp")];
    const int helpRight = toolBar_->sizeHint().width();
    minWidth_ = std::max(2 * (mirrorPanelW + 2 * mirrorLeft) + kSplitterWidth, helpRight + (help ? 0 : 0));
    // Counts the meter panel at its full opened height although it starts closed, so that opening
    // it still leaves the object list its minimum.
    minHeight_ = mirrorTop + mirrorPanelH + mirrorLeft + objectListMin + toolBar_->height()
                 + panelStatus_->height() + menuBar()->sizeHint().height();
    // What remains of the smallest window for the view once the bars and the tabs are taken off,
    // but at least 50.
    minViewHeight_ = std::max(50, minHeight_ - toolBar_->height() - panelStatus_->height()
                                      - menuBar()->sizeHint().height() - tabSet_->height());
    setMinimumSize(minWidth_, minHeight_);
}

// Restores the stored size, fits it to the screen and centres it. It reads the minimum size, so
// LayoutWindow has to come first.
void TMainZiruvav::PlaceWindow()
{
    int w = settings_.WindowWidth, h = settings_.WindowHeight;
    // A size below 1 in either direction counts as none stored, and both values are replaced
    // together.
    if (w < 1 || h < 1) {
        w = 640;
        h = 480;
    }
    const QRect area = AvailableArea(this);
    w = std::min(w, area.width() + 1);
    h = std::min(h, area.height() + 1);
    // The minimum is applied after the screen's limit and so wins over it: on a very small screen
    // the window is larger than the free area.
    w = std::max(w, minimumWidth());
    h = std::max(h, minimumHeight());
    resize(w, h);
    // With a free area 1920 wide and a window of 640, x is the left edge plus 640. If the window
    // is wider than the area, the difference turns negative and the outer max keeps the left edge
    // on the screen.
    const int x = std::max(area.left(), area.left() + (area.width() - w) / 2);
    const int y = std::max(area.top(), area.top() + (area.height() - h) / 2);
    move(x, y);
}

// Gives the left panel a width and widens the window when the view would fall below its minimum.
// It returns the width after the limits, which can differ from the one asked for.
int TMainZiruvav::SetLeftPanelWidth(int w)
{
    const int minView = panelViewParent_->minimumWidth();
    // With w = 300 and a view minimum of 200 the window needs 2 + 300 + 200 = 502. If the free
    // area is only 480 wide, w is cut to 480 - 2 - 200 + 1 = 279 first. A maximized window keeps
    // its size, and the view gives way instead.
    if (width() < kSplitterWidth + w + minView) {
        const QRect area = AvailableArea(this);
        w = std::min(w, area.width() - kSplitterWidth - minView + 1);
        if (!isMaximized())
            resize(kSplitterWidth + w + minView, height());
    }
    // Comes after the cut to the screen, so the meter header always has its room.
    w = std::max(w, leftMin_);
    splitter_->setSizes({w, std::max(minView, width() - w - kSplitterWidth)});
    // While the list is fitted automatically, the window cannot be dragged so narrow that the
    // fitted list or the view would be squeezed. ApplyAutoSizeDataList takes this limit back.
    if (settings_.AutoSizeDataList)
        setMinimumWidth(std::max(minWidth_, w + kSplitterWidth + minView));
    return w;
}

namespace {

// Width a row needs: the text, one indentation per level including its own, and room for the
// scroll bar. A row with three ancestors is at level 3 and counts four indentations. The text is a
// parameter, so a caption the tree does not hold can be measured too.
int NodeTextNeed(const QTreeWidget* tree, QTreeWidgetItem* item, const QString& text)
{
    int level = 0;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    QFont f = tree->font();
    // Top rows are measured in bold, which is wider than the tree's own font.
    if (level == 0)
        f.setBold(true);
    return TextWidth(f, text) + tree->indentation() * (level + 1)
           + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
}

} // namespace

void TMainZiruvav::AutoSizeObjectList()
{
    // Handle 1 is the one between the two panes; Qt numbers handles from 0 and keeps that first
    // one hidden. It is switched off because the width now follows the contents, not the user.
    splitter_->handle(1)->setCursor(Qt::ArrowCursor);
    splitter_->handle(1)->setEnabled(false);
    // Starting from the minimum less the bevel means an empty tree, or one with short texts only,
    // ends at exactly leftMin_.
    int widest = leftMin_ - 2 * kBevel;
    QTreeWidgetItemIterator it(tvOpen_);
    // The iterator also visits rows inside closed branches, so opening a branch does not make the
    // list too narrow.
    for (; *it; ++it)
        widest = std::max(widest, NodeTextNeed(tvOpen_, *it, (*it)->text(0)));
    SetLeftPanelWidth(widest + 2 * kBevel);
}

// Only ever widens the panel, and looks at this one row, so it costs less than measuring the whole
// tree.
void TMainZiruvav::FitObjectListToNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const int need = NodeTextNeed(tvOpen_, node, node->text(0)) + 2 * kBevel;
    if (need > panelLeft_->width())
        SetLeftPanelWidth(need);
}

// Measures the whole tree as if node already had the given text. Unlike FitObjectListToNode it
// sets the width in every case, so the panel can shrink as well.
void TMainZiruvav::FitObjectListToText(QTreeWidgetItem* node, const QString& text)
{
    int widest = leftMin_ - 2 * kBevel;
    QTreeWidgetItemIterator it(tvOpen_);
    for (; *it; ++it)
        widest = std::max(widest, NodeTextNeed(tvOpen_, *it, *it == node ? text : (*it)->text(0)));
    SetLeftPanelWidth(widest + 2 * kBevel);
}

// Switches between the fitted list and a splitter the user drags. The second branch undoes what
// AutoSizeObjectList and SetLeftPanelWidth did: handle, cursor and the raised minimum width. The
// panel keeps its present width.
void TMainZiruvav::ApplyAutoSizeDataList()
{
    if (settings_.AutoSizeDataList) {
        AutoSizeObjectList();
        return;
    }
    splitter_->handle(1)->setEnabled(true);
    splitter_->handle(1)->setCursor(Qt::SplitHCursor);
    setMinimumWidth(minWidth_);
}

void TMainZiruvav::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Only the normal size is remembered for PlaceWindow; a maximized or full-screen size would
    // otherwise replace it.
    if (!isMaximized() && !isMinimized() && !isFullScreen()) {
        settings_.WindowWidth = width();
        settings_.WindowHeight = height();
    }
    // Resize events can come before the status bar is built. The hint takes half the window less
    // 2, so 398 at a width of 800, and the meter field gets the rest.
    if (pStatusHint_)
        pStatusHint_->setFixedWidth(std::max(0, width() / 2 - 2));
}

// ---- Views ------------------------------------------------------------------------------

int TMainZiruvav::CurrentViewTab() { return tabSet_ ? tabSet_->TabIndex() : -1; }

// Gives 0 as long as the views do not exist, so callers need no check of their own.
int TMainZiruvav::TableCurrentSample() { return views_ ? views_->TableCurrentSample() : 0; }

void TMainZiruvav::TableGoToSample(int sample)
{
    if (views_)
        views_->TableGoToSample(sample);
}

void TMainZiruvav::RefreshHeaderView()
{
    if (views_) {
        // Only a node at level 3 has a data unit. At other levels the view gets the node with a
        // null unit.
        TTreeNode* node = SelectedNode();
        views_->RefreshHeader(node, GetNodeLevel(node) == 3 ? NodeData(node) : nullptr);
    }
}

// Does the whole switch to another tab and answers whether it may happen. A refusal comes before
// anything is touched, so the old view stays intact.
bool TMainZiruvav::TabSetChange(int newTab)
{
    // A negative index means no tab: it is accepted, and the view shown stays in place.
    if (newTab < 0)
        return true;
    if (newTab >= int(tabSet_->Tabs().size()) || !views_->Exists(newTab))
        return false;
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;

    // The table's cell editor is put away while its view is still the shown one.
    views_->HideTableEditor();
    // The new tab is passed on to each of these, because CurrentViewTab() still gives the old one
    // until this method has returned.
    UpdateViewMenuCommands(newTab);
    UpdatePrintCommands(newTab, node);
    UpdateChartTabCommands(newTab, node);
    UpdateStatCommands(newTab, node);
    UpdateZoomCommands(newTab, node);
    UpdateLimitBandCommands(newTab, node);
    const int old = tabSet_->TabIndex();
    // The old view leaves the layout before it is hidden, or the layout would go on holding it
    // beside the new one.
    if (QWidget* shown = views_->Frame(old)) {
        panelView_->layout()->removeWidget(shown);
        shown->hide();
    }
    static const char* const items[] = {"MenuShowHeader", "MenuShowComment", "MenuShowTable",
                                        "MenuShowChart", "MenuShowStat"};
    for (int t = 0; t < 5; ++t)
        Command(QLatin1String(items[t]))->setChecked(t == newTab);

    QWidget* frame = views_->Frame(newTab);
    // The call is kept apart because its moment differs: most views are filled first and then
    // shown.
    const auto place = [&] {
        panelView_->layout()->addWidget(frame);
        frame->show();
    };
    switch (newTab) {
    // Header and comment have no stale flag; they are filled again at each visit.
    case TabHeader:
        views_->RefreshHeader(node, unit);
        place();
        break;
    case TabComment:
        views_->RefreshComment(node, unit);
        place();
        break;
    case TabTable:
        // A full rebuild is done only when the data changed since the last visit. Otherwise the
        // view just moves to the current selection, and the same goes for the statistics below.
        if (TableRefresh)
            views_->RebuildTable(node, unit);
        else
            views_->TableShowSelection(node, unit);
        TableRefresh = 0;
        place();
        break;
    case TabChart:
        // The chart is placed before it is set up, so SetupChart works on a frame that already
        // stands in the view area.
        place();
        if (ChartRefresh)
            views_->SetupChart(node, unit);
        ChartRefresh = 0;
        break;
    default:
        place();
        if (StatsRefresh)
            views_->RebuildStatistics(node, unit);
        else
            views_->StatisticsShowSelection(node, unit);
        StatsRefresh = 0;
        break;
    }
    // A mode started on the chart must not stay armed while another view is shown.
    if (newTab != TabChart)
        views_->CancelChartModes();
    return true;
}

// Rebuilds nothing itself. Each flag stays up until TabSetChange next opens its view, so views
// that are not looked at cost no work.
void TMainZiruvav::MarkViewsStale()
{
    TableRefresh = ChartRefresh = StatsRefresh = 1;
}

void TMainZiruvav::RefreshWindow() { repaint(); }

void TMainZiruvav::SetStatusHint(const QString& text)
{
    if (pStatusHint_)
        pStatusHint_->setText(text);
}

// Left edge of the handle between the panes in screen coordinates, or 0 while there is no
// splitter.
int TMainZiruvav::SplitterScreenX()
{
    return splitter_ && splitter_->handle(1) ? splitter_->handle(1)->mapToGlobal(QPoint(0, 0)).x() : 0;
}

QCursor TMainZiruvav::ScreenCursor(int number) { return ChartCursor(number); }

// Looks among the window's own actions first, submenu actions included, and leaves other names to
// the base class.
QAction* TMainZiruvav::Command(const QString& name)
{
    const auto it = actions_.find(name);
    if (it != actions_.end())
        return it->second;
    return TViewerServices::Command(name);
}

// Returns null for an unknown name, and also for the two popup roots, which are held in members
// and not in menus_.
QMenu* TMainZiruvav::Menu(const QString& name) const
{
    const auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

QToolButton* TMainZiruvav::ToolButton(const QString& name) const
{
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

QStringList TMainZiruvav::CommandNames() const
{
    QStringList out;
    for (const auto& a : actions_)
        out << a.first;
    return out;
}

// ---- Zoom sub-panel ---------------------------------------------------------------------

void TMainZiruvav::ShowZoomPanel(bool visible, bool forced)
{
    // Nothing to do when the panel is already in the wanted state. zoomChanging_ stops a call that
    // comes back here while a change is still running.
    if (panelZoomAdd_->isVisible() == visible || zoomChanging_)
        return;
    SetZoomPanelVisible(visible, forced);
}

// A plain request to hide is ignored while the pointer is over the panel; forced hides it anyway.
// The arrow on BtnZoomAdd changes only together with the panel.
void TMainZiruvav::SetZoomPanelVisible(bool visible, bool forced)
{
    zoomChanging_ = true;
    const QRect onScreen(panelZoomAdd_->mapToGlobal(QPoint(0, 0)), panelZoomAdd_->size());
    if (visible || forced || !onScreen.contains(QCursor::pos())) {
        panelZoomAdd_->setVisible(visible);
        if (visible) {
            panelZoomAdd_->raise();
            // Start of the time after which TimerTick closes the panel.
            zoomShownAt_ = plat::GetTickCount();
        }
        Command(QStringLiteral("BtnZoomAdd"))->setIcon(SmallArrowGlyph(visible));
    }
    zoomChanging_ = false;
}

void TMainZiruvav::BtnZoomAddClick()
{
    // The point is converted to the window's coordinates because the panel is a child of the
    // window, not of the tool bar. It opens at the lower left corner of the button.
    if (QToolButton* in = ToolButton(QStringLiteral("BtnZoomIn")))
        panelZoomAdd_->move(in->mapTo(this, QPoint(0, in->height())));
    ShowZoomPanel(!panelZoomAdd_->isVisible(), true);
}

void TMainZiruvav::TimerTick()
{
    const uint32_t now = plat::GetTickCount();
    // After 5000 ms each tick asks again without force, so the panel stays as long as the pointer
    // is on it and closes soon after it leaves. The unsigned difference holds when the tick
    // counter wraps: shown at 0xFFFFFF00 and now at 100 gives 356 ms.
    if (panelZoomAdd_->isVisible() && now - zoomShownAt_ >= uint32_t(kZoomPanelHideMs))
        ShowZoomPanel(false, false);
    // Reading the difference as signed keeps the test right across a wrap: with a deadline of 100
    // and now at 0xFFFFFFF0 it is -116, so not yet due. The flag is cleared first, so the work is
    // done once.
    if (blinkArmed_ && int32_t(now - blinkDeadline_) >= 0) {
        blinkArmed_ = false;
        // The node was stored when the timer was armed, so it must still be in the tree at this
        // moment. The tree is repainted because the mark lives in the unit, not in the item.
        if (TData* unit = GetNodeLevel(blinkNode_) == 3 ? NodeData(blinkNode_) : nullptr) {
            unit->SetNewMark(0);
            tvOpen_->viewport()->update();
        }
        blinkNode_ = nullptr;
    }
    MeterTimerActions(now);
}

// Arms one timer for one node: a later call replaces the pending node, and a call for a node
// without a fresh mark disarms it. A null node stands for the selected one.
void TMainZiruvav::ArmNewDataBlink(TTreeNode* node)
{
    if (!node)
        node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    // Only the value 255 starts the timer; TimerTick sets the mark to 0 when the time is up.
    if (unit && unit->NewMark() == 255) {
        blinkArmed_ = true;
        blinkDeadline_ = plat::GetTickCount() + 5000;
        blinkNode_ = node;
    } else {
        blinkArmed_ = false;
        blinkDeadline_ = 0;
        blinkNode_ = nullptr;
    }
}

// ---- Keys -------------------------------------------------------------------------------

bool TMainZiruvav::FormKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // True means the key is used up and the focused widget does not get it; eventFilter passes
    // this answer on.
    QWidget* focus = QApplication::focusWidget();
    const auto click = [this](const char* name) {
        QAction* a = Command(QLatin1String(name));
        if (a->isEnabled())
            a->trigger();
    };
    if (focus == tvOpen_ && (key == Qt::Key_Insert || key == Qt::Key_Delete)) {
        TTreeNode* node = SelectedNode();
        if (!node)
            return false;
        // A top row is a file and is closed; anything below it is deleted. False lets the key go
        // on to the tree as well.
        if (key == Qt::Key_Delete) {
            click(GetNodeLevel(node) > 0 ? "BtnDeleteItem" : "BtnCloseFile");
            return false;
        }
        // Asked before the question is put, so the user is not made to confirm something that
        // cannot be done.
        if (!Command(QStringLiteral("BtnAddItem"))->isEnabled())
            return false;
        QString what;
        if (GetNodeLevel(node) == 3) {
            TData* unit = NodeData(node);
            // At least 1, so the noun has a valid number even if nothing is marked as selected.
            // With three rows selected the text speaks of the selected items; with one it gives
            // the noun and the caption in quotes.
            const int count = std::max(1, int(tvOpen_->selectedItems().size()));
            const QString noun = GetMeasureNoun(unit && unit->IsHistory(), QLatin1Char('B'), count, language_);
            what = count > 1 ? (language_ == LangIndexEnglish ? QStringLiteral("selected ") : QStringLiteral("zaznaczone "))
                                   + noun
                             : noun + QStringLiteral(" '") + GetNodeCaption(node) + QLatin1Char('\'');
        } else {
            what = GetNodeCaption(node);
        }
        const QString text = language_ == LangIndexEnglish
                                 ? QStringLiteral("Add ") + what + QStringLiteral(" to PROCESSED DATA?")
                                 : QStringLiteral("Dodać ") + what + QStringLiteral(" do ZESTAWIENIA?");
        // Insert is used up whatever the answer, even after a no.
        if (ConfirmYesNo(this, text, QString::fromUtf8(ProgramCaption), MB_ICONQUESTION))
            click("BtnAddItem");
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape both leaves the chart's mode and closes the zoom panel, and is still passed on so
        // that the focused widget can react to it.
        views_->ChartEscape();
        ShowZoomPanel(false, true);
        return false;
    }
    // Control must be the only one of the four modifiers held, so Ctrl+Shift+S is not taken for
    // Ctrl+S. Other flags, such as the keypad's, are ignored.
    if ((mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier))
        == Qt::ControlModifier) {
        if (key == Qt::Key_O) {
            click("BtnOpen");
            return true;
        }
        if (key == Qt::Key_S) {
            click("BtnSave");
            return true;
        }
    }
    return false;
}

bool TMainZiruvav::FormKeyPress(QChar c)
{
    // Letters typed into an editable field belong to that field and are not collected. Read-only
    // fields take part, since typing does nothing there.
    QWidget* focus = QApplication::focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(focus); e && !e->isReadOnly())
        return false;
    if (auto* e = qobject_cast<QTextEdit*>(focus); e && !e->isReadOnly())
        return false;
    if (auto* e = qobject_cast<QPlainTextEdit*>(focus); e && !e->isReadOnly())
        return false;
    const uint32_t now = plat::GetTickCount();
    // A pause of more than 5 s starts the word afresh.
    if (now - typedAt_ > uint32_t(kTypedWordMs))
        typed_.clear();
    typedAt_ = now;
    typed_ += c;
    // Only the last 16 characters are kept, so the word looked for must not be longer than that.
    // Comparing the end means that letters typed before it do no harm.
    if (typed_.size() > 16)
        typed_ = typed_.right(16);
    if (typed_.endsWith(QLatin1String(kDataInfoWord), Qt::CaseInsensitive))
        ShowDataInfo();
    // Lists and combo boxes search their items by typed letters, which the typed word
    // must not do; the space key stays theirs (the band grid switches a band with it).
    if (c == QLatin1Char(' '))
        return false;
    return qobject_cast<QAbstractItemView*>(focus) != nullptr || qobject_cast<QComboBox*>(focus) != nullptr;
}

void TMainZiruvav::ShowDataInfo()
{
    // There is one such window at a time. If it exists it is restored and brought forward, and its
    // contents stay as they are.
    if (dataInfo_) {
        dataInfo_->showNormal();
        dataInfo_->raise();
        dataInfo_->activateWindow();
        return;
    }
    dataInfo_ = new TDataInfoForm(this, language_);
    TTreeNode* node = SelectedNode();
    dataInfo_->ShowData(GetNodeLevel(node) == 3 ? NodeData(node) : nullptr);
    dataInfo_->show();
}

// Refreshes the info window only when it shows this very unit; a change to another unit leaves it
// alone.
void TMainZiruvav::DataUnitChanged(TData* unit)
{
    if (dataInfo_ && dataInfo_->Unit() == unit)
        dataInfo_->ShowData(unit);
}

// ---- Events -----------------------------------------------------------------------------

bool TMainZiruvav::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        // Answering true keeps the tip away from QMainWindow, which would send it to a status bar
        // of its own, while this window uses the hint panel.
        SetStatusHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    case QEvent::Leave:
        SetStatusHint(QString());
        break;
    case QEvent::WindowActivate:
        AppActivate(true);
        break;
    case QEvent::WindowDeactivate:
        AppActivate(false);
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

bool TMainZiruvav::eventFilter(QObject* watched, QEvent* e)
{
    // While the window is being taken down, the members used below may be gone already, so events
    // are only passed through.
    if (destroying_)
        return QMainWindow::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    // Dialogs are windows of their own, so their keys and tool tips are not handled here.
    const bool ours = w && w->window() == this;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // A right click on any filtered widget closes the zoom panel, even with the pointer over
        // it, and then goes on to its target.
        if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && panelZoomAdd_->isVisible())
            ShowZoomPanel(false, true);
        if (watched == logo_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            logoPressed_ = true;
        break;
    case QEvent::MouseButtonRelease:
        if (watched == logo_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // The release must be inside the logo and follow a press on it, as with a button;
            // sliding off before letting go cancels the click.
            const bool inside = logo_->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint());
            if (logoPressed_ && inside && OpenUrl)
                OpenUrl(QString::fromLatin1(kMakerWebPage));
            logoPressed_ = false;
        }
        break;
    case QEvent::Enter:
        if (watched == logo_)
            SetStatusHint(QString::fromLatin1(kMakerWebAddress));
        break;
    case QEvent::Leave:
        if (watched == logo_)
            SetStatusHint(QString());
        break;
    case QEvent::ToolTip:
        // Swallowing the event is enough to stop the tool tip, and the tips themselves stay set
        // for when hints are switched on again.
        if (ours && !settings_.ShowHint)
            return true;
        break;
    case QEvent::Resize:
        // The chart and the statistics take the view area's size while they are not
        // shown, so that they are ready when their tab is chosen.
        if (watched == panelView_)
            for (int tab : {TabChart, TabStatistics})
                if (QWidget* f = views_->Frame(tab); f && !f->isVisible())
                    f->setGeometry(panelView_->contentsRect().adjusted(ViewPanelBorder(), ViewPanelBorder(),
                                                                       -ViewPanelBorder(), -ViewPanelBorder()));
        break;
    case QEvent::KeyRelease:
        // A key that a widget does not use travels on to its parents and passes this filter each
        // time. Taking only the focus widget's turn makes it count once.
        if (ours && watched == QApplication::focusWidget() && CurrentViewTab() == TabChart) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Shift || key == Qt::Key_Control)
                views_->ChartShiftStateChanged();
        }
        break;
    case QEvent::KeyPress:
        if (ours && watched == QApplication::focusWidget()) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control) && CurrentViewTab() == TabChart)
                views_->ChartShiftStateChanged();
            // The key codes come first; a key that is not used there is then tried as a typed
            // character.
            if (FormKeyDown(k->key(), k->modifiers()))
                return true;
            // Keys such as Delete or Control with a letter carry no text or a control character,
            // so they do not disturb the typed word.
            if (!k->text().isEmpty() && k->text().at(0).isPrint() && FormKeyPress(k->text().at(0)))
                return true;
        }
        break;
    case QEvent::DragEnter:
        // Accepting here is what lets the later Drop event arrive; a drag without any addresses is
        // left to the default handling.
        if (watched == pLeftBottom_ && static_cast<QDragEnterEvent*>(e)->mimeData()->hasUrls()) {
            static_cast<QDragEnterEvent*>(e)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == pLeftBottom_) {
            auto* d = static_cast<QDropEvent*>(e);
            QStringList files;
            // Only entries that are files on this system are kept, so the list passed on can be
            // empty.
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile())
                    files << u.toLocalFile();
            d->acceptProposedAction();
            AcceptDroppedFiles(files);
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace ziruvav
