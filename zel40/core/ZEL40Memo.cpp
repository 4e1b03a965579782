/*
 * Turns a ZEL-40 data file into a text report and saves or previews it. TReader::Run fills a TData
 * block by block and stops at the first failed check; the report functions then index the raw
 * blocks at fixed offsets, relying on the sizes, type and codes that Run has checked. ReportText
 * joins the head section and the values section, the latter made by one of five layouts chosen by
 * kind and type. ExportDataFile drives the whole path and reaches the window, the settings and the
 * dialogs only through TMemoHost. Levels are 16-bit numbers in hundredths of a decibel, and each
 * layout has its own overload byte.
 */
#include "ZEL40Memo.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <memory>

#include "ConfBox.h"
#include "Cp1250.h"
#include "Messages.h"
#include "AcousticBandDef.h"
#include "System.h"
#include "ZEL40Def.h"
#include "ZEL40Disk.h"
#include "ZEL40FormPreview.h"
#include "ZEL40Settings.h"
#include "ZEL40Fun.h"
#include "ZiruvavBlock.h"
#include "ZiruvavFun.h"
#include "ZiruvavImport.h"
#include "SafeFile.h"
#include "ZiruvavSpreadsheet.h"
#include "ZiruvavTime.h"

namespace zel40 {

using ziruvav::GetI16;
using ziruvav::GetU16;
using ziruvav::GetU32;
using ziruvav::TImportStream;

namespace {

const uint8_t* U(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// ---- texts of the report ----
const TextPair kDataFile{"Plik danych:", "Data file:"};
const TextPair kDataVersion{"Wersja danych:", "Data version:"};
const TextPair kMeter{"Miernik:", "Meter:"};
const TextPair kDataType{"Typ danych:", "Data type:"};
const TextPair kMeasure{"POMIAR", "MEASURE"};
const TextPair kHistory{"HISTORIA", "HISTORY"};
const TextPair kOperatingMode{"Tryb pracy:", "Operating mode:"};
// Indexed by d.Type, which the reader limits to 0..3.
const TextPair kModeNames[6] = {
    {"Miernik poziomu dźwięku", "Sound level meter"},
    {"Analizator 1/1-oktawowy", "1/1-octave analyser"},
    {"Analizator 1/3-oktawowy", "1/3-octave analyser"},
    {"Filtr Infra G", "Infra G filter"},
    {"Analizator FFT", "FFT analyser"},
    {"Miernik czasu pogłosu", "Reverberation time meter"},
};
const TextPair kRange{"Zakres pomiarowy [dB]:", "Measurement range [dB]:"};
const TextPair kBand{"Pasma", "Band"};
const TextPair kChannel{"kanał", "channel"};
const TextPair kCriterial{"Kryterialne", "Criterial"};
const TextPair kMeasDateTime{"Data i czas pomiaru:", "Measurement date/time:"};
const TextPair kMeasDuration{"Czas trwania pomiaru:", "Measurement duration:"};
const TextPair kExposure{"Czas narażenia:", "Exposure time:"};
const TextPair kInterval{"Okres rejestracji:", "Registration interval:"};
const TextPair kComment{"Komentarz:", "Comment:"};
const TextPair kMeasureData{"DANE POMIAROWE:", "MEASURE DATA:"};
const TextPair kParameter{"Parametr", "Parameter"};
const TextPair kValue{"Wartość", "Value"};
const TextPair kTotal{"Suma", "Total"};
const TextPair kTime{"Czas", "Time"};

// ---- messages ----
const TextPair kErrors[6] = {
    {"Wystąpił błąd podczas odczytu pliku:\r\n%1", "Data reading error in file:\r\n%1"},
    {"%1\r\nnie jest plikiem danych.", "%1\r\nis not compatible data file."},
    {"Niewłaściwa wersja pliku danych:\r\n%1\r\nPobierz najnowszą wersję programu ze strony producenta.",
     "Inappropriate data file version:\r\n%1\r\nDownload the latest version of the program from the "
     "manufacturer's website."},
    {"Nie znaleziono pliku:\r\n%1", "File not found:\r\n%1"},
    {"Nie udało się utworzyć katalogu:\r\n%1", "Failed to create directory:\r\n%1"},
    {"Wystąpił błąd podczas zapisu pliku:\r\n%1", "Error during writing file:\r\n%1"},
};
const TextPair kExported{"Wyeksportowano dane do pliku\r\n%1", "Data exported to file\r\n%1"};

const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

// Indexed by a settings byte of a history file. Only the first entry is below one second, and it
// is the one that makes RecordTime add tenths.
constexpr uint32_t kIntervalMs[9] = {100, 1000, 2000, 5000, 10000, 12000, 15000, 30000, 60000};

// The level names of history codes 1..8 of type 0, and of types 1 and 2 (1..3).
const char* const kMeterParamNames[8] = {"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "Pk", "eq"};
// Indexed by the parameter code less one, so a caller has to filter the codes to 1..3 first.
const char* const kBandParamNames[3] = {"Fmx", "Smx", "eq"};

// Place of each Infra G value in a type-3 measurement, by the name table's order.
constexpr int kInfraAt[9] = {1, 3, 5, 8, 10, 12, 14, 16, 18};

bool ToInt(const QString& t)
{
    bool ok = false;
    t.toInt(&ok);
    return ok;
}

// ---- reading ----
struct TReader {
    TImportStream& in;
    TData& d;

    int Run();
};

// The order in the file is fixed: four NUL-ended texts (kind, version, meter, number), the offset
// of the values, header, settings, comment, extra bytes, values. Each read starts where the last
// one ended, so no step can be moved.
int TReader::Run()
{
    in.Seek(0);
    QByteArray text;
    ReadZString(in, text, 0);
    if (text.compare("ZEL-40 meas", Qt::CaseInsensitive) == 0)
        d.Kind = 0;
    else if (text.compare("ZEL-40 hist", Qt::CaseInsensitive) == 0)
        d.Kind = 1;
    else
        return memoNotDataFile;
    ReadZString(in, text, 0);
    d.Version = plat::FromCp1250(text);
    // Only the major part counts here: a file with a major version above 1 is refused before
    // anything that depends on the layout is read.
    if (CompareMajorVersion(d.Version, QStringLiteral("1")) > 0)
        return memoBadVersion;
    ReadZString(in, text, 0);
    d.Meter = plat::FromCp1250(text);
    ReadZString(in, text, 0);
    QString ident = plat::FromCp1250(text);
    // Drops leading zeros of the first part only and keeps a single digit before the slash:
    // "0012/0345" becomes "12/0345", while "0/5" stays.
    while (ident.size() >= 2 && ident[0] == QLatin1Char('0') && ident[1] != QLatin1Char('/'))
        ident.remove(0, 1);
    const qsizetype slash = ident.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return memoReadError;
    const QString a = ident.left(slash), b = ident.mid(slash + 1);
    if (!ToInt(a) || !ToInt(b))
        return memoReadError;
    // A part of 65535 is shown as FFFF. The other part is then printed anew as a number and loses
    // its leading zeros as well: "65535/0012" gives "FFFF/12".
    if (a.toInt() == 65535 || b.toInt() == 65535) {
        auto part = [](const QString& p) { return p.toInt() == 65535 ? QStringLiteral("FFFF") : QString::number(p.toInt()); };
        ident = part(a) + QLatin1Char('/') + part(b);
    }
    d.Ident = ident;

    uint8_t four[4];
    if (!in.ReadExact(reinterpret_cast<char*>(four), 4))
        return memoReadError;
    // Counted from the start of the stream. An offset at or past the end would leave no byte for
    // the values.
    d.ValuesOffset = GetU32(four);
    if (qint64(d.ValuesOffset) >= in.Size())
        return memoReadError;

    // Entries 0 and 1 of the table are the header sizes of a measurement and a history. The
    // settings sizes follow, four types for each kind: a history of type 2 uses entry 2 + 4 + 2 =
    // 8.
    const int headerSize = kReportPartSizes[d.Kind == 0 ? 0 : 1];
    if (!in.ReadExact(d.Header, headerSize))
        return memoReadError;
    // The type sits four bytes later in a measurement because its header holds a 32-bit duration
    // at offset 22, which a history derives from its records.
    d.Type = uint8_t(d.Header[d.Kind == 0 ? 26 : 22]);
    if (d.Type > 3)
        return memoReadError;
    d.SettingsSize = kReportPartSizes[size_t(2 + (d.Kind == 0 ? 0 : 4) + d.Type)];
    if (!in.ReadExact(d.Settings, d.SettingsSize))
        return memoReadError;
    // The values cannot begin inside the blocks read so far.
    if (qint64(d.ValuesOffset) < in.Pos())
        return memoReadError;

    // The search for the NUL stops at the values. If none is found, the comment stays empty, the
    // position goes back, and all bytes up to the values go into Extra. The offset is above zero
    // here, so ReadZString does not take it for "no limit".
    ReadZString(in, text, d.ValuesOffset);
    d.Comment = plat::FromCp1250(text);
    if (in.Pos() < qint64(d.ValuesOffset)) {
        d.ExtraSize = int32_t(d.ValuesOffset - in.Pos());
        if (!in.ReadExact(d.Extra, d.ExtraSize))
            return memoReadError;
    }
    in.Seek(d.ValuesOffset);

    // A measurement has a fixed size per type and ignores what follows it; a history takes
    // everything up to the end of the stream. The upper limit keeps the size within a signed
    // 32-bit number.
    const qint64 valuesSize = d.Kind == 0 ? kReportValueSizes[d.Type] : in.Size() - in.Pos();
    if (valuesSize <= 0 || valuesSize > 0x7FFFFFFF || !in.ReadExact(d.Values, valuesSize))
        return memoReadError;
    d.ValuesSize = uint32_t(valuesSize);

    const uint8_t* s = U(d.Settings);
    // Octaves use every third band index: (9 + 15) / 3 + 1 = 9 bands. Third-octaves use each index
    // from -16 to 12, which makes 29. The other types have no bands and keep the zeros of the new
    // TData.
    if (d.Type == 1) {
        d.FirstBand = -15;
        d.LastBand = 9;
        d.BandCount = 9;
    } else if (d.Type == 2) {
        d.FirstBand = -16;
        d.LastBand = 12;
        d.BandCount = 29;
    }
    if (d.Kind == 1) {
        // The position of the interval code depends on the type. The limit of 8 is the last entry
        // of kIntervalMs; for types 1 to 3, code 0 is raised to 1, so their shortest interval is
        // 1000 ms.
        int index = s[d.Type == 0 ? 26 : d.Type == 3 ? 16 : 17];
        if (index > 8)
            return memoReadError;
        if (d.Type >= 1 && index == 0)
            index = 1;
        d.IntervalMs = kIntervalMs[index];
        d.Params.fill(0);
        // The parameter codes start right after the interval code: six places for type 0, three
        // for the others.
        const int from = d.Type == 0 ? 27 : d.Type == 3 ? 17 : 18;
        const int count = d.Type == 0 ? 6 : 3;
        for (int i = 0; i < count; ++i)
            d.Params[size_t(i)] = s[from + i];
        // The first zero ends the list, even with codes behind it: 1, 7, 0, 4, 0, 0 counts as two
        // parameters. A history without a parameter has no columns and is refused.
        int n = 0;
        while (n < count && d.Params[size_t(n)] != 0)
            ++n;
        if (n == 0)
            return memoReadError;
        d.ParamCount = uint16_t(n);
        // A record is one overload byte and then 16-bit levels, one per parameter or one per
        // parameter and band. Six parameters of type 0 give 6 * 2 + 1 = 13 bytes; three of type 2
        // give 3 * 58 + 1 = 175.
        const int perParam = d.Type == 1 || d.Type == 2 ? 2 * d.BandCount : 2;
        d.RecordSize = uint16_t(n * perParam + 1);
        // The division drops an incomplete record at the end of the file. RecordSize is at least
        // 3, since at least one parameter was found.
        d.RecordCount = d.ValuesSize / d.RecordSize;
    }
    if (d.Type == 0) {
        // Codes above 2 are refused here, so the weightings of a file that was read in full never
        // show as "?".
        if (s[4] > 2 || s[5] > 2)
            return memoReadError;
        d.Weighting1 = WeightingCodeText(s[4]);
        d.Weighting2 = WeightingCodeText(s[5]);
    } else if (d.Type <= 2) {
        if (s[4] > 2)
            return memoReadError;
        d.WeightingBands = WeightingCodeText(s[4]);
    }
    return memoOk;
}

// ---- report pieces ----
QString DateTimeOf(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    const QChar ds = ziruvav::DataDateSeparator(), ts = ziruvav::DataTimeSeparator();
    return QString::asprintf("%.4u", year) + ds + QString::asprintf("%.2u", month) + ds +
           QString::asprintf("%.2u ", day) + QString::asprintf("%.2u", hour) + ts + QString::asprintf("%.2u", minute) +
           ts + QString::asprintf("%.2u", second);
}

QString HeadLevel(const uint8_t* p) { return LevelText(2, false, GetI16(p)); }
QString DataLevel(int16_t v) { return LevelText(2, true, v); }

// The comment without leading CR LF pairs and trailing line ends, tabs and blanks; each
// further line starts in the value column.
QString CommentText(QString c)
{
    // For example CR LF, "A", CR LF, "B", blank, TAB becomes "A", CR LF, TAB, "B". The end is
    // trimmed before the TABs are put in, so none is left hanging. A comment of blanks only comes
    // out empty, and the head section then prints the word for none.
    while (c.startsWith(kCrLf))
        c.remove(0, 2);
    while (!c.isEmpty() && (c.back() == QLatin1Char('\r') || c.back() == QLatin1Char('\n') ||
                            c.back() == QLatin1Char('\t') || c.back() == QLatin1Char(' ')))
        c.chop(1);
    c.replace(kCrLf, kCrLf + kTab);
    return c;
}

QString Overload(uint8_t b, int lang) { return (b != 0 ? deftext::Yes : deftext::No).Pick(lang); }

// The time of day of a history record: start + index x interval.
QString RecordTime(const TData& d, uint32_t index)
{
    // The header begins with second, minute and hour, in that order. The sum is made in 64 bits,
    // so a long history cannot overflow it, and it wraps at midnight: a start at 23:59:50 with an
    // interval of 30 s gives 00:00:20 for record 1.
    const uint8_t* h = U(d.Header);
    const uint64_t startMs = (uint64_t(h[2]) * 3600 + uint64_t(h[1]) * 60 + h[0]) * 1000;
    const uint64_t ms = (startMs + uint64_t(index) * d.IntervalMs) % 86400000ull;
    const QChar ts = ziruvav::DataTimeSeparator();
    QString t = QString::asprintf("%.2u", unsigned(ms / 3600000)) + ts + QString::asprintf("%.2u", unsigned(ms / 60000 % 60)) +
                ts + QString::asprintf("%.2u", unsigned(ms / 1000 % 60));
    // Below one second, neighbouring records would show the same time. With 100 ms, record 7 ends
    // in ".7".
    if (d.IntervalMs < 1000)
        t += QString::asprintf(".%.1u", unsigned(ms / 100 % 10));
    return t;
}

// The total of band levels (hundredths): 10 log10 of the sum of the powers of the
// valid ones, in hundredths, rounded; no value without one.
int16_t BandTotal(const uint8_t* levels, int count)
{
    // Levels are hundredths of a decibel, so dividing by 1000 gives the exponent dB / 10. Two
    // bands of 6000 (60 dB) sum to a power of 2,000,000, and 1000 * log10 of that rounds to 6301,
    // or 63.01 dB.
    double sum = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const int16_t l = GetI16(levels + 2 * i);
        if (!IsLevelValid(l))
            continue;
        any = true;
        sum += std::pow(10.0, l / 1000.0);
    }
    // With no valid band the result is -32768. The limits below keep a computed total off that
    // number, so it cannot be mistaken for a missing one.
    if (!any || !(sum > 0))
        return int16_t(-32768);
    const double total = std::round(100.0 * 10.0 * std::log10(sum));
    if (total < -32767 || total > 32766)
        return int16_t(total < 0 ? -32767 : 32766);
    return int16_t(total);
}

QString ValuesMeter(const TData& d, int lang)
{
    // The two channels have the same layout and start at bytes 1 and 33. A row's offset is added
    // to both: "MPk" at 25 is read from bytes 26 and 58. Offset 10 in each channel is the overload
    // byte, hence v[11] and v[43].
    const uint8_t* v = U(d.Values);
    auto lv = [&](int at) { return DataLevel(GetI16(v + at)); };
    QString r = kMeasureData.Pick(lang) + kCrLf;
    const QString head = kParameter.Pick(lang) + kTab + kValue.Pick(lang) + QStringLiteral(" [dB]");
    r += head + kTab + head + kCrLf;
    // name, offset in the channel
    static const struct {
        const char* name;
        int at;
    } rows[15] = {{"F (SPL)", 0}, {"Fmn", 11}, {"Fmx", 13}, {"S (SPL)", 2}, {"Smn", 15}, {"Smx", 17},
                  {"I (SPL)", 4}, {"Imn", 19}, {"Imx", 21}, {"Pk", 8},     {"MPk", 25}, {"eq", 23},
                  {"eq1s", 6},    {"E", 27},   {"EX,T", 29}};
    for (const auto& row : rows) {
        r += QStringLiteral("L") + d.Weighting1 + QLatin1String(row.name) + kTab + lv(1 + row.at) + kTab;
        r += QStringLiteral("L") + d.Weighting2 + QLatin1String(row.name) + kTab + lv(33 + row.at) + kCrLf;
    }
    r += QStringLiteral("OVER") + kTab + Overload(v[11], lang) + kTab + QStringLiteral("OVER") + kTab +
         Overload(v[43], lang) + kCrLf;
    return r;
}

QString ValuesBands(const TData& d, int lang)
{
    const uint8_t* v = U(d.Values);
    const int n = d.BandCount;
    // The places follow from the band count. With 9 bands the F and S pairs fill bytes 1 to 36 and
    // their totals 37 to 40, the overload byte is 41, eq with its total starts at 42 and the
    // criterial values at 42 + 18 + 2 = 62.
    const int over = 1 + 4 * n + 4, eq = over + 1, crit = eq + 2 * n + 2;
    QString r = kMeasureData.Pick(lang) + kCrLf + kParameter.Pick(lang) + kTab;
    for (int b = d.FirstBand; b <= d.LastBand; b += (d.Type == 1 ? 3 : 1))
        if (b >= kBandIndexLow && b <= kBandIndexHigh)
            r += BandName(b) + QStringLiteral(" [dB]") + kTab;
    r += kTotal.Pick(lang) + QStringLiteral(" [dB]") + kCrLf;
    // Prints one row. The function passed as at turns a band index into a byte offset, and index n
    // asks for the total that closes the row.
    auto line = [&](const char* name, auto at) {
        r += QStringLiteral("L") + d.WeightingBands + QLatin1String(name) + kTab;
        for (int i = 0; i < n; ++i)
            r += DataLevel(GetI16(v + at(i))) + kTab;
        r += DataLevel(GetI16(v + at(n))) + kCrLf;
    };
    // F and S per band (4 bytes a band, then the two totals), eq per band and its total.
    line("F", [&](int i) { return i < n ? 1 + 4 * i : 1 + 4 * n; });
    // S lies two bytes after F, both in each band's pair and in the totals.
    line("S", [&](int i) { return i < n ? 3 + 4 * i : 3 + 4 * n; });
    // The eq total directly follows the last band, so index n needs no case of its own.
    line("eq", [&](int i) { return eq + 2 * i; });
    r += kCrLf + kParameter.Pick(lang) + kTab + kValue.Pick(lang) + QStringLiteral(" [dB]") + kCrLf;
    r += QStringLiteral("LASmx") + kTab + DataLevel(GetI16(v + crit)) + kCrLf;
    r += QStringLiteral("LAeq") + kTab + DataLevel(GetI16(v + crit + 2)) + kCrLf;
    r += QStringLiteral("LCMPk") + kTab + DataLevel(GetI16(v + crit + 4)) + kCrLf;
    r += kCrLf + QStringLiteral("OVER") + kTab + Overload(v[over], lang) + kCrLf;
    return r;
}

QString ValuesInfra(const TData& d, int lang)
{
    const uint8_t* v = U(d.Values);
    QString r = kMeasureData.Pick(lang) + kCrLf + kParameter.Pick(lang) + kTab + kValue.Pick(lang) +
                QStringLiteral(" [dB]") + kCrLf;
    // kReportOrder sets only the order of the rows. The name and the byte offset are both looked
    // up by the same index k, so kInfraAt must stay in step with kInfraGName.
    for (int k : kReportOrder)
        r += QStringLiteral("L") + QLatin1String(kInfraGName[k]) + kTab + DataLevel(GetI16(v + kInfraAt[k])) + kCrLf;
    r += QStringLiteral("OVER") + kTab + Overload(v[7], lang) + kCrLf;
    return r;
}

QString ValuesHistLevels(const TData& d, int lang)
{
    const uint8_t* s = U(d.Settings);
    QStringList names;
    for (int p = 0; p < d.ParamCount; ++p) {
        const int code = d.Params[size_t(p)];
        if (d.Type == 0) {
            // Codes 1 to 8 belong to the first weighting, higher ones to the second, and the eight
            // names repeat: code 10 gives k = 1, "Fmx" with the weighting of s[4 + 1]. Code 0
            // cannot occur, as the reader ends the list there.
            const int k = (code - 1) % 8;
            names << QStringLiteral("L") + WeightingCodeText(code <= 8 ? s[4] : s[5]) + QLatin1String(kMeterParamNames[k]);
        } else {
            // A code without a name still gets a bare "L", so that the headings stay above their
            // values.
            names << (code >= 1 && code <= 4 ? QStringLiteral("L") + QLatin1String(kInfraGName[kReportInfraOrder[size_t(code - 1)]])
                                             : QStringLiteral("L"));
        }
    }
    QString r = kMeasureData.Pick(lang) + kCrLf + kTime.Pick(lang) + kTab + QStringLiteral("OVER") + kTab +
                names.join(kTab) + kCrLf;
    const uint8_t* v = U(d.Values);
    for (uint32_t i = 0; i < d.RecordCount; ++i) {
        const uint8_t* rec = v + size_t(i) * d.RecordSize;
        QStringList values;
        for (int p = 0; p < d.ParamCount; ++p)
            values << DataLevel(GetI16(rec + 1 + 2 * p));
        r += RecordTime(d, i) + kTab + Overload(rec[0], lang) + kTab + values.join(kTab) + kCrLf;
    }
    return r;
}

QString ValuesHistBands(const TData& d, int lang)
{
    const int n = d.BandCount;
    // The parameters that get columns, with their place in the record.
    std::vector<int> shown;
    // Parameters with other codes get no columns, but their bytes are still in each record.
    // Keeping the place p and not a running number lets the offset below skip them: codes 2, 5, 3
    // give places 0 and 2.
    for (int p = 0; p < d.ParamCount; ++p)
        if (d.Params[size_t(p)] >= 1 && d.Params[size_t(p)] <= 3)
            shown.push_back(p);
    // The two TABs leave the time and overload columns free in the row of group names.
    QString r = kMeasureData.Pick(lang) + kCrLf + kTab + kTab;
    for (size_t i = 0; i < shown.size(); ++i) {
        // Each name stands over the first band of its group. The n + 1 TABs step over the n bands
        // and the total to the next group.
        r += QStringLiteral("L") + d.WeightingBands + QLatin1String(kBandParamNames[d.Params[size_t(shown[i])] - 1]);
        if (i + 1 < shown.size())
            r += QString(n + 1, QLatin1Char('\t'));
    }
    r += kCrLf + kTime.Pick(lang) + kTab + QStringLiteral("OVER") + kTab;
    QStringList groups;
    for (size_t i = 0; i < shown.size(); ++i) {
        QString g;
        for (int b = d.FirstBand; b <= d.LastBand; b += (d.Type == 1 ? 3 : 1))
            g += BandName(b) + kTab;
        groups << g + kTotal.Pick(lang);
    }
    r += groups.join(kTab) + kCrLf;
    const uint8_t* v = U(d.Values);
    for (uint32_t i = 0; i < d.RecordCount; ++i) {
        const uint8_t* rec = v + size_t(i) * d.RecordSize;
        QStringList cells;
        for (int p : shown) {
            // The overload byte comes first, then n levels for each parameter: with 29 bands,
            // place 2 starts at byte 1 + 2 * 58 = 117.
            const uint8_t* levels = rec + 1 + size_t(p) * 2 * n;
            QString g;
            for (int b = 0; b < n; ++b)
                g += DataLevel(GetI16(levels + 2 * b)) + kTab;
            // A history record holds only the band levels, so the total is computed here, whereas
            // a measurement has it stored.
            cells << g + DataLevel(BandTotal(levels, n));
        }
        r += RecordTime(d, i) + kTab + Overload(rec[0], lang) + kTab + cells.join(kTab) + kCrLf;
    }
    return r;
}

QWidget* MessageOwner(TMemoHost& host) { return host.MainWindow(); }

} // namespace

// ---------------------------------------------------------------- reading

int ReadZString(TImportStream& in, QByteArray& text, qint64 limit)
{
    text.clear();
    if (limit <= 0)
        limit = in.Size();
    const qint64 start = in.Pos();
    QByteArray t;
    while (in.Pos() < limit) {
        const int c = in.GetByte();
        if (c < 0)
            break;
        // The NUL counts in the result, so an empty text returns 1 and can be told from 0, where
        // no NUL was found.
        if (c == 0) {
            text = t;
            return int(in.Pos() - start);
        }
        t.append(char(c));
    }
    in.Seek(start);
    return 0;
}

int ReadDataFile(QIODevice& stream, const QString& filePath, TData& data)
{
    // Cleared first, so nothing of an earlier file remains. After a failure the fields read before
    // the failed check stay filled, so the result code decides whether the data may be used.
    data = TData{};
    data.FilePath = filePath;
    TImportStream in(&stream);
    TReader reader{in, data};
    int r = memoReadError;
    // An exception raised while reading is reported like a damaged file and does not reach the
    // caller.
    try {
        r = reader.Run();
    } catch (...) {
        r = memoReadError;
    }
    return r;
}

// ---------------------------------------------------------------- texts

QString WeightingCodeText(int code)
{
    static const char* const letters[3] = {"A", "C", "Z"};
    return code >= 0 && code <= 2 ? QLatin1String(letters[code]) : QStringLiteral("?");
}

QString ReportDurationText(uint64_t seconds)
{
    const uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    QString t;
    if (h != 0)
        t += QString::number(h) + QStringLiteral("h ");
    // Once a larger unit is printed, the smaller ones follow with two digits, even when zero: 3605
    // gives "1h 00min 05s", 60 gives "1min 00s", 5 gives "5s".
    const bool padded = h != 0 || m != 0;
    if (padded)
        t += (h != 0 ? QString::asprintf("%.2u", unsigned(m)) : QString::number(m)) + QStringLiteral("min ");
    t += (padded ? QString::asprintf("%.2u", unsigned(s)) : QString::number(s)) + QStringLiteral("s");
    return t;
}

QString ReportHeaderText(const TData& d, int lang)
{
    if (d.Header.isEmpty() || d.Settings.isEmpty())
        return {};
    // Header times are stored from second up to month, one byte each, with a 16-bit year last: the
    // measurement at 0 to 6, the calibration at 14 to 20. The arguments of DateTimeOf therefore
    // run backwards.
    const uint8_t* h = U(d.Header);
    const uint8_t* s = U(d.Settings);
    const QString sep = QStringLiteral(" \t");
    QString r;
    r += kDataFile.Pick(lang) + sep + d.FilePath + kCrLf;
    r += kDataVersion.Pick(lang) + sep + QStringLiteral("ver. ") + d.Version + kCrLf;
    r += kMeter.Pick(lang) + sep + d.Meter + QLatin1Char(' ') + d.Ident + kCrLf;
    r += deftext::Calibration.Pick(lang) + QLatin1Char(':') + kCrLf;
    r += QStringLiteral(" - ") + deftext::CalibratorLevel.Pick(lang) + sep + HeadLevel(h + 7) + QStringLiteral("dB") + kCrLf;
    r += QStringLiteral(" - ") + deftext::FreeFieldCorrection.Pick(lang) + sep + HeadLevel(h + 9) + QStringLiteral("dB") + kCrLf;
    r += QStringLiteral(" - ") + deftext::FrequencyWeighting.Pick(lang) + sep + WeightingCodeText(h[13]) + kCrLf;
    r += QStringLiteral(" - ") + deftext::Date.Pick(lang) + sep +
         DateTimeOf(GetU16(h + 19), h[18], h[17], h[16], h[15], h[14]) + kCrLf;
    r += QStringLiteral(" - ") + deftext::CalibrationFactor.Pick(lang) + sep + HeadLevel(h + 11) + QStringLiteral("dB") + kCrLf;
    r += kDataType.Pick(lang) + sep + (d.Kind == 0 ? kMeasure : kHistory).Pick(lang) + kCrLf;
    r += kOperatingMode.Pick(lang) + sep + kModeNames[d.Type].Pick(lang) + kCrLf;
    if (d.Type == 0)
        r += deftext::FrequencyWeighting.Pick(lang) + QStringLiteral(": \t") + d.Weighting1 + QLatin1Char('/') + d.Weighting2 + kCrLf;
    else if (d.Type <= 2)
        r += deftext::FrequencyWeighting.Pick(lang) + QStringLiteral(": \t") + d.WeightingBands + kCrLf;

    r += kRange.Pick(lang) + sep + QStringLiteral("min") + sep + QStringLiteral("max") + QStringLiteral(" \r\n");
    // Start of the range table in the settings. The argument first counts 16-bit levels, and each
    // range takes two of them, minimum and maximum: for type 0, first = 4 reads bytes 18 and 20.
    const int rangeAt = d.Type == 0 ? 10 : d.Type == 3 ? 8 : 5;
    auto range = [&](const QString& name, int first) {
        r += QStringLiteral(" - ") + name + sep + HeadLevel(s + rangeAt + 2 * first) + kTab +
             HeadLevel(s + rangeAt + 2 * first + 2) + kCrLf;
    };
    if (d.Type == 0) {
        const QString ch = QLatin1Char(' ') + kChannel.Pick(lang);
        // The table holds RMS and peak of channel 1 and then those of channel 2, while the report
        // lists both RMS ranges first. Hence the order 0, 4, 2, 6.
        range(QStringLiteral("RMS") + ch + QStringLiteral(" 1 (") + d.Weighting1 + QLatin1Char(')'), 0);
        range(QStringLiteral("RMS") + ch + QStringLiteral(" 2 (") + d.Weighting2 + QLatin1Char(')'), 4);
        range(QStringLiteral("PEAK") + ch + QStringLiteral(" 1 (") + d.Weighting1 + QLatin1Char(')'), 2);
        range(QStringLiteral("PEAK") + ch + QStringLiteral(" 2 (") + d.Weighting2 + QLatin1Char(')'), 6);
    } else if (d.Type <= 2) {
        range(kBand.Pick(lang) + QStringLiteral(" RMS"), 0);
        range(kCriterial.Pick(lang) + QStringLiteral(" RMS"), 2);
        range(kCriterial.Pick(lang) + QStringLiteral(" PEAK"), 4);
    } else {
        range(QStringLiteral("RMS"), 0);
        range(QStringLiteral("PEAK"), 2);
    }

    r += kMeasDateTime.Pick(lang) + sep + DateTimeOf(GetU16(h + 5), h[4], h[3], h[2], h[1], h[0]) + kCrLf;
    // A measurement stores its duration in seconds. For a history it is records times interval,
    // with fractions of a second dropped: 25 records of 100 ms give 2 s.
    const uint64_t duration = d.Kind == 0 ? GetU32(h + 22) : uint64_t(d.RecordCount) * d.IntervalMs / 1000;
    r += kMeasDuration.Pick(lang) + sep + ReportDurationText(duration) + kCrLf;
    // Only measurements of types 0 and 3 print an exposure time, taken from a different place in
    // the settings of each.
    if (d.Kind == 0 && (d.Type == 0 || d.Type == 3)) {
        r += kExposure.Pick(lang) + sep + ReportDurationText(GetU32(s + (d.Type == 0 ? 6 : 4))) + kCrLf;
    } else if (d.Kind == 1) {
        r += kInterval.Pick(lang) + sep +
             (d.IntervalMs < 1000 ? QString::number(d.IntervalMs) + QStringLiteral("ms")
                                  : QString::number(d.IntervalMs / 1000) + QStringLiteral("s")) +
             kCrLf;
    }
    const QString comment = CommentText(d.Comment);
    r += kComment.Pick(lang) + sep + (comment.isEmpty() ? deftext::None.Pick(lang) : comment) + kCrLf;
    return r;
}

QString ReportValuesText(const TData& d, int lang)
{
    // The layouts index the blocks without checks of their own, so a missing block has to end
    // here.
    if (d.Values.isEmpty() || d.Settings.isEmpty() || d.Header.isEmpty())
        return {};
    if (d.Kind == 0) {
        switch (d.Type) {
        case 0: return ValuesMeter(d, lang);
        case 1:
        case 2: return ValuesBands(d, lang);
        default: return ValuesInfra(d, lang);
        }
    }
    return d.Type == 1 || d.Type == 2 ? ValuesHistBands(d, lang) : ValuesHistLevels(d, lang);
}

QString ReportText(const TData& d, int lang) { return ReportHeaderText(d, lang) + kCrLf + ReportValuesText(d, lang); }

QString ExportErrorText(int code, const QString& fileName, int lang)
{
    if (code < -6 || code > -1)
        return {};
    // Code -1 picks entry 0 and code -6 entry 5, so the order of kErrors must follow TMemoResult.
    return kErrors[-code - 1].Pick(lang).arg(fileName);
}

QString ExportDoneText(const QString& fileName, int lang) { return kExported.Pick(lang).arg(fileName); }

QString ReportFileName(const QString& filePath)
{
    QString name = filePath;
    // Both separators are looked for, so a path in Windows style is cut correctly on other systems
    // too.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    name = name.mid(cut + 1);
    ziruvav::StripInvalidFileNameChars(name);
    // Control characters and U+FFFD, the mark for an undecodable character, are taken out as well.
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFD; });
    // Only the last extension goes: "a.b.zlm" becomes "a.b.txt". A name such as ".zlm" leaves
    // nothing and falls back to "ZEL40.txt".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String("."))
        name = QStringLiteral("ZEL40");
    return name + QStringLiteral(".txt");
}

