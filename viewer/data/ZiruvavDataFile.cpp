/*
 * Reads and writes the viewer's data file: header, version, object comment, then records up to the
 * end of the file. Each record is first parsed into plain fields and then turned into a unit, so
 * the view state can be checked against the finished unit. Saving collects the units of one
 * object, brings their sound files beside the target and builds the whole file in memory before
 * the target is opened for writing. The record reader and writer must keep the same field order
 * and sizes, since apart from the picture block no field carries a tag.
 */
#include "ZiruvavDataFile.h"

#include "Cp1250.h"
#include "ZiruvavVersions.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFileIO.h"
#include "ZiruvavFileMsg.h"
#include "SafeFile.h"
#include "ZiruvavSound.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <type_traits>
#include <new>

namespace ziruvav {

// Language 0 writes the first text, any other language the second. Reading accepts both, so a file
// saved in one language opens in the other.
const char* const DataFileHeaders[2] = {"ZEL Ziruvav DANE ", "ZEL Ziruvav DATA "};

namespace {

// Both header texts have this length with their trailing space: 3 + 1 + 7 + 1 + 4 + 1 = 17. The
// version text starts right after it, so a header of another length would shift everything that
// follows.
constexpr int HeaderLength = 17;
const char kPictures[] = "PICTURES";

// A file name stored in a data file must be a bare name: a folder part would make
// the program copy or delete files elsewhere.
bool IsBareSoundName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != "."
           && name != ".." && !name.contains(QChar(0));
}

// Runs before the block is validated, so a block too short to hold its type byte gives type 0
// instead of a read past its end.
uint8_t BlockTypeOf(const uint8_t* block, qsizetype size, int kind)
{
    const qsizetype at = kind == KindMeasurement ? meas::Type : hist::Type;
    return size > at ? block[at] : 0;
}

// One record as read; the extension fields that L did not reach stay empty.
struct TRecord {
    int32_t kind = 0;
    int32_t category = 0;
    QString meterText, description, key;
    QByteArray block; // handed over to the unit
    QString note;
    QByteArray bandUse;

    // False for records of major version 1 and below, which end after the band use bytes. The
    // fields down to extLength then hold only their defaults and must not be applied.
    bool part2 = false;
    QString userName;
    int16_t timeChartLimit = 0, spectrumChartLimit = 0;
    TLimitArray bandLimits;
    uint8_t spectrumLimitMode = 0;
    QString bandLimitName;
    double zoom = 0;
    int32_t firstShownSample = 0, cursorA = 0, cursorB = 0;
    uint32_t tableRecord = 0;
    int32_t spareNumber = 0;
    uint8_t chartParameter = 0, chartBand = 0;
    double exposureTime = 0;
    uint8_t showSkipped = 0;
    TStatisticsState statistics;
    uint8_t locked = 0;
    uint32_t extLength = 0;

