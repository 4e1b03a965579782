#pragma once
// RTM6x's questions with a list of choices: the confirmation dialog in its choice
// mode, where Yes reads "OK" (answer 0), No reads "Cancel" (answer 6), one radio button
// per choice stands under the message with the caller's index selected, and every
// click on a radio button writes its index into the caller's variable at once (it
// stays there after Cancel too). The index is first clamped into the choices.
// All return true for OK. Main thread only; not re-entrant.
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace rtm6x {

bool ConfirmYesNoChoice(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                        int32_t& index, const QStringList& choices);
// defaultButton: 0 OK, 1 Cancel focused first.
bool ConfirmYesNoDefaultChoice(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                               int32_t defaultButton, int32_t& index, const QStringList& choices);
// With a check box under the message; its state is written back only after OK.
bool ConfirmDlgCheckCodeChoice(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                               bool& checked, int32_t defaultButton, int32_t& index, const QStringList& choices,
                               const QString& checkCaption);

} // namespace rtm6x
