#pragma once
// The line of a simulated meter: a pseudo-terminal that the port program opens like a
// serial port. It takes whole kind-A frames from the line, hands each to the meter and
// sends the meter's answers at the line's byte rate, with their faults (delay, split
// into small pieces, noise in front, a stray start byte); lines on standard input go
// to the meter's control. What passes is printed:
//   PTY <device path>            first, once what it writes into the settings store is there
//   RX <hex> @<ms>               a frame taken (time since the start)
//   IGNORED <hex> @<ms>          a frame taken while the line's settings are not the meter's
//   TX <hex> @<ms>               an answer sent
//   OK / <state> / ERR <line>    the answer to a control line
// It ends on "quit", SIGTERM, SIGINT or SIGHUP.
#include <QByteArray>
#include <QString>

#include <csignal>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zelsim {

// The answer to one request: its bytes and how they go out.
struct Answer {
    QByteArray Bytes;
    int DelayMs = 0;
    bool Split = false;
    bool Garbage = false;
    // A start byte with a plausible length and nothing after it, before the answer.
    bool Stray = false;
};

// Fault knobs, for one command or for all.
struct Fault {
    bool Silent = false;       // no answer
    int DelayMs = 0;           // answer this much later
    bool Split = false;        // the answer in small pieces
    bool Garbage = false;      // bytes of noise before the answer
    bool Stray = false;        // a stray start byte with a plausible length before the answer
    int Device = -1;           // answer with this device code
    int ShortLength = 0;       // cut the answer to this total length (a frame still)
    bool Refuse = false;       // answer with a refusal
};

class FaultSet {
public:
    std::map<int, Fault> PerCommand;
    Fault All;
    // The faults of a command: its own and those for all.
    Fault Of(int command) const;
    // "fault KIND CMD|all [VALUE]" and "clear CMD|all": the verb, then the rest of the
    // line. KIND: silent, delay, split, garbage, stray, device, short, refuse.
    bool Control(const std::string& verb, std::istringstream& rest);
    // The reply as the faults shape it (device code, cut length) and how it goes out.
    Answer Shape(QByteArray reply, const Fault& f) const;
};

// The simulator's line as a COM port of the settings store, made the port program's port
// (PortName under TAVORIX\<program>), for as long as the object lives: the mapping goes
// when it does (however the simulator ends but killed), unless another simulator has
// mapped the name since.
class ComMapping {
public:
    ComMapping() = default;
    ~ComMapping();
    ComMapping(const ComMapping&) = delete;
    ComMapping& operator=(const ComMapping&) = delete;
    // False (with a message) when the settings store could not take them.
    bool Map(const char* simName, const std::string& com, const QString& device, const QString& program);

private:
    QString com_, device_;
};

// The pseudo-terminal of a simulated meter: the master side, non-blocking, and the
// slave side that the simulator keeps open itself in raw mode (so that the port program
// may close and reopen it, and so that its settings can be read). Standard output goes
// out line by line from here on. False (with a message) when there is none.
struct SimPty {
    int Master = -1, Slave = -1;
    QString Device;
};
bool OpenSimPty(const char* simName, SimPty* pty);
// Prints "PTY <device path>". Call it once everything the simulator writes into the
// settings store at its start is written: whoever reads the line finds them there, and
// what it writes into the store afterwards comes after them.
void AnnouncePty(const QString& device);

// SIGTERM, SIGINT and SIGHUP set the flag (the serving loop ends and the simulator
// cleans up); SIGPIPE is ignored.
void StopOnSignals(volatile sig_atomic_t* flag);

struct SimLineOptions {
    const char* Name = "sim";      // for messages
    uint32_t Baud = 38400;         // the meter's own line settings
    int StopBits = 1;
    unsigned Seed = 1;
    // With a COM name: the line is mapped as that port in the settings store and the
    // port program's PortName (under TAVORIX\<Program>) is set to it.
    std::string AsCom;
    QString Program;
};

class SimLine {
public:
    using Respond = std::function<std::vector<Answer>(const QByteArray& frame, uint64_t nowMs)>;
    using Control = std::function<bool(const std::string& line, std::string* reply)>;

    explicit SimLine(SimLineOptions options) : o_(std::move(options)) {}
    // Opens the pseudo-terminal, maps it as asked and prints its name; false (with a
    // message) when it cannot.
    bool Open();
    // Serves the line until the end; returns the exit code.
    int Run(const Respond& respond, const Control& control);

private:
    SimLineOptions o_;
    int master_ = -1, slave_ = -1;
    ComMapping mapping_;
};

std::string Hex(const QByteArray& b);
bool ParseHex(const std::string& text, QByteArray* out);

// The body of a simulated meter on its line (zel40sim, rtm6xsim), after its
// QCoreApplication: reads the options every one takes (--baud N, --stop 1|2,
// --as-com COMn, --seed N, --fault KIND:CMD|all[:VALUE]) and hands every other to
// `option`, which takes its values through `next` and returns 0 when it took the
// option, -1 when it does not know it, else the exit code; then opens the line and
// serves it. A missing value, a bad fault and an unknown option end with exit code 2.
using OptionReader = std::function<int(const std::string& option, const std::function<std::string()>& next)>;
int RunSimulator(int argc, char** argv, SimLineOptions line, const SimLine::Respond& respond,
                 const SimLine::Control& control, const OptionReader& option);

} // namespace zelsim
