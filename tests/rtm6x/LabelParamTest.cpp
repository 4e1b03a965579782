// The markup label: runs of the main, script and symbol fonts, doubled markers, the
// script gap, its width and height rules, and the grey of a disabled panel.
#include "LabelParam.h"

#include "Cp1250.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

using zel40::TLabelParam;

namespace {
QFont TestFont(int px)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    return f;
}
QStringList Texts(const std::vector<TLabelParam::TRun>& runs)
{
    QStringList r;
    for (const auto& x : runs)
        r << (x.Script ? "_" : "") + x.Text;
    return r;
}
} // namespace

TEST(LabelParam, RunsOfMainScriptAndSymbolFont)
{
    TLabelParam l;
    l.setFont(TestFont(20));
    EXPECT_EQ(Texts(l.Runs("L|Aeq")), (QStringList{"L", "_Aeq"}));
    EXPECT_EQ(Texts(l.Runs("L|A|eq")), (QStringList{"L", "_A", "eq"}));
    EXPECT_EQ(Texts(l.Runs("L^A^eq")), (QStringList{"L", "_A", "eq"}));
    EXPECT_EQ(Texts(l.Runs("50^^2")), QStringList{"50^2"});          // a doubled marker is the character
    EXPECT_TRUE(l.Runs("^|$^|$").empty());               // single markers only: nothing
    EXPECT_EQ(l.MeasureText("|^|^"), 0);
    // The symbol font's down arrow stands alone, a pixel wider, and lower.
    const QString arrow = QStringLiteral("$") + plat::FromCp1250(QByteArray("\xAF")) + QStringLiteral("$ 30.0");
    const auto runs = l.Runs(arrow);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].Symbol);
    EXPECT_EQ(runs[0].Text, QString(QChar(0x2193)));
    EXPECT_EQ(runs[1].X, runs[0].Width + 1);
    EXPECT_GT(runs[0].Y, runs[1].Y - 2);
    // Lowered parts in the script font, at the bottom; raised ones at the top.
    const auto low = l.Runs("L|A|");
    const auto high = l.Runs("L^A^");
    EXPECT_LT(QFontMetrics(l.ScriptFontUsed()).height(), QFontMetrics(l.font()).height());
    EXPECT_GT(low[1].Y, high[1].Y);
}

TEST(LabelParam, TheScriptGapAndTheWidth)
{
    TLabelParam l;
    l.setFont(TestFont(16));
    const int plain = l.MeasureText("L|eq|x"), edges = l.MeasureText("|L|");
    const int run = l.MeasureText("50^^2"), lowered = l.MeasureText("|x|");
    l.SetSpaceScript(3);
    EXPECT_EQ(l.MeasureText("L|eq|x"), plain + 6);       // a gap at each marker between texts
    EXPECT_EQ(l.MeasureText("|L|"), edges);              // none at the start or the end
    EXPECT_EQ(l.MeasureText("50^^2"), run);              // nor for a run at the start
    EXPECT_EQ(l.MeasureText("|x|50^^2"), lowered + 3 + 3 + run);   // a doubled marker moves its run
    l.SetText("L|AF|mx");
    EXPECT_EQ(l.width(), l.MeasureText("L|AF|mx"));       // the width follows the text
    l.SetAutoWidth(false);
    l.SetText("L");
    EXPECT_EQ(l.width(), l.MeasureText("L|AF|mx"));
}

TEST(LabelParam, HeightRules)
{
    TLabelParam full;
    full.setFont(TestFont(20));
    const int main = QFontMetrics(full.font()).ascent() + QFontMetrics(full.font()).descent();
    EXPECT_EQ(full.height(), main);
    const int descent = QFontMetrics(full.ScriptFontUsed()).descent();
    full.SetSubScriptDescent(true);
    EXPECT_EQ(full.height(), main + descent);
    full.SetMinHeight(true);
    EXPECT_EQ(full.height(), main + descent / 2);

    // The older variant: always half the script descent, and the other switches do nothing.
    TLabelParam older(nullptr, true);
    older.setFont(TestFont(20));
    EXPECT_EQ(older.height(), main + descent / 2);
    older.SetSubScriptDescent(true);
    older.SetCutSuperScript(true);
    EXPECT_FALSE(older.SubScriptDescent());
    EXPECT_EQ(older.height(), main + descent / 2);
    QFont sans = TestFont(20);
    sans.setFamily(QStringLiteral("MS Sans Serif"));
    older.setFont(sans);
    EXPECT_EQ(older.ScriptFontUsed().family(), sans.family());   // no Arial in the older variant

    // The older variant's lowered part ends at its bottom edge, its descenders below it;
    // with the room for them the label is higher by the script descent and shows them.
    TLabelParam room(nullptr, true);
    room.setFont(TestFont(20));
    const auto cut = room.Runs("L|Aeq");
    room.SetDescentRoom(true);
    EXPECT_EQ(room.height(), main + descent / 2 + descent);
    const auto shown = room.Runs("L|Aeq");
    EXPECT_EQ(shown[1].Y, cut[1].Y);   // the lowered part stays where it was
    const QFontMetrics sm(room.ScriptFontUsed());
    EXPECT_GT(cut[1].Y + sm.height(), main + descent / 2);
    EXPECT_LE(shown[1].Y + sm.height(), room.height());
}

TEST(LabelParam, GreyWhenItsPanelIsDisabled)
{
    QWidget panel;
    panel.resize(200, 60);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    panel.setPalette(pal);
    auto* l = new TLabelParam(&panel);
    l->setFont(TestFont(30));
    l->SetText("WWW");
    panel.show();
    auto darkest = [&] {
        const QImage img = l->grab().toImage();
        int d = 255;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                d = std::min(d, qGray(img.pixel(x, y)));
        return d;
    };
    EXPECT_LT(darkest(), 40);
    panel.setEnabled(false);
    EXPECT_GE(darkest(), 100);
}
