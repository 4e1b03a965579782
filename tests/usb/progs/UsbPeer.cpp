// A second program with a USB port component over the scripted backend, driven by
// the test through its standard input:
//   usb_peer DEVICES-FILE EXPECTED-NAMES
// prints "LIST <entries separated by |>" whenever its device list changes and
// "CHOSEN <index> <location id> <open 0/1>" after each "choose N"; "quit" ends it.
#include "FtdiFake.h"
#include "USB_FT8U2xx.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace meterlink;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) return 3;
    SetFtdiBackend(FakeFtdiBackend::FromText(QString::fromUtf8(f.readAll())));

    auto say = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    auto usb = std::make_unique<TFtdiUSB>(nullptr, 1);
    usb->SetOnDeviceListChange([&](TFtdiUSB* u) { say("LIST " + u->USBDeviceTexts().join('|')); });
    usb->SetDevNameExpected(QString::fromLocal8Bit(argv[2]));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buf, qsizetype(n));
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray cmd = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (cmd == "quit") {
                app.quit();
            } else if (cmd.startsWith("choose ")) {
                usb->SetDeviceIndex(cmd.mid(7).toInt());
                say(QString("CHOSEN %1 %2 %3").arg(usb->DeviceIndex()).arg(usb->LocationId()).arg(usb->IsOpen()));
            } else if (cmd == "list") {
                say("LIST " + usb->USBDeviceTexts().join('|'));
            }
        }
    });
    const int rc = app.exec();
    usb.reset();   // gives the device back and tells the others
    return rc;
}
