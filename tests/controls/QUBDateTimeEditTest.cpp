// The date and time editor driven by keys and clicks.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "QUBDateTimeEdit.h"
#include "QUBSpinButtons.h"
#include "OtherObjects.h"
#include "TabWalk.h"
#include "WidgetTestUtil.h"

using namespace qubdt;

namespace {
// Parts left out count as zero, so DT(2020, 1, 1, 12) is noon exactly. The tests compare the
// editor's Value with these doubles for equality, without a tolerance.
double DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime({y, mo, d, h, mi, s, ms}).value();
}

// The form must be declared before the editor, because the initializer of ed takes it as the
// parent; the form then owns and deletes the editor. Each test gets a new editor with both
// counters at zero.
struct DateTimeEdit : ::testing::Test {
    QWidget form;
    TQUBDateTimeEdit* ed = new TQUBDateTimeEdit(&form);
    int changes = 0, editings = 0;
    void SetUp() override
    {
        form.resize(300, 60);
        ed->OnChange = [this](TQUBDateTimeEdit*) { ++changes; };
        ed->OnEditing = [this](TQUBDateTimeEdit*) { ++editings; };
        // The focus and key tests need an active window. A failure here is fatal in SetUp, so
        // gtest does not run the test body at all.
        ASSERT_TRUE(ShowActive(form));
    }
    TSpecEdit* F(Field f) { return ed->FieldEdit(f); }
    // Joins the texts of the six fields as day.month.year hour:minute:second, whatever order they
    // have on screen. The milliseconds are left out, so tests read fMSec on their own.
    QString Shown()
    {
        return F(fDay)->text() + "." + F(fMonth)->text() + "." + F(fYear)->text() + " " +
               F(fHour)->text() + ":" + F(fMinute)->text() + ":" + F(fSecond)->text();
    }
    // Selecting the old text first makes the typed keys replace it. The focus stays in the field
    // afterwards, so Value still holds the old time until the caller moves the focus on.
    void Type(Field f, const QString& text)
    {
        F(f)->setFocus();
        F(f)->selectAll();
        QTest::keyClicks(F(f), text);
    }
};
} // namespace

TEST_F(DateTimeEdit, NewEditorShowsDayZeroAndSetDateTimeFiresChange)
{
    EXPECT_EQ(Shown(), "30.12.1899 00:00:00");
    ed->SetDateTime(0);
    // Setting 0 counts as a change each time, even if the value is 0 already, so two calls give 2.
    // The non-zero v below fires only on its first call, which makes 3.
    ed->SetDateTime(0);
    EXPECT_EQ(changes, 2);
    const double v = DT(2024, 5, 6, 7, 8, 9);
    ed->SetDateTime(v);
    ed->SetDateTime(v);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(Shown(), "06.05.2024 07:08:09");
    // The editor keeps its computed size; its frame is closed on all four sides.
    const QSize s = ed->size();
    ed->resize(s.width() + 40, s.height() + 10);
    EXPECT_EQ(ed->size(), s);
    EXPECT_TRUE(FrameClosed(ed, ed->DownButtonLeft()));
}

TEST_F(DateTimeEdit, LimitsAndMilliseconds)
{
    ed->MaxValue = DT(9999, 12, 31, 23, 59, 59);
    // Half a second past MaxValue is cut back to MaxValue itself, so the fraction does not
    // survive.
    ed->SetDateTime(DT(9999, 12, 31, 23, 59, 59, 500));
    EXPECT_EQ(ed->Value, ed->MaxValue);
    ed->SetDateTime(0);
    EXPECT_EQ(ed->Value, 0.0);
    // A MaxValue of 0 means no upper limit: the 2020 dates set below are taken as they are and not
    // cut to day zero.
    ed->MaxValue = 0;
    ed->SetMSecVisible(true);
    EXPECT_EQ(ed->dtButtonStep(), 1000);
    // With one millisecond digit the time is rounded to the nearest tenth. 949 ms gives 9 tenths,
    // while 950 ms gives 10, which shows as 0 and carries into the seconds, so they read 01.
    ed->SetDateTime(DT(2020, 1, 1, 12, 0, 0, 949));
    EXPECT_EQ(F(fMSec)->text(), "9");
    ed->SetDateTime(DT(2020, 1, 1, 12, 0, 0, 950));
    EXPECT_EQ(F(fMSec)->text(), "0");
    EXPECT_EQ(F(fSecond)->text(), "01");
    // GetDateTime drops the milliseconds only while they are hidden.
    ed->SetMSecDigits(3);
    // Three digits show every millisecond, so nothing is rounded and the value comes back exactly.
    ed->SetDateTime(DT(2020, 1, 1, 12, 0, 0, 123));
    EXPECT_EQ(ed->GetDateTime(), DT(2020, 1, 1, 12, 0, 0, 123));
    ed->SetMSecVisible(false);
    EXPECT_EQ(ed->GetDateTime(), DT(2020, 1, 1, 12));
    EXPECT_EQ(ed->dtButtonStep(), 1);
}

