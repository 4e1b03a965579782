#pragma once
// The windows a window owns (the viewer's main window hides them together), and the
// placing of dialogs in the work area.
#include <QList>

class QDialog;
class QWidget;

namespace ziruvav {

// Replaces the list's content with every top-level window of this program whose
// owner (parent) is the given window: normal windows, dialogs and tool windows, not
// pop-ups, tool tips or splash screens. Nothing happens without a list.
void ListOwnedWindows(const QWidget* owner, QList<QWidget*>* list);

// Centres a dialog in the work area, keeping its top-left corner inside it.
void CenterInWorkArea(QWidget* dialog);
// Esc in any edit of the dialog (also one whose control keeps Esc for itself) cancels
// the dialog, as its Cancel button does.
void RejectOnEscape(QDialog* dialog);

} // namespace ziruvav
