#pragma once
// TData: the viewer's data unit. One measurement or one history, filed in a
// measurement object as INPUT DATA (as it came from the meter or an imported file)
// or as PROCESSED DATA (a copy, merge or edit), built over a validated copy of the
// meter's raw block (ZiruvavBlock.h) with everything the viewer adds to it.
//
// Every creator of data goes through CreateInput or CreateProcessed, which validate
// the block first and give no unit (nullptr) when it is refused; the refusal is
// shown to the user once through the confirmation dialog (until silenced for the
// program run).
//
// Flags are bytes: 0 no, 255 yes; in merged data 1..254 means only some sources had
// the flag. Levels are tenths of a dB, 0x8000 unset. Everything runs on the main
// thread.
//
// The change event (OnChange) is fired by the setters named "fires" below, only when
// the value really changed; all other setters are plain writes of the view state
// (chart, table, statistics, main window, data file reader and writer).
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ZiruvavBlock.h"
#include "ZiruvavDataTypes.h"
#include "ZiruvavTime.h"

namespace ziruvav {

class TTreeNode;   // a node of the main window's object tree (ViewerServices.h)

// What the header text needs of the measurement object that holds the unit (the
// main window fills it from the unit's tree node).
struct TDataObjectInfo {
    bool onDisk = false;     // the object has a file on disk
    QString fileName;        // the object's full file name
    QString comment;         // the object's main comment
};

// The block the views currently show: the compacted copy of a processed history
// when it is built, else the stored block.
struct TViewBlock {
    const uint8_t* data = nullptr;
    qint64 size = 0;
    int32_t recordCount = 0;
};

class TData {
public:
    using ChangeHandler = std::function<void(TData* sender)>;

    static constexpr uint8_t CategoryInput = 0;
    static constexpr uint8_t CategoryProcessed = 1;
    static constexpr const char* KeySeparator = "||";
    static constexpr const char* CurrentFormatVersion = "2.63";

    // ---- Construction and identity ----------------------------------------------
    // INPUT DATA: validates the block; on refusal shows the refusal warning (category
    // INPUT DATA, the description) and returns nullptr. DataId's high word is the text
    // CRC of meterText + "||" + description.
    static std::unique_ptr<TData> CreateInput(const QString& meterText, int kind, qint64 size,
                                              const uint8_t* block, const QString& description);
    static std::unique_ptr<TData> CreateInput(const QString& meterText, int kind,
                                              const QByteArray& block, const QString& description);
    // The same, taking over the bytes of the block without copying them (readers
    // that read each block into its own array).
    static std::unique_ptr<TData> CreateInput(const QString& meterText, int kind, QByteArray&& block,
                                              const QString& description);
    // PROCESSED DATA: as CreateInput, keyed by `key` (meter text "||" description).
    static std::unique_ptr<TData> CreateProcessed(const QString& key, int kind, qint64 size,
                                                  const uint8_t* block);
    static std::unique_ptr<TData> CreateProcessed(const QString& key, int kind, const QByteArray& block);
    static std::unique_ptr<TData> CreateProcessed(const QString& key, int kind, QByteArray&& block);
    ~TData();
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    // The block check alone (no message): true when acceptable; else false, and the
    // failed check's code and text (current language) are kept module-wide until the
    // next failure (never cleared by a success).
    static bool CheckBlock(const uint8_t* block, qint64 size, int kind);
    static int LastBlockErrorCode();
    static QString LastBlockErrorText();

    // The refusal warning's text: "Error during data initialization occurred.", the
    // category, the description parts (split at ", ", trimmed, empty and repeated
    // parts dropped) and the failed check's text; current language when lang < 0.
    static QString RefusalWarningText(uint8_t category, const QString& description,
                                      const QString& checkText, int lang = -1);
    // Whether the user silenced the refusal warning for this program run.
    static bool RefusalWarningSilenced();
    static void SetRefusalWarningSilenced(bool silenced);

    // Identity: (TextCrc16(key) << 16) + a random low word. New ids (construction,
    // RenewId) are unique among the live units.
    int32_t DataId() const { return m_dataId; }
    // Sets an id as stored in a data file (kept as given).
    void SetDataId(int32_t id);
    // Keeps the high word and draws a new random low word.
    void RenewId();
    // The live unit with that id (first one when a stored id was loaded twice), or nullptr.
    static TData* FindByDataId(int32_t id);

