// Band-limit files and the named limit block.
#include "DialogDriver.h"
#include "FilesTestUtil.h"
#include "ZiruvavLimitFile.h"

using namespace ziruvav;

namespace {

// Fills 29 of the block's 30 values with base, base + 1 and so on; Ramp(100) runs from 100 to 128.
// The last value stays as the empty block has it, so two ramps differ whenever their bases do.
TNamedLimitBlock Ramp(int16_t base)
{
    TNamedLimitBlock b = EmptyNamedLimitBlock();
    for (int i = 0; i < 29; ++i)
        b[size_t(i)] = int16_t(base + i);
    return b;
}

class LimitFileTest : public FilesTest {};

} // namespace

TEST(NamedLimitBlock, SixtyLittleEndianBytes)
{
    TNamedLimitBlock b = EmptyNamedLimitBlock();
    b[0] = 0x0102;
    b[29] = -2;
    const QByteArray bytes = NamedLimitBlockBytes(b);
    ASSERT_EQ(bytes.size(), 60);
    // The first value, 0x0102, is stored low byte first as 02 01. The second was never set, and
    // its bytes 00 80 show that an empty value is -32768, not 0. At the other end -2 becomes fe
    // ff.
    EXPECT_EQ(bytes.left(4), QByteArray("\x02\x01\x00\x80", 4));
    EXPECT_EQ(bytes.right(2), QByteArray("\xfe\xff", 2));
    TNamedLimitBlock back{};
    ASSERT_TRUE(NamedLimitBlockFromBytes(bytes, back));
    EXPECT_EQ(back, b);
    // One byte less than 30 values of two bytes is refused.
    EXPECT_FALSE(NamedLimitBlockFromBytes(bytes.left(59), back));
}

TEST_F(LimitFileTest, EmptyListIsHeaderVersionAndNul)
{
    TNamedLimitList list;
    ASSERT_TRUE(WriteBandLimitFile(Path("e.zll"), list, 0));
    // The length is given because the closing NUL belongs to the file: 24 bytes of header, 10 of
    // version and the NUL make 35.
    EXPECT_EQ(Load(Path("e.zll")), QByteArray("ZEL Ziruvav BAND LIMITS ver. 2.63 \0", 35));
    // The list starts with an entry to show that a successful read replaces the old content, even
    // with nothing.
    TNamedLimitList back{{"old", Ramp(1)}};
    ASSERT_TRUE(ReadBandLimitFile(Path("e.zll"), back));
    EXPECT_TRUE(back.empty());
}

TEST_F(LimitFileTest, RoundTripAcrossLanguagesDropsEntriesWithoutBlock)
{
    for (int lang : {0, 1}) {
        viewer.Language = lang;
        TNamedLimitList list{{"Norma ąę", Ramp(100)}, {"bez bloku", std::nullopt}, {"B", Ramp(-5)}};
        const QString file = Path(QString("l%1.zll").arg(lang));
        ASSERT_TRUE(WriteBandLimitFile(file, list, 0));
        // The writer removes the entry without a block from the caller's own list, not just from
        // the file.
        ASSERT_EQ(list.size(), 2u);
        const QByteArray bytes = Load(file);
        const QByteArray header = lang == 0 ? "ZEL Ziruvav LIMITY WIDMOWE " : "ZEL Ziruvav BAND LIMITS ";
        EXPECT_TRUE(bytes.startsWith(header + "ver. 2.63 Norma \xb9\xea\r\nB\r\n\0"));
        // After the header come 10 bytes of version, 13 of names (8 + 2 for the first, 1 + 2 for
        // "B"), the NUL, and two blocks of 60. The accented letters take one byte each; in UTF-8
        // the sum would be larger.
        EXPECT_EQ(bytes.size(), header.size() + 10 + 13 + 1 + 120);
        // The file is read under the other language, so the reader must accept both headers
        // whatever the current setting.
        viewer.Language = 1 - lang;
        TNamedLimitList back;
        ASSERT_TRUE(ReadBandLimitFile(file, back));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].Name, QString("Norma ąę"));
        EXPECT_EQ(*back[0].Block, Ramp(100));
        EXPECT_EQ(back[1].Name, "B");
        EXPECT_EQ(*back[1].Block, Ramp(-5));
    }
}

