/*
 * Drives one FTDI USB serial device and shares the machine's devices with other programs through
 * named mutexes, shared sections and a broadcast message. Device lists are built on a worker
 * thread, or in place when buildHere_ is set, and adopted on the object's own thread. Choosing an
 * entry closes the old device and opens the new one with a reader and a writer thread. Received
 * blocks return as queued calls tagged with generation_, so those of a closed session are dropped.
 * Writes wait in queue_ and leave one at a time, spaced by timeOut_, each starting or joining a
 * response clock.
 */
#include "USB_FT8U2xx.h"

#include "FrameEnds.h"
#include "PortLink.h"

#include "Messages.h"
#include "NamedMutex.h"
#include "SharedSection.h"
#include "System.h"

#include <QApplication>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace meterlink {

namespace {

// OnWindowMessage accepts announcements only from live windows of this class, so programs with
// different names here would ignore each other.
const char* const kWindowClass = "TFtdiUSB";
constexpr int kLockWaitMs = 1000;       // every holder keeps a mutex for one copy only
constexpr int kListLockWaitMs = 5000;   // one driver listing
constexpr int kBroadcastWaitMs = 1000;  // a program that does not answer is passed over

// The messages every program that links the component registers at start.
struct UnitMessages {
    plat::UINT deviceChange = plat::RegisterWindowMessage(kUsbDeviceChangeMsg);
    plat::UINT meterName = plat::RegisterWindowMessage(kUsbDeviceMeterNameMsg);
};
// The messages are registered on the first call, and later calls return the same ids.
const UnitMessages& Messages()
{
    static const UnitMessages m;
    return m;
}

// A named mutex held for one scope, taken with a time-out.
class ScopedNamedLock {
public:
    // Locked() is false when the mutex could not be created or the wait ran out; the destructor
    // releases only what was really gained.
    ScopedNamedLock(const QString& name, int timeoutMs) : m_(plat::NamedMutex::Create(name))
    {
        locked_ = m_ && m_->Lock(timeoutMs);
    }
    ~ScopedNamedLock() { if (locked_) m_->Unlock(); }
    bool Locked() const { return locked_; }
private:
    std::unique_ptr<plat::NamedMutex> m_;
    bool locked_ = false;
};

// The stop bits are clamped to 0..2 before the cast to the enum, and a negative rate becomes 0,
// since the result is unsigned.
uint32_t BytesPerSecondOf(const FtdiLine& line)
{
    const int bps = LineBytesPerSecond(line.baudRate, line.dataBits, line.parity != 0,
                                       static_cast<meterlink::TStopBits>(std::clamp(line.stopBits, 0, 2)));
    return uint32_t(std::max(bps, 0));
}

} // namespace

// Both languages' words and blank text count as none, whatever language this component uses,
// because names also arrive from programs set to the other language.
bool IsNoDeviceName(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.compare(QString::fromUtf8("żaden"), Qt::CaseInsensitive) == 0 ||
           t.compare("none", Qt::CaseInsensitive) == 0;
}

QString NoDeviceName(int languageIndex) { return languageIndex == 0 ? QString::fromUtf8("żaden") : "none"; }

// The open device, shared with its reader and writer threads.
struct TFtdiUSB::Session {
    std::unique_ptr<FtdiDevice> device;
    std::unique_ptr<UsbDeviceClaim> claim;
    // Set under m by CloseDevice, but also read by both threads without the lock, hence atomic.
    std::atomic<bool> stop{false};
    std::thread reader;
    std::thread writer;
    // Guards toWrite, which the object's thread fills and the writer thread empties.
    std::mutex m;
    std::condition_variable cv;
    std::deque<QByteArray> toWrite;
};

// One device list request: what the build needs and what it found.
struct TFtdiUSB::ListRequest {
    bool force = false;
    // Whether a list handler existed when the request was made; without one, this build posts no
    // change notice.
    bool handlerAssigned = false;
    bool listAll = false;
    QStringList expected;
    uint32_t chosen = 0;
    std::vector<UsbDeviceEntry> list;
    // Location ids of devices open in some program, collected only when the list is filtered by
    // expected names.
    std::vector<uint32_t> openIds;
    bool driverHadDevices = false;
    // The driver reported a node with location id 0, which cannot be listed or chosen yet; this is
    // what makes a retry worthwhile.
    bool unidentified = false;
    // Open nodes plus nodes without a location id, each counted once, including devices whose
    // names are not expected.
    uint32_t busy = 0;
    uint32_t presetDelay = 0;
    uint32_t start = 0;
    uint32_t end = 0;
};

// The table follows the order of TBaudRate, so 125000 stands last, after 921600. A value outside
// the enum's range gives 115200.
uint32_t TFtdiUSB::BaudOf(TBaudRate rate)
{
    static const uint32_t table[] = {300,   600,    1200,   2400,   4800,   9600,   14400, 19200,
                                     38400, 57600,  115200, 230400, 460800, 921600, 125000};
    return rate >= br000300 && rate <= br125000 ? table[rate] : 115200;
}

TFtdiUSB::TFtdiUSB(QObject* owner, int languageIndex) : TFtdiUSB(owner, true, false, languageIndex) {}

TFtdiUSB::TFtdiUSB(QObject* owner, bool askNow, bool buildHere, int languageIndex)
    : QObject(owner), buildHere_(buildHere), language_(languageIndex == 0 ? 0 : 1)
{
    Init(askNow);
}

void TFtdiUSB::Init(bool askNow)
{
    backend_ = CurrentFtdiBackend();
    changeMsg_ = Messages().deviceChange;

    // The section holds one 32-bit number, the count of open devices over all programs.
    openCount_ = plat::SharedSection::Create(kUsbOpenPortCountSection, 4);
    SyncOpenCount();

    queueTimer_.setInterval(100);
    respTimer_.setInterval(100);
    retryTimer_.setSingleShot(true);
    paceTimer_.setSingleShot(true);
    connect(&queueTimer_, &QTimer::timeout, this, [this] { QueueTick(); });
    // Two timers drive the same step: queueTimer_ ticks every 100 ms while entries wait, and
    // paceTimer_ fires once, when the next send becomes possible.
    connect(&paceTimer_, &QTimer::timeout, this, [this] { QueueTick(); });
    connect(&respTimer_, &QTimer::timeout, this, [this] { ResponseTick(); });
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // Cleared before the request, so that the list it brings can plan another retry.
        retryWaiting_ = false;
        RequestDeviceList(true);
    });

    window_ = std::make_unique<plat::TopWindow>(kWindowClass, QString());
    if (window_->IsValid())
        window_->SetHandler([this](const plat::Message& m) -> plat::LRESULT {
            OnWindowMessage(m);
            return 0;
        });
    // The handler captures this, so the destructor has to remove it before the object goes.
    changeHandlerId_ = backend_->AddChangeHandler([this] { RequestDeviceList(false); });

    if (askNow) RequestDeviceList(true);
}

