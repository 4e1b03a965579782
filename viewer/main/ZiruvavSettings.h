#pragma once
// ZEL Ziruvav's settings: the values of HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL Ziruvav,
// the choice of the user interface language, the list of files reopened at start
// (History), the viewer's folders with their defaults, and the repair of the icon of
// the ".zel" file association. No widgets: the main window holds a TViewerSettings and
// applies it.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace ziruvav {

// The settings key of the viewer.
QString ViewerSettingsKey();

// The viewer's folders, each with a trailing delimiter.
struct TViewerFolders {
    QString Program;   // the folder of the program file
    QString Doc;       // the user's documents + "ZEL Ziruvav/"
    QString Temp;      // Doc + "Temp/"
};
TViewerFolders ViewerFolders();
// The same below a given documents folder (tests).
TViewerFolders ViewerFoldersIn(const QString& programFolder, const QString& documentsFolder);

// SortFlag: one byte per sort item, 0xFF when its menu item is checked.
inline constexpr uint32_t SortByNameBit = 0x000000FF;
inline constexpr uint32_t SortByCreateDateBit = 0x0000FF00;
inline constexpr uint32_t SortByModifyDateBit = 0x00FF0000;
inline constexpr uint32_t SortNotSavedLastBit = 0xFF000000;

struct TViewerSettings {
    // The normal (not maximised) window size; below 1 in either means 640 x 480.
    int WindowWidth = 0;
    int WindowHeight = 0;
    int WinObjectSize = -1;          // width of the left panel; -1: its minimum width
    bool FirstHelpOpen = true;
    bool CloseAfterGetMemo = false;
    bool AskBeforePasteDelete = true;
    bool AskAboutDestinationObject = true;
    bool ShowBufMeter = false;
    bool CreateBackupFile = true;
    bool HideMeter = false;
    bool RestoreHistory = true;
    bool AutoSizeDataList = false;
    bool ShowHint = true;
    bool EditSynchronize = true;
    bool WinStateMaximized = false;
    bool WordWrapComment = true;
    QString DirDataFiles;
    QString DirExportFiles;
    QString DirImportFiles;
    QString DirReadWriteTable;
    QString DirBackupFiles;
    int32_t ImportFilterIndex = 1;
    int32_t MeterType = 0;
    uint32_t SortFlag = SortByNameBit;
};

// The five folder defaults below DocFolder; the language-dependent names follow lang.
void SetDefaultFolders(TViewerSettings& s, const QString& docFolder, int lang);
TViewerSettings DefaultSettings(const QString& docFolder, int lang);

// WindowSize: low 16 bits the width, high 16 bits the height, each signed.
int32_t PackWindowSize(int width, int height);
void UnpackWindowSize(int32_t value, int& width, int& height);

// 0 Polish, 1 English: the system's language, then the value Language (1045 Polish,
// 1033 English; any other value leaves the system's choice).
int ReadLanguage();
bool WriteLanguage(int languageIndex);

// Reads the values that exist, in their order; a value of another type ends the
// reading there (the later values keep what they had). A folder is taken only when
// not empty and gets a trailing delimiter. A MeterType outside 0..meterItems-1 is
// ignored. False when the key does not exist.
bool ReadSettings(TViewerSettings& s, int meterItems);
// Writes every value but FirstHelpOpen, History and Language; false when the key
// could not be opened or made.
bool WriteSettings(const TViewerSettings& s);
// The help command's one value, written at once.
bool WriteFirstHelpOpen(bool value);

// A folder setting whose folder does not exist becomes its default.
void ReplaceMissingFolders(TViewerSettings& s, const TViewerSettings& defaults);
// Creates each folder setting's folder (with its parents) when missing.
void CreateMissingFolders(const TViewerSettings& s);

// History: the names of the files open at the last close, CR LF separated.
QStringList ReadHistory();
// The on-disk names of the open-object entries ("name|flags..."), each name once
// (letters compared without regard to case), written as History.
bool WriteHistory(const QStringList& openObjectEntries);
QString HistoryText(const QStringList& openObjectEntries);
// Cuts a text at each CR LF; empty pieces are dropped.
QStringList SplitCrLf(const QString& text);

// The icon of the ".zel" association. The association itself is made outside the
// program: a MIME package of the user that gives "*.zel" a type, and the user's default
// desktop entry for that type. When that entry has no icon and its command names the
// program, the program's icon is written among the user's icons and the entry gets it.
// Any failure leaves everything as it was, silently.
struct TIconRepairPaths {
    QString DataHome;     // $XDG_DATA_HOME (mime/packages, applications, icons)
    QString ConfigHome;   // $XDG_CONFIG_HOME (mimeapps.list)
};
TIconRepairPaths DefaultIconRepairPaths();
// True when the entry got an icon.
bool RepairDataFileIcon(const TIconRepairPaths& paths);
// The program file named in a desktop entry's command: the command cut after the
// first "ZEL_Ziruvav" (found without regard to case), leading double quotes removed;
// empty when the name is missing.
QString ProgramInCommand(const QString& command);

} // namespace ziruvav
