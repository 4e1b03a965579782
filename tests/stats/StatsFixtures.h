#pragma once
// Histories with chosen levels for the statistics tests and the benchmark.
#include <QByteArray>
#include <QLocale>

#include <cstdint>
#include <ostream>
#include <vector>

#include "GoldenImage.h"

#include "ZiruvavBlock.h"
#include "ZiruvavStatCalc.h"

// Texts read in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace statfix {

using namespace ziruvav;

// A history of the type whose records hold `perRecord` level words each (parameters x
// bands), taken in order from `levels`; statuses[i] (when given) is record i's status.
inline QByteArray History(int type, int parameters, const std::vector<int16_t>& levels,
                          const std::vector<uint8_t>& statuses = {})
{
    const int bands = BandCountOfType(type) ? BandCountOfType(type) : 1;
    const int words = parameters * bands;
    const int recordSize = words * 2 + 1;
    const int count = int(levels.size()) / words;
    QByteArray b(hist::HeaderSize + qsizetype(recordSize) * count, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[hist::Interval] = 1;
    p[hist::Type] = uint8_t(type);
    p[hist::Weighting] = type == 3 ? 3 : type == 5 ? 0x10 : type == 4 ? 0 : 1;
    for (int i = 0; i < parameters; ++i)
        p[hist::Params + i] = uint8_t(i + 1);
    PutU16(p + hist::RecordSize, uint16_t(recordSize));
    p[hist::Hour] = 12;
    p[hist::Day] = 3;
    p[hist::Month] = 2;
    PutU16(p + hist::Year, 2024);
    PutI32(p + hist::RecordCount, count);
    for (int r = 0; r < count; ++r) {
        uint8_t* rec = p + hist::HeaderSize + qsizetype(r) * recordSize;
        rec[0] = size_t(r) < statuses.size() ? statuses[size_t(r)] : 0;
        for (int w = 0; w < words; ++w)
            PutI16(rec + 1 + 2 * w, levels[size_t(r) * words + size_t(w)]);
    }
    return b;
}

inline TStatSource Source(const QByteArray& block, int parameter = 0, int storedBand = -1,
                          std::vector<uint8_t> bandsInUse = {})
{
    TStatSource s;
    s.Block = reinterpret_cast<const uint8_t*>(block.constData());
    s.Size = block.size();
    const bool header = block.size() >= hist::HeaderSize;
    s.RecordCount = header ? HistoryRecordCount(s.Block) : 0;
    s.BlockType = header ? s.Block[hist::Type] : 0;
    s.ParameterCount = header ? HistoryParameterCount(s.Block) : 0;
    s.ParameterIndex = parameter;
    s.StoredBand = storedBand;
    s.BandsInUse = std::move(bandsInUse);
    return s;
}

// The picture against its reference in the folder of reference pictures: empty when
// they match, else what differs.
#ifdef ZEL_STATS_GOLDEN_DIR
inline std::string MatchGolden(const QImage& image, const char* name)
{
    return zeltest::MatchGolden(image, QStringLiteral(ZEL_STATS_GOLDEN_DIR "/") + QLatin1String(name)).toStdString();
}
inline std::string MatchGolden(QWidget* widget, const char* name)
{
    return zeltest::MatchGolden(widget, QStringLiteral(ZEL_STATS_GOLDEN_DIR "/") + QLatin1String(name)).toStdString();
}
#endif

// The system's locale for the lifetime of the object.
struct Locale {
    QLocale saved;
    explicit Locale(QLocale::Language l) { QLocale::setDefault(QLocale(l)); }
    ~Locale() { QLocale::setDefault(saved); }
};

} // namespace statfix
