// The two-thumb track bar: setters, mouse, keys and the batch of changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include "DualTrackBar.h"
#include "WidgetTestUtil.h"

namespace {

// Sends a move with the held buttons stated in the event itself. sendEvent returns after the bar
// has handled it, so a test can check the index on the next line.
void Move(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::LeftButton)
{
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A bar without scroll mode on a shown form. The form is declared before the bar because it is the
// bar's parent: it must exist first, and it deletes the bar at the end.
struct TrackBar : ::testing::Test {
    QWidget form;
    TDualTrackBar* bar = new TDualTrackBar(&form, false, false);
    int lefts = 0, rights = 0;
    void SetUp() override
    {
        form.resize(200, 60);
        bar->OnLeftChange = [this](TDualTrackBar*) { ++lefts; };
        bar->OnRightChange = [this](TDualTrackBar*) { ++rights; };
        ASSERT_TRUE(ShowActive(form));
        // Eleven positions give the step width of 4.1 that the pixel numbers in the tests rest on.
        // This call fires no change event, as LimitsStayOrdered counts from zero without a reset.
        bar->SetCount(11);
    }
};

} // namespace

TEST_F(TrackBar, NewBarAndPlacement)
{
    EXPECT_EQ(bar->LeftIndex(), -1);
    EXPECT_EQ(bar->RightIndex(), -1);
    EXPECT_EQ(bar->LeftThumbX(), 0);
    // Without a limit the index is -1 and the thumb rests at its end: the right one is 11 pixels
    // wide in a bar of 80.
    EXPECT_EQ(bar->RightThumbX(), 80 - 11);
    EXPECT_DOUBLE_EQ(bar->StepWidth(), 4.1);
    bar->SetLeftIndex(3);
    // Index 0 stands at x = 11, and three steps of 4.1 add 12.3, so the thumb lands on 23.
    EXPECT_EQ(bar->LeftThumbX(), 23);
    // Without scroll mode the window is always the whole count.
    bar->SetVisibleCount(4);
    EXPECT_EQ(bar->VisibleCount(), 11);
    bar->SetFirstIndex(5);
    EXPECT_EQ(bar->FirstIndex(), 0);
    // The height does not follow the resize and stays at 20.
    bar->resize(80, 10);
    EXPECT_EQ(bar->height(), 20);
}

TEST_F(TrackBar, LimitsStayOrdered)
{
    bar->SetRightIndex(5);
    // While both limits are set, the left one stops one below the right: 7 becomes 4 under a right
    // limit of 5. In the same way a right limit of 2 is raised to 5.
    bar->SetLeftIndex(7);
    EXPECT_EQ(bar->LeftIndex(), 4);
    bar->SetRightIndex(2);
    EXPECT_EQ(bar->RightIndex(), 5);
    bar->SetLeftIndex(10);
    EXPECT_EQ(bar->LeftIndex(), 4);
    // With the right limit gone nothing holds the left one back, and it may go up to the last
    // index.
    bar->SetRightIndex(-1);
    bar->SetLeftIndex(10);
    EXPECT_EQ(bar->LeftIndex(), 10);
    bar->SetRightIndex(10); // L + 1 would reach Count: the old value stays
    EXPECT_EQ(bar->RightIndex(), -1);
    EXPECT_EQ(lefts, 3);
    EXPECT_EQ(rights, 4); // fired even when nothing changed
}

TEST_F(TrackBar, ShrinkingTheCountBringsTheLimitsInside)
{
    bar->SetLeftIndex(6);
    bar->SetRightIndex(9);
    lefts = rights = 0;
    // The right limit moves first to the new last index 4, then the left one goes below it to 3.
    // With a single position the right limit takes index 0 and the left one, having no room, is
    // cleared to -1.
    bar->SetCount(5);
    EXPECT_EQ(bar->RightIndex(), 4);
    EXPECT_EQ(bar->LeftIndex(), 3);
    EXPECT_EQ(lefts, 1);
    EXPECT_EQ(rights, 1);
    bar->SetCount(1);
    EXPECT_EQ(bar->RightIndex(), 0);
    EXPECT_EQ(bar->LeftIndex(), -1);
}

TEST_F(TrackBar, ClicksIntoTheGripZonesClearTheLimits)
{
    bar->SetLeftIndex(3);
    bar->SetRightIndex(8);
    // x = 5 lies left of 11, where index 0 begins, and x = 75 lies within the resting place of the
    // right thumb from 69 on. A click there removes the limit and does not set the outermost
    // index.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(bar->LeftIndex(), -1);
    EXPECT_EQ(bar->LeftThumbX(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(75, 10));
    EXPECT_EQ(bar->RightIndex(), -1);
    EXPECT_EQ(bar->RightThumbX(), 69);
}

TEST_F(TrackBar, HeldPressStepsTowardsTheCursor)
{
    bar->SetLeftIndex(8);
    // The focused thumb is the one that a press on the bar moves.
    bar->LeftThumb()->setFocus();
    ASSERT_TRUE(bar->LeftThumb()->hasFocus());
    QElapsedTimer t;
    // The clock starts before the press, so the measured time cannot come out shorter than the
    // real delay.
    t.start();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(15, 10));
    EXPECT_EQ(bar->LeftIndex(), 7); // one page at once
    ASSERT_TRUE(WaitUntil([&] { return bar->LeftIndex() < 7; }));
    EXPECT_GE(t.elapsed(), 400); // the repeat waits 400 ms
    ASSERT_TRUE(WaitUntil([&] { return bar->LeftIndex() == 0; }));
    // Leaves time for further repeats, which would show up as an index of -1 if the stepping ran
    // on past the cursor.
    RunEventsFor(250);
    EXPECT_EQ(bar->LeftIndex(), 0); // stops at the cursor
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(15, 10));
    EXPECT_EQ(bar->LeftThumbX(), 11);
}

