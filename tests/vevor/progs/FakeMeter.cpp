// A stand-in for ZEL_Meter as ZEL_Vevor's child: announces itself, shares a device
// name and a display picture with a diagonal line of dots, and ends on CloseParent.
// It writes what it received to the file named by FAKE_METER_LOG.
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "Messages.h"
#include "ShareBmpLCD.h"
#include "ShareLink.h"

using namespace sharelink;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    plat::HWND parent = 0;
    QStringList seen;
    for (const QString& a : app.arguments().mid(1)) {
        seen << a;
        if (a.startsWith(QLatin1String(share::ParentHandleKey)))
            parent = a.mid(30).section('|', 0, 0).toUInt();
    }
    QFile log(qEnvironmentVariable("FAKE_METER_LOG"));
    log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    log.write(("ARGS " + seen.join(' ') + "\n").toUtf8());

    plat::TopWindow window(QStringLiteral("TMainForm"), QStringLiteral("ZEL-20"));
    const plat::HWND self = window.Handle();
    const auto msgChildCall = RegisterShareMessage(share::ChildCall);
    const auto msgDeviceName = RegisterShareMessage(share::DeviceName);
    const auto msgBmp = RegisterShareMessage(share::ShareBmpLCD);
    const auto msgShow = RegisterShareMessage(share::ChildShow);
    const auto msgCloseParent = RegisterShareMessage(share::CloseParent);
    const auto msgCloseChild = RegisterShareMessage(share::CloseChild);
    window.SetHandler([&](const plat::Message& m) -> plat::LRESULT {
        if (m.msg == msgShow && m.wParam == parent && static_cast<plat::HWND>(m.lParam) == self)
            log.write("SHOW\n");
        if (m.msg == msgCloseParent && m.wParam == parent && static_cast<plat::HWND>(m.lParam) == self) {
            log.write("CLOSE\n");
            plat::PostMessage(parent, msgCloseChild, parent, self, self);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
        return 0;
    });

    QTimer::singleShot(0, [&] {
        // A picture shared before the announcement must be ignored by the parent.
        std::vector<uint8_t> early(1164, 0x00);
        early[0] = 0x8C; early[1] = 0x04; early[4] = 132; early[6] = 68;
        SendShareBlock(parent, msgBmp, share::ShareBmpLCD, parent, self,
                       QByteArray(reinterpret_cast<const char*>(early.data()), 1164), self);
        plat::SendMessage(parent, msgChildCall, 0, self, 2000, self);
        const QString name = qEnvironmentVariable("FAKE_METER_DEVICE", QStringLiteral("ZEL-20 123/4567"));
        SendShareBlock(parent, msgDeviceName, share::DeviceName, parent, self, TextBlock(name), self);
        QImage pic(260, 132, QImage::Format_RGB32);
        pic.fill(Qt::white);
        for (int i = 0; i < 64; ++i)
            for (int d = 0; d < 4; ++d)
                pic.setPixel(2 * i + 2 + d % 2, 2 * i + 2 + d / 2, qRgb(0, 0, 0));
        std::vector<uint8_t> block(static_cast<size_t>(PackedImageSize(pic, kLcdShrink, kLcdBorder)));
        PackDisplayImage(pic, block.data(), kLcdShrink, kLcdBorder, Qt::white);
        SendShareBlock(parent, msgBmp, share::ShareBmpLCD, parent, self,
                       QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size())), self);
        log.write("SENT\n");
    });
    // No watchdog of our own beyond a safety limit for the tests.
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}
