/*
 * Builds sample meter memories as bytes from a seeded model of street noise and wind farm
 * infrasound. Street and Infra give fast levels every 100 ms; Slow, Mean, Max, Min and Slice
 * reduce them; Octaves and Thirds spread one level over bands. The builders round the results to
 * tenths (ZEL-20) or hundredths of a dB and put them at fixed little-endian offsets in zero-filled
 * arrays. Three public functions then gather these as hex text lines or as a map of files. Each
 * builder owns its generator, so a changed seed or order of draws alters that builder's bytes and
 * no other's.
 */
#include "DemoData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace zeldemo {

namespace {

// ---- Bytes --------------------------------------------------------------------------------

void P8(QByteArray& b, int at, int v) { b[at] = char(uint8_t(v)); }
// Writes low byte first into bytes that must already exist: b is not grown here. 9400 (0x24B8)
// becomes B8 24. A negative value keeps its two's complement bits, so -12 becomes F4 FF and -32768
// becomes 00 80.
void P16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
// The low word goes first, so 28800 (0x7080) is stored as 80 70 00 00.
void P32(QByteArray& b, int at, uint32_t v)
{
    P16(b, at, int(v & 0xFFFF));
    P16(b, at + 2, int(v >> 16));
}
// Unlike P16 this grows the array, which suits record streams whose length is not fixed in
// advance.
void A16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// lround rounds halves away from zero: 61.25 dB becomes 613, while plain truncation would give
// 612.
int Tenths(double db) { return int(std::lround(db * 10)); }
int Hundredths(double db) { return int(std::lround(db * 100)); }

// A start: second, minute, hour, day, month (one byte each), year (16 bits), at `at`.
void PutTime(QByteArray& b, int at, int day, int hour, int minute, int second)
{
    // Fills seven bytes, at to at + 6, so the next field of a layout can begin at at + 7. Month
    // and year are constants, which leaves the day as the one part of the date a caller chooses.
    P8(b, at, second);
    P8(b, at + 1, minute);
    P8(b, at + 2, hour);
    P8(b, at + 3, day);
    P8(b, at + 4, 3);   // March 2025
    P16(b, at + 5, 2025);
}

// ---- Levels ---------------------------------------------------------------------------------

double Energy(double db) { return std::pow(10.0, db / 10.0); }
// The inverse of Energy. The argument must be above zero, which holds for sums of Energy over
// finite levels.
double Level(double energy) { return 10.0 * std::log10(energy); }
// The equivalent level: energies are averaged, not decibels. For 60 and 70 dB the energies are 1e6
// and 1e7, their mean 5.5e6, the result 67.4 dB and not 65. At least one level is needed, since
// the sum is divided by the count.
double Mean(const std::vector<double>& levels)
{
    double e = 0;
    for (double l : levels)
        e += Energy(l);
    return Level(e / double(levels.size()));
}
// Adds energies without dividing, as needed for the total of a spectrum: two bands of 60 dB give
// 63.0 dB.
double Sum(const std::vector<double>& levels)
{
    double e = 0;
    for (double l : levels)
        e += Energy(l);
    return Level(e);
}
// The iterator is dereferenced at once, so v must not be empty; the same holds for Min.
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
// The end is cut to the size of v but the start is not, so from must not exceed v.size(). Callers
// that take the last second with size() - 10 therefore need at least ten samples, or the unsigned
// subtraction wraps.
std::vector<double> Slice(const std::vector<double>& v, size_t from, size_t n)
{
    return {v.begin() + long(from), v.begin() + long(std::min(v.size(), from + n))};
}

// Draws from one seeded engine. The distribution objects are made anew for each draw, so rng_ is
// the whole state: a draw added or moved in a builder shifts the values of the draws after it.
class TRandom {
public:
    explicit TRandom(unsigned seed) : rng_(seed) {}
    double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    double N(double sigma) { return std::normal_distribution<double>(0.0, sigma)(rng_); }

private:
    std::mt19937 rng_;
};

// The A-weighted fast level of a street every 100 ms: a background with cars and, now
// and then, a lorry or a tram passing.
std::vector<double> Street(unsigned seed, int seconds, double background)
{
    TRandom r(seed);
    // One vehicle: the moment of its peak in seconds, the peak level in dB, and the time in
    // seconds from the peak at which its energy has fallen to 1/e.
    struct Pass {
        double at, peak, width;
    };
    std::vector<Pass> passes;
    // Passes are laid out to 10 s beyond the end, so that a vehicle peaking just after the last
    // sample still raises the level of the last seconds. Gaps between passes are 3 to 16 s.
    for (double t = r.U(0, 6); t < seconds + 10; t += r.U(3, 16)) {
        const bool heavy = r.U(0, 1) < 0.12;
        // Draws inside braces are made from left to right, so the peak is drawn before the width.
        // A heavy vehicle, about one in eight, peaks at 72 to 82 dB instead of 65 to 75 and has a
        // bell 1.6 times as wide.
        passes.push_back({t, r.U(65, 75) + (heavy ? 7 : 0), r.U(1.5, 3.2) * (heavy ? 1.6 : 1.0)});
    }
    std::vector<double> out(size_t(seconds) * 10);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / 10.0;
        // The background swings by 1.5 dB either way over about ten minutes (2 pi times 97 s). The
        // sum starts from it, so e stays above zero even where no vehicle is near.
        double e = Energy(background + 1.5 * std::sin(t / 97.0));
        // Sources add as energy. A pass is a bell curve in time: at one width from its peak it is
        // 4.3 dB down, at two widths 17.4 dB.
        for (const Pass& p : passes)
            e += Energy(p.peak) * std::exp(-std::pow((t - p.at) / p.width, 2));
        out[i] = Level(e) + r.N(0.3);
    }
    return out;
}