TFtdiUSB::~TFtdiUSB()
{
    // Before destruction: give the device back and tell the others (the owner's
    // events are not called any more).
    destroying_ = true;
    // Choosing the none entry closes the device and announces it while window_ still exists. With
    // destroying_ set, neither status nor change events reach the owner.
    if (deviceIndex_ != 0 || session_) ChooseDevice(0, true);
    queueTimer_.stop();
    paceTimer_.stop();
    respTimer_.stop();
    retryTimer_.stop();
    // The thread works through this and backend_, so it has to end before either is torn down. Its
    // queued result is discarded with the object.
    if (buildThread_.joinable()) buildThread_.join();
    backend_->RemoveChangeHandler(changeHandlerId_);
    CloseDevice();
    SyncOpenCount();
    window_.reset();
    lastAnnouncement_.reset();
}

// Gives 0 when the window could not be made.
uint32_t TFtdiUSB::WindowHandle() const { return window_ && window_->IsValid() ? window_->Handle() : 0; }

QStringList TFtdiUSB::USBDeviceTexts() const
{
    QStringList l;
    for (const auto& e : devices_) l << e.Text();
    return l;
}

// The none entry and an index outside the list both give an empty text; callers that need a
// visible name put in NoDeviceName themselves.
QString TFtdiUSB::GetDeviceName() const
{
    if (deviceIndex_ <= 0 || deviceIndex_ >= int(devices_.size())) return QString();
    return devices_[size_t(deviceIndex_)].value;
}

