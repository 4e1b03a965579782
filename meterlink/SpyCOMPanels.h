#pragma once
// The parts the traffic viewer window is laid out with: the aligning panels of the
// controls, splitters between aligned panels, and small speed buttons with one glyph.
#include <QPixmap>
#include <QToolButton>

#include <functional>
#include <utility>
#include <vector>

#include "AlignPanel.h"

namespace meterlink {

using ::TAlignPanel;

// A splitter of kSplitterHeight pixels above or below the panel it resizes; while dragged
// it shows a pattern line where the edge will go and applies the size on release.
class TPaneSplitter : public QWidget {
public:
    TPaneSplitter(TAlignPanel* parent, const QString& name);
    void SetControl(QWidget* control, bool alignedTop) { control_ = control; top_ = alignedTop; }
    QWidget* Control() const { return control_; }
    int MinSize() const { return minSize_; }
    void SetMinSize(int v) { minSize_ = v; }
    // Asked for every new size during a drag; false keeps the last accepted one.
    std::function<bool(int newSize)> OnCanResize;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PlaceLine();
    TAlignPanel* panel_;
    QWidget* control_ = nullptr;
    QWidget* line_ = nullptr;
    bool top_ = true;
    bool sizing_ = false;
    int minSize_ = 0;
    int maxSize_ = 0;
    int downY_ = 0;
    int newSize_ = 0;
};

// A button of the status bar: a raised bevel (lowered while pressed or down) and one
// glyph in its middle.
class TSpeedButton : public QToolButton {
public:
    explicit TSpeedButton(QWidget* parent);
    void SetGlyph(const QPixmap& glyph) { glyph_ = glyph; update(); }
    const QPixmap& Glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap glyph_;
};

} // namespace meterlink
