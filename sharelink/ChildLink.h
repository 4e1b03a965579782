#pragma once
// The child's side of the link (ZEL_Meter, ZEL40, RTM6x): the parent from the command
// line, the announcement, the blocks the send mask asks for, the parent's messages and
// the watchdog on the parent.
//
// Use:
//   ChildLink link;
//   link.SetWindow(mainWindow.Handle());           // before anything is sent
//   for (QString p : params) {                      // the program's own switches around it
//       ...; ParseLinkParameter(p, link.State(), plat::GetTickCount()); ...
//   }
//   FinishLinkParameters(link.State());
//   link.OnFrameWrite = [&](QByteArray& frame) { ... };   // and the other callbacks
//   mainWindow.SetHandler([&](const plat::Message& m) {
//       if (link.HandleMessage(m)) return plat::LRESULT(0);
//       ...                                          // the program's other messages
//   });
//   // at start-up:       link.Announce(); then the device name (and port type)
//   // on events:         link.ShareFrameRead(frame), link.ShareStatus(code, text), ...
//   // on its app timer:  link.CheckParent(plat::GetTickCount());
//   // at destruction:    link.Destroyed();
//
// Everything runs on the main thread. Nothing is sent without a parent; each Share*
// names the switch it needs. What each program does differently (ZEL_Meter sets the
// device code 2 in a frame and hands it to its port; ZEL40 sets 26 and RTM6x 7 in the
// parent's block and queue it) lives in the callbacks.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ShareLink.h"
#include "System.h"

namespace sharelink {

class ChildLink {
public:
    ChildLink() = default;
    ChildLink(const ChildLink&) = delete;
    ChildLink& operator=(const ChildLink&) = delete;

    // The child's main window: the LParam of what it sends, the second handle of the
    // section names, and the LParam that ChildShow, ChildHide and CloseParent must carry.
    // The parent's messages are registered here, before the parent can send any.
    void SetWindow(HWND self)
    {
        LinkMessages();
        self_ = self;
    }
    HWND Window() const { return self_; }

    // The parent, child id, watchdog base, mask word and switches (the command line
    // fills them through ParseLinkParameter; a program may preset the mask first).
    TChildState& State() { return state_; }
    const TChildState& State() const { return state_; }
    HWND Parent() const { return state_.parent; }
    bool HasParent() const { return state_.parent != 0; }
    bool Send(SendSwitch s) const { return state_.Send(s); }

    // ChildCall (WParam = child id, LParam = own window), once in the program's run,
    // when there is a parent and the child id is 0 or more. True when it went out now.
    bool Announce();
    bool Announced() const { return announced_; }

    // Blocks to the parent; each returns whether it went out.
    bool ShareFrameRead(const QByteArray& frame);          // SendFrame; not an empty frame
    bool SharePortType(int portType);                      // SendDeviceName; 0 "USB", 1 "COM"
    bool ShareDeviceName(const QString& text);             // whenever there is a parent (ZEL_Meter)
    // SendDeviceName; only a text other than the last one handed over, which is
    // remembered once its block went out (ZEL40, RTM6x).
    bool ShareDeviceNameChanged(const QString& text);
    // SendDeviceList; the joined items, only when they differ from the last list and are
    // not empty; the list is remembered either way.
    bool ShareDeviceList(const QStringList& items);
    // SendMultiDeviceList; only when the USB half or the RS232 half differs from the last
    // halves sent.
    bool ShareMultiDeviceList(const QStringList& usb, const QStringList& rs232);
    bool ShareDeviceInfo(const QByteArray& info);          // SendDeviceInfo; at least one byte
    bool ShareBmpLCD(const QByteArray& record);            // SendDisplay; a TShareBmpLCD record
    bool ShareStatus(int code, const QString& text);       // SendStatus

    // Handles the parent's link messages; true when `m` is one of them (taken or refused),
    // false for every other message. Each counts only with a parent, from the parent's
    // window (FromParent) and with these arguments, else it has no effect:
    // - ChildSendMask (WParam parent): the switches take bits 0..6 of LParam (the mask
    //   word stays), then OnSendMask(LParam);
    // - ChildShow, ChildHide (WParam parent, LParam own window): OnShow, OnHide;
    // - CloseParent (WParam parent, LParam own window): CloseChild is posted, the parent
    //   forgotten, then OnEnd (so no DestroyChild follows);
    // - FrameWrite (WParam size not 0, LParam parent): OnFrameWrite with the frame; what
    //   the callback leaves in it is written back into the parent's section;
    // - SetDevice (same): OnSetDevice with the block's text (up to a NUL, or all of it);
    // - SetPortType (same): OnSetPortType(0 or 1) for exactly "USB" or "COM".
    bool HandleMessage(const plat::Message& m);
    // Whether a message comes from the parent's window (FromPeer).
    bool FromParent(const plat::Message& m) const;

    // The watchdog, from the program's application timer: when a parent and a watchdog
    // base are known and 5000 ms have passed since the base, the base becomes `now` (1 for
    // 0); if the parent's window no longer exists, the parent is forgotten and OnEnd runs.
    // True when it ended the link.
    // The link also watches the process that owns the parent's window, from the first
    // block or announcement it sends or the first call of this: when that process ends,
    // the watchdog looks at the window at once (the base stays as it is), so a parent
    // that dies is found then and not only at the next 5 s look.
    bool CheckParent(uint32_t now);

    // The program ends while it still has a parent: DestroyChild is posted (WParam
    // parent, LParam own window) and the parent forgotten.
    void Destroyed();
    // Lets the parent go without a word (after an unexpected exception, ...).
    void ForgetParent();

    std::function<void(uint32_t mask)> OnSendMask;
    std::function<void()> OnShow;
    std::function<void()> OnHide;
    std::function<void(QByteArray& frame)> OnFrameWrite;
    std::function<void(const QString& choice)> OnSetDevice;
    std::function<void(int portType)> OnSetPortType;
    // The parent said goodbye or is gone: the program ends.
    std::function<void()> OnEnd;

    static constexpr uint32_t kWatchdogMs = 5000;

private:
    bool SendBlock(UINT msg, const char* name, const QByteArray& block);
    void WatchParentProcess();
    // The watchdog's look: when the parent's window is gone, the parent is forgotten and
    // OnEnd runs (true).
    bool LookAtParent();

    HWND self_ = 0;
    TChildState state_;
    bool announced_ = false;
    mutable pid_t parentPid_ = 0;
    bool parentWatched_ = false;
    std::unique_ptr<plat::ProcessEndWatch> parentWatch_;
    QString lastDeviceName_;
    QByteArray lastDeviceList_, lastUsbHalf_, lastRsHalf_;
};

} // namespace sharelink