TEST_F(LimitFileTest, ReaderCodesKeepTheCallersList)
{
    TNamedLimitList src{{"A", Ramp(1)}, {"B", Ramp(2)}};
    QByteArray good;
    ASSERT_TRUE(BandLimitFileBytes(src, 1, good));
    QByteArray v270 = good;
    v270.replace("ver. 2.63 ", "ver. 2.70 ");
    QByteArray v3 = good;
    v3.replace("ver. 2.63 ", "ver. 3.0 ");
    // The codes are 0 for success, -1 for data that ends too early, -2 for a foreign header, -3
    // for another major version and, below, -4 for a missing file. A newer minor version such as
    // 2.70 is still read. The version comes back as 0.0 if the reader stops before it has one, as
    // with the first 28 bytes, which end ahead of the number.
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        const char* version;
    } cases[] = {
        {"good", good, 0, "2.63"},
        {"newer minor", v270, 0, "2.70"},
        {"major 3", v3, -3, "3.0"},
        {"foreign", QByteArray("ZEL Ziruvav DATA ver. 2.63 "), -2, "0.0"},
        {"cut in version", good.left(28), -1, "0.0"},
        {"cut in names", good.left(good.indexOf('\0') - 1), -1, "2.63"},
        {"cut in a block", good.left(good.size() - 1), -1, "2.63"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path("c.zll");
        Save(file, c.bytes);
        TNamedLimitList list{{"keep", Ramp(7)}};
        QString version;
        EXPECT_EQ(ReadBandLimitFileCode(file, list, version), c.code);
        EXPECT_EQ(version, c.version);
        // On any of these failures the caller's list must be untouched, so the reader may hand
        // over its entries only once everything has been parsed.
        if (c.code != 0) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].Name, "keep");
        }
    }
    TNamedLimitList list;
    QString version;
    EXPECT_EQ(ReadBandLimitFileCode(Path("missing.zll"), list, version), -4);
}

TEST_F(LimitFileTest, LoneLineEndsSplitNamesAndFinalEndAddsNone)
{
    // LF, CR and CR LF each end a name, giving a, b and c. The last line end must not open a
    // fourth, empty name, as there are just three blocks to match. The NUL is added separately
    // because joining a C string stops at its first NUL.
    QByteArray bytes = QByteArray("ZEL Ziruvav BAND LIMITS ver. 2.63 a\nb\rc\r\n") + '\0';
    for (int i = 0; i < 3; ++i)
        bytes += NamedLimitBlockBytes(Ramp(int16_t(i)));
    TNamedLimitList list;
    QString version;
    ASSERT_EQ(ParseBandLimitFile(bytes, list, version), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Name, "c");
    EXPECT_EQ(*list[2].Block, Ramp(2));
}

TEST_F(LimitFileTest, NameWithLineEndIsNotWrittenAndOldFileStays)
{
    const QString file = Path("x.zll");
    Save(file, "old");
    // Written out, this name would read back as two names with one block. The writer refuses it
    // before touching the file, so the old content stays.
    TNamedLimitList list{{"two\r\nlines", Ramp(1)}};
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(WriteBandLimitFile(file, list, 0));
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(seen.join(" ").contains("Data writing error in file:"));
    EXPECT_EQ(Load(file), "old");
}

TEST_F(LimitFileTest, ReaderShowsItsMessagesAndKeepsTheList)
{
    // The file stops right after its version, so the version must be judged before any names are
    // looked for; otherwise the message would be about a reading error.
    Save(Path("v3.zll"), "ZEL Ziruvav LIMITY WIDMOWE ver. 3.0 ");
    TNamedLimitList list{{"keep", Ramp(7)}};
    DialogDriver drv;
    QStringList seen;
    drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
    EXPECT_FALSE(ReadBandLimitFile(Path("v3.zll"), list));
    EXPECT_TRUE(drv.Finished());
    const QString text = seen.join(" ");
    EXPECT_TRUE(text.contains("Inappropriate band limit file version:"));
    EXPECT_TRUE(text.contains("Data file version: 3.0"));
    EXPECT_TRUE(text.contains("2.63"));
    ASSERT_EQ(list.size(), 1u);
}
