/*
 * Checks conversion between QString and code page 1250 in both directions, including characters
 * that have no byte there.
 */
#include <gtest/gtest.h>

#include "Cp1250.h"

using namespace plat;

TEST(Cp1250, EveryByteRoundTrips)
{
    // Bytes the code page leaves undefined, such as 0x81, must survive too, each as one UTF-16
    // unit.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromCp1250(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp1250(text), all);
}

TEST(Cp1250, PolishLettersMapToTheirBytes)
{
    const QString polish = QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    const QByteArray expected("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF");
    EXPECT_EQ(ToCp1250(polish), expected);
    EXPECT_EQ(FromCp1250(expected), polish);
}

TEST(Cp1250, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(ToCp1250(QString::fromUtf8("a\u4e2db€")), QByteArray("a?b\x80"));
    EXPECT_FALSE(IsCp1250Encodable(QString::fromUtf8("\u4e2d")));
    EXPECT_TRUE(IsCp1250Encodable(QString::fromUtf8("Żółw")));
}
