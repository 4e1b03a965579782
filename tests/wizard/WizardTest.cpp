// The new-data wizard driven through its controls: the meter name and mode rules, the
// pre-fill from a selected unit, the range and time page, the parameter page with its
// order, the summary, and Finish filing blank data through the viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "CheckBoxIndex.h"
#include "DataFixtures.h"
#include "DialogDriver.h"
#include "MemoryViewer.h"
#include "OtherObjects.h"
#include "QUBDateTimeEdit.h"
#include "QUBTimeEdit.h"
#include "TestEnv.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavWizardData.h"

using namespace ziruvav;

namespace {

// Each test gets its own viewer, set as the wizard's services before the body runs. Wizards opened
// within one test share that viewer, so what one of them files is seen by the next. The wizards
// are locals of the test body and are gone before the viewer member is destroyed.
class Wizard : public ::testing::Test {
protected:
    TMemoryViewer viewer;

    void SetUp() override
    {
        viewer.Language = 0;
        SetViewerServices(&viewer);
    }
    // The viewer member outlives TearDown but not the fixture, so the services pointer is cleared
    // here, while the viewer it points to still exists.
    void TearDown() override { SetViewerServices(nullptr); }

    // Shows the wizard and waits until its window is active, because keyboard focus, on which the
    // leave-the-field rules and the focus tests depend, needs an active window. The caller owns
    // the wizard. The language goes to the wizard itself; the viewer's stays 0 even when a test
    // opens the wizard in language 1.
    std::unique_ptr<TFormWizardData> Open(TTreeNode* selected = nullptr, int lang = 0)
    {
        auto w = std::make_unique<TFormWizardData>(nullptr, selected, lang);
        w->show();
        w->activateWindow();
        WaitUntil([&] { return w->isActiveWindow(); });
        return w;
    }

    // A unit of the block under a new object's INPUT DATA group, selected.
    TTreeNode* AddUnit(const QByteArray& block, int kind, const QString& meter)
    {
        // Every call makes a new object, so units added by one test never share a group. The kind
        // serves twice, as the kind of the parsed input and as the group the unit goes under: the
        // tests pass 0 for a measurement and 1 for a history.
        TTreeNode* object = viewer.NewObject(QStringLiteral("/tmp/a.zel"));
        auto unit = fixture::Input(block, kind, meter, QStringLiteral("D"));
        EXPECT_TRUE(unit);
        // Read before the call below: release() empties the pointer, and C++ does not fix the
        // order in which a call's arguments are evaluated, so DisplayName() must not stand in the
        // same call.
        const QString caption = unit->DisplayName();
        TTreeNode* node = viewer.AddDataNode(viewer.GroupNode(object, 0, kind), caption, unit.release());
        viewer.Selected = node;
        return node;
    }
};

// Finds a control by type and object name at any depth under the widget. The check is an EXPECT
// because an ASSERT returns without a value and so cannot be used in a function that returns a
// pointer; a missing control is reported with its name.
template <class T>
T* Get(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(c) << name;
    return c;
}

QRadioButton* Radio(QWidget& w, const char* name) { return Get<QRadioButton>(w, name); }
QPushButton* Button(QWidget& w, const char* name) { return Get<QPushButton>(w, name); }

// Types a meter name and leaves the field, as a user does.
void TypeMeterName(TFormWizardData& w, const QString& name)
{
    QLineEdit* e = Get<QLineEdit>(w, "EditMeterName");
    e->setFocus();
    e->selectAll();
    // The old text is deleted by a key of its own, since an empty name types nothing: without this
    // the row with an empty name would leave the default in the field.
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, name);
    // The name rules are looked at after the focus has gone to the serial number. A caller that
    // goes on to type a serial number finds its field focused already.
    Get<QLineEdit>(w, "EditSN")->setFocus();
}

// Triggers the menu entry without popping the menu up, so it works from page 1 as well as from
// page 2. The entry is counted from 0 and must exist in the menu of the current meter and mode.
void ChooseRange(TFormWizardData& w, int entry) { w.MenuRange()->actions().at(entry)->trigger(); }

QStringList MenuTexts(TFormWizardData& w)
{
    QStringList out;
    for (QAction* a : w.MenuRange()->actions())
        out << a->text();
    return out;
}

// The ticked boxes' numbers and whether box k is enabled.
std::vector<int> Ticked(TFormWizardData& w)
{
    // The result is in ascending box order, unlike ParameterOrder(), which keeps the order of
    // ticking: boxes 3 and then 1 ticked give {1, 3} here and {3, 1} there.
    std::vector<int> out;
    for (int k = 1; k <= 16; ++k)
        if (w.ParameterBox(k)->Checked())
            out.push_back(k);
    return out;
}

const uint8_t* Bytes(const TData* u) { return u->BlockData(); }

