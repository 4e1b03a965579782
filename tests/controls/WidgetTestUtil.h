#pragma once
// Small helpers of the control tests: a shown, active top-level window and waiting.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "TestEnv.h"
#include "WidgetEnv.h"

// The field editors' black frame: all four edges drawn, the right one as the last pixel
// column before the spin buttons (`right` is the down button's left edge).
inline bool FrameClosed(QWidget* editor, int right)
{
    const QImage img = editor->grab().toImage();
    const QColor black(0, 0, 0);
    const int midX = right / 2, midY = img.height() / 2;
    return img.pixelColor(0, midY) == black && img.pixelColor(right - 1, midY) == black &&
           img.pixelColor(midX, 0) == black && img.pixelColor(midX, img.height() - 1) == black;
}
