// The row of radio buttons of the meter programs: its index rules, clicks, layout and
// enabling; and the speed button's pointer events.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QRadioButton>
#include <QTest>

#include "OtherObjects.h"
#include "QUB1.h"
#include "WidgetTestUtil.h"

namespace {
// A form with one row of buttons and a count of its change events. The captions differ from test
// to test, so rb stays null until the test calls Make.
struct Row : ::testing::Test {
    QWidget form;
    TMultiRB* rb = nullptr;
    int changes = 0;
    void Make(const QStringList& captions)
    {
        rb = new TMultiRB(&form, captions);
        rb->move(10, 10);
        // The handler is set after the row is built, so changes counts only what the test itself
        // does.
        rb->OnChange = [this](TMultiRB*) { ++changes; };
        form.resize(300, 60);
        ASSERT_TRUE(ShowActive(form));
    }
    // Counts the checked buttons themselves, so that a test can tell when they disagree with
    // Index().
    int Checked() const
    {
        int n = 0;
        for (int i = 0; i < rb->Count(); ++i)
            n += rb->Button(i)->isChecked();
        return n;
    }
};
} // namespace

TEST_F(Row, IndexRules)
{
    Make({"A", "C", "Z"});
    EXPECT_EQ(rb->Index(), -1);
    EXPECT_EQ(Checked(), 0);
    rb->SetIndex(1);
    EXPECT_EQ(rb->Index(), 1);
    EXPECT_TRUE(rb->Button(1)->isChecked());
    EXPECT_EQ(changes, 1);
    rb->SetIndex(1);              // the same again: no event
    EXPECT_EQ(changes, 1);
    // Count() is one past the last index and the smallest number that is too high. Such a call
    // changes nothing, whereas a negative number clears the selection.
    rb->SetIndex(rb->Count());    // out of range: nothing
    EXPECT_EQ(rb->Index(), 1);
    EXPECT_EQ(changes, 1);
    rb->SetIndex(-5);             // clears every button, one event
    EXPECT_EQ(rb->Index(), -1);
    EXPECT_EQ(Checked(), 0);
    EXPECT_EQ(changes, 2);
}

TEST_F(Row, NoCaptionsGiveOneButton)
{
    Make({});
    // An empty list still gives a row with one button, whose text is empty.
    EXPECT_EQ(rb->Count(), 1);
    EXPECT_EQ(rb->Button(0)->text(), "");
}

TEST_F(Row, ClicksSelectAndTheRowFocusesTheSelection)
{
    Make({"NIE", "TAK"});
    QRadioButton* yes = rb->Button(1);
    QTest::mouseClick(yes, Qt::LeftButton, {}, QPoint(6, yes->height() / 2));
    EXPECT_EQ(rb->Index(), 1);
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(yes, Qt::LeftButton, {}, QPoint(6, yes->height() / 2));
    EXPECT_EQ(changes, 1);        // already selected
    QRadioButton* no = rb->Button(0);
    QTest::mouseClick(no, Qt::LeftButton, {}, QPoint(6, no->height() / 2));
    EXPECT_EQ(rb->Index(), 0);
    EXPECT_FALSE(yes->isChecked());
    EXPECT_EQ(changes, 2);
    // A press between the buttons focuses the selected one.
    yes->setFocus();
    // right() is the last pixel of the button, so two more lie in the gap. The press goes to the
    // row itself.
    const int between = no->geometry().right() + 2;
    QTest::mousePress(rb, Qt::LeftButton, {}, QPoint(between, 2));
    EXPECT_TRUE(no->hasFocus());
}

TEST_F(Row, LayoutFollowsTheCaptionsAndTheFont)
{
    Make({"100", "140"});
    const int h = GetFontHeight(rb->font()) + 4;
    // The width is measured with a blank before the caption, plus the room for the mark.
    const int w0 = GetTextWidth(rb->font(), " 100") + GetCheckBoxSpace();
    EXPECT_EQ(rb->Button(0)->geometry(), QRect(0, 0, w0, h));
    // The gap between two buttons is half a button height.
    EXPECT_EQ(rb->Button(1)->x(), w0 + h / 2);
    // The row is one pixel lower than its buttons, which is also why the height after the font
    // change is the font height plus 3 and not plus 4.
    EXPECT_EQ(rb->height(), h - 1);
    EXPECT_EQ(rb->width(), rb->Button(1)->geometry().right() + 1);
    EXPECT_EQ(rb->width(), TMultiRB::CaptionsWidth(rb, {"100", "140"}));
    // New captions: surplus ones are ignored, the row is laid out again.
    rb->SetCaptions({"NO", "YES", "MAYBE"});
    EXPECT_EQ(rb->Button(1)->text(), "YES");
    EXPECT_EQ(rb->width(), TMultiRB::CaptionsWidth(rb, {"NO", "YES"}));
    QFont big = rb->font();
    big.setPixelSize(30);
    rb->setFont(big);
    EXPECT_EQ(rb->height(), GetFontHeight(big) + 3);
}

TEST_F(Row, DisablingTheRowDisablesItsButtons)
{
    Make({"A", "C"});
    rb->setEnabled(false);
    EXPECT_FALSE(rb->Button(0)->isEnabled());
    // The click is sent straight to a button, so it shows that the buttons themselves are disabled
    // and not just the row.
    QTest::mouseClick(rb->Button(1), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(rb->Index(), -1);
    rb->setEnabled(true);
    EXPECT_TRUE(rb->Button(1)->isEnabled());
}

TEST(SpecSpeedButton, TellsEnteringAndLeaving)
{
    TSpecSpeedButton b;
    QStringList seen;
    b.OnMouseEnter = [&](TSpecSpeedButton*) { seen << "enter"; };
    b.OnMouseLeave = [&](TSpecSpeedButton*) { seen << "leave"; };
    // The events are sent directly, so the button needs neither a shown window nor a real pointer.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &enter);
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(seen, (QStringList{"enter", "leave"}));
}
