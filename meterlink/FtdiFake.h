#pragma once
// A scripted USB backend for tests and simulations: devices with descriptions,
// serial numbers and an EEPROM image that answer by loop-back or by a script, and
// can be unplugged while open.
#include "FtdiBackend.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace meterlink {

class FakeFtdiBackend final : public FtdiBackend, public std::enable_shared_from_this<FakeFtdiBackend> {
public:
    // Answer to written bytes: what the device sends back (empty: nothing).
    using Answer = std::function<std::string(const std::string& written)>;

    FakeFtdiBackend() = default;
    // Devices from a text, one a line: location id; type; flags; description; serial
    // number; "loop" for loop-back (anything else: silent). Lines starting with # are skipped.
    static std::shared_ptr<FakeFtdiBackend> FromText(const QString& text);

    // Scripting (any thread).
    void SetAvailable(bool on);
    void SetListFails(bool on);
    void Plug(const FtdiNode& node, bool loopBack = true);
    void Unplug(uint32_t locationId);               // also fails the open device's reads
    void SetOpenFails(uint32_t locationId, bool on);
    void SetFlags(uint32_t locationId, uint32_t flags);
    void SetAnswer(uint32_t locationId, Answer answer);   // replaces loop-back
    void Inject(uint32_t locationId, const std::string& bytes);
    void InjectLineError(uint32_t locationId, bool lineBreak);
    void SetEeprom(uint32_t locationId, const TFtProgramData& data);

    // Inspection (any thread).
    std::string Written(uint32_t locationId) const;
    bool IsOpen(uint32_t locationId) const;
    int OpenCount(uint32_t locationId) const;      // opens so far
    FtdiLine Line(uint32_t locationId) const;
    TFtProgramData Eeprom(uint32_t locationId) const;
    bool EepromErased(uint32_t locationId) const;
    int ListCount() const;                          // List calls so far

    // FtdiBackend
    bool Available() const override;
    bool List(std::vector<FtdiNode>& nodes) override;
    std::unique_ptr<FtdiDevice> Open(uint32_t locationId) override;
    int AddChangeHandler(std::function<void()> handler) override;
    void RemoveChangeHandler(int id) override;

    struct Dev {
        FtdiNode node;
        bool plugged = true;
        bool open = false;
        bool openFails = false;
        bool loopBack = true;
        Answer answer;
        int opens = 0;
        std::deque<uint8_t> rx;
        std::string written;
        FtdiLine line;
        bool lineError = false;
        bool lineBreak = false;
        TFtProgramData eeprom;
        bool erased = false;
    };

private:
    friend class FakeFtdiDevice;
    void NotifyChange();
    Dev* Find(uint32_t locationId);
    const Dev* Find(uint32_t locationId) const;

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Dev>> devs_;
    bool available_ = true;
    bool listFails_ = false;
    int lists_ = 0;
    std::map<int, std::function<void()>> handlers_;
    int lastId_ = 0;
};

} // namespace meterlink
