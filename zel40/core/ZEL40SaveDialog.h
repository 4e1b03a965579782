#pragma once
// The save dialog of ZEL40's text exports: it starts in a folder with a proposed name
// and closes only with a usable name: an empty name keeps it open, an existing file
// needs a Yes to "Overwrite?" (No is the default) and the write guard's consent. The
// chosen name gets the extension of the selected filter.
#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace zel40 {

// "Plik\r\n%s\r\njuż istnieje.\r\nCzy chcesz go zamienić?" | "File\r\n%s\r\nalready exists.\r\nOverwrite?"
QString OverwriteQuestionText(const QString& fileName, int lang);

class TExportSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    // The name filters as the dialog shows them ("Text files (*.txt)", ...); the first
    // one is selected.
    TExportSaveDialog(QWidget* parent, const QString& title, const QStringList& nameFilters, int lang);
    // Runs the dialog: the chosen file, empty when cancelled.
    QString Run(const QString& folder, const QString& fileName);

protected:
    void accept() override;

private:
    int lang_;
    QString chosen_;
};

} // namespace zel40
