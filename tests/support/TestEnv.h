#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

// The private folder of this test run (home, config and runtime folders live below it).
QString TestRootDir();
// The folder that holds the built programs (ZEL_Meter, ZEL_Ziruvav, test helpers ...).
QString ProgramDir();

// Waiting in tests. What another process, a timer or the window system does is waited
// for as the event itself, up to a deadline that only a fault reaches: a busy machine
// makes everything late, never early.
//
// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// The milliseconds from now until `done` held (looked at as WaitUntil does), or -1 when
// it did not within `timeoutMs`. For a timer's delay: it may come late on a busy
// machine, so test the least delay, not the most.
qint64 MsUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for `ms`: for a test that something does NOT happen meanwhile.
void RunEventsFor(int ms);
