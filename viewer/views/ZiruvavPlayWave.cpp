/*
 * Plays a wave file, either one range or a list of segments, in a small dialog with a seek bar,
 * transport buttons and a volume bar. The controls send requests to the player, and the player's
 * callbacks then bring the window up to date. A seek never moves a running player: the wanted
 * place is stored, the player is stopped, and the finish, reopen and ready steps take up the
 * stored place and resume. Positions are held in bytes over all segments together and turned into
 * milliseconds for display. The volume goes to a mixer line when one is found, otherwise to the
 * wave device.
 */
#include "ZiruvavPlayWave.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>

#include "ConfBox.h"
#include "OtherObjects.h"
#include "ZiruvavFun.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

// Language 1 gives English; any other value gives Polish.
QString Tr(uint8_t language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == 1 ? english : polish);
}

// In the default rounding mode halves go to the even number, so 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }

// Right and bottom lie just outside the rectangle, while QRect's corner constructor counts them
// in, hence the minus 1. WinRect(0, 0, 10, 10) is 10 pixels wide and high.
QRect WinRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// ---- Glyphs ---------------------------------------------------------------------------
enum class Glyph { Play, Pause, Stop, Home, Back, Fore, End, Speaker };

QPixmap MakeGlyph(Glyph g, const QColor& colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Both helpers draw a triangle 5 pixels wide and 10 high whose left edge is at x, so the
    // double arrows are two calls with different x.
    auto right = [&](double x) { p.drawPolygon(QPolygonF({{x, 3}, {x, 13}, {x + 5, 8}})); };
    auto left = [&](double x) { p.drawPolygon(QPolygonF({{x + 5, 3}, {x + 5, 13}, {x, 8}})); };
    switch (g) {
    case Glyph::Play:
        p.drawPolygon(QPolygonF({{5, 2}, {5, 14}, {12, 8}}));
        break;
    case Glyph::Pause:
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(4, 4, 8, 8));
        break;
    case Glyph::Home:
        p.drawRect(QRectF(3, 3, 2, 10));
        left(5);
        left(9);
        break;
    case Glyph::Back:
        left(3);
        left(8);
        break;
    case Glyph::Fore:
        right(3);
        right(8);
        break;
    case Glyph::End:
        right(2);
        right(6);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case Glyph::Speaker: {
        p.drawRect(QRectF(1, 6, 3, 4));
        p.drawPolygon(QPolygonF({{4, 6}, {8, 2}, {8, 14}, {4, 10}}));
        QPen pen(colour, 1.2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree. Starting at -60 and running 120 degrees
        // centres the arc on the three o'clock direction, in front of the speaker.
        p.drawArc(QRectF(6, 5, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(6, 3, 8, 10), -60 * 16, 120 * 16);
        break;
    }
    }
    return pm;
}

// The system's icon drawn 16 x 16 on the button face.
QPixmap SystemGlyph(QStyle::StandardPixmap which, const QColor& face)
{
    QPixmap pm(16, 16);
    pm.fill(face);
    QPainter p(&pm);
    p.drawPixmap(0, 0, QApplication::style()->standardIcon(which).pixmap(16, 16));
    return pm;
}

// Falls back to the primary screen when the widget is null or has no screen, and to a fixed
// rectangle when there is no screen at all, so callers always get an area with a size.
QRect WorkAreaOf(const QWidget* w)
{
    QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Esc sets it as well, because both ways go through CancelDrag. The release branch of
// SeekBarWndProc reads it to leave out the seek.
bool DragCancel = false;   // set while a right click cancels a thumb drag

} // namespace

// ---- TWinTrackBar ------------------------------------------------------------------------

TWinTrackBar::TWinTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background of such a widget, so PaintChannel and PaintThumb together
    // must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TWinTrackBar::SetThumbLength(int length)
{
    thumbLength_ = std::max(8, length);
    update();
}

// The width follows the length: 24 gives 11 and 16 gives 7, with 5 as the least. ChannelRect takes
// its side margin from this, so changing it also shifts the layout of the window.
int TWinTrackBar::ThumbWidth() const { return std::max(5, thumbLength_ / 2 - 1); }

// The side margin leaves room for half the thumb at either end: a thumb 11 wide gives a margin of
// 8. The channel is 10 pixels high. On a bar narrower than its margins, the max keeps the width at
// 0 instead of below it.
QRect TWinTrackBar::ChannelRect() const
{
    const int margin = ThumbWidth() / 2 + 3;
    const int top = height() / 2 - 5;
    return WinRect(margin, top, std::max(margin, width() - margin), top + 10);
}

// The thumb's centre runs from 2 pixels inside the channel's left edge over the channel width less
// 4. With a bar 100 wide and a thumb length of 24, the channel covers 8 to 91 and the run is 80,
// so the middle of the range puts the centre at 8 + 2 + 40 = 50. An empty range keeps the thumb at
// the left.
QRect TWinTrackBar::ThumbRect() const
{
    const QRect ch = ChannelRect();
    const int inner = ch.width() - 4;
    const int span = maximum() - minimum();
    const int x = span > 0 ? Round(double(sliderPosition() - minimum()) / span * inner) : 0;
    const int centre = ch.left() + 2 + x;
    const int w = ThumbWidth();
    return QRect(centre - w / 2, (height() - thumbLength_) / 2, w, thumbLength_);
}

// The inverse of ThumbRect, with the same 2 pixel inset and run; the two must be changed together
// or the thumb drifts from the pointer. On a bar 100 wide with an 11 pixel thumb, x = 50 gives 40
// / 80, the middle of the range. Places beyond the channel give the nearest end.
int TWinTrackBar::ValueAtX(int x) const
{
    const QRect ch = ChannelRect();
    const int inner = ch.width() - 4;
    if (inner <= 0)
        return minimum();
    const double f = double(x - ch.left() - 2) / inner;
    return std::clamp(minimum() + Round(f * (maximum() - minimum())), minimum(), maximum());
}

void TWinTrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintChannel(p);
    PaintThumb(p);
}