    // INPUT DATA key: InputMeterText + "||" + InputDescription.
    QString Key() const;
    // The key by category: ProcessedKey for PROCESSED DATA, else Key().
    QString UnitKey() const;
    // INPUT DATA: InputMeterText; PROCESSED DATA: ProcessedKey before the first "||".
    QString MeterText() const;

    // ---- Raw block -----------------------------------------------------------------
    const QByteArray& Block() const { return m_block; }
    const uint8_t* BlockData() const { return reinterpret_cast<const uint8_t*>(m_block.constData()); }
    // Writable bytes (record status bytes and levels edited in place; the structure
    // never changes).
    uint8_t* MutableBlockData();
    uint32_t BlockSize() const { return static_cast<uint32_t>(m_block.size()); }
    uint8_t BlockKind() const { return m_blockKind; }
    uint8_t Category() const { return m_category; }
    bool IsHistory() const { return m_blockKind == KindHistory; }
    bool IsProcessed() const { return m_category == CategoryProcessed; }

    // Measurement byte 8 or history byte 1.
    uint8_t BlockType() const;
    // 1 for a measurement, the header's record count for a history.
    int32_t RecordCount() const;
    // History: header byte 0 x 1000 (100 when 0); type-4 measurement: byte 13 x 1000
    // (100 when 0); any other measurement: 100.
    uint32_t IntervalMs() const;
    uint32_t SamplePeriodMs() const { return IntervalMs(); }
    uint8_t RangeCode() const;
    uint8_t WeightingCode() const;
    uint8_t TimeWeightingCode() const;   // measurement byte 11, history byte 4
    uint8_t HeaderHeater() const;        // measurement byte 12, history byte 5
    // Start as date and time; the time of day alone when the date is not valid; 0 when
    // that fails too.
    TDateTime StartTime() const;
    // History: start + interval x (records - 1); type-4 measurement: start + the dose
    // duration; other measurements: the start.
    TDateTime EndTime() const;
    bool HasNoStartDate() const;
    // Qt format text of a start: "hh:mm:ss" with the locale's time separator, then,
    // unless HasNoStartDate, " dd.MM.yyyy" with the locale's date separator.
    QString DateTimeFormat() const;
    QString FormatDateTime(TDateTime t) const;   // t formatted with DateTimeFormat()
    // 12 digits yymmddhhnnss of the start.
    QString StartStamp() const;
    // Duration of a measurement; false for histories and for a type-4 block with an
    // interval (see the layouts). Types 5..8 read the 32-bit seconds at byte 13.
    bool MeasurementDuration(int* hours, int* minutes, int* seconds) const;
    // ZEL-20 data: device code 2; or code 0, neither imported nor made manually, and
    // every ", "-separated part of the meter text contains "ZEL-20".
    bool IsAnalyserData() const;