// Presses the left button at the first point, moves through the others and releases at
// the last one.
void Drag(QWidget* view, const std::vector<QPoint>& points)
{
    // Sends the events straight to the view, so they are handled before the call returns. The
    // points are in the view's coordinates and may lie outside it. The buttons argument is the
    // state after the event, which is why the release passes NoButton while the moves still hold
    // the left button.
    const auto send = [view](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    // Starts at the second point because the first has had the press. The last point gets a move
    // and then the release, so the view has seen the pointer there before the button goes up. The
    // list must not be empty.
    for (size_t i = 1; i < points.size(); ++i)
        send(QEvent::MouseMove, points[i], Qt::LeftButton);
    send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

// The window active again after a message box.
void Activate(QWidget& w)
{
    w.activateWindow();
    WaitUntil([&] { return w.isActiveWindow(); });
}

// To the page by Next and Back, as a user goes.
void GoToPage(TFormWizardData& w, int page)
{
    // Each loop stops when its button is disabled, so the page may not be reached and callers
    // check it. A measurement has no page 3: asked for 3 from page 1, the first loop goes 1, 2, 4
    // and the second then goes back to 2.
    while (w.Page() < page && Button(w, "BtnNext")->isEnabled())
        Button(w, "BtnNext")->click();
    while (w.Page() > page && Button(w, "BtnBack")->isEnabled())
        Button(w, "BtnBack")->click();
}

// Page 1 of a history of "Meter X" with the serial number 1234, then page 2 with the
// range entry chosen.
void StartHistory(TFormWizardData& w, int range)
{
    // The name comes first, since it decides which data types, modes and ranges are on offer.
    // "Meter X" is a free name, for which both the data type and the range are left to choose. The
    // wizard is left on page 2 with its range defined.
    TypeMeterName(w, "Meter X");
    QTest::keyClicks(Get<QLineEdit>(w, "EditSN"), "1234");
    Radio(w, "RBDataTypeHist")->click();
    Button(w, "BtnNext")->click();
    ChooseRange(w, range);
}

// What the wizard holds of the user's: the page, every field's text, every choice, the
// range and the parameter order.
QStringList Entered(TFormWizardData& w)
{
    // A snapshot to compare before and after a key. The search goes to any depth, so it also takes
    // in line edits inside composite controls. Checkable buttons are recorded by name with + or -,
    // and the parameter numbers are added in their order, so a mere reordering shows as a
    // difference too.
    QStringList out {QString::number(w.Page()), w.RangeText()};
    for (QLineEdit* e : w.findChildren<QLineEdit*>())
        out << e->objectName() + "=" + e->text();
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (b->isCheckable())
            out << b->objectName() + (b->isChecked() ? "+" : "-");
    for (int k : w.ParameterOrder())
        out << QString::number(k);
    return out;
}

} // namespace

TEST_F(Wizard, WithoutSelectionFilesAMeasurementOfANewObject)
{
    // With the destination question off and nothing selected, Finish has to provide the object
    // itself; the test ends with exactly one object, holding the unit in its measurement group.
    viewer.AskDestinationOn = false;
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ZEL Ziruvav   Kreator danych pomiarowych"));
    EXPECT_EQ(w->Page(), 1);
    EXPECT_EQ(w->MeterType(), "ZEL-20");
    EXPECT_TRUE(Radio(*w, "RBDataTypeMeas")->isChecked());
    EXPECT_TRUE(Radio(*w, "RBModeM")->isChecked());
    EXPECT_TRUE(Radio(*w, "RBTransAC_A")->isChecked());
    EXPECT_TRUE(Get<QCheckBox>(*w, "ChBMicHeater")->isEnabled());
    // The default meter mode of the ZEL-20 offers no choice between SLOW and FAST.
    EXPECT_FALSE(Radio(*w, "RBRateSLOW")->isEnabled());
    EXPECT_FALSE(Button(*w, "BtnBack")->isEnabled());
    EXPECT_FALSE(Button(*w, "BtnFinish")->isEnabled());
    EXPECT_EQ(w->RangeText(), QString::fromUtf8("nie określono"));
    EXPECT_EQ(w->LabelRange()->palette().color(QPalette::WindowText), QColor(Qt::red));

    Get<QCheckBox>(*w, "ChBMicHeater")->click();
    // 255 is the value of a ticked heater box, and the same 255 is found later in the heater byte
    // of the filed block.
    EXPECT_EQ(w->HeaterChoice(), 255);
    Button(*w, "BtnNext")->click();
    EXPECT_EQ(w->Page(), 2);
    EXPECT_FALSE(Button(*w, "BtnNext")->isEnabled());   // no range yet
    EXPECT_EQ(MenuTexts(*w), QStringList({QString::fromUtf8("15÷95 dB"), QString::fromUtf8("35÷115 dB"),
                                          QString::fromUtf8("55÷135 dB")}));
    // Entry 1 is the second of the three, 35÷115 dB, which is where the limits 35 and 115 of the
    // filed unit come from.
    ChooseRange(*w, 1);
    EXPECT_TRUE(Button(*w, "BtnNext")->isEnabled());
    // The editor takes its time as a fraction of a day: 15 * 60 = 900 seconds, divided by 86400.
    // The filed block holds it as 15 in its minutes byte.
    w->DurationEditor()->SetTime((15 * 60) / 86400.0);
    Button(*w, "BtnNext")->click();
    EXPECT_EQ(w->Page(), 4);   // a measurement skips the parameters
    Button(*w, "BtnBack")->click();
    EXPECT_EQ(w->Page(), 2);
    Button(*w, "BtnNext")->click();
    EXPECT_TRUE(Button(*w, "BtnFinish")->isEnabled());

    // Taken before Finish, so that the expected block and description can be built from the
    // wizard's own choices and compared with what the viewer received.
    const TBlankSettings s = w->BlankSettings();
    Button(*w, "BtnFinish")->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_EQ(viewer.ObjectCount(), 1);
    TTreeNode* group = viewer.GroupNode(viewer.ObjectNode(0), 0, 0);
    ASSERT_EQ(viewer.ChildCount(group), 1);
    TData* u = viewer.NodeData(viewer.ChildNode(group, 0));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->BlockSize(), 78u);
    EXPECT_EQ(u->Block(), BlankMeasurementBlock(s));
    // The bytes are also checked one by one, so that the test does not rest on
    // BlankMeasurementBlock alone. The exposure of 8 hours is the wizard's default, which the test
    // leaves as it was.
    EXPECT_EQ(Bytes(u)[meas::Heater], 255);
    EXPECT_EQ(Bytes(u)[meas::DurationMinutes], 15);
    EXPECT_EQ(Bytes(u)[meas::ExposureHours], 8);
    EXPECT_EQ(u->MeterTypeCode(), 2);
    EXPECT_EQ(u->MeterText(), "ZEL-20");
    EXPECT_EQ(u->CreatedManually(), 255);
    EXPECT_EQ(u->InputDescription(), BlankDescription(s, false, 0));
    EXPECT_EQ(u->RangeLow(), 35);
    EXPECT_EQ(u->RangeHigh(), 115);
    EXPECT_EQ(viewer.CommandUpdates, 1);
    EXPECT_EQ(viewer.BlinkArmed.size(), 1u);
}

