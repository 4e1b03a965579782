/*
 * Drives a serial line for a program with a Qt event loop: it lists the ports, opens one, and
 * moves bytes through a reader and a writer thread. Component and threads meet in a Shared block
 * made at each opening. Received blocks, written pieces and line faults come back as queued calls
 * stamped with a generation number, so whatever a closed port left behind is dropped. Outgoing
 * entries wait in a queue that timers empty, more than TimeOut apart, while a response clock
 * watches for silence. Duplicate warnings and device polling are shared by the components of the
 * program.
 */
#include "Comm32QB.h"

#include "FrameEnds.h"
#include "PortFreeLink.h"
#include "Registry.h"
#include "SerialComm.h"
#include "Timing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace meterlink {

// ---------------------------------------------------------------- unit level

namespace {

const char* const kNonePl = "żaden";
const char* const kNoneEn = "none";

bool gBuildingList = false;                 // a port list is being built somewhere
QString gDuplicated;                        // ">COM1<>COM4<": names listed twice
QString gWarned;                            // duplicated names already warned about
TComm32QB::PortListSource gListSource;
TComm32QB::WarningSink gWarningSink;
std::set<TComm32QB*> gComponents;

// Milliseconds, wrapping like the system's 32-bit tick count.
uint32_t Ticks()
{
    using namespace std::chrono;
    // Ages are taken as unsigned differences, such as now - lastSend_, which stay right when the
    // count wraps after about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The marks on both sides keep a search for COM1 from matching COM10: ">COM1<" does not occur in
// ">COM10<".
QString Item(const QString& name) { return QLatin1Char('>') + name + QLatin1Char('<'); }

QStringList SerialCommNames()
{
    QStringList names;
    const plat::RegKey key(QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"));
    if (!key.IsOpen())
        return names;
    for (const QString& value : key.ValueNames()) {
        // Name and data each in a buffer of 256 bytes: a longer one ends the list.
        if (value.isEmpty() || value.toLocal8Bit().size() >= 256
            || key.ValueType(value) != plat::RegType::String)
            break;
        const QString data = key.String(value);
        if (data.isEmpty() || data.toLocal8Bit().size() >= 256)
            break;
        names.append(data);
    }
    return names;
}

QStringList SystemPortNames() { return gListSource ? gListSource() : SerialCommNames(); }

// The sort key: "0" characters before the first digit until the name is as long as
// the longest one (so COM2 sorts before COM10).
QString SortKey(const QString& name, int width)
{
    QString key = name;
    // For COM2 and a width of 5 the insertion point is 3 and the key COM02. A name without digits
    // gets its zeros at the end.
    qsizetype at = 0;
    while (at < key.size() && !key[at].isDigit())
        ++at;
    while (key.size() < width)
        key.insert(at, QLatin1Char('0'));
    return key;
}

// Watches the machine's port list for arrivals and removals (in place of the
// system's device-change notice): one timer for the program, every component told.
class DeviceWatcher : public QObject {
public:
    static void Add(TComm32QB* c)
    {
        Instance().last_ = SystemPortNames();
        gComponents.insert(c);
        Instance().timer_.start();
    }
    static void Remove(TComm32QB* c)
    {
        gComponents.erase(c);
        if (gComponents.empty())
            Instance().timer_.stop();
    }

private:
    static DeviceWatcher& Instance()
    {
        static DeviceWatcher* w = new DeviceWatcher(); // lives as long as the program
        return *w;
    }
    DeviceWatcher()
    {
        timer_.setInterval(500);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    }
    void Check()
    {
        const QStringList now = SystemPortNames();
        if (now == last_)
            return;
        last_ = now;
        // A copy is walked, and each pointer is looked up again before use, because what
        // DevicesChanged sets off could create or destroy components and so change gComponents.
        const std::vector<TComm32QB*> all(gComponents.begin(), gComponents.end());
        for (TComm32QB* c : all)
            if (gComponents.count(c))
                c->DevicesChanged();
    }
    plat::PreciseTimer timer_;
    QStringList last_;
};

} // namespace

// Knows the words of both languages whatever the current one is, so a name stored under one
// language is still understood after a switch.
bool IsNoPortName(const QString& name)
{
    return name.isEmpty() || name.compare(QString::fromUtf8(kNonePl), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String(kNoneEn), Qt::CaseInsensitive) == 0;
}

void GetSerialPortList(QStringList& list, int languageIndex)
{
    TComm32QB tmp(nullptr, languageIndex);
    tmp.SetBroadCastPortOFF(false);
    list = tmp.PortNames();
    if (!list.isEmpty() && IsNoPortName(list.first()))
        list.removeFirst();
}

void TComm32QB::SetPortListSource(PortListSource source) { gListSource = std::move(source); }
void TComm32QB::SetWarningSink(WarningSink sink) { gWarningSink = std::move(sink); }

// ---------------------------------------------------------------- thread state

// The busy counter and the delivery event: while the owner is busy, the reader holds
// its next block back until the current delivery has ended.
struct TComm32QB::DeliveryGate {
    std::atomic<int> busy{0};
    std::mutex m;
    std::condition_variable cv;
    bool signalled = true;
    void Set(bool on)
    {
        {
            // The flag changes under the mutex, so a reader between testing it and falling asleep
            // cannot miss the wake-up.
            std::lock_guard<std::mutex> g(m);
            signalled = on;
        }
        cv.notify_all();
    }
};

// What the reader and writer threads of one open port share with the component.
struct TComm32QB::Shared {
    std::shared_ptr<plat::SerialPort> port;
    std::shared_ptr<DeliveryGate> gate;
    // Number of the opening these threads belong to; the component ignores posted calls whose
    // number is no longer current.
    uint64_t generation = 0;
    std::atomic<bool> closing{false};
    std::atomic<int> timeOut{50};
    int sizeRx = 1024;
    int sizeTx = 1024;
    bool reportWritten = false;
    std::atomic<bool> useLock{false};
    std::mutex threadLock;                 // reader and writer never overlap with UseThreadLock

    std::mutex m;                          // the writer's queue and its wake-up on closing
    std::condition_variable cv;
    std::deque<QByteArray> toWrite;

    std::mutex postLock;                   // the component, while it takes posts
    TComm32QB* owner = nullptr;
    TComm32QB* self = nullptr;             // the same, fixed: what posted calls run on

    std::thread reader, writer;

    template <typename F>
    void Post(F&& f)
    {
        // The lock covers both the test and the call, so StopThreads, which clears owner under it,
        // cannot finish while a post is halfway. Qt drops calls still queued for an object that is
        // destroyed.
        std::lock_guard<std::mutex> g(postLock);
        if (owner)
            QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
    }

    void ReadLoop();
    void WriteLoop();
    bool Deliver(const uint8_t* bytes, int n);
};

// Posts a copy of the bytes, since the reader reuses its buffer at once. With a busy owner it
// first waits for the delivery under way to end. False tells the reader that the port is closing
// and that it must end.
bool TComm32QB::Shared::Deliver(const uint8_t* bytes, int n)
{
    if (n <= 0)
        return true;
    if (gate->busy.load() > 0) {
        std::unique_lock<std::mutex> l(gate->m);
        // The close is told through the gate's condition too (see StopThreads).
        gate->cv.wait(l, [this] { return gate->signalled || closing.load(); });
    }
    if (closing)
        return false;
    QByteArray block(reinterpret_cast<const char*>(bytes), n);
    const uint64_t gen = generation;
    TComm32QB* const o = self;
    Post([o, gen, block] { o->Delivered(gen, block); });
    return true;
}

void TComm32QB::Shared::ReadLoop()
{
    // Room kept free in the buffer, one and a half times what the line brings in TimeOut, worked
    // out once when the thread starts. If that is 32 bytes, the threshold is 48, and with a buffer
    // of 1024 no further wait begins from 976 collected bytes on.
    const int threshold = BytesInTimeOfPort(port.get(), timeOut.load()) * 3 / 2;
    std::vector<uint8_t> buf(static_cast<size_t>(std::max(sizeRx, 1)));
    const uint64_t gen = generation;
    TComm32QB* const o = self;
    TFrameEnds ends;
    unsigned carried = 0;   // events met while the bytes of a frame were awaited
    while (!closing) {
        // Carried events are handled without waiting, joined with what has come since. Otherwise
        // the wait is limited to 500 ms, so closing is looked at regularly even on a silent line.
        const unsigned ev = carried ? carried | port->WaitEvent(0) : port->WaitEvent(500);
        carried = 0;
        if (closing)
            break;
        if (ev == 0)
            continue;
        std::unique_lock<std::mutex> held(threadLock, std::defer_lock);
        // When used, the lock is held for the whole round, including the waits for the rest of a
        // frame and at the gate; the writer cannot send meanwhile.
        if (useLock)
            held.lock();
        // The purge and the reset keep bytes from before the fault from being joined to a frame
        // that begins after it.
        if (ev & (plat::SerialBreak | plat::SerialLineError)) {
            port->Purge(true, false);
            ends.Reset();
            Post([o, gen] { o->LineFault(gen); });
        }
        if (ev & plat::SerialRxChar) {
            for (;;) {
                int waiting = std::min(port->BytesWaiting(), sizeRx);
                if (waiting <= 0)
                    break;
                int collected = 0;
                bool whole = false;   // the bytes collected end a whole frame
                // Reads what has come, at most what the buffer takes; false on a read error.
                auto take = [&](int want) {
                    const int n = port->Read(buf.data() + collected, std::min(want, sizeRx - collected));
                    if (n < 0)
                        return false;
                    // The search gets only the new bytes and carries its state from call to call,
                    // so a frame may be spread over several reads.
                    whole = ends.Add(buf.data() + collected, n);
                    collected += n;
                    return true;
                };
                for (;;) {
                    if (!take(waiting))
                        break;
                    // Bytes that end a whole frame are handed on at once. While a frame is
                    // incomplete, more of it may come: the reader waits TimeOut, again and
                    // again while bytes come meanwhile, reading them as they come; the byte
                    // that completes the frame ends the wait.
                    while (!whole && !carried && collected + threshold < sizeRx) {
                        const int before = collected;
                        // The wait goes window by window. With TimeOut 50 and bytes read at 0, 40
                        // and 80 ms, windows end at about 50, 100 and 150 ms; the last one brought
                        // nothing, so the block is delivered at about 150 ms.
                        const plat::Deadline until(timeOut.load());
                        for (;;) {
                            const int left = until.RemainingMs();
                            if (left <= 0)
                                break;
                            const unsigned e = port->WaitEvent(left);
                            // Returning here drops the bytes collected so far: a port being closed
                            // hands nothing more on.
                            if (closing)
                                return;
                            if (e & ~unsigned(plat::SerialRxChar)) {
                                carried = e;   // handled after this block is delivered
                                break;
                            }
                            if (!(e & plat::SerialRxChar))
                                continue;
                            if (!take(port->BytesWaiting()) || whole || collected + threshold >= sizeRx)
                                break;
                        }
                        if (collected == before)
                            break;   // the line paused for TimeOut
                    }
                    if (whole || carried)
                        break;
                    // More bytes join this block only if the threshold still stays free after
                    // them; otherwise the block goes out and the loop around starts a new one.
                    waiting = port->BytesWaiting();
                    if (waiting > 0 && collected + waiting + threshold < sizeRx)
                        continue;
                    break;
                }
                if (closing)
                    return;
                if (!Deliver(buf.data(), collected))
                    return;
                // A read that brought nothing must end the round, or a lasting read error would
                // keep the loop spinning while bytes are reported as waiting.
                if (collected == 0 || carried || port->BytesWaiting() <= 0)
                    break;
            }
        }
        // Handled last, so bytes that came before the hang-up are delivered first. The reader ends
        // here, and DeviceLost closes the port on the component's side.
        if (ev & plat::SerialHangup) {
            Post([o, gen] { o->DeviceLost(gen); });
            break;
        }
    }
    port->Purge(true, false);
}

void TComm32QB::Shared::WriteLoop()
{
    const uint64_t gen = generation;
    TComm32QB* const o = self;
    for (;;) {
        QByteArray block;
        {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [this] { return closing.load() || !toWrite.empty(); });
            // Closing wins over waiting blocks: those still in toWrite are not sent.
            if (closing)
                break;
            block = toWrite.front();
            toWrite.pop_front();
        }
        std::unique_lock<std::mutex> held(threadLock, std::defer_lock);
        if (useLock)
            held.lock();
        const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
        int sent = 0;
        const int limit = std::min(static_cast<int>(block.size()), sizeTx);
        while (sent < limit && !closing) {
            // A write may take only part of the block: with a limit of 100 and 60 bytes taken, the
            // next call starts at byte 60 and offers 40.
            const int w = port->Write(p + sent, limit - sent, 2000);
            if (w <= 0)
                break; // a write error ends the block silently
            if (reportWritten) {
                QByteArray piece(reinterpret_cast<const char*>(p + sent), w);
                Post([o, gen, piece] { o->Written(gen, piece); });
            }
            sent += w;
        }
    }
    port->Purge(false, true);
}

// ---------------------------------------------------------------- construction

TComm32QB::TComm32QB(QObject* owner, int languageIndex)
    : QObject(owner), language_(languageIndex == 0 ? 0 : 1), gate_(std::make_shared<DeliveryGate>())
{
    QueueLimit = INT32_MAX;
    queueTimer_.setInterval(100);
    respTimer_.setInterval(100);
    paceTimer_.setSingleShot(true);
    connect(&queueTimer_, &QTimer::timeout, this, [this] { QueueTick(); });
    connect(&paceTimer_, &QTimer::timeout, this, [this] { QueueTick(); });
    connect(&respTimer_, &QTimer::timeout, this, [this] { RespTick(); });
    freeLink_ = std::make_unique<PortFreeLink>([this] { return WantsPortFree(); },
                                               [this](const QString& name) { PortFreed(name); });
    // The names must be set before RequestPortList, because a changed list makes BuildPortList
    // pass comPort_ to SetCOMPort.
    comPort_ = lastTried_ = NoneEntry();
    RequestPortList();
    DeviceWatcher::Add(this);
}

TComm32QB::~TComm32QB()
{
    // The watcher is left first, so no device change reaches a component being taken down.
    // destroying_ silences SetStatus before Close runs, and the port's release is announced only
    // after Close, so that listeners do not try it too early.
    DeviceWatcher::Remove(this);
    queueTimer_.stop();
    paceTimer_.stop();
    respTimer_.stop();
    queueTimer_.disconnect();
    paceTimer_.disconnect();
    respTimer_.disconnect();
    destroying_ = true;
    Close();
    if (!IsNoPortName(lastTried_) && lastTried_ != QLatin1String("0"))
        BroadcastPortFree(lastTried_);
    if (freeLink_)
        freeLink_->Release();
}

QString TComm32QB::NoneEntry() const
{
    return language_ == 0 ? QString::fromUtf8(kNonePl) : QString::fromLatin1(kNoneEn);
}

// ---------------------------------------------------------------- status

void TComm32QB::SetStatus(int index)
{
    if (destroying_)
        return;
    // The handler is told at each report, even when the status has not changed. The beep depends
    // on it too: without a handler there is none.
    if (onStatus_) {
        try {
            if (index > 1 && soundOnError_ && QGuiApplication::applicationState() == Qt::ApplicationActive)
                QApplication::beep();
            onStatus_(this, index, PortStatusText(index, language_));
        } catch (...) {
            // a failing handler does not reach the component's caller
        }
    }
    status_ = index;
    if ((index == psAccessDenied || index == psBusy) && freeLink_)
        freeLink_->Listen(); // waits for another program to let the port go
}

void TComm32QB::RepeatStatus() { SetStatus(status_); }

// ---------------------------------------------------------------- properties

void TComm32QB::CloseOpen()
{
    Close();
    Open();
}

void TComm32QB::ChangeFlag(bool& flag, bool on)
{
    if (flag == on)
        return;
    // The flag changes between Close and Open, because Open builds the line settings from the
    // flags as they stand then.
    Close();
    flag = on;
    Open();
}

void TComm32QB::SetBaudRate(TBaudRate v)
{
    // Only an open port with the same speed is left alone; setting the same value while closed
    // tries to open the port again. The other line setters work alike.
    if (port_ && baud_ == v)
        return;
    baud_ = v;
    CloseOpen();
}

void TComm32QB::SetParity(TParityBit v)
{
    if (port_ && parity_ == v)
        return;
    parity_ = v;
    CloseOpen();
}

void TComm32QB::SetDataBits(TDataBits v)
{
    if (port_ && dataBits_ == v)
        return;
    dataBits_ = v;
    CloseOpen();
}

void TComm32QB::SetStopBits(TStopBits v)
{
    if (port_ && stopBits_ == v)
        return;
    stopBits_ = v;
    CloseOpen();
}

void TComm32QB::SetTimeOut(uint16_t ms)
{
    // A value of 0 becomes 1, so that waits and pauses have a length. A running reader takes the
    // new value at its next wait, without a reopening.
    timeOut_ = ms == 0 ? 1 : ms;
    if (shared_)
        shared_->timeOut = timeOut_;
}

void TComm32QB::SetSizeBufTXD(uint16_t n)
{
    // The buffer sizes reach the driver and the threads in Open, so a new size needs a reopening.
    Close();
    sizeTx_ = n;
    Open();
}

void TComm32QB::SetSizeBufRXD(uint16_t n)
{
    Close();
    sizeRx_ = n;
    Open();
}

void TComm32QB::SetRTSState(bool on)
{
    // Remembered even while no port is open, since Open applies it. Under RTS/CTS flow control the
    // line is left to the driver.
    rtsState_ = on;
    if (port_ && !flowRtsCts_)
        port_->SetRts(on);
}

void TComm32QB::SetDTRState(bool on)
{
    dtrState_ = on;
    if (port_ && !flowDtrDsr_)
        port_->SetDtr(on);
}

plat::SerialLineSettings TComm32QB::LineSettings() const
{
    plat::SerialLineSettings l;
    l.baudRate = BaudRateValue(baud_);
    l.dataBits = DataBitsValue(dataBits_);
    // Indexed by the value of parity_, so the order must follow TParityBit.
    static const plat::SerialParity parities[] = {plat::SerialParity::None, plat::SerialParity::Odd,
                                                  plat::SerialParity::Even, plat::SerialParity::Mark,
                                                  plat::SerialParity::Space};
    l.parity = parities[static_cast<int>(parity_)];
    l.stopBits = stopBits_ == sbOne ? plat::SerialStopBits::One
               : stopBits_ == sbOnePointFive ? plat::SerialStopBits::OnePointFive : plat::SerialStopBits::Two;
    l.dtrControl = (dtrEnable_ ? 1 : 0) + (dtrHandshake_ ? 2 : 0);
    l.rtsControl = (rtsEnable_ ? 1 : 0) + (rtsHandshake_ ? 2 : 0) + (rtsToggle_ ? 3 : 0);
    // Flow control replaces the sum made above: enable and handshake together give 3, but with
    // flowRtsCts_ on the control is 2.
    if (flowRtsCts_) {
        l.ctsOutFlow = true;
        l.rtsControl = 2;
    }
    if (flowDtrDsr_) {
        l.dsrOutFlow = true;
        l.dtrControl = 2;
    }
    return l;
}

// ---------------------------------------------------------------- choosing a port

bool TComm32QB::LookUpPort(const QString& name, QString* listed, uint16_t* index) const
{
    // Entry 0 of a filled list stands for no port, so index 0 means that none is chosen. name may
    // be the very string that listed points to, as when BuildPortList passes comPort_ to
    // SetCOMPort; therefore name must not be read once *listed has been overwritten.
    if (portNames_.isEmpty()) {
        *listed = NoneEntry();
        *index = 0;
        return false;
    }
    if (name == QLatin1String("0") || IsNoPortName(name)) {
        *listed = NoneEntry();
        *index = 0;
        return true;
    }
    for (int i = 0; i < portNames_.size(); ++i) {
        // Case is ignored, but the caller gets the spelling of the list: com3 selects COM3.
        if (portNames_[i].compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (i == 0) {
            *listed = NoneEntry();
            *index = 0;
        } else {
            *listed = portNames_[i];
            *index = static_cast<uint16_t>(i);
        }
        return true;
    }
    *listed = name;
    *index = 0;
    return false;
}

void TComm32QB::SetCOMPort(const QString& name)
{
    // These three are taken before LookUpPort overwrites the name and the index.
    const bool wasOpen = port_ != nullptr;
    const QString previous = comPort_;
    const bool previousReal = portIndex_ > 0;
    const bool found = LookUpPort(name, &comPort_, &portIndex_);
    // The sought name stays in comPort_ with index 0, which Open treats as no port.
    if (!found) {
        Close();
        SetStatus(psPortNotFound);
    } else {
        if (portIndex_ == 0)
            Open(); // only closes
        if (comPort_ != previous) {
            CheckDuplicatePort();
            // Close must come first, because Open does nothing while port_ is set. The change
            // handler runs last and finds the outcome of the opening.
            Close();
            Open();
            if (onPortChange_)
                onPortChange_(this);
        }
    }
    if (previousReal && wasOpen)
        BroadcastPortFree(previous);
}

void TComm32QB::SetCOMPortNumber(int number)
{
    SetCOMPort(number == 0 ? NoneEntry() : QString::number(number));
}

void TComm32QB::SetPortAndLine(const std::optional<QString>& port, std::optional<TBaudRate> baud,
                               std::optional<TStopBits> stop, std::optional<TDataBits> data,
                               std::optional<TParityBit> parity)
{
    bool changed = false;
    auto apply = [&changed](auto& field, const auto& v) {
        if (v) {
            // A given value equal to the present one is no change and by itself causes no
            // reopening.
            changed |= field != *v;
            field = *v;
        }
    };
    apply(baud_, baud);
    apply(stopBits_, stop);
    apply(dataBits_, data);
    apply(parity_, parity);
    if (port) {
        const QString before = comPort_;
        SetCOMPort(*port);
        // A changed name means that SetCOMPort has already dealt with the new port, using the line
        // values stored above.
        if (comPort_ != before)
            return;
    }
    if (changed) {
        // The handler is set aside so that the short disconnection is not reported; Open then
        // reports the outcome. A moved-from std::function has no specified content, hence the
        // explicit nullptr.
        TStatus held = std::move(onStatus_);
        onStatus_ = nullptr;
        Close();
        onStatus_ = std::move(held);
        Open();
    } else if (!port && portIndex_ > 0 && onPortChange_) {
        onPortChange_(this);
    }
}

void TComm32QB::Configure(const std::optional<QString>& port, TBaudRate baud, TStopBits stop, TDataBits data,
                          TParityBit parity)
{
    const bool changed = baud != baud_ || stop != stopBits_ || data != dataBits_ || parity != parity_;
    baud_ = baud;
    stopBits_ = stop;
    dataBits_ = data;
    parity_ = parity;
    // TimeOut becomes the time of 64 characters on the line: at 9600 baud and 10 bits each, about
    // 67 ms. The queue timer gets the same pace, and the upper limit keeps the value within 16
    // bits.
    const int t = std::max(1, TransferTimeMs(baud_, dataBits_, parity_, stopBits_, 64));
    SetTimeOut(static_cast<uint16_t>(std::min(t, 65535)));
    queueTimer_.setInterval(t);
    if (port) {
        const QString before = comPort_;
        SetCOMPort(*port);
        // A newly chosen port was opened with the new line values already; only an unchanged one
        // still has to be reopened.
        if (changed && comPort_ == before)
            CloseOpen();
    } else if (changed) {
        CloseOpen();
    }
}

void TComm32QB::SetLanguage(int languageIndex)
{
    languageIndex = languageIndex == 0 ? 0 : 1;
    if (languageIndex == language_)
        return;
    language_ = languageIndex;
    // Must follow the change of language_, from which SetStatus takes the text.
    RepeatStatus();
    // The word for no port is kept in comPort_, in lastTried_ and at the head of the list; each is
    // replaced, while real port names stay.
    if (IsNoPortName(comPort_))
        comPort_ = NoneEntry();
    if (IsNoPortName(lastTried_))
        lastTried_ = NoneEntry();
    if (portNames_.isEmpty())
        RequestPortList();
    else if (IsNoPortName(portNames_.first()))
        portNames_[0] = NoneEntry();
    else
        RequestPortList();
    if (onPortListChange_)
        onPortListChange_(this);
}

void TComm32QB::Loaded() { CloseOpen(); }

// ---------------------------------------------------------------- port list

void TComm32QB::RequestPortList()
{
    // A request made during a build, for instance from a port-list handler, is queued, so that the
    // list does not change under the build in progress.
    if (gBuildingList) {
        QMetaObject::invokeMethod(this, [this] { BuildPortList(); }, Qt::QueuedConnection);
        return;
    }
    gBuildingList = true;
    BuildPortList();
    gBuildingList = false;
}

void TComm32QB::BuildPortList()
{
    const QStringList system = SystemPortNames();
    gDuplicated.clear();
    QStringList seen;
    int width = 0;
    for (const QString& name : system) {
        width = std::max(width, static_cast<int>(name.size()));
        // A name goes into gDuplicated once, at its second appearance, however often it is listed.
        if (seen.contains(name, Qt::CaseInsensitive)) {
            if (!gDuplicated.contains(Item(name), Qt::CaseInsensitive))
                gDuplicated += Item(name);
        } else {
            seen.append(name);
        }
    }
    CheckDuplicatePort();

    QStringList sorted = system;
    std::stable_sort(sorted.begin(), sorted.end(), [width](const QString& a, const QString& b) {
        return SortKey(a, width).compare(SortKey(b, width), Qt::CaseInsensitive) < 0;
    });
    // The entry for no port is left out of the comparison, since the system's list has none;
    // otherwise each build would look like a change.
    QStringList current = portNames_;
    if (!current.isEmpty() && IsNoPortName(current.first()))
        current.removeFirst();
    const bool changed = current != sorted;
    if (changed)
        portNames_ = sorted;
    PruneWarnedPorts();
    if (portNames_.isEmpty() || !IsNoPortName(portNames_.first()))
        portNames_.insert(0, NoneEntry());
    if (changed) {
        // Positions may have shifted or the chosen port may be gone, so the choice is looked up
        // again: this refreshes portIndex_, or closes the port with psPortNotFound.
        SetCOMPort(comPort_);
        if (onPortListChange_)
            onPortListChange_(this);
    }
}

void TComm32QB::CheckDuplicatePort()
{
    if (IsNoPortName(comPort_) || comPort_ == QLatin1String("0"))
        return;
    const QString item = Item(comPort_);
    // One warning per name for the whole program, since gWarned is shared by the components;
    // PruneWarnedPorts forgets a name that has left the list.
    if (!gDuplicated.contains(item, Qt::CaseInsensitive) || gWarned.contains(item, Qt::CaseInsensitive))
        return;
    gWarned += item;
    const QString text = language_ == 0
        ? QString::fromUtf8("UWAGA\r\nW systemie istnieją dwa porty %1.\r\nProgram może działać nieprawidłowo.").arg(comPort_)
        : QStringLiteral("WARNING\r\nThere are two %1 serial ports in the system.\r\nProgram may work incorrectly.").arg(comPort_);
    // Queued, so that a modal box does not hold up the listing or port change that met the
    // duplicate. The text is fixed now, with the present name and language.
    QMetaObject::invokeMethod(this, [text] {
        if (gWarningSink) {
            gWarningSink(text);
            return;
        }
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }, Qt::QueuedConnection);
}

void TComm32QB::PruneWarnedPorts()
{
    QString kept;
    qsizetype at = 0;
    // In ">COM1<>COM4<" the first end is 5, the name is the 4 characters from position 1, and the
    // next round starts at 6. A name dropped here is warned about again if its pair returns.
    while (at < gWarned.size()) {
        const qsizetype end = gWarned.indexOf(QLatin1Char('<'), at);
        if (end < 0)
            break;
        const QString name = gWarned.mid(at + 1, end - at - 1);
        if (portNames_.contains(name, Qt::CaseInsensitive))
            kept += Item(name);
        at = end + 1;
    }
    gWarned = kept;
}

// ---------------------------------------------------------------- open and close

bool TComm32QB::Open()
{
    // False here is no failure: the port already open stays as it is.
    if (port_)
        return false;
    if (portIndex_ == 0) {
        Close();
        return false;
    }
    // Kept apart from comPort_, which falls back to the entry for no port when the device is not
    // found. PortFreed compares announced names with this one.
    lastTried_ = comPort_;
    QString path = plat::SerialDevicePath(comPort_);
    if (path.isEmpty())
        path = comPort_; // the opener refuses a bare name as not found
    plat::SerialOpenError err = plat::SerialOpenError::None;
    std::unique_ptr<plat::SerialPort> port;
    const uint32_t first = Ticks();
    // Only a denied access is tried again, every 2 ms for about 200 ms, as another holder may be
    // just letting the port go. The calling thread is blocked meanwhile.
    for (;;) {
        port = plat::OpenSerialPort(path, &err);
        if (port || err != plat::SerialOpenError::AccessDenied || Ticks() - first > 200)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!port) {
        switch (err) {
        case plat::SerialOpenError::AlreadyExists:
            SetStatus(psBusy);
            break;
        case plat::SerialOpenError::NotFound:
            comPort_ = NoneEntry();
            portIndex_ = 0;
            SetStatus(psPortNotFound);
            break;
        case plat::SerialOpenError::AccessDenied:
            SetStatus(psAccessDenied);
            break;
        default:
            SetStatus(psPortError);
            break;
        }
        return false;
    }
    const plat::SerialLineSettings line = LineSettings();
    // The first step that fails skips the rest, and the port is let go before the error is
    // reported, so a handler does not find it still held.
    bool ok = port->SetLine(line) && port->SetBuffers(sizeRx_, sizeTx_);
    if (ok && !flowRtsCts_)
        ok = port->SetRts(rtsState_);
    if (ok && !flowDtrDsr_)
        ok = port->SetDtr(dtrState_);
    if (!ok) {
        port.reset();
        SetStatus(psPortError);
        return false;
    }
    port_ = std::move(port);
    // What the threads need is copied or shared here; they do not read the component's own fields.
    auto sh = std::make_shared<Shared>();
    sh->port = port_;
    sh->gate = gate_;
    sh->generation = ++generation_;
    sh->timeOut = timeOut_;
    sh->sizeRx = std::max<int>(sizeRx_, 1);
    sh->sizeTx = sizeTx_;
    // Without a handler at opening, the writer makes no copies of written pieces and posts none.
    sh->reportWritten = static_cast<bool>(onTxdEmpty_);
    sh->useLock = UseThreadLock;
    sh->owner = this;
    sh->self = this;
    queue_.clear();
    sendAllowed_ = true;
    port_->Purge(true, true);
    try {
        // The lambdas hold sh, which keeps the shared block, the port and the gate alive even for
        // a thread that StopThreads has to leave behind.
        sh->reader = std::thread([sh] { sh->ReadLoop(); });
        sh->writer = std::thread([sh] { sh->WriteLoop(); });
    } catch (const std::system_error&) {
        // The reader may be running already when the writer cannot be started; storing sh lets
        // StopThreads end it.
        shared_ = sh;
        StopThreads();
        port_.reset();
        sendAllowed_ = false;
        SetStatus(psPortError);
        return false;
    }
    shared_ = sh;
    // Blocks read during this pause wait as queued calls, so psConnected is reported before the
    // first of them is delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetStatus(psConnected);
    return true;
}

void TComm32QB::StopThreads()
{
    // Moved out first, so that other methods find no open session from here on, while the local
    // pointer keeps the block alive to the end.
    std::shared_ptr<Shared> sh = std::move(shared_);
    shared_.reset();
    ++generation_; // whatever the threads still posted is dropped
    if (!sh)
        return;
    {
        // Set under the writer's mutex: the writer cannot test closing, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> g(sh->m);
        sh->closing = true;
    }
    sh->cv.notify_all();
    {
        // Nothing changes under this lock. Taking it makes sure that a reader which has just
        // tested the gate's condition is already waiting, so the notification reaches it.
        std::lock_guard<std::mutex> g(gate_->m);
    }
    gate_->cv.notify_all();
    if (sh->port)
        sh->port->Interrupt();
    // Wait for both threads, but never without end: a thread stuck in the driver is
    // left behind with its own reference to the port.
    for (std::thread* t : {&sh->reader, &sh->writer}) {
        if (!t->joinable())
            continue;
        // std::thread has no join with a time limit, so a helper joins and reports through the
        // promise, shared because the helper may outlive this call. At 3 seconds for each thread,
        // closing can take about 6.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        std::thread waiter([t, done] {
            t->join();
            done->set_value();
        });
        if (f.wait_for(std::chrono::seconds(3)) == std::future_status::ready) {
            waiter.join();
        } else {
            waiter.detach();
        }
    }
    // From here on Post does nothing, so a thread left behind can no longer reach the component.
    std::lock_guard<std::mutex> g(sh->postLock);
    sh->owner = nullptr;
}

