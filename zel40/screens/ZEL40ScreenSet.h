#pragma once
// The windows of this library as ZEL40's main window creates them: the live screens,
// the settings, history, clock and calibration dialogs, the service window and the
// about boxes. ZEL40's main() hands the main window what this gives.
#include <memory>

#include "ZEL40Windows.h"

namespace zel40 {

std::unique_ptr<TZel40Windows> CreateZel40Windows();

} // namespace zel40
