/*
 * Clicks and keys are sent to a strip of three tabs, and the tests check the tab widths, the
 * current index, the change events and which widget has the focus. The fixture gives the focus to
 * a line edit, so a test can tell whether the strip took it. OnChange is connected after the tabs
 * and the first index are set, so the counter starts at 0 with tab 0 current.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

#include "QUBTabSet.h"
#include "WidgetTestUtil.h"

namespace {
struct TabSet : ::testing::Test {
    QWidget form;
    QLineEdit* other = new QLineEdit(&form);
    TQUBTabSet* tabs = new TQUBTabSet(&form);
    int changes = 0;
    void SetUp() override
    {
        form.resize(400, 80);
        tabs->setGeometry(0, 40, 400, tabs->height());
        tabs->SetTabs({"A", "Header wide", "Chart"});
        tabs->SetTabIndex(0);
        tabs->OnChange = [this](TQUBTabSet*, int, bool&) { ++changes; };
        ASSERT_TRUE(ShowActive(form));
        other->setFocus();
    }
};
} // namespace

TEST_F(TabSet, WidthsFollowTheCaptions)
{
    const QFontMetrics fm(tabs->font());
    EXPECT_EQ(tabs->height(), fm.height() + 7 + 2);
    EXPECT_EQ(tabs->MeasureTab(0), fm.horizontalAdvance("A") + 6);
    EXPECT_EQ(tabs->MeasureTab(1), fm.horizontalAdvance("Header wide") + 6);
    // Without automatic widths all tabs take the width of the widest caption, here the second.
    tabs->SetAutoTabWidth(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs->MeasureTab(i), fm.horizontalAdvance("Header wide") + 6);
    EXPECT_EQ(tabs->TabRect(0).left(), 2);
    // With no tabs at all, index 0 is out of range and measures 0.
    TQUBTabSet empty(&form);
    EXPECT_EQ(empty.MeasureTab(0), 0);
}

TEST_F(TabSet, SecondClickOnANewTabTakesTheFocus)
{
    const QPoint onChart = tabs->TabRect(2).center();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, onChart);
    EXPECT_EQ(tabs->TabIndex(), 2);
    EXPECT_TRUE(other->hasFocus());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, onChart);
    EXPECT_TRUE(tabs->hasFocus());
    // Keys: End, Home, Right on the last stays.
    QTest::keyClick(tabs, Qt::Key_Home);
    EXPECT_EQ(tabs->TabIndex(), 0);
    QTest::keyClick(tabs, Qt::Key_End);
    EXPECT_EQ(tabs->TabIndex(), 2);
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->TabIndex(), 2);
    QTest::keyClick(tabs, Qt::Key_Up);
    EXPECT_EQ(tabs->TabIndex(), 1);
    // The four changes are the first click, Home, End and Up. The second click on the current tab
    // and Right on the last one change nothing and do not count.
    EXPECT_EQ(changes, 4);
}

TEST_F(TabSet, FocusOnNewTabAndClickBesideTheTabs)
{
    tabs->SetFocusOnNewTab(true);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(1).center());
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_TRUE(tabs->hasFocus());
    tabs->SetFocusOnNewTab(false);
    other->setFocus();
    const QRect last = tabs->TabRect(2);
    // Beside the tabs there is nothing to select, so the strip takes the focus at the first click
    // even with FocusOnNewTab off.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(last.right() + 20, 5));
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_TRUE(tabs->hasFocus());
    // A refused change keeps the tab.
    tabs->OnChange = [](TQUBTabSet*, int, bool& allow) { allow = false; };
    QTest::keyClick(tabs, Qt::Key_Home);
    EXPECT_EQ(tabs->TabIndex(), 1);
}
