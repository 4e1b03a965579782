#pragma once
// The file-system requests to the ZEL-40 (command 80): what the meter file browser
// asks for, kept in one record of the main window until the scheduler's turn, the
// request data built from it, and the replies (0xD0) read back, each only within
// its data.
//
//   op  request data                                   reply payload (from byte 4)
//   0   00                                             16 kind bytes, slots 0..15
//   1   01 slot                                        the selected slot
//   2   02                                             current path, NUL, "/" separators
//   3   03 path NUL ("\" root, ".." up, or a name)     nothing (5 bytes of data at least)
//   4   04 "."                                         byte 4 unused, 22-byte entries from 5
//   5   05 name NUL offset(32) length(16)              name NUL offset(32) length(16) bytes
//
// Reply data: byte 0 the operation, byte 1 the error code, bytes 2-3 kept uninterpreted.
// Names on the meter are code page 852; MeterNameToText gives the code page 1250 text
// that is shown and handed on, while requests always carry the meter's own bytes.
//
// TFatDriver is the main window's side: the browser posts its commands to it, the
// scheduler asks it for the next request and hands it the replies and refusals.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zel40 {

class TMeterScheduler;

// Operations of command 80 and the control codes of a browser's command.
enum TFatOp : int {
    fatMedia = 0,        // list the storage media
    fatSelect = 1,       // select a medium
    fatCurDir = 2,       // read the current directory
    fatChDir = 3,        // change the directory
    fatList = 4,         // list the current directory's entries
    fatRead = 5,         // read a piece of a file
    fatOpCount = 6,
    fatCloseAfter = 253, // the close-after box changed (one data byte, 1 set)
    fatCancel = 254,     // stop: the record is reset
    fatClosing = 255,    // the browser closes
};

constexpr int kFatPathField = 256;    // the path field, its NUL included
constexpr int kFatPieceSize = 1024;   // bytes the browser asks for at a time
constexpr int kFatEntrySize = 22;
constexpr int kFatSlotCount = 16;

// Error codes of a reply.
enum TFatError : int { fatOk = 0, fatNoDisk = 1, fatBadPath = 2, fatNoFile = 3, fatFsError = 4 };

// Directory entry attributes.
enum TFatAttr : uint8_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSystem = 0x04,
    faVolume = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
};

// The main window's record of the requested file-system operations.
struct TFatRequest {
    bool AnyPending = false;                 // set by every recorded operation, cleared by any 0xD0
    std::array<bool, fatOpCount> Pending{};  // per operation 0..5
    uint8_t Argument = 0;                    // slot of op 1, argument of op 4
    int16_t PieceLength = 0;                 // op 5
    int32_t PieceOffset = 0;                 // op 5
    QByteArray Path;                         // op 3 path / op 5 name, without its NUL (< 256 bytes)
    // The download buffer: the bytes of the file being read, from the first piece on.
    std::optional<QByteArray> Download;
};

// Frees the download buffer and clears every field.
void ClearFatRequest(TFatRequest& r);
// The request data of the first pending operation in the order 0, 1, 3, 4, 2, 5; false
// (data emptied) when nothing is pending.
bool BuildFatRequest(const TFatRequest& r, QByteArray& data);
// The operation BuildFatRequest would build, -1 when none; without anyPendingToo the
// first pending flag in that order, whatever the any-pending flag says.
int FirstPendingFatOp(const TFatRequest& r, bool anyPendingToo = true);

// How RecordFatCommand took a command.
enum class TFatRecorded { Recorded, Reset, CloseAfter, Refused };
// Records a browser's command (the port is open): operations 0..5 set their flags and
// data, 6..252, 254 and 255 reset the record, 253 gives the close-after byte (in
// *closeAfter). An operation whose data do not fit (op 1 or 4 without its byte, op 3 or
// 5 without a NUL-ended name of 1..255 bytes, op 5 without its offset and length) is
// refused and changes nothing.
TFatRecorded RecordFatCommand(TFatRequest& r, int code, const QByteArray& data, bool* closeAfter);

// The request data of the browser's commands.
QByteArray FatSelectData(int slot);
QByteArray FatChDirData(const QByteArray& meterPath);     // path, NUL
QByteArray FatListData();                                 // "."
QByteArray FatReadData(const QByteArray& meterName, int32_t offset, int16_t length);

// ---- texts ----------------------------------------------------------------------------
// 0..4 their texts, any other "Nieznany błąd" | "Unknown error".
QString FatErrorText(int code, int lang);
// 0..5 their names, any other "Nieznane polecenie" | "Unknown command".
QString FatOperationName(int op, int lang);
// 1..3 their names, any other "Nieznane urządzenie" | "Unknown device".
QString StorageKindText(int kind, int lang);

