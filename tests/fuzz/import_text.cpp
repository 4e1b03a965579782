// Import of text tables (tab-separated and quoted comma-separated layouts).
#include "ImportFuzz.h"

ZEL_IMPORT_TARGET("meter.txt")
