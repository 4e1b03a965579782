#pragma once
// TFormCOMParam: the modal dialog for the line settings of the serial port (baud rate,
// parity, data bits, stop bits), opened by the meter programs' main windows with the
// port's current settings and their default ones. After OK the caller reads
// LineSettings().
#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zel40 {

class TFormCOMParam : public QDialog {
    Q_OBJECT
public:
    // Line settings as indices: baud rate (0..13), parity (0..4), data bits (0..4 for
    // 4..8), stop bits (0..2).
    using TLine = std::array<uint8_t, 4>;

    TFormCOMParam(QWidget* owner, const TLine& defaults, const TLine& current, int languageIndex);

    // The chosen settings: the baud index of the selected rate, then the parity, data
    // bits and stop bits chosen.
    TLine LineSettings() const;
    void BtnSetDefaultClick();

    QComboBox* CBBaudRate() const { return cbBaud_; }
    QGroupBox* Group(int i) const { return groups_[size_t(i)]; }   // 0 parity, 1 data bits, 2 stop bits
    QPushButton* BtnSetDefault() const { return btnDefault_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }

private:
    void Build();
    void Layout();
    void ShowSettings(const TLine& line);

    TLine defaults_, current_;
    int lang_;
    QWidget* panelClient_ = nullptr;
    QLabel* labelBaud_ = nullptr;
    QComboBox* cbBaud_ = nullptr;
    std::array<QGroupBox*, 3> groups_{};
    std::array<QButtonGroup*, 3> buttons_{};
    QPushButton* btnDefault_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnOK_ = nullptr;
};

} // namespace zel40
