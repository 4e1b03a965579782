/*
 * Runs poppler's command line tools on a PDF and turns what they produce into values a test can
 * compare. The page count, text and words are taken from the standard output that Run collects,
 * while the picture goes through a file in a temporary folder. Each call starts its tool anew, and
 * a tool that fails shows as a zero, empty or null result.
 */
#include "PdfPages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zeltest {

namespace {

// Blocks for up to 20 seconds; a tool that does not start, crashes, runs too long or exits with an
// error gives the same empty array as one that printed nothing.
QByteArray Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

} // namespace

int PdfPageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(Run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString PdfPageText(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    return QString::fromUtf8(
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                          pdf, QStringLiteral("-")}));
}

std::vector<PdfWord> PdfPageWords(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    const QString html = QString::fromUtf8(
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                          pdf, QStringLiteral("-")}));
    std::vector<PdfWord> words;
    // The text group can stop at the next "<" because a "<" within a word comes escaped as "&lt;".
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        PdfWord w;
        w.Box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        w.Text = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                     .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                     .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                     .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        words.push_back(w);
    }
    return words;
}

QImage PdfPageImage(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString n = QString::number(page);
    const QString prefix = dir.path() + QStringLiteral("/page");
    // With -singlefile the picture is named prefix.png without a page number, so the name to load
    // is known beforehand.
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n,
                                     QStringLiteral("-l"), n, QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                     pdf, prefix});
    // Loaded before dir goes out of scope and removes the folder.
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace zeltest
