#pragma once
// Registered message numbers as the frames need them. Internal to the platform layer
// (platform/README.md, "Registered messages").
//
// Every program numbers the names it registers itself; between programs a registered
// message travels with its name. The sender puts in the name of its number, the receiver
// takes the message for its own number of that name, and a name it has not registered
// is no message of its own.
#include <QByteArrayView>

#include "WinTypes.h"

namespace plat::detail {

constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;
// The longest name in UTF-8: 255 characters of at most three bytes each (a character
// of four bytes takes two of the 255).
constexpr qsizetype kMaxMessageNameBytes = 765;

constexpr bool IsRegisteredMessage(UINT msg)
{
    return msg >= kFirstRegisteredMessage && msg <= kLastRegisteredMessage;
}

// The UTF-8 bytes of this program's name for its number `msg`; empty when it registered
// none under it. The bytes stay where they are for the program's whole run. Any thread.
QByteArrayView MessageNameBytes(UINT msg);

// This program's number for a name as it came in a frame (UTF-8 bytes, compared without
// regard to case); 0 when it has registered no such name. Any thread.
UINT MessageNumberOfName(QByteArrayView utf8);

} // namespace plat::detail
