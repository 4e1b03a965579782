/*
 * Turns a measurement block into the series of levels that the chart draws, and holds the chart's
 * arithmetic for spans, dose, scales, zoom and note boxes. BuildChartSeries chooses by block type:
 * a spectrum's levels are copied, while a history's series keep pointers into the block, which
 * must therefore outlive them. For band histories one pass over the records gathers Totals and
 * column sums or maxima, from which the summary row is made. Levels are 16-bit tenths of a dB with
 * two marks, unset and overload, that carry no energy; averages and Totals are formed from
 * energies, not from the levels themselves.
 */
#include "ZiruvavChartMath.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "ZiruvavBlock.h"
#include "ZiruvavLevels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ziruvav {

namespace {

constexpr int16_t kUnset = LevelUnset;

// 10 log10 of an energy sum, in tenths of a dB, as a level; unset for no energy.
inline int16_t EnergyLevel(double energy) { return EnergyToLevel(energy); }

} // namespace

// The count is also the stride between parameters in a band history record. A type without bands
// gives 0, and ShownBandColumns then returns no columns.
int ChartBandCount(int blockType)
{
    switch (blockType) {
    case 1: case 6: return 9;
    case 2: case 7: return 29;
    default: return 0;
    }
}

std::vector<int> ShownBandColumns(const TSeriesSource& src)
{
    std::vector<int> cols;
    const int bands = ChartBandCount(src.BlockType);
    for (int b = 0; b < bands; ++b) {
        // A band beyond the end of BandUse counts as used, so an empty list means that every band
        // is in use.
        const bool used = b >= int(src.BandUse.size()) || src.BandUse[size_t(b)] != 0;
        if (used || src.ShowSkipped)
            cols.push_back(b);
    }
    return cols;
}

// The series of a spectrum are stored interleaved, so this number is also the distance, in levels,
// from one band to the next in SpectrumSeries.
int SpectrumSeriesCount(int blockType)
{
    switch (blockType) {
    case 1: case 6: case 7: return 3;
    case 2: return 2;
    default: return 0;
    }
}

bool BandSummaryIsAverage(int blockType, int code) { return code == (blockType == 1 ? 3 : 2); }

// Adds energies, so 60.0 dB twice, stored as 600 and 600, gives 630. Without a use list every
// level counts; with one, a level beyond its end is left out, unlike in BandInUse. No levels give
// an unset sum.
int16_t EnergeticSum(const int16_t* levels, int count, const std::vector<bool>* use)
{
    double e = 0;
    for (int i = 0; i < count; ++i)
        if (!use || (i < int(use->size()) && (*use)[size_t(i)]))
            e += LevelEnergy(levels[i]);
    return EnergyLevel(e);
}

