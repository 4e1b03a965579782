/*
 * Tracks which units use a shared sound file, imports recorded sound with its index, and works out
 * which byte ranges of a sound event to play. Reference changes pass through
 * UpdateSoundReferences, which loads a reference file, lets ApplySoundRefUser edit the bytes in
 * memory and writes them back; a process-wide set remembers the files met before. For playback,
 * BuildSoundPlayList checks the event, has its position made data-relative and lets
 * UsedSoundSegments cut it at the unused records.
 */
#include "ZiruvavSound.h"

#include "ZiruvavCopyFile.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFileIO.h"
#include "ZiruvavFileMsg.h"
#include "SafeFile.h"
#include "ZiruvavWaveFile.h"

#include <QFile>
#include <QSet>
#include <QtEndian>
#include <algorithm>

#include "ZiruvavData.h"

namespace ziruvav {

const char* const SoundRefHeader = "ZEL Ziruvav CONTEXT ";

namespace {

QSet<QString>& Touched()
{
    static QSet<QString> touched;
    return touched;
}

// Does no bounds check: the caller makes sure that a whole record starts at this position.
int32_t RecordId(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<int32_t>(b.constData() + at);
}

} // namespace

QString SoundRefFileName(const QString& soundFile) { return ChangeFileExt(soundFile, ".zlc"); }

void ResetSoundRefsTouched() { Touched().clear(); }

bool ApplySoundRefUser(QByteArray& bytes, bool firstTouch, int32_t dataId, int mode,
                       uint8_t kind)
{
    // A missing reference file arrives here as empty bytes and starts out as a bare header.
    if (bytes.isEmpty())
        bytes = SoundRefHeader;
    if (bytes.size() < SoundRefHeaderSize || !bytes.startsWith(SoundRefHeader))
        return false;
    // Open records go whatever their data id, so marks left in the file from before the first
    // touch no longer count as users. After a removal the next record slides to the same position,
    // so the position moves on only past a kept record.
    if (firstTouch) {
        qsizetype at = SoundRefHeaderSize;
        while (bytes.size() - at >= SoundRefRecordSize) {
            if (uint8_t(bytes[at + 5]) == SoundUserOpen)
                bytes.remove(at, SoundRefRecordSize);
            else
                at += SoundRefRecordSize;
        }
    }
    bool found = false;
    qsizetype at = SoundRefHeaderSize;
    while (bytes.size() - at >= SoundRefRecordSize) {
        if (RecordId(bytes, at) != dataId) {
            at += SoundRefRecordSize;
            continue;
        }
        const uint8_t recordKind = uint8_t(bytes[at + 5]);
        if (mode == SoundRefRemoveAll || (mode == SoundRefRemoveKind && recordKind == kind)) {
            bytes.remove(at, SoundRefRecordSize);
            continue;
        }
        // An id that is already recorded only gets its kind byte overwritten, so repeating an add
        // does not lengthen the file.
        if (mode == SoundRefAdd) {
            bytes[at + 5] = char(kind);
            found = true;
        }
        at += SoundRefRecordSize;
    }
    if (mode == SoundRefAdd && !found) {
        // A trailing piece shorter than a record is no record: the new one replaces it.
        const qsizetype whole = SoundRefHeaderSize
                                + (bytes.size() - SoundRefHeaderSize) / SoundRefRecordSize
                                      * SoundRefRecordSize;
        // With 47 bytes the whole part is 20 + 27 / 10 * 10 = 40, so the 7 stray bytes are cut and
        // the new record starts on a record boundary.
        bytes.truncate(whole);
        char rec[SoundRefRecordSize] = {};
        // Bytes 0 to 3 hold the id in little-endian order, byte 4 is 1, byte 5 is the kind and
        // bytes 6 to 9 stay zero.
        qToLittleEndian<int32_t>(dataId, rec);
        rec[4] = 1;
        rec[5] = char(kind);
        bytes.append(rec, SoundRefRecordSize);
    }
    return true;
}

void UpdateSoundReferences(const TWaveCntArray& users, int mode, uint8_t kind)
{
    const QString temp = ViewerServices().TempSoundFolder();
    for (const TWaveCntRec& user : users) {
        if (user.fileName.isEmpty())
            continue;
        if (!temp.isEmpty()
            && WithDelimiter(FolderOf(user.fileName)).compare(WithDelimiter(temp), Qt::CaseInsensitive)
                   == 0)
            continue;
        const QString ref = SoundRefFileName(user.fileName);
        // The lookup has to come before the insert. The path counts as touched even if this user
        // is then passed over or the file cannot be read.
        const bool firstTouch = !Touched().contains(ref);
        Touched().insert(ref);
        const bool exists = PathExists(ref);
        // Only recording a saved user creates a missing reference file; an open user or a removal
        // leaves things as they are.
        if (!exists && !(mode == SoundRefAdd && kind == SoundUserSaved))
            continue;
        QByteArray bytes;
        if (exists && !ReadWholeFile(ref, bytes))
            continue;
        const QByteArray before = bytes;
        if (!ApplySoundRefUser(bytes, firstTouch, user.dataId, mode, kind))
            continue;
        // Fewer than 30 bytes means that no whole record is left after the header, so nobody
        // refers to the sound and both files go.
        if (bytes.size() < SoundRefHeaderSize + SoundRefRecordSize) {
            DeleteFileForced(ref);
            DeleteFileForced(user.fileName);
            continue;
        }
        if (exists && bytes == before)
            continue;
        plat::SafeFileWriter w(ref);
        if (w.Open() && w.Write(bytes))
            w.Commit();
    }
}

bool ParseSoundIndex(const QByteArray& bytes, int64_t dataOffset,
                     std::vector<TSoundStretch>& stretches)
{
    constexpr int RecordSize = 19;
    stretches.clear();
    const char* d = bytes.constData();
    for (qsizetype at = 0;; at += RecordSize) {
        // The end of the file after whole records ends the reading; a short read
        // before any entry (an empty file included) is a failure.
        if (at > 0 && bytes.size() == at)
            return true;
        // Entries passed over do not count here: if the records so far were all skipped, a short
        // one still means failure. A file that ends on a record boundary gives true even with no
        // entries, which is why the caller also tests for an empty list.
        if (bytes.size() - at < RecordSize)
            return !stretches.empty();
        const int64_t start = qFromLittleEndian<quint32>(d + at + 2);
        const int64_t end = qFromLittleEndian<quint32>(d + at + 6);
        if (end <= start)
            continue;
        const int64_t days = uint8_t(d[at + 13]);
        const int64_t hours = uint8_t(d[at + 14]);
        const int64_t minutes = uint8_t(d[at + 15]);
        const int64_t seconds = uint8_t(d[at + 16]);
        const int64_t ms = qFromLittleEndian<quint16>(d + at + 17);
        TSoundStretch s;
        // The time fields add up to milliseconds: 1 day, 2 h, 3 min, 4 s and 5 ms give 93784 *
        // 1000 + 5 = 93784005.
        s.Start = (days * 86400 + hours * 3600 + minutes * 60 + seconds) * 1000 + ms;
        // Both ends are clipped to the sound data separately. With a data offset of 44, a record
        // from 20 to 144 gets FileStart 0 and Length 100.
        s.FileStart = start > dataOffset ? start - dataOffset : 0;
        s.Length = (end > dataOffset ? end - dataOffset : 0) - s.FileStart;
        stretches.push_back(s);
    }
}

namespace {

void UpdateUnitRefs(const QString& folder, const TData& unit, int mode, uint8_t kind)
{
    TWaveCntArray users;
    unit.CollectSoundUsers(folder, nullptr, users);
    UpdateSoundReferences(users, mode, kind);
}

void ShowCompanionError(bool copying, const QString& fileName)
{
    MsgOK(LangText("Wystąpił błąd podczas %1 pliku:\r\n%2\r\nDźwięki powiązane z historią nie "
                   "będą dostępne.",
                   "Data %1 error in file:\r\n%2\r\nSounds associated with history will be "
                   "unavailable.")
              .arg(copying ? LangText("kopiowania", "copying") : LangText("odczytu", "reading"),
                   fileName),
          "ZEL Ziruvav", MsgIconWarning);
}

} // namespace

void AddSoundRefsSaved(const QString& folder, const TData& unit)
{
    UpdateUnitRefs(folder, unit, SoundRefAdd, SoundUserSaved);
}

void AddSoundRefsOpen(const QString& folder, const TData& unit)
{
    UpdateUnitRefs(folder, unit, SoundRefAdd, SoundUserOpen);
}

void RemoveSoundRefsOpen(const QString& folder, const TData& unit)
{
    UpdateUnitRefs(folder, unit, SoundRefRemoveKind, SoundUserOpen);
}

void RemoveSoundRefsAll(const QString& folder, const TData& unit)
{
    // The kind passed here has no effect, since removing all records does not look at it.
    UpdateUnitRefs(folder, unit, SoundRefRemoveAll, SoundUserOpen);
}

void CopySoundCompanions(TData& unit, const QString& importedFile)
{
    if (!PathExists(importedFile))
        return;
    const QString wav = ChangeFileExt(importedFile, ".wav");
    const QString srt = ChangeFileExt(importedFile, ".srt");
    // Sound is optional for an import, so a missing companion ends the work without a message.
    if (!PathExists(wav) || !PathExists(srt))
        return;
    TViewerServices& v = ViewerServices();
    const QString destination = WithDelimiter(v.TempSoundFolder()) + unit.SoundFileName();

    QFile wave(wav);
    TWaveFileHeader header;
    // Starts as true so that a wave file that cannot be opened ends in the error branch below.
    bool error = true;
    int64_t dataOffset = -1;
    if (wave.open(QIODevice::ReadOnly))
        dataOffset = FindWaveData(&wave, header, error);
    wave.close();
    if (error || dataOffset < 0) {
        ShowCompanionError(false, wav);
        return;
    }
    QByteArray index;
    std::vector<TSoundStretch> stretches;
    // The index is checked before the copy, so an unreadable one does not cost the user a long
    // wait.
    if (!ReadWholeFile(srt, index) || !ParseSoundIndex(index, dataOffset, stretches)) {
        ShowCompanionError(false, srt);
        return;
    }
    if (stretches.empty())
        return;
    // A file already at the destination is used as it is, without copying again.
    if (!PathExists(destination)) {
        TFormCopyFile copy(v.Window(), destination, wav, uint8_t(v.LanguageIndex()));
        const int result = copy.exec();
        // Only ResultNo is reported; another result that is not OK ends the import silently, and
        // the unit gets no events.
        if (result == TFormCopyFile::ResultNo)
            ShowCompanionError(true, wav);
        if (result != TFormCopyFile::ResultOK)
            return;
    }
    for (const TSoundStretch& s : stretches)
        unit.AddSoundEvent(destination, int32_t(header.Format.AvgBytesPerSec), s.Flags, s.Start,
                           s.FileStart, s.Length);
}

QString SoundFilePath(const TData& unit, int fileIndex, const QString& objectFileName)
{
    const TSoundFileList& files = unit.SoundFiles();
    if (fileIndex < 0 || size_t(fileIndex) >= files.size())
        return {};
    const QString& name = files[size_t(fileIndex)].name;
    if (!FolderOf(name).isEmpty())
        return name;
    return FolderOf(objectFileName) + name;
}

bool MakeSoundEventDataRelative(TData& unit, int eventIndex, const QString& soundFile,
                                int64_t& dataOffset)
{
    const TWaveDataArray& events = unit.SoundEvents();
    if (eventIndex < 0 || size_t(eventIndex) >= events.size())
        return false;
    TWaveData e = events[size_t(eventIndex)];
    if (!(e.flags & WaveFileRelative))
        return true;
    // A caller that passes the same variable for several events of one file has the file read
    // once; it must be reset to -2 for another file.
    if (dataOffset == -2) {
        QFile file(soundFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        dataOffset = WaveDataOffset(&file);
    }
    // With an offset of 44, a start of 1044 becomes 1000. If the offset is 0 or -1 the event stays
    // file-relative, and the result is still true.
    if (dataOffset > 0) {
        e.fileStart = std::max<int64_t>(0, e.fileStart - dataOffset);
        e.flags = (e.flags & ~uint32_t(WaveRelativeBits)) | WaveDataRelative;
        unit.SetSoundEvent(eventIndex, e);
    }
    return true;
}

bool UsedSoundSegments(TData& unit, const TWaveData& event, int64_t byteRate,
                       TPlayArray& segments)
{
    segments.clear();
    const int64_t interval = unit.IntervalMs();
    const int64_t start = event.start;
    const int64_t length = event.length;
    // The last test rejects a record that spans less than one byte: 10 ms at 50 bytes per second
    // gives 500 / 1000 = 0. The 128-bit product cannot overflow.
    if (interval <= 0 || byteRate <= 0 || length <= 0 || start < 0
        || __int128(interval) * byteRate / 1000 <= 0)
        return false;
    const int64_t count = unit.RecordCount();
    // The event's bytes before the start of record k, within 0 .. length.
    auto before = [&](int64_t k) -> int64_t {
        // With an interval of 1000 ms, an event start of 500 ms and 8000 bytes per second, record
        // 1 starts at byte 500 * 8000 / 1000 = 4000, and record 0 is clipped to 0.
        const __int128 b = (__int128(k) * interval - start) * byteRate / 1000;
        return b <= 0 ? 0 : b >= length ? length : int64_t(b);
    };
    const int64_t first = start / interval;
    // The record in which the event ends. In the same example a length of 16000 bytes lasts 2000
    // ms, so the last record is 2500 / 1000 = 2.
    const __int128 last = (start + __int128(length) * 1000 / byteRate) / interval;
    const int64_t stop = last < count - 1 ? int64_t(last) : count - 1;
    int64_t runStart = -1;
    auto endRun = [&](int64_t end) {
        if (runStart >= 0 && end > runStart)
            segments.push_back({event.fileStart + runStart, event.fileStart + end});
        runStart = -1;
    };
    for (int64_t k = first; k <= stop; ++k) {
        // A run opens at its first used record and closes where the next unused one starts. If
        // records 0 and 2 are used and 1 is not, the example gives the pieces 0 to 4000 and 12000
        // to 16000, each shifted by the event's fileStart.
        if (unit.IsRecordUsed(int32_t(k))) {
            if (runStart < 0)
                runStart = before(k);
        } else {
            endRun(before(k));
        }
    }
    // The run that reaches the event's last record (or the history's end) ends with it.
    endRun(length);
    return !segments.empty();
}

bool BuildSoundPlayList(TViewerServices& viewer, TData* unit, TTreeNode* node,
                        TPlayArray& segments, int eventIndex)
{
    // The node is filled in even when a unit was given, because the sound file's path is later
    // taken from the node's object.
    if (!node)
        node = viewer.SelectedNode();
    if (!unit && node)
        unit = viewer.NodeData(node);
    if (!unit || !unit->HasSoundEvents() || eventIndex < 0
        || size_t(eventIndex) >= unit->SoundEvents().size())
        return false;
    const int fileIndex = unit->SoundEvents()[size_t(eventIndex)].fileIndex;
    // A negative index turns into a huge number in the cast, so this one comparison rejects it
    // too.
    if (size_t(fileIndex) >= unit->SoundFiles().size())
        return false;
    segments.clear();
    if (unit->ShowSkipped() || unit->SkippedRecordCount() == 0)
        return true;
    const QString path = SoundFilePath(*unit, fileIndex, viewer.GetObjectFileName(node));
    int64_t offset = -2;
    if (!MakeSoundEventDataRelative(*unit, eventIndex, path, offset)) {
        MsgOK(LangText("Nie można otworzyć pliku:\r\n%1", "Cannot open file:\r\n%1")
                  .arg(ShortFileName(path)),
              ErrorCaption(), MsgIconWarning);
        return false;
    }
    // The event is fetched from the unit again, because the call above may have replaced it with
    // its data-relative form.
    return UsedSoundSegments(*unit, unit->SoundEvents()[size_t(eventIndex)],
                             unit->SoundFiles()[size_t(fileIndex)].byteRate, segments);
}

} // namespace ziruvav
