#pragma once
// TFormCommon: the common measurement panel under the reading screen: the overload
// flags, the measurement duration, the meter clock, the battery (with its charging
// animation and "AC" on external power) and the history recording state, with the
// Start/Stop button, the reset-previous choice and the Settings button. It raises its
// requests in the main window's meter record; it sends nothing itself.
#include <QPixmap>
#include <QWidget>

#include <array>

#include "ZEL40Windows.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace zel40 {

class TLabelParam;
class TMainForm;

class TFormCommon : public QWidget, public TCommonPanel {
public:
    TFormCommon(TMainForm& main, QWidget* parent);
    ~TFormCommon() override;

    // ---- the live screen ----
    QWidget* Widget() override { return this; }
    void UpdateControls() override;
    void ClearResults() override;
    void ShowResults(const QByteArray& poll) override;
    void SetLanguage() override;
    // ---- the common panel ----
    void SetMode(int mode) override;
    void SetMeasButton(int state) override;
    void ShowHistoryState() override;
    void DrawBattery(uint8_t state) override;
    void AnimateBattery() override;
    void ShowMeterClock(TDateTime value) override;
    void TickMeterClock(TDateTime value) override;
    int NeededHeight() const override;

    // The width of the button column in a language.
    int ButtonColumnWidth(int lang) const;

    // ---- handlers (public for the tests) ----
    void BtnMeasClick();
    void BtnSettingsClick();

    // ---- parts, for the tests ----
    QFrame* PanelSettings() const { return panelSettings_; }
    QPushButton* BtnMeas() const { return btnMeas_; }
    QPushButton* BtnSettings() const { return btnSettings_; }
    QCheckBox* ChBResetPrevMeas() const { return chBReset_; }
    QLabel* ImageBAT() const { return imageBAT_; }
    TLabelParam* NameLabel(int row) const { return names_[size_t(row)]; }
    TLabelParam* ValueLabel(int row) const { return values_[size_t(row)]; }
    const QPixmap& BatteryPicture() const { return battery_; }
    int LaidOutMode() const { return laidOutMode_; }
    bool Cleared() const { return cleared_; }
    int MeasButtonState() const { return measState_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void LayoutRows(int mode, bool first);
    void LayoutColumns();
    void DrawBatteryFrame(QPainter& p);
    void ShowBatteryPicture();
    void SetAcText();
    void SetValue(int row, const QString& text, const QColor& colour = QColor());
    bool Connected() const;
    QString RowName(int row, int lang) const;

    TMainForm& main_;
    QFrame* panelSettings_ = nullptr;
    QLabel* imageBAT_ = nullptr;
    QPushButton* btnMeas_ = nullptr;
    QPushButton* btnSettings_ = nullptr;
    QCheckBox* chBReset_ = nullptr;
    std::array<TLabelParam*, 6> names_{};
    std::array<TLabelParam*, 6> values_{};
    std::array<bool, 6> rowVisible_{};
    std::array<int, 2> valueColumn_{};
    int laidOutMode_ = -1;
    int neededHeight_ = 0;
    int measHeight_ = 0;
    int measState_ = 0;
    bool cleared_ = true;
    QPixmap battery_;
    int batW_ = 17, batH_ = 10;
};

} // namespace zel40
