#pragma once
// The main window's save dialog: it closes only with a file name, and only after the
// user agreed to replace a file of that name (SaveDialogCanClose).
#include <QFileDialog>

namespace ziruvav {

class TSaveDialog : public QFileDialog {
public:
    // title: "Zapisz jako" / "Save as" (the caption of the dialog's questions too).
    TSaveDialog(QWidget* parent, const QString& title);
    // The filters as the main window keeps them: "Description|pattern|Description|pattern".
    void SetFilterText(const QString& filter, int filterIndex);
    // The chosen file with the selected filter's extension (empty when none).
    QString ChosenFile() const;

    void accept() override;
};

} // namespace ziruvav
