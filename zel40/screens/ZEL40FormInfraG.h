#pragma once
// The Infra G screen (mode 3): nine readings on two panels, the right panel's first row
// empty; the panels widen to the width the main window gives.
#include "ZEL40FormMeter.h"

namespace zel40 {

class TFormInfraG : public QWidget, public TLiveScreen {
public:
    TFormInfraG(TMainForm& main, QWidget* parent);

    QWidget* Widget() override { return this; }
    void UpdateControls() override {}
    void ClearResults() override;
    void ShowResults(const QByteArray& poll) override;
    void SetLanguage() override {}

    // Widens the two panels to a total width and gives the form that size; nothing
    // when the panels are as wide already.
    void FitToWidth(int width, int height);
    QSize NaturalSize() const { return natural_; }

    TResultPanel* Panel(int side) const { return panels_[size_t(side)]; }
    TLabelParam* NameLabel(int reading) const { return names_[size_t(reading)]; }
    TLabelParam* ValueLabel(int reading) const { return values_[size_t(reading)]; }
    // Readings 0 to 4 on rows 0 to 4 of the left panel, 5 to 8 on rows 1 to 4 of the right.
    static void LabelPlace(int reading, int* side, int* row);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Widen(int width);

    TMainForm& main_;
    std::array<TResultPanel*, 2> panels_{};
    std::array<TLabelParam*, 9> names_{};
    std::array<TLabelParam*, 9> values_{};
    QSize natural_;
    bool fitting_ = false;
};

} // namespace zel40
