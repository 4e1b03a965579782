#pragma once
// TFormStatChart: one chart pane of the statistics view. Kind 0 draws the cumulative
// level distribution with its statistical levels and one cursor pair (a level and the
// share of samples at or above it); kind 1 the level histogram with two level cursors
// and the share of samples between them. The pane's client panel normally lives in a
// panel of the statistics view; its maximise button shows it alone, maximised, until
// it is restored or the main window closes. DrawChart paints the chart on the pane's
// image, a clipboard bitmap or a printer page.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "ZiruvavStatCalc.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QSlider;
class QToolButton;
class TDualTrackBar;

namespace ziruvav {

// The layout of one drawing of a statistics chart.
struct TStatLayout {
    int PlotLeft = 0;
    int PlotTop = 0;
    int PlotRight = 0;
    int PlotBottom = 0;
    int LineWidth = 2;
    int Tick = 2;
    int PixelsPerInch = 96;
    double PxPerDb = 1.0;
    double PxPerPercent = 1.0;
};

class TStatImage;

class TFormStatChart : public QDialog {
    Q_OBJECT
public:
    TFormStatChart(QWidget* owner, int language);
    ~TFormStatChart() override;

    // ---- Results of a computation (set by the statistics view) ---------------------------
    int32_t LowDb = 15;
    int32_t HighDb = 95;
    std::vector<int16_t> Curve;           // per mille per 0.1 dB (kind 0) or per 1 dB (kind 1)
    std::vector<uint32_t> Counts;         // kind 1: counts per 0.1 dB
    uint32_t CountedSamples = 0;
    int32_t MeasureLowDb = 0;
    int32_t MeasureHighDb = 0;
    int32_t CurveMin = 0;
    std::vector<TPercentileEntry> Percentiles;
    QString Title;                        // parameter name, a tab and the band name
    // Set before drawing a histogram on paper or the clipboard: the right margin of the
    // cumulative chart, so that both printed plots are equally wide. DrawChart clears it.
    bool PrintHistogram = false;

    int Language() const { return language_; }
    int Kind() const { return kind_; }
    int32_t DataMax() const { return dataMax_; }
    int32_t ScaleTop() const { return scaleTop_; }
    uint16_t GridStep() const { return gridStep_; }
    int MinWidth() const { return minWidth_; }
    QString DataName() const { return dataName_; }
    void SetDataName(const QString& name) { dataName_ = name; }
    // The pane's caption and the text of its title bar.
    void SetCaption(const QString& caption, const QString& titleBarText);
    QString Caption() const { return caption_; }

    void SetHomePanel(QWidget* panel);
    QWidget* HomePanel() const { return homePanel_; }
    void SetKind(int kind);
    void SetDataMax(int32_t value);
    // The percent scale's top for a value (see NiceScale of ZiruvavStatCalc.h); without
    // printing it also sets the grid step.
    uint16_t NiceScale(uint16_t value, bool printing);
    int32_t FindPercentile(int16_t target) const;
    void Redraw(bool withCurves);
    void UpdateTrackCount();
    void CopyChartToClipboard();
    // Paints the chart. No canvas: the pane's own image (its size, no offset, the
    // screen's resolution). Otherwise the area of width x height at (left, top) of the
    // canvas at ppi pixels per inch; fonts follow the canvas's device.
    void DrawChart(QPainter* canvas, int width, int height, int ppi, int left, int top, bool withCurves);
    void DrawCursor(int which, QPainter* canvas, const TStatLayout& layout);
    void DrawCursorOnScreen(int which);
    const TStatLayout& Layout() const { return layout_; }
    // The chart as a clipboard bitmap gets it (605 x 454 at screen resolution).
    QImage ChartBitmap();
    // The pane's image as last drawn.
    const QImage& Picture() const { return picture_; }

    // ---- Cursors -----------------------------------------------------------------------
    int32_t Cursor1Index = -1;
    int32_t Cursor2Index = -1;
    int32_t PercentCursor = -1;   // per mille
    double Cursor1Db = -1.0;
    double Cursor2Db = -1.0;
    uint8_t CursorMode() const { return cursorMode_; }
    void SetCursor1(int index);
    void SetCursor2(int index);
    void SetPercentCursor(int perMille);
    void SetCursorMode(int mode);
    // Mode 0: levels in tenths of a dB (negative none); mode 1: value1 per mille.
    void SetCursors(int mode, int value1, int value2);
    void GetCursors(int* mode, int* value1, int* value2) const;
    void ReapplyCursors();
    void ShowReadouts();
    void SyncVertTrack();
    void SyncHorizTrack();
    void SyncTracks();
    void ShowBetweenPercent();

    // A cursor was moved by the user; the close button was pressed.
    std::function<void(TFormStatChart*)> OnCursorChange;
    std::function<void(TFormStatChart*)> OnPaneClose;

