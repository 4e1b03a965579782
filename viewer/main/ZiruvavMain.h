#pragma once
// TMainZiruvav: ZEL Ziruvav's main window. A toolbar above; a left panel with the meter
// panel and the tree of measurement objects TVOpen; a splitter; the view area with the
// five view tabs below it; a status bar. It reads and writes the settings, runs as the
// single instance of the program, owns the measurement objects and their open-object
// entries, creates the five view frames, and is the data layer's and the views'
// TViewerServices while it lives.
//
// Every menu item, popup item and tool button exists as a QAction named by its
// component name ("MenuSave", "BtnZoomIn", "PMenuInfoData", ...), reachable through
// Command(name); a submenu's action is its menu's menuAction().
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>
#include <map>
#include <memory>

#include "Messages.h"
#include "ShareLink.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDataInfo.h"
#include "ZiruvavImport.h"
#include "ZiruvavLimitFile.h"
#include "ZiruvavSettings.h"
#include "ZiruvavStartup.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTimer;
class TCheckUSBStorageDevice;
struct TDriveEntry;
class TConfirmForm;
class TQUBTabSet;

namespace ziruvav {

class TViewFrames;
class TDownloads;
class TFormGetMemo;
struct TMeterLink;
enum class TLinkEnd;

// The application object: an exception that escapes an event handler is handed to
// OnException instead of ending the program unannounced.
class TZiruvavApplication : public QApplication {
public:
    TZiruvavApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    std::function<void(const QString&)> OnException;
    bool notify(QObject* receiver, QEvent* e) override;
};

// The record of a measurement object (node data of a level-0 node), made by the first
// comment or picture stored.
struct TObjectRecord {
    QString Comment;
    bool HasPictures = false;
    TDataPictures Pictures;
    int CurrentPicture = -1;
};

// A node of TVOpen: an object node may own its record, a data unit node owns its unit.
class TNodeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    std::unique_ptr<TObjectRecord> Record;
    std::unique_ptr<TData> Unit;
};

// An object's caption from its file name: the name without folder and extension.
QString NameWithoutExtension(const QString& fileName);

// Tab indexes of the five views.
enum : int { TabHeader = 0, TabComment = 1, TabTable = 2, TabChart = 3, TabStatistics = 4 };

// Web addresses of the maker: the logo and the on-line description open them.
constexpr const char* kMakerWebAddress = "www.tavorix.pl";
constexpr const char* kMakerWebPage = "http://www.tavorix.pl";
constexpr const char* kOnLineDescriptionPage = "http://www.tavorix.pl/zel_ziruvav";
// The word typed in the main window that opens the data information window.
constexpr const char* kDataInfoWord = "INFO";

class TMainZiruvav : public QMainWindow, public TViewerServices {
    Q_OBJECT
public:
    // FormCreate. params: the command line without the program's name. A failure on
    // the way leaves CreationComplete() false: the caller ends the program.
    explicit TMainZiruvav(const QStringList& params, QWidget* parent = nullptr);
    // FormDestroy.
    ~TMainZiruvav() override;

    bool CreationComplete() const { return creationComplete_; }
    bool CreationFailed() const { return failed_; }
    // Shows the main window; the first activation follows.
    void Start();
    plat::HWND Handle() const;

    // ---- State ---------------------------------------------------------------------
    int Language() const { return language_; }
    TViewerSettings& Settings() { return settings_; }
    const TViewerFolders& Folders() const { return folders_; }
    const QStringList& StartFileList() const { return startFiles_; }
    bool BufSwitch() const { return bufSwitch_; }
    bool PassBufToMeter() const { return passBufToMeter_; }
    bool FirstActivationDone() const { return !firstActivation_; }
    bool CloseAccepted() const { return closeAccepted_; }
    QString HelpFileName() const { return helpFile_; }
    QString HelpCopyPath() const { return helpCopyPath_; }
    bool HelpViaSystem() const { return helpViaSystem_; }
    // The file the help command opens.
    QString HelpTarget() const;
    // The live confirmation dialog of FormClose (none when not shown).
    TConfirmForm* LiveConfirmForm() const { return liveConfirm_; }
    // The download and file-transfer state the close request checks (the meter link
    // sets them).
    std::function<bool()> DownloadRunning;

