#pragma once
// TChartBand: a spectrum as vertical bars, one per octave or third-octave band and a
// Sum bar for the total at the right, over a level scale in whole decibels, with the
// band names written upward under the bars and a movable mark (a dotted line over the
// centre of one band bar). A click on a bar asks the owner to move the mark there.
//
// Levels are hundredths of a decibel; -32768 is no value. Bands are numbered as the
// band name table numbers them (third-octave -16 is 25 Hz, 0 is 1 kHz); octave bands
// are those divisible by 3.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace zel40 {

using TBufData = std::vector<int16_t>;

// ---- Geometry, free of widgets -------------------------------------------------------
struct TBarPlace {
    int Left = 0, Right = 0, Centre = 0;
};

struct TChartLayout {
    int Margin = 0;       // 3 with the edge, else 0; plus the indent
    int Tick = 2;
    int AxisX = 0;        // the level axis
    int RightX = 0;       // the right edge of the plot
    int BottomArea = 0;   // height of the band names' area
    int BottomLimit = 0;  // height less the margin
    int Gap = 0, BarWidth = 0, SumGap = 0, SumWidth = 0;
    std::vector<TBarPlace> Bars;   // the band bars, the Sum bar last
};

// The bands that get a name under their bar: every octave band from the first (rounded,
// or the next one when the rounding falls below it) up to the last.
std::vector<int> LabelledBands(int first, int last);
// Places `barCount` bars (the Sum bar included) between the axis and the right edge.
void PlaceBars(TChartLayout& layout, int barCount, bool thirdOctave);

// One label of the level scale: its value, the y of its tick and the top of its text.
struct TScaleMark {
    int Value = 0;
    int Y = 0;
    int LabelTop = 0;
    bool Grid = false;    // a dotted grid line goes with it
};
// The scale's labels: the maximum, the minimum, and between them the steps of the
// smallest multiple of 10 dB whose labels clear the maximum's label, down to one
// label height above the minimum's. Empty unless minimum < maximum.
std::vector<TScaleMark> ScaleMarks(int minimum, int maximum, int baseline, double pixelsPerHundredth,
                                   int fontHeight, int internalLeading);
// The y of a level: baseline - round((v - minimum) * pixels per hundredth).
int LevelY(int value, int minimum, int baseline, double pixelsPerHundredth);

// ---- The chart -----------------------------------------------------------------------
class TChartBand : public QWidget {
public:
    // The bands from first to last (in octave mode both rounded to octave bands).
    TChartBand(QWidget* owner, int last, int first, bool thirdOctave);

    // One value per bar (the Sum last), the scale's range and the lower limit. Equal
    // minimum and maximum keep the old values.
    void SetValues(const TBufData& values, int16_t minimum, int16_t maximum, int16_t valUnder);
    void ClearValues();
    int MarkIndex() const { return markIndex_; }
    void SetMarkIndex(int index);
    bool DrawEdge() const { return drawEdge_; }
    void SetDrawEdge(bool on);
    void SetBackColor(const QColor& c);
    QColor BackColor() const { return back_; }
    void SetIndent(int pixels);
    // The Sum bar's name follows the language (0 Polish, 1 English).
    void SetLanguage(int lang);
    void BeginUpdate() { ++hold_; }
    void EndUpdate();

    // For a track bar under the chart.
    int FirstBarCentre() const;
    int LastBandBarCentre() const;
    int BarPitch() const;

    int BarCount() const { return int(values_.size()); }
    int FirstBand() const { return first_; }
    int LastBand() const { return last_; }
    bool ThirdOctave() const { return thirdOctave_; }
    bool HasValues() const { return hasValues_; }
    const TBufData& Values() const { return values_; }
    int16_t Minimum() const { return minimum_; }
    int16_t Maximum() const { return maximum_; }
    int16_t ValUnder() const { return valUnder_; }
    double PixelsPerHundredth() const { return pixelsPerHundredth_; }
    const TChartLayout& Layout() const { return layout_; }
    int Baseline() const { return picture_.height() - layout_.BottomArea; }
    // The drawn picture.
    const QImage& Picture() const { return picture_; }
    QString SumName() const;

    // A click on a band bar (its index) or right of the last band bar (the Sum bar).
    std::function<void(TChartBand*, int index)> OnMarkMouse;
    // The mark moved or the values changed under it: the marked bar's value (-32768 for
    // no mark) and the lower limit.
    std::function<void(TChartBand*, int index, int16_t value, int16_t valUnder)> OnMarkChange;
    // A click that hit no band bar.
    std::function<void(TChartBand*, QMouseEvent*)> OnMouseDown;
    std::function<void(TChartBand*)> OnResize;

    // Colours of the bars.
    static QColor BandColor() { return QColor(51, 153, 255); }
    static QColor SumColor() { return QColor(0, 102, 204); }
    static QColor MarkColor() { return QColor(64, 64, 64); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void LayoutBars(int width, int height);
    void Redraw();
    void DrawMark(QPainter& p);
    void FireMarkChange();

    int first_ = 0, last_ = 0;
    bool thirdOctave_ = false;
    TBufData values_;
    int16_t valUnder_ = -32768;
    int16_t minimum_ = 0, maximum_ = 0;
    double pixelsPerHundredth_ = 0.01;
    bool hasValues_ = false;
    int language_ = 0;
    int layoutLanguage_ = -1;
    int hold_ = 0;
    int markIndex_ = 0;
    bool drawEdge_ = false;
    int indent_ = 0;
    bool grid_ = true;
    QColor back_ = Qt::white;
    TChartLayout layout_;
    QImage picture_;
};

// Text turned 90 degrees, reading upward: its cell covers x to x + font height and y to
// y + text width (its lower end at y + width).
void DrawRotatedText(QPainter& p, int x, int y, const QString& text);

} // namespace zel40
