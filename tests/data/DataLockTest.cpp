/*
 * Checks the warning for locked data units and the notice a view shows when it has nothing to
 * present. Warnings are caught by fixture::Boxes, which records them in shown and answers the
 * check box with tick, so no dialog blocks the run. A lock warning can also travel as a window
 * message that carries the unit's id; the unit is looked up again when the message is handled, so
 * one deleted in the meantime gives no box.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <Messages.h>

#include "DataFixtures.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "TestEnv.h"

using namespace ziruvav;
using fixture::Meas;

TEST(DataLock, WarningNamesTheUnitAndStopsWhenTicked)
{
    fixture::Boxes boxes;
    fixture::Language english(1);
    auto d = fixture::Input(Meas(0), 0);
    EXPECT_FALSE(CheckDataLocked(d.get()));
    // A null unit counts as not locked and, like an unlocked one, opens no box.
    EXPECT_FALSE(CheckDataLocked(nullptr));
    EXPECT_TRUE(boxes.shown.empty());

    d->SetLocked(255);
    EXPECT_TRUE(CheckDataLocked(d.get()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("ZEL Ziruvav"));
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("WARNING\r\nData object: '") + d->InternalName() + QStringLiteral("' is locked.\r\nUnlock and try again."));
    EXPECT_TRUE(boxes.shown[0].checkCaption.isEmpty());
    d->SetUserName("Mine");
    EXPECT_TRUE(DataLockedText(*d).contains(QStringLiteral("'Mine'")));
    // The second argument picks the language for this one text, so 0 gives Polish while the
    // english fixture is still alive.
    EXPECT_EQ(DataLockedText(*d, 0),
              QString::fromUtf8("UWAGA\r\nDane 'Mine' są zablokowane przed edycją.\r\nUsuń zabezpieczenie i spróbuj ponownie."));

    // A command on five locked units: ticked at the first warning, one warning only.
    boxes.shown.clear();
    boxes.tick = true;
    // stop carries the tick from call to call: the first warning sets it, and the other four
    // return without a box. It must therefore live outside the loop.
    bool stop = false;
    for (int i = 0; i < 5; ++i)
        WarnDataLocked(d.get(), &stop);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].checkCaption, QStringLiteral("Don't show it again for current action"));
    EXPECT_TRUE(stop);
}

TEST(DataLock, LockMessageCarriesTheIdNotThePointer)
{
    fixture::Boxes boxes;
    auto d = fixture::Input(Meas(0), 0);
    d->SetLocked(255);
    const plat::WPARAM id = static_cast<uint32_t>(d->DataId());
    HandleDataLockMessage(id);
    EXPECT_EQ(boxes.shown.size(), 1u);
    d.reset();
    HandleDataLockMessage(id);   // the unit is gone: nothing shown, nothing touched
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(DataLock, ViewNotice)
{
    EXPECT_EQ(PresentationNotice(false, false, false, 1), QStringLiteral("no object selected"));
    EXPECT_EQ(PresentationNotice(true, false, true, 1), QStringLiteral("nothing to presentation"));
    EXPECT_EQ(PresentationNotice(true, true, false, 0),
              QString::fromUtf8("brak danych do prezentacji w wybranym\r\nelemencie obiektu pomiarowego"));
    EXPECT_TRUE(PresentationNotice(true, true, true, 1).isEmpty());
    QLabel label;
    label.show();
    fixture::Language english(1);
    CanPresentSelection(&label, true, false, true);
    EXPECT_EQ(label.text(), QStringLiteral("nothing to presentation"));
    EXPECT_TRUE(label.isVisible());
    CanPresentSelection(&label, true, true, true);
    EXPECT_FALSE(label.isVisible());
}

TEST(DataLock, PostedLockMessageWarnsOnlyWhileTheUnitLives)
{
    fixture::Boxes boxes;
    plat::TopWindow main("TMainZiruvav", "ZEL Ziruvav");
    ASSERT_TRUE(main.IsValid());
    int handled = 0;
    main.SetHandler([&](const plat::Message& m) -> plat::LRESULT {
        if (m.msg == DataLockMessage()) {
            HandleDataLockMessage(m.wParam);
            // Counted after the handler has returned, so once waitFor succeeds the box, if there
            // was one, is already in boxes.shown.
            ++handled;
        }
        return 0;
    });
    auto waitFor = [&](int count) { return WaitUntil([&] { return handled >= count; }); };
    auto d = fixture::Input(Meas(0), 0);
    d->SetLocked(255);
    ASSERT_TRUE(PostDataLockMessage(main.Handle(), *d));
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(boxes.shown.size(), 1u);

    ASSERT_TRUE(PostDataLockMessage(main.Handle(), *d));
    d.reset();   // deleted before the main window handles the message
    // handled is a running total, so the second message is awaited as 2, not 1.
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(boxes.shown.size(), 1u);
}