// The slow level of a fast one (time constant 1 s), every 100 ms.
std::vector<double> Slow(const std::vector<double>& fast)
{
    std::vector<double> out(fast.size());
    // Starting at the first sample spares the average a climb from silence, which would spoil
    // Min(slow). The test keeps front() from being called on an empty vector.
    double e = Energy(fast.empty() ? 0 : fast.front());
    for (size_t i = 0; i < fast.size(); ++i) {
        // The factor 1 - exp(-0.1), about 0.095, is one 100 ms step of a 1 s time constant,
        // applied to energy. After a jump from 60 to 70 dB the first step gives 1.86e6, that is
        // 62.7 dB.
        e += (Energy(fast[i]) - e) * (1.0 - std::exp(-0.1));
        out[i] = Level(e);
    }
    return out;
}

// Road traffic's spectrum: octave bands 31.5 Hz .. 8 kHz relative to the Z-weighted total.
const std::array<double, 9> kOctaveShape = {-6.5, -4.5, -6.5, -10.0, -11.5, -12.0, -15.5, -21.0, -29.0};
// The A-weighting correction at each octave centre, added to a Z level. Entry 5 is 1 kHz, where
// the correction is zero.
const std::array<double, 9> kOctaveA = {-39.4, -26.2, -16.1, -8.6, -3.2, 0.0, 1.2, 1.0, -1.1};
// The same correction for the third-octave bands from 25 Hz. Octave i of kOctaveA lies at entry 3i
// + 1 here, so 1 kHz is entry 16.
const std::array<double, 29> kThirdA = {-44.7, -39.4, -34.6, -30.2, -26.2, -22.5, -19.1, -16.1, -13.4, -10.9,
                                        -8.6,  -6.6,  -4.8,  -3.2,  -1.9,  -0.8,  0.0,   0.6,   1.0,   1.2,
                                        1.3,   1.2,   1.0,   0.5,   -0.1,  -1.1,  -2.5,  -4.3,  -6.6};
// The Z-weighted A-to-Z difference of the street's sound.
constexpr double kZOverA = 7.8;

// The third-octave bands 25 Hz .. 16 kHz of the same spectrum.
std::array<double, 29> ThirdShape()
{
    std::array<double, 29> s{};
    for (int j = 0; j < 29; ++j) {
        // Entry 1 is 31.5 Hz, so every third entry from there falls on an octave centre.
        const double x = (j - 1) / 3.0;   // octaves above 31.5 Hz
        double v;
        // Outside the octave table the shape is extended by straight lines: 2 dB per octave down
        // below 31.5 Hz and 10 dB per octave down above 8 kHz. Taking x = 8 in the upper branch
        // keeps k + 1 within the nine entries below.
        if (x <= 0)
            v = kOctaveShape[0] + x * 2.0;
        else if (x >= 8)
            v = kOctaveShape[8] - (x - 8) * 10.0;
        else {
            // Between two octave centres the level is interpolated. For j = 5, x is 1.33 and k is
            // 1, so v = -4.5 + 0.33 * (-2.0) = -5.17.
            const int k = int(x);
            v = kOctaveShape[size_t(k)] + (x - k) * (kOctaveShape[size_t(k) + 1] - kOctaveShape[size_t(k)]);
        }
        // 4.77 dB is 10 log10(3): three third-octave bands together carry the energy of one
        // octave. The -5.17 above thus becomes -9.94.
        s[size_t(j)] = v - 4.77;
    }
    return s;
}

// Band levels of a moment of the street at the A level la; weighted A or Z.
std::vector<double> Octaves(double la, bool aWeighted, TRandom& r)
{
    // la is an A level, so kZOverA first lifts it to the Z total from which the shape is measured.
    // At la = 60 the 1 kHz band is 60 + 7.8 - 12.0 = 55.8 dB before the noise. One draw is taken
    // per band, whichever weighting is asked for.
    std::vector<double> b(9);
    for (size_t i = 0; i < 9; ++i)
        b[i] = la + kZOverA + kOctaveShape[i] + (aWeighted ? kOctaveA[i] : 0.0) + r.N(0.6);
    return b;
}
std::vector<double> Thirds(double la, bool aWeighted, TRandom& r)
{
    // Computed on the first call and shared by the later ones, since the shape depends on no
    // argument.
    static const std::array<double, 29> shape = ThirdShape();
    std::vector<double> b(29);
    for (size_t i = 0; i < 29; ++i)
        b[i] = la + kZOverA + shape[i] + (aWeighted ? kThirdA[i] : 0.0) + r.N(0.8);
    return b;
}

