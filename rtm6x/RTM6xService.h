#pragma once
// TFormService: RTM6x's service window, in Polish only, with three pages chosen by a
// tab strip at its bottom: "USTAWIENIA" (the meter's parameters, serial number, year
// and clock), "FLASH" (a viewer of the meter's FLASH pages) and "PORT" (hand-made
// request frames and raw bytes). It puts whole request blocks into the main window's
// queue, every service-mode request between an enter and a leave block, and kicks
// the scheduler.
#include <QWidget>

#include <array>
#include <cstdint>

#include "RTM6xWindows.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TIntEdit2;

namespace meterlink {
class TDualBuf;
}

namespace rtm6x {

class TMainForm;

class TFormService : public QWidget, public TServiceWindow {
    Q_OBJECT
public:
    explicit TFormService(TMainForm& main);
    ~TFormService() override;

    // ---- TServiceWindow ----
    QWidget* Widget() override { return this; }
    void HandleServiceReply(const QByteArray& frame) override;
    void RequestMissingValues(bool kick) override;
    void ShowMeterClock(TDateTime value) override;
    void ClickRefresh() override { BtnRefreshClick(); }

    // ---- the settings page ----
    void BtnSetClick();
    void BtnContClick(bool up);
    void BtnSetSNClick();
    void BtnSetDTClick();
    void BtnRefreshClick();
    void UpdateControls();
    bool AllKnown() const { return paramsKnown_ && contrastKnown_ && serialKnown_; }
    // ---- the FLASH page ----
    void EditFlashChange();
    void BtnFlashOKClick();
    void BtnClearClick();
    void ShowReadout();
    // ---- the PORT page ----
    // Sends command row 0..4, or buffer row 5..9.
    void SendRow(int row);

    // ---- parts, for the tests ----
    QTabBar* Tabs() const { return tabs_; }
    QLabel* Header() const { return header_; }
    QLabel* ReadValue(int row) const { return read_[size_t(row)]; }   // mic, lang, hist, contrast, SN, year, clock
    QComboBox* Microphone() const { return cbMic_; }
    QComboBox* LanguageList() const { return cbLang_; }
    QCheckBox* DataLogger() const { return chbHist_; }
    TIntEdit2* Contrast() const { return editContrast_; }
    QLineEdit* SerialBox() const { return editSN_; }
    QLineEdit* YearBox() const { return editYear_; }
    QPushButton* SetButton() const { return btnSet_; }
    QPushButton* SetSNButton() const { return btnSetSN_; }
    QLineEdit* FlashEntry(int i) const { return flashEdits_[size_t(i)]; }
    QLabel* FlashKind(int i) const { return flashKinds_[size_t(i)]; }
    QPushButton* FlashButton() const { return btnFlashOK_; }
    meterlink::TDualBuf* Pane() const { return pane_; }
    QToolButton* BigEndian() const { return btnBigEn_; }
    QLabel* Offset() const { return labelOffset_; }
    QLabel* Address() const { return labelAddress_; }
    QLabel* ReadoutValue(int i) const { return readoutValues_[size_t(i)]; }
    QLineEdit* CommandBox(int row) const { return cmdBoxes_[size_t(row)]; }
    QLineEdit* DataBox(int row) const { return dataBoxes_[size_t(row)]; }   // 0..4 data, 5..9 buffers

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildSettingsPage(QWidget* page);
    void BuildFlashPage(QWidget* page);
    void BuildPortPage(QWidget* page);
    void TabChanged(int index);
    void Queue(std::initializer_list<QByteArray> blocks, bool kick = true);
    void FlashReply(const QByteArray& f);
    void CaretMoved(uint32_t position);
    void Selected(uint32_t start, uint32_t length);

    TMainForm& main_;
    bool paramsKnown_ = false, contrastKnown_ = false, serialKnown_ = false;
    QLabel* header_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    // settings
    std::array<QLabel*, 7> read_{};
    QComboBox *cbMic_ = nullptr, *cbLang_ = nullptr;
    QCheckBox* chbHist_ = nullptr;
    TIntEdit2* editContrast_ = nullptr;
    QLineEdit *editSN_ = nullptr, *editYear_ = nullptr;
    QPushButton *btnSet_ = nullptr, *btnSetSN_ = nullptr, *btnSetDT_ = nullptr, *btnRefresh_ = nullptr;
    QToolButton *btnContDown_ = nullptr, *btnContUp_ = nullptr;
    // FLASH
    std::array<QLineEdit*, 3> flashEdits_{};
    std::array<QLabel*, 3> flashKinds_{};
    QPushButton* btnFlashOK_ = nullptr;
    meterlink::TDualBuf* pane_ = nullptr;
    QLabel *labelOffset_ = nullptr, *labelAddress_ = nullptr;
    std::array<QLabel*, 7> readoutValues_{};
    QToolButton *btnBigEn_ = nullptr, *btnClear_ = nullptr;
    uint16_t flashPage_ = 0, flashAddress_ = 0, flashSize_ = 0;
    int64_t caret_ = -1;
    QByteArray atCaret_;
    // PORT
    std::array<QLineEdit*, 5> cmdBoxes_{};
    std::array<QLineEdit*, 10> dataBoxes_{};
};

} // namespace rtm6x
