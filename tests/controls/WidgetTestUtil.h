#pragma once
// Small helpers of the control tests: a shown, active top-level window and waiting.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "TestEnv.h"
#include "WidgetEnv.h"

