#include "ZEL40AutoCOM.h"

namespace zel40 {

bool RunMeterSearch(QWidget*, int, QString*, TLineSettings*) { return false; }

} // namespace zel40
