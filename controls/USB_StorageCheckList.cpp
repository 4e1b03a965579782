/*
 * Mounted removable drives are listed with their labels, and the list is renewed when the mount
 * table changes. A kernel notice, a file watcher or a slow timer leads to MountsMayHaveChanged,
 * which compares the table with the last one and starts a listing thread if it differs. The
 * threads take turns through fReady, and each finished result is queued back to TakeResult. fStop
 * ends waiting and running threads, which the destructor joins before the object goes away.
 */
#include "USB_StorageCheckList.h"

#include "Timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <set>

namespace {

// Escapes of the mount table (\040 for a blank, octal) and of the label links (\x20, hex).
QString Unescape(const QByteArray& s, bool hex)
{
    // Both forms can give a blank: \040 has one character before three octal digits, \x20 two
    // before two hex digits (value 32 each).
    const int skip = hex ? 2 : 1, digits = hex ? 2 : 3, base = hex ? 16 : 8;
    QByteArray r;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + skip + digits <= s.size() && (!hex || s[i + 1] == 'x')) {
            bool ok = false;
            const int v = s.mid(i + skip, digits).toInt(&ok, base);
            if (ok) {
                r.append(char(v));
                i += skip + digits - 1;
                continue;
            }
        }
        r.append(s[i]);
    }
    // Decoded only at the end, because one UTF-8 character may be spread over several escapes.
    return QString::fromUtf8(r);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool IsRemovableBlock(const TMountSources& src, const QByteArray& majMin)
{
    // The major:minor link is followed to the device's real folder, whose parent is the disk when
    // the device is a partition.
    const QString dev = QFileInfo(src.SysDevBlock + "/" + QString::fromLatin1(majMin))
                            .canonicalFilePath();
    if (dev.isEmpty())
        return false;
    // A partition's own folder has no "removable"; its disk (the folder above) has.
    for (const QString& dir : {dev, QFileInfo(dev).absolutePath()}) {
        const QByteArray v = ReadAll(dir + "/removable").trimmed();
        if (v.isEmpty())
            continue;
        // Optical drives report themselves removable too; they are no removable drives.
        if (ReadAll(dir + "/device/type").trimmed() == "5")
            return false;
        return v == "1";
    }
    return false;
}

QString LabelOf(const TMountSources& src, const QString& device)
{
    const QString devCanon = QFileInfo(device).canonicalFilePath();
    const QString devName = QFileInfo(device).fileName();
    const QFileInfoList links =
        QDir(src.ByLabel).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& l : links) {
        const QString target = l.canonicalFilePath();
        // Device paths are compared resolved; when the device does not resolve, the last name in
        // the link's target has to do.
        const bool same = !devCanon.isEmpty() ? target == devCanon
                                              : QFileInfo(l.symLinkTarget()).fileName() == devName;
        if (same || (!target.isEmpty() && QFileInfo(target).fileName() == devName))
            return Unescape(QFile::encodeName(l.fileName()), true);
    }
    return QString();
}

} // namespace

std::vector<TDriveEntry> ListRemovableDrives(const TMountSources& src,
                                             const std::function<bool()>& stopped,
                                             bool* abandoned)
{
    std::vector<TDriveEntry> out;
    // Stopping empties the list and sets abandoned, so that the caller can tell a broken-off
    // listing from one without drives.
    const auto stop = [&] {
        if (src.OnListStep)
            src.OnListStep(stopped);
        if (stopped()) {
            out.clear();
            if (abandoned)
                *abandoned = true;
            return true;
        }
        return false;
    };
    if (abandoned)
        *abandoned = false;
    if (stop())
        return out;
    std::set<QByteArray> seen;
    const QList<QByteArray> lines = ReadAll(src.MountInfo).split('\n');
    for (const QByteArray& line : lines) {
        // id parent major:minor root mount-point options [optional...] - fstype source super
        const QList<QByteArray> f = line.split(' ');
        // The number of optional fields varies, so the source is found from the dash: in "36 25
        // 8:1 / /media/a rw - vfat /dev/sdb1 rw" the dash is field 6 and the source field 8,
        // counted from 0.
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size())
            continue;
        const QByteArray majMin = f[2];
        const QString source = Unescape(f[dash + 2], false);
        // Sources without a leading slash, such as proc or tmpfs, are no devices; a root other
        // than / is a mount of only part of a volume.
        if (!source.startsWith('/') || f[3] != "/" || seen.count(majMin))
            continue;
        if (stop())
            return out;
        if (!IsRemovableBlock(src, majMin))
            continue;
        if (stop())
            return out;
        QString root = Unescape(f[4], false);
        const QFileInfo rootInfo(root);
        // A drive whose volume cannot be read is left out.
        if (!rootInfo.isDir() || !rootInfo.isReadable())
            continue;
        // Marked only now, so a device whose first mount point is unreadable can still be listed
        // by a later one.
        seen.insert(majMin);
        if (!root.endsWith('/'))
            root += '/';
        out.push_back({root, LabelOf(src, source)});
    }
    stop();
    return out;
}

