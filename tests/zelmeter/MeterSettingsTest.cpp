// ZEL_Meter's settings, language choice and help file.
#include <gtest/gtest.h>

#include <QFile>
#include <set>

#include "DialogDriver.h"
#include "FtdiFake.h"
#include "MainForm.h"
#include "MeterSettings.h"
#include "Registry.h"
#include "System.h"
#include "USB_FT8U2xx.h"

using namespace zelmeter;

// The three reads share one registry key, so each value written stays for the later ones. A fresh
// struct per read makes a value that was not taken show up as its default.
TEST(MeterSettings, DefaultsThenValuesUntilOneOfAnotherType)
{
    TMeterSettings s;
    ReadSettings(s);   // no key: every default
    EXPECT_EQ(s.portType, 0);
    EXPECT_TRUE(s.showKeyboard);
    EXPECT_FALSE(s.iconTaskBar);

    plat::RegKey key(MeterSettingsKey(), true);
    key.WriteInteger(QStringLiteral("PortType"), 1);
    key.WriteBool(QStringLiteral("ShowKeyboard"), false);
    key.WriteString(QStringLiteral("ShowKeyboardOnly"), QStringLiteral("yes"));   // wrong type
    // Stored as true because the default is false: only a reading that stopped at the mistyped
    // string leaves it false.
    key.WriteBool(QStringLiteral("SendStatus"), true);
    TMeterSettings t;
    ReadSettings(t);
    EXPECT_EQ(t.portType, 1);
    EXPECT_FALSE(t.showKeyboard);
    EXPECT_FALSE(t.sendStatus);   // the reading ended before it

    key.WriteInteger(QStringLiteral("PortType"), 2);   // not a port type: ignored
    TMeterSettings u;
    ReadSettings(u);
    EXPECT_EQ(u.portType, 0);
}

TEST(MeterSettings, LanguageFromSystemThenRegistry)
{
    // 0 is Polish, 1 English. A stored 1045 or 1033 wins over the system's language; a stored 0
    // under pl_PL still gives Polish.
    struct { const char* lang; int value; bool write; int expect; } cases[] = {
        {"pl_PL.UTF-8", 0, false, 0}, {"en_US.UTF-8", 0, false, 1}, {"pl_PL.UTF-8", 1033, true, 1},
        {"en_US.UTF-8", 1045, true, 0}, {"pl_PL.UTF-8", 0, true, 0}, {"de_DE", 7, true, 1},
    };
    const QByteArray saved = qgetenv("LC_ALL");
    for (const auto& c : cases) {
        // Without this a Language value stored by an earlier case would decide the cases that
        // write none.
        plat::RegKey::DeleteKey(MeterSettingsKey());
        qputenv("LC_ALL", c.lang);
        if (c.write) plat::RegKey(MeterSettingsKey(), true).WriteInteger(QStringLiteral("Language"), c.value);
        EXPECT_EQ(ReadLanguage(), c.expect) << c.lang << " " << c.value;
    }
    qputenv("LC_ALL", saved);
}

TEST(MeterSettings, HelpFileChoice)
{
    std::set<QString> files;
    // Holds the set by reference, so each new assignment to files changes the answer; no real file
    // is looked up.
    auto exists = [&files](const QString& n) { return files.count(n) > 0; };
    EXPECT_EQ(ChooseHelpFileName(0, exists), "ZEL_Meter.hlp");
    files = {"ZEL_Meter_EN.hlp"};
    EXPECT_EQ(ChooseHelpFileName(0, exists), "ZEL_Meter_EN.hlp");   // Polish takes the English one
    files = {"ZEL_Meter_EN.hlp", "ZEL_Meter_PL.hlp"};
    EXPECT_EQ(ChooseHelpFileName(0, exists), "ZEL_Meter_PL.hlp");
    EXPECT_EQ(ChooseHelpFileName(1, exists), "ZEL_Meter_EN.hlp");
}

TEST(MeterSettings, MissingHelpFileIsReported)
{
    meterlink::SetFtdiBackend(std::make_shared<meterlink::FakeFtdiBackend>());
    plat::RegKey(MeterSettingsKey(), true).WriteInteger(QStringLiteral("Language"), 1033);
    {
        // The inner block destroys the form before the fake backend is taken away.
        TMainForm form({});
        form.OnQuit = [] {};
        QStringList texts;
        DialogDriver drv;
        // The steps are set up before the click, as the message box holds BtnHelpClick until it is
        // closed. The texts are copied while the box still exists, then OK ends it.
        drv.Inspect([&](QWidget* dlg) { texts = DialogDriver::Texts(dlg); });
        drv.Click("OK");
        form.BtnHelpClick();
        EXPECT_TRUE(drv.Finished());
        EXPECT_TRUE(texts.join(' ').contains("Cannot open the help file")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.join(' ').contains("ZEL_Meter.hlp"));
    }
    meterlink::SetFtdiBackend(nullptr);
}