// Every name passes in service mode or when no names are set. Otherwise a trailing counter is cut
// off before the comparison: "Head 1/2" is looked up as "Head", ignoring case.
bool TFtdiUSB::IsExpectedName(const QString& description) const
{
    if (serviceMode_ || devNameExpected_.isEmpty()) return true;
    static const QRegularExpression tail(" \\d+/\\d+$");
    QString d = description;
    d.remove(tail);
    return expectedNames_.contains(d, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- properties

void TFtdiUSB::SetDevNameExpected(const QString& names)
{
    const bool changed = names != devNameExpected_;
    devNameExpected_ = names;
    expectedNames_ = names.split('|');
    // Splitting an empty text yields one empty name, not an empty list, so the list is cleared
    // explicitly.
    if (names.isEmpty()) expectedNames_.clear();
    if (changed) RequestDeviceList(false);
}

void TFtdiUSB::SetServiceMode(bool on)
{
    const bool changed = on != serviceMode_;
    serviceMode_ = on;
    if (changed) RequestDeviceList(false);
}

void TFtdiUSB::SetRepeatIfPortOpen(bool on)
{
    // Switching it on asks for a list even if it was on already, because the retry decision is
    // made only when a list arrives.
    repeatIfPortOpen_ = on;
    if (on) RequestDeviceList(false);
}

// Does nothing while no device is chosen. Otherwise unsent entries and undelivered blocks are lost
// with the old session, and a failed opening leaves the none entry chosen.
void TFtdiUSB::Reopen()
{
    if (!session_ && deviceIndex_ == 0) return;
    CloseDevice();
    OpenDevice();
    SyncOpenCount();
}

// Another program took this device's claim in a runtime folder made anew: never both.
// The device is closed and opened again only where the claim can be had; otherwise the
// choice goes to the none entry with "access denied", as for a device held elsewhere.
void TFtdiUSB::ClaimTaken()
{
    if (!session_ || !session_->claim || session_->claim->Held()) return;
    // Taken before Reopen, because a failed opening resets the location id, the type and the
    // index.
    const UsbDeviceSide before{locationId_, deviceType_, GetDeviceName()};
    Reopen();
    if (!session_ && !holdAnnouncements_) {
        AnnounceDeviceChange(before, UsbDeviceSide{0, kFtDeviceUnknown, NoDeviceName(language_)});
        if (onDeviceChange_ && !destroying_) onDeviceChange_(this);
    }
}

// These setters reopen even for an unchanged value, since the line settings and buffer sizes reach
// the device and its threads only in OpenDevice.
void TFtdiUSB::SetBaudRate(TBaudRate v) { baudRate_ = v; Reopen(); }
void TFtdiUSB::SetParity(TParityBit v) { parity_ = v; Reopen(); }
void TFtdiUSB::SetDataBits(TDataBits v) { dataBits_ = v; Reopen(); }
void TFtdiUSB::SetStopBits(TStopBits v) { stopBits_ = v; Reopen(); }
void TFtdiUSB::SetTimeOut(uint32_t ms) { timeOut_ = ms; Reopen(); }
// At least 1 for both sizes: a reader buffer of 0 bytes could take nothing, and a send limit of 0
// would cut every block to nothing.
void TFtdiUSB::SetSizeBufTXD(uint32_t v) { sizeBufTXD_ = std::max<uint32_t>(v, 1); Reopen(); }
void TFtdiUSB::SetSizeBufRXD(uint32_t v) { sizeBufRXD_ = std::max<uint32_t>(v, 1); Reopen(); }

// The first handler is told the current status at once; replacing one handler by another does not
// repeat it.
void TFtdiUSB::SetOnUSBStatus(TStatus h)
{
    const bool had = bool(onStatus_);
    onStatus_ = std::move(h);
    if (!had && onStatus_) RepeatStatus();
}

void TFtdiUSB::SetLanguage(int languageIndex)
{
    // Any index but 0 means the second language, so 5 and 1 are the same and no change is seen
    // between them.
    languageIndex = languageIndex == 0 ? 0 : 1;
    if (languageIndex == language_) return;
    language_ = languageIndex;
    // Reports the same code again so that the owner gets its text in the new language.
    RepeatStatus();
    if (devices_.empty())
        RequestDeviceList(false);
    else if (IsNoDeviceName(devices_[0].value))
        devices_[0].value = NoDeviceName(language_);
    else
        RequestDeviceList(false);
    PostListChange();
}

// ---------------------------------------------------------------- status

QString TFtdiUSB::StatusText(int code) const { return PortStatusText(code, language_, /*usb=*/true); }

// The code is kept even when no handler is set, so that RepeatStatus can report it later. While
// the handler runs, status_ still holds the previous code. An exception from the handler stops
// here and does not reach the callers, which are often half way through opening or closing.
void TFtdiUSB::SetStatus(int code)
{
    if (destroying_) return;
    if (onStatus_) {
        try {
            // Codes 0 (opened) and 1 (closed) are silent. The cast keeps programs without a
            // QApplication from calling its functions.
            if (code > 1 && soundOnError_ && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                QApplication::activeWindow())
                QApplication::beep();
            onStatus_(this, code, StatusText(code));
        } catch (...) {
        }
    }
    status_ = code;
}

void TFtdiUSB::RepeatStatus() { SetStatus(status_); }

// ---------------------------------------------------------------- device list

void TFtdiUSB::RequestDeviceList(bool force)
{
    if (destroying_) return;
    if (building_) {
        // One build at a time: this one follows the running one.
        buildPending_ = true;
        // Any number of requests during a build end up as one following build, forced if at least
        // one of them was.
        buildPendingForce_ = buildPendingForce_ || force;
        return;
    }
    BuildDeviceList(force);
}

// Everything the build needs is copied into the request here, on the object's thread, so that
// RunBuild does not read settings that may change meanwhile.
void TFtdiUSB::BuildDeviceList(bool force)
{
    if (destroying_) return;
    auto req = std::make_shared<ListRequest>();
    req->force = force;
    req->handlerAssigned = bool(onDeviceListChange_);
    req->listAll = serviceMode_ || devNameExpected_.isEmpty();
    req->expected = expectedNames_;
    req->chosen = locationId_;
    building_ = true;
    // In place the result is adopted before this call returns.
    if (buildHere_) {
        RunBuild(req);
        DeviceListBuilt(req);
        return;
    }
    if (buildThread_.joinable()) buildThread_.join();   // finished: its result has arrived
    buildThread_ = std::thread([this, req] {
        RunBuild(req);
        // Queued to the object's thread, because DeviceListBuilt changes devices_ and may open or
        // close the device.
        QMetaObject::invokeMethod(this, [this, req] { DeviceListBuilt(req); }, Qt::QueuedConnection);
    });
}

// On the build thread (or the main thread when built here): touches only the request.
void TFtdiUSB::RunBuild(std::shared_ptr<ListRequest> req)
{
    // Keeps programs from listing at the same time. When the wait runs out the listing goes ahead
    // without the lock.
    ScopedNamedLock lock(kUsbGetDevicesMutex, kListLockWaitMs);
    req->start = plat::GetTickCount();
    std::vector<FtdiNode> nodes;
    const bool ok = backend_->Available() && backend_->List(nodes);
    if (ok) {
        for (FtdiNode& n : nodes) {
            // A device held by a component of any program counts as open.
            if (n.locationId != 0 && UsbDeviceClaim::IsHeld(n.locationId)) n.flags |= kFtFlagOpened;
            const bool open = (n.flags & kFtFlagOpened) != 0;
            if (n.locationId == 0) {
                // A node without a location id counts as busy; if it is also flagged open, the
                // retry gets a preset delay of 3000 ms.
                ++req->busy;
                req->unidentified = true;
                if (open) req->presetDelay = 3000;
                continue;
            }
            // Counted before the name filter, because RetryDecision compares the number with the
            // open devices of all programs, not only with the expected ones.
            if (open) ++req->busy;
            const QString desc = QString::fromStdString(n.description);
            if (!req->listAll && !req->expected.contains(desc, Qt::CaseInsensitive)) continue;
            // Whether an open device is this component's own choice is decided when the
            // list arrives: the choice may have changed while the list was built.
            if (open && !req->listAll) req->openIds.push_back(n.locationId);
            UsbDeviceEntry e;
            e.name = QString::number(n.locationId);
            // Description and serial number joined by a space; without a serial number the space
            // left at the end is removed below.
            e.value = (desc + " " + QString::fromStdString(n.serialNumber));
            while (e.value.endsWith(' ')) e.value.chop(1);
            e.type = n.type;
            // Two devices with the same text could not be told apart by the user, so only the
            // first is kept.
            const bool dup = std::any_of(req->list.begin(), req->list.end(),
                                         [&](const UsbDeviceEntry& x) { return x.Text() == e.Text(); });
            if (!dup) req->list.push_back(std::move(e));
        }
        req->driverHadDevices = !nodes.empty();
    }
    // At least 1, because RetryDecision uses 0 in firstRetry_ for "no retry yet".
    req->end = std::max<uint32_t>(plat::GetTickCount(), 1);
}

void TFtdiUSB::DeviceListBuilt(std::shared_ptr<ListRequest> req)
{
    if (destroying_) return;
    // Outside service mode a device open in some program is offered only when it is ours.
    std::erase_if(req->list, [&](const UsbDeviceEntry& e) {
        const uint32_t id = e.name.toUInt();
        // locationId_ is read now, not from the request, so a device chosen during the build stays
        // in the list.
        return id != locationId_ &&
               std::find(req->openIds.begin(), req->openIds.end(), id) != req->openIds.end();
    });
    // InsertSorted relies on this order, compared without regard to case.
    std::stable_sort(req->list.begin(), req->list.end(), [](const UsbDeviceEntry& a, const UsbDeviceEntry& b) {
        return a.Text().compare(b.Text(), Qt::CaseInsensitive) < 0;
    });
    AdoptDeviceList(*req);
    SyncOpenCount();
    RetryDecision(*req);
    // Cleared only after adoption, so a request made by the steps above is noted as pending
    // instead of starting a second build inside this one.
    building_ = false;
    if (buildPending_) {
        const bool force = buildPendingForce_;
        // Both flags are reset before the build, which may itself finish in place and come back
        // here.
        buildPending_ = buildPendingForce_ = false;
        BuildDeviceList(force);
    }
}

// Puts the entry before the first one with a greater text, searching from index from, and behind
// entries with an equal text. With none, A, C and from 1, B lands at index 2; from 0 would put it
// ahead of none.
void TFtdiUSB::InsertSorted(std::vector<UsbDeviceEntry>& list, UsbDeviceEntry e, int from)
{
    auto pos = std::find_if(list.begin() + std::min<size_t>(size_t(from), list.size()), list.end(),
                            [&](const UsbDeviceEntry& x) {
                                return x.Text().compare(e.Text(), Qt::CaseInsensitive) > 0;
                            });
    list.insert(pos, std::move(e));
}

void TFtdiUSB::AdoptDeviceList(ListRequest& req)
{
    std::vector<UsbDeviceEntry> list = std::move(req.list);
    // Merged while the list has no none entry yet, so that entries can be inserted from index 0.
    MergeCheckPortList(list);
    list.insert(list.begin(), UsbDeviceEntry{"0", NoDeviceName(language_), kFtDeviceUnknown});

    const std::vector<UsbDeviceEntry> old = devices_;
    // The choice is remembered by its location id, because its index may differ in the new list.
    const QString chosenName =
        deviceIndex_ > 0 && deviceIndex_ < int(old.size()) ? old[size_t(deviceIndex_)].name : QString();
    devices_ = std::move(list);
    if (deviceIndex_ != 0) {
        const int at = chosenName.isEmpty() ? -1 : IndexOfName(chosenName);
        if (at > 0) {
            deviceIndex_ = at;
        } else {
            // The chosen device is gone from the list. The location id is cleared too, and
            // ChooseDevice below then closes the session still open on it.
            deviceIndex_ = 0;
            locationId_ = 0;
        }
    }
    holdAnnouncements_ = true;
    // For a surviving choice the id is unchanged and the open device is left alone; for the none
    // entry this closes and reports status 1.
    ChooseDevice(deviceIndex_, false);
    holdAnnouncements_ = false;

    if (onDeviceListChange_ && req.handlerAssigned) {
        bool differs = old.size() != devices_.size();
        for (size_t i = 0; !differs && i < old.size(); ++i)
            differs = old[i].Text().compare(devices_[i].Text(), Qt::CaseInsensitive) != 0;
        // A forced request posts the notice even when the list is the same as before.
        if (req.force || differs) PostListChange();
    }
}

// Gives -1 when the id is absent. The none entry has the name "0" at index 0, so callers looking
// for a device test for more than 0.
int TFtdiUSB::IndexOfName(const QString& name) const
{
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].name == name) return int(i);
    return -1;
}