namespace {

bool BandInUse(const TSeriesSource& src, int band)
{
    return band >= int(src.BandUse.size()) || src.BandUse[size_t(band)] != 0;
}

TMultiData SpectrumSeries(const TSeriesSource& src)
{
    const int series = SpectrumSeriesCount(src.BlockType);
    const std::vector<int> cols = ShownBandColumns(src);
    const int c = int(cols.size());
    const int first = (src.BlockType == 1 || src.BlockType == 6) ? 24 : meas::Levels;
    TMultiData out;
    for (int p = 0; p < series; ++p) {
        std::vector<int16_t> values(size_t(c) + 1, kUnset);
        double e = 0;
        for (int j = 0; j < c; ++j) {
            const int b = cols[size_t(j)];
            // All series of one band lie side by side. In block type 1, with three series from
            // byte 24, band 2 of series 1 is at 24 + (3 * 2 + 1) * 2 = 38.
            const int64_t at = first + int64_t(series * b + p) * 2;
            // A block cut short gives unset levels for the bands it no longer holds, instead of a
            // read past its end.
            const int16_t v = at + 2 <= src.Size ? GetI16(src.Block + at) : kUnset;
            values[size_t(j)] = v;
            // A band out of use may be shown when ShowSkipped is set, but it adds nothing to the
            // Total.
            if (BandInUse(src, b))
                e += LevelEnergy(v);
        }
        values[size_t(c)] = EnergyLevel(e);
        out.emplace_back(std::move(values));
    }
    return out;
}

// Records of the block that lie wholly inside it.
int32_t RecordsInside(const TSeriesSource& src, int recordSize)
{
    if (src.RecordCount <= 0 || recordSize <= 0 || src.Size < hist::HeaderSize)
        return 0;
    // A last record that is cut off is dropped: 100 bytes after the header with records of 19
    // bytes hold 5 records, whatever RecordCount says beyond that.
    const int64_t fit = (src.Size - hist::HeaderSize) / recordSize;
    return static_cast<int32_t>(std::min<int64_t>(src.RecordCount, fit));
}

// Start value of the maxima. It has the bit pattern of the unset mark, 0x8000, so an unset level
// cannot raise a maximum and a column without levels can be told at the end.
constexpr int16_t kNoneSeen = -32768;

// The columns of a record: each at its offset, or (Contiguous) every band in order from
// the first offset; Weighted when some band is out of use (its level adds nothing to
// the record's Total).
struct TRecordColumns {
    // Both pointers are borrowed from the vectors in BandHistorySeries. The offsets count from the
    // start of the record, and Weights is read only in the Weighted variants.
    const int* Offsets;
    const double* Weights;
    int Count;
};

inline bool IsMark(uint16_t u) { return u == 0x8000u || u == 0x7FFFu; }

// One record of one parameter: its Total's energy, summed over the columns in four
// partial sums (column k into sum k mod 4, the columns after the last four into the
// first); a used record's energies also go into the columns' sums and its unset and
// overloaded levels (rare) into the columns' counts of levels without energy (Average),
// or its set levels into the columns' maxima (not Average).
template <bool Average, bool Used, bool Contiguous, bool Weighted>
inline double RecordTotal(const uint8_t* rec, const TRecordColumns& c, double* sum, int32_t* marks, int16_t* best,
                          const double* energy)
{
    // Copied out first: the sums, counts and maxima written below cannot move them.
    const int count = c.Count;
    const int* const offsets = c.Offsets;
    const double* const weights = c.Weights;
    // Without columns there is no first offset to read, hence the test of count.
    const uint8_t* const from = Contiguous && count > 0 ? rec + offsets[0] : rec;
    double e[4] = {0, 0, 0, 0};
    auto one = [&](int k, double& acc) {
        // The level is taken as unsigned because it indexes the energy table: -10 becomes 65526.
        // The table must therefore have an entry for all 65536 patterns.
        const uint16_t u = Contiguous ? GetU16(from + 2 * k) : GetU16(rec + offsets[k]);
        const double x = energy[u];   // unset and overload: 0
        acc += Weighted ? x * weights[k] : x;
        // For an unused record the callers pass null for sum, marks and best, so nothing may be
        // written outside this branch. Average touches sum and marks, the other case best.
        if constexpr (Used) {
            if constexpr (Average) {
                sum[k] += x;
                if (IsMark(u)) [[unlikely]]
                    ++marks[k];
            } else {
                const int16_t v = (u == 0x7FFFu) ? kNoneSeen : int16_t(u);   // an overload is no maximum
                best[k] = v > best[k] ? v : best[k];
            }
        }
    };
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        one(k, e[0]);
        one(k + 1, e[1]);
        one(k + 2, e[2]);
        one(k + 3, e[3]);
    }
    for (; k < count; ++k)
        one(k, e[0]);
    // Floating-point addition depends on the order, so this grouping has to stay the same as in
    // RecordTotalPacked; otherwise the two could round a Total differently.
    return (e[0] + e[1]) + (e[2] + e[3]);
}

