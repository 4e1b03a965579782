/*
 * Prints one view of the viewer as a document of its own, on a printer or into a PDF file.
 * PrintView drives it: MakePrinter turns the stored setup into a QPrinter, then a TPrintJob
 * computes its margins, begins, draws the heading and the view picked by kind, and ends. Running
 * text goes through PrintWrappedText; table rows are collected in slices that FlushSlices prints
 * sheet by sheet. The printer choice and the busy flag are shared by the free functions, while
 * page number, font and slices belong to the job. ComputeMargins and Begin have to come before any
 * drawing.
 */
#include "ZiruvavPrint.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ConfBox.h"
#include "System.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFrameChart.h"
#include "ZiruvavFrameStat.h"
#include "ZiruvavFun.h"
#include "ZiruvavPrintInfo.h"
#include "ZiruvavStatChart.h"
#include "ZiruvavTableText.h"

namespace ziruvav {

namespace {

// When set, it supplies the printer in place of the stored choice and of the question for a file
// name. A null printer from it counts as no printer.
TPrinterSource gSource;
// Held true by TPrintingGuard while PrintView works. PrintTableText lets events run, so a second
// print command can arrive in the middle of a job, and this flag turns it away.
bool gPrinting = false;

// Language 1 takes the second text, any other value the first. Both are read as UTF-8.
QString Text(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == 1 ? en : pl); }

const QString kCrLf = QStringLiteral("\r\n");

// The lines of a text as a string list takes them: CR LF separated, a final CR LF
// ending the last line rather than opening an empty one.
QStringList TextLines(const QString& text)
{
    // Splitting an empty string would give one empty line, so it is answered here. "a\r\nb\r\n"
    // gives "a" and "b"; a lone "\r\n" gives one empty line.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(kCrLf);
    if (text.endsWith(kCrLf))
        lines.removeLast();
    return lines;
}

// Blanks at the end would count in the measured width and could wrap a line whose visible part
// fits.
QString TrimRightBlanks(QString s)
{
    while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\t')))
        s.chop(1);
    return s;
}

// Where a line may break: the later of its first blank and its first tab (whichever
// there is when only one is); -1 for none.
int BreakPoint(const QString& s)
{
    // Both searches start at the front. In "a b\tc" the first blank is at 1 and the first tab at
    // 3, so the result is 3; PrintWrappedText looks for further break points by calling again on
    // the rest.
    const int blank = int(s.indexOf(QLatin1Char(' ')));
    const int tab = int(s.indexOf(QLatin1Char('\t')));
    if (blank >= 0 && tab >= 0)
        return std::max(blank, tab);
    return blank >= 0 ? blank : tab;
}

// Clears the flag on every way out of PrintView, exceptions included. The destructor sets false
// rather than the former value, so guards must not nest; PrintView's opening test of gPrinting
// sees to that.
class TPrintingGuard {
public:
    TPrintingGuard() { gPrinting = true; }
    ~TPrintingGuard() { gPrinting = false; }
    TPrintingGuard(const TPrintingGuard&) = delete;
    TPrintingGuard& operator=(const TPrintingGuard&) = delete;
};

} // namespace

// ---- The printer ----------------------------------------------------------------------------