bool WriteTextFile(const QString& fileName, const QString& text)
{
    try {
        plat::SafeFileWriter w(fileName);
        // Commit is reached only when opening and writing both succeeded, so a partial text does
        // not replace the target.
        return w.Open() && w.Write(plat::ToCp1250(text)) && w.Commit();
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- export

Qt::KeyboardModifiers TMemoHost::KeyboardModifiers() const { return QGuiApplication::queryKeyboardModifiers(); }

bool TMemoHost::OpenTextEditor(const QString& fileName) { return plat::OpenDocument(fileName); }

bool TMemoHost::OpenSpreadsheet(const QString& fileName) { return ziruvav::OpenInSpreadsheet(fileName); }

void CheckExportDir(TMemoHost& host)
{
    // The setting is changed first, and the path check then reads it back, so it works on the
    // default folder.
    if (!ExportFolderExists(host.ExportDir())) {
        host.SetExportDir(host.DefaultExportDir());
        CheckWritablePath(host.ExportDir(), false);
    }
}

void ShowExportDone(const QString& fileName, TMemoHost& host)
{
    ConfirmOK(MessageOwner(host), ExportDoneText(FitPathText(fileName, nullptr, -2), host.Language()),
              QStringLiteral("ZEL40"), 64);
}

int ExportDataFile(QIODevice& stream, const QString& filePath, bool preview, TMemoHost& host)
{
    TData data;
    int result = ReadDataFile(stream, filePath, data);
    if (result == memoOk) {
        const int lang = host.Language();
        const QString report = ReportText(data, lang);
        // Done before the branch, because the save dialog starts in this folder.
        CheckExportDir(host);
        if (preview) {
            auto* p = new TFormPreview(host.Browser(), report, filePath, host);
            p->show();
        } else {
            const QString chosen = host.RunSaveDialog(host.ExportDir(), ReportFileName(filePath));
            // An empty name means that the dialog was cancelled. The result stays memoOk and no
            // message appears.
            if (!chosen.isEmpty()) {
                // repaint() draws at once and does not wait for the event loop, which gets no turn
                // while the file is being written.
                if (QWidget* w = host.MainWindow())
                    w->repaint();
                if (!WriteTextFile(chosen, report)) {
                    result = memoWriteError;
                    ShowExportError(result, chosen, host);
                    // Returns here because the message has already named the chosen file. Going on
                    // would show a second one, naming the source file.
                    return result;
                }
                // The folder is remembered only after a successful write.
                host.SetExportDir(QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
                const Qt::KeyboardModifiers keys = host.KeyboardModifiers();
                const bool shift = keys & Qt::ShiftModifier;
                const bool ctrl = keys & Qt::ControlModifier;
                bool opened = false;
                // Shift wins when both keys are held. The closing message is left out after Shift
                // in any case, but after Ctrl only if the spreadsheet did open.
                if (shift)
                    host.OpenTextEditor(chosen);
                else if (ctrl)
                    opened = host.OpenSpreadsheet(chosen);
                if (!shift && !(ctrl && opened))
                    ShowExportDone(chosen, host);
            }
        }
    }
    if (result != memoOk)
        ShowExportError(result, filePath, host);
    return result;
}

int ExportFileList(const QStringList& files, TMemoHost& host)
{
    int exported = 0;
    for (const QString& name : files) {
        // Tested apart from opening, so that a missing file gets its own message and not the one
        // for a read error.
        if (!QFileInfo::exists(name)) {
            ShowExportError(memoNotFound, name, host);
            continue;
        }
        // Read as it is: its attributes stay as they were.
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            ShowExportError(memoReadError, name, host);
            continue;
        }
        // Each file runs through the whole export with its own save dialog. A failure has already
        // been shown there, so the loop only counts.
        if (ExportDataFile(f, name, false, host) == memoOk)
            ++exported;
    }
    return exported;
}

void ShowExportError(int code, const QString& fileName, TMemoHost& host)
{
    if (code < -6 || code > -1)
        return;
    QString name = fileName;
    // For this code the message is about the folder, so the file name is cut off.
    if (code == memoNoFolder)
        name = QFileInfo(name).absolutePath() + QLatin1Char('/');
    // Owned by the parent program's window when ZEL40 has one (where the window system
    // knows it), else by the main window.
    const plat::HWND parent = host.ParentProgramWindow();
    // Both the window and the owner guard must live until the message box has closed. The guard is
    // declared second and so is destroyed first, while the window it points to still exists.
    const std::unique_ptr<QWindow> foreign = parent ? plat::ForeignWindow(parent) : nullptr;
    TConfirmForeignOwner owner(foreign.get());
    // With a foreign window no widget is passed as owner, since the guard above already supplies
    // one.
    ConfirmOK(foreign ? nullptr : MessageOwner(host),
              ExportErrorText(code, FitPathText(name, nullptr, -2), host.Language()), deftext::Error.Pick(host.Language()),
              48);
}

} // namespace zel40