#if defined(__SSE2__)
// The same for columns in order, two at a time: four columns make two pairs of
// partial sums (0 and 1, 2 and 3), each pair added as the single sums are, so the sums
// come out the same to the last bit.
template <bool Average, bool Used, bool Weighted>
inline double RecordTotalPacked(const uint8_t* rec, const TRecordColumns& c, double* sum, int32_t* marks,
                                int16_t* best, const double* energy)
{
    const int count = c.Count;
    const double* const weights = c.Weights;
    const uint8_t* const from = count > 0 ? rec + c.Offsets[0] : rec;
    __m128d e01 = _mm_setzero_pd(), e23 = _mm_setzero_pd();
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const uint8_t* at = from + 2 * k;
        const uint16_t u0 = GetU16(at), u1 = GetU16(at + 2), u2 = GetU16(at + 4), u3 = GetU16(at + 6);
        // The levels index a table, so the energies are fetched one by one and paired: the first
        // column in the low half, the second in the high half.
        const __m128d x01 = _mm_loadh_pd(_mm_load_sd(energy + u0), energy + u1);
        const __m128d x23 = _mm_loadh_pd(_mm_load_sd(energy + u2), energy + u3);
        if constexpr (Weighted) {
            e01 = _mm_add_pd(e01, _mm_mul_pd(x01, _mm_loadu_pd(weights + k)));
            e23 = _mm_add_pd(e23, _mm_mul_pd(x23, _mm_loadu_pd(weights + k + 2)));
        } else {
            e01 = _mm_add_pd(e01, x01);
            e23 = _mm_add_pd(e23, x23);
        }
        if constexpr (Used) {
            // Loads exactly eight bytes, the four levels of this round; a full 16-byte load could
            // run past the record.
            const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));   // the four levels
            const __m128i over = _mm_cmpeq_epi16(u, _mm_set1_epi16(0x7FFF));
            if constexpr (Average) {
                _mm_storeu_pd(sum + k, _mm_add_pd(_mm_loadu_pd(sum + k), x01));
                _mm_storeu_pd(sum + k + 2, _mm_add_pd(_mm_loadu_pd(sum + k + 2), x23));
                const __m128i unset = _mm_cmpeq_epi16(u, _mm_set1_epi16(int16_t(0x8000)));
                // Marks are rare, so one test for the four levels saves counting them singly. Two
                // mask bits belong to a level, hence the low eight bits for four.
                if (_mm_movemask_epi8(_mm_or_si128(over, unset)) & 0xFF) [[unlikely]] {
                    marks[k] += IsMark(u0);
                    marks[k + 1] += IsMark(u1);
                    marks[k + 2] += IsMark(u2);
                    marks[k + 3] += IsMark(u3);
                }
            } else {
                // An overload is no maximum: it counts as the lowest value.
                const __m128i v = _mm_or_si128(_mm_andnot_si128(over, u),
                                               _mm_and_si128(over, _mm_set1_epi16(kNoneSeen)));
                // The comparison is signed, as levels can be negative. Loading and storing only
                // the low half keeps the other maxima, and whatever lies behind the last one,
                // untouched.
                __m128i* const b = reinterpret_cast<__m128i*>(best + k);
                _mm_storel_epi64(b, _mm_max_epi16(_mm_loadl_epi64(b), v));
            }
        }
    }
    double e[4];
    _mm_storeu_pd(e, e01);
    _mm_storeu_pd(e + 2, e23);
    // Up to three columns are left. They go into the first partial sum, as in RecordTotal, to keep
    // the same order of addition.
    for (; k < count; ++k) {
        const uint16_t u = GetU16(from + 2 * k);
        const double x = energy[u];
        e[0] += Weighted ? x * weights[k] : x;
        if constexpr (Used) {
            if constexpr (Average) {
                sum[k] += x;
                marks[k] += IsMark(u);
            } else {
                const int16_t v = (u == 0x7FFFu) ? kNoneSeen : int16_t(u);
                best[k] = v > best[k] ? v : best[k];
            }
        }
    }
    return (e[0] + e[1]) + (e[2] + e[3]);
}
#endif

// The Total of a record's columns, and what a used record adds to the columns.
template <bool Average, bool Used, bool Contiguous, bool Weighted>
inline double RecordColumns(const uint8_t* rec, const TRecordColumns& c, double* sum, int32_t* marks, int16_t* best,
                            const double* energy)
{
#if defined(__SSE2__)
    // Packed reading needs neighbouring columns; with gaps between them the offsets have to be
    // followed one by one.
    if constexpr (Contiguous)
        return RecordTotalPacked<Average, Used, Weighted>(rec, c, sum, marks, best, energy);
#endif
    return RecordTotal<Average, Used, Contiguous, Weighted>(rec, c, sum, marks, best, energy);
}

// One parameter of a band history while the records are read: its columns in a record
// and what its records add up to.
struct TParameterRecords {
    // The pointers lead into vectors owned by BandHistorySeries and must stay valid during
    // BandRecords. Used counts the records not skipped; less a column's Marks it is the divisor of
    // that column's average.
    TRecordColumns Columns{};
    bool Average = false;
    double* Sum = nullptr;
    int32_t* Marks = nullptr;
    int16_t* Best = nullptr;
    int16_t* Totals = nullptr;
    int16_t MaxTotal = kUnset;
    int32_t Used = 0;
};

