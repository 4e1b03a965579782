#pragma once
// The sound level meter screen (mode 0): two channel panels of 15 readings, each a name
// and a value in the markup label; a reading below its lower limit shows the down
// arrow. The result panels and the labels are those of the Infra G screen as well.
#include <QFrame>
#include <QRect>
#include <QWidget>

#include <array>
#include <vector>

#include "ZEL40Screen.h"

namespace zel40 {

class TLabelParam;
class TMainForm;

// A result panel: while its screen's mode has data, the highlighted rows' bands are
// painted across it in the highlight colour.
class TResultPanel : public QFrame {
public:
    TResultPanel(TMainForm& main, int mode, QWidget* parent);
    std::vector<QRect> Bands;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TMainForm& main_;
    int mode_;
};

// The label settings shared by both screens: "Arial" 14 points bold, descending
// subscripts, cut superscripts and minimum height; values right-justified with a fixed
// width and their subscripts on the baseline.
TLabelParam* MakeNameLabel(QWidget* parent, const QColor& colour);
TLabelParam* MakeValueLabel(QWidget* parent, const TLabelParam* name);
// The colours of the rows: the button face, and the highlight of highlighted rows.
QColor FaceColour();
QColor HighlightColour();

class TFormMeter : public QWidget, public TLiveScreen {
public:
    TFormMeter(TMainForm& main, QWidget* parent);

    QWidget* Widget() override { return this; }
    void UpdateControls() override {}
    void ClearResults() override;
    void ShowResults(const QByteArray& poll) override;
    void SetLanguage() override {}

    // Lays both channel panels out and gives the size they need.
    void LayoutPanels(int* width, int* height);
    // The value of a reading: the level, " dB" as a subscript, the arrow when it is
    // below the limit.
    static QString LevelWithUnit(const TMainForm& main, int level, int lowerLimit);
    // The row of time weighting j (0 F, 1 S, 2 I) and kind l (0 SPL, 1 min, 2 max), and
    // of the further readings k (0 peak ... 5 exposure over T).
    static int GridRow(int j, int l) { return l + 3 * j; }
    static int ExtraRow(int k) { return 9 + k; }

    TResultPanel* Panel(int channel) const { return panels_[size_t(channel)]; }
    TLabelParam* NameLabel(int channel, int row) const { return names_[size_t(channel)][size_t(row)]; }
    TLabelParam* ValueLabel(int channel, int row) const { return values_[size_t(channel)][size_t(row)]; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TMainForm& main_;
    std::array<TResultPanel*, 2> panels_{};
    std::array<std::array<TLabelParam*, 15>, 2> names_{};
    std::array<std::array<TLabelParam*, 15>, 2> values_{};
};

} // namespace zel40
