/*
 * Checks drawn pictures, widgets and byte blocks against reference files; an empty string means a
 * match, other text tells what went wrong. A widget is first brought to a stable layout, then
 * grabbed and handled as a picture. In write mode the same calls replace the reference instead of
 * reading it, so they succeed whatever the content, unless the layout does not settle or the file
 * cannot be written.
 */
#include "GoldenImage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRect>
#include <QWidget>

namespace zeltest {

// An unset or non-numeric variable reads as 0, so an ordinary run leaves the references alone.
bool GoldenWriteMode() { return qEnvironmentVariableIntValue("ZEL_GOLDEN_WRITE") == 1; }

namespace {

// True when a pixel of the picture is not opaque: drawn on a transparent image.
bool HasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    // ARGB32 has one QRgb per pixel, so the scan lines can be read through the cast below whatever
    // format came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

QString MatchGolden(const QImage& image, const QString& path)
{
    // A picture with transparent pixels keeps its alpha channel (an RGBA reference);
    // an opaque one is kept as RGB.
    const QImage img = image.convertToFormat(HasTransparency(image) ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (GoldenWriteMode()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return img.save(path) ? QString() : QStringLiteral("cannot write ") + path;
    }
    QImage ref(path);
    if (ref.isNull())
        return QStringLiteral("no reference picture ") + path;
    const QString differ = ImageDifference(img, ref);
    return differ.isEmpty() ? QString() : differ + QStringLiteral(" from ") + path;
}

QString ImageDifference(const QImage& image, const QImage& reference)
{
    // Compared with their alpha (opaque where a picture has none): a picture that lost
    // its transparency differs from its reference, and so does one that gained some.
    // Fully transparent pixels match whatever their colour.
    const QImage got = image.convertToFormat(QImage::Format_ARGB32);
    const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
    // Must come before the loop, which uses the same coordinates in both pictures.
    if (ref.size() != got.size())
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(got.width()).arg(got.height()).arg(ref.width()).arg(ref.height());
    int differ = 0, alpha = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = ref.pixel(x, y);
            // 0x00FF0000 and 0x00000000 match, as both alphas are 0; 0x00FF0000 and 0xFFFF0000
            // differ and count in alpha too.
            if (a != b && (qAlpha(a) != 0 || qAlpha(b) != 0)) {
                ++differ;
                alpha += qAlpha(a) != qAlpha(b);
            }
        }
    return differ ? QStringLiteral("%1 pixels differ (%2 of them in alpha)").arg(differ).arg(alpha) : QString();
}

namespace {

// A hidden child keeps its place in the list as an empty rectangle, so showing or hiding one also
// counts as a change.
QList<QRect> Geometries(QWidget* w)
{
    QList<QRect> all {w->geometry()};
    for (QWidget* c : w->findChildren<QWidget*>())
        all << (c->isVisibleTo(w) ? c->geometry() : QRect());
    return all;
}

} // namespace

bool SettleLayout(QWidget* widget, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QList<QRect> last;
    // The first pass never matches, since `last` is still empty while `now` holds at least the
    // widget itself; settling therefore takes three passes or more (same = 0, 1, 2).
    for (int same = 0; same < 2;) {
        widget->ensurePolished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QList<QRect> now = Geometries(widget);
        same = now == last ? same + 1 : 0;
        last = now;
        // Tested after the pass, so even a zero time-out gets one, and a layout that settles late
        // still succeeds.
        if (same < 2 && deadline.hasExpired())
            return false;
    }
    return true;
}

QString MatchGolden(QWidget* widget, const QString& path)
{
    if (!SettleLayout(widget))
        return QStringLiteral("the layout did not settle for ") + path;
    return MatchGolden(widget->grab().toImage(), path);
}

QString MatchGoldenBytes(const QByteArray& bytes, const QString& path)
{
    if (GoldenWriteMode()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? QString()
                                                                              : QStringLiteral("cannot write ") + path;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no reference file ") + path;
    const QByteArray ref = f.readAll();
    if (ref == bytes)
        return {};
    const QList<QByteArray> a = bytes.split('\n'), b = ref.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray x = i < a.size() ? a[i] : QByteArray("<none>"), y = i < b.size() ? b[i] : QByteArray("<none>");
        if (x != y)
            return QStringLiteral("line %1 differs from %2:\n  got  %3\n  want %4")
                .arg(i + 1).arg(path, QString::fromLatin1(x), QString::fromLatin1(y));
    }
    return QStringLiteral("differs from ") + path;
}

} // namespace zeltest
