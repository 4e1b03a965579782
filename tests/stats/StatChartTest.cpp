// The statistics chart panes: their drawing (reference pictures), cursors, track bars,
// edits, popup menu, copy and the maximised window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "DualTrackBar.h"
#include "GoldenImage.h"
#include "MemoryViewer.h"
#include "StatsFixtures.h"
#include "ViewerServices.h"
#include "WindowOwner.h"
#include "ZiruvavLevels.h"
#include "ZiruvavStatChart.h"

using namespace ziruvav;

namespace {

// A pane in a host panel of a fixed size, filled as the statistics view fills it from a
// history of levels between 40 and 80 dB, viewed from 30 to 90 dB.
struct Pane {
    TMemoryViewer viewer;
    statfix::Locale locale{QLocale::Polish};
    QWidget host;
    QFrame* home;
    TFormStatChart* pane;
    int changes = 0;

    explicit Pane(int kind, int language = 0, QSize size = QSize(520, 400))
    {
        viewer.Language = language;
        SetViewerServices(&viewer);
        for (const char* f : {"MS Sans Serif", "Small Fonts", "Symbol"})
            QFont::insertSubstitution(QLatin1String(f), QStringLiteral("DejaVu Sans"));
        host.resize(size);
        home = new QFrame(&host);
        home->setGeometry(QRect(QPoint(0, 0), size));
        pane = new TFormStatChart(&host, language);
        pane->SetHomePanel(home);
        pane->SetKind(kind);
        pane->SetCaption(QStringLiteral("Chart"), QStringLiteral(" Chart"));
        pane->OnCursorChange = [this](TFormStatChart*) { ++changes; };
        host.show();
    }
    ~Pane()
    {
        delete pane;
        SetViewerServices(nullptr);
    }

    // Levels rising from 40 dB by 0.1 dB per sample, more of them near 60 dB.
    void Fill(int measureLow = 40, int measureHigh = 75, int lowDb = 30, int highDb = 90)
    {
        std::vector<int16_t> levels;
        for (int v = 400; v <= 800; ++v)
            for (int n = 0; n < 1 + (v >= 550 && v <= 650 ? 3 : 0) + (v >= 590 && v <= 610 ? 6 : 0); ++n)
                levels.push_back(int16_t(v));
        const QByteArray block = statfix::History(0, 1, levels);
        Set(ComputeLevelStatistics(statfix::Source(block), lowDb, highDb), measureLow, measureHigh);
    }