namespace {

// What the printer setup chose; nothing chosen: the default printer.
struct TPrinterChoice {
    bool Chosen = false;
    bool File = false;        // the PDF file
    QString Name;             // else the printer of that name
    std::optional<QPageLayout> Layout;
    QString LastFile;         // the file printed to last (its folder is offered again)
};

// Written by PrinterSetup once its dialog is accepted, by MakePrinter for the last file, and reset
// by ForgetPrinterSetup, which drops the remembered folder too.
TPrinterChoice gChoice;

// The program's printer as chosen, the PDF file where no printer is.
std::unique_ptr<QPrinter> ChosenPrinter()
{
    // Stays null when the file was chosen or the system has no printer; both cases then take the
    // PDF branch below.
    QPrinterInfo info;
    if (!gChoice.Chosen)
        info = QPrinterInfo::defaultPrinter();
    else if (!gChoice.File) {
        info = QPrinterInfo::printerInfo(gChoice.Name);
        // A printer removed since: the default one again.
        if (info.isNull())
            info = QPrinterInfo::defaultPrinter();
    }
    std::unique_ptr<QPrinter> printer;
    if (!info.isNull()) {
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
    }
    // Applied last, since a newly made QPrinter starts with a layout of its own and would lose the
    // paper and orientation picked in the setup.
    if (gChoice.Layout)
        printer->setPageLayout(*gChoice.Layout);
    return printer;
}

// The file offered for a printout: the title as its name, in the folder printed to last,
// else in the user's documents.
QString OfferedPrintFile(const QString& title)
{
    QString folder = QFileInfo(gChoice.LastFile).absolutePath();
    if (gChoice.LastFile.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    QString name = title.isEmpty() ? QStringLiteral("ZEL Ziruvav") : title;
    // A slash in the title would be taken as a folder by filePath: "A/B" has to become "A_B.pdf".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

} // namespace

void SetPrinterSource(TPrinterSource source) { gSource = std::move(source); }

// Null means that the user cancelled the file question or that gSource gave no printer; PrintView
// then stops without a message. The question is asked for PDF output alone, and the file is
// remembered as soon as it is named, before anything is printed.
std::unique_ptr<QPrinter> MakePrinter(QWidget* parent, int language, const QString& title)
{
    if (gSource)
        return gSource();
    std::unique_ptr<QPrinter> printer = ChosenPrinter();
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        const QFileInfo offered(OfferedPrintFile(title));
        const QString filter = Text(language, "Pliki PDF (*.pdf)|*.pdf", "PDF files (*.pdf)|*.pdf")
                               + QLatin1Char('|') + FilterAllFiles.Pick(language);
        const QString file = AskSaveFileName(parent, offered.absolutePath(), offered.fileName(), filter);
        if (file.isEmpty())
            return nullptr;
        printer->setOutputFileName(file);
        gChoice.LastFile = file;
    }
    return printer;
}

bool HasDefaultPrinter()
{
    if (gSource)
        return gSource() != nullptr;
    // The PDF file stands in where the system has none.
    return true;
}

// True both for a PDF file picked in the setup and for the fallback where no printer is found,
// because it asks the printer that ChosenPrinter would build.
bool PrintsToFile() { return ChosenPrinter()->outputFormat() == QPrinter::PdfFormat; }

// The dialog works on a temporary printer whose settings are copied into gChoice after it is
// accepted, so cancelling leaves the former choice untouched.
bool PrinterSetup(QWidget* parent, int language)
{
    std::unique_ptr<QPrinter> printer = gSource ? gSource() : ChosenPrinter();
    if (!printer)
        return false;
    // Gives the dialog a file to start from. With an empty title the offered name is the program's
    // own.
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty())
        printer->setOutputFileName(OfferedPrintFile(QString()));
    QPrintDialog dialog(printer.get(), parent);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    dialog.setWindowTitle(Text(language, "Ustawienia Drukarki", "Printer setup"));
    // The choice of printer (the file among them) and its properties, not a printout.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // A dialog without a Qt button box, as a platform's native one may be, yields null here and
    // keeps its own button texts.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    gChoice.Chosen = true;
    gChoice.File = printer->outputFormat() == QPrinter::PdfFormat;
    // ChosenPrinter tests File before it looks at Name, so no printer name is kept for a file.
    gChoice.Name = gChoice.File ? QString() : printer->printerName();
    gChoice.Layout = printer->pageLayout();
    // Kept for its folder. The name itself is asked for again by MakePrinter at each PDF printout.
    if (gChoice.File && !printer->outputFileName().isEmpty())
        gChoice.LastFile = printer->outputFileName();
    return true;
}

void ForgetPrinterSetup() { gChoice = TPrinterChoice(); }

bool PrintInProgress() { return gPrinting; }

bool CheckPrinter(QWidget* parent, int language)
{
    return CheckPrinter(parent, language, HasDefaultPrinter(), PrintInProgress());
}

// Takes the two conditions as arguments, so it depends on no printer state of its own. A missing
// printer is reported before a running job, and one message at most appears; false means the user
// has already been told.
bool CheckPrinter(QWidget* parent, int language, bool printerExists, bool preparing)
{
    if (!printerExists) {
        ConfirmOK(parent, Text(language, "Brak domyślnej drukarki w systemie.", "No default printer installed."),
                  QStringLiteral("ZEL Ziruvav"), MB_ICONEXCLAMATION);
        return false;
    }
    if (preparing) {
        ConfirmOK(parent,
                  Text(language, "Trwa przygotowywanie wydruku.\r\nSpróbuj ponownie później.",
                       "Preparing for printing.\r\nTry again later."),
                  QStringLiteral("ZEL Ziruvav"), MB_ICONINFORMATION);
        return false;
    }
    return true;
}