bool TComm32QB::Close()
{
    sendAllowed_ = false;
    queue_.clear();
    queueTimer_.stop();
    paceTimer_.stop();
    respTimer_.stop();
    // Close may be called from a receive handler while the reader waits at the gate; StopThreads
    // ends that wait through closing, not through the end of the delivery.
    if (port_ || shared_) {
        StopThreads();
        port_.reset();
    }
    // Blocks held back for a busy owner are dropped with the port. The status is reported even
    // when no port was open.
    pending_.clear();
    SetStatus(psDisconnected);
    return true;
}

// ---------------------------------------------------------------- delivery

void TComm32QB::IncBusy() { gate_->busy.fetch_add(1); }

void TComm32QB::DecBusy()
{
    int b = gate_->busy.load();
    // A failed exchange reloads b and tries again. The counter does not fall below 0 even if
    // DecBusy is called more often than IncBusy.
    while (b > 0 && !gate_->busy.compare_exchange_weak(b, b - 1)) {
    }
    if (gate_->busy.load() == 0 && !pending_.empty())
        QMetaObject::invokeMethod(this, [this] { DeliverPending(); }, Qt::QueuedConnection);
}

void TComm32QB::Delivered(uint64_t generation, QByteArray block)
{
    if (destroying_ || generation != generation_ || !port_)
        return; // the port was closed since: never delivered
    pending_.push_back(std::move(block));
    DeliverPending();
}

