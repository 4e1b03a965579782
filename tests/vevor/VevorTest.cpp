#include <gtest/gtest.h>

#include <QFile>
#include <QToolButton>

#include "TestEnv.h"
#include "VevorMain.h"

using namespace vevor;

TEST(Vevor, ScaleFollowsTheWorkAreaWidth)
{
    struct Case { int width, largest, start; };
    const Case cases[] = {
        {149, 0, 1},   // too narrow even for scale 1: shown at scale 1
        {150, 1, 1},
        {281, 1, 1},
        {282, 2, 2},
        {546, 4, 4},
        {1024, 7, 4},  // the start scale is at most 4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LargestScale(c.width), c.largest) << c.width;
        EXPECT_EQ(StartScale(LargestScale(c.width)), c.start) << c.width;
    }
}

namespace {
QString LogPath() { return TestRootDir() + "/fake_meter.log"; }
QString Log()
{
    QFile f(LogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

TEST(Vevor, ScaleButtonsStayWithinTheLimits)
{
    TFormVevor form(QStringLiteral("/nonexistent/ZEL_Meter"));
    form.SetWorkAreaWidth(1024);       // largest 7
    while (form.Scale() > 1) form.BtnDecScaleClick();
    form.BtnDecScaleClick();
    EXPECT_EQ(form.Scale(), 1);
    form.BtnIncScaleClick();
    EXPECT_EQ(form.Scale(), 2);
    EXPECT_EQ(form.Picture().width(), 132 * 2);
    EXPECT_EQ(form.Picture().height(), 68 * 2);
    while (form.Scale() < 7) form.BtnIncScaleClick();
    form.BtnIncScaleClick();           // the increase goes on past 4 up to the largest
    EXPECT_EQ(form.Scale(), 7);
    form.SetWorkAreaWidth(281);        // largest 1: scale 7 stays, no step reaches 1..1
    form.BtnDecScaleClick();
    EXPECT_EQ(form.Scale(), 7);
}

TEST(Vevor, PaintsWhatItsChildSharesAndClosesIt)
{
    qputenv("FAKE_METER_LOG", LogPath().toUtf8());
    TFormVevor form(ProgramDir() + "/vevor_fake_meter");
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return Log().contains("SENT"); }));
    ASSERT_TRUE(WaitUntil([&] { return form.Partner() != 0; }));
    EXPECT_TRUE(Log().contains(QString("ARGS TAVORIX_ZEL_SHARE_ParentHandle%1|0 KeyboardOnly "
                                       "TAVORIX_ZEL_SHARE_ChildSendMask6").arg(form.Handle())))
        << Log().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return form.DeviceName() == "ZEL-20 123/4567"; }));
    const int s = form.Scale();
    // The diagonal of dots: display dot (i, i) is packed pixel (i + 2, i + 2).
    ASSERT_TRUE(WaitUntil([&] { return form.Picture().pixel(5 * s, 5 * s) == qRgb(0, 0, 0); }));
    EXPECT_EQ(form.Picture().pixel(6 * s, 5 * s) & 0xFFFFFF, kDeviceColor);
    EXPECT_EQ(form.Picture().pixel(0, 0) & 0xFFFFFF, kDeviceColor);

    form.findChild<QToolButton*>("BtnShowKeyboard")->click();
    EXPECT_TRUE(WaitUntil([&] { return Log().contains("SHOW"); }));
    form.close();
    EXPECT_TRUE(WaitUntil([&] { return Log().contains("CLOSE"); }));
}

TEST(Vevor, NoDeviceNamePaintsGrey)
{
    qputenv("FAKE_METER_LOG", LogPath().toUtf8());
    qputenv("FAKE_METER_DEVICE", "NONE");
    TFormVevor form(ProgramDir() + "/vevor_fake_meter");
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.DeviceName() == "NONE"; }));
    ASSERT_TRUE(WaitUntil([&] { return Log().contains("SENT"); }));
    const int s = form.Scale();
    ASSERT_TRUE(WaitUntil([&] { return form.Picture().pixel(5 * s, 5 * s) == qRgb(0, 0, 0); }));
    EXPECT_EQ(form.Picture().pixel(0, 0) & 0xFFFFFF, kNoDeviceColor);
    qunsetenv("FAKE_METER_DEVICE");
}