void TFtdiUSB::PostListChange()
{
    // Queued, so the owner's handler runs after the current change is complete and may choose a
    // device itself. The handler is looked up when the call runs, as it may have been replaced.
    QMetaObject::invokeMethod(this, [this] {
        if (onDeviceListChange_ && !destroying_) onDeviceListChange_(this);
    }, Qt::QueuedConnection);
}

void TFtdiUSB::RetryDecision(const ListRequest& req)
{
    // Once every node has a location id the series of retries is over, and the next one starts
    // counting afresh.
    if (!req.unidentified) {
        retryCounter_ = 0;
        firstRetry_ = 0;
    }
    // A retry makes sense only while some busy node is not explained by the components' own holds:
    // with 2 busy and a count of 1 it is due, with 2 and 2 it is not.
    const bool due = req.driverHadDevices && req.unidentified && req.busy != OpenPortCount() &&
                     repeatIfPortOpen_;
    if (!due) return;
    ++retryCounter_;
    if (firstRetry_ == 0) firstRetry_ = req.end;
    const uint32_t delay =
        UsbRetryDelay(retryCounter_, req.presetDelay, req.end - req.start, plat::GetTickCount() - firstRetry_);
    // One retry is planned at a time; a list arriving meanwhile raises the counter but leaves the
    // running timer as it is.
    if (!retryWaiting_) {
        retryWaiting_ = true;
        retryTimer_.start(int(delay));
    }
}

// Adds devices published in two shared sections, one with the byte size and one with the entries.
// When either is absent or the mutex is not gained, the list stays as the driver gave it.
void TFtdiUSB::MergeCheckPortList(std::vector<UsbDeviceEntry>& list)
{
    if (destroying_) return;
    QByteArray bytes;
    {
        // Held only while the bytes are copied; parsing works on the private copy after the
        // release.
        ScopedNamedLock lock(kUsbCheckListMutex, kLockWaitMs);
        if (!lock.Locked()) return;
        auto sizeSec = plat::SharedSection::Open(kUsbCheckSizeSection);
        if (!sizeSec || sizeSec->Size() < 4) return;
        uint32_t size = 0;
        std::memcpy(&size, sizeSec->Data(), 4);
        auto listSec = plat::SharedSection::Open(kUsbCheckListSection);
        if (!listSec) return;
        bytes = listSec->Read(size);   // never past the real section
    }
    for (const CheckPortEntry& c : ParseCheckPortList(bytes)) {
        if (!IsExpectedName(c.name)) continue;
        const QString name = QString::number(c.locationId);
        // A device already listed keeps the driver's entry, whose value also carries the serial
        // number.
        if (std::any_of(list.begin(), list.end(), [&](const UsbDeviceEntry& e) { return e.name == name; }))
            continue;
        InsertSorted(list, UsbDeviceEntry{name, c.name, c.type}, 0);
    }
}

// ---------------------------------------------------------------- choosing, opening, closing

void TFtdiUSB::SetDeviceIndex(int value) { ChooseDevice(value, true); }

void TFtdiUSB::SelectDeviceById(uint32_t locationId)
{
    if (locationId == 0) {
        SetDeviceIndex(0);
        return;
    }
    const int at = IndexOfName(QString::number(locationId));
    // An unknown location id leaves the present choice as it is.
    if (at > 0) SetDeviceIndex(at);
}

