// Text, font and canvas helpers of the viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "ConfBox.h"
#include "DialogDriver.h"
#include "MemoryViewer.h"
#include "TestEnv.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavTime.h"

using namespace ziruvav;

namespace {

// Tests the viewer's helpers for names, dates, colours, text measuring, path shortening, save
// dialogs, markup and turned text. Measuring tests compare results with QFontMetrics for the same
// font, and drawing tests paint into a QImage and then look for ink or fill colours. The font
// built here is sized in pixels, which keeps its size independent of the screen's resolution. Some
// tests change state of the whole process, such as the default locale and the viewer services, and
// reset these two at their end. The dialog test must queue its driver steps before exec() blocks.
QFont TestFont(int px = 12)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    return f;
}

TEST(TextNames, AmpersandsAndInvalidCharacters)
{
    EXPECT_EQ(DoubleAmpersands("R&D"), "R&&D");
    EXPECT_EQ(DoubleAmpersands("&&"), "&&&&");
    // Pairs collapse from the left and a leftover stays: in three ampersands the first two become
    // one and the third is kept.
    EXPECT_EQ(UndoubleAmpersands("R&&&D"), "R&&D");
    EXPECT_EQ(UndoubleAmpersands("R&D"), "R&D");

    struct Case {
        QString in, out;
        bool clean;
    };
    const QString ctl = QString(QChar(1)) + "a" + QChar(25) + "b" + QChar(26) + QChar(31);
    for (const Case& c : {
             Case{"a/b:c?.zel", "abc.zel", false},
             Case{"pomiar 1.zel", "pomiar 1.zel", true},
             Case{"\"x\"*<y>|z\\", "xyz", false},
             Case{ctl, QString("ab") + QChar(26) + QChar(31), false}, // 26 to 31 stay
             Case{QString::fromUtf8("Łódź ÷ ©.txt"), QString::fromUtf8("Łódź ÷ ©.txt"), true},
         }) {
        // The function edits its argument in place, so it works on a copy. It returns true when
        // nothing had to be removed.
        QString t = c.in;
        EXPECT_EQ(StripInvalidFileNameChars(t), c.clean) << c.in.toStdString();
        EXPECT_EQ(t, c.out);
    }
}

TEST(TextNames, DateTextToSortable)
{
    // Only the first ten characters are rearranged. The separator is kept, and the rest, including
    // both spaces, is carried over unchanged.
    EXPECT_EQ(DateTextToSortable("21-12-2026  13:05:00"), "2026-12-21  13:05:00");
    EXPECT_EQ(DateTextToSortable("01.02.2003"), "2003.02.01");
    EXPECT_EQ(DateTextToSortable("1.2.2003"), "1.2.2003"); // too short: unchanged
}