QString PrintErrorText(int language)
{
    return Text(language, "Wystąpił błąd podczas drukowania.", "An error occurred while printing.");
}

void ShowPrintError(QWidget* parent, int language)
{
    ConfirmOK(parent, PrintErrorText(language), QStringLiteral("ZEL Ziruvav"), MB_ICONEXCLAMATION);
}

// Gathers the page geometry in pixels. The offsets run from the paper's left and top edges to the
// printable area, and the right and bottom borders are what remains: a sheet 4960 wide with offset
// 100 and a printable width of 4760 leaves a right border of 100. Negative remainders become 0.
TPrinterPage PrinterPage(const QPrinter& printer)
{
    TPrinterPage page;
    const int dpi = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    page.DpiX = printer.logicalDpiX();
    page.DpiY = printer.logicalDpiY();
    page.PageWidth = printer.width();
    page.PageHeight = printer.height();
    page.OffsetX = paint.left() - full.left();
    page.OffsetY = paint.top() - full.top();
    page.BorderRight = std::max(0, full.width() - page.OffsetX - page.PageWidth);
    page.BorderBottom = std::max(0, full.height() - page.OffsetY - page.PageHeight);
    page.Landscape = layout.orientation() == QPageLayout::Landscape;
    return page;
}

// Rounds to the nearest pixel: 2 cm at 600 dpi is 472.44, hence 472.
int CmToPixels(int dpi, double cm) { return int(std::lround(dpi * cm / 2.54)); }

// Kinds are numbered as in PrintView's switch. A kind outside 0 to 6 gets the bare prefix instead
// of reading past the table.
QString PrintJobTitle(int kind, int language)
{
    static const char* const titles[7][2] = {
        {"Nagłówek", "Header"},          {"Komentarz", "Comment"},        {"Tabela", "Table"},
        {"Przebieg czasowy", "Time history"}, {"Przebieg czasowy", "Time history"},
        {"Rozkład widmowy", "Spectrum"}, {"Statystyka", "Statistics"},
    };
    QString title = QStringLiteral("ZEL Ziruvav - ");
    if (kind >= 0 && kind < 7)
        title += QString::fromUtf8(titles[kind][language == 1 ? 1 : 0]);
    return title;
}

// ---- The job --------------------------------------------------------------------------------

TPrintJob::TPrintJob(QPrinter* printer, int language) : printer_(printer), language_(language)
{
    Clock = [] { return plat::GetTickCount(); };
    Font = QFont(QStringLiteral("MS Sans Serif"), 10);
}

// A safety net for a job that was not ended. End leaves the painter inactive and PrintView sets
// the form pointer to null after deleting it, so nothing is done twice.
TPrintJob::~TPrintJob()
{
    delete PrintInfoForm;
    if (painter_ && painter_->isActive())
        painter_->end();
}

// Turns margins in centimetres into pixels from the printable area's edges, the coordinates the
// painter uses. At 600 dpi in portrait with a left offset of 100, the left margin is 472 - 100 =
// 372; with no offset it is 1.5 cm, or 354.
void TPrintJob::ComputeMargins()
{
    const TPrinterPage page = PrinterPage(*printer_);
    DpiX = page.DpiX;
    DpiY = page.DpiY;
    Landscape = page.Landscape;
    const bool offX = page.OffsetX != 0, offY = page.OffsetY != 0;
    // The unprintable borders count against the margins, which are measured from the
    // paper's edges. A printer without borders on an axis gets margins 0.5 cm smaller
    // there.
    PrintLeft = -page.OffsetX;
    PrintTop = -page.OffsetY;
    PrintRight = -page.BorderRight;
    PrintBottom = -page.BorderBottom;
    // The left offset decides for both the left and the right margin, and the top offset for both
    // the top and the bottom one.
    const double lessX = offX ? 0 : 0.5, lessY = offY ? 0 : 0.5;
    if (!Landscape) {
        PrintLeft += CmToPixels(DpiX, 2 - lessX);
        PrintTop += CmToPixels(DpiY, 1.5 - lessY);
        PrintRight += CmToPixels(DpiX, 1 - lessX);
        PrintBottom += CmToPixels(DpiY, 1.5 - lessY);
    } else {
        PrintLeft += CmToPixels(DpiX, 1.5 - lessX);
        PrintTop += CmToPixels(DpiY, 2 - lessY);
        PrintRight += CmToPixels(DpiX, 1.5 - lessX);
        PrintBottom += CmToPixels(DpiY, 1 - lessY);
    }
    // A border wider than its margin would give a negative value; text then starts at the edge of
    // the printable area.
    PrintLeft = std::max(PrintLeft, 0);
    PrintTop = std::max(PrintTop, 0);
    PrintRight = std::max(PrintRight, 0);
    PrintBottom = std::max(PrintBottom, 0);
    PrintPageWidth = page.PageWidth;
    PrintPageHeight = page.PageHeight;
}

