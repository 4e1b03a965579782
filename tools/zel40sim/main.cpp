// zel40sim: a simulated ZEL-40 sound level meter on a pseudo-terminal.
//
//   zel40sim [--baud N] [--stop 1|2] [--media SLOT KIND FOLDER]... [--fault KIND:CMD|all[:VALUE]]...
//            [--mode M] [--functions W] [--as-com COMn] [--seed N]
//
// The meter answers only while the line runs at its own baud rate (38400 unless told)
// and stop bits (1); its answers go out at the line's byte rate. With --as-com the
// line is mapped as that COM port in the settings store and chosen as ZEL40's port.
// --media loads a medium (kind 1 internal memory, 2 USB disk, 3 memory card) from the
// files and folders of FOLDER.
//
// Prints "PTY <device path>" first; then "RX <hex> @<ms>" for every whole frame it takes
// from the line ("IGNORED <hex> @<ms>" when the line's settings are not its own) and
// "TX <hex> @<ms>" for every frame it answers, the time in milliseconds since its start.
// Lines on standard input change its state (see Zel40Sim::Control): "mode M",
// "measuring 0|1", "battery B", "functions W", "changeable W", "power 0|1",
// "notready 0|1", "recording 0|1", "language L", "another 0|1", "serial N YEAR",
// "ident TYPE|LINE|...|VERSION", "clock 0|1", "clockshift MS", "setting I V",
// "reading MODE BYTE VALUE", "byte MODE BYTE VALUE", "histname NAME", "histkeep 0|1",
// "calsteps N", "calresult S", "listchunk N", "fserror E",
// "fault silent|delay|split|garbage|device|short|refuse CMD|all [VALUE]",
// "clear CMD|all", "state", "settings", "quit". It answers "OK" (or the asked state)
// and "ERR <line>" for a line it does not know; it ends on "quit" or on SIGTERM.
#include "Registry.h"
#include "SerialComm.h"
#include "TavBusFun.h"
#include "Zel40Sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace zelsim;

