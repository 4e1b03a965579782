#pragma once
// TFormOptions: the presentation options dialog. Five options that last for the
// program run: asking before Space skips or uses a table sample, the data name on
// printouts, the cursor results, the constant limit's value and the band values on
// printed and copied charts. OK takes the boxes' states.
#include <QDialog>

#include "ZiruvavWindows.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ziruvav {

struct TViewOptions;

class TFormOptions : public QDialog {
public:
    // The owner's options are read now and written when the dialog closes with OK.
    TFormOptions(QWidget* owner, int language, TViewOptions& options);
    // The main window's options (ViewerServices()).
    TFormOptions(QWidget* owner, int language);

    QCheckBox* ChBCutUseTable() const { return cutUseTable_; }
    QCheckBox* CBAddDataName() const { return addDataName_; }
    QCheckBox* ChBAddMarkParam() const { return addMarkParam_; }
    QCheckBox* ChBLimitValue() const { return limitValue_; }
    QCheckBox* ChBAddBandValue() const { return addBandValue_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }

    void done(int r) override;

private:
    TViewOptions& options_;
    QLabel* labelTable_ = nullptr;
    QLabel* labelChart_ = nullptr;
    QCheckBox* cutUseTable_ = nullptr;
    QCheckBox* addDataName_ = nullptr;
    QCheckBox* addMarkParam_ = nullptr;
    QCheckBox* limitValue_ = nullptr;
    QCheckBox* addBandValue_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace ziruvav
