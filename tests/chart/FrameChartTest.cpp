// The chart frame on data units: set-up, layout, painting, readouts and zoom.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <cmath>

#include "ChartFixtures.h"
#include "GoldenImage.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

int16_t Wave(int r, int p, int) { return int16_t(600 + 150 * std::sin(r / 7.0) + 40 * p); }

} // namespace

TEST(FrameChart, Smoke)
{
    Harness h;
    auto u = fixture::Processed(History(0, {8, 2}, 300, Wave), 1);
    ASSERT_TRUE(u) << TData::LastBlockErrorText().toStdString();
    TData* d = h.Show(std::move(u));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(h.frame->ChartKind(), 1);
    h.Picture().save("/tmp/i23-smoke.png");
    h.frame->grab().save("/tmp/i23-frame.png");
}
