#include "ZiruvavSaveDialog.h"

#include <QFileInfo>

#include "ConfBox.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

const TextPair kFileExists = {"Plik\r\n%1\r\njuż istnieje.\r\nCzy chcesz go zamienić?",
                              "File\r\n%1\r\nalready exists.\r\nOverwrite?"};

} // namespace

TSaveDialog::TSaveDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title)
{
    setObjectName(QStringLiteral("SaveDialog"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The dialog's own questions are ours.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
}

void TSaveDialog::SetFilterText(const QString& filter, int filterIndex)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    setNameFilters(filters);
    if (filterIndex >= 1 && filterIndex <= filters.size())
        selectNameFilter(filters[filterIndex - 1]);
}

QString TSaveDialog::ChosenFile() const { return SaveDialogFileName(*this); }

void TSaveDialog::accept()
{
    const QStringList typed = selectedFiles();
    // A folder typed or chosen: the dialog goes there.
    if (typed.isEmpty() || QFileInfo(typed.first()).isDir()) {
        QFileDialog::accept();
        return;
    }
    const QString file = ChosenFile();
    if (file.isEmpty())
        return;
    if (PathExists(file)) {
        const QString text = kFileExists.Pick().arg(FitPathText(file, nullptr, -2));
        if (!ConfirmYesNoDefault(nullptr, text, windowTitle(), 1, MB_ICONEXCLAMATION))
            return;
        if (!ConfirmOverwriteFile(file, windowTitle()))
            return;
    }
    QFileDialog::accept();
}

} // namespace ziruvav