void TComm32QB::DeliverPending()
{
    // One delivery at a time, in order; a busy owner gets the rest once it is done.
    if (delivering_)
        return;
    // Tested anew for each block, since a handler may close the port or call IncBusy. delivering_
    // turns away nested calls, as when a handler runs an event loop of its own, which keeps the
    // blocks in order.
    while (!pending_.empty() && port_ && !destroying_ && gate_->busy.load() == 0) {
        // Taken out of the queue into a local, so the bytes stay valid for the handler even if it
        // closes the port and thereby clears pending_.
        const QByteArray block = std::move(pending_.front());
        pending_.pop_front();
        delivering_ = true;
        gate_->Set(false);
        DoReceive(reinterpret_cast<const uint8_t*>(block.constData()), static_cast<int>(block.size()));
        gate_->Set(true);
        delivering_ = false;
    }
}

void TComm32QB::DoReceive(const uint8_t* bytes, int count)
{
    if (count <= 0)
        return;
    // Whatever bytes arrive count as a response: the clock stops, and its next run starts from
    // zero.
    clockReset_ = true;
    respTimer_.stop();
    if (statusOnReceive_)
        SetStatus(psConnected);
    if (onReceive_)
        onReceive_(this, bytes, count);
}

void TComm32QB::Written(uint64_t generation, QByteArray block)
{
    if (destroying_ || generation != generation_ || !port_)
        return;
    if (onTxdEmpty_)
        onTxdEmpty_(this, reinterpret_cast<const uint8_t*>(block.constData()), static_cast<int>(block.size()));
}

