#pragma once
// The table-file dialog of the table view: write the shown unit's values into a table
// text file, or read values from one back into the unit (and into its linked copies
// while the main window's EditSynchronize is on); a history over a chosen range of
// samples, optionally without skipped samples and bands. The file format belongs to
// ZiruvavTableFile.h.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

#include "ViewerServices.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ziruvav {

class TData;
class TFrameTable;

class TFormReadWriteTable : public QDialog {
    Q_OBJECT
public:
    TFormReadWriteTable(QWidget* owner, TData* data, int language);
    ~TFormReadWriteTable() override;

    // The set-cursors dialog in range mode: asks for a range of stored samples of the
    // unit (in: the current range); true on OK. Installed by the chart's dialogs; the
    // range button stays disabled without it.
    using TRangeDialog = std::function<bool(QWidget* owner, TData* unit, int language, int32_t& first,
                                            int32_t& last)>;
    static void SetRangeDialog(TRangeDialog dialog);

    TData* Data() const { return data_; }
    int32_t RangeFirst() const { return rangeFirst_; }
    int32_t RangeLast() const { return rangeLast_; }
    QString FileName() const { return fileName_; }
    bool Reading() const;
    bool SkipCut() const;

    void UpdateRangeLabels();

    QRadioButton* RBRead() const { return rbRead_; }
    QRadioButton* RBWrite() const { return rbWrite_; }
    QGroupBox* GBRange() const { return gbRange_; }
    QLabel* LabelBySample() const { return labelBySample_; }
    QLabel* LabelByDateTime() const { return labelByDateTime_; }
    QCheckBox* ChBMarkers() const { return chbMarkers_; }
    QPushButton* BtnSetRange() const { return btnSetRange_; }
    QCheckBox* ChBSkipCut() const { return chbSkipCut_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }

    // The Polish or English text of the dialog.
    QString Text(const char* polish, const char* english) const;

protected:
    void done(int result) override;

private:
    void ApplyLanguage();
    void RBReadClick();
    void ChBMarkersClick();
    void BtnSetRangeClick();
    void BtnOKClick();
    void FormClose();

    int language_;
    TData* data_;
    int32_t rangeFirst_ = -1, rangeLast_ = -1;
    QString fileName_;
    TFileDialogState savedOpen_, savedSave_;
    bool restored_ = false;

    QRadioButton* rbRead_ = nullptr;
    QRadioButton* rbWrite_ = nullptr;
    QGroupBox* gbRange_ = nullptr;
    QLabel* ldescrBySample_ = nullptr;
    QLabel* ldescrByDateTime_ = nullptr;
    QLabel* labelBySample_ = nullptr;
    QLabel* labelByDateTime_ = nullptr;
    QCheckBox* chbMarkers_ = nullptr;
    QPushButton* btnSetRange_ = nullptr;
    QCheckBox* chbSkipCut_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

// The whole exchange of the table's menu item: the dialog, then the reading or the
// writing, the linked units, the refill of the table and the report.
void RunTableFileExchange(TFrameTable& table, int language);

// The report after a reading: V values written into U units; linked: the linked units
// took part; skipped: linked units of another layout left out.
QString TableReadReport(const QString& fileName, int values, int units, bool linked, int skipped,
                        int language, const QFont& font);

} // namespace ziruvav
