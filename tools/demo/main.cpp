// zel_demo: what `./zel.sh demo viewer` needs besides the programs and the simulators.
//
//   zel_demo data FOLDER    writes the simulated meters' sample memories into FOLDER:
//                           zel20-memory.txt, rtm6x-memory.txt and zel40-media/
//   zel_demo choose METER   makes METER ("ZEL-20", "RTM-6x", "ZEL-40") ZEL Ziruvav's
//                           chosen meter (its setting MeterType) for its next start
//   zel_demo running        exit status 0 when a ZEL Ziruvav of this user is running
#include "DemoData.h"
#include "Messages.h"
#include "Registry.h"
#include "ZiruvavDefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    std::fprintf(stderr, "zel_demo: cannot write %s\n", qPrintable(path));
    return false;
}

int Usage()
{
    std::fprintf(stderr, "usage: zel_demo data FOLDER | zel_demo choose ZEL-20|RTM-6x|ZEL-40 | zel_demo running\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList {QStringLiteral("running")})
        return plat::FindWindow(QStringLiteral("TMainZiruvav"), QString()) ? 0 : 1;
    if (args.size() != 2)
        return Usage();
    if (args[0] == QLatin1String("data")) {
        const QDir out(args[1]);
        const QString media = out.filePath(QStringLiteral("zel40-media"));
        QDir(media).removeRecursively();
        bool ok = Write(out.filePath(QStringLiteral("zel20-memory.txt")), zeldemo::Zel20Memory())
                  && Write(out.filePath(QStringLiteral("rtm6x-memory.txt")), zeldemo::Rtm6xMemory());
        for (const auto& [path, bytes] : zeldemo::Zel40Media())
            ok = ok && Write(QDir(media).filePath(path), bytes);
        return ok ? 0 : 1;
    }
    if (args[0] == QLatin1String("choose")) {
        // The meter list of ZEL Ziruvav's meter panel holds the types offered for choice,
        // in the order of the device table; the setting is the place in that list.
        int place = 0;
        for (int row = 0; row < ziruvav::MeterProgramCount; ++row) {
            const ziruvav::TMeterExeFile& m = ziruvav::MeterExeFile(row);
            if (!m.offeredInChoice)
                continue;
            if (args[1] == QLatin1String(m.typeName)) {
                plat::RegKey key(plat::TavorixKey(QStringLiteral("ZEL Ziruvav")), true);
                return key.WriteInteger(QStringLiteral("MeterType"), place) ? 0 : 1;
            }
            ++place;
        }
        return Usage();
    }
    return Usage();
}
