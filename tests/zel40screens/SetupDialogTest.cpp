// The mode settings dialogs against the simulated ZEL-40: opened from the common
// panel with a read, the marks, Set with the mode's items, Refresh, values outside the
// choices, the controls while measuring, one position for all four, and the dialog
// following a mode change.
#include "LiveFixture.h"

#include "OtherObjects.h"
#include "QUBTimeEdit.h"
#include "UnitValidMark.h"
#include "ZEL40FormCommon.h"
#include "ZEL40FormSetup.h"

#include <QPushButton>
#include <QRadioButton>

using namespace zel40;
using namespace zel40test;

namespace {

TFormSetup* SetupOf(TMainForm& f, int mode) { return dynamic_cast<TFormSetup*>(f.SetupWindow(mode)); }

void ClickChoice(TMultiRB* rb, int i)
{
    QRadioButton* b = rb->Button(i);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

int Seconds(TQUBTimeHMSEdit* e) { return int(std::lround(e->Value * 86400.0)); }

const char* kRead = "06 1A 00 0C 00";

} // namespace

TEST(SetupDialog, ReadShownMarkedAndSetWithTheModesItems)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(fx.Polls(1));
    auto* common = dynamic_cast<TFormCommon*>(fx.form->CommonPanel());
    ASSERT_TRUE(WaitUntil([&] { return common->BtnSettings()->isEnabled(); }));
    TFormSetup* dlg = SetupOf(*fx.form, 0);
    EXPECT_FALSE(dlg->isVisible());
    int from = fx.Mark();
    QTest::mouseClick(common->BtnSettings(), Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "ZEL40: Meter mode setup");
    ASSERT_GE(fx.Sent(kRead, from), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg->SettingsKnown(); }));
    // The simulator's settings: auto-off on after 600 s, range 140, 3600 s, A and C, 28800 s.
    ASSERT_EQ(dlg->RowCount(), 7);
    EXPECT_EQ(dlg->Selector(0)->Index(), 1);
    EXPECT_EQ(Seconds(dlg->TimeEdit(1)), 600);
    EXPECT_EQ(dlg->Selector(2)->Index(), 1);
    EXPECT_EQ(Seconds(dlg->TimeEdit(3)), 3600);
    EXPECT_EQ(dlg->Selector(4)->Index(), 0);
    EXPECT_EQ(dlg->Selector(5)->Index(), 1);
    EXPECT_EQ(Seconds(dlg->TimeEdit(6)), 28800);
    for (int r = 0; r < 7; ++r) {
        EXPECT_TRUE(dlg->Mark(r)->Valid()) << r;
        EXPECT_FALSE(dlg->Mark(r)->Unknown()) << r;
    }
    EXPECT_TRUE(dlg->BtnSet()->isEnabled());
    // The range changed from 140 to 100: not the meter's any more; Set sends the six items.
    ClickChoice(dlg->Selector(2), 0);
    EXPECT_EQ(dlg->Selector(2)->Index(), 0);
    EXPECT_FALSE(dlg->Mark(2)->Valid());
    EXPECT_EQ(dlg->EditedBlock()[5], 0);
    from = fx.Mark();
    QTest::mouseClick(dlg->BtnSet(), Qt::LeftButton);
    const int set = fx.Sent("06 1A 01 06 00 01 01 58 02 00 00 02 00 03 10 0E 00 00 04 00 01 05 80 70 00 00", from);
    ASSERT_GE(set, 0) << fx.sim->Dump().toStdString();
    // The meter took it; read again, the dialog shows what the meter has.
    ASSERT_GE(fx.Sent(kRead, set), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg->MeterBlock()[5] == 0 && dlg->Mark(2)->Valid(); }));
    EXPECT_EQ(dlg->Selector(2)->Index(), 0);

    // A weighting outside the choices: no selection, an unknown mark.
    fx.Ctl("setting 10 3");
    from = fx.Mark();
    QTest::mouseClick(dlg->BtnRefresh(), Qt::LeftButton);
    ASSERT_GE(fx.Sent(kRead, from), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg->MeterBlock()[10] == 3; }));
    EXPECT_EQ(dlg->Selector(4)->Index(), -1);
    EXPECT_TRUE(dlg->Mark(4)->Unknown());

    // While measuring the values and Set are disabled, Refresh is not.
    fx.Ctl("measuring 1");
    ASSERT_TRUE(WaitUntil([&] { return fx.form->Meter().Status & stMeasuring; }));
    EXPECT_FALSE(dlg->BtnSet()->isEnabled());
    EXPECT_FALSE(dlg->Selector(0)->isEnabled());
    EXPECT_FALSE(dlg->TimeEdit(1)->isEnabled());
    EXPECT_TRUE(dlg->BtnRefresh()->isEnabled());
    fx.Ctl("measuring 0");
    ASSERT_TRUE(WaitUntil([&] { return dlg->BtnSet()->isEnabled(); }));

    // Closed with an edit unsent: the edit stays until the next read reply.
    ClickChoice(dlg->Selector(0), 0);
    QTest::mouseClick(dlg->BtnClose(), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->EditedBlock()[0], 0);
    from = fx.Mark();
    QTest::mouseClick(common->BtnSettings(), Qt::LeftButton);
    ASSERT_GE(fx.Sent(kRead, from), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg->EditedBlock()[0] == 1; }));
    EXPECT_EQ(dlg->Selector(0)->Index(), 1);
}

