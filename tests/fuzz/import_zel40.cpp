// Import of ZEL-40 measurement and history files (".ZLM", ".ZLH").
#include "ImportFuzz.h"

ZEL_IMPORT_TARGET("meter.ZLH")