    void Set(const TLevelStatistics& st, int measureLow, int measureHigh)
    {
        pane->LowDb = st.LowDb;
        pane->HighDb = st.HighDb;
        pane->MeasureLowDb = measureLow;
        pane->MeasureHighDb = measureHigh;
        pane->CountedSamples = st.CountedSamples;
        if (pane->Kind() == 0) {
            pane->Curve = st.Cumulative;
            pane->Percentiles = st.Percentiles;
            pane->SetDataMax(st.CountedSamples ? st.CumulativeMax : 1000);
            pane->CurveMin = st.CountedSamples ? st.CumulativeMin : 0;
        } else {
            pane->Curve = st.Histogram;
            pane->Counts = st.Counts;
            pane->UpdateTrackCount();
            pane->SetDataMax(st.CountedSamples ? st.HistogramMax : 1000);
        }
        pane->Title = QStringLiteral("LAFmx");
        pane->Redraw(true);
    }

    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(edit, &in);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

TEST(StatChart, CumulativeReferencePictures)
{
    Pane p(0);
    p.Fill();
    p.pane->SetCursors(0, 553, 0);
    p.pane->Redraw(true);
    EXPECT_EQ(statfix::MatchGolden(p.pane->Picture(), "cumulative-screen.png"), "");
    // The clipboard copy: 605 x 454 with the cursor readings below the plot.
    EXPECT_EQ(statfix::MatchGolden(p.pane->ChartBitmap(), "cumulative-copy.png"), "");
    // A page at 192 pixels per inch: lines and margins twice as wide, the scale top
    // rounded up to a whole per cent, a percentage cursor.
    p.pane->SetCursors(1, 500, 0);
    QImage page(1210, 908, QImage::Format_RGB32);
    page.setDotsPerMeterX(7559);
    page.setDotsPerMeterY(7559);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        p.pane->DrawChart(&painter, 1200, 900, 192, 5, 4, true);
    }
    EXPECT_EQ(statfix::MatchGolden(page, "cumulative-page.png"), "");
}

TEST(StatChart, HistogramReferencePictures)
{
    Pane p(1);
    p.Fill();
    p.pane->SetCursors(0, 550, 620);
    p.pane->ShowBetweenPercent();
    p.pane->Redraw(true);
    EXPECT_EQ(statfix::MatchGolden(p.pane->Picture(), "histogram-screen.png"), "");
    EXPECT_EQ(statfix::MatchGolden(p.pane->ChartBitmap(), "histogram-copy.png"), "");
    // Without the cursor readings the plot keeps its full height.
    p.viewer.Options.AddMarkParam = false;
    EXPECT_EQ(statfix::MatchGolden(p.pane->ChartBitmap(), "histogram-copy-plain.png"), "");
}

TEST(StatChart, NoSampleCountedDrawsAxesOnly)
{
    Pane p(0);
    const QByteArray block = statfix::History(0, 1, {LevelUnset, LevelUnset});
    p.Set(ComputeLevelStatistics(statfix::Source(block), 30, 90), 40, 75);
    EXPECT_EQ(p.pane->ScaleTop(), 1000);
    EXPECT_EQ(statfix::MatchGolden(p.pane->Picture(), "cumulative-empty.png"), "");
}

TEST(StatChart, MovingACursorRedrawsOnlyItsLines)
{
    Pane p(0);
    p.Fill();
    const QImage bare = p.pane->Picture().copy();
    p.pane->SetCursors(0, 600, 0);
    p.pane->DrawCursorOnScreen(0);
    const QImage withCursor = p.pane->Picture().copy();
    EXPECT_NE(withCursor, bare);
    // At the lowest level the line lies over a white stripe instead of the axis.
    p.pane->SetCursors(0, 300, 0);
    p.pane->DrawCursorOnScreen(0);
    const TStatLayout& l = p.pane->Layout();
    EXPECT_EQ(p.pane->Picture().pixelColor(l.PlotLeft, l.PlotTop + 11), QColor(Qt::white));
    p.pane->SetCursors(0, -1, 0);
    p.pane->DrawCursorOnScreen(0);
    EXPECT_EQ(p.pane->Picture(), bare);
}

TEST(StatChart, LevelAndPercentEdits)
{
    Pane p(0);
    p.Fill();
    // A point typed on a system with the decimal comma.
    p.Type(p.pane->EditdB1(), QStringLiteral("45.3"));
    EXPECT_EQ(p.pane->EditdB1()->text(), "45,3");
    EXPECT_EQ(p.pane->CursorMode(), 0);
    EXPECT_EQ(p.pane->Cursor1Index, 153);
    EXPECT_EQ(p.pane->EditP1()->text(), StatValueText(p.pane->Curve[153] / 10.0));
    EXPECT_EQ(p.changes, 1);
    // A percentage gives the level where the curve reaches it.
    p.Type(p.pane->EditP1(), QStringLiteral("50"));
    EXPECT_EQ(p.pane->CursorMode(), 1);
    EXPECT_EQ(p.pane->PercentCursor, 500);
    EXPECT_EQ(p.pane->Cursor1Index, p.pane->FindPercentile(500));
    EXPECT_EQ(p.pane->EditP1()->text(), "50,0");
    // Above the curve's maximum: the maximum; below its minimum: no cursor. Viewed from
    // 50 to 70 dB the curve runs from below 100 % to above 0 %.
    p.Fill(40, 75, 50, 70);
    ASSERT_LT(p.pane->DataMax(), 1000);
    ASSERT_GT(p.pane->CurveMin, 0);
    p.Type(p.pane->EditP1(), QStringLiteral("99,9"));
    EXPECT_EQ(p.pane->PercentCursor, p.pane->DataMax());
    p.Type(p.pane->EditP1(), QStringLiteral("0,1"));
    EXPECT_EQ(p.pane->PercentCursor, -1);
    EXPECT_EQ(p.pane->EditP1()->text(), "");
    EXPECT_EQ(p.pane->EditdB1()->text(), "");
    // Not a number: the text as it was, the cursor kept.
    p.Type(p.pane->EditdB1(), QStringLiteral("52"));
    const int kept = p.pane->Cursor1Index;
    p.Type(p.pane->EditdB1(), QStringLiteral("5-2"));
    EXPECT_EQ(p.pane->EditdB1()->text(), "52,0");
    EXPECT_EQ(p.pane->Cursor1Index, kept);
    // Esc puts the text back.
    p.pane->EditdB1()->setText(QStringLiteral("60"));
    QTest::keyClick(p.pane->EditdB1(), Qt::Key_Escape);
    EXPECT_EQ(p.pane->EditdB1()->text(), "52,0");
}

TEST(StatChart, CursorsRoundTrip)
{
    Pane p(0);
    p.Fill();
    int mode, v1, v2;
    p.pane->SetCursors(0, 453, 0);
    p.pane->GetCursors(&mode, &v1, &v2);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(v1, 453);
    EXPECT_EQ(v2, -10);
    p.pane->SetCursors(1, 900, 0);
    p.pane->GetCursors(&mode, &v1, &v2);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(v1, 900);
    EXPECT_EQ(p.pane->Cursor1Index, p.pane->FindPercentile(900));
    // New curves keep the level given.
    p.pane->SetCursors(0, 600, 0);
    p.Fill(40, 75, 40, 80);
    p.pane->ReapplyCursors();
    EXPECT_DOUBLE_EQ(p.pane->Cursor1Db, 60.0);
    EXPECT_EQ(p.pane->Cursor1Index, 200);
    // Levels outside the range: the ends; none for a negative value.
    p.pane->SetCursors(0, 950, 0);
    EXPECT_EQ(p.pane->Cursor1Index, int(p.pane->Curve.size()) - 1);
    p.pane->SetCursors(0, 100, 0);
    EXPECT_EQ(p.pane->Cursor1Index, 0);
    p.pane->SetCursors(0, -10, 0);
    EXPECT_EQ(p.pane->Cursor1Index, -1);
}

TEST(StatChart, HorizontalTrackKeys)
{
    Pane p(0);
    p.Fill();
    QSlider* tb = p.pane->TBHoriz();
    tb->setFocus();
    ASSERT_EQ(tb->value(), 0);
    // PgDn without a cursor: the lowest level.
    QTest::keyClick(tb, Qt::Key_PageDown);
    EXPECT_EQ(tb->value(), 6);
    EXPECT_EQ(p.pane->Cursor1Index, 0);
    EXPECT_EQ(p.pane->EditdB1()->text(), "30,0");
    // Right steps 0.1 dB, PgDn 1 dB, both snapped to their grid.
    QTest::keyClick(tb, Qt::Key_Right);
    EXPECT_GT(p.pane->Cursor1Index, 0);
    const double at = p.pane->Cursor1Db;
    QTest::keyClick(tb, Qt::Key_PageDown);
    EXPECT_NEAR(p.pane->Cursor1Db, std::round(at) + 1, 0.051);
    // Home goes to the lowest level, a second Home removes the cursor.
    QTest::keyClick(tb, Qt::Key_Home);
    EXPECT_EQ(tb->value(), 6);
    QTest::keyClick(tb, Qt::Key_Home);
    EXPECT_EQ(tb->value(), 0);
    EXPECT_EQ(p.pane->Cursor1Index, -1);
    EXPECT_EQ(p.pane->EditdB1()->text(), "");
    EXPECT_GE(p.changes, 4);
}

namespace {
// Centre of a track bar's thumb in the bar's own coordinates.
QPoint ThumbCentre(QSlider* s)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = opt.sliderValue = s->value();
    opt.upsideDown = s->orientation() == Qt::Vertical && !s->invertedAppearance();
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}
// The same in the coordinates of the chart image.
QPoint ThumbCentre(QSlider* s, QWidget* image)
{
    return image->mapFrom(s->window(), s->mapTo(s->window(), ThumbCentre(s)));
}
} // namespace

