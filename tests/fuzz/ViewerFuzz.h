#pragma once
// The data model's surroundings for the readers of the viewer's files: a main window
// held in memory (made anew for every input, so nothing piles up between inputs) and
// block refusals passed over instead of shown.
#include "FuzzSupport.h"
#include "MemoryViewer.h"
#include "ZiruvavDataDialogs.h"

#include <memory>

namespace fuzz {

class Viewer {
public:
    Viewer()
    {
        viewer_ = std::make_unique<ziruvav::TMemoryViewer>();
        viewer_->Language = 1;
        viewer_->TempSound = RunDir() + "/sound";
        viewer_->DataDir = RunDir() + "/data";
        QDir().mkpath(viewer_->TempSound);
        QDir().mkpath(viewer_->DataDir);
        ziruvav::SetViewerServices(viewer_.get());
        ziruvav::SetDataMessagePresenter([](const ziruvav::TDataMessage&, bool*) {});
    }
    ~Viewer()
    {
        ziruvav::SetDataMessagePresenter(nullptr);
        ziruvav::SetViewerServices(nullptr);
    }
    ziruvav::TMemoryViewer& Get() { return *viewer_; }

private:
    std::unique_ptr<ziruvav::TMemoryViewer> viewer_;
};

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace fuzz
