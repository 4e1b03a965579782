#pragma once
// The parent's side of the link (ZEL Ziruvav, ZEL_Vevor): starting a meter program as
// the child, taking its ChildCall and its blocks, sending it frames and commands, and
// closing it.
//
// Use:
//   ParentLink link(mainWindow.Handle());
//   link.OnChildCall = [&](bool accepted) { ... };      // and the block callbacks
//   mainWindow.SetHandler([&](const plat::Message& m) {
//       if (link.HandleMessage(m)) return plat::LRESULT(0);
//       ...                                          // the program's other messages
//   });
//   const QString program = plat::FindProgram("ZEL_Meter", "ZEL-20");
//   link.Start(program, SendDeviceName | SendDisplay, {"KeyboardOnly"});
//   // ChildCall arrives: link.Child() is the child's window
//   link.SendFrame(request); link.Show(); link.Hide();
//   // on the program's own timer:  if (link.CheckChild() == ChildWatch::Gone) ...
//   link.OnChildProcessEnd = [&] { /* the same look, at once */ };
//   link.Close(2000);
//
// The link exists only from the child's accepted ChildCall: a ChildCall counts only from
// the process that Start() started, while it runs (or from the child window already
// known), and every block, CloseChild and DestroyChild only from that child. What comes
// from any other window or process, and blocks announced before the ChildCall, are
// ignored. Everything runs on the main thread; the callbacks run inside the child's
// synchronous send, so the child waits until they return.
//
// A parent never has two programs of its own running at once: a child forgotten while its
// process still runs (its window gone or out of reach, its close unanswered) stays the
// parent's former child until that process has ended. Start refuses meanwhile, and the
// former child is ended: it has kFormerGraceMs to end on its own (a program that posted
// DestroyChild or answered CloseParent is on its way out), then it is asked to quit
// (SIGTERM, which the programs take as a normal close), and after kFormerGraceMs more
// it is killed. A program the parent can no longer reach would otherwise live on, its
// own watchdog seeing the parent's window, and hold its port against the next one. The
// former child is the process the parent has held since it was known (from Start, or
// from its ChildCall), never a number: it is signalled only while it is proven to be that
// process (plat::ProcessEndWatch::Signal), and a number another process has taken counts
// neither as it nor gets a signal.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

#include "ShareLink.h"
#include "System.h"

class QEventLoop;
class QTimer;

namespace sharelink {

enum class ChildWatch {
    NoChild,   // no child window is known
    Alive,     // the child's window exists
    Gone,      // the child's window vanished: it has been forgotten now
};

class ParentLink {
public:
    // `self`: the parent's main window (WParam of its commands, first handle of the
    // section names, the window the child is started for).
    explicit ParentLink(HWND self = 0, int childId = 0);
    ~ParentLink();
    ParentLink(const ParentLink&) = delete;
    ParentLink& operator=(const ParentLink&) = delete;

    void SetWindow(HWND self) { self_ = self; }
    HWND Window() const { return self_; }

    // Starts the child program (a full path, e.g. from plat::FindProgram) with
    // MeterCommandLine(own window, child id, mask, before, after). Returns its process
    // id, 0 when it could not start or while a former child still runs; the process is
    // the one whose ChildCall counts, and only while it runs. The link itself exists only
    // once that ChildCall arrived.
    pid_t Start(const QString& programPath, uint32_t sendMask, const QStringList& before = {},
                const QStringList& after = {}, const QString& workDir = QString());
    pid_t StartedPid() const { return startedPid_; }
    // Whether the process of the last Start() still runs (announced or not yet); false
    // once it ended or the child was forgotten. The process is held by its descriptor
    // from the start on, so its number given to another process after the end does not
    // count, and the answer is right at once after the end, before the event loop ran.
    bool StartedRunning() const;
    // The mask of the last start; 0 once the child was told to close.
    uint32_t SendMask() const { return sendMask_; }
    int ChildId() const { return childId_; }

    // The linked child's main window (0: none) and its process.
    HWND Child() const { return child_; }
    pid_t ChildPid() const { return childPid_; }

