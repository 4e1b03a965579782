// Working with the chart by mouse and keys: the info marker, the set-cursors, zoom-area
// and skip/use-area drags, the skip/use menu, band clicks in the spectrum, the copy of
// the chart, playing a sound event, and what is drawn over the picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include "AlignPanel.h"
#include "ChartFixtures.h"
#include "DualTrackBar.h"
#include "ZiruvavChartLayout.h"
#include "ZiruvavLevels.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

int16_t Ramp(int r, int, int) { return int16_t(500 + (r % 50) * 4); }

QPoint At(const TFrameChart& f, int sample)
{
    const TChartLayout& l = f.Layout();
    return QPoint(SampleCentreX(l, sample), (l.PlotTop + l.PlotBottom) / 2);
}

void Move(QWidget* w, QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// A left-button drag over the picture from one sample to another.
void Drag(TFrameChart& f, int from, int to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mousePress(f.Image, Qt::LeftButton, mods, At(f, from));
    Move(f.Image, At(f, (from + to) / 2), Qt::LeftButton, mods);
    Move(f.Image, At(f, to), Qt::LeftButton, mods);
    QTest::mouseRelease(f.Image, Qt::LeftButton, mods, At(f, to));
}

std::vector<int> Skipped(TData& d)
{
    std::vector<int> out;
    for (int r = 0; r < d.RecordCount(); ++r)
        if (!d.IsRecordUsed(r))
            out.push_back(r);
    return out;
}

QAction* Cmd(const char* name) { return ViewerServices().Command(QString::fromLatin1(name)); }

} // namespace

TEST(ChartMouse, InfoMarkerFollowsThePointerAndTheKeys)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8, 2}, 60, Ramp), 1));
    const QImage plain = h.Picture();
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 10));
    EXPECT_EQ(h.frame->InfoMarkerOn, 1);
    ASSERT_NE(h.frame->InfoBox.Picture, nullptr);
    EXPECT_EQ(h.frame->InfoLine.X, At(*h.frame, 10).x());
    EXPECT_EQ(h.viewer.TableMoves.back(), 10);   // the table follows
    Move(h.frame->Image, At(*h.frame, 20), Qt::NoButton);
    EXPECT_EQ(h.frame->InfoLine.X, At(*h.frame, 20).x());
    EXPECT_EQ(d->TableRecord(), 20u);
    // Near the right and bottom edges the box stays inside the picture.
    const TChartLayout& l = h.frame->Layout();
    Move(h.frame->Image, QPoint(At(*h.frame, 59).x(), l.PlotBottom), Qt::NoButton);
    ASSERT_NE(h.frame->InfoBox.Picture, nullptr);
    EXPECT_LE(h.frame->InfoBox.X + h.frame->InfoBox.Picture->width(), h.Picture().width());
    EXPECT_LE(h.frame->InfoBox.Y + h.frame->InfoBox.Picture->height(), h.Picture().height());
    // The arrow keys move the pointer by at least one sample; Esc ends the marker.
    QCursor::setPos(h.frame->Image->mapToGlobal(At(*h.frame, 30)));
    Move(h.frame->Image, At(*h.frame, 30), Qt::NoButton);
    h.frame->PanelImage->setFocus();
    QTest::keyClick(h.frame->PanelImage, Qt::Key_Right);
    EXPECT_EQ(h.frame->InfoLine.X, At(*h.frame, 31).x());
    QTest::keyClick(h.frame->PanelImage, Qt::Key_Escape);
    EXPECT_EQ(h.frame->InfoMarkerOn, 0);
    EXPECT_EQ(h.Picture(), plain);
}

TEST(ChartMouse, InfoMarkerNumberKeepsClearOfItsCaption)
{
    Harness h(1, QSize(800, 560));
    h.Show(fixture::Processed(History(0, {8}, 12000, Ramp), 1));
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 11000));
    ASSERT_NE(h.frame->InfoBox.Picture, nullptr);
    const QFontMetrics fm(QFont(QStringLiteral("MS Sans Serif"), 8));
    const QString number = QString::number(h.frame->Data()->StoredIndexOf(11000) + 1) + QStringLiteral("/12000");
    EXPECT_GE(h.frame->InfoBox.Picture->width(), fm.horizontalAdvance(QStringLiteral(" Sample No: ") + number));
}

