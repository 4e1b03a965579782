/*
 * Draws program icons in code and installs one on the application. IconOfSizes() calls a drawing
 * function once per pixel size and gathers the images into a single icon. MeterProgramIconImage()
 * leaves the scaling to IconImage(), so its coordinates stay fixed units of a 32 by 32 square.
 */
#include "ProgramIcon.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

QImage IconImage(int size, const std::function<void(QPainter& p)>& draw)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 48 the factor is 1.5, so a pen 1.5 units wide comes out 2.25 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    // The painter has to finish with the image before it is handed back.
    p.end();
    return img;
}

QImage MeterProgramIconImage(int size, const QColor& body, const QColor& display, const QColor& ink,
                             const QString& label)
{
    return IconImage(size, [&](QPainter& p) {
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(8.5, 2.5, 15, 27), 3, 3);
        p.setBrush(display);
        p.drawRect(QRectF(11.5, 6.5, 9, 7));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QPointF(16, 24), 3, 3);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(5);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(11.5, 6.5, 9, 7), Qt::AlignCenter, label);
    });
}

QIcon IconOfSizes(const std::function<QImage(int size)>& draw)
{
    QIcon icon;
    for (int s : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(draw(s)));
    return icon;
}

void SetProgramIcon(const QIcon& icon, const char* desktopEntry)
{
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopEntry));
}
