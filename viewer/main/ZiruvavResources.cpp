#include "ZiruvavResources.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>
#include <functional>
#include <map>

namespace ziruvav {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kInk(32, 32, 32);
const QColor kPaper(255, 255, 255);
const QColor kYellow(240, 200, 64);
const QColor kRed(200, 32, 32);
const QColor kGreen(32, 150, 48);
const QColor kBlue(40, 90, 200);
const QColor kGrey(150, 150, 150);

QFont GlyphFont(int pixels, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void Page(QPainter& p, int x, int y, int w, int h)
{
    QPolygon poly;
    poly << QPoint(x, y) << QPoint(x + w - 4, y) << QPoint(x + w, y + 4) << QPoint(x + w, y + h)
         << QPoint(x, y + h);
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawPolygon(poly);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void Floppy(QPainter& p, int x, int y, int s)
{
    p.setPen(kInk);
    p.setBrush(kNavy);
    p.drawRect(x, y, s, s);
    p.setBrush(kPaper);
    p.drawRect(x + 2, y, s - 4, s / 2 - 1);
    p.setBrush(kGrey);
    p.drawRect(x + 3, y + s - 4, s - 6, 4);
}

void Cross(QPainter& p, int x, int y, int s, const QColor& c)
{
    p.setPen(QPen(c, 2));
    p.drawLine(x, y, x + s, y + s);
    p.drawLine(x + s, y, x, y + s);
}

void Magnifier(QPainter& p, bool plus)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawEllipse(1, 1, 10, 10);
    p.setPen(QPen(kInk, 3));
    p.drawLine(10, 10, 14, 14);
    p.setPen(QPen(kBlue, 2));
    p.drawLine(4, 6, 8, 6);
    if (plus)
        p.drawLine(6, 4, 6, 8);
}

void Arrow(QPainter& p, QPoint from, QPoint to, const QColor& c)
{
    p.setPen(QPen(c, 2));
    p.drawLine(from, to);
    const double a = std::atan2(double(to.y() - from.y()), double(to.x() - from.x()));
    const QPointF tip(to);
    const QPointF l = tip - QPointF(std::cos(a - 0.6) * 4, std::sin(a - 0.6) * 4);
    const QPointF r = tip - QPointF(std::cos(a + 0.6) * 4, std::sin(a + 0.6) * 4);
    p.drawLine(tip, l);
    p.drawLine(tip, r);
}

void Text(QPainter& p, const QRect& r, const QString& t, int pixels, const QColor& c)
{
    p.setFont(GlyphFont(pixels));
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, t);
}

using TDraw = std::function<void(QPainter&)>;

const std::map<QString, TDraw>& Glyphs()
{
    static const std::map<QString, TDraw> glyphs = {
        {"BtnNew", [](QPainter& p) { Page(p, 3, 1, 10, 13); }},
        {"BtnOpen", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kYellow);
             p.drawRect(1, 4, 13, 9);
             p.drawRect(1, 2, 5, 2);
         }},
        {"BtnSave", [](QPainter& p) { Floppy(p, 2, 2, 12); }},
        {"BtnSaveAll", [](QPainter& p) {
             Floppy(p, 1, 1, 9);
             Floppy(p, 6, 6, 9);
         }},
        {"BtnCloseFile", [](QPainter& p) {
             Page(p, 2, 1, 10, 13);
             Cross(p, 8, 8, 6, kRed);
         }},
        {"BtnPrint", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kPaper);
             p.drawRect(4, 1, 8, 5);
             p.setBrush(kGrey);
             p.drawRect(1, 6, 14, 6);
             p.setBrush(kPaper);
             p.drawRect(4, 10, 8, 5);
         }},
        {"BtnCopyData", [](QPainter& p) {
             Page(p, 1, 1, 8, 10);
             Page(p, 6, 5, 8, 10);
         }},
        {"BtnPasteData", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kYellow);
             p.drawRect(1, 2, 10, 12);
             p.setBrush(kGrey);
             p.drawRect(4, 1, 4, 2);
             Page(p, 6, 6, 8, 9);
         }},
        {"BtnCombine", [](QPainter& p) {
             Arrow(p, QPoint(1, 2), QPoint(7, 8), kBlue);
             Arrow(p, QPoint(1, 14), QPoint(7, 8), kBlue);
             Arrow(p, QPoint(7, 8), QPoint(14, 8), kNavy);
         }},
        {"BtnAddItem", [](QPainter& p) {
             p.setPen(QPen(kGreen, 3));
             p.drawLine(8, 2, 8, 14);
             p.drawLine(2, 8, 14, 8);
         }},
        {"BtnDeleteItem", [](QPainter& p) { Cross(p, 3, 3, 10, kRed); }},
        {"BtnDeleteWave", [](QPainter& p) {
             Text(p, QRect(0, 0, 12, 14), QString(QChar(0x266A)), 13, kNavy);
             Cross(p, 9, 9, 5, kRed);
         }},
        {"BtnSetMark", [](QPainter& p) {
             p.setPen(QPen(kRed, 1));
             p.drawLine(4, 1, 4, 14);
             p.setPen(QPen(kBlue, 1));
             p.drawLine(11, 1, 11, 14);
             p.setPen(kInk);
             p.drawLine(1, 11, 14, 5);
         }},
        {"BtnSetCut", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(QBrush(kGrey, Qt::BDiagPattern));
             p.drawRect(3, 2, 9, 11);
         }},
        {"BtnZoomIn", [](QPainter& p) { Magnifier(p, true); }},
        {"BtnZoomOut", [](QPainter& p) { Magnifier(p, false); }},
        {"BtnGetMem", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kGrey);
             p.drawRect(2, 1, 8, 13);
             p.setBrush(QColor(192, 255, 64));
             p.drawRect(3, 2, 6, 4);
             Arrow(p, QPoint(13, 3), QPoint(13, 14), kGreen);
         }},
        {"BtnImport", [](QPainter& p) {
             Page(p, 6, 1, 9, 13);
             Arrow(p, QPoint(0, 8), QPoint(10, 8), kGreen);
         }},
        {"BtnExport", [](QPainter& p) {
             Page(p, 1, 1, 9, 13);
             Arrow(p, QPoint(5, 8), QPoint(15, 8), kBlue);
         }},
        {"BtnConfig", [](QPainter& p) {
             p.setPen(QPen(kInk, 2));
             for (int i = 0; i < 8; ++i) {
                 const double a = i * 3.14159265 / 4;
                 p.drawLine(QPointF(8 + std::cos(a) * 4, 8 + std::sin(a) * 4),
                            QPointF(8 + std::cos(a) * 7, 8 + std::sin(a) * 7));
             }
             p.setPen(QPen(kInk, 1));
             p.setBrush(kGrey);
             p.drawEllipse(3, 3, 10, 10);
             p.setBrush(kPaper);
             p.drawEllipse(6, 6, 4, 4);
         }},
        {"BtnHelp", [](QPainter& p) {
             p.setPen(kNavy);
             p.setBrush(kBlue);
             p.drawEllipse(1, 1, 14, 14);
             Text(p, QRect(1, 1, 15, 15), QStringLiteral("?"), 12, kPaper);
         }},
        {"BtnZoomUndo", [](QPainter& p) {
             p.setPen(QPen(kBlue, 2));
             p.drawArc(3, 3, 10, 10, 0, 270 * 16);
             Arrow(p, QPoint(13, 4), QPoint(13, 9), kBlue);
         }},
        {"BtnZoomEq1", [](QPainter& p) { Text(p, QRect(0, 0, 16, 16), QStringLiteral("1:1"), 8, kInk); }},
        {"BtnZoomSetVal", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kPaper);
             p.drawRect(1, 4, 14, 8);
             Text(p, QRect(1, 4, 15, 9), QStringLiteral("x"), 9, kNavy);
         }},
        {"BtnZoomMark", [](QPainter& p) {
             p.setPen(QPen(kRed, 1));
             p.drawLine(2, 2, 2, 14);
             p.setPen(QPen(kBlue, 1));
             p.drawLine(13, 2, 13, 14);
             Arrow(p, QPoint(7, 8), QPoint(4, 8), kInk);
             Arrow(p, QPoint(8, 8), QPoint(11, 8), kInk);
         }},
        {"BtnZoomSet", [](QPainter& p) {
             p.setPen(QPen(kInk, 1, Qt::DotLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(2, 3, 11, 9);
             p.setPen(kBlue);
             p.drawLine(10, 10, 14, 14);
         }},
        {"BtnZoomAll", [](QPainter& p) {
             Arrow(p, QPoint(8, 8), QPoint(1, 8), kInk);
             Arrow(p, QPoint(8, 8), QPoint(14, 8), kInk);
         }},
        // The new-data wizard's buttons.
        {"BtnBack", [](QPainter& p) { Arrow(p, QPoint(14, 8), QPoint(2, 8), kGreen); }},
        {"BtnNext", [](QPainter& p) { Arrow(p, QPoint(2, 8), QPoint(14, 8), kGreen); }},
        {"BtnCancel", [](QPainter& p) { Cross(p, 4, 4, 8, kRed); }},
        {"BtnFinish", [](QPainter& p) {
             p.setPen(QPen(kGreen, 2));
             p.drawLine(2, 8, 6, 12);
             p.drawLine(6, 12, 14, 3);
         }},
        {"BtnSetRangeList", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kInk);
             p.drawPolygon(QPolygon({QPoint(4, 6), QPoint(12, 6), QPoint(8, 10)}));
         }},
        {"BtnSetRange", [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kPaper);
             p.drawRect(1, 4, 13, 8);
             p.drawLine(4, 6, 4, 10);
         }},
        {"BtnOrderLeft", [](QPainter& p) { Arrow(p, QPoint(13, 8), QPoint(3, 8), kInk); }},
        {"BtnOrderRight", [](QPainter& p) { Arrow(p, QPoint(3, 8), QPoint(13, 8), kInk); }},
    };
    return glyphs;
}

