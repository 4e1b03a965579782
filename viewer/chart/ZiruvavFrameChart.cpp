// The chart frame: its controls, captions, pictures, clean-up and window events.
#include "ZiruvavFrameChart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include "AlignPanel.h"
#include "CheckBoxIndex.h"
#include "DualTrackBar.h"
#include "QUBDateTimeEdit.h"
#include "QUBTimeEdit.h"
#include "ViewerServices.h"
#include "ZiruvavFrameChartGrid.h"
#include "ZiruvavData.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTime.h"

namespace ziruvav {

QColor ParamColor(int index)
{
    static const QColor colors[6] = {QColor(0, 0, 255),   QColor(255, 0, 255), QColor(0, 128, 0),
                                     QColor(128, 0, 128), QColor(128, 128, 0), QColor(128, 0, 0)};
    // Wraps in both directions. In C++ the remainder of a negative number is negative, hence the
    // second step: -1 gives -1 + 6 = 5, the last colour.
    return colors[((index % 6) + 6) % 6];
}

// ---------------------------------------------------------------- TChartImage

TChartImage::TChartImage(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to erase the widget before painting, so paintEvent must cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are delivered without a button held, so OnMouseMove also follows a hovering mouse.
    setMouseTracking(true);
}

void TChartImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Picture decides whether anything is drawn; when Compose is set, the image it returns is
    // drawn in its place. Compose runs on every such paint.
    if (!Picture.isNull())
        p.drawImage(0, 0, Compose ? Compose() : Picture);
}

void TChartImage::mousePressEvent(QMouseEvent* e)
{
    // A handler that is not set is skipped. Positions are cut to whole pixels of this widget,
    // which are also pixels of the picture, since that is drawn at 0, 0.
    if (OnMouseDown)
        OnMouseDown(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TChartImage::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e->modifiers(), e->buttons(), int(e->position().x()), int(e->position().y()));
}

void TChartImage::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TChartImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick();
    // Qt's default handler for a double click calls mousePressEvent, so OnMouseDown runs as well,
    // after OnDblClick.
    QWidget::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------- helpers

namespace {

QFont ChartFont(bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(bold);
    return f;
}

QFont SmallFont(bool bold = false)
{
    QFont f(QStringLiteral("Small Fonts"), 7);
    f.setBold(bold);
    return f;
}

QFont Bold13px()
{
    // Sized in pixels and not in points, so unlike the other two fonts its size does not follow
    // the screen's resolution.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

int TextW(const QFont& f, const QString& s) { return QFontMetrics(f).horizontalAdvance(s); }
int TextH(const QFont& f) { return QFontMetrics(f).height(); }

QLabel* MakeLabel(QWidget* parent, const QString& text, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // The size fits the text given here. Labels created with an empty text get their width from
    // FitLabel later.
    l->resize(TextW(font, text), TextH(font));
    return l;
}

void FitLabel(QLabel* l)
{
    // Uses the label's present font and text, so it has to be repeated after either changes and
    // before other controls are placed by the label's width.
    l->resize(TextW(l->font(), l->text()), TextH(l->font()));
}

QFrame* MakeBevel(QWidget* parent, bool horizontal)
{
    auto* b = new QFrame(parent);
    b->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
    b->setFrameShadow(QFrame::Sunken);
    return b;
}

// The small pictures of the chart, drawn here in place of bitmap resources.
QImage MakeLoupe()
{
    QImage img(13, 13, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(1, 1, 7, 7);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(8, 8, 11, 11);
    return img;
}

QImage MakeNote(bool pair)
{
    // Transparent ground, unlike the loupe and the cross, whose RGB32 format has no alpha and
    // which therefore cover what lies under them.
    QImage img(pair ? 7 : 9, 13, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    if (pair) {
        p.drawRect(2, 0, 1, 10);
        p.drawEllipse(0, 8, 4, 4);
        p.drawRect(3, 0, 3, 2);
    } else {
        p.drawRect(5, 0, 1, 10);
        p.drawEllipse(1, 8, 5, 4);
        p.drawRect(6, 0, 2, 2);
        p.drawRect(7, 2, 1, 2);
    }
    return img;
}

QImage MakeDiagCross()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(0xC0, 0xFF, 0xC0));
    for (int i = 0; i < 8; ++i) {
        img.setPixel(i, i, qRgb(0x80, 0x80, 0x80));
        img.setPixel(7 - i, i, qRgb(0x80, 0x80, 0x80));
    }
    return img;
}

} // namespace

QString TFrameChart::Tr(const char* polish, const char* english) const
{
    // Language 1 is English and any other value Polish. The literals hold Polish letters, so they
    // are read as UTF-8.
    return QString::fromUtf8(Language_ == 1 ? english : polish);
}

QAction* TFrameChart::MainCommand(const char* name) const
{
    return ViewerServices().Command(QString::fromLatin1(name));
}

QAction* TFrameChart::MenuItem(const QString& name) const
{
    // A linear search over the names that CreateMenus entered; an unknown name gives null, which
    // the caller has to expect. Separators are not in the list.
    for (const auto& [n, a] : menuItems_)
        if (n == name)
            return a;
    return nullptr;
}

// ---------------------------------------------------------------- creation

TFrameChart::TFrameChart(QWidget* owner, uint8_t language) : QScrollArea(owner), Language_(language)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(ChartFont());
    // The order matters from here to the end of the constructor: ApplyLanguage writes into
    // controls and menu items that must exist, and PlaceControls measures the captions that
    // ApplyLanguage has set.
    CreateControls();
    CreateMenus();
    InstallHooks();
    ApplyLanguage();

