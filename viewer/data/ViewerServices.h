#pragma once
// What the data model's files need of the viewer's main window: the tree of
// measurement objects, the entries of the open objects, comments, pictures, the
// pending sound users, the settings and the language. The main window implements
// this interface; TMemoryViewer (MemoryViewer.h) is a small implementation without
// windows. All calls run on the main thread.
#include <QByteArray>
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

#include "ZiruvavDataTypes.h"

class QWidget;

namespace ziruvav {

class TData;
// A node of the main window's tree of measurement objects, as an opaque handle:
// level 0 a measurement object, level 1 INPUT DATA / PROCESSED DATA, level 2
// MEASURES / HISTORIES, level 3 the data units. Each implementation turns its own
// nodes into handles and back.
class TTreeNode;

// One picture of a measurement object.
struct TDataPicture {
    QString Name;
    QString Description;
    uint8_t Kind = 0; // 1 JPEG, 2 metafile, 3 bitmap, 4 icon
    int32_t Width = 0;
    int32_t Height = 0;
    QByteArray Bytes; // the unchanged bytes of the picture file
};
using TDataPictures = std::vector<TDataPicture>;

// Serialised picture records: name and description each ended by NUL (code page
// 1250), the kind byte, signed 32-bit width, height and size, then the bytes.
int64_t SerializedPicturesSize(const TDataPictures& pictures);
QByteArray SerializePictures(const TDataPictures& pictures);
// Appends the records of a serialised block, stopping at its end or at the first
// record that cannot be read.
void ParsePictures(const QByteArray& block, TDataPictures& pictures);



class TViewerServices {
public:
    virtual ~TViewerServices() = default;

    // Tree and objects.
    // The level-0 node above the node (the node itself at level 0), none for none.
    virtual TTreeNode* GetRootNode(TTreeNode* node) = 0;
    // Child index of a node; none when out of range.
    virtual TTreeNode* ChildNode(TTreeNode* node, int index) = 0;
    // Adds a data unit node under a group node with the caption; the tree owns the
    // unit from then on. None (unit not taken) when the node is not a group node.
    virtual TTreeNode* AddDataNode(TTreeNode* group, const QString& caption, TData* unit) = 0;
    // Deletes an object node with its data units.
    virtual void DeleteObjectNode(TTreeNode* node) = 0;
    // The data unit of a level-3 node, else none.
    virtual TData* NodeData(TTreeNode* node) = 0;
    // The data units of the node's object in tree order: INPUT DATA before
    // PROCESSED DATA, within each MEASURES before HISTORIES, then the tree's order.
    virtual std::vector<TData*> ObjectDataUnits(TTreeNode* node) = 0;
    // Repaints the main window before a long file operation.
    virtual void RefreshWindow() = 0;

    // Object entries (the list of open objects). The value: three flag characters
    // (the first "1" when the object is on disk), the creation and last-write times
    // of the object's file as "yyyy-mm-dd hh:nn:ss.zzz", then the format version.
    virtual QString GetObjectEntryValue(TTreeNode* node) = 0;
    virtual void SetObjectEntryValue(TTreeNode* node, const QString& value) = 0;
    virtual QString GetObjectFileName(TTreeNode* node) = 0;
    virtual void SetObjectFileName(TTreeNode* node, const QString& fileName) = 0;
    virtual bool IsObjectOnDisk(TTreeNode* node) = 0;
    virtual void SetObjectOnDisk(TTreeNode* node, bool onDisk) = 0;
    virtual void SetObjectModified(TTreeNode* node, bool modified) = 0;
    virtual void SetObjectFileOverwritten(TTreeNode* node, bool overwritten) = 0;
    // Keeps the first 49 characters of the entry's value and appends the version.
    virtual void SetObjectFormatVersion(TTreeNode* node, const QString& version) = 0;
    virtual QString GetObjectComment(TTreeNode* node) = 0;
    // Stores the comment and marks the object modified.
    virtual void SetObjectComment(TTreeNode* node, const QString& comment) = 0;

    // Pictures: the object's pictures (none when it has none); LoadPictures appends
    // the records of a serialised block and sets the current picture.
    virtual const TDataPictures* GetPictures(TTreeNode* node) = 0;
    int64_t GetPicturesSize(TTreeNode* node);
    virtual void LoadPictures(TTreeNode* node, const QByteArray& block) = 0;

    // Sound: the sound users of data units deleted from open objects, and the
    // temporary sound folder (with a trailing delimiter).
    virtual TWaveCntArray& PendingSoundUsers() = 0;
    virtual QString TempSoundFolder() = 0;

    // The change event handler given to each loaded data unit.
    virtual void DataUnitChanged(TData* unit) = 0;

    // Settings and state.
    virtual int LanguageIndex() = 0; // 0 Polish, 1 English
    virtual bool CreateBackupFile() = 0;
    virtual QString DirBackupFiles() = 0;
    virtual QString DirDataFiles() = 0;
    virtual QFont Font() = 0;
    // The parent of the file messages (none allowed).
    virtual QWidget* Window() = 0;
};

// The main window installs itself at start; until then (and after it is reset to
// none) a TMemoryViewer with its defaults answers.
void SetViewerServices(TViewerServices* services);
TViewerServices& ViewerServices();

} // namespace ziruvav
