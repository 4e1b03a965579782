#pragma once
// The port traffic viewer window (TFormSpyCOM): received bytes, valid frames and sent
// bytes of a meter program's port in three panes, with typed readouts, navigation
// across the panes in the order of arrival, copies, traffic files and settings.
//
// The meter programs create it with their main window as owner, call SetViewModes(3,3,3),
// SetFrameFormats(1,2,2) (settings word 0x0202013F), SetPortKind, SetPortName, set
// OnClosed and show it; AddReceived, AddFrame and AddSent may be called from any thread.
#include "SpyCOM.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>

class QAction;
class QFileDialog;
class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;
class QPushButton;
class TAlignPanel;

namespace meterlink {

using ::TAlignPanel;
class TPaneSplitter;
struct TViewerMetrics;

struct TPaneSettings {
    bool Shown = true;
    uint8_t ViewMode = 3;
    uint8_t FrameFormat = 0;
};

class TFormSpyCOM : public QMainWindow {
    Q_OBJECT
public:
    static constexpr uint32_t kMeterProgramSettings = 0x0202013F;

    explicit TFormSpyCOM(QWidget* owner = nullptr);
    ~TFormSpyCOM() override;

    void SetViewModes(uint8_t receive, uint8_t frame, uint8_t send);
    void SetFrameFormats(uint8_t receive, uint8_t frame, uint8_t send);
    void SetPortKind(uint8_t kind);
    void SetPortName(const QString& name);
    uint8_t PortKind() const { return portKind_; }
    QString PortName() const { return portName_; }

    // Hand one block (1..65535 bytes) to a pane; any thread. The sender is not used.
    void AddReceived(const void* sender, const uint8_t* bytes, uint32_t count) { PostBlock(0, bytes, count); Q_UNUSED(sender); }
    void AddFrame(const void* sender, const uint8_t* bytes, uint32_t count) { PostBlock(1, bytes, count); Q_UNUSED(sender); }
    void AddSent(const void* sender, const uint8_t* bytes, uint32_t count) { PostBlock(2, bytes, count); Q_UNUSED(sender); }

    // Called when the window is destroyed (the owner forgets it).
    std::function<void(TFormSpyCOM*)> OnClosed;

    // State for the owner and for tests.
    uint32_t Settings() const { return settings_; }
    void ApplySettings(uint32_t word);
    uint32_t GetSettings() const;
    const TPaneSettings& PaneSettings(int i) const { return paneSettings_[i]; }
    uint8_t FloatSizeIndex() const { return floatSizeIndex_; }
    TDualBuf* Pane(int i) const { return panes_[i]; }
    TDualBuf* ActivePane() const { return activePane_; }
    uint32_t SequenceCounter() const { return sequenceCounter_; }
    bool Running() const;           // BtnGo down
    void SetRunning(bool on);
    bool BigEndian() const;         // BtnBigEn down
    QString StatusSizeText() const;
    QString ReadoutValue(int column) const;
    QString ReadoutName(int column) const;
    QString SequenceText() const;
    QString OffsetText() const;
    QString SelectText() const;
    int ReadoutCount() const { return readoutCount_; }
    QToolButton* Button(const QString& objectName) const;
    QAction* MenuAction(const QString& text) const;

    // Operations of the window's commands.
    void BtnClearClick();
    void BtnHomeEndClick(bool last);
    void BtnBackForeClick(bool back);
    void GoHome() { BtnHomeEndClick(false); }
    void GoEnd() { BtnHomeEndClick(true); }
    void GoBack() { BtnBackForeClick(true); }
    void GoFore() { BtnBackForeClick(false); }
    void SelectEntry(TDualBuf* pane, int index);
    bool FindFirstLastEntry(bool last, bool shownOnly, TDualBuf*& pane, int& index) const;
    bool FindNeighbourEntry(bool back, bool shownOnly, uint32_t sequence, TDualBuf*& pane, int& index) const;
    void ReadValuesAt(TDualBuf* pane, uint32_t position, bool force);
    void ShowReadout();
    void UpdateCounters();      // soon (once for many entries)
    void UpdateCountersNow();

    // Traffic files: the commands, and their work without the file dialogs.
    void MenuFileSaveClick();
    void MenuFileOpenClick();
    void SaveToFile(const QString& fileName);
    int LoadFromFile(const QString& fileName);
    void ShowFileError(int result, const QString& fileName, const QString& version);
    bool SaveDialogCanClose(QFileDialog& dialog);
    QString DefaultSaveName() const;

