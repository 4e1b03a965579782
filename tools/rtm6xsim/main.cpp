// rtm6xsim: a simulated RTM-6x sound level meter on a pseudo-terminal.
//
//   rtm6xsim [--baud N] [--stop 1|2] [--memory FILE] [--fault KIND:CMD|all[:VALUE]]...
//            [--as-com COMn] [--seed N]
//
// The meter answers only while the line runs at its own baud rate (38400 unless told)
// and stop bits (1); its answers go out at the line's byte rate. With --as-com the
// line is mapped as that COM port in the settings store and chosen as RTM6x's port
// until the simulator ends ("quit", SIGTERM, SIGINT or SIGHUP).
// --memory reads control lines from a file (cells and histories, see below).
//
// It answers identification (1), poll (2), start/stop (3), calibration (4), clock (5),
// weightings (6), delete (7, types 2..4 only with their guard pair), memory cells
// (8: read, refused from a cell beyond the last one; store), recording setup (9),
// history header (10) and records (11), and in service mode (96 with the guard)
// parameters (97), contrast (98), serial number (99) and FLASH pages (112: 4096 pages of
// 528 bytes). Frames of another device code are refused; no answer is longer than
// 4096 bytes (cells and records are cut to fit).
//
// Prints "PTY <device path>" first (with --as-com once the mapping and the port are in
// the settings store); then "RX <hex> @<ms>" for every whole frame it takes
// ("IGNORED ..." when the line's settings are not its own) and "TX <hex> @<ms>" for every
// frame it answers. Control lines on standard input (or in the memory file):
//   measuring 0|1, measured S, power 0|1, batanim 0|1, battery B, service 0|1,
//   recording 0|1, another 0|1 (a second identity answers), histories 0|1,
//   serial N YEAR, ident NAME|LINE|...|FIRMWARE, clock 0|1, clockshift MS,
//   level I V (I 0..6: L, Lmx, Lmn, LCPk, LCMPk, Leq, LE), leq1s V, range RMS PEAK,
//   weighting F T, cal LEVEL FACTOR, over A B, remaining SECONDS,
//   setup INTERVAL P1 P2 P3 P4 AUTO, calsteps N, calresult S, params MIC LANG CONTRAST HIST,
//   cells LAST, cell N HEX45, cellgen N [M], empty N [M], nocells,
//   history N HEADER28HEX RECORDSHEX, histgen N INTERVAL PARAMS RECORDS (PARAMS as "41"),
//   nohistory N, nohistories,
//   fault silent|delay|split|garbage|stray|device|short|refuse CMD|all [VALUE],
//   clear CMD|all, state, memory, quit.
// It answers "OK" (or the asked state) and "ERR <line>" for a line it does not know.
#include "Rtm6xSim.h"
#include "SimLine.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace zelsim;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Rtm6xSim sim;
    SimLineOptions line;
    line.Name = "rtm6xsim";
    line.Program = QStringLiteral("RTM6x");
    auto control = [&](const std::string& cmd, std::string* reply) { return sim.Control(cmd, reply); };
    return RunSimulator(
        argc, argv, line, [&](const QByteArray& frame, uint64_t now) { return sim.Respond(frame, now); }, control,
        [&](const std::string& a, const std::function<std::string()>& next) {
            if (a != "--memory")
                return -1;
            // The memory image: control lines, one a line.
            const std::string path = next();
            std::ifstream in(path);
            if (!in) {
                std::fprintf(stderr, "rtm6xsim: cannot read %s\n", path.c_str());
                return 2;
            }
            std::string l, reply;
            for (int n = 1; std::getline(in, l); ++n) {
                if (!sim.Control(l, &reply)) {
                    std::fprintf(stderr, "rtm6xsim: %s:%d: %s\n", path.c_str(), n, l.c_str());
                    return 2;
                }
            }
            return 0;
        });
}
