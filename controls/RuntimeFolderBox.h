#pragma once
// The check every program makes at its start, before its main window: the runtime
// folder (platform/RuntimeFolder.h) must be usable, or the program cannot see or reach
// the suite's other programs and ends.
#include <QString>

// True when the runtime folder can be used. Otherwise the reason (the folder and why)
// goes to standard error, for a session without a desktop, and into a message box with
// the caption; the caller then ends with kNoRuntimeFolderExit. Main thread, after the
// application object exists.
bool RuntimeFolderUsable(bool polish, const QString& caption);

// The exit status of a program that ends for want of its runtime folder.
constexpr int kNoRuntimeFolderExit = 1;
