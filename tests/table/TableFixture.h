#pragma once
// The table tests' measurement object: a memory main window installed for each test,
// one object, and units filed into its groups.
#include <QFont>
#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

#include "ConfBox.h"
#include "DataFixtures.h"
#include "MemoryViewer.h"
#include "ZiruvavData.h"

namespace tabletest {

using namespace ziruvav;

// The main window as the table sees it: its status line, its current tab and the
// menu handlers the table calls are recorded.
class TTableViewer : public TMemoryViewer {
public:
    void SetStatusHint(const QString& text) override { Hint = text; }
    int CurrentViewTab() override { return Tab; }
    void MenuSampleCutShowClick(const QString& item) override { RuleItems << item; }
    void RefreshHeaderView() override { ++HeaderRefreshes; }
    QString Hint;
    int Tab = 2;
    QStringList RuleItems;
    int HeaderRefreshes = 0;
};

class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        viewer.Language = 1;
        ConfirmLanguage = 9;
        SetViewerServices(&viewer);
        object = viewer.NewObject(QStringLiteral("object.zel"));
    }
    void TearDown() override { SetViewerServices(nullptr); }

    // Files the unit under its group of the category (0 INPUT DATA, 1 PROCESSED DATA).
    TTreeNode* Add(std::unique_ptr<TData> unit, int category)
    {
        TTreeNode* group = viewer.GroupNode(object, category, unit->IsHistory() ? 1 : 0);
        const QString caption = unit->InternalName();
        return viewer.AddDataNode(group, caption, unit.release());
    }
    TData* Select(TTreeNode* node)
    {
        viewer.Selected = node;
        return viewer.NodeData(node);
    }
    static QFont GridFont()
    {
        QFont f(QStringLiteral("MS Sans Serif"), 8);
        f.setBold(true);
        return f;
    }

    TTableViewer viewer;
    TTreeNode* object = nullptr;
};

// Sets the level at a byte offset of a block.
inline void SetLevel(QByteArray& block, int offset, int level)
{
    PutI16(reinterpret_cast<uint8_t*>(block.data()) + offset, int16_t(level));
}

} // namespace tabletest