TEST(ChartMouse, SetCursorsByDragging)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8}, 60, Ramp), 1));
    Cmd("BtnSetMark")->setCheckable(true);
    Cmd("BtnSetMark")->setChecked(true);
    h.frame->StartSetCursors();
    Drag(*h.frame, 10, 20);
    EXPECT_EQ(d->CursorA(), 10);
    EXPECT_EQ(d->CursorB(), 20);
    EXPECT_FALSE(h.frame->SetCursorsMode.Active);
    EXPECT_FALSE(Cmd("BtnSetMark")->isChecked());
    // Leftwards of the anchor, and back onto it: the right cursor goes off.
    h.frame->StartSetCursors();
    QTest::mousePress(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 40));
    Move(h.frame->Image, At(*h.frame, 30), Qt::LeftButton);
    EXPECT_EQ(d->CursorA(), 30);
    EXPECT_EQ(d->CursorB(), 40);
    Move(h.frame->Image, At(*h.frame, 40), Qt::LeftButton);
    QTest::mouseRelease(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 40));
    EXPECT_EQ(d->CursorA(), 40);
    EXPECT_EQ(d->CursorB(), -1);
    // A locked unit: the press ends the mode with the warning and the tree takes the focus.
    fixture::Boxes boxes;
    d->SetLocked(1);
    h.frame->StartSetCursors();
    const int focused = h.viewer.TreeFocused;
    QTest::mousePress(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 5));
    EXPECT_FALSE(h.frame->SetCursorsMode.Active);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(h.viewer.TreeFocused, focused + 1);
    EXPECT_EQ(d->CursorA(), 40);
}

TEST(ChartMouse, ZoomAreaAndNoBandLeftAfterARepaint)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8}, 400, Ramp), 1));
    const QImage plain = h.Picture();
    // A press and a release without a drag only end the mode.
    h.frame->Zoom(6);
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 50));
    EXPECT_FALSE(h.frame->ZoomAreaMode.Active);
    EXPECT_LT(d->ZoomPxPerSample(), 0);   // still fitting
    // A drag shows its band; a repaint in between leaves no band once the mode ends.
    h.frame->Zoom(6);
    QTest::mousePress(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 100));
    Move(h.frame->Image, At(*h.frame, 150), Qt::LeftButton);
    EXPECT_NE(h.Picture(), plain);
    h.frame->RedrawChart();
    EXPECT_NE(h.Picture(), plain);   // the band is drawn from the drag at every showing
    h.frame->CancelZoomArea();
    EXPECT_EQ(h.Picture(), plain);
    // The drag zooms in on its samples.
    h.frame->Zoom(6);
    Drag(*h.frame, 100, 149);
    const TChartLayout& l = h.frame->Layout();
    EXPECT_NEAR(l.PixelsPerSample, double(l.PlotRight - l.PlotLeft + 1) / 50, 1e-9);
    EXPECT_EQ(l.FirstSample, 100);
}

TEST(ChartMouse, SkipUseAreaByKeysAtThePress)
{
    Harness h(1, QSize(800, 560));
    TTreeNode* node = h.Add(fixture::Processed(History(0, {8}, 60, Ramp), 1));
    TData* d = h.Show(node);
    h.frame->StartSkipUseArea();
    Move(h.frame->Image, At(*h.frame, 12), Qt::NoButton, Qt::ControlModifier);
    EXPECT_TRUE(h.viewer.Hint.startsWith(QStringLiteral("Use: ")));
    Drag(*h.frame, 10, 14);
    EXPECT_EQ(Skipped(*d), (std::vector<int>{10, 11, 12, 13, 14}));
    ASSERT_FALSE(h.viewer.Modified.empty());
    EXPECT_EQ(h.viewer.Modified.back(), node);
    EXPECT_EQ(h.viewer.TableRefresh, 1);
    h.frame->StartSkipUseArea();
    Drag(*h.frame, 12, 13, Qt::ControlModifier);
    EXPECT_EQ(Skipped(*d), (std::vector<int>{10, 11, 14}));
    h.frame->StartSkipUseArea();
    Drag(*h.frame, 11, 12, Qt::ShiftModifier);
    EXPECT_EQ(Skipped(*d), (std::vector<int>{10, 12, 14}));
    // Shift and Ctrl together at the press: nothing, and the tree takes the focus.
    h.frame->StartSkipUseArea();
    const int focused = h.viewer.TreeFocused;
    QTest::mousePress(h.frame->Image, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, At(*h.frame, 20));
    EXPECT_FALSE(h.frame->SkipUseAreaMode.Active);
    EXPECT_EQ(h.viewer.TreeFocused, focused + 1);
    EXPECT_EQ(Skipped(*d), (std::vector<int>{10, 12, 14}));

    // With skipped samples hidden, Shift flips the hidden ones between as well.
    d->SetShowSkipped(0);
    h.frame->SetupForSelection();
    ASSERT_EQ(h.frame->ShownRecordCount(), 57);
    h.frame->StartSkipUseArea();
    Drag(*h.frame, 9, 10, Qt::ShiftModifier);   // shown 9 and 10: records 9 and 11, 10 between
    EXPECT_EQ(Skipped(*d), (std::vector<int>{9, 11, 12, 14}));

    // INPUT DATA: the press ends the mode.
    TData* input = h.Show(fixture::Input(History(0, {8}, 60, Ramp), 1));
    h.frame->StartSkipUseArea();
    QTest::mousePress(h.frame->Image, Qt::LeftButton, Qt::NoModifier, At(*h.frame, 5));
    EXPECT_FALSE(h.frame->SkipUseAreaMode.Active);
    EXPECT_TRUE(Skipped(*input).empty());
}

