/*
 * Runs a simulated serial device on a pseudo-terminal. RunSimulator parses the options, opens the
 * line and stays in SimLine::Run until a signal or "quit". Run is a single-threaded poll loop:
 * bytes from the terminal are cut into frames and handed to the respond callback, whose answers go
 * out at once or wait in a queue, while lines on standard input go to the control callback.
 * FaultSet keeps the faults that control lines set and shapes answers with them. The COM port
 * mapping is undone by a destructor, so a normal return from Run matters.
 */
#include "SimLine.h"

#include "Registry.h"
#include "SerialComm.h"
#include "TavBusFun.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zelsim {

namespace {
// Set by the signal handler and by "quit", and tested once per turn of the loop in Run.
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t* gStopFlag = nullptr;
// Does nothing but store to a flag of type sig_atomic_t, which a handler may do at any moment;
// printing or cleaning up here could interrupt the same library code in the main flow. The pointer
// lets a caller of StopOnSignals supply its own flag.
extern "C" void OnSignal(int)
{
    if (gStopFlag)
        *gStopFlag = 1;
}

struct Pending {
    // In milliseconds of the clock that Run starts, not wall time.
    uint64_t due = 0;
    Answer answer;
};

// The B constants need not equal the rates they name, so they are translated one by one. An
// unlisted speed gives 0, which cannot match a nonzero baud rate.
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

// The master is non-blocking, so a full terminal buffer gives EAGAIN; the loop then sleeps 1 ms
// and tries again until the reader makes room. A partial write advances p and continues with the
// rest. Other errors drop the remaining bytes silently.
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

bool OpenSimPty(const char* simName, SimPty* pty)
{
    // Line buffering lets a program reading this output through a pipe see each PTY, RX or TX line
    // as it is printed, not when a block fills.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // grantpt and unlockpt have to succeed before the slave side can be opened. O_NOCTTY keeps the
    // terminal from becoming the simulator's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "%s: pseudo-terminal: %s\n", simName, std::strerror(errno));
        if (master >= 0)
            ::close(master);
        return false;
    }
    const char* slaveName = ::ptsname(master);
    pty->Master = master;
    pty->Device = QString::fromLocal8Bit(slaveName);
    // The simulator holds the slave open itself: Run reads the line settings through it, and the
    // master sees no hang-up when the port program closes its end.
    pty->Slave = ::open(slaveName, O_RDWR | O_NOCTTY);
    termios tio{};
    // Raw mode turns off echo and newline or control-character translation, which would alter
    // binary frames or send answers back to the simulator as input.
    if (pty->Slave >= 0 && ::tcgetattr(pty->Slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(pty->Slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

void AnnouncePty(const QString& device) { std::printf("PTY %s\n", device.toLocal8Bit().constData()); }

bool SimLine::Open()
{
    SimPty pty;
    if (!OpenSimPty(o_.Name, &pty))
        return false;
    master_ = pty.Master;
    slave_ = pty.Slave;
    // Handlers go in before the mapping is made, so a signal arriving after that ends Run normally
    // and the mapping is still removed.
    StopOnSignals(&gStop);
    if (!o_.AsCom.empty() && !mapping_.Map(o_.Name, o_.AsCom, pty.Device, o_.Program))
        return false;
    AnnouncePty(pty.Device);
    return true;
}

void StopOnSignals(volatile sig_atomic_t* flag)
{
    // The flag is set before the handlers are installed, so the handler finds it from its first
    // call.
    gStopFlag = flag;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    // With SIGPIPE ignored, printing to a closed pipe fails with an error instead of killing the
    // process before its destructors run.
    std::signal(SIGPIPE, SIG_IGN);
}

bool ComMapping::Map(const char* simName, const std::string& com, const QString& device, const QString& program)
{
    // Stored before anything can fail: if the port is mapped but PortName cannot be written, the
    // destructor still removes the mapping. An empty com_ means there is nothing to undo.
    com_ = QString::fromStdString(com);
    device_ = device;
    plat::RegKey key(plat::TavorixKey(program), true);
    if (plat::MapComPort(com_, device_) && key.WriteString(QStringLiteral("PortName"), com_))
        return true;
    std::fprintf(stderr, "%s: %s cannot be mapped in the settings store %s\n", simName, com.c_str(),
                 plat::SettingsStorePath().toLocal8Bit().constData());
    return false;
}

ComMapping::~ComMapping()
{
    if (!com_.isEmpty())
        plat::UnmapComPort(com_, device_);
}

int SimLine::Run(const Respond& respond, const Control& control)
{
    std::mt19937 rng(o_.Seed);
    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return static_cast<uint64_t>(clock.elapsed()); };
    // The line as the port program set it: answers only at the meter's own settings,
    // paced at the line's byte rate.
    auto lineMatches = [&](uint32_t* lineBaud) {
        // Settings are read afresh on each call, since the port program can change them at any
        // time. If they cannot be read, *lineBaud keeps the caller's value; send relies on this
        // and starts it at the configured rate.
        termios t{};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
            return false;
        *lineBaud = SpeedValue(::cfgetospeed(&t));
        const int stops = (t.c_cflag & CSTOPB) ? 2 : 1;
        return *lineBaud == o_.Baud && stops == o_.StopBits;
    };
    auto send = [&](const Answer& a) {
        uint32_t lineBaud = o_.Baud;
        lineMatches(&lineBaud);
        // A byte takes one start bit, eight data bits and the stop bits: 38400 baud with one stop
        // bit gives 38400 / 10 / 1000 = 3.84 bytes per ms. The lower bound of 1 also prevents a
        // division by zero when SpeedValue returns 0.
        const double bytesPerMs = std::max(1.0, lineBaud / (1.0 + 8 + o_.StopBits) / 1000.0);
        std::printf("TX %s @%llu\n", Hex(a.Bytes).c_str(), static_cast<unsigned long long>(now()));
        if (a.Garbage) {
            const char junk[4] = {0x16, 0x00, 0x55, 0x68};
            WriteAll(master_, junk, 1 + rng() % 4);
        }
        if (a.Stray) {
            // The length is low byte first: 0x00, 0x08 is 0x0800 = 2048.
            const char stray[3] = {0x68, 0x00, 0x08};   // a frame of 2048 bytes that never comes
            WriteAll(master_, stray, 3);
        }
        // Each piece goes when the line would have carried the bytes before it, by the
        // clock of the whole answer (so that late wake-ups do not add up).
        const auto start = std::chrono::steady_clock::now();
        std::chrono::microseconds pauses(0);   // the gaps of a split answer
        size_t at = 0;
        const size_t n = static_cast<size_t>(a.Bytes.size());
        while (at < n) {
            // Pieces are 32 bytes, or 1 to 7 random ones for a split answer. At 3.84 bytes per ms
            // the first 32 are followed by a wait until about 8.3 ms after start, the next until
            // 16.7 ms. The loop does nothing else meanwhile.
            const size_t piece = std::min<size_t>(n - at, a.Split ? 1 + rng() % 7 : 32);
            WriteAll(master_, a.Bytes.constData() + at, piece);
            at += piece;
            if (a.Split)
                pauses += std::chrono::microseconds(1000 + rng() % 2000);
            std::this_thread::sleep_until(start + pauses
                                          + std::chrono::microseconds(static_cast<int64_t>(at / bytesPerMs * 1000)));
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
            // Sleeps until the front answer is due, at most 200 ms: due 350 at time 300 gives 50,
            // and an overdue answer gives 0.
            wait = pending.front().due > t ? static_cast<int>(std::min<uint64_t>(pending.front().due - t, 200)) : 0;
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {0, POLLIN, 0}};
        const int n = ::poll(fds, stdinOpen ? 2 : 1, wait);
        if (n < 0) {
            // A signal interrupts poll; going round again tests gStop.
            if (errno == EINTR) continue;
            break;
        }
        // Only the front is examined, so answers leave in the order they were queued even if a
        // later one has an earlier due time.
        while (!pending.empty() && pending.front().due <= now()) {
            send(pending.front().answer);
            pending.pop_front();
        }
        if (fds[0].revents & POLLIN) {
            uint8_t buf[4096];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            // One read may hold part of a frame or several. The first call passes the new bytes
            // in; the later ones pass none and search what TakeFrame left in the buffer.
            int length = r > 0 ? meterlink::FindFrameA(line, buf, static_cast<int>(r)) : 0;
            for (; length > 0;
                 length = meterlink::BufferDataLength(line) > 1 ? meterlink::FindFrameA(line, nullptr, 0) : 0) {
                QByteArray frame(length, '\0');
                meterlink::TakeFrame(line, reinterpret_cast<uint8_t*>(frame.data()), length);
                uint32_t lineBaud = 0;
                if (!lineMatches(&lineBaud)) {
                    std::printf("IGNORED %s @%llu\n", Hex(frame).c_str(), static_cast<unsigned long long>(now()));
                    // Still runs the loop's step expression, so the next buffered frame is looked
                    // at.
                    continue;
                }
                std::printf("RX %s @%llu\n", Hex(frame).c_str(), static_cast<unsigned long long>(now()));
                for (const Answer& a : respond(frame, now())) {
                    // An answer without delay also queues when others are waiting; otherwise it
                    // would overtake a delayed earlier one.
                    if (a.DelayMs > 0 || !pending.empty())
                        pending.push_back({now() + static_cast<uint64_t>(std::max(a.DelayMs, 0)), a});
                    else
                        send(a);
                }
            }
        }
        // A closed pipe may report POLLHUP without POLLIN, so both lead to the read that notices
        // the end.
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t r = ::read(0, buf, sizeof buf);
            // End of input stops the polling of standard input, but the simulator goes on
            // answering.
            if (r <= 0) { stdinOpen = false; continue; }
            ctl.append(buf, static_cast<size_t>(r));
            size_t nl;
            // One read can bring several commands or part of one; an unfinished line stays in ctl
            // until its newline arrives.
            while ((nl = ctl.find('\n')) != std::string::npos) {
                const std::string cmd = ctl.substr(0, nl);
                ctl.erase(0, nl + 1);
                std::string reply;
                if (cmd == "quit") { gStop = 1; break; }
                if (!control(cmd, &reply)) { std::printf("ERR %s\n", cmd.c_str()); continue; }
                std::printf("%s\n", reply.empty() ? "OK" : reply.c_str());
            }
        }
    }
    if (slave_ >= 0) ::close(slave_);
    ::close(master_);
    return 0;
}

// Merges the faults for all commands with those of one. Flags add up and the longer delay wins, so
// a command's own entry cannot switch off a general fault: 100 ms for all and 50 for command 2
// gives 100. Device and ShortLength of the command replace the general ones when set; device 0
// counts as set.
Fault FaultSet::Of(int command) const
{
    Fault f = All;
    const auto it = PerCommand.find(command);
    if (it != PerCommand.end()) {
        const Fault& c = it->second;
        f.Silent = f.Silent || c.Silent;
        f.DelayMs = std::max(f.DelayMs, c.DelayMs);
        f.Split = f.Split || c.Split;
        f.Garbage = f.Garbage || c.Garbage;
        f.Stray = f.Stray || c.Stray;
        if (c.Device >= 0)
            f.Device = c.Device;
        if (c.ShortLength > 0)
            f.ShortLength = c.ShortLength;
        f.Refuse = f.Refuse || c.Refuse;
    }
    return f;
}

// Reads "fault KIND TARGET [VALUE]" or "clear TARGET" after the verb. A flag fault without a value
// is switched on, and value 0 switches it off; a delay without a value is 0.
bool FaultSet::Control(const std::string& verb, std::istringstream& ls)
{
    std::string kind, target;
    if (verb == "fault")
        ls >> kind;
    ls >> target;
    long value = 0;
    const bool hasValue = static_cast<bool>(ls >> value);
    Fault* f = nullptr;
    if (target == "all") {
        f = &All;
    } else {
        try {
            // stoi throws on a target that is not a number, which makes the line not understood.
            f = &PerCommand[std::stoi(target)];
        } catch (...) {
            return false;
        }
    }
    // Clearing one command leaves the general faults in force for it; clearing all also drops
    // every command's own entry.
    if (verb == "clear") {
        *f = Fault{};
        if (target == "all")
            PerCommand.clear();
    } else if (kind == "silent") f->Silent = !hasValue || value != 0;
    else if (kind == "delay") f->DelayMs = int(value);
    else if (kind == "split") f->Split = !hasValue || value != 0;
    else if (kind == "garbage") f->Garbage = !hasValue || value != 0;
    else if (kind == "stray") f->Stray = !hasValue || value != 0;
    else if (kind == "device") f->Device = hasValue ? int(value) : 7;
    else if (kind == "short") f->ShortLength = hasValue ? int(value) : 8;
    else if (kind == "refuse") f->Refuse = !hasValue || value != 0;
    else return false;
    return true;
}

// Applies the faults that alter or time an existing answer. Silent and Refuse are not looked at
// here; the caller has to act on them.
Answer FaultSet::Shape(QByteArray reply, const Fault& f) const
{
    if (f.Device >= 0 && reply.size() > 4)
        reply[4] = char(f.Device);
    // Cuts the frame but keeps its length field in agreement: length 8 keeps 7 bytes, appends 0x16
    // and writes 08 00 into bytes 1 and 2. Lengths below 6, or not shorter than the reply, change
    // nothing.
    if (f.ShortLength >= 6 && f.ShortLength < reply.size()) {
        reply.truncate(f.ShortLength - 1);
        reply.append(char(0x16));
        reply[1] = char(f.ShortLength & 0xFF);
        reply[2] = char((f.ShortLength >> 8) & 0xFF);
    }
    Answer a;
    a.Bytes = reply;
    a.DelayMs = f.DelayMs;
    a.Split = f.Split;
    a.Garbage = f.Garbage;
    a.Stray = f.Stray;
    return a;
}

std::string Hex(const QByteArray& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (i)
            s += ' ';
        // The cast matters where char is signed: 0x9A would otherwise be negative and index before
        // the table.
        s += d[uint8_t(b[i]) >> 4];
        s += d[uint8_t(b[i]) & 15];
    }
    return s;
}

// White space is skipped even inside a pair, so "6 8 0A" gives 68 0A. An odd number of digits or
// another character returns false, with the bytes read so far left in out; empty text is valid and
// gives no bytes.
bool ParseHex(const std::string& text, QByteArray* out)
{
    out->clear();
    int nib = -1;
    for (char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch)))
            continue;
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else return false;
        if (nib < 0) nib = v;
        else { out->append(char(nib * 16 + v)); nib = -1; }
    }
    return nib < 0;
}

