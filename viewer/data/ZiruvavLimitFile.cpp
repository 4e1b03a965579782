/*
 * Converts lists of named band limits between memory, a band-limit file and two registry values,
 * and carries a single limit between such a list and a unit's band data. Both stored forms keep
 * the names apart from the 60-byte blocks and pair them by position alone, so each writer first
 * leaves out entries without a block. Files are read in stages: the parser returns a code, the
 * reader adds the file access, and the outer function turns a failure into a message. The list
 * functions find the standard entry by its name at each call, so no index to it is stored.
 */
#include "ZiruvavLimitFile.h"

#include <algorithm>

#include <QCollator>

#include "ConfBox.h"
#include "Cp1250.h"
#include "ZiruvavVersions.h"
#include "ViewerServices.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFileIO.h"
#include "ZiruvavFileMsg.h"
#include "SafeFile.h"

#include <QtEndian>

#include "Registry.h"
#include "ZiruvavData.h"

namespace ziruvav {

// The trailing space belongs to the header: the parser skips the whole text by its length and
// expects the version right after it. A reader accepts both texts, whatever the program's
// language.
const char* const BandLimitFileHeaders[2] = {"ZEL Ziruvav LIMITY WIDMOWE ",
                                             "ZEL Ziruvav BAND LIMITS "};

TNamedLimitBlock EmptyNamedLimitBlock()
{
    TNamedLimitBlock b;
    // The array starts uninitialised, and zeros would mean limits of 0.0 dB, so every position
    // gets the no-limit mark.
    b.fill(int16_t(-32768));
    return b;
}

QByteArray NamedLimitBlockBytes(const TNamedLimitBlock& block)
{
    QByteArray out(NamedLimitBlockSize, '\0');
    // The byte order is fixed as little-endian whatever the machine: the no-limit mark 0x8000 is
    // stored as the bytes 00 80.
    for (int i = 0; i < NamedLimitValues; ++i)
        qToLittleEndian<int16_t>(block[size_t(i)], out.data() + 2 * i);
    return out;
}

bool NamedLimitBlockFromBytes(const QByteArray& bytes, TNamedLimitBlock& block)
{
    if (bytes.size() != NamedLimitBlockSize)
        return false;
    for (int i = 0; i < NamedLimitValues; ++i)
        block[size_t(i)] = qFromLittleEndian<int16_t>(bytes.constData() + 2 * i);
    return true;
}

namespace {

// A line break ends a name and a zero byte ends all the names, so a name holding one would shift
// every later name against its block.
bool NameIsWritable(const QString& name)
{
    return !name.contains('\r') && !name.contains('\n') && !name.contains(QChar(0));
}

} // namespace

// The output is assigned only at the end, so a refused name leaves the caller's bytes as they
// were.
bool BandLimitFileBytes(const TNamedLimitList& list, int language, QByteArray& bytes)
{
    TByteWriter w;
    w.Put(QByteArray(BandLimitFileHeaders[language == 0 ? 0 : 1]));
    w.Put(QByteArray("ver. ") + ProgramFormatVersion + ' ');
    for (const auto& e : list) {
        if (!e.Block)
            continue;
        if (!NameIsWritable(e.Name))
            return false;
        w.Put(plat::ToCp1250(e.Name));
        w.Put("\r\n", 2);
    }
    w.Put("", 1);
    // This pass must use the same order and the same filter as the names above, because the n-th
    // block belongs to the n-th name.
    for (const auto& e : list)
        if (e.Block)
            w.Put(NamedLimitBlockBytes(*e.Block));
    bytes = std::move(w.Bytes());
    return true;
}

int ParseBandLimitFile(const QByteArray& bytes, TNamedLimitList& list, QString& version)
{
    version = "0.0";
    const int header = MatchFileHeader(bytes, BandLimitFileHeaders, 2);
    if (header < 0)
        return -2;
    TByteReader r(bytes);
    r.Skip(qsizetype(qstrlen(BandLimitFileHeaders[header])));
    QString raw;
    if (!r.VersionText(raw))
        return -1;
    // The version is handed out before it is tested, so that the message for code -3 can show it.
    version = NormalizeVersionText(raw);
    if (CompareMajorVersions(version, "2") > 0)
        return -3;
    const void* nul = std::memchr(r.Here(), 0, size_t(r.Remaining()));
    if (!nul)
        return -1;
    // The length excludes the zero byte; the skip below adds one for it and lands on the first
    // block.
    const qsizetype namesLen = static_cast<const uint8_t*>(nul) - r.Here();
    const QString names = plat::FromCp1250(reinterpret_cast<const char*>(r.Here()), namesLen);
    r.Skip(namesLen + 1);

    TNamedLimitList read;
    qsizetype start = 0;
    const qsizetype n = names.size();
    // "A", CR LF, "B", CR LF gives the starts 0, 3 and 6 and so two names. CR LF counts as one
    // break, while a lone CR or LF also ends a name. An empty line in between becomes an entry
    // with an empty name and claims a block too.
    while (start < n) {
        qsizetype end = start;
        while (end < n && names[end] != '\r' && names[end] != '\n')
            ++end;
        TNamedLimit e;
        e.Name = names.mid(start, end - start);
        read.push_back(std::move(e));
        if (end < n && names[end] == '\r' && end + 1 < n && names[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    // The number of names alone decides how many blocks are read. One block too few fails the
    // whole file, and the caller's list is still untouched here.
    for (auto& e : read) {
        QByteArray b;
        TNamedLimitBlock block;
        if (!r.Bytes(NamedLimitBlockSize, b) || !NamedLimitBlockFromBytes(b, block))
            return -1;
        e.Block = block;
    }
    list = std::move(read);
    return 0;
}

int ReadBandLimitFileCode(const QString& fileName, TNamedLimitList& list, QString& version)
{
    version = "0.0";
    // A missing file is told apart from an unreadable one, since each has its own message.
    if (!PathExists(fileName))
        return -4;
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes))
        return -1;
    return ParseBandLimitFile(bytes, list, version);
}

bool ReadBandLimitFile(const QString& fileName, TNamedLimitList& list)
{
    QString version;
    const int code = ReadBandLimitFileCode(fileName, list, version);
    if (code == 0)
        return true;
    ShowBandLimitFileError(code, fileName, version);
    return false;
}

bool WriteBandLimitFile(const QString& fileName, TNamedLimitList& list, uint32_t options)
{
    // A refusal returns false without a message and before the list is touched.
    if ((options & 1) && PathExists(fileName)
        && !ConfirmOverwriteFile(fileName, LangText("Zapisz", "Save")))
        return false;
    // This removal stays in the caller's list even when the writing below fails.
    list.erase(std::remove_if(list.begin(), list.end(), [](const TNamedLimit& e) { return !e.Block; }),
               list.end());
    QByteArray bytes;
    bool ok = BandLimitFileBytes(list, ViewerServices().LanguageIndex(), bytes);
    // The file is opened only once all its bytes exist, so a name that cannot be written leaves an
    // existing file alone.
    if (ok) {
        plat::SafeFileWriter w(fileName);
        ok = w.Open() && w.Write(bytes) && w.Commit();
    }
    if (!ok)
        MsgOK(LangText("Wystąpił błąd podczas zapisu pliku:\r\n%1",
                       "Data writing error in file:\r\n%1")
                  .arg(ShortFileName(fileName)),
              ErrorCaption(), MsgIconWarning);
    return ok;
}

void ShowBandLimitFileError(int code, const QString& fileName, const QString& version)
{
    const QString name = ShortFileName(fileName);
    QString text;
    switch (code) {
    case -2:
        text = LangText("%1\r\nnie jest plikiem limitów widmowych.", "%1\r\nis not band limit file.")
                   .arg(name);
        break;
    case -3: {
        QString fileLine, programLine;
        VersionMessageLines(version, fileLine, programLine);
        text = LangText("Niewłaściwa wersja pliku limitów widmowych:\r\n%1\r\n%2\r\n%3",
                        "Inappropriate band limit file version:\r\n%1\r\n%2\r\n%3")
                   .arg(name, fileLine, programLine);
        break;
    }
    case -4:
        text = LangText("Nie znaleziono pliku:\r\n%1", "File not found:\r\n%1").arg(name);
        break;
    // Takes -1, which stands for an unreadable file as well as for a damaged or shortened one.
    default:
        text = LangText("Wystąpił błąd podczas odczytu pliku:\r\n%1",
                        "Data reading error in file:\r\n%1")
                   .arg(name);
        break;
    }
    MsgOK(text, ErrorCaption(), MsgIconWarning);
}

// ---- The stored list and the standard limit --------------------------------------------

QString LimitListKey() { return plat::TavorixKey(QStringLiteral("ZEL Ziruvav")); }

namespace {

// Lines of a text as a string list takes them: split at CR LF, CR or LF; a last line
// break ends the last line.
QStringList SplitLines(const QString& text)
{
    QString s = text;
    // CR LF must be replaced first; otherwise it would turn into two breaks and add an empty name
    // after each real one.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Splitting an empty text would give one empty name instead of none.
    if (s.isEmpty())
        return {};
    // SaveLimitList ends every name with a break, so just one is cut: a lone CR LF still gives one
    // entry with an empty name.
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s.split(QLatin1Char('\n'));
}

void DropBlockless(TNamedLimitList& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const TNamedLimit& e) { return !e.Block; }), list.end());
}

} // namespace

