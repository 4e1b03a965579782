// ZEL-40 measurement and history files to text reports: the reports of every type in
// both languages against their reference files, the checks of a file with their result
// codes, and the export through the save dialog.
#include "Zel40MemoFixtures.h"

#include "ConfBox.h"
#include "Cp1250.h"
#include "DialogDriver.h"
#include "GoldenImage.h"
#include "Messages.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;

namespace {

class Zel40Memo : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

int Read(const QByteArray& bytes, TData& d, const QString& path = "\\M0001.ZLM")
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return ReadDataFile(b, path, d);
}

QString Report(const zeltest::Zel40File& f, int lang)
{
    TData d;
    EXPECT_EQ(Read(f.Build(), d), 0);
    return ReportText(d, lang);
}

QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(Zel40Memo, ReportsOfEveryTypeInBothLanguages)
{
    for (int kind = 0; kind < 2; ++kind)
        for (int type = 0; type < 4; ++type)
            for (int lang = 0; lang < 2; ++lang) {
                const QString name = QString("%1%2-%3").arg(kind ? "hist" : "meas").arg(type).arg(lang ? "en" : "pl");
                const QByteArray bytes = plat::ToCp1250(Report(ReportFile(kind, type), lang));
                EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << name.toStdString();
                const QString differs = zeltest::MatchGoldenBytes(bytes, QString(ZEL_ZEL40_GOLDEN_DIR) + "/" + name + ".txt");
                EXPECT_TRUE(differs.isEmpty()) << differs.toStdString();
            }
}

TEST_F(Zel40Memo, DamagedFilesGiveTheirCodes)
{
    using Change = std::function<void(zeltest::Zel40File&, QByteArray&)>;
    const auto none = [](zeltest::Zel40File&, QByteArray&) {};
    const struct {
        const char* what;
        int kind, type;
        Change before;   // on the builder
        Change after;    // on the bytes
        int code;
    } cases[] = {
        {"kind text of another letter case", 0, 0, none, [](auto&, QByteArray& b) { b.replace(0, 11, "zel-40 MEAS"); }, 0},
        {"version 1.99", 0, 1, [](zeltest::Zel40File& f, QByteArray&) { f.version = "1.99"; }, none, 0},
        {"not a ZEL-40 file", 0, 0, none, [](auto&, QByteArray& b) { b.replace(0, 11, "ZEL-20 meas"); }, -2},
        {"empty file", 0, 0, none, [](auto&, QByteArray& b) { b.clear(); }, -2},
        {"version 2.0", 1, 0, [](zeltest::Zel40File& f, QByteArray&) { f.version = "2.0"; }, none, -3},
        {"identification without a slash", 0, 0, [](zeltest::Zel40File& f, QByteArray&) { f.serial = "12345"; }, none, -1},
        {"identification not numbers", 0, 0, [](zeltest::Zel40File& f, QByteArray&) { f.serial = "12/x"; }, none, -1},
        {"values offset past the end", 0, 0, none, [](auto&, QByteArray& b) { Set32(b, 12 + 5 + 7 + 9, 99999); }, -1},
        {"values offset inside the settings", 0, 0,
         [](zeltest::Zel40File& f, QByteArray&) { f.comment = ""; f.dataOffsetShift = -5; }, none, -1},
        {"measurement of type 4", 0, 0, none, [](auto&, QByteArray& b) { b[12 + 5 + 7 + 9 + 4 + 26] = 4; }, -1},
        {"history of type 5", 1, 0, none, [](auto&, QByteArray& b) { b[12 + 5 + 7 + 9 + 4 + 22] = 5; }, -1},
        {"header cut short", 0, 0, none, [](auto&, QByteArray& b) { b.truncate(12 + 5 + 7 + 9 + 4 + 20); }, -1},
        {"measurement values cut short", 0, 2, none, [](auto&, QByteArray& b) { b.chop(10); }, -1},
        {"history without values", 1, 1, [](zeltest::Zel40File& f, QByteArray&) { f.data.clear(); }, none, -1},
        {"weighting code 3", 0, 0, [](zeltest::Zel40File& f, QByteArray&) { f.settings[5] = 3; }, none, -1},
        {"band weighting code 3", 1, 2, [](zeltest::Zel40File& f, QByteArray&) { f.settings[4] = 3; }, none, -1},
        {"interval index 9", 1, 3, [](zeltest::Zel40File& f, QByteArray&) { f.settings[16] = 9; }, none, -1},
        {"no parameter code", 1, 0, [](zeltest::Zel40File& f, QByteArray&) { f.settings[27] = 0; }, none, -1},
    };
    for (const auto& c : cases) {
        zeltest::Zel40File f = ReportFile(c.kind, c.type);
        QByteArray unused;
        c.before(f, unused);
        QByteArray bytes = f.Build();
        c.after(f, bytes);
        TData d;
        EXPECT_EQ(Read(bytes, d), c.code) << c.what;
    }
}

