/*
 * Pins the identify request to its exact bytes and checks which lines count as serial numbers.
 */
#include "TavBusFun.h"
#include "Zel20Identify.h"

#include <gtest/gtest.h>

using namespace meterlink;

TEST(Zel20Identify, RequestFrame)
{
    const QByteArray f = MakeIdentifyFrame();
    EXPECT_EQ(f.toHex(' '), "68 06 00 01 02 16");
    EXPECT_TRUE(IsWholeFrameA(reinterpret_cast<const uint8_t*>(f.constData()), static_cast<int>(f.size())));
}

TEST(Zel20Identify, SerialNumberLines)
{
    // Slashes pass in the digit places too, while a dash in place of the middle slash does not.
    const struct {
        const char* line;
        bool ok;
    } rows[] = {
        {"123/4567", true}, {"000/0000", true}, {"////////", true},
        {"12/34567", false}, {"123/456", false}, {"123/45678", false},
        {"123/45a7", false}, {"123-4567", false}, {"", false}, {" 123/456", false},
    };
    for (const auto& r : rows) {
        // A refused line must leave the caller's string as it was, hence a fresh value for each
        // row.
        QString serial = "kept";
        EXPECT_EQ(IsSerialNumberLine(r.line, serial), r.ok) << r.line;
        EXPECT_EQ(serial, r.ok ? QString(r.line) : QString("kept")) << r.line;
    }
}