bool LoadLimitList(TNamedLimitList& list)
{
    DropBlockless(list);
    const plat::RegKey key(LimitListKey());
    if (!key.IsOpen())
        return false;
    const std::optional<QString> text = key.ReadString(QStringLiteral("LimitList"));
    if (!text)
        return false;
    const QStringList names = SplitLines(*text);
    // From here the old entries are gone: an empty LimitList returns false with an empty list,
    // whereas a missing key or value returns false with the old entries that have blocks.
    list.clear();
    for (const QString& n : names)
        list.push_back(TNamedLimit{n, std::nullopt});
    if (names.isEmpty())
        return false;
    // The values only when LimitData holds exactly one block per name; otherwise
    // (missing, shorter, longer, another type) the names come without values.
    const std::optional<QByteArray> data = key.ValueType(QStringLiteral("LimitData")) == plat::RegType::Binary
                                               ? key.ReadBinary(QStringLiteral("LimitData"))
                                               : std::nullopt;
    // Three names need exactly 180 bytes; with 179 all three stay without a block, and the next
    // load or save through this list drops them.
    if (data && data->size() == qsizetype(names.size()) * NamedLimitBlockSize) {
        for (int i = 0; i < names.size(); ++i) {
            TNamedLimitBlock block;
            if (NamedLimitBlockFromBytes(data->mid(qsizetype(i) * NamedLimitBlockSize, NamedLimitBlockSize), block))
                list[size_t(i)].Block = block;
        }
    }
    return true;
}