TEST(ChartMouse, SkipUseMenuOfTheSampleUnderThePress)
{
    Harness h(1, QSize(800, 560));
    TData* d = h.Show(fixture::Processed(History(0, {8}, 3, Ramp), 1));
    auto item = [&](const char* n) { return h.frame->MenuItem(QString::fromLatin1(n)); };
    const QImage plain = h.Picture();
    QTest::mousePress(h.frame->Image, Qt::RightButton, Qt::NoModifier, At(*h.frame, 0));
    ASSERT_TRUE(h.frame->PMenuUse->isVisible());
    EXPECT_NE(h.Picture(), plain);   // the line at the sample while the menu is open
    EXPECT_TRUE(item("MCutCurSample")->text().startsWith(QStringLiteral("Skip sample '12:00:00")));
    EXPECT_TRUE(item("MCutSampleUp")->isEnabled());
    h.frame->PMenuUse->hide();
    EXPECT_EQ(h.Picture(), plain);
    // "All previous" on the first sample changes nothing and marks nothing modified.
    item("MCutSampleUp")->trigger();
    EXPECT_TRUE(Skipped(*d).empty());
    EXPECT_TRUE(h.viewer.Modified.empty());
    item("MCutSampleDown")->trigger();
    EXPECT_EQ(Skipped(*d), (std::vector<int>{1, 2}));
    // The last sample in use cannot be skipped.
    h.frame->PrepareUseMenu(At(*h.frame, 0).x(), -1);
    EXPECT_FALSE(item("MCutCurSample")->isEnabled());
    EXPECT_TRUE(item("MUseCurSample")->isEnabled() == false && item("MUseSampleDown")->isEnabled());
    // The rules go to the main window by their names.
    item("MenuSampleCutUnder")->trigger();
    EXPECT_EQ(h.viewer.RuleCommands, (std::vector<QString>{"MenuSampleCutUnder"}));
    item("MenuSetCutUse")->trigger();
    EXPECT_EQ(h.viewer.SkipUseAreaClicks, 1);
    // INPUT DATA: every sample item is disabled.
    h.Show(fixture::Input(History(0, {8}, 3, Ramp), 1));
    h.frame->PrepareUseMenu(At(*h.frame, 1).x(), -1);
    for (const char* n : {"MCutCurSample", "MCutSampleUp", "MCutSampleDown", "MUseCurSample", "MUseSampleUp",
                          "MUseSampleDown"})
        EXPECT_FALSE(item(n)->isEnabled()) << n;
}

TEST(ChartMouse, SpectrumBandsByClicksMenuAndSpace)
{
    Harness h(1, QSize(800, 560));
    auto unit = fixture::Processed(Spectrum(1, [](int p, int b) { return int16_t(400 + 20 * b + p); }), 0);
    unit->SetBandUsed(2, false);
    unit->SetShowSkipped(0);
    TData* d = h.Show(std::move(unit));
    ASSERT_EQ(h.frame->ChartKind(), 3);
    auto item = [&](const char* n) { return h.frame->MenuItem(QString::fromLatin1(n)); };
    const TChartLayout& l = h.frame->Layout();
    auto columnX = [&](int c) { return l.PlotLeft + RoundInt((c + 0.5) * l.PixelsPerSample); };
    const int y = (l.PlotTop + l.PlotBottom) / 2;
    // A click selects the band column: with band 2 hidden, column 2 is band 3.
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, QPoint(columnX(2), y));
    EXPECT_EQ(h.frame->SGBand->currentColumn(), 3);
    EXPECT_EQ(h.frame->GridBand(), 3);
    EXPECT_TRUE(h.viewer.Hint.isEmpty());   // no pointer feedback in the spectrum
    // The band items act on the band shown in the column.
    QTest::mousePress(h.frame->Image, Qt::RightButton, Qt::NoModifier, QPoint(columnX(2), y));
    h.frame->PMenuUse->hide();
    EXPECT_EQ(item("MCutCurBand")->data().toInt(), 3);
    EXPECT_TRUE(item("MCutCurBand")->isEnabled());
    item("MCutBandUp")->trigger();
    for (int b = 4; b < 9; ++b)
        EXPECT_FALSE(d->BandUsed(b)) << b;
    // On the Total column the band items are disabled and Space switches every band on.
    const int total = h.frame->SGBand->columnCount() - 1;
    QTest::mousePress(h.frame->Image, Qt::RightButton, Qt::NoModifier, QPoint(columnX(total - 1), y));
    h.frame->PMenuUse->hide();
    EXPECT_EQ(h.frame->SGBand->currentColumn(), total);
    EXPECT_FALSE(item("MCutCurBand")->isEnabled());
    QTest::keyClick(h.frame->SGBand, Qt::Key_Space);
    for (int b = 0; b < 9; ++b)
        EXPECT_TRUE(d->BandUsed(b)) << b;
    // A double click on a band column toggles that band.
    d->SetShowSkipped(255);
    h.frame->SetupForSelection();
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, QPoint(columnX(5), y));
    QTest::mouseDClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, QPoint(columnX(5), y));
    EXPECT_FALSE(d->BandUsed(5));
    // INPUT DATA: Space and the double click do nothing.
    TData* input = h.Show(fixture::Input(Spectrum(1, [](int, int b) { return int16_t(400 + b); }), 0));
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, QPoint(columnX(1), y));
    QTest::mouseDClick(h.frame->Image, Qt::LeftButton, Qt::NoModifier, QPoint(columnX(1), y));
    QTest::keyClick(h.frame->SGBand, Qt::Key_Space);
    EXPECT_TRUE(input->BandUsed(1));
}

