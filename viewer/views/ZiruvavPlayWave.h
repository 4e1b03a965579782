#pragma once
// The player window: plays one range of a sound file, or a list of its segments as one
// timeline, with a seek bar, transport buttons, a "+20dB" switch, a volume bar kept in
// step with the system's wave volume, and an error button; it reports the play
// position in milliseconds. With the seek bar, the volume bar and the mixer.
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QSlider>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "UnitWaveOut.h"
#include "ViewerServices.h"
#include "WindowPlace.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace ziruvav {

// A horizontal track bar drawn and handled as the system's track bar: a sunken
// channel, a raised thumb of the given length (across the channel), no ticks; the
// keys Left/Up and Right/Down step by the line size, Page Up/Page Down by the page
// size, Home and End go to the ends; a click beside the thumb pages towards it.
class TWinTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TWinTrackBar(QWidget* parent = nullptr);
    void SetThumbLength(int length);
    int ThumbLength() const { return thumbLength_; }
    int ThumbWidth() const;
    // The channel (right and bottom exclusive, as the system's rectangles).
    QRect ChannelRect() const;
    QRect ThumbRect() const;
    // The position under the pixel x of the thumb's centre.
    int ValueAtX(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Painting steps: the background with the channel, then the thumb.
    virtual void PaintChannel(QPainter& p);
    void PaintThumb(QPainter& p);
    void PaintFocus(QPainter& p);

private:
    int thumbLength_ = 20;
    int dragOffset_ = 0;
    bool dragging_ = false;
};

// The seek bar: paints the part of its channel already played.
class TPlayTrackBar : public TWinTrackBar {
    Q_OBJECT
public:
    explicit TPlayTrackBar(QWidget* parent = nullptr);
    int Played() const { return played_; }
    // Moves the played mark and repaints what changed.
    void SetPlayed(int value);
    QRect PlayedRect() const;
    // In place of the bar's own message handling: every event goes here first, with
    // passOn giving it to the bar's normal handling.
    std::function<bool(QEvent* event, const std::function<bool()>& passOn)> WindowProc;

protected:
    bool event(QEvent* event) override;
    void PaintChannel(QPainter& p) override;

private:
    QRect PlayedRectFor(int mark) const;
    int played_ = 0;
};

// The volume bar: a flat channel drawn as a line, a dotted frame round the thumb when
// it has the focus.
class TVolTrackBar : public TWinTrackBar {
    Q_OBJECT
public:
    explicit TVolTrackBar(QWidget* parent = nullptr);
    const QPixmap& FocusPattern() const { return focusPattern_; }

protected:
    void PaintChannel(QPainter& p) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildFocusPattern();
    QPixmap focusPattern_;
};

// The wave output volume control of the first mixer device, followed while it lives.
class TMixerWave : public QObject {
    Q_OBJECT
public:
    explicit TMixerWave(QObject* owner = nullptr);
    ~TMixerWave() override;
    bool Found() const { return found_; }
    // First channel in the low 16 bits, second in the high 16 bits.
    uint32_t Volume() const { return volume_; }
    void SetVolume(uint32_t packed);
    // The volume changed outside the program.
    std::function<void()> OnChange;

private:
    struct Details {
        uint32_t ControlId = 0;
        std::vector<uint32_t> Values;   // one per channel of the line
    };
    void Search();
    void ControlChange();
    static uint32_t Pack(const std::vector<uint32_t>& values);
    std::unique_ptr<TMixerDevice> mixer_;
    std::vector<Details> details_;
    uint32_t volume_ = 0;
    bool found_ = false;
    bool destroying_ = false;
};

class TFormPlayWave : public QDialog {
    Q_OBJECT
public:
    // A player for one range of the file (start and length in the flags' unit).
    static std::unique_ptr<TFormPlayWave> CreateRange(QWidget* owner, uint8_t language,
                                                      const QString& fileName, int64_t start,
                                                      int64_t length, uint32_t flags,
                                                      bool closeAtEnd);
    // A player for the segments of the file, played back to back (none: the whole data);
    // segments without bytes are left out.
    static std::unique_ptr<TFormPlayWave> CreateSegments(QWidget* owner, uint8_t language,
                                                         const QString& fileName,
                                                         const TPlayArray* segments,
                                                         uint32_t flags, bool closeAtEnd);
    ~TFormPlayWave() override;

    // The play position in milliseconds from the beginning of what the window plays.
    std::function<void(int64_t ms)> OnPlayPosition;

    // Bytes as milliseconds at the file's byte rate (0 without one).
    int64_t BytesToMs(int64_t bytes) const;
    // The time text of a position in bytes, to tenths, hundredths or milliseconds as the
    // total length asks.
    QString FormatTime(int64_t bytes) const;
    static int VolumeToBar(uint32_t packed, int barMaximum);
    void SeekTo(bool absolute, int64_t position);

