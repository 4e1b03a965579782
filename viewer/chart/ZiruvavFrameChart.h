#pragma once
// TFrameChart: the chart view of ZEL Ziruvav's main window. It draws the selected data
// unit as a time history or a spectrum, with the dB track bar and its edit for limits,
// the cursor bar with the cursors' date and time, the parameter and band choosers, the
// readouts under the cursors, the spectrum's band grid and the limit controls.
//
// The main window creates one frame (owner, language index), keeps it hidden while
// another view is shown, calls SetupForSelection when the selection changes or the
// chart tab is shown, Zoom for its zoom commands and FreeResources before it frees the
// frame. Everything it needs of the main window goes through ViewerServices().
//
// PaintChart draws onto any painter: nullptr for the screen picture; a printer page
// or a clipboard bitmap with its size, resolution and top-left corner. The chart reads
// the records of the unit through TData::ViewBlock (ShownBlock ... below).
//
// Main thread only.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ZiruvavChartLayout.h"
#include "ZiruvavChartMath.h"
#include "ZiruvavChartValues.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPainter;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTableWidget;
class QToolButton;
class TAlignPanel;
namespace ziruvav {
class TBandGridDelegate;
struct TBandGridLook;
}
class TCheckBoxIndex;
class TDualTrackBar;
class TQUBDateTimeEdit;
class TQUBDurationEdit;
class TRadioButtonIndex;

namespace ziruvav {

class TData;
class TTreeNode;

// One mouse mode of the chart (set cursors, zoom area, skip/use area).
struct TChartMode {
    uint8_t Active = 0;
    uint8_t ShiftDown = 0;
    uint8_t CtrlDown = 0;
    int32_t AnchorX = 0;     // centre of the sample under the press
    int32_t SelLeft = 0, SelRight = 0;
    int32_t BandLeft = 0, BandRight = 0;   // x range shown inverted; 0, 0 none
};

// A picture drawn over the chart picture (at X, Y) whenever the picture is shown, so that
// it can be moved or removed without repainting the chart; none without a Picture.
struct TChartOverlay {
    int32_t X = 0, Y = 0;
    std::unique_ptr<QImage> Picture;
};

// The chart picture: a bitmap shown at the widget's top-left corner with what the frame
// draws over it (Compose); mouse events go to the frame's handlers.
class TChartImage : public QWidget {
    Q_OBJECT
public:
    explicit TChartImage(QWidget* parent);
    QImage Picture;
    std::function<QImage()> Compose;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, Qt::MouseButtons, int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseUp;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The colours of the parameters' curves by index (blue, fuchsia, green, purple, olive,
// maroon).
QColor ParamColor(int index);

class TFrameChart : public QScrollArea {
    Q_OBJECT
public:
    TFrameChart(QWidget* owner, uint8_t language);
    ~TFrameChart() override;
    void FreeResources();

    // ---- Called by the main window --------------------------------------------------
    void SetupForSelection();
    bool IsChartable(TTreeNode* node, TData* unit) const;
    // Shows the no-object / nothing-to-present text for the selection (a tab change
    // without a pending set-up).
    void UpdateShowingLabel();
    // Op 0 in, 1 out, 2 undo, 3 one pixel per sample, 4 typed value, 5 between the
    // cursors, 6 zoom-area mode, 7 fit.
    void Zoom(uint8_t op);
    void RedrawChart();
    void ApplyShowRange();
    // The title bar in the active or the inactive caption colours (the main window's
    // activation).
    void SetActiveCaption(bool active);
    // The sound event span (start and length in ms of the history); a sender other than
    // the frame itself asks for it to be scrolled into view.
    void ShowSoundEvent(const void* sender, bool show, int64_t startMs, int64_t lengthMs);
    void ShowPlayPosition(bool follow, int64_t positionMs);
    int NoteBoxAt(int x) const;
    int SoundEventAt(int x) const;

    // ---- Drawing --------------------------------------------------------------------
    // canvas nullptr: the screen picture (then the numbers are 0).
    void PaintChart(QPainter* canvas, int width, int height, int dpi, int xOffset, int yOffset);
    void CalcLayout(QPainter* canvas, int width, int height, int dpi, int xOffset, int yOffset,
                    TChartLayout& out);
    void ComputeLayout(TChartLayout* copy = nullptr);
    void DrawLimitLine(QPainter* canvas, const TChartLayout& layout);
    void DrawCursorLine(uint8_t which);
    void DrawLeftCursorLine(QPainter* canvas, const TChartLayout& layout);
    void DrawRightCursorLine(QPainter* canvas, const TChartLayout& layout);
    void SyncDbBar();
    void SetLimitValue(int16_t value);
    int LegendTextWidth(QPainter* canvas) const;
    // y of a series value in the time history.
    int LevelToY(const TChartLayout& layout, int series, int sample, int band) const;
    void HighlightGridBand();

