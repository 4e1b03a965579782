// meter_parent: a parent program of the meter link for the end-to-end tests.
//
//   meter_parent PROGRAM MASK [SWITCH...]
//
// Starts PROGRAM as its child with the link's command line (child id 0; PROGRAM "-"
// starts nothing: a test that is the child itself reads the command line from
// "CHILDARGS <args joined by blanks>"; "later:PROGRAM" starts it on the line "start"),
// prints "PARENT <own window>" and "CHILDPID <pid>" (a later child's on "start"),
// then one line for every message of the
// child: "CHILDCALL <id> <window>", "PORTTYPE <text>", "DEVICENAME <text>",
// "STATUS <index> <text>", "BMPLCD <size> <width>x<height> <dots>", "FRAMEREAD <hex>",
// "DEVICEINFO <hex>", "DEVICELIST <text>", "MULTIDEVICELIST <hex>", "CLOSECHILD",
// "DESTROYCHILD"; a block from another window than the child's is "FOREIGN <message>".
// The file transfer: "FATBEGIN", "FATEND", and for each file
// "FATFILE <close-after byte> <size announced> <file size> <path>", answered with
// FatSaveFilesOK unless held.
// Lines on standard input: "write <hex>" (FrameWrite), "show", "hide", "close"
// (CloseParent), "mask <n>" (ChildSendMask), "setdevice <text>", "setport <text>",
// "visible" (prints "VISIBLE 0|1" of the child's window), "fatget <0|1>" (FatGetFiles
// with the close-after flag), "fathold <0|1>" (hold the answers to the files), "fatok"
// (FatSaveFilesOK), "fatbreak" (FatBreak), "fatclose" (FatClose), "enable <0|1>" (the
// window disabled, as by a modal window of its own, or enabled again), "quit".
#include <QApplication>
#include <QTimer>

#include "Cp1250.h"
#include "Messages.h"
#include "ShareBmpLCD.h"
#include "ShareLink.h"
#include "StdioLines.h"
#include "System.h"

using namespace sharelink;

namespace {
void Out(const QString& line) { zeltest::SayLine(line); }
QString Hex(const QByteArray& b) { return zeltest::HexText(b); }
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    struct { UINT childCall, portType, deviceName, status, bmp, frameRead, deviceInfo, deviceList, multi,
             closeChild, destroyChild, frameWrite, show, hide, closeParent, mask, setDevice, setPort,
             fatGet, fatSave, fatSaveOK, fatBegin, fatEnd, fatBreak, fatClose; } m{};
    m.childCall = RegisterShareMessage(share::ChildCall);
    m.portType = RegisterShareMessage(share::PortType);
    m.deviceName = RegisterShareMessage(share::DeviceName);
    m.status = RegisterShareMessage(share::ShareStatus);
    m.bmp = RegisterShareMessage(share::ShareBmpLCD);
    m.frameRead = RegisterShareMessage(share::FrameRead);
    m.deviceInfo = RegisterShareMessage(share::DeviceInfo);
    m.deviceList = RegisterShareMessage(share::DeviceList);
    m.multi = RegisterShareMessage(share::MultiDeviceList);
    m.closeChild = RegisterShareMessage(share::CloseChild);
    m.destroyChild = RegisterShareMessage(share::DestroyChild);
    m.frameWrite = RegisterShareMessage(share::FrameWrite);
    m.show = RegisterShareMessage(share::ChildShow);
    m.hide = RegisterShareMessage(share::ChildHide);
    m.closeParent = RegisterShareMessage(share::CloseParent);
    m.mask = RegisterShareMessage(share::ChildSendMask);
    m.setDevice = RegisterShareMessage(share::SetDevice);
    m.setPort = RegisterShareMessage(share::SetPortType);
    m.fatGet = RegisterShareMessage(fat::FatGetFiles);
    m.fatSave = RegisterShareMessage(fat::FatSaveFiles);
    m.fatSaveOK = RegisterShareMessage(fat::FatSaveFilesOK);
    m.fatBegin = RegisterShareMessage(fat::FatBeginRead);
    m.fatEnd = RegisterShareMessage(fat::FatEndRead);
    m.fatBreak = RegisterShareMessage(fat::FatBreak);
    m.fatClose = RegisterShareMessage(fat::FatClose);

    plat::TopWindow window(QStringLiteral("TTestParent"), QStringLiteral("Test parent"));
    const HWND self = window.Handle();
    HWND child = 0;
    bool closing = false;
    bool holdFiles = false;