// The one way to change the choice: close the old device, open the new one, then tell the other
// programs and the owner. A negative index means none.
void TFtdiUSB::ChooseDevice(int value, bool announce)
{
    // Noted before anything closes, since CloseDevice resets the type.
    const UsbDeviceSide before{locationId_, deviceType_,
                               deviceIndex_ > 0 ? GetDeviceName() : NoDeviceName(language_)};
    if (value < 0) value = 0;
    uint32_t id = 0;
    if (value < int(devices_.size())) {
        bool ok = false;
        id = devices_[size_t(value)].name.toUInt(&ok);
        if (!ok) {
            value = 0;
            id = 0;
        }
    }
    // The same device is not closed and opened again. Choosing none goes on even when nothing was
    // chosen, which closes any session and reports status 1.
    if (id == locationId_ && !(value == 0 && id == 0)) return;

    const bool wasOpen = bool(session_);
    CloseDevice();
    locationId_ = id;
    deviceIndex_ = value;
    OpenDevice();
    SyncOpenCount();
    const bool isOpen = bool(session_);

    // Going from none to none is not announced; without this test, programs would be asked to
    // handle a change that did not happen.
    if (announce && !holdAnnouncements_ && (wasOpen != isOpen || value != 0 || id != 0)) {
        const UsbDeviceSide now{locationId_, deviceType_,
                                deviceIndex_ > 0 ? GetDeviceName() : NoDeviceName(language_)};
        AnnounceDeviceChange(before, now);
        // The owner hears last and sees the final state; after a failed opening that is the none
        // entry.
        if (onDeviceChange_ && !destroying_) onDeviceChange_(this);
    }
}

bool TFtdiUSB::OpenDevice()
{
    if (!backend_->Available() || session_) return bool(session_);
    if (deviceIndex_ == 0) return false;   // the none entry: closed already
    // Every failure ends with the none entry chosen. CloseDevice reports 1, so 6 has to follow it
    // to remain as the last status.
    auto fail = [this] {
        deviceType_ = kFtDeviceUnknown;
        deviceIndex_ = 0;
        locationId_ = 0;
        CloseDevice();
        SetStatus(6);
        return false;
    };
    // Taken before the driver is asked, so that two components do not open the same device. The
    // loss notice is queued to this object's thread, because ClaimTaken joins the session's
    // threads.
    auto claim = locationId_ ? UsbDeviceClaim::Take(locationId_, [this] {
        QMetaObject::invokeMethod(this, [this] { ClaimTaken(); }, Qt::QueuedConnection);
    }) : nullptr;
    // On this and the later failures the local device and claim are released on return, the device
    // first.
    if (!claim) return fail();
    auto device = backend_->Open(locationId_);
    if (!device) return fail();

    deviceType_ = deviceIndex_ < int(devices_.size()) ? devices_[size_t(deviceIndex_)].type : kFtDeviceUnknown;
    if (deviceType_ >= 10) deviceType_ = kFtDeviceUnknown;
    // The data bits enum is offset by 4: a value of 4 gives 8 bits.
    FtdiLine line{BaudOf(baudRate_), int(dataBits_) + 4, int(parity_), int(stopBits_)};
    if (!device->SetLine(line)) return fail();
    device->SetBuffers(sizeBufRXD_, sizeBufTXD_);
    // Drops whatever the device still held in both directions from before this opening.
    device->Purge(true, true);

    auto s = std::make_shared<Session>();
    s->device = std::move(device);
    s->claim = std::move(claim);
    // Every queued call from this session carries the number; after closing or reopening it no
    // longer matches and the call does nothing.
    const uint64_t gen = ++generation_;
    const uint32_t rxSize = sizeBufRXD_;
    const uint32_t txSize = sizeBufTXD_;
    // The reader uses only the low 16 bits, while the sending side compares with the full
    // timeOut_.
    const int timeOut = int(timeOut_ & 0xFFFF);
    // The room kept free in the buffer is one and a half times what arrives within the time-out:
    // at 960 bytes per second and 100 ms, 96 bytes, so 144.
    const uint32_t threshold = BytesPerSecondOf(line) * uint32_t(timeOut) / 1000 * 3 / 2;
    // Copied for the writer thread, so a handler set later takes effect at the next opening.
    TReceive onWrite = onWriteDev_;
    // A plain pointer is enough, because CloseDevice joins both threads before it lets go of the
    // session.
    Session* raw = s.get();

    s->reader = std::thread([this, raw, gen, rxSize, timeOut, threshold] {
        std::vector<uint8_t> buf(rxSize);
        TFrameEnds ends;
        uint32_t lastCheck = plat::GetTickCount();
        // A failed read ends the reader and asks for a new list; if the device is gone from it,
        // adopting the list closes the session.
        auto lost = [&] {
            QMetaObject::invokeMethod(this, [this, gen] {
                if (gen == generation_) RequestDeviceList(false);
            }, Qt::QueuedConnection);
        };
        while (!raw->stop) {
            if (plat::GetTickCount() - lastCheck >= 100) {
                lastCheck = plat::GetTickCount();
                bool lineError = false, lineBreak = false;
                if (raw->device->TakeLineErrors(lineError, lineBreak) && (lineError || lineBreak)) {
                    // After a line error the received bytes and the partly matched frame are both
                    // dropped, so the next frame is not joined to damaged bytes.
                    raw->device->Purge(true, false);
                    ends.Reset();
                    QMetaObject::invokeMethod(this, [this, gen] {
                        if (gen == generation_) SetStatus(4);
                    }, Qt::QueuedConnection);
                    continue;
                }
            }
            // The 50 ms limit bounds how long CloseDevice waits for this thread.
            int n = raw->device->Read(buf.data(), int(rxSize), 50);
            if (n < 0) { lost(); return; }
            if (n == 0) continue;
            uint32_t got = uint32_t(n);
            bool whole = ends.Add(buf.data(), n);
            // Bytes that end a whole frame are handed on at once. While a frame is
            // incomplete, read on until the line pauses for TimeOut (waiting in short
            // slices, so that closing is never held up).
            int paused = 0;
            while (!whole && !raw->stop && got + threshold < rxSize) {
                // A time-out of 120 ms is waited as slices of 50, 50 and 20 ms.
                const int slice = std::min(50, std::max(timeOut, 1) - paused);
                int m = raw->device->Read(buf.data() + got, int(rxSize - got), slice);
                if (m < 0) { lost(); return; }
                if (m == 0) {
                    paused += slice;
                    if (paused >= std::max(timeOut, 1)) break;
                    continue;
                }
                whole = ends.Add(buf.data() + got, m);
                got += uint32_t(m);
                // Any byte starts the pause anew, so only an unbroken silence of the full time-out
                // ends the block.
                paused = 0;
            }
            if (raw->stop) return;
            QByteArray block(reinterpret_cast<const char*>(buf.data()), qsizetype(got));
            QMetaObject::invokeMethod(this, [this, gen, block] { Deliver(gen, block); }, Qt::QueuedConnection);
        }
    });
    s->writer = std::thread([this, raw, txSize, onWrite] {
        for (;;) {
            QByteArray block;
            {
                std::unique_lock lk(raw->m);
                // The condition is tested under the lock, so a block added or a stop set before
                // the wait began is not missed.
                raw->cv.wait(lk, [&] { return raw->stop || !raw->toWrite.empty(); });
                if (raw->stop) return;
                block = std::move(raw->toWrite.front());
                raw->toWrite.pop_front();
            }
            const int want = int(std::min<uint32_t>(uint32_t(block.size()), txSize));
            int done = 0;
            while (done < want && !raw->stop) {
                // Write may take only part, so the rest is offered again; a result of 0 or less
                // gives up on this block.
                int w = raw->device->Write(reinterpret_cast<const uint8_t*>(block.constData()) + done, want - done);
                if (w <= 0) break;
                done += w;
            }
            if (raw->stop) return;
            // Runs on the writer thread, not the object's, and reports the bytes really written,
            // which may be fewer than were queued.
            if (onWrite && done > 0) onWrite(this, reinterpret_cast<const uint8_t*>(block.constData()), done);
        }
    });
    session_ = std::move(s);
    queue_.clear();
    UpdateQueueTimer();
    // From here on entries may go out; it is set before status 0, so that the owner's handler can
    // write at once.
    sending_ = true;
    SetStatus(0);
    return true;
}