    // ---- Names and flags (fires = fires OnChange on a real change) ------------------
    QString InternalName() const { return m_internalName; }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& name);                     // fires; keeps the previous
    QString PreviousUserName() const { return m_previousUserName; }
    void SetPreviousUserName(const QString& name) { m_previousUserName = name; }
    // The user name, else the internal name.
    QString DisplayName() const;
    QString InputMeterText() const { return m_inputMeterText; }
    QString InputDescription() const { return m_inputDescription; }
    QString ProcessedKey() const { return m_processedKey; }
    QString Note() const { return m_note; }
    void SetNote(const QString& note) { m_note = note; }
    QString DataComment() const { return m_dataComment; }
    void SetDataComment(const QString& text) { m_dataComment = text; }
    QString SourceFiles() const { return m_sourceFiles; }
    void SetSourceFiles(const QString& list);                  // fires once
    void AddSourceFile(const QString& name);                   // fires
    QStringList SourceFileList() const;
    uint8_t CreatedManually() const { return m_createdManually; }
    void SetCreatedManually(uint8_t v);                        // fires on zero/nonzero change
    uint8_t Imported() const { return m_imported; }
    void SetImported(uint8_t v);                               // fires on zero/nonzero change
    uint8_t DosemeterMode() const { return m_dosemeterMode; }
    void SetDosemeterMode(uint8_t v);                          // fires on zero/nonzero change
    uint8_t EditedByUser() const { return m_editedByUser; }
    void SetEditedByUser(uint8_t v);                           // fires on zero/nonzero change
    uint8_t Merged() const { return m_merged; }
    void SetMerged(uint8_t v);                                 // "++" on the internal name; fires
    QString FormatVersion() const { return m_formatVersion; }
    void SetFormatVersion(const QString& v);                   // fires
    uint8_t MeterTypeCode() const { return m_meterTypeCode; }
    void SetMeterTypeCode(uint8_t code) { m_meterTypeCode = code; }
    QString MeterTypeText() const { return m_meterTypeText; }
    void SetMeterTypeText(const QString& t) { m_meterTypeText = t; }
    uint8_t Locked() const { return m_locked; }
    void SetLocked(uint8_t v) { m_locked = v; }
    uint8_t NewMark() const { return m_newMark; }
    void SetNewMark(uint8_t v) { m_newMark = v; }

    ChangeHandler OnChange() const { return m_onChange; }
    void SetOnChange(ChangeHandler h) { m_onChange = std::move(h); }

    // ---- View state (plain fields) --------------------------------------------------
    uint32_t TableRecord() const { return m_tableRecord; }
    void SetTableRecord(uint32_t v) { m_tableRecord = v; }
    int32_t TableRow() const { return m_tableRow; }
    void SetTableRow(int32_t v) { m_tableRow = v; }
    int32_t SpareNumber() const { return m_spareNumber; }
    void SetSpareNumber(int32_t v) { m_spareNumber = v; }
    uint8_t ChartParameter() const { return m_chartParameter; }
    void SetChartParameter(uint8_t v) { m_chartParameter = v; }
    uint8_t ChartBand() const { return m_chartBand; }          // 255 = the Total
    void SetChartBand(uint8_t v) { m_chartBand = v; }
    double ZoomPxPerSample() const { return m_zoomPxPerSample; } // -1 = fit all
    void SetZoomPxPerSample(double v) { m_zoomPxPerSample = v; }
    int32_t FirstShownSample() const { return m_firstShownSample; }
    void SetFirstShownSample(int32_t v) { m_firstShownSample = v; }
    int16_t TimeChartLimit() const { return m_timeChartLimit; }
    void SetTimeChartLimit(int16_t v) { m_timeChartLimit = v; }
    int16_t SpectrumChartLimit() const { return m_spectrumChartLimit; }
    void SetSpectrumChartLimit(int16_t v) { m_spectrumChartLimit = v; }
    uint8_t SpectrumLimitMode() const { return m_spectrumLimitMode; }
    void SetSpectrumLimitMode(uint8_t v) { m_spectrumLimitMode = v; }
    QString BandLimitName() const { return m_bandLimitName; }
    void SetBandLimitName(const QString& v) { m_bandLimitName = v; }
    uint8_t BandLimitLocked() const { return m_bandLimitLocked; }
    void SetBandLimitLocked(uint8_t v) { m_bandLimitLocked = v; }
    int32_t CursorA() const { return m_cursorA; }
    void SetCursorA(int32_t v) { m_cursorA = v; }
    int32_t CursorB() const { return m_cursorB; }
    void SetCursorB(int32_t v) { m_cursorB = v; }
    double ExposureTime() const { return m_exposureTime; }     // days
    void SetExposureTime(double days) { m_exposureTime = days; }
    uint8_t ShowSkipped() const { return m_showSkipped; }
    void SetShowSkipped(uint8_t v) { m_showSkipped = v; }
    const TStatisticsState& StatisticsState() const { return m_statisticsState; }
    void SetStatisticsState(const TStatisticsState& s) { m_statisticsState = s; }
    int32_t CurrentPicture() const { return m_currentPicture; }
    void SetCurrentPicture(int32_t v) { m_currentPicture = v; }
    uint8_t SoundEventsDeleted() const { return m_soundEventsDeleted; }
    void SetSoundEventsDeleted(uint8_t v) { m_soundEventsDeleted = v; }
    // Chart state kept while the program runs (not stored): the parameters drawn (bit i
    // for parameter i, all by default) and the band of the band grid's column (255 none).
    int32_t ShownParams() const { return m_shownParams; }
    void SetShownParams(int32_t mask) { m_shownParams = mask; }
    uint8_t GridBand() const { return m_gridBand; }
    void SetGridBand(uint8_t band) { m_gridBand = band; }