void TComm32QB::LineFault(uint64_t generation)
{
    if (generation == generation_ && port_)
        SetStatus(psCommunicationError);
}

void TComm32QB::DeviceLost(uint64_t generation)
{
    if (generation != generation_ || !port_)
        return;
    // If the name has left the list, SetCOMPort closes the port with psPortNotFound; that raises
    // generation_, and the test below then leaves this status standing.
    RequestPortList();
    // Still listed but gone dead: the port cannot be used any more.
    if (port_ && generation == generation_) {
        Close();
        SetStatus(psPortError);
    }
}

// ---------------------------------------------------------------- send queue

bool TComm32QB::AddSendEntry(const uint8_t* bytes, int count, bool expectsResponse)
{
    count = std::clamp(count, 0, static_cast<int>(sizeTx_));
    bool appended = false;
    // An empty queue takes an entry even with QueueEnabled off, so single blocks can still be
    // sent; a second one is refused while the first waits.
    if (queue_.empty() || (QueueEnabled && static_cast<int64_t>(queue_.size()) < QueueLimit)) {
        SendEntry e;
        if (bytes && count > 0)
            e.bytes = QByteArray(reinterpret_cast<const char*>(bytes), count);
        e.expectsResponse = expectsResponse;
        queue_.push_back(std::move(e));
        appended = true;
    }
    bool result = false;
    // True means that the entry was taken while the port could send. With no port open an entry
    // may be queued although the result is false, and Open clears the queue.
    if (port_ && shared_ && sendAllowed_ && !sending_) {
        result = appended;
        if (queue_.size() == 1)
            SendNext();
    }
    UpdateQueueTimer();
    return result;
}

