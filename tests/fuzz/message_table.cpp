// The registered message table: the bytes of the runtime folder's table as another program
// (or a crash) may leave them, joined by this program, which keeps its numbers. Its names
// keep the numbers they were first given, have one number each between programs, and a
// message of each goes out and comes back as itself. The input's first four bytes also
// stand for a number and a tag that came in with a message.
#include "FuzzSupport.h"

#include <QFile>
#include <QSet>

#include "MessageNumbers.h"
#include "Messages.h"
#include "RuntimeFolder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QStringList names {QStringLiteral("ZELFUZZ_One"), QStringLiteral("ZELFUZZ_Two"),
                                    QStringLiteral("zelfuzz_three")};
    static QList<plat::UINT> first;   // the numbers the names were given at the first input
    const plat::HeldFolderPtr top = plat::HoldRuntimeFolder();
    ZEL_FUZZ_CHECK(top != nullptr);
    QFile table(QFile::decodeName(top->Path()) + QStringLiteral("/messages"));
    if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    table.write(reinterpret_cast<const char*>(data), qint64(size));
    table.close();
    plat::detail::JoinMessageTable();
    QList<plat::UINT> numbers;
    for (const QString& name : names)
        numbers << plat::RegisterWindowMessage(name);
    if (first.isEmpty())
        first = numbers;
    ZEL_FUZZ_CHECK(numbers == first);
    QSet<plat::UINT> wires;
    for (const plat::UINT local : numbers) {
        if (local == 0)
            continue;   // the first input's table had no number left
        uint32_t tag = 0;
        const plat::UINT wire = plat::detail::OutgoingNumber(local, &tag);
        if (wire == 0)
            continue;   // this table gives the name no number
        ZEL_FUZZ_CHECK(!wires.contains(wire));
        wires.insert(wire);
        ZEL_FUZZ_CHECK(plat::detail::IncomingNumber(wire, tag) == local);
    }
    if (size >= 4) {
        const plat::UINT number = 0xC000u | (plat::UINT(data[0]) << 8 | data[1]);
        const plat::UINT in = plat::detail::IncomingNumber(number, uint32_t(data[2]) << 8 | data[3]);
        ZEL_FUZZ_CHECK(in == 0 || in == number || numbers.contains(in));
    }
    return 0;
}