    std::optional<uint8_t> meterTypeCode, createdManually, imported, edited, merged, dosemeterMode;
    std::optional<QString> dataComment, meterTypeText, sourceFiles, previousUserName;
    std::optional<int16_t> rangeLow, rangeHigh, showLow, showHigh;
    TSoundFileList soundFiles;
    // Runs parallel to soundFiles. A refused name keeps its place in both lists, because the
    // events refer to files by index.
    std::vector<bool> soundFileOk;
    TWaveDataArray soundEvents;
    std::optional<TCellIndexesArray> cells;
    std::optional<int32_t> dataId;
    std::optional<TLevelLimits> levelLimits;
    std::optional<TPictureIndexes> pictureIndexes;
};

// Reads the extension under the rule of its byte count c: a field is read only
// while L reaches past it.
template <typename Reader>
bool ReadExtension(Reader& r, TRecord& rec, std::optional<QByteArray>& pictures)
{
    // L counts bytes from this position, so c() includes the texts already read and not just their
    // length fields.
    const qsizetype start = r.Pos();
    const int64_t L = rec.extLength;
    auto c = [&] { return int64_t(r.Pos() - start); };
    // A number field is read only when L reaches past it; a string when L reaches its
    // length field (the text follows whatever L says).
    auto field = [&](auto& f) {
        using T = typename std::decay_t<decltype(f)>::value_type;
        const int64_t need = std::is_same_v<T, QString> ? 4 : int64_t(sizeof(T));
        // A field that L does not reach is no error and stays empty. With L = 2 the first two
        // bytes are read and c() is 2; the data comment would need 2 + 4 = 6, so it is left out.
        if (L < c() + need)
            return true;
        T v{};
        bool ok;
        if constexpr (std::is_same_v<T, QString>)
            ok = r.String(v);
        else
            ok = r.Get(v);
        if (ok)
            f = v;
        return ok;
    };
    auto byteField = [&](std::optional<uint8_t>& f) { return field(f); };
    auto wordField = [&](std::optional<int16_t>& f) { return field(f); };
    auto stringField = [&](std::optional<QString>& f) { return field(f); };
    std::optional<uint8_t> reserved;
    // The order is the file's order, and the chain stops at the first failed read. The reserved
    // byte is read only to step over it.
    if (!byteField(rec.meterTypeCode) || !byteField(rec.createdManually)
        || !stringField(rec.dataComment) || !wordField(rec.rangeLow) || !wordField(rec.rangeHigh)
        || !byteField(rec.imported) || !byteField(rec.edited) || !byteField(rec.merged)
        || !stringField(rec.meterTypeText) || !byteField(reserved) || !wordField(rec.showLow)
        || !wordField(rec.showHigh) || !byteField(rec.dosemeterMode)
        || !stringField(rec.sourceFiles) || !stringField(rec.previousUserName))
        return false;
    if (L >= c() + 2) {
        uint16_t n = 0;
        if (!r.Get(n))
            return false;
        for (int i = 0; i < n; ++i) {
            TSoundFile f;
            if (!r.NameText(f.name) || !r.Get(f.byteRate))
                return false;
            // A name with a folder part does not fail the record; BuildUnit leaves out the events
            // that use it.
            rec.soundFileOk.push_back(IsBareSoundName(f.name));
            rec.soundFiles.push_back(f);
        }
        // The event count is stored only after a file count above 0. A unit without sound events
        // is written as a single 0 and nothing more.
        if (n > 0) {
            uint16_t m = 0;
            if (!r.Get(m))
                return false;
            rec.soundEvents.reserve(m);
            for (int i = 0; i < m; ++i) {
                TWaveData e;
                if (!r.Get(e.fileIndex) || !r.Get(e.start) || !r.Get(e.fileStart)
                    || !r.Get(e.length) || !r.Get(e.flags))
                    return false;
                rec.soundEvents.push_back(e);
            }
        }
    }
    if (L >= c() + 2) {
        uint16_t k = 0;
        if (!r.Get(k))
            return false;
        TCellIndexesArray cells(k);
        if (!r.Read(cells.data(), qsizetype(k) * 2))
            return false;
        rec.cells = std::move(cells);
    }
    if (L >= c() + 4) {
        int32_t id = 0;
        if (!r.Get(id))
            return false;
        rec.dataId = id;
    }
    if (L >= c() + 16) {
        TLevelLimits limits;
        if (!r.Read(limits.data(), 16))
            return false;
        rec.levelLimits = limits;
    }
    if (L >= c() + 4) {
        int32_t p = 0;
        if (!r.Get(p) || p < 0)
            return false;
        // Checked before the array is allocated: L is already known to fit in the rest of the
        // file, so a damaged count cannot ask for more than that. 1000 indexes need 4000 further
        // bytes within L; when L is shorter, the indexes stay unset.
        if (L >= c() + 4 * int64_t(p)) {
            TPictureIndexes idx(static_cast<size_t>(p));
            if (!r.Read(idx.data(), qsizetype(p) * 4))
                return false;
            rec.pictureIndexes = std::move(idx);
        }
    }
    // The picture block, in the last record of a file of format 2.60 or later.
    const qsizetype before = r.Pos();
    char tag[8];
    // A following record starts with a kind of 0 or 1, which can never match the tag, so eight
    // bytes can be tried at the end of any record. On a mismatch, or with fewer than eight bytes
    // left, the position goes back.
    if (r.Read(tag, 8) && std::memcmp(tag, kPictures, 8) == 0) {
        uint32_t s = 0;
        QByteArray block;
        if (r.Get(s) && r.Bytes(qsizetype(s), block))
            pictures = std::move(block);
        else
            r.Seek(r.Size()); // a short read drops the block
    } else {
        r.Seek(before);
    }
    // Whatever L covers beyond the fields read here is stepped over, so a record with a longer
    // extension still ends where the next one begins.
    if (c() < L && !r.Skip(qsizetype(L - c())))
        return false;
    return true;
}

// Reads one record in file order and returns false at the first field that is missing or out of
// range. The record is then only partly filled and must not be turned into a unit.
template <typename Reader>
bool ReadRecord(Reader& r, int major, TRecord& rec, std::optional<QByteArray>& pictures)
{
    if (!r.Get(rec.kind) || !r.Get(rec.category) || rec.kind < 0 || rec.kind > 1
        || rec.category < 0 || rec.category > 1)
        return false;
    uint32_t blockSize = 0;
    if (!r.String(rec.meterText) || !r.String(rec.description) || !r.String(rec.key)
        || !r.Get(blockSize) || !r.Bytes(qsizetype(blockSize), rec.block) || !r.String(rec.note))
        return false;
    // The type byte of the raw block decides how many band use bytes follow here and how many
    // limits follow in the second part. With 8 bands that is 8 bytes here and 9 limits of 2 bytes,
    // 18 bytes, later; a type without bands has neither.
    const int bands = BandCountOfType(BlockTypeOf(
        reinterpret_cast<const uint8_t*>(rec.block.constData()), rec.block.size(), rec.kind));
    if (bands && !r.Bytes(bands, rec.bandUse))
        return false;
    if (major < 2)
        return true;
    rec.part2 = true;
    if (!r.String(rec.userName) || !r.Get(rec.timeChartLimit) || !r.Get(rec.spectrumChartLimit))
        return false;
    if (bands) {
        rec.bandLimits.resize(size_t(bands + 1));
        if (!r.Read(rec.bandLimits.data(), qsizetype(bands + 1) * 2))
            return false;
    }
    uint8_t reserved = 0;
    if (!r.Get(rec.spectrumLimitMode) || !r.String(rec.bandLimitName) || !r.Get(rec.zoom)
        || !r.Get(rec.firstShownSample) || !r.Get(rec.cursorA) || !r.Get(rec.cursorB)
        || !r.Get(rec.tableRecord) || !r.Get(rec.spareNumber) || !r.Get(rec.chartParameter)
        || !r.Get(rec.chartBand) || !r.Get(rec.exposureTime) || !r.Get(rec.showSkipped)
        || !r.Get(rec.statistics.mode) || !r.Read(rec.statistics.values, 6)
        || !r.Get(rec.locked) || !r.Get(reserved) || !r.Get(rec.extLength))
        return false;
    // A length past the end of the file is refused before ReadExtension relies on it as a bound.
    if (int64_t(rec.extLength) > int64_t(r.Remaining()))
        return false;
    if (rec.extLength > 0)
        return ReadExtension(r, rec, pictures);
    return true;
}

template <typename T> T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

// What the file's version says of its records, worked out once per file.
struct TFileFormat {
    QString version;
    bool zeroLevelsUnset = false; // older than 2.60: zero levels mean no value
    bool dosemeterByType = false; // 2.30 and older: the dosemeter mode follows the meter type
};

// Moves the block out of the record, so rec.block must not be used afterwards. Gives nullptr when
// the creation refuses the block; the rest of the record is then ignored.
std::unique_ptr<TData> BuildUnit(TRecord& rec, const TFileFormat& format)
{
    const QString& version = format.version;
    // Has to come before the creation, which takes over these bytes: the unit is then validated
    // and built over the converted levels.
    if (format.zeroLevelsUnset && !rec.block.isEmpty())
        ZeroLevelsToUnset(reinterpret_cast<uint8_t*>(rec.block.data()), rec.block.size(), rec.kind);
    std::unique_ptr<TData> u =
        rec.category == TData::CategoryInput
            ? TData::CreateInput(rec.meterText, rec.kind, std::move(rec.block), rec.description)
            : TData::CreateProcessed(rec.key, rec.kind, std::move(rec.block));
    if (!u)
        return u;
    u->SetFormatVersion(version);
    u->SetNote(rec.note);
    if (!rec.bandUse.isEmpty())
        u->SetBandUse(reinterpret_cast<const uint8_t*>(rec.bandUse.constData()),
                      int(rec.bandUse.size()));
    if (rec.part2) {
        u->SetUserName(rec.userName);
        // The fields of this part are stored for both categories, but an INPUT DATA unit takes
        // only its user name from them and keeps its default view state.
        if (u->IsProcessed()) {
            // At least 1, so that n - 1 is never negative. The cursor range is then -1..0 at its
            // smallest, and the conversion to unsigned for the table record cannot wrap.
            const int32_t n = std::max<int32_t>(u->RecordCount(), 1);
            u->SetTimeChartLimit(rec.timeChartLimit);
            u->SetSpectrumChartLimit(rec.spectrumChartLimit);
            if (u->BandCount()) {
                u->SetBandLimits(rec.bandLimits);
                u->SetSpectrumLimitMode(rec.spectrumLimitMode);
            }
            u->SetBandLimitName(rec.bandLimitName);
            u->SetZoomPxPerSample(rec.zoom);
            // View state outside the data is brought back inside it.
            u->SetFirstShownSample(rec.firstShownSample >= 0 && rec.firstShownSample < n
                                       ? rec.firstShownSample
                                       : 0);
            // With 100 records a stored cursor of 250 becomes 99 and one of -7 becomes -1. The
            // table record is unsigned and needs only the upper bound: 100 becomes 99.
            u->SetCursorA(Clamp<int32_t>(rec.cursorA, -1, n - 1));
            u->SetCursorB(Clamp<int32_t>(rec.cursorB, -1, n - 1));
            u->SetTableRecord(rec.tableRecord < uint32_t(n) ? rec.tableRecord : uint32_t(n - 1));
            u->SetSpareNumber(rec.spareNumber);
            uint8_t parameter = rec.chartParameter;
            if (u->IsHistory() && parameter >= u->ParameterCount())
                parameter = 0;
            u->SetChartParameter(parameter);
            // 255 is the Total and is kept. With 8 bands a stored 7 stays and 8 turns into 255; a
            // unit without bands ends up with 255 whatever was stored.
            u->SetChartBand(rec.chartBand != 255 && rec.chartBand >= u->BandCount() ? 255
                                                                                     : rec.chartBand);
            u->SetExposureTime(rec.exposureTime);
            u->SetShowSkipped(rec.showSkipped);
            u->SetStatisticsState(rec.statistics);
            u->SetLocked(rec.locked);
        }
    }
    // A field that the extension did not reach leaves the value the unit got at its creation.
    if (rec.extLength > 0) {
        if (rec.meterTypeCode)
            u->SetMeterTypeCode(*rec.meterTypeCode);
        if (rec.createdManually)
            u->SetCreatedManually(*rec.createdManually);
        if (rec.dataComment)
            u->SetDataComment(*rec.dataComment);
        // A range is taken only as a pair: a low end whose high end was not reached is dropped.
        if (rec.rangeLow && rec.rangeHigh)
            u->SetRange(*rec.rangeLow, *rec.rangeHigh);
        if (rec.imported)
            u->SetImported(*rec.imported);
        if (rec.edited)
            u->SetEditedByUser(*rec.edited);
        if (rec.merged)
            u->SetMerged(*rec.merged);
        if (rec.meterTypeText)
            u->SetMeterTypeText(*rec.meterTypeText);
        if (u->IsProcessed() && rec.showLow && rec.showHigh)
            u->SetShowRange(*rec.showLow, *rec.showHigh);
        // Needs the meter type code set above. In these formats a stored mode byte is ignored:
        // type 4 gives 255, any other type 0.
        if (format.dosemeterByType)
            u->SetDosemeterMode(u->MeterTypeCode() == 4 ? 255 : 0);
        else if (rec.dosemeterMode)
            u->SetDosemeterMode(*rec.dosemeterMode);
        if (rec.sourceFiles)
            u->SetSourceFiles(*rec.sourceFiles);
        if (rec.previousUserName)
            u->SetPreviousUserName(*rec.previousUserName);
        for (const TWaveData& e : rec.soundEvents) {
            // The size test must stay first, since it guards the access to soundFileOk: with 2
            // files, an event with index 2 is skipped there. The other events of the record are
            // still added.
            if (e.fileIndex >= rec.soundFiles.size() || !rec.soundFileOk[e.fileIndex])
                continue;
            const TSoundFile& f = rec.soundFiles[e.fileIndex];
            // The unit is given the file's name and not the stored index, so a file that no event
            // uses does not reach the unit.
            u->AddSoundEvent(f.name, f.byteRate, e.flags, e.start, e.fileStart, e.length);
        }
        if (rec.cells)
            u->AddMemoryCells(*rec.cells);
        // 0 counts as no stored id, and the unit keeps the one drawn at its creation.
        if (rec.dataId && *rec.dataId != 0)
            u->SetDataId(*rec.dataId);
        if (rec.levelLimits)
            u->SetLevelLimits(*rec.levelLimits);
        if (rec.pictureIndexes)
            u->SetPictureIndexes(*rec.pictureIndexes);
    }
    return u;
}

} // namespace