TEST_F(Zel40Memo, FieldsAsTheReportShowsThem)
{
    // The identification loses leading zeros; 65535 is unset.
    const struct {
        const char* in;
        const char* shown;
    } idents[] = {{"0012/2009", "12/2009"}, {"65535/2009", "FFFF/2009"}, {"0/0", "0/0"}, {"007/65535", "7/FFFF"}};
    for (const auto& id : idents) {
        zeltest::Zel40File f = ReportFile(0, 0);
        f.serial = id.in;
        TData d;
        ASSERT_EQ(Read(f.Build(), d), 0) << id.in;
        EXPECT_EQ(d.Ident, id.shown) << id.in;
    }

    // A history of type 1 with the codes 3, 0, 1 has one parameter (eq) and records of
    // 9 x 2 + 1 bytes; 100 bytes of values hold 5 of them.
    zeltest::Zel40File h = ReportFile(1, 1);
    h.settings[18] = 3;
    h.settings[19] = 0;
    h.settings[20] = 1;
    h.settings[17] = 0;   // counts as 1 s for the analysers
    h.data = QByteArray(100, '\0');
    TData d;
    ASSERT_EQ(Read(h.Build(), d), 0);
    EXPECT_EQ(d.ParamCount, 1);
    EXPECT_EQ(d.RecordSize, 19);
    EXPECT_EQ(d.RecordCount, 5u);
    EXPECT_EQ(d.IntervalMs, 1000u);
    EXPECT_TRUE(ReportValuesText(d, 1).contains("\r\n07:08:13\tNO\t"));

    // Of type 0, index 0 is 100 ms: times with tenths.
    zeltest::Zel40File h0 = ReportFile(1, 0);
    ASSERT_EQ(Read(h0.Build(), d), 0);
    EXPECT_EQ(d.IntervalMs, 100u);
    const QString values = ReportValuesText(d, 0);
    EXPECT_TRUE(values.contains("\r\n07:08:09.0\tNIE\t")) << values.toStdString();
    EXPECT_TRUE(values.contains("\r\n07:08:09.3\tNIE\t")) << values.toStdString();

    // Durations.
    EXPECT_EQ(ReportDurationText(3725), "1h 02min 05s");
    EXPECT_EQ(ReportDurationText(125), "2min 05s");
    EXPECT_EQ(ReportDurationText(5), "5s");
    EXPECT_EQ(ReportDurationText(0), "0s");
    // records x interval does not wrap in 32 bits: 3 000 000 records of 60 s.
    zeltest::Zel40File longHist = ReportFile(1, 3);
    longHist.settings[16] = 8;
    longHist.settings[18] = longHist.settings[19] = 0;
    ASSERT_EQ(Read(longHist.Build(), d), 0);
    d.RecordCount = 3000000;
    EXPECT_TRUE(ReportHeaderText(d, 1).contains("Measurement duration: \t50000h 00min 00s\r\n"));

    // The comment: leading line ends and trailing blanks gone, its lines in the value column.
    zeltest::Zel40File c = ReportFile(0, 3);
    c.comment = "\r\nline1\r\nline2\r\n \t";
    ASSERT_EQ(Read(c.Build(), d), 0);
    EXPECT_TRUE(ReportHeaderText(d, 1).endsWith("Comment: \tline1\r\n\tline2\r\n"));
    c.comment = "";
    ASSERT_EQ(Read(c.Build(), d), 0);
    EXPECT_TRUE(ReportHeaderText(d, 0).endsWith("Komentarz: \tbrak\r\n"));
}

