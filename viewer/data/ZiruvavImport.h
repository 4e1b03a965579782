#pragma once
// Import of other meters' files: ZEL-40 measurement and history files (".ZLM",
// ".ZLH"), PX-17 / PX-18 dosemeter files (".pxh", ".pxc"), ZEL-20 binary histories
// (".bin", ".dat") and text tables. ImportFiles finds the data sets of each file,
// lets the reader of each data set's kind build a raw meter block and files it as a
// new INPUT DATA unit of a measurement object through the main window
// (ViewerServices().InsertDataUnit). Every file is untrusted input: a reader checks
// every length against what the file holds and refuses what does not fit.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "ZiruvavDataTypes.h"
#include "ZiruvavTime.h"

namespace ziruvav {

class TTreeNode;

// Kind codes of a data set.
enum : int {
    ImportUnknown = 0,
    ImportTextTable = 1,   // tab/blank separated, header "<meter> [HISTORY]"
    ImportQuotedTable = 2, // quoted comma separated, header "TAV-20" / "PX-17" / "PX-18"
    ImportZel20Binary = 3, // "ZEL-20 BIN [HISTORY]"
    ImportDosemeter = 4,   // PX-17 / PX-18 binary file
    ImportZel40Meas = 5,   // "ZEL-40 meas" NUL
    ImportZel40Hist = 6,   // "ZEL-40 hist" NUL
};

// Error codes of a file.
enum : int {
    ImportErrNewerVersion = -6,
    ImportErrConversion = -4,
    ImportErrNotFound = -3,
    ImportErrUnknownFormat = -2,
    ImportErrRead = -1,
    ImportErrDestination = 0,
};

// The record of one import run.
struct TRecImport {
    int32_t ImportedUnits = 0;
    bool ErrorsSilenced = false;
    bool DuplicateNoticeOff = false;
    bool DestinationPending = false;
    bool DestinationFailed = false;
    bool ShowSummary = false;
    int32_t FileCount = 0;
    int32_t FilesWithData = 0;
    int32_t DataSetsFound = 0;
    TTreeNode* Destination = nullptr;
    QString LastFileName;
};

void ClearImportRecord(TRecImport& rec);

// Imports the files of the list, or (list none) the one file held by the stream, named
// fileName (record and stream must both be given then). Returns the record's
// ImportedUnits after the call.
int32_t ImportFiles(const QStringList* files, bool zelFilesOnly, TRecImport* rec,
                    QIODevice* stream, const QString& fileName);

// The title of the import's boxes.
QString ImportCaption(int lang);
// The summary of a run (shown when ShowSummary is set).
QString ImportSummaryText(const TRecImport& rec, int lang);
void ShowImportSummary(TRecImport& rec);

// (n + 4094) div 4095 x 4095.
uint32_t AlignToAllocStep(uint32_t n);

// ---- What the readers share --------------------------------------------------------

// A read-only byte stream with a buffer over a QIODevice (a file or a memory stream).
class TImportStream {
public:
    explicit TImportStream(QIODevice* dev);
    qint64 Pos() const { return m_pos; }
    qint64 Size() const { return m_size; }
    bool AtEnd() const { return m_pos >= m_size; }
    void Seek(qint64 pos);
    // -1 at the end.
    int GetByte();
    // Reads up to n bytes; returns the count read.
    qint64 Read(char* out, qint64 n);
    // Reads exactly n bytes or nothing (false, position unchanged).
    bool ReadExact(char* out, qint64 n);
    bool ReadExact(QByteArray& out, qint64 n);

private:
    bool Fill();
    QIODevice* m_dev;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    QByteArray m_buf;
    qint64 m_bufStart = 0;
};

// Detail texts of a refused column header or info block.
enum : int {
    DetailBadWeighting = 0,
    DetailBadMode,
    DetailBadCombination,
    DetailTooManyWeightings,
    DetailBadParameter,
    DetailDuplicatedParameter,
    DetailCount
};

struct TImportState {
    // Per file.
    TImportStream* In = nullptr;
    QString FileName;
    QDateTime FileTime;
    bool ZelFilesOnly = false;
    int DataSetCount = 0;
    int FailedDataSets = 0;
    int UnitsAtFileStart = 0;
    bool Success = false;
    int ErrorCode = -1;
    bool AtHeader = false;     // ReadDataLine met the header of a data set
    TRecImport* Rec = nullptr;
    int32_t* RunningCount = nullptr;

