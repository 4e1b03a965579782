#include <gtest/gtest.h>

#include "FormSpyCOM.h"
#include "GoldenImage.h"
#include "SpyCOMHelpers.h"
#include "SpyCOMLayout.h"
#include "SpyCOMPanels.h"
#include "TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <memory>

using namespace meterlink;

namespace {

void Drag(QWidget* w, const std::vector<int>& moves)
{
    const QPointF at(w->width() / 2.0, 1);
    const QPointF g = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    for (int dy : moves) {
        QMouseEvent move(QEvent::MouseMove, at + QPointF(0, dy), g + QPointF(0, dy), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    const int last = moves.empty() ? 0 : moves.back();
    QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(0, last), g + QPointF(0, last), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QWidget* Child(QWidget* w, const char* name) { return w->findChild<QWidget*>(QString::fromLatin1(name)); }

} // namespace

TEST(TrafficLayout, PaneHeightsInWholeLines)
{
    EXPECT_EQ(PaneTitleBarHeight(), 27);
    struct Case { int height, lineHeight, fit, lines; };
    const Case cases[] = {
        {0, 12, 27, 0},    {27, 12, 27, 0},   {38, 12, 27, 0},   {39, 12, 39, 1},
        {240, 12, 231, 17}, {231, 12, 231, 17}, {100, 20, 87, 3},  {107, 20, 107, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitPaneHeight(c.height, c.lineHeight), c.fit) << c.height << "/" << c.lineHeight;
        EXPECT_EQ(PaneLinesInHeight(c.height, c.lineHeight), c.lines) << c.height << "/" << c.lineHeight;
        // Back from lines to the height: the fitted one.
        EXPECT_EQ(PaneHeightForLines(c.lines, c.lineHeight), c.fit) << c.height << "/" << c.lineHeight;
    }
    // The pane itself, with the viewer's cells.
    TDualBuf pane(nullptr, 3);
    const int lh = Cells().LineHeight;
    pane.resize(400, 10);
    pane.SetLineCount(10);
    EXPECT_EQ(pane.height(), 27 + 10 * lh);
    EXPECT_EQ(pane.LinesInHeight(), 10);
    EXPECT_EQ(pane.FitHeight(pane.height() + lh - 1), pane.height());
    EXPECT_EQ(pane.TitleBarHeight(), 27);
}

TEST(TrafficLayout, WindowHeightsFromItsParts)
{
    TViewerMetrics m;
    m.FrameWidth = m.FrameHeight = 4;
    m.Caption = 20;
    m.Menu = 19;
    m.WorkHeight = 800;
    m.StatusBar = 50;
    m.Splitters = 6;
    const int fixed = 6 + 50 + 8 + 20 + 19;   // 103
    struct Case { int h, shown, splitters, pane; };
    const Case cases[] = {
        {1000, 3, 6, 231},   // the work area bounds h: (800 - 103) / 3 = 232 -> 17 lines
        {800, 3, 6, 231},
        {400, 3, 6, 99},     // (400 - 103) / 3 = 99 -> 6 lines
        {400, 2, 3, 147},    // (400 - 100) / 2 = 150 -> 10 lines
        {400, 1, 0, 303},    // 400 - 97 = 303 -> 23 lines
        {120, 3, 6, 27},     // never below the title bar
        {800, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TViewerMetrics k = m;
        k.Splitters = c.splitters;
        EXPECT_EQ(ViewerPaneHeightFor(c.h, c.shown, k, 12), c.pane) << c.h << " " << c.shown;
    }
    EXPECT_EQ(ViewerInitialHeight(231, 3, m), fixed + 3 * 231);
    EXPECT_EQ(ViewerMinimumHeight(2 * 231, 27, m), fixed + 2 * 231 + 27);
    EXPECT_EQ(ViewerMinimumHeight(-27, 27, m), fixed);
}

TEST(TrafficLayout, SplitterLimits)
{
    EXPECT_EQ(SplitterMinSize(27), 26);
    EXPECT_FALSE(SplitterCanResize(26, 26));
    EXPECT_TRUE(SplitterCanResize(27, 26));
    // A client of 700: panels of 231 above and below, two splitters; the resized one is 231.
    const int max = SplitterMaxSize(700, 26, 231 + 231 + 3 + 3, 231);
    EXPECT_EQ(max, 700 - 26 - 468 + 231);   // the filling panel keeps 26
    struct Case { int split; bool top; int size; };
    const Case cases[] = {
        {10, true, 241},  {-10, true, 221},  {10, false, 221}, {-10, false, 241},
        {-500, true, 26}, {500, true, max},  {500, false, 26}, {-500, false, max},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitterNewSize(231, c.split, c.top, 26, max), c.size) << c.split << " " << c.top;
}

TEST(TrafficLayout, WindowPanesAndSplitters)
{
    auto w = std::make_unique<TFormSpyCOM>();
    w->SetViewModes(3, 3, 3);
    w->show();
    QApplication::processEvents();
    const int lh = Cells().LineHeight;
    const QRect area = w->WorkArea();
    const TViewerMetrics m = w->Metrics();
    // 16 bytes a line in both views, or the status bar's widest values; the panes share
    // the work area in whole lines.
    const int wanted = std::max(w->Pane(0)->WidthForBytes(16, 3), w->StatusBarWidthNeed());
    if (wanted <= area.width() - 2 * m.FrameWidth)
        EXPECT_EQ(w->width(), wanted);
    else
        EXPECT_LE(w->width(), area.width());   // never wider than the work area
    const int each = ViewerPaneHeightFor(area.height(), 3, m, lh);
    EXPECT_EQ(w->Panel(0)->height(), each);
    EXPECT_EQ(w->Panel(2)->height(), each);
    EXPECT_EQ((each - 27) % lh, 0);
    EXPECT_EQ(w->height() + w->Decoration(), ViewerInitialHeight(each, 3, m));
    EXPECT_EQ(w->Pane(0)->height(), each);   // each pane fills its panel
    EXPECT_TRUE(w->SplitterTop()->isVisible());
    EXPECT_EQ(w->SplitterTop()->y(), w->Panel(0)->geometry().bottom() + 1);
    EXPECT_EQ(w->SplitterBottom()->geometry().bottom() + 1, w->Panel(2)->y());
    EXPECT_EQ(w->SplitterTop()->height(), 3);
    EXPECT_EQ(w->minimumHeight(), w->MinimumHeight() - w->Decoration());

    // Upwards: taken while the pane keeps its title bar, then the last accepted size stays.
    Drag(w->SplitterTop(), {-100, -1000});
    EXPECT_EQ(w->Panel(0)->height(), each - 100);
    Drag(w->SplitterTop(), {-(each - 100 - 27)});
    EXPECT_EQ(w->Panel(0)->height(), 27);   // minimum size + 1
    Drag(w->SplitterTop(), {-1});
    EXPECT_EQ(w->Panel(0)->height(), 27);   // the minimum size itself is refused
    // Downwards: the filling panel keeps the minimum size.
    Drag(w->SplitterTop(), {5000});
    EXPECT_EQ(w->Panel(1)->height(), w->SplitterTop()->MinSize());
    Drag(w->SplitterBottom(), {-30, 40});
    EXPECT_EQ(w->Panel(2)->height(), each - 40);

    // Two panes: the upper fills, the lower sits at the bottom under SplitterBottom.
    w->SetViewModes(3, 0, 3);
    EXPECT_TRUE(w->Panel(1)->isHidden());
    EXPECT_TRUE(w->SplitterTop()->isHidden());
    EXPECT_FALSE(w->SplitterBottom()->isHidden());
    EXPECT_EQ(w->Panel(0)->y(), 0);
    EXPECT_EQ(w->Panel(0)->geometry().bottom() + 1, w->SplitterBottom()->y());
    EXPECT_EQ(w->Panel(2)->geometry().bottom() + 1, w->Panel(2)->parentWidget()->height());
    EXPECT_EQ(w->Panel(2)->height(), w->PaneHeightFor(w->height() + w->Decoration()));
    // One pane fills the client area alone.
    w->SetViewModes(0, 2, 0);
    EXPECT_TRUE(w->SplitterBottom()->isHidden());
    EXPECT_EQ(w->Panel(1)->geometry(), w->Panel(1)->parentWidget()->rect());
    // None: the window may shrink to its fixed parts.
    w->SetViewModes(0, 0, 0);
    w->resize(w->width(), 10);
    QApplication::processEvents();
    EXPECT_EQ(w->minimumHeight(), w->MinimumHeight() - w->Decoration());
}

TEST(TrafficLayout, StatusBarFromItsFonts)
{
    auto w = std::make_unique<TFormSpyCOM>();
    w->show();
    QApplication::processEvents();
    QWidget* bar = w->StatusBarPanel();
    QWidget* top = Child(bar, "PStatusTop");
    QWidget* bottom = Child(bar, "PStatusBottom");
    const int fh = FontHeight(w->font());
    EXPECT_EQ(bottom->height(), fh + 2);
    EXPECT_EQ(bar->height(), top->height() + bottom->height() + 3 * 2);
    EXPECT_EQ(top->y(), 2);
    EXPECT_EQ(bottom->y(), top->geometry().bottom() + 1 + 2);
    // The value row starts at the bottom of the name row less the internal leading.
    const int leading = fh - QFontInfo(w->font()).pixelSize();
    QWidget* name = Child(bar, "Lint8");
    QWidget* value = Child(bar, "Lvalint8");
    EXPECT_EQ(value->y(), name->geometry().bottom() + 1 - leading);
    // Buttons: Back and Fore a glyph + 6, Home and End twice that, Go, BigEn, Clear BigEn's glyph + 4.
    QWidget* back = w->Button("BtnBack");
    QWidget* home = w->Button("BtnHome");
    QWidget* go = w->Button("BtnGo");
    const int step = static_cast<TSpeedButton*>(w->Button("BtnBack"))->Glyph().width() + 6;
    const int right = static_cast<TSpeedButton*>(w->Button("BtnBigEn"))->Glyph().width() + 4;
    EXPECT_EQ(back->width(), step);
    EXPECT_EQ(w->Button("BtnFore")->x(), back->x() + step);
    EXPECT_EQ(home->width(), 2 * step);
    EXPECT_EQ(home->x(), 2);
    EXPECT_EQ(go->x(), 2 + 2 * step + 2);
    EXPECT_EQ(go->width(), right);
    EXPECT_EQ(w->Button("BtnClear")->width(), right);
    EXPECT_EQ(w->Button("BtnClear")->x(), go->x());
    EXPECT_EQ(home->height() + w->Button("BtnEnd")->height(), top->height());
    EXPECT_EQ(back->height(), bottom->height());
    // The test buttons sit right to left from 4 pixels inside PStatusValue's right edge.
    QWidget* values = Child(bar, "PStatusValue");
    QWidget* n = w->Button("BtnAddOut");
    EXPECT_EQ(n->geometry().right() + 1, values->width() - 4);
    EXPECT_EQ(w->Button("BtnAddFrame")->geometry().right() + 1, n->x());
    EXPECT_EQ(n->height(), fh + 4);
    // The readout columns: each starts where the wider label of the one before ends.
    w->SetFrameFormats(0, 0, 0);
    const QByteArray bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    w->AddReceived(nullptr, reinterpret_cast<const uint8_t*>(bytes.constData()), 8);
    QApplication::processEvents();
    w->Pane(0)->HexView()->setFocus();
    w->Pane(0)->HexView()->PlaceCaretAt(0);
    QApplication::processEvents();
    EXPECT_EQ(w->ReadoutValue(4), " | 67305985");
    static const char* const names[8] = {"Lint8", "Luint8", "Lint16", "Luint16", "Lint32", "Luint32", "Lfloat", "Lbin"};
    static const char* const vals[8] = {"Lvalint8", "Lvaluint8", "Lvalint16", "Lvaluint16",
                                        "Lvalint32", "Lvaluint32", "Lvalfloat", "Lvalbin"};
    for (int i = 0; i + 1 < 8; ++i) {
        auto* nl = static_cast<QLabel*>(Child(bar, names[i]));
        auto* vl = static_cast<QLabel*>(Child(bar, vals[i]));
        const int wider = std::max(QFontMetrics(nl->font()).horizontalAdvance(nl->text()),
                                   QFontMetrics(vl->font()).horizontalAdvance(vl->text()));
        EXPECT_EQ(Child(bar, names[i + 1])->x(), nl->x() + wider) << i;
        EXPECT_EQ(Child(bar, vals[i + 1])->x(), nl->x() + wider) << i;
    }
    // Loffset and Lselect stand behind the sequence caption; the panel ends behind them.
    QWidget* chr = Child(bar, "PStatusChar");
    QWidget* off = Child(bar, "Loffset");
    QWidget* sel = Child(bar, "Lselect");
    EXPECT_EQ(off->x(), sel->x());
    EXPECT_EQ(chr->width(), std::max(off->geometry().right(), sel->geometry().right()) + 1 + 1);
}

TEST(TrafficLayout, StatusBarShowsTheWidestValuesAtTheStartingWidth)
{
    // As the meter programs open it.
    auto w = std::make_unique<TFormSpyCOM>();
    w->SetViewModes(3, 3, 3);
    w->SetFrameFormats(1, 2, 2);
    w->show();
    QApplication::processEvents();
    QWidget* bar = w->StatusBarPanel();
    // The bar lies under the send pane, not over its lower lines.
    QWidget* send = w->Panel(2);
    EXPECT_GE(bar->mapTo(w.get(), QPoint(0, 0)).y(), send->mapTo(w.get(), QPoint(0, send->height())).y());
    EXPECT_EQ(bar->mapTo(w.get(), QPoint(0, bar->height())).y(), w->centralWidget()->geometry().bottom() + 1);

    // Byte patterns that give the longest texts: int8 -128, int16 -32768 and int32
    // -2147483648; uint32 4294967295 with 32 ones; a float of seven digits and two in its
    // negative exponent.
    float small = -1.234567e-38f;
    QByteArray smallBytes(4, '\0');
    memcpy(smallBytes.data(), &small, 4);
    const QByteArray patterns[] = {QByteArray("\x80\x00\x00\x80", 4), QByteArray("\x00\x80\x00\x80", 4),
                                   QByteArray("\xFF\xFF\xFF\xFF", 4), smallBytes};
    w->SetFrameFormats(0, 2, 2);
    for (const QByteArray& p : patterns)
        w->AddReceived(nullptr, reinterpret_cast<const uint8_t*>(p.constData()), uint32_t(p.size()));
    QApplication::processEvents();
    w->Pane(0)->HexView()->setFocus();
    // The window starts that wide where the screen allows; the test screen may be narrower.
    w->resize(w->StatusBarWidthNeed(), w->height());
    QApplication::processEvents();
    QWidget* values = Child(bar, "PStatusValue");
    static const char* const labels[16] = {"Lint8", "Luint8", "Lint16", "Luint16", "Lint32", "Luint32",
                                           "Lfloat", "Lbin", "Lvalint8", "Lvaluint8", "Lvalint16",
                                           "Lvaluint16", "Lvalint32", "Lvaluint32", "Lvalfloat", "Lvalbin"};
    for (int k = 0; k < 4; ++k) {
        // Each pattern from its first byte; the receive pane reads on into the next one.
        w->Pane(0)->HexView()->PlaceCaretAt(uint32_t(4 * k));
        QApplication::processEvents();
        ASSERT_EQ(w->ReadoutCount(), 4) << k;
        for (const char* name : labels) {
            auto* l = static_cast<QLabel*>(Child(bar, name));
            EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << k << name;
            EXPECT_LE(l->geometry().right() + 1, values->width() - 1) << k << name << " " << l->text().toStdString();
        }
    }
    w->Pane(0)->HexView()->PlaceCaretAt(0);
    QApplication::processEvents();
    EXPECT_EQ(w->ReadoutValue(0), " -128");
    EXPECT_EQ(w->ReadoutValue(4), " | -2147483520");
    w->Pane(0)->HexView()->PlaceCaretAt(8);
    QApplication::processEvents();
    EXPECT_EQ(w->ReadoutValue(7), " | 1111 1111 1111 1111 1111 1111 1111 1111");
    EXPECT_EQ(w->ReadoutName(7), " | bin32");
    // The window with the long values of the first pattern, kept as a reference picture
    // once the receive pane's title has stopped flashing for the bytes.
    w->Pane(0)->HexView()->PlaceCaretAt(0);
    const QLabel* title = w->Pane(0)->TitleLabel();
    ASSERT_TRUE(WaitUntil([&] { return title->palette().color(QPalette::WindowText) == w->palette().color(QPalette::WindowText); }));
    const QString diff = zeltest::MatchGolden(w.get(), QStringLiteral(ZEL_TRAFFIC_GOLDEN_DIR) + "/viewer_readout.png");
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}