namespace {

// Common to reading from memory and from a file. When it fails part way, the units and the comment
// read so far stay in content beside the error code, and the caller decides whether to keep them.
template <typename Reader> int ParseWith(Reader& r, TDataFileContent& content)
{
    content.Version = "0.0";
    QByteArray head;
    if (!r.Bytes(std::min<qsizetype>(HeaderLength, r.Remaining()), head)
        || MatchFileHeader(head, DataFileHeaders, 2) < 0)
        return DataFileNotDataFile;
    try {
        QString raw;
        if (!r.VersionText(raw))
            return DataFileReadError;
        content.Version = NormalizeVersionText(raw);
        // Only the major number counts here: 2.99 is read, 3.0 is refused. The version is already
        // stored in content, so the error message can show it.
        if (CompareMajorVersions(content.Version, "2") > 0)
            return DataFileVersionTooNew;
        // For a version text without a point, left() gets -1 and returns the whole text, so "2"
        // gives 2 as well.
        const int major = content.Version.left(content.Version.indexOf('.')).toInt();
        const TFileFormat format{content.Version, CompareVersions(content.Version, "2.60") < 0,
                                 CompareDataVersions(content.Version, "2.30") <= 0};
        uint32_t commentLength = 0;
        QByteArray comment;
        if (!r.Get(commentLength) || !r.Bytes(qsizetype(commentLength), comment))
            return DataFileReadError;
        content.Comment = plat::FromCp1250(comment);
        // The file holds no record count. Bytes after the last record are read as another record,
        // and one that is cut short makes the whole result a read error.
        while (!r.AtEnd()) {
            TRecord rec;
            if (!ReadRecord(r, major, rec, content.Pictures))
                return DataFileReadError;
            // A refused block costs only its own record; reading goes on with the next one.
            if (std::unique_ptr<TData> u = BuildUnit(rec, format))
                content.Units.push_back(std::move(u));
        }
    } catch (const std::bad_alloc&) {
        // Sizes come straight from the file, and a damaged one can ask for more memory than there
        // is. That is reported like any other read error instead of ending the program.
        return DataFileReadError;
    }
    return DataFileRead;
}

} // namespace