    const QChar ds = DataDateSeparator(), ts = DataTimeSeparator();
    DateFormat = QStringLiteral("dd") + ds + QStringLiteral("MM") + ds + QStringLiteral("yyyy");
    TimeFormat = QStringLiteral("hh") + ts + QStringLiteral("mm") + ts + QStringLiteral("ss");
    // The text of an unset level, -32768 in tenths. PlaceControls measures it for the width of the
    // readout columns, so it is made before that call.
    UnsetDbText = FormatLevel(-3276.8) + QStringLiteral("dB");
    TintColor = QColor(QRgb(MixColors(0xFFFFFF, 0xC0C0C0)));
    // Comes before PlaceControls and BuildCheckerBitmaps, which both hand BandMarkBitmap to the
    // grid's delegate.
    LoadBitmaps();
    FormatDose(DoseUnitStepTp_, 0);
    FormatDose(DoseUnitStepTe_, 0);
    PlaceControls();
    BuildCheckerBitmaps();
    Updating_ = 1;
    hide();
}

TFrameChart::~TFrameChart()
{
    // Set before the clean-up, so that a resize arriving during it leaves resizeEvent early and
    // does not lay out or redraw a chart that is being taken down.
    destroying_ = true;
    FreeResources();
}

void TFrameChart::LoadBitmaps()
{
    LoupeBitmap = MakeLoupe();
    NoteBitmap = MakeNote(false);
    NoteBitmap2 = MakeNote(true);
    DiagCrossBitmap = MakeDiagCross();
    // The band mark depends on the chart's font, so it would have to be made again if that font
    // changed.
    BandMarkBitmap = MakeBandMark(ChartFont());
}

