/*
 * Packs data into byte blocks, carries them between a parent and a child window through a named
 * section, and parses the command line that links the two programs. A sender builds a block and
 * passes it to SendShareBlock; the receiving handler copies it with ReceiveShareBlock, using the
 * same message name and handles, and then decodes it. On the command line, ParseLinkParameter
 * fills a TChildState one parameter at a time, and FinishLinkParameters has to follow the last.
 * The table of message numbers is the only state kept here between calls.
 */
#include "ShareLink.h"

#include "Cp1250.h"

#include <climits>
#include <cstring>

namespace sharelink {

UINT RegisterShareMessage(const char* name)
{
    return plat::RegisterWindowMessage(QString::fromLatin1(name));
}

const ShareMessages& LinkMessages()
{
    // A message added to ShareMessages needs its line here too: r starts zeroed, so a forgotten
    // field stays 0, and SendShareBlock sends nothing for message 0.
    static const ShareMessages m = [] {
        ShareMessages r{};
        r.setPortType = RegisterShareMessage(share::SetPortType);
        r.childCall = RegisterShareMessage(share::ChildCall);
        r.childSendMask = RegisterShareMessage(share::ChildSendMask);
        r.frameRead = RegisterShareMessage(share::FrameRead);
        r.frameWrite = RegisterShareMessage(share::FrameWrite);
        r.shareBmpLCD = RegisterShareMessage(share::ShareBmpLCD);
        r.portType = RegisterShareMessage(share::PortType);
        r.deviceName = RegisterShareMessage(share::DeviceName);
        r.deviceList = RegisterShareMessage(share::DeviceList);
        r.multiDeviceList = RegisterShareMessage(share::MultiDeviceList);
        r.deviceInfo = RegisterShareMessage(share::DeviceInfo);
        r.setDevice = RegisterShareMessage(share::SetDevice);
        r.shareStatus = RegisterShareMessage(share::ShareStatus);
        r.childShow = RegisterShareMessage(share::ChildShow);
        r.childHide = RegisterShareMessage(share::ChildHide);
        r.closeParent = RegisterShareMessage(share::CloseParent);
        r.closeChild = RegisterShareMessage(share::CloseChild);
        r.destroyChild = RegisterShareMessage(share::DestroyChild);
        return r;
    }();
    return m;
}

// ---- sections --------------------------------------------------------------------

QString ShareMappingName(const char* messageName, HWND parent, HWND child)
{
    return QString::fromLatin1(messageName) + QString::number(parent) + QString::number(child);
}

bool SendShareBlock(HWND to, UINT msg, const char* messageName, HWND parent, HWND child,
                    const QByteArray& block, HWND self, plat::LRESULT* result)
{
    if (block.isEmpty() || to == 0 || msg == 0)
        return false;
    // The section lives until this function returns, so it is still open while the receiver
    // handles the synchronous send below.
    auto section = plat::SharedSection::Create(ShareMappingName(messageName, parent, child),
                                               static_cast<size_t>(block.size()));
    if (!section || section->Size() < static_cast<size_t>(block.size()))
        return false;
    std::memcpy(section->Data(), block.constData(), static_cast<size_t>(block.size()));
    plat::LRESULT r = 0;
    const bool delivered = plat::SendMessageTimeout(to, msg, static_cast<plat::WPARAM>(block.size()),
                                                    static_cast<plat::LPARAM>(self), -1, &r, self);
    // A failed delivery still writes *result, but the early returns above leave it untouched.
    if (result) *result = r;
    return delivered;
}

std::unique_ptr<plat::SharedSection> OpenShareSection(const char* messageName, HWND parent, HWND child,
                                                      plat::WPARAM size)
{
    // The upper bound keeps the cast below from cutting the size where size_t is narrower than
    // WPARAM.
    if (size == 0 || size > SIZE_MAX)
        return nullptr;
    // A section smaller than the size the message announces is refused: a cut block
    // (a frame without its end, "COM" of an announced "COM" and NUL) is never taken.
    return plat::SharedSection::Open(ShareMappingName(messageName, parent, child), static_cast<size_t>(size));
}

std::optional<QByteArray> ReceiveShareBlock(const char* messageName, HWND parent, HWND child,
                                            plat::WPARAM size)
{
    const auto section = OpenShareSection(messageName, parent, child, size);
    if (!section)
        return std::nullopt;
    return section->Read(static_cast<size_t>(size));
}

bool FromPeer(const plat::Message& m, HWND peerWindow, pid_t peerPid)
{
    // Without this test, a message with sender window 0 would match a peer that is not set yet.
    if (peerWindow == 0)
        return false;
    if (m.senderWindow == peerWindow)
        return true;
    return m.posted && peerPid > 0 && m.senderPid == peerPid;
}

// ---- blocks ----------------------------------------------------------------------

QByteArray TextBlock(const QString& text)
{
    QByteArray b = plat::ToCp1250(text);
    // The NUL gives even an empty text a block of one byte, which SendShareBlock does not refuse
    // as empty.
    b.append('\0');
    return b;
}

QString BlockText(const QByteArray& block)
{
    const qsizetype nul = block.indexOf('\0');
    return plat::FromCp1250(nul < 0 ? block : block.left(nul));
}

QByteArray DeviceListBlock(const QStringList& items)
{
    return TextBlock(items.join(QStringLiteral("\r\n")));
}

QByteArray MultiDeviceListHalf(const char* kind, const QStringList& items)
{
    QByteArray b;
    for (int i = 0; i < items.size(); ++i) {
        if (i) b.append("\r\n");
        b.append(kind);
        // append(kind) stops before the NUL of the C string, so it is added here. Items "A" and
        // "B" of kind "USB" give USB NUL A CR LF USB NUL B, 12 bytes.
        b.append('\0');
        b.append(plat::ToCp1250(items[i]));
    }
    return b;
}

QByteArray MultiDeviceListBlock(const QStringList& usb, const QStringList& rs232)
{
    QByteArray b = MultiDeviceListHalf("USB", usb);
    // With both lists empty the block is empty too, and SendShareBlock then sends nothing.
    if (!rs232.isEmpty()) {
        b.append("\r\n");
        b.append(MultiDeviceListHalf("COM", rs232));
    }
    return b;
}

QByteArray PortTypeBlock(int portType)
{
    // Length 4 takes in the literal's own NUL. Any port type other than 0 gives "COM".
    return QByteArray(portType == 0 ? "USB" : "COM", 4);
}

int PortTypeOfBlock(const QByteArray& block)
{
    if (block == "USB") return 0;
    if (block == "COM") return 1;
    return -1;
}

QByteArray ShareStatusBlock(int index, const QString& text)
{
    QByteArray b(4, '\0');
    // Going through uint32_t keeps the shifts well defined for negative numbers: 300 is stored as
    // 2C 01 00 00, -1 as four FF bytes.
    const uint32_t v = static_cast<uint32_t>(index);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    b.append(TextBlock(text));
    return b;
}

std::optional<TShareStatus> ReadShareStatus(const QByteArray& block)
{
    if (block.size() < 5)
        return std::nullopt;
    TShareStatus s;
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    // The top byte is widened to unsigned before its shift, since as an int a value of 80 hex or
    // more would run into the sign bit.
    s.index = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
    s.text = BlockText(block.mid(4));
    return s;
}

int ResolveDeviceChoice(const QString& choice, const QStringList& items)
{
    bool ok = false;
    const int index = choice.toInt(&ok);
    // A choice that reads as a number is never compared with the texts, so an item named "2"
    // cannot be picked by its name. A number too large for int fails toInt and is compared as
    // text.
    if (ok)
        return index >= 0 && index < items.size() ? index : -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(choice, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- command line ----------------------------------------------------------------

QStringList MeterCommandLine(HWND parent, int childId, uint32_t sendMask,
                             const QStringList& before, const QStringList& after)
{
    QStringList args;
    args << QString::fromLatin1(share::ParentHandleKey) + QString::number(parent) + "|" +
                QString::number(childId);
    args << before;
    args << QString::fromLatin1(share::ChildSendMaskKey) + QString::number(sendMask);
    args << after;
    return args;
}

void TChildState::SetSwitchesFrom(uint32_t mask)
{
    // Relies on SendSwitch having the order of the SendMaskBit bits. Mask 9 turns on swFrame and
    // swStatus; bits from 7 up are ignored.
    for (int i = 0; i < swCount; ++i)
        send[i] = (mask >> i) & 1u;
}

void TChildState::SetMask(uint32_t mask)
{
    sendMask = mask;
    SetSwitchesFrom(mask);
}

namespace {
// A decimal number of the whole text (an optional sign, then digits only).
std::optional<long long> Decimal(const QString& text)
{
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    // toLongLong accepts white space around the number, so the comparison with the trimmed text is
    // what refuses it.
    if (!ok || text.trimmed() != text)
        return std::nullopt;
    return v;
}
} // namespace

void ParseLinkParameter(QString& p, TChildState& child, uint32_t now)
{
    const QString parentKey = QString::fromLatin1(share::ParentHandleKey);
    const QString maskKey = QString::fromLatin1(share::ChildSendMaskKey);
    if (p.contains(parentKey)) {
        // Cuts from the start, not from where the key was found. One character ahead of the key
        // would leave its last letter before the digits, the handle would not parse, and the
        // parent would be cleared.
        p.remove(0, parentKey.size());
        const qsizetype bar = p.indexOf(QLatin1Char('|'));
        if (bar > 0) {
            // The id has to be copied before truncate drops it. After the key, "1234|2" gives
            // parent 1234 and id 2, and p is left as "1234".
            const QString id = p.mid(bar + 1);
            p.truncate(bar);
            const auto h = Decimal(p);
            const auto i = Decimal(id);
            // A handle is a positive 32-bit number; an id a signed 32-bit one.
            if (h && i && *h > 0 && *h <= 0xFFFFFFFFLL && *i >= INT32_MIN && *i <= INT32_MAX) {
                child.parent = static_cast<HWND>(*h);
                child.childId = static_cast<int32_t>(*i);
                // 0 stands for no watchdog, so a tick count of 0 is stored as 1.
                child.watchdogBase = now ? now : 1;
            } else {
                // A malformed later parameter also clears a parent set by an earlier one.
                child.parent = 0;
                child.childId = -1;
                child.watchdogBase = 0;
            }
        }
    }
    // The first mask other than 0 wins; after a mask of 0 a later parameter can still set one.
    if (p.contains(maskKey) && child.sendMask == 0) {
        p.remove(0, maskKey.size());
        const auto m = Decimal(p);
        if (m && *m >= 0 && *m <= 0xFFFFFFFFLL)
            child.SetMask(static_cast<uint32_t>(*m));
    }
}

void FinishLinkParameters(TChildState& child)
{
    // This waits for the last parameter because the parent may come after the mask. Without a
    // parent, mask 7F hex becomes 0F.
    if (child.parent) return;
    child.send[swDeviceList] = child.send[swMultiDeviceList] = child.send[swDeviceInfo] = false;
    child.sendMask &= ~(SendDeviceList | SendMultiDeviceList | SendDeviceInfo);
}

// The path must not hold a NUL, or ReadFatSaveFile would take the rest of it as data; the data may
// hold any bytes.
QByteArray FatSaveFileBlock(bool closeAfter, const QByteArray& path, const QByteArray& data)
{
    QByteArray b;
    b.reserve(path.size() + data.size() + 2);
    b.append(char(closeAfter ? 1 : 0));
    b += path;
    b.append('\0');
    b += data;
    return b;
}

std::optional<TFatSaveFile> ReadFatSaveFile(const QByteArray& block)
{
    // The search starts after the flag byte, which is itself 0 when closeAfter is false and would
    // otherwise pass for the path's end. With the NUL at 4, the path is bytes 1 to 3 and the data
    // starts at 5.
    const qsizetype nul = block.indexOf('\0', 1);
    if (block.isEmpty() || nul < 0)
        return std::nullopt;
    TFatSaveFile f;
    f.closeAfter = block[0] != 0;
    f.path = block.mid(1, nul - 1);
    f.data = block.mid(nul + 1);
    return f;
}

} // namespace sharelink
