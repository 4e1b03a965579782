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
// Prints "PTY <device path>" first (with --as-com once the mapping and the port are in
// the settings store); then "RX <hex> @<ms>" for every whole frame it takes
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
// and "ERR <line>" for a line it does not know; it ends on "quit", SIGTERM, SIGINT or
// SIGHUP, and drops its COM mapping then.
#include "SimLine.h"
#include "Zel40Sim.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zelsim;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Zel40Sim sim;
    SimLineOptions line;
    line.Name = "zel40sim";
    line.Program = QStringLiteral("ZEL40");
    auto control = [&](const std::string& cmd, std::string* reply) { return sim.Control(cmd, reply); };
    return RunSimulator(
        argc, argv, line, [&](const QByteArray& frame, uint64_t now) { return sim.Respond(frame, now); }, control,
        [&](const std::string& a, const std::function<std::string()>& next) {
            if (a == "--mode") {
                sim.Mode = static_cast<uint8_t>(std::atoi(next().c_str()));
            } else if (a == "--functions") {
                sim.Functions = static_cast<uint16_t>(std::strtol(next().c_str(), nullptr, 0));
            } else if (a == "--media") {
                const int slot = std::atoi(next().c_str());
                const int kind = std::atoi(next().c_str());
                std::string err;
                if (!sim.LoadMedium(slot, kind, QString::fromLocal8Bit(next().c_str()), &err)) {
                    std::fprintf(stderr, "zel40sim: %s\n", err.c_str());
                    return 2;
                }
            } else {
                return -1;
            }
            return 0;
        });
}
