/*
 * Carries byte blocks between a parent and a child program through named shared sections announced
 * by window messages. Sender and receiver each build the section name from the same message name
 * and handles, so both must pass the same values. SendShareBlock keeps its section only while the
 * synchronous send runs, and ReceiveShareBlock must therefore be called while that message is
 * being handled.
 */
#include "ShareLink.h"

#include "Cp1250.h"
#include "Messages.h"
#include "SharedSection.h"

#include <cstring>

namespace zelmeter {

UINT RegisterShareMessage(const char* name)
{
    return plat::RegisterWindowMessage(QString::fromLatin1(name));
}

QString ShareMappingName(const char* messageName, HWND parent, HWND child)
{
    return QString::fromLatin1(messageName) + QString::number(parent) + QString::number(child);
}

bool SendShareBlock(HWND to, UINT msg, const char* messageName, HWND parent, HWND child,
                    const QByteArray& block, HWND self, plat::LRESULT* result)
{
    if (block.isEmpty() || to == 0 || msg == 0)
        return false;
    auto section = plat::SharedSection::Create(ShareMappingName(messageName, parent, child),
                                               static_cast<size_t>(block.size()));
    // The size is checked before the copy, which would otherwise run past the end of the section.
    if (!section || section->Size() < static_cast<size_t>(block.size()))
        return false;
    std::memcpy(section->Data(), block.constData(), static_cast<size_t>(block.size()));
    const plat::LRESULT r = plat::SendMessage(to, msg, static_cast<plat::WPARAM>(block.size()),
                                              static_cast<plat::LPARAM>(self), -1, self);
    // The caller's result is written only when the message was sent; true tells nothing of how the
    // receiver answered.
    if (result) *result = r;
    return true;
}

std::optional<QByteArray> ReceiveShareBlock(const char* messageName, HWND parent, HWND child,
                                            plat::WPARAM size)
{
    if (size == 0)
        return std::nullopt;
    // A section smaller than the size the message announces is refused: a cut block
    // (a frame without its end, "COM" of an announced "COM" and NUL) is never taken.
    auto section = plat::SharedSection::Open(ShareMappingName(messageName, parent, child),
                                             static_cast<size_t>(size));
    if (!section)
        return std::nullopt;
    return section->Read(static_cast<size_t>(size));
}

QByteArray TextBlock(const QString& text)
{
    QByteArray b = plat::ToCp1250(text);
    // The NUL gives even an empty text one byte, so SendShareBlock does not refuse it as an empty
    // block.
    b.append('\0');
    return b;
}

QString BlockText(const QByteArray& block)
{
    const qsizetype nul = block.indexOf('\0');
    return plat::FromCp1250(nul < 0 ? block : block.left(nul));
}

QStringList MeterCommandLine(HWND parent, int childId, uint32_t sendMask,
                             const QStringList& before, const QStringList& after)
{
    QStringList args;
    // Parent 1234 with child id 5 gives the key followed by "1234|5".
    args << QString::fromLatin1(share::ParentHandleKey) + QString::number(parent) + "|" +
                QString::number(childId);
    args << before;
    // The mask is written in decimal: SendFrame with SendStatus is 1 + 8, so the key is followed
    // by "9".
    args << QString::fromLatin1(share::ChildSendMaskKey) + QString::number(sendMask);
    args << after;
    return args;
}

} // namespace zelmeter
