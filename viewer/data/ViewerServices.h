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

// What InsertDataUnit files: the block and the texts of one new INPUT DATA unit.
struct TInsertDataArgs {
    int Mode = 3;                  // 0 download, 1 paste, 2 create, 3 import, 4 merge
    TTreeNode* Group = nullptr;    // MEASURES or HISTORIES of an object's INPUT DATA
    QString MeterText;
    QString Description;
    QString UserName;
    QString SourceFile;
    uint8_t DeviceCode = 0;
    bool Merged = false;
    int16_t RangeLow = -32768;     // dB
    int16_t RangeHigh = -32768;
    QByteArray Block;
    int Kind = 0;                  // 0 measurement, 1 history
};
// The outcome of InsertDataUnit besides its result.
struct TInsertDataResult {
    TData* Unit = nullptr;         // the new unit (owned by the tree) on success
    bool SkipChosen = false;       // Skip pressed in the "already exists" message
    bool AlreadyExists = false;    // a unit of the same key lies in the group
};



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

    // Import and data creation.
    // A new empty object (INPUT DATA and PROCESSED DATA, each with MEASURES and
    // HISTORIES) with a unique name, added to the tree and selected; none on failure.
    virtual TTreeNode* NewObject() = 0;
    // Whether the tree holds at least one object; its selected node (none allowed);
    // selecting a node (false when that failed); giving the tree the focus.
    virtual bool TreeHasObjects() = 0;
    virtual TTreeNode* SelectedNode() = 0;
    virtual bool SelectNode(TTreeNode* node) = 0;
    virtual void FocusTree() = 0;
    // The modal destination dialog: an existing object or a new one (NewObject). None
    // when cancelled (*newObjectFailed false) or when the new object failed (true).
    virtual TTreeNode* AskDestination(bool* newObjectFailed, int lang) = 0;
    // Creates an INPUT DATA unit of the block and inserts it under args.Group (see
    // InsertDataUnitInto for the common behaviour). duplicateNoticeOff is in/out.
    virtual bool InsertDataUnit(const TInsertDataArgs& args, bool* duplicateNoticeOff,
                                TInsertDataResult* result) = 0;
    // Refreshes menus and buttons after the data changed.
    virtual void UpdateCommands() = 0;
    // Starts (a new unit node) or stops the new-data indicator; none: the selected node.
    virtual void ArmNewDataBlink(TTreeNode* node) = 0;
    // Setting: ask for the destination object of imported data when the tree has objects.
    virtual bool AskAboutDestinationObject() = 0;
    // Row of the meter program table (MeterExeFile) of the running meter program.
    virtual int RunningMeterProgram() = 0;
    // Posts the file transfer break to the main window (passed on to ZEL40 while a
    // transfer runs).
    virtual void PostFatBreak() = 0;
};

// The common part of InsertDataUnit: creates the unit with TData::CreateInput (none when
// the block is refused), sets user name, source file, device code, range, clears the
// merged flag and sets the new mark; when a unit of the same key lies in the group it
// shows (unless *duplicateNoticeOff) the "already exists" warning with OK, Skip and the
// check box, frees the unit and gives false with AlreadyExists set. Otherwise the unit
// goes into the tree through AddDataNode and is selected when its object is selected.
bool InsertDataUnitInto(TViewerServices& viewer, const TInsertDataArgs& args,
                        bool* duplicateNoticeOff, TInsertDataResult* result);
// The text of the "already exists" warning.
QString DuplicateUnitText(const TInsertDataArgs& args, int lang);

// The main window installs itself at start; until then (and after it is reset to
// none) a TMemoryViewer with its defaults answers.
void SetViewerServices(TViewerServices* services);
TViewerServices& ViewerServices();

} // namespace ziruvav