TEST(StatChart, ThumbsStandOverTheirCursorLines)
{
    Pane p(0);
    p.Fill();
    const TStatLayout& l = p.pane->Layout();
    p.pane->SetCursors(0, 300, 0);   // the lowest level, 100 %
    p.pane->Redraw(true);
    EXPECT_NEAR(ThumbCentre(p.pane->TBHoriz(), p.pane->Image()).x(), l.PlotLeft, 1);
    EXPECT_NEAR(ThumbCentre(p.pane->TBVert(), p.pane->Image()).y(), l.PlotTop, 1);
    p.pane->SetCursors(0, 750, 0);
    p.pane->Redraw(true);
    const int x = l.PlotLeft + int(std::lround(45 * l.PxPerDb));
    EXPECT_NEAR(ThumbCentre(p.pane->TBHoriz(), p.pane->Image()).x(), x, 1);
    const int y = l.PlotBottom - int(std::lround(p.pane->Curve[450] / 10.0 * l.PxPerPercent));
    EXPECT_NEAR(ThumbCentre(p.pane->TBVert(), p.pane->Image()).y(), y, 1);
}

TEST(StatChart, VerticalTrackKeys)
{
    Pane p(0);
    p.Fill();
    QSlider* tb = p.pane->TBVert();
    tb->setFocus();
    ASSERT_EQ(tb->value(), tb->maximum());
    // PgUp without a cursor: the curve's minimum; End there removes the cursor again.
    QTest::keyClick(tb, Qt::Key_PageUp);
    EXPECT_EQ(p.pane->CursorMode(), 1);
    EXPECT_EQ(p.pane->PercentCursor, p.pane->CurveMin);
    QTest::keyClick(tb, Qt::Key_PageUp);
    EXPECT_EQ(p.pane->PercentCursor % 10, 0);
    EXPECT_GT(p.pane->PercentCursor, p.pane->CurveMin);
    EXPECT_EQ(p.pane->Cursor1Index, p.pane->FindPercentile(int16_t(p.pane->PercentCursor)));
    QTest::keyClick(tb, Qt::Key_End);
    EXPECT_EQ(p.pane->PercentCursor, p.pane->CurveMin);
    QTest::keyClick(tb, Qt::Key_End);
    EXPECT_EQ(tb->value(), tb->maximum());
    EXPECT_EQ(p.pane->PercentCursor, -1);
}