// Every record once, each parameter of it in turn: the Totals, and the sums, counts or
// maxima of the used records per column.
template <bool Contiguous, bool Weighted>
void BandRecords(const uint8_t* first, int recordSize, int32_t inside, std::vector<TParameterRecords>& params,
                 const double* energy)
{
    TParameterRecords* const ps = params.data();
    const size_t count = params.size();
    const uint8_t* rec = first;
    for (int32_t r = 0; r < inside; ++r, rec += recordSize) {
        // The first byte of a record holds its flags. A skipped record still gets its own Total
        // for drawing but does not count in the summary.
        const bool inUse = (rec[0] & hist::SkippedBit) == 0;
        for (size_t i = 0; i < count; ++i) {
            TParameterRecords& p = ps[i];
            double e;
            if (p.Average)
                e = inUse ? RecordColumns<true, true, Contiguous, Weighted>(rec, p.Columns, p.Sum, p.Marks, nullptr, energy)
                          : RecordColumns<true, false, Contiguous, Weighted>(rec, p.Columns, nullptr, nullptr, nullptr, energy);
            else
                e = inUse ? RecordColumns<false, true, Contiguous, Weighted>(rec, p.Columns, nullptr, nullptr, p.Best, energy)
                          : RecordColumns<false, false, Contiguous, Weighted>(rec, p.Columns, nullptr, nullptr, nullptr, energy);
            const int16_t total = EnergyLevel(e);
            p.Totals[r] = total;
            if (inUse) {
                ++p.Used;
                // The maximum is taken over the Totals of single records. It is not the sum of the
                // column maxima, which may come from different records. The first set Total
                // replaces the unset start value.
                if (!p.Average && IsLevelSet(total) && (!IsLevelSet(p.MaxTotal) || total > p.MaxTotal))
                    p.MaxTotal = total;
            }
        }
    }
}

// Relies on BuildChartSeries having checked that there is a block and that it holds a whole
// header. The work has three stages: find the readable columns, read the records once for all
// parameters, then make the summaries.
TMultiData BandHistorySeries(const TSeriesSource& src)
{
    const int params = std::clamp(src.ParameterCount, 0, hist::ParamSlots);
    const int bands = ChartBandCount(src.BlockType);
    const std::vector<int> cols = ShownBandColumns(src);
    const int c = int(cols.size());
    const int64_t n = std::max<int32_t>(src.RecordCount, 0);
    const int recordSize = HistoryRecordSize(src.Block);
    const int32_t inside = RecordsInside(src, recordSize);
    const double* energy = LevelEnergyTable();

    std::vector<double> weight(static_cast<size_t>(c));
    for (int j = 0; j < c; ++j)
        weight[size_t(j)] = BandInUse(src, cols[size_t(j)]) ? 1.0 : 0.0;

    // Per parameter: the offsets of the shown columns in a record (a column beyond a
    // short record reads nothing and counts as unset), those it can read, and what its
    // records add up to.
    struct TParameter {
        std::vector<int> Offsets, Readable, Column;
        std::vector<double> ReadableWeight;
        std::vector<double> Sum;
        std::vector<int32_t> Marks;
        std::vector<int16_t> Best, Totals;
    };
    std::vector<TParameter> ps(static_cast<size_t>(params));
    std::vector<TParameterRecords> runs(static_cast<size_t>(params));
    bool contiguous = true, weighted = false;
    for (int p = 0; p < params; ++p) {
        TParameter& q = ps[size_t(p)];
        q.Offsets.assign(static_cast<size_t>(c), -1);
        for (int j = 0; j < c; ++j) {
            // After the flag byte come the bands of parameter 0, then those of parameter 1 and so
            // on. With 9 bands, band 2 of parameter 1 is at 1 + (9 + 2) * 2 = 23.
            const int off = 1 + (p * bands + cols[size_t(j)]) * 2;
            if (off + 2 <= recordSize) {
                q.Offsets[size_t(j)] = off;
                q.Readable.push_back(off);
                q.ReadableWeight.push_back(weight[size_t(j)]);
                q.Column.push_back(j);
            }
        }
        const int rc = int(q.Readable.size());
        // Both flags cover all parameters together, because one variant of BandRecords reads them
        // all. A hidden band in the middle breaks the run of offsets, a hidden last band in a
        // block with one parameter does not. Weights other than 1 arise only when bands out of use
        // are shown.
        for (int k = 0; k < rc; ++k) {
            contiguous = contiguous && q.Readable[size_t(k)] == q.Readable[0] + 2 * k;
            weighted = weighted || q.ReadableWeight[size_t(k)] != 1.0;
        }
        q.Sum.assign(size_t(rc), 0.0);
        q.Marks.assign(size_t(rc), 0);
        q.Best.assign(size_t(rc), kNoneSeen);
        // Sized for every record announced, so the Totals of records that the block does not hold
        // stay unset.
        q.Totals.assign(size_t(n), kUnset);
        TParameterRecords& run = runs[size_t(p)];
        // From here on runs holds bare pointers into the vectors of ps; resizing one of those
        // vectors before the records are read would leave its pointer dangling.
        run.Columns = {q.Readable.data(), q.ReadableWeight.data(), rc};
        run.Average = BandSummaryIsAverage(src.BlockType, src.Block[hist::Params + p]);
        run.Sum = q.Sum.data();
        run.Marks = q.Marks.data();
        run.Best = q.Best.data();
        run.Totals = q.Totals.data();
    }
    const uint8_t* first = src.Block + hist::HeaderSize;
    if (contiguous && !weighted)
        BandRecords<true, false>(first, recordSize, inside, runs, energy);
    else if (contiguous)
        BandRecords<true, true>(first, recordSize, inside, runs, energy);
    else if (!weighted)
        BandRecords<false, false>(first, recordSize, inside, runs, energy);
    else
        BandRecords<false, true>(first, recordSize, inside, runs, energy);

    TMultiData out;
    out.reserve(size_t(params));
    for (int p = 0; p < params; ++p) {
        TParameter& q = ps[size_t(p)];
        const TParameterRecords& run = runs[size_t(p)];
        // The summary row: the energy average over the used records with a set level, or
        // the maximum over the used records.
        std::vector<int16_t> summary(size_t(c) + 1, kUnset);
        double e = 0;
        for (size_t k = 0; k < q.Readable.size(); ++k) {
            const int j = q.Column[k];
            if (run.Average) {
                // Records without a level in this column are left out of its divisor: 100 used
                // records with 4 marks give the energy sum divided by 96. If none remain the mean
                // is 0, which becomes unset.
                const int32_t count = run.Used - q.Marks[k];
                const double mean = count > 0 ? q.Sum[k] / count : 0.0;
                // The summary Total adds the mean energies of the columns in use. It is formed
                // before rounding to tenths, so rounding errors of the columns do not add up.
                e += mean * weight[size_t(j)];
                summary[size_t(j)] = EnergyLevel(mean);
            } else {
                summary[size_t(j)] = q.Best[k] == kNoneSeen ? kUnset : q.Best[k];
            }
        }
        summary[size_t(c)] = run.Average ? EnergyLevel(e) : run.MaxTotal;
        // The vectors are moved out of ps, so the pointers in run must not be followed after this.
        out.push_back(TSingleData::OfBandRecords(first, recordSize, inside, n, std::move(q.Offsets),
                                                 std::move(q.Totals), std::move(summary)));
    }
    return out;
}