    // ---- Readouts -----------------------------------------------------------------------
    void UpdateReadouts();
    bool UpdateExposureReadouts();
    QString FormatDose(int& step, double value);
    void ShowDoseUnit(int step, bool hide, bool forTe);
    bool IsChartRecordUsed(int shown) const;

    // ---- Commands --------------------------------------------------------------------------
    bool CursorsValid() const;
    void UpdateCursorCommands();
    void UpdateZoomButtons();
    void UpdateZoomMarkButton();
    void UpdateCursorEdit(uint8_t which);

    // ---- Kind and bottom panel ----------------------------------------------------------------
    void ShowParamControls();
    void ArrangeBottomPanel();
    void SizeBottomPanel();
    int BandItemOfData() const;
    int DataBandOfItem() const;
    int GridColOfBand() const;
    int BandOfGridCol() const;
    void SelectGridBand();

    // ---- Overlays ---------------------------------------------------------------------------
    void ShowOverlay(TChartOverlay& overlay);
    void RestoreOverlay(TChartOverlay& overlay);
    void HideInfoMarker(bool restore);
    void HideLimitOverlay(bool restore);
    void HideLeftCursorOverlay(bool restore);
    void HideRightCursorOverlay(bool restore);
    // The picture as the screen shows it: the chart with the overlays, the playback line,
    // the line of the skip/use menu and the band of a drag.
    QImage ScreenPicture() const;

    // ---- Mouse modes and the chart-only view ----------------------------------------------
    bool MouseInPlot() const;
    void CancelMode(TChartMode& mode);
    void CancelSetCursors() { CancelMode(SetCursorsMode); }
    void CancelSkipUseArea() { CancelMode(SkipUseAreaMode); }
    void CancelZoomArea() { CancelMode(ZoomAreaMode); }
    void StartSetCursors();
    void StartSkipUseArea();
    void ToggleChartOnly();
    void SetChartOnly(bool chartOnly);
    void SetChartOnlyEx(bool chartOnly, bool repaint);

    // ---- Handlers of the controls -------------------------------------------------------------
    void CBParamBandChange(QObject* sender);
    void RBChartTypeClick();
    void ScrollBarChartChange();
    void PanelChartResize();
    void ChBShowCutClick();
    void CursorBarAllowChange(bool& allow);
    // A thumb of the cursor bar moved: cursor A (0, left) or B (1, right).
    void CursorBarChange(int which);
    void ParamBoxClick(int index);
    void ParamRadioClick(int index);
    void ExposureTimeChange();
    void ExposureTimeAllowChange(bool& allow);
    // The chart in a maximised window of its own until that window is restored or
    // closed (also by ViewerEvents().MainClosing); the title bar's double click too.
    void BtnMaximizedClick();
    QWidget* FloatWindow() const { return FloatForm; }
    // The dB bar and the dB edit set the limit level.
    void TBVertChange();
    void EditdBEnter();
    void EditdBExit();
    void EditdBKeyDown(int key);
    // Limit mode, band-limit lock and limit off.
    void RBLimitClick();
    void ChBLockLimitBandClick();
    void BtnLimitOFFClick();
    // The band grid: a click selects the band column (and the parameter row), Space or a
    // double click switches the band of the selected column on or off.
    void SGBandClick();
    void SGBandDblClick(int column);
    void SGBandKeyDown(int key);
    // The picture's mouse (the info marker, the modes, notes, band clicks).
    void ImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ImageMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void ImageMouseMove(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y);
    void ImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ImageDblClick();
    // The skip/use menu for a right press at x in the plot (the band column the press
    // selected in a spectrum, -1 none), and its commands.
    void PrepareUseMenu(int x, int bandColumn);
    void PMenuUseClick(QAction* item);
    // Copies the chart to the clipboard as a bitmap 434 pixels high.
    void CopyChartToClp();
    // Plays sound event EventIndex in the player window (its segments under used samples
    // from the main window's BuildPlayList), highlighting its span while the window is
    // open and moving the playback line as the player reports its position.
    void PlaySoundEvent(int eventIndex, bool closeAtEnd);
    void PlayPositionChanged(int64_t positionMs);
    // After samples or bands of the shown unit changed: the object is modified, the other
    // views are told to rebuild and the chart is set up again.
    void UseChangeRefresh();