TEST_F(TrackBar, DragReturnsOnRightButtonOrEsc)
{
    bar->SetLeftIndex(3);
    bar->LeftThumb()->setFocus();
    // The thumb covers 23 to 33, so the press at 28 takes hold of it. The move of 20 pixels is 4.9
    // steps of 4.1 and brings index 3 to 8.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(28, 10));
    Move(bar, QPoint(48, 10));
    EXPECT_EQ(bar->LeftIndex(), 8);
    QTest::mousePress(bar, Qt::RightButton, {}, QPoint(48, 10));
    EXPECT_EQ(bar->LeftIndex(), 3);
    // The left button is still down after the right press has undone the drag. It is released here
    // so that the second drag starts afresh.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(48, 10));
    bar->LeftThumb()->setFocus();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(28, 10));
    Move(bar, QPoint(40, 10));
    EXPECT_NE(bar->LeftIndex(), 3);
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Escape);
    EXPECT_EQ(bar->LeftIndex(), 3);
    // The release after Escape must not set the limit again from the cursor's place.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(bar->LeftThumbX(), 23);
}

TEST_F(TrackBar, RefusedChangesKeepEverything)
{
    bar->SetLeftIndex(3);
    bar->OnAllowChange = [](TDualTrackBar*, bool& allow) { allow = false; };
    bar->SetLeftIndex(5);
    bar->LeftThumb()->setFocus();
    // The veto has to hold on each way to a change: the setter, a key, a click into the grip zone
    // and a drag. The thumb must also stand at its old pixel afterwards.
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Right);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(28, 10));
    Move(bar, QPoint(48, 10));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(48, 10));
    EXPECT_EQ(bar->LeftIndex(), 3);
    EXPECT_EQ(bar->LeftThumbX(), 23);
    // In a batch the veto is set aside and the change events come once at the end.
    lefts = 0;
    bar->BeginUpdate();
    bar->SetLeftIndex(1);
    bar->SetLeftIndex(2);
    bar->SetLeftIndex(4);
    EXPECT_EQ(lefts, 0);
    bar->EndUpdate();
    EXPECT_EQ(lefts, 1);
    EXPECT_EQ(bar->LeftIndex(), 4);
    bar->SetLeftIndex(6);
    EXPECT_EQ(bar->LeftIndex(), 4); // the veto is back
}

