#pragma once
// TVOpen, the tree of measurement objects: a tree widget that hands its mouse and key
// events to the main window first and lets it reach the item of a model index.
#include <QTreeWidget>

#include <functional>

class QKeyEvent;
class QMouseEvent;

namespace ziruvav {

class TObjectTree : public QTreeWidget {
public:
    explicit TObjectTree(QWidget* parent = nullptr);

    using QTreeWidget::indexFromItem;
    using QTreeWidget::itemFromIndex;

    // Each returns true when it handled the event (the tree's own handling then does not
    // run); the release comes after the tree's own handling.
    std::function<bool(QMouseEvent*)> OnMousePress;
    std::function<void(QMouseEvent*)> OnMouseRelease;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<bool(QKeyEvent*)> OnKeyDown;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace ziruvav