    // ---- Window parts (design names) -------------------------------------------------
    QToolBar* ToolBar() const { return toolBar_; }
    QTreeWidget* TVOpen() const { return tvOpen_; }
    QLabel* LabelNoFile() const { return labelNoFile_; }
    QLabel* LTitleObject() const { return lTitleObject_; }
    QWidget* PanelLeft() const { return panelLeft_; }
    QWidget* PLeftTop() const { return pLeftTop_; }
    QWidget* PLeftBottom() const { return pLeftBottom_; }
    QWidget* PHeaderMeter() const { return pHeaderMeter_; }
    QComboBox* CBMetersAvail() const { return cbMetersAvail_; }
    QLabel* LabelMeterName() const { return labelMeterName_; }
    QSplitter* SplitterVert() const { return splitter_; }
    QFrame* PanelView() const { return panelView_; }
    TQUBTabSet* TabSet() const { return tabSet_; }
    QLabel* PStatusHint() const { return pStatusHint_; }
    QLabel* PStatusMeter() const { return pStatusMeter_; }
    QLabel* LabelStatusMeter() const { return labelStatusMeter_; }
    QFrame* PanelZoomAdd() const { return panelZoomAdd_; }
    QLabel* Logo() const { return logo_; }
    QMenu* Menu(const QString& name) const;
    QMenu* PopupMenuObject() const { return popupObject_; }
    // The summary of the imports since it was last cleared.
    TRecImport& ImportSummary() { return importSummary_; }
    QMenu* PopupMenuPortZEL40() const { return popupPortZel40_; }
    QToolButton* ToolButton(const QString& name) const;
    TViewFrames& Views() { return *views_; }
    TDataInfoForm* DataInfoForm() const { return dataInfo_; }
    // Every action's component name.
    QStringList CommandNames() const;

    // ---- Start-up, hand-over and closing ----------------------------------------------
    // OpenStartFiles: opens what StartFileList names (with the History at the first
    // activation).
    void OpenStartFiles();
    // The hand-over of a second start (the single-instance message).
    void HandOver(size_t announced);
    void AcceptDroppedFiles(const QStringList& files);
    // FormClose: true when the window may close.
    bool CloseRequest();
    plat::LRESULT WndProc(const plat::Message& m);
    void AppException(const QString& text);

    // ---- Layout and views -------------------------------------------------------------
    int SetLeftPanelWidth(int w);
    void AutoSizeObjectList();
    void FitObjectListToNode(QTreeWidgetItem* node);
    void FitObjectListToText(QTreeWidgetItem* node, const QString& text);
    // Applies AutoSizeDataList to the splitter (locked while set).
    void ApplyAutoSizeDataList();
    int MinimumWidth() const { return minWidth_; }
    int MinimumHeight() const { return minHeight_; }
    int LeftPanelMinimumWidth() const { return leftMin_; }
    // TabSetChange: false when the change is refused.
    bool TabSetChange(int newTab);
    void ShowZoomPanel(bool visible, bool forced);
    void SetZoomPanelVisible(bool visible, bool forced);
    void BtnZoomAddClick();
    // Stale marks of the table, chart and statistics views (set when the selection
    // changes while such a view is not shown).
    void MarkViewsStale();
    bool TableStale() const { return TableRefresh != 0; }
    bool ChartStale() const { return ChartRefresh != 0; }
    bool StatsStale() const { return StatsRefresh != 0; }
    // The typed-word shortcut and the keys the window handles itself (public for tests).
    bool FormKeyPress(QChar c);
    bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
    // The data information window: opened, or brought forward when open.
    void ShowDataInfo();
    void PMenuInfoDataClick() { ShowDataInfo(); }

