// Import of ZEL-20 binary histories (".bin", ".dat").
#include "ImportFuzz.h"

ZEL_IMPORT_TARGET("meter.bin")