TEST_F(DateTimeEdit, TypingFiltersAndLeavingValidates)
{
    ed->SetDateTime(DT(2023, 4, 10, 5, 6, 7));
    Type(fHour, "1a2");
    EXPECT_EQ(F(fHour)->text(), "12");
    EXPECT_GE(editings, 1);
    EXPECT_EQ(ed->Value, DT(2023, 4, 10, 5, 6, 7)); // the value follows on leaving
    // Tab takes the focus out of the hour, and that is what writes the typed 12 into Value; the
    // other parts stay.
    QTest::keyClick(F(fHour), Qt::Key_Tab);
    EXPECT_EQ(ed->Value, DT(2023, 4, 10, 12, 6, 7));
    // April has 30 days. The 31 can be typed, but is cut to 30 when the focus leaves the day, in
    // the field as well as in Value.
    Type(fDay, "31");
    F(fMonth)->setFocus();
    EXPECT_EQ(F(fDay)->text(), "30");
    EXPECT_EQ(ed->Value, DT(2023, 4, 30, 12, 6, 7));
    // Esc puts the entry text back.
    Type(fMinute, "4");
    QTest::keyClick(F(fMinute), Qt::Key_Escape);
    EXPECT_EQ(F(fMinute)->text(), "06");
    // Two-digit milliseconds: 7 means 700 ms.
    ed->SetMSecVisible(true);
    ed->SetMSecDigits(2);
    Type(fMSec, "7");
    F(fHour)->setFocus();
    EXPECT_EQ(DecodeDateTime(ed->Value).msec, 700);
    // The text is written anew from the value on leaving, so the single typed 7 is filled up to
    // both digits.
    EXPECT_EQ(F(fMSec)->text(), "70");
}

TEST_F(DateTimeEdit, ArrowKeysMoveAtTheEndsAndStepInside)
{
    ed->SetDateTime(DT(2023, 4, 12, 5, 6, 7));
    F(fDay)->setFocus();
    // Position 2 is the end of "12". Down has no digit left to act on there, so it moves on to the
    // next field, the month, and does not change the day.
    F(fDay)->setCursorPosition(2);
    QTest::keyClick(F(fDay), Qt::Key_Down);
    EXPECT_TRUE(F(fMonth)->hasFocus());
    F(fDay)->setFocus();
    F(fDay)->deselect();
    // Position 1 lies between the two digits, so the same key now steps the day from 12 to 11 and
    // the focus stays where it is.
    F(fDay)->setCursorPosition(1);
    QTest::keyClick(F(fDay), Qt::Key_Down);
    EXPECT_TRUE(F(fDay)->hasFocus());
    EXPECT_EQ(ed->Value, DT(2023, 4, 11, 5, 6, 7));
    F(fHour)->setFocus();
    // In the default order the hour is the first field and the year the last, so Left at the front
    // of the hour has to go round to the other end.
    F(fHour)->setCursorPosition(0);
    QTest::keyClick(F(fHour), Qt::Key_Left); // wraps to the year
    EXPECT_TRUE(F(fYear)->hasFocus());
    // Return moves one field forward, and from the last field it goes round to the first.
    QTest::keyClick(F(fYear), Qt::Key_Return);
    EXPECT_TRUE(F(fHour)->hasFocus());
}

TEST_F(DateTimeEdit, PartialRefreshKeepsTheUsersField)
{
    // With this off, SetDateTime refreshes only the fields below the one the user has typed in.
    // SetFieldCount tells how many, counted upwards from the milliseconds.
    ed->SetSetsAll(false);
    ed->SetDateTime(DT(2024, 1, 31, 10, 20, 30));
    Type(fMinute, "45");
    EXPECT_EQ(ed->SetFieldCount, uint8_t(fMinute));
    // The typed 45 stays although the new value has minute 21, while the seconds lie below the
    // minute and follow from 30 to 31.
    ed->SetDateTime(DT(2024, 1, 31, 10, 21, 31));
    EXPECT_EQ(F(fMinute)->text(), "45");
    EXPECT_EQ(F(fSecond)->text(), "31");
    // A refresh over six fields into a shorter month keeps a real day.
    ed->SetFieldCount = 6;
    ed->SetDateTime(DT(2023, 2, 28, 1, 2, 3));
    // Five fields cover milliseconds up to the day, so month and year stay at April 2023 while day
    // and hour come from the new value. 31 March 08:00 would give 31 April, which is cut to the
    // 30th.
    ed->SetFieldCount = 5;
    // Value is written directly because SetDateTime would take over only the five low fields and
    // leave the month as it was.
    ed->Value = DT(2023, 4, 10);
    ed->SetDateTime(DT(2023, 3, 31, 8));
    EXPECT_EQ(ed->Value, DT(2023, 4, 30, 8));
    // 255 stands for all fields, so the next SetDateTime replaces the whole value again.
    ed->SetSetsAll(true);
    EXPECT_EQ(ed->SetFieldCount, 255);
}

