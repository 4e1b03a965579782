#pragma once
// TFormGetMemo: the window in which the user reads the memory of a ZEL-20 or an RTM-6x
// through its meter program: it browses the stored measurements (memory cells) and the
// histories into two check lists, downloads the checked entries or the cells and
// histories typed as numbers and ranges ("3,7,10-15,20"), shows the progress and lets the
// user stop. What arrives is listed, or filed as new INPUT DATA units of a measurement
// object. The main window keeps at most one; the requests and replies are TDownloads'.
#include <QPointer>
#include <QWidget>

#include <array>

#include "ZiruvavDataTypes.h"
#include "ZiruvavDownload.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTimer;
class TConfirmForm;

namespace ziruvav {

class TTreeNode;

// What the window takes from the main window besides the link of TDownloadHost.
class TGetMemoHost : public TDownloadHost {
public:
    virtual TDownloads& Downloads() = 0;
    // The name of the linked meter (a "none" entry while there is none).
    virtual QString DeviceName() = 0;
    // The close-after flag: the box's start state, written back when the window goes.
    virtual bool CloseAfterFlag() = 0;
    virtual void SetCloseAfterFlag(bool on) = 0;
    // Closes the main window's message that a download prevents closing, if shown.
    virtual void CloseClosingRefusal() {}
    virtual void GetMemoDestroyed() {}
    // Shows a notice of the link's end (warning icon, OK) once the event at hand is done.
    virtual void ShowLinkNotice(const QString& text, const QString& caption);
};

class TFormGetMemo : public QWidget, public TDownloadWindow {
    Q_OBJECT
public:
    TFormGetMemo(QWidget* owner, int lang, TGetMemoHost& host);
    ~TFormGetMemo() override;

    // False (after the busy message) while a download is active or holds its buffer.
    bool CheckNotBusy();
    void ShowProgress(QWidget* button);
    // Cleans the edit's text (see FilterCellText of ZiruvavGetMemoData.h) and gives it.
    QString FilterCellText(bool final);
    // Reads the edit into the 99 wanted flags, asking about corrected text; false when
    // nothing is to be downloaded.
    bool ParseCellRanges(std::array<uint8_t, DownloadItems>& flags);
    void SetEnglishCaptions();
    QString Caption() const;

    // Buttons and events (public for tests, as the user presses them).
    void BtnAskMeasClick();
    void BtnAskHistClick();
    void BtnGetCheckedMeasClick();
    void BtnGetCheckedHistClick();
    void BtnGetMeasCellClick();
    void BtnGetHistCellClick();
    void BtnGetCurrentMeasClick();
    void BtnCheckAllCellClick();
    void BtnSTOPClick();
    void CheckAll(QListWidget* list, bool on);
    void TimerOnTimer();

    // TDownloadWindow
    void MeasurementsReceived() override;
    void HistoryReceived() override;
    void SetProgress(int percent) override;
    void SetRemainingTime(const QString& text) override;
    void HideProgress() override;
    void UpdateButtons() override;
    void EnableCurrentCell(bool on) override;
    void HoldTimer(bool hold) override;
    bool Mark(int kind) const override { return kind == 0 ? measMark_ : histMark_; }
    void ClearMark(int kind) override { (kind == 0 ? measMark_ : histMark_) = false; }
    bool DownloadFlag() const override { return downloadFlag_; }
    bool CloseWhenCompleted() const override;
    void CloseSoon() override;
    void ShowResult(const QString& text) override;
    void ShowNotice(const QString& text) override;

    // Window parts (design names).
    QListWidget* ChLBMeas() const { return chlbMeas_; }
    QListWidget* ChLBHist() const { return chlbHist_; }
    QLineEdit* EditIndexCell() const { return editIndexCell_; }
    QCheckBox* ChBCloseAfter() const { return chbCloseAfter_; }
    QFrame* PanelProgress() const { return panelProgress_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QLabel* LTimeToEnd() const { return lTimeToEnd_; }
    QLabel* LDescrTime() const { return lDescrTime_; }
    QPushButton* Button(const QString& name) const;
    bool AskDestinationFlag() const { return askDestination_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    enum class Start { Browse, Checked, Cells, Current };
    void StartTransfer(int kind, Start how, QWidget* button);
    void ChLBClick(QListWidget* list, QListWidgetItem* item);
    void ChLBClickCheck(QListWidget* list, QListWidgetItem* item);
    void EditIndexCellChange();
    void BuildWindow();
    void LayoutWindow();
    // The MEASURES (kind 0) or HISTORIES (1) node of the destination, chosen when asked
    // for; none when there is none (the download then ends).
    TTreeNode* Destination(int kind);
    // Files one item; false when the download must end (no destination).
    bool FileItem(int kind, QByteArray block, const QString& listText, int number, uint8_t deviceCode,
                  int16_t rangeLow, int16_t rangeHigh, const QString& comment, const TLevelLimits* limits);
    bool ListHas(QListWidget* list, const QString& text) const;
    int Lang() const { return lang_; }
    bool MeterNamed();

    TGetMemoHost& host_;
    int lang_ = 0;
    bool firstActivation_ = true;
    bool askDestination_ = false;
    int lastClickedMeas_ = -1;
    int lastClickedHist_ = -1;
    bool measMark_ = false;
    bool histMark_ = false;
    bool downloadFlag_ = false;
    bool closing_ = false;
    bool closeQueued_ = false;
    TConfirmForm* busyDialog_ = nullptr;
    int progressHeightShort_ = 0;
    int progressHeightLong_ = 0;

    QLabel* labelCheckMeas_ = nullptr;
    QLabel* labelCheckHist_ = nullptr;
    QLabel* labelGetMem_ = nullptr;
    QLabel* labelHint_ = nullptr;
    QListWidget* chlbMeas_ = nullptr;
    QListWidget* chlbHist_ = nullptr;
    QLineEdit* editIndexCell_ = nullptr;
    QCheckBox* chbCloseAfter_ = nullptr;
    QFrame* panelMeas_ = nullptr;
    QFrame* panelHist_ = nullptr;
    QFrame* panelCells_ = nullptr;
    QFrame* panelProgress_ = nullptr;
    QLabel* labelProgress_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QLabel* lDescrTime_ = nullptr;
    QLabel* lTimeToEnd_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace ziruvav