TEST(DateTimeFormats, BuiltFromTheLocaleSeparators)
{
    // This must come before the loop, because BuildDateTimeFormats replaces the default format
    // that is checked here.
    EXPECT_EQ(StartTimeFormat(), "%.2u-%.2u-%.4u  %.2u:%.2u:%.2u"); // before start
    struct Case {
        const char* locale;
        QChar date, time;
    };
    // Finnish uses a dot for both separators, so it covers the case where date and time cannot be
    // told apart by them.
    for (const Case& c : {Case{"pl_PL", '.', ':'}, Case{"de_DE", '.', ':'}, Case{"en_GB", '/', ':'},
                          Case{"fi_FI", '.', '.'}}) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(DataDateSeparator(), c.date);
        EXPECT_EQ(DataTimeSeparator(), c.time);
        // The formats are built from the locale set just above, so a change of locale needs a new
        // call.
        BuildDateTimeFormats();
        const QString d = c.date, t = c.time;
        const QString date = "%.2u" + d + "%.2u" + d + "%.4u", time = "%.2u" + t + "%.2u" + t + "%.2u";
        EXPECT_EQ(StartTimeFormat(), date + "  " + time);
        EXPECT_EQ(StartTimeFormatTight(), date + " " + time);
        // A span names the date once and then gives two times, so it takes nine numbers where a
        // start time takes six.
        EXPECT_EQ(TimeSpanFormat(), date + "  " + time + QString::fromUtf8(" ÷ ") + time);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(Colours, InvertAndShift)
{
    EXPECT_EQ(InvertColor(QColor(10, 100, 200)), QColor(245, 155, 55));
    struct Case {
        QColor in;
        int amount;
        QColor out;
    };
    // All three channels move by the same amount, cut to what the nearest limit allows, so their
    // differences survive. For 10, 100, 200 and -20 only -10 is possible, giving 0, 90, 190; for
    // 70 only 55 is left above 200. A channel already at 255 blocks any upward shift.
    for (const Case& c : {Case{{10, 100, 200}, -20, {0, 90, 190}}, Case{{10, 100, 200}, 70, {65, 155, 255}},
                          Case{{10, 100, 200}, 30, {40, 130, 230}}, Case{{0, 0, 0}, -5, {0, 0, 0}},
                          Case{{255, 1, 2}, 9, {255, 1, 2}}}) {
        EXPECT_EQ(ShiftColor(c.in, static_cast<int16_t>(c.amount)), c.out) << c.amount;
    }
}

TEST(Metrics, TabRuleAndCheckBox)
{
    const QFont f = TestFont();
    const QFontMetrics fm(f);
    const int stop = 8 * fm.averageCharWidth();
    EXPECT_EQ(TextWidth(f, "Leq"), fm.horizontalAdvance("Leq"));
    // The "a" is narrower than one stop of eight average characters, so "b" starts exactly at the
    // stop.
    EXPECT_EQ(TextWidth(f, "a\tb"), stop + fm.horizontalAdvance("b"));
    EXPECT_EQ(TabbedTextWidth(f, "a\tb"), stop + fm.horizontalAdvance("b"));
    EXPECT_EQ(TabbedTextWidthAt(f, "a\tb", {100}), 100 + fm.horizontalAdvance("b"));
    // Given stops are measured from the start of the text, not from the previous tab: the second
    // tab leads to 70, not to 50 + 70.
    EXPECT_EQ(TabbedTextWidthAt(f, "a\tb\tc", {50, 70}), 70 + fm.horizontalAdvance("c"));
    EXPECT_EQ(FontHeight(f), fm.ascent() + fm.descent());
    TTextMetric tm;
    FontMetrics(f, tm);
    EXPECT_EQ(tm.Height, FontHeight(f));
    EXPECT_EQ(CheckBoxSize(), GetCheckBoxSpace());

    QImage img(50, 50, QImage::Format_RGB32);
    QPainter p(&img);
    // The expected metrics are made for the image, since a paint device can have another
    // resolution than the screen.
    EXPECT_EQ(DCTextWidth(&p, f, "Leq"), QFontMetrics(f, &img).horizontalAdvance("Leq"));
    EXPECT_EQ(DCFontHeight(&p, f), QFontMetrics(f, &img).height());
    EXPECT_GE(SmallFontRaise(&p), 2 - 10);
}

TEST(FitPath, WidthRule)
{
    const int work = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_EQ(FitPathWidth(300), 300);
    // Zero acts like -2 and gives half the work area. Adding 1 first rounds an odd width up, as
    // lround would: 1281 gives 641.
    EXPECT_EQ(FitPathWidth(0), (work + 1) / 2);
    EXPECT_EQ(FitPathWidth(-2), (work + 1) / 2);
    EXPECT_EQ(FitPathWidth(-4), static_cast<int>(std::lround(work / 4.0)));
    // Here -15 stands for a divisor of 1.5, not 15, so the result is two thirds of the work area,
    // while -4 above divides by 4 itself.
    EXPECT_EQ(FitPathWidth(-15), static_cast<int>(std::lround(work / 15.0 * 10)));
    // The work area of 1280 pixels of the manual: -2 is 640, -15 is 853.
    EXPECT_EQ(static_cast<int>(std::lround(1280 / 15.0 * 10)), 853);
}

TEST(FitPath, ShortensAfterTheRoot)
{
    const QFont f = TestFont();
    const QFontMetrics fm(f);
    // Room for twenty "x" is less than the sample paths need, so each of them must be shortened.
    const int width = fm.horizontalAdvance(QString(20, 'x'));
    struct Case {
        QString path;
        QString head; // kept at the start, "..." right after it
    };
    for (const Case& c : {Case{"/home/pomiary/2026/grudzien/obiekt_fabryka/pomiar_glowny.zel", "/"},
                          Case{"C:\\Pomiary\\2026\\grudzien\\obiekt_fabryka\\pomiar_glowny.zel", "C:\\"},
                          Case{"D:/pomiary/2026/grudzien/obiekt_fabryka/pomiar_glowny.zel", "D:/"},
                          Case{"pomiary/2026/grudzien/obiekt_fabryka/pomiar_glowny.zel", ""}}) {
        SCOPED_TRACE(c.path.toStdString());
        const QString out = FitPathText(c.path, f, width);
        EXPECT_LE(fm.horizontalAdvance(out), width);
        EXPECT_TRUE(out.startsWith(c.head + "...")) << out.toStdString();
        // As much of the end as fits: one more character would not.
        const QString tail = out.mid(c.head.size() + 3);
        EXPECT_TRUE(c.path.endsWith(tail));
        // Adding the path's next character to the left must overflow the width. This proves that
        // the tail is the longest possible, not just one that fits.
        const QString longer = c.head + "..." + c.path.right(tail.size() + 1);
        EXPECT_GT(fm.horizontalAdvance(longer), width);
    }
    // A text that fits stays; one that cannot fit keeps only the head and "...".
    EXPECT_EQ(FitPathText("/a.zel", f, 500), "/a.zel");
    // The head and the dots are returned even though they are wider than the one pixel allowed, so
    // callers cannot count on the result fitting.
    EXPECT_EQ(FitPathText("/home/abc", f, 1), "/...");

    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    // A width of 0 gives an empty text, and without a painter the path comes back unshortened,
    // even for a width of 5.
    EXPECT_EQ(FitPathTextCanvas("/home/abc", &f, &p, 0), "");
    EXPECT_EQ(FitPathTextCanvas("/home/abc", &f, nullptr, 5), "/home/abc");
    const QFont before = p.font();
    EXPECT_EQ(FitPathTextCanvas("/home/pomiary/abc.zel", &f, &p, 1), "/...");
    // Measuring with another font must not leave that font set on the caller's painter.
    EXPECT_EQ(p.font(), before);
}

TEST(SaveDialog, FileNameTakesTheFilterExtension)
{
    const QString dir = TestRootDir() + "/save";
    QDir().mkpath(dir);
    // Descriptions and patterns alternate between the bars, and the filter index counts these
    // pairs from 1.
    const QString filter = "Text files (*.txt)|*.txt|Data (*.zel;*.zll)|*.zel;*.zll|All files (*.*)|*.*";
    struct Case {
        const char* file;
        int index;
        const char* result; // relative to dir; "" for none
    };
    // A different extension is kept and the filter's is added after it, so report.dat becomes
    // report.dat.txt. Case is ignored when comparing, and a trailing dot is not doubled. A filter
    // with two patterns, or with *.*, adds nothing. A name that is only the extension gives an
    // empty result.
    for (const Case& c : {Case{"report", 1, "report.txt"}, Case{"report.TXT", 1, "report.TXT"},
                          Case{"report.", 1, "report.txt"}, Case{"report.dat", 1, "report.dat.txt"},
                          Case{"report", 2, "report"}, Case{"report", 3, "report"},
                          Case{".txt", 1, ""}, Case{"", 1, ""}}) {
        SCOPED_TRACE(c.file);
        // An empty name is passed as it is; joined with the directory it would no longer be empty
        // and the case would not be tested.
        const QString file = QString(c.file).isEmpty() ? QString() : dir + "/" + c.file;
        const QString want = QString(c.result).isEmpty() ? QString() : dir + "/" + c.result;
        EXPECT_EQ(SaveDialogFileName(file, filter, c.index), want);
    }
    // The extension is the pattern's own, whatever stands before it.
    EXPECT_EQ(SaveDialogFileName(dir + "/r", "Raporty|Raport*.txt", 1), dir + "/r.txt");
    // A pattern without a dot has no extension to add.
    EXPECT_EQ(SaveDialogFileName(dir + "/r", "Wszystkie|*", 1), dir + "/r");
    // A relative name is expanded to a full path.
    QDir::setCurrent(dir);
    EXPECT_EQ(SaveDialogFileName("rel", filter, 1), dir + "/rel.txt");

    QFileDialog dlg(nullptr, "Zapisz", dir);
    // Qt's own dialog is made of widgets in this process, which lets the test select names and
    // filters without a system dialog.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Qt separates patterns with spaces, not semicolons, so this overload must recognise several
    // patterns in that form too.
    dlg.setNameFilters({"Text files (*.txt)", "Data (*.zel *.zll)"});
    dlg.selectNameFilter("Text files (*.txt)");
    dlg.selectFile("wyniki");
    EXPECT_EQ(SaveDialogFileName(dlg), dir + "/wyniki.txt");
    dlg.selectNameFilter("Data (*.zel *.zll)");
    EXPECT_EQ(SaveDialogFileName(dlg), dir + "/wyniki");
}

TEST(SaveDialog, CleanedNameAndItsNoticeShownOnce)
{
    // An empty handler keeps the notice silent during the test.
    SetConfirmBeep([](uint32_t) {});
    TMemoryViewer viewer;
    viewer.Language = 0; // the viewer runs in Polish
    SetViewerServices(&viewer);
    const QString dir = TestRootDir() + "/clean";
    QDir().mkpath(dir);
    QFileDialog dlg(nullptr, "Zapisz tabelę", dir);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.selectFile("pomiar 12:30?.txt");
    TSaveDialogNotice record;
    // The cleaned name goes into the dialog at once, while the record keeps the old one for the
    // notice. The notice itself waits until the dialog is shown.
    CheckSaveFileName(dlg, record);
    EXPECT_TRUE(record.Armed());
    EXPECT_EQ(record.UncleanedName(), "pomiar 12:30?.txt");
    ASSERT_FALSE(dlg.selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dlg.selectedFiles().first()).fileName(), "pomiar 1230.txt");

    QStringList texts;
    QString title;
    // The steps are queued first because exec() returns only after the dialog is closed. Without
    // the final reject the test would hang there.
    DialogDriver drv;
    // The notice comes up over the save dialog; then the save dialog is cancelled.
    drv.WaitFor([](QWidget* d) { return qobject_cast<TConfirmForm*>(d) != nullptr; })
        .Inspect([&](QWidget* d) {
            texts = DialogDriver::Texts(d);
            title = d->windowTitle();
        })
        .Click("OK")
        .WaitFor([](QWidget* d) { return qobject_cast<QFileDialog*>(d) != nullptr; })
        .Do([](QWidget* d) { static_cast<QFileDialog*>(d)->reject(); });
    dlg.exec();
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(title, "Zapisz tabelę");
    EXPECT_TRUE(texts.contains("Domyślna nazwa pliku:\npomiar 12:30?.txt\nzawiera niewłaściwe znaki i zostanie "
                               "zmieniona."))
        << texts.join("|").toStdString();
    // Showing the notice disarms the record, which is why the second exec() below stays quiet.
    EXPECT_FALSE(record.Armed());

    // Shown once: the next showing of the dialog brings no notice.
    bool noticeSeen = false;
    // The empty step lets one turn pass before the next one looks at the dialog, so a notice would
    // have had a chance to come up.
    drv.Do([](QWidget*) {})
        .Do([&](QWidget* d) {
            noticeSeen = qobject_cast<TConfirmForm*>(d) != nullptr;
            d->close();
        });
    dlg.exec();
    EXPECT_FALSE(noticeSeen);

    // A clean name arms nothing.
    dlg.selectFile("pomiar.txt");
    TSaveDialogNotice clean;
    CheckSaveFileName(dlg, clean);
    EXPECT_FALSE(clean.Armed());
    // Language 1 is English. The text itself breaks lines with \r\n, while the driver read plain
    // \n from the form above.
    EXPECT_EQ(TSaveDialogNotice::NoticeText("a*b", 1),
              "Default file name:\r\na*b\r\ncontains illegal characters and will be changed.");
    // The viewer is a local object, so the global pointer must be cleared before it is destroyed.
    SetViewerServices(nullptr);
}