bool TComm32QB::Write(const uint8_t* bytes, int count) { return AddSendEntry(bytes, count, true); }

void TComm32QB::UpdateQueueTimer()
{
    if (queue_.empty()) {
        queueTimer_.stop();
        paceTimer_.stop();
        return;
    }
    if (!queueTimer_.isActive())
        queueTimer_.start();
    // The head goes as soon as TimeOut has passed since the last send, not only at the
    // queue timer's next tick (unless the flow-control gate holds it: then at the tick).
    if (port_ && shared_ && sendAllowed_ && !sending_ && GateOpen()) {
        // SendNext wants strictly more than TimeOut since the last send, hence the added 1: with
        // TimeOut 50 and 20 ms gone, the wait is 31 and the send comes at 51.
        const uint32_t since = Ticks() - lastSend_;
        if (since <= timeOut_) {
            const int wait = static_cast<int>(timeOut_ - since) + 1;
            if (!paceTimer_.isActive() || paceTimer_.remainingTime() > wait)
                paceTimer_.start(wait);
        }
    }
}

bool TComm32QB::GateOpen() const
{
    // With flow control on, port_ is used without a test, so callers must have made sure that it
    // is set.
    return (!flowDtrDsr_ || port_->Dsr()) && (!flowRtsCts_ || port_->Cts());
}