TEST_F(Wizard, MeterNameRules)
{
    // A known name is found whatever its case and put in capitals, in the field as in the type.
    // The word for a dosemeter in the wizard's own language may stand before or after it: it stays
    // in the field but not in the type. Spaces around the name stay in the field too. Any other
    // added word makes the whole text a free name, and an empty name falls back to ZEL-20.
    struct Row {
        int lang;
        const char* typed;
        const char* field;    // the field after the rules
        const char* type;     // the meter type
    } rows[] = {
        {0, "vr-300", "VR-300", "VR-300"},
        {1, "vr-300 dosemeter", "VR-300 dosemeter", "VR-300"},
        {0, "dozymetr Vr-300", "dozymetr VR-300", "VR-300"},
        {1, "VR-300 meter", "VR-300 meter", "VR-300 meter"},
        {0, "VR-300 dosemeter", "VR-300 dosemeter", "VR-300 dosemeter"},   // the other language's word
        {0, " tav-20 ", " TAV-20 ", "TAV-20"},
        {0, "", "ZEL-20", "ZEL-20"},
        {0, "RTM-61", "RTM-61", "RTM-61"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // A new wizard for each row, so that no row starts from the modes and ranges the previous
        // name left behind.
        auto w = Open(nullptr, r.lang);
        TypeMeterName(*w, QString::fromUtf8(r.typed));
        EXPECT_EQ(Get<QLineEdit>(*w, "EditMeterName")->text(), QString::fromUtf8(r.field));
        EXPECT_EQ(w->MeterType(), QString::fromUtf8(r.type));
    }

    // VR-300: a history of the meter mode, A weighting, SLOW only, a fixed range.
    auto w = Open();
    TypeMeterName(*w, "vr-300");
    // Nothing but the name was entered: the rules themselves move the wizard from its default
    // measurement to a history and tick SLOW.
    EXPECT_TRUE(Radio(*w, "RBDataTypeHist")->isChecked());
    EXPECT_FALSE(Radio(*w, "RBDataTypeMeas")->isEnabled());
    EXPECT_TRUE(Radio(*w, "RBModeM")->isChecked());
    for (const char* off : {"RBModeO", "RBModeT", "RBModeG", "RBTransZC_C", "RBTransAZ_Z", "RBRateFAST"})
        EXPECT_FALSE(Radio(*w, off)->isEnabled()) << off;
    EXPECT_TRUE(Radio(*w, "RBTransAC_A")->isChecked());
    EXPECT_TRUE(Radio(*w, "RBRateSLOW")->isChecked());
    // The fixed range counts as defined, so with this meter Next leaves page 2 without any range
    // being chosen; other tests here rely on that.
    EXPECT_EQ(w->RangeText(), QString::fromUtf8("75÷135 dB"));
    EXPECT_FALSE(Button(*w, "BtnSetRangeList")->isEnabled());
    EXPECT_FALSE(Button(*w, "BtnSetRange")->isEnabled());
    EXPECT_FALSE(Get<QCheckBox>(*w, "ChBMicHeater")->isEnabled());

    // A free name enables the range entry; the heater choice survives a name without heater.
    auto f = Open();
    Get<QCheckBox>(*f, "ChBMicHeater")->click();
    TypeMeterName(*f, "SVAN 971");
    EXPECT_TRUE(Button(*f, "BtnSetRange")->isEnabled());
    // The box and the remembered choice differ on purpose here: the box shows no heater for this
    // name, while HeaterChoice() keeps 255, and the tick returns with ZEL-20.
    EXPECT_FALSE(Get<QCheckBox>(*f, "ChBMicHeater")->isChecked());
    EXPECT_EQ(f->HeaterChoice(), 255);
    TypeMeterName(*f, "ZEL-20");
    EXPECT_TRUE(Get<QCheckBox>(*f, "ChBMicHeater")->isChecked());
}

TEST_F(Wizard, ModesSetWeightingsTimeWeightingAndExposure)
{
    auto w = Open();
    // This mode has one weighting, shown on the Z button with its text changed to G. It also
    // forces SLOW and switches the exposure time off, which goes with weightings that include A.
    Radio(*w, "RBModeG")->click();
    EXPECT_TRUE(Radio(*w, "RBTransAZ_Z")->isChecked());
    EXPECT_EQ(Radio(*w, "RBTransAZ_Z")->text(), "G");
    EXPECT_FALSE(Radio(*w, "RBTransAC_A")->isEnabled());
    EXPECT_TRUE(Radio(*w, "RBRateSLOW")->isChecked());
    EXPECT_FALSE(Radio(*w, "RBRateFAST")->isEnabled());
    EXPECT_FALSE(w->ExposureEditor()->isEnabled());

    Radio(*w, "RBModeT")->click();
    EXPECT_EQ(Radio(*w, "RBTransAC_A")->text(), "A");
    EXPECT_TRUE(Radio(*w, "RBTransAC_A")->isEnabled());
    Radio(*w, "RBRateFAST")->click();
    // The flag matters beyond this mode: the meter mode below shows neither time weighting ticked,
    // yet FAST is remembered and ticked again when the third-octave mode returns.
    EXPECT_EQ(w->FastFlag(), 1);
    EXPECT_FALSE(w->ExposureEditor()->isEnabled());   // still Z from G
    Radio(*w, "RBTransAC_A")->click();
    EXPECT_TRUE(w->ExposureEditor()->isEnabled());

    // In the meter mode the Z button stands for A/Z. Both time weightings are unticked and not
    // just disabled, so the page shows no time weighting for a mode that takes none.
    Radio(*w, "RBModeM")->click();
    EXPECT_EQ(Radio(*w, "RBTransAZ_Z")->text(), "A/Z");
    EXPECT_FALSE(Radio(*w, "RBRateSLOW")->isChecked());
    EXPECT_FALSE(Radio(*w, "RBRateFAST")->isChecked());
    EXPECT_FALSE(Radio(*w, "RBRateFAST")->isEnabled());
    Radio(*w, "RBTransAZ_Z")->click();
    EXPECT_TRUE(w->ExposureEditor()->isEnabled());    // A/Z includes A
    Radio(*w, "RBTransZC_C")->click();
    EXPECT_FALSE(w->ExposureEditor()->isEnabled());
    // The remembered FAST comes back in the third-octave mode.
    Radio(*w, "RBModeT")->click();
    EXPECT_TRUE(Radio(*w, "RBRateFAST")->isChecked());
}

TEST_F(Wizard, PreFillsFromAThirdOctaveHistory)
{
    QByteArray block = fixture::Hist(2, {2, 1}, 7, 5, 2);
    // Both bytes are set before the block is made into a unit. A time weighting of 1 pre-fills
    // FAST, and a heater byte of 1 ticks the box, although a tick made in the wizard counts as
    // 255.
    block[hist::TimeWeighting] = 1;
    block[hist::Heater] = 1;
    TTreeNode* node = AddUnit(block, 1, QStringLiteral("ZEL-20 123/45"));
    auto w = Open(node);
    EXPECT_TRUE(Radio(*w, "RBDataTypeHist")->isChecked());
    EXPECT_TRUE(Radio(*w, "RBModeT")->isChecked());
    EXPECT_TRUE(Radio(*w, "RBRateFAST")->isChecked());
    EXPECT_TRUE(Radio(*w, "RBTransZC_C")->isChecked());
    EXPECT_TRUE(Get<QCheckBox>(*w, "ChBMicHeater")->isChecked());
    EXPECT_EQ(w->MeterType(), "ZEL-20");
    // The meter text is split into the type and the serial number that follows it: "ZEL-20 123/45"
    // gives "ZEL-20" and "123/45". The unit named just "ZEL-20" further down gives an empty serial
    // number.
    EXPECT_EQ(w->SerialNumber(), "123/45");
    EXPECT_EQ(Get<QLineEdit>(*w, "EditSN")->text(), "123/45");
    EXPECT_EQ(w->Interval(), 5);
    EXPECT_EQ(w->SampleCount(), 7u);
    EXPECT_EQ(Get<QLineEdit>(*w, "EditSampleCount")->text(), "7");
    // The order stored in the unit is kept: 2 comes before 1 and is not sorted.
    EXPECT_EQ(w->ParameterOrder(), std::vector<int>({2, 1}));
    EXPECT_EQ(w->RangeText(), QString::fromUtf8("5÷75 dB"));
    EXPECT_TRUE(w->RangeDefined());

    // A merged TAV-20 history of an F row: FAST, the part before ", " and its serial number.
    QByteArray tav = fixture::Hist(0, {9, 8}, 3, 1, 1);
    TTreeNode* merged = AddUnit(tav, 1, QStringLiteral("TAV-20 0042, TAV-20 0043"));
    // The unit is marked as merged before the wizard opens, since its name joins two meters and
    // the wizard has to take the first of them.
    viewer.NodeData(merged)->SetMerged(255);
    auto t = Open(merged);
    EXPECT_EQ(t->MeterType(), "TAV-20");
    EXPECT_EQ(t->SerialNumber(), "0042");
    // The F row here is parameter 9, LCFmn. Parameter 8, LAeq, is available with SLOW and FAST
    // alike and so could not decide it.
    EXPECT_TRUE(Radio(*t, "RBRateFAST")->isChecked());
    EXPECT_EQ(t->ParameterOrder(), std::vector<int>({9, 8}));

    // A measurement unit: its mode and weighting, and the group decides the data type.
    TTreeNode* meas = AddUnit(fixture::Meas(1, 3), 0, QStringLiteral("ZEL-20"));
    auto m = Open(meas);
    EXPECT_TRUE(Radio(*m, "RBDataTypeMeas")->isChecked());
    EXPECT_TRUE(Radio(*m, "RBModeO")->isChecked());
    EXPECT_TRUE(Radio(*m, "RBTransAZ_Z")->isChecked());
    EXPECT_EQ(m->SerialNumber(), "");
    // The selection is now the history group of the same object and not a unit, so there is a data
    // type to take from it but no range.
    auto g = Open(viewer.GroupNode(meas, 0, 1));
    EXPECT_TRUE(Radio(*g, "RBDataTypeHist")->isChecked());
    EXPECT_EQ(g->RangeText(), QString::fromUtf8("nie określono"));
}

TEST_F(Wizard, RangeAndTimePage)
{
    auto w = Open();
    Button(*w, "BtnNext")->click();
    ChooseRange(*w, 0);
    EXPECT_EQ(w->LabelRange()->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::WindowText));
    // A ZEL-20 range of the meter mode is none of the analyser's.
    Button(*w, "BtnBack")->click();
    // The range 15÷95 dB chosen above is not in the octave mode's list, so with a known meter the
    // change of mode drops it and it has to be chosen again.
    Radio(*w, "RBModeO")->click();
    EXPECT_FALSE(w->RangeDefined());
    Radio(*w, "RBModeG")->click();
    // Two entries have the same text, so a range cannot be told by its text alone; ChooseRange()
    // goes by position.
    EXPECT_EQ(MenuTexts(*w), QStringList({QString::fromUtf8("35÷125 dB"), QString::fromUtf8("35÷125 dB"),
                                          QString::fromUtf8("45÷145 dB")}));
    // A free name keeps its range and types one in the panel.
    TypeMeterName(*w, "Meter X");
    ChooseRange(*w, 2);
    Radio(*w, "RBModeM")->click();
    // 45÷145 dB is not one of the ZEL-20's meter mode ranges, yet it outlives the change of mode,
    // because a free name is not held to a list.
    EXPECT_EQ(w->RangeText(), QString::fromUtf8("45÷145 dB"));
    Button(*w, "BtnNext")->click();
    Button(*w, "BtnSetRange")->click();
    ASSERT_TRUE(w->PanelSetRange()->isVisible());
    auto* lo = Get<QLineEdit>(*w, "EditRangeMin");
    auto* hi = Get<QLineEdit>(*w, "EditRangeMax");
    // The panel opens with the current range split into its two limits, so the user edits the
    // range and does not start from empty fields.
    EXPECT_EQ(lo->text(), "45");
    EXPECT_EQ(hi->text(), "145");
    lo->clear();
    // The letter is refused as it is typed and the digits around it are kept, so the field reads
    // 120.
    QTest::keyClicks(lo, "1x20");
    EXPECT_EQ(lo->text(), "120");
    hi->clear();
    QTest::keyClicks(hi, "40");
    // The lower limit is still 120 and the upper one is 40, so the range is upside down and cannot
    // be set.
    EXPECT_FALSE(Button(*w, "BtnSetRangeSet")->isEnabled());
    lo->clear();
    QTest::keyClicks(lo, "40");
    hi->clear();
    QTest::keyClicks(hi, "120");
    QTest::keyClick(hi, Qt::Key_Return);
    // Return in the upper limit moves on to the Set button and does not press it, so the panel is
    // still open and the click below is needed.
    EXPECT_EQ(QApplication::focusWidget(), Button(*w, "BtnSetRangeSet"));
    Button(*w, "BtnSetRangeSet")->click();
    EXPECT_FALSE(w->PanelSetRange()->isVisible());
    EXPECT_EQ(w->RangeText(), QString::fromUtf8("40÷120 dB"));
    // Esc closes the panel, not the wizard.
    Button(*w, "BtnSetRange")->click();
    QTest::keyClick(lo, Qt::Key_Escape);
    EXPECT_FALSE(w->PanelSetRange()->isVisible());
    EXPECT_TRUE(w->isVisible());

    // A zero duration is red and keeps Next off.
    w->DurationEditor()->SetTime(0);
    EXPECT_FALSE(Button(*w, "BtnNext")->isEnabled());
    EXPECT_EQ(w->DurationEditor()->palette().color(QPalette::Text), QColor(Qt::red));
    w->DurationEditor()->SetTime(2.0 / 86400.0);
    EXPECT_TRUE(Button(*w, "BtnNext")->isEnabled());

    // Interval and sample count are normalised when left.
    Button(*w, "BtnBack")->click();
    Radio(*w, "RBDataTypeHist")->click();
    Button(*w, "BtnNext")->click();
    auto* reg = Get<QLineEdit>(*w, "EditRegTime");
    auto* count = Get<QLineEdit>(*w, "EditSampleCount");
    // What is typed is put within limits when the field is left: the interval to 1 to 255, the
    // sample count to 1 to 4294967295, the largest 32-bit number. Empty and 0 both become 1, and
    // "a7" loses its letter. The last row of each field stays in force, hence the 7 and 12 checked
    // after the loop.
    struct Field {
        QLineEdit* edit;
        const char* typed;
        const char* shown;
    } fields[] = {{reg, "0", "1"}, {reg, "999", "255"}, {reg, "", "1"}, {reg, "a7", "7"},
                  {count, "9999999999", "4294967295"}, {count, "", "1"}, {count, "0", "1"}, {count, "12", "12"}};
    for (const Field& f : fields) {
        f.edit->setFocus();
        f.edit->clear();
        QTest::keyClicks(f.edit, f.typed);
        // Moving the focus away is what makes the field put its text in order; before that it
        // shows the text as typed.
        Get<QCheckBox>(*w, "ChBSysDateTime")->setFocus();
        EXPECT_EQ(f.edit->text(), f.shown) << f.typed;
    }
    EXPECT_EQ(w->Interval(), 7);
    EXPECT_EQ(w->SampleCount(), 12u);
    count->setFocus();
    QTest::keyClicks(count, "5");
    // Esc takes the field back to the 12 it had when entered and does not reach the wizard as a
    // close.
    QTest::keyClick(count, Qt::Key_Escape);
    EXPECT_EQ(count->text(), "12");
    EXPECT_TRUE(w->isVisible());

    // Editing the start clears the system time; ticking it again follows the clock.
    auto* sys = Get<QCheckBox>(*w, "ChBSysDateTime");
    ASSERT_TRUE(sys->isChecked());
    // Dates are counted in days, so this is ten days back. The checks below leave a day's margin
    // for the start that must stay put and two seconds, 2 / 86400, for the one that follows the
    // clock.
    w->DateTimeEditor()->SetDateTime(w->DateTimeEditor()->GetDateTime() - 10.0);
    EXPECT_FALSE(sys->isChecked());
    // The timer's handler is called directly, so the test need not wait for a tick. With the box
    // cleared it must leave the edited start alone.
    w->TimerTimer();
    EXPECT_LT(w->DateTimeEditor()->GetDateTime(), FromQDateTime(QDateTime::currentDateTime()) - 9.0);
    sys->click();
    w->TimerTimer();
    EXPECT_NEAR(w->DateTimeEditor()->GetDateTime(), FromQDateTime(QDateTime::currentDateTime()), 2.0 / 86400.0);
    EXPECT_TRUE(sys->isChecked());
}