int ParseDataFile(const QByteArray& bytes, TDataFileContent& content)
{
    TByteReader r(bytes);
    return ParseWith(r, content);
}

int ReadDataFile(const QString& fileName, TDataFileContent& content)
{
    content.Version = "0.0";
    if (!PathExists(fileName))
        return DataFileNotFound;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return DataFileReadError;
    TFileReader r(file);
    return ParseWith(r, content);
}

// Adds to the units already in the array. Units read before an error are added too, so the caller
// has to look at the code as well as the array.
int LoadDataFile(const QString& fileName, TDataArray& units)
{
    TDataFileContent content;
    const int code = ReadDataFile(fileName, content);
    for (auto& u : content.Units)
        units.push_back(std::move(u));
    return code;
}

void ShowDataFileError(int code, const QString& fileName, const QString& version, bool& retry)
{
    retry = false;
    if (code >= 0)
        return;
    const QString name = ShortFileName(fileName);
    switch (code) {
    case DataFileNotDataFile:
        MsgOK(LangText("%1\r\nnie jest plikiem danych.", "%1\r\nis not compatible data file.")
                  .arg(name),
              ErrorCaption(), MsgIconWarning);
        return;
    case DataFileVersionTooNew: {
        QString fileLine, programLine;
        VersionMessageLines(version, fileLine, programLine);
        MsgOK(LangText("Niewłaściwa wersja pliku danych:\r\n%1\r\n%2\r\n%3",
                       "Inappropriate data file version:\r\n%1\r\n%2\r\n%3")
                  .arg(name, fileLine, programLine),
              ErrorCaption(), MsgIconWarning);
        return;
    }
    case DataFileNotFound:
        MsgOK(LangText("Nie znaleziono pliku:\r\n%1", "File not found:\r\n%1").arg(name),
              ErrorCaption(), MsgIconWarning);
        return;
    default: {
        // The box starts checked, so a plain OK asks for another try. Only this case can set
        // retry; for the codes above the caller gives up after the message.
        bool again = true;
        const bool ok = MsgOKCheck(LangText("Wystąpił błąd podczas odczytu pliku:\r\n%1",
                                            "Data reading error in file:\r\n%1")
                                       .arg(name),
                                   ErrorCaption(), LangText("Spróbuj ponownie", "Try again"), again,
                                   MsgIconWarning);
        retry = ok && again;
        return;
    }
    }
}