    // ---- Captions, language, help, dialogs ---------------------------------------------
    void SetEnglishCaptions();
    void LanguageItemClick(int number);
    void UpdateLanguageMenu(int language);
    QList<QAction*> LanguageItems() const;
    void BtnHelpClick();
    void MenuHelpOnLineClick();
    void BtnConfigClick();
    void MenuOptionsConfigClick();
    void ManuAboutClick();
    void MenuCloseClick() { close(); }
    void BtnOpenClick();
    // The new-data wizard, modal, for the selected node (ZiruvavWizardData).
    void MenuNewDataClick();
    // ShowHint applied: tool tips shown or held back.
    void SetHintsVisible(bool on);
    // Opens the URL (the logo, the on-line description); a test may only record it.
    std::function<void(const QString&)> OpenUrl;

    // ---- Objects (the tree and the open-object list) ----------------------------------
    const QStringList& OpenObjectList() const { return entries_; }
    int GetObjectIndex(TTreeNode* node);
    QString GetObjectShortFileName(TTreeNode* node);
    void SetObjectShortName(TTreeNode* node, const QString& name);
    bool IsObjectModified(TTreeNode* node);
    bool IsObjectFileOverwritten(TTreeNode* node);
    void FreeObjectRecord(TTreeNode* node);
    void SortObjects();
    void BuildOpenObjectsMenu();
    int ObjectCount() const;
    TTreeNode* ObjectNode(int index) const;
    static TTreeNode* Handle(QTreeWidgetItem* item) { return reinterpret_cast<TTreeNode*>(item); }
    static TNodeItem* Item(TTreeNode* node) { return reinterpret_cast<TNodeItem*>(node); }
    // The standard band limit every inserted unit receives (30 values, or none), taken
    // from the stored list of named limits at start.
    TLimitArray StandardBandLimit;
    void LoadStandardBandLimit();

    // ---- Object file commands ------------------------------------------------------------
    // OpenObjectFiles: true when the last file tried was loaded.
    bool OpenObjectFiles(const QStringList& files);
    // Saves under the file name after asking about other open objects of that name.
    bool SaveObjectChecked(const QString& fileName, TTreeNode* node, uint32_t options);
    // The save dialog, then the object written under the chosen name (none: selected).
    bool SaveObjectAs(TTreeNode* node);
    // The objects' closing at the close of the window: false when the user cancelled.
    bool AskSaveChangedObjects();
    bool CloseObjects(TTreeNode* node, bool ask, bool confirm, bool all);
    // True when a running download or file transfer files into the node's object, after
    // the warning (its button code in *answer).
    bool CheckObjectBusy(TTreeNode* node, uint8_t* answer);
    // Deletes the object's file and closes the object; false when the user declined.
    bool DeleteObjectFile(TTreeNode* node, bool confirm);
    // Offers the unit's name to the other units of the same data in its group.
    void RenameLinkedUnits(TTreeNode* node);
    void BtnNewClick();
    void BtnSaveClick();
    void MenuSaveAsClick();
    void MenuMoveToClick();
    void BtnSaveAllClick();
    void BtnCloseFileClick();
    void MenuCloseAllClick();
    void MenuDelFromDiskClick();
    void MenuEditNameClick();
    // userName: "Przywróć nazwę użytkownika" (else the default name).
    void MenuUndoNameClick(bool userName);
    // Tells whether the object receives data from a running download or file transfer
    // (the meter link sets it).
    std::function<bool(TTreeNode* object)> ObjectReceivesData;
    // The save dialog's title (the caption of its questions).
    QString SaveDialogTitle() const;

    // ---- Tree events ---------------------------------------------------------------------
    // In-place renaming: whether the node may be edited; the edited text.
    bool TVOpenEditing(TTreeNode* node);
    void TVOpenEdited(TTreeNode* node, const QString& text);
    // The status hint of a node (empty for none).
    QString NodeHint(TTreeNode* node);
    // The noun of a number of copies.
    QString CopyNoun(int count) const;
    // The mouse over the tree (viewport coordinates), the left button's release, the keys.
    void TVOpenMouseMove(const QPoint& pos);
    bool TVOpenMouseUp(const QPoint& pos);
    bool TVOpenKeyDown(int key, Qt::KeyboardModifiers mods);
    // Brings the tree's context menu up to date (as it opens).
    void PopupMenuObjectPopup();
    void MenuSortByClick(QAction* item);
    void MenuSortNotSaveToEndClick();
    void MenuExpandClick();
    void MenuCollapseClick();
    // One of the three "show copies / source" items, by its component name.
    void MenuSelectData(const QString& itemName);
    // Nodes selected in the tree (with the current one when nothing else is selected).
    QList<QTreeWidgetItem*> SelectedItems() const;

