// ZEL-40 measurement (".ZLM") and history (".ZLH") files: one record per file after
// the marker, the format version, meter name, serial number, the data offset, a
// header, the settings of the mode, a comment and, at the data offset, the levels in
// hundredths of dB. The reader turns it into a raw block of type 5 to 8.
#include "ZiruvavImport.h"

#include <algorithm>

#include "Cp1250.h"
#include "ViewerServices.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

// Rounds hundredths of a dB to tenths, halves away from zero: 6545 becomes 6550 / 10 = 655 and
// -6545 becomes -655, as integer division cuts towards zero. A value that IsLevelSet refuses
// passes unchanged, so that a marker is not scaled into a real level.
int16_t HundredthsToLevel(int16_t word)
{
    if (!IsLevelSet(word))
        return word;
    int v = word;
    // The clamps keep the sum inside 16 bits, so the quotient ends at -3276 or 3276.
    if (v < 0)
        v = v < -32762 ? -32767 : v - 5;
    else
        v = v > 32761 ? 32766 : v + 5;
    return int16_t(v / 10);
}

namespace {

QString Pick(int lang, const char* pl, const char* en) { return ImportText(lang, pl, en); }

// Drops what stands before the first digit and after the last one, then everything from the first
// dot on: "v1.05" gives 1. Text with no digits, or with other characters left among them, gives 0,
// which Run does not treat as too new.
int WholeVersion(QString t)
{
    qsizetype b = 0;
    while (b < t.size() && !t[b].isDigit())
        ++b;
    qsizetype e = t.size();
    while (e > b && !t[e - 1].isDigit())
        --e;
    t = t.mid(b, e - b);
    const qsizetype dot = t.indexOf('.');
    if (dot >= 0)
        t.truncate(dot);
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : 0;
}

bool WholeNumber(const QString& t)
{
    // Without this test a serial number such as "12/" would pass the check in Run.
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    return true;
}

// Takes hundredths of a dB and shows three significant digits with two decimals: 9412 gives
// 94.10dB and 11403 gives 114.00dB, with the decimal point of the locale.
QString Hundredths(int16_t v)
{
    if (!IsLevelSet(v))
        return QStringLiteral("?");
    return FormatFixed(v / 100.0L, 3, 2) + QStringLiteral("dB");
}

// The state of one import: Run reads the parts in file order from s.In, keeps the levels in data
// and fills s.Block from them. Fields of s set before a failure stay set.
struct TZel40Reader {
    TImportState& s;
    int kind;
    QByteArray data;

    // Moves one 16-bit level from data to the block and converts it to tenths on the way. A pair
    // of offsets that does not fit both buffers is skipped, which leaves the block's zero bytes in
    // place, so s.Block must have its final size first.
    void Copy(int dataOffset, int blockOffset)
    {
        if (dataOffset < 0 || dataOffset + 2 > data.size() || blockOffset < 0 ||
            blockOffset + 2 > s.Block.size())
            return;
        const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
        auto* b = reinterpret_cast<uint8_t*>(s.Block.data());
        PutI16(b + blockOffset, HundredthsToLevel(GetI16(d + dataOffset)));
    }

    // Reads 0 past the end of data; i must not be negative.
    uint8_t DataByte(int i) const { return i < data.size() ? uint8_t(data[i]) : 0; }

