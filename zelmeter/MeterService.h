#pragma once
// `TFormService`: the maker's workshop window inside ZEL_Meter ("ZEL-20 TRYB
// SERWISOWY", Polish only). Four pages: the EEPROM of the analyser's USB controller
// (identity and serial number, also written into the analyser), the battery
// indicator calibration (MeterBATtoCAL.h), the analyser's configuration byte and its
// FLASH memory test.
//
// Seam for the main window: it implements TServiceHost and
//   - creates the window with the port type in force (0 USB, 1 serial) and show()s
//     it (not modal; it deletes itself when closed and tells the host);
//   - passes every frame it takes from the port to HandleServiceReply, every port
//     status change to SetLinkState and calls RefreshAll when the chosen device
//     changes.
// The window sends its requests through the host's request layer (TZel20Requests)
// and uses the host's USB component for the EEPROM.
//
// Configuration byte: box i shows bit i; a box is ticked when its bit is 0 in the
// analyser's byte, and the byte sent is the complement of the ticked bits.
//
// Settings: HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL-20, DefaultConfig (the default
// configuration byte) and DefaultBAT (the calibration voltages), read when the
// window is made and written only by its save buttons.
#include "USB_FT8U2xx.h"
#include "ZelRequests.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;

namespace zelmeter {

class TFormBATtoCAL;
class TFormService;

// What the service window needs of the main window.
class TServiceHost {
public:
    virtual ~TServiceHost() = default;
    // The request layer: builders that write to the port and the pending records.
    virtual TZel20Requests& Requests() = 0;
    // The USB port component (null when there is none).
    virtual meterlink::TFtdiUSB* UsbComponent() = 0;
    // The serial port component holds an open port.
    virtual bool SerialPortOpen() const = 0;
    // The window is going away: forget it.
    virtual void ServiceWindowDestroyed(TFormService* window) = 0;
};

extern const char* const kServiceSettingsKey;     // HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL-20

// The expected EEPROM contents of the analyser's USB controller.
constexpr uint16_t kEepromVendorId = 0x0403;
constexpr uint16_t kEepromProductId = 0x6001;
constexpr uint16_t kEepromMaxPower = 50;
extern const char* const kEepromManufacturer;     // "TAVORIX"
extern const char* const kEepromDescription;      // "ZEL-20"
constexpr uint16_t kEepromUsbVersion = 0x0110;
// Sets the switches of the record to the expected ones: PnP on, self powered and
// remote wake-up off, a BM chip without isochronous endpoints or suspend pull-downs,
// reporting its serial number and USB version 1.10.
void SetExpectedEepromFlags(meterlink::TFtProgramData& record);
// True when the record's switches are the expected ones.
bool EepromFlagsAsExpected(const meterlink::TFtProgramData& record);

// Serial numbers SN1/SN2 are equal when the texts are, or when both split at their
// first "/" into parts that read as equal numbers ("7/2024" and "007/2024").
bool SerialNumbersMatch(const QString& a, const QString& b);
// The lines of the EEPROM information box: name, padding, TAB, value (the widths
// measured in `font`).
QString EepromInfoText(const meterlink::TFtProgramData& record, const QFont& font);

class TFormService : public QWidget {
public:
    enum Page { PageEEPROM, PageBAT, PageCONFIG, PageFLASH };
    static constexpr int kRows = 8;

    TFormService(TServiceHost& host, int portType);
    ~TFormService() override;

