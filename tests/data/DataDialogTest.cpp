/*
 * Runs two warnings through their real modal dialogs: each test queues its steps on a
 * DialogDriver, makes the call that opens the dialog, and afterwards checks the caption and texts
 * that the inspection step copied out.
 */
#include <gtest/gtest.h>

#include <ConfBox.h>
#include <DialogDriver.h>

#include "DataFixtures.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"

using namespace ziruvav;
using fixture::Meas;

TEST(DataDialog, RefusedBlockIsShownInTheConfirmationDialogUntilSilenced)
{
    fixture::Language english(1);
    ConfirmLanguage = 9;
    TData::SetRefusalWarningSilenced(false);
    QStringList texts;
    QString caption;
    DialogDriver drv;
    drv.Inspect([&](QWidget* dlg) {
        texts = DialogDriver::Texts(dlg);
        caption = dlg->windowTitle();
    });
    // Inspect, Toggle and Click come before CreateInput because that call does not return until
    // its dialog is closed. The texts are copied inside Inspect, while the dialog still exists.
    drv.Toggle("Don't show it again for current application session");
    drv.Click("OK");
    EXPECT_EQ(TData::CreateInput("ZEL-20", 0, Meas(3, 2), "Cell 1"), nullptr);
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(caption, QStringLiteral("ZEL-20"));
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("Error during data initialization occurred.")));
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("Wrong frequency weighting")));
    EXPECT_TRUE(TData::RefusalWarningSilenced());
    // Silenced: no dialog opens (a dialog would block here until the test's time-out).
    EXPECT_EQ(TData::CreateInput("ZEL-20", 0, Meas(3, 2), "Cell 2"), nullptr);
    // The silenced flag is static and outlives this test, so it is cleared for whatever runs next.
    TData::SetRefusalWarningSilenced(false);
}

TEST(DataDialog, LockWarningIsAnOkBox)
{
    fixture::Language english(1);
    ConfirmLanguage = 9;
    auto d = fixture::Input(Meas(0), 0);
    d->SetLocked(255);
    d->SetUserName("Mine");
    QString caption;
    QStringList texts;
    DialogDriver drv;
    drv.Inspect([&](QWidget* dlg) {
        caption = dlg->windowTitle();
        texts = DialogDriver::Texts(dlg);
    });
    drv.Click("OK");
    EXPECT_TRUE(CheckDataLocked(d.get()));
    EXPECT_TRUE(drv.Finished());
    EXPECT_EQ(caption, QStringLiteral("ZEL Ziruvav"));
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("'Mine' is locked.")));
}
