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

bool GoldenWriteMode() { return qEnvironmentVariableIntValue("ZEL_GOLDEN_WRITE") == 1; }

QString MatchGolden(const QImage& image, const QString& path)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    if (GoldenWriteMode()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return img.save(path) ? QString() : QStringLiteral("cannot write ") + path;
    }
    QImage ref(path);
    if (ref.isNull())
        return QStringLiteral("no reference picture ") + path;
    ref = ref.convertToFormat(QImage::Format_RGB32);
    if (ref.size() != img.size())
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(img.width()).arg(img.height()).arg(ref.width()).arg(ref.height());
    int differ = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((ref.pixel(x, y) & 0xFFFFFF) != (img.pixel(x, y) & 0xFFFFFF)) ++differ;
    return differ ? QStringLiteral("%1 pixels differ from ").arg(differ) + path : QString();
}

namespace {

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
    for (int same = 0; same < 2;) {
        widget->ensurePolished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QList<QRect> now = Geometries(widget);
        same = now == last ? same + 1 : 0;
        last = now;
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