    // ---- Command state -------------------------------------------------------------------
    // A tab below 0 stands for the current tab.
    void UpdateViewMenuCommands(int tab = -1);
    void UpdateChartTabCommands(int tab, TTreeNode* node);
    void UpdateStatCommands(int tab, TTreeNode* node);
    void UpdateLockCommands();
    void UpdateSaveCloseCaptions(TTreeNode* object);
    bool UpdateCombineCommands();
    // What the data clipboard holds and the band-limit clipboard (the data commands fill
    // them).
    int ClipboardMeasures = 0;
    int ClipboardHistories = 0;
    TLimitArray LimitClipboard;
    // Commands of the meter link, the data commands and the new-data wizard stay
    // disabled until their handlers are wired, whatever their state.
    bool KeepUnwiredCommandsOff = true;
    // Deletes a data unit's node with its unit (the selection's handlers do not see it go;
    // the caller ends with UpdateCommands).
    void DeleteDataNode(TTreeNode* node);
    // The views re-read the selection at the next UpdateCommands even when the selected
    // node is the one they read last (call it after deleting nodes they may show).
    void ForgetViewSelection() { lastSelectedValid_ = false; }

    // Shows the unit's samples again in the views: the current one re-reads at once, the
    // others when their tab is shown (after rules: rulesApplied).
    void ViewsReread(TTreeNode* node, TData* unit, bool rulesApplied);
    // The view of the tab (table, chart or statistics) shows the unit now and is no
    // longer stale; the table re-reads its samples (reread) or is built anew.
    void RefreshShownView(int tab, TTreeNode* node, TData* unit, bool reread, bool rulesApplied);

    // ---- Data commands: merge, copies in PROCESSED DATA, delete, lock, the data clipboard
    // The run of a command over several units: the stored answer of its "to all"
    // questions and the silencers of its lock warnings.
    struct TUnitRun {
        uint8_t Answer = 1;            // crYes
        bool Several = false;          // several units, "to all" questions
        bool Last = true;              // the unit is the last of the run
        int Count = 1;                 // the number of selected units
        bool LockSilenced = false;
        bool CopyLockSilenced = false;
    };
    void MenuCombineClick();
    void BtnAddItemClick();
    void MenuAddItemAllClick();
    void AddToProcessedData(bool all);
    // Copies one input unit into PROCESSED DATA (asking about existing copies); true when
    // the copy was inserted.
    bool AddProcessedCopy(TTreeNode* node, TUnitRun& run);
    // For a unit of PROCESSED DATA: the position of its input unit among the input units of
    // its group (-1 for none).
    int FindSourceIndex(TTreeNode* node);
    void BtnDeleteItemClick();
    void MenuDeleteAllOutClick();
    void DeleteDataUnits(bool all);
    // Deletes one unit (an input unit with its copies) after its questions; true when it
    // was deleted.
    bool DeleteDataUnit(TTreeNode* node, TUnitRun& run);
    void MenuLockClick(bool lock);
    // Selects the input units of the focused folder that have (copied) or have no copy.
    void SelectInputByCopies(bool copied);
    // A new, unfiled copy of the node's unit (either category); none for another node.
    std::unique_ptr<TData> CopyDataUnit(TTreeNode* node);
    void MenuCopyDataClick();
    // clear: "Wklej dane i wyczyść schowek".
    void MenuPasteDataClick(bool clear);
    void MenuClrClpClick();
    void MenuStatusClpClick();
    void ClearDataClipboard();
    QString ClipboardStatusText();
    // The clipboard's units (tests read them).
    const TDataArray& ClipboardMeasureUnits() const { return clipMeasures_; }
    const TDataArray& ClipboardHistoryUnits() const { return clipHistories_; }

