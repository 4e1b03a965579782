// Sections are files in <runtime>/sections, named by the encoded section name
// and mapped shared. Every holder keeps a shared lock on its file (an open file
// description lock on the whole file); a file that nobody holds is no section (left by a
// crashed program, or closed). Whether a file has holders is asked of the kernel without
// taking a lock, so that two programs looking at once never take each other for holders.
// Only two kinds of callers ever unlink a section file, and both only while holding the
// exclusive lock on it: the last holder closing it, and a creator or opener clearing away
// an abandoned one. New files get their name only under the folder lock; a look that
// finds nothing, or a file with holders, needs none.
//
// Small sections are created and closed for every block the programs pass; to
// keep that cheap a program keeps the files and mappings of the small sections
// it closed and takes them again on the next create or open of the name, after
// checking under the lock that the file still bears it (the file of a closed
// section lingers unheld until then, or until the program ends).
#include "SharedSection.h"

#include "RuntimeDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

using namespace detail;

namespace {

// The folder and file name of a section name; false when the name is refused or the
// folder cannot be had. `known`: the folder as last looked at, for a kept file that is
// checked on itself.
bool SectionFile(const QString& name, HeldFolderPtr* folder, QByteArray* file, bool known = false)
{
    *file = EncodeObjectName(name);
    if (file->isEmpty())
        return false;
    *folder = known ? KnownSubFolder("sections") : HoldRuntimeSubFolder("sections");
    return *folder != nullptr;
}

// A section file of the user's own in the folder (never another user's file, a link,
// a second name or a pipe: something planted in its place is taken away; the caller
// holds the folder lock); -1 when there is none.
int OpenSectionFile(const HeldFolder& folder, const QByteArray& file)
{
    const int fd = folder.OpenFile(file, O_RDWR);
    if (fd < 0 && errno != ENOENT && folder.Planted(file))
        folder.RemovePlanted(file);
    return fd;
}

// The locks on a section file, each on the whole file and owned by the open file
// description (so two opens of one program exclude each other as two programs do).
bool SetLock(int fd, short type, bool wait)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}
bool HoldShared(int fd) { return SetLock(fd, F_RDLCK, true); }
bool TryExclusive(int fd) { return SetLock(fd, F_WRLCK, false); }   // no other holder
void Unlock(int fd) { SetLock(fd, F_UNLCK, false); }

