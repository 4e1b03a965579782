/*
 * Turns a measurement or history unit into tab-separated lines and keeps, beside the text, the
 * width of the widest cell in each column. TableAsText picks the words, builds a TRenderer for the
 * one call and maps its outcome to a result. The renderer reads levels straight from the unit's
 * block and hands finished lines to Append, which measures them and adds them to the output. A
 * history also runs the event loop between records, so an abort can stop it. Text and widths
 * belong together: both are cleared at the start and again on failure or cancel.
 */
#include "ZiruvavTableText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>
#include <new>

#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableValues.h"

namespace ziruvav {

namespace {

// The texts of one rendering: headings in the main window's language, the yes/no
// words in the caller's.
struct TTexts {
    QString parameter, value, total, time, yes, no;
    // 0 selects the Polish headings and band names, 1 the English ones.
    int headingLang = 1;
};

class TRenderer {
public:
    // Font, unit, widths, texts and output are held by reference and the canvas by pointer, so
    // they must outlive the renderer.
    TRenderer(QPainter* canvas, const QFont& font, TData& unit, TTabWidth& widths, bool marking,
              const TTexts& texts, QString& out)
        : canvas_(canvas), font_(font), u_(unit), widths_(widths), marking_(marking), tx_(texts), out_(out)
    {
    }

    // A piece must consist of whole lines: measuring counts columns from 0 for each piece, so a
    // line handed over in two parts would widen the wrong columns.
    void Append(const QString& piece)
    {
        MeasureTextColumns(canvas_, font_, piece, widths_);
        out_ += piece;
    }

    // A level of a limit group, by the marking rules.
    QString Level(int16_t level, int group) const
    {
        if (level == LevelUnset && !marking_)
            return QString();
        // Levels are stored in tenths of a dB: 853 goes to FormatLevel as 85.3.
        QString t = FormatLevel(level / 10.0);
        if (marking_ && LevelRangeState(level, u_, group) == -1)
            t.prepend(QStringLiteral("! "));
        return t;
    }

    // A value in dB (a Total or a derived level), marked by its rounded level; the
    // unset text when there is none.
    QString Derived(bool set, double db, int group) const
    {
        // Callers may compute db from a zero time or a missing level; it is looked at only when
        // set is true.
        if (!set)
            return NoLevelText();
        QString t = FormatLevel(db);
        if (marking_ && LevelRangeState(RoundToLevel(db * 10.0L), u_, group) == -1)
            t.prepend(QStringLiteral("! "));
        return t;
    }

    // The energetic total of the used bands of a row; level(b) gives band b's level.
    template <typename LevelOf> QString Total(int bands, LevelOf level, int group) const
    {
        // Bands add up as energies, not as dB values: two bands of 80.0 dB give about 83.0. With
        // no used band the sum stays 0, and the result of EnergyToDb decides whether a total is
        // shown.
        double sum = 0;
        for (int b = 0; b < bands; ++b)
            if (u_.BandUsed(b))
                sum += LevelEnergy(level(b));
        double db = 0;
        const bool set = EnergyToDb(sum, &db);
        return Derived(set, db, group);
    }

    QString Name(int number) const { return QStringLiteral("L") + u_.ParameterName(number); }
    QString YesNo(bool on) const { return on ? tx_.yes : tx_.no; }

    void Measurement();
    bool History(TTableTextProgress* progress, bool* cancelled);

private:
    int16_t At(qsizetype offset) const { return BlockLevelAt(u_, offset); }
    void BandMeasurement(int type);
    void DoseLines();