namespace {
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

struct Pending {
    uint64_t due = 0;
    Answer answer;
};

uint32_t SpeedValue(speed_t s)
{
    switch (s) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

void WriteAll(int fd, const char* p, size_t n)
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
    QCoreApplication app(argc, argv);
    Zel40Sim sim;
    uint32_t baud = 38400;
    int stopBits = 1;
    std::string asCom;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) { std::fprintf(stderr, "zel40sim: %s needs a value\n", a.c_str()); std::exit(2); }
            return argv[++i];
        };
        std::string err, reply;
        if (a == "--baud") baud = static_cast<uint32_t>(std::atol(next().c_str()));
        else if (a == "--stop") stopBits = std::atoi(next().c_str());
        else if (a == "--as-com") asCom = next();
        else if (a == "--seed") seed = static_cast<unsigned>(std::atoi(next().c_str()));
        else if (a == "--mode") sim.Mode = static_cast<uint8_t>(std::atoi(next().c_str()));
        else if (a == "--functions") sim.Functions = static_cast<uint16_t>(std::strtol(next().c_str(), nullptr, 0));
        else if (a == "--media") {
            const int slot = std::atoi(next().c_str());
            const int kind = std::atoi(next().c_str());
            if (!sim.LoadMedium(slot, kind, QString::fromLocal8Bit(next().c_str()), &err)) {
                std::fprintf(stderr, "zel40sim: %s\n", err.c_str());
                return 2;
            }
        } else if (a == "--fault") {
            std::string f = next();
            for (char& c : f) if (c == ':') c = ' ';
            if (!sim.Control("fault " + f, &reply)) { std::fprintf(stderr, "zel40sim: bad fault %s\n", f.c_str()); return 2; }
        } else { std::fprintf(stderr, "zel40sim: unknown option %s\n", a.c_str()); return 2; }
    }
    std::mt19937 rng(seed);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("zel40sim: pseudo-terminal");
        return 1;
    }
    const char* slaveName = ::ptsname(master);
    // Keep the line open ourselves, so that the port program may close and reopen it,
    // and so that its settings can be read.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave >= 0 && ::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("PTY %s\n", slaveName);
    if (!asCom.empty()) {
        const QString com = QString::fromStdString(asCom);
        plat::MapComPort(com, QString::fromLocal8Bit(slaveName));
        plat::RegKey key(plat::TavorixKey(QStringLiteral("ZEL40")), true);
        key.WriteString(QStringLiteral("PortName"), com);
    }

    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return static_cast<uint64_t>(clock.elapsed()); };
    // The line as the port program set it: answers only at the meter's own settings,
    // paced at the line's byte rate.
    auto lineMatches = [&](uint32_t* lineBaud) {
        termios t{};
        if (slave < 0 || ::tcgetattr(slave, &t) != 0)
            return false;
        *lineBaud = SpeedValue(::cfgetospeed(&t));
        const int stops = (t.c_cflag & CSTOPB) ? 2 : 1;
        return *lineBaud == baud && stops == stopBits;
    };
    auto send = [&](const Answer& a) {
        uint32_t lineBaud = baud;
        lineMatches(&lineBaud);
        const double bytesPerMs = std::max(1.0, lineBaud / (1.0 + 8 + stopBits) / 1000.0);
        std::printf("TX %s @%llu\n", Hex(a.Bytes).c_str(), static_cast<unsigned long long>(now()));
        if (a.Garbage) {
            const char junk[4] = {0x16, 0x00, 0x55, 0x68};
            WriteAll(master, junk, 1 + rng() % 4);
        }
        size_t at = 0;
        const size_t n = static_cast<size_t>(a.Bytes.size());
        while (at < n) {
            const size_t piece = std::min<size_t>(n - at, a.Split ? 1 + rng() % 7 : 32);
            WriteAll(master, a.Bytes.constData() + at, piece);
            at += piece;
            usleep(static_cast<useconds_t>(piece / bytesPerMs * 1000) + (a.Split ? 1000 + rng() % 2000 : 0));
        }
    };

    meterlink::TFrameBuffer line;
    std::deque<Pending> pending;
    std::string ctl;
    bool stdinOpen = true;
    while (!gStop) {
        int wait = 200;
        if (!pending.empty()) {
            const uint64_t t = now();
            wait = pending.front().due > t ? static_cast<int>(std::min<uint64_t>(pending.front().due - t, 200)) : 0;
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
        const int n = ::poll(fds, stdinOpen ? 2 : 1, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        while (!pending.empty() && pending.front().due <= now()) {
            send(pending.front().answer);
            pending.pop_front();
        }
        if (fds[0].revents & POLLIN) {
            uint8_t buf[4096];
            const ssize_t r = ::read(master, buf, sizeof buf);
            int length = r > 0 ? meterlink::FindFrameA(line, buf, static_cast<int>(r)) : 0;
            for (; length > 0;
                 length = meterlink::BufferDataLength(line) > 1 ? meterlink::FindFrameA(line, nullptr, 0) : 0) {
                QByteArray frame(length, '\0');
                meterlink::TakeFrame(line, reinterpret_cast<uint8_t*>(frame.data()), length);
                uint32_t lineBaud = 0;
                if (!lineMatches(&lineBaud)) {
                    std::printf("IGNORED %s @%llu\n", Hex(frame).c_str(), static_cast<unsigned long long>(now()));
                    continue;
                }
                std::printf("RX %s @%llu\n", Hex(frame).c_str(), static_cast<unsigned long long>(now()));
                for (const Answer& a : sim.Respond(frame, now())) {
                    if (a.DelayMs > 0 || !pending.empty())
                        pending.push_back({now() + static_cast<uint64_t>(std::max(a.DelayMs, 0)), a});
                    else
                        send(a);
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
                const std::string cmd = ctl.substr(0, nl);
                ctl.erase(0, nl + 1);
                std::string reply;
                if (cmd == "quit") { gStop = 1; break; }
                if (!sim.Control(cmd, &reply)) { std::printf("ERR %s\n", cmd.c_str()); continue; }
                std::printf("%s\n", reply.empty() ? "OK" : reply.c_str());
            }
        }
    }
    if (slave >= 0) ::close(slave);
    ::close(master);
    return 0;
}
