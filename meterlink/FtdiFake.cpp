/*
 * Simulates attached USB serial devices in memory behind the FtdiBackend and FtdiDevice
 * interfaces, so that code using them can run against scripted traffic, failures and unplugging.
 * The backend keeps a list of device records; Open hands out a FakeFtdiDevice that shares
 * ownership of the backend and of its record. Bytes passed to Write are logged and may put a reply
 * into the record's receive queue, which Inject also fills and Read empties. One mutex guards the
 * records, and one condition variable wakes waiting readers. Plugging and unplugging post a notice
 * that runs the change handlers later, from the Qt event loop.
 */
#include "FtdiFake.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <chrono>

namespace meterlink {

// Holds shared pointers, so the record stays valid after an unplug or after the caller lets go of
// the backend; calls then fail through the plugged flag.
class FakeFtdiDevice final : public FtdiDevice {
public:
    FakeFtdiDevice(std::shared_ptr<FakeFtdiBackend> b, std::shared_ptr<FakeFtdiBackend::Dev> d)
        : b_(std::move(b)), d_(std::move(d)) {}
    ~FakeFtdiDevice() override
    {
        std::lock_guard lk(b_->m_);
        d_->open = false;
    }
    bool SetLine(const FtdiLine& line) override
    {
        std::lock_guard lk(b_->m_);
        if (!d_->plugged) return false;
        d_->line = line;
        return true;
    }
    bool GetLine(FtdiLine& line) override
    {
        std::lock_guard lk(b_->m_);
        line = d_->line;
        return d_->plugged;
    }
    bool SetBuffers(uint32_t, uint32_t) override { return Plugged(); }
    int Read(uint8_t* buf, int max, int timeoutMs) override
    {
        std::unique_lock lk(b_->m_);
        // The condition variable is shared by the devices, so the predicate rechecks this one's
        // state after a wake-up. A negative time-out counts as 0.
        b_->cv_.wait_for(lk, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                         [&] { return !d_->plugged || !d_->rx.empty(); });
        // Unplugging wins over queued bytes, which are then not delivered. Otherwise, with 6 bytes
        // queued and max 4, this call returns 4 and the next one gets the remaining 2 without
        // waiting.
        if (!d_->plugged) return -1;
        int n = 0;
        while (n < max && !d_->rx.empty()) {
            buf[n++] = d_->rx.front();
            d_->rx.pop_front();
        }
        return n;
    }
    int Write(const uint8_t* buf, int count) override
    {
        std::string bytes(reinterpret_cast<const char*>(buf), size_t(count));
        FakeFtdiBackend::Answer answer;
        bool loop = false;
        {
            std::lock_guard lk(b_->m_);
            if (!d_->plugged) return -1;
            d_->written += bytes;
            answer = d_->answer;
            loop = d_->loopBack;
        }
        // Runs without the lock, so an answer function may call backend methods that take the
        // mutex, such as Inject. A set answer takes precedence over the loop-back; with neither,
        // nothing comes back.
        std::string reply = answer ? answer(bytes) : loop ? bytes : std::string();
        {
            std::lock_guard lk(b_->m_);
            d_->rx.insert(d_->rx.end(), reply.begin(), reply.end());
        }
        b_->cv_.notify_all();
        return count;
    }
    bool TakeLineErrors(bool& lineError, bool& lineBreak) override
    {
        std::lock_guard lk(b_->m_);
        lineError = d_->lineError;
        lineBreak = d_->lineBreak;
        d_->lineError = d_->lineBreak = false;
        return d_->plugged;
    }
    bool Purge(bool receive, bool) override
    {
        std::lock_guard lk(b_->m_);
        if (receive) d_->rx.clear();
        return d_->plugged;
    }
    bool GetDeviceInfo(uint32_t& type, uint32_t& id, std::string& serialNumber,
                       std::string& description) override
    {
        std::lock_guard lk(b_->m_);
        type = d_->node.type;
        // Vendor id in the high half, product id in the low half: 0x0403 and 0x6001 give
        // 0x04036001.
        id = uint32_t(d_->eeprom.vendorId) << 16 | d_->eeprom.productId;
        serialNumber = d_->node.serialNumber;
        description = d_->node.description;
        return d_->plugged;
    }
    bool ReadEE(TFtProgramData& data) override
    {
        std::lock_guard lk(b_->m_);
        if (!d_->plugged || d_->erased) return false;
        data = d_->eeprom;
        return true;
    }
    bool EraseEE() override
    {
        std::lock_guard lk(b_->m_);
        if (!d_->plugged) return false;
        // Only marks the contents as erased: ReadEE fails until ProgramEE clears the mark, while
        // the stored ids still serve GetDeviceInfo.
        d_->erased = true;
        return true;
    }
    bool ProgramEE(const TFtProgramData& data) override
    {
        std::lock_guard lk(b_->m_);
        if (!d_->plugged) return false;
        d_->eeprom = data;
        d_->erased = false;
        // What the chip reports from now on.
        d_->node.description = data.description;
        d_->node.serialNumber = data.serialNumber;
        return true;
    }

private:
    bool Plugged()
    {
        std::lock_guard lk(b_->m_);
        return d_->plugged;
    }
    std::shared_ptr<FakeFtdiBackend> b_;
    std::shared_ptr<FakeFtdiBackend::Dev> d_;
};

// One device per line as location;type;flags;description;serial with an optional sixth field:
// 17;5;0;Meter;A1;loop plugs in a looped-back device at location 17. Lines with fewer than five
// fields are skipped. A number that does not parse becomes 0, and Open refuses location 0.
std::shared_ptr<FakeFtdiBackend> FakeFtdiBackend::FromText(const QString& text)
{
    auto b = std::make_shared<FakeFtdiBackend>();
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList f = line.split(';');
        if (f.size() < 5) continue;
        FtdiNode n;
        n.locationId = f[0].trimmed().toUInt();
        n.type = f[1].trimmed().toUInt();
        n.flags = f[2].trimmed().toUInt();
        n.description = f[3].trimmed().toStdString();
        n.serialNumber = f[4].trimmed().toStdString();
        b->Plug(n, f.size() > 5 && f[5].trimmed() == "loop");
    }
    return b;
}