int RunSimulator(int argc, char** argv, SimLineOptions line, const SimLine::Respond& respond,
                 const SimLine::Control& control, const OptionReader& option)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it. Exiting here skips destructors, but no
        // line has been opened or mapped yet.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", line.Name, a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        std::string reply;
        if (a == "--baud") {
            line.Baud = static_cast<uint32_t>(std::atol(next().c_str()));
        } else if (a == "--stop") {
            line.StopBits = std::atoi(next().c_str());
        } else if (a == "--as-com") {
            line.AsCom = next();
        } else if (a == "--seed") {
            line.Seed = static_cast<unsigned>(std::atoi(next().c_str()));
        } else if (a == "--fault") {
            std::string f = next();
            // Turns "delay:all:300" into the control line "fault delay all 300", so options and
            // typed commands share one parser. It takes effect during parsing, before the first
            // frame.
            for (char& c : f)
                if (c == ':')
                    c = ' ';
            if (!control("fault " + f, &reply)) {
                std::fprintf(stderr, "%s: bad fault %s\n", line.Name, f.c_str());
                return 2;
            }
        } else if (const int rc = option(a, next); rc != 0) {
            if (rc < 0)
                std::fprintf(stderr, "%s: unknown option %s\n", line.Name, a.c_str());
            return rc < 0 ? 2 : rc;
        }
    }
    SimLine pty(line);
    if (!pty.Open())
        return 1;
    return pty.Run(respond, control);
}

} // namespace zelsim
