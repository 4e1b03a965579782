// ZEL40's service window and about boxes: the service window's readings, marks and
// writes on a main window without a meter and on the simulated ZEL-40; what the about
// boxes show.
#include "FrameCheckBox.h"
#include "LiveFixture.h"
#include "ZEL40AboutMeter.h"
#include "ZEL40AboutProgram.h"
#include "ZEL40Service.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace zel40;
using zel40test::LiveFixture;
using zel40test::MakeMainWindow;

namespace {

// Builds a reply as the meter would send it: the status word goes in front of the data, low byte
// first, so 0x0280 becomes 80 02. Each int in data is cut to one byte, so a caller has to split
// larger values itself, low byte first as well.
QByteArray Frame(uint8_t code, uint16_t status, std::initializer_list<int> data)
{
    QByteArray d;
    d.append(char(status & 0xFF));
    d.append(char(status >> 8));
    for (int v : data)
        d.append(char(v));
    return MakeFrame(code, kDeviceTypeZel40, d);
}

// Three em dashes (U+2014), the text the service window shows in place of a reading it does not
// have.
const QString kDashes = QString(3, QChar(0x2014));

// Looks at the WindowText role, the one labels draw with; entry boxes draw with Text, which is why
// IsRedText exists. Either one accepts pure red only.
bool IsRed(const QWidget* w) { return w->palette().color(QPalette::WindowText) == QColor(255, 0, 0); }
bool IsRedText(const QWidget* w) { return w->palette().color(QPalette::Text) == QColor(255, 0, 0); }

// The member order matters: m refers into the main window and s is built on it, so form has to
// come first. Destruction runs the other way, and the service window goes before the main window
// it uses. The status is set to known and zero before the service window is constructed.
struct ServiceFixture {
    std::unique_ptr<TMainForm> form = MakeMainWindow();
    TMeterData& m = form->Meter();
    std::unique_ptr<TFormService> s;
    ServiceFixture()
    {
        m.StatusKnown = true;
        m.Status = 0;
        s = std::make_unique<TFormService>(*form);
    }
};

} // namespace

