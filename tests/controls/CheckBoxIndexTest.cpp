// Indexed check box and radio button.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include "CheckBoxIndex.h"
#include "OtherObjects.h"
#include "WidgetTestUtil.h"

TEST(IndexedButtons, WidthFollowsTheCaptions)
{
    QWidget form;
    auto* cb = new TCheckBoxIndex(&form);
    const int blank = GetTextWidth(cb->font(), " ");
    EXPECT_EQ(cb->width(), GetCheckBoxSpace() + blank);
    cb->SetCaption("L");
    cb->SetIndexCaption("Aeq");
    EXPECT_EQ(cb->width(), GetCheckBoxSpace() + blank + GetTextWidth(cb->font(), "L") +
                               GetTextWidth(cb->IndexFont(), "Aeq"));
    EXPECT_FALSE(cb->TextRect().isEmpty());
    cb->SetCaption("");
    cb->SetIndexCaption("");
    EXPECT_EQ(cb->width(), cb->height());
    EXPECT_TRUE(cb->TextRect().isEmpty());
}

TEST(IndexedButtons, CheckBoxClickOnTheCaptionToggles)
{
    QWidget form;
    auto* cb = new TCheckBoxIndex(&form);
    cb->SetCaption("Leq");
    int clicks = 0;
    cb->OnClick = [&](TIndexedButton*) { ++clicks; };
    ASSERT_TRUE(ShowActive(form));
    QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(cb->width() - 3, 5));
    EXPECT_TRUE(cb->Checked());
    EXPECT_TRUE(cb->Inner()->hasFocus());
    EXPECT_EQ(clicks, 1);
    cb->SetChecked(false);
    EXPECT_EQ(clicks, 2);
}

TEST(IndexedButtons, RadioButtonsClearTheirSiblings)
{
    QWidget form;
    auto* a = new TRadioButtonIndex(&form);
    auto* plain = new QRadioButton("plain", &form);
    auto* b = new TRadioButtonIndex(&form);
    a->SetCaption("A");
    b->SetCaption("B");
    b->move(0, 40);
    plain->move(0, 20);
    int clicksA = 0, clicksB = 0;
    a->OnClick = [&](TIndexedButton*) { ++clicksA; };
    b->OnClick = [&](TIndexedButton*) { ++clicksB; };
    ASSERT_TRUE(ShowActive(form));
    plain->setChecked(true);
    b->SetChecked(true);
    EXPECT_EQ(clicksB, 1);
    EXPECT_FALSE(plain->isChecked());
    // Checking the plain one leaves the indexed ones alone.
    plain->setChecked(true);
    EXPECT_TRUE(b->Checked());
    // A press and release on the caption of an unchecked one checks it once.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() - 2, 5));
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(clicksA, 1);
    EXPECT_FALSE(b->Checked());
    EXPECT_FALSE(plain->isChecked());
    EXPECT_EQ(clicksB, 1); // unchecking a sibling fires no click
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() - 2, 5));
    EXPECT_EQ(clicksA, 1);
    a->SetChecked(false); // unchecking by code: no click
    EXPECT_EQ(clicksA, 1);
    // Arrow keys move on to the next window of the group.
    a->Inner()->setFocus();
    QTest::keyClick(a->Inner(), Qt::Key_Down);
    EXPECT_TRUE(plain->hasFocus());
}