    QPainter* canvas_;
    const QFont& font_;
    TData& u_;
    TTabWidth& widths_;
    bool marking_;
    const TTexts& tx_;
    QString& out_;
};

const QString kNl = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

// Writes one line per parameter, with the used bands across and their total at the end. Unused
// bands are left out of the heading, the lines and the total alike, which keeps the columns
// aligned.
void TRenderer::BandMeasurement(int type)
{
    const int bands = BandCountOfType(type);
    const int k = type == 2 ? 2 : 3;
    const int v = (type == 1 || type == 6) ? 24 : meas::Levels;
    QString head = tx_.parameter;
    for (int b = 0; b < bands; ++b)
        if (u_.BandUsed(b))
            head += kTab + BandName(bands, b, tx_.headingLang);
    Append(head + kTab + tx_.total + kNl);
    for (int p = 0; p < k; ++p) {
        // The k levels of a band lie side by side, so the parameter index moves fastest: for type
        // 1, band 2 and p 1 the offset is 24 + 2 * (3 * 2 + 1) = 38.
        auto level = [&](int b) { return At(v + 2 * (k * b + p)); };
        QString line = Name(p + 1);
        for (int b = 0; b < bands; ++b)
            if (u_.BandUsed(b))
                line += kTab + Level(level(b), p);
        Append(line + kTab + Total(bands, level, p) + kNl);
    }
    const bool extra = type == 6 || type == 7 || (type == 1 && u_.WeightingCode() == 1);
    if (extra) {
        const int base = type == 7 ? 202 : 84;
        // The leading line end leaves an empty line between the band table and these three levels;
        // MeasureTextColumns skips it.
        QString lines = kNl;
        for (int i = 0; i < 3; ++i)
            lines += Name(4 + i) + kTab + Level(At(base + 2 * i), 3 + i) + kNl;
        Append(lines);
    }
}

QString DoseText(long double dose)
{
    // steps counts powers of a thousand: -2 appends E-6, and 0 appends nothing.
    int steps = 0;
    QString t = FormatScaled(dose, &steps);
    if (steps != 0)
        t += QStringLiteral("E") + QString::number(3 * steps);
    return t;
}

void TRenderer::DoseLines()
{
    const int16_t lv = At(meas::Levels);
    // Times are in days. t is the measured duration rounded to whole seconds; te cuts the exposure
    // time down to whole seconds, and its rounding to milliseconds first keeps a tiny
    // floating-point shortfall from costing a full second.
    const double ms = std::round((u_.EndTime() - u_.StartTime()) * MsPerDay);
    const double t = std::nearbyint(ms / 1000.0);
    const double te = std::floor(std::round(u_.ExposureTime() * MsPerDay) / 1000.0);
    const QString w = u_.ParameterWeighting(1);
    const bool set = IsLevelSet(lv);
    QString lines;
    // Adds ten times the logarithm of the seconds: 80.0 dB over 100 s gives 100.0. For t = 0 the
    // logarithm is minus infinity, but the flag passed along is then false and Derived ignores the
    // value.
    lines += QStringLiteral("L") + w + QStringLiteral("E") + kTab
             + Derived(set && t > 0, lv / 10.0 + 10.0 * std::log10(t), 0) + kNl;
    // The time is taken relative to 28800 s, which is eight hours: 80.0 dB over 14400 s gives
    // about 77.0.
    lines += QStringLiteral("L") + w + QStringLiteral("EX,T") + kTab
             + Derived(set && te > 0, lv / 10.0 + 10.0 * std::log10(te / 28800.0), 0) + kNl;
    if (u_.DosemeterMode()) {
        auto dose = [&](double seconds) -> long double {
            if (!(seconds > 0) || !set)
                return 0;
            // lv is in tenths of a dB, so lv / 100 is the exponent of the energy: 80.0 dB over
            // 3600 s gives 1e8 * 4e-10 = 0.04.
            return std::pow(10.0L, lv / 100.0L) * seconds * 4e-10L / 3600.0L;
        };
        lines += QStringLiteral("E") + kTab + DoseText(dose(t)) + kNl;
        lines += QStringLiteral("ETe") + kTab + DoseText(dose(te)) + kNl;
    }
    Append(lines);
}

// The block type alone decides the shape: a band table, one list of levels, or two lists side by
// side. The OVER line follows in each case, even for a type without a table here.
void TRenderer::Measurement()
{
    const int type = u_.BlockType();
    const int v = meas::Levels;
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        BandMeasurement(type);
        break;
    case 3:
    case 4:
    case 8: {
        const int n = type == 3 ? 6 : type == 8 ? 9 : 4;
        QString lines = tx_.parameter + kTab + tx_.value + kNl;
        for (int p = 0; p < n; ++p)
            lines += Name(p + 1) + kTab + Level(At(v + 2 * p), p) + kNl;
        Append(lines);
        if (type == 4 && u_.WeightingCode() == 0)
            DoseLines();
        break;
    }
    case 0:
    case 5: {
        QString lines = tx_.parameter + kTab + tx_.value + kTab + tx_.parameter + kTab + tx_.value + kNl;
        // Each line pairs parameter r + 1 with r + 16, whose level lies 15 slots or 30 bytes
        // further on. Type 5 closes with the pair 15 and 30; type 0 has 14 and 15 left over and
        // shows them only for weighting codes below 2.
        const int rows = type == 0 ? 13 : 14;
        for (int r = 0; r < rows; ++r)
            lines += Name(r + 1) + kTab + Level(At(v + 2 * r), r) + kTab + Name(r + 16) + kTab
                     + Level(At(v + 2 * (r + 15)), r + 15) + kNl;
        if (type == 5)
            lines += Name(15) + kTab + Level(At(v + 28), 14) + kTab + Name(30) + kTab + Level(At(v + 58), 29) + kNl;
        else if (u_.WeightingCode() < 2)
            lines += Name(14) + kTab + Level(At(v + 26), 13) + kTab + Name(15) + kTab + Level(At(v + 28), 14) + kNl;
        Append(lines);
        break;
    }
    default:
        break;
    }
    // A block too short to hold the status byte counts as not overloaded. The bit tested is the
    // one OverBitOf gives for a single result.
    const uint8_t status = u_.BlockSize() > meas::Overload ? u_.BlockData()[meas::Overload] : 0;
    const bool over = type == 4 ? (status & 1) : (status & 2);
    Append(QStringLiteral("OVER:") + kTab + YesNo(over) + kNl);
}

// A false result means a failure unless *cancelled is set. Lines appended before the stop remain
// in the output, and the caller drops them.
bool TRenderer::History(TTableTextProgress* progress, bool* cancelled)
{
    const uint8_t* block = u_.BlockData();
    const qint64 size = u_.BlockSize();
    if (size < hist::HeaderSize)
        return false;
    const int type = u_.BlockType();
    const int params = u_.ParameterCount();
    const int bands = BandCountOfType(type);
    const bool spectral = bands > 0;
    // These types get the headings and a time per sample, but no flag or level cells.
    const bool noCells = type == 4 || type > MaxBlockType;
    int usedBands = 0;
    for (int b = 0; b < bands; ++b)
        usedBands += u_.BandUsed(b) ? 1 : 0;

    // Column 0 holds the time; column 1 and one column between parameters stay blank. With 3 used
    // bands, OVER is in column 2, the bands in 3 to 5 and the total in 6. The name stands in
    // column 2 of the first line, and its 4 tabs lead to column 6, so the next parameter starts in
    // column 8 on both lines.
    QString first = kTab, second = tx_.time + kTab;
    for (int c = 0; c < params; ++c) {
        const int code = block[hist::Params + c];
        first += kTab + Name(code) + QString(spectral ? usedBands + 1 : 1, QLatin1Char('\t'));
        if (spectral) {
            second += kTab + QStringLiteral("OVER");
            for (int b = 0; b < bands; ++b)
                if (u_.BandUsed(b))
                    second += kTab + BandName(bands, b, tx_.headingLang);
            second += kTab + tx_.total;
        } else if (noCells) {
            second += kTab;
        } else {
            second += kTab + QStringLiteral("OVER") + kTab + tx_.value;
        }
        if (c + 1 < params) {
            first += kTab;
            second += kTab;
        }
    }
    Append(first + kNl + second + kNl);

    const int32_t count = u_.RecordCount();
    const qint64 recordSize = HistoryRecordSize(block);
    // Skipped records give no line, so progress runs over the used ones only.
    const int maximum = count - u_.SkippedRecordCount();
    if (progress)
        progress->SetMaxProgress(maximum);
    const TDateTime start = u_.StartTime();
    const uint32_t period = u_.SamplePeriodMs();
    QElapsedTimer clock, events;
    clock.start();
    events.start();
    int used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const qint64 r = hist::HeaderSize + recordSize * i;
        // A record that runs past the block fails the whole rendering instead of yielding a
        // shortened table.
        if (recordSize <= 0 || r + recordSize > size)
            return false;
        if (progress)
            progress->SetProgress(used + 1);
        const uint8_t status = block[r];
        if (!(status & hist::SkippedBit)) {
            ++used;
            // The elapsed time scaled to all used samples estimates the whole run: 10 of 1000 done
            // in 25 ms gives 2500 ms, so the dialog appears. From the halfway point on it is no
            // longer brought up. used is at least 1 here, so the division is defined.
            if (progress && !progress->IsShown() && used < maximum / 2
                && double(clock.elapsed()) * maximum / used > 1999)
                progress->Show();
            // The time comes from the stored index i, not from used, so skipped samples leave a
            // gap in the time column instead of shifting the later lines.
            QString line = FormatTimeText(period, start + double(i) * period / MsPerDay) + kTab;
            for (int c = 0; c < params && !noCells; ++c) {
                const int code = block[hist::Params + c];
                const int group = code - 1;
                line += kTab + YesNo(status & 1);
                if (spectral) {
                    // After the status byte the levels lie parameter by parameter, unlike the band
                    // by band order of a single result: c 1 and b 2 with 9 bands is at r + 1 + 2 *
                    // 11 = r + 23.
                    auto level = [&](int b) { return GetI16(block + r + 1 + 2 * (qint64(c) * bands + b)); };
                    for (int b = 0; b < bands; ++b)
                        if (u_.BandUsed(b))
                            line += kTab + Level(level(b), group);
                    line += kTab + Total(bands, level, group);
                } else {
                    line += kTab + Level(GetI16(block + r + 1 + 2 * c), group);
                }
                if (c + 1 < params)
                    line += kTab;
            }
            Append(line + kNl);
        }
        // Keeps the window alive and the Abort button answering without paying for an
        // event round on every record.
        if (events.elapsed() >= 40) {
            QCoreApplication::processEvents();
            events.restart();
            if (progress && progress->AbortRequested()) {
                *cancelled = true;
                return false;
            }
        }
    }
    // An abort flag set by the end still cancels, even when the last record has been rendered.
    if (progress && progress->AbortRequested()) {
        *cancelled = true;
        return false;
    }
    return true;
}

