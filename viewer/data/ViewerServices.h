#pragma once
// What the data model's files need of the viewer's main window: the tree of
// measurement objects, the entries of the open objects, comments, pictures, the
// pending sound users, the settings and the language. The main window implements
// this interface; TMemoryViewer (MemoryViewer.h) is a small implementation without
// windows. All calls run on the main thread.
#include <QByteArray>
#include <QCursor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ZiruvavDataTypes.h"

class QAction;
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

// What InsertDataUnit files: the block and the texts of one new INPUT DATA unit, with
// what the unit takes over from its source.
struct TInsertDataArgs {
    int Mode = 3;                  // 0 download, 1 paste, 2 create, 3 import, 4 merge
    TTreeNode* Group = nullptr;    // MEASURES or HISTORIES of an object's INPUT DATA
    QString MeterText;
    QString Description;
    QString UserName;
    QString SourceFile;            // "|"-separated source files (import: the imported file)
    uint8_t DeviceCode = 0;
    bool Merged = false;
    int16_t RangeLow = -32768;     // dB
    int16_t RangeHigh = -32768;
    QByteArray Block;
    QByteArray BandUse;            // band-use bytes to copy (255 used, 0 skipped), or none
    std::optional<TLimitArray> BandLimits; // band limit values to copy, with their name
    QString BandLimitName;
    int Kind = 0;                  // 0 measurement, 1 history
    int MemoryCell = -1;           // the meter's memory cell, added to the unit when 0 or more
    // The "already exists" message offers Skip besides OK (the caller reads SkipChosen);
    // otherwise it has the OK button alone.
    bool OfferSkip = false;
};
// The outcome of InsertDataUnit besides its result.
struct TInsertDataResult {
    TData* Unit = nullptr;         // the new unit (owned by the tree) on success
    TTreeNode* Node = nullptr;     // its node
    bool SkipChosen = false;       // Skip pressed in the "already exists" message
    bool AlreadyExists = false;    // a unit of the same key lies in the group
};


// One piece of a sound file to play: start and end (end excluded), 64-bit positions
// in the file's data, in bytes.
struct TPlaySegment {
    int64_t Start = 0;
    int64_t End = 0;
    bool operator==(const TPlaySegment&) const = default;
};
using TPlayArray = std::vector<TPlaySegment>;

// What the chart asks the main window to play: one sound event of a unit, either its
// whole range (Segments empty) or the segments under its used samples.
struct TPlayRequest {
    QString FileName;          // the sound file with its folder
    int64_t Start = 0;         // the event's start within the file
    int64_t Length = 0;        // the event's length within the file
    uint32_t Flags = 0;        // the player's flag word of the event
    TPlayArray Segments;
    bool CloseAtEnd = false;
    int Language = 0;
};

// Presentation options and view settings the main window keeps for the views.
struct TViewOptions {
    bool EditSynchronize = false;   // table edits go into the linked copies too (setting)
    bool WordWrapComment = true;    // the comment memo wraps (setting)
    QString DirReadWriteTable;      // folder of table files (setting)
    bool AskSpaceToggle = true;     // the table asks before Space changes a use mark (run only)
    // Options of the options dialog, on at every start, never stored.
    bool CutUseTable = true;        // the table shows the use column
    bool AddDataName = true;        // printouts get the data heading
    bool AddMarkParam = true;       // printed and copied charts get the cursor readings
    bool LimitValue = true;         // printed and copied charts show the limit's value
    bool AddBandValue = true;       // printed and copied spectra show the band values
};

// Remembered state of the main window's file dialogs, which the views borrow.
struct TFileDialogState {
    QString Filter;
    int FilterIndex = 0;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
};

// Signals of the main window that windows of the views follow: a floating chart, the
// set-cursors dialog and a maximised statistics pane close themselves on MainClosing
// (the single-instance hand-over or a close of the main window).
class TViewerEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void MainClosing();
    // The player reports its position (milliseconds of the history) while playing.
    void PlayPosition(int64_t positionMs, bool playing);
    // The recordings list shows (or no longer shows) a recording of the selected unit:
    // its start in the history and its length, in milliseconds.
    void SoundEventShown(bool show, int64_t startMs, int64_t lengthMs);
};
TViewerEvents& ViewerEvents();