bool SaveLimitList(TNamedLimitList& list)
{
    DropBlockless(list);
    plat::RegKey key(LimitListKey(), true);
    if (!key.IsOpen())
        return false;
    QString text;
    QByteArray data;
    for (const TNamedLimit& e : list) {
        text += e.Name + QStringLiteral("\r\n");
        data += NamedLimitBlockBytes(*e.Block);
    }
    // Both values are written even if the first write fails; the result is true only when both
    // succeed.
    const bool names = key.WriteString(QStringLiteral("LimitList"), text);
    const bool values = key.WriteBinary(QStringLiteral("LimitData"), data);
    return names && values;
}

int GetLimitStandardIndex(const TNamedLimitList& list)
{
    // The outer loop runs over the names, so "Default" wins wherever it stands: in a list of
    // "Domyślny", "Default" the result is 1.
    for (const char* name : {"Default", "Domyślny"})
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].Name.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
                return int(i);
    return -1;
}

void SortLimitList(TNamedLimitList& list)
{
    if (list.size() < 2)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal keep their previous order.
    std::stable_sort(list.begin(), list.end(), [&collator](const TNamedLimit& a, const TNamedLimit& b) {
        return collator.compare(a.Name, b.Name) < 0;
    });
    const int standard = GetLimitStandardIndex(list);
    // Moves only the standard entry and shifts those before it down by one: A, B, Default, E
    // becomes Default, A, B, E. Index 0 needs no move.
    if (standard > 0)
        std::rotate(list.begin(), list.begin() + standard, list.begin() + standard + 1);
}