// The code page 852 bytes with the eighteen Polish letters turned into their code page
// 1250 codes; every other byte as it is.
QByteArray MeterNameToText(const QByteArray& meterBytes);
// The same as display text: code page 1250 decoded, control characters as U+FFFD.
QString MeterNameDisplay(const QByteArray& meterBytes);

// ---- replies ----------------------------------------------------------------------------
struct TFatReplyHead {
    int Op = -1;
    int Error = 0;
    uint16_t Value = 0;   // bytes 2-3
};
// The head of reply data; nullopt under 5 bytes (the browser ignores such data unless
// the operation is 254 or 255, nullopt with Op set then: see FatReplyOp).
std::optional<TFatReplyHead> ReadFatReplyHead(const QByteArray& data);
// Byte 0, -1 for empty data.
int FatReplyOp(const QByteArray& data);

// op 0: the kind of each slot that holds a medium (kinds 1..3), in slot order.
struct TFatMedium {
    int Slot;
    int Kind;
};
std::vector<TFatMedium> ReadMediaReply(const QByteArray& data);
// op 1: the selected slot, -1 when the byte is missing.
int ReadSelectReply(const QByteArray& data);
// op 2: the path bytes up to their NUL or the data's end.
QByteArray ReadCurDirReply(const QByteArray& data);

// A directory entry as the browser keeps it.
struct TFatEntry {
    QByteArray Name;      // as the meter gave it (code page 852), within its 13 bytes
    uint32_t Size = 0;
    uint8_t Attr = 0;
    uint16_t Year = 0;
    uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    bool IsDirectory() const { return (Attr & faDirectory) != 0; }
};
// One 22-byte entry (MS-DOS date and time taken field by field).
TFatEntry ReadFatEntry(const uint8_t* entry);
// op 4: every whole entry from byte 5 up to an all-zero entry; *complete tells whether
// that end mark came. Entries with the hidden or system attribute and "." are left out
// (counted entries still end at the mark).
std::vector<TFatEntry> ReadListReply(const QByteArray& data, bool* complete);

// op 5: the piece, only when its name, NUL, offset, length (0 <= length) and its bytes
// all lie within the data.
struct TFatPiece {
    QByteArray Name;      // the meter's bytes
    int32_t Offset = 0;
    int16_t Length = 0;
    QByteArray Data;
};
std::optional<TFatPiece> ReadPieceReply(const QByteArray& data);

// ---- the main window's side -------------------------------------------------------------

// What the main window tells the browser.
class TFatClient {
public:
    virtual ~TFatClient() = default;
    // A reply's data, valid during the call only (synchronous).
    virtual void FatResult(const QByteArray& data) = 0;
    // The operation cannot go on (the port is closed): as Stop. Posted.
    virtual void FatBreak() = 0;
    // The meter refused command 80 while the operation op was asked: as Stop, with an
    // error message. Posted.
    virtual void FatRefused(int op) = 0;
    // Another port was chosen: start over. Posted.
    virtual void FatResume() = 0;
    // The meter record was reset without a parent: close. Posted.
    virtual void FatCloseBrowser() = 0;
};

class TFatDriver : public QObject {
    Q_OBJECT
public:
    explicit TFatDriver(TMeterScheduler* scheduler, QObject* parent = nullptr);

    TFatRequest& Request() { return req_; }
    const TFatRequest& Request() const { return req_; }
    // The browser (none when there is no browser).
    void SetClient(TFatClient* client) { client_ = client; }
    TFatClient* Client() const { return client_; }

    // A port is chosen and open (default: the scheduler's port is chosen).
    std::function<bool()> PortOpen;
    // Op 255 with a parent program: the parent's window gets the focus.
    std::function<void()> FocusParent;
    std::function<bool()> HasParent;

    // The close-after setting of the file transfer (false at start).
    bool CloseAfter() const { return closeAfter_; }
    void SetCloseAfter(bool on) { closeAfter_ = on; }
    // A file is being read (op 5 pending).
    bool FileReading() const { return req_.Pending[fatRead]; }

    // The browser's command, handled later from the event loop (posted).
    void PostCommand(int code, const QByteArray& data = {});
    // The handling of a command.
    void Command(int code, const QByteArray& data);

    // ---- the scheduler's hooks ----
    bool BuildRequest(QByteArray& data) { return BuildFatRequest(req_, data); }
    // 0xD0: the any-pending flag falls, the browser gets the data.
    void Reply(const QByteArray& data);
    // 0x7F for 80: the record is reset, the browser stops with an error message.
    void Refused();
    // The meter record was reset: with a parent, or without a browser, the record is
    // reset; without a parent an open browser is closed as well.
    void Reset();
    // Another port was chosen: the browser starts over (posted).
    void PostResume();

private:
    TMeterScheduler* sched_;
    TFatClient* client_ = nullptr;
    TFatRequest req_;
    bool closeAfter_ = false;
};

} // namespace zel40
