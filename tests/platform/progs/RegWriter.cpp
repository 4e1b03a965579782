// Writes many settings one by one, each write a read-modify-write of the store:
//   zel_test_regwriter <key path> <value-name prefix> <count>
// Writes <prefix><i> = i for i in 0..count-1; exits 1 when a write fails.
#include "Registry.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    plat::RegKey key(QString::fromLocal8Bit(argv[1]), true);
    if (!key.IsOpen())
        return 1;
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        if (!key.WriteInteger(prefix + QString::number(i), i)) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}