// Fills the whole widget before the channel, since nothing else clears the background. The thumb
// is painted afterwards by paintEvent, over whatever is drawn here.
void TWinTrackBar::PaintChannel(QPainter& p)
{
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const QRect ch = ChannelRect();
    p.fillRect(ch, pal.color(QPalette::Base));
    // A sunken edge of two lines.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(ch.topLeft(), ch.topRight());
    p.drawLine(ch.topLeft(), ch.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(ch.bottomLeft(), ch.bottomRight());
    p.drawLine(ch.topRight(), ch.bottomRight());
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(ch.left() + 1, ch.top() + 1, ch.right() - 1, ch.top() + 1);
    p.drawLine(ch.left() + 1, ch.top() + 1, ch.left() + 1, ch.bottom() - 1);
    PaintFocus(p);
}

// Light lines at the top and left and dark ones at the bottom and right make the thumb look
// raised, the reverse of the channel's sunken edge.
void TWinTrackBar::PaintThumb(QPainter& p)
{
    const QPalette& pal = palette();
    const QRect t = ThumbRect();
    p.fillRect(t, pal.color(isEnabled() ? QPalette::Button : QPalette::Window));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(t.topLeft(), t.topRight());
    p.drawLine(t.topLeft(), t.bottomLeft());
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(t.bottomLeft(), t.bottomRight());
    p.drawLine(t.topRight(), t.bottomRight());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(t.left() + 1, t.bottom() - 1, t.right() - 1, t.bottom() - 1);
    p.drawLine(t.right() - 1, t.top() + 1, t.right() - 1, t.bottom() - 1);
}

void TWinTrackBar::PaintFocus(QPainter& p)
{
    if (!hasFocus())
        return;
    QPen pen(palette().color(QPalette::WindowText));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A one pixel pen draws a rectangle's right and bottom lines one pixel beyond its width and
    // height, so the size is cut by 1 to keep the frame inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// A press on the thumb starts a drag; a press beside it moves by one page towards the pointer.
// With a page step of 0, as on the seek bar, a press beside the thumb does nothing here and the
// window's hook makes the seek.
void TWinTrackBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    const QRect t = ThumbRect();
    if (t.contains(at)) {
        dragging_ = true;
        // Keeps the grabbed point under the pointer: a thumb caught 3 pixels right of its centre
        // stores 3, and each move takes 3 off before asking ValueAtX. Without it the thumb would
        // jump on the first move.
        dragOffset_ = at.x() - t.center().x();
        setSliderDown(true);
        return;
    }
    if (pageStep() > 0)
        triggerAction(at.x() < t.center().x() ? SliderPageStepSub : SliderPageStepAdd);
}

void TWinTrackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    event->accept();
    // With QSlider's tracking on, as it is by default, the value follows the position during the
    // drag, and the window's DragPosition relies on that.
    setSliderPosition(ValueAtX(int(event->position().x()) - dragOffset_));
}

void TWinTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A left release without a drag is ignored too, so setSliderDown(false) only answers a press
    // that set it.
    if (event->button() != Qt::LeftButton || !dragging_) {
        event->ignore();
        return;
    }
    event->accept();
    dragging_ = false;
    setSliderDown(false);
    update();
}

// Up and Page Up go back while Down and Page Down go on, the reverse of QSlider's own handling.
// The keys reach this on the volume bar; on the seek bar the window's hook takes them first.
void TWinTrackBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        triggerAction(SliderSingleStepSub);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        triggerAction(SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        triggerAction(SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        triggerAction(SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        triggerAction(SliderToMinimum);
        break;
    case Qt::Key_End:
        triggerAction(SliderToMaximum);
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- TPlayTrackBar ------------------------------------------------------------------------

TPlayTrackBar::TPlayTrackBar(QWidget* parent) : TWinTrackBar(parent) {}

// The part of the channel up to the mark, 3 pixels inside its edges and ending at the thumb's
// centre for that value. On a bar 100 wide with an 11 pixel thumb, a mark at half the range gives
// 11 to 50. At mark 0 the right side is held at the left one, so the rectangle is empty. The mark
// is measured from 0, so the range must start at 0.
QRect TPlayTrackBar::PlayedRectFor(int mark) const
{
    const QRect ch = ChannelRect();
    const int left = ch.left(), right = ch.right() + 1, top = ch.top(), bottom = ch.bottom() + 1;
    const int inner = ch.width() - 4;
    const int x = maximum() > 0 ? Round(double(mark) / maximum() * inner) : 0;
    return WinRect(left + 3, top + 3, std::min(right - 3, std::max(left + 3, left + 2 + x)),
                   bottom - 3);
}

QRect TPlayTrackBar::PlayedRect() const { return PlayedRectFor(played_); }

void TPlayTrackBar::SetPlayed(int value)
{
    const QRect before = PlayedRectFor(played_);
    played_ = value;
    const QRect after = PlayedRectFor(played_);
    // Both rectangles start at the same left edge, so the wider one covers the other and also
    // takes in what must be erased when the mark goes back.
    update(before.width() > after.width() ? before : after);
}

bool TPlayTrackBar::event(QEvent* event)
{
    // The hook gets each event before the bar does and decides through passOn whether and when the
    // bar handles it. passOn refers to locals of this call, so the hook must not keep it.
    if (WindowProc)
        return WindowProc(event, [&] { return TWinTrackBar::event(event); });
    return TWinTrackBar::event(event);
}

void TPlayTrackBar::PaintChannel(QPainter& p)
{
    TWinTrackBar::PaintChannel(p);
    const QRect played = PlayedRect();
    if (played.isEmpty())
        return;
    // PaintThumb uses the same painter next, so the clip, which leaves out the thumb, has to be
    // undone before returning or the thumb would not appear.
    p.save();
    p.setClipRegion(QRegion(played).subtracted(QRegion(ThumbRect())));
    p.fillRect(played, palette().color(QPalette::Highlight));
    p.restore();
}

// ---- TVolTrackBar -------------------------------------------------------------------------

TVolTrackBar::TVolTrackBar(QWidget* parent) : TWinTrackBar(parent) {}

// A chessboard of black and the button colour. The colour is baked into the pixmap, so the pixmap
// has to be made again when the palette changes.
void TVolTrackBar::BuildFocusPattern()
{
    QImage img(8, 8, QImage::Format_RGB32);
    const QColor bar = palette().color(QPalette::Button);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixelColor(x, y, (x + y) % 2 ? QColor(Qt::black) : bar);
    focusPattern_ = QPixmap::fromImage(img);
}

void TVolTrackBar::changeEvent(QEvent* event)
{
    // Only dropped here; PaintChannel builds a new one the next time it runs and finds it null.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        focusPattern_ = QPixmap();
    TWinTrackBar::changeEvent(event);
}

// Replaces the base look: a groove of two lines instead of a filled channel, and a dotted frame
// around the thumb instead of around the whole bar. The thumb's own area is clipped out and left
// to PaintThumb, which is why the painter is restored at the end.
void TVolTrackBar::PaintChannel(QPainter& p)
{
    if (focusPattern_.isNull())
        BuildFocusPattern();
    const QPalette& pal = palette();
    const QRect ch = ChannelRect();
    const QRect thumb = ThumbRect();
    p.save();
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(thumb)));
    p.fillRect(rect(), pal.color(QPalette::Button));
    // For a channel 10 high this is the fifth row, and the light line goes in the sixth.
    const int middle = ch.top() + (ch.height() - 1) / 2;
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(ch.left(), middle, ch.right(), middle);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(ch.left(), middle + 1, ch.right(), middle + 1);
    if (hasFocus()) {
        QBrush pattern(focusPattern_);
        // Ties the pattern to the channel's corner, so the dots stay where they are while the
        // frame moves over them with the thumb.
        pattern.setTransform(QTransform::fromTranslate(ch.left(), ch.top()));
        // Two pixels outside the thumb, so the frame falls outside the area that was clipped out.
        const QRect f = thumb.adjusted(-2, -2, 2, 2);
        p.fillRect(QRect(f.left(), f.top(), f.width(), 1), pattern);
        p.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), pattern);
        p.fillRect(QRect(f.left(), f.top(), 1, f.height()), pattern);
        p.fillRect(QRect(f.right(), f.top(), 1, f.height()), pattern);
    }
    p.restore();
}

// ---- TMixerWave ---------------------------------------------------------------------------

