#pragma once
// The battery picture of RTM6x's result panel: an outline with a tip, and in it a
// question mark (code 0, unknown), a red cross (1, fault), nothing (2, empty) or one to
// four bars (3..6); while the meter charges, an animation steps the bars and a grey bar
// runs through a full battery.
#include <QFont>
#include <QImage>
#include <QWidget>

namespace rtm6x {

// The picture's size for the font of its row: as high as the font's ascent less its
// internal leading plus 6, as wide as twice that less 1 rounded down to a multiple of 4,
// plus 5 (17 when that is under 9).
QSize BatteryImageSize(const QFont& rowFont);

// Draws the outline: black, white inside, the two rightmost columns in the panel colour
// but for the tip (2 pixels wide, a third of the height but at least 3, centred).
void DrawBatteryFrame(QImage& image, const QColor& panel);
// The picture of a code (above 6 counts as 0); `textFont` draws the question mark.
void DrawBatteryCode(QImage& image, int code, const QColor& panel, const QFont& textFont);
// One step of the charging animation with the meter's code: the next step to draw,
// from the step before (the rules of the meter's display).
int NextAnimationStep(int code, int step);
// Draws an animation step: the outline, min(step, 6) - 2 bars, and for a full battery
// (code 6 and above) from step 8 a grey bar at position step - 8.
void DrawBatteryStep(QImage& image, int code, int step, const QColor& panel);

class TBatteryImage : public QWidget {
public:
    explicit TBatteryImage(QWidget* parent = nullptr);
    void SetSizeFor(const QFont& rowFont);
    void SetTextFont(const QFont& f) { textFont_ = f; }
    void ShowCode(int code);
    void ShowStep(int code, int step);
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor Panel() const;
    QImage image_;
    QFont textFont_;
};

} // namespace rtm6x