    // ---- Samples, markers, go-to and the views' commands ---------------------------------
    void MenuSampleCutShowClick(const QString& itemName) override;
    void MenuShowCutClick() override;
    void MenuInfoMarkClick() override;
    // The table's go-to items, by component name; backwards: Shift was held.
    void MenuHistGoToClick(const QString& itemName, bool backwards);
    void MenuChartTypeClick(const QString& itemName);
    void MenuCopyView2Click();
    // The threshold of a value rule asked of the user (dB, rounded to tenths); false when
    // cancelled.
    bool AskSkipThreshold(bool above, TData& unit, double* threshold);

    // ---- Sound events --------------------------------------------------------------------
    void MenuWavePlayClick();
    void BtnDeleteWaveClick();
    void DeleteUnitSoundEvents(TTreeNode* node, TData* unit);

    // ---- Import and export ---------------------------------------------------------------
    void MenuImportClick();
    // The open dialog and the import of the chosen files: source 0 files of any meter,
    // 1 the ZEL-40's files on its removable drive.
    void ShowImportDialog(int source);
    // The text export of the selected unit; keys: the keys held at the click (Shift: the
    // file opens in a text editor, Ctrl: in a spreadsheet).
    void MenuExportClick(Qt::KeyboardModifiers keys);
    // The save dialog of an export in the export folder (filter "Description|pattern|...",
    // its first one chosen); the chosen file, empty after Cancel.
    QString AskExportFile(const QString& filter, const QString& fileName);
    bool OpenTextFile(const QString& file);
    bool OpenSpreadsheet(const QString& file);
    // What opens an exported file (tests replace them).
    std::function<bool(const QString&)> OpenTextFileHook;
    std::function<bool(const QString&)> OpenSpreadsheetHook;
    // The folder of the last import from the ZEL-40's drive (while the program runs).
    QString LastDriveFolder() const { return lastDriveFolder_; }

    // ---- Band limits ---------------------------------------------------------------------
    void MenuLimitBandCopyClick();
    void MenuLimitBandPasteClick();
    // Open, save, edit and export of the named limits, by the item's component name.
    void MenuLimitBandClick(const QString& itemName) override;
    void MenuLimitBandImportClick() override;
    // The standard limit from the list's standard entry (empty without one).
    void SetLimitStandard(const TNamedLimitList& list);

