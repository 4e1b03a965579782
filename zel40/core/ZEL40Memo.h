#pragma once
// ZEL-40 measurement (".ZLM") and history (".ZLH") files to text reports: the file is
// read into TData (this unit's own record of one file, checked field by field), the
// report is a head section (file, meter, calibration, mode, range, times, comment), an
// empty line and a data section (the values, or one line per history record), lines
// ended by CR LF, cells separated by TAB, written in code page 1250.
//
// ExportDataFile shows the report in a preview or writes it into a text file chosen in
// the main window's save dialog; the reading and the texts are free of widgets, the
// export reaches the main window through TMemoHost.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <Qt>

#include <array>
#include <cstdint>

#include "WinTypes.h"

class QIODevice;
class QWidget;

namespace ziruvav {
class TImportStream;
}

namespace zel40 {

// Result codes of the export.
enum TMemoResult : int {
    memoOk = 0,
    memoReadError = -1,
    memoNotDataFile = -2,
    memoBadVersion = -3,
    memoNotFound = -4,
    memoNoFolder = -5,
    memoWriteError = -6,
};

// One file as read.
struct TData {
    QByteArray Header, Settings, Extra, Values;   // the four blocks (empty: none)
    int32_t SettingsSize = 0, ExtraSize = 0;
    uint32_t ValuesSize = 0, ValuesOffset = 0;
    uint8_t Kind = 0;                  // 0 measurement, 1 history
    uint8_t Type = 0;                  // 0 sound level meter, 1 octave, 2 third-octave, 3 Infra G
    std::array<uint8_t, 6> Params{};   // history parameter codes
    uint32_t IntervalMs = 0;
    uint32_t RecordCount = 0;
    uint16_t ParamCount = 0, RecordSize = 0;
    int32_t FirstBand = 0, LastBand = 0, BandCount = 0;
    QString Weighting1, Weighting2, WeightingBands, FilePath, Version, Meter, Ident, Comment;
};

// Reads a NUL-ended text from the stream's position, not beyond limit (0: the stream's
// size): the bytes consumed with the NUL; 0 (text empty, position unchanged) when the
// limit comes first.
int ReadZString(ziruvav::TImportStream& in, QByteArray& text, qint64 limit);
// Reads a whole file: 0, or -1 (damaged), -2 (no data file), -3 (newer version).
int ReadDataFile(QIODevice& stream, const QString& filePath, TData& data);

// "A", "C", "Z" for 0..2, "?" otherwise.
QString WeightingCodeText(int code);
// "1h 02min 05s", "2min 05s", "5s".
QString ReportDurationText(uint64_t seconds);
// The sections (empty without their blocks) and the whole report, in a language.
QString ReportHeaderText(const TData& data, int lang);
QString ReportValuesText(const TData& data, int lang);
QString ReportText(const TData& data, int lang);
// The message of a code -6..-1 for a file ("" for other codes).
QString ExportErrorText(int code, const QString& fileName, int lang);
// "Wyeksportowano dane do pliku\r\n%s" | "Data exported to file\r\n%s".
QString ExportDoneText(const QString& fileName, int lang);
// The name the save dialog proposes for a report of a file: its last path component
// (after "\" or "/") without characters a file name cannot hold, its extension ".txt".
QString ReportFileName(const QString& filePath);

// Writes the text in code page 1250 through a temporary file renamed over the target,
// so that a failure leaves an old file whole; true when every byte was written.
bool WriteTextFile(const QString& fileName, const QString& text);

// What the export needs of the main window.
class TMemoHost {
public:
    virtual ~TMemoHost() = default;
    virtual int Language() const = 0;
    // Owner of the messages, and ZEL40's main window.
    virtual QWidget* MainWindow() = 0;
    // The setting ExportDir (with a trailing "/") and its default.
    virtual QString ExportDir() const = 0;
    virtual void SetExportDir(const QString& folder) = 0;
    virtual QString DefaultExportDir() const = 0;
    // The main window's save dialog started in the folder with the file name; the
    // chosen name with the filter's extension, empty when cancelled.
    virtual QString RunSaveDialog(const QString& folder, const QString& fileName) = 0;
    // The open meter file browser (owner and place of a preview), or none.
    virtual QWidget* Browser() { return nullptr; }
    // The parent program's window when ZEL40 has a parent (0: none).
    virtual plat::HWND ParentProgramWindow() { return 0; }
    // The keys held while the save dialog is confirmed.
    virtual Qt::KeyboardModifiers KeyboardModifiers() const;
    // The desktop's text editor and the spreadsheet hand-off; false when they failed.
    virtual bool OpenTextEditor(const QString& fileName);
    virtual bool OpenSpreadsheet(const QString& fileName);
};

// Makes sure ExportDir names an existing folder (else the default, created).
void CheckExportDir(TMemoHost& host);
// Reads the file of the stream and shows its report (preview) or exports it; shows the
// message of a non-zero result itself and returns it.
int ExportDataFile(QIODevice& stream, const QString& filePath, bool preview, TMemoHost& host);
// Exports each file of the list; returns how many were exported with result 0. A file
// that is missing shows -4, one that cannot be opened -1; the list goes on.
int ExportFileList(const QStringList& files, TMemoHost& host);
// The message of a code -6..-1 (the folder of the name for -5), caption "Błąd" | "Error".
void ShowExportError(int code, const QString& fileName, TMemoHost& host);
// The message after an export or a preview's Save, owned by the main window.
void ShowExportDone(const QString& fileName, TMemoHost& host);

} // namespace zel40
