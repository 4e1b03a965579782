// The frame finders on any byte stream, delivered in pieces whose sizes the first two
// bytes seed: each finds exactly the frames the literal rescanning finder finds, holds
// only the tail of what that one holds, and never more than its longest frame plus
// one delivery; a port reader's view of frame ends does not depend on the pieces.
#include "FrameEnds.h"
#include "FuzzSupport.h"
#include "ReferenceFinder.h"
#include "TavBusFun.h"

#include <cstring>
#include <vector>

namespace {

int RtmLimit(uint8_t dev) { return dev == 7 ? 12 : dev == 2 ? 300 : 2048; }

struct Pair {
    uint32_t longest;
    int (*fast)(meterlink::TFrameBuffer&, const uint8_t*, int);
    int (*plain)(reference::Buffer&, const uint8_t*, int);
};

const Pair kPairs[] = {
    {0xFFFF, meterlink::FindFrameA, reference::FindFrameA},
    {2048, meterlink::FindFrameB, reference::FindFrameB},
    {0xFFFF, [](meterlink::TFrameBuffer& b, const uint8_t* p, int n) { return meterlink::FindFrameARtm(b, p, n, RtmLimit); },
     [](reference::Buffer& b, const uint8_t* p, int n) { return reference::FindFrameARtm(b, p, n, RtmLimit); }},
};

void Check(const Pair& f, const uint8_t* s, size_t size, uint32_t seed)
{
    meterlink::TFrameBuffer fast;
    reference::Buffer plain;
    std::vector<uint8_t> x, y;
    size_t at = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(size - at, 1 + (seed >> 16) % 97);
        int a = f.fast(fast, s + at, int(n));
        int b = f.plain(plain, s + at, int(n));
        at += n;
        for (;;) {
            ZEL_FUZZ_CHECK(a == b);
            const uint32_t held = meterlink::BufferDataLength(fast) > 0 ? meterlink::BufferDataLength(fast) - 1 : 0;
            const size_t plainHeld = plain.d.size() > 0 ? plain.d.size() - 1 : 0;
            ZEL_FUZZ_CHECK(held <= f.longest + n);
            ZEL_FUZZ_CHECK(held <= plainHeld);
            if (held > 0) {
                const uint8_t* p = meterlink::LockFrameBuffer(fast);
                ZEL_FUZZ_CHECK(std::memcmp(p, plain.d.data() + (plainHeld - held), held) == 0);
                meterlink::UnlockFrameBuffer(fast);
            }
            if (a <= 0)
                break;
            x.resize(size_t(a));
            y.resize(size_t(a));
            meterlink::TakeFrame(fast, x.data(), a);
            reference::TakeFrame(plain, y.data(), a);
            ZEL_FUZZ_CHECK(x == y);
            if (meterlink::BufferDataLength(fast) <= 1)
                break;
            a = f.fast(fast, nullptr, 0);
            b = f.plain(plain, nullptr, 0);
        }
    }
}

// A port reader's view of frame ends, on the stream in pieces: a piece ends a frame
// exactly when, fed a byte at a time, its last byte did.
void CheckFrameEnds(const uint8_t* s, size_t size, uint32_t seed)
{
    meterlink::TFrameEnds pieces, bytes;
    size_t at = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(size - at, 1 + (seed >> 16) % 97);
        bool last = false;
        for (size_t i = 0; i < n; ++i)
            last = bytes.Add(s + at + i, 1);
        ZEL_FUZZ_CHECK(pieces.Add(s + at, int(n)) == last);
        at += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t seed = data[0] | (data[1] << 8);
    for (const Pair& p : kPairs)
        Check(p, data + 2, size - 2, seed);
    CheckFrameEnds(data + 2, size - 2, seed);
    // The whole-frame tests of the traffic viewer: the input is exactly one frame.
    if (size > 2) {
        const int n = int(size - 2);
        reference::Buffer a, b;
        ZEL_FUZZ_CHECK(meterlink::IsWholeFrameA(data + 2, n) == (reference::FindFrameA(a, data + 2, n) == n));
        ZEL_FUZZ_CHECK(meterlink::IsWholeFrameB(data + 2, n) == (reference::FindFrameB(b, data + 2, n) == n));
    }
    return 0;
}
