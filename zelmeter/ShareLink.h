#pragma once
// The link between a parent program (ZEL Ziruvav, ZEL_Vevor) and a meter program
// running as its child (ZEL_Meter, ZEL40, RTM6x).
//
// Every message that carries data announces a block that the sender put into a
// named section: the message name, then the parent's main window handle, then the
// child's, both in decimal ("TAVORIX_ZEL_SHARE_DeviceName" "1234" "5678"). The
// sender creates the section of exactly the block size, fills it, sends the
// message synchronously (WParam = size, LParam = its own main window) and closes
// the section when the send returns; the receiver copies what it needs during the call.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "WinTypes.h"

namespace zelmeter {

using plat::HWND;
using plat::UINT;

// Names of the registered messages of the link.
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

// Send mask bits.
enum SendMaskBit : uint32_t {
    SendFrame = 1u << 0,
    SendDeviceName = 1u << 1,
    SendDisplay = 1u << 2,
    SendStatus = 1u << 3,
    SendDeviceList = 1u << 4,
    SendMultiDeviceList = 1u << 5,
    SendDeviceInfo = 1u << 6,
};

// Registers the names and returns their numbers (the same in every program).
UINT RegisterShareMessage(const char* name);

// "<message name><parent handle><child handle>", handles in decimal.
QString ShareMappingName(const char* messageName, HWND parent, HWND child);

// Creates the section, copies the block, sends `msg` to `to` with WParam = block size and
// LParam = `self`, then closes the section. Nothing is sent for an empty block or when the
// section cannot be made; returns whether the message went out (and its result in *result).
bool SendShareBlock(HWND to, UINT msg, const char* messageName, HWND parent, HWND child,
                    const QByteArray& block, HWND self, plat::LRESULT* result = nullptr);

// Opens the section of a received block and copies `size` bytes of it. nullopt when size
// is 0, there is no such section or it is smaller than `size` (never read past its real size).
std::optional<QByteArray> ReceiveShareBlock(const char* messageName, HWND parent, HWND child,
                                            plat::WPARAM size);

// A NUL-ended text block (Windows-1250) and back; the text ends at the first NUL or the
// block's end.
QByteArray TextBlock(const QString& text);
QString BlockText(const QByteArray& block);

// The parameters with which a parent starts a meter program, in the order given:
// ParentHandleKey + parent + "|" + child id, then `before` switches, then
// ChildSendMaskKey + mask, then `after` switches.
QStringList MeterCommandLine(HWND parent, int childId, uint32_t sendMask,
                             const QStringList& before = {}, const QStringList& after = {});

} // namespace zelmeter
