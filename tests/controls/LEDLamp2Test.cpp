// The round lamp and its flash; the drop-down list that tells a choice from an
// abandoned list.
#include <gtest/gtest.h>

#include "DropDownCombo.h"
#include "LEDLamp2.h"
#include "TestEnv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

namespace {

QColor Centre(TDiodeLED2& lamp) { return lamp.grab().toImage().pixelColor(7, 7); }

} // namespace

TEST(LEDLamp2, WhiteWhenDarkAndTheFlashColourWhileLit)
{
    TDiodeLED2 lamp;
    lamp.show();
    EXPECT_EQ(lamp.size(), QSize(15, 15));
    lamp.SetLEDColor(cLED_Green);
    EXPECT_EQ(lamp.ShownColor(), cLED_Green);
    lamp.SetWhiteOFF(true);
    EXPECT_EQ(lamp.ShownColor(), cLED_White);   // dark and white when off
    EXPECT_FALSE(lamp.ShownLit());
    const QColor dark = Centre(lamp);
    lamp.SetLEDON(true);
    EXPECT_EQ(lamp.ShownColor(), cLED_Green);
    const QColor lit = Centre(lamp);
    EXPECT_GT(lit.green(), lit.red() + 60);     // green
    EXPECT_GT(dark.red(), 200);                 // white: every channel high
    EXPECT_GT(dark.blue(), 200);
    // Outside the round shape the lamp draws nothing.
    EXPECT_EQ(TDiodeLED2::Mask().pixelIndex(0, 0), 0u);
    EXPECT_EQ(TDiodeLED2::Mask().pixelIndex(7, 7), 1u);
    EXPECT_EQ(TDiodeLED2::Sheet().size(), QSize(75, 30));
}

TEST(LEDLamp2, FlashesOverlapAndTheColourComesBack)
{
    TDiodeLED2 lamp;
    lamp.SetLEDColor(cLED_Green);
    lamp.SetWhiteOFF(true);
    lamp.show();
    QElapsedTimer t;
    t.start();
    lamp.Blink(80, cLED_Red);
    EXPECT_TRUE(lamp.ShownLit());
    EXPECT_EQ(lamp.ShownColor(), cLED_Red);
    ASSERT_TRUE(WaitUntil([&] { return !lamp.ShownLit(); }));
    EXPECT_GE(t.elapsed(), 80);
    EXPECT_EQ(lamp.ShownColor(), cLED_White);   // dark, and white with WhiteOFF
    EXPECT_EQ(lamp.LEDColor(), cLED_Green);     // the next drawing shows green again

    // A second flash while the first still runs (no event between them) keeps the lamp
    // lit until the second ends; then the lamp has the colour it had before the first.
    t.restart();
    lamp.Blink(80, cLED_Red);
    lamp.Blink(200, cLED_Yellow);
    EXPECT_EQ(lamp.ShownColor(), cLED_Yellow);
    ASSERT_TRUE(WaitUntil([&] { return !lamp.ShownLit(); }));
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_EQ(lamp.LEDColor(), cLED_Green);
    lamp.SetWhiteOFF(false);
    EXPECT_EQ(lamp.ShownColor(), cLED_Green);

    // A lamp that goes while it flashes leaves nothing behind.
    auto* gone = new TDiodeLED2;
    gone->Blink(50, cLED_Blue);
    delete gone;
    RunEventsFor(80);
}

TEST(DropDownCombo, AChoiceClosesUpAnAbandonedListGoesBack)
{
    QWidget form;
    auto* other = new QWidget(&form);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* combo = new TDropDownCombo(&form);
    combo->addItems({"none", "COM1", "COM2"});
    combo->move(0, 30);
    int closeUps = 0, changes = 0, exits = 0;
    std::vector<bool> abandons;
    combo->OnCloseUp = [&] { ++closeUps; };
    combo->OnChange = [&] { ++changes; };
    combo->OnAbandon = [&](bool escape) { abandons.push_back(escape); };
    combo->OnExit = [&] { ++exits; };
    form.show();
    combo->setFocus();
    QApplication::processEvents();

    // Opened, the list takes the focus: no exit, the list stays open.
    combo->showPopup();
    QApplication::processEvents();
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(combo->view()->isVisible());
    // Escape in the list: abandoned by Escape, nothing chosen.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return abandons.size() == 1; }));
    EXPECT_TRUE(abandons[0]);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(closeUps, 0);

    // A choice with Enter: the close-up runs once, after the choice is selected.
    combo->showPopup();
    QApplication::processEvents();
    combo->view()->setCurrentIndex(combo->model()->index(2, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return closeUps == 1; }));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(changes, 0);

    // Closed from outside (a click elsewhere hides the list): abandoned, not by Escape.
    combo->showPopup();
    QApplication::processEvents();
    combo->view()->parentWidget()->hide();
    ASSERT_TRUE(WaitUntil([&] { return abandons.size() == 2; }));
    EXPECT_FALSE(abandons[1]);
    EXPECT_EQ(closeUps, 1);

    // CloseUp() says nothing; keys on the closed list are changes.
    combo->showPopup();
    QApplication::processEvents();
    combo->CloseUp();
    QApplication::processEvents();
    EXPECT_EQ(abandons.size(), 2u);
    EXPECT_EQ(closeUps, 1);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo->currentIndex(), 1);

    // The focus going to another control is an exit.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(exits, 1);
}
