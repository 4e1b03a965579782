// The real backend on a machine without the meter: nothing is listed or opened,
// and the component then offers only the none entry.
#include "FtdiBackend.h"

#include <gtest/gtest.h>

using namespace meterlink;

TEST(LibFtdiBackend, ProductIdsFromTheSetting)
{
    EXPECT_EQ(ParseUsbProductIds("6001, 6015;6015 zz"), (std::vector<uint16_t>{0x6001, 0x6015}));
    EXPECT_EQ(ParseUsbProductIds(""), DefaultUsbProductIds());
    EXPECT_EQ(ParseUsbProductIds("10000 -1"), DefaultUsbProductIds());
}

TEST(LibFtdiBackend, UnknownDevicesAreNeitherListedNorOpened)
{
    // A product id no chip carries: whatever is attached to this machine, nothing matches.
    auto b = MakeLibFtdiBackend({0xFFFE});
    std::vector<FtdiNode> nodes;
    if (b->Available()) b->List(nodes);
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(b->Open(0x01100000), nullptr);
    EXPECT_EQ(b->Open(0), nullptr);
}
