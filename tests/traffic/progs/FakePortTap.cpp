// A stand-in for PortTap, the outside traffic viewer, for the link tests:
//   PortTap "ParentHandle<hex>|Index<hex>|Parameters<hex>|Device<kind><text>"
// Writes one line per event to $FAKE_PORTTAP_LOG: ARG <argument>, then for each block
// <message part> <section size> <bytes in hex>, SHOW, HIDE, CLOSE. Posts RETOPEN to the
// parent window once its own window exists; ends on CLOSE.
#include "Messages.h"
#include "SharedSection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

using namespace plat;

namespace {

QFile gLog;

void Log(const QByteArray& line)
{
    gLog.write(line + '\n');
    gLog.flush();
}

UINT Reg(const char* part) { return RegisterWindowMessage(QStringLiteral("TAVORIX_SpyBuf_WM_COM_") + QLatin1String(part)); }

QString Hex8(uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    gLog.setFileName(qEnvironmentVariable("FAKE_PORTTAP_LOG"));
    if (!gLog.open(QIODevice::Append))
        return 2;
    const QString arg = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Log("ARG " + arg.toUtf8() + " ARGC " + QByteArray::number(argc));
    bool ok = false;
    const QString first = arg.section(QLatin1Char('|'), 0, 0);
    const HWND parent = first.startsWith(QLatin1String("ParentHandle")) ? first.mid(12).toUInt(&ok, 16) : 0;

    struct Data { const char* part; UINT number; };
    const Data data[] = {{"DEVICE", Reg("DEVICE")}, {"DATAREC", Reg("DATAREC")},
                         {"DATAFRAME", Reg("DATAFRAME")}, {"DATASEND", Reg("DATASEND")}};
    const UINT show = Reg("SHOW"), hide = Reg("HIDE"), close = Reg("CLOSE"), retOpen = Reg("RETOPEN");

    TopWindow window(QStringLiteral("TFormPortTap"), QStringLiteral("PortTap"));
    window.SetHandler([&](const Message& m) -> LRESULT {
        for (const Data& d : data) {
            if (m.msg != d.number)
                continue;
            const QString name = QStringLiteral("TAVORIX_SpyBuf_WM_COM_") + QLatin1String(d.part)
                + Hex8(HWND(m.lParam)) + Hex8(window.Handle());
            auto section = SharedSection::Open(name);
            if (!section) {
                Log(QByteArray(d.part) + " NOSECTION");
                return 0;
            }
            Log(QByteArray(d.part) + ' ' + QByteArray::number(qulonglong(section->Size())) + ' '
                + section->Read(size_t(m.wParam)).toHex());
            return 1;
        }
        if (m.msg == show)
            Log("SHOW");
        else if (m.msg == hide)
            Log("HIDE");
        else if (m.msg == close) {
            Log("CLOSE");
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
        return 0;
    });
    if (ok && parent)
        PostMessage(parent, retOpen, 0, LPARAM(window.Handle()), window.Handle());
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);   // never outlive the test
    return app.exec();
}