void TFtdiUSB::CloseDevice()
{
    // First of all, so that nothing written from the status handler below is passed to a session
    // about to end.
    sending_ = false;
    queue_.clear();
    queueTimer_.stop();
    paceTimer_.stop();
    respTimer_.stop();
    SetStatus(1);
    if (session_) {
        // Moved out first, so the member is already empty while the threads are being joined.
        std::shared_ptr<Session> s = std::move(session_);
        {
            // Without the lock, stop could be set between the writer's test and its wait; the
            // wake-up would be lost and the join would hang.
            std::lock_guard lk(s->m);
            s->stop = true;
        }
        s->cv.notify_all();
        // Both threads end within one read time-out; neither waits for this thread.
        if (s->reader.joinable()) s->reader.join();
        if (s->writer.joinable()) s->writer.join();
        // The device is closed before the claim is given up, so no other program can get the claim
        // while the device is still open here.
        s->device.reset();   // closes it: the kernel's serial driver gets it back
        s->claim.reset();
        ++generation_;       // blocks still on their way are dropped
        pending_.clear();
        deviceType_ = kFtDeviceUnknown;
    }
}

void TFtdiUSB::SyncOpenCount()
{
    countedOpen_ = bool(session_);
    if (!openCount_ || openCount_->Size() < 4) return;
    ScopedNamedLock lock(kUsbOpenPortCountMutex, kLockWaitMs);
    // Without the mutex the old number stays until the next call by any component.
    if (!lock.Locked()) return;
    // Counted from the holds themselves, so a holder that died is no longer counted.
    const uint32_t n = UsbDeviceClaim::CountHeld();
    std::memcpy(openCount_->Data(), &n, 4);
}

// A section that is absent or too small counts as no open devices.
uint32_t TFtdiUSB::OpenPortCount()
{
    auto sec = plat::SharedSection::Open(kUsbOpenPortCountSection);
    if (!sec || sec->Size() < 4) return 0;
    uint32_t n = 0;
    std::memcpy(&n, sec->Data(), 4);
    return n;
}

// ---------------------------------------------------------------- receiving

void TFtdiUSB::Deliver(uint64_t generation, QByteArray bytes)
{
    if (destroying_ || generation != generation_) return;
    // While the owner is busy the blocks wait in order.
    if (busy_ > 0) {
        pending_.push_back(std::move(bytes));   // delivered when the owner is done
        return;
    }
    DoReceive(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
}

// The last release hands out the waiting blocks by a queued call, so they do not arrive inside the
// caller. The loop tests busy_ after each block, as the owner's handler may become busy again, and
// stops if the device was closed or reopened.
void TFtdiUSB::DecBusy()
{
    if (busy_ > 0) --busy_;
    if (busy_ == 0 && !pending_.empty()) {
        const uint64_t gen = generation_;
        QMetaObject::invokeMethod(this, [this, gen] {
            while (busy_ == 0 && !pending_.empty() && gen == generation_) {
                QByteArray b = std::move(pending_.front());
                pending_.pop_front();
                DoReceive(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()));
            }
        }, Qt::QueuedConnection);
    }
}

void TFtdiUSB::DoReceive(const uint8_t* bytes, int count)
{
    if (count <= 0) return;
    clockReset_ = true;
    // Any received bytes count as the response, so the waiting ends here.
    respTimer_.stop();
    if (onReceive_) onReceive_(this, bytes, count);
}

// ---------------------------------------------------------------- sending

uint32_t TFtdiUSB::UsbBytesPerSecond() const
{
    FtdiLine line;
    // Without an open device, or when it does not tell its line, the defaults of FtdiLine are
    // used.
    if (!session_ || !session_->device->GetLine(line)) line = FtdiLine{};
    return std::max<uint32_t>(BytesPerSecondOf(line), 1);
}

uint32_t TFtdiUSB::UsbTransferTimeMs(uint32_t bytes) const
{
    return uint32_t(std::max(meterlink::UsbTransferTimeMs(int(UsbBytesPerSecond()), int(bytes)), 0));
}