TEST_F(Wizard, ParameterPageLimitsAndOrder)
{
    auto w = Open();
    Radio(*w, "RBDataTypeHist")->click();
    Button(*w, "BtnNext")->click();
    ChooseRange(*w, 0);
    Button(*w, "BtnNext")->click();
    ASSERT_EQ(w->Page(), 3);
    EXPECT_FALSE(Button(*w, "BtnNext")->isEnabled());
    EXPECT_EQ(w->ParameterBox(1)->IndexCaption(), "AFmn");
    EXPECT_EQ(w->ParameterBox(16)->IndexCaption(), "Ceq");
    // Seven boxes are tried and six is the limit, so box 5, the last, stays unticked. The order of
    // the list is mixed on purpose, to tell the order of ticking from the order of the boxes.
    for (int k : {3, 1, 8, 9, 12, 16, 5})
        w->ParameterBox(k)->SetChecked(true);
    EXPECT_EQ(Ticked(*w), std::vector<int>({1, 3, 8, 9, 12, 16}));   // the seventh is refused
    EXPECT_EQ(w->ParameterOrder(), std::vector<int>({3, 1, 8, 9, 12, 16}));
    EXPECT_TRUE(Button(*w, "BtnNext")->isEnabled());
    EXPECT_TRUE(w->PanelOrder()->isVisible());
    EXPECT_EQ(w->OrderGrid()->columnCount(), 6);

    // Moving by the buttons and by dragging the first column onto the third.
    w->OrderGrid()->setCurrentCell(0, 1);
    // Column 1 holds parameter 1. Moved left it changes places with parameter 3, and the selection
    // goes with it to column 0, so that pressing again would go on moving the same parameter.
    Button(*w, "BtnOrderLeft")->click();
    EXPECT_EQ(w->ParameterOrder(), std::vector<int>({1, 3, 8, 9, 12, 16}));
    EXPECT_EQ(w->OrderGrid()->currentColumn(), 0);
    QWidget* view = w->OrderGrid()->viewport();
    const auto centre = [&](int column) {
        const QRect r = w->OrderGrid()->visualRect(w->OrderGrid()->model()->index(0, column));
        return r.center();
    };
    // The dragged column is taken out and put in at the target, not swapped with it: from {1, 3,
    // 8, ...} parameter 1 goes to the third place, 3 and 8 move up, and the order becomes {3, 8,
    // 1, ...}.
    Drag(view, {centre(0), centre(1), centre(2)});
    EXPECT_EQ(w->ParameterOrder(), std::vector<int>({3, 8, 1, 9, 12, 16}));
    EXPECT_EQ(w->OrderGrid()->currentColumn(), 2);
    // Released 30 pixels below the grid, the drag counts as given up. It passes over column 1 on
    // the way, so this also shows that the order is not changed for good by the moves alone.
    Drag(view, {centre(0), centre(1), QPoint(centre(1).x(), view->height() + 30)});
    EXPECT_EQ(w->ParameterOrder(), std::vector<int>({3, 8, 1, 9, 12, 16}));

    Button(*w, "BtnNext")->click();
    // The names follow the chosen order, not the box numbers: 3 is LASmn, 8 is LAeq, 1 is LAFmn.
    // The codes to be stored are the same numbers in the same order.
    EXPECT_EQ(w->ParametersText(), "LASmn, LAeq, LAFmn, LCFmn, LCSmx, LCeq");
    EXPECT_EQ(w->ChosenCodes(), std::vector<uint8_t>({3, 8, 1, 9, 12, 16}));

    // Another mode clears the choice; octave shows three boxes, third octave two.
    Button(*w, "BtnBack")->click();
    Button(*w, "BtnBack")->click();
    Button(*w, "BtnBack")->click();
    Radio(*w, "RBModeO")->click();
    EXPECT_TRUE(w->ParameterOrder().empty());
    EXPECT_TRUE(Ticked(*w).empty());
    // isHidden() is asked and not isVisible(), because page 1 is shown here and a box on another
    // page is not visible whether or not it was hidden itself.
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(w->ParameterBox(k)->isHidden(), k > 3) << k;
    Button(*w, "BtnNext")->click();
    // The range of the meter mode went with the change of mode, so Next would stay disabled
    // without a new choice.
    ChooseRange(*w, 3);
    Button(*w, "BtnNext")->click();
    for (int k : {1, 2, 3})
        w->ParameterBox(k)->SetChecked(true);
    EXPECT_EQ(Ticked(*w).size(), 3u);
    // The box numbers mean different parameters in different modes: ASmx is box 2 here, while
    // LASmx is box 4 in the meter mode.
    EXPECT_EQ(w->ParameterBox(2)->IndexCaption(), "ASmx");
    w->ParameterBox(1)->SetChecked(false);
    w->ParameterBox(3)->SetChecked(false);
    EXPECT_FALSE(w->PanelOrder()->isVisible());   // one left
    Button(*w, "BtnBack")->click();
    Button(*w, "BtnBack")->click();
    Radio(*w, "RBModeT")->click();
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(w->ParameterBox(k)->isHidden(), k > 2) << k;
}

