#include "GoldenImage.h"

#include <QDir>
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

} // namespace zeltest
