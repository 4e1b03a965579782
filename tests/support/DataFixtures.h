#pragma once
// Small raw meter blocks for the data unit tests.
#include <QByteArray>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "MemoryViewer.h"
#include "ZiruvavDataDialogs.h"

namespace fixture {

using namespace ziruvav;

// A measurement of the type with a valid weighting, its minimum size, started on
// 3 Feb 2024 10:05:07.
inline QByteArray Meas(int type, int weighting = -1, int size = -1)
{
    static const int defaultWeighting[9] = {1, 1, 1, 3, 0, 0x10, 0, 0, 0};
    QByteArray b(size >= 0 ? size : MeasurementMinSize(type), '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    if (b.size() >= 22) {
        p[meas::Second] = 7; p[meas::Minute] = 5; p[meas::Hour] = 10;
        p[meas::Day] = 3; p[meas::Month] = 2; PutU16(p + meas::Year, 2024);
        p[meas::Type] = static_cast<uint8_t>(type);
        p[meas::Weighting] = static_cast<uint8_t>(weighting >= 0 ? weighting : defaultWeighting[type % 9]);
    }
    return b;
}

// A history: the type, its parameter codes, the record count, the interval byte,
// started on 3 Feb 2024 12:00:00; records of consecutive levels.
inline QByteArray Hist(int type, std::initializer_list<int> params, int count, int interval = 1,
                       int weighting = -1)
{
    static const int defaultWeighting[9] = {1, 1, 1, 3, 0, 0x10, 0, 0, 0};
    int n = 0;
    for (int c : params) {
        if (c == 0) break;
        ++n;
    }
    const int bands = BandCountOfType(type) ? BandCountOfType(type) : 1;
    const int recordSize = n * bands * 2 + 1;
    QByteArray b(hist::HeaderSize + static_cast<qsizetype>(recordSize) * count, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[hist::Interval] = static_cast<uint8_t>(interval);
    p[hist::Type] = static_cast<uint8_t>(type);
    p[hist::Weighting] = static_cast<uint8_t>(weighting >= 0 ? weighting : defaultWeighting[type % 9]);
    int i = 0;
    for (int c : params)
        p[hist::Params + i++] = static_cast<uint8_t>(c);
    PutU16(p + hist::RecordSize, static_cast<uint16_t>(recordSize));
    p[hist::Hour] = 12; p[hist::Day] = 3; p[hist::Month] = 2; PutU16(p + hist::Year, 2024);
    PutI32(p + hist::RecordCount, count);
    for (int r = 0; r < count; ++r)
        for (int l = 0; l < (recordSize - 1) / 2; ++l)
            PutI16(p + hist::HeaderSize + static_cast<qsizetype>(r) * recordSize + 1 + 2 * l,
                   static_cast<int16_t>(500 + r % 100));
    return b;
}

// Records every message box instead of showing it; answers with `tick` for the check box.
struct Boxes {
    std::vector<TDataMessage> shown;
    bool tick = false;
    Boxes()
    {
        SetDataMessagePresenter([this](const TDataMessage& m, bool* checked) {
            shown.push_back(m);
            if (checked && !m.checkCaption.isEmpty())
                *checked = tick;
        });
    }
    ~Boxes() { SetDataMessagePresenter(nullptr); }
};

// The viewer's language for the lifetime of the object (0 Polish, 1 English).
struct Language {
    TMemoryViewer viewer;
    explicit Language(int index)
    {
        viewer.Language = index;
        SetViewerServices(&viewer);
    }
    ~Language() { SetViewerServices(nullptr); }
};

inline std::unique_ptr<TData> Input(const QByteArray& block, int kind, const QString& meter = "ZEL-20",
                                    const QString& description = "D")
{
    return TData::CreateInput(meter, kind, block, description);
}

inline std::unique_ptr<TData> Processed(const QByteArray& block, int kind, const QString& key = "ZEL-20||D")
{
    return TData::CreateProcessed(key, kind, block);
}

} // namespace fixture