void CheckLimitList(TNamedLimitList& list)
{
    const int standard = GetLimitStandardIndex(list);
    if (standard < 0)
        return;
    // Only names change, so the index found above stays valid throughout. With "Domyślny",
    // "Default" the first becomes "_Domyślny".
    for (size_t i = 0; i < list.size(); ++i)
        if (int(i) != standard
            && (list[i].Name == QLatin1String("Default") || list[i].Name == QString::fromUtf8("Domyślny")))
            list[i].Name.prepend(QLatin1Char('_'));
}

std::vector<int16_t> StandardLimitOf(const TNamedLimitList& list)
{
    const int standard = GetLimitStandardIndex(list);
    // The standard entry may lack a block after LoadLimitList found no matching LimitData.
    if (standard < 0 || !list[size_t(standard)].Block)
        return {};
    const TNamedLimitBlock& b = *list[size_t(standard)].Block;
    return std::vector<int16_t>(b.begin(), b.end());
}

std::vector<int16_t> GetUnitBandLimit(const TData& unit)
{
    const int bands = unit.BandCount();
    const TLimitArray& limits = unit.BandLimits();
    // The unit's limits must hold one value beyond the bands, the Total at index bands.
    if ((bands != 9 && bands != 29) || int(limits.size()) < bands + 1)
        return {};
    std::vector<int16_t> values(static_cast<size_t>(NamedLimitValues), int16_t(0));
    // For octaves, positions 0 to 2 take band 0 and 24 to 26 band 8; 27 and 28 would give band 9,
    // so they are held at 8.
    for (int i = 0; i < NamedLimitValues - 1; ++i)
        values[size_t(i)] = limits[size_t(std::min(bands == 29 ? i : i / 3, bands - 1))];
    values[size_t(NamedLimitValues - 1)] = limits[size_t(bands)];
    return values;
}

int ImportNamedLimits(TNamedLimitList& stored, const TNamedLimitList& entries,
                      const std::function<uint8_t(const QString& name, bool toAll)>& ask)
{
    // The pointer is good only until the next append, which may move the entries, so every
    // imported entry is searched afresh. That search also meets names added earlier in the same
    // import.
    const auto find = [&stored](const QString& name) -> TNamedLimit* {
        for (TNamedLimit& e : stored)
            if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    };
    // Counted before anything is added; the answers for all are offered only when more than one
    // stored name is met.
    int existing = 0;
    for (const TNamedLimit& e : entries)
        if (e.Block && find(e.Name))
            ++existing;
    uint8_t answer = crYes;
    int taken = 0;
    for (const TNamedLimit& e : entries) {
        if (!e.Block)
            continue;
        TNamedLimit* same = find(e.Name);
        if (same) {
            // Only the two answers for all persist; after a plain Yes or No the next match asks
            // again.
            if (answer != crYesToAll && answer != crNoToAll)
                answer = ask(e.Name, existing > 1);
            // Entries taken before the cancel remain in the stored list and are counted.
            if (answer == crCancel)
                break;
            if (answer != crYes && answer != crYesToAll)
                continue;
            // Only the values are replaced; the stored spelling of the name stays.
            same->Block = e.Block;
        } else {
            stored.push_back(e);
        }
        ++taken;
    }
    return taken;
}

void SetUnitBandLimit(const std::vector<int16_t>& values, TData& unit)
{
    if (values.size() != size_t(NamedLimitValues))
        return;
    const int bands = unit.BandCount();
    if (bands != 9 && bands != 29)
        return;
    // Octave band k reads the middle of its three third-octave positions: band 0 position 1 (31.5
    // Hz), band 8 position 25 (8 kHz). GetUnitBandLimit fills all three alike, so an octave limit
    // survives the round trip.
    for (int k = 0; k < bands; ++k)
        unit.SetBandLimit(k, values[size_t(bands == 29 ? k : 1 + 3 * k)]);
    unit.SetBandLimit(bands, values[size_t(NamedLimitValues - 1)]);
}

} // namespace ziruvav