// The infrasound of a wind farm, G-weighted, every second: gusts over a steady hum.
std::vector<double> Infra(unsigned seed, int seconds)
{
    TRandom r(seed);
    // Ten samples per second, as in Street, so that Slow and the ten-sample slices work on both
    // alike.
    std::vector<double> out(size_t(seconds) * 10);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / 10.0;
        // Two sines with periods of about 270 s and 42 s move the level between 65 and 77 dB
        // before the noise is added.
        out[i] = 71.0 + 4.0 * std::sin(t / 43.0) + 2.0 * std::sin(t / 6.7 + 1.0) + r.N(0.9);
    }
    return out;
}

// ---- ZEL-20 -------------------------------------------------------------------------------

// The common head of a ZEL-20 measurement: start, type, range, weighting, duration.
QByteArray Measurement(int size, int type, int range, int weighting, int day, int hour, int minute, int seconds)
{
    // The zero fill matters: any byte that no builder sets later is stored as 0.
    QByteArray b(size, '\0');
    PutTime(b, 1, day, hour, minute, 0);
    P8(b, 8, type);
    P8(b, 9, range);
    P8(b, 10, weighting);
    if (type <= 3) {
        P8(b, 13, 59);
        P8(b, 14, 59);
        P8(b, 15, 99);
        P8(b, 16, 0);   // exposure 8 h
        P8(b, 17, 8);
        // The duration is split into seconds, minutes and hours: 900 s is stored as 0, 15, 0.
        P8(b, 18, seconds % 60);
        P8(b, 19, seconds / 60 % 60);
        P8(b, 20, seconds / 3600);
    }
    return b;
}

// The 28 levels of a sound level meter measurement for one weighting's fast levels.
void PutMeterLevels(QByteArray& b, int base, const std::vector<double>& fast, double seconds, bool withExposure,
                    TRandom& r)
{
    // Slow and fast figures come from the same samples, while the equivalent level is taken from
    // the fast ones, free of the lag of the slow average.
    const std::vector<double> slow = Slow(fast);
    const double eq = Mean(fast);
    const double f = fast.back(), s = slow.back();
    const double pk = Max(fast) + r.U(11, 14);
    // The order of this list is the layout, since entry i lands at base + 2i. Thirteen words take
    // 26 bytes, and the two exposure words make it 30. That is why the second block starts 30
    // bytes after the first and ends exactly at byte 78 of the cell.
    std::vector<double> v = {f,     Min(fast),       Max(fast),       s,           Min(slow),      Max(slow),
                             f + 0.6, Min(fast) + 0.4, Max(fast) + 1.3, eq,          Mean(Slice(fast, fast.size() - 10, 10)),
                             f + r.U(10, 13), pk};
    if (withExposure) {
        // Exposure refers the same energy to 1 s, and the next line to 8 h (28800 s). For 900 s
        // these add 29.5 dB and take off 15.1 dB.
        v.push_back(eq + 10.0 * std::log10(seconds));            // E
        v.push_back(eq + 10.0 * std::log10(seconds / 28800.0));  // EX,T
    }
    for (size_t i = 0; i < v.size(); ++i)
        P16(b, base + 2 * int(i), Tenths(v[i]));
}

