// ZEL_Meter's command line: the parent link's keys among the program's own switches.
#include <gtest/gtest.h>

#include "MeterChild.h"

using namespace zelmeter;
using namespace sharelink;

namespace {
const QString kParent = QString::fromLatin1(share::ParentHandleKey);
const QString kMask = QString::fromLatin1(share::ChildSendMaskKey);

struct Parsed {
    TChildState child;
    TCommandSwitches sw;
};
Parsed Parse(const QStringList& params, uint32_t registryMask = 0)
{
    Parsed p;
    p.child.sendMask = registryMask;
    p.child.SetSwitchesFrom(registryMask);
    ParseCommandLine(params, p.child, p.sw, 1000);
    return p;
}
} // namespace

TEST(MeterChild, ParentHandleParameter)
{
    struct { QString param; HWND parent; int id; } cases[] = {
        {kParent + "1234|0", 1234, 0},
        {kParent + "1234|7", 1234, 7},
        {kParent + "1234", 0, -1},          // no bar
        {kParent + "|0", 0, -1},            // bar first
        {"x" + kParent + "1234|0", 0, -1},  // the first 30 characters go: "e1234" is no number
        {kParent + "12a4|0", 0, -1},
        {kParent + "1234|z", 0, -1},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse({c.param});
        EXPECT_EQ(p.child.parent, c.parent) << c.param.toStdString();
        EXPECT_EQ(p.child.childId, c.id) << c.param.toStdString();
        EXPECT_EQ(p.child.watchdogBase != 0, c.parent != 0) << c.param.toStdString();
    }
}

TEST(MeterChild, SendMaskAndSwitches)
{
    // With a parent the mask is taken whole.
    Parsed p = Parse({kParent + "99|0", kMask + "127"});
    EXPECT_EQ(p.child.sendMask, 127u);
    EXPECT_TRUE(p.child.Send(swDeviceInfo));
    // Without a parent bits 4 to 6 are cleared: 127 ends as 15.
    p = Parse({kMask + "127"});
    EXPECT_EQ(p.child.sendMask, 15u);
    EXPECT_FALSE(p.child.send[swDeviceList]);
    EXPECT_TRUE(p.child.send[swStatus]);
    // A registry switch makes the command line's mask count for nothing.
    p = Parse({kParent + "99|0", kMask + "15"}, SendStatus);
    EXPECT_EQ(p.child.sendMask, uint32_t(SendStatus));
    EXPECT_FALSE(p.child.send[swFrame]);
    // A mask that is no number leaves the next one its chance.
    p = Parse({kParent + "99|0", kMask + "abc", kMask + "6"});
    EXPECT_EQ(p.child.sendMask, 6u);
    // Blocks go only with a parent.
    p = Parse({kMask + "15"});
    EXPECT_FALSE(p.child.Send(swFrame));
}

TEST(MeterChild, ProgramSwitches)
{
    Parsed p = Parse({"buf", "KEYBOARDONLY", "IconTaskBarSHOW"});
    EXPECT_TRUE(p.sw.buf);
    EXPECT_TRUE(p.sw.keyboardOnly);
    EXPECT_TRUE(p.sw.trayMode);
    EXPECT_TRUE(p.sw.trayShow);
    p = Parse({"IconTaskBar"});
    EXPECT_TRUE(p.sw.trayMode);
    EXPECT_FALSE(p.sw.trayShow);
    // OpenHide only with a parent; a later OpenHide sets it again after IconTaskBar.
    EXPECT_FALSE(Parse({"OpenHide"}).sw.openHide);
    EXPECT_TRUE(Parse({kParent + "5|0", "OpenHide"}).sw.openHide);
    EXPECT_FALSE(Parse({kParent + "5|0", "OpenHide", "IconTaskBar"}).sw.openHide);
    EXPECT_TRUE(Parse({kParent + "5|0", "IconTaskBar", "OpenHide"}).sw.openHide);
    // The service functions only without a parent.
    EXPECT_TRUE(Parse({"serwis"}).sw.service);
    EXPECT_FALSE(Parse({kParent + "5|0", "Serwis"}).sw.service);
}