TEST(Markup, PiecesAndStates)
{
    struct Case {
        const char* text;
        std::vector<MarkupPiece> pieces;
    };
    const auto P = [](const char* t, bool sym, bool sub, bool sup) {
        return MarkupPiece{QString::fromUtf8(t), sym, sub, sup};
    };
    // Each marker switches its state on or off and ends the current piece, even an empty one. So
    // "$m$" starts with an empty piece, and "|$" in the fourth case leaves one between "A" and
    // "m". A marker at the very end adds no empty piece, and a state left open, as in "A^2", runs
    // to the end.
    const std::vector<Case> cases = {
        {"L|Aeq", {P("L", 0, 0, 0), P("Aeq", 0, 1, 0)}},
        {"$m$Pa^2^·h", {P("", 0, 0, 0), P("m", 1, 0, 0), P("Pa", 0, 0, 0), P("2", 0, 0, 1), P("·h", 0, 0, 0)}},
        {"A^2", {P("A", 0, 0, 0), P("2", 0, 0, 1)}},
        {"L|A|$m$", {P("L", 0, 0, 0), P("A", 0, 1, 0), P("", 0, 0, 0), P("m", 1, 0, 0)}},
        {"plain", {P("plain", 0, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = SplitMarkupText(QString::fromUtf8(c.text));
        // A wrong count must stop the case here, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(got.size(), c.pieces.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Text, c.pieces[i].Text) << i;
            EXPECT_EQ(got[i].Symbol, c.pieces[i].Symbol) << i;
            EXPECT_EQ(got[i].Subscript, c.pieces[i].Subscript) << i;
            EXPECT_EQ(got[i].Superscript, c.pieces[i].Superscript) << i;
        }
    }
    EXPECT_EQ(SymbolFontText("m"), QString::fromUtf8("μ"));
    // Letters are mapped to the Greek characters that a symbol font shows in their place, and
    // digits pass unchanged.
    EXPECT_EQ(SymbolFontText("DW1"), QString::fromUtf8("ΔΩ1"));
}

// Rows with ink (dark pixels) of a picture.
std::pair<int, int> InkRows(const QImage& img, int x0, int x1)
{
    // Both stay -1 when no dark pixel is found, which callers can test for. Otherwise the rows are
    // inclusive, while column x1 is not searched.
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                if (top < 0)
                    top = y;
                // Rows are scanned downwards, so the last hit is the lowest row with ink.
                bottom = y;
            }
    return {top, bottom};
}

TEST(Markup, DrawsSubscriptLowerAndMeasures)
{
    const QFont mainFont = TestFont(20);
    const QFont smallFont = TestFont(12);
    QImage img(200, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    const QSize size = DrawMarkupText(&p, 0, 10, true, &mainFont, &smallFont, "L|Aeq");
    const QFontMetrics mfm(mainFont, &img), sfm(smallFont, &img);
    EXPECT_EQ(size.width(), mfm.horizontalAdvance("L") + sfm.horizontalAdvance("Aeq"));
    // The height is that of the main font alone. The subscript's baseline lies at the bottom of
    // this box, so the tail of the "q" reaches below the returned size.
    EXPECT_EQ(size.height(), mfm.ascent() + mfm.descent());
    EXPECT_EQ(p.font().pixelSize(), 12); // the font of the last piece stays
    p.end();
    // The subscript starts where the advance of "L" ends, so this column separates the ink of the
    // two pieces.
    const int split = mfm.horizontalAdvance("L");
    const auto mainInk = InkRows(img, 0, split);
    const auto subInk = InkRows(img, split, size.width());
    // The subscript's top is offset by main ascent + descent - small ascent.
    const int subTop = 10 + mfm.ascent() + mfm.descent() - sfm.ascent();
    EXPECT_GT(subInk.first, mainInk.first);
    EXPECT_GE(subInk.first, subTop);
    EXPECT_GT(subInk.second, mainInk.second);

    QImage none(10, 10, QImage::Format_RGB32);
    QPainter q(&none);
    // If a font or the painter is missing, the extent is zero in both directions rather than an
    // invalid QSize of -1.
    EXPECT_EQ(MarkupTextExtent(&q, "L|Aeq", &mainFont, nullptr), QSize(0, 0));
    EXPECT_EQ(MarkupTextExtent(nullptr, "L|Aeq", &mainFont, &smallFont), QSize(0, 0));
    const QSize ext = MarkupTextExtent(&q, "A^2", &mainFont, &smallFont);
    EXPECT_EQ(ext.width(), QFontMetrics(mainFont, &none).horizontalAdvance("A") +
                               QFontMetrics(smallFont, &none).horizontalAdvance("2"));
}

TEST(VerticalText, ReadsBottomToTopWithAlignment)
{
    const QFont f = TestFont(16);
    // Only the "M" leaves ink, and the spaces make the box long. The place of the ink therefore
    // shows at which end the text starts.
    const QString text = "M" + QString(12, ' ');
    const int along = QFontMetrics(f).horizontalAdvance(text);
    struct Case {
        int alignment;
        int top; // of the turned box for the point y = 120
    };
    // The alignment says which part of the text lies at y = 120. With 0 the text starts there and
    // runs up, with 1 it is centred, and with 2 it ends there, so its box lies below the point.
    for (const Case& c : {Case{0, 120 - along}, Case{1, 120 - along / 2}, Case{2, 120}}) {
        SCOPED_TRACE(c.alignment);
        QImage img(60, 260, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(f);
        p.setPen(Qt::black);
        // Without a brush no background is painted, so dark pixels can only come from the text.
        p.setBrush(Qt::NoBrush);
        VerticalTextOut(&p, 10, 120, c.alignment, text);
        p.end();
        const auto ink = InkRows(img, 0, img.width());
        // A top of -1 means that nothing was drawn, and the comparisons below would then be
        // meaningless.
        ASSERT_GE(ink.first, 0);
        // Inside the box, and the "M" (the text's start) at its lower end.
        EXPECT_GE(ink.first, c.top);
        EXPECT_LE(ink.second, c.top + along);
        // The text reads upwards, so its first letter must lie in the lower half of the box.
        EXPECT_GT(ink.first, c.top + along / 2);
        // Across: within the font's height right of x.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(img.pixel(x, y), qRgb(255, 255, 255));
    }
    // A coloured brush fills the turned box; the tight box is narrower.
    QImage img(60, 260, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(f);
    p.setBrush(QColor(0, 0, 255));
    VerticalTextOutTight(&p, 10, 200, 0, text);
    p.end();
    TTextMetric tm;
    FontMetrics(f, tm);
    // The box covers rows 200 - along to 199, so this is its lowest row and its first column.
    EXPECT_EQ(img.pixel(10, 200 - 1), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(10 + tm.Ascent - tm.InternalLeading - 1, 200 - along), qRgb(0, 0, 255));
    // The tight box is as wide as the ascent without the internal leading. The column before this
    // one is still blue and this one is white, which fixes the width to the pixel. The row is at
    // the end of the text, where only spaces stand, so no letter can disturb the check.
    EXPECT_EQ(img.pixel(10 + tm.Ascent - tm.InternalLeading, 200 - along), qRgb(255, 255, 255));
}

} // namespace