// The caller must hold m_. Unplugged records stay in the list but are passed over, so after a
// replug the id finds the new record; of two plugged ones the first wins.
FakeFtdiBackend::Dev* FakeFtdiBackend::Find(uint32_t id)
{
    for (auto& d : devs_)
        if (d->plugged && d->node.locationId == id) return d.get();
    return nullptr;
}

const FakeFtdiBackend::Dev* FakeFtdiBackend::Find(uint32_t id) const
{
    return const_cast<FakeFtdiBackend*>(this)->Find(id);
}

void FakeFtdiBackend::SetAvailable(bool on) { std::lock_guard lk(m_); available_ = on; }
void FakeFtdiBackend::SetListFails(bool on) { std::lock_guard lk(m_); listFails_ = on; }

void FakeFtdiBackend::Plug(const FtdiNode& node, bool loopBack)
{
    {
        std::lock_guard lk(m_);
        auto d = std::make_shared<Dev>();
        d->node = node;
        d->loopBack = loopBack;
        d->eeprom.description = node.description;
        d->eeprom.serialNumber = node.serialNumber;
        d->eeprom.manufacturer = "TAVORIX";
        devs_.push_back(std::move(d));
    }
    NotifyChange();
}

void FakeFtdiBackend::Unplug(uint32_t id)
{
    {
        std::lock_guard lk(m_);
        if (Dev* d = Find(id)) d->plugged = false;
    }
    // Wakes a Read blocked on this device, so that it returns -1 now and not after its time-out.
    cv_.notify_all();
    NotifyChange();
}

// Expands to a braced block, which also serves as the whole body of the setters below. An unknown
// or unplugged id changes nothing.
#define WITH_DEV(id, body)                   \
    {                                        \
        std::lock_guard lk(m_);              \
        if (Dev* d = Find(id)) { body; }     \
    }

void FakeFtdiBackend::SetOpenFails(uint32_t id, bool on) WITH_DEV(id, d->openFails = on)
void FakeFtdiBackend::SetFlags(uint32_t id, uint32_t flags) WITH_DEV(id, d->node.flags = flags)
void FakeFtdiBackend::SetAnswer(uint32_t id, Answer a) WITH_DEV(id, d->answer = std::move(a))
void FakeFtdiBackend::SetEeprom(uint32_t id, const TFtProgramData& e) WITH_DEV(id, d->eeprom = e)

