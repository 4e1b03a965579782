/*
 * Holds the viewer's constant text pairs and small lookup tables, plus the helpers that choose
 * from them. Almost every text reaches the caller through TextPair::Pick, which falls back on
 * LanguageIndex() when no language is passed, so a text fetched earlier does not follow a later
 * language change. The only data here that changes at run time is the three date/time formats; the
 * two setters replace them and FormatStartTime interprets them. The lookups answer an unknown
 * code, row or type with a default instead of an error. The last part turns a packed one-bit
 * display record into a QImage.
 */
#include "ZiruvavDefs.h"

#include <cstring>

#include "ShareBmpLCD.h"
#include "ViewerServices.h"

namespace ziruvav {

namespace {
// These three belong together: the setters replace all of them in one call, so the single and the
// span form keep the same separators.
QString g_startTimeFormat = QStringLiteral("%.2u-%.2u-%.4u  %.2u:%.2u:%.2u");
QString g_startTimeFormatTight = QStringLiteral("%.2u-%.2u-%.4u %.2u:%.2u:%.2u");
QString g_timeSpanFormat = QString::fromUtf8("%.2u-%.2u-%.4u  %.2u:%.2u:%.2u ÷ %.2u:%.2u:%.2u");
} // namespace

int LanguageIndex()
{
    return ViewerServices().LanguageIndex() == LangIndexEnglish ? LangIndexEnglish : LangIndexPolish;
}

// Any negative value means the current language, and any other value except 1 gives Polish, so
// Pick(5) returns pl. The pairs are UTF-8 bytes, hence fromUtf8; a Latin-1 conversion would break
// the Polish letters.
QString TextPair::Pick(int lang) const
{
    if (lang < 0)
        lang = LanguageIndex();
    return QString::fromUtf8(lang == LangIndexEnglish ? en : pl);
}

// The first index chooses which language is named, the second the language the name is written in:
// (1, 0) gives "Angielski", (1, 1) gives "English".
QString LanguageName(int languageIndexOfName, int uiLanguage)
{
    static const TextPair names[2] = {{"Polski", "Polish"}, {"Angielski", "English"}};
    return names[languageIndexOfName == 1 ? 1 : 0].Pick(uiLanguage);
}

// Unlike Pick, a negative index does not stand for the current language here: -1 gives "PL".
QString LanguageCode(int languageIndex)
{
    return languageIndex == LangIndexEnglish ? QStringLiteral("EN") : QStringLiteral("PL");
}

// A device with 4096-byte blocks must be listed here, because an unlisted code silently gets 2048.
int16_t DeviceBlockSize(int code)
{
    switch (code) {
    case 7: case 8: case 10: case 12: case 13: case 14: case 26:
        return 4096;
    default:
        return 2048;   // codes 0-6, 11, 15-25, and every code not in the table
    }
}

namespace {
// The row order must match the MeterType... constants, since the row number is the type index. The
// two flags are displayMirror, then offeredInChoice.
const TMeterExeFile kMeterPrograms[MeterProgramCount] = {
    {"---", "", "", false, false},
    {"ZEL-40", "ZEL40.exe", "SOFTWARE\\TAVORIX\\ZEL40", false, true},
    {"RTM-6x", "RTM6x.exe", "SOFTWARE\\TAVORIX\\RTM6x", false, true},
    {"ZEL-40old", "ZEL40old.exe", "SOFTWARE\\TAVORIX\\ZEL-40old", true, false},
    {"ZEL-20", "ZEL_Meter.exe", "SOFTWARE\\TAVORIX\\ZEL-20", true, true},
};
} // namespace

// The reference points into the static table and stays valid for the whole run. Row 0 has an empty
// program file, so a bad row yields an entry with nothing to start.
const TMeterExeFile& MeterExeFile(int row)
{
    return kMeterPrograms[(row >= 0 && row < MeterProgramCount) ? row : 0];
}

// Whole names are compared, so "zel-40OLD" gives 3 and is not taken for row 1. A result of 0 may
// mean either the "---" row or an unknown name.
uint8_t MeterTypeIndex(const QString& name)
{
    for (int i = 0; i < MeterProgramCount; ++i)
        if (QString::compare(name, QLatin1String(kMeterPrograms[i].typeName), Qt::CaseInsensitive) == 0)
            return static_cast<uint8_t>(i);
    return 0;
}

// These constants are visible to other source files only because the included header declares them
// extern; a namespace-scope const is otherwise local to its file.
const TextPair ProgramTitleBeta = {"ZEL Ziruvav  wersja Beta", "ZEL Ziruvav  Beta version"};
const char* const ProgramCaption = "ZEL Ziruvav";
const char* const ModelWordTav20 = "TAV-20";
const char* const ModelWordPx17 = "PX-17";
const char* const ModelWordPx18 = "PX-18";

const TextPair FolderData = {"Dane pomiarowe/", "Measures Data/"};
const TextPair FolderExport = {"Eksport/", "Export/"};
const TextPair FolderBackup = {"Kopie zapasowe/", "Backup/"};
const TextPair DefaultBandLimitFile = {"Limity widmowe", "Band limits"};

// Filter texts alternate label and pattern, split by '|', with ';' between patterns of one entry.
// Qt's own file dialogs expect a different form (entries split by ";;"). Keep the entries in the
// same order in both languages, so that an entry's position means the same in each.
const TextPair FilterDataFiles = {"Pliki danych (*.zel)|*.zel", "Data files (*.zel)|*.zel"};
const TextPair FilterImport = {
    "Pliki tekstowe (*.txt)|*.txt|Pliki ZEL-40 (*.ZLM; *.ZLH)|*.ZLM; *.ZLH|Pliki dozymetru PX-17 "
    "(*.pxh; *.pxc)|*.pxh; *.pxc|Pliki binarne (*.bin; *.dat)|*.bin; *.dat",
    "Text files (*.txt)|*.txt|ZEL-40 files (*.ZLM; *.ZLH)|*.ZLM; *.ZLH|PX-17 Dosemeter files "
    "(*.pxh; *.pxc)|*.pxh; *.pxc|Binary files (*.bin; *.dat)|*.bin; *.dat"};
const TextPair FilterTextFiles = {"Pliki tekstowe (*.txt)|*.txt", "Text files (*.txt)|*.txt"};
const TextPair FilterBandLimitFiles = {"Pliki limitów widmowych (*.zll)|*.zll",
                                       "Band limit files (*.zll)|*.zll"};
const TextPair FilterPictures = {
    "Pliki obrazów (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf",
    "Picture files (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf"};
const TextPair FilterAllFiles = {"Wszystkie pliki (*.*)|*.*", "All files (*.*)|*.*"};

const TextPair WordNewObject = {"Nowy obiekt", "New object"};
const TextPair WordDefaultLimit = {"Domyślny", "Default"};
const TextPair WordCategory = {"Kategoria", "Category"};
const TextPair WordInputData = {"DANE WEJŚCIOWE", "INPUT DATA"};
const TextPair WordProcessedData = {"ZESTAWIENIE", "PROCESSED DATA"};
// Polish needs its own word form depending on the sentence, while the English text stays the same;
// that is why pairs with equal English halves exist.
const TextPair WordInputDataGen = {"DANYCH WEJŚCIOWYCH", "INPUT DATA"};
const TextPair WordProcessedDataLoc = {"ZESTAWIENIU", "PROCESSED DATA"};
const TextPair WordProcessedDataGen = {"ZESTAWIENIA", "PROCESSED DATA"};
const TextPair WordMeasure = {"POMIAR", "MEASURE"};
const TextPair WordMeasures = {"POMIARY", "MEASURES"};
const TextPair WordHistory = {"HISTORIA", "HISTORY"};
const TextPair WordHistories = {"HISTORIE", "HISTORIES"};
// The leading blank lets the ending be joined straight onto a name.
const TextPair EndingMeasure = {" POMIAR", " MEASURE"};
const TextPair EndingHistory = {" HISTORIA", " HISTORY"};
const TextPair ViewHeader = {"Nagłówek", "Header"};
const TextPair ViewComment = {"Komentarz", "Comment"};
const TextPair ViewTable = {"Tabela", "Table"};
const TextPair ViewChart = {"Wykres", "Chart"};
const TextPair ViewStatistics = {"Statystyka", "Statistics"};
const TextPair WordHeaterOn = {"WŁĄCZONE", "ON"};
const TextPair WordHeaterOff = {"WYŁĄCZONE", "OFF"};
const TextPair CaptionWarning = {"UWAGA", "WARNING"};
const TextPair CaptionError = {"Błąd", "Error"};
const TextPair WordContains = {"zawiera", "contains"};
const TextPair WordDosemeter = {"dozymetr", "dosemeter"};
const TextPair WordHistoryFile = {"Historia", "History"};
const TextPair WordNo = {"NIE", "NO"};
const TextPair WordYes = {"TAK", "YES"};
const TextPair WordNone = {"brak", "none"};
const TextPair HistorySuffix = {" [HISTORIA]", " [HISTORY]"};

const TextPair DoseSerialLabel = {"Numer fabryczny dozymetru:", "Dosemeter serial number:"};
const TextPair DoseStartLabel = {"Data, czas rozpoczęcia rejestracji:", "Start date/time:"};
const TextPair DoseIntervalLabel = {"Okres rejestracji:", "Registration interval:"};
const TextPair DoseSamplesLabel = {"Ilość zarejestrowanych próbek:", "Samples:"};
const TextPair DoseDurationLabel = {"Czas rejestracji:", "Measurement duration:"};
const TextPair DoseCalibration = {"KALIBRACJA", "CALIBRATION"};
const TextPair DoseCalNominal = {"  - poziom nominalny kalibratora:", "  - calibrator nominal sound level:"};
const TextPair DoseCalFactor = {"  - współczynnik kalibracji:", "  - calibration factor:"};
const TextPair DoseCalCheck = {"  - sprawdzenie po rejestracji:", "  - calibration check value:"};
const TextPair DoseDataLabel = {"Dane pomiarowe:", "Data:"};
const TextPair DoseExposureLabel = {"Czas ekspozycji:", "Exposure time:"};
const TextPair DoseCommentLabel = {"Komentarz:", "Comment:"};
const TextPair ColumnTime = {"Czas", "Time"};
const TextPair ColumnUsed = {"użyj", "used"};
const TextPair CalNotDone = {"NIE WYKONONANO", "NOT DONE"};
const TextPair CalCancelled = {"ANULOWANO", "CANCELLED"};
const TextPair MeasurementRangeLabel = {"Zakres pomiarowy:", "Measurement range:"};
const TextPair SerialNumberLabel = {"Numer fabryczny:", "Serial number:"};
const char* const ColumnOver = "OVER";
const char* const ColumnLAeq = "LAeq";
const char* const ColumnLASmx = "LASmx";
const char* const ColumnLCMPk = "LCMPk";

namespace {
// By mode 0 (meter), 1 (octave), 2 (third octave), 3 (infra G); types 4..8 repeat
// the texts of their mode.
const TextPair kModeFull[4] = {
    {"  tryb miernika", "  sound level meter mode"},
    {"  tryb analizatora oktawowego", "  1/1 octave analyzer"},
    {"  tryb analizatora 1/3 oktawowego", "  1/3 octave analyzer"},
    {"  tryb infra G", "  infra G filter mode"},
};
// Rows follow the same mode order as kModeFull, as both are indexed by ModeOfType; only the two
// analyzer rows differ.
const TextPair kModeShort[4] = {
    {"  tryb miernika", "  sound level meter mode"},
    {"  tryb analizatora okt.", "  1/1 octave alalyzer"},
    {"  tryb analizatora 1/3 okt.", "  1/3 octave analyzer"},
    {"  tryb infra G", "  infra G filter mode"},
};
// Type 4 is a second meter type and 5 to 8 repeat modes 0 to 3, so type 7 gives mode 2. The -1 for
// other types must be tested before it is used as an index.
int ModeOfType(int t)
{
    static const int modes[9] = {0, 1, 2, 3, 0, 0, 1, 2, 3};
    return (t >= 0 && t <= 8) ? modes[t] : -1;
}
} // namespace

QString ModeText(int blockType, int lang)
{
    const int m = ModeOfType(blockType);
    return m < 0 ? QString() : kModeFull[m].Pick(lang);
}

QString ModeShortText(int blockType, int lang)
{
    const int m = ModeOfType(blockType);
    return m < 0 ? QString() : kModeShort[m].Pick(lang);
}

QString StartTimeFormat() { return g_startTimeFormat; }
QString StartTimeFormatTight() { return g_startTimeFormatTight; }
QString TimeSpanFormat() { return g_timeSpanFormat; }

// The texts are stored unchecked. They should use only "%.Nu" conversions with a one-digit N, as
// FormatStartTime copies anything else literally.
void SetStartTimeFormats(const QString& startTimeFormat, const QString& tight, const QString& timeSpan)
{
    g_startTimeFormat = startTimeFormat;
    g_startTimeFormatTight = tight;
    g_timeSpanFormat = timeSpan;
}

// With '.' and ':' the start format becomes "%.2u.%.2u.%.4u  %.2u:%.2u:%.2u".
void SetStartTimeSeparators(QChar d, QChar t)
{
    const QString date = QStringLiteral("%.2u") + d + QStringLiteral("%.2u") + d + QStringLiteral("%.4u");
    const QString time = QStringLiteral("%.2u") + t + QStringLiteral("%.2u") + t + QStringLiteral("%.2u");
    g_startTimeFormat = date + QStringLiteral("  ") + time;
    g_startTimeFormatTight = date + QLatin1Char(' ') + time;
    // Built from the start format just assigned above, so it must come after it. The end has a
    // time but no date, which makes nine numbers in all.
    g_timeSpanFormat = g_startTimeFormat + QString::fromUtf8(" ÷ ") + time;
}

QString FormatStartTime(const QString& format, unsigned day, unsigned month, unsigned year,
                        unsigned hour, unsigned minute, unsigned second)
{
    return FormatStartTime(format, {day, month, year, hour, minute, second});
}

// Example: "%.2u-%.2u" with {7, 11} gives "07-11". Surplus numbers are ignored.
QString FormatStartTime(const QString& format, std::initializer_list<unsigned> values)
{
    // Only "%.Nu" conversions occur in these texts; each takes the next number.
    QString out;
    auto next = values.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // The bound lets a conversion end exactly on the last character, while a '%' too near the
        // end is copied as plain text.
        if (c == QLatin1Char('%') && i + 3 < format.size() && format[i + 1] == QLatin1Char('.') &&
            format[i + 2].isDigit() && format[i + 3] == QLatin1Char('u')) {
            const int width = format[i + 2].digitValue();
            const unsigned v = next != values.end() ? *next++ : 0;
            // Width is a minimum, as with printf precision: 7 at width 2 becomes "07", but 2024 at
            // width 2 stays whole.
            out += QString::number(v).rightJustified(width, QLatin1Char('0'));
            // Skips three of the four characters; the loop's own increment takes the fourth.
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

int OneBitRowBytes(int width) { return sharelink::PackedBytesPerRow(width); }

// The picture is built in a local image and assigned last, so a refused record or a failed
// allocation leaves the caller's image as it was. Nothing is returned to tell these cases from
// success.
void OneBitToBitmap(const uint8_t* record, qsizetype recordSize, QImage& image)
{
    // The one reader of the record: refused when its rows lie past the block or past the
    // size it states.
    const auto lcd = sharelink::ReadSharedLcd(record, recordSize > 0 ? size_t(recordSize) : 0);
    if (!lcd)
        return;
    if (lcd->width == 0 || lcd->height == 0) {
        image = QImage();
        return;
    }
    // Format_Mono keeps the leftmost pixel in the highest bit, as the record does, so rows can be
    // copied without reordering bits.
    QImage img(lcd->width, lcd->height, QImage::Format_Mono);
    if (img.isNull())
        return;
    // A clear bit shows black and a set bit white.
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Rows are copied one at a time because QImage pads each scan line to four bytes: a width of
    // 100 takes 13 bytes in the record but 16 in the image.
    for (int y = 0; y < lcd->height; ++y)
        std::memcpy(img.scanLine(y), lcd->rows.data() + size_t(y) * lcd->bytesPerRow, size_t(lcd->bytesPerRow));
    image = img;
}

} // namespace ziruvav
