// Test helper: holds a serial port through its own component, as a second program.
//   serial_port_holder COMNAME
// Prints "STATUS <code>" for every status report; "quit" on standard input lets the
// port go (the component announces the release) and ends the program.
#include "Comm32QB.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto port = std::make_unique<meterlink::TComm32QB>(nullptr, 1);
    port->SetOnCOMStatus([](meterlink::TComm32QB*, int code, const QString&) { std::printf("STATUS %d\n", code); });
    port->SetCOMPort(QString::fromLocal8Bit(argv[1]));
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, [&] {
        char buf[64];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0 || QByteArray(buf, static_cast<int>(n)).contains("quit")) {
            port.reset();
            std::printf("GONE\n");
            app.quit();
        }
    });
    return app.exec();
}