TEST_F(TrackBar, KeysStepByPixelOrExactlyWithCtrl)
{
    bar->SetCount(50);
    // With less than one pixel per step neighbouring indexes can share a pixel, which is what the
    // plain arrow keys have to get over.
    bar->SetStepWidth(0.6);
    bar->SetLeftIndex(19);
    bar->LeftThumb()->setFocus();
    // Index 19 lies at 11.4 and 18 at 10.8, which both round to 11. Only 17 at 10.2 reaches pixel
    // 10, so a plain key goes there, while Ctrl moves by exactly one index.
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Left);
    EXPECT_EQ(bar->LeftIndex(), 17); // 18 would stand on the same pixel
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(bar->LeftIndex(), 16);
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Home);
    EXPECT_EQ(bar->LeftIndex(), 0);
    // One step outwards from the first index clears the left limit. The right limit does the same
    // one step past the last index 49.
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Left);
    EXPECT_EQ(bar->LeftIndex(), -1);
    bar->RightThumb()->setFocus();
    QTest::keyClick(bar->RightThumb(), Qt::Key_End);
    EXPECT_EQ(bar->RightIndex(), 49);
    QTest::keyClick(bar->RightThumb(), Qt::Key_Right);
    EXPECT_EQ(bar->RightIndex(), -1);
    // Tab order: the left thumb first.
    bar->LeftThumb()->setFocus();
    QTest::keyClick(bar->LeftThumb(), Qt::Key_Tab);
    EXPECT_TRUE(bar->RightThumb()->hasFocus());
    // The wheel up acts as Left on the focused thumb.
    bar->SetRightIndex(30);
    // One notch of the wheel is 120. Ctrl makes it an exact step, so the later checks can ask for
    // a change of just one index.
    QWheelEvent up(QPointF(40, 10), bar->mapToGlobal(QPointF(40, 10)), {}, QPoint(0, 120),
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar->RightThumb(), &up);
    EXPECT_LT(bar->RightIndex(), 30);
    // The wheel turned with the pointer over the bar (where Qt sends it) reaches the
    // focused thumb too: down acts as Right, up as Left.
    const int before = bar->RightIndex();
    QWheelEvent down(QPointF(40, 10), bar->mapToGlobal(QPointF(40, 10)), {}, QPoint(0, -120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &down);
    EXPECT_EQ(bar->RightIndex(), before + 1);
    QApplication::sendEvent(bar, &up);
    EXPECT_EQ(bar->RightIndex(), before);
}

TEST(TrackBarScroll, WindowAndCellMode)
{
    QWidget form;
    auto* bar = new TDualTrackBar(&form, true, true);
    bar->resize(200, 20);
    ASSERT_TRUE(ShowActive(form));
    EXPECT_EQ(bar->Margin(), 30);
    bar->SetCount(100);
    bar->SetVisibleCount(10);
    // The margins of 30 on both sides and one more pixel leave 139, shared by ten visible cells:
    // 13.9 each.
    EXPECT_DOUBLE_EQ(bar->StepWidth(), (200 - 60 - 1) / 10.0);
    bar->SetFirstIndex(20);
    bar->SetLeftIndex(5);   // left of the window: just inside the left grip zone
    EXPECT_EQ(bar->LeftThumbX(), 11);
    bar->SetRightIndex(50); // right of the window
    EXPECT_EQ(bar->RightThumbX(), 200 - 22);
    bar->SetLeftIndex(22);
    // Index 22 is two cells after the first visible one: 27.8 pixels, rounded to 28. Half a step,
    // 6.95, gives the 7, and the thumb stands at 57.
    EXPECT_EQ(bar->LeftThumbX(), 22 + 7 /* minL with half a step */ + 28);
    bar->SetFirstIndex(500);
    // The first index is limited by the last position, 99, and not by the last full window of ten.
    EXPECT_EQ(bar->FirstIndex(), 99);
}
