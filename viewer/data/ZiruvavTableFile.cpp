/*
 * Turns the levels in a unit's data block into text and reads tables of numbers back into levels.
 * TableFileText and ExportDataTextContent build the text in memory with helpers that find a
 * level's place in a measurement or history block; WriteTableFile and ExportDataText then encode
 * it and commit it to disk. In the other direction ReadTableFile loads a file and ParseTableText
 * converts its lines up to a given capacity. A level is a 16-bit integer in tenths, so 853 means
 * 85.3, and special values mark levels that are not set.
 */
#include "ZiruvavTableFile.h"

#include "Cp1250.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFileIO.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavLevels.h"
#include "SafeFile.h"

#include <QCursor>
#include <QGuiApplication>
#include <cmath>

namespace ziruvav {

namespace {

// ---- Levels in the block ------------------------------------------------------------

int16_t LevelAt(const TData& u, qsizetype offset)
{
    // A level has two bytes, so both must lie inside the block. An offset outside it reads as
    // unset, which lets callers ask for levels that a short block does not hold.
    if (offset < 0 || offset + 2 > qsizetype(u.BlockSize()))
        return LevelUnset;
    return GetI16(u.BlockData() + offset);
}

// Level index (from 1) of a measurement with a plain level area.
int16_t MeasLevel(const TData& u, int index) { return LevelAt(u, meas::Levels + 2 * (index - 1)); }

int LevelsPerBand(int type) { return type == 2 ? 2 : 3; }

// Level l of band b of a band measurement (b = band count is the Total).
int16_t BandLevel(const TData& u, int band, int l)
{
    const int type = u.BlockType();
    const int base = (type == 1 || type == 6) ? 24 : meas::Levels;
    // Levels are stored band by band, with the levels of one band side by side. For type 1, band 4
    // and l = 2 the offset is 24 + 2 * (3 * 4 + 2) = 52.
    return LevelAt(u, base + 2 * (LevelsPerBand(type) * band + l));
}

// Broadband level k (0..2) after the bands and the Total.
int16_t BroadbandLevel(const TData& u, int k)
{
    const int type = u.BlockType();
    const int base = (type == 1 || type == 6) ? 24 : meas::Levels;
    // The + 1 steps over the Total, which is stored like one more band. Type 1 with 10 bands has
    // its first broadband level at 24 + 2 * 33 = 90.
    return LevelAt(u, base + 2 * (LevelsPerBand(type) * (u.BandCount() + 1) + k));
}

// ExportMeasurement spells out the same condition, so a change here has to be made there as well.
bool HasBroadband(const TData& u)
{
    const int type = u.BlockType();
    return (type == 1 && u.WeightingCode() == 1) || type == 6 || type == 7;
}

qsizetype RecordOffset(const TData& u, int32_t record)
{
    return hist::HeaderSize + qsizetype(record) * HistoryRecordSize(u.BlockData());
}

bool RecordInBlock(const TData& u, int32_t record)
{
    // The record count alone is not trusted: the record must also end inside the block, which
    // keeps a shortened block from being read past its end.
    return record >= 0 && record < u.RecordCount()
           && RecordOffset(u, record) + HistoryRecordSize(u.BlockData()) <= qsizetype(u.BlockSize());
}

// Level of parameter p, band b of a history record.
int16_t HistoryLevel(const TData& u, int32_t record, int p, int b)
{
    const int bands = u.BandCount() ? u.BandCount() : 1;
    // The 1 skips the record's status byte. A history without bands counts as having one, so with
    // 10 bands parameter 1, band 3 lies 1 + 2 * 13 = 27 bytes into the record.
    return LevelAt(u, RecordOffset(u, record) + 1 + 2 * (qsizetype(p) * bands + b));
}

// ---- Table file ---------------------------------------------------------------------

QString TableValue(int16_t v)
{
    // A level that is not set is written as its raw number, undivided; ParseTableText knows 32767
    // and -32768 as such markers when it reads a table.
    if (!IsLevelSet(v))
        return QString::number(v);
    return FormatFixed(v / 10.0L, 4, 1);
}

// The ranges count parameters from 1 and include both ends; together they form a single line.
void PlainLine(QString& out, const TData& u, std::initializer_list<std::pair<int, int>> ranges)
{
    QStringList values;
    for (const auto& [from, to] : ranges)
        for (int i = from; i <= to; ++i)
            values << TableValue(MeasLevel(u, i));
    out += values.join('\t') + "\r\n";
}

// Values of the bands in band order, each followed by a tab unless it is the last band;
// switched-off bands are left out with their tabs when usedOnly.
template <typename Level>
QString BandLine(const TData& u, bool usedOnly, Level level, bool* any = nullptr)
{
    QString line;
    const int n = u.BandCount();
    for (int b = 0; b < n; ++b) {
        if (usedOnly && !u.BandUsed(b))
            continue;
        line += TableValue(level(b));
        if (any)
            *any = true;
        // The test is on the band's index, not on the last band written, so the line ends in a tab
        // when the last band is left out.
        if (b != n - 1)
            line += '\t';
    }
    return line + "\r\n";
}

// ---- Text export --------------------------------------------------------------------

QString ExportLevel(int16_t v) { return IsLevelSet(v) ? FormatLevel(v / 10.0) : QString(); }

// Energy sum of the set levels of the used bands.
template <typename Level> QString ExportTotal(const TData& u, Level level)
{
    // Decibels cannot be added directly, so each level is turned into energy first: two bands of
    // 80.0 give about 83.0. The stored Total is not used, because it cannot follow which bands are
    // switched on.
    double sum = 0;
    bool any = false;
    for (int b = 0; b < u.BandCount(); ++b) {
        if (!u.BandUsed(b))
            continue;
        const int16_t v = level(b);
        if (!IsLevelSet(v))
            continue;
        sum += LevelEnergy(v);
        any = true;
    }
    double db = 0;
    // The text is empty when no used band has a set level, or when the sum cannot be turned back
    // into decibels.
    return any && EnergyToDb(sum, &db) ? FormatLevel(db) : QString();
}

struct TExportTexts {
    QString parameter, value, total, time, yes, no;
};

QString ScaledText(double x)
{
    int e = 0;
    QString t = FormatScaled(x, &e);
    // The exponent counts steps of a thousand, so e = -2 is written as "E-6".
    if (e != 0)
        t += "E" + QString::number(3 * e);
    return t;
}

QString CalibrationTabs(QString text)
{
    static const char* const labels[3][2] = {
        {"  - poziom nominalny kalibratora:", "  - calibrator nominal sound level:"},
        {"  - współczynnik kalibracji:", "  - calibration factor:"},
        {"  - sprawdzenie po rejestracji:", "  - calibration check value:"},
    };
    // Each pair holds one label in Polish and in English. The first one found gets its value set
    // off by a tab, in place of the space if there is one, and the break then leaves the other
    // language alone.
    for (const auto& pair : labels) {
        for (const char* l : pair) {
            const QString label = QString::fromUtf8(l);
            const qsizetype at = text.indexOf(label);
            if (at < 0)
                continue;
            const qsizetype after = at + label.size();
            if (after < text.size() && text[after] == ' ')
                text[after] = '\t';
            else
                text.insert(after, '\t');
            break;
        }
    }
    return text;
}

bool ExportMeasurement(TData& u, const TExportTexts& tx, QString& out)
{
    const int type = u.BlockType();
    const QString nl = "\r\n";
    auto label = [&](int i) { return "L" + u.ParameterName(i); };
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: {
        out += tx.parameter;
        for (int b = 0; b < u.BandCount(); ++b)
            if (u.BandUsed(b))
                out += '\t' + BandName(u.BandCount(), b);
        out += '\t' + tx.total + nl;
        // One row per level kind and one column per used band, in the same order as the heading
        // above; the last column is the sum computed over these bands.
        for (int l = 0; l < LevelsPerBand(type); ++l) {
            auto level = [&](int b) { return BandLevel(u, b, l); };
            out += label(l + 1);
            for (int b = 0; b < u.BandCount(); ++b)
                if (u.BandUsed(b))
                    out += '\t' + ExportLevel(level(b));
            out += '\t' + ExportTotal(u, level) + nl;
        }
        if (type == 6 || type == 7 || (type == 1 && u.WeightingCode() == 1)) {
            out += nl;
            // The broadband levels carry on the parameter numbering after the three band levels,
            // hence labels 4 to 6.
            for (int k = 0; k < 3; ++k)
                out += label(4 + k) + '\t' + ExportLevel(BroadbandLevel(u, k)) + nl;
        }
        break;
    }
    case 3:
    case 8:
    case 4: {
        out += tx.parameter + '\t' + tx.value + nl;
        const int n = type == 3 ? 6 : (type == 8 ? 9 : 4);
        for (int i = 1; i <= n; ++i)
            out += label(i) + '\t' + ExportLevel(MeasLevel(u, i)) + nl;
        if (type == 4 && u.WeightingCode() == 0) {
            const QString w = u.ParameterWeighting(1);
            const int16_t leq = MeasLevel(u, 1);
            // Times are in days, so the factor 86400 gives seconds; rounding removes the fraction
            // left by subtracting two day values.
            const double T = std::round((u.EndTime() - u.StartTime()) * 86400.0);
            const double Te = u.ExposureTime() * 86400.0;
            const bool set = IsLevelSet(leq);
            const double l = leq / 10.0;
            // Gathers the level's energy into one second: 80.0 over 100 s gives 80 + 10 * 2 =
            // 100.0. Without a duration or a set level the value stays empty, which also keeps
            // log10 away from zero.
            out += "L" + w + "E\t" + (T > 0 && set ? FormatLevel(l + 10 * std::log10(T)) : QString()) + nl;
            // Relates the exposure time to 28800 s, which is 8 hours: an exposure of 4 hours
            // lowers the level by about 3.0.
            out += "L" + w + "EX,T\t"
                   + (Te > 0 && set ? FormatLevel(l + 10 * std::log10(Te / 28800.0)) : QString()) + nl;
            if (u.DosemeterMode()) {
                auto dose = [&](double t) {
                    // The energy ratio times the duration in hours: 90.0 over 28800 s gives 4e-10
                    // * 1e9 * 8 = 3.2.
                    return t > 0 && set ? 4e-10 * std::pow(10.0, l / 10.0) * t / 3600.0 : 0.0;
                };
                out += "E\t" + ScaledText(dose(T)) + nl;
                out += "ETe\t" + ScaledText(dose(Te)) + nl;
            }
        }
        break;
    }
    default: { // 0 and 5
        out += tx.parameter + '\t' + tx.value + '\t' + tx.parameter + '\t' + tx.value + nl;
        auto row = [&](int a, int b) {
            out += label(a) + '\t' + ExportLevel(MeasLevel(u, a)) + '\t' + label(b) + '\t'
                   + ExportLevel(MeasLevel(u, b)) + nl;
        };
        const int rows = type == 0 ? 13 : 14;
        // The left column holds parameter g and the right one g + 15. Type 0 stops at 13 and may
        // add 14 and 15 as a row of their own; type 5 goes on to 14 beside 29 and ends with 15
        // beside 30.
        for (int g = 1; g <= rows; ++g)
            row(g, g + 15);
        if (type == 0 && u.WeightingCode() <= 1)
            row(14, 15);
        if (type == 5)
            row(15, 30);
        break;
    }
    }
    // A block too short to hold the overload byte counts as not overloaded. Type 4 keeps the mark
    // in bit 0, the other types in bit 1.
    const uint8_t flags = u.BlockSize() > meas::Overload ? u.BlockData()[meas::Overload] : 0;
    const bool over = type == 4 ? (flags & 1) : (flags & 2);
    out += "OVER:\t" + (over ? tx.yes : tx.no) + nl;
    return true;
}

bool ExportHistory(TData& u, const TExportTexts& tx, QString& out)
{
    const QString nl = "\r\n";
    const int params = HistoryParameterCount(u.BlockData());
    const int bands = u.BandCount();
    int used = 0;
    for (int b = 0; b < bands; ++b)
        used += u.BandUsed(b) ? 1 : 0;
    const uint8_t* codes = u.BlockData() + hist::Params;
    QStringList row1, row2;
    for (int p = 0; p < params; ++p) {
        const QString name = "L" + u.ParameterName(codes[p]);
        if (bands) {
            // A parameter's group has the overload column, the used bands and the total, so its
            // name is followed by one tab fewer than it has columns: 3 used bands make 5 columns
            // and 4 tabs.
            row1 << name + QString(used + 1, '\t');
            QString r = "OVER\t";
            for (int b = 0; b < bands; ++b)
                if (u.BandUsed(b))
                    r += BandName(bands, b) + '\t';
            row2 << r + tx.total;
        } else {
            row1 << name + '\t';
            row2 << "OVER\t" + tx.value;
        }
    }
    // The two leading tabs step over the time column and the empty column behind it; joining with
    // two tabs leaves an empty column between parameters too.
    out += "\t\t" + row1.join("\t\t") + nl;
    out += tx.time + "\t\t" + row2.join("\t\t") + nl;
    const uint32_t interval = u.SamplePeriodMs();
    const TDateTime start = u.StartTime();
    for (int32_t r = 0; r < u.RecordCount(); ++r) {
        // A counted record that the block does not hold fails the whole export, whereas
        // TableFileText just stops there.
        if (!RecordInBlock(u, r))
            return false;
        if (!u.IsRecordUsed(r))
            continue;
        const uint8_t status = u.BlockData()[RecordOffset(u, r)];
        QStringList blocks;
        for (int p = 0; p < params; ++p) {
            // The status belongs to the whole record, so its overload bit is repeated for each
            // parameter.
            QString s = ((status & 1) ? tx.yes : tx.no) + '\t';
            if (bands) {
                auto level = [&](int b) { return HistoryLevel(u, r, p, b); };
                for (int b = 0; b < bands; ++b)
                    if (u.BandUsed(b))
                        s += ExportLevel(level(b)) + '\t';
                s += ExportTotal(u, level);
            } else {
                s += ExportLevel(HistoryLevel(u, r, p, 0));
            }
            blocks << s;
        }
        // The time comes from the record's own number, so skipped records leave a gap in the times
        // instead of shifting later ones. Converting r to double first avoids a 32-bit overflow in
        // the product.
        const TDateTime t = start + double(r) * interval / MsPerDay;
        out += FormatTimeText(interval, t) + "\t\t" + blocks.join("\t\t") + nl;
    }
    return true;
}

QString UnitName(const TData* u)
{
    if (!u)
        return QString();
    return u->UserName().isEmpty() ? u->InternalName() : u->UserName();
}

// Qt stacks override cursors, so each set needs its restore; tying the two to a scope covers the
// early returns as well.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

QString TableFileText(const TData& u, int32_t first, int32_t last, bool usedOnly)
{
    QString out;
    const int type = u.BlockType();
    // A measurement has no records, so first and last play no part in this branch.
    if (u.BlockKind() == KindMeasurement) {
        switch (type) {
        case 0:
        case 5:
            PlainLine(out, u, {{1, 13}});
            PlainLine(out, u, {{16, 28}});
            if (type == 5 || u.WeightingCode() <= 1)
                PlainLine(out, u, {{14, 15}});
            if (type == 5)
                PlainLine(out, u, {{29, 30}});
            break;
        case 3:
            PlainLine(out, u, {{1, 6}});
            break;
        case 8:
            PlainLine(out, u, {{1, 9}});
            break;
        case 4:
            PlainLine(out, u, {{1, 4}});
            break;
        default:
            for (int l = 0; l < LevelsPerBand(type); ++l)
                out += BandLine(u, usedOnly, [&](int b) { return BandLevel(u, b, l); });
            if (HasBroadband(u)) {
                QStringList values;
                for (int k = 0; k < 3; ++k)
                    values << TableValue(BroadbandLevel(u, k));
                out += values.join('\t') + "\r\n";
            }
            break;
        }
        return out;
    }
    const int params = HistoryParameterCount(u.BlockData());
    // Both limits are inclusive. A negative first starts at record 0, and a last beyond the data
    // ends at the first record outside the block.
    for (int32_t r = std::max(first, 0); r <= last; ++r) {
        if (!RecordInBlock(u, r))
            break;
        if (usedOnly && !u.IsRecordUsed(r))
            continue;
        QString lines;
        bool any = false;
        for (int p = 0; p < params; ++p) {
            if (u.BandCount()) {
                lines += BandLine(u, usedOnly, [&](int b) { return HistoryLevel(u, r, p, b); }, &any);
            } else {
                lines += TableValue(HistoryLevel(u, r, p, 0)) + "\r\n";
                any = true;
            }
        }
        // With the band filter on and no band in use the lines would be bare line ends, so such a
        // record is left out altogether.
        if (any)
            out += lines;
    }
    return out;
}

bool WriteTableFile(const QString& fileName, const TData& unit, int32_t first, int32_t last,
                    bool usedOnly, uint32_t options)
{
    // Bit 0 of options asks before an existing file is overwritten; a refusal returns false
    // without an error message.
    if ((options & 1) && PathExists(fileName) && !ConfirmOverwriteSave(fileName))
        return false;
    bool ok = false;
    // Text and encoded bytes are held in memory in full, so a long history can run out of it; that
    // is then reported like a failed write.
    try {
        const QByteArray bytes = plat::ToCp1250(TableFileText(unit, first, last, usedOnly));
        plat::SafeFileWriter w(fileName);
        ok = w.Open() && w.Write(bytes) && w.Commit();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok)
        MsgOK(LangText("Wystąpił błąd podczas zapisu pliku:\r\n%1", "Data writing error in file:\r\n%1")
                  .arg(ShortFileName(fileName)),
              ErrorCaption(), MsgIconWarning);
    return ok;
}

bool ParseTableText(const QByteArray& text, int capacity, std::vector<int16_t>& values)
{
    values.clear();
    const QList<QByteArray> lines = text.split('\n');
    std::vector<int16_t> line;
    for (const QByteArray& raw : lines) {
        const QByteArray trimmed = raw.trimmed();
        if (trimmed.isEmpty())
            continue;
        line.clear();
        for (QByteArray token : trimmed.simplified().split(' ')) {
            token.replace(',', '.');
            bool ok = false;
            const double x = token.toDouble(&ok);
            // One unreadable number fails the whole text. Lines taken before it are still in
            // values, and ReadTableFile clears them.
            if (!ok || !std::isfinite(x))
                return false;
            // The two markers are compared before scaling, because they stand for themselves; an
            // ordinary 85.3 becomes 853.
            if (x == 32767.0)
                line.push_back(LevelOverload);
            else if (x == -32768.0)
                line.push_back(LevelUnset);
            else
                line.push_back(RoundToLevel(static_cast<long double>(x) * 10.0L));
        }
        // A line is taken whole or not at all. With a capacity of 10, lines of 6, 6 and 4 values
        // give the first and the third.
        if (values.size() + line.size() <= size_t(capacity))
            values.insert(values.end(), line.begin(), line.end());
        // Once the capacity is reached the rest is not parsed, so a bad number further down goes
        // unnoticed.
        if (values.size() >= size_t(capacity))
            break;
    }
    return true;
}

bool ReadTableFile(const QString& fileName, std::vector<int16_t>& values, int& capacityBytes)
{
    WaitCursor wait;
    values.clear();
    if (!PathExists(fileName)) {
        capacityBytes = 0;
        MsgOK(LangText("Nie znaleziono pliku:\r\n%1", "File not found:\r\n%1").arg(ShortFileName(fileName)),
              ErrorCaption(), MsgIconWarning);
        return false;
    }
    QByteArray bytes;
    // capacityBytes comes in as the room available and goes out as the bytes filled, 0 on failure.
    // A level takes two bytes, hence the halving, and a negative room counts as none.
    const bool ok = ReadWholeFile(fileName, bytes)
                    && ParseTableText(bytes, std::max(capacityBytes, 0) / 2, values);
    if (!ok) {
        values.clear();
        capacityBytes = 0;
        MsgOK(LangText("Wystąpił błąd podczas odczytu pliku:\r\n%1",
                       "Data reading error in file:\r\n%1")
                  .arg(ShortFileName(fileName)),
              ErrorCaption(), MsgIconWarning);
        return false;
    }
    capacityBytes = int(values.size() * 2);
    return true;
}

bool ExportDataTextContent(TData& unit, TTreeNode* node, int language, QString& text)
{
    const bool pl = language == 0;
    const TExportTexts tx{pl ? "Parametr" : "Parameter", pl ? QString::fromUtf8("Wartość") : "Value",
                          pl ? "Suma" : "Total",         pl ? "Czas" : "Time",
                          pl ? "TAK" : "YES",            pl ? "NIE" : "NO"};
    text = pl ? "ZEL Ziruvav EKSPORT DANYCH\r\n" : "ZEL Ziruvav DATA EXPORT\r\n";
    text += CalibrationTabs(unit.HeaderTextLines(node, true, true)) + "\r\n\r\n";
    // A history that is not processed gets one more empty line before the data heading.
    if (unit.IsHistory() && !unit.IsProcessed())
        text += "\r\n";
    text += (pl ? "DANE POMIAROWE:" : "MEASURE DATA:") + QString("\r\n");
    return unit.IsHistory() ? ExportHistory(unit, tx, text) : ExportMeasurement(unit, tx, text);
}

bool ExportDataText(const QString& fileName, TTreeNode* node, uint32_t options)
{
    TViewerServices& v = ViewerServices();
    TData* unit = v.NodeData(node);
    TTreeNode* object = v.GetRootNode(node);
    const bool existed = PathExists(fileName);
    const QString warning = LangText("UWAGA", "WARNING");
    // A node without a unit or object and a refused overwrite share one message; UnitName gives an
    // empty name for a null unit.
    if (!unit || !object || (existed && (options & 1) && !ConfirmOverwriteSave(fileName))) {
        MsgOK(LangText("Nie wyeksportowano danych %1", "Data %1 not exported").arg(UnitName(unit)),
              warning, MsgIconWarning);
        return false;
    }
    WaitCursor wait;
    // The backup is made before the writer opens, while the old file is still in place.
    if (existed && v.CreateBackupFile())
        MakeBackupCopy(fileName);
    plat::SafeFileWriter w(fileName);
    // With an existing file a failed open is explained as a possible lock by another program.
    // Otherwise control goes on to the common check below, which asks w.Ok() before building any
    // text.
    if (!w.Open()) {
        if (existed) {
            MsgOK(LangText("Nie wyeksportowano danych %1\r\n\r\nPlik %2\r\nmoże być otwarty przez "
                           "inną aplikację.",
                           "Data %1 not exported.\r\n\r\nDestination file %2\r\nmaybe opened by "
                           "another application.")
                      .arg(UnitName(unit), ShortFileName(fileName)),
                  ErrorCaption(), MsgIconWarning);
            return false;
        }
    }
    bool ok = false;
    try {
        QString text;
        // The text is complete before the first byte is written, and Commit comes last, so a
        // history that fails halfway does not reach the target.
        ok = w.Ok() && ExportDataTextContent(*unit, node, v.LanguageIndex(), text)
             && w.Write(plat::ToCp1250(text)) && w.Commit();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        // The unfinished write is dropped before the message box waits for the user.
        w.Discard();
        MsgOK(LangText("Wystąpił błąd podczas eksportu danych do pliku:\r\n%1",
                       "Error occurred during export to file:\r\n%1")
                  .arg(ShortFileName(fileName)),
              ErrorCaption(), MsgIconWarning);
        return false;
    }
    return true;
}

} // namespace ziruvav
