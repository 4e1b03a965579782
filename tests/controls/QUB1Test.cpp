// Hover button and the integer spin edits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "QUB1.h"
#include "WidgetTestUtil.h"

namespace {
// Both integer editors on one form, with a plain line edit whose only task is to take the focus
// away, which makes an editor take over its typed text.
struct IntEdits : ::testing::Test {
    QWidget form;
    QLineEdit* other = new QLineEdit(&form);
    TIntEdit* ie = new TIntEdit(&form);
    TIntEdit2* ie2 = new TIntEdit2(&form);
    void SetUp() override
    {
        ie->move(0, 30);
        ie2->move(0, 90);
        form.resize(300, 140);
        // The focus moves between the controls only in an active window, and the tests for leaving
        // a field depend on that.
        ASSERT_TRUE(ShowActive(form));
    }
    // Selects the old text first so that the typing replaces it. The keys arrive one by one, so
    // the editor can filter each character.
    void TypeInto(QLineEdit* e, const QString& s)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, s);
    }
};
} // namespace

TEST_F(IntEdits, IntEditStepsStopAtTheBoundsWithABeep)
{
    ie->SetMinValue(0);
    ie->SetMaxValue(50);
    ie->SetValue(45);
    int changes = 0;
    ie->OnChange = [&](TIntEdit*) { ++changes; };
    // The second arrow steps by ten: 45 would become 55, so the value stops at 50 and the beep
    // counter goes up.
    ie->UpArrow(2)->click();
    EXPECT_EQ(ie->Value(), 50);
    EXPECT_EQ(ie->BeepCount(), 1);
    EXPECT_TRUE(ie->Edit()->hasFocus());
    ie->SetValue(0);
    ie->DownArrow(1)->click();
    EXPECT_EQ(ie->Value(), 0);
    EXPECT_EQ(ie->BeepCount(), 2);
    EXPECT_EQ(changes, 2); // 50, then 0; staying at 0 shows nothing new
    // Keys: Up steps by one, End and Home jump to the bounds.
    QTest::keyClick(ie->Edit(), Qt::Key_Up);
    EXPECT_EQ(ie->Value(), 1);
    QTest::keyClick(ie->Edit(), Qt::Key_End);
    EXPECT_EQ(ie->Value(), 50);
    QTest::keyClick(ie->Edit(), Qt::Key_Home);
    EXPECT_EQ(ie->Value(), 0);
}

TEST_F(IntEdits, IntEditTypingAndLeaving)
{
    ie->SetMaxValue(100000);
    TypeInto(ie->Edit(), "0007");
    EXPECT_EQ(ie->Edit()->text(), "7");
    // A minus sign counts only at the front. Here it is dropped and the digits around it stay.
    TypeInto(ie->Edit(), "1-2");
    EXPECT_EQ(ie->Edit()->text(), "12");
    other->setFocus();
    EXPECT_EQ(ie->Value(), 12);
    // Eleven characters are enough for a minus sign and ten digits, so the numbers below get past
    // the length limit and meet the value limits.
    ie->SetMaxLength(11);
    // The lowest int is written as a difference because 2147483648 by itself does not fit into an
    // int.
    ie->SetMinValue(-2147483647 - 1);
    ie->SetMaxValue(2147483647);
    // Too large for an int, so the editor must limit the number before it is stored. It ends at
    // the maximum and does not wrap round.
    TypeInto(ie->Edit(), "99999999999");
    QTest::keyClick(ie->Edit(), Qt::Key_Return);
    EXPECT_EQ(ie->Value(), 2147483647);
    TypeInto(ie->Edit(), "-9999999999");
    QTest::keyClick(ie->Edit(), Qt::Key_Return);
    EXPECT_EQ(ie->Value(), -2147483647 - 1);
    TypeInto(ie->Edit(), "-");
    other->setFocus();
    EXPECT_EQ(ie->Edit()->text(), "-2147483648"); // not a number: the remembered text
}

TEST_F(IntEdits, IntEditSpinButtonNumber)
{
    EXPECT_EQ(ie->SpinBtnNumber(), 3);
    EXPECT_EQ(ie->StepLabel(3)->text(), QString::fromUtf8("±100"));
    // Five is not a possible number of spin buttons, and the call leaves the three in place.
    ie->SetSpinBtnNumber(5);
    EXPECT_EQ(ie->SpinBtnNumber(), 3);
    ie->SetSpinBtnNumber(1);
    EXPECT_EQ(ie->SpinBtnNumber(), 1);
    // The labels of the removed steps must be gone from the form's object tree at once, not just
    // hidden.
    EXPECT_EQ(ie->findChildren<QLabel*>().size(), 3); // two descriptions and one step label
    ie->SetSpinBtnNumber(4);
    EXPECT_EQ(ie->StepLabel(4)->text(), QString::fromUtf8("±1000"));
}

