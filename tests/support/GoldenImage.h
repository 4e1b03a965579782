#pragma once
// Reference pictures: a drawing is compared pixel for pixel with its PNG. Run the
// tests once with ZEL_GOLDEN_WRITE=1 to write the references, look at them, keep them.
// Reference files of bytes (reports) work the same way.
#include <QByteArray>
#include <QImage>
#include <QString>

class QWidget;

namespace zeltest {

// True when the references are being written (ZEL_GOLDEN_WRITE=1).
bool GoldenWriteMode();
// Writes the picture in write mode, else compares it with the reference at `path`.
// Empty on a match (or after writing), else what differs. A picture drawn with
// transparency is written and compared with its alpha channel; an opaque one as RGB.
QString MatchGolden(const QImage& image, const QString& path);
// Empty when the two pictures are the same, alpha included (a picture without alpha is
// opaque; fully transparent pixels match whatever their colour), else what differs.
QString ImageDifference(const QImage& image, const QImage& reference);
// The same for the widget's picture, taken once its layout has settled.
QString MatchGolden(QWidget* widget, const QString& path);
// Runs the widget's pending polish, layout, move and resize events until its geometry and
// that of each of its children stay the same twice running, up to `timeoutMs`; false
// when they never did. What a timer changes later is the test's to wait for.
bool SettleLayout(QWidget* widget, int timeoutMs = 5000);
// The same for bytes (a text file as written): empty on a match, else the first line
// that differs.
QString MatchGoldenBytes(const QByteArray& bytes, const QString& path);

} // namespace zeltest
