// FindFrameA on a long stream of kind-A frames delivered in random-sized pieces, with
// about 1 % of the bytes garbage between the frames. "Plain" is the literal finder that
// rescans from the buffer's front; "Fast" is TavBusFun's.
#include "TavBusFun.h"
#include "ReferenceFinder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
    Bytes bytes;
    std::vector<int> pieces;
};

const Stream& TestStream()
{
    static const Stream s = [] {
        Stream st;
        std::mt19937 rng(12345);
        size_t frameBytes = 0, garbage = 0;
        while (st.bytes.size() < (8u << 20)) {
            const size_t dataLen = rng() % 600;
            const size_t L = dataLen + 6;
            st.bytes.insert(st.bytes.end(), {0x68, static_cast<uint8_t>(L), static_cast<uint8_t>(L >> 8),
                                             static_cast<uint8_t>(0x80 + rng() % 32), 2});
            for (size_t i = 0; i < dataLen; ++i)
                st.bytes.push_back(static_cast<uint8_t>(rng()));
            st.bytes.push_back(0x16);
            frameBytes += L;
            // about 1 % garbage
            while (garbage * 100 < frameBytes) {
                st.bytes.push_back(static_cast<uint8_t>(rng()));
                ++garbage;
            }
        }
        size_t at = 0;
        while (at < st.bytes.size()) {
            const int piece = static_cast<int>(std::min<size_t>(st.bytes.size() - at, 1 + rng() % 512));
            st.pieces.push_back(piece);
            at += static_cast<size_t>(piece);
        }
        return st;
    }();
    return s;
}

template <typename Buf, typename Find, typename Take>
void Run(benchmark::State& state, Find find, Take take)
{
    const Stream& s = TestStream();
    int64_t frames = 0;
    Bytes out(70000);
    for (auto _ : state) {
        Buf buf;
        size_t at = 0;
        for (const int piece : s.pieces) {
            int L = find(buf, s.bytes.data() + at, piece);
            at += static_cast<size_t>(piece);
            while (L > 0) {
                take(buf, out.data(), L);
                ++frames;
                L = find(buf, nullptr, 0);
            }
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}

void BM_FindFrameA_Plain(benchmark::State& state)
{
    Run<reference::Buffer>(state, reference::FindFrameA, reference::TakeFrame);
}

void BM_FindFrameA_Fast(benchmark::State& state)
{
    Run<meterlink::TFrameBuffer>(state, meterlink::FindFrameA, meterlink::TakeFrame);
}

} // namespace

BENCHMARK(BM_FindFrameA_Plain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindFrameA_Fast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
