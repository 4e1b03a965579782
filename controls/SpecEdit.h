#pragma once
// Digit field of the date and time editor and of the duration editors: a plain one-line
// edit that tells its owner about focus changes and moves to the neighbouring field with
// the arrow keys at the ends of its text and with Enter.
#include <QLineEdit>

#include <functional>

class TSpecEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSpecEdit(QWidget* owner);

    // Set by the owning editor.
    std::function<void(TSpecEdit*)> OnFocusChanged;
    std::function<void(TSpecEdit*)> OnEnter;
    std::function<void(TSpecEdit*)> OnExit;
    // Key-down of the owner; Up and Down reach it only while the caret is inside the text or
    // a part of it is selected. Return true when the key is consumed.
    std::function<bool(TSpecEdit*, int key)> OnKeyDown;

    // Caret at 0 with nothing selected / after the last character with nothing selected.
    bool AtTextStart() const;
    bool AtTextEnd() const;
    // Moves the focus to the next (dir +1) or previous (dir -1) field of the owning editor:
    // creation order, wrapping, hidden and disabled fields skipped.
    void FocusNeighbour(int dir);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};