TMixerWave::TMixerWave(QObject* owner) : QObject(owner), mixer_(WaveBackend().CreateMixer())
{
    mixer_->NotifyControlChange = [this] {
        // Queued, so ControlChange runs from this object's event loop and not inside the mixer's
        // notice. Qt drops the call if the object is gone by then.
        QMetaObject::invokeMethod(this, [this] { ControlChange(); }, Qt::QueuedConnection);
    };
    if (mixer_->Open())
        Search();
}

// Set before the members are destroyed, so a ControlChange or SetVolume called during their
// destruction returns at once.
TMixerWave::~TMixerWave() { destroying_ = true; }

// The first channel goes into the low 16 bits and the second into the high ones: 0x8000 and 0x4000
// give 0x40008000. Further channels are left out, and a single channel leaves the high half 0.
uint32_t TMixerWave::Pack(const std::vector<uint32_t>& values)
{
    const uint32_t first = values.empty() ? 0 : values[0] & 0xFFFF;
    const uint32_t second = values.size() > 1 ? values[1] & 0xFFFF : 0;
    return first + (second << 16);
}

// Takes the first volume control, on a wave output source line of any destination, whose values
// can be read, and stops there. A destination, line or control that fails to answer is skipped.
// When nothing fits, found_ is not set and the other methods do nothing.
void TMixerWave::Search()
{
    const int destinations = mixer_->DestinationCount();
    for (int d = 0; d < destinations; ++d) {
        TMixerLine destination;
        if (!mixer_->Destination(d, destination))
            continue;
        for (int s = 0; s < destination.Sources; ++s) {
            TMixerLine source;
            if (!mixer_->Source(d, s, source)
                || source.ComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
                continue;
            std::vector<TMixerControl> controls;
            if (!mixer_->LineControls(source.LineId, controls))
                continue;
            for (const TMixerControl& c : controls) {
                if (c.ControlType != MIXERCONTROL_CONTROLTYPE_VOLUME)
                    continue;
                // One value for each channel, and at least one, because SetVolume writes to the
                // first value without a check.
                Details details{c.ControlId, std::vector<uint32_t>(size_t(std::max(1, source.Channels)), 0)};
                if (!mixer_->GetValues(c.ControlId, details.Values))
                    continue;
                volume_ = Pack(details.Values);
                details_.push_back(std::move(details));
                found_ = true;
                return;
            }
        }
    }
}

// Reads the values again before telling the owner, so OnChange finds the new volume in place. If a
// read fails, the last known volume stays.
void TMixerWave::ControlChange()
{
    if (destroying_ || !found_)
        return;
    for (Details& d : details_)
        if (mixer_->GetValues(d.ControlId, d.Values))
            volume_ = Pack(d.Values);
    if (OnChange)
        OnChange();
}

// A value equal to the last one known is not sent. volume_ is changed first, so Volume() agrees
// with the request even before the control has reported back.
void TMixerWave::SetVolume(uint32_t packed)
{
    if (destroying_ || !found_ || packed == volume_)
        return;
    volume_ = packed;
    for (Details& d : details_) {
        // Works on a copy so that channels after the second keep their values and the control is
        // written only when something differs. On a line with one channel the high half of the
        // packed value has no effect.
        std::vector<uint32_t> values = d.Values;
        values[0] = packed & 0xFFFF;
        if (values.size() > 1)
            values[1] = packed >> 16;
        if (values != d.Values) {
            d.Values = values;
            mixer_->SetValues(d.ControlId, d.Values);
        }
    }
}

// ---- TFormPlayWave ------------------------------------------------------------------------

std::unique_ptr<TFormPlayWave> TFormPlayWave::CreateRange(QWidget* owner, uint8_t language,
                                                          const QString& fileName, int64_t start,
                                                          int64_t length, uint32_t flags,
                                                          bool closeAtEnd)
{
    // The null segment list selects range mode. Start and length are in the unit that the flags
    // name, until the first successful open turns them into bytes.
    return std::unique_ptr<TFormPlayWave>(
        new TFormPlayWave(owner, language, fileName, start, length, 0, nullptr, flags, closeAtEnd));
}

std::unique_ptr<TFormPlayWave> TFormPlayWave::CreateSegments(QWidget* owner, uint8_t language,
                                                             const QString& fileName,
                                                             const TPlayArray* segments,
                                                             uint32_t flags, bool closeAtEnd)
{
    // Start and length play no part once there are segments. A null or empty list leaves segments_
    // empty, and the window then works in range mode with start and length 0.
    return std::unique_ptr<TFormPlayWave>(
        new TFormPlayWave(owner, language, fileName, 0, 0, 0, segments, flags, closeAtEnd));
}

TFormPlayWave::TFormPlayWave(QWidget* owner, uint8_t language, const QString& fileName,
                             int64_t start, int64_t length, int64_t position,
                             const TPlayArray* segments, uint32_t flags, bool closeAtEnd)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint),
      closeAtEnd_(closeAtEnd), language_(language), source_(fileName), start_(start),
      length_(length), position_(position), flags_(flags)
{
    try {
        // A segment without bytes would leave the device waiting for an end that never
        // comes: only segments with bytes are kept (one empty one when none has any).
        if (segments) {
            for (TPlaySegment s : *segments)
                if (s.End > s.Start)
                    segments_.push_back(s);
            // The list must not become empty here: an empty segments_ means range mode in every
            // method that looks at it.
            if (segments_.empty() && !segments->empty())
                segments_.push_back({segments->front().Start, segments->front().Start});
        }
        // The order matters: Layout measures the widgets Build has made, and OpenCurrent needs the
        // player with its callbacks and the seek bar.
        Build();
        Layout();
        // Centred on the work area, not left of or above it.
        const QRect area = WorkAreaOf(owner);
        // For a window 1200 wide on an area 1024 wide, centring would give a left edge of -88; the
        // max holds it at the area's own edge, so the title bar's start stays in reach.
        move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
             std::max(area.top(), area.top() + (area.height() - height()) / 2));
        OpenCurrent();
        deviceVolume_ = player_ && player_->Device().HasVolume(player_->DeviceID());
        // Needs both mixerFound_, set in Build, and deviceVolume_, set just before.
        UpdateVolumeVisibility();
        // isHidden tells whether the bar was hidden on purpose; isVisible would be false here in
        // any case, as the window is not shown yet. A bar that stays out of sight must not change
        // the volume.
        if (VolumeBar->isHidden())
            disconnect(VolumeBar, &QSlider::valueChanged, this, nullptr);
        if (SeekBar->isEnabled())
            SeekBar->setFocus();
    } catch (const std::exception&) {
        // A window that could not be set up is shrunk to nothing and closes itself. The close is
        // queued because the caller enters exec() only after the constructor, and the queued call
        // then ends that loop.
        hide();
        // Layout may already have fixed the size, and resize(0, 0) would have no effect within
        // those limits.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowFlag(Qt::FramelessWindowHint, true);
        resize(0, 0);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

TFormPlayWave::~TFormPlayWave()
{
    // Set before the player goes, so that callbacks made while it is closing return without
    // touching the window.
    freeing_ = true;
    // The seek bar is a child and outlives this destructor's body, while its hook refers to this
    // window; events sent to the bar later must not reach the hook.
    if (SeekBar)
        SeekBar->WindowProc = nullptr;
    player_.reset();
    retiredPlayer_.reset();
}

void TFormPlayWave::Build()
{
    setWindowTitle(QStringLiteral("ZEL Ziruvav ") + Tr(language_, "Odtwarzacz", "Player"));
    const QColor text = palette().color(QPalette::ButtonText);
    const QColor face = palette().color(QPalette::Button);

    PanelBtn = new QWidget(this);
    const QColor grey = palette().color(QPalette::Disabled, QPalette::ButtonText);
    // Each icon has a second picture in the disabled text colour, so a button that is switched off
    // shows grey.
    auto icon = [&](Glyph g) {
        QIcon i(MakeGlyph(g, text));
        i.addPixmap(MakeGlyph(g, grey), QIcon::Disabled);
        return i;
    };
    playIcons_ = {icon(Glyph::Play), icon(Glyph::Pause)};
    auto tool = [&](QToolButton*& b, Glyph g, const char* name) {
        b = new QToolButton(PanelBtn);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(icon(g));
        b->setIconSize(QSize(16, 16));
        // Reached with Tab only: a click leaves the keyboard focus where it was, normally on the
        // seek bar, which handles the seek keys.
        b->setFocusPolicy(Qt::TabFocus);
    };
    tool(BtnHome, Glyph::Home, "BtnHome");
    tool(BtnBack, Glyph::Back, "BtnBack");
    tool(BtnPlay, Glyph::Play, "BtnPlay");
    tool(BtnStop, Glyph::Stop, "BtnStop");
    tool(BtnFore, Glyph::Fore, "BtnFore");
    tool(BtnEnd, Glyph::End, "BtnEnd");
    // Neither icon index, so the first SetPlayGlyph call is not taken for a repeat, and a click
    // before it does nothing.
    BtnPlay->setProperty("glyph", 2);
    BtnVolume = new QToolButton(PanelBtn);
    BtnVolume->setObjectName(QStringLiteral("BtnVolume"));
    BtnVolume->setText(QStringLiteral("+20dB"));
    BtnVolume->setCheckable(true);
    BtnVolume->setFocusPolicy(Qt::TabFocus);

    LabelCurTime = new QLabel(QStringLiteral("0"), this);
    LabelMoveTime = new QLabel(QStringLiteral("0"), this);
    BtnError = new QPushButton(Tr(language_, "Błąd", "Error"), this);
    BtnError->setObjectName(QStringLiteral("BtnError"));
    BtnError->setIcon(QIcon(SystemGlyph(QStyle::SP_MessageBoxWarning, face)));
    // In a dialog a push button is otherwise an auto-default one, and Enter could press it.
    BtnError->setAutoDefault(false);
    BtnClose = new QPushButton(Tr(language_, "Zamknij", "Close"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setIcon(QIcon(SystemGlyph(QStyle::SP_DialogCloseButton, face)));
    BtnClose->setAutoDefault(false);
    PanelSpeaker = new QWidget(this);
    ImageSpeaker = new QLabel(PanelSpeaker);
    ImageSpeaker->setPixmap(MakeGlyph(Glyph::Speaker, text));
    ImageSpeaker->setGeometry(0, 0, 16, 16);
    PanelSpeaker->resize(16, 16);

    // The volume bar and the mixer.
    VolumeBar = new TVolTrackBar(this);
    VolumeBar->setObjectName(QStringLiteral("VolumeBar"));
    VolumeBar->setRange(0, 64);
    VolumeBar->setSingleStep(1);
    VolumeBar->setPageStep(6);
    VolumeBar->SetThumbLength(16);
    connect(VolumeBar, &QSlider::valueChanged, this, &TFormPlayWave::VolumeBarChange);
    Mixer = new TMixerWave(this);
    mixerFound_ = Mixer->Found();
    // Called once by hand for the starting volume; later changes come through OnChange.
    MixerChange();
    Mixer->OnChange = [this] { MixerChange(); };

    // The seek bar.
    SeekBar = new TPlayTrackBar(this);
    SeekBar->setObjectName(QStringLiteral("SeekBar"));
    SeekBar->setRange(0, 0);
    // Turns off the bar's own paging, so a click in the channel is left to SeekBarWndProc, which
    // seeks to the place clicked.
    SeekBar->setPageStep(0);
    SeekBar->SetThumbLength(24);
    SeekBar->WindowProc = [this](QEvent* e, const std::function<bool()>& passOn) {
        return SeekBarWndProc(e, passOn);
    };
    setTabOrder(VolumeBar, SeekBar);

    LabelCurTime->setText(FormatTime(0));
    LabelMoveTime->setText(QStringLiteral("  >>>  ") + LabelCurTime->text());
    LabelMoveTime->hide();
    BtnError->hide();

    // All callbacks are in place before OpenCurrent first opens the player, so no report is lost.
    player_ = std::make_unique<TWaveOut>();
    player_->SetLanguage(language_);
    player_->OnReady = [this] { WaveReady(); };
    player_->OnProgress = [this](int64_t p) { WaveProgress(p); };
    player_->OnStart = [this] { WaveStart(); };
    player_->OnPaused = [this] { WavePaused(); };
    player_->OnFinished = [this] { WaveFinished(); };
    player_->OnError = [this](uint32_t code, const QString& t) { WaveError(code, t); };
    SetPlayGlyph(1);

    connect(BtnPlay, &QToolButton::clicked, this, &TFormPlayWave::BtnPlayClick);
    connect(BtnStop, &QToolButton::clicked, this, &TFormPlayWave::BtnStopClick);
    connect(BtnHome, &QToolButton::clicked, this, [this] { SeekTo(true, 0); });
    connect(BtnEnd, &QToolButton::clicked, this, [this] { SeekTo(true, totalLength_); });
    connect(BtnBack, &QToolButton::clicked, this, [this] { SeekTo(false, -(totalLength_ / 10)); });
    connect(BtnFore, &QToolButton::clicked, this, [this] { SeekTo(false, totalLength_ / 10); });
    connect(BtnVolume, &QToolButton::clicked, this, &TFormPlayWave::BtnVolumeClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnError, &QPushButton::clicked, this, [this] {
        ConfirmOK(this, errorText_, QStringLiteral("ZEL Ziruvav"), 48);
    });

    // The window sees the keys first.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Places everything from the font's measures: first the button height, then the top row, the seek
// bar under it and the buttons at the bottom. The Close button's right edge sets the width, and
// the seek bar and the volume bar line up with it.
void TFormPlayWave::Layout()
{
    const QFont f = font();
    TTextMetric tm;
    ziruvav::FontMetrics(f, tm);
    const int glyph = 16;
    auto sizeButton = [&](QPushButton* b) {
        b->resize(glyph + TextWidth(f, b->text()) + 4 + 12, glyph + 9);
    };
    sizeButton(BtnError);
    sizeButton(BtnClose);
    const int bh = BtnClose->height();

    LabelCurTime->adjustSize();
    const int labelTop = 8 - tm.InternalLeading;
    const int labelH = LabelCurTime->height();
    // The row must hold either the time label or the error button, whichever is higher, because
    // the error button appears later without a new layout.
    const int rowH = std::max(2 * labelTop + labelH, 2 * 3 + BtnError->height());

    SeekBar->resize(100, SeekBar->ThumbLength() + 4);
    // Lines the buttons up with the seek bar's channel, which starts inside the bar by a margin
    // that depends only on the thumb. So it is known before the bar gets its final width.
    const int panelLeft = 2 + SeekBar->ChannelRect().left();
    const int seekTop = rowH;
    const int panelTop = seekTop + SeekBar->height() + 8;

    int x = 0;
    auto place = [&](QToolButton* b, int gapAfter) {
        b->setGeometry(x, 0, bh, bh);
        x += bh + gapAfter;
    };
    place(BtnHome, 0);
    place(BtnBack, 4);
    place(BtnPlay, 0);
    place(BtnStop, 4);
    place(BtnFore, 0);
    place(BtnEnd, 8);
    BtnVolume->setGeometry(x, 0, TextWidth(f, BtnVolume->text()) + 5 + 8, bh);
    x += BtnVolume->width();
    PanelBtn->setGeometry(panelLeft, panelTop, x, bh);

    BtnClose->move(PanelBtn->geometry().right() + 1 + 8, panelTop);
    const int closeRight = BtnClose->geometry().right() + 1;
    SeekBar->setGeometry(2, seekTop, closeRight - 2, SeekBar->height());

    // Top row: the times at the left, the volume bar or the error button at the right.
    LabelCurTime->move(panelLeft, (rowH - labelH) / 2);
    LabelMoveTime->adjustSize();
    LabelMoveTime->move(LabelCurTime->geometry().right() + 1, LabelCurTime->y());
    BtnError->move(closeRight - BtnError->width(), (rowH - BtnError->height()) / 2);
    VolumeBar->resize(100, VolumeBar->ThumbLength() + 4);
    const int margin = VolumeBar->ChannelRect().left();
    // Makes the channel 64 pixels wide: a thumb length of 16 gives a margin of 6 and a bar of 76.
    VolumeBar->resize(64 + 2 * margin, VolumeBar->height());
    // The channel, not the widget, ends flush with the Close button; the bar's margin sticks out
    // past it.
    VolumeBar->move(closeRight - margin - 64, (rowH - VolumeBar->height()) / 2);
    PanelSpeaker->move(VolumeBar->x() + margin - 4 - PanelSpeaker->width(),
                       VolumeBar->y() + (VolumeBar->height() - PanelSpeaker->height()) / 2);

    setFixedSize(closeRight + panelLeft, panelTop + bh + 8);

    const QRect thumb = SeekBar->ThumbRect();
    // Limits for clicks in the channel, used by SeekBarWndProc. With a thumb 11 wide, clicks count
    // from x = 10, but everything up to 13 means the very start, and the same holds at the right
    // end. This makes the two ends easy to hit.
    seekXMin_ = thumb.width() + 2;
    seekXMax_ = SeekBar->width() - seekXMin_;
    seekXMargin_ = SeekBar->ChannelRect().left() + 2;
    seekYMargin_ = SeekBar->ChannelRect().top() + 2;
}

// Does not check the index; the caller must keep it below the number of segments.
int64_t TFormPlayWave::SegmentLength(size_t index) const
{
    return segments_[index].End - segments_[index].Start;
}

// Turns a place within a segment into one over all segments. With lengths 100, 50 and 80, the sum
// before segment 2 is 150. In range mode there are no segments and the result is 0.
int64_t TFormPlayWave::LengthsBefore(int64_t segment) const
{
    int64_t sum = 0;
    for (int64_t i = 0; i < segment && size_t(i) < segments_.size(); ++i)
        sum += SegmentLength(size_t(i));
    return sum;
}

// Opens the range or the current segment at position_. The first open that succeeds also turns the
// stored limits into bytes from the start of the data, which needs the format from the file's
// header, so it cannot happen earlier. converted_ keeps this from being done twice.
void TFormPlayWave::OpenCurrent()
{
    if (!player_)
        return;
    if (segments_.empty()) {
        opened_ = player_->Open(source_, flags_, start_, length_, position_);
        totalLength_ = player_->RangeEnd() - player_->RangeStart();
        if (!converted_ && opened_) {
            const TWaveFormat& f = player_->Header().Format;
            bool valid = false;
            const uint32_t full = CompleteWaveFlags(flags_, valid);
            start_ = WaveValueToBytes(start_, full, f);
            length_ = WaveValueToBytes(length_, full, f);
            // Limits counted from the start of the file lose the header part: with data at offset
            // 44, a start of 1044 becomes 1000. A start inside the header becomes 0.
            if (full & WaveFileRelative)
                start_ = std::max<int64_t>(0, start_ - player_->DataOffset());
            // The stored limits have changed their unit and base, so the flags must say so, or the
            // next open would convert them a second time.
            flags_ = (full & WaveSourceBits) | WaveUnitBytes | WaveDataRelative;
            converted_ = true;
        }
    } else {
        const TPlaySegment& s = segments_[size_t(currentSegment_)];
        opened_ = player_->Open(source_, flags_, s.Start, s.End - s.Start, position_);
        if (!converted_ && opened_) {
            const TWaveFormat& f = player_->Header().Format;
            bool valid = false;
            const uint32_t full = CompleteWaveFlags(flags_, valid);
            const int64_t offset = player_->DataOffset();
            // Summed over all segments, not just the open one, since the seek bar and the times
            // cover the whole list.
            totalLength_ = 0;
            for (TPlaySegment& seg : segments_) {
                seg.Start = WaveValueToBytes(seg.Start, full, f);
                seg.End = WaveValueToBytes(seg.End, full, f);
                if (full & WaveFileRelative) {
                    seg.Start = std::max<int64_t>(0, seg.Start - offset);
                    if (seg.End >= offset)
                        seg.End -= offset;
                }
                // Keeps each length at 0 or more, which LengthsBefore and the search in SeekTo
                // depend on.
                seg.End = std::max(seg.End, seg.Start);
                totalLength_ += seg.End - seg.Start;
            }
            flags_ = (full & WaveSourceBits) | WaveUnitBytes | WaveDataRelative;
            converted_ = true;
        }
    }
    if (opened_) {
        const QSignalBlocker block(SeekBar);
        // A slider works with int, so longer data gets the largest int as its range. For that
        // reason positions are scaled by the bar's maximum elsewhere, and not taken as one step
        // per byte.
        SeekBar->setRange(0, int(std::min<int64_t>(totalLength_, 2147483647)));
    } else {
        SetPlayGlyph(0);
        EnableTransport(false);
    }
}

// The Close and error buttons are left out, so that the window can still be closed and the message
// read when the file did not open.
void TFormPlayWave::EnableTransport(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{SeekBar, BtnPlay, BtnStop, BtnBack, BtnFore,
                                                      BtnHome, BtnEnd, BtnVolume})
        w->setEnabled(enabled);
}

// Stores where to go and stops the player; WaveFinished then reopens at that place and WaveReady
// resumes, unless playback was paused. The position is in bytes over the whole length, and a
// relative one is added to the present place first. Results outside the length are held at its
// ends.
void TFormPlayWave::SeekTo(bool absolute, int64_t position)
{
    if (!player_)
        return;
    if (!absolute)
        position += player_->GetPosition() + LengthsBefore(currentSegment_);
    position = std::clamp<int64_t>(position, 0, totalLength_);
    if (segments_.empty()) {
        const int64_t length = player_->RangeEnd() - player_->RangeStart();
        // A seek to the very end goes to the last byte, so that something is left to play and the
        // end is reported in the usual way.
        if (position >= length)
            position = length - 1;
        position_ = 0;
        pendingSeek_ = {true, player_->IsPaused(), 0, position};
    } else {
        // WaveFinished would otherwise drop the seek and go back to the first segment.
        stoppedByUser_ = false;
        position_ = 0;
        size_t target = segments_.size() - 1;
        int64_t before = 0, sum = 0;
        for (size_t i = 0; i < segments_.size(); ++i) {
            // With lengths 100, 50 and 80, position 120 falls in segment 1 at offset 20. Position
            // 150 first matches the end of segment 1 and is then moved to the start of segment 2.
            // Position 230 becomes offset 79 of segment 2, the last byte.
            if (sum + SegmentLength(i) >= position) {
                target = i;
                break;
            }
            sum += SegmentLength(i);
        }
        before = LengthsBefore(int64_t(target));
        int64_t offset = position - before;
        if (offset == SegmentLength(target) && target + 1 < segments_.size()) {
            ++target;
            offset = 0;
        }
        if (target + 1 == segments_.size() && offset >= SegmentLength(target))
            offset = SegmentLength(target) - 1;
        pendingSeek_ = {true, player_->IsPaused(), int(target), offset};
    }
    // Must come last: WaveFinished reads pendingSeek_ when the stop is reported.
    player_->Stop();
}

// Chooses what to open next. A pending seek goes to its place, a natural end moves on to the next
// segment or closes the window if asked to, and a stop by the user returns to the start. After an
// error nothing is reopened, because errorCode_ stays set until WaveReady clears it.
void TFormPlayWave::WaveFinished()
{
    if (freeing_ || errorCode_ != 0)
        return;
    // Remembered now, as the request is cleared below or by WaveReady once the file is open again.
    const bool seekWasPending = pendingSeek_.pending;
    if (segments_.empty()) {
        if (pendingSeek_.pending) {
            position_ = pendingSeek_.position;
        } else if (closeAtEnd_ && !stoppedByUser_) {
            // Closing takes the player away, so nothing may be reopened after this.
            close();
            return;
        }
    } else if (pendingSeek_.pending && stoppedByUser_) {
        pendingSeek_.pending = false;
        currentSegment_ = 0;
    } else if (pendingSeek_.pending) {
        currentSegment_ = pendingSeek_.segment;
        position_ = pendingSeek_.position;
    } else {
        ++currentSegment_;
        if (size_t(currentSegment_) >= segments_.size() || stoppedByUser_) {
            if (closeAtEnd_ && !stoppedByUser_) {
                close();
                return;
            }
            currentSegment_ = 0;
            // Past the last segment the first one is opened again, and this flag keeps WaveReady
            // from playing it until the user presses Play.
            stoppedByUser_ = true;
        }
    }
    OpenCurrent();
    // With the left button still held after a click in the channel, the next progress report grabs
    // the thumb, so the user can drag on from there. Shift prevents this.
    regrabThumb_ = seekWasPending && (QGuiApplication::mouseButtons() & Qt::LeftButton)
                   && !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
}

// Runs when the player is open and waiting. It clears an earlier error and decides whether to
// start playing or to wait for the user.
void TFormPlayWave::WaveReady()
{
    if (freeing_)
        return;
    SetPlayGlyph(0);
    BtnPlay->setEnabled(opened_);
    BtnError->hide();
    UpdateVolumeVisibility();
    errorCode_ = 0;
    errorText_.clear();
    const PendingSeek seek = pendingSeek_;
    // A range plays by itself only at the first start or after a seek made while playing, so one
    // that has run to its end waits. Segments go on by themselves unless the user stopped or the
    // seek was made while paused.
    bool play = segments_.empty()
                    ? (!startedOnce_ && autostart_) || (seek.pending && !seek.wasPaused)
                    : !stoppedByUser_ && (!seek.pending || !seek.wasPaused);
    play = play && opened_ && (startedOnce_ || autostart_);
    if (play || (seek.pending && seek.wasPaused))
        BtnStop->setEnabled(true);
    if (play) {
        // Automatic start counts once; later openings rely on startedOnce_.
        autostart_ = false;
        player_->Resume();
    }
    // The place has been used up; the next open starts at the beginning of its range or segment
    // unless a new seek sets it.
    position_ = 0;
    pendingSeek_ = PendingSeek();
    startedOnce_ = true;
}

void TFormPlayWave::WaveStart()
{
    if (freeing_)
        return;
    // The button shows what a click will do, so while playing it has the pause icon.
    SetPlayGlyph(1);
    BtnPlay->setEnabled(opened_);
    BtnStop->setEnabled(opened_);
}

void TFormPlayWave::WavePaused()
{
    if (freeing_)
        return;
    SetPlayGlyph(0);
    BtnPlay->setEnabled(opened_);
    BtnStop->setEnabled(opened_);
}

// The property holds the index of the icon shown, and BtnPlayClick reads it to choose between
// Resume and Pause, so icon and action cannot differ. An index without an icon is ignored.
void TFormPlayWave::SetPlayGlyph(int index)
{
    if (index == BtnPlay->property("glyph").toInt() || index < 0 || index >= int(playIcons_.size()))
        return;
    BtnPlay->setIcon(playIcons_[size_t(index)]);
    BtnPlay->setProperty("glyph", index);
}

int TFormPlayWave::PlayGlyph() const { return BtnPlay->property("glyph").toInt(); }

void TFormPlayWave::WaveError(uint32_t code, const QString& text)
{
    if (freeing_)
        return;
    errorCode_ = code;
    errorText_ = text;
    // The error button takes the same place at the right of the top row as the volume bar, so only
    // one of them may be shown.
    BtnError->show();
    VolumeBar->hide();
    PanelSpeaker->hide();
}

// The position counts from the start of the open range or segment, so the lengths before it are
// added. The played mark moves every time, but the thumb stays with the pointer during a drag.
void TFormPlayWave::WaveProgress(int64_t position)
{
    if (freeing_)
        return;
    const int64_t total = position + LengthsBefore(currentSegment_);
    playedTotal_ = total;
    LabelCurTime->setText(FormatTime(total));
    LabelCurTime->adjustSize();
    LabelMoveTime->move(LabelCurTime->geometry().right() + 1, LabelCurTime->y());
    const int value = totalLength_ > 0 ? Round(double(total) / totalLength_ * SeekBar->maximum()) : 0;
    SeekBar->SetPlayed(value);
    if (!dragging_) {
        const QSignalBlocker block(SeekBar);
        SeekBar->setValue(value);
    }
    // Done once, and only after the thumb has been moved to the new place. The made-up press goes
    // through the bar's hook like a real one and so starts an ordinary drag; if the pointer is no
    // longer on the thumb, nothing happens.
    if (regrabThumb_) {
        regrabThumb_ = false;
        const QPoint at = SeekBar->mapFromGlobal(QCursor::pos());
        if (SeekBar->ThumbRect().contains(at)) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), SeekBar->mapToGlobal(QPointF(at)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(SeekBar, &press);
        }
    }
    if (OnPlayPosition)
        OnPlayPosition(BytesToMs(total));
}

// At 176400 bytes per second, 88200 bytes give 500 ms. Without a player or a known rate the result
// is 0, which avoids a division by zero.
int64_t TFormPlayWave::BytesToMs(int64_t bytes) const
{
    const uint32_t rate = player_ ? player_->Header().Format.AvgBytesPerSec : 0;
    if (rate == 0)
        return 0;
    return int64_t(std::nearbyint(double(bytes) / rate * 1000));
}

// The number of decimals depends on the total length, not on the time shown, so it does not change
// during playback: three below 100 ms, two below a second, otherwise one. Hours and minutes appear
// only when needed, and seconds get two digits only after minutes.
QString TFormPlayWave::FormatTime(int64_t bytes) const
{
    const int64_t totalMs = BytesToMs(totalLength_);
    const int digits = totalMs < 100 ? 3 : totalMs < 1000 ? 2 : 1;
    int64_t ms = BytesToMs(bytes < 0 ? -bytes : bytes);
    // Half of the last shown digit is added before the time is split, so that rounding carries
    // over: 59970 ms with one decimal becomes 60020 and shows 1 minute and 00.0 seconds, never
    // 60.0 seconds.
    ms += digits == 1 ? 50 : digits == 2 ? 5 : 0;
    const QChar sep = DataTimeSeparator();
    const int64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60;
    QString text = bytes < 0 ? QStringLiteral("-") : QString();
    if (hours > 0)
        text += QString::number(hours) + sep + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) + sep;
    else if (minutes > 0)
        text += QString::number(minutes) + sep;
    if (hours > 0 || minutes > 0)
        text += QStringLiteral("%1.").arg(seconds, 2, 10, QLatin1Char('0'));
    else
        text += QString::number(seconds) + QLatin1Char('.');
    const int64_t fraction = digits == 1 ? ms % 1000 / 100 : digits == 2 ? ms % 1000 / 10 : ms % 1000;
    text += QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
    return text;
}

// The louder channel decides, which also suits a line with one channel, whose high half is 0.
// 0x40008000 on a bar of 64 gives 32768 / 65535 * 64, rounded to 32.
int TFormPlayWave::VolumeToBar(uint32_t packed, int barMaximum)
{
    const uint32_t v = std::max(packed & 0xFFFF, packed >> 16);
    return Round(v / 65535.0 * barMaximum);
}

void TFormPlayWave::UpdateVolumeVisibility()
{
    const bool visible = BtnError->isHidden() && (mixerFound_ || deviceVolume_);
    VolumeBar->setVisible(visible);
    PanelSpeaker->setVisible(visible);
}

void TFormPlayWave::MixerChange()
{
    if (!mixerFound_)
        return;
    const int bar = VolumeToBar(Mixer->Volume(), VolumeBar->maximum());
    if (bar != VolumeBar->value()) {
        // Without the block, VolumeBarChange would write the bar's rounded value back to the mixer
        // and alter a volume set elsewhere.
        const QSignalBlocker block(VolumeBar);
        VolumeBar->setValue(bar);
    }
}

void TFormPlayWave::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // Only for the device volume: the mixer reports its own changes, while this one is read again
    // each time the window becomes active.
    if (!player_ || VolumeBar->isHidden() || mixerFound_ || !deviceVolume_)
        return;
    uint32_t volume = 0;
    if (player_->Device().GetVolume(volume) != MMSYSERR_NOERROR)
        return;
    const int bar = VolumeToBar(volume, VolumeBar->maximum());
    if (bar != VolumeBar->value()) {
        const QSignalBlocker block(VolumeBar);
        VolumeBar->setValue(bar);
    }
}