QPixmap Draw(int w, int h, const TDraw& draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw(p);
    p.end();
    return QPixmap::fromImage(img);
}

QPixmap Triangle(int w, int h, bool up, const QColor& c)
{
    return Draw(w, h, [&](QPainter& p) {
        QPolygon t;
        const int mid = w / 2, base = (w - 1) / 2;
        if (up)
            t << QPoint(mid - base, h - 2) << QPoint(mid + base, h - 2) << QPoint(mid, 1);
        else
            t << QPoint(mid - base, 1) << QPoint(mid + base, 1) << QPoint(mid, h - 2);
        p.setPen(c);
        p.setBrush(c);
        p.drawPolygon(t);
    });
}

} // namespace

QImage ProgramIconImage(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    p.scale(s, s);
    p.setPen(QPen(kNavy, 1.5));
    p.setBrush(QColor(230, 240, 255));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 4, 4);
    // A time history over a spectrum's bars.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 170, 230));
    const int bars[] = {8, 13, 18, 11, 15, 9};
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(5 + i * 4, 27 - bars[i], 3, bars[i]));
    p.setPen(QPen(kRed, 2));
    QPainterPath line;
    line.moveTo(4, 17);
    const double ys[] = {12, 19, 8, 15, 10, 14, 6};
    for (int i = 0; i < 7; ++i)
        line.lineTo(7 + i * 3.5, ys[i]);
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.end();
    return img;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int s : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(s)));
    return icon;
}