uint32_t TFtdiUSB::UsbBytesInTime(uint32_t ms) const
{
    return uint32_t(std::max(meterlink::UsbBytesInTime(int(UsbBytesPerSecond()), int(ms)), 0));
}

bool TFtdiUSB::Write(const uint8_t* bytes, int count) { return AddSendEntry(bytes, count, true); }

bool TFtdiUSB::AddSendEntry(const uint8_t* bytes, int count, bool expectsResponse)
{
    // Longer data is cut to the send buffer size, not split over several entries.
    count = std::clamp<int>(count, 0, int(sizeBufTXD_));
    bool appended = false;
    // An empty queue takes an entry in any case; further ones need QueueEnabled and room below
    // QueueLimit.
    if (queue_.empty() || (QueueEnabled && int(queue_.size()) < QueueLimit)) {
        queue_.push_back({QByteArray(reinterpret_cast<const char*>(bytes), bytes ? count : 0), expectsResponse});
        appended = true;
    }
    bool result = false;
    if (session_ && sending_ && !sendUnderWay_) {
        // True means accepted for an open device, not yet written.
        result = appended;
        // Only a lone entry may go at once; otherwise it would push out the head before its time,
        // so the timers do it.
        if (queue_.size() == 1) SendNext();
    }
    UpdateQueueTimer();
    return result;
}

void TFtdiUSB::SendNext()
{
    if (!session_ || !sending_ || sendUnderWay_ || queue_.empty()) return;
    // The time must be strictly more than timeOut_. The unsigned difference stays right when the
    // tick count wraps round to 0.
    if (plat::GetTickCount() - lastSend_ <= timeOut_) return;
    sendUnderWay_ = true;
    Entry& head = queue_.front();
    // An empty entry is taken off without a send, so it neither starts the response clock nor
    // delays the next entry.
    if (head.bytes.isEmpty()) {
        queue_.pop_front();
    } else {
        const QByteArray copy = head.bytes;
        const bool flag = head.expectsResponse;
        {
            std::lock_guard lk(session_->m);
            session_->toWrite.push_back(copy);
        }
        session_->cv.notify_all();
        queue_.pop_front();
        AwaitingResponse = flag;
        // If the clock is already running for an earlier send it is not set back, though the
        // deadline is replaced.
        if (!respTimer_.isActive()) clockReset_ = true;
        // A frameTimeOut_ other than 0 is used as it is. Otherwise the time is built up: 200 ms to
        // transfer the sent bytes and a full receive buffer, 500 for the response and a timeOut_
        // of 50 make 200 + 500 + 50 + 1000 = 1750 ms.
        deadline_ = frameTimeOut_ ? frameTimeOut_
                                  : UsbTransferTimeMs(uint32_t(copy.size()) + sizeBufRXD_) + maxRespTime_ +
                                        timeOut_ + 1000;
        lastSend_ = plat::GetTickCount();
        respTimer_.start();
    }
    sendUnderWay_ = false;
    UpdateQueueTimer();
}

void TFtdiUSB::UpdateQueueTimer()
{
    if (queue_.empty()) {
        queueTimer_.stop();
        paceTimer_.stop();
        return;
    }
    if (!queueTimer_.isActive()) queueTimer_.start();
    // The head goes as soon as TimeOut has passed since the last send, not only at the
    // queue timer's next tick.
    if (session_ && sending_ && !sendUnderWay_) {
        const uint32_t since = plat::GetTickCount() - lastSend_;
        if (since <= timeOut_) {
            // One more than the remainder, because SendNext wants more than timeOut_: with 100 ms
            // set and 30 gone, the wait is 71 ms. The limit keeps the value within an int.
            const int wait = int(std::min<uint32_t>(timeOut_ - since, INT32_MAX - 1)) + 1;
            // A running timer is only ever brought forward, not put off.
            if (!paceTimer_.isActive() || paceTimer_.remainingTime() > wait) paceTimer_.start(wait);
        }
    }
}

void TFtdiUSB::QueueTick()
{
    // Both timers land here, so whichever comes first sends and the other finds the time not yet
    // passed.
    if (plat::GetTickCount() - lastSend_ > timeOut_) SendNext();
    UpdateQueueTimer();
}

void TFtdiUSB::ResponseTick()
{
    const uint32_t now = plat::GetTickCount();
    // The first tick after a reset only starts the clock, so a wait can last up to one 100 ms tick
    // longer than deadline_.
    if (clockReset_) {
        clockStart_ = now;
        clockReset_ = false;
        return;
    }
    if (now - clockStart_ < deadline_) return;
    respTimer_.stop();
    if (onStatus_ && AwaitingResponse) {
        // Cleared before the report, so one missing response gives one status 2, and the handler
        // may already send again.
        AwaitingResponse = false;
        if (session_) SetStatus(2);
    }
}

// ---------------------------------------------------------------- EEPROM

bool TFtdiUSB::GetDeviceInfo(uint32_t& type, uint32_t& id, std::string& serialNumber, std::string& description)
{
    if (!session_) return false;
    const bool ok = session_->device->GetDeviceInfo(type, id, serialNumber, description);
    // A failed query does not leave the caller with a stale type.
    if (!ok) type = kFtDeviceUnknown;
    return ok;
}

bool TFtdiUSB::EraseEE() { return session_ && session_->device->EraseEE(); }

namespace {
// Maps the device type to the structure version put into the EEPROM data: type 4 gives 1, type 8
// gives 5, anything else 0.
uint32_t EepromVersion(uint32_t type)
{
    switch (type) {
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return 0;
    }
}
} // namespace

bool TFtdiUSB::ReadEE(TFtProgramData& data)
{
    if (!session_) return false;
    // The driver reads these header fields to recognise the structure, so they have to be filled
    // before the call.
    data.signature1 = 0;
    data.signature2 = 0xFFFFFFFF;
    data.version = EepromVersion(deviceType_);
    if (!session_->device->ReadEE(data)) return false;
    // Set again, so the caller gets the same header whatever the read stored there.
    data.signature1 = 0;
    data.signature2 = 0xFFFFFFFF;
    data.version = EepromVersion(deviceType_);
    return true;
}

