#pragma once
// Walking a window's tab order as a user does: Tab or Shift+Tab pressed on the widget that
// has the focus, and the name of each widget the focus lands on: a date and time editor's
// field by its part ("day" ... "ms"), a button by its caption, anything else by its object
// name. Names come as plain strings, for readable failures.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include "QUBDateTimeEdit.h"

#include <string>

namespace zeltest {

inline std::string FocusName(const TQUBDateTimeEdit* editor, const QWidget* w)
{
    static const char* const parts[qubdt::FieldCount] = {"ms", "second", "minute", "hour", "day", "month", "year"};
    if (!w)
        return "(none)";
    for (int f = 0; editor && f < qubdt::FieldCount; ++f)
        if (editor->FieldEdit(qubdt::Field(f)) == w)
            return parts[f];
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text().remove(QLatin1Char('&')).toStdString();
    return w->objectName().toStdString();
}

// Presses Tab (Shift+Tab when `back`) `count` times; where the focus went after each
// press, the names joined by ", ".
inline std::string WalkTabs(const TQUBDateTimeEdit* editor, int count, bool back = false)
{
    std::string seen;
    for (int i = 0; i < count; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at)
            break;
        const int key = back ? Qt::Key_Backtab : Qt::Key_Tab;
        const Qt::KeyboardModifiers mods = back ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(at, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        seen += (i ? ", " : "") + FocusName(editor, QApplication::focusWidget());
    }
    return seen;
}

} // namespace zeltest