void TFrameChart::CreateControls()
{
    // Widgets are created from the outside in, each with its parent, which then owns and deletes
    // it. Every aligning panel gets its item list once its children exist, and the handlers are
    // connected last, so creating the controls runs none of them.
    auto* body = new TAlignPanel(this);
    body->setAutoFillBackground(true);
    setWidget(body);

    LabelShowing = new QLabel(body);
    {
        QFont f = Bold13px();
        LabelShowing->setFont(f);
        LabelShowing->setAlignment(Qt::AlignCenter);
        LabelShowing->setWordWrap(true);
        QPalette pal = LabelShowing->palette();
        pal.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
        LabelShowing->setPalette(pal);
    }
    PanelClient = new TAlignPanel(body);
    PanelWidthMax = new QWidget(body);
    // Has no size of its own here; resizeEvent takes its width as the minimum width of the body.
    // When that exceeds the frame, the horizontal scroll bar appears.
    PanelWidthMax->setGeometry(0, 0, 0, 0);
    PanelWidthMax->lower();
    // Both entries are given the client area. PlaceControls starts with the label shown and
    // PanelClient hidden.
    body->SetItems({{LabelShowing, TAlignPanel::Client}, {PanelClient, TAlignPanel::Client}});

    // Title bar.
    PanelTop = new QLabel(PanelClient);
    PanelTop->setAutoFillBackground(true);
    {
        QPalette pal = PanelTop->palette();
        // Starting colours only; SetActiveCaption later replaces both with those for the active or
        // the inactive state.
        pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
        PanelTop->setPalette(pal);
        PanelTop->setFont(ChartFont(true));
    }
    BtnMaximized = new QToolButton(PanelTop);
    BtnMaximized->setAutoRaise(true);
    BtnMaximized->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));

    // The chart panel.
    PanelChart = new TAlignPanel(PanelClient);
    BevelBottom = MakeBevel(PanelChart, true);
    PanelVertTrack = new QWidget(PanelChart);
    TBVert = new QSlider(Qt::Vertical, PanelVertTrack);
    // A vertical slider has its minimum at the bottom; inverted, it has 0 at the top, as the
    // positions of TDbBarScale require. The keys and the wheel are inverted along with it.
    TBVert->setInvertedAppearance(true);
    TBVert->setInvertedControls(true);
    // With a page step of 0 the slider's own page actions do not move the thumb.
    TBVert->setPageStep(0);
    EditdB = new QLineEdit(PanelVertTrack);
    EditdB->setFont(Bold13px());
    EditdB->setFrame(false);
    PBottomChart = new QWidget(PanelChart);
    PanelHorizDualTrack = new QWidget(PBottomChart);
    LCurLeft = MakeLabel(PanelHorizDualTrack, QString(), ChartFont());
    LCurRight = MakeLabel(PanelHorizDualTrack, QString(), ChartFont());
    ChBShowCut = new QCheckBox(PBottomChart);
    LDescrCutCount = MakeLabel(PBottomChart, QString(), ChartFont());
    LCutCount = MakeLabel(PBottomChart, QStringLiteral("0"), Bold13px());
    PLimit = new QFrame(PBottomChart);
    PLimit->setFrameShape(QFrame::Panel);
    PLimit->setFrameShadow(QFrame::Sunken);
    PLimitCaption = MakeLabel(PLimit, QString(), ChartFont());
    RBLimitConst = new QRadioButton(PLimit);
    RBLimitBand = new QRadioButton(PLimit);
    // Radio buttons with the same parent exclude each other, so this pair in PLimit is independent
    // of the chart-type buttons in PanelLeft.
    RBLimitConst->setChecked(true);
    ChBLockLimitBand = new QCheckBox(PLimit);
    ChBLockLimitBand->setEnabled(false);
    BtnLimitOFF = new QToolButton(PLimit);
    PanelImage = new TAlignPanel(PanelChart);
    Image = new TChartImage(PanelImage);
    PanelScroll = new TAlignPanel(PanelImage);
    ScrollBarChart = new QScrollBar(Qt::Horizontal, PanelScroll);
    ScrollBarChart->setPageStep(0);
    PMarginRightChart = new QWidget(PanelChart);
    PanelScroll->SetItems({{ScrollBarChart, TAlignPanel::Bottom}});
    PanelImage->SetItems({{PanelScroll, TAlignPanel::Bottom}, {Image, TAlignPanel::Client}});
    PanelChart->SetItems({{BevelBottom, TAlignPanel::Bottom},
                          {PBottomChart, TAlignPanel::Bottom},
                          {PanelVertTrack, TAlignPanel::Left},
                          {PMarginRightChart, TAlignPanel::Right},
                          {PanelImage, TAlignPanel::Client}});

    // The bottom panel.
    Splitter = new QFrame(PanelClient);
    PanelBottom = new TAlignPanel(PanelClient);
    BevelTop = MakeBevel(PanelBottom, true);
    PanelLeft = new TAlignPanel(PanelBottom);
    BevelRight = MakeBevel(PanelLeft, false);
    LChartType = MakeLabel(PanelLeft, QString(), ChartFont());
    RB2D = new QRadioButton(PanelLeft);
    RB3D = new QRadioButton(PanelLeft);
    RBBand = new QRadioButton(PanelLeft);
    PanelParam = new QWidget(PanelLeft);
    LParam = MakeLabel(PanelParam, QString(), ChartFont());
    BevelLeftParam = MakeBevel(PanelParam, false);
    // The address of SubscriptRaise_ is passed and not its value, because PlaceControls works the
    // value out only later from the font metrics. The band list's delegate below gets the same
    // address.
    CBParam = new TParamCombo(PanelParam, &SubscriptRaise_);
    PanelBand = new QWidget(PanelLeft);
    LBand = MakeLabel(PanelBand, QString(), ChartFont());
    BevelLeftBand = MakeBevel(PanelBand, false);
    CBBand = new QComboBox(PanelBand);
    CBBand->setMaxVisibleItems(10);
    CBBand->setItemDelegate(new TParamItemDelegate(CBBand, &SubscriptRaise_, false));
    PanelLeft->SetItems({{BevelRight, TAlignPanel::Right},
                         {PanelParam, TAlignPanel::Right},
                         {PanelBand, TAlignPanel::Right}});
    PanelView = new TAlignPanel(PanelBottom);
    PanelViewHeader = new QWidget(PanelView);
    LHeadParam = MakeLabel(PanelViewHeader, QString(), ChartFont());
    LHeadLeftCur = MakeLabel(PanelViewHeader, QString(), ChartFont());
    LHeadMidCur = MakeLabel(PanelViewHeader, QString(), ChartFont());
    LHeadRightCur = MakeLabel(PanelViewHeader, QString(), ChartFont());
    ScrollBoxParam = new TAlignPanel(PanelView);
    ParamScroll = new QScrollArea(ScrollBoxParam);
    ParamScroll->setFrameShape(QFrame::NoFrame);
    ParamScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget hands it over to the scroll area. The area is not
    // told to resize its widget, so ParamHost keeps whatever size it is given by code.
    ParamHost = new QWidget;
    ParamScroll->setWidget(ParamHost);
    ImageUnitDoseTp = new QLabel(ParamHost);
    ImageUnitDoseTe = new QLabel(ParamHost);
    ImageUnitDoseTp->hide();
    ImageUnitDoseTe->hide();
    LabelTe = MakeLabel(ParamHost, QStringLiteral("Te="), Bold13px());
    LabelTe->hide();
    SGBand = new QTableWidget(ScrollBoxParam);
    SGBand->hide();
    SGBand->setFrameShape(QFrame::NoFrame);
    SGBand->horizontalHeader()->hide();
    SGBand->verticalHeader()->hide();
    SGBand->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGBand->setSelectionMode(QAbstractItemView::SingleSelection);
    SGBand->setSelectionBehavior(QAbstractItemView::SelectItems);
    SGBand->setColumnCount(11);
    SGBand->setRowCount(2);
    // The parameter readouts and the band grid share one place; the grid starts hidden.
    ScrollBoxParam->SetItems({{ParamScroll, TAlignPanel::Client}, {SGBand, TAlignPanel::Client}});
    PanelView->SetItems({{PanelViewHeader, TAlignPanel::Top}, {ScrollBoxParam, TAlignPanel::Client}});
    PanelBottom->SetItems({{BevelTop, TAlignPanel::Top},
                           {PanelLeft, TAlignPanel::Left},
                           {PanelView, TAlignPanel::Client}});
    PanelClient->SetItems({{PanelTop, TAlignPanel::Top},
                           {PanelBottom, TAlignPanel::Bottom},
                           {Splitter, TAlignPanel::Bottom},
                           {PanelChart, TAlignPanel::Client}});
    // Done only after all the item lists are set, so that no panel aligns its children by an
    // incomplete list.
    for (TAlignPanel* p : {body, PanelClient, PanelChart, PanelImage, PanelScroll, PanelBottom, PanelLeft,
                           PanelView, ScrollBoxParam})
        p->SetAutoRealign(true);

    // The cursor bar and the cursors' date and time.
    CursorBar = new TDualTrackBar(PanelHorizDualTrack, true, true);
    CursorBar->move(0, 0);
    LeftCursorEdit = new TQUBDateTimeEdit(PanelHorizDualTrack);
    RightCursorEdit = new TQUBDateTimeEdit(PanelHorizDualTrack);
    // Both editors start as disabled displays without a value; UpdateCursorEdit puts in the time
    // once there is data and the cursor is set.
    for (TQUBDateTimeEdit* e : {LeftCursorEdit, RightCursorEdit}) {
        e->SetButtonsVisible(false);
        e->SetFrameVisible(false);
        e->SetTimeMode(true);
        e->SetValueVisible(false);
        e->setEnabled(false);
    }

    // Events.
    connect(ScrollBarChart, &QScrollBar::valueChanged, this, [this] { ScrollBarChartChange(); });
    // "clicked" comes from the user and not from setChecked, so code can set the box, or the
    // chart-type buttons below, without running the handler.
    connect(ChBShowCut, &QCheckBox::clicked, this, [this] { ChBShowCutClick(); });
    for (QRadioButton* rb : {RB2D, RB3D, RBBand})
        connect(rb, &QRadioButton::clicked, this, [this] { RBChartTypeClick(); });
    // Unlike "clicked", this signal also comes when code changes the index or refills the list, so
    // CBParamBandChange has to expect calls the user did not make.
    connect(CBParam, &QComboBox::currentIndexChanged, this, [this] { CBParamBandChange(CBParam); });
    connect(CBBand, &QComboBox::currentIndexChanged, this, [this] { CBParamBandChange(CBBand); });
    // "allow" is passed on by reference, so CursorBarAllowChange can refuse the change. The
    // numbers 0 and 1 below stand for the left and the right cursor, as in UpdateCursorEdit.
    CursorBar->OnAllowChange = [this](TDualTrackBar*, bool& allow) { CursorBarAllowChange(allow); };
    CursorBar->OnLeftChange = [this](TDualTrackBar*) { CursorBarChange(0); };
    CursorBar->OnRightChange = [this](TDualTrackBar*) { CursorBarChange(1); };
    Image->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        ImageMouseDown(b, m, x, y);
    };
    Image->OnMouseMove = [this](Qt::KeyboardModifiers m, Qt::MouseButtons b, int x, int y) {
        ImageMouseMove(m, b, x, y);
    };
    Image->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        ImageMouseUp(b, m, x, y);
    };
    Image->OnDblClick = [this] { ImageDblClick(); };
    // Joins the picture to the frame: TChartImage calls this on each paint, so ScreenPicture is
    // asked for a fresh image every time the widget is repainted.
    Image->Compose = [this] { return ScreenPicture(); };
    PanelChart->OnRealign = [this] { PanelChartResize(); };
    // The recordings list's recording and the position of its player.
    connect(&ViewerEvents(), &TViewerEvents::SoundEventShown, this,
            [this](bool show, int64_t startMs, int64_t lengthMs) { ShowSoundEvent(&ViewerEvents(), show, startMs, lengthMs); });
    // The frame is the context object of the connection, so Qt drops it when the frame is
    // destroyed and no later position reaches a dead frame. The signal's flag is not used; the
    // position is passed on as shown.
    connect(&ViewerEvents(), &TViewerEvents::PlayPosition, this,
            [this](int64_t positionMs, bool) { ShowPlayPosition(true, positionMs); });
    // The button is a plain child of the title label and belongs to no item list, so it is kept 2
    // pixels from the right edge by hand after each alignment.
    PanelClient->OnRealign = [this] {
        BtnMaximized->move(PanelTop->width() - BtnMaximized->width() - 2, 2);
    };
}