void TFormPlayWave::VolumeBarChange(int value)
{
    if (!mixerFound_ && !deviceVolume_)
        return;
    // Bar value 32 of 64 gives 32767, which VolumeToBar turns back into 32.
    const uint32_t v = uint32_t(value) * 65535 / uint32_t(std::max(1, VolumeBar->maximum()));
    // 65537 is 65536 + 1, so the product holds v in both halves and sets both channels alike. The
    // largest, 65535 * 65537, just fits into 32 bits.
    const uint32_t packed = v * 65537;
    if (mixerFound_) {
        // Taken off during the call so that the change does not come straight back to the bar
        // being moved. A notice the mixer has queued arrives later, when OnChange is in place
        // again.
        auto saved = std::move(Mixer->OnChange);
        Mixer->OnChange = nullptr;
        Mixer->SetVolume(packed);
        Mixer->OnChange = std::move(saved);
    } else if (player_) {
        player_->Device().SetVolume(packed);
    }
}

void TFormPlayWave::BtnPlayClick()
{
    const int glyph = PlayGlyph();
    if (!opened_ || !player_ || glyph < 0 || glyph > 2)
        return;
    // Cleared before resuming, or the segment list would stop after the segment now playing.
    stoppedByUser_ = false;
    if (glyph == 0)
        player_->Resume();
    else if (glyph == 1)
        player_->Pause();
}

