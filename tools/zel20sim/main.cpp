// zel20sim: a simulated ZEL-20 analyser on a pseudo-terminal.
//
//   zel20sim [--memory FILE] [--split] [--garbage PERCENT] [--silent] [--refuse CMD]...
//            [--drop CMD] [--shift CMD] [--cut CMD] [--pace BAUD]
//            [--screen N] [--serial TEXT] [--seed N] [--as-com COMn]
//
// The memory download's faults act once on the next reply to the command: --drop sends
// none, --shift answers for the next cell, history or record than asked for, --cut cuts
// the reply's data short by one byte. --pace sends at the byte rate of a line of BAUD
// baud (10 bits a byte).
//
// With --as-com the line is mapped as that COM port in the settings store and chosen as
// ZEL_Meter's RS232 port. Prints "PTY <device path>" first (once the mapping and the
// port are in the settings store); then "RX <hex>" for every whole frame it takes
// from the line and "TX <hex>" for every frame it answers. Lines on standard input
// change its state while it runs: "screen N", "run 0|1", "filter F", "battery B",
// "field I V", "level N V", "silent 0|1", "refuse CMD", "accept CMD", "config B",
// "serial TEXT", "slave B", "ident LINE|LINE|...", "split 0|1", "garbage PERCENT", "drop CMD [N]",
// "shift CMD", "cut CMD", "pace BAUD" (0: at once), "keys", "quit". It ends on "quit"
// or on SIGTERM, SIGINT or SIGHUP, and drops its COM mapping then.
#include "Registry.h"
#include "SimLine.h"
#include "TavBusFun.h"
#include "Zel20Sim.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace zelsim;

namespace {
volatile sig_atomic_t gStop = 0;

// Bytes a second of the paced line (0: no pacing).
long gPaceBytes = 0;

void WriteAll(int fd, const uint8_t* p, size_t n);

// Writes at the line's byte rate: pieces of at most 32 bytes, each sent when the line
// would have carried the bytes before it (the clock of the whole reply, so that late
// wake-ups do not add up).
void WritePaced(int fd, const uint8_t* p, size_t n)
{
    if (gPaceBytes <= 0) {
        WriteAll(fd, p, n);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (sent < n) {
        const size_t piece = std::min<size_t>(n - sent, 32);
        WriteAll(fd, p + sent, piece);
        sent += piece;
        std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / size_t(gPaceBytes)));
    }
}

void WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) { usleep(1000); continue; }
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}
} // namespace

int main(int argc, char** argv)
{
    Zel20Sim sim;
    bool split = false;
    std::string asCom;
    int garbage = 0;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) { std::fprintf(stderr, "zel20sim: %s needs a value\n", a.c_str()); std::exit(2); }
            return argv[++i];
        };
        std::string err;
        if (a == "--memory") { if (!sim.LoadMemory(next(), &err)) { std::fprintf(stderr, "zel20sim: %s\n", err.c_str()); return 2; } }
        else if (a == "--split") split = true;
        else if (a == "--garbage") garbage = std::atoi(next().c_str());
        else if (a == "--silent") sim.silent = true;
        else if (a == "--refuse") sim.refused.insert(std::strtol(next().c_str(), nullptr, 0));
        else if (a == "--drop") sim.dropNext[std::strtol(next().c_str(), nullptr, 0)] = 1;
        else if (a == "--shift") sim.shiftNext.insert(std::strtol(next().c_str(), nullptr, 0));
        else if (a == "--cut") sim.cutNext.insert(std::strtol(next().c_str(), nullptr, 0));
        else if (a == "--pace") gPaceBytes = std::atol(next().c_str()) / 10;
        else if (a == "--screen") sim.display.screen = static_cast<uint8_t>(std::atoi(next().c_str()));
        else if (a == "--serial") sim.serial = next();
        else if (a == "--seed") seed = static_cast<unsigned>(std::atoi(next().c_str()));
        else if (a == "--as-com") asCom = next();
        else { std::fprintf(stderr, "zel20sim: unknown option %s\n", a.c_str()); return 2; }
    }
    std::mt19937 rng(seed);


    SimPty pty;
    if (!OpenSimPty("zel20sim", &pty))
        return 1;
    const int master = pty.Master, slave = pty.Slave;
    StopOnSignals(&gStop);
    ComMapping mapping;
    if (!asCom.empty()) {
        // The line as a COM port of the settings store, chosen as ZEL_Meter's RS232 port.
        const QString key = QStringLiteral("ZEL-20");
        if (!mapping.Map("zel20sim", asCom, pty.Device, key)
            || !plat::RegKey(plat::TavorixKey(key), true).WriteInteger(QStringLiteral("PortType"), 1))
            return 1;
    }
    AnnouncePty(pty.Device);

    meterlink::TFrameBuffer line;
    std::string ctl;
    bool stdinOpen = true;
    while (!gStop) {
        pollfd fds[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
        const int n = ::poll(fds, stdinOpen ? 2 : 1, 200);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint8_t buf[4096];
            const ssize_t r = ::read(master, buf, sizeof buf);
            int length = r > 0 ? meterlink::FindFrameA(line, buf, static_cast<int>(r)) : 0;
            for (; length > 0;
                 length = meterlink::BufferDataLength(line) > 1 ? meterlink::FindFrameA(line, nullptr, 0) : 0) {
                Bytes frame(static_cast<size_t>(length));
                meterlink::TakeFrame(line, frame.data(), length);
                std::printf("RX %s\n", Hex(frame).c_str());
                for (Bytes reply : sim.Answer(frame)) {
                    std::printf("TX %s\n", Hex(reply).c_str());
                    if (garbage > 0 && static_cast<int>(rng() % 100) < garbage) {
                        const uint8_t junk[3] = {0x16, 0x00, 0x55};
                        WriteAll(master, junk, 1 + rng() % 3);
                    }
                    if (!split) {
                        WritePaced(master, reply.data(), reply.size());
                        continue;
                    }
                    size_t at = 0;
                    while (at < reply.size()) {
                        const size_t piece = std::min<size_t>(reply.size() - at, 1 + rng() % 7);
                        WriteAll(master, reply.data() + at, piece);
                        at += piece;
                        usleep(1000 + rng() % 2000);
                    }
                }
            }
        }
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t r = ::read(0, buf, sizeof buf);
            if (r <= 0) { stdinOpen = false; continue; }
            ctl.append(buf, static_cast<size_t>(r));
            size_t nl;
            while ((nl = ctl.find('\n')) != std::string::npos) {
                const std::string line = ctl.substr(0, nl);
                ctl.erase(0, nl + 1);
                std::string reply;
                if (line == "quit") { gStop = 1; break; }
                if (line.rfind("split ", 0) == 0) split = line.substr(6) != "0";
                else if (line.rfind("garbage ", 0) == 0) garbage = std::atoi(line.c_str() + 8);
                else if (line.rfind("pace ", 0) == 0) gPaceBytes = std::atol(line.c_str() + 5) / 10;
                else if (!sim.Control(line, &reply)) { std::printf("ERR %s\n", line.c_str()); continue; }
                std::printf("%s\n", reply.empty() ? "OK" : reply.c_str());
            }
        }
    }
    if (slave >= 0) ::close(slave);
    ::close(master);
    return 0;
}