TMultiData ValueHistorySeries(const TSeriesSource& src)
{
    const int params = std::clamp(src.ParameterCount, 0, hist::ParamSlots);
    const int64_t n = std::max<int32_t>(src.RecordCount, 0);
    const int recordSize = HistoryRecordSize(src.Block);
    const int32_t inside = RecordsInside(src, recordSize);
    TMultiData out;
    for (int p = 0; p < params; ++p) {
        // One level per parameter follows the flag byte: parameter 2 is at byte 5. A parameter
        // beyond a short record gets no readable records below, which makes its values unset while
        // their number stays the same.
        const int off = 1 + p * 2;
        out.push_back(TSingleData::OfRecords(src.Block + hist::HeaderSize, recordSize,
                                             off + 2 <= recordSize ? inside : 0, n, off));
    }
    return out;
}

} // namespace

TMultiData BuildChartSeries(const TSeriesSource& src)
{
    if (!src.Block)
        return {};
    if (!src.History)
        return IsBandType(src.BlockType) ? SpectrumSeries(src) : TMultiData();
    // The builders below read the record layout and the parameter codes from the header, so it
    // must be there in full.
    if (src.Size < hist::HeaderSize)
        return {};
    switch (src.BlockType) {
    case 1: case 2: case 6: case 7:
        return BandHistorySeries(src);
    case 0: case 3: case 5: case 8:
        return ValueHistorySeries(src);
    default:
        // An unknown type gives one empty series per parameter, so the number of series still
        // matches the parameters.
        return TMultiData(size_t(std::clamp(src.ParameterCount, 0, hist::ParamSlots)));
    }
}

// ---- One series -----------------------------------------------------------------------

TSingleData TSingleData::OfRecords(const uint8_t* firstRecord, int recordSize, int64_t inside, int64_t count,
                                   int offset)
{
    TSingleData s;
    s.firstRecord_ = firstRecord;
    s.recordSize_ = recordSize;
    s.inside_ = inside;
    s.records_ = count;
    s.offsets_ = {offset};
    s.size_ = size_t(std::max<int64_t>(count, 0));
    return s;
}

