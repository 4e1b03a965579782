#pragma once
#include <QString>

// The private folder of this test run (home, config and runtime folders live below it).
QString TestRootDir();
// The folder that holds the built programs (ZEL_Meter, ZEL_Ziruvav, test helpers ...).
QString ProgramDir();
