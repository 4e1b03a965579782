/*
 * Runs a modal save dialog whose acceptance is decided in accept(). Run presets the folder and
 * name and blocks in exec; each press of Save then passes through accept(), which either returns
 * early and leaves the dialog open or stores the name in chosen_ and closes it.
 */
#include "ZEL40SaveDialog.h"

#include <QFileInfo>

#include "ConfBox.h"
#include "ZEL40Def.h"
#include "ZEL40Disk.h"
#include "ZEL40Fun.h"

namespace zel40 {

QString OverwriteQuestionText(const QString& fileName, int lang)
{
    return maintext::OverwriteQuestion.Pick(lang).replace(QStringLiteral("%s"), fileName);
}

TExportSaveDialog::TExportSaveDialog(QWidget* parent, const QString& title, const QStringList& nameFilters, int lang)
    : QFileDialog(parent, title), lang_(lang)
{
    setObjectName(QStringLiteral("SaveDialog"));
    setOption(QFileDialog::DontUseNativeDialog);
    // accept() asks its own overwrite question, so Qt's must stay off or the user would be asked
    // twice.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        selectNameFilter(nameFilters.first());
}

QString TExportSaveDialog::Run(const QString& folder, const QString& fileName)
{
    chosen_.clear();
    setDirectory(folder);
    selectFile(fileName);
    if (exec() != QDialog::Accepted)
        return {};
    return chosen_;
}

void TExportSaveDialog::accept()
{
    const QString name = SaveDialogFileName(*this);
    if (name.isEmpty())
        return;
    if (QFileInfo::exists(name)) {
        if (!ConfirmYesNoDefault(nullptr, OverwriteQuestionText(FitPathText(name, nullptr, -2), lang_), windowTitle(),
                                 1, 48))
            return;
        if (!CheckFileForSaveNoOwner(name, windowTitle()))
            return;
    }
    // Reached only after both checks passed or the file is new; Run returns it once exec reports
    // acceptance.
    chosen_ = name;
    QFileDialog::accept();
}

} // namespace zel40
