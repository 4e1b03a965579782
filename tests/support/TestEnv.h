#pragma once
#include <QString>
#include <functional>

// The private folder of this test run (home, config and runtime folders live below it).
QString TestRootDir();
// The folder that holds the built programs (ZEL_Meter, ZEL_Ziruvav, test helpers ...).
QString ProgramDir();
// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
