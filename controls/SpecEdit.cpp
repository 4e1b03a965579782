/*
 * One digit field turns key presses and focus changes into calls to its owner or into moves to a
 * sibling field. keyPressEvent decides by the key and the caret position whether the focus moves,
 * OnKeyDown is asked or the line edit gets the key. The focus handlers report entry and exit apart
 * from plain focus changes.
 */
#include "SpecEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

TSpecEdit::TSpecEdit(QWidget* owner) : QLineEdit(owner)
{
    setFrame(false);
    // The field is exactly as wide as its digits: the edit's own side padding is taken back.
    setTextMargins(-2, 0, -2, 0);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool TSpecEdit::AtTextStart() const { return cursorPosition() == 0 && !hasSelectedText(); }

bool TSpecEdit::AtTextEnd() const
{
    return cursorPosition() == text().size() && !hasSelectedText();
}

void TSpecEdit::FocusNeighbour(int dir)
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QList<TSpecEdit*> fields = p->findChildren<TSpecEdit*>(Qt::FindDirectChildrenOnly);
    const int n = int(fields.size());
    const int me = int(fields.indexOf(this));
    if (me < 0)
        return;
    for (int k = 1; k < n; ++k) {
        // Adding n before the second remainder keeps the index from going negative: from field 0
        // of 3, dir -1 gives -1, then 2. k stops short of n, so the field never picks itself.
        TSpecEdit* f = fields[((me + dir * k) % n + n) % n];
        if (f->isVisibleTo(p) && f->isEnabled()) {
            f->setFocus(dir > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TSpecEdit::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const bool start = AtTextStart(), end = AtTextEnd();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // An empty field is at both ends at once, so Up and Down both move on; Up at the end of
        // other text does nothing.
        if (!start && !end) {
            if (OnKeyDown)
                OnKeyDown(this, key);
        } else if (key == Qt::Key_Up && start) {
            FocusNeighbour(-1);
        } else if (key == Qt::Key_Down && end) {
            FocusNeighbour(+1);
        }
        e->accept();
        return;
    case Qt::Key_Left:
        if (start) {
            FocusNeighbour(-1);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Right:
        if (end) {
            FocusNeighbour(+1);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The owner's answer is ignored here: Enter moves on in any case.
        if (OnKeyDown)
            OnKeyDown(this, key);
        FocusNeighbour(+1);
        e->accept();
        return;
    default:
        break;
    }
    if (OnKeyDown && OnKeyDown(this, key)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TSpecEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // Only editable fields select their whole text on entry.
    if (isReadOnly())
        deselect();
    // Switching windows or opening a popup is not an entry, and focusOutEvent likewise reports no
    // exit for it, so OnExit does not run on a half-typed number then.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason &&
        OnEnter)
        OnEnter(this);
    if (OnFocusChanged)
        OnFocusChanged(this);
}

void TSpecEdit::focusOutEvent(QFocusEvent* e)
{
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason &&
        OnExit)
        OnExit(this);
    QLineEdit::focusOutEvent(e);
    if (OnFocusChanged)
        OnFocusChanged(this);
}
