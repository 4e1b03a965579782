#pragma once
// What the runtime folder's two files share: RuntimeDir.cpp finds, holds and locks the
// folders by the rule; RuntimeFolderTenants.cpp puts back what the tenants have once a
// folder is found made anew, and runs the program's look at its folder. Internal to those
// two.
#include <cstdint>
#include <iterator>

#include "RuntimeFolder.h"

namespace plat::detail {

// The sub-folders of the runtime folder's layout, by their index.
inline constexpr const char* kSubFolders[] = {"windows", "sockets", "sections", "mutexes", kUsbClaimsSubFolder};
inline constexpr int kSubCount = int(std::size(kSubFolders));
// The index of a sub-folder of kSubFolders; -2 for a name that is none.
int SubIndex(const char* name);

// index: a sub-folder of kSubFolders, -1 the runtime folder itself; `whole`: every
// folder of the tree looked at now (the program's own look).
// `known`: the folder as it was looked at within the second, without a look now, for a
// use that checks its own file on the file itself (a kept section).
// A folder found made anew has what the tenants had put back (PutBackAfterRenewal), else
// what is due in it goes back (RunDue), before the folder is given out.
HeldFolderPtr Folder(int index, bool whole = false, bool known = false);

// The monotonic clock in milliseconds.
int64_t NowMs();

// Whether the kernel's descriptor paths can be walked here (/proc is mounted).
bool HaveFdPaths();

// Tells the program (its notice report), else standard error.
void Notice(const RuntimeFolderNotice& notice);

inline thread_local int tLockWaitMs = -1;   // the wait of this thread's locks, when set

// While it lives, a lock of the runtime folder that another holds is not waited for on
// this thread: the work that needs it is tried again later.
struct NoLockWait {
    int before = tLockWaitMs;
    NoLockWait() { tLockWaitMs = 0; }
    ~NoLockWait() { tLockWaitMs = before; }
};

// ---- the tenants (RuntimeFolderTenants.cpp)

// How many tenants' slots (their put-backs running) and folder locks (FolderLock) this
// thread holds now: while it holds any, it runs no put-back and waits for none (RunDue).
inline thread_local int tHolding = 0;

// In place of a folder's index: what is due in every folder.
inline constexpr int kAllFolders = -3;

// Puts back what is due of the tenants of `kind` whose folder is `folder` (kAllFolders:
// every folder); without `mayWait` no lock that another program holds is waited for.
void RunDue(RuntimeFolderTenant::Thread kind, int folder, bool mayWait = true);

// The tree found made anew by a use of the folder `index` (kAllFolders: the whole tree
// was looked at): what the tenants have goes back.
void PutBackAfterRenewal(int index);

} // namespace plat::detail