    // Per data set (ResetImportState).
    int Kind = 0;
    QString MeterName;
    QString MeterExtra;
    bool Vr300 = false;
    bool Dosemeter = false;
    bool Vr300Layout = false;
    bool PxLayout = false;
    uint16_t Second = 0, Minute = 0, Hour = 0, Day = 0, Month = 0, Year = 0;
    TDateTime Start = 0;
    uint8_t BlockType = 0;
    uint32_t Interval = 0;
    uint8_t Weighting = 1;
    uint8_t Weighting2 = 0;
    std::array<uint8_t, 6> Params{};
    uint16_t ParamCount = 0;
    uint16_t RecordSize = 0;
    uint32_t RecordCount = 0;
    bool CountStated = false;
    int16_t RangeLow = -32768;
    int16_t RangeHigh = -32768;
    TLevelLimits Limits{};
    int16_t CalLevel = 0, CalFactor = 0, CalCheck = 0;
    int CalCheckKind = 1;
    bool CalGiven = false;
    uint8_t ExposureHours = 8, ExposureMinutes = 0, ExposureSeconds = 0;
    uint8_t DurDays = 0, DurHours = 0, DurMinutes = 0, DurSeconds = 0;
    uint8_t Overload = 0;
    QString Detail[DetailCount];
    QString DataComment;
    QString Info;
    QByteArray Block;          // size() is the data size
    uint8_t DeviceCode = 0;

    // Grows the block to n bytes (zero-filled), the allocation in steps of 4095 bytes.
    void GrowBlock(uint32_t n);
};

void ResetImportState(TImportState& s);
// One line: bytes up to and including CR LF or a NUL, or to the end; trimmed of
// trailing tabs, LF, CR and blanks when asked; empty lines are passed over.
QByteArray ReadImportLine(bool trim, TImportState& s);
// The next line of the current data set; empty (AtHeader set) at a data-set header.
QByteArray ReadDataLine(TImportState& s);
// Bytes up to a NUL (not kept) before limit (0: the stream's size); *count the bytes
// read with the NUL; without a NUL nothing is taken and the position stays.
QByteArray ReadZeroString(qint64 limit, TImportState& s, int* count);
// Recognises a header line; the line becomes the meter name it names.
int DetectImportFormat(QByteArray& line, bool zelFilesOnly);
int CountDataSets(TImportState& s);
// Files the block of the data set as a new unit (kind 0 measurement, 1 history).
void MakeImportedUnit(int kind, TImportState& s);
QString ImportErrorText(int code, const TImportState& s, int lang);
void ReportImportError(int code, TImportState& s);

// Asks "Abort import from file" when Esc was pressed since the last look; true when
// the user said Yes.
bool ImportEscAbort(TImportState& s);

// Shared by the readers: the Polish or English text; the start date-time from the
// start parts (false, start 0, when they form no valid date and time); the history
// header fields of the state (interval, type, weighting, parameter codes, record
// size, start, record count) into a 30-byte header.
QString ImportText(int lang, const char* polish, const char* english);
bool EncodeStart(TImportState& s);
void PutHistoryHeader(uint8_t* header, const TImportState& s);

// Readers.
void ReadZel40Record(int kind, TImportState& s);
// A word in hundredths of dB as a level value in tenths.
int16_t HundredthsToLevel(int16_t word);
void ReadDosemeterFile(TImportState& s);
void ReadZel20Binary(TImportState& s);
void ReadTextTable(TImportState& s);
void ReadQuotedTable(TImportState& s);

} // namespace ziruvav