class TViewerServices {
public:
    TViewerServices() = default;
    TViewerServices(const TViewerServices&) = delete;
    TViewerServices& operator=(const TViewerServices&) = delete;
    virtual ~TViewerServices();

    // Tree and objects.
    // The level-0 node above the node (the node itself at level 0), none for none.
    virtual TTreeNode* GetRootNode(TTreeNode* node) = 0;
    // Child index of a node; none when out of range.
    virtual TTreeNode* ChildNode(TTreeNode* node, int index) = 0;
    // Adds a data unit node under a group node with the caption; the tree owns the
    // unit from then on. None (unit not taken) when the node is not a group node.
    virtual TTreeNode* AddDataNode(TTreeNode* group, const QString& caption, TData* unit) = 0;
    // The same at a position among the group's units (past the last: at the end). The
    // default adds at the end.
    virtual TTreeNode* InsertDataNode(TTreeNode* group, int index, const QString& caption, TData* unit);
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

    // ---- What the chart and the views take from the main window -----------------
    // Most have a neutral default, so a window-less implementation answers too.

    // Tree: level of a node (-1 for none), its category (0 INPUT DATA, 1 PROCESSED
    // DATA; -1 for an object node or none), its group (0 MEASURES, 1 HISTORIES; -1
    // above level 2), the node's caption.
    virtual int GetNodeLevel(TTreeNode* node) = 0;
    virtual int GetCategoryIndex(TTreeNode* node) = 0;
    virtual int GetGroupIndex(TTreeNode* node) = 0;
    virtual QString GetNodeCaption(TTreeNode* node) = 0;
    virtual QString GetObjectFormatVersion(TTreeNode* node);
    // The heading of a printout of view kind 0..6 for the selected node.
    virtual QString GetPrintTitle(int viewKind);
    // True when a default printer exists and no printout is being prepared; else tells
    // the user why and gives false.
    virtual bool CheckPrinter();

    // Pictures of an object: count, one record (for a data-unit node through its
    // index list), the current picture, adding and deleting.
    virtual int GetPictureCount(TTreeNode* node);
    virtual const TDataPicture* GetPicture(TTreeNode* node, int index);
    virtual int GetCurrentPicture(TTreeNode* node);
    virtual void SetCurrentPicture(TTreeNode* node, int index);
    virtual bool AddPicture(TTreeNode* node, const TDataPicture& picture, bool checkName);
    virtual void DeletePictures(TTreeNode* node, const std::vector<int>& positions);

    // Sound: the segments of an event under used samples (BuildSoundPlayList of
    // ZiruvavSound.h by default); opens the recordings list; plays an event modally in
    // the player window, reporting the position (ms).
    virtual bool BuildPlayList(TData* unit, TTreeNode* node, TPlayArray& segments, int eventIndex);
    virtual void PlaySoundEvents(int eventIndex);
    virtual void RunPlayer(QWidget* owner, const TPlayRequest& request,
                           const std::function<void(int64_t positionMs)>& onPosition);

    // The table, as the chart moves it: its current sample and a move, both as stored
    // record indexes (TFrameTable::CurrentSample, TFrameTable::GoToSample).
    virtual int TableCurrentSample();
    virtual void TableGoToSample(int sample);
    // Re-reads the header view after a view changed the selected unit's data.
    virtual void RefreshHeaderView();
    // A view met an edit of a locked unit while handling input: the main window warns
    // once the input is handled (it posts itself the data-lock message). The default
    // warns from the event loop.
    virtual void PostDataLockMessage(TData* unit);

    // Window parts: the status hint, the current view tab (0 header .. 4 statistics),
    // the view panel's border width, the minimum view height, the screen x of the
    // vertical splitter's left edge, the screen cursors (1 zoom area, 2 set cursors,
    // 3 skip/use area), the use-mark pictures and the file dialogs' state.
    virtual void SetStatusHint(const QString& text);
    virtual int CurrentViewTab();
    virtual int ViewPanelBorder();
    virtual int MinViewHeight();
    virtual int SplitterScreenX();
    virtual QCursor ScreenCursor(int number);
    virtual QPixmap CheckMarkPixmap();
    virtual QPixmap NoCheckPixmap();
    virtual TFileDialogState& OpenDialogState();
    virtual TFileDialogState& SaveDialogState();

