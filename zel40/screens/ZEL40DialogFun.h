#pragma once
// What the meter programs' dialogs share: the size rule of their buttons, a client
// size that the border cannot change, and the way a window goes when its creation
// fails (no border, no size, a close request posted to itself).
#include <QSize>

#include <exception>
#include <initializer_list>

class QAbstractButton;
class QWidget;

#include "ZEL40Def.h"

namespace zel40 {

class TMainForm;

// The common size of a row of buttons: the widest of glyph width + caption width
// + twice the margin (2) + 12, and the highest of glyph height + 11 and font height + 11.
QSize ButtonSize(std::initializer_list<QAbstractButton*> buttons);
// Gives every button the common size.
void SizeButtons(std::initializer_list<QAbstractButton*> buttons);

// The window gets exactly this client size and keeps it.
void FixClientSize(QWidget* window, int width, int height);

// Marks a set of the meter clock to the value (milliseconds dropped) in the main
// window's meter record, with its sending held meanwhile.
void MarkClockSet(TMainForm& main, TDateTime value);

// Thrown inside a creation to abandon it (after a refusal message).
struct TCreationAborted : std::exception {
    const char* what() const noexcept override { return "creation aborted"; }
};
// A window whose creation failed: no border, width and height 0, and a close request
// posted to itself, so that it disappears at once (a modal run ends at once).
void AbandonWindow(QWidget* window);

} // namespace zel40
