#pragma once
// TFormLimitEdit: the dialog in which the user edits the values of one named band
// limit: one row per third-octave band from 25 Hz to 16 kHz and a last row for the
// Total, each a level in dB or nothing. Enter or a double click opens the cell editor;
// Enter commits, Esc leaves it, Up and Down commit and move. The caller shows it
// modally and takes LimitValues after OK.
#include <QDialog>
#include <QString>

#include <cstdint>

#include "ZiruvavDataTypes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace ziruvav {

class TFormLimitEdit : public QDialog {
    Q_OBJECT
public:
    TFormLimitEdit(QWidget* owner, const QString& name, const TLimitArray& values, uint8_t language);

    TLimitArray LimitValues;

    // The text of a value cell: one decimal (four significant digits), empty for none.
    static QString ValueText(int16_t value);
    // A band caption with a blank between the number and the unit ("31,5 Hz").
    static QString BandCaption(const QString& name);

    QLabel* LabelLimitName = nullptr;
    QTableWidget* SGLimit = nullptr;
    QLineEdit* EditCell = nullptr;
    QWidget* PanelRight = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void OpenEditor();
    void CloseEditor();
    // Commits the editor's text to the current row; false when it is not a number.
    void CommitEditor();
    void EditCellChange();
    void PanelRightResize();

    uint8_t language_;
};

} // namespace ziruvav
