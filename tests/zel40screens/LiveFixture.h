#pragma once
// ZEL40's main window with its screens in the test process, on the simulated ZEL-40
// (zel40sim on a pseudo-terminal mapped as a COM port); and poll replies built for the
// screens' tests without a meter.
#include "LineProcess.h"
#include "Registry.h"
#include "SerialComm.h"
#include "TestEnv.h"
#include "WidgetEnv.h"
#include "ZEL40Cmd.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenSet.h"
#include "ZEL40Settings.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <ostream>
#include <memory>

// QString in the failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace zel40test {

// A poll reply (0x82) of a mode, its readings zero but those the test sets.
class PollFrame {
public:
    explicit PollFrame(int mode, uint16_t status = 0) : status_(status)
    {
        data_ = QByteArray(zel40::PollReplyLength(mode) - 8, '\0');   // from byte 7 to the end byte
        data_[30] = char(mode);
        Byte(38, 5);
    }
    PollFrame& Byte(int at, int value)
    {
        data_[at - 7] = char(value);
        return *this;
    }
    PollFrame& Level(int at, int value)
    {
        data_[at - 7] = char(value & 0xFF);
        data_[at - 6] = char((value >> 8) & 0xFF);
        return *this;
    }
    PollFrame& Duration(uint32_t seconds)
    {
        for (int k = 0; k < 4; ++k)
            data_[19 - 7 + k] = char((seconds >> (8 * k)) & 0xFF);
        return *this;
    }
    QByteArray Frame() const
    {
        QByteArray d;
        d.append(char(status_ & 0xFF));
        d.append(char(status_ >> 8));
        return zel40::MakeFrame(0x82, zel40::kDeviceTypeZel40, d + data_);
    }
    operator QByteArray() const { return Frame(); }

private:
    uint16_t status_;
    QByteArray data_;
};

// The main window with the screens, not connected; its language by code.
inline std::unique_ptr<zel40::TMainForm> MakeMainWindow(int languageCode = 1033)
{
    plat::RegKey(zel40::SettingsKey(), true).WriteInteger(QStringLiteral("Language"), languageCode);
    auto form = std::make_unique<zel40::TMainForm>(QStringList{}, zel40::CreateZel40Windows());
    form->OnQuit = [] {};
    form->Start();
    EXPECT_TRUE(ShowActive(*form));
    return form;
}

class LiveFixture {
public:
    static constexpr const char* kCom = "COM47";
    std::unique_ptr<zeltest::LineProcess> sim;
    std::unique_ptr<zel40::TMainForm> form;

    ~LiveFixture()
    {
        if (::testing::Test::HasFailure() && sim)
            std::cerr << "The simulator's log:\n" << sim->Dump().toStdString() << '\n';
        form.reset();
        plat::UnmapComPort(QString::fromLatin1(kCom));
    }

    // The simulator, then the window connected to it once it polls.
    bool Start(const QStringList& simArgs = {}, int languageCode = 1033)
    {
        sim = std::make_unique<zeltest::LineProcess>(ProgramDir() + "/zel40sim", simArgs);
        const int at = sim->Wait("PTY ", 20000);
        if (at < 0)
            return false;
        plat::MapComPort(QString::fromLatin1(kCom), sim->Line(at).mid(4));
        form = MakeMainWindow(languageCode);
        const int index = form->DeviceChoices().indexOf(QString::fromLatin1(kCom));
        if (index < 1)
            return false;
        form->ChooseDevice(index);
        // Settled: identified, the settings read, the first poll's mode on the screens and
        // the history setup that mode asks for read (a reply still on its way would answer
        // a read the test asks for next).
        return WaitUntil(
            [&] {
                const zel40::TMeterData& m = form->Meter();
                return m.Identified && m.SettingsKnown && form->ScreenMode() >= 0 && m.HistSetupKnown &&
                       !m.HistSetupReadPending;
            },
            10000);
    }

    // A control line, once the simulator took it.
    void Ctl(const QString& line) { ASSERT_GE(sim->Control(line), 0) << line.toStdString(); }

    // Waits for the next n poll replies the simulator sends, each shown by the window.
    bool Polls(int n, int ms = 20000)
    {
        int from = int(sim->Lines().size());
        const int shown = form->PollsShown();
        for (int k = 0; k < n; ++k) {
            const int at = sim->WaitMatch(QStringLiteral("^TX 68 .. .. 82 "), ms, from);
            if (at < 0)
                return false;
            const QString line = sim->Line(at);
            const QByteArray frame = QByteArray::fromHex(line.mid(3, line.indexOf(QLatin1String(" @")) - 3).toLatin1());
            // Shown, and not only an equal one before it.
            if (!WaitUntil([&] { return form->PollsShown() > shown + k && form->Scheduler().LastPoll() == frame; }, ms))
                return false;
            from = at + 1;
        }
        QApplication::processEvents();
        return true;
    }

    // The first frame the window sent from the simulator's line `from` on that starts
    // with the bytes (hexadecimal with blanks, e.g. "03 1A 01"), or -1.
    int Sent(const QString& hex, int from = 0, int ms = 20000) const
    {
        return sim->WaitMatch(QStringLiteral("^RX 68 .. .. ") + QRegularExpression::escape(hex) + QStringLiteral("[ @]"),
                              ms, from);
    }
    int Mark() const { return int(sim->Lines().size()); }
};

} // namespace zel40test
