#include "DropDownCombo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

TDropDownCombo::TDropDownCombo(QWidget* parent) : QComboBox(parent)
{
    // A choice in the list arrives after the list has gone: noted here, told once the
    // closing has run its course.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (closing_ || dropped_)
            chosen_ = true;
        else if (OnChange)
            OnChange();   // the keys or the wheel on the closed list
    });
}

void TDropDownCombo::showPopup()
{
    chosen_ = escape_ = false;
    dropped_ = true;
    QComboBox::showPopup();
    view()->installEventFilter(this);
    if (!watching_ && view()->parentWidget()) {
        view()->parentWidget()->installEventFilter(this);
        watching_ = true;
    }
}

void TDropDownCombo::hidePopup()
{
    QComboBox::hidePopup();
    PopupClosed();
}

void TDropDownCombo::CloseUp()
{
    if (!dropped_)
        return;
    silent_ = true;
    hidePopup();
    silent_ = false;
}

void TDropDownCombo::PopupClosed()
{
    if (!dropped_)
        return;
    dropped_ = false;
    if (silent_)
        return;
    closing_ = true;
    QTimer::singleShot(0, this, [this] {
        const bool chosen = chosen_, escape = escape_;
        chosen_ = escape_ = closing_ = false;
        if (chosen) {
            if (OnCloseUp)
                OnCloseUp();
        } else if (OnAbandon) {
            OnAbandon(escape);
        }
    });
}

void TDropDownCombo::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    // The list taking the focus is no exit.
    if (e->reason() == Qt::PopupFocusReason || dropped_)
        return;
    if (OnExit)
        OnExit();
}

bool TDropDownCombo::eventFilter(QObject* o, QEvent* e)
{
    if (o == view() && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        escape_ = true;
    if (view() && o == view()->parentWidget() && e->type() == QEvent::Hide)
        PopupClosed();
    return QComboBox::eventFilter(o, e);
}