    // ---- State read by the other views, the printing and the tests --------------------------
    uint8_t Language() const { return Language_; }
    TData* Data() const { return Data_; }
    TTreeNode* Node() const { return Node_; }
    uint8_t ChartKind() const { return ChartKind_; }
    const TChartLayout& Layout() const { return Layout_; }
    const TMultiData& Series() const { return Series_; }
    const uint8_t* ShownBlock() const { return ShownBlock_; }
    int64_t ShownBlockSize() const { return ShownBlockSize_; }
    int32_t ShownRecordCount() const { return ShownRecordCount_; }
    int32_t LeqParam() const { return LeqParam_; }
    double LeqBetweenCursors() const { return LeqBetweenCursors_; }
    const std::vector<TNoteBox>& NoteBoxes() const { return NoteBoxes_; }
    QRect ZoomBoxRect() const { return ZoomBoxRect_; }
    int ShownBand() const { return ShownBand_; }
    int GridBand() const { return GridBand_; }
    int GridCol() const { return GridCol_; }
    uint8_t ShownEvent() const { return ShownEvent_; }
    int64_t ShownEventStartMs() const { return EventStartMs_; }
    int64_t ShownEventLengthMs() const { return EventLengthMs_; }

    // Controls (for the main window's layout and the tests).
    QLabel* LabelShowing = nullptr;
    TAlignPanel* PanelClient = nullptr;
    QLabel* PanelTop = nullptr;
    QToolButton* BtnMaximized = nullptr;
    TAlignPanel* PanelChart = nullptr;
    QFrame* BevelBottom = nullptr;
    QWidget* PanelVertTrack = nullptr;
    QSlider* TBVert = nullptr;
    QLineEdit* EditdB = nullptr;
    QWidget* PBottomChart = nullptr;
    QWidget* PanelHorizDualTrack = nullptr;
    QLabel* LCurLeft = nullptr;
    QLabel* LCurRight = nullptr;
    QCheckBox* ChBShowCut = nullptr;
    QLabel* LDescrCutCount = nullptr;
    QLabel* LCutCount = nullptr;
    QFrame* PLimit = nullptr;
    QLabel* PLimitCaption = nullptr;
    QRadioButton* RBLimitConst = nullptr;
    QRadioButton* RBLimitBand = nullptr;
    QCheckBox* ChBLockLimitBand = nullptr;
    QToolButton* BtnLimitOFF = nullptr;
    TAlignPanel* PanelImage = nullptr;
    TChartImage* Image = nullptr;
    TAlignPanel* PanelScroll = nullptr;
    QScrollBar* ScrollBarChart = nullptr;
    QWidget* PMarginRightChart = nullptr;
    QFrame* Splitter = nullptr;
    TAlignPanel* PanelBottom = nullptr;
    QFrame* BevelTop = nullptr;
    TAlignPanel* PanelLeft = nullptr;
    QFrame* BevelRight = nullptr;
    QLabel* LChartType = nullptr;
    QRadioButton* RB2D = nullptr;
    QRadioButton* RB3D = nullptr;
    QRadioButton* RBBand = nullptr;
    QWidget* PanelParam = nullptr;
    QLabel* LParam = nullptr;
    QFrame* BevelLeftParam = nullptr;
    QComboBox* CBParam = nullptr;
    QWidget* PanelBand = nullptr;
    QLabel* LBand = nullptr;
    QFrame* BevelLeftBand = nullptr;
    QComboBox* CBBand = nullptr;
    TAlignPanel* PanelView = nullptr;
    QWidget* PanelViewHeader = nullptr;
    QLabel* LHeadParam = nullptr;
    QLabel* LHeadLeftCur = nullptr;
    QLabel* LHeadMidCur = nullptr;
    QLabel* LHeadRightCur = nullptr;
    TAlignPanel* ScrollBoxParam = nullptr;   // the readouts' scroll box and the band grid
    QScrollArea* ParamScroll = nullptr;
    QWidget* ParamHost = nullptr;
    QLabel* ImageUnitDoseTp = nullptr;
    QLabel* ImageUnitDoseTe = nullptr;
    QLabel* LabelTe = nullptr;
    QTableWidget* SGBand = nullptr;
    QWidget* PanelWidthMax = nullptr;
    QMenu* PMenuUse = nullptr;
    QMenu* PMenuPlay = nullptr;
    TDualTrackBar* CursorBar = nullptr;
    TQUBDateTimeEdit* LeftCursorEdit = nullptr;
    TQUBDateTimeEdit* RightCursorEdit = nullptr;
    TQUBDurationEdit* ExposureTimeEdit = nullptr;      // hours and minutes
    TQUBDurationEdit* ExposureTimeEditHMS = nullptr;   // with seconds (block types 5, 8)
    std::vector<TCheckBoxIndex*> ParamBoxes;
    std::vector<TRadioButtonIndex*> ParamRadios;
    std::vector<QLabel*> ReadoutLabels;
    // The items of the skip/use and play menus by their component names.
    QAction* MenuItem(const QString& name) const;