TEST_F(IntEdits, IntEdit2RasterAndDisplayMinimum)
{
    ie2->SetValInterval(5);
    // The value is cut to a multiple of the interval towards zero: 13 becomes 10 and -13 becomes
    // -10, not -15.
    ie2->SetValue(13);
    EXPECT_EQ(ie2->Value(), 10);
    ie2->SetValue(-13);
    EXPECT_EQ(ie2->Value(), -10);
    ie2->SetValInterval(1);
    ie2->SetValue(0);
    // A value below this minimum is kept but shown as empty text. The step to 1 reaches the
    // minimum, and the number appears.
    ie2->SetMinShowVal(1);
    EXPECT_EQ(ie2->Edit()->text(), "");
    ie2->UpButton()->click();
    EXPECT_EQ(ie2->Edit()->text(), "1");
    ie2->SetShowValue(false);
    EXPECT_EQ(ie2->Edit()->text(), "");
    EXPECT_TRUE(ie2->Edit()->isReadOnly());
    EXPECT_FALSE(ie2->UpButton()->isEnabled());
    // The value 1 now lies above the display minimum, but the text stays empty because
    // SetShowValue(false) goes first.
    ie2->SetMinShowVal(-5);
    EXPECT_EQ(ie2->Edit()->text(), "");
    ie2->SetWidthDigitNumber(11);
    EXPECT_EQ(ie2->WidthDigitNumber(), 10);
    EXPECT_FALSE(UseLargeArrowGlyphs(96));
    EXPECT_TRUE(UseLargeArrowGlyphs(120));
    EXPECT_EQ(ArrowGlyphImage(true, false).size(), QSize(14, 5));
    EXPECT_EQ(ArrowGlyphImage(false, true).size(), QSize(18, 7));
}

TEST_F(IntEdits, IntEdit2KeysAndLeaving)
{
    ie2->SetMinVal(-300);
    ie2->SetMaxVal(300);
    int enters = 0, keys = 0;
    QString edited;
    ie2->OnDownENTER = [&](TIntEdit2*) { ++enters; };
    ie2->OnKeyDown = [&](TIntEdit2*, int) { ++keys; };
    ie2->OnEditChange = [&](TIntEdit2*, const QString& t) { edited = t; };
    TypeInto(ie2->Edit(), "1x2");
    EXPECT_EQ(edited, "12");
    QTest::keyClick(ie2->Edit(), Qt::Key_Return);
    EXPECT_EQ(ie2->Value(), 12);
    EXPECT_EQ(enters, 1);
    QTest::keyClick(ie2->Edit(), Qt::Key_Up);
    EXPECT_EQ(ie2->Value(), 13);
    // Leaving the field limits the number just as Enter does, and the text is rewritten to match
    // the value.
    TypeInto(ie2->Edit(), "99999999999");
    other->setFocus();
    EXPECT_EQ(ie2->Value(), 300);
    EXPECT_EQ(ie2->Edit()->text(), "300");
    TypeInto(ie2->Edit(), "7");
    // Escape gives up the typed 7, so the value of 300 stays.
    QTest::keyClick(ie2->Edit(), Qt::Key_Escape);
    EXPECT_EQ(ie2->Value(), 300);
    EXPECT_GE(keys, 6);
    // Read-only blocks the stepping by key as well as by arrow button.
    ie2->SetReadOnly(true);
    QTest::keyClick(ie2->Edit(), Qt::Key_Down);
    ie2->DownButton()->click();
    EXPECT_EQ(ie2->Value(), 300);
}

TEST_F(IntEdits, IntEdit2HeldArrowRepeatsAndPausesOffTheButton)
{
    ie2->SetValue(0);
    TSpecBitBtn* up = ie2->UpButton();
    const QPoint c = up->rect().center();
    QElapsedTimer t;
    // Started before the press, so the elapsed time covers the whole delay.
    t.start();
    QTest::mousePress(up, Qt::LeftButton, {}, c);
    ASSERT_TRUE(WaitUntil([&] { return ie2->Value() >= 1; }));
    EXPECT_GE(t.elapsed(), 400);   // the first repeat after its 400 ms
    ASSERT_TRUE(WaitUntil([&] { return ie2->Value() >= 3; }));
    // Off the button the steps pause.
    QTest::mouseMove(up, QPoint(-20, -20));
    EXPECT_FALSE(up->PointerInside());
    // Read only after the pointer has left, so a step that came just before does not disturb the
    // comparison.
    const int paused = ie2->Value();
    RunEventsFor(300);
    EXPECT_EQ(ie2->Value(), paused);
    // Coming back is enough to go on stepping. No new press is needed.
    QTest::mouseMove(up, c);
    ASSERT_TRUE(WaitUntil([&] { return ie2->Value() > paused; }));
    QTest::mouseRelease(up, Qt::LeftButton, {}, c);
    const int released = ie2->Value();
    // Long enough for a repeat that was still running after the release to show.
    RunEventsFor(250);
    EXPECT_EQ(ie2->Value(), released);
}