void TComm32QB::QueueTick()
{
    // Serves both timers: whichever fires first tries to send, and the next turn is then planned
    // anew.
    if (Ticks() - lastSend_ > timeOut_)
        SendNext();
    UpdateQueueTimer();
}

uint32_t TComm32QB::Deadline(int entryBytes) const
{
    if (FixedRespTime != 0)
        return FixedRespTime;
    // Allows for sending the entry and receiving a full buffer, plus the response time, one
    // TimeOut and a second in reserve. If the transfers take 1100 ms, maxRespTime_ is 500 and
    // timeOut_ 50, the deadline is 2650 ms.
    return static_cast<uint32_t>(TransferTimeMsOfPort(port_.get(), entryBytes + sizeRx_)) + maxRespTime_ + timeOut_
         + 1000;
}

void TComm32QB::SendNext()
{
    if (!port_ || !shared_ || !sendAllowed_ || sending_ || queue_.empty())
        return;
    const uint32_t now = Ticks();
    if (now - lastSend_ <= timeOut_)
        return;
    sending_ = true;
    const bool gateOpen = GateOpen();
    SendEntry entry;
    bool handed = false;
    if (gateOpen) {
        entry = std::move(queue_.front());
        queue_.pop_front();
        // An entry without bytes is taken off the queue without touching lastSend_, so it delays
        // nothing behind it.
        if (entry.bytes.isEmpty()) {
            sending_ = false;
            UpdateQueueTimer();
            return;
        }
        // hand-over to the writer thread
        if (shared_ && !shared_->closing) {
            {
                std::lock_guard<std::mutex> g(shared_->m);
                shared_->toWrite.push_back(entry.bytes);
            }
            shared_->cv.notify_all();
            handed = true;
        }
    } else {
        // Only copied: the entry stays at the head and is tried again once TimeOut has passed.
        entry = queue_.front();
    }
    if (handed || !gateOpen) {
        AwaitingResponse = entry.expectsResponse;
        // A send during a running clock replaces the deadline but not the starting point; only a
        // stopped clock begins anew.
        if (!respTimer_.isActive())
            clockReset_ = true;
        deadline_ = Deadline(static_cast<int>(entry.bytes.size()));
    }
    lastSend_ = now;
    if (!respTimer_.isActive())
        respTimer_.start(); // a running clock goes on: the gate holding an entry ends in status 2
    sending_ = false;
    UpdateQueueTimer();
}

