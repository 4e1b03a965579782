#pragma once
#include <QString>
#include <functional>

// The private folder of this test run (home, config and runtime folders live below it).
QString TestRootDir();
// The folder that holds the built programs (ZEL_Meter, ZEL_Ziruvav, test helpers ...).
QString ProgramDir();

// Waiting in tests. What another process, a timer or the window system does is waited
// for as the event itself, up to a deadline that only a fault reaches: a busy machine
// makes everything late, never early.
//
// A timer's delay is tested by its least time (a clock started before the action that
// starts the timer, read once the event is seen), never by its most.
//
// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);
// Runs the event loop for `ms`: for a test that something does NOT happen meanwhile.
void RunEventsFor(int ms);
// Runs the event loop until `count()` has stayed the same for `quietMs` (each change
// starts that time again), up to `timeoutMs`: for "what was on its way comes, and then
// nothing follows". False when it never came to rest.
bool WaitQuiet(const std::function<long long()>& count, int quietMs, int timeoutMs = 30000);
