#include "PortFreeLink.h"

// Stand-in until the program's messaging layer is in place: no announcement goes out
// and none comes in.

namespace meterlink {

struct PortFreeLink::Impl {};

QString PortFreeLink::MessageName() { return QStringLiteral("Comm32QBMessagePortFree"); }
PortFreeLink::PortFreeLink(std::function<bool()>, std::function<void(const QString&)>) : d(std::make_unique<Impl>()) {}
PortFreeLink::~PortFreeLink() = default;
plat::HWND PortFreeLink::Window() const { return 0; }
void PortFreeLink::Release() {}
void PortFreeLink::Announce(const QString&) {}

} // namespace meterlink
