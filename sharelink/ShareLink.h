#pragma once
// The link between a parent program (ZEL Ziruvav, ZEL_Vevor) and a meter program
// running as its child (ZEL_Meter, ZEL40, RTM6x): its vocabulary, its blocks and how
// a block travels. The two sides of the link are ParentLink.h and ChildLink.h.
//
// The parent starts the child with MeterCommandLine(); the child announces its main
// window with ChildCall; from then on every message that carries data announces a
// block that the sender put into a named section: the message name, then the
// parent's main window handle, then the child's, both in decimal
// ("TAVORIX_ZEL_SHARE_DeviceName" "1234" "5678"), the parent's first in both
// directions. The sender creates the section of exactly the block size, fills it,
// sends the message synchronously (WParam = size, LParam = its own main window) and
// closes the section when the send returns; the receiver copies what it needs during
// the call, never reading past the section's real size or the announced size.
//
// All numbers in blocks are little-endian; texts are Windows-1250.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>

#include "Messages.h"
#include "SharedSection.h"
#include "WinTypes.h"

namespace sharelink {

using plat::HWND;
using plat::UINT;

// Names of the registered messages of the link.
//
// | message         | direction       | WParam        | LParam       | block                         |
// |-----------------|-----------------|---------------|--------------|-------------------------------|
// | ChildCall       | child to parent | child id      | child        | none (sent once)              |
// | ChildSendMask   | parent to child | parent        | new mask     | none                          |
// | ChildShow/Hide  | parent to child | parent        | child        | none                          |
// | CloseParent     | parent to child | parent        | child        | none (sent, or posted)        |
// | CloseChild      | child to parent | parent        | child        | none (posted, answer)         |
// | DestroyChild    | child to parent | parent        | child        | none (posted, child ends)     |
// | FrameWrite      | parent to child | size          | parent       | one request frame             |
// | FrameRead       | child to parent | size          | child        | one frame from the meter      |
// | DeviceName      | child to parent | size          | child        | text, NUL                     |
// | PortType        | child to parent | size (4)      | child        | "USB"/"COM", NUL              |
// | DeviceList      | child to parent | size          | child        | items joined by CR LF, NUL    |
// | MultiDeviceList | child to parent | size          | child        | MultiDeviceListBlock()        |
// | DeviceInfo      | child to parent | size          | child        | the meter's identification    |
// | ShareStatus     | child to parent | size          | child        | TShareStatus                  |
// | ShareBmpLCD     | child to parent | size          | child        | TShareBmpLCD (ShareBmpLCD.h)  |
// | ShareDDBBmpLCD  | child to parent | size          | child        | BITMAP record (24) and rows   |
// | SetDevice       | parent to child | size          | parent       | index or item text, no NUL    |
// | SetPortType     | parent to child | size          | parent       | "USB"/"COM", no NUL           |
// | LCDClick        | parent to child | 4             | parent       | x, y (int16 each)             |
namespace share {
inline const char* const SetPortType = "TAVORIX_ZEL_SHARE_SetPortType";
inline const char* const ChildCall = "TAVORIX_ZEL_SHARE_ChildCall";
inline const char* const ChildSendMask = "TAVORIX_ZEL_SHARE_ChildSendMask";
inline const char* const FrameRead = "TAVORIX_ZEL_SHARE_FrameRead";
inline const char* const FrameWrite = "TAVORIX_ZEL_SHARE_FrameWrite";
inline const char* const ShareBmpLCD = "TAVORIX_ZEL_SHARE_ShareBmpLCD";
inline const char* const ShareDDBBmpLCD = "TAVORIX_ZEL_SHARE_ShareDDBBmpLCD";
inline const char* const PortType = "TAVORIX_ZEL_SHARE_PortType";
inline const char* const DeviceName = "TAVORIX_ZEL_SHARE_DeviceName";
inline const char* const DeviceList = "TAVORIX_ZEL_SHARE_DeviceList";
inline const char* const MultiDeviceList = "TAVORIX_ZEL_SHARE_MultiDeviceList";
inline const char* const DeviceInfo = "TAVORIX_ZEL_SHARE_DeviceInfo";
inline const char* const SetDevice = "TAVORIX_ZEL_SHARE_SetDevice";
inline const char* const ShareStatus = "TAVORIX_ZEL_SHARE_ShareStatus";
inline const char* const ChildShow = "TAVORIX_ZEL_SHARE_ChildShow";
inline const char* const ChildHide = "TAVORIX_ZEL_SHARE_ChildHide";
inline const char* const CloseParent = "TAVORIX_ZEL_SHARE_CloseParent";
inline const char* const CloseChild = "TAVORIX_ZEL_SHARE_CloseChild";
inline const char* const DestroyChild = "TAVORIX_ZEL_SHARE_DestroyChild";
inline const char* const LCDClick = "TAVORIX_ZEL_SHARE_LCDClick";
// Command-line keys.
inline const char* const ParentHandleKey = "TAVORIX_ZEL_SHARE_ParentHandle";   // 30 characters
inline const char* const ChildSendMaskKey = "TAVORIX_ZEL_SHARE_ChildSendMask"; // 31 characters
} // namespace share

// The file transfer between ZEL40 and its parent runs beside the link, between the
// same two windows; its sections are named like the link's (ShareMappingName).
namespace fat {
inline const char* const FatGetFiles = "TAVORIX_FATDRIVER_SHARE_FatGetFiles";
inline const char* const FatSaveFiles = "TAVORIX_FATDRIVER_SHARE_FatSaveFiles";
inline const char* const FatSaveFilesOK = "TAVORIX_FATDRIVER_SHARE_FatSaveFilesOK";
inline const char* const FatBeginRead = "TAVORIX_FATDRIVER_SHARE_FatBeginRead";
inline const char* const FatEndRead = "TAVORIX_FATDRIVER_SHARE_FatEndRead";
inline const char* const FatClose = "TAVORIX_FATDRIVER_SHARE_FatClose";
inline const char* const FatCommand = "TAVORIX_FATDRIVER_SHARE_FatCommand";
inline const char* const FatResult = "TAVORIX_FATDRIVER_SHARE_FatResult";
inline const char* const FatBreak = "TAVORIX_FATDRIVER_SHARE_FatBreak";
inline const char* const FatResume = "TAVORIX_FATDRIVER_SHARE_FatResume";
} // namespace fat

// Registers a name and returns this program's number of it (each program numbers its
// names itself; a message goes to another program by its name).
UINT RegisterShareMessage(const char* name);

// The numbers of the eighteen link messages that the meter programs register
// (all but ShareDDBBmpLCD and LCDClick), registered at the first call.
struct ShareMessages {
    UINT setPortType, childCall, childSendMask, frameRead, frameWrite, shareBmpLCD, portType,
        deviceName, deviceList, multiDeviceList, deviceInfo, setDevice, shareStatus, childShow,
        childHide, closeParent, closeChild, destroyChild;
};
const ShareMessages& LinkMessages();

// Send mask: each bit asks the child for one kind of block. Bits 4 to 6 count only
// while the child has a parent.
enum SendMaskBit : uint32_t {
    SendFrame = 1u << 0,           // FrameRead for every frame from the meter
    SendDeviceName = 1u << 1,      // DeviceName (ZEL_Meter: PortType; it sends DeviceName always)
    SendDisplay = 1u << 2,         // ShareBmpLCD
    SendStatus = 1u << 3,          // ShareStatus on every port status report
    SendDeviceList = 1u << 4,      // DeviceList
    SendMultiDeviceList = 1u << 5, // MultiDeviceList
    SendDeviceInfo = 1u << 6,      // DeviceInfo after each identification reply
};
// The seven switches of the send mask, bit 0 .. bit 6.
enum SendSwitch { swFrame, swDeviceName, swDisplay, swStatus, swDeviceList, swMultiDeviceList, swDeviceInfo, swCount };

// ---- sections --------------------------------------------------------------------

// "<message name><parent handle><child handle>", handles in decimal.
QString ShareMappingName(const char* messageName, HWND parent, HWND child);

// Creates the section, copies the block, sends `msg` to `to` with WParam = block size and
// LParam = `self`, then closes the section. Nothing is sent for an empty block or when the
// section cannot be made; returns whether the receiver's handler ran (and its result in
// *result): false when the window is gone or its program died during the call.
bool SendShareBlock(HWND to, UINT msg, const char* messageName, HWND parent, HWND child,
                    const QByteArray& block, HWND self, plat::LRESULT* result = nullptr);

// Opens the section of a received block: nullptr when size is 0, there is no such section
// or it is smaller than `size`. The caller reads (and may write) its first `size` bytes.
std::unique_ptr<plat::SharedSection> OpenShareSection(const char* messageName, HWND parent, HWND child,
                                                      plat::WPARAM size);
// Copies a received block of `size` bytes; nullopt as OpenShareSection refuses.
std::optional<QByteArray> ReceiveShareBlock(const char* messageName, HWND parent, HWND child,
                                            plat::WPARAM size);

// Whether a delivered message comes from the peer's window: as the platform verified it,
// or, for a posted message (the peer's window may be gone by the time it is read), from
// the peer's process.
bool FromPeer(const plat::Message& m, HWND peerWindow, pid_t peerPid);

// ---- blocks ----------------------------------------------------------------------

// A NUL-ended text block (Windows-1250) and back; the text ends at the first NUL or at
// the block's end, never past it.
QByteArray TextBlock(const QString& text);
QString BlockText(const QByteArray& block);

// DeviceList: the items joined by CR LF, then NUL.
QByteArray DeviceListBlock(const QStringList& items);
// MultiDeviceList: for each USB entry "USB", NUL and the entry, joined by CR LF; then,
// when there are RS232 entries, CR LF and each as "COM", NUL and the entry; no final NUL.
QByteArray MultiDeviceListHalf(const char* kind, const QStringList& items);
QByteArray MultiDeviceListBlock(const QStringList& usb, const QStringList& rs232);
// PortType: "USB" (port type 0) or "COM" (1), then NUL.
QByteArray PortTypeBlock(int portType);
// A SetPortType block: exactly "USB" gives 0, exactly "COM" 1, anything else -1
// ("USB" with its NUL is not "USB").
int PortTypeOfBlock(const QByteArray& block);

// TShareStatus: int32 port status index, then the status text and NUL.
struct TShareStatus {
    int32_t index = 0;
    QString text;
};
QByteArray ShareStatusBlock(int index, const QString& text);
// nullopt for a block shorter than its header (4 bytes and the NUL).
std::optional<TShareStatus> ReadShareStatus(const QByteArray& block);

// A device choice of SetDevice: a decimal number is an index into the items (a negative
// one or one past the last is no choice), any other text an item compared without regard
// to case. The chosen index, or -1.
int ResolveDeviceChoice(const QString& choice, const QStringList& items);

// TFatSaveFile (FatSaveFiles, one file of the meter): byte 0 the close-after flag (1 when
// the browser closes after its run), the file's path on the meter (Windows-1250, "\"
// separators) and NUL, then the file's bytes to the end of the block. The path is display
// text: it names the file, it never makes folders.
struct TFatSaveFile {
    bool closeAfter = false;
    QByteArray path;
    QByteArray data;
};
QByteArray FatSaveFileBlock(bool closeAfter, const QByteArray& path, const QByteArray& data);
// nullopt for a block without a NUL ending the path (a path is never read past the block).
std::optional<TFatSaveFile> ReadFatSaveFile(const QByteArray& block);

// ---- command line ----------------------------------------------------------------

// The parameters with which a parent starts a meter program, in the order given:
// ParentHandleKey + parent + "|" + child id, then `before` switches, then
// ChildSendMaskKey + mask, then `after` switches.
QStringList MeterCommandLine(HWND parent, int childId, uint32_t sendMask,
                             const QStringList& before = {}, const QStringList& after = {});

// A child's side of the link as its command line gives it.
struct TChildState {
    HWND parent = 0;
    int32_t childId = -1;
    uint32_t watchdogBase = 0;     // tick count; 0 without a parent
    uint32_t sendMask = 0;         // the mask word (a parent's ChildSendMask does not change it)
    std::array<bool, swCount> send{};
    bool Send(SendSwitch s) const { return parent != 0 && send[s]; }
    void SetSwitchesFrom(uint32_t mask);   // the seven switches take bits 0..6
    void SetMask(uint32_t mask);           // the mask word and its switches
};

// Applies the link's keys to one parameter, in order, and leaves in `param` what the
// program's own tests that follow see:
// - a parameter holding ParentHandleKey anywhere (case counts) loses its first 30
//   characters; with a "|" after the first character of the rest, the text before it is
//   the parent's handle and the text after it the child id, both decimal, and the
//   parameter keeps the handle digits. Both valid: parent, id and watchdog base (`now`,
//   1 for 0) are set; either not: no parent, id -1, no watchdog. Without a usable "|"
//   nothing changes;
// - a parameter holding ChildSendMaskKey anywhere, while the mask is still 0, loses its
//   first 31 characters and the rest, a decimal number, becomes the mask and its
//   switches; anything else changes nothing.
void ParseLinkParameter(QString& param, TChildState& child, uint32_t now);
// After the last parameter: without a parent bits 4 to 6 and their switches are cleared.
void FinishLinkParameters(TChildState& child);

} // namespace sharelink
