#include "ParentLink.h"

#include <QEventLoop>
#include <QTimer>

#include <csignal>

#include "Cp1250.h"
#include "System.h"
#include "Timing.h"

namespace sharelink {

namespace {
// Sizes of the headers of the blocks that have one.
constexpr qsizetype kStatusHeader = 5;   // int32 index and the text's NUL
constexpr qsizetype kLcdHeader = 8;      // size, width, height
constexpr qsizetype kDdbHeader = 24;     // the BITMAP record
} // namespace

// The names of the child's messages are registered before the child can send any: a
// message of a name this program has not registered is not handled.
ParentLink::ParentLink(HWND self, int childId)
    : self_(self), childId_(childId), ddbMessage_(RegisterShareMessage(share::ShareDDBBmpLCD))
{
    LinkMessages();
}

ParentLink::~ParentLink() = default;

pid_t ParentLink::Start(const QString& programPath, uint32_t sendMask, const QStringList& before,
                        const QStringList& after, const QString& workDir)
{
    if (programPath.isEmpty() || self_ == 0 || FormerRunning())
        return 0;
    const pid_t pid = plat::StartProgram(programPath, MeterCommandLine(self_, childId_, sendMask, before, after),
                                         workDir);
    if (pid > 0) {
        startedPid_ = pid;
        // Its descriptor at once: what the number names later may be another process.
        startedWatch_ = std::make_unique<plat::ProcessEndWatch>(pid, nullptr);
        sendMask_ = sendMask;
    }
    return pid;
}

bool ParentLink::StartedRunning() const
{
    return startedPid_ > 0 && startedWatch_ && !startedWatch_->Ended();
}

bool ParentLink::FromChild(const plat::Message& m) const
{
    return FromPeer(m, child_, childPid_);
}

bool ParentLink::HandleMessage(const plat::Message& m)
{
    const ShareMessages& ms = LinkMessages();
    if (m.msg == 0) return false;
    if (m.msg == ms.childCall) {
        const HWND window = static_cast<HWND>(m.lParam);
        // The announced window must be the sender's own, and the sender the process we
        // started (while it runs: after its end the number may be another's) or the child
        // we know.
        const bool ours = window != 0 && m.senderWindow == window &&
                          ((m.senderPid == startedPid_ && StartedRunning()) ||
                           (child_ != 0 && window == child_));
        if (!ours) return true;
        const bool accepted = m.wParam == static_cast<plat::WPARAM>(static_cast<int64_t>(childId_));
        if (accepted) {
            child_ = window;
            if (!childWatch_ || childPid_ != m.senderPid)
                childWatch_ = std::make_unique<plat::ProcessEndWatch>(m.senderPid, [this] {
                    if (child_ != 0 && OnChildProcessEnd) OnChildProcessEnd();
                });
            childPid_ = m.senderPid;
        }
        if (OnChildCall) OnChildCall(accepted);
        return true;
    }
    if (m.msg == ms.closeChild || m.msg == ms.destroyChild) {
        if (child_ == 0 || m.wParam != self_ || m.lParam != static_cast<plat::LPARAM>(child_) || !FromChild(m))
            return true;
        if (m.msg == ms.closeChild) {
            closeAnswered_ = true;
            if (OnCloseChild) OnCloseChild();
        } else {
            Forget();
            if (OnDestroyChild) OnDestroyChild();
        }
        if (waiting_) waiting_->quit();
        return true;
    }
    const bool block = m.msg == ms.frameRead || m.msg == ms.deviceName || m.msg == ms.portType ||
                       m.msg == ms.deviceList || m.msg == ms.multiDeviceList || m.msg == ms.deviceInfo ||
                       m.msg == ms.shareStatus || m.msg == ms.shareBmpLCD || m.msg == ddbMessage_;
    if (!block) return false;
    if (child_ != 0 && m.wParam != 0 && m.lParam == static_cast<plat::LPARAM>(child_) && FromChild(m))
        HandleBlock(m);
    return true;
}

void ParentLink::HandleBlock(const plat::Message& m)
{
    const ShareMessages& ms = LinkMessages();
    const auto take = [&](const char* name) { return ReceiveShareBlock(name, self_, child_, m.wParam); };
    if (m.msg == ms.deviceName) {
        // Reported even without a readable block: the parent shows its name again.
        const std::optional<QByteArray> b = take(share::DeviceName);
        if (OnDeviceName) OnDeviceName(b);
        return;
    }
    struct Kind {
        UINT msg;
        const char* name;
        const std::function<void(const QByteArray&)>* handler;
        qsizetype header;
    };
    const Kind kinds[] = {
        {ms.frameRead, share::FrameRead, &OnFrameRead, 0},
        {ms.portType, share::PortType, &OnPortType, 0},
        {ms.deviceList, share::DeviceList, &OnDeviceList, 0},
        {ms.multiDeviceList, share::MultiDeviceList, &OnMultiDeviceList, 0},
        {ms.deviceInfo, share::DeviceInfo, &OnDeviceInfo, 0},
        {ms.shareBmpLCD, share::ShareBmpLCD, &OnShareBmpLCD, kLcdHeader},
        {ddbMessage_, share::ShareDDBBmpLCD, &OnShareDDBBmpLCD, kDdbHeader},
    };
    if (m.msg == ms.shareStatus) {
        if (auto b = take(share::ShareStatus); b && b->size() >= kStatusHeader)
            if (auto s = ReadShareStatus(*b); s && OnShareStatus) OnShareStatus(*s);
        return;
    }
    for (const Kind& k : kinds) {
        if (m.msg != k.msg) continue;
        if (auto b = take(k.name); b && b->size() >= k.header && *k.handler) (*k.handler)(*b);
        return;
    }
}

bool ParentLink::SendCommand(UINT msg)
{
    if (child_ == 0) return false;
    plat::LRESULT r = 0;
    return plat::SendMessageTimeout(child_, msg, self_, static_cast<plat::LPARAM>(child_), kSendTimeoutMs, &r,
                                    self_);
}

bool ParentLink::SendFrame(const QByteArray& frame)
{
    if (child_ == 0) return false;
    return SendShareBlock(child_, LinkMessages().frameWrite, share::FrameWrite, self_, child_, frame, self_);
}

bool ParentLink::SendDevice(const QString& choice)
{
    if (child_ == 0) return false;
    return SendShareBlock(child_, LinkMessages().setDevice, share::SetDevice, self_, child_,
                          plat::ToCp1250(choice), self_);
}

bool ParentLink::SendPortType(const QString& portType)
{
    if (child_ == 0) return false;
    return SendShareBlock(child_, LinkMessages().setPortType, share::SetPortType, self_, child_,
                          portType.toLatin1(), self_);
}

bool ParentLink::ChangeSendMask(uint32_t mask)
{
    if (child_ == 0) return false;
    plat::LRESULT r = 0;
    return plat::SendMessageTimeout(child_, LinkMessages().childSendMask, self_, static_cast<plat::LPARAM>(mask),
                                    kSendTimeoutMs, &r, self_);
}

bool ParentLink::Show()
{
    const HWND child = child_;
    if (!SendCommand(LinkMessages().childShow)) return false;
    plat::SetForegroundWindow(child);
    return true;
}

bool ParentLink::Hide() { return SendCommand(LinkMessages().childHide); }

bool ParentLink::Close(int waitMs)
{
    if (child_ == 0) return true;
    sendMask_ = 0;
    closeAnswered_ = false;
    const HWND child = child_;
    SendCommand(LinkMessages().closeParent);
    if (waitMs > 0 && !closeAnswered_ && child_ == child) {
        // The program's events go on meanwhile; CloseChild or DestroyChild ends the wait.
        QEventLoop loop;
        plat::SingleShot(waitMs, &loop, [&loop] { loop.quit(); });
        waiting_ = &loop;
        loop.exec();
        waiting_ = nullptr;
    }
    if (child_ != child) return child_ == 0;   // it ended on its own meanwhile
    if (!closeAnswered_ && plat::IsWindow(child)) return false;
    Forget();
    return true;
}

bool ParentLink::PostClose()
{
    if (child_ == 0) return false;
    return plat::PostMessage(child_, LinkMessages().closeParent, self_, static_cast<plat::LPARAM>(child_), self_);
}

ChildWatch ParentLink::CheckChild()
{
    if (child_ == 0) return ChildWatch::NoChild;
    if (plat::IsWindow(child_)) return ChildWatch::Alive;
    Forget();
    return ChildWatch::Gone;
}

void ParentLink::Forget()
{
    // The process that still runs, by the watch that holds it since it was known (its
    // number may be another's by now): the linked child's, else the one started last.
    if (child_ != 0 && childPid_ > 0 && childWatch_ && !childWatch_->Ended())
        KeepFormer(std::move(childWatch_));
    else if (StartedRunning())
        KeepFormer(std::move(startedWatch_));
    child_ = 0;
    childPid_ = 0;
    startedPid_ = 0;
    childWatch_.reset();
    startedWatch_.reset();
    // A Close() waiting for the answer of a child forgotten meanwhile waits no more.
    if (waiting_) waiting_->quit();
}

bool ParentLink::FormerRunning() const { return formerWatch_ && !formerWatch_->Ended(); }

void ParentLink::KeepFormer(std::unique_ptr<plat::ProcessEndWatch> watch)
{
    if (FormerRunning())
        return;   // one at a time: no program starts while a former one runs
    formerPid_ = watch->Pid();
    formerSignal_ = 0;
    formerWatch_ = std::move(watch);
    formerWatch_->SetEnded([this] { FormerEnded(); });
    if (!formerTimer_) {
        formerTimer_ = std::make_unique<QTimer>();
        formerTimer_->setSingleShot(true);
        formerTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(formerTimer_.get(), &QTimer::timeout, [this] { PressFormer(); });
    }
    formerTimer_->start(kFormerGraceMs);
}

void ParentLink::FormerEnded()
{
    if (!formerWatch_)
        return;
    if (formerTimer_)
        formerTimer_->stop();
    formerWatch_.reset();
    formerPid_ = 0;
    if (OnFormerEnd) OnFormerEnd();
}

void ParentLink::PressFormer()
{
    if (!formerWatch_)
        return;
    // Where the kernel tells no end (no process descriptors), the end is found here.
    if (formerWatch_->Ended()) {
        FormerEnded();
        return;
    }
    // Only the process itself is signalled (ProcessEndWatch::Signal): a number that has
    // become another's, or that cannot be told from another's, is left alone.
    if (formerSignal_ != SIGKILL) {
        formerSignal_ = formerSignal_ == 0 ? SIGTERM : SIGKILL;
        formerWatch_->Signal(formerSignal_);
    }
    formerTimer_->start(kFormerGraceMs);
}

} // namespace sharelink
