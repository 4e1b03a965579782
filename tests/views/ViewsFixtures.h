#pragma once
// What the tests of the header, comment and picture views and of printing share:
// picture files made on the spot, a measurement object in a window-less main window,
// and printers that print into PDF files.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QtEndian>

#include <memory>
#include <ostream>

#include "DataFixtures.h"
#include "GoldenImage.h"
#include "MemoryViewer.h"
#include "TestEnv.h"
#include "ViewerServices.h"
#include "ZiruvavPrint.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace viewfix {

using namespace ziruvav;

inline QString Golden(const char* name) { return QStringLiteral(ZEL_VIEWS_GOLDEN_DIR "/") + QLatin1String(name); }

// The fonts of the views drawn with DejaVu Sans, so that pictures are alike everywhere.
inline void FixFonts()
{
    for (const char* f : {"MS Sans Serif", "Small Fonts", "Symbol"})
        QFont::insertSubstitution(QLatin1String(f), QStringLiteral("DejaVu Sans"));
    QFont app(QStringLiteral("DejaVu Sans"), 9);
    QApplication::setFont(app);
}

// A picture of the size: a colour gradient with a dark diagonal (so that scaling and
// placement show).
inline QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40 + 200 * x / std::max(w, 1), 80 + 150 * y / std::max(h, 1), 160));
    QPainter p(&img);
    p.setPen(QPen(QColor(20, 20, 20), std::max(1, w / 40)));
    p.drawLine(0, 0, w - 1, h - 1);
    return img;
}

inline QByteArray Encode(const QImage& img, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format, quality);
    return bytes;
}

inline QByteArray Jpeg(int w, int h) { return Encode(Pattern(w, h), "JPG"); }
inline QByteArray Bmp(int w, int h) { return Encode(Pattern(w, h), "BMP"); }
inline QByteArray Ico(int w, int h) { return Encode(Pattern(w, h).convertToFormat(QImage::Format_ARGB32), "ICO"); }

// A placeable Windows metafile whose box is w x h units at `inch` units per inch.
inline QByteArray PlaceableWmf(int w, int h, int inch = 1440)
{
    QByteArray b(22 + 18, '\0');
    char* d = b.data();
    qToLittleEndian<uint32_t>(0x9AC6CDD7u, d);
    qToLittleEndian<int16_t>(int16_t(w), d + 10);
    qToLittleEndian<int16_t>(int16_t(h), d + 12);
    qToLittleEndian<uint16_t>(uint16_t(inch), d + 14);
    qToLittleEndian<uint16_t>(1, d + 22);
    qToLittleEndian<uint16_t>(9, d + 24);
    return b;
}

// An enhanced metafile header whose frame is w x h hundredths of a millimetre.
inline QByteArray Emf(int w, int h)
{
    QByteArray b(108, '\0');
    char* d = b.data();
    qToLittleEndian<uint32_t>(1, d);
    qToLittleEndian<uint32_t>(108, d + 4);
    qToLittleEndian<int32_t>(w, d + 32);
    qToLittleEndian<int32_t>(h, d + 36);
    qToLittleEndian<uint32_t>(0x464D4520u, d + 40);
    return b;
}

inline TDataPicture Picture(const QString& name, uint8_t kind, const QByteArray& bytes, int w, int h)
{
    TDataPicture p;
    p.Name = name;
    p.Kind = kind;
    p.Width = w;
    p.Height = h;
    p.Bytes = bytes;
    return p;
}

inline TDataPicture JpegPicture(const QString& name, int w, int h) { return Picture(name, 1, Jpeg(w, h), w, h); }

// A measurement object in a window-less main window, installed for the views.
struct Object {
    TMemoryViewer viewer;
    TTreeNode* node = nullptr;

    explicit Object(int language = 0, const QString& file = QStringLiteral("/tmp/views.zel"))
    {
        viewer.Language = language;
        SetViewerServices(&viewer);
        FixFonts();
        node = viewer.NewObject(file);
    }
    ~Object() { SetViewerServices(nullptr); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Adds a unit to the group of its kind (category 0 INPUT DATA, 1 PROCESSED DATA).
    TTreeNode* Add(std::unique_ptr<TData> unit, int category = 0, const QString& caption = QStringLiteral("U"))
    {
        TData* raw = unit.get();
        return viewer.AddDataNode(viewer.GroupNode(node, category, raw->BlockKind()), caption, unit.release());
    }
    TTreeNode* AddHistory(int category = 0, int records = 20)
    {
        return Add(category ? fixture::Processed(fixture::Hist(0, {1, 2}, records), KindHistory)
                            : fixture::Input(fixture::Hist(0, {1, 2}, records), KindHistory),
                   category);
    }
    TData* Unit(TTreeNode* n) { return viewer.NodeData(n); }
    void Select(TTreeNode* n) { viewer.Selected = n; }
    void SetOnDisk(bool on) { viewer.SetObjectOnDisk(node, on); }
};

// Printouts go into a PDF file of the test's folder, on an A4 page at 300 pixels per
// inch; `marginsMm` stands for the printer's unprintable borders.
struct PdfPrinter {
    QString path;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm;
    int made = 0;

    explicit PdfPrinter(const QString& name, QMarginsF margins = QMarginsF(), bool landscape = false)
        : path(TestRootDir() + QLatin1Char('/') + name + QStringLiteral(".pdf")), marginsMm(margins)
    {
        if (landscape)
            orientation = QPageLayout::Landscape;
        QFile::remove(path);
        SetPrinterSource([this] {
            ++made;
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(path);
            p->setResolution(300);
            p->setPageSize(QPageSize(QPageSize::A4));
            p->setPageOrientation(orientation);
            p->setPageMargins(marginsMm, QPageLayout::Millimeter);
            return p;
        });
    }
    ~PdfPrinter() { SetPrinterSource(nullptr); }
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;
};

// Points of a PDF page from printer pixels at 300 pixels per inch.
inline double Pt(double px) { return px * 72.0 / 300.0; }

} // namespace viewfix
