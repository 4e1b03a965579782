#pragma once
// TFormAnalyzer: the live screen of the two analyser modes (kind 1 octaves, mode 1;
// kind 2 third-octaves, mode 2): the band spectrum of the poll reply as a bar chart
// with a Sum bar, a band cursor under the bars, the choice of the levels shown (F, S
// or Leq), the level and name of the band under the cursor, the total, and LASmax,
// LAeq and LCpeak. TDrawTrackBar is the cursor: a track bar whose channel ends in a
// dashed stretch under the Sum bar.
#include <QAbstractSlider>
#include <QByteArray>
#include <QFrame>
#include <QPixmap>
#include <QWidget>

#include <array>

#include "ZEL40Screen.h"

class QLabel;
class TRadioButtonIndex;

namespace zel40 {

class TChartBand;
class TLabelParam;
class TMainForm;

class TDrawTrackBar : public QAbstractSlider {
public:
    explicit TDrawTrackBar(QWidget* owner = nullptr);

    // The width of the dashed stretch at the channel's right end.
    void SetEndWidth(int pixels);
    int EndWidth() const { return endWidth_; }
    // The thumb and the channel.
    QRect ThumbRect() const;
    QRect ChannelRect() const;
    static constexpr int kThumbLength = 16;
    static constexpr int kThumbWidth = 11;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int CentreOf(int value) const;
    int ValueAt(int x) const;
    void MakeFocusPattern();
    void MakeEndSegment();

    int endWidth_ = 0;
    bool dragging_ = false;
    QPixmap focusPattern_, endSegment_;
};

class TFormAnalyzer : public QWidget, public TLiveScreen {
public:
    TFormAnalyzer(TMainForm& main, int kind, QWidget* parent);

    QWidget* Widget() override { return this; }
    void UpdateControls() override {}
    void ClearResults() override;
    void ShowResults(const QByteArray& poll) override;
    void SetLanguage() override;

    // The level, " dB", and the arrow in front when it is below the limit.
    QString LevelWithUnit(int level, int lowerLimit) const;
    // The scale's lowest level from the lower limit of the band chart: the 10 dB step
    // at or below it (one step lower for a negative exact multiple).
    static int ScaleMinimum(int lowerLimit);
    static int ScaleMaximum(uint8_t rangeIndex) { return rangeIndex == 0 ? 10000 : 14000; }

    // ---- handlers (public for the tests) ----
    void TrackBarChange();
    void ChartMarkMouse(int index);
    void ChartMarkChange(int index, int16_t value);
    void WeightingClick();
    void ChartResize();
    void LayoutBottom();

    // ---- parts, for the tests ----
    int Kind() const { return kind_; }
    int FirstBand() const { return first_; }
    TChartBand* Chart() const { return chart_; }
    TDrawTrackBar* TrackBar() const { return track_; }
    TRadioButtonIndex* Choice(int i) const { return choice_[size_t(i)]; }
    QFrame* PanelAnalyzer() const { return panelAnalyzer_; }
    QFrame* PanelBottom() const { return panelBottom_; }
    QLabel* LabelFreq() const { return labelFreq_; }
    QLabel* LabelValue() const { return labelValue_; }
    QLabel* LabelValFreq() const { return labelValFreq_; }
    QLabel* LabelTotal() const { return labelTotal_; }
    TLabelParam* CursorValue() const { return cursorValue_; }
    TLabelParam* TotalValue() const { return totalValue_; }
    TLabelParam* BroadbandName(int i) const { return bbNames_[size_t(i)]; }
    TLabelParam* BroadbandValue(int i) const { return bbValues_[size_t(i)]; }
    const QByteArray& KeptReply() const { return kept_; }
    bool HasData() const { return hasData_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int Checked() const;   // 0 F, 1 S, 2 Leq, -1 none
    void PanelAnalyzerResize();

    TMainForm& main_;
    int kind_;
    int first_, last_;
    int decimals_;
    QFrame* panelAnalyzer_ = nullptr;
    QFrame* panelBottom_ = nullptr;
    TChartBand* chart_ = nullptr;
    TDrawTrackBar* track_ = nullptr;
    std::array<TRadioButtonIndex*, 3> choice_{};
    QLabel* labelFreq_ = nullptr;
    QLabel* labelValue_ = nullptr;
    QLabel* labelValFreq_ = nullptr;
    QLabel* labelTotal_ = nullptr;
    TLabelParam* cursorValue_ = nullptr;
    TLabelParam* totalValue_ = nullptr;
    std::array<TLabelParam*, 3> bbNames_{};
    std::array<TLabelParam*, 3> bbValues_{};
    QByteArray kept_;
    bool hasData_ = false;
};

} // namespace zel40
