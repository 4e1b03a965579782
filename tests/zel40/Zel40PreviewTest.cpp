// The preview window of a report: its sections' tab stops, its size and place, Save
// through the save dialog, Clipboard, and previews that live on their own.
#include "Zel40MemoFixtures.h"

#include "ConfBox.h"
#include "Cp1250.h"
#include "DialogDriver.h"
#include "QtPrinters.h"
#include "TestEnv.h"
#include "ZEL40FormPreview.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;

namespace {

QString ReportOf(const zeltest::Zel40File& f)
{
    QBuffer b;
    b.setData(f.Build());
    b.open(QIODevice::ReadOnly);
    TData d;
    EXPECT_EQ(ReadDataFile(b, "\\DANE\\M0001.ZLM", d), 0);
    return ReportText(d, 1);
}

} // namespace

TEST(Zel40Preview, SectionsAndTheirTabStops)
{
    QStringList head, data;
    SplitReportSections("a\tb\r\nMEASURE DATA:\r\nx\ty\tz\r\n", &head, &data);
    EXPECT_EQ(head, QStringList{"a\tb"});
    EXPECT_EQ(data, (QStringList{"MEASURE DATA:", "x\ty\tz"}));
    // Without the header everything is the data section.
    SplitReportSections("a\tb\r\nc\r\n", &head, &data);
    EXPECT_TRUE(head.isEmpty());
    EXPECT_EQ(data, (QStringList{"a\tb", "c"}));

    // Each column as wide as its widest cell followed by a TAB (+8, and +8 for a data
    // line's first cell); the stops add up the point widths; the last cell is not measured.
    auto width = [](const QString& s) { return int(s.size()) * 10; };
    const TTabLayout h = LayoutTabStops({"ab\tc\tlast one", "abcd\tc"}, false, width, 72.0);
    EXPECT_EQ(h.PixelWidths, (std::vector<int>{48, 18}));
    EXPECT_EQ(h.StopsPt, (std::vector<int>{48, 66}));
    const TTabLayout d = LayoutTabStops({"ab\tc"}, true, width, 96.0);
    EXPECT_EQ(d.PixelWidths, (std::vector<int>{36}));
    EXPECT_EQ(d.PointWidths, (std::vector<int>{27}));
}

TEST(Zel40Preview, ShowsSavesAndCopiesTheReport)
{
    QTemporaryDir dir;
    QWidget main;
    TestMemoHost host;
    host.Main = &main;
    host.Dir = dir.path() + "/";
    const QString report = ReportOf(ReportFile(0, 1));
    QPointer<TFormPreview> p = new TFormPreview(nullptr, report, "\\DANE\\M0001.ZLM", host);
    p->show();
    EXPECT_TRUE(p->View()->isVisible());
    EXPECT_EQ(p->windowTitle(), "ZEL40  Preview");
    EXPECT_EQ(p->View()->toPlainText(), QString(report).replace("\r\n", "\n"));
    EXPECT_FALSE(p->HeadLayout().StopsPt.empty());
    EXPECT_GT(p->DataLayout().StopsPt.size(), 9u);   // the bands' columns
    EXPECT_EQ(p->View()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Save proposes the file's name with ".txt"; a write that fails says so (-6).
    host.Answer = [&](const QString&, const QString&) { return dir.path() + "/none/M0001.txt"; };
    ConfirmLanguage = 9;
    DialogDriver fail;
    QString message;
    fail.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    p->BtnSaveClick();
    EXPECT_TRUE(fail.Finished());
    EXPECT_TRUE(message.contains("Error during writing file:")) << message.toStdString();
    EXPECT_EQ(host.Dialogs.back(), dir.path() + "/|M0001.txt");
    host.Answer = [&](const QString&, const QString& name) { return dir.path() + "/" + name; };
    DialogDriver done;
    done.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    p->BtnSaveClick();
    ConfirmLanguage = 21;
    EXPECT_TRUE(done.Finished());
    EXPECT_TRUE(message.contains("Data exported to file")) << message.toStdString();
    EXPECT_EQ(p->FilePath(), dir.path() + "/M0001.txt");
    QFile f(dir.path() + "/M0001.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), plat::ToCp1250(report));

    p->BtnClipbrdClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);

    // Previews live on their own: closing one leaves the other.
    QPointer<TFormPreview> q = new TFormPreview(nullptr, report, "\\DANE\\M0002.ZLM", host);
    q->show();
    p->CloseButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return p.isNull(); }));
    EXPECT_TRUE(q && q->isVisible());
    delete q.data();
}

TEST(Zel40Preview, ALongHistoryIsCappedAtTheWorkArea)
{
    zeltest::Zel40File h = ReportFile(1, 3);
    h.data = QByteArray(7 * 600, '\0');   // 600 records
    TestMemoHost host;
    QWidget browser;
    browser.setGeometry(50, 50, 300, 200);
    browser.show();
    auto* p = new TFormPreview(&browser, ReportOf(h), "\\H.ZLH", host);
    p->show();
    const QRect area = p->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(p->frameGeometry()));
    EXPECT_GE(p->frameGeometry().height(), area.height() - 2);
    delete p;

    // A short report stands right of the browser, at its top.
    auto* q = new TFormPreview(&browser, ReportOf(ReportFile(0, 3)), "\\M.ZLM", host);
    q->show();
    EXPECT_EQ(q->frameGeometry().left(), browser.frameGeometry().right() + 1);
    EXPECT_EQ(q->frameGeometry().top(), browser.frameGeometry().top());
    EXPECT_LT(q->frameGeometry().height(), area.height());
    delete q;
}
