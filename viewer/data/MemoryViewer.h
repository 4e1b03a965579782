#pragma once
// A main window without windows: a tree of measurement objects held in memory with
// their entries, comments, pictures and settings. It answers the data model when no
// main window has installed itself, and it serves the tests.
#include "ViewerServices.h"

#include <functional>
#include <memory>

namespace ziruvav {

class TMemoryViewer : public TViewerServices {
public:
    TMemoryViewer();
    ~TMemoryViewer() override;
    TMemoryViewer(const TMemoryViewer&) = delete;
    TMemoryViewer& operator=(const TMemoryViewer&) = delete;

    // A new empty object with INPUT DATA and PROCESSED DATA, each with MEASURES and
    // HISTORIES; its entry holds the file name and "000" with two times of now.
    TTreeNode* NewObject(const QString& fileName);
    int ObjectCount() const;
    TTreeNode* ObjectNode(int index);
    // The group node (category 0 INPUT DATA / 1 PROCESSED DATA, kind 0 MEASURES /
    // 1 HISTORIES) of the node's object.
    TTreeNode* GroupNode(TTreeNode* node, int category, int kind);
    int ChildCount(TTreeNode* node);
    QString NodeCaption(TTreeNode* node);
    bool IsObjectModified(TTreeNode* node);
    bool IsObjectFileOverwritten(TTreeNode* node);
    int CurrentPicture(TTreeNode* node);
    TDataPictures& Pictures(TTreeNode* node);

    struct Node;
    struct Object;

    // Settings, public for the tests.
    int Language = 1;
    bool BackupOn = false;
    QString BackupDir;
    QString DataDir;
    QString TempSound;
    QFont MainFont;
    QWidget* Parent = nullptr;
    // Units given to DataUnitChanged, and the refresh count.
    std::vector<TData*> ChangedUnits;
    int Refreshes = 0;

    // TViewerServices
    TTreeNode* GetRootNode(TTreeNode* node) override;
    TTreeNode* ChildNode(TTreeNode* node, int index) override;
    TTreeNode* AddDataNode(TTreeNode* group, const QString& caption, TData* unit) override;
    TTreeNode* InsertDataNode(TTreeNode* group, int index, const QString& caption, TData* unit) override;
    void DeleteObjectNode(TTreeNode* node) override;
    TData* NodeData(TTreeNode* node) override;
    std::vector<TData*> ObjectDataUnits(TTreeNode* node) override;
    void RefreshWindow() override;
    QString GetObjectEntryValue(TTreeNode* node) override;
    void SetObjectEntryValue(TTreeNode* node, const QString& value) override;
    QString GetObjectFileName(TTreeNode* node) override;
    void SetObjectFileName(TTreeNode* node, const QString& fileName) override;
    bool IsObjectOnDisk(TTreeNode* node) override;
    void SetObjectOnDisk(TTreeNode* node, bool onDisk) override;
    void SetObjectModified(TTreeNode* node, bool modified) override;
    void SetObjectFileOverwritten(TTreeNode* node, bool overwritten) override;
    void SetObjectFormatVersion(TTreeNode* node, const QString& version) override;
    QString GetObjectComment(TTreeNode* node) override;
    void SetObjectComment(TTreeNode* node, const QString& comment) override;
    const TDataPictures* GetPictures(TTreeNode* node) override;
    void LoadPictures(TTreeNode* node, const QByteArray& block) override;
    TWaveCntArray& PendingSoundUsers() override;
    QString TempSoundFolder() override;
    void DataUnitChanged(TData* unit) override;
    int LanguageIndex() override { return Language; }
    bool CreateBackupFile() override { return BackupOn; }
    QString DirBackupFiles() override { return BackupDir; }
    QString DirDataFiles() override { return DataDir; }
    QFont Font() override { return MainFont; }
    QWidget* Window() override { return Parent; }
    TTreeNode* NewObject() override;
    bool TreeHasObjects() override { return !objects_.empty(); }
    TTreeNode* SelectedNode() override { return Selected; }
    bool SelectNode(TTreeNode* node) override;
    void FocusTree() override { ++TreeFocused; }
    TTreeNode* AskDestination(bool* newObjectFailed, int lang) override;
    bool InsertDataUnit(const TInsertDataArgs& args, bool* duplicateNoticeOff,
                        TInsertDataResult* result) override;
    void UpdateCommands() override { ++CommandUpdates; }
    void ArmNewDataBlink(TTreeNode* node) override { BlinkArmed.push_back(node); }
    bool AskAboutDestinationObject() override { return AskDestinationOn; }
    int RunningMeterProgram() override { return MeterProgram; }
    void PostFatBreak() override { ++FatBreaks; }
    int GetNodeLevel(TTreeNode* node) override;
    int GetCategoryIndex(TTreeNode* node) override;
    int GetGroupIndex(TTreeNode* node) override;
    QString GetNodeCaption(TTreeNode* node) override { return NodeCaption(node); }
    int GetCurrentPicture(TTreeNode* node) override { return CurrentPicture(node); }
    void SetCurrentPicture(TTreeNode* node, int index) override;
    bool AddPicture(TTreeNode* node, const TDataPicture& picture, bool checkName) override;
    void DeletePictures(TTreeNode* node, const std::vector<int>& positions) override;
    // The format version: the entry's value from its 50th character.
    QString GetObjectFormatVersion(TTreeNode* node) override;

    // Called after AddPicture (false) and DeletePictures (true) changed the pictures,
    // where the main window rebuilds the comment view's strip.
    std::function<void(bool full)> PicturesChanged;

    // Import state, public for the tests. Destination answers AskDestination (none:
    // the selected object, else a new one); NewObjectFails makes NewObject() fail.
    TTreeNode* Selected = nullptr;
    std::function<TTreeNode*(bool* newObjectFailed)> Destination;
    bool NewObjectFails = false;
    bool AskDestinationOn = true;
    int MeterProgram = 0;
    int FatBreaks = 0;
    int TreeFocused = 0;
    int CommandUpdates = 0;
    int Destinations = 0;
    std::vector<TTreeNode*> BlinkArmed;

private:
    Node* ToNode(TTreeNode* node) const;
    Object* ObjectOf(TTreeNode* node);
    std::vector<std::unique_ptr<Object>> objects_;
    std::unique_ptr<TWaveCntArray> pending_;
};

} // namespace ziruvav