QByteArray MeterMeasurement(unsigned seed, int day, int hour, int minute, int seconds, double background)
{
    TRandom r(seed);
    QByteArray b = Measurement(78, 0, 2, 1, day, hour, minute, seconds);   // A/C
    // Street runs its own generator from the same seed, so its draws do not advance r.
    const std::vector<double> a = Street(seed, seconds, background);
    // The second weighting follows the first sample by sample, 6 dB higher with a little noise, so
    // both blocks describe the same passing vehicles.
    std::vector<double> c(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        c[i] = a[i] + 6.0 + r.N(0.2);
    PutMeterLevels(b, 22, a, seconds, true, r);
    PutMeterLevels(b, 22 + 30, c, seconds, false, r);
    return b;
}

QByteArray OctaveMeasurement(unsigned seed, int day, int hour, int minute, int seconds, int weighting)
{
    TRandom r(seed);
    // Any weighting other than 1 gives an unweighted spectrum.
    const bool a = weighting == 1;
    QByteArray b = Measurement(90, 1, 1, weighting, day, hour, minute, seconds);
    P16(b, 22, -32768);   // not a level: none
    const std::vector<double> street = Street(seed, seconds, 55);
    const double eq = Mean(street);
    std::vector<double> eqs = Octaves(eq, a, r), fs = Octaves(street.back(), a, r),
                        ss = Octaves(Slow(street).back(), a, r);
    // The total is summed from the noisy bands, not copied from eq, so that the tenth column
    // agrees with the nine before it.
    eqs.push_back(Sum(eqs));
    fs.push_back(Sum(fs));
    ss.push_back(Sum(ss));
    // The three quantities are interleaved by band: the fast level of band 2 lies at 24 + 2 * 7 =
    // 38. Ten columns end at byte 84, where the single values begin.
    for (int band = 0; band < 10; ++band) {
        P16(b, 24 + 2 * (3 * band + 0), Tenths(eqs[size_t(band)]));
        P16(b, 24 + 2 * (3 * band + 1), Tenths(fs[size_t(band)]));
        P16(b, 24 + 2 * (3 * band + 2), Tenths(ss[size_t(band)]));
    }
    // The last three words derive from the A-weighted street levels even if the bands are stored
    // as Z.
    P16(b, 84, Tenths(Max(Slow(street))));
    P16(b, 86, Tenths(Max(street) + 6 + r.U(10, 13)));
    P16(b, 88, Tenths(eq));
    return b;
}

QByteArray ThirdMeasurement(unsigned seed, int day, int hour, int minute, int seconds)
{
    TRandom r(seed);
    QByteArray b = Measurement(142, 2, 1, 3, day, hour, minute, seconds);   // Z
    P8(b, 11, 1);                                                          // FAST
    const std::vector<double> street = Street(seed, seconds, 57);
    std::vector<double> eqs = Thirds(Mean(street), false, r), fs = Thirds(street.back(), false, r);
    eqs.push_back(Sum(eqs));
    fs.push_back(Sum(fs));
    // Thirty columns (29 bands and the total) of two words each fill bytes 22 to 141, the rest of
    // the cell.
    for (int band = 0; band < 30; ++band) {
        P16(b, 22 + 2 * (2 * band), Tenths(eqs[size_t(band)]));
        P16(b, 22 + 2 * (2 * band + 1), Tenths(fs[size_t(band)]));
    }
    return b;
}

QByteArray InfraMeasurement(unsigned seed, int day, int hour, int minute, int seconds)
{
    TRandom r(seed);
    QByteArray b = Measurement(34, 3, 1, 3, day, hour, minute, seconds);   // G
    const std::vector<double> g = Infra(seed, seconds);
    const std::vector<double> s = Slow(g);
    const double v[6] = {s.back(), Max(s), Min(s), Mean(g), g.back() + r.U(14, 17), Max(g) + r.U(14, 17)};
    for (int i = 0; i < 6; ++i)
        P16(b, 22 + 2 * i, Tenths(v[i]));
    return b;
}

// A history: the 30-byte header and the records (status byte 0, then the levels).
QByteArray History(int interval, int type, int range, int weighting, int timeWeighting, std::vector<int> params,
                   int bands, const std::vector<std::vector<int>>& records, int day, int hour, int minute)
{
    // Each record must hold params.size() * bands levels, because a reader steps through the data
    // by this size. Four quantities of one band give 9 bytes, one quantity of nine octaves gives
    // 19, and of 29 thirds 59.
    const int recordSize = int(params.size()) * bands * 2 + 1;
    QByteArray b(30, '\0');
    P8(b, 0, interval);
    P8(b, 1, type);
    P8(b, 2, range);
    P8(b, 3, weighting);
    P8(b, 4, timeWeighting);
    // Interval 0 means 100 ms, ten records to the second, so 1200 records are 120 s. Other values
    // count as whole seconds per record.
    const int seconds = interval == 0 ? int(records.size()) / 10 : int(records.size()) * interval;
    P8(b, 6, seconds % 60);
    P8(b, 7, seconds / 60 % 60);
    P8(b, 8, seconds / 3600);
    P8(b, 10, 8);
    // The codes begin at byte 11 and the record size at byte 17, which leaves room for six codes
    // at most.
    for (size_t i = 0; i < params.size(); ++i)
        P8(b, 11 + int(i), params[i]);
    P16(b, 17, recordSize);
    PutTime(b, 19, day, hour, minute, 0);
    P32(b, 26, uint32_t(records.size()));
    for (const auto& levels : records) {
        b.append('\0');
        for (int l : levels)
            A16(b, l);
    }
    return b;
}

QByteArray Hex(const QByteArray& b) { return b.toHex().toUpper(); }

} // namespace