    bool Run();
};

// The strings have no fixed length, so each part is found only by reading the one before it, from
// byte 12 on. A false result refuses the record and leaves the error state to ReadZel40Record.
bool TZel40Reader::Run()
{
    TImportStream& in = *s.In;
    const int lang = ViewerServices().LanguageIndex();
    in.Seek(12);
    int n = 0;
    const QByteArray version = ReadZeroString(0, s, &n);
    if (n == 0)
        return false;
    // Only the whole part counts, so 1.9 is still accepted. The code -6 is the one error that
    // ReadZel40Record does not replace.
    if (WholeVersion(QString::fromLatin1(version)) > WholeVersion(QStringLiteral("1"))) {
        s.ErrorCode = -6;
        return false;
    }
    const QByteArray name = ReadZeroString(0, s, &n);
    if (n == 0)
        return false;
    s.MeterName = plat::FromCp1250(name);
    QString serial = plat::FromCp1250(ReadZeroString(0, s, &n));
    if (n == 0)
        return false;
    // Leading zeros go, but one stays in front of the slash: "0012/05" becomes "12/05" and "000/7"
    // becomes "0/7".
    while (serial.size() >= 2 && serial[0] == '0' && serial[1] != '/')
        serial.remove(0, 1);
    const qsizetype slash = serial.indexOf('/');
    if (slash < 0 || !WholeNumber(serial.left(slash)) || !WholeNumber(serial.mid(slash + 1)))
        return false;
    s.MeterExtra = serial;

    uint8_t four[4];
    if (!in.ReadExact(reinterpret_cast<char*>(four), 4))
        return false;
    // Counted from the start of the file, as the Seek below uses it.
    const qint64 dataOffset = GetU32(four);
    if (dataOffset >= in.Size())
        return false;
    const int headerSize = kind == 0 ? Zel40MeasHeaderSize : Zel40HistHeaderSize;
    QByteArray header;
    if (!in.ReadExact(header, headerSize))
        return false;
    const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
    const int mode = h[headerSize - 1];
    // Must come before mode is used as an index into the size tables, which decide how many
    // settings bytes are read.
    if (mode > 3)
        return false;
    const uint8_t type = uint8_t(5 + mode);
    QByteArray settings;
    if (!in.ReadExact(settings, kind == 0 ? Zel40MeasSettingsSize[mode] : Zel40HistSettingsSize[mode]))
        return false;
    const auto* st = reinterpret_cast<const uint8_t*>(settings.constData());
    // The levels must lie behind the parts read so far.
    if (dataOffset < in.Pos())
        return false;
    // The comment lies between the settings and the levels. Its n is not tested, so a record is
    // not refused for lack of a comment.
    const QByteArray comment = ReadZeroString(dataOffset, s, &n);
    s.Info = plat::FromCp1250(comment);
    in.Seek(dataOffset);

    uint32_t interval = 0;
    qint64 dataSize = 0;
    if (kind == 0) {
        dataSize = Zel40MeasLevelSize[mode];
    } else {
        static const uint8_t codes[9] = {0, 1, 2, 5, 10, 12, 15, 30, 60};
        // The place of the interval code in the settings depends on the mode. Codes 0 to 8 index
        // the table, so code 4 gives 10; in modes 1 to 3 an interval of 0 becomes 1.
        const uint8_t code = st[mode == 0 ? 26 : mode == 3 ? 16 : 17];
        if (code > 8)
            return false;
        interval = codes[code];
        if (mode >= 1 && interval == 0)
            interval = 1;
        // History has no stored length: everything from the data offset to the end of the file
        // counts as records.
        dataSize = in.Size() - in.Pos();
    }
    if (dataSize <= 0 || !in.ReadExact(data, dataSize))
        return false;

    s.Second = h[0];
    s.Minute = h[1];
    s.Hour = h[2];
    s.Day = h[3];
    s.Month = h[4];
    s.Year = GetU16(h + 5);
    EncodeStart(s); // an impossible date leaves the start 0

    // Calibration comment, labels padded with tabs to the widest.
    {
        const QFont font = ViewerServices().Font();
        QString labels[5] = {
            " - " + Pick(lang, "Poziom kalibratora", "Calibrator level") + ": \t",
            " - " + Pick(lang, "Poprawka pola swobodnego", "Free field correction") + ": \t",
            " - " + Pick(lang, "Korekcja częstotliwościowa", "Frequency weighting") + ": \t",
            " - " + Pick(lang, "Data", "Date") + ": \t",
            " - " + Pick(lang, "Współczynnik kalibracji", "Calibration factor") + ": \t",
        };
        int widest = 0;
        for (const QString& l : labels)
            widest = std::max(widest, TabbedTextWidth(font, l));
        // Tab stops decide how far one tab moves, so the width is measured again after each one.
        // The guard ends the loop after 64 tabs if the width never reaches the widest label.
        for (QString& l : labels)
            for (int guard = 0; guard < 64 && TabbedTextWidth(font, l) < widest; ++guard)
                l += '\t';
        const char* letters[3] = {"A", "C", "Z"};
        // The calibration date is stored from seconds up to the year, in header bytes 14 to 20,
        // and is printed without a validity check.
        const QString date = QString::asprintf("%.4u-%.2u-%.2u %.2u:%.2u:%.2u", unsigned(GetU16(h + 19)),
                                               unsigned(h[18]), unsigned(h[17]), unsigned(h[16]),
                                               unsigned(h[15]), unsigned(h[14]));
        s.DataComment = Pick(lang, "Kalibracja", "Calibration") + "\r\n" + labels[0] +
                        Hundredths(GetI16(h + 7)) + "\r\n" + labels[1] + Hundredths(GetI16(h + 9)) +
                        "\r\n" + labels[2] + (h[13] <= 2 ? letters[h[13]] : "?") + "\r\n" + labels[3] +
                        date + "\r\n" + labels[4] + Hundredths(GetI16(h + 11));
    }
    // In hundredths of a dB, so 100 or 140 dB; 0 means an unknown range code and leaves the upper
    // end of the range unset.
    const int16_t rangeHigh = h[21] == 0 ? 10000 : h[21] == 1 ? 14000 : 0;

    // Limits.
    int limitFrom = mode == 0 ? 10 : mode == 3 ? 8 : 5;
    int limitCount = mode == 0 ? 8 : mode == 3 ? 4 : 6;
    // Limits stay in hundredths, unlike the levels; LevelRangeState divides them by 10 before it
    // compares.
    for (int i = 0; i < limitCount; ++i)
        s.Limits[size_t(i)] = GetI16(st + limitFrom + 2 * i);
    uint8_t weighting = 0;
    if (mode == 0)
        weighting = uint8_t((st[4] & 0x0F) | ((st[5] & 0x0F) << 4));
    else if (mode <= 2)
        weighting = st[4];
    uint32_t exposure = mode == 0 ? GetU32(st + 6) : mode == 3 ? GetU32(st + 4) : 28800;

    int blockSize = 0;
    int bytesPerParam = 0;
    if (kind == 0) {
        blockSize = Zel40MeasBlockSize[mode];
        s.RecordCount = 1;
        s.Interval = 0;
    } else {
        const int codeFrom = mode == 0 ? 27 : mode == 3 ? 17 : 18;
        const int codeCount = mode == 0 ? 6 : 3;
        s.Params.fill(0);
        int count = 0;
        for (int i = 0; i < codeCount; ++i)
            s.Params[size_t(i)] = st[codeFrom + i];
        // The list of parameter codes ends at the first 0, so 3, 8, 0, 5 counts as two parameters.
        // A list that starts with 0 is refused, as it would leave records without levels.
        while (count < codeCount && s.Params[size_t(count)] != 0)
            ++count;
        if (count == 0)
            return false;
        bytesPerParam = mode == 1 ? 18 : mode == 2 ? 58 : 2;
        s.ParamCount = uint16_t(count);
        // One leading byte, then the levels: two parameters in mode 0 give 2 * 2 + 1 = 5 bytes.
        // With 103 bytes of data that makes 20 records, and the last 3 bytes are ignored.
        s.RecordSize = uint16_t(bytesPerParam * count + 1);
        s.RecordCount = uint32_t(data.size() / s.RecordSize);
        s.Interval = interval;
        // Computed in 64 bits, so that a size too large for int is refused instead of wrapping.
        const qint64 size = 30 + qint64(s.RecordCount) * s.RecordSize;
        if (size > 0x7FFFFFFF)
            return false;
        blockSize = int(size);
    }
    s.BlockType = type;
    s.Block = QByteArray(blockSize, '\0');

    // Range from the limits.
    {
        auto setOrNone = [](int16_t v) { return IsLevelSet(v); };
        int16_t low = -32768;
        // Keeps the smallest set limit, with -32768 standing for none so far. Mode 0 also takes in
        // the limits of its second weighting, at index 4 and 5.
        auto lower = [&](int16_t v) {
            if (setOrNone(v) && (low == -32768 || v < low))
                low = v;
        };
        lower(s.Limits[0]);
        if (mode == 0)
            lower(s.Limits[4]);
        int16_t high = -32768;
        if (rangeHigh != 0) {
            high = rangeHigh;
            for (int16_t v : {s.Limits[1], mode == 0 ? s.Limits[5] : int16_t(-32768)})
                if (setOrNone(v) && v > high)
                    high = v;
        }
        // Widens the range outwards to steps of 5 dB and stores whole dB: a low limit of 2350
        // gives 2000 / 100 = 20, a high one of 14120 gives 14500 / 100 = 145.
        s.RangeLow = low == -32768 ? int16_t(-32768) : int16_t(RoundDownToStep(low, 500) / 100);
        s.RangeHigh = high == -32768 ? int16_t(-32768) : int16_t(RoundUpToStep(high, 500) / 100);
    }

    auto* b = reinterpret_cast<uint8_t*>(s.Block.data());
    if (kind == 0) {
        std::copy(h, h + 7, b + 1);
        b[8] = type;
        if (mode <= 2)
            b[10] = weighting;
        std::copy(h + 22, h + 26, b + 13);
        PutU32(b + 17, exposure);
        uint8_t flags = 0;
        // Bit 0 comes from the byte in front of the levels, bit 1 from a second byte between them;
        // in mode 0 either half of the data can set them.
        if (DataByte(0) != 0 || (mode == 0 && DataByte(32) != 0))
            flags |= 1;
        const bool second = mode == 0   ? (DataByte(11) != 0 || DataByte(43) != 0)
                            : mode == 1 ? DataByte(41) != 0
                            : mode == 2 ? DataByte(121) != 0
                                        : DataByte(7) != 0;
        if (second)
            flags |= 2;
        b[21] = flags;
        if (mode == 0) {
            // Pairs of source and target offsets for one weighting. The second set lies 32 bytes
            // on in the data but 30 in the block, as its two flag bytes are not copied: {12, 24}
            // becomes 44 to 54.
            static const int map[15][2] = {{1, 22},  {3, 28},  {5, 34},  {7, 42},  {9, 44},
                                           {12, 24}, {14, 26}, {16, 30}, {18, 32}, {20, 36},
                                           {22, 38}, {24, 40}, {26, 46}, {28, 48}, {30, 50}};
            for (int c = 0; c < 2; ++c)
                for (const auto& m : map)
                    Copy(32 * c + m[0], 30 * c + m[1]);
        } else if (mode == 1) {
            // The block keeps three levels per band side by side, while the data has the first of
            // each three in a separate run from byte 42. For i = 1, bytes 44, 5 and 7 go to 30, 32
            // and 34.
            for (int i = 0; i < 10; ++i) {
                Copy(42 + 2 * i, 24 + 6 * i);
                Copy(4 * i + 1, 26 + 6 * i);
                Copy(4 * i + 3, 28 + 6 * i);
            }
            Copy(62, 84);
            Copy(64, 88);
            Copy(66, 86);
        } else if (mode == 2) {
            for (int i = 0; i < 30; ++i) {
                Copy(122 + 2 * i, 22 + 6 * i);
                Copy(4 * i + 1, 24 + 6 * i);
                Copy(4 * i + 3, 26 + 6 * i);
            }
            // The last two levels change places, as in mode 1.
            Copy(182, 202);
            Copy(184, 206);
            Copy(186, 204);
        } else {
            static const int map[9][2] = {{1, 22}, {8, 24},  {10, 26}, {5, 28}, {14, 30},
                                          {3, 32}, {12, 34}, {16, 36}, {18, 38}};
            for (const auto& m : map)
                Copy(m[0], m[1]);
        }
    } else {
        s.Weighting = weighting;
        PutHistoryHeader(b, s);
        // Written after PutHistoryHeader, so that the header cannot overwrite it.
        PutU32(b + 6, exposure);
        const qint64 used = qint64(s.RecordCount) * s.RecordSize;
        for (qint64 r = 0; r < used; r += s.RecordSize) {
            if (mode == 1 || mode == 2)
                b[30 + r] = DataByte(int(r)) != 0 ? 1 : 0;
            else
                b[30 + r] = DataByte(int(r));
            // Levels sit at odd offsets behind the leading byte. With 5-byte records the third
            // starts at r = 10, and its levels go from 11 and 13 to 41 and 43.
            for (int w = 1; w < s.RecordSize; w += 2)
                Copy(int(r + w), int(30 + r + w));
        }
    }
    // Set before MakeImportedUnit, which gets s, so that the value returned is the one it leaves
    // behind.
    s.Success = true;
    MakeImportedUnit(kind, s);
    return s.Success;
}

} // namespace

// Runs the reader and turns any exception into a failed import. The stream ends up at its end
// whatever happens, since the file holds one record and nothing after it is to be read. Failures
// other than -6 end as -1.
void ReadZel40Record(int kind, TImportState& s)
{
    s.Block = QByteArray();
    bool ok = false;
    TZel40Reader reader{s, kind, {}};
    try {
        ok = reader.Run();
    } catch (...) {
        ok = false;
    }
    if (!ok)
        s.Success = false;
    s.In->Seek(s.In->Size());
    if (!s.Success && s.ErrorCode != -6)
        s.ErrorCode = -1;
}

} // namespace ziruvav