class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Disables the main window for as long as it lives.
class TDisabledWindow {
public:
    explicit TDisabledWindow(QWidget* w) : w_(w)
    {
        if (w_)
            w_->setEnabled(false);
    }
    ~TDisabledWindow()
    {
        if (w_)
            w_->setEnabled(true);
    }
    TDisabledWindow(const TDisabledWindow&) = delete;
    TDisabledWindow& operator=(const TDisabledWindow&) = delete;

private:
    QWidget* w_;
};

} // namespace

void MeasureTextColumns(QPainter* canvas, const QFont& font, const QString& text, TTabWidth& widths)
{
    const QString blanks = QStringLiteral("   ");
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        QStringList cells = line.split(QLatin1Char('\t'));
        // A line ending in a tab splits into one extra empty cell, which is dropped. Blank cells
        // further left stay and get the width of three blanks, so spacer columns do not collapse.
        if (cells.size() > 1 && cells.back().isEmpty())
            cells.removeLast();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const int w = canvas ? DCTabbedTextWidth(canvas, font, cells[i] + blanks)
                                 : TabbedTextWidth(font, cells[i] + blanks);
            if (size_t(i) >= widths.size())
                widths.resize(size_t(i) + 1, 0);
            // Widths only grow, so measuring a text piece by piece gives the same result as
            // measuring it whole.
            if (w > widths[size_t(i)])
                widths[size_t(i)] = w;
        }
    }
}