// When the user gives up after a read error, the object's node is deleted, so the caller must not
// use node or the object after that. Without a root node it returns false and changes nothing.
bool LoadObjectFile(const QString& fileName, TTreeNode* node)
{
    TViewerServices& v = ViewerServices();
    TTreeNode* object = v.GetRootNode(node);
    if (!object)
        return false;
    v.RefreshWindow();
    TDataFileContent content;
    for (;;) {
        // Starts each try empty, so that units or pictures from a failed try do not mix with those
        // of the next.
        content = TDataFileContent();
        const int code = ReadDataFile(fileName, content);
        if (code >= 0)
            break;
        // Releases the partly read units before the box waits for the user. The version has to
        // stay, because the message shows it.
        content.Units.clear();
        bool retry = false;
        ShowDataFileError(code, fileName, content.Version, retry);
        if (!retry) {
            v.DeleteObjectNode(object);
            return false;
        }
    }
    v.SetObjectComment(object, content.Comment);
    for (auto& u : content.Units) {
        // The child positions in the tree equal the stored numbers: a PROCESSED DATA unit of kind
        // 1 goes under child 1 of the object and there under child 1.
        TTreeNode* group = v.ChildNode(v.ChildNode(object, u->Category()), u->BlockKind());
        if (!group)
            continue; // freed with the array
        TData* unit = u.get();
        // Installed before the unit enters the tree, so that no change is missed from then on. The
        // handler holds a reference to the services object, which therefore has to outlive the
        // unit.
        unit->SetOnChange([&v](TData* sender) { v.DataUnitChanged(sender); });
        const QString caption = unit->UserName().isEmpty() ? unit->InternalName() : unit->UserName();
        // The tree owns the unit only when the node was added. Otherwise the array keeps it and
        // frees it at the end.
        if (v.AddDataNode(group, caption, unit))
            u.release();
    }
    v.SetObjectOnDisk(object, true);
    v.SetObjectFileName(object, fileName);
    v.SetObjectFormatVersion(object, content.Version);
    if (content.Pictures)
        v.LoadPictures(object, *content.Pictures);
    // Stays last, so that any mark set while the object was being filled is cleared.
    v.SetObjectModified(object, false);
    return true;
}

// ---- Writing -------------------------------------------------------------------------

