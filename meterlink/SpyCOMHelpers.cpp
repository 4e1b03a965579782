/*
 * Formats numbers, bits and version texts, measures and shortens text, completes file names and
 * draws the viewer's character cells and button glyphs. Version texts are compared by their runs
 * of digits, so whatever stands between the numbers does not count. The cell sizes and the glyph
 * strip are state shared by the whole program: they are built together under one mutex on first
 * use, unless SetupCells has set them before.
 */
#include "SpyCOMHelpers.h"

#include "Cp1250.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>

#include <limits>
#include <mutex>

namespace meterlink {

// Inserting from the right keeps the lower positions valid. "1234567" with n = 3 has pos 5, then
// 2, giving "1234 567" and then "1 234 567"; "123" starts at pos 1 and gets no leading blank.
QString GroupDigits(const QString& text, int n)
{
    QString out = text;
    if (n <= 0)
        return out;
    // Positions counted from 1: L + 1 - n, L + 1 - 2n, ... while above 1; the higher first.
    for (qsizetype pos = text.size() + 1 - n; pos > 1; pos -= n)
        out.insert(pos - 1, QLatin1Char(' '));
    return out;
}

QString BitText(uint32_t value, int bit)
{
    // The second modulo brings negative numbers into 0..31: bit -1 becomes 31.
    const int b = ((bit % 32) + 32) % 32;
    return (value >> b) & 1u ? QStringLiteral("1") : QStringLiteral("0");
}

QString BitsText(uint32_t value, int k)
{
    QString out;
    // A shift by 32 or more is undefined for a 32-bit value, so the test b < 32 comes first; k = 5
    // gives eight leading zeros.
    for (int b = 8 * k - 1; b >= 0; --b)
        out += (b < 32 && ((value >> b) & 1u)) ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

QString DoubleAmpersands(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

// Trims everything before the first and after the last digit. A text with a point is then kept as
// it is; otherwise the first run of non-digits becomes the point. "1,3" has run = 1 and after = 2,
// giving "1" + "." + "3"; "13" has nothing after its run and gives "13.".
QString NormaliseVersionText(const QString& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && !text[a].isDigit())
        ++a;
    while (b > a && !text[b - 1].isDigit())
        --b;
    const QString rest = text.mid(a, b - a);
    if (rest.isEmpty())
        return QStringLiteral("0.0");
    if (rest.contains(QLatin1Char('.')))
        return rest;
    qsizetype run = 0;
    while (run < rest.size() && rest[run].isDigit())
        ++run;
    qsizetype after = run;
    while (after < rest.size() && !rest[after].isDigit())
        ++after;
    return rest.left(run) + QLatin1Char('.') + rest.mid(after);
}

namespace {

// The numbers of a version text; false when one does not fit a signed 32-bit integer.
bool VersionNumbers(const QString& text, QList<qint64>& out)
{
    out.clear();
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isDigit()) {
            ++i;
            continue;
        }
        qint64 n = 0;
        bool overflow = false;
        while (i < text.size() && text[i].isDigit()) {
            n = n * 10 + text[i].digitValue();
            // Holding n at the limit keeps a very long run of digits from overflowing the 64-bit
            // value as well; the loop still goes on to the end of the run.
            if (n > std::numeric_limits<int32_t>::max())
                overflow = true, n = std::numeric_limits<int32_t>::max();
            ++i;
        }
        if (overflow)
            return false;
        out.append(n);
    }
    return true;
}

} // namespace

int CompareVersionParts(const QString& a, const QString& b, int count)
{
    QList<qint64> na, nb;
    if (!VersionNumbers(a, na))
        return -1;
    if (!VersionNumbers(b, nb))
        return 1;
    // The shorter list is filled up with zeros, so "1" equals "1.0" and both lists can be indexed
    // up to n.
    while (na.size() < nb.size())
        na.append(0);
    while (nb.size() < na.size())
        nb.append(0);
    const qsizetype n = std::min<qsizetype>(count, na.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (na[i] != nb[i])
            return na[i] < nb[i] ? -1 : 1;
    }
    return 0;
}

int CompareMajorVersion(const QString& a, const QString& b)
{
    return CompareVersionParts(a, b, 1);
}

