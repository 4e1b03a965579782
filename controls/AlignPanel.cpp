/*
 * Places child widgets along the edges of the panel's contents and gives what remains to the
 * client ones. A resize of the panel, a new item list, a switch of auto alignment and, while that
 * is on, show, hide and resize events of the items all end in Realign. Realign carves one
 * shrinking rectangle in a fixed order of passes and uses aligning_ to ignore calls made while it
 * runs.
 */
#include "AlignPanel.h"

#include <QEvent>

#include <algorithm>

TAlignPanel::TAlignPanel(QWidget* parent, int borderWidth) : QFrame(parent), border_(borderWidth) {}

void TAlignPanel::SetItems(std::vector<std::pair<QWidget*, Align>> items)
{
    // The filter must come off the old widgets before the list is replaced, so with auto alignment
    // on they must still exist at this point.
    if (auto_)
        for (const auto& it : items_)
            it.first->removeEventFilter(this);
    items_ = std::move(items);
    if (auto_)
        for (const auto& it : items_)
            it.first->installEventFilter(this);
    Realign();
}

void TAlignPanel::SetAutoRealign(bool on)
{
    if (auto_ == on)
        return;
    auto_ = on;
    for (const auto& it : items_) {
        if (on)
            it.first->installEventFilter(this);
        else
            it.first->removeEventFilter(this);
    }
    Realign();
}

void TAlignPanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    Realign();
}

bool TAlignPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Realign's own setGeometry calls send Resize events back here; aligning_ keeps them from
    // starting another alignment.
    if (auto_ && !aligning_) {
        const QEvent::Type t = event->type();
        if (t == QEvent::ShowToParent || t == QEvent::HideToParent || t == QEvent::Resize)
            Realign();
    }
    return QFrame::eventFilter(watched, event);
}

int TAlignPanel::AlignedHeights() const
{
    int h = 0;
    for (const auto& [w, a] : items_)
        if ((a == Top || a == Bottom) && !w->isHidden())
            h += w->height();
    return h;
}

void TAlignPanel::Realign()
{
    if (aligning_)
        return;
    aligning_ = true;
    QRect r = contentsRect().adjusted(border_, border_, -border_, -border_);
    for (Align pass : {Top, Bottom, Left, Right, Client}) {
        for (const auto& [w, a] : items_) {
            if (a != pass || w->isHidden())
                continue;
            switch (a) {
            case Top:
                w->setGeometry(r.left(), r.top(), r.width(), w->height());
                r.setTop(r.top() + w->height());
                break;
            case Bottom:
                // QRect::bottom() is the last row inside, hence the + 1: with rows 0 to 99 left, a
                // child 20 high goes to row 80 and r then ends at 79.
                w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
                r.setBottom(r.bottom() - w->height());
                break;
            case Left:
                w->setGeometry(r.left(), r.top(), w->width(), std::max(0, r.height()));
                r.setLeft(r.left() + w->width());
                break;
            case Right:
                w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), std::max(0, r.height()));
                r.setRight(r.right() - w->width());
                break;
            case Client:
                w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
                break;
            }
        }
    }
    aligning_ = false;
    if (OnRealign)
        OnRealign();
}
