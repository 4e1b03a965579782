#pragma once
// ZEL_Meter's side of the parent link: its command line, its send switches and the
// blocks it sends (the names and the transport are ShareLink's).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "ShareLink.h"

namespace zelmeter {

// The seven switches of the send mask, bit 0 .. bit 6.
enum SendSwitch { swFrame, swDeviceName, swDisplay, swStatus, swDeviceList, swMultiDeviceList, swDeviceInfo, swCount };

struct TChildState {
    HWND parent = 0;
    int32_t childId = -1;
    uint32_t watchdogBase = 0;     // tick count; 0 without a parent
    uint32_t sendMask = 0;
    std::array<bool, swCount> send{};
    bool Send(SendSwitch s) const { return parent != 0 && send[s]; }
    void SetSwitchesFrom(uint32_t mask);   // the seven switches take bits 0..6
};

// Switches of the command line besides the parent link.
struct TCommandSwitches {
    bool buf = false;
    bool keyboardOnly = false;
    bool openHide = false;
    bool trayMode = false;
    bool trayShow = false;
    bool service = false;
};

// Reads the parameters in order (the registry's send switches were set before: a mask
// on the command line counts only while the mask is 0). `now` is the tick count for
// the watchdog base.
void ParseCommandLine(const QStringList& params, TChildState& child, TCommandSwitches& sw, uint32_t now);

// Blocks.
QByteArray DeviceListBlock(const QStringList& items);                  // joined by CR LF, NUL
QByteArray MultiDeviceListHalf(const char* kind, const QStringList& items);
QByteArray MultiDeviceListBlock(const QStringList& usb, const QStringList& rs232);
QByteArray ShareStatusBlock(int index, const QString& text);
QByteArray PortTypeBlock(int portType);                               // "USB"/"COM", NUL

// Reads a TShareStatus; nullopt for a block shorter than its header (4 bytes and NUL).
struct TShareStatus {
    int32_t index = 0;
    QString text;
};
std::optional<TShareStatus> ReadShareStatus(const QByteArray& block);

} // namespace zelmeter
