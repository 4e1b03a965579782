#pragma once
// The per-user runtime folder shared by the programs of one user: window
// records, message sockets, the registered message table, sections and mutexes.
// Internal to the platform layer; the layout is described in platform/README.md.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <mutex>

#include "RuntimeFolder.h"

namespace plat::detail {

// The folder the rule names: $XDG_RUNTIME_DIR/tavorix when XDG_RUNTIME_DIR is an
// absolute path to a folder of this user, else /tmp/tavorix-<uid>. Neither made nor checked.
QByteArray RuntimeDirPath();
// That folder, made with mode 0700 and
// checked to be a real folder of this user. Empty when it cannot be had.
// Looked up afresh on every call (tests change XDG_RUNTIME_DIR per run).
QByteArray RuntimeDir();
// A sub-folder of the runtime folder (made when missing, by the same rule), empty on failure.
QByteArray RuntimeSubDir(const char* name);

// A file name for a kernel-object name: UTF-8 with '%', control characters,
// non-ASCII bytes and a leading '.' written as %XX. Empty when the name is
// refused: empty, longer than 255 characters, holding NUL, '/' or '\', or too
// long once encoded.
QByteArray EncodeObjectName(const QString& name);

// A random 32-bit number from the kernel.
uint32_t Random32();

// Holds an exclusive flock on <folder>/.lock while it lives (also excluding
// the other threads of this program).
class FolderLock {
public:
    explicit FolderLock(const QByteArray& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Locked() const { return fd_ >= 0; }
private:
    std::unique_lock<std::recursive_mutex> guard_;
    QByteArray folder_;
    int fd_ = -1;
};

// Writes all bytes (retrying on EINTR / short writes); false on failure.
bool WriteAll(int fd, const char* data, size_t size);
// Reads the whole file behind fd from its start (at most maxBytes).
QByteArray ReadAll(int fd, size_t maxBytes = 1 << 20);

} // namespace plat::detail
