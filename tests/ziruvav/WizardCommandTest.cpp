// The main window's new-data command: the wizard opens modally for the selection and
// files what it makes in the window's own tree.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>

#include "ZiruvavFixture.h"
#include "ZiruvavWizardData.h"

using namespace zeltest;

namespace {
// Clicks the wizard's button of that name.
std::function<void(QWidget*)> Press(const char* name)
{
    return [name](QWidget* d) {
        QPushButton* b = d->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(b && b->isEnabled()) << name;
        b->click();
    };
}
} // namespace

TEST(WizardCommand, NewDataOpensTheWizardAndFilesIntoTheTree)
{
    auto w = StartWindow();
    QAction* command = w->Command("MenuNewData");
    ASSERT_TRUE(command->isEnabled());

    // Cancel leaves everything as it was.
    {
        DialogDriver drv;
        drv.Do(Press("BtnCancel"));
        command->trigger();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(w->ObjectCount(), 0);
    }
    // A measurement of a new object: the range, Next twice, Finish.
    {
        DialogDriver drv;
        drv.Do([](QWidget* d) {
               auto* wizard = qobject_cast<TFormWizardData*>(d);
               ASSERT_TRUE(wizard);
               d->findChild<QPushButton*>("BtnNext")->click();
               wizard->MenuRange()->actions().at(0)->trigger();
           })
            .Do(Press("BtnNext"))
            .Do(Press("BtnFinish"));
        command->trigger();
        EXPECT_TRUE(drv.Finished());
    }
    ASSERT_EQ(w->ObjectCount(), 1);
    TTreeNode* object = w->ObjectNode(0);
    TTreeNode* measures = w->ChildNode(w->ChildNode(object, 0), 0);
    TTreeNode* unitNode = w->ChildNode(measures, 0);
    TData* unit = w->NodeData(unitNode);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->BlockSize(), 78u);
    EXPECT_EQ(unit->CreatedManually(), 255);
    EXPECT_EQ(unit->NewMark(), 255);
    EXPECT_EQ(w->SelectedNode(), unitNode);
    EXPECT_TRUE(w->NewDataBlinkArmed());

    // Opened on that unit the wizard takes its settings.
    {
        DialogDriver drv;
        QString meter;
        drv.Do([&](QWidget* d) {
               auto* wizard = qobject_cast<TFormWizardData*>(d);
               ASSERT_TRUE(wizard);
               meter = wizard->MeterType() + "|" + wizard->RangeText();
           })
            .Do(Press("BtnCancel"));
        command->trigger();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(meter, QString::fromUtf8("ZEL-20|15÷95 dB"));
    }
}
