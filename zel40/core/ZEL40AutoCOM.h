#pragma once
// The RS232 meter search of ZEL40 and RTM6x.
#include <QString>

#include "ZEL40Settings.h"

class QWidget;

namespace zel40 {

// Runs the ZEL-40 search modally over every serial port of the system, starting from
// 38400 baud, no parity, 8 data bits, 1 stop bit; true with the port and the line
// settings of the meter found (or chosen).
bool RunMeterSearch(QWidget* owner, int languageIndex, QString* port, TLineSettings* line);

} // namespace zel40