int TextWidthOfFont(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

int FontHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

// Indicator width of the style plus 3 pixels. It is worked out on the first call and kept, so a
// later change of style has no effect, and a first call before the application exists fixes it at
// 16 + 3 = 19.
int CheckBoxWidth()
{
    static const int width = [] {
        int w = 16;
        if (QApplication::instance() && qApp->style()) {
            QStyleOptionButton opt;
            w = qApp->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, nullptr);
            if (w <= 0)
                w = 16;
        }
        return w + 3;
    }();
    return width;
}

namespace {

int WorkAreaWidth()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry().width();
    return 1024;
}

} // namespace

// Removes characters from the front of the part after the root until the whole fits, so the end of
// the path, with the file name, survives longest. When even the root and "..." are too wide, they
// are returned alone and exceed the width.
QString FitPathText(const QString& text, const QFont* font, int width)
{
    const QFont f = font ? *font : QApplication::font();
    if (width == 0)
        width = -2;
    if (width < 0) {
        const int n = -width;
        const double area = WorkAreaWidth();
        // On a work area 1920 wide, -2 gives 960 and -20 gives 1920 / 20 * 10 = 960 too; adding
        // 0.5 rounds to the nearest pixel.
        width = n <= 10 ? int(area / n + 0.5) : int(area / n * 10 + 0.5);
    }
    if (TextWidthOfFont(f, text) <= width)
        return text;
    qsizetype cut = text.indexOf(QLatin1String(":\\"));
    if (cut >= 0)
        cut += 2;
    else if (text.startsWith(QLatin1String("\\\\")))
        cut = 2;
    else if (text.startsWith(QLatin1Char('/')))
        cut = 1;
    else
        cut = 0;
    QString head = text.left(cut) + QLatin1String("...");
    QString tail = text.mid(cut);
    while (!tail.isEmpty() && TextWidthOfFont(f, head + tail) > width)
        tail.remove(0, 1);
    return head + tail;
}