// Starting the painter also opens the first page, so NewPage is needed just between pages. On
// failure the job has no active painter and nothing may be drawn.
bool TPrintJob::Begin(const QString& title)
{
    printer_->setDocName(title);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_)) {
        failed_ = true;
        return false;
    }
    slices_.clear();
    return true;
}

// Does nothing when the painter is missing or already ended, so a second call is harmless. The
// abort path leaves failed_ alone, so an abort by the user does not by itself count as a printing
// error.
void TPrintJob::End(bool abort)
{
    if (!painter_ || !painter_->isActive())
        return;
    if (abort) {
        // Qt's PDF and CUPS engines cannot discard a job: the pages printed so far are
        // kept by the printer; a PDF file of an aborted job is removed.
        const bool discarded = printer_->abort();
        // The painter is ended before the file is removed, as ending it finishes the PDF output.
        painter_->end();
        if (!discarded && printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty())
            QFile::remove(printer_->outputFileName());
        return;
    }
    if (!painter_->end() || printer_->printerState() == QPrinter::Error)
        failed_ = true;
}

// The failure stays in failed_, so callers deep in the text loops can go on and PrintView reports
// it once at the end.
bool TPrintJob::NewPage()
{
    if (!printer_->newPage()) {
        failed_ = true;
        return false;
    }
    return true;
}

// Switches from the 10 point heading font to 8 points, so it has to follow PrintHeading. Page
// numbering restarts at 1 on the page that already bears the heading.
void TPrintJob::StartPrintPages()
{
    PageNumber = 1;
    Font = QFont(QStringLiteral("MS Sans Serif"), 8);
    painter_->setFont(Font);
    painter_->setPen(Qt::black);
    painter_->setBrush(Qt::white);
}

// The caller gives the line height because PrintView spaces the heading by its bold font while the
// lines are drawn in Font; the view's text starts at the same multiple. The ascent is added since
// drawText takes a baseline, not a top edge.
void TPrintJob::PrintHeading(const QStringList& lines, int lineHeight)
{
    const QFontMetrics fm(Font, printer_);
    painter_->setFont(Font);
    for (int i = 0; i < int(lines.size()); ++i) {
        const QString line = FitPathTextCanvas(lines[i], &Font, painter_.get(), UsableWidth());
        painter_->drawText(PrintLeft, PrintTop + i * lineHeight + fm.ascent(), line);
    }
}

// Draws the cells one by one, placing each at the measured width of all the text before it, tabs
// included. For "ab\tc" the second cell starts at the width of "ab\t", which ends at the first
// stop.
void TPrintJob::PrintTabbedLine(int x, int y, const QString& line, const std::vector<int>& tabStops)
{
    painter_->setFont(Font);
    const QFontMetrics fm(Font, printer_);
    const QStringList cells = line.split(QLatin1Char('\t'));
    qsizetype consumed = 0;
    for (int i = 0; i < int(cells.size()); ++i) {
        const int cx = i == 0 ? x : x + DCTabbedTextWidthAt(painter_.get(), Font, line.left(consumed), tabStops);
        if (!cells[i].isEmpty())
            painter_->drawText(cx, y + fm.ascent(), cells[i]);
        // The extra 1 is the tab that split removed.
        consumed += cells[i].size() + 1;
    }
}