void TFrameChart::CreateMenus()
{
    PMenuUse = new QMenu(this);
    PMenuPlay = new QMenu(this);
    // Items are created without text and entered in menuItems_ under their name, by which
    // ApplyLanguage finds them to set the caption. A name added here needs a row in the caption
    // table there, or the item stays blank.
    auto add = [this](QMenu* m, const char* name) {
        QAction* a = m->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        menuItems_.emplace_back(QString::fromLatin1(name), a);
        return a;
    };
    for (const char* n : {"MenuSampleCutUnder", "MenuSampleCutOver", "MenuSampleCutUnderVal",
                          "MenuSampleCutOverVal"})
        add(PMenuUse, n);
    // Separators get an object name only; they are not entered in menuItems_, so MenuItem does not
    // find them.
    PMenuUse->addSeparator()->setObjectName(QStringLiteral("MenuUseSeparator1"));
    for (const char* n : {"MenuSampleCutMark", "MenuSampleCutOutMark", "MenuSampleUseMark",
                          "MenuSampleUseOutMark", "MenuSetCutUse"})
        add(PMenuUse, n);
    // The item was added just above, so the lookup cannot give null here.
    MenuItem(QStringLiteral("MenuSetCutUse"))->setCheckable(true);
    PMenuUse->addSeparator()->setObjectName(QStringLiteral("N1"));
    for (const char* n : {"MCutCurSample", "MCutSampleUp", "MCutSampleDown", "MUseCurSample", "MUseSampleUp",
                          "MUseSampleDown", "MenuSampleUseAll"})
        add(PMenuUse, n);
    PMenuUse->addSeparator()->setObjectName(QStringLiteral("MenuUseSeparator2"));
    for (const char* n : {"MCutCurBand", "MCutBandDown", "MCutBandUp", "MUseCurBand", "MUseBandDown",
                          "MUseBandUp", "MenuUseAllBand"})
        add(PMenuUse, n);
    PMenuUse->addSeparator()->setObjectName(QStringLiteral("MenuUseSeparator3"));
    for (const char* n : {"MenuInfoMark", "MenuSetShowRange", "MChartToClp"})
        add(PMenuUse, n);
    for (const char* n : {"PMenuPlaySingle", "PMenuPlayNormal", "PMenuPlayWindow"})
        add(PMenuPlay, n);
}

