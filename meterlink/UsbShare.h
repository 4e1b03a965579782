#pragma once
// What the USB port components of all running programs share: the names of the
// kernel objects, the announcement block of a device change, the device check list
// and the schedule of list retries while an unknown program holds a device.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "RuntimeFolder.h"

namespace meterlink {

inline const QString kUsbDeviceChangeMsg = QStringLiteral("TAVORIX USB FT8U2xx DeviceChange");
inline const QString kUsbDeviceMeterNameMsg = QStringLiteral("TAVORIX USB FT8U2xx DeviceMeterName");
inline const QString kUsbOpenPortCountSection =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceChangeBufOpenPortCount");
inline const QString kUsbGetDevicesMutex =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceChangeMutexGetUSBDevices");
inline const QString kUsbAnnouncementSection =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceChangeMapBufExpONOFFPort");
inline const QString kUsbAnnouncementMutex =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceChangeMutexBufExpONOFFPort");
inline const QString kUsbCheckSizeSection =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceCheckNameMapBufCheckPortSize");
inline const QString kUsbCheckListSection =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceCheckNameMapBufCheckPortList");
inline const QString kUsbCheckListMutex =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceCheckNameMutexOpenCheckPort");
// Held while the open-port count is changed (ours, not read by anyone else).
inline const QString kUsbOpenPortCountMutex =
    QStringLiteral("TAVORIX USB FT8U2xx DeviceChangeMutexOpenPortCount");

// One side of a device change: location id, device type and the list entry's value.
struct UsbDeviceSide {
    uint32_t locationId = 0;
    uint32_t type = 3;
    QString name;
};

// The announcement block (`TExpONOFFPort`): the expected names, NUL, then for the old
// and the new device 8 upper-case hexadecimal digits of the location id, 8 of the
// type, the name and a NUL. Texts in code page 1250.
QByteArray MakeExpOnOffPort(const QString& devNameExpected, const UsbDeviceSide& before,
                            const UsbDeviceSide& now);

struct ExpOnOffPort {
    QString expected;                       // the announcer's expected names ("|" separated)
    std::optional<UsbDeviceSide> before;    // missing when the part could not be read
    std::optional<UsbDeviceSide> now;
};
// Reads a block of `size` bytes (never past it). A part is read only when it lies
// within the block: location id and type as 8 hexadecimal digits each, a type of 9
// or less, then the name up to its NUL.
ExpOnOffPort ParseExpOnOffPort(const uint8_t* block, size_t size);

// One entry of the device check list (`TCheckPortList`).
struct CheckPortEntry {
    uint32_t locationId = 0;
    uint32_t type = 3;
    QString name;
};
// Entries separated by NUL, each 8 hexadecimal digits of the location id, 8 of the
// type and the name. Empty pieces and entries whose numbers do not read are skipped.
std::vector<CheckPortEntry> ParseCheckPortList(const QByteArray& bytes);

// Delay in ms before the next list build while an unknown program holds a device.
// `retry` is the retry counter after it was raised, `presetMs` the build's preset delay
// (1000, or 3000 when an open unidentified device was seen), `buildMs` the build's
// duration and `sinceFirstMs` the time since the first retry.
uint32_t UsbRetryDelay(uint32_t retry, uint32_t presetMs, uint32_t buildMs, uint32_t sinceFirstMs);

// A device held open by a component of some program of the user: a lock on a file
// of the runtime folder, released by the kernel when the holder ends or crashes.
// The open-port count is the number of such holds, so a crashed program never
// leaves it raised. In a runtime folder made anew while the claim is held, the claim is
// taken there again; when another program took it there first, this one lets go (the
// program is told, and `taken` runs, from whichever thread found the new folder).
class UsbDeviceClaim {
public:
    // nullptr when another component holds the device.
    static std::unique_ptr<UsbDeviceClaim> Take(uint32_t locationId, std::function<void()> taken = {});
    ~UsbDeviceClaim();
    UsbDeviceClaim(const UsbDeviceClaim&) = delete;
    UsbDeviceClaim& operator=(const UsbDeviceClaim&) = delete;
    bool Held() const;                            // false once let go to another program
    static bool IsHeld(uint32_t locationId);      // by anyone, this program included
    static uint32_t CountHeld();
private:
    UsbDeviceClaim() = default;
    void PutBack(QList<plat::RuntimeFolderTaken>* taken);
    uint32_t id_ = 0;
    std::function<void()> taken_;
    mutable std::mutex guard_;   // the state below, between its holder and a put-back
    plat::HeldFolderPtr dir_;
    int fd_ = -1;
    std::unique_ptr<plat::RuntimeFolderTenant> tenant_;
};

// Reads a hexadecimal number of exactly 8 digits; nullopt when it does not read.
std::optional<uint32_t> ReadHex8(const QByteArray& text);

} // namespace meterlink