// Wraps text between x and the right margin, moving y down and starting pages through
// NextPrintLine. With advanceAfter, y ends one line below the last line, ready for the next block;
// without it, y stays on the last line. Empty text prints nothing and leaves y as it was.
void TPrintJob::PrintWrappedText(int x, int& y, bool advanceAfter, const QString& text)
{
    const int a = PrintPageWidth - PrintRight - x;
    // Tab stops: the screen's default stops scaled to the printer.
    std::vector<int> stops;
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double screenDpi = screen ? screen->logicalDotsPerInchX() : 96.0;
        const double scale = DpiX / std::max(screenDpi, 1.0);
        // A run of k tabs measures where stop k lies. From a 96 dpi screen to a 600 dpi printer
        // the scale is 6.25, so a stop at 48 moves to 300. The first stop at or past the available
        // width is the last one needed, and a zero stop ends the loop as well.
        for (int k = 1; k < 10000; ++k) {
            const int stop = int(TabbedTextWidth(Font, QString(k, QLatin1Char('\t'))) * scale);
            if (stop <= 0)
                break;
            stops.push_back(stop);
            if (stop >= a)
                break;
        }
        if (stops.size() == 1)
            stops.push_back(stops[0] * 2);
    }
    QPainter* c = painter_.get();
    auto width = [&](const QString& s) { return DCTabbedTextWidthAt(c, Font, s, stops); };
    const QStringList lines = TextLines(text);
    for (int li = 0; li < int(lines.size()); ++li) {
        QString line = TrimRightBlanks(lines[li]);
        while (width(line) > a) {
            const int bp = BreakPoint(line);
            int end = int(line.size());
            // Takes as many words as fit. If "alpha beta gamma" has room for 12 equal characters,
            // end is first 6, just past the blank, then 11, since "alpha beta" takes 10; no break
            // point follows in "gamma", so it is left for the next line. With no break point at
            // all the whole line becomes the piece.
            if (bp >= 0) {
                end = bp + 1;
                while (width(line.left(end - 1)) < a && end < line.size()) {
                    const int next = BreakPoint(line.mid(end));
                    if (next < 0)
                        break;
                    const int nextEnd = end + next + 1;
                    if (width(line.left(nextEnd - 1)) >= a)
                        break;
                    end = nextEnd;
                }
            }
            QString piece = TrimRightBlanks(line.left(end));
            line = line.mid(end);
            // A single word wider than the room is cut between characters. n starts at 1, so at
            // least one character goes out per line and the loop ends even in a very narrow
            // column.
            while (width(piece) > a) {
                int n = 1;
                while (n < piece.size() && width(piece.left(n + 1)) <= a)
                    ++n;
                PrintTabbedLine(x, y, piece.left(n), stops);
                piece = piece.mid(n);
                if (!piece.isEmpty())
                    NextPrintLine(y);
            }
            if (!piece.isEmpty())
                PrintTabbedLine(x, y, piece, stops);
            if (!line.isEmpty())
                NextPrintLine(y);
        }
        // Prints the rest that fits. It is empty when the loop above used up the line, and then
        // nothing is drawn.
        PrintTabbedLine(x, y, line, stops);
        if (li + 1 < int(lines.size()) || advanceAfter)
            NextPrintLine(y);
    }
}

// Moves y to the next line, or to the top margin of a new page when that line would reach into the
// footer. Pages after the first carry no heading.
void TPrintJob::NextPrintLine(int& y)
{
    const int h = DCFontHeight(painter_.get(), Font);
    // The new line would fill y + h to y + 2h, and the footer takes the last h above the bottom
    // margin. With height 3000, bottom margin 100 and h 40 the footer starts at 2860: from y 2780
    // a line still fits, from 2820 it does not.
    if (PrintPageHeight - PrintBottom - h < y + 2 * h) {
        // Without slices the text is already on the page, so the footer and the page change follow
        // at once. With slices nothing of the page's rows is drawn yet, and FlushSlices draws
        // them, adds the footers and counts the page.
        if (slices_.empty()) {
            PrintPageFooter();
            ++PageNumber;
            NewPage();
        } else {
            FlushSlices();
        }
        y = PrintTop;
    } else {
        y += h;
    }
}

// Gives "– 3 –" for a plain page and "– 3.b –" for the second slice of page 3. CurrentSlice is -1
// outside FlushSlices.
QString TPrintJob::FooterText() const
{
    QString text = QString::fromUtf8("– ") + QString::number(PageNumber);
    if (slices_.size() > 1 && CurrentSlice >= 0)
        text += QLatin1Char('.') + QChar(QLatin1Char('a').unicode() + CurrentSlice);
    return text + QString::fromUtf8(" –");
}

void TPrintJob::PrintPageFooter()
{
    painter_->setFont(Font);
    const QString text = FooterText();
    const int w = DCTextWidth(painter_.get(), Font, text);
    const int h = DCFontHeight(painter_.get(), Font);
    const QFontMetrics fm(Font, printer_);
    // Centres between the margins, not on the paper: with left 300, width 4800, right 100 and text
    // 200 wide, x is 2400.
    const int x = (PrintLeft + PrintPageWidth - PrintRight - w) / 2;
    painter_->drawText(x, PrintPageHeight - PrintBottom - h + fm.ascent(), text);
}

