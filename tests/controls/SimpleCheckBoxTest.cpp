#include <gtest/gtest.h>

#include <QTest>

#include "SimpleCheckBox.h"
#include "WidgetTestUtil.h"

TEST(SimpleCheckBox, ClickTogglesAndEverySetFiresClick)
{
    QWidget form;
    auto* box = new TSimpleCheckBox(&form);
    int clicks = 0;
    box->OnClick = [&](TSimpleCheckBox*) { ++clicks; };
    ASSERT_TRUE(ShowActive(form));
    EXPECT_EQ(box->size(), QSize(13, 13));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box->ShownImage(), 1);
    box->SetGrayed(true);
    EXPECT_EQ(box->ShownImage(), 2);
}

TEST(SimpleCheckBox, ImagesByState)
{
    QWidget form;
    auto* box = new TSimpleCheckBox(&form);
    ASSERT_TRUE(ShowActive(form));
    box->SetGrayed(true);
    EXPECT_EQ(box->ShownImage(), 0); // enabled, grayed but not checked
    box->setEnabled(false);
    EXPECT_EQ(box->ShownImage(), 4); // disabled and grayed: the disabled checked image
    box->setEnabled(true);
    // Setting Grayed while unchecked does not repaint.
    ASSERT_TRUE(WaitUntil([&] { return box->PaintCount() > 0; }));
    box->repaint();   // what the changes above asked for is drawn: nothing is left to draw
    const int paints = box->PaintCount();
    box->SetGrayed(false);
    RunEventsFor(100);
    EXPECT_EQ(box->PaintCount(), paints);

    QImage img;
    GetCheckBoxBitmap(1, img);
    ASSERT_EQ(img.size(), QSize(13, 13));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(3 + 2, 3 + 6), QColor(0, 0, 0)); // the tick's foot
    EXPECT_EQ(img.pixelColor(6, 2), QColor(255, 255, 255));
    GetCheckBoxBitmap(2, img);
    EXPECT_EQ(img.pixelColor(3 + 2, 3 + 6), QColor(192, 192, 192));
    GetCheckBoxBitmap(3, img);
    EXPECT_EQ(img.pixelColor(0, 5), QColor(128, 128, 128));
    EXPECT_NE(img.pixelColor(1, 1), img.pixelColor(2, 1)); // silver and white checkerboard
    QImage untouched(2, 2, QImage::Format_RGB32);
    GetCheckBoxBitmap(5, untouched);
    EXPECT_EQ(untouched.size(), QSize(2, 2));
}