    // The mouse modes and the overlays (the mouse, the info marker and the set-cursors
    // dialog work with them).
    TChartMode SetCursorsMode, ZoomAreaMode, SkipUseAreaMode;
    TChartOverlay LimitOverlay, LeftCursorOverlay, RightCursorOverlay, InfoLine, InfoBox;
    uint8_t InfoMarkerOn = 0;
    bool BandClickArmed = false;
    // The cursors are written into the unit only under this lock.
    std::recursive_mutex CursorLock;

protected:
    // The controls' keys and mouse that the chart handles before them (the dB bar, the dB
    // edit, the picture panel, the band grid, the scroll bar, the panels' presses).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // Creation.
    void CreateControls();
    void CreateMenus();
    void ApplyLanguage();
    void PlaceControls();
    void BuildCheckerBitmaps();
    TBandGridLook BandGridLook() const;
    void LoadBitmaps();
    QString Tr(const char* polish, const char* english) const;

    // Set-up.
    void FreeSeries();
    // The record source and the chart data from the unit's records.
    void TakeRecordSource();
    void BuildSeries();
    // Before reading records: the chart reads them where the unit keeps them now; false
    // when they are other records than at the set-up (the chart data were rebuilt).
    bool SyncRecordSource();
    void ClearParamControls();
    void BuildParamControls();
    void FillBandGrid();
    QString GridCellText(int16_t value, bool bandUsed, int param, bool total);

    // Layout.
    void CalcTimeLayout(QPainter* canvas, bool screen, int width, int height, int dpi, int xOffset,
                        TChartLayout& l);
    void CalcSpectrumLayout(QPainter* canvas, bool screen, int width, int height, TChartLayout& l);
    void SetScreenControls(TChartLayout& l);
    int AvailableImageHeight(bool scrollShown, bool scrollNeeded) const;

    // Plots.
    bool PlotTimeHistory(QPainter* canvas, const TChartLayout& layout, int xOffset, int yOffset);
    bool Plot3D(QPainter* canvas, const TChartLayout& layout);
    bool PlotSpectrum(QPainter* canvas, const TChartLayout& layout);
    void DrawTimeScale(QPainter* c, const TChartLayout& l, int right, int& lastTickX, int& labelEnd);
    void DrawContinuationMarks(QPainter* c, const TChartLayout& l, int right, int lastTickX, int xOffset,
                               int yOffset);
    void DrawDbScale(QPainter* c, const TChartLayout& l, int right, bool grid);
    void DrawRangeHatching(QPainter* c, const TChartLayout& l, int right);
    void DrawCurves(QPainter* c, const TChartLayout& l, int right, bool screen);
    void DrawMarkedRecords(QPainter* c, const TChartLayout& l);
    void DrawSkippedShading(QPainter* c, const TChartLayout& l, int right);
    void DrawNotes(QPainter* c, const TChartLayout& l, int right);
    void DrawZoomBox(QPainter* c, const TChartLayout& l);
    void DrawSoundEventSpan(QPainter* c, const TChartLayout& l);
    void DrawGridBandCaption(QPainter* c, int column, const QColor& back, const QColor& text);
    void DrawCursorLineOn(QPainter* canvas, const TChartLayout& layout, bool left);
    // The printed cursor table under the time scale (printouts and copies).
    void DrawCursorTable(QPainter* c, const TChartLayout& l, int top, int xOffset);

    // Readouts.
    void ResetReadouts(bool exposureOnly);
    void SetReadout(size_t index, const QString& text);
    QString LevelText(int level) const;

    // Limit.
    bool HasLimitValue() const;
    int16_t LimitLevel() const;
    void StoreLimitLevel(int16_t value);
    void SetDbBarPosition(int position);