    static QString BufferCountText(const TrafficEntryList& list);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void PostBlock(int pane, const uint8_t* bytes, uint32_t count);
    void AcceptBlock(int pane, const QByteArray& bytes);
    void BuildMenus();
    void BuildStatusBar(QWidget* host);
    void ArrangePanes();
    void SetAllRecording(bool down);
    void EndOtherPanes(TDualBuf* pane);
    void SetActivePane(TDualBuf* pane);
    void ShowSelectionStatus(TDualBuf* pane, uint32_t length);
    void ResetReadout();
    void ScheduleStatus();
    void FlushStatus();
    void FitStatusChar();
    void ToggleRecord(int shownIndex, bool shift);
    void MenuCommandClick();
    void MenuEditClick();
    void CopyPane(int i);
    void BtnAddClick(int pane, Qt::KeyboardModifiers mods);
    void MenuConfigBufClick();
    void SetFloatSize(int index);
    int PaneIndex(const TDualBuf* pane) const;
    void FitInitialSize();
    void PlaceReadoutColumns();

public:
    // The window's layout (outer window heights, as the window manager frames it).
    TViewerMetrics Metrics() const;
    int Decoration() const;          // frame and caption heights together
    int PaneHeightFor(int h) const;
    int MinimumHeight() const;
    int ShownPanes() const;
    QRect WorkArea() const;
    QWidget* Panel(int i) const;
    TPaneSplitter* SplitterTop() const { return splitterTop_; }
    TPaneSplitter* SplitterBottom() const { return splitterBottom_; }
    QWidget* StatusBarPanel() const;
    // The width the status bar takes to show its widest values with the current float
    // size: the window starts at least this wide.
    int StatusBarWidthNeed() const;

private:
    static constexpr int kBevel = 1;
    static constexpr int kStatusBorder = 2;

    uint32_t settings_ = 0;
    TPaneSettings paneSettings_[3];
    uint8_t floatSizeIndex_ = 0;
    uint8_t portKind_ = 0;
    QString portName_;
    TDualBuf* panes_[3] = {};
    TDualBuf* activePane_ = nullptr;
    TDualBuf* readoutPane_ = nullptr;
    uint32_t readoutPosition_ = 0;
    uint32_t sequenceCounter_ = 0;
    uint8_t readoutBytes_[10] = {};
    uint32_t readoutSequence_ = 0;
    int readoutCount_ = 0;
    QString lastFolder_;

    // Read by AddReceived/AddFrame/AddSent on other threads.
    std::atomic<bool> destroying_{false};
    std::atomic<bool> running_{true};
    std::atomic<bool> shown_[3] = {true, true, true};

    TAlignPanel* clientAll_ = nullptr;
    TAlignPanel* panels_[3] = {};
    TAlignPanel* fillPanel_ = nullptr;
    TAlignPanel* lowerPanel_ = nullptr;
    TPaneSplitter* splitterTop_ = nullptr;
    TPaneSplitter* splitterBottom_ = nullptr;
    TAlignPanel* parentStatus_ = nullptr;
    int rowHeight_ = 0;
    int valueRowTop_ = 0;
    QWidget* statusChar_ = nullptr;
    QLabel* statusCharCaption_ = nullptr;
    QLabel* lOffset_ = nullptr;
    QLabel* lSelect_ = nullptr;
    QLabel* names_[8] = {};
    QLabel* values_[8] = {};
    QLabel* statusSize_ = nullptr;
    QToolButton* btnGo_ = nullptr;
    QToolButton* btnBigEn_ = nullptr;
    QToolButton* btnHome_ = nullptr;
    QToolButton* btnEnd_ = nullptr;
    QToolButton* btnBack_ = nullptr;
    QToolButton* btnFore_ = nullptr;
    QToolButton* btnClear_ = nullptr;
    QToolButton* btnAdd_[3] = {};
    QMenu* menuCommand_ = nullptr;
    QMenu* menuEdit_ = nullptr;
    QMenu* menuConfig_ = nullptr;
    QMenu* menuFloat_ = nullptr;
    QAction* recordItems_[3] = {};
    QAction* goItem_ = nullptr;
    QAction* clearItem_ = nullptr;
    QAction* navItems_[4] = {};
    QAction* copySelectItem_ = nullptr;
    QAction* copyPaneItems_[3] = {};
    QAction* clearClipboardItem_ = nullptr;
    QAction* littleItem_ = nullptr;
    QAction* bigItem_ = nullptr;
    QAction* floatItems_[4] = {};
    uint8_t testByte_ = 0;
    bool countersPending_ = false;
    bool statusPending_ = false;
    QString seqText_, offsetText_, selectText_;
};

} // namespace meterlink