    // ---- TViewerServices ---------------------------------------------------------------
    TTreeNode* GetRootNode(TTreeNode* node) override;
    TTreeNode* ChildNode(TTreeNode* node, int index) override;
    TTreeNode* AddDataNode(TTreeNode* group, const QString& caption, TData* unit) override;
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
    TWaveCntArray& PendingSoundUsers() override { return pendingSounds_; }
    QString TempSoundFolder() override { return folders_.Temp; }
    void DataUnitChanged(TData* unit) override;
    int LanguageIndex() override { return language_; }
    bool CreateBackupFile() override { return settings_.CreateBackupFile; }
    QString DirBackupFiles() override { return settings_.DirBackupFiles; }
    QString DirDataFiles() override { return settings_.DirDataFiles; }
    QFont Font() override { return font(); }
    QWidget* Window() override { return this; }
    TTreeNode* NewObject() override;
    bool TreeHasObjects() override;
    TTreeNode* SelectedNode() override;
    bool SelectNode(TTreeNode* node) override;
    void FocusTree() override;
    TTreeNode* AskDestination(bool* newObjectFailed, int lang) override;
    bool InsertDataUnit(const TInsertDataArgs& args, bool* duplicateNoticeOff,
                        TInsertDataResult* result) override;
    void UpdateCommands() override;
    void UpdatePrintCommands(int tab, TTreeNode* node) override;
    void UpdateChartCommands(TData* unit) override;
    void UpdateZoomCommands(int tab, TTreeNode* node) override;
    void UpdateLimitBandCommands(int tab, TTreeNode* node) override;
    void UpdateSoundCommands(int tab, TTreeNode* node) override;
    std::vector<int16_t> DefaultBandLimit() override { return StandardBandLimit; }
    TTreeNode* InsertDataNode(TTreeNode* group, int index, const QString& caption, TData* unit) override;
    void ArmNewDataBlink(TTreeNode* node) override;
    bool AskAboutDestinationObject() override { return settings_.AskAboutDestinationObject; }
    int RunningMeterProgram() override;
    void PostFatBreak() override;
    int GetNodeLevel(TTreeNode* node) override;
    int GetCategoryIndex(TTreeNode* node) override;
    int GetGroupIndex(TTreeNode* node) override;
    QString GetNodeCaption(TTreeNode* node) override;
    QString GetObjectFormatVersion(TTreeNode* node) override;
    QString GetPrintTitle(int viewKind) override;
    bool CheckPrinter() override;
    void MenuPrintClick() override;
    void MenuPrintSetupClick();
    int GetCurrentPicture(TTreeNode* node) override;
    void SetCurrentPicture(TTreeNode* node, int index) override;
    bool AddPicture(TTreeNode* node, const TDataPicture& picture, bool checkName) override;
    void DeletePictures(TTreeNode* node, const std::vector<int>& positions) override;
    void SetStatusHint(const QString& text) override;
    int CurrentViewTab() override;
    int ViewPanelBorder() override { return 2; }
    int MinViewHeight() override { return minViewHeight_; }
    int SplitterScreenX() override;
    void PlaySoundEvents(int eventIndex) override;
    void RunPlayer(QWidget* owner, const TPlayRequest& request,
                   const std::function<void(int64_t positionMs)>& onPosition) override;
    QCursor ScreenCursor(int number) override;
    QPixmap CheckMarkPixmap() override { return checkMark_; }
    QPixmap NoCheckPixmap() override { return noCheckMark_; }
    QAction* Command(const QString& name) override;
    int TableCurrentSample() override;
    void TableGoToSample(int sample) override;
    void RefreshHeaderView() override;
    // The chart's commands (the chart's own menu reaches them too).
    void MenuSetMarkClick() override;
    void BtnSetCutClick() override;
    void MenuSetShowRangeClick() override;
    void MenuCopyView1Click() override;
    // BtnSetMark and BtnSetCut pressed or released; the menu items and the chart's
    // MenuSetCutUse flip BtnSetCut first (BtnSetCutClick).
    void BtnSetMarkClick();
    void SkipUseAreaButtonChanged();
    void MenuChartChartOnlyClick();

    // ---- The meter program link, the meter panel and the download ---------------------
    // Shows the linked meter program or starts the program of the current meter row
    // (browser: ZEL40 opens its file browser for the viewer).
    void StartOrShowMeterProgram(bool browser);
    // Lets the linked program go and waits up to 2 s for its answer.
    void CloseMeterProgram();
    // The folder of the current row's program as its settings key names it.
    QString MeterProgramFolder() const;
    void ApplyShareStatus(const sharelink::TShareStatus& status);
    void ShowMeterName();
    void UpdateMeterLinkButtons();
    void ShowMeterStatus();
    void LayoutMeterPanel();
    void UpdateMeterPanelButton();
    // The display mirror: its size, a one-bit image (TShareBmpLCD), a colour image
    // (BITMAP record and rows), a fill with a background colour (0x00BBGGRR).
    void ResizeDisplayImage(int width, int height);
    void ShowDisplayBitmap(const QByteArray& record);
    void ShowDisplayDib(const QByteArray& block);
    void FillDisplayImage(uint32_t colour);
    // The panel's handlers.
    void CBMetersAvailSelect();
    void BtnGetMemClick();
    void PMenuPortZEL40USBClick();
    void PMenuPortZEL40RS232Click();
    void BtnShowMeterClick() { StartOrShowMeterProgram(false); }
    void BtnHideMeterClick();
    void BtnFreeMeterClick();
    void BtnShowLCDClick();
    void BtnShowPanelMeterClick();
    // A double click on the display widens the left pane to show it whole.
    void ImLCDDoubleClick();
    // The link's state and parts.
    int MeterRow() const;
    plat::HWND MeterChild() const;
    QString MeterDeviceName() const;
    TMeterLink& MeterLink() { return *meter_; }
    TDownloads& Downloads();
    TFormGetMemo* GetMemo() const;
    QLabel* ImLCD() const { return imLCD_; }
    QScrollArea* ScrollBoxLCD() const { return scrollBoxLCD_; }
    // The meter steps of the action timer: HideMeter and the 2 s watchdog.
    void MeterTimerActions(uint32_t now);
    // The watchdog's look at the meter program's window (also at once when its process
    // ended): a window gone ends the link (MeterLinkEnded).
    void LookAtMeterProgram();
    // A notice of the link's end: shown from the event loop, after what is shown now.
    void ShowLinkNotice(const QString& text, const QString& caption);