void FakeFtdiBackend::Inject(uint32_t id, const std::string& bytes)
{
    WITH_DEV(id, d->rx.insert(d->rx.end(), bytes.begin(), bytes.end()))
    cv_.notify_all();
}

void FakeFtdiBackend::InjectLineError(uint32_t id, bool lineBreak)
{
    WITH_DEV(id, (lineBreak ? d->lineBreak : d->lineError) = true)
    cv_.notify_all();
}

std::string FakeFtdiBackend::Written(uint32_t id) const
{
    std::lock_guard lk(m_);
    const Dev* d = Find(id);
    return d ? d->written : std::string();
}

bool FakeFtdiBackend::IsOpen(uint32_t id) const
{
    std::lock_guard lk(m_);
    // Does not use Find, because a device unplugged while open still counts as open until its
    // FakeFtdiDevice is destroyed.
    for (auto& d : devs_)
        if (d->node.locationId == id && d->open) return true;
    return false;
}

int FakeFtdiBackend::OpenCount(uint32_t id) const
{
    std::lock_guard lk(m_);
    int n = 0;
    // Sums over unplugged records too: two opens, a replug and one more open give 3.
    for (auto& d : devs_)
        if (d->node.locationId == id) n += d->opens;
    return n;
}

FtdiLine FakeFtdiBackend::Line(uint32_t id) const
{
    std::lock_guard lk(m_);
    const Dev* d = Find(id);
    return d ? d->line : FtdiLine{};
}

TFtProgramData FakeFtdiBackend::Eeprom(uint32_t id) const
{
    std::lock_guard lk(m_);
    const Dev* d = Find(id);
    return d ? d->eeprom : TFtProgramData{};
}

bool FakeFtdiBackend::EepromErased(uint32_t id) const
{
    std::lock_guard lk(m_);
    const Dev* d = Find(id);
    return d && d->erased;
}

int FakeFtdiBackend::ListCount() const
{
    std::lock_guard lk(m_);
    return lists_;
}

bool FakeFtdiBackend::Available() const
{
    std::lock_guard lk(m_);
    return available_;
}

bool FakeFtdiBackend::List(std::vector<FtdiNode>& nodes)
{
    std::lock_guard lk(m_);
    // Cleared and counted before the failure check, so a failed call leaves the list empty and
    // still shows in ListCount.
    nodes.clear();
    ++lists_;
    if (!available_ || listFails_) return false;
    for (auto& d : devs_)
        if (d->plugged) nodes.push_back(d->node);
    return true;
}

std::unique_ptr<FtdiDevice> FakeFtdiBackend::Open(uint32_t id)
{
    std::lock_guard lk(m_);
    if (!available_) return nullptr;
    for (auto& d : devs_) {
        if (!d->plugged || d->node.locationId != id || id == 0) continue;
        // The first plugged match decides; a second record with the same id is not tried.
        if (d->open || d->openFails) return nullptr;
        d->open = true;
        ++d->opens;
        // Bytes injected before the open are dropped, while the written log and line settings
        // carry over from an earlier open.
        d->rx.clear();
        return std::make_unique<FakeFtdiDevice>(shared_from_this(), d);
    }
    return nullptr;
}

int FakeFtdiBackend::AddChangeHandler(std::function<void()> handler)
{
    std::lock_guard lk(m_);
    handlers_[++lastId_] = std::move(handler);
    return lastId_;
}

void FakeFtdiBackend::RemoveChangeHandler(int id)
{
    std::lock_guard lk(m_);
    handlers_.erase(id);
}

void FakeFtdiBackend::NotifyChange()
{
    // Like the system's notice: later, on the main thread.
    std::weak_ptr<FakeFtdiBackend> weak = weak_from_this();
    // The weak pointer lets a queued notice outlive the backend harmlessly. Without an application
    // object no notice is posted.
    if (!QCoreApplication::instance() || weak.expired()) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::map<int, std::function<void()>> copy;
        {
            std::lock_guard lk(self->m_);
            // Handlers run from a copy and without the lock, so they may add or remove handlers;
            // one removed during the round can still be called once.
            copy = self->handlers_;
        }
        for (auto& [k, h] : copy)
            if (h) h();
    }, Qt::QueuedConnection);
}

} // namespace meterlink
