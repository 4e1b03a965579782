/*
 * Holds the viewer's helpers for measuring and drawing text, shortening paths, asking for a save
 * name and drawing marked-up text. Measuring functions come in pairs, one for the screen and one
 * for a canvas, and both end in the same tab and metrics helpers, so layouts follow the resolution
 * of the device drawn on. Path shortening builds on these widths. AskSaveFileName runs the dialog
 * and turns the answer into a full name with the filter's extension, while CheckSaveFileName
 * cleans a proposed name and has TSaveDialogNotice report it once the dialog shows. Markup text is
 * split into pieces before it is measured or drawn.
 */
#include "ZiruvavFun.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "ConfBox.h"
#include "ViewerServices.h"
#include "ZiruvavDefs.h"
#include "ZiruvavTime.h"

namespace ziruvav {

// ---- Shell folders -------------------------------------------------------------

namespace {
// Local to this file; including ZiruvavDisk.h here would make calls ambiguous with the function of
// the same name and parameters. An empty path stays empty, so that a missing folder does not turn
// into the root.
QString WithDelimiter(const QString& path)
{
    if (path.isEmpty())
        return path;
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

QString ShellFolderPath(int folderId)
{
    switch (folderId) {
    case CSIDL_DESKTOP:
        return WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case CSIDL_PERSONAL:
        return WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    default:
        return QString();
    }
}

QString DesktopFolderPath() { return ShellFolderPath(CSIDL_DESKTOP); }
QString PersonalFolderPath() { return ShellFolderPath(CSIDL_PERSONAL); }
// ShellFolderPath has no case for this id, so the result is an empty text.
QString WindowsFolderPath() { return ShellFolderPath(CSIDL_WINDOWS); }
QString ShellRootPath() { return DesktopFolderPath(); }

// ---- Input state ---------------------------------------------------------------

uint8_t CurrentShiftState()
{
    // Asks the window system for the keys held at this moment, whereas the mouse buttons are those
    // known from the events processed so far.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    uint8_t s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

bool IsMouseButtonDown(int virtualKey)
{
    // The window system already reports the buttons as the user has mapped them.
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (virtualKey) {
    case VK_LBUTTON: return buttons & Qt::LeftButton;
    case VK_RBUTTON: return buttons & Qt::RightButton;
    case VK_MBUTTON: return buttons & Qt::MiddleButton;
    default: return false;
    }
}

// ---- Metrics -------------------------------------------------------------------

namespace {

QFontMetrics MetricsOn(QPainter* canvas, const QFont& font)
{
    // Uses the resolution of the device painted on, such as a printer. A canvas without a device,
    // or none at all, falls back to the screen.
    if (canvas && canvas->device())
        return QFontMetrics(font, canvas->device());
    return QFontMetrics(font);
}

void FillMetrics(const QFontMetrics& fm, const QFont& font, QPainter* canvas, TTextMetric& m)
{
    m.Ascent = fm.ascent();
    m.Descent = fm.descent();
    // The line gap is left out here and reported as ExternalLeading.
    m.Height = fm.ascent() + fm.descent();
    // Em height in the device's pixels.
    const double em = canvas && canvas->device()
                          ? QFontInfo(font).pointSizeF() * canvas->device()->logicalDpiY() / 72.0
                          : QFontInfo(font).pixelSize();
    // What the cell height has beyond the em height: a height of 16 with an em of 12 gives 4. The
    // clamp keeps fonts whose em exceeds their height from giving a negative value. On a canvas
    // the em comes from points, so 9 points are 12 pixels at 96 dpi and 75 at 600 dpi.
    m.InternalLeading = std::clamp(m.Height - static_cast<int>(std::lround(em)), 0, m.Height);
    m.ExternalLeading = std::max(0, fm.leading());
    m.AveCharWidth = fm.averageCharWidth();
    m.MaxCharWidth = fm.maxWidth();
}

// Width of a text with tabs expanded. stops: none or {0} the default stops every 8
// average character widths; one value the distance; several the positions.
int TabbedWidth(const QFontMetrics& fm, const QString& text, const std::vector<int>& stops)
{
    // At least 1, because the interval is a divisor below.
    const int def = std::max(1, 8 * fm.averageCharWidth());
    int interval = def;
    std::vector<int> positions;
    // A single stop of 0 or less keeps the default distance, which is how the {0} of the callers
    // works.
    if (stops.size() == 1 && stops[0] > 0)
        interval = stops[0];
    else if (stops.size() > 1)
        positions = stops;
    int x = 0;
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (int i = 0; i < parts.size(); ++i) {
        x += fm.horizontalAdvance(parts[i]);
        if (i + 1 == parts.size())
            break;
        // Takes the first listed stop to the right of x, so positions have to be in ascending
        // order. Behind the last one the default stops apply, counted from 0: with a distance of
        // 48, x = 50 moves to 96. A text ending exactly on a stop moves on to the next one.
        auto next = std::find_if(positions.begin(), positions.end(), [x](int p) { return p > x; });
        if (next != positions.end())
            x = *next;
        else
            x = (x / interval + 1) * interval;
    }
    // Just the low 16 bits are returned: 70000 comes back as 4464.
    return x & 0xFFFF;
}

int TabRuleWidth(const QFontMetrics& fm, const QString& text)
{
    if (text.contains(QLatin1Char('\t'))) {
        // An empty list selects the default stops. A width of 0 falls through to the plain advance
        // below.
        const int w = TabbedWidth(fm, text, {});
        if (w != 0)
            return w;
    }
    return fm.horizontalAdvance(text);
}

} // namespace

void FontMetrics(const QFont& font, TTextMetric& metrics) { GetFontTextMetrics(font, metrics); }

void DCFontMetrics(QPainter* canvas, const QFont& font, TTextMetric& metrics)
{
    FillMetrics(MetricsOn(canvas, font), font, canvas, metrics);
}

int FontHeight(const QFont& font) { return GetFontHeight(font); }

int DCFontHeight(QPainter* canvas, const QFont& font)
{
    const QFontMetrics fm = MetricsOn(canvas, font);
    return fm.ascent() + fm.descent();
}

int TextWidth(const QFont& font, const QString& text) { return TabRuleWidth(QFontMetrics(font), text); }

int DCTextWidth(QPainter* canvas, const QFont& font, const QString& text)
{
    return TabRuleWidth(MetricsOn(canvas, font), text);
}

// The stop 0 stands for the default stops, the same as the empty list in TabRuleWidth.
int TabbedTextWidth(const QFont& font, const QString& text) { return TabbedWidth(QFontMetrics(font), text, {0}); }

int DCTabbedTextWidth(QPainter* canvas, const QFont& font, const QString& text)
{
    return TabbedWidth(MetricsOn(canvas, font), text, {0});
}

int TabbedTextWidthAt(const QFont& font, const QString& text, const std::vector<int>& tabStops)
{
    return TabbedWidth(QFontMetrics(font), text, tabStops);
}

int DCTabbedTextWidthAt(QPainter* canvas, const QFont& font, const QString& text,
                        const std::vector<int>& tabStops)
{
    return TabbedWidth(MetricsOn(canvas, font), text, tabStops);
}

int CheckBoxSize() { return GetCheckBoxSpace(); }

int SmallFontRaise(QPainter* canvas)
{
    QFont big(QStringLiteral("MS Sans Serif"), 8);
    QFont small(QStringLiteral("Small Fonts"), 7);
    if (canvas) {
        const QFont& f = canvas->font();
        // Slant and lines follow the canvas's font, while family, size and weight stay fixed for
        // the comparison.
        for (QFont* x : {&big, &small}) {
            x->setItalic(f.italic());
            x->setUnderline(f.underline());
            x->setStrikeOut(f.strikeOut());
        }
    }
    big.setBold(true);
    small.setBold(true);
    // The difference of the two ascents plus 2: ascents of 11 and 9 give a raise of 4.
    return MetricsOn(canvas, big).ascent() - MetricsOn(canvas, small).ascent() + 2;
}

// ---- Colours -------------------------------------------------------------------

QColor InvertColor(const QColor& color)
{
    // The alpha of the given colour is not carried over; the result is opaque.
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
}

QColor ShiftColor(const QColor& color, int16_t amount)
{
    const int r = color.red(), g = color.green(), b = color.blue();
    int a = amount;
    // The shift is limited by the channel that reaches its end first, so the differences between
    // channels stay. (200, 100, 50) shifted by 100 moves by 55 to (255, 155, 105); shifted by -80
    // it moves by -50 to (150, 50, 0).
    if (a > 0)
        a = std::min(a, 255 - std::max({r, g, b}));
    else if (a < 0)
        a = std::max(a, -std::min({r, g, b}));
    return QColor(r + a, g + a, b + a);
}

// ---- Turned text ---------------------------------------------------------------

void DrawVerticalText(QPainter* canvas, int x, int y, bool fullHeight, int alignment, const QString& text)
{
    if (!canvas)
        return;
    const QFontMetrics fm = canvas->fontMetrics();
    TTextMetric tm;
    DCFontMetrics(canvas, canvas->font(), tm);
    const int along = fm.horizontalAdvance(text);                               // turned height
    // The tight form leaves out both the space above the letters and the descent, so the box is as
    // wide as the letters rise above the baseline.
    const int across = fullHeight ? tm.Height : tm.Ascent - tm.InternalLeading; // turned width
    if (along <= 0 || across <= 0)
        return;
    // The alignment places the box along y. With y = 100 and a text 40 long, 0 puts the top at 60
    // so the box ends at y, 1 puts it at 80 so y is the middle, and any other value starts the box
    // at y.
    int top = y;
    if (alignment == 0)
        top = y - along;
    else if (alignment == 1)
        top = y - along / 2;
    // Clip, translation and rotation below change the canvas; the matching restore returns it as
    // the caller had it.
    canvas->save();
    const QRect box(x, top, across, along);
    canvas->setClipRect(box, Qt::IntersectClip);
    // The background is painted just when the canvas has a brush, and before the rotation, while
    // box is still in the caller's coordinates.
    if (canvas->brush().style() != Qt::NoBrush)
        canvas->fillRect(box, canvas->brush());
    // Read from bottom to top: the text's start at the box's bottom, its top at the left.
    canvas->translate(x, top + along);
    canvas->rotate(-90);
    // In the tight form the baseline moves by the same amount the box lost. With an ascent of 13
    // and an internal leading of 3 the box is 10 wide and the baseline lies on its right edge, so
    // descenders are clipped.
    const int raise = fullHeight ? 0 : tm.InternalLeading;
    canvas->drawText(0, fm.ascent() - raise, text);
    canvas->restore();
}

void DrawVerticalTextScaled(QPainter* canvas, int x, int y, bool fullHeight, int alignment,
                            const QString& text)
{
    // The canvas's own device measures the text (a printer's resolution included), so
    // the turned text is drawn straight at that resolution.
    DrawVerticalText(canvas, x, y, fullHeight, alignment, text);
}

void VerticalTextOut(QPainter* c, int x, int y, int a, const QString& t) { DrawVerticalText(c, x, y, true, a, t); }
void VerticalTextOutTight(QPainter* c, int x, int y, int a, const QString& t) { DrawVerticalText(c, x, y, false, a, t); }
void VerticalTextOutScaled(QPainter* c, int x, int y, int a, const QString& t)
{
    DrawVerticalTextScaled(c, x, y, true, a, t);
}
void VerticalTextOutScaledTight(QPainter* c, int x, int y, int a, const QString& t)
{
    DrawVerticalTextScaled(c, x, y, false, a, t);
}

// ---- Fitting and names ---------------------------------------------------------

int FitPathWidth(int width)
{
    // Zero means the same as -2, half the work area; a positive width is already in pixels.
    if (width == 0)
        width = -2;
    if (width > 0)
        return width;
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen a width of 1024 is assumed.
    const double work = s ? s->availableGeometry().width() : 1024;
    const int n = -width;
    // Up to 10 the number divides the work area, above that it divides ten times the work area. On
    // 1920 pixels -2 gives 960, and -25 gives 1920 / 25 * 10 = 768.
    return static_cast<int>(std::lround(n <= 10 ? work / n : work / n * 10.0));
}

namespace {

// Where "..." goes: after ":/" or ":\" of a drive-like name, else after a leading
// "/", else at the start.
int EllipsisPlace(const QString& text)
{
    int p = text.indexOf(QLatin1String(":/"));
    const int q = text.indexOf(QLatin1String(":\\"));
    // Whichever form stands first in the text counts; q is also used when ":/" is absent.
    if (p < 0 || (q >= 0 && q < p))
        p = q;
    // Skips the colon and its slash, so "C:/data" gives 3 and the drive stays in front of the
    // dots.
    if (p >= 0)
        return p + 2;
    return text.startsWith(QLatin1Char('/')) ? 1 : 0;
}

// Shortens by removing characters right after the dots, so the root and the end of the path, where
// the file name stands, last longest. The width comes from the caller's measure, which lets the
// screen and canvas versions share the loop.
template <typename Measure>
QString FitWith(const QString& text, int width, Measure measure)
{
    if (measure(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int at = EllipsisPlace(text);
    QString out = text.left(at) + dots + text.mid(at);
    const int cut = at + dots.size();
    // "/data/a.zlm" starts as "/...data/a.zlm", then becomes "/...ata/a.zlm" and so on. The second
    // condition ends the loop at "/...", which is returned even if it is still too wide.
    while (measure(out) > width && out.size() > cut)
        out.remove(cut, 1);
    return out;
}

} // namespace

QString FitPathText(const QString& text, const QFont* font, int width)
{
    // Without a font the main window's is used, the one the message dialogs measure with.
    const QFont f = font ? *font : ViewerServices().Font();
    const QFontMetrics fm(f);
    return FitWith(text, FitPathWidth(width), [&](const QString& s) { return TabRuleWidth(fm, s); });
}

QString FitPathText(const QString& text, const QFont& font, int width) { return FitPathText(text, &font, width); }

QString FitPathTextCanvas(const QString& text, const QFont* font, QPainter* canvas, int width)
{
    // Unlike in FitPathText, a width is always in pixels here, so zero and negative values have no
    // special meaning and leave no room for text.
    if (width <= 0)
        return QString();
    if (!canvas)
        return text;
    // The canvas has to carry the font while measuring; the caller's font is put back before
    // returning.
    const QFont keep = canvas->font();
    if (font)
        canvas->setFont(*font);
    const QFontMetrics fm = canvas->fontMetrics();
    const QString out = FitWith(text, width, [&](const QString& s) { return fm.horizontalAdvance(s); });
    canvas->setFont(keep);
    return out;
}

QString DateTextToSortable(const QString& text)
{
    // The fixed positions below need ten characters; a shorter text is returned unchanged. What
    // follows the date, such as a time, is appended as it is.
    if (text.size() < 10)
        return text;
    // dd?mm?yyyy -> yyyy?mm?dd with the separators in their order.
    return text.mid(6, 4) + text[2] + text.mid(3, 2) + text[5] + text.left(2) + text.mid(10);
}

QString DoubleAmpersands(const QString& text)
{
    QString r = text;
    // Qt labels take a single "&" as the mark of a shortcut key, so "A & B" has to be passed as "A
    // && B" to show the sign.
    r.replace(QLatin1Char('&'), QLatin1String("&&"));
    return r;
}

QString UndoubleAmpersands(const QString& text)
{
    QString r = text;
    // Replaces pairs from left to right without looking at the result again: "&&&&" becomes "&&",
    // and a single "&" stays.
    r.replace(QLatin1String("&&"), QLatin1String("&"));
    return r;
}

bool StripInvalidFileNameChars(QString& text)
{
    static const QString bad = QStringLiteral("\"*/:<>?\\|");
    const qsizetype before = text.size();
    text.removeIf([](QChar c) { return (c.unicode() >= 1 && c.unicode() <= 25) || bad.contains(c); });
    // True means that nothing had to be removed. "a:b?.txt" becomes "ab.txt" and gives false,
    // which makes CheckSaveFileName prepare its notice.
    return text.size() == before;
}

TSaveDialogNotice::TSaveDialogNotice() = default;

TSaveDialogNotice::~TSaveDialogNotice() { Restore(); }

// May be called repeatedly: without a dialog there is no filter to remove. The destructor uses it
// so that no dialog keeps a filter that is gone.
void TSaveDialogNotice::Restore()
{
    if (dialog_)
        dialog_->removeEventFilter(this);
    dialog_.clear();
}

QString TSaveDialogNotice::NoticeText(const QString& uncleanedName, int languageIndex)
{
    // Index 1 selects English and any other index Polish.
    const QString pattern = languageIndex == 1
        ? QStringLiteral("Default file name:\r\n%1\r\ncontains illegal characters and will be changed.")
        : QStringLiteral("Domyślna nazwa pliku:\r\n%1\r\nzawiera niewłaściwe znaki i zostanie zmieniona.");
    return pattern.arg(uncleanedName);
}

bool TSaveDialogNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && dialog_ && watched == dialog_) {
        // Both values are copied for the delayed call, since Restore and the clear below empty the
        // members.
        QPointer<QWidget> dlg = dialog_;
        const QString name = uncleaned_;
        Restore(); // once
        uncleaned_.clear();
        // After the dialog has come up, above it.
        QTimer::singleShot(0, dlg, [dlg, name] {
            if (dlg && dlg->isVisible())
                ConfirmOK(dlg, NoticeText(name, ViewerServices().LanguageIndex()), dlg->windowTitle(),
                          MB_ICONINFORMATION);
        });
    }
    // The event is passed on, so the dialog still handles its own show event.
    return QObject::eventFilter(watched, event);
}

void CheckSaveFileName(QFileDialog& dialog, TSaveDialogNotice& record)
{
    // Takes the record off an earlier dialog first. The notice is tied to the show event, so this
    // has to be called before the dialog appears, and the record has to live until then.
    record.Restore();
    const QStringList files = dialog.selectedFiles();
    const QString file = files.isEmpty() ? QString() : files.first();
    // The folder is cut off before the cleaning, because its slashes are themselves among the
    // characters removed.
    QString name = QFileInfo(file).fileName();
    const QString uncleaned = name;
    if (!StripInvalidFileNameChars(name)) {
        // Puts the cleaned name into the dialog at once; the notice about it follows when the
        // dialog is shown.
        dialog.selectFile(name);
        record.uncleaned_ = uncleaned;
        record.dialog_ = &dialog;
        dialog.installEventFilter(&record);
    }
}

namespace {

QString ExpandFileName(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

QString WithFilterExtension(QString file, const QString& pattern)
{
    const QString name = QFileInfo(file).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A name with nothing before its last dot, such as ".txt", is no usable name and gives an
    // empty text.
    if (file.isEmpty() || (dot < 0 ? name : name.left(dot)).isEmpty())
        return QString();
    QString ext;
    // A filter with several patterns names no single extension, so none is added.
    if (!pattern.contains(QLatin1Char(';')) && !pattern.trimmed().contains(QLatin1Char(' '))) {
        // The pattern's own extension: from its last "." on ("Raport*.txt" gives "txt").
        const QString p = pattern.trimmed();
        const int pdot = p.lastIndexOf(QLatin1Char('.'));
        ext = pdot < 0 ? QString() : p.mid(pdot);
        // Strips the dot and the wildcard: ".txt" leaves "txt", while the ".*" of "*.*" leaves
        // nothing and the name keeps its own ending.
        while (!ext.isEmpty() && (ext[0] == QLatin1Char('*') || ext[0] == QLatin1Char('.')))
            ext.remove(0, 1);
    }
    // A final dot goes before the extension is added, so "Raport." with "*.txt" gives "Raport.txt"
    // with one dot.
    if (file.endsWith(QLatin1Char('.')))
        file.chop(1);
    const QString own = QFileInfo(file).suffix();
    // A different ending is kept and extended: "data.csv" with "*.txt" becomes "data.csv.txt".
    // "A.TXT" stays, since case does not matter.
    if (!ext.isEmpty() && ext.compare(own, Qt::CaseInsensitive) != 0)
        file += QLatin1Char('.') + ext;
    return ExpandFileName(file);
}

} // namespace

QString SaveDialogFileName(const QString& file, const QString& filter, int filterIndex)
{
    // The entry of the filter index: after the (2 x index - 2)-th "|", the pattern after
    // the entry's description.
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Descriptions and patterns alternate and the index starts at 1: in "Text|*.txt|All|*.*" index
    // 1 reads part 1, "*.txt", and index 2 reads part 3, "*.*". An index out of range leaves the
    // pattern empty, so no extension is added.
    const int at = 2 * filterIndex - 1;
    const QString pattern = (filterIndex >= 1 && at < parts.size()) ? parts[at] : QString();
    return WithFilterExtension(file, pattern);
}

QStringList DialogNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Steps through whole pairs; a last description without a pattern is dropped.
    for (int i = 0; i + 1 < int(parts.size()); i += 2) {
        QString name = parts[i];
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        // Patterns already written in the description are cut off, because the real ones are
        // appended in the form Qt expects: "Text (*.txt)" with "*.txt;*.csv" becomes "Text (*.txt
        // *.csv)". A description that begins with the bracket is kept whole.
        if (open > 0)
            name = name.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << name + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return out;
}

QString AskSaveFileName(QWidget* parent, const QString& folder, const QString& name, const QString& filter)
{
    // A reference to the state held by the services, so what is stored here stays after the dialog
    // closes. On cancel the filter index remains 1.
    TFileDialogState& state = ViewerServices().SaveDialogState();
    state.Filter = filter;
    state.FilterIndex = 1;
    state.InitialDir = folder;
    state.FileName = name;
    state.DefaultExt.clear();
    QFileDialog dialog(parent, QString(), folder);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = DialogNameFilters(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Qt returns the filter's text, whose place in the list plus 1 is the index SaveDialogFileName
    // counts with. A text not found gives 0 and is replaced by 1.
    const int index = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    state.FilterIndex = index > 0 ? index : 1;
    return SaveDialogFileName(dialog.selectedFiles().first(), filter, state.FilterIndex);
}

QString SaveDialogFileName(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    const QString file = files.isEmpty() ? QString() : files.first();
    // "Text files (*.txt)": the pattern is inside the parentheses.
    const QString nf = dialog.selectedNameFilter();
    const int open = nf.lastIndexOf(QLatin1Char('('));
    const int close = nf.lastIndexOf(QLatin1Char(')'));
    // Without brackets the whole filter text serves as the pattern. Several patterns stand with
    // blanks between them here, so WithFilterExtension adds no extension for them.
    const QString pattern = (open >= 0 && close > open) ? nf.mid(open + 1, close - open - 1) : nf;
    return WithFilterExtension(file, pattern);
}

void BuildDateTimeFormats() { SetStartTimeSeparators(DataDateSeparator(), DataTimeSeparator()); }

// ---- Markup text ---------------------------------------------------------------

std::vector<MarkupPiece> SplitMarkupText(const QString& text)
{
    std::vector<MarkupPiece> pieces;
    // Each marker toggles its own flag, so styles can overlap and a marker left open lasts to the
    // end of the text.
    bool symbol = false, sub = false, sup = false;
    QString rest = text;
    while (!rest.isEmpty()) {
        int at = -1;
        for (int i = 0; i < rest.size(); ++i) {
            const QChar c = rest[i];
            if (c == QLatin1Char('$') || c == QLatin1Char('|') || c == QLatin1Char('^')) {
                at = i;
                break;
            }
        }
        const QString piece = at < 0 ? rest : rest.left(at);
        // The piece gets the flags in force before the marker. "H|2|O" gives "H" plain, "2" as
        // subscript and "O" plain. A text that begins with a marker yields an empty first piece,
        // which callers have to accept.
        pieces.push_back({piece, symbol, sub, sup});
        if (at < 0)
            break;
        const QChar marker = rest[at];
        rest = rest.mid(at + 1);
        if (marker == QLatin1Char('$'))
            symbol = !symbol;
        else if (marker == QLatin1Char('|'))
            sub = !sub;
        else
            sup = !sup;
    }
    return pieces;
}

QString SymbolFontText(const QString& text)
{
    // The symbol font's letters: a..z and A..Z in its own layout.
    static const char16_t lower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι',
                                       u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο', u'π', u'θ', u'ρ',
                                       u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
    static const char16_t upper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι',
                                       u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο', u'Π', u'Θ', u'Ρ',
                                       u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
    // Letters are replaced one for one, "m" by mu and "W" by capital omega, so the length stays
    // the same. Digits, signs and other characters pass unchanged.
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(lower[u - u'a']);
        else if (u >= u'A' && u <= u'Z')
            c = QChar(upper[u - u'A']);
    }
    return out;
}

QSize DrawMarkupText(QPainter* canvas, int x, int y, bool draw, const QFont* mainFont,
                     const QFont* smallFont, const QString& text)
{
    if (!canvas || !mainFont || !smallFont)
        return QSize(0, 0);
    TTextMetric mm, sm;
    DCFontMetrics(canvas, *mainFont, mm);
    DCFontMetrics(canvas, *smallFont, sm);
    // Places the small font's baseline on the lower edge of the main line: with a main ascent of
    // 12, a descent of 3 and a small ascent of 8 the offset is 7, and the baseline lies at y + 15.
    const int subOffset = mm.Ascent + mm.Descent - sm.Ascent;
    // Lifts a superscript above the line's top by the small font's descent.
    const int supOffset = -sm.Descent;
    int width = 0;
    for (const MarkupPiece& p : SplitMarkupText(text)) {
        QFont f = (p.Subscript || p.Superscript) ? *smallFont : *mainFont;
        // With both flags set, the subscript position wins.
        const int offset = p.Subscript ? subOffset : (p.Superscript ? supOffset : 0);
        if (p.Symbol)
            f.setFamily(QStringLiteral("Symbol"));
        // The canvas is left with the font of the last piece, so a caller that needs its own font
        // must set it again.
        canvas->setFont(f);
        const QString shown = p.Symbol ? SymbolFontText(p.Text) : p.Text;
        const QFontMetrics fm = canvas->fontMetrics();
        if (draw && !shown.isEmpty())
            canvas->drawText(x + width, y + offset + fm.ascent(), shown);
        // Advances also when nothing is drawn, which is how MarkupTextExtent gets the width from
        // the same steps as the drawing.
        width += fm.horizontalAdvance(shown);
    }
    // The height is that of the main font's line; raised and lowered parts may reach beyond it.
    return QSize(width, mm.Height);
}

QSize MarkupTextExtent(QPainter* canvas, const QString& text, const QFont* mainFont, const QFont* smallFont)
{
    return DrawMarkupText(canvas, 0, 0, false, mainFont, smallFont, text);
}

void MarkupTextOut(QPainter* canvas, int x, int y, const QFont* mainFont, const QFont* smallFont,
                   const QString& text)
{
    DrawMarkupText(canvas, x, y, true, mainFont, smallFont, text);
}

} // namespace ziruvav