    // The new-data indicator: armed flag and deadline (tick count).
    bool NewDataBlinkArmed() const { return blinkArmed_; }
    // The 100 ms timer's work of this window (public for tests).
    void TimerTick();
    // A printout is being prepared (CheckPrinter refuses meanwhile; so does a printout
    // of the views that is running).
    bool PrintInProgress = false;
    // Whether a default printer exists (tests replace it).
    std::function<bool()> HasDefaultPrinter;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate(const QStringList& params);
    void FormActivate();
    void FormDestroy();
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildLeftPanel();
    void BuildViewArea();
    void BuildStatusBar();
    void BuildZoomPanel();
    void ChooseHelpFile();
    void LayoutWindow();
    void PlaceWindow();
    void ConnectHandlers();
    // The data commands' menu items, tool buttons and context items.
    void ConnectDataCommands();
    void Wire(const char* name, std::function<void()> handler);
    QAction* AddAction(const QString& name);
    void SetCaption(const QString& name, const QString& text);
    void SetHint(const QString& name, const QString& text);
    void AppMinimize();
    void AppRestore();
    void AppActivate(bool active);
    void CommitDataRequest(class QSessionManager& manager);
    TNodeItem* RootItem(TTreeNode* node);
    TNodeItem* NewObjectItem(const QString& name, int index);
    QString EntryValue(int index) const;
    void SetEntryValue(int index, const QString& value);
    void SetEntryFlag(TTreeNode* node, int position, bool on);
    bool EntryFlag(TTreeNode* node, int position);
    int IndexOfFile(const QString& fileName, TNodeItem* except) const;
    void BuildTreeEvents();
    void TreeSelectionChanged();
    void OpenTreeMenu(const QPoint& globalPos);
    void SetEnabled(const char* name, bool on);
    bool Live(const QString& name) const;
    bool SaveObject(TTreeNode* object);
    void CloseObjectNow(TTreeNode* object);
    void RemoveObject(TTreeNode* object);
    void ReleaseSoundRefs(const TDataArray& units, const QString& fileName, const std::vector<TData*>& keep);
    // The meter link's part of creation, messages and destruction.
    void BuildMeterLink();
    void ConnectMeterHandlers();
    bool MeterLinkMessage(const plat::Message& m);
    void MeterLinkDestroyBegin();
    void MeterLinkDestroyEnd();
    // The link ended: the downloads and a ZEL-40 file transfer end with the reason, the
    // display greys, the panel and the status line show no meter.
    void MeterLinkEnded(TLinkEnd why);
    void ShowLinkNotices();
    void ShowTransferEnd();
    void HandleMeterFrames();
    void ImportTransferFiles();

    // Settings and state.
    int language_ = 1;
    TViewerFolders folders_;
    TViewerSettings settings_;
    TViewerSettings defaults_;
    QStringList startFiles_;
    bool firstActivation_ = true;
    bool creationComplete_ = false;
    bool closeAccepted_ = false;
    bool bufSwitch_ = false;
    bool passBufToMeter_ = false;
    bool destroying_ = false;
    bool failed_ = false;
    bool logoPressed_ = false;
    bool handlersConnected_ = false;
    bool loadingPictures_ = false;
    int chosenLanguage_ = -1;
    QStringList wired_;
    QList<QPointer<QWidget>> hiddenWindows_;
    TConfirmForm* liveConfirm_ = nullptr;
    QString helpFile_;
    QString helpCopyPath_;
    bool helpViaSystem_ = false;
    std::unique_ptr<plat::TopWindow> window_;

