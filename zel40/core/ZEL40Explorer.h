#pragma once
// TFormExplorer: the browser of the files stored on the ZEL-40's media. It lists the
// media, walks the directories and downloads the chosen files piece by piece through
// the main window's file-system requests (commands posted to TFatDriver, replies back
// as FatResult). Each downloaded file goes on as one TFatSaveFile block to the
// receiver (the parent program, or ZEL40's own main window), or into a report preview.
//
// The request chain: media (0) -> select the first medium (1) -> root (3) -> entries
// (4, asked again until the end mark) -> current directory name (2); every directory
// change repeats 3 -> 4 -> 2. A download run: FatBeginRead, then per file its pieces,
// the block and the receiver's FatSaveFilesOK, and one FatEndRead at its end.
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include "Timing.h"
#include <QWidget>

#include <cstdint>
#include <functional>

#include "WinTypes.h"
#include "ZEL40FatRequest.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace zel40 {

class TMemoHost;

// ---- texts and keys of the browser (no widgets) -----------------------------------------

// The longest time left that is shown ("9999min 59s"); the panel is as wide as its text.
constexpr int64_t kLongestRemainingMs = 599999000;
// Rounded up to whole seconds: "45s", "2min 5s"; longer than kLongestRemainingMs shows that.
QString RemainingTimeText(int64_t ms);
// "9999 B", "12.34 kB" (the locale's decimal point), up to "G".
QString ByteSizeText(uint64_t bytes);
// "received / total".
QString ProgressText(uint64_t received, uint64_t total);
// The end estimate of a run: start + elapsed / received x total, as milliseconds left
// from now (never below 0, at most kLongestRemainingMs, whatever sizes the meter's
// listing gave); -1 while nothing was received or no time went by.
int64_t RemainingMs(uint64_t startTick, uint64_t nowTick, uint64_t received, uint64_t total);

// The wait for another program's answer to a file handed to it (FatSaveFiles, then
// FatSaveFilesOK). A block that did not reach the receiver (its window is gone for the
// moment, or the block could not be made) is sent again at every look; the answer is
// waited for. Either ends, given up, once the receiver has been silent for the bound;
// while the receiver's window is disabled (a window of its own asks its user something,
// such as where the file goes), its time starts over.
class TFatAnswerWatch {
public:
    enum class TStep { Wait, Send, GiveUp };
    static constexpr int kLookMs = 250;
    static constexpr int kBoundMs = 10000;

    explicit TFatAnswerWatch(int boundMs = kBoundMs) : bound_(boundMs) {}
    void SetBound(int ms) { bound_ = ms; }
    int Bound() const { return bound_; }

    // A block is ready, not yet delivered.
    void Start(uint64_t now);
    // It reached the receiver: the answer's time starts now.
    void Delivered(uint64_t now)
    {
        delivered_ = true;
        since_ = now;
    }
    void Stop() { active_ = false; }
    bool Active() const { return active_; }
    bool IsDelivered() const { return delivered_; }
    // What to do at a look: send the block (again), wait on, or give up.
    TStep Look(uint64_t now, bool receiverAsksItsUser);

private:
    int bound_;
    bool active_ = false;
    bool delivered_ = false;
    uint64_t since_ = 0;
};

// Sort columns.
enum TExplorerColumn { ecName = 0, ecSize = 1, ecTime = 2, ecRoot = 3 };
// The sort key of a line: Polish letters right behind their base letter, name and
// extension apart, directories by name alone, files by the sort column first.
QString ExplorerSortKey(const TFatEntry& e, int column);
// The order of two lines: negative when a goes first. ".." always first, directories
// before files and in name order whatever the column; the rest reversed for descending.
int CompareExplorerEntries(const TFatEntry& a, const TFatEntry& b, int column, bool ascending);
// The shortened directory text: "..." behind the first ":" and two characters (else at
// the start), characters behind it removed until the text fits the width.
QString FitDirText(const QString& text, const QFont& font, int width);

class TFormExplorer : public QWidget, public TFatClient {
    Q_OBJECT
public:
    // owner: ZEL40's main window when it receives the files itself, else none.
    // receiver: the window that gets the blocks and the run messages; mainWindow:
    // ZEL40's main window (the sender of the blocks).
    TFormExplorer(QWidget* owner, const QString& captionPrefix, bool closeAfter, bool showCheckBox,
                  TFatDriver& driver, plat::HWND receiver, plat::HWND mainWindow, TMemoHost& memo);
    ~TFormExplorer() override;

    plat::HWND Receiver() const { return receiver_; }
    // The browser forgets itself in the main window (called from the destructor).
    std::function<void()> OnDestroyed;

    void SetLanguage(int lang);

    // ---- what the main window tells ----
    void FatResult(const QByteArray& data) override;
    void FatBreak() override;
    void FatRefused(int op) override;
    void FatResume() override;
    void FatCloseBrowser() override;
    // The receiver took the file: the next one, or the end of the run. Posted.
    void FatSaveFilesOK();

    // ---- handlers (public for the tests) ----
    void BtnRetryClick();
    void BtnStopClick();
    void BtnOpenClick();
    void BtnPreviewClick();
    void BtnViewStyleClick();
    void BtnCloseClick();
    void LBDeviceListClick();
    // Double click or Enter on the file list.
    void LVFileListOpen();
    void LVFileListColumnClick(int column);
    // A left click on the icon of the ".." line.
    void UpFolderIconClick();