QString TableTextFailureText(const TData& unit)
{
    return LangText("Nie można przygotować tabeli danych '%1' do wydruku:\r\nblok danych jest niekompletny.",
                    "The table of data '%1' cannot be prepared for printing:\r\nthe data block is incomplete.")
        .arg(unit.DisplayName());
}

TTableTextResult TableAsText(QPainter* canvas, const QFont& font, TData* unit, TTabWidth& widths,
                             int language, bool marking, QString& text, TTableTextProgress* progress,
                             bool reportFailure)
{
    text.clear();
    widths.clear();
    if (!unit)
        return TTableTextResult::Nothing;
    if (unit->BlockKind() != KindMeasurement && unit->BlockKind() != KindHistory)
        return TTableTextResult::Nothing;
    TTexts tx;
    // Any index but 0 gives English headings. The yes and no words follow the language argument
    // instead, so the two can differ.
    tx.headingLang = ViewerServices().LanguageIndex() == 0 ? 0 : 1;
    const bool pl = tx.headingLang == 0;
    tx.parameter = pl ? QStringLiteral("Parametr") : QStringLiteral("Parameter");
    tx.value = pl ? QStringLiteral("Wartość") : QStringLiteral("Value");
    tx.total = pl ? QStringLiteral("Suma") : QStringLiteral("Total");
    tx.time = pl ? QStringLiteral("Czas") : QStringLiteral("Time");
    tx.yes = language == 0 ? QStringLiteral("TAK") : QStringLiteral("YES");
    tx.no = language == 0 ? QStringLiteral("NIE") : QStringLiteral("NO");

    bool ok = false, cancelled = false;
    {
        // This scope closes before a failure message comes up, so the cursor is restored and the
        // main window enabled again by then.
        TWaitCursor wait;
        try {
            TRenderer r(canvas, font, *unit, widths, marking, tx, text);
            if (unit->IsHistory()) {
                // History processes events while it holds a pointer into the unit's block;
                // disabling the main window keeps user input there from reaching the unit
                // meanwhile.
                TDisabledWindow disabled(ViewerServices().Window());
                ok = r.History(progress, &cancelled);
            } else {
                r.Measurement();
                ok = true;
            }
        } catch (const std::bad_alloc&) {
            // Only running out of memory becomes a failure result; other exceptions pass on to the
            // caller.
            ok = false;
        }
    }
    if (ok)
        return TTableTextResult::Done;
    text.clear();
    widths.clear();
    if (cancelled)
        return TTableTextResult::Cancelled;
    if (reportFailure)
        MsgOK(TableTextFailureText(*unit), QStringLiteral("ZEL Ziruvav"), MsgIconWarning);
    return TTableTextResult::Failed;
}

} // namespace ziruvav
