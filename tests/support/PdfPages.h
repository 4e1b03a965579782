#pragma once
// Reading back PDF printouts in tests with poppler's tools (poppler-utils): the page
// count, the text of a page, the words with their positions, and a page rendered to a
// picture for a reference image.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace zeltest {

// Pages of the file; 0 when it cannot be read.
int PdfPageCount(const QString& pdf);
// The text of a page (1-based), lines as laid out.
QString PdfPageText(const QString& pdf, int page);
// A word on a page, in points from the page's top-left corner.
struct PdfWord {
    QString Text;
    QRectF Box;
};
std::vector<PdfWord> PdfPageWords(const QString& pdf, int page);
// The page rendered at the resolution (pixels per inch); null when it fails.
QImage PdfPageImage(const QString& pdf, int page, int dpi);

} // namespace zeltest
