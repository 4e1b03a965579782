// The table of a 1,000,000-record history with three parameters: opening it (layout,
// record map or compacted copy, the first screen filled and painted) and scrolling to
// its end and back (the new screen filled and painted). Run on demand.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>

#include <cstdlib>
#include <memory>

#include "DataFixtures.h"
#include "MemoryViewer.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavTableGrid.h"

using namespace ziruvav;

namespace {

constexpr int kRecords = 1000000;

struct TBench {
    TMemoryViewer viewer;
    std::unique_ptr<TFrameTable> frame;
    TTreeNode* node = nullptr;

    // kind: 0 INPUT DATA (every record), 1 PROCESSED DATA hiding its skipped samples.
    explicit TBench(int kind)
    {
        SetViewerServices(&viewer);
        TTreeNode* object = viewer.NewObject(QStringLiteral("bench.zel"));
        const QByteArray block = fixture::Hist(0, {1, 2, 8}, kRecords);
        std::unique_ptr<TData> unit = kind == 0 ? fixture::Input(block, 1) : fixture::Processed(block, 1);
        if (kind == 1) {
            for (int32_t i = 1; i < kRecords; i += 10)
                unit->SetRecordUsed(i, false);
            unit->SetShowSkipped(0);
        }
        node = viewer.AddDataNode(viewer.GroupNode(object, kind, 1), QStringLiteral("bench"), unit.release());
        viewer.Selected = node;
        frame = std::make_unique<TFrameTable>(nullptr, 1);
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
    }
    ~TBench()
    {
        frame.reset();
        SetViewerServices(nullptr);
    }
};

void BM_OpenTable(benchmark::State& state)
{
    TBench b(int(state.range(0)));
    for (auto _ : state) {
        b.frame->RefreshView();
        b.frame->SGData()->viewport()->repaint();
    }
    state.SetLabel(state.range(0) == 0 ? "all records" : "compacted copy");
}

void BM_ScrollToEndAndBack(benchmark::State& state)
{
    TBench b(int(state.range(0)));
    b.frame->RefreshView();
    TTableGrid* grid = b.frame->SGData();
    bool end = true;
    for (auto _ : state) {
        grid->SetTopRow(end ? grid->State().MaxTopRow() : 1);
        grid->viewport()->repaint();
        end = !end;
    }
    state.SetLabel(state.range(0) == 0 ? "all records, one jump" : "compacted copy, one jump");
}

} // namespace

BENCHMARK(BM_OpenTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToEndAndBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