TEST_F(DateTimeEdit, SelectedFieldAndClearingIt)
{
    ed->SetSetsAll(false);
    ed->SetDateTime(DT(2024, 1, 31, 10, 20, 30));
    // Without the milliseconds field the seconds are field 0.
    Type(fSecond, "45");
    EXPECT_EQ(ed->SelectedField(), 0);
    // The number of the selected field counts the visible fields only. Showing the milliseconds
    // puts one more field below the seconds, so the same selection moves from 0 to 1 without any
    // input.
    ed->SetMSecVisible(true);
    EXPECT_EQ(ed->SelectedField(), uint8_t(fSecond));
    ed->SetMSecVisible(false);
    Type(fHour, "11");
    EXPECT_EQ(ed->SelectedField(), uint8_t(fHour) - 1);
    // Cleared: every field follows the next value again.
    ed->ClearSelection();
    // SetsAll is still off here. Clearing the selection sets the count alone to 255, which is
    // enough for the whole date to be replaced below.
    EXPECT_EQ(ed->SetFieldCount, 255);
    ed->SetDateTime(DT(2024, 2, 1, 8, 9, 10));
    EXPECT_EQ(Shown(), "01.02.2024 08:09:10");
}

TEST_F(DateTimeEdit, HeldSpinButtonRepeatsAfterHalfASecond)
{
    ed->SetDateTime(DT(2024, 1, 1, 1));
    // The buttons act on the focused field and are enabled only while there is one, so the focus
    // has to be set before the press.
    F(fHour)->setFocus();
    ASSERT_TRUE(ed->UpButton()->isEnabled());
    const QPoint c = ed->UpButton()->rect().center();
    QElapsedTimer t;
    t.start();
    QTest::mousePress(ed->UpButton(), Qt::LeftButton, {}, c);
    // Nothing before 500 ms.
    ASSERT_TRUE(WaitUntil([&] { return DecodeDateTime(ed->Value).hour >= 2; }));
    EXPECT_GE(t.elapsed(), 500);
    ASSERT_TRUE(WaitUntil([&] { return DecodeDateTime(ed->Value).hour >= 4; }));
    // Hour 4 needs two more steps after the first one, and they take at least 150 ms together on
    // top of the first 500.
    EXPECT_GE(t.elapsed(), 650);
    // Read before the release, because the release itself adds a step: with 4 held, the hour ends
    // at 5.
    const int held = DecodeDateTime(ed->Value).hour;
    QTest::mouseRelease(ed->UpButton(), Qt::LeftButton, {}, c);
    EXPECT_EQ(DecodeDateTime(ed->Value).hour, held + 1); // one more step on release
    // Keeps the event loop going after the release, so a repeat timer still running would show as
    // further hours.
    RunEventsFor(250);
    EXPECT_EQ(DecodeDateTime(ed->Value).hour, held + 1);
    EXPECT_EQ(F(fHour)->selectedText(), F(fHour)->text());
    // Without a focused field, or read-only, the buttons are disabled.
    F(fHour)->clearFocus();
    EXPECT_FALSE(ed->UpButton()->isEnabled());
    ed->SetReadOnly(true);
    // A read-only field still takes the focus by Tab, but its text is not selected as it is after
    // a step.
    F(fMinute)->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ed->UpButton()->isEnabled());
    EXPECT_FALSE(F(fMinute)->hasSelectedText());
}

TEST_F(DateTimeEdit, TimeModePutsTheButtonsAfterTheTime)
{
    ed->SetMSecVisible(true);
    ed->SetTimeMode(true);
    EXPECT_FALSE(F(fDay)->isVisible());
    // In time mode the buttons follow the last visible time field, here the milliseconds, at a gap
    // of 2 pixels.
    EXPECT_EQ(ed->DownButton()->x(), F(fMSec)->x() + F(fMSec)->width() + 2);
    // Choosing an order ends the time-only mode, so the date fields come back, here to the left of
    // the time.
    ed->SetDateTimeOrder(orderDateTime);
    EXPECT_FALSE(ed->TimeMode());
    EXPECT_TRUE(F(fDay)->isVisible());
    EXPECT_LT(F(fYear)->x(), F(fHour)->x());
}