void TFrameChart::ApplyLanguage()
{
    // Each control gets its caption in the frame's language (the Polish ones are the
    // designed captions).
    BtnMaximized->setToolTip(Tr("Maksymalizuj", "Maximize"));
    // Only texts are set in this method. Controls keep their old size until they are measured
    // again, which the constructor does through PlaceControls.
    LChartType->setText(Tr("Typ wykresu: ", "Chart type: "));
    RB2D->setText(QStringLiteral("2D"));
    RB3D->setText(QStringLiteral("3D"));
    RBBand->setText(Tr("widmo", "spectrum"));
    LParam->setText(Tr("Parametr: ", "Parameter: "));
    LBand->setText(Tr("Pasmo: ", "Band: "));
    LHeadParam->setText(Tr("Parametr:", "Parameter:"));
    LHeadLeftCur->setText(Tr("Kursor lewy:", "Left marker:"));
    LHeadMidCur->setText(Tr("Między kursorami:", "Between markers:"));
    LHeadRightCur->setText(Tr("Kursor prawy:", "Right marker:"));
    LabelTe->setText(QStringLiteral("Te="));
    LDescrCutCount->setText(Tr("Pominiętych próbek: ", "Skipped samples: "));
    LCutCount->setText(QStringLiteral("0"));
    LCurLeft->setText(Tr("Kursor lewy: ", "Left marker: "));
    LCurRight->setText(Tr("Kursor prawy: ", "Right marker: "));
    ChBShowCut->setText(Tr("Pokaż pominięte próbki i pasma", "Show skipped samples and bands"));
    PLimitCaption->setText(QStringLiteral(" Limit:"));
    RBLimitConst->setText(Tr("stały", "constant"));
    RBLimitBand->setText(Tr("widmowy", "band"));
    ChBLockLimitBand->setText(Tr("Blokuj limit widmowy", "Lock band limit"));
    BtnLimitOFF->setText(Tr("Wyłącz", "OFF"));
    struct Caption {
        const char* name;
        const char* pl;
        const char* en;
    };
    // The names must match those in CreateMenus letter for letter.
    static const Caption menu[] = {
        {"MenuSampleCutUnder", "Pomijaj próbki jeśli UNDER", "Skip samples if UNDER"},
        {"MenuSampleCutOver", "Pomijaj próbki jeśli OVER", "Skip samples if OVER"},
        {"MenuSampleCutUnderVal", "Pomijaj próbki poniżej wartości...", "Skip samples less than..."},
        {"MenuSampleCutOverVal", "Pomijaj próbki powyżej wartości...", "Skip samples greater than..."},
        {"MenuSampleCutMark", "Pomijaj próbki pomiędzy kursorami", "Skip samples between markers"},
        {"MenuSampleCutOutMark", "Pomijaj próbki spoza kursorów", "Skip samples outside markers"},
        {"MenuSampleUseMark", "Użyj próbek pomiędzy kursorami", "Use samples between markers"},
        {"MenuSampleUseOutMark", "Użyj próbek spoza kursorów", "Use samples outside markers"},
        {"MenuSetCutUse", "Zaznacz obszar pomijania/użycia...", "Select skip/use area..."},
        {"MCutCurSample", "Pomiń tę próbkę", "Skip that sample"},
        {"MCutSampleUp", "Pomiń wszystkie poprzednie próbki", "Skip all previous samples"},
        {"MCutSampleDown", "Pomiń wszystkie następne próbki", "Skip all following samples"},
        {"MUseCurSample", "Użyj tej próbki", "Use that sample"},
        {"MUseSampleUp", "Użyj wszystkich poprzednich próbek", "Use all previous samples"},
        {"MUseSampleDown", "Użyj wszystkich następnych próbek", "Use all following samples"},
        {"MenuSampleUseAll", "Użyj wszystkich próbek", "Use all samples"},
        {"MCutCurBand", "Pomiń to pasmo", "Skip that band"},
        {"MCutBandDown", "Pomiń wszystkie pasma poniżej", "Skip all bands below"},
        {"MCutBandUp", "Pomiń wszystkie pasma powyżej", "Skip all bands above"},
        {"MUseCurBand", "Użyj tego pasma", "Use that band"},
        {"MUseBandDown", "Użyj wszystkich pasm poniżej", "Use all bands below"},
        {"MUseBandUp", "Użyj wszystkich pasm powyżej", "Use all bands above"},
        {"MenuUseAllBand", "Użyj wszystkich pasm", "Use all bands"},
        {"MenuInfoMark", "Wyświetl informacje o kursorach", "Show markers info"},
        {"MenuSetShowRange", "Zmień zakres prezentacji", "Change range"},
        {"MChartToClp", "Kopiuj wykres", "Copy chart"},
        {"PMenuPlaySingle", "Odtwórz jeden raz", "Play once"},
        {"PMenuPlayNormal", "Odtwarzaj", "Play"},
        {"PMenuPlayWindow", "Wybierz zdarzenie", "Select event"},
    };
    // A row without a matching item is passed over.
    for (const Caption& c : menu)
        if (QAction* a = MenuItem(QString::fromLatin1(c.name)))
            a->setText(Tr(c.pl, c.en));
}

