// The main window as it looks at its first start, in both languages, against its
// reference pictures (written once with ZEL_GOLDEN_WRITE=1, looked at, kept).
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "ZiruvavFixture.h"

using namespace zeltest;

TEST(MainWindowPicture, BothLanguages)
{
    for (int lang : {0, 1}) {
        StoreLanguage(lang);
        auto w = StartWindow();
        const QString path = QStringLiteral(ZEL_ZIRUVAV_GOLDEN_DIR) + (lang ? "/main_en.png" : "/main_pl.png");
        const QString diff = MatchGolden(w.get(), path);
        EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
    }
}