namespace {

// Writes one record in exactly the order ReadRecord and ReadExtension take it. Any field added
// here must be added there at the same place and counted in L.
void WriteRecord(TByteWriter& w, TData& u, int major, bool withPictures,
                 const QByteArray& pictures, int64_t picturesSize)
{
    const bool processed = u.IsProcessed();
    QString meterText;
    if (processed) {
        // A key "ZEL-20||Hall" gives "ZEL-20"; a key without the separator gives an empty text.
        // The reader builds a PROCESSED DATA unit from the key alone and makes no use of this
        // text.
        const int sep = u.ProcessedKey().indexOf(TData::KeySeparator);
        meterText = sep < 0 ? QString() : u.ProcessedKey().left(sep);
    } else {
        meterText = u.InputMeterText();
    }
    w.Num<int32_t>(u.BlockKind());
    w.Num<int32_t>(u.Category());
    w.String(meterText);
    w.String(u.InputDescription());
    w.String(u.ProcessedKey());
    w.Num<uint32_t>(u.BlockSize());
    w.Put(u.Block());
    w.String(u.Note());
    // The reader takes the number of bytes from the block's type, so this list must hold exactly
    // BandCount bytes, and the limits below BandCount + 1 values.
    if (u.BandCount())
        w.Put(u.BandUse().data(), qsizetype(u.BandUse().size()));
    if (major < 2)
        return;

    w.String(u.UserName());
    w.Num<int16_t>(u.TimeChartLimit());
    w.Num<int16_t>(u.SpectrumChartLimit());
    if (u.BandCount())
        w.Put(u.BandLimits().data(), qsizetype(u.BandLimits().size()) * 2);
    w.Num<uint8_t>(u.SpectrumLimitMode());
    w.String(u.BandLimitName());
    w.Num<double>(u.ZoomPxPerSample());
    w.Num<int32_t>(u.FirstShownSample());
    w.Num<int32_t>(u.CursorA());
    w.Num<int32_t>(u.CursorB());
    w.Num<uint32_t>(u.TableRecord());
    w.Num<int32_t>(u.SpareNumber());
    w.Num<uint8_t>(u.ChartParameter());
    w.Num<uint8_t>(u.ChartBand());
    w.Num<double>(u.ExposureTime());
    w.Num<uint8_t>(u.ShowSkipped());
    w.Num<uint8_t>(u.StatisticsState().mode);
    w.Put(u.StatisticsState().values, 6);
    w.Num<uint8_t>(u.Locked());
    w.Num<uint8_t>(0);

    // Converted ahead of the writing, because L stands before these texts in the file and needs
    // their sizes in bytes.
    const QByteArray dataComment = plat::ToCp1250(u.DataComment());
    const QByteArray meterTypeText = plat::ToCp1250(u.MeterTypeText());
    const QByteArray sourceFiles = plat::ToCp1250(u.SourceFiles());
    const QByteArray previousUser = plat::ToCp1250(u.PreviousUserName());
    const bool sound = u.HasSoundEvents();
    std::vector<QByteArray> soundNames;
    int64_t soundPart = 2;
    if (sound) {
        for (const TSoundFile& f : u.SoundFiles()) {
            soundNames.push_back(plat::ToCp1250(f.name));
            // Each file takes its name, a closing zero and a 4-byte rate, hence 5 bytes beside the
            // name. An event takes 2 + 8 + 8 + 8 + 4 = 30 bytes, and the 2 before them is the
            // event count.
            soundPart += soundNames.back().size() + 5;
        }
        soundPart += 2 + 30 * int64_t(u.SoundEvents().size());
    }
    const int64_t cellPart = 2 + 2 * int64_t(u.MemoryCells().size());
    // The 31 are 15 bytes of number fields and four 4-byte text lengths. The 24 are the data id
    // (4), the level limits (16) and the picture count (4). A wrong sum would make the reader
    // leave out fields or start the next record at the wrong byte.
    int64_t L = 31 + dataComment.size() + meterTypeText.size() + sourceFiles.size()
                + previousUser.size() + soundPart + cellPart + 24
                + 4 * int64_t(u.PictureIndexes().size());
    // The 12 are the 8 bytes of the tag and the 4 bytes of the size. The block counts as part of
    // this record's extension, so L covers it.
    if (withPictures)
        L += picturesSize + 12;
    w.Num<uint32_t>(uint32_t(L));

    w.Num<uint8_t>(u.MeterTypeCode());
    w.Num<uint8_t>(u.CreatedManually());
    w.StringBytes(dataComment);
    w.Num<int16_t>(u.RangeLow());
    w.Num<int16_t>(u.RangeHigh());
    w.Num<uint8_t>(u.Imported());
    w.Num<uint8_t>(u.EditedByUser());
    w.Num<uint8_t>(u.Merged());
    w.StringBytes(meterTypeText);
    w.Num<uint8_t>(0);
    // The viewing range as the unit gives it (derived when not stored).
    w.Num<int16_t>(u.ShowRangeLow());
    w.Num<int16_t>(u.ShowRangeHigh());
    w.Num<uint8_t>(u.DosemeterMode());
    w.StringBytes(sourceFiles);
    w.StringBytes(previousUser);
    if (sound) {
        w.Num<uint16_t>(uint16_t(u.SoundFiles().size()));
        for (size_t i = 0; i < soundNames.size(); ++i) {
            w.Put(soundNames[i]);
            // Sound file names end with a zero byte and have no length field, unlike the other
            // texts of the record.
            w.Put("", 1);
            w.Num<int32_t>(u.SoundFiles()[i].byteRate);
        }
        w.Num<uint16_t>(uint16_t(u.SoundEvents().size()));
        for (const TWaveData& e : u.SoundEvents()) {
            w.Num<uint16_t>(e.fileIndex);
            w.Num<int64_t>(e.start);
            w.Num<int64_t>(e.fileStart);
            w.Num<int64_t>(e.length);
            w.Num<uint32_t>(e.flags);
        }
    } else {
        w.Num<uint16_t>(0);
    }
    w.Num<uint16_t>(uint16_t(u.MemoryCells().size()));
    w.Put(u.MemoryCells().data(), qsizetype(u.MemoryCells().size()) * 2);
    w.Num<int32_t>(u.DataId());
    w.Put(u.LevelLimits().data(), 16);
    w.Num<int32_t>(int32_t(u.PictureIndexes().size()));
    w.Put(u.PictureIndexes().data(), qsizetype(u.PictureIndexes().size()) * 4);
    if (withPictures) {
        // Eight characters without the closing zero, as the reader compares them.
        w.Put(kPictures, 8);
        w.Num<uint32_t>(uint32_t(picturesSize));
        w.Put(pictures);
    }
}

// An object entry is 3 leading characters, 23 characters of creation time and then the
// modification time. WriteDataFile puts it together again in the same layout, so the creation text
// has to keep its 23 characters.
QString ObjectEntryCreationText(const QString& value) { return value.mid(3, 23); }

void ShowWriteError(const QString& fileName)
{
    MsgOK(LangText("Wystąpił błąd podczas zapisu pliku:\r\n%1", "Data writing error in file:\r\n%1")
              .arg(ShortFileName(fileName)),
          ErrorCaption(), MsgIconWarning);
}

} // namespace