TEST(StatChart, ADragGivenUpPutsTheThumbBack)
{
    Pane p(0);
    p.Fill();
    p.pane->SetCursors(0, 600, 0);
    p.pane->Redraw(true);
    for (QSlider* tb : {p.pane->TBHoriz(), p.pane->TBVert()}) {
        const QPoint grip = ThumbCentre(tb);
        const QPoint away = grip + (tb->orientation() == Qt::Horizontal ? QPoint(40, 0) : QPoint(0, 40));
        const int start = tb->value();
        // Given up by Escape, then by the right button: the thumb goes back each time.
        for (bool escape : {true, false}) {
            QTest::mousePress(tb, Qt::LeftButton, Qt::NoModifier, grip);
            QMouseEvent move(QEvent::MouseMove, QPointF(away), QPointF(tb->mapToGlobal(away)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tb, &move);
            EXPECT_NE(tb->value(), start) << escape;
            if (escape)
                QTest::keyClick(tb, Qt::Key_Escape);
            else
                QTest::mouseRelease(tb, Qt::RightButton, Qt::NoModifier, away);
            EXPECT_EQ(tb->value(), start) << escape;
        }
    }
}

TEST(StatChart, HistogramCursorsAndShare)
{
    Pane p(1);
    p.Fill();
    TDualTrackBar* bar = p.pane->DualTrack();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Count(), 61);
    p.Type(p.pane->EditdB1(), QStringLiteral("55"));
    p.Type(p.pane->EditdB2(), QStringLiteral("62"));
    EXPECT_EQ(bar->LeftIndex(), 25);
    EXPECT_EQ(bar->RightIndex(), 32);
    EXPECT_TRUE(p.pane->LMidP()->isVisibleTo(p.pane->PClient()));
    EXPECT_EQ(p.pane->LMidP()->text(),
              BetweenPercentText(p.pane->Counts, p.pane->CountedSamples, 25, 32));
    EXPECT_EQ(p.pane->EditP2()->text(), StatValueText(p.pane->Curve[32] / 10.0));
    EXPECT_GE(p.changes, 2);
    // A right level above the range removes the right cursor, and with it the share.
    p.Type(p.pane->EditdB2(), QStringLiteral("95"));
    EXPECT_EQ(p.pane->Cursor2Index, -1);
    EXPECT_FALSE(p.pane->LMidP()->isVisibleTo(p.pane->PClient()));
    // A left level below the range removes the left cursor.
    p.Type(p.pane->EditdB1(), QStringLiteral("20"));
    EXPECT_EQ(p.pane->Cursor1Index, -1);
    // The thumbs move the cursors.
    bar->SetLeftIndex(10);
    bar->SetRightIndex(20);
    EXPECT_EQ(p.pane->Cursor1Index, 10);
    EXPECT_EQ(p.pane->Cursor2Index, 20);
    EXPECT_EQ(p.pane->EditdB1()->text(), "40,0");
    EXPECT_TRUE(p.pane->LMidP()->isVisibleTo(p.pane->PClient()));
    // Without a counted sample there is no share to show.
    p.pane->CountedSamples = 0;
    p.pane->ShowBetweenPercent();
    EXPECT_FALSE(p.pane->LMidP()->isVisibleTo(p.pane->PClient()));
}

