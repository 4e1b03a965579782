#pragma once
// The data unit's two message boxes, shown through the confirmation dialog: the
// refusal warning of a block that fails validation (OK only, exclamation icon, with
// the "Don't show it again" check box) and the lock warning (OK only, warning icon,
// with or without a check box). Everything that decides what to show stays in the
// data unit and is testable headless; these are the only functions that show.
#include <QString>
#include <functional>

namespace ziruvav {

// One box: text, caption, check-box caption (empty: none), icon flags (48 exclamation),
// and the check box's state in and out. Returns when the box has closed.
struct TDataMessage {
    QString text;
    QString caption;
    QString checkCaption;
    unsigned iconFlags = 48;
};
using DataMessagePresenter = std::function<void(const TDataMessage& message, bool* checked)>;

// Shows one box through the confirmation dialog (or through the presenter installed below).
void ShowDataMessage(const TDataMessage& message, bool* checked);
// Replaces how boxes are shown (tests record them; nullptr restores the dialog).
void SetDataMessagePresenter(DataMessagePresenter presenter);

} // namespace ziruvav
