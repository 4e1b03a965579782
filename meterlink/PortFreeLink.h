#pragma once
// The announcement between programs that a serial port was let go: the releasing
// component puts the port's name (with its NUL) into the shared section
// "Comm32QBMessagePortFree" and broadcasts the registered message of the same name
// with its own window in WParam and the section's size in LParam.
#include "WinTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace meterlink {

class PortFreeLink {
public:
    // wants: whether the component waits for a port at the moment (asked first);
    // freed: the name another program announced.
    PortFreeLink(std::function<bool()> wants, std::function<void(const QString& name)> freed);
    ~PortFreeLink();
    PortFreeLink(const PortFreeLink&) = delete;
    PortFreeLink& operator=(const PortFreeLink&) = delete;

    // Keeps the section with the name until the next announcement or Release, and
    // tells every window (each given a time-out, never waited for without end).
    void Announce(const QString& portName);
    void Release();
    // Makes the window that hears other programs' announcements (done when first needed).
    void Listen();
    plat::HWND Window() const; // 0 while there is none

    static QString MessageName();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace meterlink