TEST_F(Zel40Memo, BandTotalsOfHistoryRecords)
{
    // Two bands of 80.00 dB and the rest missing: 83.01 dB; no valid band: no value.
    zeltest::Zel40File h = ReportFile(1, 1);
    h.settings[18] = 3;
    h.settings[19] = h.settings[20] = 0;
    QByteArray rec(19, '\0');
    for (int b = 0; b < 9; ++b)
        Set16(rec, 1 + 2 * b, b < 2 ? 8000 : -32768);
    QByteArray empty(19, '\0');
    for (int b = 0; b < 9; ++b)
        Set16(empty, 1 + 2 * b, -32768);
    h.data = rec + empty;
    TData d;
    ASSERT_EQ(Read(h.Build(), d), 0);
    const QStringList lines = ReportValuesText(d, 1).split("\r\n");
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[3].endsWith("\t80.00\t80.00\t\t\t\t\t\t\t\t83.01")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].endsWith("\t\t\t\t\t\t\t\t\t")) << lines[4].toStdString();
}

TEST_F(Zel40Memo, ExportThroughTheSaveDialog)
{
    QTemporaryDir dir;
    QWidget main;
    TestMemoHost host;
    host.Main = &main;
    host.Dir = dir.path() + "/gone/";        // no longer there: the default is made
    host.Default = dir.path() + "/ZEL40/";
    const QString file = dir.path() + "/M0007.ZLM";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ReportFile(0, 0).Build());
    }
    const QFile::Permissions mode = QFileInfo(file).permissions();

    // A missing file, a folder that cannot be read as a file, then the good one: the
    // dialog proposes its name with ".txt" in the export folder; "Data exported".
    DialogDriver drv;
    QStringList messages;
    drv.Inspect([&](QWidget* dlg) { messages << DialogDriver::Texts(dlg).join("|"); }).Click("OK");
    drv.Inspect([&](QWidget* dlg) { messages << DialogDriver::Texts(dlg).join("|"); }).Click("OK");
    drv.WaitFor([](QWidget* dlg) { return dlg->objectName() == "SaveDialog"; }).Key(Qt::Key_Return);
    drv.Inspect([&](QWidget* dlg) { messages << DialogDriver::Texts(dlg).join("|"); }).Click("OK");
    const int n = ExportFileList({dir.path() + "/NONE.ZLM", dir.path(), file}, host);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(n, 1);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].contains("File not found:")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("Data reading error in file:")) << messages[1].toStdString();
    EXPECT_TRUE(messages[2].contains("Data exported to file")) << messages[2].toStdString();
    ASSERT_EQ(host.Dialogs.size(), 1);
    EXPECT_EQ(host.Dialogs[0], dir.path() + "/ZEL40/|M0007.txt");
    const QByteArray written = FileBytes(dir.path() + "/ZEL40/M0007.txt");
    EXPECT_TRUE(written.startsWith("Data file: \t" + file.toUtf8() + "\r\n"));
    EXPECT_EQ(host.Dir, dir.path() + "/ZEL40/");
    EXPECT_EQ(QFileInfo(file).permissions(), mode);   // read as it was

    // Saving over it asks first (the question opens inside the dialog's Enter, so a
    // second driver answers it); No keeps the dialog, Yes writes.
    auto saveDialog = [](QWidget* dlg) { return dlg->objectName() == "SaveDialog"; };
    auto question = [](QWidget* dlg) { return dlg->inherits("TConfirmForm"); };
    DialogDriver again, answer;
    again.WaitFor(saveDialog).Key(Qt::Key_Return).WaitFor(saveDialog).Key(Qt::Key_Return).Click("OK");
    answer.WaitFor(question).Inspect([&](QWidget* dlg) { messages << DialogDriver::Texts(dlg).join("|"); });
    answer.Click("No").WaitFor(question).Click("Yes");
    ConfirmLanguage = 9;
    EXPECT_EQ(ExportFileList({file}, host), 1);
    ConfirmLanguage = 21;
    EXPECT_TRUE(again.Finished());
    EXPECT_TRUE(answer.Finished());
    EXPECT_TRUE(messages.back().contains("already exists.")) << messages.back().toStdString();
}

