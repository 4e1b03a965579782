/*
 * Keeps one record of file-system operations that wait to go to the meter, encodes them as request
 * bytes and decodes the replies. A command posted by the browser reaches TFatDriver::Command in a
 * later turn of the event loop, and RecordFatCommand checks it and marks its operation pending.
 * BuildFatRequest then encodes the first pending operation in a fixed order. Reply passes the raw
 * answer to the client, for which the Read functions take it apart. Failures go back to the client
 * through queued calls, so it is never called from within its own command.
 */
#include "ZEL40FatRequest.h"

#include "Cp1250.h"
#include "ZEL40Def.h"
#include "ZEL40Port.h"
#include "ZEL40Scheduler.h"
#include "ZiruvavDefs.h"

#include <algorithm>
#include <cstring>

namespace zel40 {

using ziruvav::TextPair;

namespace {

const uint8_t* U(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

void Put32(QByteArray& b, uint32_t v)
{
    // Low byte first: 0x00012345 is appended as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A name of the browser's data: its bytes up to the first NUL, when that NUL lies
// within the data and the name holds 1..255 bytes.
std::optional<QByteArray> NameWithNul(const QByteArray& data, qsizetype* nulAt)
{
    const qsizetype nul = data.indexOf('\0');
    // Covers both a missing NUL (-1) and an empty name (0).
    if (nul <= 0 || nul >= kFatPathField)
        return std::nullopt;
    *nulAt = nul;
    return data.left(nul);
}

const TextPair kErrorTexts[5] = {
    {"Brak błędu", "No error"},
    {"Brak dysku", "No disk"},
    {"Nieprawidłowa ścieżka", "Invalid path"},
    {"Brak pliku", "No file"},
    {"Nieznany błąd systemu plików", "Unknown file system error"},
};
const TextPair kErrorOther = {"Nieznany błąd", "Unknown error"};
const TextPair kOpNames[6] = {
    {"Pobranie listy dostępnych dysków", "Get a list of available disks"},
    {"Wybranie aktywnego dysku", "Selecting an active disk"},
    {"Odczyt katalogu roboczego", "Reading the current directory"},
    {"Zmiana katalogu roboczego", "Changing the current directory"},
    {"Pobranie zawartości katalogu", "Getting the directory contents"},
    {"Odczyt danych z pliku", "Reading data from a file"},
};
const TextPair kOpOther = {"Nieznane polecenie", "Unknown command"};
const TextPair kKinds[3] = {
    {"Pamięć wewnętrzna", "Internal storage"},
    {"Dysk wymienny USB", "USB removable disk"},
    {"Karta pamięci", "Memory card"},
};

// 852 -> 1250, built once.
struct TNameTable {
    std::array<uint8_t, 256> map{};
    TNameTable()
    {
        for (int i = 0; i < 256; ++i)
            map[size_t(i)] = uint8_t(i);
        // The two arrays pair up by position, so they must keep the same length and order. Bytes
        // not listed in the first one map to themselves.
        static const uint8_t from[18] = {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD,
                                         0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE};
        static const uint8_t to[18] = {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF,
                                       0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF};
        for (int i = 0; i < 18; ++i)
            map[from[i]] = to[i];
    }
};

} // namespace

// ---------------------------------------------------------------- the record

void ClearFatRequest(TFatRequest& r) { r = TFatRequest{}; }

// The order is that of the browser's request chain, not of the numbers: with 2, 3 and 4 all
// pending, 3 goes first, then 4, then 2. With anyPendingToo set, a record whose AnyPending is off
// yields -1 even if single operations are still marked.
int FirstPendingFatOp(const TFatRequest& r, bool anyPendingToo)
{
    if (anyPendingToo && !r.AnyPending)
        return -1;
    for (int op : {fatMedia, fatSelect, fatChDir, fatList, fatCurDir, fatRead})
        if (r.Pending[size_t(op)])
            return op;
    return -1;
}

// Leaves the record untouched, so a repeated call gives the same bytes. With nothing pending it
// returns false and data is empty.
bool BuildFatRequest(const TFatRequest& r, QByteArray& data)
{
    data.clear();
    const int op = FirstPendingFatOp(r);
    switch (op) {
    case fatMedia: data = QByteArray(1, char(fatMedia)); break;
    case fatSelect: data = FatSelectData(r.Argument); break;
    case fatChDir: data = FatChDirData(r.Path); break;
    case fatList:
        data = QByteArray(1, char(fatList));
        data.append(char(r.Argument));
        break;
    case fatCurDir: data = QByteArray(1, char(fatCurDir)); break;
    case fatRead: data = FatReadData(r.Path, r.PieceOffset, r.PieceLength); break;
    default: return false;
    }
    return true;
}

// The data here starts behind the operation byte, which comes separately as code. Every check
// precedes the first write, so a refused command leaves the record as it was. Select and list
// share Argument, change-directory and read share Path: recording one while its partner still
// waits replaces the partner's value.
TFatRecorded RecordFatCommand(TFatRequest& r, int code, const QByteArray& data, bool* closeAfter)
{
    if (code == fatCloseAfter) {
        if (data.isEmpty())
            return TFatRecorded::Refused;
        if (closeAfter)
            *closeAfter = data[0] != 0;
        return TFatRecorded::CloseAfter;
    }
    if (code < 0 || code >= fatOpCount) {
        // An unknown code drops all waiting operations, not just one.
        ClearFatRequest(r);
        return TFatRecorded::Reset;
    }
    switch (code) {
    case fatSelect:
    case fatList:
        if (data.isEmpty())
            return TFatRecorded::Refused;
        r.Argument = uint8_t(data[0]);
        break;
    case fatChDir: {
        qsizetype nul = 0;
        const auto name = NameWithNul(data, &nul);
        if (!name)
            return TFatRecorded::Refused;
        r.Path = *name;
        break;
    }
    case fatRead: {
        qsizetype nul = 0;
        const auto name = NameWithNul(data, &nul);
        // Behind the NUL come four bytes of offset and two of length. For a five-character name
        // the NUL is at 5, the offset at 6..9 and the length at 10..11, so 12 bytes are needed.
        if (!name || data.size() < nul + 7)
            return TFatRecorded::Refused;
        r.Path = *name;
        r.PieceOffset = int32_t(Get32(U(data) + nul + 1));
        r.PieceLength = int16_t(Get16(U(data) + nul + 5));
        break;
    }
    default: break;
    }
    r.Pending[size_t(code)] = true;
    r.AnyPending = true;
    return TFatRecorded::Recorded;
}

QByteArray FatSelectData(int slot)
{
    QByteArray d(1, char(fatSelect));
    d.append(char(uint8_t(slot)));
    return d;
}

QByteArray FatChDirData(const QByteArray& meterPath)
{
    QByteArray d(1, char(fatChDir));
    d += meterPath;
    d.append('\0');
    return d;
}

QByteArray FatListData()
{
    QByteArray d(1, char(fatList));
    d.append('.');
    return d;
}

// Behind the operation byte this is the same layout that RecordFatCommand takes apart for fatRead;
// change both together.
QByteArray FatReadData(const QByteArray& meterName, int32_t offset, int16_t length)
{
    QByteArray d(1, char(fatRead));
    d += meterName;
    d.append('\0');
    Put32(d, uint32_t(offset));
    Put16(d, uint16_t(length));
    return d;
}

// ---------------------------------------------------------------- texts

QString FatErrorText(int code, int lang)
{
    return code >= 0 && code <= 4 ? kErrorTexts[code].Pick(lang) : kErrorOther.Pick(lang);
}

QString FatOperationName(int op, int lang)
{
    return op >= 0 && op < fatOpCount ? kOpNames[op].Pick(lang) : kOpOther.Pick(lang);
}

QString StorageKindText(int kind, int lang)
{
    return kind >= 1 && kind <= 3 ? kKinds[kind - 1].Pick(lang) : maintext::UnknownStorage.Pick(lang);
}

// Maps byte for byte, so the length stays the same.
QByteArray MeterNameToText(const QByteArray& meterBytes)
{
    static const TNameTable table;
    QByteArray t = meterBytes;
    for (char& c : t)
        c = char(table.map[uint8_t(c)]);
    return t;
}

QString MeterNameDisplay(const QByteArray& meterBytes)
{
    QString s = plat::FromCp1250(MeterNameToText(meterBytes));
    // Control characters would disturb a line of the list; each becomes the replacement character,
    // which keeps the character count.
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(0xFFFD);
    return s;
}

// ---------------------------------------------------------------- replies

int FatReplyOp(const QByteArray& data) { return data.isEmpty() ? -1 : uint8_t(data[0]); }

// The head itself takes four bytes, but a reply without at least one byte behind it is rejected
// too.
std::optional<TFatReplyHead> ReadFatReplyHead(const QByteArray& data)
{
    if (data.size() < 5)
        return std::nullopt;
    TFatReplyHead h;
    h.Op = uint8_t(data[0]);
    h.Error = uint8_t(data[1]);
    h.Value = Get16(U(data) + 2);
    return h;
}

// The position of a byte is its slot, and slots with other kinds are left out without renumbering:
// bytes 0, 2, 3 give slot 1 with kind 2 and slot 2 with kind 3. A short reply just lists fewer
// slots.
std::vector<TFatMedium> ReadMediaReply(const QByteArray& data)
{
    std::vector<TFatMedium> media;
    for (int slot = 0; slot < kFatSlotCount && 4 + slot < data.size(); ++slot) {
        const int kind = uint8_t(data[4 + slot]);
        if (kind >= 1 && kind <= 3)
            media.push_back({slot, kind});
    }
    return media;
}

int ReadSelectReply(const QByteArray& data) { return data.size() > 4 ? uint8_t(data[4]) : -1; }

QByteArray ReadCurDirReply(const QByteArray& data)
{
    if (data.size() <= 4)
        return {};
    // The path may fill the reply to its end, so a missing NUL is accepted.
    QByteArray p = data.mid(4);
    const qsizetype nul = p.indexOf('\0');
    if (nul >= 0)
        p.truncate(nul);
    return p;
}

// Reads up to 22 bytes from e, which the caller must guarantee. Date and time are packed in the
// FAT manner, with seconds in steps of two: time 0x6C45 gives hour 13, minute 34 and 5 x 2 = 10
// seconds. A name that fills all 13 bytes needs no NUL.
TFatEntry ReadFatEntry(const uint8_t* e)
{
    TFatEntry x;
    x.Size = Get32(e);
    const uint16_t date = Get16(e + 4), time = Get16(e + 6);
    x.Year = uint16_t((date >> 9) + 1980);
    x.Month = uint8_t((date >> 5) & 0x0F);
    x.Day = uint8_t(date & 0x1F);
    x.Hour = uint8_t(time >> 11);
    x.Minute = uint8_t((time >> 5) & 0x3F);
    x.Second = uint8_t((time & 0x1F) * 2);
    x.Attr = e[8];
    const char* name = reinterpret_cast<const char*>(e + 9);
    x.Name = QByteArray(name, qsizetype(strnlen(name, 13)));
    return x;
}

// An all-zero entry is the end mark; without it complete becomes false and the caller has to ask
// for more. Because hidden, system and "." entries are skipped, an empty result does not mean the
// listing has ended. ".." is kept, and a cut-off last entry is ignored.
std::vector<TFatEntry> ReadListReply(const QByteArray& data, bool* complete)
{
    std::vector<TFatEntry> entries;
    bool end = false;
    for (qsizetype at = 5; at + kFatEntrySize <= data.size(); at += kFatEntrySize) {
        const uint8_t* e = U(data) + at;
        if (std::all_of(e, e + kFatEntrySize, [](uint8_t b) { return b == 0; })) {
            end = true;
            break;
        }
        TFatEntry x = ReadFatEntry(e);
        if ((x.Attr & (faHidden | faSystem)) || x.Name == ".")
            continue;
        entries.push_back(std::move(x));
    }
    if (complete)
        *complete = end;
    return entries;
}

std::optional<TFatPiece> ReadPieceReply(const QByteArray& data)
{
    if (data.size() < 5)
        return std::nullopt;
    // The search starts behind the head, whose own bytes may be zero.
    const qsizetype nul = data.indexOf('\0', 4);
    if (nul < 0 || data.size() < nul + 7)
        return std::nullopt;
    TFatPiece p;
    p.Name = data.mid(4, nul - 4);
    p.Offset = int32_t(Get32(U(data) + nul + 1));
    p.Length = int16_t(Get16(U(data) + nul + 5));
    // The length comes from the reply, so it is compared with the bytes really present before the
    // data is cut out. Surplus bytes behind the piece are dropped.
    if (p.Length < 0 || p.Offset < 0 || data.size() - (nul + 7) < p.Length)
        return std::nullopt;
    p.Data = data.mid(nul + 7, p.Length);
    return p;
}

// ---------------------------------------------------------------- the main window's side

TFatDriver::TFatDriver(TMeterScheduler* scheduler, QObject* parent) : QObject(parent), sched_(scheduler)
{
    // Evaluated anew at each command, so a port chosen later counts at once.
    PortOpen = [this] { return sched_ && sched_->Port() && sched_->Port()->PortChosen(); };
}

void TFatDriver::PostCommand(int code, const QByteArray& data)
{
    // The data is copied into the call, and with this as its context the call is dropped if the
    // driver is destroyed first.
    QMetaObject::invokeMethod(this, [this, code, data] { Command(code, data); }, Qt::QueuedConnection);
}

void TFatDriver::Command(int code, const QByteArray& data)
{
    // Codes from fatCloseAfter on ask nothing of the meter and pass without a port. The client is
    // tested again inside the queued call, since it may be gone by then.
    if (code < fatCloseAfter && !(PortOpen && PortOpen())) {
        // Nothing can be asked of the meter: the browser stops.
        QMetaObject::invokeMethod(this, [this] { if (client_) client_->FatBreak(); }, Qt::QueuedConnection);
        return;
    }
    if (code >= 0 && code < fatOpCount) {
        // Path, offset, length and flags must change as one, or a request could be built from a
        // half-written record. The hold needs its release on every path.
        if (sched_)
            sched_->HoldSending();
        const TFatRecorded r = RecordFatCommand(req_, code, data, nullptr);
        if (sched_)
            sched_->ReleaseSending();
        if (r == TFatRecorded::Refused)
            QMetaObject::invokeMethod(this, [this, code] { if (client_) client_->FatRefused(code); },
                                      Qt::QueuedConnection);
        return;
    }
    // Works on a copy, so closeAfter_ keeps its value unless a fatCloseAfter command with data
    // sets it.
    bool closeAfter = closeAfter_;
    RecordFatCommand(req_, code, data, &closeAfter);
    closeAfter_ = closeAfter;
    if (code == fatClosing && HasParent && HasParent() && FocusParent)
        FocusParent();
}

// AnyPending is cleared before the client is called. Commands the client posts while handling the
// reply are queued ahead of the check below, so they are recorded by the time it runs.
void TFatDriver::Reply(const QByteArray& data)
{
    req_.AnyPending = false;
    if (client_)
        client_->FatResult(data);
    // An operation asked while another one was outstanding is still waiting: it goes out
    // at the next turn (after whatever the browser has posted in answer to this reply).
    QMetaObject::invokeMethod(this, [this] {
        if (!req_.AnyPending && FirstPendingFatOp(req_, false) >= 0)
            req_.AnyPending = true;
    }, Qt::QueuedConnection);
}

void TFatDriver::Refused()
{
    // Must be read before the record is cleared, as the client is told which operation failed. The
    // other waiting operations are dropped with it.
    const int op = FirstPendingFatOp(req_, false);
    ClearFatRequest(req_);
    QMetaObject::invokeMethod(this, [this, op] { if (client_) client_->FatRefused(op); }, Qt::QueuedConnection);
}

// With a parent program the browser stays open and only the waiting operations are lost.
void TFatDriver::Reset()
{
    ClearFatRequest(req_);
    if (client_ && !(HasParent && HasParent()))
        QMetaObject::invokeMethod(this, [this] { if (client_) client_->FatCloseBrowser(); }, Qt::QueuedConnection);
}

void TFatDriver::PostResume()
{
    QMetaObject::invokeMethod(this, [this] { if (client_) client_->FatResume(); }, Qt::QueuedConnection);
}

} // namespace zel40