TSingleData TSingleData::OfBandRecords(const uint8_t* firstRecord, int recordSize, int64_t inside, int64_t count,
                                       std::vector<int> columnOffsets, std::vector<int16_t> totals,
                                       std::vector<int16_t> summary)
{
    TSingleData s;
    s.firstRecord_ = firstRecord;
    s.recordSize_ = recordSize;
    s.inside_ = inside;
    s.records_ = count;
    s.bands_ = true;
    s.offsets_ = std::move(columnOffsets);
    s.stored_ = std::move(totals);
    s.summary_ = std::move(summary);
    // One row per record plus the summary row, with one column more than the bands for the Total.
    s.size_ = size_t(std::max<int64_t>(count, 0) + 1) * (s.offsets_.size() + 1);
    return s;
}

// The index of a band history runs row by row. With 9 bands a row has 10 values, so index 23 is
// row 2, column 3; after 5 records, indices 50 to 59 are the summary row. An index past the end
// gives unset.
int16_t TSingleData::operator[](size_t i) const
{
    if (i >= size_)
        return kUnset;
    if (!firstRecord_)
        return stored_[i];
    if (!bands_)
        return int64_t(i) < inside_ ? GetI16(firstRecord_ + int64_t(i) * recordSize_ + offsets_[0]) : kUnset;
    const size_t cols = offsets_.size() + 1;
    const int64_t r = int64_t(i / cols);
    const size_t j = i % cols;
    if (r == records_)
        return j < summary_.size() ? summary_[j] : kUnset;
    if (j + 1 == cols)
        return stored_[size_t(r)];
    const int off = offsets_[j];
    return (off >= 0 && r < inside_) ? GetI16(firstRecord_ + r * recordSize_ + off) : kUnset;
}

// Gives a view for reading one column quickly, without the summary row. It points into this object
// or into the block, so it is valid only as long as they are. A column that the records do not
// hold gives the default view.
TLevelColumn TSingleData::Column(int column) const
{
    TLevelColumn c;
    if (!firstRecord_ || (bands_ && column == int(offsets_.size()))) {
        c.Base = reinterpret_cast<const uint8_t*>(stored_.data());
        c.Step = 2;
        // Count differs by source: stored Totals reach over every record announced, while a column
        // in the block ends with the last whole record.
        c.Count = int64_t(stored_.size());
        return c;
    }
    if (column < 0 || column >= int(offsets_.size()) || offsets_[size_t(column)] < 0)
        return c;
    c.Base = firstRecord_ + offsets_[size_t(column)];
    c.Step = recordSize_;
    c.Count = inside_;
    return c;
}

std::vector<int16_t> TSingleData::Values() const
{
    std::vector<int16_t> v(size_);
    for (size_t i = 0; i < size_; ++i)
        v[i] = (*this)[i];
    return v;
}

