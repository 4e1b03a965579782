#pragma once
// Horizontal track bar with two thumbs selecting a range of positions: a left limit and a
// right limit out of Count positions (-1: none, the thumb stands in its grip zone). In
// scroll mode only a window of VisibleCount positions from FirstIndex is shown. Changes
// can be vetoed through OnAllowChange and are reported through OnLeftChange and
// OnRightChange, which can be held back during a batch (BeginUpdate/EndUpdate).
#include <QElapsedTimer>
#include <QPoint>
#include "Timing.h"
#include <QWidget>

#include <functional>

class TDualTrackBar : public QWidget {
    Q_OBJECT
public:
    TDualTrackBar(QWidget* owner, bool scrollMode, bool cellMode);
    ~TDualTrackBar() override;

    int LeftIndex() const { return fL; }
    int RightIndex() const { return fR; }
    int FirstIndex() const { return fF; }
    int Count() const { return fCount; }
    int VisibleCount() const { return fV; }
    int Margin() const { return fM; }
    double StepWidth() const { return fS; }
    bool ScrollMode() const { return fScroll; }
    bool CellMode() const { return fCell; }

    std::function<void(TDualTrackBar*)> OnLeftChange;
    std::function<void(TDualTrackBar*)> OnRightChange;
    // Asked before a limit changes; the handler sets allow.
    std::function<void(TDualTrackBar*, bool& allow)> OnAllowChange;

    void SetLeftIndex(int index);
    void SetRightIndex(int index);
    void SetFirstIndex(int index);
    void SetCount(int count);
    void SetVisibleCount(int count);
    void SetStepWidth(double pixels);
    void BeginUpdate();
    void EndUpdate();

    // Where the thumbs stand (x of their 11-pixel cells) and the focus holders of the two
    // thumbs (the left one first in the tab order).
    int LeftThumbX() const { return fLX; }
    int RightThumbX() const { return fRX; }
    QWidget* LeftThumb() const { return fLeftThumb; }
    QWidget* RightThumb() const { return fRightThumb; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int Last() const { return fF + fV - 1; }
    int GL() const { return Inset() + 9; }
    int GR() const { return width() - Inset() - 10; }
    int Inset() const { return fScroll ? 15 : 4; }
    int MinL() const;
    int MinR() const;
    int MaxL() const;
    int MaxR() const;
    void RecomputeStep();
    void PlaceLeft();
    void PlaceRight();
    void PlaceAll();
    void MoveLeft(int x, bool compute);
    void MoveRight(int x, bool compute);
    bool Allow();
    void FireLeft();
    void FireRight();
    int LeftTarget(int t) const;
    int RightTarget(int t) const;
    void Press(int x, int y, bool dbl);
    void Release(int x, int y);
    void ClearDrag();
    void StartRepeat();
    void RepeatTick();
    void ThumbKey(bool left, int key);
    QWidget* FocusedThumb() const;
    void RepaintCell(int oldX, int newX);

    const bool fScroll;
    const bool fCell;
    int fL = -1, fR = -1, fF = 0, fCount = 1, fV = 1, fM;
    double fS = 1.0;
    bool fFixedStep = false;
    int fUpdate = 0;
    bool fPendingLeft = false, fPendingRight = false;
    std::function<void(TDualTrackBar*, bool&)> fStoredAllow;
    QWidget* fLeftThumb;
    QWidget* fRightThumb;
    QWidget* fLastFocused;
    int fLX = 0, fRX = 69;
    struct Drag {
        bool on = false;
        bool leftThumb = true;
        QWidget* focusAtPress = nullptr;
        int thumbX = 0, mouseX = 0, index = -1;
    } fDrag;
    plat::PreciseTimer fTimer;
    QElapsedTimer fClock;
    qint64 fDue = 0;
    int fDir = 0;
    bool fCtrl = false;
    bool fPlacingLeft = false, fPlacingRight = false;
    QPoint fLastMouse;
};
