// ZEL-20 binary histories and the two layouts of text tables: tab or blank separated
// (the VR-300 dosemeter program's export is its fullest form) and quoted comma
// separated (TAV-20, PX-17 and PX-18 exports). Each gives one history.
#include "ZiruvavImport.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "Cp1250.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavLevels.h"
#include "ZiruvavVersions.h"

namespace ziruvav {

namespace {

QString Pick(int lang, const char* pl, const char* en) { return ImportText(lang, pl, en); }

bool IsBT(QChar c) { return c == ' ' || c == '\t'; }

// Every label ends with a letter and ":"; a record line (times, flags, levels) has none.
bool MayHoldLabel(const QString& line)
{
    for (qsizetype i = 1; i < line.size(); ++i)
        if (line[i] == ':' && line[i - 1].isLetter())
            return true;
    return false;
}

QString TrimBT(const QString& t)
{
    qsizetype b = 0, e = t.size();
    while (b < e && (IsBT(t[b]) || t[b] == '\r' || t[b] == '\n'))
        ++b;
    while (e > b && (IsBT(t[e - 1]) || t[e - 1] == '\r' || t[e - 1] == '\n'))
        --e;
    return t.mid(b, e - b);
}

// Finds one of the labels (either language, case ignored); rest is what follows it.
bool FindLabel(const TextPair& label, const QString& line, QString* rest)
{
    for (const char* l : {label.pl, label.en}) {
        const QString lab = QString::fromUtf8(l);
        const qsizetype at = line.indexOf(lab, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            if (rest)
                *rest = TrimBT(line.mid(at + lab.size()));
            return true;
        }
    }
    return false;
}

struct TTableReader {
    TImportState& s;
    int kind; // 1 or 2
    int lang = ViewerServices().LanguageIndex();
    bool hasTime = false, hasUsed = false, hasOver = false;

    // The next line of the data set as text; false at a header or the end.
    bool Line(QString* text, qint64* before = nullptr)
    {
        if (before)
            *before = s.In->Pos();
        const QByteArray l = ReadDataLine(s);
        if (s.AtHeader || (l.isEmpty() && s.In->AtEnd()))
            return false;
        *text = plat::FromCp1250(l);
        return true;
    }

    // The next line when it holds the label; otherwise the line is put back.
    bool Labelled(const TextPair& label, QString* rest)
    {
        qint64 at = 0;
        QString line;
        if (Line(&line, &at) && FindLabel(label, line, rest))
            return true;
        s.In->Seek(at);
        return false;
    }