QByteArray Zel20Memory()
{
    QByteArray out = "# The simulated ZEL-20's memory for ./zel.sh demo viewer (made by zel_demo).\n";
    const std::vector<QByteArray> cells = {
        MeterMeasurement(1, 12, 7, 30, 900, 56),   // a street at rush hour, 15 min
        OctaveMeasurement(2, 12, 7, 50, 300, 1),   // octave bands, A
        ThirdMeasurement(3, 12, 8, 0, 120),        // third-octave bands, Z
        InfraMeasurement(4, 13, 22, 10, 600),      // a wind farm at night, G
        MeterMeasurement(5, 12, 21, 15, 600, 48),  // the same street in the evening
        OctaveMeasurement(6, 12, 21, 30, 180, 3),  // octave bands, Z
    };
    // The place in the vector becomes the cell number, so a measurement inserted in the middle
    // renumbers those after it.
    for (size_t i = 0; i < cells.size(); ++i)
        out += "cell " + QByteArray::number(qulonglong(i)) + ' ' + Hex(cells[i]) + '\n';

    std::vector<QByteArray> histories;
    {   // 15 min of 1 s records at the street: LAeq, LAFmx, LAFmn, LCMPk.
        TRandom r(11);
        const std::vector<double> a = Street(11, 900, 56);
        std::vector<std::vector<int>> recs;
        for (size_t s = 0; s < 900; ++s) {
            const std::vector<double> sec = Slice(a, s * 10, 10);
            // The margins of 0.2 dB keep the maximum above and the minimum below the mean even if
            // the ten samples are nearly equal.
            recs.push_back({Tenths(Mean(sec)), Tenths(Max(sec) + 0.2), Tenths(Min(sec) - 0.2),
                            Tenths(Max(sec) + 6 + r.U(10, 13))});
        }
        // The codes stand in the same order as the levels pushed into each record; the two lists
        // must be changed together.
        histories.push_back(History(1, 0, 2, 1, 0, {8, 2, 1, 15}, 1, recs, 12, 7, 30));
    }
    {   // 2 min of 100 ms records as a tram passes: LAeq, LASmx.
        const std::vector<double> a = Street(12, 120, 55);
        const std::vector<double> s = Slow(a);
        std::vector<std::vector<int>> recs;
        // A 100 ms record covers one sample, which therefore is its own equivalent level.
        for (size_t i = 0; i < a.size(); ++i)
            recs.push_back({Tenths(a[i]), Tenths(s[i])});
        histories.push_back(History(0, 0, 2, 1, 0, {8, 4}, 1, recs, 12, 8, 10));
    }
    {   // 5 min of 1 s octave spectra, A: Leq of each band.
        TRandom r(13);
        const std::vector<double> a = Street(13, 300, 55);
        std::vector<std::vector<int>> recs;
        for (size_t s = 0; s < 300; ++s) {
            std::vector<int> rec;
            for (double l : Octaves(Mean(Slice(a, s * 10, 10)), true, r))
                rec.push_back(Tenths(l));
            recs.push_back(rec);
        }
        // One code and nine bands: each record is the status byte and nine words, without a total.
        histories.push_back(History(1, 1, 1, 1, 0, {3}, 9, recs, 12, 8, 20));
    }
    {   // 30 s of 100 ms third-octave spectra, Z: Leq of each band.
        TRandom r(14);
        const std::vector<double> a = Street(14, 30, 58);
        std::vector<std::vector<int>> recs;
        for (double l : a) {
            std::vector<int> rec;
            for (double band : Thirds(l, false, r))
                rec.push_back(Tenths(band));
            recs.push_back(rec);
        }
        histories.push_back(History(0, 2, 1, 3, 1, {2}, 29, recs, 12, 8, 30));
    }
    {   // 10 min of 1 s infrasound, G: Leq and LSmx.
        const std::vector<double> g = Infra(15, 600);
        const std::vector<double> s = Slow(g);
        std::vector<std::vector<int>> recs;
        for (size_t i = 0; i < 600; ++i)
            recs.push_back({Tenths(Mean(Slice(g, i * 10, 10))), Tenths(Max(Slice(s, i * 10, 10)))});
        histories.push_back(History(1, 3, 1, 3, 0, {4, 2}, 1, recs, 13, 22, 10));
    }
    for (size_t i = 0; i < histories.size(); ++i)
        out += "history " + QByteArray::number(qulonglong(i)) + ' ' + Hex(histories[i]) + '\n';
    return out;
}

// ---- RTM-6x -------------------------------------------------------------------------------