    // Helpers.
    bool IsScreen(QPainter* canvas) const { return canvas == nullptr || canvas == screenPainter_; }
    int PenWidthFor(const TChartLayout& l) const;
    int ScreenDpi() const;
    int ShownTab() const;
    int ScrollPosition() const;
    bool ScrollShown() const;
    void SetUpdating(bool on) { Updating_ = on ? 1 : 0; }
    void ScrollFrameToSpan(int x1, int x2);
    void RefreshStatsByte();
    QAction* MainCommand(const char* name) const;
    const uint8_t* ShownRecord(int shown) const;
    // Mouse and keys.
    void InstallHooks();
    bool DbBarEvent(QEvent* event);
    bool DbEditEvent(QEvent* event);
    bool ImagePanelKey(int key);
    TDbBarScale DbBarScale() const;
    void ShowInfoMarker(int x, int y);
    QString SampleText(int shown) const;
    void TableFollows(int32_t stored);
    void SpectrumBandPress(Qt::MouseButton button, int x, int y, int* column);
    void ShowUseMenu(int x, int y);
    void FloatFormActivated();
    void LimitModeButtonsFromUnit();

    uint8_t Language_ = 0;
    bool destroying_ = false;
    bool hooked_ = false;
    bool settingUp_ = false;
    bool freed_ = false;
    QPainter* screenPainter_ = nullptr;

    QPixmap CheckerHighlight, CheckerGrid;
    TTreeNode* Node_ = nullptr;
    TData* Data_ = nullptr;
    TData* LastData_ = nullptr;
    TChartLayout Layout_;
    TChartLayout SavedLayout_;
    int32_t PaintedWidth_ = 0, PaintedHeight_ = 0;
    uint8_t ChartKind_ = 0;
    uint8_t PaintedKind_ = 0;
    int32_t BandItem_ = -1;
    int32_t ShownBand_ = -1;
    int32_t GridBand_ = -1;
    int32_t GridCol_ = 0;
    int32_t SubscriptRaise_ = 0;
    int32_t MinImageHeight_ = 0;
    int32_t BottomHeight_ = 0;
    int32_t BandGridWidth_ = 0, BandGridHeight_ = 0;
    int32_t LeqParam_ = -1;
    uint8_t Updating_ = 1;
    uint8_t LayoutChanged_ = 0;
    double LeqBetweenCursors_ = -3276.8;
    int32_t ImageHeightUsed_ = 0;    // picture height of the screen layout
    int32_t ImageWidthUsed_ = 0;     // picture width of the screen layout

    TMultiData Series_;
    QImage BandMarkBitmap;
    QImage DiagCrossBitmap;
    QImage LoupeBitmap;
    QImage NoteBitmap, NoteBitmap2;
    int32_t NoteStripHeight_ = 0;
    QColor TintColor;
    QString DateFormat, TimeFormat;

    QRect ZoomBoxRect_{-1, -1, 0, 0};
    bool DbBarDragging = false;
    int32_t DbBarDragStart = 0;
    std::vector<TNoteBox> NoteBoxes_;
    uint8_t ShownEvent_ = 0;
    int64_t EventStartMs_ = 0, EventLengthMs_ = 0;
    int32_t EventLeftX_ = 0, EventRightX_ = 0, EventFirstSample_ = 0, EventLastSample_ = 0;
    int64_t PlayPositionMs_ = -1;   // the player's position in the event, -1 none
    int32_t MenuLineX_ = -1;        // x of the sample of the open skip/use menu, -1 none
    int32_t ScrollTrackLast = 0;
    bool ScrollTracking = false;
    int32_t DoseUnitStepTp_ = 0, DoseUnitStepTe_ = 0;
    bool FloatFirstActivate = false;
    QWidget* FloatForm = nullptr;
    int32_t ScrollPressValue_ = 0;

    // The record source of the chart.
    const uint8_t* ShownBlock_ = nullptr;
    int64_t ShownBlockSize_ = 0;
    int32_t ShownRecordCount_ = 0;

    // Where the edited limit lives: 0 none, 1 time chart limit, 2 spectrum constant
    // limit, 3 a band limit entry (LimitBandIndex_).
    int LimitTarget_ = 0;
    int LimitBandIndex_ = 0;
    QString DbEditText;

    // Layout columns set at creation.
    int TypeColumnWidth_ = 0;
    int LeftReadoutRight_ = 0, MidReadoutRight_ = 0, RightReadoutRight_ = 0;
    int ParamNameWidth_ = 0;
    QString UnsetDbText;
    std::vector<std::pair<QString, QAction*>> menuItems_;
    TBandGridDelegate* gridDelegate_ = nullptr;
};

} // namespace ziruvav
