// The main window's new-data command: the wizard opens modally for the selection and
// files what it makes in the window's own tree.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "CheckBoxIndex.h"
#include "ZiruvavAskDest.h"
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

    // A history of that object through the destination dialog: Cancel there leaves the
    // wizard open and silent; OK files it into the object chosen.
    {
        const auto isAskDest = [](QWidget* d) { return dynamic_cast<TFormAskDest*>(d) != nullptr; };
        DialogDriver drv;
        int failure = -1;
        drv.Do([](QWidget* d) {
               auto* wizard = qobject_cast<TFormWizardData*>(d);
               ASSERT_TRUE(wizard);
               d->findChild<QRadioButton*>("RBDataTypeHist")->click();
               Press("BtnNext")(d);
               Press("BtnNext")(d);
               wizard->ParameterBox(8)->SetChecked(true);
               Press("BtnNext")(d);
           })
            .Do([&](QWidget* d) {
                // The destination dialog opens over the wizard: a driver of its own answers it.
                auto* wizard = qobject_cast<TFormWizardData*>(d);
                {
                    DialogDriver ask;
                    ask.WaitFor(isAskDest).Do([](QWidget* a) { dynamic_cast<TFormAskDest*>(a)->BtnCancel()->click(); });
                    Press("BtnFinish")(d);
                    EXPECT_TRUE(ask.Finished());
                }
                failure = wizard->FailureCode() + 10 * wizard->Page();
                DialogDriver ask;
                ask.WaitFor(isAskDest).Do([](QWidget* a) {
                    auto* dest = dynamic_cast<TFormAskDest*>(a);
                    EXPECT_TRUE(dest->RBChoice()->isChecked());
                    dest->BtnOK()->click();
                });
                Press("BtnFinish")(d);
                EXPECT_TRUE(ask.Finished());
            });
        command->trigger();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(failure, 40);
    }
    ASSERT_EQ(w->ObjectCount(), 1);
    TTreeNode* histories = w->ChildNode(w->ChildNode(object, 0), 1);
    TData* history = w->NodeData(w->ChildNode(histories, 0));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->RecordCount(), 1);
    EXPECT_EQ(history->BlockSize(), 33u);
}
