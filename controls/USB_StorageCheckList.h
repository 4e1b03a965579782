#pragma once
// Watcher of the removable drives that carry a readable volume, with their labels: for
// programs that open a file dialog on the drive of a meter attached as a USB mass-storage
// device. It lists the drives at start and after every mount or unmount, on worker
// threads that take turns, and hands each result to the main thread.
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;

struct TDriveEntry {
    QString Root;   // mount folder of the volume, ending in "/"
    QString Label;  // volume label, empty when the volume has none
    bool operator==(const TDriveEntry&) const = default;
};

// Where the listing looks. The defaults are the system's; tests point them at a fake tree.
struct TMountSources {
    QString MountInfo = "/proc/self/mountinfo";
    QString SysDevBlock = "/sys/dev/block";
    QString ByLabel = "/dev/disk/by-label";
    // Called by a listing thread before each step (tests hold a listing here).
    std::function<void(const std::function<bool()>& stopped)> OnListStep;
};

// The removable volumes mounted now: mounts of block devices whose disk reports itself
// removable, whose mount folder can be read. Stops early (result empty, *abandoned set)
// when stopped() turns true between steps.
std::vector<TDriveEntry> ListRemovableDrives(const TMountSources& src,
                                             const std::function<bool()>& stopped,
                                             bool* abandoned = nullptr);

class TCheckUSBStorageDevice : public QObject {
    Q_OBJECT
public:
    explicit TCheckUSBStorageDevice(QObject* owner = nullptr, TMountSources src = {});
    ~TCheckUSBStorageDevice() override;

    // The last listing's result; read and changed on the main thread only.
    const std::vector<TDriveEntry>& DriveList() const { return fDriveList; }
    // Starts a new listing; it runs when the ones before it have ended.
    void StartListing();
    // Listings whose result reached DriveList.
    int CompletedListings() const { return fCompleted; }

private:
    void ListThread();
    void TakeResult(std::vector<TDriveEntry> result);
    void MountsMayHaveChanged();
    void Reap();

    TMountSources fSources;
    std::vector<TDriveEntry> fDriveList;
    int fCompleted = 0;

    // Shared with the listing threads.
    std::mutex fMutex;
    std::condition_variable fCond;
    bool fReady = true;                 // no listing runs
    std::atomic<bool> fStop{false};     // the watcher is going away
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> fWorkers;

    // Live monitor of the mount table.
    int fMountFd = -1;
    QSocketNotifier* fNotifier = nullptr;
    QFileSystemWatcher* fFileWatcher = nullptr;
    QTimer* fPoll = nullptr;
    QByteArray fLastTable;
};
