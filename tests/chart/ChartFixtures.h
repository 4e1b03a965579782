#pragma once
// Data units and a frame for the chart tests: histories and spectra with chosen
// levels, a window-less main window holding them, and a chart frame on it.
#include <QApplication>
#include <QFont>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

#include "DataFixtures.h"
#include "GoldenImage.h"
#include "MemoryViewer.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavFrameChart.h"

namespace chartfix {

using namespace ziruvav;
using LevelFn = std::function<int16_t(int record, int param, int band)>;

// A history block of the type with the parameter codes and count records whose levels
// come from the function.
inline QByteArray History(int type, std::initializer_list<int> codes, int count, const LevelFn& level,
                          int interval = 1)
{
    QByteArray b = fixture::Hist(type, codes, count, interval);
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    const int bands = BandCountOfType(type) ? BandCountOfType(type) : 1;
    const int size = HistoryRecordSize(p);
    const int params = int(codes.size());
    for (int r = 0; r < count; ++r)
        for (int q = 0; q < params; ++q)
            for (int k = 0; k < bands; ++k)
                PutI16(p + hist::HeaderSize + int64_t(r) * size + 1 + 2 * (q * bands + k), level(r, q, k));
    return b;
}

// A spectrum measurement of type 1 (octave), 2 or 7 (third octave) with levels by
// (parameter, band).
inline QByteArray Spectrum(int type, const std::function<int16_t(int param, int band)>& level)
{
    QByteArray b = fixture::Meas(type);
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    const int bands = BandCountOfType(type);
    const int series = type == 2 ? 2 : 3;
    const int first = (type == 1 || type == 6) ? 24 : meas::Levels;
    for (int k = 0; k < bands; ++k)
        for (int q = 0; q < series; ++q)
            if (first + (series * k + q) * 2 + 2 <= b.size())
                PutI16(p + first + (series * k + q) * 2, level(q, k));
    return b;
}

// Goldens are drawn with one font wherever the tests run.
inline void FixFonts()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Small Fonts"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Symbol"), QStringLiteral("DejaVu Sans"));
}

// A window-less main window that records what the chart asks of it.
struct RecordingViewer : TMemoryViewer {
    std::vector<int> TableMoves;            // TableGoToSample
    std::vector<QString> RuleCommands;      // MenuSampleCutShowClick
    std::vector<TPlayRequest> Players;      // RunPlayer, with the positions it reports
    std::vector<int64_t> Positions;
    std::function<void(const std::function<void(int64_t)>&)> WhilePlaying;
    int SkipUseAreaClicks = 0;
    int SoundListOpened = -1;              // PlaySoundEvents
    QString Hint;                          // the status hint
    std::vector<TTreeNode*> Modified;
    void SetStatusHint(const QString& text) override { Hint = text; }
    void PlaySoundEvents(int event) override { SoundListOpened = event; }
    void TableGoToSample(int sample) override { TableMoves.push_back(sample); }
    void MenuSampleCutShowClick(const QString& name) override { RuleCommands.push_back(name); }
    void BtnSetCutClick() override { ++SkipUseAreaClicks; }
    void SetObjectModified(TTreeNode* node, bool modified) override
    {
        if (modified)
            Modified.push_back(node);
        TMemoryViewer::SetObjectModified(node, modified);
    }
    void RunPlayer(QWidget*, const TPlayRequest& request, const std::function<void(int64_t)>& onPosition) override
    {
        Players.push_back(request);
        if (WhilePlaying)
            WhilePlaying(onPosition);
    }
};

// A main window without windows holding one object, and a chart frame of the size.
struct Harness {
    RecordingViewer viewer;
    TTreeNode* object = nullptr;
    std::unique_ptr<TFrameChart> frame;

    explicit Harness(int lang = 1, QSize size = QSize(800, 600))
    {
        FixFonts();
        viewer.Language = lang;
        SetViewerServices(&viewer);
        object = viewer.NewObject(QStringLiteral("/tmp/chart-test.zel"));
        frame = std::make_unique<TFrameChart>(nullptr, uint8_t(lang));
        frame->resize(size);
        frame->show();
        EXPECT_TRUE(zeltest::SettleLayout(frame.get()));
    }
    ~Harness()
    {
        frame.reset();
        SetViewerServices(nullptr);
    }
    // Files a unit under the object; returns its node.
    TTreeNode* Add(std::unique_ptr<TData> unit)
    {
        TTreeNode* group = viewer.GroupNode(object, unit->Category(), unit->BlockKind());
        const QString caption = unit->InternalName();
        return viewer.AddDataNode(group, caption, unit.release());
    }
    TData* Show(TTreeNode* node)
    {
        viewer.Selected = node;
        frame->SetupForSelection();
        return viewer.NodeData(node);
    }
    TData* Show(std::unique_ptr<TData> unit) { return Show(Add(std::move(unit))); }
    // The picture as the screen shows it (the chart with what is drawn over it).
    QImage Picture() const { return frame->ScreenPicture(); }
};

} // namespace chartfix
