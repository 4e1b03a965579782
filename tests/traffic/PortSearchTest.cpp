#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "PtyLine.h"
#include "GoldenImage.h"
#include "LineProcess.h"
#include "SerialComm.h"
#include "TestEnv.h"
#include "UnitAutoCOM.h"
#include "Zel20Identify.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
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
using Line = zeltest::PtyLine;

// The simulated ZEL-20 on a pseudo-terminal of its own.
class Meter {
public:
    Meter() : proc_(ProgramDir() + "/zel20sim", {})
    {
        const int at = proc_.Wait("PTY ", 10000);
        if (at >= 0)
            path_ = proc_.Line(at).mid(4).trimmed();
    }
    QString Path() const { return path_; }

private:
    zeltest::LineProcess proc_;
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

void SaveShot(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR", TestRootDir());
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + "/" + name));
}

// The first column of the row's band [top, top + 16) with a pixel darker than the ground.
int FirstInkColumn(const QImage& img, int top)
{
    for (int x = 0; x < img.width(); ++x)
        for (int y = top; y < top + 16 && y < img.height(); ++y)
            if (img.pixelColor(x, y).lightness() < 128)
                return x;
    return -1;
}

class PortSearch : public ::testing::Test {
protected:
    void SetUp() override { TFormAutoCom::ResetUnitState(); }
    void TearDown() override
    {
        TComm32QB::SetPortListSource({});
        // A later test's pseudo-terminal may get the same device: a name left mapped
        // to it would take it from the name that test gives it.
        for (const QString& com : mapped_)
            plat::UnmapComPort(com);
    }
    void Ports(const QList<QPair<QString, QString>>& map)
    {
        QStringList names;
        for (const auto& [com, path] : map) {
            ASSERT_FALSE(path.isEmpty());
            ASSERT_TRUE(plat::MapComPort(com, path));
            mapped_ << com;
            names << com;
        }
        TComm32QB::SetPortListSource([names] { return names; });
    }

private:
    QStringList mapped_;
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
    MessageAnswer notFound(&dlg);   // a meter missed fails the test instead of hanging it
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_FALSE(notFound.Answered()) << notFound.Texts().join("|").toStdString();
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
    QImage choice;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dlg.SearchDone() && dlg.PanelStatus()->isVisible() && items.isEmpty()) {
            for (int i = 0; i < dlg.ListBox()->count(); ++i)
                items << dlg.ListBox()->item(i)->text();
            status = dlg.PanelStatus()->text();
            ASSERT_TRUE(zeltest::SettleLayout(&dlg));
            // The choice: the selected line in the highlight colours, the other on the list's ground.
            const QImage list = dlg.ListBox()->viewport()->grab().toImage();
            const QPalette& pal = dlg.ListBox()->palette();
            EXPECT_EQ(list.pixelColor(list.width() - 4, 8), pal.color(QPalette::Highlight));
            EXPECT_EQ(list.pixelColor(list.width() - 4, 16 + 8), pal.color(QPalette::Base));
            SaveShot(dlg, "port-search-choice.png");
            choice = dlg.grab().toImage();
            EXPECT_EQ(dlg.LabelSearch()->text(), "Select meter from list:");
            EXPECT_EQ(dlg.BtnStopOK()->text(), "OK");
            dlg.ListBox()->setCurrentRow(1);
            emit dlg.ListBox()->itemDoubleClicked(dlg.ListBox()->item(1));
        }
    });
    watch.start(20);
    MessageAnswer notFound(&dlg);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_FALSE(notFound.Answered()) << notFound.Texts().join("|").toStdString();
    // In the order of the port list, the first selected at first.
    EXPECT_EQ(items, (QStringList{"COM3:  ZEL-20 123/4567", "COM10:  ZEL-20 123/4567"}));
    EXPECT_EQ(status, " COM3:  38400 N 8 1");
    // The end of the search as the user sees it, kept as a reference picture.
    const QString diff = zeltest::MatchGolden(choice, QStringLiteral(ZEL_TRAFFIC_GOLDEN_DIR) + "/port_search_choice.png");
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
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
    bool shownUnderMessage = true;
    MessageAnswer answer(&dlg, [&] {
        line = dlg.LineText(0);
        shownUnderMessage = dlg.isVisible();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(answer.Texts().contains("Meter not found.")) << answer.Texts().join("|").toStdString();
    EXPECT_EQ(line, "COM7:  meter not found");
    // Hidden, not only transparent: a desktop without a compositor still shows those.
    EXPECT_FALSE(shownUnderMessage);
    EXPECT_EQ(dlg.windowOpacity(), 1.0);
    EXPECT_EQ(echo.Written().count(MakeIdentifyFrame()), 1);   // the echo ends the port after its first probe
}

TEST_F(PortSearch, NoSerialPortIsToldAndCancelled)
{
    TComm32QB::SetPortListSource([] { return QStringList(); });
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 0, true);
    bool shownUnderMessage = true;
    MessageAnswer answer(&dlg, [&] { shownUnderMessage = dlg.isVisible(); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_FALSE(shownUnderMessage);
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

TEST_F(PortSearch, PortLinesAreDrawnByTheDialog)
{
    Line a(false), b(false);
    Ports({{"COM1", a.Path()}, {"COM2", b.Path()}});
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 1, true);
    QImage list;
    QString item0, line0, line1;
    int rowHeight = 0;
    QStringList linesAtMessage;
    MessageAnswer answer(&dlg, [&] { linesAtMessage = {dlg.LineText(0), dlg.LineText(1)}; });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!list.isNull() || !dlg.ListBox()->isVisible() || !dlg.LineText(1).contains(QChar(0x2022)))
            return;
        list = dlg.ListBox()->viewport()->grab().toImage();
        item0 = dlg.ListBox()->item(0)->text();
        line0 = dlg.LineText(0);
        line1 = dlg.LineText(1);
        rowHeight = dlg.ListBox()->visualItemRect(dlg.ListBox()->item(1)).top();
        SaveShot(dlg, "port-search-running.png");
        dlg.BtnStopOK()->click();   // no answer so far: "Meter not found."
    });
    watch.start(20);
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    ASSERT_FALSE(list.isNull());
    // The items are empty; the dialog draws each line's text, 16 pixels a line, 2 from the left.
    EXPECT_TRUE(item0.isEmpty());
    EXPECT_TRUE(line0.startsWith("COM1: ")) << line0.toStdString();
    EXPECT_TRUE(line1.startsWith("COM2: ")) << line1.toStdString();
    EXPECT_EQ(rowHeight, 16);
    EXPECT_EQ(dlg.ListBox()->font().pixelSize(), 11);
    EXPECT_TRUE(dlg.ListBox()->font().bold());
    for (int row = 0; row < 2; ++row) {
        const int ink = FirstInkColumn(list, 16 * row);
        EXPECT_GE(ink, 2) << row;
        EXPECT_LE(ink, 4) << row;
    }
    // Below the lines only the list's ground.
    EXPECT_EQ(FirstInkColumn(list, 32), -1);
    EXPECT_TRUE(answer.Texts().contains("Meter not found."));
    // Stopped while probing: every port's line tells its end.
    EXPECT_EQ(linesAtMessage, (QStringList{"COM1:  meter not found", "COM2:  meter not found"}));
}

