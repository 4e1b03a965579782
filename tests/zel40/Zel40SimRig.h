#pragma once
// The scheduler on the serial port component against the simulated ZEL-40 on a
// pseudo-terminal (mapped as COM41), with a host of the test's choice.
#include "Zel40TestHost.h"

#include "Comm32QB.h"
#include "LineProcess.h"
#include "SerialComm.h"
#include "System.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace zel40test {

// The serial port that notes when the scheduler hands it each poll (its pace as the
// scheduler keeps it, before the line and the simulator add their own delays).
class PacedPort : public zel40::TCommMeterPort {
public:
    using TCommMeterPort::TCommMeterPort;
    bool Write(const uint8_t* bytes, int count) override
    {
        const bool taken = TCommMeterPort::Write(bytes, count);
        if (taken && count > 3 && bytes[3] == 0x02)
            PollWrites.push_back(plat::GetTickCount());
        return taken;
    }
    std::vector<uint32_t> PollWrites;   // written on the main thread only
};

struct Zel40SimRig {
    std::unique_ptr<zeltest::LineProcess> sim;
    std::unique_ptr<meterlink::TComm32QB> comm;
    std::unique_ptr<PacedPort> port;
    std::unique_ptr<zel40::TMeterScheduler> sched;

    // respTime: the port's fixed response time-out (ms); baud: the line's rate index
    // (the simulator's --baud must agree).
    bool Start(zel40::TSchedulerHost* host, const QStringList& args = {}, uint32_t respTime = 5000,
               meterlink::TBaudRate baud = meterlink::br038400)
    {
        using meterlink::TComm32QB;
        sim = std::make_unique<zeltest::LineProcess>(ProgramDir() + "/zel40sim", args);
        const int at = sim->Wait("PTY ", 20000);
        if (at < 0)
            return false;
        plat::MapComPort(QStringLiteral("COM41"), sim->Line(at).mid(4));
        comm = std::make_unique<TComm32QB>(nullptr, 1);
        comm->UseThreadLock = true;
        comm->SetTimeOut(5);
        comm->FixedRespTime = respTime;
        comm->SetSizeBufRXD(4096);
        comm->SetBaudRate(baud);
        port = std::make_unique<PacedPort>(comm.get());
        sched = std::make_unique<zel40::TMeterScheduler>(port.get(), host);
        comm->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) { sched->ComReceive(b, n); });
        comm->SetOnTxdEmpty([this](TComm32QB*, const uint8_t* b, int n) { sched->ComTxdEmpty(b, n); });
        comm->SetOnCOMStatus([this](TComm32QB*, int code, const QString& t) {
            if (sched)
                sched->ComStatus(code, t);
        });
        sched->Start();
        sched->SetAutoMode(true);
        comm->SetCOMPort(QStringLiteral("COM41"));
        sched->PortChanged();
        sched->SendNextCommand(true);
        return comm->PortHandle() != nullptr;
    }
    void Stop()
    {
        if (::testing::Test::HasFailure() && sim)
            std::cerr << "The simulator's log:\n" << sim->Dump().toStdString() << '\n';
        if (sched)
            sched->Shutdown();
        comm.reset();
        sched.reset();
    }
    zel40::TMeterData& M() { return sched->Meter(); }
    // A control line, once the simulator took it: the index of its answer, -1 when none.
    int Ctl(const QString& line) { return sim->Control(line); }
    // Index of the next simulator line from `from` with the frame, or -1.
    int Rx(const QString& hex, int from = 0, int ms = 20000) { return sim->Wait("RX " + hex + " @", ms, from); }
    void Mark(const std::function<void(zel40::TMeterData&)>& f)
    {
        sched->HoldSending();
        f(M());
        sched->ReleaseSending();
    }
    bool Identified() { return WaitUntil([&] { return M().Identified && M().StatusKnown; }); }
};

} // namespace zel40test