void TFrameChart::PlaceControls()
{
    // Everything below is derived from font metrics and the captions now set, and later values
    // build on earlier ones: label sizes give the column widths, the radio buttons give the height
    // of the bottom panel, and that height enters the smallest picture height at the end.
    const QFont f8 = ChartFont();
    const QFont f8b = ChartFont(true);
    const int fh = TextH(f8);
    const int cbox = CheckBoxSize();
    for (QLabel* l : {LChartType, LCurLeft, LCurRight, LDescrCutCount, LParam, LBand, LHeadParam,
                      LHeadLeftCur, LHeadMidCur, LHeadRightCur, PLimitCaption})
        FitLabel(l);
    FitLabel(LCutCount);
    ScrollBarChart->setFixedHeight(ScrollBarChart->sizeHint().height());
    PanelScroll->setFixedHeight(ScrollBarChart->height() + 1);

    // Bottom controls.
    ChBShowCut->setFont(f8);
    // The check box is measured as its caption, one space as the gap and the size of the box
    // itself.
    ChBShowCut->resize(TextW(f8, QStringLiteral(" ") + ChBShowCut->text()) + cbox, fh + 2);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{RBLimitConst, RBLimitBand, ChBLockLimitBand}) {
        b->setFont(f8);
        b->resize(TextW(f8, QStringLiteral(" ") + b->text()) + cbox, fh + 2);
        b->move(b->x(), 4);
    }
    BtnLimitOFF->setFont(f8);
    BtnLimitOFF->move(BtnLimitOFF->x(), 2);
    // The height of 1 is provisional: the final one depends on PLimit, which is sized next from
    // the check box. With a text height of 13 the box is 15 high, PLimit 2 * 4 + 15 - 1 = 22 and
    // the button 22 - 2 * 2 = 18.
    BtnLimitOFF->resize(TextW(f8, BtnLimitOFF->text()) + 16, 1);
    PLimit->resize(PLimit->width(), 2 * ChBLockLimitBand->y() + ChBLockLimitBand->height() - 1);
    BtnLimitOFF->resize(BtnLimitOFF->width(), PLimit->height() - 2 * BtnLimitOFF->y());
    PLimitCaption->move(2, (PLimit->height() - PLimitCaption->height()) / 2);

    // The parameter column: wide enough for the widest name a unit can show.
    const QFont sb = SmallFont(true);
    // A name is drawn as a large "L" with small letters after it, so the two fonts are measured
    // apart and added. The longest candidates are "L", then "A" or "G", then the widest of these
    // endings, and "L" with "IMPk".
    int widestSuffix = 0;
    for (const char* s : {"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "MPk", "eq"})
        widestSuffix = std::max(widestSuffix, TextW(sb, QString::fromLatin1(s)));
    const int lw = TextW(f8b, QStringLiteral("L"));
    ParamNameWidth_ = std::max({lw + TextW(sb, QStringLiteral("A")) + widestSuffix + 1,
                                lw + TextW(sb, QStringLiteral("G")) + widestSuffix + 1,
                                lw + TextW(sb, QStringLiteral("IMPk"))});
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    BevelLeftParam->setGeometry(0, 0, 2, 200);
    LParam->move(4, 0);
    CBParam->setFont(f8b);
    // The scroll bar's width is added to leave room for the drop-down button beside the name.
    CBParam->setFixedWidth(sbw + ParamNameWidth_ + 24);
    CBParam->move(6, 0);
    PanelParam->resize(CBParam->x() + CBParam->width() + 4, PanelParam->height());
    // The difference of the ascents, plus 2 pixels, between the large and the small font: ascents
    // of 11 and 9 give 4. The combo boxes created earlier hold the address of this field.
    SubscriptRaise_ = QFontMetrics(f8b).ascent() - QFontMetrics(sb).ascent() + 2;

    // The band column.
    BevelLeftBand->setGeometry(0, 0, 2, 200);
    LBand->move(4, 0);
    CBBand->setFont(f8b);
    // All 29 band names are measured in the frame's language, so the list need not be filled yet
    // for its width to be right.
    int widestBand = 0;
    for (int b = 0; b < 29; ++b)
        widestBand = std::max(widestBand, TextW(f8b, ThirdOctaveBandName(b, Language_)));
    CBBand->setFixedWidth(sbw + widestBand + 24);
    CBBand->move(6, 0);
    PanelBand->resize(CBBand->x() + CBBand->width() + 4, PanelBand->height());

    // The chart-type column.
    Splitter->setFixedHeight(3);
    BevelBottom->setFixedHeight(1);
    BevelTop->setFixedHeight(1);
    BevelRight->setFixedWidth(2);
    LChartType->move(0, 0);
    // y runs down the column; each button is placed under the last one, while TypeColumnWidth_
    // grows to the widest of the heading and the three buttons.
    int y = LChartType->y() + LChartType->height() + 4;
    TypeColumnWidth_ = LChartType->x() + LChartType->width();
    for (QRadioButton* rb : {RB2D, RB3D, RBBand}) {
        rb->setFont(f8b);
        rb->resize(TextW(f8b, QStringLiteral(" ") + rb->text()) + cbox, LChartType->height() + 2);
        rb->move(2, y);
        y += LChartType->height() + 4;
        TypeColumnWidth_ = std::max(TypeColumnWidth_, rb->x() + rb->width());
    }
    PanelLeft->setFixedWidth(PanelParam->width() + TypeColumnWidth_ + PanelBand->width() + BevelRight->width());
    // The least height at which the lowest radio button is still whole. It serves as the
    // splitter's limit and as the starting height of the bottom panel, so both have to change
    // together.
    const int splitterMin = RBBand->y() + RBBand->height() + 2;
    Splitter->setProperty("MinSize", splitterMin);
    BottomHeight_ = splitterMin;
    PanelBottom->setFixedHeight(splitterMin);
    // Centred on the middle radio button. The size hint is used because the box has not been given
    // its final height yet; the headings are then set 2 pixels above the boxes.
    CBParam->move(CBParam->x(), RB3D->y() + (RB3D->height() - CBParam->sizeHint().height()) / 2);
    CBBand->move(CBBand->x(), CBParam->y());
    LParam->move(4, CBParam->y() - LParam->height() - 2);
    LBand->move(4, CBBand->y() - LBand->height() - 2);

    // The title bar.
    const int cap = std::max(15, style()->pixelMetric(QStyle::PM_TitleBarHeight) - 5);
    BtnMaximized->resize(cap + 1, cap);
    PanelTop->setFixedHeight(cap + 4);

    // Readout columns.
    const int v = std::max(TextW(f8b, UnsetDbText), TextW(f8b, QStringLiteral("000,0dB")));
    const int c = std::max(v, LHeadLeftCur->width());
    PanelViewHeader->setFixedHeight(LChartType->height() + 4);
    LHeadParam->move(4, 0);
    // Each heading starts 8 pixels after the end of the one before, so the left one fixes the
    // place of the other two.
    LHeadLeftCur->move(fh + ParamNameWidth_ + c - LHeadLeftCur->width() + 18, 0);
    LHeadMidCur->move(LHeadLeftCur->x() + LHeadLeftCur->width() + 8, 0);
    LHeadRightCur->move(LHeadMidCur->x() + LHeadMidCur->width() + 8, 0);
    const int colon = TextW(f8, QStringLiteral(":"));
    // Readouts are aligned by their right edges. The outer columns end where the heading ends
    // without its colon; the middle one is centred under its heading: at x 100, width 90 and v 50
    // its edge is 100 + 20 + 50 = 170.
    LeftReadoutRight_ = LHeadLeftCur->x() + LHeadLeftCur->width() - colon;
    MidReadoutRight_ = LHeadMidCur->x() + (LHeadMidCur->width() - v) / 2 + v;
    RightReadoutRight_ = LHeadRightCur->x() + LHeadRightCur->width() - colon;

    // The cursor bar with the cursors' editors under it.
    CursorBar->move(0, 0);
    LCurLeft->move(0, CursorBar->height());
    const int editH = LeftCursorEdit->height();   // the editors size themselves
    LeftCursorEdit->move(LCurLeft->width(), CursorBar->height());
    // Only the height is settled here. The right editor's x follows from its width, so
    // UpdateCursorEdit sets it and moves the label along.
    RightCursorEdit->move(RightCursorEdit->x(), CursorBar->height());
    // The label is moved a second time because it can be centred on the editor only now that the
    // editor's height is known.
    LCurLeft->move(0, CursorBar->height() + (editH - LCurLeft->height()) / 2);
    LCurRight->move(RightCursorEdit->x() - LCurRight->width(), LCurLeft->y());
    PanelHorizDualTrack->setFixedHeight(CursorBar->height() + editH);

    // The band grid.
    SGBand->setFont(f8);
    SGBand->move(4, 0);
    SGBand->setShowGrid(true);
    // In the constructor this runs before the checker pixmaps are drawn. The delegate gets their
    // addresses, and BuildCheckerBitmaps hands it the look again once they are filled.
    gridDelegate_ = new TBandGridDelegate(SGBand, BandGridLook());
    SGBand->setItemDelegate(gridDelegate_);

    // The dB bar and edit.
    EditdB->setFixedHeight(TextH(EditdB->font()) + 4);
    EditdB->setFixedWidth(TextW(EditdB->font(), QStringLiteral("000,0")) + 4);
    TBVert->setFixedWidth(16 + 6);
    PanelVertTrack->setFixedWidth(EditdB->width() + 2);
    TBVert->move(PanelVertTrack->width() - TBVert->width(), 0);
    EditdB->move(0, 0);

    PanelClient->hide();
    // What is left of the least view height once all the fixed parts are taken off, but at least
    // 20 pixels: 400 less 250 gives 150, while 260 less 250 would give 10 and is raised to 20.
    MinImageHeight_ = std::max(20, ViewerServices().MinViewHeight() - Splitter->height() - splitterMin -
                                       BevelBottom->height() - PanelTop->height() - PanelScroll->height() -
                                       (fh + PanelHorizDualTrack->height() + 8));
    PMarginRightChart->setFixedWidth(0);
    LabelShowing->show();
}

void TFrameChart::BuildCheckerBitmaps()
{
    // Dots fall where x and y are both even or both odd. As 8 is even, the pattern runs on without
    // a seam when the pixmap is tiled.
    auto make = [](const QColor& ground, const QColor& dots) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(ground);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((x % 2) == (y % 2))
                    img.setPixel(x, y, dots.rgb());
        return QPixmap::fromImage(img);
    };
    const QColor hl = palette().color(QPalette::Highlight);
    // The dots are the inverse of the highlight colour, so they are taken from the theme together
    // with the ground.
    CheckerHighlight = make(hl, InvertColor(hl));
    CheckerGrid = make(SGBand ? SGBand->palette().color(QPalette::Button) : palette().color(QPalette::Button),
                       Qt::black);
    // In the constructor the delegate exists already by this point, and on a palette change it
    // still has the look from before, so it is given a new one each time.
    if (gridDelegate_)
        gridDelegate_->SetLook(BandGridLook());
}