void TFormPlayWave::BtnStopClick()
{
    // Must be set before Stop, because WaveFinished uses it to tell a stop from a natural end: the
    // window then stays open even with closeAtEnd_, and a segment list goes back to its first
    // segment.
    stoppedByUser_ = true;
    if (opened_ && player_)
        player_->Stop();
}

void TFormPlayWave::BtnVolumeClick()
{
    if (player_)
        player_->SetVolFactor(BtnVolume->isChecked() ? 20 : 0);
}

// The inverse of the scaling in WaveProgress, giving bytes over the whole length.
int64_t TFormPlayWave::DragPosition() const
{
    if (SeekBar->maximum() <= 0)
        return 0;
    return int64_t(std::nearbyint(double(SeekBar->value()) / SeekBar->maximum() * totalLength_));
}

// While paused the dragged time takes the place of the current time. While playing, WaveProgress
// keeps rewriting that label, so the dragged time is shown beside it, and only once the mouse has
// moved.
void TFormPlayWave::ShowDragPosition()
{
    const QString text = FormatTime(DragPosition());
    if (player_ && player_->IsPaused()) {
        LabelCurTime->setText(text);
        LabelCurTime->adjustSize();
    } else {
        LabelMoveTime->setText(QStringLiteral("  >>>  ") + text);
        LabelMoveTime->adjustSize();
        LabelMoveTime->move(LabelCurTime->geometry().right() + 1, LabelCurTime->y());
        if (mouse_.moved)
            LabelMoveTime->show();
    }
}