    // ---- Controls (named as their components) -----------------------------------------
    QFrame* PClient() const { return pClient_; }
    QWidget* PanelTop() const { return panelTop_; }
    QWidget* PanelLeft() const { return panelLeft_; }
    QWidget* PanelBottom() const { return panelBottom_; }
    QSlider* TBHoriz() const { return tbHoriz_; }
    QSlider* TBVert() const { return tbVert_; }
    TDualTrackBar* DualTrack() const { return dualTrack_; }
    QLineEdit* EditP1() const { return editP1_; }
    QLineEdit* EditdB1() const { return editdB1_; }
    QLineEdit* EditP2() const { return editP2_; }
    QLineEdit* EditdB2() const { return editdB2_; }
    QLabel* LMidP() const { return lMidP_; }
    QLabel* LMid1() const { return lMid1_; }
    QLabel* LMid2() const { return lMid2_; }
    QToolButton* BtnMaximized() const { return btnMaximized_; }
    QToolButton* BtnClose() const { return btnClose_; }
    QWidget* Image() const;
    QMenu* PMenu() const { return pMenu_; }
    // The last entry of the popup menu (copy the chart), run by the main window's copy.
    QAction* CopyAction() const { return copyAction_; }
    // Right click on the image: the menu's entries follow the main window's, then it
    // pops up (a test may ask for the update alone).
    void UpdateMenuEntries(int blockType);
    void PopupMenuEntries();
    bool IsMaximized() const { return maximized_; }

    void BtnMaximizedClick();
    void BtnCloseClick();
    void PClientResize();
    void ImageMouseDown(Qt::MouseButton button, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TStatImage;
    // A drag of a scroll bar's thumb: a left press on the thumb starts it; Escape or a
    // right release gives it up (the thumb back where it began, the drag ended as by a
    // left release). Event() is true when it took the event (the right release);
    // `released` tells of a left release by the user, which ends the drag.
    struct TrackDrag {
        bool on = false;
        int start = 0;
        bool Event(QSlider* s, QEvent* e, bool* released);
    };
    void ApplyLanguage();
    void BuildMenu();
    void LayoutLeftGroup();
    void LayoutRightGroup();
    void PlaceDualTrack();
    void ReturnHome();
    int PlotRightOnScreen() const;
    int PlotBottomOnScreen() const;
    double LevelOfHoriz(int position) const;
    int HorizFromLevel(double level) const;
    int VertOfPercent(double percent) const;
    int VertOfPerMille(int perMille) const;
    void SetHoriz(int position);
    void SetVert(int position);
    bool HorizEvent(QEvent* event);
    bool VertEvent(QEvent* event);
    bool EditEvent(QLineEdit* edit, QEvent* event);
    void ApplyEdit(QLineEdit* edit);
    void TBHorizChange();
    void TBVertChange();
    void DualTrackChangeLeft();
    void DualTrackChangeRight();
    void RestoreCursorBackground(int which);
    QString PerMilleText(int perMille) const;
    void DrawReadings(QPainter* p, const TStatLayout& l);

    int language_ = 0;
    int kind_ = 0;
    int32_t scaleTop_ = 1000;
    int32_t dataMax_ = 1000;
    uint16_t gridStep_ = 100;
    QString dataName_;
    QString caption_;
    QPointer<QWidget> homePanel_;
    uint8_t cursorMode_ = 0;
    bool maximized_ = false;
    bool returning_ = false;

    // Margins (screen pixels) and group widths.
    int leftMargin_ = 0, topMargin_ = 0, cumRightMargin_ = 0, histRightMargin_ = 0, rightMargin_ = 0,
        bottomMargin_ = 0;
    int minWidth_ = 0, leftGroupWidth_ = 0, midGroupWidth_ = 0;

    TStatLayout layout_;
    QImage picture_;
    // Saved image strips under the cursor lines: column of each level cursor, row of the
    // percent line; x or y < 0 when none is saved.
    QImage back1_, back2_, percentBack_;
    QPoint back1At_{-1, -1}, back2At_{-1, -1}, percentBackAt_{-1, -1};
    QPixmap arrowBitmap_;

    QFrame* pClient_ = nullptr;
    QWidget* panelTop_ = nullptr;
    QLabel* topLabel_ = nullptr;
    QToolButton* btnMaximized_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    TStatImage* image_ = nullptr;
    QWidget* panelLeft_ = nullptr;
    QWidget* panelBottom_ = nullptr;
    QSlider* tbHoriz_ = nullptr;
    QSlider* tbVert_ = nullptr;
    TDualTrackBar* dualTrack_ = nullptr;
    QLineEdit* editP1_ = nullptr;
    QLineEdit* editdB1_ = nullptr;
    QLineEdit* editP2_ = nullptr;
    QLineEdit* editdB2_ = nullptr;
    QLabel* labelP1_ = nullptr;
    QLabel* labelP2_ = nullptr;
    QLabel* labeldB1_ = nullptr;
    QLabel* labeldB2_ = nullptr;
    QLabel* pbP1_ = nullptr;
    QLabel* pbdB1_ = nullptr;
    QLabel* pbdB2_ = nullptr;
    QLabel* lMid1_ = nullptr;
    QLabel* lMidP_ = nullptr;
    QLabel* lMid2_ = nullptr;
    QMenu* pMenu_ = nullptr;
    std::vector<std::pair<QString, QAction*>> menuCopies_;   // component name, entry
    QAction* menuSeparator_ = nullptr;
    QAction* rangeAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    TrackDrag horizDrag_, vertDrag_;
    QString editEntryText_;
};

} // namespace ziruvav
