#include "GoldenImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    qsizetype at = 0;
    while (at < ref.size() && at < bytes.size() && ref[at] == bytes[at])
        ++at;
    return QStringLiteral("differs from %1 at byte %2: \"%3\" for \"%4\"")
        .arg(path)
        .arg(at)
        .arg(QString::fromLatin1(bytes.mid(at, 40).toPercentEncoding(" \t")),
             QString::fromLatin1(ref.mid(at, 40).toPercentEncoding(" \t")));
}

} // namespace zeltest