// Ends the drag by sending the bar a left release, so that the bar's and the window's drag states
// are cleared on the usual path. DragCancel keeps that release from seeking, and then the thumb
// goes back to the played place.
void TFormPlayWave::CancelDrag()
{
    DragCancel = true;
    const QPointF at = SeekBar->mapFromGlobal(QCursor::pos());
    QMouseEvent up(QEvent::MouseButtonRelease, at, SeekBar->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(SeekBar, &up);
    {
        const QSignalBlocker block(SeekBar);
        SeekBar->setValue(SeekBar->Played());
    }
    // The time shown returns from the dragged place to the played one.
    LabelCurTime->setText(FormatTime(playedTotal_));
    LabelCurTime->adjustSize();
    DragCancel = false;
}

// Sees the seek bar's events before the bar does. Calling passOn runs the bar's own handling, and
// returning true without it keeps the event from the bar.
bool TFormPlayWave::SeekBarWndProc(QEvent* event, const std::function<bool()>& passOn)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        switch (key) {
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
        case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
            // Taken here so that the bar does not move its thumb; the seek is made when the key is
            // released.
            event->accept();
            return true;
        case Qt::Key_Escape: {
            const bool result = passOn();
            if (!dragging_)
                return result;
            CancelDrag();
            // The bar may have left the key unaccepted, and it would then travel on to the dialog,
            // where Esc closes the window.
            event->accept();
            return true;
        }
        default:
            return passOn();
        }
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
        case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
            break;
        default:
            return passOn();
        }
        // Keys do nothing during a drag, since a seek would compete with the one due at the
        // release.
        if (!dragging_) {
            switch (k->key()) {
            case Qt::Key_PageUp: BtnBack->click(); break;
            case Qt::Key_PageDown: BtnFore->click(); break;
            case Qt::Key_End: BtnEnd->click(); break;
            case Qt::Key_Home: BtnHome->click(); break;
            // Arrow keys move by a hundredth of the length. The other keys click the buttons, so
            // Page Up and Page Down move by a tenth and do nothing while the buttons are disabled.
            case Qt::Key_Left: case Qt::Key_Up: SeekTo(false, -(totalLength_ / 100)); break;
            default: SeekTo(false, totalLength_ / 100); break;
            }
        }
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint at = m->position().toPoint();
        if (m->button() == Qt::RightButton && dragging_) {
            const bool result = passOn();
            CancelDrag();
            return result;
        }
        const bool onThumb = SeekBar->ThumbRect().contains(at);
        const bool result = passOn();
        if (m->button() != Qt::LeftButton)
            return result;
        if (onThumb) {
            dragging_ = true;
            mouse_ = {true, false, at};
            // The buttons are off during the drag, so no second seek can start; every left release
            // turns them on again.
            PanelBtn->setEnabled(false);
            ShowDragPosition();
        } else if (at.x() >= seekXMargin_ && at.x() <= SeekBar->width() - seekXMargin_
                   && at.y() >= seekYMargin_ && at.y() <= SeekBar->height() - seekYMargin_) {
            mouse_ = {true, false, at};
            // clamp needs its upper limit not to be below the lower one, hence the max. On a bar
            // 300 wide with limits 13 and 287, a click at 150 gives 137 / 274, half of the length.
            const int x = std::clamp(at.x(), seekXMin_, std::max(seekXMin_, seekXMax_));
            const int span = std::max(1, seekXMax_ - seekXMin_);
            SeekTo(true, int64_t(std::nearbyint(double(x - seekXMin_) / span * totalLength_)));
        }
        return result;
    }
    case QEvent::MouseMove: {
        const bool result = passOn();
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (mouse_.pressed && at != mouse_.at)
            mouse_.moved = true;
        if (dragging_)
            ShowDragPosition();
        return result;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        const bool result = passOn();
        if (m->button() != Qt::LeftButton)
            return result;
        // A press and release on the thumb without movement changes nothing. The place is read
        // from the bar's value, which still holds the point of the release.
        if (dragging_ && mouse_.moved && !DragCancel)
            SeekTo(true, DragPosition());
        dragging_ = false;
        PanelBtn->setEnabled(true);
        mouse_ = MouseState();
        LabelMoveTime->hide();
        return result;
    }
    default:
        return passOn();
    }
}

