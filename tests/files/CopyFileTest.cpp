// The copy progress dialog.
#include "FilesTestUtil.h"
#include "ZiruvavCopyFile.h"

#include <QPushButton>
#include <QTimer>

using namespace ziruvav;

namespace {
class CopyFileTest : public FilesTest {};
} // namespace

TEST(CopyTimeText, RoundsAsShown)
{
    // Seconds go up to the next multiple of five: 61000 ms is 61 s and reads "1min 5sec", and
    // 59200 ms carries over into "1min 0sec". With hours the seconds are left out and the text
    // ends in a blank, which the comparison includes.
    const struct {
        uint32_t ms;
        int lang;
        const char* text;
    } cases[] = {
        {45000, 1, "45sec"},     {45000, 0, "45s"},         {59200, 1, "1min 0sec"},
        {61000, 1, "1min 5sec"}, {7380000, 1, "2h 3min "}, {0, 1, "0sec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyTimeText(c.ms, c.lang), c.text) << c.ms;
}

TEST_F(CopyFileTest, CopiesWholeFilesIncludingEmptyOnes)
{
    // The bytes run through all 256 values before repeating, since 7 is odd, so a lost or doubled
    // piece of the copy shows up in the comparison.
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    for (const QByteArray& content : {big, QByteArray()}) {
        Save(Path("src.wav"), content);
        // Without this the empty second pass could find the destination left by the first.
        QFile::remove(Path("dst.wav"));
        TFormCopyFile form(nullptr, Path("dst.wav"), Path("src.wav"), 1);
        EXPECT_EQ(form.exec(), 1);
        EXPECT_EQ(Load(Path("dst.wav")), content);
        EXPECT_TRUE(QFile::exists(Path("dst.wav")));
    }
}

TEST_F(CopyFileTest, MissingSourceReturnsCancelAtOnce)
{
    TFormCopyFile form(nullptr, Path("dst.wav"), Path("none.wav"), 0);
    EXPECT_EQ(form.exec(), 2);
    EXPECT_FALSE(QFile::exists(Path("dst.wav")));
    // The source exists from here on, so only the empty target name can lead to the second 2.
    Save(Path("src.wav"), "abc");
    TFormCopyFile noTarget(nullptr, QString(), Path("src.wav"), 0);
    EXPECT_EQ(noTarget.exec(), 2);
}

TEST_F(CopyFileTest, AbortLeavesNoDestination)
{
    Save(Path("src.wav"), QByteArray(8 << 20, 'x'));
    TFormCopyFile form(nullptr, Path("dst.wav"), Path("src.wav"), 1);
    EXPECT_EQ(form.BtnAbort()->text(), "Abort");
    // A zero timer fires only once an event loop runs, so the click arrives inside exec().
    QTimer::singleShot(0, form.BtnAbort(), &QPushButton::click);
    EXPECT_EQ(form.exec(), 3);
    EXPECT_FALSE(QFile::exists(Path("dst.wav")));
    // Only src.wav may remain; hidden files are counted too, so a leftover temporary file would
    // fail here.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(CopyFileTest, UnwritableDestinationFails)
{
    Save(Path("src.wav"), "abc");
    TFormCopyFile form(nullptr, Path("no/folder/dst.wav"), Path("src.wav"), 1);
    EXPECT_EQ(form.exec(), 7);
}
