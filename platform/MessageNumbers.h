#pragma once
// The numbers registered messages travel with between programs, and what they mean in
// this program. Internal to the platform layer (platform/README.md, "Registered
// messages").
//
// A program keeps the numbers RegisterWindowMessage gave it for its whole run. The
// table the numbers are of carries its own number (its tag); every message goes out with
// the tag of the table the sender uses now and the number that table gives its name, and
// comes in as the number the receiver gave that name. So when the runtime folder is made
// anew and another program registered names there first, one name still has one number
// between every two programs, and no number stands for two names.
#include <cstdint>

#include "WinTypes.h"

namespace plat::detail {

// The number `local` (as this program registered it) goes out with, and the tag of its
// table (0: none); 0 for a name of this program that its table gives no number.
UINT OutgoingNumber(UINT local, uint32_t* tag);
// What a number that came in with `tag` means in this program; 0 when it may mean
// another name here than the sender's (it is then not handled).
UINT IncomingNumber(UINT number, uint32_t tag);

// The table of the runtime folder as it stands, joined when this program has not yet
// (made anew, or put in place of one with a second name). False when it cannot be had.
bool JoinMessageTable();

} // namespace plat::detail