// Compares the values and not how they are held, so a stored series can equal one that reads from
// a block.
bool TSingleData::operator==(const TSingleData& other) const
{
    if (size_ != other.size_)
        return false;
    for (size_t i = 0; i < size_; ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}

// ---- Values between the cursors ------------------------------------------------------

TSpanKind SpanKindOf(int blockType, int code)
{
    switch (blockType) {
    case 0: case 5:
        switch (code) {
        case 1: case 3: case 5: case 9: case 11: case 13: return TSpanKind::Minimum;
        case 2: case 4: case 6: case 7: case 10: case 12: case 14: case 15: return TSpanKind::Maximum;
        default: return TSpanKind::Average;
        }
    case 3: case 8:
        if (code == 1)
            return TSpanKind::Minimum;
        return (code == 2 || code == 3) ? TSpanKind::Maximum : TSpanKind::Average;
    case 1: case 6: case 7:
        return (code == 1 || code == 2) ? TSpanKind::Maximum : TSpanKind::Average;
    case 2:
        return code == 1 ? TSpanKind::Maximum : TSpanKind::Average;
    default:
        return TSpanKind::Average;
    }
}

// Both ends p and q belong to the span. Without a used function every record counts. Valid means
// that a used record was found; its levels may still all be unset, which SetLevels shows.
TSpanValue SpanValue(const TLevelColumn& column, int p, int q, TSpanKind kind, const std::function<bool(int)>& used)
{
    TSpanValue r;
    if (p < 0 || q < p)
        return r;
    int lo = 32767, hi = -32768;
    double energy = 0;
    for (int k = p; k <= q; ++k) {
        if (used && !used(k))
            continue;
        ++r.UsedRecords;
        const int16_t v = column.At(k);
        if (v == kUnset)
            continue;   // no level: neither a minimum, a maximum nor a part of the average
        // An overload, 32767, is not below the start value of lo but does raise hi. It therefore
        // shows up as the maximum but does not disturb the minimum.
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        if (IsLevelSet(v)) {
            energy += LevelEnergy(v);
            ++r.SetLevels;
        }
    }
    if (r.UsedRecords == 0)
        return r;
    r.Valid = true;
    switch (kind) {
    case TSpanKind::Minimum:
        // Both start values must be untouched for the result to be unset. If the span holds
        // nothing but overloads, lo is still 32767 while hi has risen to it, and the minimum is
        // then reported as overload.
        r.Level = lo == 32767 && hi == -32768 ? kUnset : static_cast<int16_t>(lo);
        break;
    case TSpanKind::Maximum:
        r.Level = static_cast<int16_t>(hi);
        break;
    case TSpanKind::Average: {
        double db = 0;
        // The mean is one of energies: 60.0 and 70.0 dB give 67.4 dB, not 65. AverageDb keeps the
        // unrounded value, Level the one in tenths.
        if (r.SetLevels > 0 && EnergyToDb(energy / r.SetLevels, &db)) {
            r.AverageDb = db;
            r.Level = RoundToLevel(static_cast<long double>(db) * 10.0L);
        }
        break;
    }
    }
    return r;
}

// ---- Exposure and dose --------------------------------------------------------------

bool IsDbSet(double db) { return IsLevelSet(RoundToLevel(static_cast<long double>(db) * 10.0L)); }

// Refers the energy of the span to one second: 80 dB over 60000 ms gives 80 + 17.8 = 97.8 dB. The
// negated test also turns away a time that is NaN.
double SoundExposureLevel(double leqDb, double tMs)
{
    if (!IsDbSet(leqDb) || !(tMs >= 1))
        return std::numeric_limits<double>::quiet_NaN();
    return leqDb + 10.0 * std::log10(tMs / 1000.0);
}

// Spreads the energy over 8 hours, 28800 s: 90 dB during 4 hours gives 87.0 dB.
double ExposureLevel8h(double leqDb, double tSeconds)
{
    if (!IsDbSet(leqDb) || !(tSeconds >= 1))
        return std::numeric_limits<double>::quiet_NaN();
    return leqDb + 10.0 * std::log10(tSeconds / 28800.0);
}

double DoseOfSpan(double leqDb, double tMs)
{
    if (!IsDbSet(leqDb) || !(tMs >= 1))
        return 0.0;
    // 4e-10 is the square of the reference pressure of 20 micropascals, so the result is in Pa^2
    // h. 90 dB over 8 hours gives 1e9 * 4e-10 * 8 = 3.2. An overflow to infinity gives 0.
    const double v = std::pow(10.0, leqDb / 10.0) * 4e-10 * tMs / 1000.0 / 3600.0;
    return std::isfinite(v) ? v : 0.0;
}

double DoseForTime(double leqDb, double tSeconds)
{
    if (!IsDbSet(leqDb) || !(tSeconds >= 1))
        return 0.0;
    // The same dose as in DoseOfSpan, with the time in seconds instead of milliseconds.
    const double v = std::pow(10.0, leqDb / 10.0) * tSeconds * 4e-10 / 3600.0;
    return std::isfinite(v) ? v : 0.0;
}

int64_t ExposureSeconds(double days)
{
    if (!(days > 0) || !std::isfinite(days))
        return 0;
    // Rounds to milliseconds before cutting to whole seconds. A second held as a fraction of a day
    // may come out slightly short, and cutting at once would lose it; 1.5 s still gives 1.
    return std::llround(days * 86400000.0) / 1000;
}

QString DoseUnitText(int step)
{
    // A step is a factor of 1000, with 0 for the plain unit. The clamp keeps step + 8 within the
    // 17 prefixes.
    step = std::clamp(step, -8, 8);
    if (step == -2)
        return QStringLiteral("$m$Pa^2^\u00B7h");
    static const char* const prefix[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                           "k", "M", "G", "T", "P", "E", "Z", "Y"};
    return QLatin1String(prefix[step + 8]) + QStringLiteral("Pa^2^\u00B7h");
}

// ---- Scales ---------------------------------------------------------------------------

TDbScaleSteps DbScaleSteps(double s, int textHeight)
{
    TDbScaleSteps r;
    const double t = textHeight;
    double step = 1;
    // Looks for the smallest power of ten whose height, step / 10 * s, is at least two text
    // heights. With s = 50 and a text height of 12, step 1 gives 5 pixels and step 10 gives 50, so
    // 10 is taken. The bound ends the loop when s is 0 and keeps the step within an int.
    while (2 * t > step / 10.0 * s && step < 1e9)
        step *= 10;
    r.Step = static_cast<int>(step);
    if (r.Step >= 2) {
        // Fifths are preferred, and halves are tried only without them. In the example above a
        // fifth is 10 pixels, less than 18, but a half is 25: halves are drawn, and labelled since
        // 25 is above 24.
        r.Fifths = s * step / 50.0 >= 1.5 * t;
        r.FifthsLabelled = s * step / 50.0 > 2 * t;
        if (!r.Fifths) {
            r.Halves = s * step / 20.0 >= 1.5 * t;
            r.HalvesLabelled = s * step / 20.0 > 2 * t;
        }
        // Fifths or halves that are drawn get labels even if they are a little closer than two
        // text heights.
        if (r.Fifths && !r.FifthsLabelled && !r.HalvesLabelled)
            r.FifthsLabelled = true;
        else if (r.Halves && !r.HalvesLabelled && !r.FifthsLabelled)
            r.HalvesLabelled = true;
        r.Tenths = s * step / 100.0 > 0.75 * t;
        r.TenthsLabelled = s * step / 100.0 > 1.5 * t;
    }
    return r;
}

int TimeLabelStep(int leastDistance, double z, uint32_t intervalMs)
{
    if (!(z > 0))
        return 1;
    const double t = leastDistance / z;
    int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(t)));
    if (intervalMs > 0 && intervalMs < 1000) {
        const double s = 1000.0 / intervalMs;
        // Below one second the step is rounded to whole seconds. At 100 ms there are 10 records in
        // a second: 25 records needed become floor((5 + 25) / 10) = 3 seconds, or 30 records.
        n = static_cast<int64_t>(std::floor((s / 2 + double(n)) / s)) * 1000 / intervalMs;
        const double ft = std::floor(t);
        // Rounding may have gone down too far: 22 records needed become 20, so the next whole
        // second, 30, is taken.
        if (double(n) < ft)
            n = static_cast<int64_t>(std::floor((s + ft) / s)) * 1000 / intervalMs;
    }
    // Half a record needed at 100 ms rounds to 0 seconds and is not raised above; a step of 0
    // would not advance the labels.
    if (n <= 0)
        n = 1;
    return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max()));
}