    // Stored fields as they are (the derived values are RangeLow() ... below).
    int16_t StoredRangeLow() const { return m_storedRangeLow; }
    int16_t StoredRangeHigh() const { return m_storedRangeHigh; }
    int16_t StoredShowRangeLow() const { return m_showRangeLowDb; }
    int16_t StoredShowRangeHigh() const { return m_showRangeHighDb; }
    int16_t StoredDefaultShowRangeLow() const { return m_defaultShowRangeLowDb; }
    int16_t StoredDefaultShowRangeHigh() const { return m_defaultShowRangeHighDb; }

    // ---- Bands ------------------------------------------------------------------------
    uint8_t BandCount() const { return m_bandCount; }
    const std::vector<uint8_t>& BandUse() const { return m_bandUse; }
    // Copies as many bytes as given but not more than BandCount; recounts later.
    void SetBandUse(const uint8_t* bytes, int count);
    const TLimitArray& BandLimits() const { return m_bandLimits; }   // BandCount + 1 values
    // Copies as many values as both hold.
    void SetBandLimits(const TLimitArray& values);
    void SetBandLimit(int index, int16_t value);

    // ---- Record and band use -----------------------------------------------------------
    int SkippedRecordCount();
    int UnusedBandCount();
    // Stored record indexes outside 0..RecordCount-1 are refused (false, nothing changed).
    bool IsRecordUsed(int32_t stored) const;
    bool SetRecordUsed(int32_t stored, bool used);
    bool ToggleRecordUsed(int32_t stored);
    bool BandUsed(int band) const;
    bool SetBandUsed(int band, bool used);
    bool UseAllBands();
    bool ToggleBandUsed(int band);
    uint8_t ParameterCount();
    int32_t UsedRecordCount() const { return m_usedCount; }

    // ---- Shown and stored indexes ------------------------------------------------------
    // Compacted copy of a PROCESSED DATA history: the 30-byte header and the used
    // records, with the map shown -> stored. False for other units (both released).
    bool BuildUsedRecords();
    // Identity map over all stored records; drops the compacted copy, so that
    // ViewBlock() is the stored block again.
    bool BuildAllRecordsMap();
    void ReleaseUsedRecords();
    const QByteArray& UsedBlock() const { return m_usedBlock; }
    int32_t UsedBlockSize() const { return static_cast<int32_t>(m_usedBlock.size()); }
    const std::vector<int32_t>& ShownMap() const { return m_shownMap; }
    bool HasShownMap() const { return m_hasMap; }
    uint32_t ShownMapSize() const { return static_cast<uint32_t>(m_shownMap.size() * 4); }
    int32_t ShownIndexOf(int32_t stored) const;
    int32_t FindShownIndex(int32_t stored, int32_t fallback) const;
    int32_t StoredIndexOf(int32_t shown) const;
    int StoredBandIndexOf(int shownBand) const;
    // The records the views read: the compacted copy while a PROCESSED DATA history
    // hides its skipped samples and the copy is built, else the stored block.
    TViewBlock ViewBlock() const;

    // ---- Ranges and limits (dB; limits in hundredths of dB) -----------------------------
    void SetRange(int16_t low, int16_t high);
    int16_t RangeLow() const;
    int16_t RangeHigh() const;
    void SetShowRange(int16_t low, int16_t high);
    int16_t ShowRangeLow();
    int16_t ShowRangeHigh();
    int16_t DefaultShowRangeLow();
    int16_t DefaultShowRangeHigh();
    int16_t UnderRangeLimit(int group);
    int16_t OverRangeLimit(int group);
    const TLevelLimits& LevelLimits() const { return m_levelLimits; }
    void SetLevelLimits(const TLevelLimits& l) { m_levelLimits = l; }
    static void ResetRangeLimits(TLevelLimits& limits);