void TComm32QB::RespTick()
{
    const uint32_t now = Ticks();
    // The first tick only notes the start. With ticks each 100 ms and a deadline of 2650, the
    // clock starts about 100 ms after the send and runs out at about 2800 ms, on the first tick
    // with 2650 or more behind it.
    if (clockReset_) {
        clockStart_ = now;
        clockReset_ = false;
        return;
    }
    if (now - clockStart_ < deadline_)
        return;
    respTimer_.stop();
    // The status is set only for an entry that expected a response and with waitToResponse_ on;
    // onRespTimeOver_ is called either way. As the timer is already stopped, a handler that sends
    // again gets a fresh clock.
    if (onStatus_ && waitToResponse_ && AwaitingResponse) {
        AwaitingResponse = false;
        if (port_)
            SetStatus(psCommunicationLost);
    }
    if (onRespTimeOver_)
        onRespTimeOver_(this);
}

void TComm32QB::ClearSendQueue()
{
    clockReset_ = true;
    queueTimer_.stop();
    paceTimer_.stop();
    // Only entries still in queue_ are cleared; blocks handed to the writer thread are not
    // withdrawn. The first entry stays when no port is open or a send is under way.
    if ((!port_ || sending_) && !queue_.empty()) {
        SendEntry head = std::move(queue_.front());
        queue_.clear();
        queue_.push_back(std::move(head));
    } else {
        queue_.clear();
    }
}

// ---------------------------------------------------------------- port release

void TComm32QB::BroadcastPortFree(const QString& name)
{
    // The announcement goes out when broadcastPortOff_ is true, whatever the name suggests.
    if (!broadcastPortOff_ || !freeLink_)
        return;
    freeLink_->Announce(name);
}

bool TComm32QB::WantsPortFree() const
{
    return !destroying_ && (status_ == psAccessDenied || status_ == psBusy);
}

void TComm32QB::PortFreed(const QString& name)
{
    // Counts only while the last status was psAccessDenied or psBusy, and only for the very port
    // that this component last failed to open.
    if (!WantsPortFree() || name != lastTried_)
        return;
    // Queued, so that closing and reopening do not run inside the link's callback.
    QMetaObject::invokeMethod(this, [this] { ReopenAfterRelease(); }, Qt::QueuedConnection);
}

void TComm32QB::ReopenAfterRelease()
{
    // Close also sets the status to psDisconnected, which makes WantsPortFree false, so further
    // announcements are ignored during the 100 ms before the new attempt.
    Close();
    plat::SingleShot(100, this, [this] {
        if (destroying_)
            return;
        Open();
        if (onPortChange_)
            onPortChange_(this);
    });
}

} // namespace meterlink
