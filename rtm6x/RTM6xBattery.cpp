/*
 * Paints a small battery into an off-screen image, which the widget then copies to the screen. The
 * size follows the row's font, and the outline, bars and clip area are worked out from the image's
 * width and height, so they stay in step with each other. A picture for a code and one for a
 * charging step both begin by repainting the whole outline, which wipes what was there before. The
 * widget needs SetSizeFor before its first picture, because that call creates the image drawn on.
 */
#include "RTM6xBattery.h"

#include "OtherObjects.h"
#include "ZEL40Fun.h"

#include <QPainter>

#include <algorithm>

namespace rtm6x {

QSize BatteryImageSize(const QFont& rowFont)
{
    TTextMetric m;
    zel40::FontMetrics(rowFont, m);
    const int h = m.Ascent - m.InternalLeading + 6;
    // A multiple of 4 plus 5 lets four equal bars fit without remainder: h = 16 gives 31 / 4 = 7,
    // and 7 * 4 + 5 = 33.
    int w = ((2 * h - 1) / 4) * 4 + 5;
    if (w < 9)
        w = 17;
    return {w, h};
}

namespace {
// Rectangles from (x1, y1) up to, not including, (x2, y2).
QRect Span(int x1, int y1, int x2, int y2) { return QRect(x1, y1, x2 - x1, y2 - y1); }
// The inside, where the code and the bars go.
QRect Inside(const QImage& image) { return Span(1, 1, image.width() - 3, image.height() - 1); }
// Bar k of the four.
QRect Bar(const QImage& image, int k)
{
    // At width 33 the pitch b is 7: bar 0 covers columns 2 to 7 and bar 3 columns 23 to 28, with
    // one white column between neighbours.
    const int b = (image.width() - 5) / 4;
    return Span(b * k + 2, 2, b * (k + 1) + 1, image.height() - 2);
}

void Bars(QPainter& p, const QImage& image, int count)
{
    for (int k = 0; k < count; ++k)
        p.fillRect(Bar(image, k), Qt::black);
}
} // namespace

void DrawBatteryFrame(QImage& image, const QColor& panel)
{
    const int w = image.width(), h = image.height();
    QPainter p(&image);
    p.fillRect(image.rect(), panel);
    p.fillRect(QRect(0, 0, w - 2, h), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(QRect(0, 0, w - 3, h - 1));
    const int tip = std::max(3, h / 3);
    p.fillRect(QRect(w - 2, (h - tip) / 2, 2, tip), Qt::black);
}

void DrawBatteryCode(QImage& image, int code, const QColor& panel, const QFont& textFont)
{
    if (code > 6 || code < 0)
        code = 0;
    // The frame uses a painter of its own that has ended before p opens; Qt allows one active
    // painter on an image at a time.
    DrawBatteryFrame(image, panel);
    QPainter p(&image);
    p.setClipRect(Inside(image));
    const int w = image.width(), h = image.height();
    if (code == 0) {
        p.setFont(textFont);
        p.setPen(Qt::black);
        p.drawText(Inside(image), Qt::AlignCenter, QStringLiteral("?"));
    } else if (code == 1) {
        const int cx = (w - 2) / 2, half = (h - 4) / 2;
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(cx - half, 2, cx + half, h - 3);
        p.drawLine(cx - half, h - 3, cx + half, 2);
    } else if (code >= 3) {
        Bars(p, image, code - 2);
    }
}

int NextAnimationStep(int c, int s)
{
    if (c < 6) {
        // A step outside code..6 falls back to the code: code 3 with step 7 gives 3, which draws
        // one bar.
        if (s < c || s > 6)
            s = c;
        if (s == 0)
            s = 2;
    } else {
        // From code 6 on, the accepted steps end at 11, where the grey bar is in the last place;
        // step 12 goes back to 8, the first.
        if (s < c || s >= 12)
            s = 8;
        if (s < 7)
            s = 8;
    }
    return s;
}

void DrawBatteryStep(QImage& image, int code, int step, const QColor& panel)
{
    DrawBatteryFrame(image, panel);
    QPainter p(&image);
    p.setClipRect(Inside(image));
    if (step > 2)
        Bars(p, image, std::min(step, 6) - 2);
    if (code >= 6 && step >= 8) {
        // The inset of 2 pixels leaves a black rim, so the grey reads as a mark inside a full bar.
        p.fillRect(Bar(image, step - 8).adjusted(2, 2, -2, -2), QColor(0x80, 0x80, 0x80));
    }
}

TBatteryImage::TBatteryImage(QWidget* parent) : QWidget(parent) { hide(); }

void TBatteryImage::SetSizeFor(const QFont& rowFont)
{
    const QSize s = BatteryImageSize(rowFont);
    setFixedSize(s);
    image_ = QImage(s, QImage::Format_RGB32);
    image_.fill(Panel());
}

QColor TBatteryImage::Panel() const
{
    // The colour is painted into the image, so a palette change shows only after the next ShowCode
    // or ShowStep.
    return parentWidget() ? parentWidget()->palette().color(QPalette::Window) : palette().color(QPalette::Window);
}

void TBatteryImage::ShowCode(int code)
{
    DrawBatteryCode(image_, code, Panel(), textFont_);
    show();
    update();
}

void TBatteryImage::ShowStep(int code, int step)
{
    DrawBatteryStep(image_, code, step, Panel());
    show();
    update();
}

void TBatteryImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

} // namespace rtm6x