TEST_F(Wizard, ParameterEnablingByMeterType)
{
    auto w = Open();
    TypeMeterName(*w, "TAV-20");
    Radio(*w, "RBDataTypeHist")->click();
    // Unlike the ZEL-20, this meter takes a time weighting in its meter mode, and the choice
    // decides which parameters can be ticked.
    Radio(*w, "RBRateSLOW")->click();
    Button(*w, "BtnNext")->click();
    ChooseRange(*w, 0);
    Button(*w, "BtnNext")->click();
    std::vector<int> enabled;
    for (int k = 1; k <= 16; ++k)
        if (w->ParameterBox(k)->isEnabled())
            enabled.push_back(k);
    // With SLOW the S rows are enabled together with those that depend on neither weighting, such
    // as 8 and 16, which are LAeq and LCeq.
    EXPECT_EQ(enabled, std::vector<int>({3, 4, 7, 8, 11, 12, 15, 16}));
    w->ParameterBox(3)->SetChecked(true);
    w->ParameterBox(8)->SetChecked(true);
    // FAST on page 1 takes the S rows away on the way back.
    Button(*w, "BtnBack")->click();
    Button(*w, "BtnBack")->click();
    Radio(*w, "RBRateFAST")->click();
    Button(*w, "BtnNext")->click();
    Button(*w, "BtnNext")->click();
    // The change to FAST removes parameter 3 from both the ticks and the order, since its box is
    // now disabled. Parameter 8 belongs to both weightings and stays.
    EXPECT_EQ(Ticked(*w), std::vector<int>({8}));
    EXPECT_EQ(w->ParameterOrder(), std::vector<int>({8}));
    EXPECT_TRUE(w->ParameterBox(1)->isEnabled());
    EXPECT_FALSE(w->ParameterBox(3)->isEnabled());

    auto v = Open();
    TypeMeterName(*v, "VR-300");
    // Two presses of Next reach the parameters: the name has already set the history and the fixed
    // range.
    Button(*v, "BtnNext")->click();
    Button(*v, "BtnNext")->click();
    enabled.clear();
    for (int k = 1; k <= 16; ++k)
        if (v->ParameterBox(k)->isEnabled())
            enabled.push_back(k);
    EXPECT_EQ(enabled, std::vector<int>({4, 8, 15}));
    EXPECT_EQ(v->ParameterBox(15)->IndexCaption(), "CMPk");
}

TEST_F(Wizard, SummaryOfAMeterModeMeasurement)
{
    auto w = Open(nullptr, 1);
    EXPECT_EQ(w->windowTitle(), "ZEL Ziruvav   Create new INPUT DATA");
    Button(*w, "BtnNext")->click();
    ChooseRange(*w, 2);
    // Clears the system time, so the summary shows a fixed start and must not mention the current
    // date and time.
    Get<QCheckBox>(*w, "ChBSysDateTime")->click();
    Button(*w, "BtnNext")->click();
    const QStringList lines = w->SummaryText().split("\r\n");
    ASSERT_GE(lines.size(), 4);
    // Three lines of names after the heading: 13, 13 and the two exposure names.
    const QStringList names = lines.mid(lines.size() - 3).join(", ").split(", ", Qt::SkipEmptyParts);
    // The three lines are joined and split again into single names: 13 + 13 + 2 = 28. So names[13]
    // is the first name of the second line, where the C weighting begins.
    EXPECT_EQ(names.size(), 28);
    EXPECT_EQ(names.first(), "LAF");
    EXPECT_EQ(names[13], "LCF");
    EXPECT_EQ(names.last(), "LAEX,T");
    EXPECT_TRUE(lines[lines.size() - 4].startsWith("Parameters:"));
    EXPECT_TRUE(lines[0].startsWith("Meter type:"));
    EXPECT_TRUE(lines[0].endsWith(" \tZEL-20"));
    // The value is led by padding spaces and one tab. If the line is missing, value(0) gives an
    // empty string and the check fails without an index out of range.
    EXPECT_NE(lines.filter("Microphone heater:").value(0).indexOf(QRegularExpression(": +\\tNO$")), -1);
    EXPECT_TRUE(w->SummaryText().contains(QString::fromUtf8("55÷135 dB")));
    EXPECT_TRUE(w->SummaryText().contains(" \t1s\r\n"));
    EXPECT_TRUE(w->SummaryText().contains(" \t08h 00min\r\n"));
    EXPECT_FALSE(w->SummaryText().contains("current system date/time"));
    // Without A the exposure names and line go.
    Button(*w, "BtnBack")->click();
    Button(*w, "BtnBack")->click();
    // Back was pressed twice from page 4 and that is enough to reach page 1, where the weighting
    // is chosen, as a measurement passes over page 3.
    Radio(*w, "RBTransZC_C")->click();
    Button(*w, "BtnNext")->click();
    Button(*w, "BtnNext")->click();
    EXPECT_FALSE(w->ParametersText().contains("LAE"));
    EXPECT_FALSE(w->SummaryText().contains("Exposure time:"));
    EXPECT_EQ(TFormWizardData::MeasurementParametersText(1, "C", false, 0), "LCeq, LCF, LCS");
    EXPECT_EQ(TFormWizardData::MeasurementParametersText(2, "A", true, 1), "LAeq, LAS");
    // Leading units that are zero are left out and those after the first shown are padded to two
    // digits: 0, 2, 5 gives "2min 05s". A duration of no hours and no minutes still shows its
    // seconds.
    EXPECT_EQ(TFormWizardData::DurationText(0, 0, 1), "1s");
    EXPECT_EQ(TFormWizardData::DurationText(0, 2, 5), "2min 05s");
    EXPECT_EQ(TFormWizardData::DurationText(1, 2, 3), "1h 02min 03s");
}