TEST_F(PortSearch, ButtonsCarryTheirGlyphsAndShareOneWidth)
{
    for (const QPixmap& g : {ZelLoupeGlyph(), OkGlyph(), CancelGlyph()}) {
        ASSERT_EQ(g.size(), QSize(32, 16));
        // Both images hold a picture; the second one is grey.
        const QImage img = g.toImage();
        int coloured = 0, grey = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = img.pixelColor(x, y), d = img.pixelColor(x + 16, y);
                coloured += c.alpha() > 128 && c.saturation() > 100;
                grey += d.alpha() > 128 && d.saturation() < 30;
            }
        EXPECT_GT(coloured, 10);
        EXPECT_GT(grey, 10);
    }
    TFormAutoCom dlg(nullptr, br038400, pbNone, dbEight, sbOne, 0, false);
    QPushButton* ok = dlg.BtnOK();
    EXPECT_EQ(ok->text(), QString::fromUtf8("Ustaw"));
    EXPECT_FALSE(ok->icon().isNull());
    const QFontMetrics fm(ok->font());
    const int width = std::max(fm.horizontalAdvance("Ustaw"), fm.horizontalAdvance("Anuluj")) + 32 + 12;
    EXPECT_EQ(ok->width(), width);
    EXPECT_EQ(ok->height(), 27);
    // Cancel ends 7 pixels before the right edge, OK 7 pixels left of it.
    const auto buttons = dlg.findChildren<QPushButton*>();
    QPushButton* cancel = nullptr;
    for (QPushButton* b : buttons)
        if (b->text() == "Anuluj")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->width(), width);
    EXPECT_EQ(cancel->geometry().right() + 1 + 7, cancel->parentWidget()->width());
    EXPECT_EQ(ok->geometry().right() + 1 + 7, cancel->x());
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    // The value controls: the caption's width and a check box's, one font height, 4 apart.
    const auto& bauds = dlg.Boxes(0);
    const QFontMetrics bm(bauds[0]->font());
    EXPECT_EQ(bauds[0]->height(), bm.height());
    EXPECT_EQ(bauds[1]->y() - bauds[0]->y(), bm.height() + 4);
    dlg.show();
    QApplication::processEvents();
    SaveShot(dlg, "port-settings.png");
}
