// A history of 1,000,000 records with three parameters: creating the unit (the
// block check included), skipping and using every second record, and mapping shown
// to stored indexes across the whole history (and back).
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "ZiruvavBlock.h"
#include "ZiruvavData.h"

using namespace ziruvav;

namespace {

// Builds a history block of zeroed records behind a filled-in header. The record size and count
// written there must agree with the length of the array, since creating a unit checks the block.
QByteArray History(int records)
{
    // Three 16-bit values and one more byte, 7 bytes a record.
    const int recordSize = 3 * 2 + 1;
    QByteArray b(hist::HeaderSize + static_cast<qsizetype>(recordSize) * records, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[hist::Interval] = 1;
    p[hist::Type] = 0;
    p[hist::Weighting] = 1;
    p[hist::Params] = 2;
    p[hist::Params + 1] = 4;
    p[hist::Params + 2] = 8;
    PutU16(p + hist::RecordSize, recordSize);
    p[hist::Day] = 3; p[hist::Month] = 2; PutU16(p + hist::Year, 2024);
    PutI32(p + hist::RecordCount, records);
    return b;
}

// A processed history whose odd records are skipped.
std::unique_ptr<TData> EverySecondSkipped(int records)
{
    auto unit = TData::CreateProcessed(QStringLiteral("ZEL-20||bench"), KindHistory, History(records));
    for (int32_t i = 1; i < records; i += 2)
        unit->SetRecordUsed(i, false);
    return unit;
}

void BM_CreateHistory(benchmark::State& state)
{
    // The block is built once, outside the timed loop. What is timed is the creation of the unit
    // and also its destruction at the end of each pass.
    const QByteArray block = History(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto unit = TData::CreateProcessed(QStringLiteral("ZEL-20||bench"), KindHistory, block);
        benchmark::DoNotOptimize(unit.get());
    }
    state.SetComplexityN(state.range(0));
}

void BM_SkipAndUseEverySecond(benchmark::State& state)
{
    auto unit = TData::CreateProcessed(QStringLiteral("ZEL-20||bench"), KindHistory,
                                       History(static_cast<int>(state.range(0))));
    const int32_t n = unit->RecordCount();
    for (auto _ : state) {
        // The second loop undoes the first, so each pass starts with all records in use and does
        // the same work.
        for (int32_t i = 0; i < n; i += 2)
            unit->SetRecordUsed(i, false);
        for (int32_t i = 0; i < n; i += 2)
            unit->SetRecordUsed(i, true);
    }
    state.SetComplexityN(state.range(0));
}

void BM_MapShownToStored(benchmark::State& state)
{
    auto unit = EverySecondSkipped(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The list of used records is built inside the timed loop, so its cost is part of this
        // result; StoredIndexOf reads from it.
        unit->BuildUsedRecords();
        const int32_t shown = unit->UsedRecordCount();
        int64_t sum = 0;
        for (int32_t s = 0; s < shown; ++s)
            sum += unit->StoredIndexOf(s);
        // Keeps the sum, and with it the lookups, from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

// The other way: every stored record to its shown index (a binary search each).
void BM_MapStoredToShown(benchmark::State& state)
{
    auto unit = EverySecondSkipped(static_cast<int>(state.range(0)));
    const int32_t n = unit->RecordCount();
    // Built once before the loop here, so only the searches are timed. The skipped records are
    // looked up as well.
    unit->BuildUsedRecords();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t k = 0; k < n; ++k)
            sum += unit->ShownIndexOf(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Runs with 10000, 100000 and 1000000 records and fits the times to linear growth, using the size
// each benchmark reports through SetComplexityN.
BENCHMARK(BM_CreateHistory)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SkipAndUseEverySecond)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_MapShownToStored)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One binary search for each of n records makes n log n the expected growth, unlike the linear
// ones above.
BENCHMARK(BM_MapStoredToShown)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