TBandGridLook TFrameChart::BandGridLook() const
{
    TBandGridLook look;
    look.Mark = BandMarkBitmap;
    // These two are the addresses of the frame's own pixmaps, so a look must not be used after the
    // frame is gone. The mark is set from BandMarkBitmap directly.
    look.CheckerFocused = &CheckerHighlight;
    look.CheckerPlain = &CheckerGrid;
    look.SubscriptRaise = SubscriptRaise_;
    return look;
}

void TFrameChart::FreeResources()
{
    // Whoever comes first does the work; a second call, such as the destructor's after an earlier
    // clean-up, returns at once.
    if (freed_)
        return;
    freed_ = true;
    FreeSeries();
    HideInfoMarker(false);
    HideLimitOverlay(false);
    HideLeftCursorOverlay(false);
    HideRightCursorOverlay(false);
    PlayPositionMs_ = -1;
    ClearParamControls();
    // The data is forgotten and not deleted, as the frame does not own it. This comes last, so the
    // steps above still find the pointers as they were.
    Data_ = nullptr;
    LastData_ = nullptr;
}

// ---------------------------------------------------------------- window events

void TFrameChart::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    // The base class has to handle the event in any case, since it sizes the viewport; only the
    // chart's own work is left out during set-up and destruction.
    if (destroying_ || settingUp_)
        return;
    if (QWidget* body = widget()) {
        // The body is widened before it is aligned, so that its panels are laid out for the width
        // they will really have.
        body->setMinimumWidth(PanelWidthMax->width());
        if (auto* p = dynamic_cast<TAlignPanel*>(body))
            p->Realign();
    }
    // The bottom panel is arranged first, since its height decides what is left for the picture,
    // and the layout is computed from the result. The comparison below then spares a redraw when
    // the picture's size is the one last painted.
    ArrangeBottomPanel();
    ComputeLayout();
    if (Image->width() != PaintedWidth_ || ImageHeightUsed_ != PaintedHeight_)
        RedrawChart();
}

