/*
 * Passes a message box to the installed presenter, or to the confirmation dialog when there is
 * none.
 */
#include "ZiruvavDataDialogs.h"

#include <QApplication>

#include <ConfBox.h>

namespace ziruvav {

namespace {
DataMessagePresenter& Presenter()
{
    static DataMessagePresenter presenter;
    return presenter;
}

// The confirmation dialog in its OK-only mode, with the check box when one is asked for.
void ShowWithConfirmDialog(const TDataMessage& message, bool* checked)
{
    QWidget* parent = QApplication::activeWindow();
    // The check-box form needs both a caption and a place to return the state.
    if (message.checkCaption.isEmpty() || !checked) {
        ConfirmOK(parent, message.text, message.caption, message.iconFlags);
        return;
    }
    ConfirmDlgCheck(parent, message.text, message.caption, message.checkCaption, true, false, *checked,
                    message.iconFlags);
}
} // namespace

void ShowDataMessage(const TDataMessage& message, bool* checked)
{
    if (Presenter()) {
        Presenter()(message, checked);
        return;
    }
    // Without a running application no widget can be created, so the message is dropped and the
    // check box state stays as the caller passed it.
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return;
    ShowWithConfirmDialog(message, checked);
}

void SetDataMessagePresenter(DataMessagePresenter presenter)
{
    Presenter() = std::move(presenter);
}

} // namespace ziruvav
