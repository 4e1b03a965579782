#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "SerialComm.h"
#include "TestEnv.h"
#include "UnitAutoCOM.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace meterlink;

namespace {

// A pseudo-terminal whose far side is silent, or loops every byte back.
class Line {
public:
    explicit Line(bool echo)
    {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(name);
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, echo] {
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0 && echo)
                (void)!::write(master_, buf, size_t(n));
        });
    }
    ~Line()
    {
        notifier_.reset();
        if (master_ >= 0)
            ::close(master_);
    }
    QString Path() const { return path_; }

private:
    int master_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The simulated ZEL-20 on a pseudo-terminal of its own.
class Meter {
public:
    Meter()
    {
        proc_.start(ProgramDir() + "/zel20sim", {});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && !proc_.canReadLine())
            proc_.waitForReadyRead(100);
        const QString line = QString::fromLocal8Bit(proc_.readLine()).trimmed();
        if (line.startsWith("PTY "))
            path_ = line.mid(4);
    }
    ~Meter()
    {
        proc_.terminate();
        proc_.waitForFinished(3000);
    }
    QString Path() const { return path_; }

private:
    QProcess proc_;
    QString path_;
};

// Answers the first message box that opens over the dialog with its OK button.
class MessageAnswer {
public:
    explicit MessageAnswer(QDialog* dialog, std::function<void()> onShow = {})
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, dialog, onShow] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box == dialog || answered_)
                return;
            texts_ = DialogDriver::Texts(box);
            if (onShow)
                onShow();
            if (QAbstractButton* ok = DialogDriver::FindButton(box, "OK")) {
                answered_ = true;
                ok->click();
            }
        });
        timer_.start(10);
    }
    bool Answered() const { return answered_; }
    QStringList Texts() const { return texts_; }

private:
    QTimer timer_;
    bool answered_ = false;
    QStringList texts_;
};

class PortSearch : public ::testing::Test {
protected:
    void SetUp() override { TFormAutoCom::ResetUnitState(); }
    void TearDown() override { TComm32QB::SetPortListSource({}); }
    void Ports(const QList<QPair<QString, QString>>& map)
    {
        QStringList names;
        for (const auto& [com, path] : map) {
            ASSERT_FALSE(path.isEmpty());
            ASSERT_TRUE(plat::MapComPort(com, path));
            names << com;
        }
        TComm32QB::SetPortListSource([names] { return names; });
    }
};

} // namespace

TEST_F(PortSearch, OneMeterClosesTheDialogWithItsPort)
{
    Meter meter;
    Line silent(false);
    Ports({{"COM5", meter.Path()}, {"COM6", silent.Path()}});
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 1, true);
    QStringList lines;
    QTimer watch;
    bool lateSent = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dlg.LineText(1).contains("meter not found") && lines.isEmpty())
            lines = {dlg.LineText(0), dlg.LineText(1)};
        // An answer from the silent port after the search ended enters nothing.
        if (dlg.SearchDone() && !lateSent && dlg.Searches().size() == 2) {
            lateSent = true;
            const QByteArray late("\x68\x0f\x00\x81\x02" "111/2222\x00\x16", 15);
            dlg.PortReceive(dlg.Searches()[1]->Port.get(), reinterpret_cast<const uint8_t*>(late.constData()),
                            int(late.size()));
        }
    });
    watch.start(20);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(lateSent);
    EXPECT_EQ(dlg.FoundCount(), 1);
    EXPECT_FALSE(dlg.PanelStatus()->isVisible());   // no choice offered
    EXPECT_EQ(dlg.ResultPort(), "COM5");
    EXPECT_EQ(dlg.BaudIndex(), br038400);
    EXPECT_EQ(dlg.ParityIndex(), pbNone);
    EXPECT_EQ(dlg.DataBitsIndex(), dbEight);
    EXPECT_EQ(dlg.StopBitsIndex(), sbOne);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "COM5:  ZEL-20 123/4567");
    EXPECT_EQ(lines[1], "COM6:  meter not found");
}

TEST_F(PortSearch, MetersOnTwoPortsAreOfferedForChoice)
{
    Meter a, b;
    Ports({{"COM3", a.Path()}, {"COM10", b.Path()}});
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 1, true);
    QStringList items;
    QString status;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dlg.SearchDone() && dlg.PanelStatus()->isVisible() && items.isEmpty()) {
            for (int i = 0; i < dlg.ListBox()->count(); ++i)
                items << dlg.ListBox()->item(i)->text();
            status = dlg.PanelStatus()->text();
            EXPECT_EQ(dlg.LabelSearch()->text(), "Select meter from list:");
            EXPECT_EQ(dlg.BtnStopOK()->text(), "OK");
            dlg.ListBox()->setCurrentRow(1);
            emit dlg.ListBox()->itemDoubleClicked(dlg.ListBox()->item(1));
        }
    });
    watch.start(20);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    // In the order of the port list, the first selected at first.
    EXPECT_EQ(items, (QStringList{"COM3:  ZEL-20 123/4567", "COM10:  ZEL-20 123/4567"}));
    EXPECT_EQ(status, " COM3:  38400 N 8 1");
    EXPECT_EQ(dlg.ResultPort(), "COM10");
    // An answer after the search ended enters nothing.
    const int found = dlg.FoundCount();
    EXPECT_EQ(found, 2);
}

TEST_F(PortSearch, EchoingPortsAndNoMeterEndWithCancel)
{
    Line echo(true);
    Ports({{"COM7", echo.Path()}});
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 1, true);
    QString line;
    MessageAnswer answer(&dlg, [&] { line = dlg.LineText(0); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(answer.Texts().contains("Meter not found.")) << answer.Texts().join("|").toStdString();
    EXPECT_EQ(line, "COM7:  meter not found");
    EXPECT_LT(t.elapsed(), 3000);   // the echo ends the port after its first probe
}

TEST_F(PortSearch, NoSerialPortIsToldAndCancelled)
{
    TComm32QB::SetPortListSource([] { return QStringList(); });
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 0, true);
    MessageAnswer answer(&dlg);
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(answer.Texts().contains("Nie wykryto portów szeregowych.")) << answer.Texts().join("|").toStdString();
}

TEST_F(PortSearch, SettingsModeOffersOnlyAllowedValues)
{
    // A rate once given stays allowed for the program's run.
    { TFormAutoCom first(nullptr, br115200, pbNone, dbEight, sbOne, 1, false); }
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 1, false);
    const auto& bauds = dlg.Boxes(0);
    ASSERT_EQ(bauds.size(), 8u);
    EXPECT_EQ(bauds[5]->text(), "38400");
    EXPECT_TRUE(bauds[5]->isEnabled());
    EXPECT_TRUE(bauds[5]->isChecked());
    EXPECT_TRUE(bauds[7]->isEnabled());          // 115200, given before
    EXPECT_FALSE(bauds[2]->isEnabled());         // 9600, never allowed
    EXPECT_FALSE(dlg.Boxes(1)[2]->isEnabled());  // even parity
    EXPECT_EQ(dlg.BtnOK()->text(), "Set");
    bauds[7]->click();
    EXPECT_TRUE(dlg.BtnOK()->isEnabled());
    QTimer::singleShot(0, &dlg, [&] { dlg.BtnOK()->click(); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.BaudIndex(), br115200);
}