    // Layout.
    int leftMin_ = 150;
    int minWidth_ = 320;
    int minHeight_ = 240;
    int minViewHeight_ = 200;
    bool zoomChanging_ = false;
    uint32_t zoomShownAt_ = 0;
    QString typed_;
    uint32_t typedAt_ = 0;
    QPixmap checkMark_, noCheckMark_;
    bool blinkArmed_ = false;
    uint32_t blinkDeadline_ = 0;
    TTreeNode* blinkNode_ = nullptr;
    TTreeNode* lastSelected_ = nullptr;
    bool lastSelectedValid_ = false;
    int lastSelectionCount_ = -1;
    bool insertingUnit_ = false;
    bool sortSuspended_ = false;
    bool renameShift_ = false;
    bool fixingSelection_ = false;
    TTreeNode* lastHovered_ = nullptr;

    // The data clipboard: copied measures and histories (each list exists from the first
    // node of its group that a copy visits), and the folder of their object's file.
    TDataArray clipMeasures_, clipHistories_;
    QString lastDriveFolder_;
    bool clipMeasuresExist_ = false, clipHistoriesExist_ = false;
    QString clipFolder_;

    // Objects.
    QStringList entries_;
    TWaveCntArray pendingSounds_;
    TRecImport importSummary_;

    // Widgets.
    std::map<QString, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    std::map<QString, QToolButton*> buttons_;
    std::vector<QAction*> languageItems_;
    QToolBar* toolBar_ = nullptr;
    QMenu* popupObject_ = nullptr;
    QMenu* popupPortZel40_ = nullptr;
    QLabel* logo_ = nullptr;
    QWidget* panelLeft_ = nullptr;
    QWidget* pLeftTop_ = nullptr;
    QWidget* pLeftBottom_ = nullptr;
    QWidget* pHeaderMeter_ = nullptr;
    QLabel* headerCaption_ = nullptr;
    QComboBox* cbMetersAvail_ = nullptr;
    QToolButton* btnShowPanelMeter_ = nullptr;
    QLabel* labelMeterName_ = nullptr;
    QPushButton* btnShowMeter_ = nullptr;
    QPushButton* btnShowLCD_ = nullptr;
    QPushButton* btnHideMeter_ = nullptr;
    QPushButton* btnFreeMeter_ = nullptr;
    QScrollArea* scrollBoxLCD_ = nullptr;
    QFrame* panelLCD_ = nullptr;
    QLabel* imLCD_ = nullptr;
    QLabel* lTitleObject_ = nullptr;
    QTreeWidget* tvOpen_ = nullptr;
    QLabel* labelNoFile_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* panelViewParent_ = nullptr;
    QFrame* panelView_ = nullptr;
    TQUBTabSet* tabSet_ = nullptr;
    QFrame* panelStatus_ = nullptr;
    QLabel* pStatusHint_ = nullptr;
    QLabel* pStatusMeter_ = nullptr;
    QLabel* labelStatusMeter_ = nullptr;
    QFrame* panelZoomAdd_ = nullptr;
    QTimer* timer_ = nullptr;
    TCheckUSBStorageDevice* usbWatcher_ = nullptr;
    std::unique_ptr<TViewFrames> views_;
    std::unique_ptr<TMeterLink> meter_;
    QPointer<TDataInfoForm> dataInfo_;
};

// The default file name of a unit's text export: the noun of its kind, the type letters
// at the end of its default name, its user name (else the rest of its default name), the
// colons made apostrophes, ".txt".
QString ExportFileName(const TData& unit, int lang);
// The folder the import from the ZEL-40's drive opens on: the last one while its drive is
// still there and it exists, else the root of the one removable drive, else the shell's
// root.
QString DriveImportFolder(const QString& lastFolder, const std::vector<TDriveEntry>& drives, const QString& shellRoot);
// File dialog name filters whose patterns also match in lower and upper case.
QStringList CaseBlindNameFilters(const QStringList& filters);

// The program: the check for a display (without one it says so and ends with
// plat::kNoDisplayExit), the single-instance test, then the hand-over or the main window and
// its message loop. argc/argv as main() has them.
int RunZiruvav(int argc, char** argv);

} // namespace ziruvav
