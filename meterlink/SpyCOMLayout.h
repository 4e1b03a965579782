#pragma once
// The size arithmetic of the port traffic viewer: pane heights from whole text lines,
// the window's pane heights and minimum height from its parts, and the limits of the
// splitters between the panes. Plain numbers, no widgets.
namespace meterlink {

constexpr int kPaneBorder = 2;         // border width of a pane's frame panel
constexpr int kPaneTitleHeight = 21;   // height of a pane's title label
constexpr int kSplitterHeight = 3;

// Title label + 2 x border + 2.
constexpr int PaneTitleBarHeight() { return kPaneTitleHeight + 2 * kPaneBorder + 2; }
// The largest pane height not above `height` that holds whole lines (at least the title bar).
int FitPaneHeight(int height, int lineHeight);
// The pane height for n lines, and the whole lines a pane height holds.
int PaneHeightForLines(int lines, int lineHeight);
int PaneLinesInHeight(int height, int lineHeight);

// What the viewer window's layout is made of (pixels of the outer window).
struct TViewerMetrics {
    int FrameWidth = 0;     // one side of the sizing frame
    int FrameHeight = 0;
    int Caption = 0;
    int Menu = 0;
    int WorkHeight = 0;     // the desktop work area
    int StatusBar = 0;
    int Splitters = 0;      // heights of the visible splitters together
};

// The height of each shown pane for an outer window height h.
int ViewerPaneHeightFor(int h, int shownPanes, const TViewerMetrics& m, int lineHeight);
// The lowest outer window height: `aligned` is 0 for one pane, the lower panel's height for
// two, the heights of the top and bottom panels for three, minus the title bar for none.
int ViewerMinimumHeight(int aligned, int sendTitleBar, const TViewerMetrics& m);
// The outer window height for `shownPanes` panes of `perPane` pixels.
int ViewerInitialHeight(int perPane, int shownPanes, const TViewerMetrics& m);

// Splitters: the smallest size is the resized pane's title bar less 1; a drag may not push
// the filling panel below that either; a new size is accepted only from minimum + 1 on.
constexpr int SplitterMinSize(int titleBarHeight) { return titleBarHeight - 1; }
// clientHeight of the panel that holds the panes, `aligned` the heights of every visible
// top- or bottom-aligned part (panels and splitters), `control` the resized panel's height.
int SplitterMaxSize(int clientHeight, int minSize, int aligned, int control);
// The size a drag of `split` pixels (downwards positive) asks for, kept within the limits.
int SplitterNewSize(int control, int split, bool alignedTop, int minSize, int maxSize);
constexpr bool SplitterCanResize(int newSize, int minSize) { return newSize >= minSize + 1; }

} // namespace meterlink
