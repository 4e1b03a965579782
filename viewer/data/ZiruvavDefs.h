#pragma once
// The viewer's shared definitions: language index, device table, meter programs,
// shared words, titles, folders, file filters, operating-mode texts and the start
// date/time formats. All are constants of the program except the language index
// (fixed by the main window at start) and the three date/time format texts (rebuilt
// by the main window at start with the locale's separators).
//
// Every text table is a pair (Polish, English) picked by the language index
// (0 Polish, 1 English).
#include <QImage>
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace ziruvav {

// ---- Languages -------------------------------------------------------------------
constexpr int LangIndexPolish = 0;
constexpr int LangIndexEnglish = 1;
constexpr int LanguageIdPolish = 1045;
constexpr int LanguageIdEnglish = 1033;

// The viewer's language index for every text of the data model (0 Polish,
// 1 English): the one the main window gives through ViewerServices() (any value
// but 1 counts as Polish).
int LanguageIndex();

// A (Polish, English) pair; Pick chooses by the language index (current when -1).
struct TextPair {
    const char* pl;   // UTF-8
    const char* en;
    QString Pick(int lang = -1) const;
};

// Language names by UI language ("Polski"/"Angielski", "Polish"/"English") and codes.
QString LanguageName(int languageIndexOfName, int uiLanguage = -1);
QString LanguageCode(int languageIndex);   // "PL", "EN"

// ---- Device table ----------------------------------------------------------------
constexpr uint8_t DeviceCodeUnknown = 0;
constexpr uint8_t DeviceCodeZel20 = 2;
constexpr uint8_t DeviceCodeVr300 = 4;
constexpr uint8_t DeviceCodeZel40Old = 5;
constexpr uint8_t DeviceCodeRtm6x = 7;
constexpr uint8_t DeviceCodeRtm61S = 8;
constexpr uint8_t DeviceCodeZel40 = 26;
// Memory block size (2048 or 4096 bytes) of a device code; 2048 for a code not in
// the table (9, and everything above 26). The history download requests blocks of it.
int16_t DeviceBlockSize(int code);

// Meter programs the viewer can start; the row number is the meter type index.
struct TMeterExeFile {
    const char* typeName;     // "---", "ZEL-40", "RTM-6x", "ZEL-40old", "ZEL-20"
    const char* programFile;  // "ZEL40.exe" ... (empty for row 0)
    const char* settingsKey;  // below HKEY_CURRENT_USER: "SOFTWARE\\TAVORIX\\ZEL40" ...
    bool displayMirror;       // the program shares a display image
    bool offeredInChoice;     // listed in the meter choice
};
constexpr int MeterProgramCount = 5;
constexpr int MeterTypeNone = 0, MeterTypeZel40 = 1, MeterTypeRtm6x = 2, MeterTypeZel40Old = 3,
              MeterTypeZel20 = 4;
const TMeterExeFile& MeterExeFile(int row);   // row outside 0..4 gives row 0
// Row of a meter type name (without regard to case); 0 when not found.
uint8_t MeterTypeIndex(const QString& name);

// ---- Titles, words, folders, filters ---------------------------------------------
extern const TextPair ProgramTitleBeta;        // "ZEL Ziruvav  wersja Beta" / "ZEL Ziruvav  Beta version"
extern const char* const ProgramCaption;       // "ZEL Ziruvav"
extern const char* const ModelWordTav20;       // "TAV-20"
extern const char* const ModelWordPx17;        // "PX-17"
extern const char* const ModelWordPx18;        // "PX-18"

extern const TextPair FolderData;              // "Dane pomiarowe/" / "Measures Data/" (ending in the path delimiter)
extern const TextPair FolderExport;            // "Eksport/" / "Export/"
extern const TextPair FolderBackup;            // "Kopie zapasowe/" / "Backup/"
extern const TextPair DefaultBandLimitFile;    // "Limity widmowe" / "Band limits"

extern const TextPair FilterDataFiles;
extern const TextPair FilterImport;
extern const TextPair FilterTextFiles;
extern const TextPair FilterBandLimitFiles;
extern const TextPair FilterPictures;
extern const TextPair FilterAllFiles;

extern const TextPair WordNewObject;           // "Nowy obiekt" / "New object"
extern const TextPair WordDefaultLimit;        // "Domyślny" / "Default"
extern const TextPair WordCategory;            // "Kategoria" / "Category"
extern const TextPair WordInputData;           // "DANE WEJŚCIOWE" / "INPUT DATA"
extern const TextPair WordProcessedData;       // "ZESTAWIENIE" / "PROCESSED DATA"
extern const TextPair WordInputDataGen;        // "DANYCH WEJŚCIOWYCH" / "INPUT DATA"
extern const TextPair WordProcessedDataLoc;    // "ZESTAWIENIU" / "PROCESSED DATA"
extern const TextPair WordProcessedDataGen;    // "ZESTAWIENIA" / "PROCESSED DATA"
extern const TextPair WordMeasure;             // "POMIAR" / "MEASURE"
extern const TextPair WordMeasures;            // "POMIARY" / "MEASURES"
extern const TextPair WordHistory;             // "HISTORIA" / "HISTORY"
extern const TextPair WordHistories;           // "HISTORIE" / "HISTORIES"
extern const TextPair EndingMeasure;           // " POMIAR" / " MEASURE"
extern const TextPair EndingHistory;           // " HISTORIA" / " HISTORY"
extern const TextPair ViewHeader, ViewComment, ViewTable, ViewChart, ViewStatistics;
extern const TextPair WordHeaterOn;            // "WŁĄCZONE" / "ON"
extern const TextPair WordHeaterOff;           // "WYŁĄCZONE" / "OFF"
extern const TextPair CaptionWarning;          // "UWAGA" / "WARNING"
extern const TextPair CaptionError;            // "Błąd" / "Error"
extern const TextPair WordContains;            // "zawiera" / "contains"
extern const TextPair WordDosemeter;           // "dozymetr" / "dosemeter"
extern const TextPair WordHistoryFile;         // "Historia" / "History" (+ ".dat")
extern const TextPair WordNo;                  // "NIE" / "NO"
extern const TextPair WordYes;                 // "TAK" / "YES"
extern const TextPair WordNone;                // "brak" / "none"
extern const TextPair HistorySuffix;           // " [HISTORIA]" / " [HISTORY]"

// Labels of dose data in exported and imported texts.
extern const TextPair DoseSerialLabel, DoseStartLabel, DoseIntervalLabel, DoseSamplesLabel,
    DoseDurationLabel, DoseCalibration, DoseCalNominal, DoseCalFactor, DoseCalCheck, DoseDataLabel,
    DoseExposureLabel, DoseCommentLabel, ColumnTime, ColumnUsed, CalNotDone, CalCancelled,
    MeasurementRangeLabel, SerialNumberLabel;
extern const char* const ColumnOver;           // "OVER"
extern const char* const ColumnLAeq;           // "LAeq"
extern const char* const ColumnLASmx;          // "LASmx"
extern const char* const ColumnLCMPk;          // "LCMPk"

// ---- Operating modes ---------------------------------------------------------------
// Full mode text of a block type 0..8 as the header shows it (with its two leading
// blanks), e.g. "  1/1 octave analyzer"; empty for another type.
QString ModeText(int blockType, int lang = -1);
// The abbreviated mode text that downloads, imports and the new-data wizard write
// into descriptions and that key comparison reads, e.g. "  1/1 octave alalyzer"
// (spelt so in stored data). Empty for another type.
QString ModeShortText(int blockType, int lang = -1);

// ---- Start date/time formats (printf style, day month year hour minute second) ------
// Until the main window rebuilds them at start with the locale's separators:
// "%.2u-%.2u-%.4u  %.2u:%.2u:%.2u", "%.2u-%.2u-%.4u %.2u:%.2u:%.2u" and
// "%.2u-%.2u-%.4u  %.2u:%.2u:%.2u ÷ %.2u:%.2u:%.2u".
QString StartTimeFormat();
QString StartTimeFormatTight();
QString TimeSpanFormat();
void SetStartTimeFormats(const QString& startTimeFormat, const QString& tight, const QString& timeSpan);
// Builds the three texts from a date separator and a time separator.
void SetStartTimeSeparators(QChar dateSeparator, QChar timeSeparator);
// printf-style formatting of one of the texts above with unsigned numbers.
QString FormatStartTime(const QString& format, unsigned day, unsigned month, unsigned year,
                        unsigned hour, unsigned minute, unsigned second);
// The same with the numbers in order, as many as the text takes (the time-span text:
// day, month, year, hour, minute, second, then the end's hour, minute and second);
// missing numbers count as 0.
QString FormatStartTime(const QString& format, std::initializer_list<unsigned> values);

// ---- ZEL-40 import size tables (bytes) ----------------------------------------------
constexpr int Zel40MeasHeaderSize = 27;
constexpr int Zel40HistHeaderSize = 23;
constexpr int Zel40MeasSettingsSize[4] = {26, 17, 17, 16};
constexpr int Zel40HistSettingsSize[4] = {33, 21, 21, 20};
constexpr int Zel40MeasLevelSize[4] = {64, 68, 188, 20};
constexpr int Zel40MeasBlockSize[4] = {82, 90, 208, 40};

// ---- Shared one-bit display image ----------------------------------------------------
// Layout: uint32 total size, uint16 width, uint16 height, then height rows of
// (width - 1) / 8 + 1 bytes, top row first, leftmost pixel in the highest bit.
int OneBitRowBytes(int width);
// Fills image with a 1-bit picture of the record (sharelink's ReadSharedLcd reads it);
// nothing for no record, a record shorter than its header, or one whose rows lie past
// the record's size or past the total it states. A width or height of 0 gives a null
// image.
void OneBitToBitmap(const uint8_t* record, qsizetype recordSize, QImage& image);

} // namespace ziruvav
