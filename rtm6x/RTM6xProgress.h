#pragma once
// TFormProgress: the small modal window shown while a memory task runs: the task's
// line, a bar, for history downloads the remaining time, and a stop button. Once it is
// shown it starts the task (the memory window's first request goes out only then).
#include <QDialog>

#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;

namespace rtm6x {

class TFormProgress : public QDialog {
    Q_OBJECT
public:
    // Starts the task: command, type, number (the memory window's StartMemoryTask).
    using TStart = std::function<void(int command, int type, int number)>;
    // area: the screen rectangle to centre in (the memory window's width, the list's
    // height); remaining: the time left is shown; storing: the store task runs.
    TFormProgress(QWidget* owner, const QRect& area, bool remaining, bool storing, int number, int type, int command,
                  int language, TStart start);
    ~TFormProgress() override;

    void SetPosition(int percent);
    void SetRemaining(uint32_t ms);
    void ClearRemaining();
    uint32_t Remaining() const { return remaining_; }
    // Out of sight and back while the memory window saves files (the modal run goes on).
    void HideForNow();
    void ShowAgain();

    QLabel* TaskLine() const { return labelProgress_; }
    QLabel* TimeLabel() const { return labelStrTimeRemain_; }
    QLabel* TimeValue() const { return labelTimeRemain_; }
    QProgressBar* Bar() const { return bar_; }
    QToolButton* StopButton() const { return btnStop_; }
    // The notification of its end (the memory window's ProgressClosed).
    std::function<void()> OnDestroy;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void StartTask();

    TStart start_;
    int command_, type_, number_;
    int language_;
    bool started_ = false;
    uint32_t remaining_ = 0;
    QPoint shownAt_;
    bool outOfSight_ = false;
    QFrame* panelProgress_ = nullptr;
    QFrame* panelFrame_ = nullptr;
    QLabel* labelProgress_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* labelStrTimeRemain_ = nullptr;
    QLabel* labelTimeRemain_ = nullptr;
    QToolButton* btnStop_ = nullptr;
};

} // namespace rtm6x
