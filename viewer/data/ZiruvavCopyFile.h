#pragma once
// A small modal window that copies one file with a progress bar, the estimated
// remaining time and an Abort button. The result of exec():
//   1 (OK) copied completely, 3 (Abort) the user aborted, 2 (Cancel) closed or
//   nothing to copy, 7 (No) the copy failed.
// An incomplete copy leaves no destination file; the destination appears, whole,
// only when the copy is complete.
#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ziruvav {

// The remaining time as shown: "45sec", "1min 5sec", "2h 3min " ("s" in Polish).
QString CopyTimeText(uint32_t ms, int language);

class TFormCopyFile : public QDialog {
    Q_OBJECT
public:
    enum Result { ResultOK = 1, ResultCancel = 2, ResultAbort = 3, ResultNo = 7 };

    // language: 0 Polish, 1 English.
    TFormCopyFile(QWidget* owner, const QString& destination, const QString& source,
                  uint8_t language);

    QLabel* LabelCopying() const { return labelCopying_; }
    QLabel* LabelFileName() const { return labelFileName_; }
    QLabel* LabelTimeToEnd() const { return labelTimeToEnd_; }
    QLabel* LabelTime() const { return labelTime_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QPushButton* BtnAbort() const { return btnAbort_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void StartCopy();
    int CopyLoop();

    uint8_t language_;
    QString source_;
    QString destination_;
    bool copying_ = false;
    int stop_ = 0; // Cancel or Abort asked during the copy
    QLabel* labelCopying_ = nullptr;
    QLabel* labelFileName_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* labelTimeToEnd_ = nullptr;
    QLabel* labelTime_ = nullptr;
    QPushButton* btnAbort_ = nullptr;
};

} // namespace ziruvav
