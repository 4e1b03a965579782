#pragma once
// A small round lamp of 15 x 15 pixels in one of five colours, lit or dark, and its
// flash: the link activity light of the meter programs.
//
// The lamp is cut from a built-in sheet of 5 x 2 cells (column: colour, row 0 dark,
// row 1 lit) through a round mask; what lies outside the round shape shows the parent.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

enum TLEDColor : uint8_t { cLED_Blue, cLED_Green, cLED_Yellow, cLED_Red, cLED_White };

class TDiodeLED2 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 15;

    explicit TDiodeLED2(QWidget* owner = nullptr);

    TLEDColor LEDColor() const { return color_; }
    void SetLEDColor(TLEDColor c);
    bool LEDON() const { return on_; }
    void SetLEDON(bool on);
    // A dark lamp is drawn white whatever its colour.
    bool WhiteOFF() const { return whiteOff_; }
    void SetWhiteOFF(bool on);

    // Flashes the lamp in the colour for the duration, then it is dark again and takes
    // back the colour it had (shown at its next drawing).
    void Blink(int durationMs, TLEDColor color);

    // The sheet cell that the lamp shows now: its colour and whether it is lit.
    TLEDColor ShownColor() const { return shownColor_; }
    bool ShownLit() const { return shownLit_; }
    // The 75 x 30 sheet and the 15 x 15 mask the lamp is drawn from.
    static const QImage& Sheet();
    static const QImage& Mask();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TLEDBlinkThread;
    void Draw();

    TLEDColor color_ = cLED_White;
    bool on_ = false;
    bool whiteOff_ = false;
    TLEDColor shownColor_ = cLED_White;
    bool shownLit_ = false;
    int flashes_ = 0;              // flashes running
    TLEDColor rest_ = cLED_White;  // the colour before the first of them
};

// One flash of a lamp. It only waits; lighting and darkening run on the main thread.
// It restores the colour it found when it began, and deletes itself when it ends (or
// when the lamp goes first).
class TLEDBlinkThread : public QObject {
    Q_OBJECT
public:
    TLEDBlinkThread(TDiodeLED2* lamp, int durationMs, TLEDColor restore);
    void Start();

private:
    void Finish();

    QPointer<TDiodeLED2> lamp_;
    int duration_;
    TLEDColor restore_;
};