    int64_t TotalLength() const { return totalLength_; }
    int CurrentSegment() const { return int(currentSegment_); }
    bool Opened() const { return opened_; }
    bool StoppedByUser() const { return stoppedByUser_; }
    bool CloseAtEnd() const { return closeAtEnd_; }
    bool DeviceVolume() const { return deviceVolume_; }
    bool MixerFound() const { return mixerFound_; }
    uint32_t ErrorCode() const { return errorCode_; }
    QString ErrorText() const { return errorText_; }
    bool Dragging() const { return dragging_; }
    int PlayGlyph() const;
    const TPlayArray& Segments() const { return segments_; }
    TWaveOut* Player() const { return player_.get(); }

    // The window's controls.
    QWidget* PanelBtn = nullptr;
    QToolButton* BtnHome = nullptr;
    QToolButton* BtnBack = nullptr;
    QToolButton* BtnPlay = nullptr;
    QToolButton* BtnStop = nullptr;
    QToolButton* BtnFore = nullptr;
    QToolButton* BtnEnd = nullptr;
    QToolButton* BtnVolume = nullptr;
    QLabel* LabelCurTime = nullptr;
    QLabel* LabelMoveTime = nullptr;
    QPushButton* BtnError = nullptr;
    QPushButton* BtnClose = nullptr;
    QWidget* PanelSpeaker = nullptr;
    QLabel* ImageSpeaker = nullptr;
    TPlayTrackBar* SeekBar = nullptr;
    TVolTrackBar* VolumeBar = nullptr;
    TMixerWave* Mixer = nullptr;

    void done(int result) override;

protected:
    TFormPlayWave(QWidget* owner, uint8_t language, const QString& fileName, int64_t start,
                  int64_t length, int64_t position, const TPlayArray* segments, uint32_t flags,
                  bool closeAtEnd);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    void Layout();
    void OpenCurrent();
    void WaveReady();
    void WaveStart();
    void WavePaused();
    void WaveFinished();
    void WaveProgress(int64_t position);
    void WaveError(uint32_t code, const QString& text);
    void SetPlayGlyph(int index);
    void UpdateVolumeVisibility();
    void VolumeBarChange(int value);
    void MixerChange();
    void BtnPlayClick();
    void BtnStopClick();
    void BtnVolumeClick();
    bool SeekBarWndProc(QEvent* event, const std::function<bool()>& passOn);
    int64_t DragPosition() const;
    void ShowDragPosition();
    void CancelDrag();
    int64_t LengthsBefore(int64_t segment) const;
    int64_t SegmentLength(size_t index) const;
    void FreePlayer();
    void EnableTransport(bool enabled);

    bool startedOnce_ = false;
    bool closeAtEnd_ = false;
    bool autostart_ = true;
    bool regrabThumb_ = false;
    uint8_t language_ = 0;
    std::unique_ptr<TWaveOut> player_;
    std::unique_ptr<TWaveOut> retiredPlayer_;   // closed when the window closed
    QString source_;
    int64_t start_ = 0, length_ = 0, position_ = 0;
    TPlayArray segments_;
    int64_t currentSegment_ = 0;
    bool converted_ = false;
    bool stoppedByUser_ = false;
    struct PendingSeek {
        bool pending = false;
        bool wasPaused = false;
        int segment = 0;
        int64_t position = 0;
    } pendingSeek_;
    uint32_t flags_ = 0;
    bool opened_ = false;
    bool deviceVolume_ = false;
    bool mixerFound_ = false;
    int64_t totalLength_ = 0;
    bool dragging_ = false;
    int seekXMin_ = 0, seekXMax_ = 0, seekXMargin_ = 0, seekYMargin_ = 0;
    struct MouseState {
        bool pressed = false;
        bool moved = false;
        QPoint at;
    } mouse_;
    uint32_t errorCode_ = 0;
    QString errorText_;
    std::vector<QIcon> playIcons_;     // the play button's glyphs: 0 play, 1 pause
    int64_t playedTotal_ = 0;          // the last position reported, on the timeline
    bool freeing_ = false;
};

// The pictures of the play symbol and of the close button, 16 x 16.
QPixmap PlaySymbolPixmap(const QColor& colour);
QPixmap CloseSymbolPixmap(const QColor& face);

// Places a window of the chart or the recordings list as the main window places them:
// its bottom on the main window's bottom less the frame height, its right edge on the
// vertical splitter's left edge, then kept inside the work area.
void PlaceAtMainWindowBottom(QWidget* window);
// The size of the window with its frame; a window not shown yet is given a frame like
// that of the shown window.
QSize FrameSize(const QWidget* window, const QWidget* shown);

// What the main window's RunPlayer does: the player for the request (segments or the
// whole range), its position reported to onPosition, placed as above, shown modally.
void RunPlayWave(QWidget* owner, const TPlayRequest& request,
                 const std::function<void(int64_t positionMs)>& onPosition);

} // namespace ziruvav