void TFrameChart::showEvent(QShowEvent* e)
{
    QScrollArea::showEvent(e);
    // Done only with data, a valid layout and chart kind 1 or 2; showing an empty frame changes
    // nothing here.
    if (Data_ && Layout_.Valid && (ChartKind_ == 1 || ChartKind_ == 2))
        UpdateZoomButtons();
}

void TFrameChart::changeEvent(QEvent* e)
{
    QScrollArea::changeEvent(e);
    // The checker pixmaps have the theme's colours painted into them and do not follow the palette
    // by themselves, so they are drawn again.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
        BuildCheckerBitmaps();
}

void TFrameChart::leaveEvent(QEvent* e)
{
    QScrollArea::leaveEvent(e);
    // What belongs to the mouse position goes when the mouse leaves: the info marker, the tool tip
    // and the hint in the status bar.
    HideInfoMarker(true);
    Image->setToolTip(QString());
    ViewerServices().SetStatusHint(QString());
}

void TFrameChart::SetActiveCaption(bool active)
{
    QPalette pal = PanelTop->palette();
    // Colours come from the application's palette and not from the label's own, which this method
    // overwrites; switching back and forth therefore gives the same colours each time.
    const QPalette app = QApplication::palette();
    pal.setColor(QPalette::Window, active ? app.color(QPalette::Active, QPalette::Highlight)
                                          : app.color(QPalette::Inactive, QPalette::Mid));
    pal.setColor(QPalette::WindowText, active ? app.color(QPalette::Active, QPalette::HighlightedText)
                                              : app.color(QPalette::Inactive, QPalette::Window));
    PanelTop->setPalette(pal);
}

// ---------------------------------------------------------------- cursors' date and time

void TFrameChart::UpdateCursorEdit(uint8_t which)
{
    if (!Data_)
        return;
    const bool timeOnly = Data_->HasNoStartDate();
    // Both editors follow the unit, whichever cursor is being updated, and the mode is set only
    // when it differs. This comes before the right editor is placed, since its width is read
    // there.
    for (TQUBDateTimeEdit* e : {LeftCursorEdit, RightCursorEdit})
        if (e->TimeMode() != timeOnly)
            e->SetTimeMode(timeOnly);
    TQUBDateTimeEdit* e = which == 0 ? LeftCursorEdit : RightCursorEdit;
    const int32_t cursor = which == 0 ? Data_->CursorA() : Data_->CursorB();
    // The handler is taken off while the editor is filled, so that setting the value does not come
    // back as a change by the user. It is put back below, so no return may be added in between.
    auto keep = e->OnChange;
    e->OnChange = nullptr;
    // A negative cursor means that it is not set, and the editor then shows no value.
    if (cursor < 0) {
        e->SetDateTime(0);
        e->SetValueVisible(false);
    } else {
        // Time is counted in days, so the offset in milliseconds is divided by the length of a
        // day: cursor 120 at 500 ms per sample lies 60000 ms, one minute, after the start.
        e->SetDateTime(Data_->StartTime() + double(cursor) * Data_->SamplePeriodMs() / MsPerDay);
        e->SetValueVisible(true);
    }
    e->OnChange = keep;
    if (which == 1) {
        // The right editor ends 8 pixels past the bar's inner end: a bar at 0 with width 600 and
        // margin 10, and an editor 120 wide, give 600 - 10 + 8 - 120 = 478. The label then moves
        // to end where the editor begins.
        const int left = CursorBar->x() + CursorBar->width() - CursorBar->Margin() + 8 - e->width();
        if (left != e->x()) {
            e->move(left, e->y());
            LCurRight->move(e->x() - LCurRight->width(), LCurRight->y());
        }
    }
}

int TFrameChart::ScreenDpi() const
{
    // Falls back on the primary screen, and on 96 dpi when there is no screen at all.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? int(std::lround(s->logicalDotsPerInch())) : 96;
}

} // namespace ziruvav