    // ---- Zoom history ------------------------------------------------------------------
    bool PushZoom(int32_t firstSample, double pxPerSample);
    bool PopZoom(double* pxPerSample, int32_t* firstSample);
    const QStringList& ZoomHistory() const { return m_zoomHistory; }
    int32_t ZoomHistoryCount() const { return m_zoomHistoryCount; }

    // ---- Sound -------------------------------------------------------------------------
    QString SoundFileName() const;
    bool AddSoundEvent(const QString& fileName, int32_t byteRate, uint32_t flags, int64_t start,
                       int64_t fileStart, int64_t length);
    bool CopySoundEvents(const TData& source, const QString& folder);
    bool AppendSoundEvents(const TData& source, const QString& folder, int64_t offsetMs);
    bool DeleteSoundEvents();
    bool HasSoundEvents() const;
    bool HasSoundFiles() const { return !m_soundFiles.empty(); }
    const TSoundFileList& SoundFiles() const { return m_soundFiles; }
    // The writer turns an entry into its bare file name.
    void SetSoundFileName(int index, const QString& name);
    const TWaveDataArray& SoundEvents() const { return m_soundEvents; }
    // Replaces an entry in place (no change event); false for an index out of range.
    bool SetSoundEvent(int index, const TWaveData& entry);
    // Drops every sound file and entry (a record stored without sound).
    void ClearSound();
    void CollectSoundUsers(const QString& folder, const void* node, TWaveCntArray& users) const;

    // ---- Memory cells and pictures -----------------------------------------------------
    const TCellIndexesArray& MemoryCells() const { return m_memoryCells; }
    void AddMemoryCell(uint16_t cell);
    void AddMemoryCells(const TCellIndexesArray& cells);
    const TPictureIndexes& PictureIndexes() const { return m_pictureIndexes; }
    int PictureCount() const { return static_cast<int>(m_pictureIndexes.size()); }
    bool SetPictureIndexes(const TPictureIndexes& indexes);
    bool AddPictureIndexes(const TPictureIndexes& indexes);
    bool RemovePictureAt(int position);
    bool RemovePicture(int32_t objectPictureIndex);

    // ---- Names of the data (levels unit) -----------------------------------------------
    QString WeightingText() const;
    QString ParameterWeighting(int index) const;
    QString ParameterName(int index) const;
    bool IsLeqParameter(int position) const;

    // The unit's key with the start date of the internal name made sortable.
    QString SortKey() const;

    // ---- Header and information texts ----------------------------------------------------
    // One label and one value per row. node: the unit's node in the object tree (or
    // none); the object's file name and main comment are asked of the main window
    // (ViewerServices()). showAll adds the rows the header view hides; indent puts a
    // tab after every line break inside a value.
    void HeaderText(TTreeNode* node, QStringList& labels, bool showAll, bool indent, QStringList& values);
    // The rows as "label:<tab>value" joined by CR LF (printing, text export).
    QString HeaderTextLines(TTreeNode* node, bool indent, bool showAll);
    // The same with the object's facts given directly (none: no object).
    void HeaderTextWith(const TDataObjectInfo* object, QStringList& labels, bool showAll, bool indent,
                        QStringList& values);
    QString HeaderTextLinesWith(const TDataObjectInfo* object, bool indent, bool showAll);
    // First and second text of the data information window; textWidth measures a
    // text in the window's font, screenWidth is the screen's width in pixels. With a
    // source list, it is filled with the source files of imported data.
    void InfoText(const std::function<int(const QString&)>& textWidth, int screenWidth, int lang,
                  QStringList* sources, QString* first, QString* second) const;
    // The same measured in the window's font on the primary screen.
    void InfoText(const QFont& font, int lang, QStringList* sources, QString* first, QString* second) const;
    static QString IndentContinuationLines(const QString& text);

private:
    TData();
    static std::unique_ptr<TData> Create(uint8_t category, const QString& a, const QString& b,
                                         int kind, qint64 size, const uint8_t* block,
                                         QByteArray* owned = nullptr);
    // owned: the array of the block's bytes to take over instead of copying them.
    void Init(const uint8_t* block, qint64 size, int kind, QByteArray* owned = nullptr);
    void Fire();
    void AssignNewId(uint16_t high);
    const uint8_t* RecordAt(int32_t stored) const;
    bool FormatAtLeast260() const;

