/*
 * Helpers for the viewer's windows: listing those a window owns, centring a dialog, and making Esc
 * in a line edit reject its dialog. RejectOnEscape hangs one event filter on the edits; the others
 * keep no state.
 */
#include "ZiruvavWindows.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ziruvav {

void ListOwnedWindows(const QWidget* owner, QList<QWidget*>* list)
{
    if (!list)
        return;
    list->clear();
    if (!owner)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only direct children count: a dialog owned by another dialog is not listed.
        if (w == owner || !w->isWindow() || w->parentWidget() != owner)
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
            list->append(w);
    }
}

void CenterInWorkArea(QWidget* dialog)
{
    const QScreen* s = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect a = s->availableGeometry();
    const QSize size = dialog->frameGeometry().size();
    // A dialog larger than the area would get a negative offset: width 1200 in 1000 gives -100, so
    // max keeps it at the left edge.
    dialog->move(std::max(a.left(), a.left() + (a.width() - size.width()) / 2),
                 std::max(a.top(), a.top() + (a.height() - size.height()) / 2));
}

namespace {

class TEscapeFilter : public QObject {
public:
    // The dialog is the filter's parent and deletes it.
    explicit TEscapeFilter(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            dialog_->reject();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QDialog* dialog_;
};

} // namespace

void RejectOnEscape(QDialog* dialog)
{
    auto* filter = new TEscapeFilter(dialog);
    // Finds nested edits too, but only those that exist at this call.
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
        e->installEventFilter(filter);
}

} // namespace ziruvav
