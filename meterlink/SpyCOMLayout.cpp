/*
 * Works out pane, window and splitter sizes from plain pixel numbers, without state. A pane is a
 * title bar plus whole text lines, and a window is its fixed parts plus its panes.
 */
#include "SpyCOMLayout.h"

#include <algorithm>

namespace meterlink {

// The title bar is 21 + 2 * 2 + 2 = 27, so height 100 with lines of 12 holds 73 / 12 = 6 lines and
// gives 27 + 72 = 99.
int FitPaneHeight(int height, int lineHeight)
{
    if (lineHeight <= 0)
        return PaneTitleBarHeight();
    const int k = std::max(0, (height - PaneTitleBarHeight()) / lineHeight);
    return PaneTitleBarHeight() + k * lineHeight;
}

int PaneHeightForLines(int lines, int lineHeight)
{
    return std::max(0, lines) * lineHeight + PaneTitleBarHeight();
}

int PaneLinesInHeight(int height, int lineHeight)
{
    if (lineHeight <= 0)
        return 0;
    return std::max(0, (height - PaneTitleBarHeight()) / lineHeight);
}

namespace {
int Chrome(const TViewerMetrics& m)
{
    return m.Splitters + m.StatusBar + 2 * m.FrameHeight + m.Caption + m.Menu;
}
} // namespace

int ViewerPaneHeightFor(int h, int shownPanes, const TViewerMetrics& m, int lineHeight)
{
    if (shownPanes <= 0)
        return 0;
    const int each = (std::min(h, m.WorkHeight) - Chrome(m)) / shownPanes;
    return std::max(FitPaneHeight(each, lineHeight), PaneTitleBarHeight());
}

int ViewerMinimumHeight(int aligned, int sendTitleBar, const TViewerMetrics& m)
{
    return Chrome(m) + aligned + sendTitleBar;
}

int ViewerInitialHeight(int perPane, int shownPanes, const TViewerMetrics& m)
{
    return Chrome(m) + perPane * std::max(0, shownPanes);
}

// `aligned` already includes the resized panel, so its height is added back.
int SplitterMaxSize(int clientHeight, int minSize, int aligned, int control)
{
    return clientHeight - minSize - aligned + control;
}

int SplitterNewSize(int control, int split, bool alignedTop, int minSize, int maxSize)
{
    const int s = alignedTop ? control + split : control - split;
    if (s < minSize)
        return minSize;
    // With too little room maxSize can lie below minSize; the minimum wins then.
    if (s > maxSize)
        return std::max(minSize, maxSize);
    return s;
}

} // namespace meterlink
