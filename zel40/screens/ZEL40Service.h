#pragma once
// TFormService: ZEL40's service window, in Polish only: the meter's serial number and
// production year, its additional functions, the language of its display, and its
// clock set to the PC's. It reads what the meter reports and marks the writes in the
// meter record; the scheduler enters and leaves the meter's service mode around the
// service requests by itself. Modeless; closing frees it.
#include <QDialog>

#include <array>
#include <functional>

#include "ZEL40Windows.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zel40 {

class TFrameCheckBox;
class TMainForm;

class TFormService : public QDialog, public TMeterWindow {
public:
    explicit TFormService(TMainForm& main);
    ~TFormService() override;

    // ---- the main window's hooks ----
    QWidget* Widget() override { return this; }
    void UpdateControls() override;
    void ServiceReply(const QByteArray& frame) override { HandleServiceReply(frame); }
    void ServiceStartOver() override { RefreshValues(); }
    void LinkStatus(int, const QString&) override { UpdateControls(); }
    void ShowMeterClock(TDateTime value) override;
    void TickMeterClock(TDateTime value) override { ShowMeterClock(value); }

    void RefreshValues();
    void HandleServiceReply(const QByteArray& frame);

    // Called when the window goes (the main window sets it).
    std::function<void()> OnClosed;

    // ---- handlers (public for the tests) ----
    void BtnSetSNClick();
    void BtnSetAddClick();
    void BtnSetDTClick();

    // ---- parts, for the tests ----
    QLineEdit* EditSerial() const { return editSerial_; }
    QLineEdit* EditYear() const { return editYear_; }
    QComboBox* CBLang() const { return cbLang_; }
    TFrameCheckBox* Option(int bit) const { return options_[size_t(bit)]; }
    QLabel* OptionValue(int bit) const { return optionValues_[size_t(bit)]; }
    QLabel* OptionName(int bit) const { return optionNames_[size_t(bit)]; }
    QLabel* SerialValue() const { return serialValue_; }
    QLabel* YearValue() const { return yearValue_; }
    QLabel* LangValue() const { return langValue_; }
    QLabel* DateValue() const { return dateValue_; }
    QLabel* TimeValue() const { return timeValue_; }
    QPushButton* BtnSetSN() const { return btnSetSN_; }
    QPushButton* BtnSetAdd() const { return btnSetAdd_; }
    QPushButton* BtnSetDT() const { return btnSetDT_; }
    QPushButton* BtnRefresh() const { return btnRefresh_; }
    QPushButton* BtnClose() const { return btnClose_; }
    // The PC's clock (tests put their own in).
    std::function<TDateTime()> PcClock;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormCreate();
    void Layout();
    void Place();
    void ShowSerialYear(uint16_t serial, uint16_t year);
    void ShowOptions(uint16_t word);
    void EnableOptions(uint16_t mask);
    void MarkDifferences();
    void OptionClick(int bit);
    void EditChange(QLineEdit* edit);

    TMainForm& main_;
    bool serialKnown_ = false, functionsKnown_ = false, languageKnown_ = false;
    uint16_t serial_ = 0, year_ = 0, functions_ = 0;
    uint8_t language_ = 0;
    int namedRows_ = 0;

    std::array<TFrameCheckBox*, 16> options_{};
    std::array<QLabel*, 16> optionNames_{}, optionValues_{};
    QLabel *headParams_ = nullptr, *headRead_ = nullptr, *headSet_ = nullptr, *labelSerial_ = nullptr,
           *labelYear_ = nullptr, *headFunctions_ = nullptr, *labelLang_ = nullptr, *labelDate_ = nullptr,
           *labelTime_ = nullptr;
    QLabel *serialValue_ = nullptr, *yearValue_ = nullptr, *langValue_ = nullptr, *dateValue_ = nullptr,
           *timeValue_ = nullptr;
    QLineEdit *editSerial_ = nullptr, *editYear_ = nullptr;
    QComboBox* cbLang_ = nullptr;
    std::array<QFrame*, 4> bevels_{};
    QPushButton *btnSetSN_ = nullptr, *btnSetAdd_ = nullptr, *btnSetDT_ = nullptr, *btnRefresh_ = nullptr,
                *btnClose_ = nullptr;
};

} // namespace zel40
