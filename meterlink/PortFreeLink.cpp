#include "PortFreeLink.h"

#include "Messages.h"
#include "SharedSection.h"

#include <algorithm>
#include <cstring>

namespace meterlink {

namespace {
const char* const kName = "Comm32QBMessagePortFree";
constexpr int kEachWindowMs = 1000; // a hung program is not waited for without end
// Every program makes the section this large (a port name has at most 255 bytes), so
// that one still held open by another program always takes the next name.
constexpr size_t kSectionSize = 256;

plat::UINT PortFreeMessage()
{
    static const plat::UINT msg = plat::RegisterWindowMessage(QString::fromLatin1(kName));
    return msg;
}
} // namespace

struct PortFreeLink::Impl {
    std::function<bool()> wants;
    std::function<void(const QString&)> freed;
    std::unique_ptr<plat::TopWindow> window;
    std::unique_ptr<plat::SharedSection> section;

    // The window is made only when it is needed (listening or announcing): the first
    // window a program makes speaks for the program, and that must be its main window.
    plat::TopWindow& Window()
    {
        if (window)
            return *window;
        window = std::make_unique<plat::TopWindow>(QStringLiteral("TComm32QBWindow"), QString());
        const plat::UINT msg = PortFreeMessage();
        const plat::HWND own = window->Handle();
        window->SetHandler([this, msg, own](const plat::Message& m) -> plat::LRESULT {
            if (msg == 0 || m.msg != msg)
                return 0;
            // Only another component's window, named both by the layer and in WParam.
            if (m.senderWindow == 0 || m.senderWindow == own || m.wParam != m.senderWindow)
                return 0;
            if (!wants || !wants())
                return 0;
            if (m.lParam <= 0)
                return 0;
            auto s = plat::SharedSection::Open(QString::fromLatin1(kName));
            if (!s)
                return 0;
            // Never past the real size of the section, nor past the announced size.
            const size_t limit = std::min(s->Size(), static_cast<size_t>(m.lParam));
            const QByteArray raw = s->Read(limit);
            const qsizetype nul = raw.indexOf('\0');
            const QString name = QString::fromLocal8Bit(nul >= 0 ? raw.left(nul) : raw);
            s.reset();
            if (freed)
                freed(name);
            return 0;
        });
        return *window;
    }
};

QString PortFreeLink::MessageName() { return QString::fromLatin1(kName); }

PortFreeLink::PortFreeLink(std::function<bool()> wants, std::function<void(const QString& name)> freed)
    : d(std::make_unique<Impl>())
{
    d->wants = std::move(wants);
    d->freed = std::move(freed);
    PortFreeMessage(); // registered at start-up
}

PortFreeLink::~PortFreeLink() = default;

plat::HWND PortFreeLink::Window() const { return d->window ? d->window->Handle() : 0; }

void PortFreeLink::Listen() { d->Window(); }

void PortFreeLink::Release() { d->section.reset(); }

void PortFreeLink::Announce(const QString& portName)
{
    d->section.reset();
    const QByteArray name = portName.toLocal8Bit();
    const size_t size = static_cast<size_t>(name.size()) + 1;
    if (size > kSectionSize)
        return;
    d->section = plat::SharedSection::Create(QString::fromLatin1(kName), kSectionSize);
    if (!d->section || d->section->Size() < size)
        return; // an older, smaller announcement is still held by another program
    std::memset(d->section->Data(), 0, d->section->Size());
    std::memcpy(d->section->Data(), name.constData(), static_cast<size_t>(name.size()));
    const plat::UINT msg = PortFreeMessage();
    if (msg == 0)
        return;
    const plat::HWND own = d->Window().Handle();
    plat::BroadcastSend(msg, own, static_cast<plat::LPARAM>(size), kEachWindowMs, own);
}

} // namespace meterlink