// Builds the complete file in memory and touches no disk. The units must already carry bare sound
// file names, because BuildUnit leaves out events whose file has a folder part.
QByteArray DataFileBytes(const QString& version, int language, const QString& comment,
                         const std::vector<TData*>& units, const QByteArray& pictures)
{
    const int major = version.left(version.indexOf('.')).toInt();
    // The picture block goes only into the last unit's record, so without units no pictures are
    // written. From 2.60 on the block is there even without pictures, with a size of 0.
    const bool pictureBlock = major >= 2 && CompareVersions(version, "2.60") >= 0;
    TByteWriter w;
    // Only an estimate that saves repeated growing of the buffer; a record larger than its 512
    // extra bytes is still written in full.
    qsizetype estimate = 64 + comment.size() + pictures.size();
    for (const TData* u : units)
        estimate += u->BlockSize() + 512;
    w.Reserve(estimate);
    w.Put(QByteArray(DataFileHeaders[language == 0 ? 0 : 1]));
    w.Put(QByteArray("ver. ") + version.toLatin1() + ' ');
    const QByteArray commentBytes = plat::ToCp1250(comment);
    w.Num<uint32_t>(uint32_t(commentBytes.size()));
    w.Put(commentBytes);
    for (size_t i = 0; i < units.size(); ++i) {
        const bool last = i + 1 == units.size();
        WriteRecord(w, *units[i], major, pictureBlock && last, pictures, pictures.size());
    }
    return std::move(w.Bytes());
}

