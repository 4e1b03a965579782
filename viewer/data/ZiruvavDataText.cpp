// The data unit's header rows and its information text, in the current language.
#include "ZiruvavData.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "ViewerServices.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavVersions.h"

namespace ziruvav {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// These values index kHeaderLabels, so a new row needs its entry at the same place in both lists.
enum HeaderLabel {
    LFormatVersion, LFile, LCategory, LType, LDefaultName, LUserName, LMainComment, LDataComment,
    LUsedMeter, LMemoryCell, LDateTime, LDuration, LInterval, LExposure, LMode, LRange, LWeighting,
    LTimeWeighting, LHeater, LParameters, LSamples, LSkippedSamples, LSkippedBands
};

const TextPair kHeaderLabels[] = {
    {"Wersja formatu danych", "Data format version"},
    {"Plik danych", "File"},
    {"Kategoria danych", "Data category"},
    {"Typ danych", "Data type"},
    {"Nazwa domyślna", "Default name"},
    {"Nazwa użytkownika", "User name"},
    {"Komentarz główny", "Main comment"},
    {"Komentarz danych", "Data comment"},
    {"Użyty miernik", "Used meter"},
    {"Nr komórki pamięci", "Memory cell no"},
    {"Data i czas pomiaru", "Measurement date/time"},
    {"Czas trwania pomiaru", "Measurement duration"},
    {"Okres rejestracji", "Registration interval"},
    {"Czas narażenia", "Exposure time"},
    {"Tryb pracy", "Operating mode"},
    {"Zakres", "Measurement range"},
    {"Charakterystyka", "Frequency weighting"},
    {"Stała czasowa", "Time weighting"},
    {"Grzanie mikrofonu", "Microphone heater"},
    {"Danych na próbkę", "Parameters per sample"},
    {"Ilość próbek", "Samples"},
    {"Pominiętych próbek", "Skipped samples"},
    {"Pominięte pasma", "Skipped bands"},
};

const TextPair kCreatedManually = {"dane utworzone ręcznie", "data created manually"};
const TextPair kImportedFromFile = {"dane zaimportowane z pliku", "data imported from file"};
const TextPair kWas = {"było ", "was "};

// The order matters twice: it indexes kInfoLabels, and InfoText splits its output after IImported,
// so a label's place decides which of the two texts it lands in.
enum InfoLabel {
    IFormatVersion, IDataId, IInternalName, IUserName, IMeter, IMeterType, IDosemeter, ICreated,
    IImported, IEdited, IMerged, InfoLabelCount
};
const TextPair kInfoLabels[InfoLabelCount] = {
    {"Wersja formatu danych: ", "Data format version: "},
    {"Identyfikator danych: ", "Data ID: "},
    {"Nazwa wewnętrzna: ", "Internal name: "},
    {"Nazwa użytkownika: ", "User name: "},
    {"Miernik: ", "Meter: "},
    {"Typ miernika: ", "Meter type: "},
    {"Tryb dozymetru: ", "Dosemeter mode: "},
    {"Dane utworzone ręcznie: ", "Data created manually: "},
    {"Import z pliku: ", "Data imported from file: "},
    {"Edycja przez użytkownika: ", "Data edited by user: "},
    {"Dane połączone: ", "Merged data: "},
};

// Removes only complete CRLF pairs at either end; a single CR or LF and all inner breaks stay.
QString StripCrLfPairs(QString text)
{
    while (text.startsWith(kCrLf))
        text.remove(0, 2);
    while (text.endsWith(kCrLf))
        text.chop(2);
    return text;
}

// Shortens each run of tabs to one tab by looking at the last character already written.
QString CollapseTabs(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (!(c == QLatin1Char('\t') && out.endsWith(QLatin1Char('\t'))))
            out += c;
    return out;
}

QString Two(long long v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// Leading zero units are left out, and a unit is padded to two digits only after a larger one: 1,
// 5, 9 gives "1h 05min 09s", 0, 5, 9 gives "5min 09s" and 0, 0, 9 gives "9s".
QString DurationText(long long h, long long m, long long s)
{
    QString text;
    if (h > 0)
        text += QString::number(h) + QStringLiteral("h ");
    if (h > 0 || m > 0)
        text += (h > 0 ? Two(m) : QString::number(m)) + QStringLiteral("min ");
    text += ((h > 0 || m > 0) ? Two(s) : QString::number(s)) + QStringLiteral("s");
    return text;
}

QString JoinHeaderRows(const QStringList& labels, const QStringList& values)
{
    QStringList lines;
    // Both lists must run in parallel; the loop goes by the labels and reads the value at the same
    // index.
    for (qsizetype i = 0; i < labels.size(); ++i)
        lines << labels[i] + QStringLiteral(":\t") + values[i];
    return lines.join(kCrLf);
}

QString DurationTextOfSeconds(long long total)
{
    // Hours are not turned into days: 90061 seconds give "25h 01min 01s".
    return DurationText(total / 3600, total / 60 % 60, total % 60);
}

} // namespace

QString TData::IndentContinuationLines(const QString& text)
{
    QString out = text;
    // A tab after each break puts continuation lines under the value, which itself follows a tab
    // in the joined row.
    return out.replace(kCrLf, kCrLf + QLatin1Char('\t'));
}

// Fills labels and values from the block header and the unit's own fields, row by row in display
// order. Both lists are emptied first. Without an object the file and the main comment are shown
// as none.
void TData::HeaderTextWith(const TDataObjectInfo* object, QStringList& labels, bool showAll, bool indent,
                           QStringList& values)
{
    labels.clear();
    values.clear();
    // Adding to both lists in one place keeps a label and its value at the same index, as
    // JoinHeaderRows needs.
    auto row = [&](HeaderLabel label, const QString& value) {
        labels << kHeaderLabels[label].Pick();
        values << value;
    };
    auto indented = [&](const QString& v) { return indent ? IndentContinuationLines(v) : v; };
    const QString none = WordNone.Pick();
    const uint8_t* b = BlockData();
    const int type = BlockType();
    const bool history = IsHistory();
    // The type is tested first, so the interval byte is read only from a block of type 4 that is
    // not a history.
    const bool doseWithInterval = !history && type == 4 && b[meas::DoseInterval] != 0;

    row(LFormatVersion, m_formatVersion);
    row(LFile, (object && object->onDisk) ? object->fileName : none);
    row(LCategory, (IsProcessed() ? WordProcessedData : WordInputData).Pick());
    row(LType, (history ? WordHistory : WordMeasure).Pick());
    if (!m_userName.isEmpty() || showAll)
        row(LDefaultName, m_internalName);
    if (m_userName.isEmpty() || showAll)
        row(LUserName, !m_userName.isEmpty()           ? m_userName
                       : !m_previousUserName.isEmpty() ? m_previousUserName
                                                       : none);
    {
        const QString comment = object ? StripCrLfPairs(object->comment) : QString();
        row(LMainComment, comment.isEmpty() ? none : indented(comment));
    }
    {
        QString comment = StripCrLfPairs(m_dataComment);
        if (showAll)
            comment = CollapseTabs(comment);
        const QString note = StripCrLfPairs(m_note);
        QString text = comment;
        // The break is added only between two texts that both have content, so neither a comment
        // nor a note alone gets an empty line.
        if (!comment.isEmpty() && !note.isEmpty())
            text += kCrLf;
        text += note;
        row(LDataComment, text.isEmpty() ? none : indented(text));
    }
    {
        QString meter = MeterText();
        if (m_createdManually || m_imported) {
            meter += kCrLf;
            if (indent)
                meter += QLatin1Char('\t');
            bool written = false;
            const QString contains = WordContains.Pick() + QLatin1Char(' ');
            if (m_createdManually) {
                // In a merged unit a flag other than 255 is worded as "contains" the origin, while
                // 255 states it for the unit as a whole. InfoText applies the same rule through
                // flagWord.
                if (m_merged && m_createdManually != 255)
                    meter += contains;
                meter += kCreatedManually.Pick();
                written = true;
            }
            if (m_imported) {
                // Both origins share one line, so the second needs a comma if the first has been
                // written.
                if (written)
                    meter += QStringLiteral(",  ");
                if (m_merged && m_imported != 255)
                    meter += contains;
                meter += kImportedFromFile.Pick();
            }
        }
        row(LUsedMeter, meter);
    }
    if (!m_memoryCells.empty()) {
        QStringList cells;
        // Cells are stored from 0 and shown from 1. The sum is made in int, so a stored 65535
        // shows as 65536 and doesn't wrap to 0.
        for (uint16_t c : m_memoryCells)
            cells << QString::number(static_cast<int>(c) + 1);
        row(LMemoryCell, cells.join(QStringLiteral(", ")));
    }
    {
        const TDateTime start = StartTime();
        QString text = FormatDateTime(start);
        if (history || doseWithInterval) {
            const TDateTime end = EndTime();
            // For a history the interval is added to EndTime so that the last record's span is
            // covered. The division drops fractions of a second: 1500 ms moves the shown end by 1
            // s, while the length in brackets below counts all 1500 ms.
            const TDateTime shownEnd = history ? end + (IntervalMs() / 1000) / 86400.0 : end;
            const double ms = (end - start) * MsPerDay + (history ? IntervalMs() : 0);
            // Times are fractions of a day held in floating point; rounding to the nearest second
            // absorbs the small error of the subtraction.
            const long long seconds = std::llround(ms / 1000.0);
            text += QString::fromUtf8(" ÷ ") + FormatDateTime(shownEnd) + QStringLiteral("  (") +
                    DurationTextOfSeconds(seconds) + QLatin1Char(')');
        }
        row(LDateTime, text);
    }
    {
        int h = 0, m = 0, s = 0;
        // The row is left out altogether when no duration can be given.
        if (MeasurementDuration(&h, &m, &s))
            row(LDuration, DurationText(h, m, s));
    }
    if (history || doseWithInterval) {
        const uint32_t ms = IntervalMs();
        // From one second up only whole seconds are shown: 125 gives "125ms" and 1500 gives "1s".
        row(LInterval, ms > 999 ? QString::number(ms / 1000) + QStringLiteral("s")
                                : QString::number(ms) + QStringLiteral("ms"));
    }
    // The exposure fields are read from the measure header, so histories are kept out. Types 4 and
    // 0 store separate bytes for the parts of the time, while type 5 holds one 32-bit number of
    // seconds: 3725 splits into 1, 2 and 5.
    if (!history) {
        const int w = b[meas::Weighting];
        if (type == 4 && w == 0) {
            row(LExposure, FormatStartTime(QStringLiteral("%.1uh %.2umin %.2us"), b[meas::DoseExposureHours],
                                           b[meas::DoseExposureMinutes], b[meas::DoseExposureSeconds], 0, 0, 0));
        } else if (type == 5) {
            const uint32_t total = GetU32(b + meas::Exposure32);
            row(LExposure, FormatStartTime(QStringLiteral("%.1uh %.2umin %.2us"), (total / 3600) % 24,
                                           (total / 60) % 60, total % 60, 0, 0, 0));
        } else if (type == 0 && (w == 0 || w == 1)) {
            row(LExposure, FormatStartTime(QStringLiteral("%.1uh %.2umin"), b[meas::ExposureHours],
                                           b[meas::ExposureMinutes], 0, 0, 0, 0));
        }
    }
    {
        QString mode = ModeText(type);
        // Leading blanks of the mode text are removed so that the value starts right at its
        // column.
        while (mode.startsWith(QLatin1Char(' ')))
            mode.remove(0, 1);
        row(LMode, mode.toUpper());
    }
    {
        const int16_t low = RangeLow(), high = RangeHigh();
        // The row is present even when the ends don't form a range; its value is then empty.
        row(LRange, low < high ? QString::number(low) + QString::fromUtf8(" ÷ ") + QString::number(high) +
                                     QStringLiteral("dB")
                               : QString());
    }
    row(LWeighting, WeightingText());
    if (type == 2) {
        const int tw = TimeWeightingCode();
        row(LTimeWeighting, tw == 0 ? QStringLiteral("SLOW") : tw == 1 ? QStringLiteral("FAST") : QString());
    }
    if (IsAnalyserData()) {
        const uint8_t heater = HeaderHeater();
        QString text = (heater ? WordHeaterOn : WordHeaterOff).Pick();
        // In a merged history a heater code above 1 puts the heater wording into the past tense
        // with the "was" prefix.
        if (history && m_merged && heater > 1)
            text = kWas.Pick() + text;
        row(LHeater, text);
    }
    if (history) {
        row(LParameters, QString::number(ParameterCount()));
        row(LSamples, QString::number(RecordCount()));
        if (IsProcessed())
            row(LSkippedSamples, QString::number(SkippedRecordCount()));
    }
    if (IsProcessed() && (type == 1 || type == 2)) {
        // Bands are named through BandName with the total count, since the name depends on how
        // many bands there are as well as on the position.
        QStringList off;
        for (int band = 0; band < m_bandCount; ++band)
            if (m_bandUse[band] == 0)
                off << BandName(m_bandCount, band);
        row(LSkippedBands, off.isEmpty() ? none : off.join(QLatin1Char(' ')));
    }
}

void TData::HeaderText(TTreeNode* node, QStringList& labels, bool showAll, bool indent, QStringList& values)
{
    // Without a node there is no object to ask the viewer about, so a null object is passed on.
    if (!node) {
        HeaderTextWith(nullptr, labels, showAll, indent, values);
        return;
    }
    TViewerServices& viewer = ViewerServices();
    TDataObjectInfo object;
    object.onDisk = viewer.IsObjectOnDisk(node);
    object.fileName = viewer.GetObjectFileName(node);
    object.comment = viewer.GetObjectComment(node);
    HeaderTextWith(&object, labels, showAll, indent, values);
}

QString TData::HeaderTextLines(TTreeNode* node, bool indent, bool showAll)
{
    QStringList labels, values;
    HeaderText(node, labels, showAll, indent, values);
    return JoinHeaderRows(labels, values);
}

QString TData::HeaderTextLinesWith(const TDataObjectInfo* object, bool indent, bool showAll)
{
    QStringList labels, values;
    HeaderTextWith(object, labels, showAll, indent, values);
    return JoinHeaderRows(labels, values);
}

// Lays out the unit's information as two texts with aligned values. Widths come from textWidth, or
// from the number of characters when none is given; screenWidth must be in the same measure. Any
// of the output pointers may be null.
void TData::InfoText(const std::function<int(const QString&)>& textWidth, int screenWidth, int lang,
                     QStringList* sources, QString* first, QString* second) const
{
    auto flagWord = [&](uint8_t flag) {
        if (flag == 0)
            return WordNo.Pick(lang);
        if (m_merged && flag != 255)
            return WordContains.Pick(lang);
        return WordYes.Pick(lang);
    };
    QString values[InfoLabelCount];
    values[IFormatVersion] = m_formatVersion;
    // The id goes through uint32_t so that a negative one shows as eight hex digits: -1 gives
    // 0xFFFFFFFF.
    values[IDataId] = QStringLiteral("0x") +
                      QStringLiteral("%1").arg(static_cast<uint32_t>(m_dataId), 8, 16, QLatin1Char('0')).toUpper();
    values[IInternalName] = m_internalName;
    values[IUserName] = m_userName;
    values[IMeter] = MeterText();
    values[IMeterType] = QString::number(m_meterTypeCode);
    if (!m_meterTypeText.isEmpty())
        values[IMeterType] += QStringLiteral(" (") + m_meterTypeText + QLatin1Char(')');
    values[IDosemeter] = flagWord(m_dosemeterMode);
    values[ICreated] = flagWord(m_createdManually);
    values[IImported] = flagWord(m_imported);
    values[IEdited] = flagWord(m_editedByUser);
    values[IMerged] = (m_merged ? WordYes : WordNo).Pick(lang);

    const auto measure = [&](const QString& t) { return textWidth ? textWidth(t) : int(t.size()); };
    int widest = 0;
    // The widest label in the chosen language sets the column that the others are padded to.
    for (const TextPair& l : kInfoLabels)
        widest = std::max(widest, measure(l.Pick(lang)));
    QString labels[InfoLabelCount];
    for (int i = 0; i < InfoLabelCount; ++i) {
        QString l = kInfoLabels[i].Pick(lang);
        // Blanks are added until the label reaches the widest one. It may pass it by less than one
        // blank, and the tab that follows evens this out.
        while (measure(l) < widest) {
            const int before = measure(l);
            l += QLatin1Char(' ');
            if (measure(l) <= before)
                break;   // a font without a width for blanks
        }
        labels[i] = l + QLatin1Char('\t');
    }

    const int third = screenWidth / 3;
    // A meter row wider than a third of the screen is broken at its commas, and the continuation
    // lines are indented to the value column.
    if (measure(labels[IMeter] + values[IMeter]) > third) {
        QString indentText;
        // The limit of 200 ends the loop for a font in which blanks add no width.
        while (measure(indentText + QLatin1Char(' ')) <= widest && indentText.size() < 200)
            indentText += QLatin1Char(' ');
        indentText += QLatin1Char('\t');
        const QStringList parts = values[IMeter].split(QStringLiteral(", "));
        QStringList lines;
        QString line;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QString part = parts[i];
            while (part.startsWith(QLatin1Char(' ')))
                part.remove(0, 1);
            // The split removed the commas, so they are put back after each part but the last; a
            // wrapped line thus ends with its comma.
            if (i + 1 < parts.size())
                part += QStringLiteral(", ");
            // The check for an empty line lets a part that is too wide by itself stand on its own
            // line, and no empty line is written before it. The label column counts towards the
            // width, because the indent takes up that room.
            if (!line.isEmpty() && measure(line + part) + widest >= third) {
                lines << line;
                line.clear();
            }
            line += part;
        }
        if (!line.isEmpty())
            lines << line;
        values[IMeter] = lines.join(kCrLf + indentText);
    }

    // The caller's list is replaced only for imported data in a format later than 2.30. Otherwise
    // it keeps its old content, so a caller that reuses a list must clear it.
    if (sources && m_imported && CompareDataVersions(m_formatVersion, QStringLiteral("2.30")) > 0) {
        sources->clear();
        // Names are separated by a vertical bar and empty pieces are dropped: "a||b" gives two
        // entries.
        for (const QString& s : m_sourceFiles.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            *sources << s;
    }

    QStringList a, b;
    for (int i = 0; i <= IImported; ++i)
        a << labels[i] + values[i];
    for (int i = IEdited; i <= IMerged; ++i)
        b << labels[i] + values[i];
    if (first)
        *first = a.join(kCrLf);
    if (second)
        *second = b.join(kCrLf);
}

void TData::InfoText(const QFont& font, int lang, QStringList* sources, QString* first, QString* second) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a width of 1024 is assumed, so the wrapping still has a limit to work with.
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    InfoText([&font](const QString& text) { return TextWidth(font, text); }, screenWidth, lang, sources, first,
             second);
}

} // namespace ziruvav