// True when someone else holds a lock on fd's file: a holder, or one clearing it away
// just now (a look that finds that, joins it, and then sees it gone). No lock is taken.
bool HasHolder(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// What a look at a name without the folder lock found: nothing there, a section that
// someone holds (fd open), or something to be settled under the lock (unheld, planted,
// or changing just now).
enum class Found { Missing, Held, Unsettled };

// Nothing at the name needs no lock: whatever is made there later is as good as made
// after the look. A file that has holders is a section too, once its holders are joined.
Found LookUnlocked(const HeldFolder& folder, const QByteArray& file, int* fd)
{
    *fd = folder.OpenFile(file, O_RDWR);
    if (*fd < 0)
        return errno == ENOENT ? Found::Missing : Found::Unsettled;
    if (HasHolder(*fd))
        return Found::Held;
    ::close(*fd);   // unheld (or being made): settled under the lock
    *fd = -1;
    return Found::Unsettled;
}

uint8_t* MapFd(int fd, size_t size)
{
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// Joins the holders of an existing section file and maps all of it; on failure
// closes fd and answers false.
bool MapHeld(int fd, uint8_t** data, size_t* size)
{
    // The size is looked at once the lock is had: a file that lost its name while we
    // waited (its last holder closed it) is no section.
    struct stat st {};
    if (HoldShared(fd) && ::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_nlink > 0) {
        *size = static_cast<size_t>(st.st_size);
        *data = MapFd(fd, *size);
        if (*data)
            return true;
    }
    ::close(fd);
    return false;
}

// True when the file behind fd still bears its name. Section files are only ever
// created under their name and unlinked, never renamed or linked elsewhere, so a file
// that has a link left is the one at its path (an fstat, not a walk of the path).
bool StillNamed(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

constexpr size_t kKeepMaxSize = 64 * 1024;
constexpr size_t kKeepEntries = 16;

struct Kept {
    HeldFolderPtr folder;
    QByteArray file;
    int fd = -1;
    uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t age = 0;
};

void Release(Kept& k, bool removeIfUnheld)
{
    if (removeIfUnheld && TryExclusive(k.fd) && StillNamed(k.fd))
        k.folder->Remove(k.file);
    ::munmap(k.data, k.size);
    ::close(k.fd);
}

// The closed small sections of this program.
class KeptSections {
public:
    static KeptSections& Get()
    {
        static KeptSections* k = [] {
            auto* made = new KeptSections;   // never destroyed: sections may close late
            std::atexit([] { KeptSections::Get().ReleaseAll(); });
            return made;
        }();
        return *k;
    }

    std::optional<Kept> Take(const HeldFolderPtr& folder, const QByteArray& file)
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->folder == folder && it->file == file) {
                Kept k = *it;
                entries_.erase(it);
                return k;
            }
        }
        return std::nullopt;
    }

    // False when the program is ending: then the caller closes for good.
    bool Put(const Kept& k)
    {
        std::optional<Kept> evicted;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (done_)
                return false;
            if (entries_.size() >= kKeepEntries) {
                auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                               [](const Kept& a, const Kept& b) { return a.age < b.age; });
                evicted = *oldest;
                entries_.erase(oldest);
            }
            Kept mine = k;
            mine.age = ++age_;
            entries_.push_back(mine);
        }
        if (evicted)
            Release(*evicted, true);
        return true;
    }

    void ReleaseAll()
    {
        std::vector<Kept> all;
        {
            std::lock_guard<std::mutex> g(mutex_);
            done_ = true;
            all.swap(entries_);
        }
        for (Kept& k : all)
            Release(k, true);
    }

private:
    std::mutex mutex_;
    std::vector<Kept> entries_;
    uint64_t age_ = 0;
    bool done_ = false;
};

} // namespace

std::unique_ptr<SharedSection> SharedSection::Wrap(const QString& name, const HeldFolderPtr& folder,
                                                   const QByteArray& file, int fd, uint8_t* data, size_t size,
                                                   bool existed)
{
    std::unique_ptr<SharedSection> s(new SharedSection);
    s->name_ = name;
    s->folder_ = folder;
    s->file_ = file;
    s->fd_ = fd;
    s->data_ = data;
    s->size_ = size;
    s->existed_ = existed;
    return s;
}

std::unique_ptr<SharedSection> SharedSection::Create(const QString& name, size_t size)
{
    HeldFolderPtr folder;
    QByteArray file;
    if (size == 0 || size > (size_t(1) << 31))
        return nullptr;
    std::optional<Kept> k;
    if (SectionFile(name, &folder, &file, true))
        k = KeptSections::Get().Take(folder, file);
    if (k) {
        if (TryExclusive(k->fd)) {
            // Nobody holds it: when it still bears the name, it is ours to use afresh.
            if (k->size == size && StillNamed(k->fd)) {
                std::memset(k->data, 0, size);
                SetLock(k->fd, F_RDLCK, false);   // from the exclusive lock, at once
                return Wrap(name, folder, file, k->fd, k->data, size, false);
            }
            Release(*k, true);
        } else if ((errno == EAGAIN || errno == EACCES) && HoldShared(k->fd) && StillNamed(k->fd)) {
            // Held by others: it exists.
            return Wrap(name, folder, file, k->fd, k->data, k->size, true);
        } else {
            Release(*k, false);
        }
    }
    if (!SectionFile(name, &folder, &file))
        return nullptr;

    FolderLock lock(folder);
    if (!lock.Locked())
        return nullptr;

    int fd = OpenSectionFile(*folder, file);
    if (fd >= 0) {
        if (HasHolder(fd)) {
            uint8_t* data = nullptr;
            size_t real = 0;
            if (MapHeld(fd, &data, &real))
                return Wrap(name, folder, file, fd, data, real, true);
            // Its last holders closed it meanwhile (fd is closed): made afresh below.
        } else {
            // Nobody holds it (closed, or left by a program that died): start afresh.
            if (TryExclusive(fd))
                folder->Remove(file);
            ::close(fd);
        }
    }

    fd = folder->OpenFile(file, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0)
        return nullptr;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || !SetLock(fd, F_RDLCK, false)) {
        ::close(fd);
        folder->Remove(file);
        return nullptr;
    }
    uint8_t* data = MapFd(fd, size);
    if (!data) {
        ::close(fd);
        folder->Remove(file);
        return nullptr;
    }
    return Wrap(name, folder, file, fd, data, size, false);
}

