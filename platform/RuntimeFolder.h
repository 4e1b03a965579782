#pragma once
// The runtime folder, in which the programs of one user find each other: window
// records, message sockets, the registered message table, sections, mutexes and the
// USB device claims (platform/README.md, "The runtime folder"). Without it the programs
// can neither see nor reach each other, so each program checks it at its start.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace plat {

// Why the runtime folder (or one of its sub-folders) cannot be used.
enum class RuntimeFolderFault {
    None,
    OtherOwner,   // a folder of another user
    Link,         // a symbolic link stands in its place
    NotFolder,    // something else stands in its place
    WrongMode,    // others may reach it and its mode cannot be set to 0700
    CannotMake,   // it is missing and cannot be made, or cannot be looked at
};

struct RuntimeFolderState {
    QString path;                 // the folder looked at last: the faulty one, else the runtime folder
    RuntimeFolderFault fault = RuntimeFolderFault::None;
    int error = 0;                // the system's reason (errno) for WrongMode and CannotMake
    uid_t owner = 0;              // for OtherOwner
    mode_t mode = 0;              // the permission bits found, for WrongMode
    bool Usable() const { return fault == RuntimeFolderFault::None; }
};

// The sub-folder of the USB device claims (meterlink's UsbShare).
inline constexpr char kUsbClaimsSubFolder[] = "usb-claims";

// Makes the runtime folder and every sub-folder of its layout where missing and checks
// them by the rule, now (never an answer remembered from an earlier call).
RuntimeFolderState CheckRuntimeFolder();

// What the user is told when the folder cannot be used: the folder, why, and that the
// program ends. Lines separated by CR LF.
QString RuntimeFolderMessage(const RuntimeFolderState& state, bool polish);

// A sub-folder of the runtime folder for the parts of the suite outside this layer, made
// when missing and checked by the same rule; empty when it cannot be had.
QByteArray RuntimeSubFolder(const char* name);

} // namespace plat
