// The valid mark and the framed check box of the settings dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "FrameCheckBox.h"
#include "UnitValidMark.h"
#include "WidgetEnv.h"

using namespace zel40;

namespace {
// The colours met in a picture.
QSet<QRgb> Colours(const QImage& img)
{
    QSet<QRgb> s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            s.insert(img.pixel(x, y) & 0xFFFFFF);
    return s;
}
} // namespace

TEST(ValidMark, PlusMinusAndQuestionMark)
{
    QWidget form;
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, Qt::white);
    form.setPalette(pal);
    auto* mark = new TValidMark(&form);
    mark->resize(9, 9);
    form.resize(40, 40);
    form.show();
    const QRgb green = qRgb(0, 128, 0) & 0xFFFFFF, red = qRgb(255, 0, 0) & 0xFFFFFF, white = 0xFFFFFF;

    // Not valid: a red bar across rows 4 and 5 only.
    QImage img = mark->grab().toImage();
    EXPECT_EQ(img.pixel(0, 4) & 0xFFFFFF, red);
    EXPECT_EQ(img.pixel(8, 5) & 0xFFFFFF, red);
    EXPECT_EQ(img.pixel(4, 0) & 0xFFFFFF, white);
    EXPECT_EQ(Colours(img), (QSet<QRgb>{red, white}));
    // Valid: the green plus, the vertical bar at columns 4 and 5.
    mark->SetValid(true);
    img = mark->grab().toImage();
    EXPECT_EQ(img.pixel(4, 0) & 0xFFFFFF, green);
    EXPECT_EQ(img.pixel(5, 8) & 0xFFFFFF, green);
    EXPECT_EQ(img.pixel(0, 4) & 0xFFFFFF, green);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, white);
    // Unknown wins over valid: no plus, no minus, a blue "?".
    mark->SetUnknown(true);
    img = mark->grab().toImage();
    const QSet<QRgb> seen = Colours(img);
    EXPECT_FALSE(seen.contains(green));
    EXPECT_FALSE(seen.contains(red));
    bool blue = false;
    for (QRgb c : seen)
        blue = blue || (qBlue(c) > 150 && qRed(c) < 100);
    EXPECT_TRUE(blue);
}

TEST(FrameCheckBox, ReadOnlyRefusesTheUserNotTheProgram)
{
    QWidget form;
    auto* other = new QLineEdit(&form);
    other->setGeometry(40, 0, 60, 20);
    auto* box = new TFrameCheckBox(&form);
    box->move(4, 4);
    int clicks = 0;
    box->OnClick = [&](TFrameCheckBox*) { ++clicks; };
    form.resize(120, 40);
    ASSERT_TRUE(ShowActive(form));
    EXPECT_EQ(box->width(), box->height());

    // A click on the box and the space key toggle it.
    const QPoint centre = box->Box()->rect().center();
    QTest::mouseClick(box->Box(), Qt::LeftButton, {}, QPoint(6, centre.y()));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box->FrameShown());
    QTest::keyClick(box->Box(), Qt::Key_Space);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);

    // Read-only: neither changes it nor fires; the program still can.
    box->SetReadOnly(true);
    QTest::mouseClick(box->Box(), Qt::LeftButton, {}, QPoint(6, centre.y()));
    QTest::keyClick(box->Box(), Qt::Key_Space);
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(box->Box()->isChecked());
    EXPECT_EQ(clicks, 2);
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(box->Box()->isChecked());
    EXPECT_EQ(clicks, 2);

    // The arrow keys move the focus on; the frame goes with it.
    QTest::keyClick(box->Box(), Qt::Key_Right);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_FALSE(box->FrameShown());
}

TEST(FrameCheckBox, TheDottedFrameShowsTheFocus)
{
    QWidget form;
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, Qt::white);
    form.setPalette(pal);
    auto* other = new QLineEdit(&form);
    other->setGeometry(40, 0, 60, 20);
    auto* box = new TFrameCheckBox(&form);
    box->move(4, 4);
    form.resize(120, 40);
    ASSERT_TRUE(ShowActive(form));
    other->setFocus();
    QImage img = box->grab().toImage();
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    box->setFocus();
    ASSERT_TRUE(box->Box()->hasFocus());
    img = box->grab().toImage();
    // Black where x and y have the same parity, along the whole edge.
    const int r = img.width() - 1;
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(img.pixel(0, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.pixel(r, r) & 0xFFFFFF, 0u);
}
