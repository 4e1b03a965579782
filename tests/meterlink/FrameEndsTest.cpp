// What a port's reader knows of the frames in the bytes it reads: whether the bytes so
// far end a whole frame of either kind.
#include "FrameEnds.h"
#include "FrameStreams.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace meterlink;
using streams::Bytes;

namespace {

using streams::FrameA;

void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// The positions (counted in bytes from the start) after which the stream, fed one byte
// at a time, ends a whole frame.
std::set<size_t> EndsByteByByte(const Bytes& s)
{
    TFrameEnds ends;
    std::set<size_t> at;
    for (size_t i = 0; i < s.size(); ++i)
        if (ends.Add(&s[i], 1))
            at.insert(i + 1);
    return at;
}

} // namespace

TEST(FrameEnds, WholeFramesOfBothKindsAndGarbageBetween)
{
    Bytes s;
    const Bytes a = FrameA(40, 1), b = streams::FrameB(14, 1, Bytes(20, 0x33)), tiny = FrameA(0, 0);
    Append(s, a);
    Append(s, {0x16, 0x00, 0x55});   // noise without a start byte
    Append(s, b);
    Append(s, tiny);
    Append(s, FrameA(10, 7));
    s.resize(s.size() - 4);           // the last frame still coming
    const size_t endA = a.size(), endB = endA + 3 + b.size(), endTiny = endB + tiny.size();
    EXPECT_EQ(EndsByteByByte(s), (std::set<size_t>{endA, endB, endTiny}));

    // Bytes read in pieces: only a piece whose last byte ends a frame says so.
    TFrameEnds ends;
    EXPECT_FALSE(ends.Add(s.data(), 10));
    EXPECT_TRUE(ends.Add(s.data() + 10, int(endA - 10)));
    EXPECT_FALSE(ends.Add(s.data() + endA, 3));
    EXPECT_FALSE(ends.Add(s.data() + endA + 3, int(endTiny - endA - 4)));
    EXPECT_TRUE(ends.Add(s.data() + endTiny - 1, 1));
    EXPECT_FALSE(ends.Add(s.data() + endTiny, int(s.size() - endTiny)));
    EXPECT_FALSE(ends.Add(nullptr, 0));
}

TEST(FrameEnds, TheAnswerDependsOnTheBytesAloneNotOnHowTheyWereCut)
{
    Bytes s = streams::FramesA(30000);
    Append(s, streams::FramesB(30000));
    Append(s, streams::FramesA(10000, 99));
    const std::set<size_t> byByte = EndsByteByByte(s);
    EXPECT_GT(byByte.size(), 40u);   // not every frame: noise in front of some holds them back
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        TFrameEnds ends;
        size_t at = 0;
        while (at < s.size()) {
            const size_t n = std::min<size_t>(s.size() - at, 1 + rng() % 700);
            EXPECT_EQ(ends.Add(&s[at], int(n)), byByte.count(at + n) == 1) << "seed " << seed << " at " << at + n;
            at += n;
        }
    }
}

TEST(FrameEnds, AStrayStartByteHoldsTheAnswerBackUntilItsLengthHasPassed)
{
    // 68 00 08 claims a frame of 2048 bytes: the frames behind it end nothing until then.
    Bytes s{0x68, 0x00, 0x08};
    const Bytes f = FrameA(200, 5);
    while (s.size() < 3000)
        Append(s, f);
    const std::set<size_t> at = EndsByteByByte(s);
    ASSERT_FALSE(at.empty());
    EXPECT_GT(*at.begin(), 2048u);
    EXPECT_EQ((*at.begin() - 3) % f.size(), 0u);   // at the end of one of the frames

    // After the line's bytes were purged, what was held is forgotten.
    TFrameEnds ends;
    EXPECT_FALSE(ends.Add(s.data(), 3 + int(f.size())));
    ends.Reset();
    EXPECT_TRUE(ends.Add(f.data(), int(f.size())));
}