// No meter takes part here: replies are handed straight to HandleServiceReply, and a write is
// judged by the request fields it leaves in the shared TMeterData.
TEST(Zel40Service, SerialAndYearEntries)
{
    ServiceFixture fx;
    TFormService& s = *fx.s;
    EXPECT_EQ(s.windowTitle(), "ZEL40 SERWIS");
    // Building the window is enough to queue these reads; nothing has been clicked yet.
    EXPECT_TRUE(fx.m.ChangeableRequestPending);
    EXPECT_TRUE(fx.m.LanguageRequest.Pending);
    EXPECT_FALSE(fx.m.Identified);
    // A first identification with serial 0xFFFF: dashes, the boxes stay empty.
    QByteArray ident = Frame(0x81, 0, {0x05, 0x00, 'Z', 'E', 'L', '-', '4', '0', 0, '1', 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // The data begin with the functions word, 05 00 = 0x0005. Bits 0 and 2 are set, so option 0
    // reads "TAK", option 1 "NIE" and box 2 is checked.
    s.HandleServiceReply(ident);
    EXPECT_EQ(s.SerialValue()->text(), kDashes);
    EXPECT_EQ(s.EditSerial()->text(), "");
    EXPECT_EQ(s.OptionValue(0)->text(), "TAK");
    EXPECT_EQ(s.OptionValue(1)->text(), "NIE");
    EXPECT_TRUE(s.Option(2)->Checked());
    // Both empty: "Ustaw" writes 0xFFFF for both.
    ASSERT_TRUE(s.BtnSetSN()->isEnabled());
    s.BtnSetSN()->click();
    EXPECT_TRUE(fx.m.SerialRequest.Pending);
    // 0xFFFF is also the serial that was shown as dashes above, so writing empty boxes gives the
    // meter the same "no value" that it reports.
    EXPECT_EQ(fx.m.SerialRequest.Serial, 0xFFFF);
    EXPECT_EQ(fx.m.SerialRequest.Year, 0xFFFF);
    // Non-digits cannot be typed; the year box goes red outside 2000..2100 but writes.
    s.EditSerial()->setFocus();
    QTest::keyClicks(s.EditSerial(), "12a3");
    EXPECT_EQ(s.EditSerial()->text(), "123");
    // The refused letter must not disturb the cursor: it stands behind the third digit, ready for
    // the next one.
    EXPECT_EQ(s.EditSerial()->cursorPosition(), 3);
    QTest::keyClicks(s.EditYear(), "2150");
    EXPECT_TRUE(IsRedText(s.EditYear()));
    EXPECT_FALSE(IsRedText(s.EditSerial()));
    ASSERT_TRUE(s.BtnSetSN()->isEnabled());
    s.BtnSetSN()->click();
    EXPECT_EQ(fx.m.SerialRequest.Serial, 123);
    EXPECT_EQ(fx.m.SerialRequest.Year, 2150);
    // Only one box filled: no write.
    s.EditYear()->clear();
    EXPECT_FALSE(s.BtnSetSN()->isEnabled());
    // A later reading leaves what was typed and marks the difference.
    s.EditYear()->setText(QStringLiteral("2024"));
    // After a leading 0 come the serial, 39 30 = 0x3039 = 12345, and the year, E8 07 = 0x07E8 =
    // 2024. The typed serial 123 differs and its reading turns red; the typed year agrees and its
    // reading does not.
    s.HandleServiceReply(Frame(0xE3, 0x80, {0, 0x39, 0x30, 0xE8, 0x07}));   // 12345, 2024
    EXPECT_EQ(s.SerialValue()->text(), "12345");
    EXPECT_EQ(s.EditSerial()->text(), "123");
    EXPECT_TRUE(IsRed(s.SerialValue()));
    EXPECT_FALSE(IsRed(s.YearValue()));
    // While the meter measures both "Ustaw" are off; the clock button stays on.
    fx.m.Status = 0x0001;
    // The status was changed directly in the meter data, with no reply to announce it, so the
    // buttons have to be judged anew by hand.
    s.UpdateControls();
    EXPECT_FALSE(s.BtnSetSN()->isEnabled());
    EXPECT_FALSE(s.BtnSetAdd()->isEnabled());
    EXPECT_TRUE(s.BtnSetDT()->isEnabled());
}

TEST(Zel40Service, FunctionsAndLanguage)
{
    ServiceFixture fx;
    TFormService& s = *fx.s;
    // Only named rows show.
    EXPECT_TRUE(s.Option(6)->isVisibleTo(&s));
    // The window is not shown in this test, so isVisible would be false for every row; isVisibleTo
    // tells whether the row itself was hidden.
    EXPECT_FALSE(s.Option(7)->isVisibleTo(&s));
    EXPECT_EQ(s.OptionName(0)->text(), "Zapis historii pomiaru:");
    // This word says which functions may be changed: 0x0005 has bits 0 and 2, so only boxes 0 and
    // 2 are enabled.
    s.HandleServiceReply(Frame(0xE2, 0x80, {0x05, 0x00}));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.Option(i)->isEnabled(), i == 0 || i == 2) << i;
    // Here the word follows a leading 0 and says which functions are on: 0x0041 has bits 0 and 6.
    s.HandleServiceReply(Frame(0xE1, 0x80, {0, 0x41, 0x00}));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.OptionValue(i)->text(), i == 0 || i == 6 ? "TAK" : "NIE") << i;
    EXPECT_TRUE(fx.m.ModeRequest.Pending);   // the mode is read again
    // Red marks a box that disagrees with the last reading. Option 0 was read as on, so unchecking
    // it turns the value red, and checking it again below takes the mark away.
    s.Option(0)->SetChecked(false);
    EXPECT_TRUE(IsRed(s.OptionValue(0)));
    s.Option(3)->SetChecked(true);
    s.Option(0)->SetChecked(true);
    EXPECT_FALSE(IsRed(s.OptionValue(0)));
    s.Option(6)->SetChecked(false);
    // The language is judged by its own bytes, not by the status word.
    s.HandleServiceReply(Frame(0x8A, 0x0280, {0, 1}));
    EXPECT_EQ(s.LangValue()->text(), "ANGIELSKI");
    EXPECT_EQ(s.CBLang()->currentIndex(), 1);
    s.HandleServiceReply(Frame(0x8A, 0, {0, 2}));
    // Language 2 is not in the list: the choice is emptied, while the label keeps the last
    // language it could name. Without a choice the write button is off.
    EXPECT_EQ(s.CBLang()->currentIndex(), -1);
    EXPECT_EQ(s.LangValue()->text(), "ANGIELSKI");
    EXPECT_FALSE(s.BtnSetAdd()->isEnabled());
    s.CBLang()->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, so after choosing from code the test
    // refreshes the controls itself.
    s.UpdateControls();
    ASSERT_TRUE(s.BtnSetAdd()->isEnabled());
    s.BtnSetAdd()->click();
    EXPECT_TRUE(fx.m.FunctionsRequest.Pending);
    // The word is put together from the boxes: 0 and 3 are checked, 6 was unchecked, giving 0x0001
    // + 0x0008 = 0x0009.
    EXPECT_EQ(fx.m.FunctionsRequest.Word, 0x0009);
    EXPECT_TRUE(fx.m.LanguageRequest.Pending && fx.m.LanguageRequest.Set);
    EXPECT_EQ(fx.m.LanguageRequest.Language, 1);
    // "Odśwież" forgets every reading.
    s.BtnRefresh()->click();
    EXPECT_EQ(s.OptionValue(0)->text(), kDashes);
    EXPECT_EQ(s.LangValue()->text(), kDashes);
    EXPECT_FALSE(s.Option(0)->Checked());
}