    bool RangeLine(bool withLabel);
    bool StartText(QString text);
    bool Calibration();
    bool ExposureTime();
    bool ColumnHeader(const QString& line);
    bool ConvertQuotedHeader(QString& line);
    bool Records();
    QString NextField(QString& line);
    bool RunText();
    bool RunQuoted();
};

bool ParseNumber(QString t, double* out)
{
    t.replace(',', '.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool ParseLevelText(QString t, int16_t* level)
{
    t = TrimBT(t);
    const qsizetype db = t.indexOf(QStringLiteral("dB"));
    if (db >= 0)
        t.remove(db, 2);
    t = TrimBT(t);
    double v = 0;
    if (!ParseNumber(t, &v))
        return false;
    const int16_t l = RoundToLevel(10.0L * v);
    *level = IsLevelSet(l) ? l : LevelUnset;
    return true;
}

// 1 yes, 0 no, -1 neither.
int ParseYesNo(const QString& t)
{
    const QString u = TrimBT(t).toUpper();
    for (const char* y : {"TAK", "T", "YES", "Y", "1"})
        if (u == QLatin1String(y))
            return 1;
    for (const char* n : {"NIE", "N", "NO", "0"})
        if (u == QLatin1String(n))
            return 0;
    return -1;
}

bool TTableReader::RangeLine(bool withLabel)
{
    qint64 at = 0;
    QString line;
    const bool got = Line(&line, &at);
    QString text;
    if (withLabel) {
        if (!got || !FindLabel(MeasurementRangeLabel, line, &text)) {
            s.In->Seek(at);
            s.RangeLow = 75;
            s.RangeHigh = 135;
            return false;
        }
        s.Vr300 = false;
    } else {
        if (!got)
            return false;
        text = line;
    }
    qsizetype b = 0, e = text.size();
    while (b < e && !text[b].isDigit())
        ++b;
    while (e > b && !text[e - 1].isDigit())
        --e;
    text = text.mid(b, e - b);
    auto isNum = [](QChar c) { return c.isDigit() || c == ',' || c == '.'; };
    qsizetype i = 0;
    while (i < text.size() && isNum(text[i]))
        ++i;
    const QString low = text.left(i);
    const QString point = QLocale().decimalPoint();
    while (i < text.size() && !text[i].isDigit() && QString(text[i]) != point)
        ++i;
    const QString high = text.mid(i);
    double lo = 0, hi = 0;
    if (!ParseNumber(low, &lo) || !ParseNumber(high, &hi) || std::lround(lo) >= std::lround(hi) ||
        std::fabs(lo) > 32000 || std::fabs(hi) > 32000) {
        s.RangeLow = 75;
        s.RangeHigh = 135;
        return false;
    }
    s.RangeLow = int16_t(std::lround(lo));
    s.RangeHigh = int16_t(std::lround(hi));
    return true;
}

// Date groups in the locale's order; then with the first and last exchanged.
bool ParseDatePart(const QString& part, TDateTime* out)
{
    const QString t = TrimBT(part);
    if (t.contains(':')) {
        const QStringList p = t.split(':');
        if (p.size() < 2 || p.size() > 3)
            return false;
        bool ok1 = false, ok2 = false, ok3 = true;
        const int h = p[0].toInt(&ok1), m = p[1].toInt(&ok2), sec = p.size() == 3 ? p[2].toInt(&ok3) : 0;
        return ok1 && ok2 && ok3 && TryEncodeTime(h, m, sec, 0, out);
    }
    QStringList g = t.split(QRegularExpression(QStringLiteral("[-./]")));
    if (g.size() != 3) {
        // day, month name, year
        qsizetype i = 0;
        while (i < t.size() && t[i].isDigit())
            ++i;
        qsizetype j = t.size();
        while (j > i && t[j - 1].isDigit())
            --j;
        const QString mid = TrimBT(t.mid(i, j - i));
        if (i == 0 || j == t.size() || mid.isEmpty())
            return false;
        int month = 0;
        const QLocale loc;
        for (int m = 1; m <= 12; ++m)
            if (mid.startsWith(loc.monthName(m, QLocale::ShortFormat), Qt::CaseInsensitive))
                month = m;
        if (!month)
            return false;
        g = {t.left(i), QString::number(month), t.mid(j)};
        bool a = false, c = false;
        const int day = g[0].toInt(&a), year = g[2].toInt(&c);
        return a && c && (TryEncodeDate(year, month, day, out) || TryEncodeDate(day, month, year, out));
    }
    bool ok[3];
    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = g[i].toInt(&ok[i]);
    if (!ok[0] || !ok[1] || !ok[2])
        return false;
    // The locale's order from its short date format.
    const QString f = QLocale().dateFormat(QLocale::ShortFormat).toLower();
    const qsizetype yi = f.indexOf('y'), mi = f.indexOf('m'), di = f.indexOf('d');
    int order[3] = {2, 1, 0}; // index of day, month, year: d m y
    if (yi >= 0 && mi >= 0 && di >= 0) {
        int pos[3] = {int(di), int(mi), int(yi)};
        for (int k = 0; k < 3; ++k) {
            int rank = 0;
            for (int l = 0; l < 3; ++l)
                if (pos[l] < pos[k])
                    ++rank;
            order[k] = rank;
        }
    } else {
        order[0] = 0;
        order[1] = 1;
        order[2] = 2;
    }
    auto tryOrder = [&](const int* vals) {
        return TryEncodeDate(vals[order[2]], vals[order[1]], vals[order[0]], out);
    };
    if (tryOrder(v))
        return true;
    const int sw[3] = {v[2], v[1], v[0]};
    return tryOrder(sw);
}

void SetStart(TImportState& s, TDateTime t)
{
    int y, mo, d, h, mi, se, ms;
    DecodeDateTime(t, &y, &mo, &d, &h, &mi, &se, &ms);
    s.Year = uint16_t(y);
    s.Month = uint16_t(mo);
    s.Day = uint16_t(d);
    s.Hour = uint16_t(h);
    s.Minute = uint16_t(mi);
    s.Second = uint16_t(se);
    s.Start = t;
}

bool TTableReader::StartText(QString text)
{
    text = TrimBT(text);
    qsizetype cut = text.indexOf('\t');
    if (cut < 0)
        cut = text.indexOf(' ');
    const QString datePart = cut < 0 ? text : text.left(cut);
    const QString timePart = cut < 0 ? QString() : text.mid(cut + 1);
    TDateTime d = 0;
    if (!ParseDatePart(datePart, &d))
        return false;
    TDateTime t = 0;
    if (!timePart.isEmpty() && ParseDatePart(timePart, &t) && t < 1)
        d += t;
    if (d < 1)
        return false;
    SetStart(s, d);
    return true;
}

bool TTableReader::Calibration()
{
    qint64 at = s.In->Pos();
    QString rest;
    if (!Labelled(DoseCalibration, &rest))
        return false;
    int16_t level = 0;
    const qint64 nominalAt = s.In->Pos();
    if (!Labelled(DoseCalNominal, &rest) || !ParseLevelText(rest, &level)) {
        s.In->Seek(nominalAt);
        return false;
    }
    s.CalLevel = level;
    const qint64 factorAt = s.In->Pos();
    if (!Labelled(DoseCalFactor, &rest) || !ParseLevelText(rest, &level)) {
        s.In->Seek(factorAt);
        return false;
    }
    s.CalFactor = level;
    if (!Labelled(DoseCalCheck, &rest)) {
        s.In->Seek(factorAt);
        return false;
    }
    if (FindLabel(CalNotDone, rest, nullptr)) {
        s.CalCheckKind = 0;
    } else if (FindLabel(CalCancelled, rest, nullptr)) {
        s.CalCheckKind = 2;
    } else if (ParseLevelText(rest, &level)) {
        s.CalCheck = level;
        s.CalCheckKind = 1;
    } else {
        s.In->Seek(factorAt);
        return false;
    }
    (void)at;
    s.CalGiven = true;
    return true;
}

bool TTableReader::ExposureTime()
{
    QString rest;
    if (!Labelled(DoseExposureLabel, &rest)) {
        s.ExposureHours = 8;
        s.ExposureMinutes = 0;
        return false;
    }
    qsizetype i = 0;
    while (i < rest.size() && !rest[i].isDigit())
        ++i;
    int hours = 0, minutes = 0;
    while (i < rest.size()) {
        qsizetype j = i;
        while (j < rest.size() && rest[j].isDigit())
            ++j;
        const int number = rest.mid(i, j - i).left(6).toInt();
        qsizetype k = j;
        while (k < rest.size() && !rest[k].isDigit())
            ++k;
        QString unit = rest.mid(j, k - j);
        while (!unit.isEmpty() && unit.back() == ' ')
            unit.chop(1);
        if (unit == QLatin1String("h") && number <= 24)
            hours = number;
        else if (unit == QLatin1String("min") && number < 60)
            minutes = number;
        i = k;
    }
    // 24 hours stay 24 hours (the data unit reads them as one day).
    s.ExposureHours = uint8_t(hours);
    s.ExposureMinutes = uint8_t(minutes);
    s.ExposureSeconds = 0;
    return true;
}

QString TTableReader::NextField(QString& line)
{
    qsizetype b = 0;
    while (b < line.size() && IsBT(line[b]))
        ++b;
    line = line.mid(b);
    if (kind == 2 && line.startsWith('"')) {
        qsizetype i = 0;
        while (i < line.size() && (line[i] == '"' || line[i] == ','))
            ++i;
        const qsizetype q = line.indexOf('"', i);
        QString f;
        if (q < 0) {
            f = line.mid(i);
            line.clear();
        } else {
            f = line.mid(i, q - i);
            qsizetype after = q + 1;
            if (after < line.size() && line[after] == ',')
                ++after;
            line = line.mid(after);
        }
        return f;
    }
    if (kind == 1) {
        qsizetype sep = line.indexOf('\t');
        if (sep < 0)
            sep = line.indexOf(' ');
        if (sep >= 0) {
            QString f = line.left(sep);
            while (!f.isEmpty() && IsBT(f.back()))
                f.chop(1);
            line = line.mid(sep + 1);
            return f;
        }
    }
    QString f = line;
    line.clear();
    return f;
}

// Column codes of a letter's functions: 0 when the name is no function of it.
int FunctionCode(QChar letter, const QString& function)
{
    static const char* const sound[8] = {"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "MPk", "eq"};
    const QChar L = letter.toUpper();
    if (L == 'A' || L == 'C' || L == 'Z') {
        for (int i = 0; i < 8; ++i)
            if (function.compare(QLatin1String(sound[i]), Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    if (L == 'G') {
        if (function.compare(QLatin1String("Smn"), Qt::CaseInsensitive) == 0)
            return 1;
        if (function.compare(QLatin1String("Smx"), Qt::CaseInsensitive) == 0)
            return 2;
        if (function.compare(QLatin1String("eq"), Qt::CaseInsensitive) == 0)
            return 4;
        return 0;
    }
    if (L == 'I')
        return function.compare(QLatin1String("MPk"), Qt::CaseInsensitive) == 0 ? 3 : 0;
    return 0;
}

bool IsInfra(QChar c) { return c == 'G' || c == 'I'; }

bool TTableReader::ColumnHeader(const QString& header)
{
    QStringList fields;
    if (header.contains('\t')) {
        for (const QString& f : header.split('\t'))
            fields << TrimBT(f);
    } else {
        for (const QString& f : TrimBT(header).split(' ', Qt::SkipEmptyParts))
            fields << f;
    }
    hasTime = hasUsed = hasOver = false;
    QStringList params;
    QList<QChar> letters;
    bool sound = false, infra = false;
    for (const QString& f : fields) {
        if (f.isEmpty())
            return false;
        const bool isTime = f.compare(QString::fromUtf8(ColumnTime.pl), Qt::CaseInsensitive) == 0 ||
                            f.compare(QString::fromUtf8(ColumnTime.en), Qt::CaseInsensitive) == 0;
        const bool isUsed = f.compare(QString::fromUtf8(ColumnUsed.pl), Qt::CaseInsensitive) == 0 ||
                            f.compare(QString::fromUtf8(ColumnUsed.en), Qt::CaseInsensitive) == 0;
        const bool isOver = f.compare(QLatin1String(ColumnOver), Qt::CaseInsensitive) == 0;
        if (isTime || isUsed || isOver) {
            if (!params.isEmpty() || (isTime && (hasUsed || hasOver)) || (isUsed && hasOver) ||
                (isTime && hasTime) || (isUsed && hasUsed) || (isOver && hasOver))
                return false;
            hasTime = hasTime || isTime;
            hasUsed = hasUsed || isUsed;
            hasOver = hasOver || isOver;
            continue;
        }
        if (f.size() < 2 || f[0].toUpper() != 'L') {
            s.Detail[DetailBadWeighting] = f.left(1);
            return false;
        }
        const QChar letter = f[1].toUpper();
        if (!QStringLiteral("ACZGI").contains(letter)) {
            s.Detail[DetailBadWeighting] = f.mid(1, 1);
            return false;
        }
        if (!IsInfra(letter) && infra) {
            s.Detail[DetailBadCombination] = QString(letter) + QStringLiteral(", Infra G");
            return false;
        }
        if (IsInfra(letter) && sound) {
            s.Detail[DetailBadCombination] = QString(letter) + ", " + Pick(lang, "Tryb Miernika", "SLM Mode");
            return false;
        }
        if (IsInfra(letter) && s.Vr300) {
            s.Detail[DetailBadMode] = QStringLiteral("VR-300");
            return false;
        }
        (IsInfra(letter) ? infra : sound) = true;
        if (!letters.contains(letter)) {
            letters << letter;
            if (letters.size() > 2) {
                s.Detail[DetailTooManyWeightings] =
                    QString(letters[0]) + ", " + QString(letters[1]) + ", " + QString(letters[2]);
                return false;
            }
        }
        params << f;
        if (params.size() > 6)
            return false;
    }
    if (params.isEmpty())
        return false;
    // The weighting pair.
    QChar a = letters[0], b = letters.size() > 1 ? letters[1] : QChar();
    if (b.isNull())
        b = a == 'A' ? 'C' : a == 'C' ? 'A' : a == 'Z' ? 'Z' : a == 'G' ? 'I' : 'G';
    auto rank = [](QChar c) { return c == 'A' ? 0 : c == 'Z' ? 1 : c == 'C' ? 2 : c == 'G' ? 3 : 4; };
    if (rank(b) < rank(a))
        std::swap(a, b);
    int code = -1;
    if (a == 'A' && b == 'Z')
        code = 0;
    else if (a == 'A' && b == 'C')
        code = 1;
    else if (a == 'Z' && b == 'C')
        code = 2;
    else if (a == 'Z' && b == 'Z')
        code = 3;
    else if (a == 'G' && b == 'I')
        code = 3;
    if (code < 0)
        return false;
    s.Weighting = uint8_t(code);
    s.BlockType = infra ? 3 : 0;
    s.Params.fill(0);
    for (int i = 0; i < params.size(); ++i) {
        const QString& p = params[i];
        int c = FunctionCode(p[1], p.mid(2));
        if (c == 0) {
            s.Detail[DetailBadParameter] = p;
            return false;
        }
        for (int j = 0; j < i; ++j)
            if (params[j].compare(p, Qt::CaseInsensitive) == 0) {
                s.Detail[DetailDuplicatedParameter] = p;
                return false;
            }
        if (!infra && a != b && p[1].toUpper() == b)
            c += 8;
        s.Params[size_t(i)] = uint8_t(c);
    }
    s.ParamCount = uint16_t(params.size());
    s.RecordSize = uint16_t(2 * params.size() + 1);
    if (kind == 1 && fields.size() == 6 && hasTime && hasUsed && hasOver &&
        params[0].compare(QLatin1String(ColumnLAeq), Qt::CaseInsensitive) == 0 &&
        params[1].compare(QLatin1String(ColumnLASmx), Qt::CaseInsensitive) == 0 &&
        params[2].compare(QLatin1String(ColumnLCMPk), Qt::CaseInsensitive) == 0)
        s.Vr300Layout = true;
    if (s.PxLayout && params.size() != 4)
        return false;
    return true;
}

bool TTableReader::Records()
{
    const qint64 remaining = s.In->Size() - s.In->Pos();
    if (s.CountStated && qint64(s.RecordCount) > remaining)
        return false; // more records than the file can hold
    uint32_t count = 0;
    for (;;) {
        if (s.CountStated && count >= s.RecordCount)
            break;
        qint64 at = 0;
        QString line;
        if (!Line(&line, &at)) {
            if (s.CountStated)
                return false;
            break;
        }
        if (kind == 1 && !s.CountStated &&
            (TrimBT(line).isEmpty() ||
             (MayHoldLabel(line) && (FindLabel(DoseExposureLabel, line, nullptr) ||
                                     FindLabel(DoseCommentLabel, line, nullptr))))) {
            s.In->Seek(at);
            break;
        }
        if (kind == 2 && line.startsWith(QLatin1String("-->Nr:"))) {
            while (Line(&line)) {
            }
            break;
        }
        const uint64_t size = uint64_t(count + 1) * s.RecordSize;
        if (size > 0x7FFFFFF0ull)
            return false;
        s.GrowBlock(uint32_t(size));
        auto* r = reinterpret_cast<uint8_t*>(s.Block.data()) + size_t(count) * s.RecordSize;
        uint8_t status = 0;
        if (kind == 1) {
            if (hasTime)
                NextField(line);
            int used = 1, over = 0;
            if (hasUsed && (used = ParseYesNo(NextField(line))) < 0)
                return false;
            if (hasOver && (over = ParseYesNo(NextField(line))) < 0)
                return false;
            if (!used)
                status |= 0x80;
            if (over)
                status |= 1;
        }
        for (int p = 0; p < s.ParamCount; ++p) {
            QString f = NextField(line);
            if (TrimBT(f).isEmpty())
                f = QStringLiteral("0");
            int16_t level = 0;
            if (!ParseLevelText(f, &level))
                return false;
            PutI16(r + 1 + 2 * p, level);
        }
        if (kind == 2) {
            NextField(line);
            double v = 0;
            if (ParseNumber(TrimBT(NextField(line)), &v) && std::llround(v * 100) != 0)
                status |= 1;
        }
        r[0] = status;
        ++count;
    }
    s.RecordCount = count;
    if (count == 0)
        return false;
    if (kind == 1) {
        bool anyUsed = false;
        for (uint32_t i = 0; i < count && !anyUsed; ++i)
            anyUsed = !(uint8_t(s.Block[qsizetype(i) * s.RecordSize]) & 0x80);
        if (!anyUsed)
            s.Block[qsizetype(count - 1) * s.RecordSize] =
                char(uint8_t(s.Block[qsizetype(count - 1) * s.RecordSize]) & 0x7F);
    }
    return true;
}

bool TTableReader::RunText()
{
    RangeLine(true);
    QString rest;
    if (Labelled(DoseSerialLabel, &rest)) {
        s.MeterExtra = rest;
    } else if (Labelled(SerialNumberLabel, &rest)) {
        s.MeterExtra = rest;
        s.Vr300 = false;
    } else {
        s.Vr300 = false;
    }
    if (Labelled(DoseStartLabel, &rest)) {
        if (!StartText(rest))
            return false;
    } else {
        SetStart(s, FromQDateTime(s.FileTime));
        s.Vr300 = false;
    }
    if (Labelled(DoseIntervalLabel, &rest)) {
        QString digits;
        for (QChar c : rest)
            if (c.isDigit())
                digits += c;
        bool ok = false;
        const int v = digits.left(6).toInt(&ok);
        if (!ok || v < 1 || v > 255)
            return false;
        s.Interval = uint32_t(v);
    } else {
        s.Interval = 1;
        s.Vr300 = false;
    }
    if (Labelled(DoseSamplesLabel, &rest)) {
        bool ok = false;
        const qulonglong v = TrimBT(rest).toULongLong(&ok);
        if (!ok || v < 1 || v > 4294967295ull)
            return false;
        s.RecordCount = uint32_t(v);
        s.CountStated = true;
    } else {
        s.Vr300 = false;
    }
    if (!Labelled(DoseDurationLabel, &rest))
        s.Vr300 = false;
    if (!Calibration())
        s.Vr300 = false;
    if (!Labelled(DoseDataLabel, &rest))
        return false;
    QString header;
    if (!Line(&header) || !ColumnHeader(header))
        return false;
    if (uint64_t(s.RecordCount) * s.RecordSize > 0xFFFFFFFFull || s.ParamCount == 0)
        return false;
    if (!Records())
        return false;
    if (!ExposureTime())
        s.Vr300 = false;
    QString line;
    qint64 at = 0;
    if (Line(&line, &at) && FindLabel(DoseCommentLabel, line, nullptr)) {
        while (Line(&line))
            s.Info += TrimBT(line);
    } else {
        s.Vr300 = false;
    }
    return true;
}

bool TTableReader::ConvertQuotedHeader(QString& line)
{
    const QString raw = line;
    QStringList fields;
    QString rest = line;
    while (!TrimBT(rest).isEmpty())
        fields << NextField(rest);
    if (fields.size() < 4)
        return false;
    auto letterOf = [](const QString& t, QChar* out) {
        const QString u = TrimBT(t).toUpper();
        if (u.size() != 1 && u != QLatin1String("LIN"))
            return false;
        *out = u[0] == 'L' ? QChar('Z') : u[0];
        return true;
    };
    QChar main, peak;
    if (!letterOf(fields[0].mid(4), &main) || !letterOf(fields[1].mid(5), &peak))
        return false;
    const QChar timeLetter = TrimBT(fields[2]).left(1).toUpper().isEmpty() ? QChar()
                                                                           : TrimBT(fields[2])[0].toUpper();
    if (timeLetter != 'F' && timeLetter != 'S' && timeLetter != 'I')
        return false;
    // PX layout: exactly these seven fields after the three leading ones.
    if (s.Dosemeter) {
        int commas = 0;
        qsizetype pos = 0;
        // Skip the three leading quoted fields in the raw text.
        for (int quotes = 0; pos < raw.size() && quotes < 6; ++pos)
            if (raw[pos] == '"')
                ++quotes;
        while (pos < raw.size() && raw[pos] == ',' && commas++ < 1)
            ++pos;
        const QString tail = raw.mid(pos);
        s.PxLayout = tail.compare(QStringLiteral("\"Lpk\",\"Leq\",\"Lmx\",\"Lmn\",\"Leqt\",\"OVR\",\"ZA CZAS 1s\""),
                                  Qt::CaseInsensitive) == 0;
        if (!s.PxLayout)
            s.Dosemeter = false;
    }
    if (timeLetter == 'I' && !s.PxLayout)
        return false;
    QStringList names;
    int i = 3;
    for (; i < fields.size(); ++i) {
        const QString f = TrimBT(fields[i]);
        if (f.compare(QLatin1String("Lpk"), Qt::CaseInsensitive) == 0)
            names << QStringLiteral("L") + peak + QStringLiteral("Mpk");
        else if (f.compare(QLatin1String("Leq"), Qt::CaseInsensitive) == 0)
            names << QStringLiteral("L") + main + QStringLiteral("eq");
        else if (f.compare(QLatin1String("Lmx"), Qt::CaseInsensitive) == 0)
            names << QStringLiteral("L") + main + timeLetter + QStringLiteral("mx");
        else if (f.compare(QLatin1String("Lmn"), Qt::CaseInsensitive) == 0)
            names << QStringLiteral("L") + main + timeLetter + QStringLiteral("mn");
        else
            break;
    }
    uint32_t interval = 0;
    for (; i < fields.size(); ++i) {
        const QString f = fields[i];
        if (!f.contains(QLatin1String("ZA CZAS ")))
            continue;
        if (!f.startsWith(QLatin1String("ZA CZAS ")))
            return false;
        const QString t = f.mid(8);
        qsizetype j = 0;
        while (j < t.size() && t[j].isDigit())
            ++j;
        if (j == 0)
            return false;
        const qulonglong n = t.left(std::min<qsizetype>(j, 9)).toULongLong();
        QString unit = t.mid(j);
        if (unit.endsWith('.'))
            unit.chop(1);
        const qulonglong secs = (unit == QLatin1String("min") || unit == QLatin1String("m")) ? n * 60 : n;
        if (secs == 0 || secs > 255)
            return false;
        interval = uint32_t(secs);
        break;
    }
    if (interval == 0)
        return false;
    s.Interval = interval;
    line = names.join('\t');
    return true;
}

bool TTableReader::RunQuoted()
{
    auto quoted = [](const QString& l) {
        const qsizetype a = l.indexOf('"');
        const qsizetype b = a < 0 ? -1 : l.indexOf('"', a + 1);
        return b < 0 ? QString() : l.mid(a + 1, b - a - 1);
    };
    QString line;
    if (!Line(&line))
        return false;
    {
        const QString d = TrimBT(quoted(line));
        const QStringList g = d.split('.');
        if (g.size() != 3)
            return false;
        bool ok[3];
        int v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = g[i].toInt(&ok[i]);
        if (!ok[0] || !ok[1] || !ok[2])
            return false;
        int year = v[0];
        if (year < 90)
            year += 2000;
        else if (year < 100)
            year += 1900;
        TDateTime date = 0;
        if (!TryEncodeDate(year, v[1], v[2], &date))
            return false;
        SetStart(s, date);
    }
    if (!RangeLine(false))
        return false;
    QString first, second;
    if (!Line(&first) || !Line(&line))
        return false;
    {
        const QStringList g = TrimBT(quoted(line)).split(':');
        bool ok[3] = {false, false, false};
        int v[3] = {0, 0, 0};
        for (int i = 0; i < g.size() && i < 3; ++i)
            v[i] = g[i].toInt(&ok[i]);
        TDateTime t = 0;
        if (g.size() != 3 || !ok[0] || !ok[1] || !ok[2] || !TryEncodeTime(v[0], v[1], v[2], 0, &t))
            return false;
        SetStart(s, s.Start + t);
    }
    if (!Line(&second))
        return false;
    QString header = first + second;
    if (!ConvertQuotedHeader(header) || !ColumnHeader(header))
        return false;
    return Records();
}

} // namespace

namespace {

void ReadTable(TImportState& s, int kind)
{
    TTableReader r{s, kind};
    s.Success = kind == 1 ? r.RunText() : r.RunQuoted();
    if (s.Success)
        MakeImportedUnit(KindHistory, s);
    else
        s.ErrorCode = -1;
}

} // namespace

void ReadTextTable(TImportState& s) { ReadTable(s, 1); }

void ReadQuotedTable(TImportState& s) { ReadTable(s, 2); }

void ReadZel20Binary(TImportState& s)
{
    s.Success = false;
    s.ErrorCode = -1;
    TImportStream& in = *s.In;
    uint8_t two[2];
    if (!in.ReadExact(reinterpret_cast<char*>(two), 2))
        return;
    const int length = GetU16(two);
    QByteArray info;
    if (!in.ReadExact(info, length))
        return;
    const int lang = ViewerServices().LanguageIndex();
    if (length > 0) {
        if (!s.Info.isEmpty())
            s.Info += "\r\n";
        s.Info += Pick(lang, "Informacje o mierniku: ", "Meter info: ");
        bool version = false, zel = false, maker = false;
        QString serial;
        for (const QByteArray& raw : info.split('\0')) {
            if (raw.isEmpty())
                continue;
            const QString line = plat::FromCp1250(raw);
            s.Info += "\r\n" + line;
            QString vt;
            int vn = 0;
            if (ParseVersionLine(line, &vt, &vn))
                version = true;
            QString sn;
            if (IsSerialNumberText(TrimBT(line), &sn))
                serial = sn;
            if (line.contains(QLatin1String("ZEL-20"), Qt::CaseInsensitive))
                zel = true;
            if (line.contains(QLatin1String("TAVORIX"), Qt::CaseInsensitive))
                maker = true;
        }
        if (!version || serial.isEmpty() || !zel || !maker)
            return;
        s.MeterName += ' ' + serial;
    }
    QByteArray header;
    if (!in.ReadExact(header, 30))
        return;
    s.RangeLow = s.RangeHigh = -32768;
    const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
    s.Second = h[19];
    s.Minute = h[20];
    s.Hour = h[21];
    s.Day = h[22];
    s.Month = h[23];
    s.Year = GetU16(h + 24);
    if (!EncodeStart(s))
        return;
    const int type = h[1];
    if (type > 8) {
        s.Detail[DetailBadMode] = s.MeterName;
        return;
    }
    static const struct { int rangeLo, rangeHi, wLo, wHi, maxParam, values; } table[4] = {
        {1, 3, 0, 3, 16, 1}, {0, 3, 1, 3, 3, 9}, {0, 3, 1, 3, 2, 29}, {1, 3, 3, 3, 4, 1}};
    if (type > 3)
        return;
    const auto& row = table[type];
    if (h[2] < row.rangeLo || h[2] > row.rangeHi || h[3] < row.wLo || h[3] > row.wHi)
        return;
    int count = 0;
    while (count < 6 && h[11 + count] != 0) {
        if (h[11 + count] > row.maxParam)
            return;
        ++count;
    }
    if (count == 0)
        return;
    const int recordSize = GetU16(h + 17);
    if (recordSize != count * row.values * 2 + 1)
        return;
    const int32_t records = GetI32(h + 26);
    if (records < 0)
        return;
    const qint64 dataSize = qint64(records) * recordSize;
    if (dataSize > in.Size() - in.Pos() || 30 + dataSize > 0x7FFFFFFF)
        return;
    s.Block = header;
    s.Block.resize(30 + dataSize);
    if (!in.ReadExact(s.Block.data() + 30, dataSize))
        return;
    s.Success = true;
    MakeImportedUnit(KindHistory, s);
}

} // namespace ziruvav
