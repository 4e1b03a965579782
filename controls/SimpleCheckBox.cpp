/*
 * A check box is drawn pixel by pixel into five images, which are kept as BMP data and decoded
 * again at each paint. ShownImage picks the image from the checked, grayed and enabled states, and
 * paintEvent fetches it through GetCheckBoxBitmap. A change of state therefore draws nothing
 * itself and only asks for a repaint.
 */
#include "SimpleCheckBox.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kSize = 13;

// The tick, 7 x 7 with strokes three pixels high, placed at (3, 3).
const char* const kTick[7] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

QImage MakeImage(int index)
{
    const QColor black(0, 0, 0), white(255, 255, 255), silver(192, 192, 192),
        grey(128, 128, 128);
    const bool disabled = index >= 3;
    QImage img(kSize, kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool border = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            QColor c = white;
            // Disabled boxes are filled as a chessboard: (1, 1) is white, (2, 1) silver.
            if (border)
                c = disabled ? grey : black;
            else if (disabled)
                c = (x + y) % 2 ? silver : white;
            img.setPixelColor(x, y, c);
        }
    if (index == 1 || index == 2 || index == 4) {
        const QColor tick = index == 1 ? black : index == 2 ? silver : grey;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                if (kTick[r][c] == '#')
                    img.setPixelColor(3 + c, 3 + r, tick);
    }
    return img;
}

// The five images, kept as BMP file images as the box carries them.
const std::array<QByteArray, 5>& Images()
{
    // Built once, at the first call, and shared by all boxes after that.
    static const std::array<QByteArray, 5> images = [] {
        std::array<QByteArray, 5> a;
        for (int i = 0; i < 5; ++i) {
            QBuffer b(&a[size_t(i)]);
            b.open(QIODevice::WriteOnly);
            MakeImage(i).convertToFormat(i < 3 ? QImage::Format_Indexed8 : QImage::Format_RGB32)
                .save(&b, "BMP");
        }
        return a;
    }();
    return images;
}

} // namespace

void LoadEmbeddedBmp(const QByteArray& bmp, QImage* target)
{
    if (!target)
        return;
    // Decoding goes into a separate image first, so unreadable data leaves the target as it was.
    QImage img;
    if (!img.loadFromData(bmp, "BMP"))
        return;
    *target = QImage(img.size(), QImage::Format_RGB32);
    QPainter p(target);
    p.drawImage(0, 0, img);
}

void GetCheckBoxBitmap(int index, QImage& target)
{
    if (index < 0 || index > 4)
        return;
    LoadEmbeddedBmp(Images()[size_t(index)], &target);
}

TSimpleCheckBox::TSimpleCheckBox(QWidget* owner) : QWidget(owner)
{
    setFixedSize(kSize, kSize);
    // Qt need not clear the background, because paintEvent covers the whole fixed square.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TSimpleCheckBox::ShownImage() const
{
    // fGrayed changes nothing on an enabled box that is unchecked.
    if (isEnabled())
        return !fChecked ? 0 : fGrayed ? 2 : 1;
    return (fChecked || fGrayed) ? 4 : 3;
}

void TSimpleCheckBox::SetChecked(bool on)
{
    fChecked = on;
    // The handler already sees the new state; one that calls SetChecked on the same box without a
    // condition recurses without end.
    if (OnClick)
        OnClick(this);
    update();
}

void TSimpleCheckBox::SetGrayed(bool on)
{
    fGrayed = on;
    if (fChecked)
        update();
}

void TSimpleCheckBox::paintEvent(QPaintEvent*)
{
    ++fPaints;
    QImage img;
    GetCheckBoxBitmap(ShownImage(), img);
    QPainter p(this);
    p.drawImage(rect(), img);
}

void TSimpleCheckBox::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    // A left press toggles at once, without waiting for the release.
    if (e->button() == Qt::LeftButton)
        SetChecked(!fChecked);
}

void TSimpleCheckBox::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        update();
}
