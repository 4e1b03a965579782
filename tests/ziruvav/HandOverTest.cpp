// The single-instance hand-over: the text a second start puts into the section and the
// running viewer's reading of it, which trusts neither the announced size nor a NUL-less
// text.
#include <gtest/gtest.h>

#include <QFile>

#include "SharedSection.h"
#include "ZiruvavStartup.h"

using namespace ziruvav;

namespace {

std::unique_ptr<plat::SharedSection> Section(const QByteArray& bytes)
{
    auto s = plat::SharedSection::Create(QLatin1String(kHandOverSection), size_t(bytes.size()));
    if (s)
        memcpy(s->Data(), bytes.constData(), size_t(bytes.size()));
    return s;
}

} // namespace

TEST(HandOver, TextAndPieces)
{
    EXPECT_EQ(HandOverText({}), QByteArray());
    EXPECT_EQ(HandOverText({"/a b/x.zel", "Buf"}), QByteArray("/a b/x.zel\r\nBuf\r\n"));
    EXPECT_EQ(HandOverText({"/d/Łąka.zel"}), QFile::encodeName("/d/Łąka.zel") + "\r\n");
    const struct {
        const char* text;
        QStringList pieces;
    } cases[] = {
        {"", {}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\nrest", {"a", "rest"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitHandOverText(QString::fromUtf8(c.text)), c.pieces) << c.text;
}

TEST(HandOver, ReadWithinTheSectionAndUpToItsFirstNul)
{
    // The announced size is a claim: a smaller section gives no names at all.
    {
        auto s = Section("/a.zel\r\n");
        ASSERT_TRUE(s);
        EXPECT_EQ(ReadHandOverText(8), "/a.zel\r\n");
        EXPECT_EQ(ReadHandOverText(4), "/a.z");
        EXPECT_EQ(ReadHandOverText(4096), "");
        EXPECT_EQ(ReadHandOverText(0), "");
    }
    EXPECT_EQ(ReadHandOverText(8), "");   // no section
    {
        auto s = Section(QByteArray("/a.zel\r\n\0/b.zel\r\n", 17));
        EXPECT_EQ(ReadHandOverText(17), "/a.zel\r\n");
    }
    {
        // A text of a whole page is read to its end, not beyond.
        QByteArray page(4096, 'x');
        page.replace(4094, 2, "\r\n");
        auto s = Section(page);
        const QString t = ReadHandOverText(4096);
        EXPECT_EQ(t.size(), 4096);
        EXPECT_EQ(SplitHandOverText(t), QStringList {QString(4094, 'x')});
    }
}
