// The frame finders on streams delivered in pieces, as a receiver calls them (every
// frame found is taken, then the finder is asked again without new bytes).
//
//   BM_Traffic/<finder>/<piece>   8 MB of frames with 1 % garbage in pieces of 1, 64 and
//                                 4096 bytes; BM_Memcpy the same stream copied in the
//                                 same pieces, for comparison.
//   BM_Shape/<shape>/<MB>         the inputs that used to cost more than their size or
//                                 to grow the buffer, at 8 and 64 MB: ns_per_byte should
//                                 not grow with the size; held_max is the most the
//                                 buffer held after a call.
//   BM_PlainRescan                the literal rescanning finder on the 8 MB stream.
#include "TavBusFun.h"
#include "FrameStreams.h"
#include "ReferenceFinder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using streams::Bytes;
using namespace meterlink;

// The values index kFinderNames, so both must keep the same order.
enum Finder { kA, kB, kRtm };
const char* const kFinderNames[] = {"A", "B", "Rtm"};

int Find(Finder f, TFrameBuffer& buf, const uint8_t* p, int n)
{
    // Built once, so that no call pays for setting up the std::function; at one byte a piece that
    // would count.
    static const std::function<int(uint8_t)> limit = [](uint8_t) { return 2048; };
    switch (f) {
    case kA:
        return FindFrameA(buf, p, n);
    case kB:
        return FindFrameB(buf, p, n);
    default:
        return FindFrameARtm(buf, p, n, limit);
    }
}

// Makes a stream on first use and keeps it under its key, so a key has to stand for one content
// and size. References stay good as the map grows, since std::map does not move its entries.
const Bytes& Stream(const std::string& key, const std::function<Bytes()>& make)
{
    static std::map<std::string, Bytes> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, make()).first;
    return it->second;
}

struct Outcome {
    int64_t frames = 0;
    uint32_t heldMax = 0;
};

// One pass over the stream with a fresh buffer, so that no iteration starts with bytes left from
// the one before.
Outcome Deliver(Finder f, const Bytes& s, size_t piece)
{
    Outcome o;
    TFrameBuffer buf;
    // More than 65535, the largest length two bytes can claim, so a frame found fits.
    static Bytes out(70000);
    for (size_t at = 0; at < s.size(); at += piece) {
        const int n = int(std::min(piece, s.size() - at));
        int L = Find(f, buf, s.data() + at, n);
        while (L > 0) {
            TakeFrame(buf, out.data(), L);
            ++o.frames;
            // A length of 1 is just the closing zero, which needs no further call.
            L = BufferDataLength(buf) > 1 ? Find(f, buf, nullptr, 0) : 0;
        }
        // Taken after the frames are out, so it shows what waits between deliveries, closing zero
        // included.
        o.heldMax = std::max(o.heldMax, BufferDataLength(buf));
    }
    return o;
}

void Report(benchmark::State& state, size_t bytes, const Outcome& o)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    // Bytes per second turned over: the value is in seconds, 2 ns a byte being 2e-9.
    state.counters["ns_per_byte"] = benchmark::Counter(double(bytes) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames"] = double(o.frames);
    state.counters["held_max"] = double(o.heldMax);
}

constexpr size_t kTrafficSize = 8u << 20;

// The RTM6x finder shares the kind-A stream, so the two can be compared directly.
const Bytes& Traffic(Finder f)
{
    return f == kB ? Stream("B", [] { return streams::FramesB(kTrafficSize); })
                   : Stream("A", [] { return streams::FramesA(kTrafficSize); });
}

void BM_Traffic(benchmark::State& state, Finder f)
{
    // Fetched ahead of the timed loop, so making the stream is not measured.
    const Bytes& s = Traffic(f);
    Outcome o;
    for (auto _ : state)
        o = Deliver(f, s, size_t(state.range(0)));
    Report(state, s.size(), o);
}

void BM_Memcpy(benchmark::State& state)
{
    const Bytes& s = Traffic(kA);
    const size_t piece = size_t(state.range(0));
    // The copies go round in 64 KB, starting over when a piece would not fit at the end; a piece
    // must therefore not be longer than that.
    static Bytes ring(1u << 16);
    for (auto _ : state) {
        size_t w = 0;
        for (size_t at = 0; at < s.size(); at += piece) {
            const size_t n = std::min(piece, s.size() - at);
            if (w + n > ring.size())
                w = 0;
            std::memcpy(ring.data() + w, s.data() + at, n);
            w += n;
            // Keeps the compiler from treating the copies as unused.
            benchmark::ClobberMemory();
        }
    }
    Report(state, s.size(), {});
}

struct Shape {
    const char* name;
    Finder finder;
    size_t piece;
    Bytes (*make)(size_t);
};
// The number at the end of each name is the piece size. StaleStarts takes a second argument, so
// lambdas fit it to make.
const Shape kShapes[] = {
    {"rtm_short_candidates_63", kRtm, 63, streams::ShortCandidates},
    {"rtm_long_candidates_1", kRtm, 1, streams::LongCandidates},
    {"a_stale_starts_1", kA, 1, [](size_t n) { return streams::StaleStarts(n, 0); }},
    {"a_stale_starts_shifted_1", kA, 1, [](size_t n) { return streams::StaleStarts(n, 1); }},
    {"a_noise_68FFFF_64", kA, 64, streams::NoiseA},
    {"rtm_noise_68FFFF_64", kRtm, 64, streams::NoiseA},
    {"b_noise_10FF_64", kB, 64, streams::NoiseB},
};

void BM_Shape(benchmark::State& state, const Shape& shape)
{
    const size_t size = size_t(state.range(0)) << 20;
    // The size is part of the key, so the 8 and 64 MB streams of a shape are kept apart.
    const Bytes& s = Stream(std::string(shape.name) + std::to_string(size), [&] { return shape.make(size); });
    Outcome o;
    for (auto _ : state)
        o = Deliver(shape.finder, s, shape.piece);
    Report(state, s.size(), o);
}

void BM_PlainRescan(benchmark::State& state)
{
    const Bytes& s = Traffic(kA);
    const size_t piece = size_t(state.range(0));
    Outcome o;
    Bytes out(70000);
    for (auto _ : state) {
        // An empty buffer for each iteration, as in Deliver, so the figures can be set beside the
        // kind-A traffic at 64 bytes.
        reference::Buffer buf;
        o = {};
        for (size_t at = 0; at < s.size(); at += piece) {
            int L = reference::FindFrameA(buf, s.data() + at, int(std::min(piece, s.size() - at)));
            while (L > 0) {
                reference::TakeFrame(buf, out.data(), L);
                ++o.frames;
                L = reference::FindFrameA(buf, nullptr, 0);
            }
        }
    }
    Report(state, s.size(), o);
}

// Initialising this constant registers the benchmarks before main runs; it must stay below
// kShapes, which it reads. The shapes run a single iteration each, as one pass already covers 8 or
// 64 MB.
const bool kRegistered = [] {
    for (Finder f : {kA, kB, kRtm})
        benchmark::RegisterBenchmark((std::string("BM_Traffic/") + kFinderNames[f]).c_str(), BM_Traffic, f)
            ->Arg(1)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Memcpy", BM_Memcpy)->Arg(1)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);
    for (const Shape& sh : kShapes)
        benchmark::RegisterBenchmark((std::string("BM_Shape/") + sh.name).c_str(), BM_Shape, sh)
            ->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_PlainRescan", BM_PlainRescan)->Arg(64)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
