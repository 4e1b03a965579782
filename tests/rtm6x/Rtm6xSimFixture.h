#pragma once
// RTM6x's main window in the test process against the simulated RTM-6x (rtm6xsim) on a
// pseudo-terminal, mapped as COM47; the program's language English unless told.
#include "LineProcess.h"
#include "RTM6xMain.h"
#include "RTM6xSettings.h"
#include "Registry.h"
#include "SerialComm.h"
#include "System.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace rtm6xtest {

class Rtm6xSimFixture : public ::testing::Test {
protected:
    std::unique_ptr<zeltest::LineProcess> sim;
    std::unique_ptr<rtm6x::TMainForm> form;

    // The simulator as COM47 (`simArgs` on its command line), `before` control lines
    // first; the main window with the windows given.
    void Start(const QStringList& params = {}, const QStringList& before = {}, bool choosePort = true,
               std::unique_ptr<rtm6x::TRtm6xWindows> windows = nullptr, const QStringList& simArgs = {},
               int language = 1033)
    {
        sim = std::make_unique<zeltest::LineProcess>(::ProgramDir() + "/rtm6xsim", simArgs);
        const int at = sim->Wait("PTY ", 20000);
        ASSERT_GE(at, 0);
        plat::MapComPort(QStringLiteral("COM47"), sim->Line(at).mid(4));
        for (const QString& l : before)
            Ctl(l);
        plat::RegKey key(rtm6x::SettingsKey(), true);
        key.WriteString(QStringLiteral("PortName"), choosePort ? QStringLiteral("COM47") : QString());
        key.WriteInteger(QStringLiteral("Language"), language);
        form = std::make_unique<rtm6x::TMainForm>(params, std::move(windows));
        form->OnQuit = [] {};
        form->Start();
    }
    void TearDown() override
    {
        if (HasFailure() && sim)
            std::cerr << "The simulator's log:\n" << sim->Dump().toStdString() << '\n';
        form.reset();
        plat::UnmapComPort(QStringLiteral("COM47"));
        plat::UnmapComPort(QStringLiteral("COM48"));
    }
    void Ctl(const QString& line) { ASSERT_GE(sim->Control(line), 0) << line.toStdString(); }
    bool Polling() { return WaitUntil([&] { return form->Meter().Connected && form->Meter().PollSeen; }, 20000); }
    // How many frames starting with the hex the simulator's log shows (so far as this
    // program has read it) ...
    int CountRx(const QString& hex) const
    {
        int n = 0;
        for (const QString& l : sim->Lines())
            n += l.startsWith("RX " + hex);
        return n;
    }
    // ... and how many it took up to now: its log caught up first.
    int TakenRx(const QString& hex)
    {
        EXPECT_GE(sim->Control(QStringLiteral("state")), 0);
        return CountRx(hex);
    }
    // The line of the simulator's log where it took the frame (hex from its start), -1.
    int Rx(const QString& hex, int from = 0, int ms = 20000) { return sim->Wait("RX " + hex + " @", ms, from); }
};

} // namespace rtm6xtest
