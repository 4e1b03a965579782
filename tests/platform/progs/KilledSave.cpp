// A save killed half-way:
//   zel_test_killedsave <target> unnamed|named
// Opens a safe write of the target (on an unnamed file, or with the hidden file beside
// it), writes 1 MB, tells so on standard output and is killed before it commits.
#include "SafeFile.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    plat::SafeFileWriter::AllowUnnamedFiles(std::strcmp(argv[2], "unnamed") == 0);
    plat::SafeFileWriter w(QString::fromLocal8Bit(argv[1]));
    if (!w.Open() || !w.Write(QByteArray(1 << 20, 'n')))
        return 1;
    std::printf("%s\n", w.Unnamed() ? "unnamed" : "named");
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
