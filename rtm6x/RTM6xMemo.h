#pragma once
// TFormMemo: the window that manages the connected RTM-6x's memory. It lists the
// measurements kept in the meter's cells and its histories, previews one item, deletes
// the checked items, stores the meter's current measurement into a chosen cell and
// downloads checked measurements and histories into text files (RTM6xDisk), which it
// can open in the desktop's text editor or the spreadsheet program afterwards.
//
// Every exchange runs as a memory task on the slots of commands 7, 8, 10 and 11 while
// the modal progress window is shown. With a parent program the window lists, previews,
// deletes and stores only: downloading is the parent's business, and its controls are
// hidden. Replies are taken one by one from the event loop, never inside the receive
// handler that hands them over.
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "RTM6xMemory.h"
#include "RTM6xProgress.h"
#include "RTM6xWindows.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TConfirmForm;
class TIntEdit2;

namespace rtm6x {

class TMainForm;

// The save dialog of the memory window: it closes only when CanClose agrees.
class TMemoSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    TMemoSaveDialog(QWidget* parent, const QString& title, const QString& filter);
    std::function<bool(TMemoSaveDialog&)> CanClose;
    void accept() override;
};

class TFormMemo : public QWidget, public TMemoWindow {
    Q_OBJECT
public:
    enum TTaskKind { tkStore = 0, tkRead = 1, tkHistory = 2, tkDelete = 3 };
    struct TMemoryTask {
        bool Active = false;
        bool Listing = false;
        uint8_t Type = 0;
        uint16_t Number = 0;
        uint16_t A = 0, B = 0;
        uint16_t RecordSize = 0;
        uint32_t Received = 0;
        uint32_t ToFetch = 0;
        std::vector<TMemoryEntry> Entries;   // the read task's downloaded cells, in order
        std::vector<bool> Written;
        THistoryBlock History;               // the history task's download
        bool HasBlock = false;
        uint32_t StartTick = 0;
        uint32_t Done = 0, Total = 0;
        int GroupIndex = -1;
        bool AskNoMore = false;
        bool Append = false;
    };
    struct TListed {
        int Number = 0;
        TCellItem Cell;
        THistoryItem History;
    };

    explicit TFormMemo(TMainForm& main);
    ~TFormMemo() override;

    // ---- TMemoWindow ----
    QWidget* Widget() override { return this; }
    bool TaskRunning() const override;
    void HandleMemoryReply(const QByteArray& frame) override;
    void HandleMemoryRefusal(const QByteArray& frame) override;
    void CheckMeterStatus() override;
    void UpdateButtons() override;
    void ClearAll() override;
    void RequestGaveUp(int slot) override;

    // The progress window's start of a task.
    void StartMemoryTask(int command, int type, bool kick, int number);
    void ProgressClosed();

    // ---- handlers (public for the tests) ----
    void BtnSaveMeasClick();
    void BtnAskMeasClick();
    void BtnAskHistClick();
    void BtnPreViewClick(bool history);
    void BtnCheckClick(bool history, bool check);
    void BtnDelCheckedClick(bool history);
    void BtnGetCheckedMeasClick();
    void BtnGetCheckedHistClick();
    void BtnSaveLastHistClick();
    void ChLBClickCheck(bool history, int row = -1);