QPixmap ToolGlyph(const QString& buttonName)
{
    const auto& g = Glyphs();
    const auto it = g.find(buttonName);
    if (it == g.end())
        return {};
    return Draw(16, 16, it->second);
}

QCursor ChartCursor(int number)
{
    const QPixmap pm = Draw(32, 32, [number](QPainter& p) {
        // A cross hair with the mode's mark beside it.
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(0, 7, 14, 7);
        p.drawLine(7, 0, 7, 14);
        p.setPen(QPen(Qt::white, 1));
        p.drawPoint(7, 7);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        if (number == 1) {
            p.drawEllipse(14, 14, 10, 10);
            p.drawLine(23, 23, 28, 28);
        } else if (number == 2) {
            p.drawLine(16, 12, 16, 28);
            p.drawLine(26, 12, 26, 28);
        } else {
            p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
            p.drawRect(14, 14, 12, 12);
        }
    });
    return QCursor(pm, 7, 7);
}

QPixmap UseMarkPixmap(int size, bool checked)
{
    return Draw(size, size, [size, checked](QPainter& p) {
        p.setPen(QColor(128, 128, 128));
        p.setBrush(Qt::white);
        p.drawRect(0, 0, size - 1, size - 1);
        if (!checked)
            return;
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(2, size / 2, size / 2 - 1, size - 4);
        p.drawLine(size / 2 - 1, size - 4, size - 3, 2);
    });
}

QPixmap LogoPixmap()
{
    return Draw(70, 16, [](QPainter& p) {
        p.setFont(GlyphFont(12));
        p.setPen(kNavy);
        p.drawText(QRect(0, 0, 70, 16), Qt::AlignCenter, QStringLiteral("TAVORIX"));
        p.setPen(kRed);
        p.drawLine(2, 14, 67, 14);
    });
}

QPixmap SmallArrowGlyph(bool up) { return Triangle(7, 6, up, Qt::black); }
QPixmap PanelArrowGlyph(bool up) { return Triangle(9, 7, up, Qt::black); }

QPixmap LockedIconPixmap()
{
    return Draw(10, 12, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(96, 96, 96), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(2, 0.75, 6, 7), 0, 180 * 16);
        p.drawLine(QPointF(2, 4.25), QPointF(2, 6));
        p.drawLine(QPointF(8, 4.25), QPointF(8, 6));
        p.setPen(QColor(128, 64, 0));
        p.setBrush(QColor(230, 180, 40));
        p.drawRect(QRectF(0.5, 5.5, 9, 6));
        p.setPen(Qt::black);
        p.drawLine(5, 7, 5, 9);
    });
}

QPixmap NewDataIconPixmap()
{
    return Draw(10, 12, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(128, 96, 0));
        p.setBrush(QColor(255, 230, 40));
        p.drawEllipse(QRectF(0.5, 0.5, 9, 8));
        p.setPen(QColor(96, 96, 96));
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRectF(3, 8.5, 4, 3));
    });
}

} // namespace ziruvav
