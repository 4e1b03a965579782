#pragma once
// The check every program makes at its start, before its main window: the runtime
// folder (platform/RuntimeFolder.h) must be usable, or the program cannot see or reach
// the suite's other programs and ends.
#include <QString>

// True when the runtime folder can be used. Otherwise the reason (the folder, why, and
// what to do) goes to standard error, for a session without a desktop, and into a
// message box with the caption; the caller then ends with kNoRuntimeFolderExit. Main
// thread, after the application object and the program's icon exist.
//
// From then on, a runtime folder that can no longer be had while the program runs is
// told of in the same way, once (the program goes on), and so is what another program
// took in a folder made anew and a lock of the folder held too long. The program looks
// at its folder every second while it does nothing else.
bool RuntimeFolderUsable(bool polish, const QString& caption);

// The exit status of a program that ends for want of its runtime folder.
constexpr int kNoRuntimeFolderExit = 1;