TEST(SetupDialog, FourDialogsOnePlaceAndTheModeChangeMovesOnToTheNext)
{
    LiveFixture fx;
    ASSERT_TRUE(fx.Start());
    ASSERT_TRUE(fx.Polls(1));
    auto* common = dynamic_cast<TFormCommon*>(fx.form->CommonPanel());
    ASSERT_TRUE(WaitUntil([&] { return common->BtnSettings()->isEnabled(); }));
    TFormSetup* meter = SetupOf(*fx.form, 0);
    QTest::mouseClick(common->BtnSettings(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return meter->SettingsKnown(); }));
    // The first one is placed right of the main window at its top, or left of it when
    // the work area ends first.
    const QRect main = fx.form->frameGeometry(), area = WorkArea(fx.form.get());
    const int w = meter->frameGeometry().width();
    const int left = main.right() + 1 + w <= area.right() + 1 ? main.right() + 1 : std::max(main.left() - w, 0);
    EXPECT_EQ(meter->frameGeometry().left(), left);
    EXPECT_EQ(meter->frameGeometry().top(), std::max(main.top(), 0));
    meter->move(137, 91);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(SetupOf(*fx.form, k)->pos(), QPoint(137, 91)) << k;

    // An unsent edit; then the meter goes to Infra G: this dialog closes without it,
    // the Infra G one opens with a fresh read.
    ClickChoice(meter->Selector(2), 0);
    ASSERT_NE(meter->EditedBlock(), meter->MeterBlock());
    const int from = fx.Mark();
    fx.Ctl("mode 3");
    TFormSetup* infra = SetupOf(*fx.form, 3);
    ASSERT_TRUE(WaitUntil([&] { return infra->isVisible(); }));
    EXPECT_FALSE(meter->isVisible());
    EXPECT_EQ(meter->EditedBlock(), meter->MeterBlock());
    ASSERT_GE(fx.Sent(kRead, from), 0);
    ASSERT_TRUE(WaitUntil([&] { return infra->SettingsKnown(); }));
    EXPECT_EQ(infra->windowTitle(), "ZEL40: Infra G mode setup");
    ASSERT_EQ(infra->RowCount(), 5);
    EXPECT_EQ(Seconds(infra->TimeEdit(4)), 28800);   // item 11
    EXPECT_EQ(infra->pos(), QPoint(137, 91));
    // The meter's dialog took no reply of the other mode.
    EXPECT_EQ(meter->Selector(2)->Index(), 1);

    // Back to the meter's mode with the Infra G dialog at the foot of the screen: the
    // meter's dialog, the taller one, opens at the same place but stays on the screen.
    ASSERT_GT(meter->height(), infra->height());
    QRect foot = infra->frameGeometry();
    foot.moveBottom(area.bottom());
    infra->move(foot.topLeft());
    fx.Ctl("mode 0");
    ASSERT_TRUE(WaitUntil([&] { return meter->isVisible() && !infra->isVisible(); }));
    const QRect shown = meter->frameGeometry();
    EXPECT_TRUE(area.contains(shown)) << shown.top() << "-" << shown.bottom();
    EXPECT_EQ(shown.bottom(), area.bottom());
    EXPECT_EQ(shown.left(), foot.left());
}
