#pragma once
// The link to PortTap, the outside port-traffic viewer: its start with one argument,
// the "TAVORIX_SpyBuf_WM_COM_" messages and the blocks handed over in named sections.
//
// A meter program keeps one TPortTapLink: Start() when the traffic view is switched on
// and PortTap's program file lies in the program folder; HandleMessage() for every
// message to its main window (RETOPEN, RETCLOSE); then Received/Frame/Sent for the
// traffic, Device on a change of device, Show/Hide with its main window, Close when
// the view is switched off or the program ends.
#include "Messages.h"
#include "WinTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace meterlink {

struct PortTapMessages {
    plat::UINT Param = 0, Device = 0, Show = 0, Hide = 0, Close = 0, RetOpen = 0, RetParam = 0,
               RetDevice = 0, RetShow = 0, RetHide = 0, RetClose = 0, DataRec = 0, DataFrame = 0,
               DataSend = 0, RetDataRec = 0, RetDataFrame = 0, RetDataSend = 0;
};

// Registers the seventeen names (in their order) and keeps their numbers.
const PortTapMessages& RegisterPortTapMessages();
// The numbers registered last (all 0 before the first registration).
const PortTapMessages& PortTapMessageNumbers();
// "TAVORIX_SpyBuf_WM_COM_" + the message's own part ("DEVICE", "DATAREC", ...).
QString PortTapMessageName(const char* part);

// The one argument: ParentHandle<hex>|Index<hex>|Parameters<hex>|Device<kind digit><text>
// [|SizeMax][|ResponseAll]; numbers in upper-case hex without leading zeros. "|" and '"'
// in the device text are replaced ("¦", "'") and control characters become blanks, so
// that the text cannot add keys (the full text goes with the DEVICE message).
QString PortTapArgument(plat::HWND sender, uint32_t index, uint32_t parameters, uint8_t deviceKind,
                        const QString& deviceText, bool sizeMax, bool responseAll);
// Section of a block: the message name, the sender's and PortTap's window as 8 upper-case hex digits each.
QString PortTapSectionName(const QString& messageName, plat::HWND sender, plat::HWND portTap);
// The DEVICE block: kind byte (1 USB, 0 serial port), the text in code page 1250, NUL.
QByteArray PortTapDeviceBlock(uint8_t deviceKind, const QString& deviceText);
// PortTap's program file in the folder ("PortTap", else "PortTap.exe"); empty when missing.
QString PortTapProgramPath(const QString& folder);

// Starts PortTap from the folder with the argument (one argument, no shell). Returns
// its process id, 0 when the sender is none or the start failed.
pid_t StartPortTap(plat::HWND sender, uint32_t index, uint32_t parameters, uint8_t deviceKind,
                   const QString& deviceText, bool sizeMax, bool responseAll, const QString& folder);
// Hands a block over: a section of exactly its size under the block's name, the message
// sent synchronously (WParam size, LParam the sender), the section closed after. False
// when nothing was sent (no window, no section).
bool SendPortTapData(plat::HWND sender, plat::HWND portTap, plat::UINT msg, const QString& messageName,
                     const uint8_t* bytes, uint32_t count);
bool SendPortTapDevice(plat::HWND sender, plat::HWND portTap, uint8_t deviceKind, const QString& deviceText);
bool SendPortTapReceived(plat::HWND sender, plat::HWND portTap, const uint8_t* bytes, uint32_t count);
bool SendPortTapFrame(plat::HWND sender, plat::HWND portTap, const uint8_t* bytes, uint32_t count);
bool SendPortTapSent(plat::HWND sender, plat::HWND portTap, const uint8_t* bytes, uint32_t count);
void ShowPortTap(plat::HWND sender, plat::HWND portTap);
void HidePortTap(plat::HWND sender, plat::HWND portTap);
void ClosePortTap(plat::HWND sender, plat::HWND portTap);

class TPortTapLink {
public:
    static constexpr uint32_t kParameters = 0x0202013F;

    // ownWindow: the meter program's main window (sender of every message).
    explicit TPortTapLink(plat::HWND ownWindow) : own_(ownWindow) {}

    // Whether PortTap's program file lies in the folder (the built-in viewer is used otherwise).
    static bool Available(const QString& folder);
    // Registers the messages and starts PortTap; false when it could not be started.
    bool Start(uint8_t deviceKind, const QString& deviceText, const QString& folder);
    // Takes RETOPEN and RETCLOSE; true when the message was one of the link's. A RETOPEN
    // counts only from the window it names, in the process that Start() started.
    bool HandleMessage(const plat::Message& m);

    plat::HWND Window() const { return portTap_; }
    bool IsOpen() const { return portTap_ != 0; }
    pid_t Process() const { return pid_; }

    void Received(const uint8_t* bytes, uint32_t count) { if (portTap_) SendPortTapReceived(own_, portTap_, bytes, count); }
    void Frame(const uint8_t* bytes, uint32_t count) { if (portTap_) SendPortTapFrame(own_, portTap_, bytes, count); }
    void Sent(const uint8_t* bytes, uint32_t count) { if (portTap_) SendPortTapSent(own_, portTap_, bytes, count); }
    void Device(uint8_t deviceKind, const QString& text) { if (portTap_) SendPortTapDevice(own_, portTap_, deviceKind, text); }
    void Show() { if (portTap_) ShowPortTap(own_, portTap_); }
    void Hide() { if (portTap_) HidePortTap(own_, portTap_); }
    // Sends CLOSE and forgets PortTap at once.
    void Close();

private:
    plat::HWND own_;
    plat::HWND portTap_ = 0;
    pid_t pid_ = 0;
};

} // namespace meterlink