    window.SetHandler([&](const plat::Message& msg) -> plat::LRESULT {
        const HWND from = static_cast<HWND>(msg.lParam);
        auto block = [&](const char* name) -> std::optional<QByteArray> {
            if (msg.senderWindow != from || from == 0) {
                Out(QStringLiteral("FOREIGN %1").arg(QString::fromLatin1(name)));
                return std::nullopt;
            }
            return ReceiveShareBlock(name, self, from, msg.wParam);
        };
        if (msg.msg == m.childCall) {
            if (msg.senderWindow == from) child = from;
            Out(QStringLiteral("CHILDCALL %1 %2").arg(msg.wParam).arg(from));
        } else if (msg.msg == m.closeChild || msg.msg == m.destroyChild) {
            Out(msg.msg == m.closeChild ? QStringLiteral("CLOSECHILD") : QStringLiteral("DESTROYCHILD"));
            if (closing) QTimer::singleShot(300, &app, &QCoreApplication::quit);
        } else if (msg.msg == m.portType) {
            if (auto b = block(share::PortType)) Out("PORTTYPE " + BlockText(*b) + QStringLiteral(" %1").arg(b->size()));
        } else if (msg.msg == m.deviceName) {
            if (auto b = block(share::DeviceName)) Out("DEVICENAME " + BlockText(*b) + QStringLiteral("|%1").arg(b->size()));
        } else if (msg.msg == m.status) {
            if (auto b = block(share::ShareStatus))
                if (auto s = ReadShareStatus(*b)) Out(QStringLiteral("STATUS %1 %2").arg(s->index).arg(s->text));
        } else if (msg.msg == m.bmp) {
            if (auto b = block(share::ShareBmpLCD)) {
                const auto lcd = ReadSharedLcd(reinterpret_cast<const uint8_t*>(b->constData()), size_t(b->size()));
                int dots = 0;
                if (lcd)
                    for (int y = 0; y < lcd->height; ++y)
                        for (int x = 0; x < lcd->width; ++x) dots += lcd->Dot(x, y);
                Out(QStringLiteral("BMPLCD %1 %2x%3 %4").arg(b->size()).arg(lcd ? lcd->width : 0)
                        .arg(lcd ? lcd->height : 0).arg(dots));
            }
        } else if (msg.msg == m.frameRead) {
            if (auto b = block(share::FrameRead)) Out("FRAMEREAD " + Hex(*b));
        } else if (msg.msg == m.deviceInfo) {
            if (auto b = block(share::DeviceInfo)) Out("DEVICEINFO " + Hex(*b));
        } else if (msg.msg == m.deviceList) {
            if (auto b = block(share::DeviceList)) Out("DEVICELIST " + BlockText(*b).replace("\r\n", "|"));
        } else if (msg.msg == m.multi) {
            if (auto b = block(share::MultiDeviceList)) Out("MULTIDEVICELIST " + Hex(*b));
        } else if (msg.msg == m.fatBegin || msg.msg == m.fatEnd) {
            Out(msg.msg == m.fatBegin ? QStringLiteral("FATBEGIN") : QStringLiteral("FATEND"));
        } else if (msg.msg == m.fatSave) {
            if (msg.wParam == 0 || from != child) {
                Out(QStringLiteral("FOREIGN FatSaveFiles"));
            } else if (auto b = block(fat::FatSaveFiles)) {
                const auto f = ReadFatSaveFile(*b);
                Out(f ? QStringLiteral("FATFILE %1 %2 %3 %4").arg(f->closeAfter ? 1 : 0).arg(msg.wParam)
                            .arg(f->data.size()).arg(plat::FromCp1250(f->path))
                      : QStringLiteral("FATFILE refused"));
                if (!holdFiles)
                    plat::PostMessage(child, m.fatSaveOK, self, child, self);
            }
        }
        return 0;
    });

    QStringList args = MeterCommandLine(self, 0, QString::fromLatin1(argv[2]).toUInt());
    for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString program = QString::fromLocal8Bit(argv[1]);
    const bool none = program == QLatin1String("-");
    const bool later = program.startsWith(QLatin1String("later:"));
    if (later)
        program = program.mid(6);
    const pid_t pid = none || later ? 0 : plat::StartProgram(program, args);
    if (none)
        Out("CHILDARGS " + args.join(' '));
    Out(QStringLiteral("PARENT %1").arg(self));
    if (!later)
        Out(QStringLiteral("CHILDPID %1").arg(pid));

    zeltest::StdinLines input([&](const QString& line) {
        const QString cmd = line.section(' ', 0, 0);
        const QString arg = line.section(' ', 1);
        if (cmd == "write")
            SendShareBlock(child, m.frameWrite, share::FrameWrite, self, child,
                           QByteArray::fromHex(arg.toLatin1()), self);
        else if (cmd == "show") plat::SendMessage(child, m.show, self, child, 2000, self);
        else if (cmd == "hide") plat::SendMessage(child, m.hide, self, child, 2000, self);
        else if (cmd == "close") { closing = true; plat::SendMessage(child, m.closeParent, self, child, 2000, self); }
        else if (cmd == "mask") plat::SendMessage(child, m.mask, self, arg.toLongLong(), 2000, self);
        else if (cmd == "setdevice")
            SendShareBlock(child, m.setDevice, share::SetDevice, self, child, plat::ToCp1250(arg), self);
        else if (cmd == "setport")
            SendShareBlock(child, m.setPort, share::SetPortType, self, child, arg.toLatin1(), self);
        else if (cmd == "visible") Out(QStringLiteral("VISIBLE %1").arg(plat::IsWindowVisible(child) ? 1 : 0));
        else if (cmd == "fatget") plat::SendMessage(child, m.fatGet, self, arg.toLongLong(), 2000, self);
        else if (cmd == "fathold") holdFiles = arg.toInt() != 0;
        else if (cmd == "fatok") plat::PostMessage(child, m.fatSaveOK, self, child, self);
        else if (cmd == "fatbreak") plat::PostMessage(child, m.fatBreak, self, 0, self);
        else if (cmd == "fatclose") plat::PostMessage(child, m.fatClose, self, child, self);
        else if (cmd == "enable") window.SetEnabled(arg.toInt() != 0);
        else if (cmd == "start" && later) Out(QStringLiteral("CHILDPID %1").arg(plat::StartProgram(program, args)));
        else if (cmd == "quit") app.quit();
        Out("DONE " + cmd);
    });
    return app.exec();
}
