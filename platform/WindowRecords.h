#pragma once
// The records of the live top-level windows of the user, one file each in
// <runtime>/windows. Internal to the platform layer (see platform/README.md).
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

#include "RuntimeFolder.h"
#include "WinTypes.h"

namespace plat::detail {

struct WindowRecord {
    HWND handle = 0;
    pid_t pid = 0;
    QString className;
    QString title;
    bool enabled = true;
    bool visible = true;
    quint64 native = 0;    // the window system's id of the widget's window (0: none yet)
    QByteArray socket;     // where the owning program takes messages
    ino_t inode = 0;       // identifies this record file (changes on every update)
    // The window's anchor, "<descriptor in the owner>:<inode>": a file its owner holds
    // locked for the window's whole life (empty: none).
    QByteArray anchor;
};

HeldFolderPtr WindowFolder();
// The file name of a socket path that lies in the sockets folder; empty for any other path.
QByteArray SocketFileIn(const HeldFolder& sockets, const QByteArray& socketPath);
// The socket that bears the name `file` in the sockets folder (its inode); 0 when none does.
ino_t SocketInode(const HeldFolder& sockets, const QByteArray& file);

// The record of a live window; nullopt when there is none (a record whose owner
// died is removed on the way). A window read before whose record is missing now (the
// runtime folder was removed, and its program has not put it back yet) is there exactly
// while its owner holds the window's anchor (it runs and has not destroyed the window):
// its record as last read. Once the anchor is let go it is gone, at once.
std::optional<WindowRecord> ReadWindowRecord(HWND h);
// Every live window's record: those in the folder, and those read before whose records
// are missing while their anchors are held (as above).
QList<WindowRecord> ReadAllWindowRecords();
// A window of this program that is gone: its record as last read is let go, and the anchor
// kept with it closed.
void ForgetWindowRecord(HWND h);

// The owner's side: a record file held under an exclusive flock for the
// window's life. Publish() writes the state anew (atomically replacing the file). The
// window's anchor, an unnamed file (memfd) under an exclusive flock, is made at Create
// and held until Remove (or until the handle is lost), whatever becomes of the record
// file: the record names it, so that a reader knows the window while the record is gone.
class OwnedRecord {
public:
    OwnedRecord() = default;
    ~OwnedRecord();
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;

    // Picks a free handle and creates the record; false on failure. When the folder's
    // lock cannot be had, the handle is picked all the same and the record is made later
    // (PutBack, at the program's look), once the lock is had (Pending()).
    bool Create(WindowRecord rec);
    bool Publish(const WindowRecord& rec);
    // In a windows folder made anew, the record again, under its handle (and a pending
    // record, for the first time); a handle that another window took there meanwhile is let
    // go (named in `taken`, and the record is gone). False while it could not be done (the
    // folder's lock held by another program): tried again later.
    bool PutBack(const WindowRecord& rec, QList<RuntimeFolderTaken>* taken);
    void Remove();
    HWND Handle() const { return handle_; }
    bool Pending() const { return handle_ != 0 && fd_ < 0 && !lost_; }

private:
    void MakeAnchor();
    void DropAnchor();
    // The record with this window's handle and anchor.
    WindowRecord Named(const WindowRecord& rec) const;

    HWND handle_ = 0;
    int fd_ = -1;
    int anchor_ = -1;        // the window's anchor, held locked (-1: none could be had)
    QByteArray anchorName_;  // as the record names it
    HeldFolderPtr folder_;   // the folder the record lies in, and its name
    QByteArray name_;
    bool lost_ = false;      // another window took the handle in a folder made anew
};

} // namespace plat::detail
