#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
#include <csignal>
#include <random>

#include "LineProcess.h"
#include "Messages.h"
#include "MeterSettings.h"
#include "Registry.h"
#include "SerialComm.h"
#include "TestEnv.h"
#include "VevorMain.h"

using namespace vevor;

TEST(Vevor, ScaleFollowsTheWorkAreaWidth)
{
    struct Case { int width, largest, start; };
    const Case cases[] = {
        {149, 0, 1},   // too narrow even for scale 1: shown at scale 1
        {150, 1, 1},
        {281, 1, 1},
        {282, 2, 2},
        {546, 4, 4},
        {1024, 7, 4},  // the start scale is at most 4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LargestScale(c.width), c.largest) << c.width;
        EXPECT_EQ(StartScale(LargestScale(c.width)), c.start) << c.width;
    }
}

namespace {
QString LogPath() { return TestRootDir() + "/fake_meter.log"; }
QString Log()
{
    QFile f(LogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

TEST(Vevor, ScaleButtonsStayWithinTheLimits)
{
    TFormVevor form(QStringLiteral("/nonexistent/ZEL_Meter"));
    form.SetWorkAreaWidth(1024);       // largest 7
    while (form.Scale() > 1) form.BtnDecScaleClick();
    form.BtnDecScaleClick();
    EXPECT_EQ(form.Scale(), 1);
    form.BtnIncScaleClick();
    EXPECT_EQ(form.Scale(), 2);
    EXPECT_EQ(form.Picture().width(), 132 * 2);
    EXPECT_EQ(form.Picture().height(), 68 * 2);
    while (form.Scale() < 7) form.BtnIncScaleClick();
    form.BtnIncScaleClick();           // the increase goes on past 4 up to the largest
    EXPECT_EQ(form.Scale(), 7);
    form.SetWorkAreaWidth(281);        // largest 1: scale 7 stays, no step reaches 1..1
    form.BtnDecScaleClick();
    EXPECT_EQ(form.Scale(), 7);
}

// The window starts centred on its screen; grown by the scale buttons it keeps the size of
// its scale and is moved back where it would leave the screen's available area; larger than
// the area, it keeps its top-left corner on the area's.
TEST(Vevor, TheGrowingWindowStaysOnItsScreen)
{
    TFormVevor form(QStringLiteral("/nonexistent/ZEL_Meter"));
    form.show();
    const QRect area = form.screen()->availableGeometry();
    const QRect start = form.frameGeometry();
    EXPECT_TRUE(area.contains(start));
    // Centred before it had a frame: off by the frame at most.
    const int frame = std::max(start.width() - form.width(), start.height() - form.height());
    EXPECT_LE(std::abs(start.center().x() - area.center().x()), frame + 1);
    EXPECT_LE(std::abs(start.center().y() - area.center().y()), frame + 1);
    // Scales past the screen's size too.
    form.SetWorkAreaWidth(4 * std::max(area.width(), area.height()));
    enum Where { Stays, AtRight, AtBottom, AtRightAndBottom, AtTopLeft };
    struct Case {
        QPoint from;   // offset of the top-left corner from the area's
        int scale;
        Where where;
    };
    const int w = area.width(), h = area.height();
    const Case cases[] = {
        {{10, 10}, 3, Stays},
        {{w - 300, 10}, 3, AtRight},
        {{10, h - 150}, 3, AtBottom},
        {{w - 100, h - 100}, 5, AtRightAndBottom},
        {{w / 2, 0}, (w - 18) / 132, AtRight},             // as wide as fits
        {{w / 2, h / 2}, (w - 18) / 132 + 1, AtTopLeft},   // wider than the area
        {{0, 0}, (h - 18) / 68 + 1, AtTopLeft},             // taller (and wider) than the area
    };
    for (const Case& c : cases) {
        for (int i = form.Scale(); i > 1; --i)
            form.BtnDecScaleClick();
        form.move(area.topLeft() + c.from);
        for (int i = 1; i < c.scale; ++i)
            form.BtnIncScaleClick();
        ASSERT_EQ(form.Scale(), c.scale) << area.width() << "x" << area.height();
        const QRect f = form.frameGeometry();
        const std::string what = std::to_string(c.from.x()) + "," + std::to_string(c.from.y()) + " scale " +
                                 std::to_string(c.scale) + ": " + std::to_string(f.x()) + "," + std::to_string(f.y());
        EXPECT_EQ(form.width(), 132 * c.scale + 18) << what;   // never smaller than its scale
        EXPECT_EQ(form.Picture().size(), QSize(132 * c.scale, 68 * c.scale)) << what;
        switch (c.where) {
        case Stays:
            EXPECT_EQ(f.topLeft(), area.topLeft() + c.from) << what;
            break;
        case AtRight:
            EXPECT_EQ(f.right(), area.right()) << what;
            EXPECT_EQ(f.top(), area.top() + c.from.y()) << what;
            break;
        case AtBottom:
            EXPECT_EQ(f.bottom(), area.bottom()) << what;
            EXPECT_EQ(f.left(), area.left() + c.from.x()) << what;
            break;
        case AtRightAndBottom:
            EXPECT_EQ(f.bottomRight(), area.bottomRight()) << what;
            break;
        case AtTopLeft:
            EXPECT_EQ(f.left(), area.left()) << what;
            EXPECT_TRUE(f.top() == area.top() || f.bottom() == area.bottom()) << what;
            EXPECT_GE(f.top(), area.top()) << what;
            break;
        }
        if (c.where != AtTopLeft) {
            EXPECT_TRUE(area.contains(f)) << what;
        }
    }
}

TEST(Vevor, PaintsWhatItsChildSharesAndClosesIt)
{
    qputenv("FAKE_METER_LOG", LogPath().toUtf8());
    TFormVevor form(ProgramDir() + "/vevor_fake_meter");
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return Log().contains("SENT"); }));
    ASSERT_TRUE(WaitUntil([&] { return form.Partner() != 0; }));
    EXPECT_TRUE(Log().contains(QString("ARGS TAVORIX_ZEL_SHARE_ParentHandle%1|0 KeyboardOnly "
                                       "TAVORIX_ZEL_SHARE_ChildSendMask6").arg(form.Handle())))
        << Log().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return form.DeviceName() == "ZEL-20 123/4567"; }));
    const int s = form.Scale();
    // The diagonal of dots: display dot (i, i) is packed pixel (i + 2, i + 2).
    ASSERT_TRUE(WaitUntil([&] { return form.Picture().pixel(5 * s, 5 * s) == qRgb(0, 0, 0); }));
    EXPECT_EQ(form.Picture().pixel(6 * s, 5 * s) & 0xFFFFFF, kDeviceColor);
    EXPECT_EQ(form.Picture().pixel(0, 0) & 0xFFFFFF, kDeviceColor);

    form.findChild<QToolButton*>("BtnShowKeyboard")->click();
    EXPECT_TRUE(WaitUntil([&] { return Log().contains("SHOW"); }));
    form.close();
    EXPECT_TRUE(WaitUntil([&] { return Log().contains("CLOSE"); }));
}

