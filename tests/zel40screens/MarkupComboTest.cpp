// The marked-up drop-down list: both looks as pictures (ZEL_GOLDEN_WRITE=1 writes
// them), and the popup tracking the history dialog holds its refreshes on.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

#include "GoldenImage.h"
#include "MarkupCombo.h"

using namespace zel40;

namespace {

// The closed list with a subscripted, a plain and no choice, enabled and disabled, then
// its items (first and third, plain and selected) as the popup draws them.
QImage Picture(TMarkupCombo& combo)
{
    combo.addItems({QStringLiteral("L|AFmx"), QStringLiteral("brak"), QStringLiteral("L|GSmn")});
    combo.resize(110, 21);
    QImage canvas(230, 4 * 23 + 4 * 20, QImage::Format_ARGB32);
    canvas.fill(Qt::magenta);
    QPainter p(&canvas);
    int y = 0;
    for (bool enabled : {true, false}) {
        combo.setEnabled(enabled);
        for (int x = 0, i = 0; i < 2; ++i, x += 115) {
            combo.setCurrentIndex(i == 0 ? 0 : 1);
            p.drawImage(x, y, combo.grab().toImage());
        }
        y += 23;
        combo.setCurrentIndex(-1);
        p.drawImage(0, y, combo.grab().toImage());
        y += 23;
    }
    combo.setEnabled(true);
    for (bool selected : {false, true})
        for (int left : {0, 5}) {
            QStyleOptionViewItem opt;
            opt.initFrom(combo.view());
            opt.font = combo.view()->font();
            if (selected)
                opt.state |= QStyle::State_Selected;
            for (int row : {0, 2}) {
                opt.rect = QRect(left + (row == 0 ? 0 : 115), y, 100, 18);
                combo.itemDelegate()->paint(&p, opt, combo.model()->index(row, 0));
            }
            y += 20;
        }
    return canvas;
}

} // namespace

TEST(MarkupCombo, BothLooksAsPictures)
{
    QWidget owner;
    QFont script(owner.font().family());
    script.setPointSize(7);
    const struct {
        TMarkupCombo::TLook look;
        const char* file;
    } cases[] = {{TMarkupCombo::TLook::Plain, "markup-plain.png"}, {TMarkupCombo::TLook::Bold, "markup-bold.png"}};
    for (const auto& c : cases) {
        TMarkupCombo combo(&owner, &script, c.look);
        EXPECT_EQ(combo.font().bold(), c.look == TMarkupCombo::TLook::Bold);
        const QString diff = zeltest::MatchGolden(Picture(combo), QStringLiteral(ZEL40_SCREENS_GOLDEN_DIR "/") + c.file);
        EXPECT_TRUE(diff.isEmpty()) << c.file << ": " << diff.toStdString();
    }
}

TEST(MarkupCombo, DroppedDownFollowsThePopup)
{
    QFont script;
    TMarkupCombo combo(nullptr, &script);
    combo.addItems({QStringLiteral("1s"), QStringLiteral("2s")});
    combo.show();
    EXPECT_FALSE(combo.DroppedDown());
    combo.showPopup();
    EXPECT_TRUE(combo.DroppedDown());
    combo.hidePopup();
    EXPECT_FALSE(combo.DroppedDown());
}