TEST_F(Wizard, SummaryValuesStandInOneColumn)
{
    // As the label shows them: each value's first ink, right of its caption, in one column.
    for (const int lang : {0, 1})
        for (const bool systemTime : {true, false}) {
            SCOPED_TRACE(QStringLiteral("language %1, system time %2").arg(lang).arg(systemTime).toStdString());
            auto w = Open(nullptr, lang);
            Button(*w, "BtnNext")->click();
            ChooseRange(*w, 2);
            if (!systemTime)
                Get<QCheckBox>(*w, "ChBSysDateTime")->click();
            Button(*w, "BtnNext")->click();
            QLabel* label = w->LabelFinish();
            ASSERT_TRUE(WaitUntil([&] { return label->isVisible() && label->height() > 0; }));
            // The drawn label is measured and not its text, since spaces and tabs that look right
            // in the string need not line up in a proportional font.
            const QImage shot = label->grab().toImage();
            const QFontMetrics fm(label->font());
            const QStringList lines = w->SummaryText().split("\r\n");
            std::vector<int> starts;
            // Goes down the caption and value lines at the top of the summary and stops at the
            // first line without a tab. The index also gives the line's height in the picture, i
            // times the line spacing.
            for (int i = 0; i < int(lines.size()) && lines[i].contains(QLatin1Char('\t')); ++i) {
                if (lines[i].endsWith(QLatin1Char('\t')))
                    continue;   // no value (the serial number)
                const int captionEnd = fm.horizontalAdvance(lines[i].left(lines[i].indexOf(QLatin1Char('\t'))).trimmed());
                const int top = i * fm.lineSpacing();
                // The search starts one space's width after the caption, whose padding was trimmed
                // off, so that the caption's last letter is not taken for the start of the value.
                int x = captionEnd + fm.horizontalAdvance(QLatin1Char(' '));
                // A column has ink if a pixel within this line's height is darker than mid-grey.
                // The lower edge is held to the picture's height, so that the last line does not
                // read outside it.
                const auto ink = [&](int col) {
                    for (int y = top; y < std::min(shot.height(), top + fm.height()); ++y)
                        if (qGray(shot.pixel(col, y)) < 128)
                            return true;
                    return false;
                };
                while (x < shot.width() && !ink(x))
                    ++x;
                starts.push_back(x);
            }
            // Makes sure enough values were found for the comparison to mean something; it also
            // keeps minmax_element from being dereferenced on an empty list.
            ASSERT_GE(starts.size(), 8u) << w->SummaryText().toStdString();
            const auto [lo, hi] = std::minmax_element(starts.begin(), starts.end());
            // Three pixels are allowed because letters and digits leave different gaps before
            // their first ink: starts at 200 and 203 pass, 200 and 204 do not.
            EXPECT_LE(*hi - *lo, 3) << w->SummaryText().toStdString();
        }
}

// One wizard goes through the ways Finish can end, told apart by FailureCode(): 3 for too many
// samples, 0 for a cancelled destination, 1 for a destination that could not be made and 2 for a
// refused insertion. After a failure it stays open with its entries, so the test corrects them and
// goes on.
TEST_F(Wizard, FinishFilesHistoriesAndReportsFailures)
{
    TTreeNode* object = viewer.NewObject(QStringLiteral("/tmp/b.zel"));
    viewer.Selected = object;
    auto w = Open(object);
    TypeMeterName(*w, "VR-300");
    Get<QLineEdit>(*w, "EditSN")->setText("77");
    Button(*w, "BtnNext")->click();
    auto* count = Get<QLineEdit>(*w, "EditSampleCount");
    count->setFocus();
    count->clear();
    QTest::keyClicks(count, "9999999999");
    Button(*w, "BtnNext")->click();
    w->ParameterBox(8)->SetChecked(true);   // LAeq
    Button(*w, "BtnNext")->click();

    // Too many samples: refused with its message before the destination is asked.
    {
        // The steps are given to the driver before the click, because a modal message box holds
        // the click until it is closed. The texts are read out before OK, while the box still
        // exists.
        DialogDriver drv;
        QStringList seen;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
        Button(*w, "BtnFinish")->click();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(w->FailureCode(), 3);
        EXPECT_TRUE(seen.join(" ").contains(QString::number(MaxBlankSampleCount(0, 1))));
        EXPECT_EQ(viewer.Destinations, 0);
    }
    Activate(*w);
    Button(*w, "BtnBack")->click();
    Button(*w, "BtnBack")->click();
    count->setFocus();
    count->clear();
    QTest::keyClicks(count, "10");
    Button(*w, "BtnNext")->click();
    Button(*w, "BtnNext")->click();

    // The destination dialog cancelled: silent, the wizard stays.
    viewer.Destination = [](bool* failed) {
        *failed = false;
        return static_cast<TTreeNode*>(nullptr);
    };
    // A null destination without the failed flag means the user cancelled: no message box may
    // appear and the failure code stays 0. The same null with the flag set, below, is an error and
    // is reported.
    EXPECT_FALSE(zeltest::ShowsModal([&] { Button(*w, "BtnFinish")->click(); }));
    EXPECT_EQ(w->FailureCode(), 0);
    EXPECT_TRUE(w->isVisible());
    // A new object that cannot be made: its message.
    viewer.Destination = [](bool* failed) {
        *failed = true;
        return static_cast<TTreeNode*>(nullptr);
    };
    {
        DialogDriver drv;
        QStringList seen;
        drv.Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
        Button(*w, "BtnFinish")->click();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(w->FailureCode(), 1);
        EXPECT_TRUE(seen.join(" ").contains(QString::fromUtf8("Nie udało się utworzyć elementu docelowego DANYCH")));
    }
    Activate(*w);
    // Takes the replacement destination away again, so the last Finish files the unit under the
    // object that was selected at the start.
    viewer.Destination = nullptr;
    const TBlankSettings s = w->BlankSettings();
    Button(*w, "BtnFinish")->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    TTreeNode* group = viewer.GroupNode(object, 0, 1);
    ASSERT_EQ(viewer.ChildCount(group), 1);
    TData* u = viewer.NodeData(viewer.ChildNode(group, 0));
    EXPECT_EQ(u->Block(), BlankHistoryBlock(s));
    // 30 bytes come before the records, and each of the 10 samples takes 3 bytes with one
    // parameter chosen: 30 + 30 = 60.
    EXPECT_EQ(u->BlockSize(), 30u + 10 * 3);
    EXPECT_EQ(u->RecordCount(), 10);
    EXPECT_EQ(u->MeterText(), "VR-300 77");
    EXPECT_EQ(u->MeterTypeCode(), 0);
    EXPECT_EQ(u->DosemeterMode(), 255);
    EXPECT_EQ(u->CreatedManually(), 255);
    EXPECT_EQ(u->RangeLow(), 75);
    EXPECT_EQ(u->RangeHigh(), 135);
    EXPECT_EQ(viewer.SelectedNode(), viewer.ChildNode(group, 0));

    // The same again: the insertion refuses it, and the wizard says creation failed.
    auto again = Open(object);
    TypeMeterName(*again, "VR-300");
    Get<QLineEdit>(*again, "EditSN")->setText("77");
    Button(*again, "BtnNext")->click();
    Get<QCheckBox>(*again, "ChBSysDateTime")->click();
    // The second wizard copies the start of the first, which was accepted but still exists.
    // Together with the same name, serial number and count this makes the unit count as already
    // there; the different parameter ticked below does not make it a new one.
    again->DateTimeEditor()->SetDateTime(w->DateTimeEditor()->GetDateTime());
    auto* c2 = Get<QLineEdit>(*again, "EditSampleCount");
    c2->setFocus();
    c2->clear();
    QTest::keyClicks(c2, "10");
    Button(*again, "BtnNext")->click();
    again->ParameterBox(4)->SetChecked(true);   // LASmx: no dosemeter mark
    Button(*again, "BtnNext")->click();
    {
        DialogDriver drv;
        QStringList seen;
        // Two boxes follow one another here: the first, from the refused insertion, is just
        // closed, and the second is the wizard's own message, whose text is checked.
        drv.Click("OK").Inspect([&](QWidget* d) { seen = DialogDriver::Texts(d); }).Click("OK");
        Button(*again, "BtnFinish")->click();
        EXPECT_TRUE(drv.Finished());
        EXPECT_EQ(again->FailureCode(), 2);
        EXPECT_TRUE(seen.join(" ").contains(QString::fromUtf8("Sprawdź ustawienia")));
    }
    EXPECT_EQ(viewer.ChildCount(group), 1);
}