TCheckUSBStorageDevice::TCheckUSBStorageDevice(QObject* owner, TMountSources src)
    : QObject(owner), fSources(std::move(src))
{
    // Kept before the first listing, so that an unchanged table at the next look starts no second
    // one.
    fLastTable = ReadAll(fSources.MountInfo);
    if (fSources.MountInfo.startsWith("/proc/")) {
        // The kernel marks the mount table exceptional after every mount and unmount.
        fMountFd = ::open(QFile::encodeName(fSources.MountInfo).constData(), O_RDONLY | O_CLOEXEC);
        if (fMountFd >= 0) {
            fNotifier = new QSocketNotifier(fMountFd, QSocketNotifier::Exception, this);
            connect(fNotifier, &QSocketNotifier::activated, this,
                    &TCheckUSBStorageDevice::MountsMayHaveChanged);
        }
    } else {
        fFileWatcher = new QFileSystemWatcher({fSources.MountInfo}, this);
        connect(fFileWatcher, &QFileSystemWatcher::fileChanged, this,
                &TCheckUSBStorageDevice::MountsMayHaveChanged);
    }
    // A slow look as well, for mount tables that give no notice.
    fPoll = new plat::PreciseTimer(this);
    fPoll->setInterval(2000);
    connect(fPoll, &QTimer::timeout, this, &TCheckUSBStorageDevice::MountsMayHaveChanged);
    fPoll->start();
    StartListing();
}

TCheckUSBStorageDevice::~TCheckUSBStorageDevice()
{
    {
        // Set under the mutex: otherwise a thread between its test and its sleep could miss the
        // wake-up, and join would wait forever.
        std::lock_guard<std::mutex> lock(fMutex);
        fStop = true;
    }
    fCond.notify_all();
    // Waiting threads end at once, a running listing at its next step.
    for (Worker& w : fWorkers)
        if (w.thread.joinable())
            w.thread.join();
    if (fMountFd >= 0)
        ::close(fMountFd);
}

void TCheckUSBStorageDevice::MountsMayHaveChanged()
{
    QByteArray table;
    if (fMountFd >= 0) {
        // Reading the table from its start clears the kernel's mark.
        ::lseek(fMountFd, 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fMountFd, buf, sizeof buf)) > 0)
            table.append(buf, n);
    } else {
        table = ReadAll(fSources.MountInfo);
        // The watcher drops a file that was deleted or replaced, so the path is added again.
        if (fFileWatcher && !fFileWatcher->files().contains(fSources.MountInfo))
            fFileWatcher->addPath(fSources.MountInfo);
    }
    if (table == fLastTable)
        return;
    fLastTable = table;
    StartListing();
}

void TCheckUSBStorageDevice::Reap()
{
    for (auto it = fWorkers.begin(); it != fWorkers.end();) {
        // The flag is the last thing a thread sets, so join hardly waits here; unfinished workers
        // stay for a later call.
        if (it->done->load()) {
            it->thread.join();
            it = fWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

void TCheckUSBStorageDevice::StartListing()
{
    Reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    fWorkers.push_back({std::thread([this, done] {
                            ListThread();
                            done->store(true);
                        }),
                        done});
}

void TCheckUSBStorageDevice::ListThread()
{
    {
        std::unique_lock<std::mutex> lock(fMutex);
        // fReady passes from one thread to the next, so listings run one at a time while later
        // ones wait.
        fCond.wait(lock, [this] { return fStop.load() || fReady; });
        if (fStop)
            return;
        fReady = false;
    }
    bool abandoned = false;
    std::vector<TDriveEntry> result =
        ListRemovableDrives(fSources, [this] { return fStop.load(); }, &abandoned);
    if (!abandoned && !fStop) {
        // Queued to the main thread; a result still queued when the watcher goes away
        // is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, r = std::move(result)]() mutable { TakeResult(std::move(r)); },
            Qt::QueuedConnection);
    }
    {
        // Given back whether or not the result was posted, so that the next waiting thread can
        // start.
        std::lock_guard<std::mutex> lock(fMutex);
        fReady = true;
    }
    fCond.notify_all();
}

void TCheckUSBStorageDevice::TakeResult(std::vector<TDriveEntry> result)
{
    // The queued call runs in this object's thread, so the list is replaced without the mutex.
    fDriveList = std::move(result);
    ++fCompleted;
    Reap();
}
