/*
 * Starts the PortTap viewer as a separate process and hands it the port traffic through named
 * shared sections and window messages. TPortTapLink::Start fills gMessages and launches the
 * program, HandleMessage learns the viewer's window from its RETOPEN, and the link's traffic calls
 * do nothing until that window is known. Device, received, frame and sent blocks all pass through
 * SendPortTapData, which differs between them in message number and section name. The numbers in
 * gMessages are shared by the whole program, so registration has to come before any sending.
 */
#include "PortTapMsg.h"

#include "Cp1250.h"
#include "SharedSection.h"
#include "System.h"

#include <QFileInfo>

#include <cstring>

namespace meterlink {

namespace {

PortTapMessages gMessages;

QString Hex(uint32_t v) { return QString::number(v, 16).toUpper(); }
// Pads to eight digits: 0x1A2B becomes 00001A2B.
QString Hex8(uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

QString PortTapMessageName(const char* part)
{
    return QStringLiteral("TAVORIX_SpyBuf_WM_COM_") + QLatin1String(part);
}

const PortTapMessages& RegisterPortTapMessages()
{
    PortTapMessages& m = gMessages;
    // Pairs each name part with the field that takes its number, so a name and its field cannot
    // drift apart. Registering again overwrites the same fields.
    const struct { const char* part; plat::UINT* number; } order[] = {
        {"PARAM", &m.Param}, {"DEVICE", &m.Device}, {"SHOW", &m.Show}, {"HIDE", &m.Hide},
        {"CLOSE", &m.Close}, {"RETOPEN", &m.RetOpen}, {"RETPARAM", &m.RetParam},
        {"RETDEVICE", &m.RetDevice}, {"RETSHOW", &m.RetShow}, {"RETHIDE", &m.RetHide},
        {"RETCLOSE", &m.RetClose}, {"DATAREC", &m.DataRec}, {"DATAFRAME", &m.DataFrame},
        {"DATASEND", &m.DataSend}, {"RETDATAREC", &m.RetDataRec}, {"RETDATAFRAME", &m.RetDataFrame},
        {"RETDATASEND", &m.RetDataSend},
    };
    for (const auto& o : order)
        *o.number = plat::RegisterWindowMessage(PortTapMessageName(o.part));
    return m;
}

const PortTapMessages& PortTapMessageNumbers() { return gMessages; }

// For window 0x1A2B, index 0, parameters 0x0202013F, kind 0 and text COM3 the result is
// ParentHandle1A2B|Index0|Parameters202013F|Device0COM3. The text follows the kind digit without a
// separator, so the kind must stay exactly one digit.
QString PortTapArgument(plat::HWND sender, uint32_t index, uint32_t parameters, uint8_t deviceKind,
                        const QString& deviceText, bool sizeMax, bool responseAll)
{
    QString text = deviceText;
    text.replace(QLatin1Char('|'), QChar(0x00A6));
    text.replace(QLatin1Char('"'), QLatin1Char('\''));
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    QString arg = QStringLiteral("ParentHandle") + Hex(sender) + QStringLiteral("|Index") + Hex(index)
        + QStringLiteral("|Parameters") + Hex(parameters) + QStringLiteral("|Device")
        + QString::number(deviceKind == 1 ? 1 : 0) + text;
    if (sizeMax)
        arg += QStringLiteral("|SizeMax");
    if (responseAll)
        arg += QStringLiteral("|ResponseAll");
    return arg;
}

QString PortTapSectionName(const QString& messageName, plat::HWND sender, plat::HWND portTap)
{
    // The fixed width keeps the two windows apart: 0x12 and 0x345 give 0000001200000345, whereas
    // unpadded digits could read the same for different pairs.
    return messageName + Hex8(sender) + Hex8(portTap);
}

QByteArray PortTapDeviceBlock(uint8_t deviceKind, const QString& deviceText)
{
    // Every kind other than 1 is written as 0, as in PortTapArgument. For kind 0 and COM3 the
    // block has 6 bytes: the kind, four characters and the NUL.
    QByteArray b(1, char(deviceKind == 1 ? 1 : 0));
    b += plat::ToCp1250(deviceText);
    b += '\0';
    return b;
}

QString PortTapProgramPath(const QString& folder)
{
    for (const char* name : {"PortTap", "PortTap.exe"}) {
        const QFileInfo fi(folder + QLatin1Char('/') + QLatin1String(name));
        // A folder of the same name or a file without execute permission is passed over, and the
        // next name is tried.
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return {};
}

pid_t StartPortTap(plat::HWND sender, uint32_t index, uint32_t parameters, uint8_t deviceKind,
                   const QString& deviceText, bool sizeMax, bool responseAll, const QString& folder)
{
    // Without a sender window the viewer would have no window to answer to.
    if (sender == 0)
        return 0;
    const QString program = PortTapProgramPath(folder);
    if (program.isEmpty())
        return 0;
    // One argument of its own: a device text can add neither arguments nor keys.
    return plat::StartProgram(program, {PortTapArgument(sender, index, parameters, deviceKind, deviceText,
                                                        sizeMax, responseAll)});
}

bool SendPortTapData(plat::HWND sender, plat::HWND portTap, plat::UINT msg, const QString& messageName,
                     const uint8_t* bytes, uint32_t count)
{
    // An empty block is refused here, before a section of size 0 would be asked for.
    if (!portTap || !msg || !bytes || count == 0 || !plat::IsWindow(portTap))
        return false;
    auto section = plat::SharedSection::Create(PortTapSectionName(messageName, sender, portTap), count);
    if (!section || section->AlreadyExisted() || section->Size() != count)
        return false;   // a section of that name left by someone else is not ours to fill
    std::memcpy(section->Data(), bytes, count);
    // The receiver has to take its copy while it handles this message, since the section object
    // lives no longer than this call. A true result means that the message was sent, not that the
    // receiver accepted the data.
    plat::SendMessage(portTap, msg, plat::WPARAM(count), plat::LPARAM(sender), -1, sender);
    return true;   // the section closes here, after the send returned
}

bool SendPortTapDevice(plat::HWND sender, plat::HWND portTap, uint8_t deviceKind, const QString& deviceText)
{
    // The block is held in a local variable so that the pointer passed on stays valid through the
    // synchronous send.
    const QByteArray block = PortTapDeviceBlock(deviceKind, deviceText);
    return SendPortTapData(sender, portTap, PortTapMessageNumbers().Device, PortTapMessageName("DEVICE"),
                           reinterpret_cast<const uint8_t*>(block.constData()), uint32_t(block.size()));
}

bool SendPortTapReceived(plat::HWND sender, plat::HWND portTap, const uint8_t* bytes, uint32_t count)
{
    return SendPortTapData(sender, portTap, PortTapMessageNumbers().DataRec, PortTapMessageName("DATAREC"), bytes, count);
}

bool SendPortTapFrame(plat::HWND sender, plat::HWND portTap, const uint8_t* bytes, uint32_t count)
{
    return SendPortTapData(sender, portTap, PortTapMessageNumbers().DataFrame, PortTapMessageName("DATAFRAME"), bytes,
                           count);
}

bool SendPortTapSent(plat::HWND sender, plat::HWND portTap, const uint8_t* bytes, uint32_t count)
{
    return SendPortTapData(sender, portTap, PortTapMessageNumbers().DataSend, PortTapMessageName("DATASEND"), bytes,
                           count);
}

void ShowPortTap(plat::HWND sender, plat::HWND portTap)
{
    if (portTap && plat::IsWindow(portTap))
        plat::SendMessage(portTap, PortTapMessageNumbers().Show, 0, plat::LPARAM(sender), -1, sender);
}

void HidePortTap(plat::HWND sender, plat::HWND portTap)
{
    if (portTap)
        plat::SendMessage(portTap, PortTapMessageNumbers().Hide, 0, plat::LPARAM(sender), -1, sender);
}

void ClosePortTap(plat::HWND sender, plat::HWND portTap)
{
    if (portTap && plat::IsWindow(portTap))
        plat::SendMessage(portTap, PortTapMessageNumbers().Close, 0, plat::LPARAM(sender), -1, sender);
}

// ---------------------------------------------------------------- TPortTapLink

bool TPortTapLink::Available(const QString& folder)
{
    return !PortTapProgramPath(folder).isEmpty();
}

bool TPortTapLink::Start(uint8_t deviceKind, const QString& deviceText, const QString& folder)
{
    // Registration comes before the launch so that a quick RETOPEN from the new process already
    // finds its number in HandleMessage.
    RegisterPortTapMessages();
    pid_ = StartPortTap(own_, 0, kParameters, deviceKind, deviceText, false, false, folder);
    return pid_ != 0;
}

bool TPortTapLink::HandleMessage(const plat::Message& m)
{
    const PortTapMessages& n = PortTapMessageNumbers();
    // Before registration all numbers are 0, and a message numbered 0 would otherwise be taken for
    // RETOPEN.
    if (!n.RetOpen)
        return false;
    if (m.msg == n.RetOpen) {
        // Only the PortTap this program started, from the window it names.
        const plat::HWND window = plat::HWND(m.lParam);
        if (pid_ != 0 && m.senderPid == pid_ && window != 0 && m.senderWindow == window
            && plat::WindowProcessId(window) == pid_)
            portTap_ = window;
        // A RETOPEN that fails the checks leaves portTap_ as it was, but still counts as handled,
        // so the caller does not process it further.
        return true;
    }
    if (m.msg == n.RetClose) {
        // Either the started process or the window in use may end the link; a RETCLOSE from
        // elsewhere is swallowed without effect.
        if (m.senderPid == pid_ || (portTap_ && m.senderWindow == portTap_))
            portTap_ = 0;
        return true;
    }
    return false;
}

void TPortTapLink::Close()
{
    if (portTap_)
        ClosePortTap(own_, portTap_);
    // Clearing the window stops the traffic calls at once, without waiting for RETCLOSE. pid_ is
    // kept, so a later RETOPEN from the same process would be accepted again.
    portTap_ = 0;
}

} // namespace meterlink
