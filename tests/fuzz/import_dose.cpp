// Import of PX-17 and PX-18 dosemeter files (".pxh", ".pxc").
#include "ImportFuzz.h"

ZEL_IMPORT_TARGET("meter.pxh")
