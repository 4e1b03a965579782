// The duration editors driven by keys and the spin buttons.
#include <gtest/gtest.h>

#include <QTest>

#include "QUBSpinButtons.h"
#include "QUBTimeEdit.h"
#include "OtherObjects.h"
#include "WidgetTestUtil.h"

using namespace qubdt;

namespace {
// Turns the parts into whole seconds for DurationValue: Dur(99, 59) passes 359940.
double Dur(int h, int m, int s = 0) { return DurationValue(int64_t(h) * 3600 + m * 60 + s); }

struct DurationEdit : ::testing::Test {
    QWidget form;
    TQUBTimeHMEdit* hm = new TQUBTimeHMEdit(&form);
    TQUBTimeHMSEdit* hms = new TQUBTimeHMSEdit(&form);
    void SetUp() override
    {
        hms->move(0, 30);
        form.resize(300, 80);
        ASSERT_TRUE(ShowActive(form));
    }
    // The two editors share a base class, but only the one with seconds has a third field. The
    // cast finds out which it is, so the text is "hh:mm" or "hh:mm:ss".
    static QString Shown(TQUBDurationEdit* e)
    {
        QString s = e->FieldEdit(dfHour)->text() + ":" + e->FieldEdit(dfMinute)->text();
        if (auto* x = dynamic_cast<TQUBTimeHMSEdit*>(e))
            s += ":" + x->FieldEdit(dfSecond)->text();
        return s;
    }
    // Position 1 puts the cursor behind the first digit, away from both ends of the text, where Up
    // and Down step the field.
    static void Press(TQUBDurationEdit* e, DurationField f, int key)
    {
        e->FieldEdit(f)->setFocus();
        e->FieldEdit(f)->setCursorPosition(1);
        QTest::keyClick(e->FieldEdit(f), Qt::Key(key));
    }
};
} // namespace

TEST_F(DurationEdit, HoursMinutesWrapWithoutLimit)
{
    EXPECT_EQ(Shown(hm), "00:00");
    // 99:59 is the longest duration with two hour digits. One minute more carries into the hours
    // and passes the end, so both fields start again at 00:00.
    hm->SetTime(Dur(99, 59));
    hm->FieldEdit(dfMinute)->setFocus();
    ASSERT_TRUE(hm->UpButton()->isEnabled());
    hm->UpButton()->click();
    EXPECT_EQ(Shown(hm), "00:00");
    hm->SetTime(Dur(0, 30));
    // Stepping the hour down from 0 goes round to 99 and leaves the 30 minutes alone.
    Press(hm, dfHour, Qt::Key_Down);
    EXPECT_EQ(Shown(hm), "99:30");
    hm->SetTime(Dur(30, 0));
    EXPECT_EQ(Shown(hm), "30:00");
    EXPECT_EQ(hm->GetHours(), 30);
    EXPECT_EQ(hm->GetMinutes(), 0);
    hm->SetTime(Dur(150, 0));
    EXPECT_EQ(hm->Value, Dur(99, 59)); // cut to the longest duration
}

TEST_F(DurationEdit, ThreeHourDigitsAndSeparator)
{
    hms->SetHourDigit(3);
    EXPECT_EQ(hms->Longest(), Dur(999, 59, 59));
    hms->FieldEdit(dfHour)->setFocus();
    hms->FieldEdit(dfHour)->selectAll();
    QTest::keyClicks(hms->FieldEdit(dfHour), "500");
    hms->FieldEdit(dfMinute)->setFocus();
    EXPECT_EQ(hms->GetHours(), 500);
    EXPECT_EQ(Shown(hms), "500:00:00");
    // With three digits the hours wrap after 999, not after 99.
    hms->SetTime(Dur(999, 0));
    Press(hms, dfHour, Qt::Key_Up);
    EXPECT_EQ(Shown(hms), "000:00:00");
    // Typing keeps digits only; leaving clamps minutes to 59.
    hms->FieldEdit(dfMinute)->setFocus();
    hms->FieldEdit(dfMinute)->selectAll();
    QTest::keyClicks(hms->FieldEdit(dfMinute), "7x9");
    // Both digits stay as typed while the field has the focus; the limit is applied only when it
    // is left.
    EXPECT_EQ(hms->FieldEdit(dfMinute)->text(), "79");
    hms->FieldEdit(dfSecond)->setFocus();
    EXPECT_EQ(hms->GetMinutes(), 59);
    const int withLabels = hms->width();
    hms->SetSeparatorChar(':');
    EXPECT_NE(hms->width(), withLabels);
    EXPECT_TRUE(FrameClosed(hms, hms->DownButtonLeft()));   // the digits end inside the frame
    // The number of hour digits is limited to 4, so 9 is cut and not refused.
    hms->SetHourDigit(9);
    EXPECT_EQ(hms->HourDigit(), 4);
}

TEST_F(DurationEdit, RefusedChangeKeepsTheValue)
{
    hms->SetTime(Dur(1, 2, 3));
    // The handler reads this variable by reference, so the test can change the answer later
    // without connecting it again.
    bool allow = false;
    hms->OnAllowChange = [&](TQUBDurationEdit*, bool& a) { a = allow; };
    int changes = 0;
    hms->OnChange = [&](TQUBDurationEdit*) { ++changes; };
    // Three ways to change the value are refused in turn: SetTime, an arrow key and typed text on
    // leaving the field. After each the fields must show the old value again and OnChange must
    // stay silent.
    hms->SetTime(Dur(5, 0, 0));
    Press(hms, dfSecond, Qt::Key_Up);
    hms->FieldEdit(dfHour)->setFocus();
    hms->FieldEdit(dfHour)->selectAll();
    QTest::keyClicks(hms->FieldEdit(dfHour), "7");
    hms->FieldEdit(dfMinute)->setFocus();
    EXPECT_EQ(hms->Value, Dur(1, 2, 3));
    EXPECT_EQ(Shown(hms), "01:02:03");
    EXPECT_EQ(changes, 0);
    allow = true;
    Press(hms, dfSecond, Qt::Key_Up);
    EXPECT_EQ(Shown(hms), "01:02:04");
    EXPECT_EQ(changes, 1);
}

TEST_F(DurationEdit, MaxValueBoundsTheWrap)
{
    hms->MaxValue = Dur(2, 0, 0);
    hms->SetTime(Dur(0, 0, 30));
    // The wrap goes round at MaxValue. 0:00:30 less one minute is 30 seconds below zero, and
    // counted back from 2:00:00 that gives 1:59:30; the step up returns to 0:00:30.
    Press(hms, dfMinute, Qt::Key_Down);
    EXPECT_EQ(Shown(hms), "01:59:30");
    Press(hms, dfMinute, Qt::Key_Up);
    EXPECT_EQ(Shown(hms), "00:00:30");
    // A value set from outside is cut to the limit and does not wrap.
    hms->SetTime(Dur(3, 0, 0));
    EXPECT_EQ(hms->Value, Dur(2, 0, 0));
    // A press on the surface between the minute and the second field focuses the minute.
    const QPoint between(hms->FieldEdit(dfMinute)->geometry().right() + 2, 5);
    QTest::mouseClick(hms, Qt::LeftButton, {}, between);
    EXPECT_TRUE(hms->FieldEdit(dfMinute)->hasFocus());
}