    QByteArray m_block;
    QByteArray m_usedBlock;
    std::vector<int32_t> m_shownMap;
    bool m_hasMap = false;
    std::vector<uint8_t> m_bandUse;
    TLimitArray m_bandLimits;
    QStringList m_zoomHistory;
    int32_t m_zoomHistoryCount = 0;
    uint8_t m_bandCount = 0;
    int32_t m_usedCount = 0;
    QString m_note;
    uint8_t m_category = 0;
    uint8_t m_blockKind = 0;
    QString m_internalName;
    QString m_userName;
    QString m_previousUserName;
    QString m_inputMeterText;
    QString m_inputDescription;
    QString m_processedKey;
    int32_t m_skippedRecordCache = -1;
    int32_t m_skippedBandCache = -1;
    uint8_t m_parameterCountCache = 0;
    uint32_t m_tableRecord = 0;
    int32_t m_spareNumber = -1;
    uint8_t m_chartParameter = 0;
    uint8_t m_chartBand = 255;
    double m_zoomPxPerSample = -1.0;
    int32_t m_firstShownSample = 0;
    int16_t m_timeChartLimit = static_cast<int16_t>(0x8000);
    int16_t m_spectrumChartLimit = static_cast<int16_t>(0x8000);
    uint8_t m_spectrumLimitMode = 255;
    QString m_bandLimitName;
    int32_t m_cursorA = -1;
    int32_t m_cursorB = -1;
    double m_exposureTime = 8.0 / 24.0;
    uint8_t m_showSkipped = 255;
    TStatisticsState m_statisticsState;
    uint8_t m_locked = 0;
    uint8_t m_meterTypeCode = 0;
    uint8_t m_createdManually = 0;
    QString m_dataComment;
    int16_t m_storedRangeLow = static_cast<int16_t>(0x8000);
    int16_t m_storedRangeHigh = static_cast<int16_t>(0x8000);
    uint8_t m_imported = 0;
    uint8_t m_editedByUser = 0;
    uint8_t m_merged = 0;
    QString m_meterTypeText;
    int16_t m_showRangeLowDb = static_cast<int16_t>(0x8000);
    int16_t m_showRangeHighDb = static_cast<int16_t>(0x8000);
    QString m_sourceFiles;
    uint8_t m_dosemeterMode = 0;
    TSoundFileList m_soundFiles;
    TWaveDataArray m_soundEvents;
    TCellIndexesArray m_memoryCells;
    int32_t m_dataId = 0;
    TLevelLimits m_levelLimits;
    TPictureIndexes m_pictureIndexes;
    int32_t m_currentPicture = -1;
    int16_t m_defaultShowRangeLowDb = static_cast<int16_t>(0x8000);
    int16_t m_defaultShowRangeHighDb = static_cast<int16_t>(0x8000);
    int32_t m_tableRow = 0;
    uint8_t m_bandLimitLocked = 0;
    uint8_t m_newMark = 0;
    QString m_formatVersion = QStringLiteral("2.63");
    uint8_t m_soundEventsDeleted = 0;
    int32_t m_shownParams = -1;
    uint8_t m_gridBand = 255;
    ChangeHandler m_onChange;
};

using TDataArray = std::vector<std::unique_ptr<TData>>;

// Sets all eight level limits to unset.
inline void ResetRangeLimits(TLevelLimits& limits) { TData::ResetRangeLimits(limits); }

// ---- Key comparison (merge and copy commands) ------------------------------------------
QString KeyMeterPart(const QString& key);
QString KeyDescriptionPart(const QString& key);
// Digits of the description, then "_" and the operating modes named in it, then "_"
// and the kinds named in it (each as four hexadecimal digits), whatever its language.
QString NormalizeDescription(const QString& description);
bool SameDataKey(const QString& a, const QString& b);

} // namespace ziruvav
