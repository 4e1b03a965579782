/*
 * Keeps the child's end of a link between two program windows. The Share methods pack data into
 * blocks and send them to the parent, and HandleMessage checks that a message comes from the
 * parent before it acts on it and calls the program's handlers. state_ holds the parent window,
 * the switches and the watchdog's base time. The link ends by the parent's close message, by a
 * look that finds its window gone or by Destroyed; each way goes through ForgetParent, and the
 * first two also call OnEnd.
 */
#include "ChildLink.h"

#include "Cp1250.h"

#include <cstring>
#include <unistd.h>

namespace sharelink {

bool ChildLink::Announce()
{
    if (announced_ || !state_.parent || state_.childId < 0)
        return false;
    // Set before the message goes out, so a call made while it is being handled does not announce
    // twice.
    announced_ = true;
    WatchParentProcess();
    plat::SendMessage(state_.parent, LinkMessages().childCall, static_cast<plat::WPARAM>(state_.childId),
                      static_cast<plat::LPARAM>(self_), -1, self_);
    return true;
}

bool ChildLink::SendBlock(UINT msg, const char* name, const QByteArray& block)
{
    WatchParentProcess();
    return SendShareBlock(state_.parent, msg, name, state_.parent, self_, block, self_);
}

bool ChildLink::ShareFrameRead(const QByteArray& frame)
{
    if (!Send(swFrame) || frame.isEmpty()) return false;
    return SendBlock(LinkMessages().frameRead, share::FrameRead, frame);
}

bool ChildLink::SharePortType(int portType)
{
    if (!Send(swDeviceName)) return false;
    return SendBlock(LinkMessages().portType, share::PortType, PortTypeBlock(portType));
}

// Does not ask for the device name switch and leaves lastDeviceName_ alone, so
// ShareDeviceNameChanged may still send the same text.
bool ChildLink::ShareDeviceName(const QString& text)
{
    if (!state_.parent) return false;
    return SendBlock(LinkMessages().deviceName, share::DeviceName, TextBlock(text));
}

bool ChildLink::ShareDeviceNameChanged(const QString& text)
{
    if (!Send(swDeviceName) || text == lastDeviceName_) return false;
    // The text is remembered only after a successful send, so a failed one is tried again at the
    // next call.
    if (!SendBlock(LinkMessages().deviceName, share::DeviceName, TextBlock(text))) return false;
    lastDeviceName_ = text;
    return true;
}

bool ChildLink::ShareDeviceList(const QStringList& items)
{
    if (!Send(swDeviceList)) return false;
    const QByteArray b = DeviceListBlock(items);
    // A block of at most one byte is not sent but is remembered, so a list that returns after an
    // empty one counts as changed.
    const bool changed = b != lastDeviceList_ && b.size() > 1;
    lastDeviceList_ = b;
    return changed && SendBlock(LinkMessages().deviceList, share::DeviceList, b);
}

bool ChildLink::ShareMultiDeviceList(const QStringList& usb, const QStringList& rs232)
{
    if (!Send(swMultiDeviceList)) return false;
    const QByteArray usbHalf = MultiDeviceListHalf("USB", usb);
    const QByteArray rsHalf = MultiDeviceListHalf("COM", rs232);
    // A change in either half sends both, since the parent gets one joint block.
    if (usbHalf == lastUsbHalf_ && rsHalf == lastRsHalf_) return false;
    lastUsbHalf_ = usbHalf;
    lastRsHalf_ = rsHalf;
    return SendBlock(LinkMessages().multiDeviceList, share::MultiDeviceList, MultiDeviceListBlock(usb, rs232));
}

bool ChildLink::ShareDeviceInfo(const QByteArray& info)
{
    if (!Send(swDeviceInfo) || info.isEmpty()) return false;
    return SendBlock(LinkMessages().deviceInfo, share::DeviceInfo, info);
}

bool ChildLink::ShareBmpLCD(const QByteArray& record)
{
    if (!Send(swDisplay)) return false;
    return SendBlock(LinkMessages().shareBmpLCD, share::ShareBmpLCD, record);
}

bool ChildLink::ShareStatus(int code, const QString& text)
{
    if (!Send(swStatus)) return false;
    return SendBlock(LinkMessages().shareStatus, share::ShareStatus, ShareStatusBlock(code, text));
}

// A matching sender window is enough and also records the parent's process. Any other sender is
// considered only for a posted message, which FromPeer judges by that process; parentPid_ is
// looked up once when still 0.
bool ChildLink::FromParent(const plat::Message& m) const
{
    const HWND parent = state_.parent;
    if (parent == 0) return false;
    if (m.senderWindow == parent) {
        parentPid_ = m.senderPid;
        return true;
    }
    if (!m.posted) return false;
    if (parentPid_ == 0) parentPid_ = plat::WindowProcessId(parent);
    return FromPeer(m, parent, parentPid_);
}

// True means the message belongs to the link, even when it was refused and nothing was done; false
// leaves it to the caller.
bool ChildLink::HandleMessage(const plat::Message& m)
{
    const ShareMessages& ms = LinkMessages();
    const bool ours = m.msg == ms.childSendMask || m.msg == ms.childShow || m.msg == ms.childHide ||
                      m.msg == ms.closeParent || m.msg == ms.frameWrite || m.msg == ms.setDevice ||
                      m.msg == ms.setPortType;
    if (!ours || m.msg == 0) return false;
    if (!FromParent(m)) return true;
    const HWND parent = state_.parent;
    const bool wIsParent = m.wParam == parent;
    const bool lIsSelf = m.lParam == static_cast<plat::LPARAM>(self_);
    const bool lIsParent = m.lParam == static_cast<plat::LPARAM>(parent);
    // Block messages carry the byte count in wParam and the parent window in lParam; an empty
    // block is refused.
    const bool block = lIsParent && m.wParam != 0;

    if (m.msg == ms.childSendMask) {
        if (!wIsParent) return true;
        const auto mask = static_cast<uint32_t>(m.lParam);
        // The switches change before the handler runs, so what it shares at once already follows
        // the new mask.
        state_.SetSwitchesFrom(mask);
        if (OnSendMask) OnSendMask(mask);
    } else if (m.msg == ms.childShow || m.msg == ms.childHide) {
        if (!wIsParent || !lIsSelf) return true;
        const auto& handler = m.msg == ms.childShow ? OnShow : OnHide;
        if (handler) handler();
    } else if (m.msg == ms.closeParent) {
        if (!wIsParent || !lIsSelf) return true;
        // The answer is posted while the parent is still known; OnEnd comes last and finds the
        // link already cleared.
        plat::PostMessage(parent, ms.closeChild, parent, static_cast<plat::LPARAM>(self_), self_);
        ForgetParent();
        if (OnEnd) OnEnd();
    } else if (m.msg == ms.frameWrite) {
        if (!block) return true;
        auto section = OpenShareSection(share::FrameWrite, parent, self_, m.wParam);
        if (!section) return true;
        // The received bytes are kept for comparison. A frame whose length the handler changed is
        // not written back, so the copy stays within the size received.
        const QByteArray received = section->Read(static_cast<size_t>(m.wParam));
        QByteArray frame = received;
        if (OnFrameWrite) OnFrameWrite(frame);
        // What the program changed in the frame (its device code) is the parent's to see.
        if (frame != received && frame.size() == received.size())
            std::memcpy(section->Data(), frame.constData(), static_cast<size_t>(frame.size()));
    } else if (m.msg == ms.setDevice) {
        if (!block) return true;
        // The text ends at the block's end or at a NUL within it.
        if (auto b = ReceiveShareBlock(share::SetDevice, parent, self_, m.wParam))
            if (OnSetDevice) OnSetDevice(BlockText(*b));
    } else if (m.msg == ms.setPortType) {
        if (!block) return true;
        if (auto b = ReceiveShareBlock(share::SetPortType, parent, self_, m.wParam)) {
            const int type = PortTypeOfBlock(*b);
            if (type >= 0 && OnSetPortType) OnSetPortType(type);
        }
    }
    return true;
}

// Meant to be called repeatedly with the current tick; it looks at most once per kWatchdogMs and
// returns true only when that look ended the link.
bool ChildLink::CheckParent(uint32_t now)
{
    if (!state_.watchdogBase || !state_.parent) return false;
    WatchParentProcess();
    if (now - state_.watchdogBase < kWatchdogMs) return false;
    // A base of 0 means the watchdog is off, so a tick of 0 is stored as 1.
    state_.watchdogBase = now ? now : 1;
    return LookAtParent();
}

void ChildLink::WatchParentProcess()
{
    if (parentWatched_ || !state_.parent) return;
    // Set before the lookup, so the watch is tried only once even when no process is found.
    parentWatched_ = true;
    // A window that has no record now is left to the 5 s look; a window of this program
    // needs no watch.
    const pid_t pid = plat::WindowProcessId(state_.parent);
    if (pid <= 0 || pid == ::getpid()) return;
    // The end of the process only prompts a look; the link is dropped if the window is really
    // gone. The test skips a link that has already ended.
    parentWatch_ = std::make_unique<plat::ProcessEndWatch>(pid, [this] {
        if (state_.watchdogBase && state_.parent) LookAtParent();
    });
}

bool ChildLink::LookAtParent()
{
    if (plat::IsWindow(state_.parent)) return false;
    ForgetParent();
    if (OnEnd) OnEnd();
    return true;
}

// Tells the parent that this window is going. OnEnd is not called, as the end comes from this
// side.
void ChildLink::Destroyed()
{
    if (!state_.parent) return;
    const HWND parent = state_.parent;
    state_.watchdogBase = 0;
    plat::PostMessage(parent, LinkMessages().destroyChild, parent, static_cast<plat::LPARAM>(self_), self_);
    ForgetParent();
}

// With the parent at 0, FromParent refuses messages and CheckParent and Destroyed return at once,
// so a second end does nothing.
void ChildLink::ForgetParent()
{
    state_.parent = 0;
    state_.watchdogBase = 0;
    parentWatch_.reset();
}

} // namespace sharelink
