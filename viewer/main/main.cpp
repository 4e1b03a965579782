// ZEL_Ziruvav: visualises and archives the measurement data of the meters.
#include "ZiruvavMain.h"

int main(int argc, char** argv) { return ziruvav::RunZiruvav(argc, argv); }
