// A window's record as another program of the user may leave it in windows/: any bytes
// under a handle's name, held locked as by a live owner. Whatever it holds, what is read
// is that handle's window or none; the descriptor it names as its anchor is only looked
// at, and kept only as a regular file of the user; once the record is gone the window
// is at most the one last read, and only while its anchor is held. "@PID@" and
// "@ANCHOR@" in the bytes stand for this process and an anchor it holds, as an owner does.
#include "FuzzSupport.h"

#include "WindowRecords.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;
using namespace plat::detail;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr HWND kHandle = 16962;
    const HeldFolderPtr folder = WindowFolder();
    if (!folder)
        return 0;
    const QByteArray path = folder->Path() + "/" + QByteArray::number(kHandle);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return 0;
    const int anchor = ::memfd_create("tavorix-window", MFD_CLOEXEC);
    struct stat st {};
    if (anchor < 0 || ::flock(anchor, LOCK_EX) != 0 || ::fstat(anchor, &st) != 0) {
        ::unlink(path.constData());
        ::close(fd);
        if (anchor >= 0)
            ::close(anchor);
        return 0;
    }
    const QByteArray anchorName = QByteArray::number(anchor) + ':' + QByteArray::number(quint64(st.st_ino));
    const fuzz::ExactBytes exact(data, size);
    QByteArray bytes = exact.Bytes();
    bytes.replace("@PID@", QByteArray::number(::getpid()));
    bytes.replace("@ANCHOR@", anchorName);
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // Its owner's lock: the record counts as live.
    if (!written || ::flock(fd, LOCK_EX) != 0) {
        ::unlink(path.constData());
        ::close(fd);
        ::close(anchor);
        return 0;
    }
    const std::optional<WindowRecord> read = ReadWindowRecord(kHandle);
    ZEL_FUZZ_CHECK(!read || read->handle == kHandle);
    for (const WindowRecord& r : ReadAllWindowRecords())
        ZEL_FUZZ_CHECK(r.handle == kHandle && read && r.pid == read->pid);

    ::unlink(path.constData());
    ::close(fd);
    // Gone from the folder: at most the window as last read, by the anchor it named.
    const std::optional<WindowRecord> after = ReadWindowRecord(kHandle);
    ZEL_FUZZ_CHECK(!after || (read && after->pid == read->pid && after->anchor == read->anchor &&
                              !after->anchor.isEmpty()));
    // This process's own anchor, named as its owner names it, holds the window.
    if (read && read->pid == ::getpid() && read->anchor == anchorName)
        ZEL_FUZZ_CHECK(after.has_value());
    // The owner let its anchor go: gone at once.
    ::close(anchor);
    ZEL_FUZZ_CHECK(!ReadWindowRecord(kHandle));
    ForgetWindowRecord(kHandle);
    return 0;
}