// Saves the object that holds the node. It returns false when there is no object, when the user
// declines, when pictures would be lost and when writing fails; the questions come first, before
// anything is changed.
bool WriteDataFile(const QString& fileName, TTreeNode* node, uint32_t options, bool renewIds)
{
    TViewerServices& v = ViewerServices();
    TTreeNode* object = v.GetRootNode(node);
    if (!object)
        return false;
    v.RefreshWindow();
    QString version = QString::fromLatin1(ProgramFormatVersion);
    const QString caption = LangText("Zapisz", "Save");

    const bool existed = PathExists(fileName);
    if (existed) {
        if ((options & FileAskOverwrite) && !ConfirmOverwriteSave(fileName))
            return false;
        QFile old(fileName);
        if (old.open(QIODevice::ReadOnly)) {
            const QByteArray head = old.read(256);
            old.close();
            if (MatchFileHeader(head, DataFileHeaders, 2) >= 0) {
                TByteReader r(head);
                r.Skip(HeaderLength);
                QString raw;
                if (r.VersionText(raw)) {
                    const QString fileVersion = NormalizeVersionText(raw);
                    // The user is asked only when the existing file has an older major version: a
                    // 1.x file raises the question, while an older 2.x file is simply rewritten in
                    // a 2.x program's version.
                    if (CompareMajorVersions(fileVersion, version) < 0) {
                        uint8_t code = 6;
                        MsgYesNoCode(
                            LangText("Plik:\r\n%1\r\njest plikiem danych formatu %2\r\nCzy "
                                     "zachować go w formacie bieżącej wersji programu %3 "
                                     "?\r\nWybierz 'TAK' aby zachować go w formacie "
                                     "%4\r\nWybierz 'NIE' aby zachować go w formacie %5",
                                     "File:\r\n%1\r\nhas data format version %2\r\nSave it in "
                                     "current program version %3 ?\r\nYES to save it in data "
                                     "format version %4\r\nNO to save it in data format "
                                     "version %5")
                                .arg(ShortFileName(fileName), fileVersion, version, version,
                                     fileVersion),
                            caption, MsgIconQuestion, code);
                        // Code 2 is the answer NO and keeps the file's format, code 1 is YES. Any
                        // other code ends the save with the file untouched.
                        if (code == 2)
                            version = fileVersion;
                        else if (code != 1)
                            return false;
                    }
                }
            } else if (!MsgYesNo(LangText("Nadpisywany plik:\r\n%1\r\nnie jest plikiem danych "
                                          "programu %2.\r\nCzy mimo to kontynuować?",
                                          "Overwriting file:\r\n%1\r\nis not %2 program data "
                                          "file.\r\nContinue anyway?")
                                     .arg(ShortFileName(fileName), "ZEL Ziruvav"),
                                 caption, MsgIconQuestion)) {
                return false;
            }
        }
    }

    const std::vector<TData*> units = v.ObjectDataUnits(object);
    const int major = version.left(version.indexOf('.')).toInt();
    const TDataPictures* pictures = v.GetPictures(object);
    const bool havePictures = pictures && !pictures->empty();
    // The save is refused instead of dropping the pictures without a word. This can happen when
    // the user has just chosen to keep an older format.
    if (havePictures && (units.empty() || major < 2 || CompareVersions(version, "2.60") < 0)) {
        // The format keeps pictures only in the record of a data unit of a 2.60 file.
        MsgOK(LangText("Nie można zapisać zdjęć obiektu w pliku:\r\n%1\r\nPlik nie został "
                       "zapisany.",
                       "Pictures of the object cannot be saved in file:\r\n%1\r\nThe file was "
                       "not written.")
                  .arg(ShortFileName(fileName)),
              ErrorCaption(), MsgIconWarning);
        return false;
    }

    // Made only after every question and refusal, so that a cancelled save leaves no backup
    // behind.
    if (existed && v.CreateBackupFile())
        MakeBackupCopy(fileName);

    const QString objectFolder = FolderOf(v.GetObjectFileName(object));
    const QString targetFolder = FolderOf(QFileInfo(fileName).absoluteFilePath());
    // The sound file names as they stand: a failed save gives them back, so that the
    // unsaved object still finds its sound where it was.
    std::vector<std::vector<QString>> soundNames;
    for (TData* u : units) {
        soundNames.emplace_back();
        for (const TSoundFile& f : u->SoundFiles())
            soundNames.back().push_back(f.name);
    }
    bool ok = true;
    try {
        for (TData* u : units) {
            // The ids have to be renewed before the bytes are built, since each record stores its
            // unit's id.
            if (renewIds)
                u->RenewId();
            if (u->HasSoundEvents()) {
                const bool sameFolder =
                    objectFolder.compare(targetFolder, Qt::CaseInsensitive) == 0;
                for (int i = 0; i < int(u->SoundFiles().size()); ++i) {
                    const QString entry = u->SoundFiles()[size_t(i)].name;
                    const bool hasFolder = entry.contains('/');
                    // The file already lies beside the target under a bare name, so nothing is
                    // copied or renamed.
                    if (sameFolder && !hasFolder)
                        continue;
                    const QString bare = BareFileName(entry);
                    const QString target = targetFolder + bare;
                    // When an object from folder a/ is saved to b/, the entry "x.wav" is copied
                    // from a/x.wav to b/x.wav, while an entry with its own folder is copied from
                    // there. A file that already has the target name is not copied over. Both
                    // folder texts are joined directly to names, so they must end with a
                    // separator.
                    if (!PathExists(target))
                        plat::SafeCopyFile(hasFolder ? entry : objectFolder + entry, target);
                    // From here on the unit refers to the copy beside the target, which holds only
                    // if the save succeeds; the names noted above undo it otherwise.
                    u->SetSoundFileName(i, bare);
                }
                AddSoundRefsSaved(targetFolder, *u);
            } else if (u->HasSoundFiles()) {
                RemoveSoundRefsAll(targetFolder, *u);
            }
        }
        const QByteArray bytes =
            DataFileBytes(version, v.LanguageIndex(), v.GetObjectComment(object), units,
                          havePictures ? SerializePictures(*pictures) : QByteArray());
        plat::SafeFileWriter w(fileName);
        // Commit is reached only after the file was opened and all bytes were written.
        ok = w.Open() && w.Write(bytes) && w.Commit();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        // Runs after a failed write and after running out of memory alike. The names were
        // collected in the order of units, so both lists match by index.
        for (size_t i = 0; i < units.size(); ++i)
            for (size_t k = 0; k < soundNames[i].size() && k < units[i]->SoundFiles().size(); ++k)
                units[i]->SetSoundFileName(int(k), soundNames[i][k]);
        ShowWriteError(fileName);
        return false;
    }
    // Fires the change event of a unit whose version differs, so it has to stay ahead of
    // SetObjectModified(false) below.
    for (TData* u : units)
        u->SetFormatVersion(version);

    // The file keeps the creation time its object had.
    const QString entry = v.GetObjectEntryValue(object);
    const QString created = ObjectEntryCreationText(entry);
    const QDateTime createdTime = ParseFileTimeText(created);
    // When the object has no valid creation time, or the time was set on the file, the entry takes
    // the text read from the file. When setting it failed, the entry keeps the object's earlier
    // text.
    const bool kept = createdTime.isValid() && SetFileCreationTime(fileName, createdTime);
    v.SetObjectEntryValue(object, entry.left(3)
                                      + (kept || !createdTime.isValid() ? FileCreatedText(fileName)
                                                                        : created)
                                      + FileModifiedText(fileName));
    v.SetObjectOnDisk(object, true);
    v.SetObjectFileName(object, fileName);
    v.SetObjectModified(object, false);
    v.SetObjectFileOverwritten(object, false);
    v.SetObjectFormatVersion(object, version);

    TWaveCntArray& pending = v.PendingSoundUsers();
    TWaveCntArray mine;
    // Moves this object's entries out of the shared list and leaves those of other objects
    // waiting. It happens only after a successful save, so a failed one keeps them all pending.
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->node == object) {
            mine.push_back(*it);
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    UpdateSoundReferences(mine, SoundRefRemoveAll, SoundUserOpen);
    return true;
}

// The plain save, in which the units keep their data ids.
bool SaveObjectFile(const QString& fileName, TTreeNode* node, uint32_t options)
{
    return WriteDataFile(fileName, node, options, false);
}

} // namespace ziruvav
