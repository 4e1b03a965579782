#pragma once
// Printing of the views: PrintView opens one job on the default printer, works out the
// margins from the printer's resolution and unprintable borders, prints the heading
// and hands over to the routine of the view: the header and the comments as word-
// wrapped text, the table as tab-separated text cut into page columns when it is
// wider than the page, the chart and the statistics charts by their own drawing
// routines. Text printouts carry centred page numbers ("– 3 –", and "– 3.a –",
// "– 3.b –" ... for a table cut into page columns). A progress window with an Abort
// button shows during long table printouts.
//
// Everything runs on the main thread; one printout at a time.
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace ziruvav {

class TData;
class TFormPrintInfo;
class TFrameStat;
class TTreeNode;

// ---- The printer --------------------------------------------------------------------
// Every printout goes to the program's printer: the system's default printer until the
// printer setup chooses another one or the file, with the paper and orientation set
// there. Where the system has no default printer (many machines have no print queue),
// a PDF file stands in for it: each printout asks for the file's name in a save dialog
// and writes the pages paper would get.
//
// A source put in place of the program's printer takes over (tests print into PDF
// files without being asked); it gives none when there is no printer.
using TPrinterSource = std::function<std::unique_ptr<QPrinter>()>;
void SetPrinterSource(TPrinterSource source); // none: the program's printer again
// The printer of a printout titled `title`. For the file its name is asked first
// (parent and language: the save dialog's); none when the user cancels.
std::unique_ptr<QPrinter> MakePrinter(QWidget* parent = nullptr, int language = 0, const QString& title = {});
bool HasDefaultPrinter();
// Printouts go into a PDF file (the system has no printer, or the setup chose the file).
bool PrintsToFile();
// The printer setup: the system's printers and the file, with the paper and the
// orientation; what is chosen serves every later printout. False when cancelled.
bool PrinterSetup(QWidget* parent, int language);
// Back to the system's default printer with its own set-up (tests).
void ForgetPrinterSetup();
// A printout is being prepared (from PrintView's start to its end).
bool PrintInProgress();
// The printer check of the print commands: true when a printer exists and no printout
// is being prepared; else tells the user why ("No default printer installed." /
// "Preparing for printing. Try again later.") and gives false.
bool CheckPrinter(QWidget* parent, int language);
// The same with the facts given (the main window's own hooks).
bool CheckPrinter(QWidget* parent, int language, bool printerExists, bool preparing);
// The message after a printout failed on the way.
void ShowPrintError(QWidget* parent, int language);
QString PrintErrorText(int language);

// The page of a printer in its device pixels: the printable page, the resolutions and
// the unprintable borders (from the paper's edges to the printable area's).
struct TPrinterPage {
    int PageWidth = 0;   // printable width
    int PageHeight = 0;  // printable height
    int DpiX = 0;
    int DpiY = 0;
    int OffsetX = 0;     // left unprintable border
    int OffsetY = 0;     // top unprintable border
    int BorderRight = 0;
    int BorderBottom = 0;
    bool Landscape = false;
};
TPrinterPage PrinterPage(const QPrinter& printer);
// round(dpi x cm / 2.54).
int CmToPixels(int dpi, double cm);

// The print job titles ("ZEL Ziruvav - Nagłówek" ...) of the view kinds 0..6.
QString PrintJobTitle(int kind, int language);

// ---- Printing the views ---------------------------------------------------------------
class TFrameChart;
// The view frames a printout of the chart or the statistics draws with.
struct TPrintViews {
    TFrameChart* Chart = nullptr;
    TFrameStat* Stat = nullptr;
};

// Prints the view of the kind (0 header, 1 comment, 2 table, 3 time history, 4 3D,
// 5 spectrum, 6 statistics) for the node selected in the main window's tree, with the
// heading (lines separated by CR LF; empty for none) above it.
void PrintView(int kind, const QString& heading, const TPrintViews& views = {});

// One printout, public for the tests of its text routines.
class TPrintJob {
public:
    TPrintJob(QPrinter* printer, int language);
    ~TPrintJob();
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;

    // Margins and page, as PrintView works them out.
    void ComputeMargins();
    // Opens the job (false, with the failure kept, when the printer refused).
    bool Begin(const QString& title);
    // Ends it; `abort` discards it where the printer can (see the note in the source).
    void End(bool abort);
    bool Failed() const { return failed_; }
    QPainter* Canvas() const { return painter_.get(); }

    void StartPrintPages();
    void PrintHeaderView(int y);
    void PrintCommentView(int y);
    void PrintTableView(int y);
    void PrintWrappedText(int x, int& y, bool advanceAfter, const QString& text);
    void PrintTabbedLine(int x, int y, const QString& line, const std::vector<int>& tabStops);
    // widths: the column widths of the text's cells; false when the user aborted.
    bool PrintTableText(int& y, QString text, const std::vector<int32_t>& widths);
    void NextPrintLine(int& y);
    void FlushSlices();
    void PrintPageFooter();
    // The footer text of the current page.
    QString FooterText() const;

    // The heading (one shortened line each) and the line height of the heading font.
    void PrintHeading(const QStringList& lines, int lineHeight);

    int PrintLeft = 0, PrintTop = 0, PrintRight = 0, PrintBottom = 0;
    int PrintPageWidth = 0, PrintPageHeight = 0;
    int PageNumber = 1;
    int CurrentSlice = -1;
    bool TextFinished = false;
    TFormPrintInfo* PrintInfoForm = nullptr;
    // The job is to be thrown away (an empty or cancelled table text).
    bool AbortJob = false;
    QFont Font;
    bool Landscape = false;
    int DpiX = 96, DpiY = 96;

    // Milliseconds since system start (tests put their own clock).
    std::function<uint32_t()> Clock;

private:
    struct TSlice {
        std::vector<std::pair<int, QString>> Lines;
        std::vector<int> Stops;
    };
    std::vector<int> SliceStops(int slice, const std::vector<int32_t>& widths) const;
    void AddSliceLine(int slice, int y, const QString& text, const std::vector<int>& stops);
    bool NewPage();
    int UsableWidth() const { return PrintPageWidth - PrintLeft - PrintRight; }

    QPrinter* printer_;
    std::unique_ptr<QPainter> painter_;
    int language_;
    bool failed_ = false;
    std::vector<TSlice> slices_;
    std::vector<int> cellCounts_;
};

} // namespace ziruvav
