#pragma once
// The windows a window owns (the viewer's main window hides them together).
#include <QList>

class QWidget;

namespace ziruvav {

// Replaces the list's content with every top-level window of this program whose
// owner (parent) is the given window: normal windows, dialogs and tool windows, not
// pop-ups, tool tips or splash screens. Nothing happens without a list.
void ListOwnedWindows(const QWidget* owner, QList<QWidget*>* list);

} // namespace ziruvav