TEST(ChartMouse, CopiesTheChartToTheClipboard)
{
    Harness h(1, QSize(900, 640));
    h.Show(fixture::Processed(History(0, {8}, 100, Ramp), 1));
    h.frame->MenuItem(QStringLiteral("MChartToClp"))->setEnabled(true);
    h.frame->MenuItem(QStringLiteral("MChartToClp"))->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.height(), 434);
    EXPECT_GE(copied.width(), 500);
}

TEST(ChartMouse, PlaysTheSoundEventOfANote)
{
    Harness h(1, QSize(900, 600));
    auto unit = fixture::Processed(History(0, {8}, 100, Ramp), 1);
    // 220500 bytes at 44100 bytes per second: 5 s from 20 s of the history (1 s records).
    unit->AddSoundEvent(QStringLiteral("/tmp/rec.wav"), 44100, 0, 20000, 0, 220500);
    TData* d = h.Show(std::move(unit));
    ASSERT_EQ(h.frame->NoteBoxes().size(), 1u);
    const TNoteBox box = h.frame->NoteBoxes()[0];
    const QPoint note((box.Left + box.Right) / 2, h.frame->Layout().NoteTop + 2);
    int64_t start = -1, length = -1;
    bool lineMoved = false;
    h.viewer.WhilePlaying = [&](const std::function<void(int64_t)>& position) {
        start = h.frame->ShownEventStartMs();
        length = h.frame->ShownEventLengthMs();
        const QImage before = h.Picture();
        position(1000);
        lineMoved = h.Picture() != before;
    };
    QTest::mouseClick(h.frame->Image, Qt::LeftButton, Qt::ControlModifier, note);
    ASSERT_EQ(h.viewer.Players.size(), 1u);
    const TPlayRequest& r = h.viewer.Players[0];
    EXPECT_EQ(r.FileName, QStringLiteral("/tmp/rec.wav"));
    EXPECT_EQ(r.Length, 220500);
    EXPECT_TRUE(r.Segments.empty());
    EXPECT_TRUE(r.CloseAtEnd);
    EXPECT_EQ(start, 20000);
    EXPECT_EQ(length, 5000);
    EXPECT_TRUE(lineMoved);
    EXPECT_EQ(h.frame->ShownEvent(), 0);   // the span goes with the player window

    // A skipped sample under the middle, hidden: two segments, the span their sum.
    d->SetRecordUsed(22, false);
    d->SetShowSkipped(0);
    h.frame->SetupForSelection();
    h.frame->PlaySoundEvent(0, false);
    ASSERT_EQ(h.viewer.Players.size(), 2u);
    const TPlayRequest& s = h.viewer.Players[1];
    ASSERT_EQ(s.Segments.size(), 2u);
    EXPECT_EQ(s.Segments[0], (TPlaySegment{0, 88200}));
    EXPECT_EQ(s.Segments[1], (TPlaySegment{132300, 220500}));
    EXPECT_FALSE(s.CloseAtEnd);
    EXPECT_EQ(start, 20000);
    EXPECT_EQ(length, 4000);
    // The play menu of a note: "Select event" opens the recordings list.
    Cmd("MenuWavePlay")->setVisible(true);
    Cmd("MenuWavePlay")->setEnabled(true);
    QTest::mousePress(h.frame->Image, Qt::RightButton, Qt::NoModifier, note);
    ASSERT_TRUE(h.frame->PMenuPlay->isVisible());
    h.frame->PMenuPlay->hide();
    h.frame->MenuItem(QStringLiteral("PMenuPlayWindow"))->trigger();
    EXPECT_EQ(h.viewer.SoundListOpened, 0);
}
