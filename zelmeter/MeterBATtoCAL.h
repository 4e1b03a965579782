#pragma once
// Battery indicator calibration of the ZEL-20: the arithmetic, the read-outs, the
// voltage edits and the dialog `TFormBATtoCAL` in which the technician types the
// voltage actually set at the adjustable supply. Polish only.
//
// The analyser turns its raw battery reading into volts as reading * gain + offset.
// Two readings at two known voltages U1 < U2 give
//   gain = (U2 - U1) / (raw2 - raw1),  offset = U1 - raw1 * gain.
//
// Battery reply 0xE2: 0..4 head, 5 raw reading (LE16), 7 gain (float), 11 offset
// (float), 15 indicator level 0..4, 16 0x16.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelmeter {

constexpr int kBatteryReplyLength = 17;
// CalVoltages: low 16 bits U1, high 16 bits U2, hundredths of a volt.
constexpr uint32_t kDefaultCalVoltages = (770u << 16) | 570u;

struct TBatteryReading {
    uint16_t raw = 0;
    float gain = 0;
    float offset = 0;
    int level = 0;
    float Volts() const { return float(raw) * gain + offset; }
};
// The reading of a 0xE2 reply; nullopt when it is shorter than 17 bytes.
std::optional<TBatteryReading> ParseBatteryReply(const uint8_t* frame, int length);
// "75%" for level 3.
QString BatteryLevelText(int level);
// 2 decimals below 10 V, 1 from 10 V, none from 100 V, the decimal separator of the
// locale, then "V": 7.234 gives "7.23V" (or "7,23V").
QString BatteryVoltageText(float volts, QChar separator);
// Gain and offset from two readings; false when the readings are equal or the
// result is no finite number.
bool ComputeBatteryCalibration(double u1, double u2, uint16_t raw1, uint16_t raw2, float& gain, float& offset);
// The settings value DefaultBAT as CalVoltages (U2 above 10.00 V becomes 7.70 V, then
// U1 above 10.00 V becomes 5.70 V); no value keeps the built-in voltages.
uint32_t CalVoltagesFromDefaultBat(std::optional<int32_t> value);
int32_t DefaultBatFromVoltages(double u1, double u2);

// The filter of a voltage edit on every change: "," and "." become the separator;
// only digits and the separator stay, after the first separator only digits; cut to
// 4 characters with a separator, 3 without. `caret` (in and out) keeps its place.
QString FilterVoltageText(const QString& text, QChar separator, int* caret = nullptr);
// On leaving the edit: the number rounded to two decimals (halves to even) and
// written back in its shortest form; nullopt for an empty or unreadable text.
std::optional<QString> NormaliseVoltageText(const QString& text, QChar separator);
// The number of a voltage text; nullopt when it is none.
std::optional<double> VoltageValue(const QString& text, QChar separator);
// The locale's decimal separator.
QChar VoltageSeparator();

// Installs the voltage edit behaviour on a line edit: the filter, the rounding on
// leaving, Esc back to the text on entry. `onEnter` runs after Enter left the edit.
void SetupVoltageEdit(QLineEdit* edit, std::function<void()> onEnter);

class TFormBATtoCAL : public QDialog {
public:
    // The target voltage is shown with one decimal and starts the edit.
    TFormBATtoCAL(QWidget* owner, double target);
    // The voltage typed (valid after OK).
    double Voltage() const;

    QLineEdit* EditU() const { return editU_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }
    QLabel* LabelTarget() const { return labelTarget_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* labelTarget_ = nullptr;
    QLineEdit* editU_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace zelmeter