    // Handles the child's link messages; true when `m` is one of them (taken or refused),
    // false for every other message.
    // - ChildCall (WParam child id, LParam the child's window): only from the started
    //   process while it runs (StartedRunning) or from the known child window, and only
    //   when the sender owns the window it names; with the child id the window becomes
    //   the child. OnChildCall(accepted) then runs, accepted or not (a wrong id is
    //   refused but reported).
    // - Blocks (WParam size not 0, LParam the child, sent from the child's window): read
    //   within the announced size and the section's real size, then the callback.
    //   DeviceName is reported even when its section could not be read (nullopt).
    //   ShareStatus, ShareBmpLCD and ShareDDBBmpLCD blocks shorter than their headers
    //   are refused.
    // - CloseChild, DestroyChild (WParam own window, LParam the child, from the child's
    //   process): CloseChild ends a Close() wait; DestroyChild forgets the child.
    bool HandleMessage(const plat::Message& m);
    // Whether a message comes from the linked child (FromPeer); the sender half of the
    // block rule, for the messages of the file transfer.
    bool FromChild(const plat::Message& m) const;

    // Commands to the child; each returns whether it was delivered (false without a
    // child). The synchronous ones wait at most kSendTimeoutMs for the child's handler.
    bool SendFrame(const QByteArray& frame);         // FrameWrite
    bool SendDevice(const QString& choice);          // SetDevice: an index or an item text
    bool SendPortType(const QString& portType);      // SetPortType: "USB" or "COM"
    bool ChangeSendMask(uint32_t mask);              // ChildSendMask
    bool Show();                                     // ChildShow, then the child to the front
    bool Hide();                                     // ChildHide

    // Closing: the mask becomes 0, CloseParent is sent and the program's events are
    // processed until CloseChild arrives or waitMs pass. Then the child is forgotten,
    // unless the time ran out and its window still exists: it stays linked and false is
    // returned. True when nothing is linked afterwards.
    bool Close(int waitMs);
    // Posts CloseParent without waiting (a parent that is going away).
    bool PostClose();
    // Whether the close answer of the last CloseParent arrived.
    bool CloseAnswered() const { return closeAnswered_; }

    // The watchdog's look at the child's window; the caller's timer gives the rhythm.
    ChildWatch CheckChild();
    // Runs as soon as the linked child's process has ended (watched from its accepted
    // ChildCall until the child is forgotten), so that the caller's watchdog can look at
    // once rather than at its next look.
    std::function<void()> OnChildProcessEnd;
    // Forgets the child (its window and process) without a word to it; a Close() waiting
    // for its answer returns. A process of it that still runs becomes the former child.
    void Forget();

    // The former child: a forgotten child's process that has not ended yet (see above).
    bool FormerRunning() const;
    pid_t FormerPid() const { return FormerRunning() ? formerPid_ : 0; }
    // Runs once the former child's process has ended (from the event loop; where the
    // kernel tells no end, at the next of the former child's looks every kFormerGraceMs).
    std::function<void()> OnFormerEnd;
    static constexpr int kFormerGraceMs = 2000;

    std::function<void(bool accepted)> OnChildCall;
    std::function<void(const QByteArray& frame)> OnFrameRead;
    // The block, or nullopt when its section could not be read; BlockText() gives the text.
    std::function<void(const std::optional<QByteArray>& block)> OnDeviceName;
    std::function<void(const QByteArray& block)> OnPortType;        // "USB"/"COM" and NUL
    std::function<void(const QByteArray& block)> OnDeviceList;
    std::function<void(const QByteArray& block)> OnMultiDeviceList;
    std::function<void(const QByteArray& block)> OnDeviceInfo;
    std::function<void(const TShareStatus& status)> OnShareStatus;
    std::function<void(const QByteArray& record)> OnShareBmpLCD;    // ReadSharedLcd() reads it
    std::function<void(const QByteArray& block)> OnShareDDBBmpLCD;
    std::function<void()> OnCloseChild;
    std::function<void()> OnDestroyChild;   // the child ended on its own (already forgotten)

    static constexpr int kSendTimeoutMs = 5000;

private:
    bool SendCommand(UINT msg);
    void HandleBlock(const plat::Message& m);
    void KeepFormer(std::unique_ptr<plat::ProcessEndWatch> watch);
    void FormerEnded();
    void PressFormer();

    HWND self_ = 0;
    int childId_ = 0;
    pid_t startedPid_ = 0;
    uint32_t sendMask_ = 0;
    HWND child_ = 0;
    pid_t childPid_ = 0;
    bool closeAnswered_ = false;
    UINT ddbMessage_ = 0;
    QEventLoop* waiting_ = nullptr;   // a Close() waiting for the answer
    std::unique_ptr<plat::ProcessEndWatch> childWatch_;
    std::unique_ptr<plat::ProcessEndWatch> startedWatch_;   // the process of the last Start()
    pid_t formerPid_ = 0;
    int formerSignal_ = 0;                                  // the last signal it was given
    std::unique_ptr<plat::ProcessEndWatch> formerWatch_;
    std::unique_ptr<QTimer> formerTimer_;
};

} // namespace sharelink