// Sums the column widths into tab stops, beginning at the slice's first column. With widths 100,
// 80, 120 and two columns in slice 0, slice 1 gets 120 and then, as a lone stop is doubled, 240.
// Just the counts of earlier slices are needed, so it works while the split is still being found.
std::vector<int> TPrintJob::SliceStops(int slice, const std::vector<int32_t>& widths) const
{
    size_t start = 0;
    for (int k = 0; k < slice && k < int(cellCounts_.size()); ++k)
        start += size_t(cellCounts_[size_t(k)]);
    std::vector<int> stops;
    int sum = 0;
    for (size_t i = start; i < widths.size(); ++i) {
        sum += widths[i];
        stops.push_back(sum);
    }
    if (stops.size() == 1)
        stops.push_back(stops[0] * 2);
    return stops;
}

// The first line of a slice fixes its stops for the page; stops passed with later lines are not
// used.
void TPrintJob::AddSliceLine(int slice, int y, const QString& text, const std::vector<int>& stops)
{
    if (slice >= int(slices_.size())) {
        slices_.resize(size_t(slice) + 1);
        slices_[size_t(slice)].Stops = stops;
    }
    slices_[size_t(slice)].Lines.emplace_back(y, text);
}

// Draws the collected rows, one sheet per slice at the same heights, so the sheets of a page line
// up side by side. They share one page number and differ by the footer letter.
void TPrintJob::FlushSlices()
{
    for (int k = 0; k < int(slices_.size()); ++k) {
        CurrentSlice = k;
        const TSlice& s = slices_[size_t(k)];
        for (const auto& [y, text] : s.Lines)
            PrintTabbedLine(PrintLeft, y, text, s.Stops);
        PrintPageFooter();
        // The last slice of the finished text starts no further page, which would come out blank.
        // This is why TextFinished has to be set before the call.
        if (!(k + 1 == int(slices_.size()) && TextFinished))
            NewPage();
    }
    ++PageNumber;
    slices_.clear();
    CurrentSlice = -1;
    TextFinished = false;
}

// Collects the rows in slices, and NextPrintLine flushes them whenever a page is full. The first
// row too wide for the sheet decides how many columns go into each slice, and cellCounts_ keeps
// that split for the remaining rows so that columns stay on their sheets. Returns false when the
// user aborted.
bool TPrintJob::PrintTableText(int& y, QString text, const std::vector<int32_t>& widths)
{
    delete PrintInfoForm;
    PrintInfoForm = new TFormPrintInfo(nullptr, language_, TFormPrintInfo::ModePage);
    PrintInfoForm->Clock = Clock;
    const int maximum = int(text.size());
    PrintInfoForm->SetMaxProgress(maximum);
    const uint32_t start = Clock();
    uint32_t lastEvents = start;
    const int w = UsableWidth();
    QPainter* c = painter_.get();
    auto width = [&](const QString& s, const std::vector<int>& stops) {
        return DCTabbedTextWidthAt(c, Font, s, stops);
    };
    qsizetype pos = 0;
    while (pos < text.size() && !PrintInfoForm->AbortRequested()) {
        qsizetype eol = text.indexOf(kCrLf, pos);
        const QString line = text.mid(pos, eol < 0 ? -1 : eol - pos);
        // Steps over the two characters of CR LF; a last line without them ends the text.
        pos = eol < 0 ? text.size() : eol + 2;
        if (!line.isEmpty()) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            auto join = [&](int from, int count) {
                return QStringList(cells.mid(from, count)).join(QLatin1Char('\t'));
            };
            int first = 0;
            int slice = 0;
            if (cellCounts_.empty()) {
                if (width(line, SliceStops(0, widths)) > w) {
                    for (;;) {
                        const std::vector<int> stops = SliceStops(slice, widths);
                        const int left = int(cells.size()) - first;
                        if (left <= 1 || width(join(first, left), stops) <= w)
                            break;
                        // One column per slice at the least, so the split moves on even when a
                        // column is wider than the sheet. The tab in the test makes the last
                        // column count up to its stop. With four columns of 300 and room for 700,
                        // two fit and three would need 900, so the first slice takes two.
                        int m = 1;
                        while (m + 1 < left && width(join(first, m + 1) + QLatin1Char('\t'), stops) <= w)
                            ++m;
                        cellCounts_.push_back(m);
                        AddSliceLine(slice, y, join(first, m), stops);
                        first += m;
                        ++slice;
                    }
                }
            } else {
                // A row with fewer cells than the split expects simply stops early and adds
                // nothing to the later slices.
                for (; slice < int(cellCounts_.size()) && first < int(cells.size()); ++slice) {
                    const int m = cellCounts_[size_t(slice)];
                    AddSliceLine(slice, y, join(first, m), SliceStops(slice, widths));
                    first += m;
                }
            }
            // Cells beyond the counted slices form the last slice, as does a whole row that fits
            // while no split exists.
            if (first < int(cells.size()))
                AddSliceLine(slice, y, join(first, int(cells.size()) - first), SliceStops(slice, widths));
        }
        // Set before the line advance: at the end of the text no page change may happen here,
        // since the flush after the loop prints the last page.
        TextFinished = pos >= text.size();
        if (!TextFinished)
            NextPrintLine(y);
        const int done = int(pos);
        const uint32_t now = Clock();
        if (PrintInfoForm->isHidden() && TFormPrintInfo::ShouldShow(done, maximum, int64_t(now - start)))
            PrintInfoForm->show();
        PrintInfoForm->SetPageAndProgress(PageNumber, done);
        // Events run at most once in 50 ms, which lets the form take an abort without slowing the
        // rows. The unsigned difference stays right when the tick count wraps.
        if (PrintInfoForm->isVisible() && now - lastEvents >= 50) {
            lastEvents = now;
            QCoreApplication::processEvents();
        }
    }
    TextFinished = pos >= text.size();
    FlushSlices();
    return !PrintInfoForm->AbortRequested();
}

