// The spreadsheet hand-off.
#include <gtest/gtest.h>

#include "ZiruvavSpreadsheet.h"

using namespace ziruvav;

// Checks how a file path becomes a URL for the spreadsheet and which program is asked to open it.
// The second test fills the host with lambdas that record what they are given, so no real program
// is started.
TEST(Spreadsheet, FileUrl)
{
    EXPECT_EQ(SpreadsheetFileUrl("FILE:///C:/data/x.txt"), "FILE:///C:/data/x.txt");
    EXPECT_EQ(SpreadsheetFileUrl("C:\\data\\sub\\x.txt"), "file:///C:/data/sub/x.txt");
    EXPECT_EQ(SpreadsheetFileUrl("/tmp/x.txt"), "file:///tmp/x.txt");
}

TEST(Spreadsheet, CalcFirstThenDesktopHandlerElseFalse)
{
    QString started;
    QStringList startArgs;
    QString opened;
    TSpreadsheetHost host;
    QStringList installed;
    host.FindProgram = [&](const QString& p) {
        // Only names in installed are found, so changing that list between calls decides which
        // route OpenInSpreadsheet takes.
        return installed.contains(p) ? "/usr/bin/" + p : QString();
    };
    host.Start = [&](const QString& p, const QStringList& a) {
        started = p;
        startArgs = a;
        return true;
    };
    bool haveHandler = true;
    host.OpenDocument = [&](const QString& f) {
        opened = f;
        return haveHandler;
    };

    installed = {"soffice"};
    EXPECT_TRUE(OpenInSpreadsheet("/tmp/a b.txt", host));
    EXPECT_EQ(started, "/usr/bin/soffice");
    ASSERT_EQ(startArgs.size(), 3);
    EXPECT_EQ(startArgs[1], "--infilter=Text - txt - csv (StarCalc):9,,,,,,,false");
    EXPECT_EQ(startArgs[2], "file:///tmp/a%20b.txt");
    // An empty opened proves that the desktop handler is not asked once the office program has
    // started.
    EXPECT_TRUE(opened.isEmpty());
    // "#" and "?" belong to the file name.
    EXPECT_TRUE(OpenInSpreadsheet("/tmp/Pomiar #1?.txt", host));
    EXPECT_EQ(startArgs[2], "file:///tmp/Pomiar%20%231%3F.txt");

    installed.clear();
    EXPECT_TRUE(OpenInSpreadsheet("/tmp/x.txt", host));
    EXPECT_EQ(opened, "/tmp/x.txt");
    haveHandler = false;
    EXPECT_FALSE(OpenInSpreadsheet("/tmp/x.txt", host));
}
