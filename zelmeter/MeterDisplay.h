#pragma once
// The ZEL-20 display frame (reply 0x83) and the drawing of its 28 screens.
//
// The analyser never sends its pixels: the display frame names the screen it shows
// and carries that screen's values. TDisplayDecoder checks a frame, keeps a copy of
// it and draws the screen on its TLcdCanvas (MeterLcd.h).
//
// Frame (kind A, little-endian): 0 0x68, 1 length (LE16), 3 0x83, 4 device type 2,
// 5 run flag, 6 screen 0..27, 7..15 the screen fields S7..S15, 16..22 the meter clock
// (s, min, h, day, month, year LE16), 23 filter (0 none, 1 octave, 2 third-octave,
// 3 infrasound), 24 range code, 25 weighting code, 26 third-octave time constant
// (1 FAST), 27 heater, 28..30 integration time (s, min, h), 31..32 exposure time
// (min, h), 33..35 elapsed time (s, min, h), 36 warning flags, 37 battery, level n at
// 36 + 2n (LE16, tenths of a dB, 0 no value), then the 7-byte stored-measurement date
// (screens 8, 9 and 17), then 0x16.
//
// Seam for the main window (TMainForm):
//   - keep the context up to date (language, device chosen, the identification data
//     of the request layer) before calling in;
//   - DecodeDisplayFrame for every reply 0x83 (and again with the kept frame when a
//     language is applied); DrawStartScreen when an identification reply arrives while
//     the last screen is 0; ClearScreen when the device choice goes away;
//   - the running clock of screen 2: the decoder calls OnClock(false) at every frame
//     and OnClock(true) when it drew screen 2; the main window then sets its clock base
//     to the tick count of the moment, starts its 100 ms timer and calls
//     TickDisplayClock with the milliseconds since that base once a second;
//   - after each of these calls, show Canvas().Image() and share it packed with
//     PackDisplayImage(image, ..., Canvas().Background()).
#include "MeterLcd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace zelmeter {

constexpr int kDisplayReply = 0x83;
constexpr int kDisplayMinLength = 39;
constexpr int kScreenCount = 28;

// What the screens read of the main window.
struct TDisplayContext {
    int language = 0;               // 0 Polish, 1 English
    bool deviceChosen = false;      // light green background, else grey
    QString identText;              // identification lines joined by CR LF
    QString firmwareLine;
    int firmwareNumber = 0;
    bool distributorEdition = false;
};

// The text of a level in tenths of a decibel with one decimal and a point:
// 1234 gives "123.4", 50 gives "5.0".
QString FormatDisplayLevel(unsigned level);

// Number of levels in the frame for a filter (28, 34, 60, 6; 0 for other values) and
// the offset of the stored-measurement date record behind them.
int DisplayLevelCount(int filter);
int DisplayDateOffset(int filter);
// Shortest frame a measurement page (screens 23..26) may have for a filter; 0 when
// the filter byte asks for no check.
int DisplayPageMinLength(int filter);

class TDisplayDecoder {
public:
    TDisplayDecoder();

    TDisplayContext& Context() { return context_; }
    const TDisplayContext& Context() const { return context_; }
    TLcdCanvas& Canvas() { return canvas_; }
    const QImage& Image() const { return canvas_.Image(); }

    // Called with false at every frame (stop the clock), with true after screen 2 was
    // drawn (set the clock base to now and start the clock).
    void SetOnClock(std::function<void(bool start)> handler) { onClock_ = std::move(handler); }

    // Checks a whole display frame and draws its screen; false when the frame failed
    // a check or names no screen (the picture keeps the previous screen).
    bool DecodeDisplayFrame(const uint8_t* frame, int size);
    bool DecodeDisplayFrame(const QByteArray& frame)
    {
        return DecodeDisplayFrame(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    }
    // Redraws the clock line of screen 2 with the kept frame's time advanced by
    // elapsedMs (wrapped at 24 hours). Nothing unless the kept frame shows screen 2 and
    // holds a valid time of day.
    void TickDisplayClock(uint32_t elapsedMs);
    // The start screen with the firmware line (screen 0).
    void DrawStartScreen();
    // A blank display in the colour of the moment.
    void ClearScreen();

    // The frame that passed the checks last (empty before one did).
    const QByteArray& CurrentFrame() const { return frame_; }
    // Its screen number, -1 before one.
    int CurrentScreen() const;

private:
    // Frame access, never past the frame.
    int B(int offset) const;
    int W(int offset) const;
    int S(int n) const { return B(n); }
    unsigned Level(int n) const;
    bool HasDate() const;

    QString Tx(const char* pl, const char* en) const;
    void Title(int x, const char* pl, const char* en);
    void Key(int x, int y, TLcdSymbol symbol, bool always = false);
    void OkEnter();
    void DateRecord(int x1, int y1, int x2, int y2);
    void DrawScreen(int screen);

    void Screen1();
    void Screen2();
    void ScreenTimeEdit(int screen);
    void Screen7();
    void ScreenCell(int screen);
    void Screen10();
    void Screen11();
    void Screen12();
    void Screen13();
    void ScreenNoData(bool clearTitle);
    void Screen15();
    void Screen16();
    void Screen17();
    void Screen18();
    void Screen21();
    void Screen27();
    void MeasurementPage(int page);
    void PageFilter0();
    void PageFilter3(int page);
    void PageSpectrum(int page);
    void PageOctave4();

    void LevelLine(int line, unsigned level, bool marked);
    void BandValue(unsigned level, bool marked, int fixedX);
    void DrawSpectrumBars(int page);
    void DrawLevelBar(int width, int bottom, int x);
    void DrawStatusColumn(int page);
    void DrawRunState();
    void DrawElapsed(int x, int y);

    TDisplayContext context_;
    TLcdCanvas canvas_;
    QByteArray frame_;
    std::function<void(bool)> onClock_;
};

} // namespace zelmeter
