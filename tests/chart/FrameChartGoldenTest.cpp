// Reference pictures of the chart: time histories at each way of drawing their
// curves, skipped samples, marked records, cursors and limits, notes of sound events,
// a band history, a spectrum with a switched-off band and band limits, and a drawing
// onto another canvas at a printer's resolution.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>
#include <QTableWidget>

#include <cmath>

#include "ChartFixtures.h"
#include "DualTrackBar.h"
#include "GoldenImage.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

QString GoldenPath(const char* name) { return QStringLiteral(ZEL_CHART_GOLDEN_DIR "/") + name + ".png"; }

#define EXPECT_GOLDEN(image, name)                                               \
    do {                                                                         \
        const QString differs = zeltest::MatchGolden((image), GoldenPath(name)); \
        EXPECT_TRUE(differs.isEmpty()) << differs.toStdString();                 \
    } while (0)

// A deterministic noisy level around a slow wave (tenths of a dB).
int16_t Noisy(int r, int p, int b)
{
    uint32_t x = uint32_t(r) * 2654435761u + uint32_t(p) * 40503u + uint32_t(b) * 977u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    const int noise = int(x % 120) - 60;
    return int16_t(620 + 120 * std::sin(r / 900.0) + noise - 50 * p - 8 * b);
}

// A processed history of 20000 records at 1 s with two parameters, a skipped stretch
// and a few marked records.
std::unique_ptr<TData> LongHistory()
{
    QByteArray b = History(0, {8, 2}, 20000, Noisy);
    auto unit = fixture::Processed(b, 1);
    for (int r = 6000; r < 7500; ++r)
        unit->SetRecordUsed(r, false);
    uint8_t* p = unit->MutableBlockData();
    const int size = HistoryRecordSize(p);
    for (int r : {1000, 1003, 12000, 16000, 16001})
        p[hist::HeaderSize + r * size] |= 1;
    unit->SetTimeChartLimit(700);
    return unit;
}

} // namespace

TEST(ChartGolden, TimeHistoryAtEachZoom)
{
    Harness h(1, QSize(700, 520));
    TData* d = h.Show(LongHistory());
    ASSERT_EQ(h.frame->ChartKind(), 1);
    ASSERT_LT(h.frame->Layout().PixelsPerSample, 0.5);
    EXPECT_GOLDEN(h.Picture(), "history_fit");

    // Polyline through the sample centres, then steps, with the cursors and their lines.
    d->SetZoomPxPerSample(1.4);
    d->SetFirstShownSample(5900);
    h.frame->ComputeLayout();
    h.frame->RedrawChart();
    EXPECT_GOLDEN(h.Picture(), "history_polyline");

    d->SetZoomPxPerSample(4);
    d->SetFirstShownSample(5950);
    d->SetCursorA(5960);
    d->SetCursorB(6010);
    h.frame->ComputeLayout();
    h.frame->RedrawChart();
    EXPECT_EQ(h.frame->CursorBar->LeftIndex(), 5960);
    EXPECT_GOLDEN(h.Picture(), "history_steps_cursors");
}

TEST(ChartGolden, NotesOfSoundEvents)
{
    Harness h(1, QSize(640, 480));
    auto unit = fixture::Processed(History(0, {8}, 120, Noisy), 1);
    // One short event (one note) and one of 40 s (a span with a note at each end).
    unit->AddSoundEvent(QStringLiteral("/tmp/rec.wav"), 1000, 0, 10000, 0, 1000);
    unit->AddSoundEvent(QStringLiteral("/tmp/rec.wav"), 1000, 0, 50000, 0, 40000);
    h.Show(std::move(unit));
    ASSERT_EQ(h.frame->NoteBoxes().size(), 2u);
    EXPECT_EQ(h.frame->NoteBoxes()[0].Event, 0);
    EXPECT_GT(h.frame->NoteBoxes()[1].Right - h.frame->NoteBoxes()[1].Left, 40);
    EXPECT_GOLDEN(h.Picture(), "history_notes");
}

TEST(ChartGolden, BandHistoryWithTheTotal)
{
    Harness h(0, QSize(640, 480));
    TData* d = h.Show(fixture::Input(History(2, {1, 2}, 400, Noisy), 1));
    ASSERT_EQ(h.frame->CBBand->currentIndex(), h.frame->CBBand->count() - 1);   // the Total
    EXPECT_EQ(d->ChartBand(), 255);
    EXPECT_GOLDEN(h.Picture(), "band_history_total_pl");
}

TEST(ChartGolden, SpectrumWithASwitchedOffBandAndBandLimits)
{
    Harness h(1, QSize(640, 480));
    auto unit = fixture::Processed(Spectrum(1, [](int p, int b) -> int16_t {
        return b == 6 ? int16_t(-32768) : int16_t(450 + 40 * b - 60 * p);
    }), 0);
    unit->SetBandUsed(3, false);
    unit->SetSpectrumLimitMode(0);
    TLimitArray limits(10, int16_t(-32768));
    for (int b = 0; b < 9; ++b)
        if (b != 5)
            limits[size_t(b)] = int16_t(600 + 20 * b);
    limits[9] = 900;
    unit->SetBandLimits(limits);
    h.Show(std::move(unit));
    ASSERT_EQ(h.frame->ChartKind(), 3);
    EXPECT_GOLDEN(h.Picture(), "spectrum_band_limits");
    // The band grid: values without their markers, the band out of use in grey.
    EXPECT_GOLDEN(h.frame->SGBand->grab().toImage(), "spectrum_band_grid");
}

TEST(ChartGolden, PaintsOntoAnotherCanvasAtItsResolution)
{
    Harness h(1, QSize(700, 520));
    TData* d = h.Show(LongHistory());
    d->SetZoomPxPerSample(2);
    d->SetFirstShownSample(5900);
    d->SetCursorA(5960);
    d->SetCursorB(6010);
    h.frame->ComputeLayout();
    h.frame->RedrawChart();
    // A page of 1400 x 800 pixels at 192 DPI, the chart 40 pixels in and 30 down.
    QImage page(1400, 800, QImage::Format_RGB32);
    page.setDotsPerMeterX(int(std::lround(192 / 0.0254)));
    page.setDotsPerMeterY(int(std::lround(192 / 0.0254)));
    page.fill(Qt::white);
    {
        QPainter p(&page);
        h.frame->PaintChart(&p, 1300, 700, 192, 40, 30);
    }
    for (int y = 0; y < 800; y += 7)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(page.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;   // nothing left of the chart
    EXPECT_GOLDEN(page, "history_page_192dpi");
}