QString MyDocumentsFolder()
{
    // Without a documents folder on this desktop the user's home folder stands in; the
    // program's own folder comes last (a folder in it named after the program, ZEL40's
    // export folder, would be the program file itself).
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    // A home folder that is the file system root counts as no home folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir() || dir == QDir::rootPath()) {
        dir = QApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        // canonicalFilePath resolves links but is empty for a path that does not exist; the
        // unresolved path is kept then.
        dir = QFileInfo(dir).canonicalFilePath().isEmpty() ? dir : QFileInfo(dir).canonicalFilePath();
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool PathExists(const QString& name)
{
    if (name.isEmpty())
        return false;
    // exists() follows a symbolic link, so a link whose target is gone is found only by the second
    // test.
    return QFileInfo(name).exists() || QFileInfo(name).isSymLink();
}

// The typed extension is never replaced: "data.buf" with the filter "Text (*.txt)" becomes
// "data.buf.txt", while "data.TXT" stays, as case is ignored. The result is an absolute path, with
// a relative name taken from the current folder.
QString SaveDialogFileName(const QString& fileIn, const QString& selectedFilter)
{
    QString file = fileIn;
    const QString base = QFileInfo(file).completeBaseName();
    if (file.isEmpty() || (base.isEmpty() && QFileInfo(file).suffix().isEmpty()))
        return {};
    // The pattern: inside "(...)" of a Qt filter entry, else the entry itself.
    QString pattern = selectedFilter;
    const qsizetype open = pattern.lastIndexOf(QLatin1Char('('));
    const qsizetype close = pattern.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        pattern = pattern.mid(open + 1, close - open - 1);
    const QStringList patterns = pattern.split(QRegularExpression(QStringLiteral("[;\\s]+")),
                                               Qt::SkipEmptyParts);
    // The last pattern decides: "*.buf *.txt" gives "txt". "*.*" is stripped to nothing, and an
    // extension that still holds a wildcard, such as "tx?", is dropped; in both cases nothing is
    // appended.
    QString ext = patterns.isEmpty() ? QString() : patterns.last();
    while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        ext.clear();
    // A typed "data." loses its point first, so that adding "txt" gives "data.txt" and not
    // "data..txt".
    if (file.endsWith(QLatin1Char('.')))
        file.chop(1);
    if (!ext.isEmpty() && QFileInfo(file).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        file += QLatin1Char('.') + ext;
    return QFileInfo(file).absoluteFilePath();
}

QString SaveDialogFileName(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    return SaveDialogFileName(files.isEmpty() ? QString() : files.first(), dialog.selectedNameFilter());
}

// ---------------------------------------------------------------- cells and glyphs

namespace {

// Guards the building of the three variables below. The strip is laid out from the cell sizes, so
// gCells and gStrip must change together.
std::mutex gCellsMutex;
CellMetrics gCells;
QImage gStrip;
bool gCellsReady = false;

QImage MakeStrip(const CellMetrics& c)
{
    // Each glyph has a column of one pixel before it, and one more closes the strip: cells 8 wide
    // give 256 * 9 + 1 = 2305 pixels.
    const int w = 256 * (c.CharWidth + 1) + 1;
    const int h = c.LineHeight + 2;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(c.CharHeight + (c.CharHeight >= 16 ? 1 : 1));
    font.setBold(c.CharWidth >= 10);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int b = 0; b < 256; ++b) {
        // Text bytes are code page 1250; control characters show as a middle dot.
        QString ch = plat::FromCp1250(QByteArray(1, char(b)));
        // Byte 0xAD is the soft hyphen of the code page, which could otherwise show as nothing.
        if (b < 0x20 || b == 0x7F || ch.isEmpty() || ch[0].category() == QChar::Other_Control
            || b == 0xAD)
            ch = QString(QChar(0x00B7));
        const QRect cell(b * (c.CharWidth + 1) + 1, 1, c.CharWidth, c.LineHeight);
        // The clip keeps a glyph wider than its cell out of the neighbouring cells, as viewers of
        // the strip pick glyphs by position alone.
        p.setClipRect(cell);
        p.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, ch);
    }
    p.end();
    return img;
}

// Builds cells and strip once, from the primary screen's resolution, or from 96 when there is no
// application or screen. Does nothing once SetupCells has run.
void EnsureCells()
{
    std::lock_guard<std::mutex> g(gCellsMutex);
    if (gCellsReady)
        return;
    int dpi = 96;
    if (QGuiApplication::instance())
        if (QScreen* s = QGuiApplication::primaryScreen())
            dpi = int(s->logicalDotsPerInch() + 0.5);
    // The limit must match the one in SetupCells: 104 still gives the small cells, 105 the large
    // ones.
    gCells = dpi > 104 ? CellMetrics{10, 20, 16} : CellMetrics{8, 12, 10};
    gStrip = MakeStrip(gCells);
    gCellsReady = true;
}

QPixmap DrawGlyph(int kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (kind) {
    case 0: // serial port: a D-sub plug
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(192, 192, 192));
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(14, 4), QPoint(12, 11), QPoint(3, 11)}));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        for (int i = 0; i < 5; ++i)
            p.drawRect(3 + 2 * i, 6, 1, 1);
        for (int i = 0; i < 4; ++i)
            p.drawRect(4 + 2 * i, 8, 1, 1);
        break;
    case 1: // USB: the trident
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.drawLine(2, 8, 13, 8);
        p.drawLine(5, 8, 8, 4);
        p.drawLine(8, 4, 11, 4);
        p.drawLine(7, 8, 10, 12);
        p.drawLine(10, 12, 12, 12);
        p.setBrush(QColor(0, 0, 128));
        p.drawEllipse(QPoint(2, 8), 1, 1);
        p.drawPolygon(QPolygon({QPoint(13, 6), QPoint(15, 8), QPoint(13, 10)}));
        break;
    default: // go to the end: an arrow down onto a bar
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRect(7, 2, 2, 6);
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(12, 7), QPoint(8, 11)}));
        p.drawRect(3, 12, 10, 2);
        break;
    }
    return pm;
}

} // namespace

// The reference is to the shared variable itself, so a later SetupCells shows through it.
const CellMetrics& Cells()
{
    EnsureCells();
    return gCells;
}

const QImage& GlyphStrip()
{
    EnsureCells();
    return gStrip;
}

// Replaces cells and strip even when they are already built. Setting the ready flag keeps
// EnsureCells from choosing again by the screen.
void SetupCells(int dotsPerInch)
{
    std::lock_guard<std::mutex> g(gCellsMutex);
    gCells = dotsPerInch > 104 ? CellMetrics{10, 20, 16} : CellMetrics{8, 12, 10};
    gStrip = MakeStrip(gCells);
    gCellsReady = true;
}

QPixmap SerialGlyph() { return DrawGlyph(0); }
QPixmap UsbGlyph() { return DrawGlyph(1); }
QPixmap EndGlyph() { return DrawGlyph(2); }

} // namespace meterlink
