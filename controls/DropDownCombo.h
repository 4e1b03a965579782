#pragma once
// A drop-down list that knows whether its list is open and tells apart how it closed:
// by a choice (OnCloseUp, after the choice is selected), or abandoned without one
// (OnAbandon: Escape, or a click elsewhere). OnExit tells that the focus left the
// combo for another control; the focus moving into the combo's own list is no exit.
// OnChange tells a new selection made on the closed list (arrow keys, the wheel).
//
// The meter programs' port lists use it: a choice changes the port, an abandoned list
// or leaving the combo goes back to the port in use.
#include <QComboBox>
#include <functional>

class TDropDownCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownCombo(QWidget* parent = nullptr);

    bool DroppedDown() const { return dropped_; }
    // Closes an open list without OnCloseUp or OnAbandon.
    void CloseUp();

    std::function<void()> OnChange;
    std::function<void()> OnCloseUp;
    std::function<void(bool escape)> OnAbandon;
    std::function<void()> OnExit;

    void showPopup() override;
    void hidePopup() override;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void PopupClosed();

    bool dropped_ = false;
    bool silent_ = false;
    bool chosen_ = false;
    bool escape_ = false;
    bool closing_ = false;
    bool watching_ = false;
};
