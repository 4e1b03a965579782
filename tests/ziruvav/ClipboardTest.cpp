// The data clipboard: copy from INPUT DATA, paste into other objects with its report,
// "paste and clear", the status text.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "ConfBox.h"
#include "ZiruvavFixture.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

struct Filled {
    TTreeNode* object;
    TTreeNode* history;
};

// An object with two measures and a history of INPUT DATA and a measure of PROCESSED DATA.
Filled FilledObject(TMainZiruvav& w)
{
    TTreeNode* object = w.NewObject();
    AddData(w, object, 0, fixture::Meas(0), 0, "M 1");
    AddData(w, object, 0, fixture::Meas(1), 0, "M 2");
    TTreeNode* h = AddData(w, object, 0, fixture::Hist(0, {1, 2}, 5), 1, "H 1");
    AddData(w, object, 1, fixture::Meas(0), 0, "M 3");
    return {object, h};
}

// Runs the paste and answers its report; the report's text.
QString Paste(TMainZiruvav& w, bool clear, const std::function<void(DialogDriver&)>& before = {})
{
    QStringList texts;
    DialogDriver drv;
    if (before)
        before(drv);
    drv.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    w.MenuPasteDataClick(clear);
    EXPECT_TRUE(drv.Finished());
    return texts.join('\n');
}

QString Status(TMainZiruvav& w) { return w.ClipboardStatusText(); }

} // namespace

TEST(DataClipboard, CopyPasteAndTheReport)
{
    StoreLanguage(1);
    auto w = StartWindow();
    w->Settings().AskBeforePasteDelete = false;
    const Filled source = FilledObject(*w);
    EXPECT_EQ(Status(*w), "No data in clipboard.");

    // Copy in PROCESSED DATA: nothing.
    w->SelectNode(w->ChildNode(source.object, 1));
    w->MenuCopyDataClick();
    EXPECT_EQ(Status(*w), "No data in clipboard.");

    // The object node copies its INPUT DATA.
    w->SelectNode(source.object);
    w->MenuCopyDataClick();
    EXPECT_EQ(w->ClipboardMeasureUnits().size(), 2u);
    EXPECT_EQ(w->ClipboardHistoryUnits().size(), 1u);
    EXPECT_TRUE(Status(*w).startsWith("Clipboard content:\r\n\u2022 MEASURES:  2\r\n\u2022 HISTORIES:  ")) << Status(*w).toStdString();
    EXPECT_TRUE(Status(*w).endsWith("1"));

    // Into a MEASURES folder only measures go.
    TTreeNode* second = w->NewObject();
    w->SelectNode(w->ChildNode(w->ChildNode(second, 0), 0));
    const QString onlyMeasures = Paste(*w, false);
    EXPECT_TRUE(onlyMeasures.contains("MEASURES:  2 of 2")) << onlyMeasures.toStdString();
    EXPECT_TRUE(onlyMeasures.contains("0 of 1"));
    EXPECT_EQ(GroupUnits(*w, second, 0, 0).size(), 2u);
    EXPECT_EQ(GroupUnits(*w, second, 0, 1).size(), 0u);

    // Again on the object: the measures are there already (one notice, silenced for the
    // rest), the history goes; "paste and clear" keeps the clipboard and says why.
    w->SelectNode(second);
    QStringList notice;
    const QString again = Paste(*w, true, [&](DialogDriver& drv) {
        drv.Inspect([&](QWidget* d) { notice = DialogDriver::Texts(d); })
            .Toggle("Don't show it again for current action")
            .Click("OK");
    });
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_TRUE(again.contains("0 of 2")) << again.toStdString();
    EXPECT_TRUE(again.contains("1 of 1"));
    EXPECT_TRUE(again.contains("Not all data was pasted.\nClipboard was not cleared.")) << again.toStdString();
    EXPECT_EQ(w->ClipboardMeasureUnits().size(), 2u);
    ASSERT_EQ(GroupUnits(*w, second, 0, 1).size(), 1u);
    TData* pasted = GroupUnits(*w, second, 0, 1)[0];
    EXPECT_EQ(pasted->Block(), w->NodeData(source.history)->Block());
    EXPECT_NE(pasted->DataId(), w->NodeData(source.history)->DataId());

    // A complete "paste and clear" empties it.
    TTreeNode* third = w->NewObject();
    w->SelectNode(third);
    const QString all = Paste(*w, true);
    EXPECT_FALSE(all.contains("not cleared")) << all.toStdString();
    EXPECT_EQ(Status(*w), "No data in clipboard.");
    EXPECT_EQ(GroupUnits(*w, third, 0, 0).size() + GroupUnits(*w, third, 0, 1).size(), 3u);
}

TEST(DataClipboard, PasteAsksFirstWhenTheOptionIsOn)
{
    StoreLanguage(0);
    ConfirmLanguage = 21;   // Polish buttons
    auto w = StartWindow();
    w->Settings().AskBeforePasteDelete = true;
    const Filled source = FilledObject(*w);
    w->SelectNode(source.history);
    w->MenuCopyDataClick();
    TTreeNode* other = w->NewObject();
    w->SelectNode(other);
    QStringList question;
    DialogDriver no;
    no.Inspect([&](QWidget* d) { question = DialogDriver::Texts(d); }).Click("Nie");
    w->MenuPasteDataClick(false);
    EXPECT_TRUE(no.Finished());
    EXPECT_TRUE(question.join('\n').contains(QString::fromUtf8("Wkleić dane ze schowka?")));
    EXPECT_EQ(GroupUnits(*w, other, 0, 1).size(), 0u);

    const QString report = Paste(*w, false, [](DialogDriver& drv) { drv.Click("Tak"); });
    EXPECT_TRUE(report.contains(QString::fromUtf8("Pomyślnie wklejono:"))) << report.toStdString();
    EXPECT_EQ(GroupUnits(*w, other, 0, 1).size(), 1u);
}