TEST_F(Wizard, EscNeverEndsTheWizard)
{
    // All four pages filled in: Esc in any control leaves the wizard open with all of it;
    // in a field of the start it takes back only what was typed there.
    auto w = Open();
    StartHistory(*w, 0);
    // A day and a half back clears the system time, so the timer cannot change the start between
    // the two snapshots that are compared for a row.
    w->DateTimeEditor()->SetDateTime(w->DateTimeEditor()->GetDateTime() - 1.5);   // off the clock
    Button(*w, "BtnNext")->click();
    for (int k : {3, 1})
        w->ParameterBox(k)->SetChecked(true);
    Button(*w, "BtnNext")->click();
    ASSERT_EQ(w->Page(), 4);
    QLineEdit* day = w->DateTimeEditor()->FieldEdit(qubdt::fDay);
    // The rows go through all four pages in turn. One row types into the day field first, so that
    // Esc is also tried where it has something to take back.
    const struct {
        int page;
        QWidget* control;
        const char* name;
        const char* typed;   // typed into the field before the Esc
    } rows[] = {
        {1, Get<QLineEdit>(*w, "EditMeterName"), "meter name", ""},
        {1, Get<QLineEdit>(*w, "EditSN"), "serial number", ""},
        {1, Radio(*w, "RBModeO"), "mode", ""},
        {1, Radio(*w, "RBDataTypeHist"), "data type", ""},
        {1, Button(*w, "BtnNext"), "Next", ""},
        {1, Button(*w, "BtnCancel"), "Cancel", ""},
        {2, day, "start day", ""},
        {2, day, "start day typed", "3"},
        {2, Get<QLineEdit>(*w, "EditRegTime"), "interval", ""},
        {2, Get<QCheckBox>(*w, "ChBSysDateTime"), "system time", ""},
        {2, Button(*w, "BtnSetRangeList"), "range list", ""},
        {2, Button(*w, "BtnBack"), "Back", ""},
        {3, w->ParameterBox(1)->Inner(), "parameter", ""},
        {3, w->OrderGrid(), "order", ""},
        {4, Button(*w, "BtnFinish"), "Finish", ""},
    };
    for (const auto& r : rows) {
        GoToPage(*w, r.page);
        ASSERT_EQ(w->Page(), r.page) << r.name;
        r.control->setFocus();
        ASSERT_TRUE(r.control->hasFocus()) << r.name;
        // Taken before anything is typed, so the comparison after Esc also demands that the typed
        // day is gone.
        const QStringList before = Entered(*w);
        if (*r.typed) {
            day->selectAll();
            QTest::keyClicks(day, r.typed);
            EXPECT_EQ(day->text(), r.typed);
        }
        QTest::keyClick(r.control, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible()) << r.name;
        EXPECT_EQ(Entered(*w), before) << r.name;
        // If a row did close the wizard, it is shown again so that the rows after it are still
        // tested on their own merits.
        if (!w->isVisible()) {
            w->show();
            Activate(*w);
        }
    }
    EXPECT_EQ(w->MeterType(), "Meter X");
    // 0 is also the value of QDialog::Rejected, so this rules out an accepted wizard; that it was
    // never closed is shown by the visibility check in each row.
    EXPECT_EQ(w->result(), 0);

    // Cancel and the window's close button end it.
    const std::function<void(TFormWizardData&)> ends[] = {
        [](TFormWizardData& v) { Button(v, "BtnCancel")->click(); },
        [](TFormWizardData& v) { v.close(); },
    };
    for (const auto& end : ends) {
        auto v = Open();
        TypeMeterName(*v, "Meter X");
        end(*v);
        EXPECT_FALSE(v->isVisible());
        EXPECT_EQ(v->result(), QDialog::Rejected);
    }
}

namespace {

// The focus as a name: the focused control's, else that of the control it is part of (a
// parameter box, a date field's editor).
std::string FocusName()
{
    // Climbs from the focused widget to the first one with a name, and gives an empty string when
    // nothing has the focus.
    for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
        if (!f->objectName().isEmpty())
            return f->objectName().toStdString();
    return {};
}

enum class Press { Space, Return, Mouse };

// Presses the wizard's button as the user does: by a key while it has the focus, or by the
// mouse (which focuses it first).
void PressButton(TFormWizardData& w, const char* name, Press how)
{
    QPushButton* b = Button(w, name);
    // The mouse needs no focus beforehand, since the click itself gives it; the key presses do.
    // The ASSERT below ends this helper but not the test, so callers check the page reached
    // afterwards.
    if (how == Press::Mouse) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
    }
    b->setFocus();
    ASSERT_TRUE(b->hasFocus()) << name;
    QTest::keyClick(b, how == Press::Space ? Qt::Key_Space : Qt::Key_Return);
}

} // namespace

