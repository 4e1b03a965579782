// PX-17 / PX-18 dosemeter files (".pxh", ".pxc"): a 512-byte header page with the
// totals of the measurement, then, when the dosemeter recorded at an interval, pages
// of 30 history records of 17 bytes. The reader gives a dose measurement (type 4)
// and, with an interval, a sound level meter history (type 0).
#include "ZiruvavImport.h"

#include <cmath>
#include <cstring>

#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

namespace {

float GetF32(const uint8_t* p)
{
    const uint32_t u = GetU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

int16_t LevelOf(double db)
{
    if (!std::isfinite(db))
        return LevelUnset;
    return RoundToLevel(10.0L * db);
}

// 10 log10 (power-like values) or 20 log10 (peak values), plus the correction.
int16_t Log10Level(double value, double factor, double correction)
{
    if (!(value > 0) || !std::isfinite(value))
        return LevelUnset;
    return LevelOf(factor * std::log10(value) + correction);
}

void MoveToPage(TImportStream& in)
{
    const qint64 p = in.Pos();
    const qint64 up = (p + 511) / 512 * 512;
    in.Seek(up);
}

bool ReadHeader(TImportState& s, uint32_t* totalSeconds, uint32_t* interval, int* t,
                double* correctionOut, QByteArray& dose)
{
    TImportStream& in = *s.In;
    QByteArray page;
    if (!in.ReadExact(page, 512))
        return false;
    const auto* h = reinterpret_cast<const uint8_t*>(page.constData());
    s.PxLayout = true;
    QString id;
    for (int i = 0; i < 9; ++i) {
        const char16_t c = char16_t(GetU16(h + 10 + 2 * i));
        if (c == 0)
            break;
        id += QChar(c);
    }
    s.MeterName += ' ' + id;
    const double correction = GetF32(h + 28);
    if (!std::isfinite(correction))
        return false;
    const uint32_t cal = GetU32(h + 32);
    if (cal == 0)
        return false;
    const double factor = 20.0 * std::log10(double(cal) / 1073741824.0);
    if (!(factor >= -3.0 && factor <= 3.0))
        return false;
    const int lang = ViewerServices().LanguageIndex();
    if (!s.DataComment.isEmpty())
        s.DataComment += "\r\n";
    s.DataComment += ImportText(lang, "Współczynnik kalibracji: ", "Calibration factor: ") +
                     FormatFixed(factor, 7, 2) + QStringLiteral("dB");
    if (h[36] != 0)
        return false;
    s.RangeLow = 10;
    s.RangeHigh = 140;
    s.BlockType = 0;
    if (h[37] >= 3)
        return false;
    s.Weighting = h[37];
    *t = h[38];
    if (*t >= 3) {
        s.Detail[DetailBadWeighting] = QString::number(*t);
        return false;
    }
    s.Weighting2 = uint8_t(*t == 0 ? 1 : *t == 1 ? 0 : 2);
    static const uint8_t intervals[5] = {0, 1, 5, 15, 60};
    if (h[39] > 4)
        return false;
    *interval = intervals[h[39]];
    s.Interval = *interval;
    s.DurDays = h[40];
    s.DurHours = h[41];
    s.DurMinutes = h[42];
    s.DurSeconds = h[43];
    if (!IsValidTime(s.DurHours, s.DurMinutes, s.DurSeconds))
        return false;
    uint32_t total = uint32_t(s.DurDays) * 86400u + s.DurHours * 3600u + s.DurMinutes * 60u + s.DurSeconds;
    if (total < *interval)
        return false;
    if (*interval) {
        total = total / *interval * *interval;
        if (total == 0)
            return false;
        s.RecordCount = total / *interval;
    } else {
        s.RecordCount = total;
    }
    *totalSeconds = total;
    s.Year = GetU16(h + 44);
    s.Month = h[46];
    s.Day = h[47];
    s.Hour = h[48];
    s.Minute = h[49];
    s.Second = h[50];
    if (!EncodeStart(s))
        return false;
    if (!IsValidDate(GetU16(h + 51), h[53], h[54]) || !IsValidTime(h[55], h[56], h[57]))
        return false;
    // Totals.
    const uint8_t* r = h + 60;
    dose = QByteArray(8, '\0');
    auto* b = reinterpret_cast<uint8_t*>(dose.data());
    PutI16(b + 0, total ? Log10Level(double(GetF32(r)) / total, 10, correction) : LevelUnset);
    PutI16(b + 2, Log10Level(double(GetU32(r + 4)), 20, correction));
    PutI16(b + 4, Log10Level(double(GetF32(r + 8)), 10, correction));
    PutI16(b + 6, Log10Level(double(GetF32(r + 12)), 10, correction));
    s.Overload = r[16] != 0 ? 1 : 0;
    *correctionOut = correction;
    return true;
}

} // namespace

void ReadDosemeterFile(TImportState& s)
{
    uint32_t total = 0, interval = 0;
    int t = 0;
    QByteArray dose;
    s.Success = false;
    s.ErrorCode = -1;
    double correction = 0;
    if (!ReadHeader(s, &total, &interval, &t, &correction, dose))
        return;

    s.Success = true;
    s.Block = dose;
    MakeImportedUnit(KindMeasurement, s);
    s.Block = QByteArray();
    const bool measurementOk = s.Success;
    const int measurementError = s.ErrorCode;
    s.Success = true;
    if (interval == 0) {
        s.Success = measurementOk;
        s.ErrorCode = measurementError;
        return;
    }

    s.ParamCount = 4;
    s.RecordSize = 9;
    s.Params = {8, uint8_t(2 * t + 1), uint8_t(2 * t + 2), 7, 0, 0};
    if (s.Weighting == 0) {
        s.Weighting = 1;
        s.Params[3] += 8;
    } else {
        s.Weighting = s.Weighting == 1 ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            s.Params[size_t(i)] += 8;
    }
    if (uint64_t(s.RecordCount) * 9 + 30 > 0xFFFFFFFFull) {
        s.Success = false;
        return;
    }
    ++s.Rec->DataSetsFound;
    TImportStream& in = *s.In;
    for (uint32_t i = 0; i < s.RecordCount; ++i) {
        if (i % 30 == 0)
            MoveToPage(in);
        char raw[17];
        if (!in.ReadExact(raw, 17)) {
            s.Success = false;
            return;
        }
        const auto* r = reinterpret_cast<const uint8_t*>(raw);
        const uint32_t at = i * 9;
        s.GrowBlock(at + 9);
        auto* b = reinterpret_cast<uint8_t*>(s.Block.data()) + at;
        b[0] = r[16] != 0 ? 1 : 0;
        PutI16(b + 1, Log10Level(double(GetF32(r)) / interval, 10, correction));
        PutI16(b + 3, Log10Level(double(GetF32(r + 4)), 10, correction));
        PutI16(b + 5, Log10Level(double(GetF32(r + 8)), 10, correction));
        PutI16(b + 7, Log10Level(double(GetU32(r + 12)), 20, correction));
    }
    MoveToPage(in);
    MakeImportedUnit(KindHistory, s);
}

} // namespace ziruvav