TEST(Zel40Service, WritesReachTheMeterInServiceMode)
{
    LiveFixture fx;
    // 0x1D has bits 0, 2, 3 and 4, so option 1 starts switched off and checking it later is a real
    // change.
    ASSERT_TRUE(fx.Start({QStringLiteral("--functions"), QStringLiteral("0x1D")}));
    // 127 has bits 0 to 6, which makes all seven named options changeable. It has to be set before
    // the window opens, because the window reads it then.
    fx.Ctl("changeable 127");
    fx.form->BtnServiceClick();
    TFormService* s = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<TFormService*>(w))
            s = f;
    ASSERT_NE(s, nullptr);
    // The window's own reads done first: the changeable functions are read in service
    // mode, and the meter has left it again.
    const TMeterData& m = fx.form->Meter();
    ASSERT_TRUE(WaitUntil([&] { return s->CBLang()->currentIndex() >= 0 && s->Option(1)->isEnabled() &&
                                       s->SerialValue()->text() != kDashes && !m.ChangeableRequestPending &&
                                       m.StatusKnown && !(m.Status & stService); }));
    // Marked only after the wait, so that the service mode entry found below belongs to the writes
    // and not to the window's first reads.
    const int mark = fx.Mark();
    s->EditSerial()->setText(QStringLiteral("4321"));
    s->EditYear()->setText(QStringLiteral("2025"));
    s->BtnSetSN()->click();
    s->Option(1)->SetChecked(true);
    s->CBLang()->setCurrentIndex(1);
    s->UpdateControls();
    s->BtnSetAdd()->click();
    const int enter = fx.Sent("60 1A 01", mark);
    ASSERT_GE(enter, 0);
    // Sent gives a position in the log, negative when nothing matched, so comparing two positions
    // checks the order: service mode is entered before the serial is written. E1 10 is 0x10E1 =
    // 4321 and E9 07 is 0x07E9 = 2025.
    EXPECT_GT(fx.Sent("63 1A 01 E1 10 E9 07", mark), enter);   // 4321, 2025
    EXPECT_GE(fx.Sent("0A 1A 01 01", mark), 0);
    const int word = fx.Sent("61 1A 01", mark);
    ASSERT_GE(word, 0);
    // The search for leaving service mode starts at this write, so an earlier exit cannot satisfy
    // it.
    EXPECT_GT(fx.Sent("60 1A 00", word), word);   // service mode left once done
    EXPECT_TRUE(WaitUntil([&] { return s->SerialValue()->text() == "4321" && s->LangValue()->text() == "ANGIELSKI"; }));
    EXPECT_EQ(s->OptionValue(1)->text(), "TAK");
    s->close();
    // topLevelWidgets lists hidden windows too, so this waits until the closed window is really
    // deleted.
    EXPECT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TFormService*>(w))
                return false;
        return true;
    }));
}