// Brings the two texts to 40 characters together. 25 and 30 become 20 and 20; with 10 and 35 only
// the longer is cut, to 30; 15 and 20 stay as they are.
void TFtdiUSB::ShortenEepromTexts(std::string& manufacturer, std::string& description)
{
    const size_t m = manufacturer.size(), d = description.size();
    if (m + d <= 40) return;
    if (m > 20 && d > 20) {
        manufacturer.resize(20);
        description.resize(20);
    } else if (m > d) {
        manufacturer.resize(40 - d);
    } else {
        description.resize(40 - m);
    }
}

// The data is a copy, so the header and the shortened texts do not show up in the caller's
// structure.
bool TFtdiUSB::ProgramEE(TFtProgramData data)
{
    if (!session_) return false;
    data.signature1 = 0;
    data.signature2 = 0xFFFFFFFF;
    data.version = EepromVersion(deviceType_);
    ShortenEepromTexts(data.manufacturer, data.description);
    return session_->device->ProgramEE(data);
}

// ---------------------------------------------------------------- sharing with other programs

void TFtdiUSB::AnnounceDeviceChange(const UsbDeviceSide& before, const UsbDeviceSide& now)
{
    if (!window_ || !window_->IsValid()) return;
    const QByteArray block = MakeExpOnOffPort(devNameExpected_, before, now);
    // Stays 0 unless the whole block was stored; receivers take 0 as the order to list again.
    size_t sent = 0;
    {
        ScopedNamedLock lock(kUsbAnnouncementMutex, kLockWaitMs);
        // Our own earlier section is let go first, so that its size does not limit the new block.
        lastAnnouncement_.reset();
        if (lock.Locked()) {
            auto sec = plat::SharedSection::Create(kUsbAnnouncementSection, size_t(block.size()));
            // A section left by another announcer may be too small for this block: then
            // the receivers are told to list their devices again (size 0).
            if (sec && sec->Size() >= size_t(block.size())) {
                std::memcpy(sec->Data(), block.constData(), size_t(block.size()));
                sent = size_t(block.size());
            }
            // Kept open after the broadcast until the next announcement or the end of the
            // component, so that it exists while receivers read it.
            lastAnnouncement_ = std::move(sec);
        }
    }
    // Sent to each window in turn (each with a time-out), so that every receiver has read
    // the block before this component may release it.
    plat::BroadcastSend(changeMsg_, window_->Handle(), plat::LPARAM(sent), kBroadcastWaitMs, window_->Handle());
}

// Receives another component's announcement: wParam is its window, lParam the size of the block in
// the shared section.
void TFtdiUSB::OnWindowMessage(const plat::Message& m)
{
    if (destroying_ || changeMsg_ == 0 || m.msg != changeMsg_) return;
    const plat::HWND from = plat::HWND(m.wParam);
    // Only another component's window, as the layer verified the sender.
    // (A component that announced while being destroyed has no window any more.)
    if (from == window_->Handle() || m.senderWindow != from ||
        (plat::IsWindow(from) && plat::WindowClassName(from) != kWindowClass))
        return;
    if (m.lParam <= 0) {
        ApplyDeviceAnnouncement(nullptr);
        return;
    }
    QByteArray block;
    {
        ScopedNamedLock lock(kUsbAnnouncementMutex, kLockWaitMs);
        if (!lock.Locked()) {
            // The block cannot be read without the mutex, so the driver's list is asked instead of
            // losing the change.
            RequestDeviceList(false);
            return;
        }
        auto sec = plat::SharedSection::Open(kUsbAnnouncementSection);
        if (!sec) return;   // an announcement that cannot be read is ignored
        block = sec->Read(size_t(m.lParam));
    }
    ApplyDeviceAnnouncement(&block);
}

// Updates the list from an announcement without asking the driver where possible. No block, or one
// that lacks either side, leads to a full listing.
void TFtdiUSB::ApplyDeviceAnnouncement(const QByteArray* block)
{
    if (!block) {
        RequestDeviceList(false);
        return;
    }
    const ExpOnOffPort a =
        ParseExpOnOffPort(reinterpret_cast<const uint8_t*>(block->constData()), size_t(block->size()));
    // An announcement matters if its sender or this component takes any device, or if one of the
    // sender's names is expected here.
    bool concerns = a.expected.isEmpty() || serviceMode_ || devNameExpected_.isEmpty();
    for (const QString& part : a.expected.split('|'))
        concerns = concerns || IsExpectedName(part);
    if (!concerns) return;
    if (!a.before || !a.now) {
        RequestDeviceList(false);
        return;
    }
    bool changed = false;
    // Both halves are worked through, because a program changing from one device to another takes
    // the new one and frees the old one in a single announcement.
    if (a.now->locationId != 0 && !IsNoDeviceName(a.now->name)) {
        // The device is taken now.
        const QString name = QString::number(a.now->locationId);
        for (size_t i = 1; i < devices_.size(); ++i) {
            if (devices_[i].name == name && devices_[i].value == a.now->name) {
                if (int(i) == deviceIndex_) break;   // ours: the other program could not have it
                devices_.erase(devices_.begin() + qsizetype(i));
                // Removing an entry before the chosen one moves the choice down: erasing index 2
                // turns a choice of 4 into 3.
                if (deviceIndex_ > int(i)) --deviceIndex_;
                changed = true;
                break;
            }
        }
    }
    // Only a device not yet listed is added, so a repeated announcement makes no second entry.
    if (a.before->locationId != 0 && IndexOfName(QString::number(a.before->locationId)) < 0) {
        // The device is free again.
        if (IsExpectedName(a.before->name)) {
            // Noted before the insertion, which may shift the chosen entry by one.
            const QString chosen = deviceIndex_ > 0 && deviceIndex_ < int(devices_.size()) ? devices_[size_t(deviceIndex_)].name : QString();
            InsertSorted(devices_, UsbDeviceEntry{QString::number(a.before->locationId), a.before->name,
                                                  a.before->type},
                         1);
            if (!chosen.isEmpty()) deviceIndex_ = IndexOfName(chosen);   // the choice follows its entry
            changed = true;
        } else {
            RequestDeviceList(false);   // its value carries a serial number: the driver's list tells
        }
    }
    if (changed) PostListChange();
}

} // namespace meterlink
