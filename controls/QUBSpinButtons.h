#pragma once
// The pair of small spin buttons (down, up) at the right end of the date, time and duration
// editors, with their auto-repeat: every 100 ms from 500 ms after the press while the
// pointer stays on the pressed button, and one more step on release.
#include <QAbstractButton>
#include <QFont>
#include "Timing.h"

#include <functional>

class TQUBSpinButton : public QAbstractButton {
    Q_OBJECT
public:
    TQUBSpinButton(bool up, QWidget* parent);
    bool IsUp() const { return fUp; }
    // The left button went down on this button and is not released yet (the pointer may
    // have left the button meanwhile).
    bool Held() const { return fHeld; }
    std::function<void(TQUBSpinButton*)> OnHold;
    std::function<void(TQUBSpinButton*)> OnLetGo;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool fUp;
    bool fHeld = false;
};

class TQUBSpinPair : public QObject {
    Q_OBJECT
public:
    explicit TQUBSpinPair(QWidget* editor);
    ~TQUBSpinPair() override;

    TQUBSpinButton* Down() const { return fDown; }
    TQUBSpinButton* Up() const { return fUp; }
    // Both buttons enabled or disabled together.
    void SetEnabled(bool on);
    void SetVisible(bool on);
    // Places both buttons: the down button at x, the up one right of it, both h high.
    void Place(int x, int h);
    void StopRepeat();
    bool RepeatRunning() const { return fTimer.isActive(); }

    // A click of a button: -1 down, +1 up.
    std::function<void(int step)> OnStep;

private:
    void Tick();

    TQUBSpinButton* fDown;
    TQUBSpinButton* fUp;
    plat::PreciseTimer fTimer;
    int fTicks = 0;
};
