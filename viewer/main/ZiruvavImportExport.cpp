// TMainZiruvav: importing other meters' files, exporting the selected unit as text.
#include "ZiruvavMain.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "ConfBox.h"
#include "USB_StorageCheckList.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavImport.h"
#include "ZiruvavSaveDialog.h"
#include "ZiruvavSpreadsheet.h"
#include "ZiruvavTableFile.h"

namespace ziruvav {

namespace {

// Lets the user pick meter files to import and writes the selected unit out as a text file. Import
// takes its start folder and filter from the settings or from the drive watcher, passes the chosen
// paths to ImportFiles, and remembers the folder only after a positive result. Export builds a
// file name from the unit's names, asks for the path, writes the text, then opens the file or
// reports it depending on the modifier keys. The limit commands share CaseBlindNameFilters and
// AskExportFile.
QString Caption() { return QString::fromUtf8(ProgramCaption); }

// Whether the path lies on one of the drives.
bool OnRemovableDrive(const std::vector<TDriveEntry>& drives, const QString& path)
{
    // The added delimiter lets a path that is itself a drive's folder match a root that ends in a
    // slash.
    const QString absolute = WithDelimiter(QFileInfo(path).absoluteFilePath());
    for (const TDriveEntry& d : drives)
        if (absolute.startsWith(d.Root))
            return true;
    return false;
}

} // namespace

// Tries three choices in order: the last folder, if it still exists on a listed drive; the drive's
// root, if exactly one drive is present; otherwise shellRoot. With two drives and no usable last
// folder the result is shellRoot, so the user chooses between them.
QString DriveImportFolder(const QString& lastFolder, const std::vector<TDriveEntry>& drives, const QString& shellRoot)
{
    if (!lastFolder.isEmpty() && OnRemovableDrive(drives, lastFolder) && FolderExists(lastFolder))
        return lastFolder;
    if (drives.size() == 1)
        return drives.front().Root;
    return shellRoot;
}

// Returns one filter for each input filter, in the same order, because ShowImportDialog uses
// positions in this list as filter indexes.
QStringList CaseBlindNameFilters(const QStringList& filters)
{
    // "ZEL-40 files (*.ZLM *.ZLH)" matches "a.zlm" too: Linux names are case-sensitive,
    // the meters' file systems are not.
    QStringList out;
    for (const QString& f : filters) {
        // The last pair of parentheses holds the patterns, so earlier ones in the description stay
        // plain text. A filter without a proper pair passes through unchanged.
        const qsizetype open = f.lastIndexOf(QLatin1Char('('));
        const qsizetype close = f.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) {
            out << f;
            continue;
        }
        QStringList patterns;
        // "*.Zlm" becomes "*.Zlm *.zlm *.ZLM", while "*.*" stays single because its three
        // spellings are equal.
        for (const QString& p : f.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            for (const QString& v : {p, p.toLower(), p.toUpper()})
                if (!patterns.contains(v))
                    patterns << v;
        out << f.left(open + 1) + patterns.join(QLatin1Char(' ')) + f.mid(close);
    }
    return out;
}

// Splits the internal name at its trailing run of the characters M, O, T, G and +. For "12 MT" the
// scan stops at start = 3, giving the suffix "MT" and the rest "12", so the result is the noun, "
// MT ", "12" and ".txt". A non-empty user name takes the place of the rest.
QString ExportFileName(const TData& unit, int lang)
{
    const QString internal = unit.InternalName();
    int start = int(internal.size());
    while (start > 0 && QStringLiteral("MOTG+").contains(internal.at(start - 1)))
        --start;
    const QString suffix = internal.mid(start);
    QString name = GetMeasureNoun(unit.IsHistory(), QLatin1Char('M'), 1, lang) + QLatin1Char(' ') + suffix + QLatin1Char(' ');
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    if (!unit.UserName().isEmpty()) {
        name += unit.UserName();
    } else {
        QString rest = internal.left(start);
        while (rest.endsWith(QLatin1Char(' ')))
            rest.chop(1);
        name += rest;
    }
    // A colon is not allowed in file names on FAT and Windows file systems, so "12:30" becomes
    // "12'30".
    name.replace(QLatin1Char(':'), QLatin1Char('\''));
    return name + QStringLiteral(".txt");
}

void TMainZiruvav::MenuImportClick() { ShowImportDialog(0); }

// Source 0 starts from the stored folder and filter. Other sources start on a drive with the
// second filter, all files, and only source 1 passes true to ImportFiles.
void TMainZiruvav::ShowImportDialog(int source)
{
    const QString filter = FilterImport.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_);
    QString folder;
    int filterIndex = 1;
    if (source == 0) {
        folder = settings_.DirImportFiles;
        filterIndex = settings_.ImportFilterIndex;
    } else {
        filterIndex = 2;
        folder = DriveImportFolder(lastDriveFolder_, usbWatcher_ ? usbWatcher_->DriveList() : std::vector<TDriveEntry>{},
                                   ShellRootPath());
    }
    QStringList files;
    int chosenIndex = filterIndex;
    {
        // The enclosing block destroys the dialog before the import starts; only the paths and the
        // filter index outlive it.
        QFileDialog dialog(this, language_ == LangIndexEnglish ? QStringLiteral("Open") : QStringLiteral("Otwórz"), folder);
        dialog.setObjectName(QStringLiteral("ImportDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        const QStringList filters = CaseBlindNameFilters(DialogNameFilters(filter));
        dialog.setNameFilters(filters);
        // Filter indexes count from 1, and a stored index outside the list leaves the dialog's own
        // selection.
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters[filterIndex - 1]);
        if (dialog.exec() != QDialog::Accepted)
            return;
        files = dialog.selectedFiles();
        // A filter that is not found gives -1 + 1 = 0, which the test before storing the index
        // rejects.
        chosenIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    }
    if (files.isEmpty())
        return;
    if (ImportFiles(&files, source == 1, nullptr, nullptr, QString()) <= 0)
        return;
    const QString chosenFolder = WithDelimiter(QFileInfo(files.first()).absolutePath());
    if (source == 0) {
        settings_.DirImportFiles = chosenFolder;
        if (chosenIndex >= 1)
            settings_.ImportFilterIndex = chosenIndex;
    } else if (usbWatcher_ && OnRemovableDrive(usbWatcher_->DriveList(), chosenFolder)) {
        // A folder picked elsewhere during a drive import is not remembered, so the next one does
        // not start from it.
        lastDriveFolder_ = chosenFolder;
    }
}

// Shift opens the exported file as text and Ctrl opens it in a spreadsheet; both may be held
// together. The message box appears when Shift is not held and no spreadsheet opened, so it also
// follows a failed Ctrl opening.
void TMainZiruvav::MenuExportClick(Qt::KeyboardModifiers keys)
{
    const bool editor = keys & Qt::ShiftModifier;
    const bool spreadsheet = keys & Qt::ControlModifier;
    TTreeNode* node = SelectedNode();
    TData* unit = NodeData(node);
    if (!unit)
        return;
    QString dir = settings_.DirExportFiles;
    // Trailing slashes are cut, but the length test keeps the root "/" from becoming empty.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (!FolderExists(dir))
        QDir().mkpath(dir);
    const QString file = AskExportFile(FilterTextFiles.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_),
                                       ExportFileName(*unit, language_));
    if (file.isEmpty() || !ExportDataText(file, node, 0))
        return;
    if (editor)
        OpenTextFile(file);
    const bool opened = spreadsheet && OpenSpreadsheet(file);
    if (!editor && !opened)
        ConfirmOK(this,
                  (language_ == LangIndexEnglish ? QStringLiteral("Data exported to file\r\n%1")
                                                 : QStringLiteral("Wyeksportowano dane do pliku\r\n%1"))
                      .arg(FitPathText(file, nullptr, -2)),
                  Caption(), MB_ICONINFORMATION);
}

// Returns an empty string when the user cancels, which callers must take as a request to stop.
QString TMainZiruvav::AskExportFile(const QString& filter, const QString& fileName)
{
    TSaveDialog dialog(this, SaveDialogTitle());
    dialog.setDirectory(settings_.DirExportFiles);
    dialog.SetFilterText(filter, 1);
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(fileName);
    TSaveDialogNotice notice;
    CheckSaveFileName(dialog, notice);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.ChosenFile();
}

bool TMainZiruvav::OpenTextFile(const QString& file)
{
    // A hook, when set, replaces the desktop call entirely and its result is returned.
    return OpenTextFileHook ? OpenTextFileHook(file) : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool TMainZiruvav::OpenSpreadsheet(const QString& file)
{
    return OpenSpreadsheetHook ? OpenSpreadsheetHook(file) : OpenInSpreadsheet(file);
}

} // namespace ziruvav