    // ---- state, for the tests ----
    bool Busy() const { return busy_; }
    bool Preview() const { return preview_; }
    int CurrentMedium() const { return currentMedium_; }
    QString CurrentDir() const { return curDir_; }
    QStringList History() const { return history_; }
    int SortColumn() const { return sortColumn_; }
    bool Ascending() const { return ascending_; }
    uint64_t RunReceived() const { return runReceived_; }
    uint64_t RunTotal() const { return runTotal_; }
    // The captions of the lines, in list order, and of the selected ones.
    QStringList LineCaptions() const;
    QStringList SelectedCaptions() const;
    // Selects the lines with these captions (as Ctrl clicks do), in order.
    void SelectCaptions(const QStringList& captions);
    QListWidget* MediaList() const { return lbDeviceList_; }
    QTreeWidget* FileList() const { return lvFileList_; }
    QFrame* ProgressPanel() const { return panelAction_; }
    QWidget* ClientPanel() const { return panelClient_; }
    QLabel* ActionLabel() const { return labelAction_; }
    QLabel* CurDirLabel() const { return labelCurDirName_; }
    QLabel* ProgressLabel() const { return labelValProgress_; }
    QLabel* TimeToEndLabel() const { return labelValTimeToEnd_; }
    QPushButton* OpenButton() const { return btnOpen_; }
    QPushButton* PreviewButton() const { return btnPreview_; }
    QPushButton* StopButton() const { return btnStop_; }
    QCheckBox* CloseAfterBox() const { return chBClose_; }
    // Whether the window may close now.
    bool CanClose() const;
    // The wait for the receiver's answer to a file (the tests shorten its bound).
    TFatAnswerWatch& AnswerWatch() { return answer_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Line;
    void BuildControls();
    void ArrangeControls();
    void PlaceWindow();
    void SendFatCommand(int code, const QByteArray& data, bool updateBusy);
    void SetBusy(bool busy, int op);
    void TimerTimer();
    void ShowFatError(int op, int code);
    void ClearFileList();
    void ClearMediaList();
    void AddEntry(const TFatEntry& e);
    void SortList();
    void SelectionChanged();
    void UpdateOpenButtons();
    void StartRun(bool preview);
    void AskPiece(bool updateBusy);
    void Piece(const TFatPiece& piece);
    void HandOver();
    void SendBlock();
    void LookAtReceiver();
    void ReceiverSilent();
    void StopAnswerWatch();
    void EndRun(bool viaSaveOK);
    // FatEndRead to the receiver, once per run.
    void EndRead();
    void ShowWarning(const QString& text);
    void ShowCurDir();
    void CenterProgressPanel();
    void ApplyViewStyle();
    Line* LineOf(QTreeWidgetItem* item) const;
    QTreeWidgetItem* CurrentFileItem() const;
    int ImageOf(const TFatEntry& e) const;

    TFatDriver& driver_;
    TMemoHost& memo_;
    plat::HWND receiver_;
    plat::HWND main_;
    QString prefix_;
    int lang_ = 0;

    int currentMedium_ = -1;
    QString curDir_;              // shown, "\" separators
    QByteArray curDirBytes_;      // code page 1250
    int sortColumn_ = ecName;
    bool ascending_ = true;
    QStringList history_{QString()};
    bool restore_ = false;
    bool busy_ = false;
    int busyOp_ = -1;
    bool preview_ = false;
    bool reportView_ = true;
    QTreeWidgetItem* fileItem_ = nullptr;   // the file being downloaded
    uint32_t fileSize_ = 0;
    uint32_t fileReceived_ = 0;
    uint64_t runReceived_ = 0;
    uint64_t runTotal_ = 0;
    uint64_t chosenTotal_ = 0;
    uint64_t startTick_ = 0;
    bool runActive_ = false;      // between FatBeginRead and FatEndRead
    bool awaitingOK_ = false;     // a block was handed on, its FatSaveFilesOK awaited
    QByteArray block_;            // the block for another program, until it was delivered
    QString blockName_;           // the shown name of the file handed on last
    TFatAnswerWatch answer_;
    plat::PreciseTimer answerTimer_;
    bool sendingBlock_ = false;
    int runFiles_ = 0;            // files chosen for the run
    int runTaken_ = 0;            // of them confirmed by the receiver
    bool handOverQueued_ = false;
    bool selecting_ = false;
    // drag of the progress panel
    bool dragging_ = false;
    QPoint dragOffset_, dragOrigin_;

    plat::PreciseTimer timer_;
    QWidget* panelClient_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QListWidget* lbDeviceList_ = nullptr;
    QWidget* panelFileList_ = nullptr;
    QTreeWidget* lvFileList_ = nullptr;
    QFrame* panelAction_ = nullptr;
    QWidget* panelActionTop_ = nullptr;
    QWidget* panelActionBottom_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel *labelProgress_ = nullptr, *labelValProgress_ = nullptr, *labelTimeToEnd_ = nullptr,
           *labelValTimeToEnd_ = nullptr, *labelAction_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QWidget* panelBottom_ = nullptr;
    QLabel *labelCurDir_ = nullptr, *labelCurDirName_ = nullptr;
    QWidget* panelBtn_ = nullptr;
    QPushButton *btnRetry_ = nullptr, *btnViewStyle_ = nullptr, *btnOpen_ = nullptr, *btnPreview_ = nullptr,
                *btnClose_ = nullptr;
    QCheckBox* chBClose_ = nullptr;
};

} // namespace zel40