// Prints names on the left and values in a second column that starts past the widest name. For a
// node of another level, or one without data, the page keeps just its heading.
void TPrintJob::PrintHeaderView(int y)
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    TData* unit = v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    if (!unit)
        return;
    StartPrintPages();
    QStringList names, values;
    unit->HeaderText(node, names, false, false, values);
    int w = 0;
    for (const QString& name : names)
        w = std::max(w, DCTextWidth(painter_.get(), Font, name + QStringLiteral(": ")));
    for (int i = 0; i < int(names.size()); ++i) {
        // The name is printed with a copy of y, so its value starts on the same line and y moves
        // on by the value's lines alone.
        int nameY = y;
        PrintWrappedText(PrintLeft, nameY, false, names[i] + QLatin1Char(':'));
        if (i < int(values.size()))
            PrintWrappedText(PrintLeft + w, y, true, values[i]);
    }
    // Values left without a name still go into the value column.
    for (int i = int(names.size()); i < int(values.size()); ++i)
        PrintWrappedText(PrintLeft + w, y, true, values[i]);
    // NextPrintLine gives the earlier pages their footers, so the last one is added here. A
    // printout of a single page carries no number.
    if (PageNumber > 1)
        PrintPageFooter();
}

// Prints the node's comment, the data comment and the note one below the other; an empty one takes
// no line.
void TPrintJob::PrintCommentView(int y)
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    TData* unit = v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    if (!unit)
        return;
    StartPrintPages();
    PrintWrappedText(PrintLeft, y, true, v.GetObjectComment(node));
    PrintWrappedText(PrintLeft, y, true, unit->DataComment());
    // The note the user wrote under the data comment is printed as the view shows it.
    if (!unit->Note().isEmpty())
        PrintWrappedText(PrintLeft, y, true, unit->Note());
    if (PageNumber > 1)
        PrintPageFooter();
}

void TPrintJob::PrintTableView(int y)
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    TData* unit = v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    if (!unit)
        return;
    StartPrintPages();
    TextFinished = false;
    TTabWidth widths;
    QString text;
    TTableTextResult result;
    {
        // The block ends this form before PrintTableText creates its own, so the two are not up
        // together.
        TFormPrintInfo samples(nullptr, language_, TFormPrintInfo::ModeSample);
        result = TableAsText(painter_.get(), Font, unit, widths, v.LanguageIndex(), true, text, &samples);
    }
    // Nothing to print, a failure (told to the user already) or the user's abort: the
    // job is thrown away.
    if (result != TTableTextResult::Done || text.isEmpty()) {
        AbortJob = true;
        return;
    }
    if (!PrintTableText(y, text, widths))
        AbortJob = true;
}

// ---- PrintView ------------------------------------------------------------------------------

