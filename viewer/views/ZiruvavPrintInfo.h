#pragma once
// TFormPrintInfo: the small modeless window beside a running table printout, with the
// page being printed (page mode) or the sample being turned into text (sample mode),
// a progress bar and the Abort button. Its owner creates it hidden, shows it only when
// the work is estimated to take two seconds or more (ShouldShow), reads AbortRequested
// after each step and deletes it at the end. It stays in front of the main window.
#include <QDialog>

#include <cstdint>
#include <functional>

#include "ZiruvavTableText.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ziruvav {

// It is the table text's progress in sample mode.
class TFormPrintInfo : public QDialog, public TTableTextProgress {
    Q_OBJECT
public:
    enum : uint8_t { ModePage = 0, ModeSample = 1 };

    TFormPrintInfo(QWidget* owner, int language, uint8_t mode);

    void SetPage(int page);
    void SetProgress(int position) override;
    void SetMaxProgress(int maximum) override;
    void SetPageAndProgress(int page, int position);
    bool AbortRequested() const override { return abortRequested_; }
    bool IsShown() const override { return isVisible(); }
    void Show() override { show(); }

    int Page() const { return page_; }
    int Position() const { return position_; }
    int Maximum() const { return maximum_; }
    uint8_t Mode() const { return mode_; }

    // The showing rule: d units done of n, t milliseconds since the work began.
    static bool ShouldShow(int64_t done, int64_t total, int64_t elapsedMs);

    // Milliseconds since system start (tests put their own clock).
    std::function<uint32_t()> Clock;

    QLabel* LabelTitle() const { return labelTitle_; }
    QLabel* LabelPage() const { return labelPage_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QPushButton* BtnAbort() const { return btnAbort_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool LabelDue();

    int language_ = 0;
    uint8_t mode_ = ModePage;
    int page_ = 0;
    int maximum_ = 0;
    int position_ = 0;
    bool abortRequested_ = false;
    uint32_t lastUpdate_ = 0;
    bool updatedOnce_ = false;

    QLabel* labelTitle_ = nullptr;
    QLabel* labelPage_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* btnAbort_ = nullptr;
};

} // namespace ziruvav