TEST(Vevor, NoDeviceNamePaintsGrey)
{
    qputenv("FAKE_METER_LOG", LogPath().toUtf8());
    qputenv("FAKE_METER_DEVICE", "NONE");
    TFormVevor form(ProgramDir() + "/vevor_fake_meter");
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.DeviceName() == "NONE"; }));
    ASSERT_TRUE(WaitUntil([&] { return Log().contains("SENT"); }));
    const int s = form.Scale();
    ASSERT_TRUE(WaitUntil([&] { return form.Picture().pixel(5 * s, 5 * s) == qRgb(0, 0, 0); }));
    EXPECT_EQ(form.Picture().pixel(0, 0) & 0xFFFFFF, kNoDeviceColor);
    qunsetenv("FAKE_METER_DEVICE");
}

namespace {

// The simulated ZEL-20 started and mapped as COM9, and ZEL_Meter set to it; false when the
// simulator gave no line.
bool StartSimulatedMeter(QProcess& sim)
{
    zeltest::EndWithThisProcess(sim);
    sim.start(ProgramDir() + "/zel20sim", {});
    if (!sim.waitForStarted(20000)) return false;
    QString pty;
    if (!WaitUntil([&] {
            const QByteArray line = sim.canReadLine() ? sim.readLine() : QByteArray();
            if (line.startsWith("PTY ")) pty = QString::fromUtf8(line.mid(4)).trimmed();
            return !pty.isEmpty();
        }))
        return false;
    plat::MapComPort(QStringLiteral("COM9"), pty);
    plat::RegKey key(zelmeter::MeterSettingsKey(), true);
    key.WriteInteger(QStringLiteral("PortType"), 1);
    key.WriteString(QStringLiteral("PortName"), QStringLiteral("COM9"));
    return true;
}

} // namespace