TEST(StatChart, PopupMenuFollowsTheMainWindow)
{
    Pane p(0);
    TViewerServices& v = p.viewer;
    QAction* under = v.Command(QStringLiteral("MenuSampleCutUnder"));
    QMenu* menu = p.pane->PMenu();
    QAction* copy = p.pane->CopyAction();
    ASSERT_EQ(menu->actions().back(), copy);
    EXPECT_EQ(copy->text(), "Kopiuj wykres");
    // The copies take their enabling at the right click, not at creation.
    under->setEnabled(false);
    p.pane->PopupMenuEntries();
    QAction* mine = menu->findChild<QAction*>(QStringLiteral("MenuSampleCutUnder"));
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->isEnabled());
    under->setEnabled(true);
    p.pane->PopupMenuEntries();
    EXPECT_TRUE(mine->isEnabled());
    // Print and range commands decide what the last entries show.
    v.Command(QStringLiteral("MenuPrint"))->setEnabled(false);
    p.pane->UpdateMenuEntries(0);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("MenuUseAllBand"))->isVisible());
    v.Command(QStringLiteral("MenuPrint"))->setEnabled(true);
    p.pane->UpdateMenuEntries(2);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("MenuUseAllBand"))->isVisible());
}

TEST(StatChart, CopyPutsTheChartOnTheClipboard)
{
    Pane p(1, 1);
    p.Fill();
    p.pane->CopyAction()->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(605, 454));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), p.pane->ChartBitmap());
    EXPECT_EQ(p.pane->CopyAction()->text(), "Copy chart");
}

TEST(StatChart, MaximisedPaneGoesHomeWhenTheMainWindowCloses)
{
    Pane p(0);
    p.Fill();
    bool shownAlone = false;
    QTimer::singleShot(50, [&] {
        shownAlone = p.pane->isVisible() && p.pane->PClient()->parent() == p.pane &&
                     p.pane->PanelTop()->isHidden() && p.home->isHidden() &&
                     p.pane->PClient()->geometry() == p.pane->rect() &&
                     p.pane->width() > p.host.width() && StaysAboveOwner(*p.pane, p.host);
        emit ViewerEvents().MainClosing();
    });
    p.pane->BtnMaximizedClick();   // returns when the window closes
    EXPECT_TRUE(shownAlone);
    EXPECT_FALSE(p.pane->isVisible());
    EXPECT_EQ(p.pane->PClient()->parent(), p.home);
    EXPECT_FALSE(p.pane->PanelTop()->isHidden());
    EXPECT_FALSE(p.home->isHidden());
    // Restoring the maximised window brings the chart home as well.
    QTimer::singleShot(50, [&] { p.pane->showNormal(); });
    QTimer::singleShot(3000, [&] { p.pane->close(); });   // a guard against a hang
    p.pane->BtnMaximizedClick();
    EXPECT_EQ(p.pane->PClient()->parent(), p.home);
    EXPECT_FALSE(p.pane->IsMaximized());
}
