#pragma once
// What the main window tests share: a main window in this process, data files to open,
// and a check that no modal box came up.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "DataFixtures.h"
#include "DialogDriver.h"
#include "Registry.h"
#include "TestEnv.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavMain.h"
#include "ZiruvavSettings.h"

namespace zeltest {

using namespace ziruvav;

// Writes a data file holding one measurement (done before any main window exists: the
// writer asks the installed viewer for the object).
inline QString WriteZelFile(const QString& name, const QString& description = "D")
{
    const QString dir = TestRootDir() + "/files";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    TMemoryViewer mem;
    SetViewerServices(&mem);
    TTreeNode* obj = mem.NewObject(path);
    auto unit = fixture::Input(fixture::Meas(0), 0, "ZEL-20", description);
    const QString caption = unit->DisplayName();
    mem.AddDataNode(mem.GroupNode(obj, 0, 0), caption, unit.release());
    const bool ok = WriteDataFile(path, obj, 0, false);
    SetViewerServices(nullptr);
    return ok ? path : QString();
}

// The language of the next main window: 0 Polish, 1 English.
inline void StoreLanguage(int lang)
{
    plat::RegKey(ViewerSettingsKey(), true).WriteInteger("Language", lang == 1 ? 1033 : 1045);
}

// A started main window whose first activation has run.
inline std::unique_ptr<TMainZiruvav> StartWindow(const QStringList& params = {})
{
    auto w = std::make_unique<TMainZiruvav>(params);
    w->OpenUrl = [](const QString&) {};
    w->Start();
    WaitUntil([&] { return w->FirstActivationDone(); });
    return w;
}

// A data unit node under the object's INPUT DATA / MEASURES.
inline TTreeNode* AddUnit(TMainZiruvav& w, TTreeNode* object, const QString& description = "D")
{
    auto unit = fixture::Input(fixture::Meas(0), 0, "ZEL-20", description);
    unit->SetOnChange([&w](TData* sender) { w.DataUnitChanged(sender); });
    const QString caption = unit->DisplayName();
    return w.AddDataNode(w.ChildNode(w.ChildNode(object, 0), 0), caption, unit.release());
}

// A data unit node of the block under the object's category (0 INPUT DATA, 1 PROCESSED
// DATA) and the group of its kind; a processed unit is keyed "ZEL-20||description".
inline TTreeNode* AddData(TMainZiruvav& w, TTreeNode* object, int category, const QByteArray& block, int kind,
                          const QString& description)
{
    auto unit = category ? fixture::Processed(block, kind, "ZEL-20||" + description)
                         : fixture::Input(block, kind, "ZEL-20", description);
    unit->SetOnChange([&w](TData* sender) { w.DataUnitChanged(sender); });
    const QString caption = unit->DisplayName();
    return w.AddDataNode(w.ChildNode(w.ChildNode(object, category), kind), caption, unit.release());
}

// A JPEG picture of a measurement object: one colour, w x h pixels.
inline TDataPicture JpegPicture(const QString& name, int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    TDataPicture p;
    p.Name = name;
    p.Kind = 1;
    p.Width = w;
    p.Height = h;
    p.Bytes = bytes;
    return p;
}

// The units of a group (category 0/1, group 0 MEASURES / 1 HISTORIES) of an object.
inline std::vector<TData*> GroupUnits(TMainZiruvav& w, TTreeNode* object, int category, int group)
{
    std::vector<TData*> out;
    TTreeNode* g = w.ChildNode(w.ChildNode(object, category), group);
    for (int i = 0; TTreeNode* n = w.ChildNode(g, i); ++i)
        out.push_back(w.NodeData(n));
    return out;
}

} // namespace zeltest