namespace {

// Records of `per` samples of fast levels each (100 ms apart): a status byte 0, then Leq,
// maximum and minimum in hundredths of a dB (the RTM-6x's and the ZEL-40's records).
QByteArray LeqMaxMinRecords(const std::vector<double>& fast, size_t per)
{
    QByteArray records;
    // A remainder shorter than per is dropped. per must be above zero or i would not advance. With
    // per = 1 a sample of 54.00 dB gives 5400, 5420 and 5380.
    for (size_t i = 0; i + per <= fast.size(); i += per) {
        const std::vector<double> part = Slice(fast, i, per);
        records.append('\0');
        A16(records, Hundredths(Mean(part)));
        A16(records, Hundredths(Max(part) + 0.2));
        A16(records, Hundredths(Min(part) - 0.2));
    }
    return records;
}

// A stored measurement of the RTM-6x (45 bytes, levels in hundredths of a dB).
QByteArray RtmCell(unsigned seed, int day, int hour, int minute, int seconds, bool cWeighted, bool slow,
                   double background)
{
    TRandom r(seed);
    std::vector<double> fast = Street(seed, seconds, background);
    if (cWeighted)
        for (double& l : fast)
            l += 6.0;
    // The time weighting affects the last, maximum and minimum levels; the equivalent level and
    // the peaks are still taken from the fast samples.
    const std::vector<double> level = slow ? Slow(fast) : fast;
    const double eq = Mean(fast);
    QByteArray c(45, '\0');
    P16(c, 0, Hundredths(40));   // limits
    P16(c, 2, Hundredths(85));
    P8(c, 4, cWeighted ? 1 : 0);
    P8(c, 5, slow ? 1 : 0);
    P16(c, 10, 9400);            // calibrator 94.00 dB
    P16(c, 12, -12);
    P16(c, 14, Hundredths(level.back()));
    P16(c, 16, Hundredths(Max(level)));
    P16(c, 18, Hundredths(Min(level)));
    P16(c, 22, Hundredths(fast.back() + 6 + r.U(10, 13)));
    P16(c, 24, Hundredths(Max(fast) + 6 + r.U(11, 14)));
    P16(c, 26, Hundredths(eq));
    P16(c, 28, Hundredths(eq + 10.0 * std::log10(seconds)));
    P32(c, 32, uint32_t(seconds));
    // Seven bytes from 36 lead up to byte 43, where the level of the last second fills the end of
    // the cell.
    PutTime(c, 36, day, hour, minute, 0);
    P16(c, 43, Hundredths(Mean(Slice(fast, fast.size() - 10, 10))));
    return c;
}

// A history of the RTM-6x: the 28-byte header (interval code 1 = 1 s, 0 = 100 ms, whose
// count is in seconds), then records of Leq, max and min.
QByteArray RtmHistory(unsigned seed, int intervalCode, int seconds, int day, int hour, int minute, QByteArray* records)
{
    const std::vector<double> fast = Street(seed, seconds, 54);
    const int samples = intervalCode == 0 ? 10 : 1;
    QByteArray h(28, '\0');
    P8(h, 0, 0);   // A
    P8(h, 1, 0);   // FAST
    P16(h, 6, 9400);
    P16(h, 8, -12);
    P8(h, 10, intervalCode);
    P8(h, 11, 4);  // Leq, maximum, minimum
    P8(h, 12, 1);
    P8(h, 13, 2);
    // One sample is a status byte and three words, 7 bytes. At 100 ms a record holds ten of them,
    // 70 bytes, so 60 records make 4200 bytes, just what LeqMaxMinRecords gives for 600 samples.
    P16(h, 15, samples * 7);
    PutTime(h, 17, day, hour, minute, 0);
    P32(h, 24, uint32_t(seconds));
    *records = LeqMaxMinRecords(fast, intervalCode == 0 ? 1 : 10);
    return h;
}

} // namespace

QByteArray Rtm6xMemory()
{
    // The first control lines remove the cells and histories the simulator makes for itself and
    // set the number of its last cell to 8, so that what follows is its whole memory.
    QByteArray out = "# The simulated RTM-6x's memory for ./zel.sh demo viewer rtm6x (made by zel_demo).\n"
                     "nocells\nnohistories\ncells 8\n";
    const QByteArray cells[] = {
        RtmCell(21, 14, 9, 0, 600, false, false, 55),   // A, FAST, 10 min
        RtmCell(22, 14, 9, 15, 300, true, false, 55),   // C, FAST
        RtmCell(23, 14, 9, 30, 900, false, true, 57),   // A, SLOW, 15 min
        RtmCell(24, 14, 22, 0, 1800, false, false, 44), // the night, 30 min
    };
    // Cells 4, 6, 7 and 8 are left out, so a reader also meets empty cells, between full ones and
    // at the end.
    const int numbers[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i)
        out += "cell " + QByteArray::number(numbers[i]) + ' ' + Hex(cells[i]) + '\n';
    QByteArray records;
    // The records come back through the pointer, so this call must be complete before the line
    // that prints both parts is put together.
    QByteArray header = RtmHistory(25, 1, 600, 14, 10, 0, &records);   // 10 min of 1 s
    out += "history 1 " + Hex(header) + ' ' + Hex(records) + '\n';
    header = RtmHistory(26, 0, 60, 14, 10, 20, &records);              // 1 min of 100 ms
    out += "history 2 " + Hex(header) + ' ' + Hex(records) + '\n';
    return out;
}

// ---- ZEL-40 -------------------------------------------------------------------------------