TEST_F(Zel40Memo, ShiftOpensTheEditorCtrlTheSpreadsheet)
{
    QTemporaryDir dir;
    QWidget main;
    TestMemoHost host;
    host.Main = &main;
    host.Dir = dir.path() + "/";
    const QString target = dir.path() + "/R.txt";
    host.Answer = [&](const QString&, const QString&) { return target; };
    const QByteArray file = ReportFile(1, 2).Build();
    auto run = [&] {
        QBuffer b;
        b.setData(file);
        b.open(QIODevice::ReadOnly);
        return ExportDataFile(b, "\\H0001.ZLH", false, host);
    };

    // Shift: the editor, no message.
    host.Keys = Qt::ShiftModifier;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(host.Editor, QStringList{target});
    // Ctrl with a spreadsheet that opens it: no message either.
    host.Keys = Qt::ControlModifier;
    host.SpreadsheetOpens = true;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(host.Spreadsheet, QStringList{target});
    // Ctrl without a spreadsheet: the message.
    host.SpreadsheetOpens = false;
    DialogDriver drv;
    QString message;
    drv.Inspect([&](QWidget* dlg) { message = DialogDriver::Texts(dlg).join("|"); }).Click("OK");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(message.contains("Data exported to file")) << message.toStdString();
    EXPECT_EQ(host.Spreadsheet.size(), 2);
    EXPECT_TRUE(FileBytes(target).startsWith("Data file: \t\\H0001.ZLH\r\n"));

    // A cancelled dialog: nothing, result 0. A write that fails: -6, its message.
    host.Keys = Qt::NoModifier;
    host.Answer = [](const QString&, const QString&) { return QString(); };
    EXPECT_EQ(run(), 0);
    host.Answer = [&](const QString&, const QString&) { return dir.path() + "/missing/R.txt"; };
    DialogDriver fail;
    fail.Inspect([&](QWidget* dlg) { message = DialogDriver::Texts(dlg).join("|"); }).Click("OK");
    EXPECT_EQ(run(), -6);
    EXPECT_TRUE(fail.Finished());
    EXPECT_TRUE(message.contains("Error during writing file:")) << message.toStdString();
}

TEST_F(Zel40Memo, ProposedNamesAndSafeWrites)
{
    const struct {
        const char* path;
        const char* name;
    } names[] = {{"\\DANE\\M0001.ZLM", "M0001.txt"},  {"/home/u/H0002.ZLH", "H0002.txt"},
                 {"\\..", "ZEL40.txt"},               {"\\a\x01:b*c.ZLM", "abc.txt"},
                 {"\\..\\..\\etc\\passwd", "passwd.txt"}, {"\\NOEXT", "NOEXT.txt"}};
    for (const auto& n : names)
        EXPECT_EQ(ReportFileName(QString::fromLatin1(n.path)), n.name) << n.path;

    // A failed write leaves the old file whole.
    QTemporaryDir dir;
    const QString target = dir.path() + "/r.txt";
    ASSERT_TRUE(WriteTextFile(target, "old\r\n"));
    ASSERT_TRUE(QDir().mkdir(dir.path() + "/r.txt.d"));
    EXPECT_TRUE(WriteTextFile(target, QString::fromUtf8("Łąka\r\n")));
    EXPECT_EQ(FileBytes(target), QByteArray("\xA3\xB9ka\r\n"));
    EXPECT_FALSE(WriteTextFile(dir.path() + "/r.txt.d", "x"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/r.txt.d").isDir());
}

TEST_F(Zel40Memo, AnExportErrorForTheParentProgramIsOwnedByItsWindow)
{
    // The parent program's window: its record in this process, shown so that the window
    // system knows it. Where the window system can own a dialog by another program's
    // window the box belongs to that window; elsewhere to ZEL40's main window, never to none.
    QWidget parentWidget, main;
    plat::TopWindow parentRecord(QStringLiteral("TFormMain"), QStringLiteral("ZEL Ziruvav"), &parentWidget);
    parentWidget.show();
    main.show();
    ASSERT_TRUE(WaitUntil([&] { return plat::NativeWindowId(parentRecord.Handle()) != 0; }));
    TestMemoHost host;
    host.Main = &main;
    host.Parent = parentRecord.Handle();
    bool owned = false, byMain = false;
    quint64 ownerId = 0;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) {
           const QWindow* owner = d->windowHandle() ? d->windowHandle()->transientParent() : nullptr;
           owned = owner != nullptr;
           byMain = owner == main.windowHandle();
           ownerId = owner ? quint64(owner->winId()) : 0;
       })
        .Click("OK");
    ShowExportError(-6, "/tmp/R.txt", host);
    EXPECT_TRUE(drv.Finished());
    ASSERT_TRUE(owned);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_FALSE(byMain);   // X11 can
    }
    if (!byMain) {
        EXPECT_EQ(ownerId, quint64(parentWidget.internalWinId()));
    }
}