// ---- Zoom ------------------------------------------------------------------------------

double ZoomInStep(double zoom, bool layoutValid, double zoomInEffect)
{
    // Two steps double the zoom. A zoom of 0 means that the history is fitted to the width, so the
    // first step starts from the zoom then in effect, provided there is a layout to take it from.
    if (zoom > 0)
        return zoom * M_SQRT2;
    return layoutValid ? zoomInEffect * M_SQRT2 : zoom;
}

// Undoes one step of ZoomInStep, since half the root of 2 is its reciprocal. A zoom of 0 stays 0.
double ZoomOutStep(double zoom) { return zoom * M_SQRT2 / 2.0; }

// ---- Note boxes ---------------------------------------------------------------------------

int NoteBoxAt(const std::vector<TNoteBox>& boxes, int x, int plotLeft, int plotRight)
{
    const int n = int(boxes.size());
    if (n == 0 || x < plotLeft || x > plotRight)
        return -1;
    if (x >= boxes[size_t(n - 1)].Right)
        return -n - 1;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const TNoteBox& b = boxes[size_t(mid)];
        if (x < b.Left)
            hi = mid - 1;
        else if (x >= b.Right)
            lo = mid + 1;
        else
            return mid;
    }
    return -lo - 1;
}

// In a gap the event of the next box to the right is taken, and behind the last box -1. Outside
// the plot the first box decides.
int SoundEventAt(const std::vector<TNoteBox>& boxes, int x, int plotLeft, int plotRight)
{
    if (boxes.empty())
        return -1;
    if (x < plotLeft || x > plotRight)
        return boxes.front().Event;
    const int i = NoteBoxAt(boxes, x, plotLeft, plotRight);
    if (i >= 0)
        return boxes[size_t(i)].Event;
    // Reverses the coding of a miss: -2 becomes position 1. Behind the last box the position
    // equals the number of boxes, so it must be checked before use.
    const int pos = -i - 1;
    return pos < int(boxes.size()) ? boxes[size_t(pos)].Event : -1;
}

} // namespace ziruvav