bool TFormPlayWave::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape) {
            // Esc during a thumb drag belongs to the seek bar: it cancels the drag.
            if (dragging_)
                return false;
            close();
            return true;
        }
        // The keypad's plus toggles the volume button from any control in the window, but not
        // during a drag, when the panel is disabled.
        if (k->key() == Qt::Key_Plus && (k->modifiers() & Qt::KeypadModifier)
            && PanelBtn->isEnabled() && BtnVolume->isEnabled()) {
            BtnVolume->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// May be called more than once: after the first call player_ is null, which is also what the other
// methods check before using it.
void TFormPlayWave::FreePlayer()
{
    // The player may be the caller (its end closes the window): it is closed now and
    // deleted with the window; nothing it still reports is acted on.
    freeing_ = true;
    if (!player_)
        return;
    player_->Close();
    retiredPlayer_ = std::move(player_);
}

void TFormPlayWave::done(int result)
{
    // The Close button, Esc and the automatic end all come through here while the dialog is shown,
    // so the player is closed before the window goes.
    FreePlayer();
    QDialog::done(result);
}

QPixmap PlaySymbolPixmap(const QColor& colour) { return MakeGlyph(Glyph::Play, colour); }
QPixmap CloseSymbolPixmap(const QColor& face) { return SystemGlyph(QStyle::SP_DialogCloseButton, face); }

// ---- Placement and the main window's player ----------------------------------------------

QSize FrameSize(const QWidget* window, const QWidget* shown)
{
    if (window->isVisible() || !shown || !shown->isVisible())
        return window->frameGeometry().size().expandedTo(window->size());
    // Not shown yet, the window has no frame: it gets one like the shown window's.
    const QRect f = shown->frameGeometry(), g = shown->geometry();
    // A shown window with a frame of 816 x 639 around 800 x 600 adds 16 and 39 to the new window's
    // size.
    return window->size() + QSize(f.width() - g.width(), f.height() - g.height());
}

void PlaceAtMainWindowBottom(QWidget* window)
{
    TViewerServices& viewer = ViewerServices();
    QWidget* main = viewer.Window();
    QRect r(QPoint(0, 0), FrameSize(window, main));
    if (main) {
        const QRect m = main->frameGeometry();
        const int frame = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // The window's bottom ends one frame width above the main window's bottom: with the main
        // window at 100 and 700 high, a window 150 high and a frame of 2, the top is 648.
        r.moveTop(m.top() + m.height() - r.height() - frame);
        // QRect counts its right column in, so the window ends just left of the splitter.
        r.moveRight(viewer.SplitterScreenX() - 1);
    }
    // Without a main window the rectangle starts at 0, 0 and is only brought into the work area of
    // the window's own screen.
    window->move(KeepInsideArea(r, WorkAreaOf(main ? main : window)).topLeft());
}

// Returns only when the window has been closed, and the window is deleted on return. The request's
// segments are copied by the constructor. An empty list means the range given by start and length.
void RunPlayWave(QWidget* owner, const TPlayRequest& request,
                 const std::function<void(int64_t positionMs)>& onPosition)
{
    std::unique_ptr<TFormPlayWave> player =
        request.Segments.empty()
            ? TFormPlayWave::CreateRange(owner, uint8_t(request.Language), request.FileName,
                                         request.Start, request.Length, request.Flags,
                                         request.CloseAtEnd)
            : TFormPlayWave::CreateSegments(owner, uint8_t(request.Language), request.FileName,
                                            &request.Segments, request.Flags, request.CloseAtEnd);
    player->OnPlayPosition = onPosition;
    PlaceAtMainWindowBottom(player.get());
    player->exec();
}

} // namespace ziruvav