TEST(Zel40AboutMeter, CaptionsAndValues)
{
    auto form = MakeMainWindow(1045);
    TMeterData& m = form->Meter();
    struct Case {
        const char* maker;
        const char* caption;
    } cases[] = {{"", "Producent: "}, {"TAVORIX sp. z o.o.", "Producent: "}, {"Akustyka SA\r\nKraków", "Dystrybutor: "}};
    for (const Case& c : cases) {
        m.MakerLines = QString::fromUtf8(c.maker);
        // The box has its texts as soon as it is built, so each case sets the meter data first and
        // then makes a new box.
        TFormAboutMeter box(*form);
        EXPECT_EQ(box.MakerCaption()->text(), QString::fromUtf8(c.caption));
        // The carriage return is taken out of the expected text because QPlainTextEdit hands its
        // lines back separated by a plain newline. An empty maker text shows as "?".
        EXPECT_EQ(box.MakerMemo()->toPlainText(), *c.maker ? QString::fromUtf8(c.maker).remove('\r') : "?");
    }
    // Before identification: "?" for the functions; dashes for serial and year.
    {
        TFormAboutMeter box(*form);
        EXPECT_EQ(box.TypeLabel()->text(), "?") << m.TypeText.toStdString();
        EXPECT_EQ(box.RowValue(4)->text(), "?");
        EXPECT_EQ(box.RowValue(12)->text(), "?");   // calibration not known
    }
    m.Identified = true;
    m.Functions = 0x0005;
    m.TypeText = QStringLiteral("ZEL-40");
    m.FirmwareVersion = QStringLiteral("1.2 & B");
    m.SerialNumber = 321;
    m.PollSeen = true;
    // The first two bytes, low one first, are 0x24B8 = 9400, the level expected in row 12 with two
    // decimals. The invalid weighting and month turn only their own rows into "?".
    m.Calibration = {0xB8, 0x24, 0xF1, 0xFF, 0x0C, 0x00, 3, 5, 4, 3, 2, 13, 0xEA, 0x07};   // month 13
    {
        TFormAboutMeter box(*form);
        // Rows 4 to 10 stand for function bits 0 to 6; 0x0005 sets the first and the third.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(box.RowValue(4 + i)->text(), i == 0 || i == 2 ? "TAK" : "NIE") << i;
        EXPECT_EQ(box.RowValue(2)->text(), "1.2 & B");
        EXPECT_EQ(box.RowValue(0)->text(), "321");
        EXPECT_EQ(box.RowValue(14)->text(), "?");   // weighting 3
        EXPECT_EQ(box.RowValue(15)->text(), "?");   // month 13
        EXPECT_EQ(box.RowValue(12)->text(), LevelText(2, false, 9400) + " dB");
        EXPECT_EQ(box.RowCaption(4)->text(), "  Zapis historii pomiaru: ");
        EXPECT_EQ(box.windowTitle(), "ZEL40 O mierniku");
    }
    // Eleven maker lines: eight shown with a scroll bar.
    m.MakerLines = QStringList(11, QStringLiteral("Linia")).join("\r\n");
    TFormAboutMeter box(*form);
    EXPECT_EQ(box.MakerMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(Zel40AboutProgram, VersionsHiddenLineAndLinks)
{
    struct Case {
        TMeterProgram program;
        int lang;
        const char* caption;
        const char* version;
    } cases[] = {
        {TMeterProgram::Zel40, 1, "ZEL40... About program", "ver. 1.1"},
        {TMeterProgram::Zel40, 0, "ZEL40... O programie", "wersja 1.1"},
        {TMeterProgram::Rtm6x, 1, "RTM6x... About program", "ver. 1.4"},
        {TMeterProgram::Rtm6x, 0, "RTM6x... O programie", "wersja 1.4"},
    };
    for (const Case& c : cases) {
        TFormAboutProgram box(nullptr, c.program, c.lang, c.lang ? "About &program" : "O &programie", false);
        // The title joins the program's name with the menu caption, from which the "&" of the
        // shortcut is dropped.
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(box.Wersja()->text(), QString::fromLatin1(c.version));
        EXPECT_EQ(box.Opis()->text().count('\n'), 2);
        EXPECT_FALSE(box.Label1()->isVisibleTo(&box));
        // With the extra line hidden the maker's text moves up to 14 pixels below the description;
        // when shown, as below, it stands 4 pixels under that line.
        EXPECT_EQ(box.Producent()->y(), box.Opis()->y() + box.Opis()->height() + 14);
    }
    TFormAboutProgram shown(nullptr, TMeterProgram::Zel40, 1, "About", true);
    EXPECT_TRUE(shown.Label1()->isVisibleTo(&shown));
    EXPECT_EQ(shown.Producent()->y(), shown.Label1()->y() + shown.Label1()->height() + 4);
    // Set before the click; the address is then read back from LastOpened.
    shown.SetOpenUrlForTest(true);
    QTest::mouseClick(shown.LabelMail(), Qt::LeftButton);
    EXPECT_TRUE(shown.LastOpened().startsWith("mailto:"));
}