    void RefreshAll();
    void HandleServiceReply(const uint8_t* frame, int length);
    void HandleServiceReply(const QByteArray& frame)
    {
        HandleServiceReply(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    }
    void SetLinkState(int index, const QString& text);
    void ShowPage(int page);

    // State (read by tests).
    int PortType() const { return portType_; }
    int LinkState() const { return linkState_; }
    int MeterScreen() const { return meterScreen_; }
    int MeterConfig() const { return meterConfig_; }
    int EditedConfig() const { return editedConfig_; }
    int ConfigDefault() const { return configDefault_; }
    uint32_t MeterVersion() const { return meterVersion_; }
    QString MeterSerial() const { return meterSerial_; }
    uint32_t CalVoltages() const { return calVoltages_; }
    int CalStep() const { return calStep_; }
    const meterlink::TFtProgramData& EepromRecord() const { return record_; }
    bool BatteryTimerActive() const;

    // Controls (tests drive them as a user would).
    QTabBar* TabSet() const { return tabs_; }
    QLabel* CaptionLine() const { return caption_; }
    QLineEdit* EditVID() const { return editVID_; }
    QLineEdit* EditPID() const { return editPID_; }
    QLineEdit* EditPower() const { return editPower_; }
    QLineEdit* EditSN1() const { return editSN1_; }
    QLineEdit* EditSN2() const { return editSN2_; }
    QLabel* RowStatus(int row) const { return rowStatus_[row]; }
    QLabel* RowLabel(int row) const { return rowLabel_[row]; }
    QLabel* LabelDevice() const { return labelDevice_; }
    QPushButton* BtnProgram() const { return btnProgram_; }
    QPushButton* BtnErase() const { return btnErase_; }
    QPushButton* BtnInfo() const { return btnInfo_; }
    QLineEdit* EditU1() const { return editU1_; }
    QLineEdit* EditU2() const { return editU2_; }
    QCheckBox* ChBEditDefaultBat() const { return chbEditDefaultBat_; }
    QPushButton* BtnSaveDefBAT() const { return btnSaveDefBAT_; }
    QPushButton* BtnCAL() const { return btnCAL_; }
    QLabel* LwBAT() const { return lwBAT_; }
    QLabel* LuBAT() const { return luBAT_; }
    QCheckBox* ConfigBox(int bit) const { return configBoxes_[bit]; }
    QPushButton* BtnConfig() const { return btnConfig_; }
    QPushButton* BtnSetDefault() const { return btnSetDefault_; }
    QPushButton* BtnSaveConfig() const { return btnSaveConfig_; }
    QPushButton* BtnFlash() const { return btnFlash_; }
    QPushButton* BtnClose() const { return btnClose_; }
    TFormBATtoCAL* CalibrationDialog() const { return calDialog_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Connected() const;
    bool Ready() const { return Connected() && linkState_ == 0; }
    QWidget* BuildEepromPage();
    QWidget* BuildBatPage();
    QWidget* BuildConfigPage();
    QWidget* BuildFlashPage();

    // EEPROM page.
    void ReadUsbEeprom();
    void ShowEepromValues();
    void ClearRecord();
    void CompareEepromRow(int row);
    void CompareAllRows();
    void UpdateEepromButtons();
    void EnableSerialEdits(bool on);
    void EditChange(QLineEdit* edit);
    void BtnProgramClick();
    void BtnEraseClick();
    void BtnInfoClick();
    QString EditedSerial() const;

    // Battery page.
    void UpdateBatControls();
    void StartCalibrationStep(int step);
    void HandleBatteryReply(const uint8_t* frame, int length);
    void CalibrationFailed();
    void TimerTimer();
    void RunBatteryTimer(bool pageChosen = false);
    void SetDefaultBatEditable(bool on);
    void ChBEditDefaultBatClick();
    void BtnSaveDefBATClick();

    // Configuration and FLASH pages.
    void ShowConfiguration();
    void ColourConfigBoxes();
    void ConfigBoxClick();
    uint8_t TickedComplement() const;
    void UpdateConfigButtons();
    void UpdateFlashButton();
    void BtnSaveConfigClick();

    void Message(const QString& text, const QString& caption);

    TServiceHost& host_;
    int portType_;
    int linkState_ = -1;
    int meterScreen_ = -1;
    meterlink::TFtProgramData record_;
    bool recordOk_ = false;
    std::array<bool, kRows> rowOk_{};
    QString meterVersionText_;
    uint32_t meterVersion_ = 0;
    QString meterSerial_;
    int meterConfig_ = -1;
    int editedConfig_ = 255;
    int configDefault_ = 255;
    uint32_t calVoltages_;
    int calStep_ = 0;
    double calU1_ = 0, calU2_ = 0;
    uint16_t calRaw1_ = 0, calRaw2_ = 0;
    QString entryText_;
    bool firstActivation_ = true;
    bool destroying_ = false;

    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QLabel* labelDevice_ = nullptr;
    QLineEdit* editVID_ = nullptr;
    QLineEdit* editPID_ = nullptr;
    QLineEdit* editPower_ = nullptr;
    QLineEdit* editProducer_ = nullptr;
    QLineEdit* editType_ = nullptr;
    QLineEdit* editSN1_ = nullptr;
    QLineEdit* editSN2_ = nullptr;
    std::array<QLabel*, kRows> rowLabel_{};
    std::array<QLabel*, kRows> rowStatus_{};
    QPushButton* btnProgram_ = nullptr;
    QPushButton* btnErase_ = nullptr;
    QPushButton* btnInfo_ = nullptr;
    QLineEdit* editU1_ = nullptr;
    QLineEdit* editU2_ = nullptr;
    QCheckBox* chbEditDefaultBat_ = nullptr;
    QPushButton* btnSaveDefBAT_ = nullptr;
    QPushButton* btnCAL_ = nullptr;
    QLabel* lwBAT_ = nullptr;
    QLabel* luBAT_ = nullptr;
    QWidget* batUpperPanel_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<TFormBATtoCAL> calDialog_;
    std::array<QCheckBox*, 8> configBoxes_{};
    QPushButton* btnConfig_ = nullptr;
    QPushButton* btnSetDefault_ = nullptr;
    QPushButton* btnSaveConfig_ = nullptr;
    QPushButton* btnFlash_ = nullptr;
};

} // namespace zelmeter
