#pragma once
// Widget tests: a top-level window shown and made the active one, so that focus and
// keys behave as on a desktop (tests that use it link Qt6::Test).
#include <QApplication>
#include <QTest>
#include <QWidget>

inline bool ShowActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w, 10000);
}