    // Menu items and tool buttons the views read, tick or click, by their component
    // names ("MenuChart2D", "BtnZoomIn", "MenuShowCut", ...). The default keeps its own
    // actions, made on first use.
    virtual QAction* Command(const QString& name);

    // Handlers of the main window's menus that the views call; the name is the
    // component name of the item clicked.
    virtual void MenuSampleCutShowClick(const QString& itemName);
    virtual void MenuShowCutClick();
    virtual void BtnSetCutClick();
    virtual void MenuSetMarkClick();
    virtual void MenuSetShowRangeClick();
    virtual void MenuInfoMarkClick();
    virtual void MenuCopyView1Click();
    virtual void MenuLimitBandClick(const QString& itemName);
    virtual void MenuLimitBandImportClick();
    virtual void MenuPrintClick();

    // Command updates.
    virtual void UpdateChartCommands(TData* unit);
    virtual void UpdatePrintCommands(int tab, TTreeNode* node);
    virtual void UpdateZoomCommands(int tab, TTreeNode* node);
    virtual void UpdateLimitBandCommands(int tab, TTreeNode* node);
    virtual void UpdateSoundCommands(int tab, TTreeNode* node);

    // The default band limit (the standard entry of the named list), 30 values.
    virtual std::vector<int16_t> DefaultBandLimit();

    // Refresh bytes of the chart, statistics and table views: 1 rebuild before next
    // shown; 2 (ORed in) re-select parameter and band only.
    uint8_t ChartRefresh = 0;
    uint8_t StatsRefresh = 0;
    uint8_t TableRefresh = 0;
    TViewOptions Options;

private:
    std::vector<std::pair<QString, QAction*>> commands_;
    TFileDialogState openState_, saveState_;
};

// The common part of InsertDataUnit: creates the unit with TData::CreateInput (none when
// the block is refused), gives it the default band limit, the user name, source files,
// device code, merged flag, range, new mark, band use and band limits of the arguments;
// when a unit of the same data lies in the group it shows (unless *duplicateNoticeOff)
// the "already exists" warning with its check box (OK, and Skip when args.OfferSkip),
// frees the unit and gives false with AlreadyExists set. Otherwise the unit goes into
// the group in the order of its sortable default name (a merged history before the
// histories it was made from), is selected when its object is selected, and the object
// is marked modified.
bool InsertDataUnitInto(TViewerServices& viewer, const TInsertDataArgs& args,
                        bool* duplicateNoticeOff, TInsertDataResult* result);
// The text of the "already exists" warning: objectCaption the receiving object's
// caption, newName and existingName the shown names of the new and the present unit.
QString DuplicateUnitText(const TInsertDataArgs& args, const QString& objectCaption,
                          const QString& newName, const QString& existingName, int lang);
// Where a unit of the default name goes among the units of a group, given the group's
// units' default names (a node without a unit gives its caption) and merged flags.
int DataUnitInsertPosition(const QString& internalName, bool merged,
                           const std::vector<std::pair<QString, bool>>& units);

// Before a picture is added to an object a second time: when a picture of the same
// name (without regard to case) is among the object's pictures, asks "File ... is
// already open. Still want to open it as NEW?" (No as default); true to add it.
bool ConfirmPictureAgain(const TDataPictures* pictures, const QString& name, QWidget* parent, int lang);

// The noun of a count of measures or histories: English "measure"/"measures",
// "history"/"histories"; Polish by count and case letter ('B' accusative, 'D'
// genitive, else nominative).
QString GetMeasureNoun(bool histories, QChar caseLetter, int count, int lang);
// Per channel the larger value less a quarter of the difference (0x00BBGGRR).
uint32_t MixColors(uint32_t a, uint32_t b);

// The main window installs itself at start; until then (and after it is reset to
// none) a TMemoryViewer with its defaults answers.
void SetViewerServices(TViewerServices* services);
TViewerServices& ViewerServices();

} // namespace ziruvav