    // ---- parts, for the tests ----
    QListWidget* MeasList() const { return chlbMeas_; }
    QListWidget* HistList() const { return chlbHist_; }
    QPushButton* Button(const char* name) const;
    QCheckBox* GroupBox() const { return chbSameMeasGroup_; }
    QCheckBox* NotepadBox() const { return chbOpenInNotepad_; }
    QCheckBox* ExcelBox() const { return chbOpenInExcel_; }
    QLabel* MeasState() const { return labelMeasListState_; }
    QLabel* HistState() const { return labelHistListState_; }
    TIntEdit2* CellEdit() const { return intEditCell_; }
    int CellValue() const { return cellValue_; }
    bool ListComplete() const { return listComplete_; }
    bool HasKeptHistory() const { return kept_.has_value(); }
    const TMemoryTask& Task(int kind) const { return tasks_[size_t(kind)]; }
    TFormProgress* Progress() const { return progress_; }
    const std::vector<TListed>& MeasItems() const { return meas_; }
    const std::vector<TListed>& HistItems() const { return hists_; }
    // How a saved file is opened: "notepad" through the desktop's handler, "excel" with
    // the spreadsheet program (tests catch it).
    std::function<void(const QString& how, const QString& file)> OnOpenFile;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildWidgets();
    void SetEnglishTexts();
    void LayoutLists();
    void PlaceWindow();
    void ProcessNext();
    void ProcessReply(const QByteArray& frame);
    void ProcessRefusal(uint8_t command);
    void CellsReply(const QByteArray& frame);
    void StoreReply(const TCellsReply& r, const QByteArray& frame);
    void DeleteReply(const QByteArray& frame);
    void HeaderReply(const QByteArray& frame);
    void RecordsReply(const QByteArray& frame);
    void FinishHistory();
    void RunTask(int command, int type, int number);
    void EndTask(int kind, bool keepBlock = false);
    void EndAllTasks();
    void EndOtherTasks(int kind);
    bool PrepareDelete(bool history);
    void SaveCells();
    void OfferDownloadedCells();
    void SaveHistoryFile(const THistoryBlock& history);
    QString RunSaveDialog(const QString& proposed, const QString& title);
    bool SaveDialogCanClose(TMemoSaveDialog& dialog);
    void Saved(const QString& file);
    QString GroupNumbersText(int first) const;
    void AddListItem(bool history, int position, int number, const TMemoryEntry* cell, const THistoryHeader* header);
    void RemoveListItem(bool history, int row);
    void ClearList(bool history);
    void ShowCounts(bool history);
    void ProposeNextCell();
    void Pause();
    void SetProgress(uint32_t done, uint32_t total);
    void Message(const QString& text, uint32_t icon);
    bool MeterPresent() const;
    TMeterIdent ConnectedMeter() const;
    int FirstCheckedAtOrAbove(int number) const;
    bool IsChecked(bool history, int row) const;
    QListWidget* List(bool history) const { return history ? chlbHist_ : chlbMeas_; }
    std::vector<TListed>& Items(bool history) { return history ? hists_ : meas_; }
    int Language() const;
    uint32_t Now() const;

    TMainForm& main_;
    std::array<TMemoryTask, 4> tasks_{};
    std::vector<TListed> meas_, hists_;
    std::optional<THistoryBlock> kept_;
    int checkedMeas_ = 0, checkedHist_ = 0;
    int lastClickedMeas_ = -1, lastClickedHist_ = -1;
    bool shiftHeld_ = false;
    int lastStatus_ = -1;
    bool busy_ = false;
    bool listComplete_ = false;
    bool settingChecks_ = false;
    bool destroying_ = false;
    int cellValue_ = 0;
    QPointer<TFormProgress> progress_;
    TConfirmForm* storeBox_ = nullptr;
    TConfirmForm* closeBox_ = nullptr;
    std::deque<QByteArray> replies_;   // frames to handle; a refusal is code 0x7F
    bool processing_ = false;

    QLabel *labelMeasure_ = nullptr, *labelSaveToCell_ = nullptr, *labelHistory_ = nullptr;
    QLabel *labelMeasListState_ = nullptr, *labelHistListState_ = nullptr;
    TIntEdit2* intEditCell_ = nullptr;
    QListWidget *chlbMeas_ = nullptr, *chlbHist_ = nullptr;
    QPushButton *btnSaveMeas_ = nullptr, *btnAskMeas_ = nullptr, *btnPreViewMeas_ = nullptr,
                *btnCheckAllMeas_ = nullptr, *btnUncheckAllMeas_ = nullptr, *btnDelCheckedMeas_ = nullptr,
                *btnGetCheckedMeas_ = nullptr, *btnAskHist_ = nullptr, *btnPreViewHist_ = nullptr,
                *btnCheckAllHist_ = nullptr, *btnUncheckAllHist_ = nullptr, *btnDelCheckedHist_ = nullptr,
                *btnGetCheckedHist_ = nullptr, *btnSaveLastHist_ = nullptr, *btnClose_ = nullptr;
    QCheckBox *chbSameMeasGroup_ = nullptr, *chbOpenInNotepad_ = nullptr, *chbOpenInExcel_ = nullptr;
    QWidget *pClientMeas_ = nullptr, *pClientHist_ = nullptr;
};

} // namespace rtm6x