std::unique_ptr<SharedSection> SharedSection::Open(const QString& name)
{
    HeldFolderPtr folder;
    QByteArray file;
    std::optional<Kept> k;
    if (SectionFile(name, &folder, &file, true))
        k = KeptSections::Get().Take(folder, file);
    if (k) {
        if (HasHolder(k->fd) && HoldShared(k->fd) && StillNamed(k->fd))
            return Wrap(name, folder, file, k->fd, k->data, k->size, true);
        Release(*k, false);   // not live under this file: look the name up afresh
    }
    if (!SectionFile(name, &folder, &file))
        return nullptr;

    int fd = -1;
    switch (LookUnlocked(*folder, file, &fd)) {
    case Found::Missing:
        return nullptr;
    case Found::Held: {
        uint8_t* data = nullptr;
        size_t real = 0;
        if (MapHeld(fd, &data, &real))
            return Wrap(name, folder, file, fd, data, real, true);
        break;   // closed meanwhile: settled under the lock
    }
    case Found::Unsettled:
        break;
    }

    FolderLock lock(folder);
    if (!lock.Locked())
        return nullptr;
    fd = OpenSectionFile(*folder, file);
    if (fd < 0)
        return nullptr;
    if (TryExclusive(fd)) {
        // Nobody holds it: no section, only a file to clear away.
        folder->Remove(file);
        ::close(fd);
        return nullptr;
    }
    uint8_t* data = nullptr;
    size_t real = 0;
    if (!MapHeld(fd, &data, &real))
        return nullptr;
    return Wrap(name, folder, file, fd, data, real, true);
}

std::unique_ptr<SharedSection> SharedSection::Open(const QString& name, size_t needSize)
{
    if (needSize == 0)
        return nullptr;
    auto s = Open(name);
    if (s && s->Size() < needSize)
        return nullptr;
    return s;
}

bool SharedSection::Exists(const QString& name)
{
    HeldFolderPtr folder;
    QByteArray file;
    if (!SectionFile(name, &folder, &file))
        return false;
    int fd = -1;
    switch (LookUnlocked(*folder, file, &fd)) {
    case Found::Missing:
        return false;
    case Found::Held:
        ::close(fd);
        return true;
    case Found::Unsettled:
        break;
    }
    FolderLock lock(folder);
    if (!lock.Locked())
        return false;
    fd = OpenSectionFile(*folder, file);
    if (fd < 0)
        return false;
    const bool live = HasHolder(fd);
    ::close(fd);
    return live;
}

SharedSection::~SharedSection()
{
    if (fd_ < 0)
        return;
    if (data_ && size_ <= kKeepMaxSize) {
        Unlock(fd_);
        Kept k {folder_, file_, fd_, data_, size_, 0};
        if (!KeptSections::Get().Put(k))
            Release(k, true);
        return;
    }
    if (data_)
        ::munmap(data_, size_);
    // The last holder removes the section.
    if (TryExclusive(fd_) && StillNamed(fd_))
        folder_->Remove(file_);
    ::close(fd_);
}

QByteArray SharedSection::Read(size_t want) const
{
    const size_t n = want < size_ ? want : size_;
    if (!data_ || n == 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data_), static_cast<qsizetype>(n));
}

} // namespace plat