void PrintView(int kind, const QString& heading, const TPrintViews& views)
{
    if (gPrinting)
        return;
    TViewerServices& v = ViewerServices();
    const int lang = v.LanguageIndex();
    std::unique_ptr<QPrinter> printer = MakePrinter(v.Window(), lang, PrintJobTitle(kind, lang));
    if (!printer)
        return;
    TPrintingGuard guard;
    TPrintJob job(printer.get(), lang);
    job.ComputeMargins();
    QFont headingFont(QStringLiteral("MS Sans Serif"), 10);
    headingFont.setBold(true);
    const int f = QFontMetrics(headingFont, printer.get()).height();
    if (!job.Begin(PrintJobTitle(kind, lang))) {
        ShowPrintError(v.Window(), lang);
        return;
    }
    // Runs on both the normal and the exception path. The abort request is read first because it
    // lives in the form, which is deleted here; the null pointer keeps the job's destructor from
    // deleting it again.
    auto finish = [&] {
        const bool abort = job.AbortJob || (job.PrintInfoForm && job.PrintInfoForm->AbortRequested());
        job.End(abort);
        delete job.PrintInfoForm;
        job.PrintInfoForm = nullptr;
    };
    try {
        job.Font = QFont(QStringLiteral("MS Sans Serif"), 10);
        job.Canvas()->setPen(Qt::black);
        job.Canvas()->setBrush(Qt::white);
        const QStringList lines = TextLines(heading);
        job.PrintHeading(lines, f);
        const int i = int(lines.size());
        const int w = job.PrintPageWidth - job.PrintLeft - job.PrintRight;
        const int textY = job.PrintTop + i * f;
        switch (kind) {
        case 0:
            job.PrintHeaderView(textY);
            break;
        case 1:
            job.PrintCommentView(textY);
            break;
        case 2:
            job.PrintTableView(textY);
            break;
        case 3:
        case 4:
        case 5:
            if (views.Chart) {
                QPainter* c = job.Canvas();
                c->setFont(headingFont);
                c->setPen(Qt::black);
                QString caption = views.Chart->PanelTop ? views.Chart->PanelTop->text() : QString();
                while (caption.startsWith(QLatin1Char(' ')))
                    caption.remove(0, 1);
                const QFontMetrics fm(headingFont, printer.get());
                c->drawText(job.PrintLeft, job.PrintTop + i * f + fm.ascent(), caption);
                // In portrait the chart ends at mid-page, in landscape at the bottom margin. With
                // page height 7000, top margin 400, three heading lines and f 100, the chart
                // starts at 800, is 2700 high and ends at 3500.
                const int k = job.Landscape ? job.PrintPageHeight - job.PrintTop - job.PrintBottom - (i + 1) * f
                                            : job.PrintPageHeight / 2 - job.PrintTop - (i + 1) * f;
                views.Chart->PaintChart(c, w, k, job.DpiX, job.PrintLeft, (i + 1) * f + job.PrintTop);
            }
            break;
        case 6:
            if (views.Stat && views.Stat->AccumChart() && views.Stat->LevelChart()) {
                TFormStatChart* accum = views.Stat->AccumChart();
                TFormStatChart* level = views.Stat->LevelChart();
                // Shares the height between two charts. With three heading lines they fill it
                // exactly: 3f of heading, f of caption, k, a gap of 2f, f of caption and k again
                // make 7f + 2k. The steps of y below have to agree with this sum.
                const int k = (job.PrintPageHeight - job.PrintTop - job.PrintBottom - (2 * i + 1) * f) / 2;
                const int x = job.PrintLeft;
                int y = (i + 1) * f + job.PrintTop;
                QPainter* c = job.Canvas();
                QFont bold = headingFont;
                c->setFont(bold);
                const QFontMetrics fm(bold, printer.get());
                c->setPen(Qt::black);
                c->drawText(x, job.PrintTop + i * f + fm.ascent(), accum->Caption());
                accum->DrawChart(c, w, k, job.DpiX, x, y, true);
                y += 2 * f + k;
                // Font and pen are set again because the first chart has drawn with the same
                // painter in between.
                c->setFont(bold);
                c->setPen(Qt::black);
                c->drawText(x, y + fm.ascent(), level->Caption());
                y += f;
                level->PrintHistogram = true;
                level->DrawChart(c, w, k, job.DpiX, x, y, true);
            }
            break;
        default:
            break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Asked after finish, since ending the job can itself fail.
    if (job.Failed())
        ShowPrintError(v.Window(), lang);
}

} // namespace ziruvav