TEST_F(Wizard, PageChangesFocusTheNewPage)
{
    // The button pressed is disabled on some pages (Next on page 3 until a parameter is
    // ticked and on page 4, Back on page 1); its focus must not pass on to Cancel.
    struct Step {
        const char* button;
        int page;
        const char* focus;
    };
    // Each walk goes to the last page and back to the first, with one way of pressing throughout.
    // A step names the button pressed, the page it must lead to and the control that must then
    // have the focus.
    const struct {
        const char* name;
        const char* meter;
        bool history;
        Press how;
        std::vector<Step> steps;
    } walks[] = {
        {"history", "ZEL-20", true, Press::Space,
         {{"BtnNext", 2, "BtnSetRangeList"}, {"BtnNext", 3, "Parameter1"}, {"BtnNext", 4, "BtnFinish"},
          {"BtnBack", 3, "Parameter1"}, {"BtnBack", 2, "BtnSetRangeList"}, {"BtnBack", 1, "EditMeterName"}}},
        {"measurement", "ZEL-20", false, Press::Return,
         {{"BtnNext", 2, "BtnSetRangeList"}, {"BtnNext", 4, "BtnFinish"}, {"BtnBack", 2, "BtnSetRangeList"},
          {"BtnBack", 1, "EditMeterName"}}},
        // No range list and only three parameters for the VR-300: the next control takes it.
        {"VR-300", "vr-300", true, Press::Mouse,
         {{"BtnNext", 2, "DateTimeEdit"}, {"BtnNext", 3, "Parameter4"}, {"BtnNext", 4, "BtnFinish"},
          {"BtnBack", 3, "Parameter4"}, {"BtnBack", 2, "DateTimeEdit"}, {"BtnBack", 1, "EditMeterName"}}},
    };
    for (const auto& walk : walks) {
        auto w = Open();
        TypeMeterName(*w, walk.meter);
        Radio(*w, walk.history ? "RBDataTypeHist" : "RBDataTypeMeas")->click();
        // The range is chosen while page 1 is still shown, so that Next is enabled as soon as page
        // 2 is reached. The VR-300 has its range fixed and its list button disabled.
        if (Button(*w, "BtnSetRangeList")->isEnabled())
            ChooseRange(*w, 0);
        for (const Step& s : walk.steps) {
            const std::string where = std::string(walk.name) + ": " + s.button + " to page " + std::to_string(s.page);
            PressButton(*w, s.button, walk.how);
            ASSERT_EQ(w->Page(), s.page) << where;
            EXPECT_EQ(FocusName(), s.focus) << where;
            QWidget* f = QApplication::focusWidget();
            ASSERT_TRUE(f) << where;
            EXPECT_NE(f, Button(*w, "BtnCancel")) << where;
            // On pages 1 to 3 the focus must lie within the page's own sheet. On page 4 it goes to
            // the Finish button, which the name check above covers.
            if (s.page < 4) {
                EXPECT_TRUE(Get<QWidget>(*w, ("TabSheet" + std::to_string(s.page)).c_str())->isAncestorOf(f))
                    << where;
            }
            // A parameter for the way on, ticked where the focus is.
            if (s.page == 3 && !Button(*w, "BtnNext")->isEnabled()) {
                // Ticks the focused parameter, without which Next would stay disabled and the walk
                // could not go on. On the way back the tick is still there, so the box is not
                // pressed again and stays ticked.
                QTest::keyClick(f, Qt::Key_Space);
                EXPECT_TRUE(Button(*w, "BtnNext")->isEnabled()) << where;
            }
        }
        EXPECT_TRUE(w->isVisible()) << walk.name;
    }
}

TEST_F(Wizard, KeysAfterNextOntoTheParametersKeepTheWizard)
{
    // Next pressed by a key onto page 3 of a history, where Next stays disabled until a
    // parameter is ticked; Return or Space then goes to the parameter box, not to Cancel.
    for (Press next : {Press::Space, Press::Return})
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            const std::string where = std::string(next == Press::Space ? "Space" : "Return") + " on Next, then " +
                                      (key == Qt::Key_Space ? "Space" : "Return");
            auto w = Open();
            StartHistory(*w, 1);
            QLineEdit* count = Get<QLineEdit>(*w, "EditSampleCount");
            count->setFocus();
            count->selectAll();
            QTest::keyClicks(count, "25");
            PressButton(*w, "BtnNext", next);
            ASSERT_EQ(w->Page(), 3) << where;
            // Taken on page 3, after Next was pressed, so it covers the 25 typed on page 2 as well
            // as the parameters, none of them ticked yet.
            const QStringList before = Entered(*w);
            QWidget* f = QApplication::focusWidget();
            ASSERT_TRUE(f) << where;
            QTest::keyClick(f, key);
            ASSERT_TRUE(w->isVisible()) << where;
            // Return must leave the parameters as they are, while Space ticks the focused box. The
            // second Space undoes that, so both keys can be held to the same snapshot below.
            if (key == Qt::Key_Space) {
                // Space ticks the box; once more takes it back.
                EXPECT_EQ(w->ParameterOrder(), std::vector<int>({1})) << where;
                QTest::keyClick(f, Qt::Key_Space);
                EXPECT_TRUE(w->isVisible()) << where;
            }
            EXPECT_EQ(w->result(), 0) << where;
            EXPECT_EQ(Entered(*w), before) << where;
            EXPECT_EQ(w->MeterType(), "Meter X") << where;
            EXPECT_EQ(w->SerialNumber(), "1234") << where;
            EXPECT_EQ(w->SampleCount(), 25u) << where;
        }
}

TEST_F(Wizard, ReturnInAPageControlPressesNoOtherButton)
{
    // Return in any control of pages 1 to 3 leaves the wizard open on its page: it presses
    // only the focused button, and nothing else changes when that is no button.
    auto w = Open();
    Radio(*w, "RBDataTypeHist")->click();
    ChooseRange(*w, 0);
    for (int k : {3, 1})
        w->ParameterBox(k)->SetChecked(true);   // the order grid and its buttons shown
    for (int page = 1; page <= 3; ++page) {
        GoToPage(*w, page);
        ASSERT_EQ(w->Page(), page);
        QWidget* sheet = Get<QWidget>(*w, ("TabSheet" + std::to_string(page)).c_str());
        // Takes the controls a user could reach with Tab on this page at this moment. One with a
        // focus proxy is left out, since it hands its focus to another widget.
        std::vector<QWidget*> controls;
        for (QWidget* c : sheet->findChildren<QWidget*>())
            if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                !c->focusProxy())
                controls.push_back(c);
        // Guards against a filter that finds next to nothing, which would let the loop below pass
        // without testing anything.
        EXPECT_GT(controls.size(), 3u) << page;
        for (QWidget* c : controls) {
            // Returns to the page in case the control before this one led away from it. The
            // snapshot below is also taken anew for each control, as an earlier button may rightly
            // have changed something, such as the parameter order.
            GoToPage(*w, page);
            // A control without a name is reported under its parent's, as with the editors inside
            // a date field.
            const QString name = c->objectName().isEmpty() ? c->parentWidget()->objectName() : c->objectName();
            const std::string where = "page " + std::to_string(page) + ": " + name.toStdString() + " " +
                                      c->metaObject()->className();
            c->setFocus();
            ASSERT_TRUE(c->hasFocus()) << where;
            const QStringList before = Entered(*w);
            QTest::keyClick(c, Qt::Key_Return);
            w->MenuRange()->hide();   // popped up by the range list button
            ASSERT_TRUE(w->isVisible()) << where;
            EXPECT_EQ(w->Page(), page) << where;
            // Return may press a focused push button, and what that button does is its own affair;
            // for other controls nothing entered may change.
            if (!qobject_cast<QPushButton*>(c)) {
                EXPECT_EQ(Entered(*w), before) << where;
            }
        }
    }
    EXPECT_EQ(w->result(), 0);
}
