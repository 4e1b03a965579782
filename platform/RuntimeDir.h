#pragma once
// The per-user runtime folder shared by the programs of one user: window
// records, message sockets, sections and mutexes.
// Internal to the platform layer; the layout is described in platform/README.md.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/types.h>

#include "RuntimeFolder.h"

namespace plat::detail {

// The folder the rule names: $XDG_RUNTIME_DIR/tavorix when XDG_RUNTIME_DIR is an
// absolute path to a folder of this user that nobody else may write to, else
// /tmp/tavorix-<uid>. Neither made nor checked.
QByteArray RuntimeDirPath();
// The folder the rule falls back on: /tmp/tavorix-<uid>.
QByteArray FallbackRuntimeDirPath();
// Why XDG_RUNTIME_DIR, when set, was passed over for the folder in /tmp (the state's
// xdg fields).
void XdgPassedOver(RuntimeFolderState* s);

// A sub-folder as it was last looked at, within the second, without a look now: for a use
// that checks its file on the file itself (a kept section's file has no link left once
// its folder is gone). nullptr when it was not looked at within the second.
HeldFolderPtr KnownSubFolder(const char* name);

// A sub-folder as its path names it now (the paths looked at now, not within the second):
// for a use that must not count in a folder renamed away (a mutex's waiter that took its
// lock). nullptr when it cannot be had.
HeldFolderPtr CurrentSubFolder(const char* name);

// The longest wait for a lock of the runtime folder (kLockWaitMs; the tests shorten it).
void SetLockWaitMs(int ms);

// A file name for a kernel-object name: UTF-8 with '%', control characters,
// non-ASCII bytes and a leading '.' written as %XX. Empty when the name is
// refused: empty, longer than 255 characters, holding NUL, '/' or '\', or too
// long once encoded.
QByteArray EncodeObjectName(const QString& name);

// The user's number, asked of the kernel once.
uid_t Uid();

// A random 32-bit number from the kernel.
uint32_t Random32();

// Writes all bytes (retrying on EINTR / short writes); false on failure.
bool WriteAll(int fd, const char* data, size_t size);
// Reads the whole file behind fd from its start (at most maxBytes).
QByteArray ReadAll(int fd, size_t maxBytes = 1 << 20);

} // namespace plat::detail