TEST_F(DateTimeEdit, SpinGlyphsFromTheBuiltInRecords)
{
    // Counts only pixels that are exactly (0, 0, 0), so the dark shades of a button's edge do not
    // add to the glyph.
    const auto blackPixels = [](QWidget* w) {
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == QColor(0, 0, 0);
        return n;
    };
    // The black glyph belongs to the enabled state, and a button is enabled only while a field has
    // the focus.
    F(fHour)->setFocus();
    ASSERT_TRUE(ed->DownButton()->isEnabled());
    // The triangle's 7 + 5 + 3 + 1 pixels (the button face itself has no pure black).
    EXPECT_EQ(blackPixels(ed->DownButton()), 16);
    EXPECT_EQ(blackPixels(ed->UpButton()), 16);
    F(fHour)->clearFocus();
    EXPECT_EQ(blackPixels(ed->DownButton()), 0); // the silver picture
}

// Tab and Shift+Tab walk the fields in the order they are shown, passing hidden ones by,
// after every switch of the order, the time-only mode and the milliseconds; also when the
// editor is set up before any other widget of its window that takes the focus is made,
// as a dialog that adds its buttons after the editor does.
TEST(DateTimeEditTabs, TabFollowsTheShownOrder)
{
    using SetUp = std::function<void(TQUBDateTimeEdit*)>;
    const auto dateFirst = [](TQUBDateTimeEdit* e) { e->SetDateTimeOrder(orderDateTime); };
    // One editor setup with the fields expected in tab order, separated by blanks; a hidden field
    // is simply not in the list. The text in what names the case if it fails.
    struct Case {
        const char* what;
        SetUp setUp;
        const char* fields;
    };
    // The milliseconds always follow the seconds, so they stand in the middle when the time comes
    // first and at the end when the date does. The cases with two switches must end in the same
    // order as a direct setup.
    const Case cases[] = {
        {"time first", [](TQUBDateTimeEdit*) {}, "hour minute second day month year"},
        {"date first", dateFirst, "day month year hour minute second"},
        {"date first with ms",
         [&](TQUBDateTimeEdit* e) {
             dateFirst(e);
             e->SetMSecVisible(true);
         },
         "day month year hour minute second ms"},
        {"time first with ms", [](TQUBDateTimeEdit* e) { e->SetMSecVisible(true); },
         "hour minute second ms day month year"},
        {"time only with ms",
         [](TQUBDateTimeEdit* e) {
             e->SetMSecVisible(true);
             e->SetTimeMode(true);
         },
         "hour minute second ms"},
        {"date first, then time first",
         [&](TQUBDateTimeEdit* e) {
             dateFirst(e);
             e->SetDateTimeOrder(orderTimeDate);
         },
         "hour minute second day month year"},
        {"time only, then date first",
         [&](TQUBDateTimeEdit* e) {
             e->SetTimeMode(true);
             dateFirst(e);
         },
         "day month year hour minute second"},
        {"date first, ms shown and hidden again",
         [&](TQUBDateTimeEdit* e) {
             dateFirst(e);
             e->SetMSecVisible(true);
             e->SetMSecVisible(false);
         },
         "day month year hour minute second"},
    };
    for (const Case& c : cases) {
        QWidget form;
        auto* ed = new TQUBDateTimeEdit(&form);
        c.setUp(ed);
        auto* next = new QPushButton(QStringLiteral("next"), &form);
        auto* last = new QPushButton(QStringLiteral("last"), &form);
        next->move(0, 40);
        last->move(100, 40);
        ASSERT_TRUE(ShowActive(form));
        const QStringList fields = QString::fromLatin1(c.fields).split(' ');
        QStringList back = fields;
        std::reverse(back.begin(), back.end());
        // Starting on the last button makes the first Tab wrap to the first field. Six fields plus
        // the two buttons are 8 stops, and the walk ends on this button again.
        last->setFocus();
        EXPECT_EQ(zeltest::WalkTabs(ed, int(fields.size()) + 2), (fields + QStringList{"next", "last"}).join(", ").toStdString())
            << c.what;
        // This walk starts where the forward one ended. Going back from the last button it meets
        // the other button first, then the fields in reverse, and wraps to its start.
        EXPECT_EQ(zeltest::WalkTabs(ed, int(fields.size()) + 2, true),
                  (QStringList{"next"} + back + QStringList{"last"}).join(", ").toStdString())
            << c.what;
        // The editor given the focus passes it to the first field shown.
        ed->setFocus();
        EXPECT_EQ(zeltest::FocusName(ed, QApplication::focusWidget()), fields.front().toStdString()) << c.what;
    }
}