namespace {

// A ZEL-40 file: kind 0 measurement, 1 history; mode 0..3; settings and data whole.
QByteArray Zel40File(int kind, int mode, const QByteArray& settings, const QByteArray& data, int day, int hour,
                     int minute, uint32_t duration, const QByteArray& comment)
{
    QByteArray b(kind == 0 ? "ZEL-40 meas" : "ZEL-40 hist");
    b.append('\0');
    for (const char* s : {"1.02", "ZEL-40", "0012/345"}) {
        b.append(s);
        b.append('\0');
    }
    // A measurement has four more bytes, for the duration at 22. The mode is the last byte in both
    // kinds, at 26 or at 22.
    QByteArray header(kind == 0 ? 27 : 23, '\0');
    PutTime(header, 0, day, hour, minute, 0);
    P16(header, 7, 9400);   // calibrator 94.00 dB
    P16(header, 9, -20);    // free field
    P16(header, 11, 35);    // calibration factor
    P8(header, 13, 0);      // A
    PutTime(header, 14, 10, 8, 0, 0);
    P8(header, 21, 1);      // up to 140 dB
    if (kind == 0)
        P32(header, 22, duration);
    P8(header, header.size() - 1, mode);
    QByteArray tail = comment;
    tail.append('\0');
    // The place of the first data byte in the finished file, counting these four bytes themselves.
    // For a mode 0 measurement: 33 bytes of strings, 4, 27 of header, 26 of settings and 18 of
    // comment with its zero make 108. A part added to the result below must be added here too.
    const int offset = int(b.size()) + 4 + int(header.size() + settings.size() + tail.size());
    QByteArray off(4, '\0');
    P32(off, 0, uint32_t(offset));
    return b + off + header + settings + tail + data;
}

// Level limits from byte `at`: pairs of under and over limits, the first 30 and 140 dB.
void PutLimits(QByteArray& s, int at, int pairs)
{
    // A pair takes four bytes. The pairs after the first hold -32768, the mark for no level, since
    // a zero would read as a limit of 0 dB.
    for (int p = 0; p < pairs; ++p) {
        P16(s, at + 4 * p, p == 0 ? 3000 : -32768);
        P16(s, at + 4 * p + 2, p == 0 ? 14000 : -32768);
    }
}

QByteArray Zel40Meter(unsigned seed, int day, int hour, int minute, int seconds)
{
    TRandom r(seed);
    QByteArray set(26, '\0');
    P8(set, 4, 0);   // A/C
    P8(set, 5, 1);
    P32(set, 6, 28800);
    PutLimits(set, 10, 4);
    QByteArray data(64, '\0');
    const std::vector<double> a = Street(seed, seconds, 52);
    // Each weighting has its own 32-byte half of the data, the second from levels 6 dB higher.
    for (int c = 0; c < 2; ++c) {
        std::vector<double> fast = a;
        for (double& l : fast)
            l += c * 6.0;
        const std::vector<double> slow = Slow(fast);
        const double eq = Mean(fast);
        const int d = 32 * c;
        // Pairs of byte offset and level, written relative to the half. Words start at odd offsets
        // up to 9 and at even ones from 12, so bytes 0 and 11 stay zero.
        const std::pair<int, double> words[] = {
            {1, fast.back()},      {3, slow.back()},   {5, fast.back() + 0.6}, {7, Mean(Slice(fast, fast.size() - 10, 10))},
            {9, Max(fast) + r.U(11, 13)}, {12, Min(fast)}, {14, Max(fast)},    {16, Min(slow)},
            {18, Max(slow)},       {20, Min(fast) + 0.4}, {22, Max(fast) + 1.3}, {24, eq},
            {26, Max(fast) + r.U(12, 14)}, {28, eq + 10.0 * std::log10(seconds)},
            {30, eq + 10.0 * std::log10(seconds / 28800.0)}};
        for (const auto& w : words)
            P16(data, d + w.first, Hundredths(w.second));
    }
    return Zel40File(0, 0, set, data, day, hour, minute, uint32_t(seconds), "ul. Rynek 1, okno");
}

QByteArray Zel40Bands(unsigned seed, int mode, int day, int hour, int minute, int seconds)
{
    TRandom r(seed);
    QByteArray set(17, '\0');
    P8(set, 4, 0);   // A
    PutLimits(set, 5, 3);
    const int bands = mode == 1 ? 9 : 29;
    // After byte 0 come the fast and slow words of each column, one zero byte, the equivalent
    // levels and three single values. For octaves that is 1 + 40 + 1 + 20 + 6 = 68, for thirds 1 +
    // 120 + 1 + 60 + 6 = 188.
    QByteArray data(mode == 1 ? 68 : 188, '\0');
    const std::vector<double> street = Street(seed, seconds, 54);
    std::vector<double> eqs = mode == 1 ? Octaves(Mean(street), true, r) : Thirds(Mean(street), true, r);
    std::vector<double> fs = mode == 1 ? Octaves(street.back(), true, r) : Thirds(street.back(), true, r);
    std::vector<double> ss = mode == 1 ? Octaves(Slow(street).back(), true, r) : Thirds(Slow(street).back(), true, r);
    eqs.push_back(Sum(eqs));
    fs.push_back(Sum(fs));
    ss.push_back(Sum(ss));
    const int eqAt = mode == 1 ? 42 : 122;
    // The loop runs to bands inclusive, as the total was appended after the last band. Octave band
    // 2 has its fast level at 9, slow at 11 and equivalent at 46.
    for (int i = 0; i <= bands; ++i) {
        P16(data, eqAt + 2 * i, Hundredths(eqs[size_t(i)]));
        P16(data, 4 * i + 1, Hundredths(fs[size_t(i)]));
        P16(data, 4 * i + 3, Hundredths(ss[size_t(i)]));
    }
    const int tail = mode == 1 ? 62 : 182;
    P16(data, tail, Hundredths(Max(Slow(street))));
    P16(data, tail + 2, Hundredths(Mean(street)));
    P16(data, tail + 4, Hundredths(Max(street) + 6 + r.U(10, 13)));
    return Zel40File(0, mode, set, data, day, hour, minute, uint32_t(seconds), "ul. Rynek 1, okno");
}

QByteArray Zel40Infra(unsigned seed, int day, int hour, int minute, int seconds)
{
    TRandom r(seed);
    QByteArray set(16, '\0');
    P32(set, 4, 28800);
    PutLimits(set, 8, 2);
    const std::vector<double> g = Infra(seed, seconds);
    const std::vector<double> s = Slow(g);
    const double eq = Mean(g);
    QByteArray data(20, '\0');
    // The offsets fix the layout and the order of the list does not, apart from the two draws,
    // which are made in the order written.
    const std::pair<int, double> words[] = {{1, s.back()},  {8, Min(s)},  {10, Max(s)},
                                            {5, g.back() + r.U(14, 17)}, {14, Max(g) + r.U(14, 17)},
                                            {3, Mean(Slice(g, g.size() - 10, 10))}, {12, eq},
                                            {16, eq + 10.0 * std::log10(seconds)},
                                            {18, eq + 10.0 * std::log10(seconds / 28800.0)}};
    for (const auto& w : words)
        P16(data, w.first, Hundredths(w.second));
    return Zel40File(0, 3, set, data, day, hour, minute, uint32_t(seconds), "farma wiatrowa, 500 m");
}

// A history of mode 0 in records of `intervalCode` (1: 1 s, 0: 100 ms): LAeq, LAFmx, LAFmn.
QByteArray Zel40MeterHistory(unsigned seed, int intervalCode, int seconds, int day, int hour, int minute)
{
    QByteArray set(33, '\0');
    P8(set, 4, 0);
    P8(set, 5, 1);
    P32(set, 6, 28800);
    PutLimits(set, 10, 4);
    P8(set, 26, intervalCode);
    P8(set, 27, 8);   // eq, Fmx, Fmn of the first weighting
    P8(set, 28, 2);
    P8(set, 29, 1);
    const QByteArray data = LeqMaxMinRecords(Street(seed, seconds, 53), intervalCode == 0 ? 1 : 10);
    return Zel40File(1, 0, set, data, day, hour, minute, 0, "ul. Rynek 1, okno");
}

// A history of octave spectra, 1 s records: Leq of each band, A.
QByteArray Zel40OctaveHistory(unsigned seed, int seconds, int day, int hour, int minute)
{
    TRandom r(seed);
    QByteArray set(21, '\0');
    P8(set, 4, 0);
    PutLimits(set, 5, 3);
    P8(set, 17, 1);   // 1 s
    P8(set, 18, 3);   // eq
    const std::vector<double> a = Street(seed, seconds, 54);
    QByteArray data;
    // One 19-byte record per second: the status byte and nine words, so 180 s give 3420 bytes.
    for (int s = 0; s < seconds; ++s) {
        data.append('\0');
        for (double l : Octaves(Mean(Slice(a, size_t(s) * 10, 10)), true, r))
            A16(data, Hundredths(l));
    }
    return Zel40File(1, 1, set, data, day, hour, minute, 0, "ul. Rynek 1, okno");
}

} // namespace

// Paths are relative to the medium and include the folder. The map hands them out sorted by path,
// whatever the order here.
std::map<QString, QByteArray> Zel40Media()
{
    return {
        {QStringLiteral("RYNEK/POMIAR01.ZLM"), Zel40Meter(31, 15, 12, 0, 900)},
        {QStringLiteral("RYNEK/OKTAWY01.ZLM"), Zel40Bands(32, 1, 15, 12, 20, 300)},
        {QStringLiteral("RYNEK/TERCJE01.ZLM"), Zel40Bands(33, 2, 15, 12, 30, 120)},
        {QStringLiteral("RYNEK/HIST01.ZLH"), Zel40MeterHistory(34, 1, 600, 15, 13, 0)},
        {QStringLiteral("RYNEK/HIST02.ZLH"), Zel40MeterHistory(35, 0, 60, 15, 13, 15)},
        {QStringLiteral("RYNEK/HIST03.ZLH"), Zel40OctaveHistory(36, 180, 15, 13, 20)},
        {QStringLiteral("FARMA/INFRA01.ZLM"), Zel40Infra(37, 16, 23, 0, 600)},
    };
}

} // namespace zeldemo
