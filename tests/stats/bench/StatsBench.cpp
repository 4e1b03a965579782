// Level statistics of long histories: 1,000,000 levels spread over a 200 dB range
// (one parameter of a meter history), and the Total of 29 third-octave bands of
// 100,000 records. Each run is one whole computation: the pass over the records,
// the suffix sums, the per-mille curves and the seven statistical levels.
#include <benchmark/benchmark.h>

#include <random>

#include "../StatsFixtures.h"
#include "ZiruvavStatCalc.h"

using namespace ziruvav;

namespace {

std::vector<int16_t> Levels(size_t n, int lowTenths, int highTenths)
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> level(lowTenths, highTenths);
    std::vector<int16_t> v(n);
    for (int16_t& x : v)
        x = int16_t(level(rng));
    return v;
}

void BM_MillionLevels(benchmark::State& state)
{
    const QByteArray block = statfix::History(0, 1, Levels(1000000, -200, 1800));
    const TStatSource src = statfix::Source(block);
    for (auto _ : state) {
        TLevelStatistics st = ComputeLevelStatistics(src, -20, 180);
        benchmark::DoNotOptimize(st.Cumulative.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_ThirdOctaveTotal(benchmark::State& state)
{
    const QByteArray block = statfix::History(2, 1, Levels(100000 * 29, 0, 1200));
    const TStatSource src = statfix::Source(block, 0, -1, std::vector<uint8_t>(29, 1));
    for (auto _ : state) {
        TLevelStatistics st = ComputeLevelStatistics(src, 0, 200);
        benchmark::DoNotOptimize(st.Cumulative.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

} // namespace

BENCHMARK(BM_MillionLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirdOctaveTotal)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