// The whole road: ZEL_Vevor starts the real ZEL_Meter, which serves the simulated ZEL-20 on a
// pseudo-terminal and shares its display; the window paints it and closes ZEL_Meter on close.
TEST(VevorE2E, ShowsTheSimulatedDisplay)
{
    QProcess sim;
    ASSERT_TRUE(StartSimulatedMeter(sim));

    pid_t meterPid = 0;
    {
        TFormVevor form(ProgramDir() + "/ZEL_Meter");
        form.show();
        ASSERT_TRUE(WaitUntil([&] { return form.Partner() != 0; }, 15000));
        meterPid = plat::WindowProcessId(form.Partner());
        EXPECT_TRUE(WaitUntil([&] { return form.DeviceName() == "ZEL-20 123/4567"; }, 15000))
            << form.DeviceName().toStdString();
        // The display shows dark dots on the light green background of a connected meter.
        const auto hasDots = [&] {
            const QImage& p = form.Picture();
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x)
                    if ((p.pixel(x, y) & 0xFFFFFF) == 0) return true;
            return false;
        };
        EXPECT_TRUE(WaitUntil(hasDots, 15000));
        EXPECT_EQ(form.Picture().pixel(0, 0) & 0xFFFFFF, kDeviceColor);
        form.close();
    }
    ASSERT_GT(meterPid, 0);
    EXPECT_TRUE(WaitUntil([&] { return ::kill(meterPid, 0) != 0; })) << "ZEL_Meter still runs";
    if (::kill(meterPid, 0) == 0) ::kill(meterPid, SIGKILL);
    sim.kill();
    sim.waitForFinished(3000);
}

// The runtime folder removed again and again at random moments under ZEL_Vevor and its
// ZEL_Meter: the pair holds (neither takes the other for gone), and the display goes on.
TEST(VevorE2E, RemovalsOfTheRuntimeFolderEndNoPair)
{
    QProcess sim;
    ASSERT_TRUE(StartSimulatedMeter(sim));
    TFormVevor form(ProgramDir() + "/ZEL_Meter");
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.Partner() != 0; }, 15000));
    const plat::HWND partner = form.Partner();
    const pid_t meterPid = plat::WindowProcessId(partner);
    ASSERT_GT(meterPid, 0);
    ASSERT_TRUE(WaitUntil([&] { return form.DeviceName() == "ZEL-20 123/4567"; }, 15000));
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    std::mt19937 random(std::random_device {}());
    for (int removal = 0; removal < 25; ++removal) {
        RunEventsFor(100 + int(random() % 600));
        QDir(top).removeRecursively();
        ASSERT_EQ(form.Partner(), partner) << "removal " << removal;
        ASSERT_EQ(::kill(meterPid, 0), 0) << "ZEL_Meter ended after removal " << removal;
    }
    // Its watchdog looks every 5 s: past that, both are still there, the display too.
    RunEventsFor(6000);
    EXPECT_EQ(form.Partner(), partner);
    EXPECT_EQ(::kill(meterPid, 0), 0) << "ZEL_Meter ended";
    EXPECT_EQ(form.DeviceName(), "ZEL-20 123/4567");
    form.close();
    EXPECT_TRUE(WaitUntil([&] { return ::kill(meterPid, 0) != 0; })) << "ZEL_Meter still runs";
    if (::kill(meterPid, 0) == 0) ::kill(meterPid, SIGKILL);
    sim.kill();
    sim.waitForFinished(3000);
}
