// The removable-drive watcher over a fake mount table, block-device tree and label folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "USB_StorageCheckList.h"
#include "WidgetTestUtil.h"

namespace {

// Builds the files that the listing reads in a temporary folder, which is removed with this
// object. Tests create it before the watcher, so the watcher is destroyed first and its files
// exist as long as it runs.
struct FakeSystem {
    QTemporaryDir dir;
    TMountSources src;
    FakeSystem()
    {
        const QString r = dir.path();
        src.MountInfo = r + "/mountinfo";
        src.SysDevBlock = r + "/sys/dev/block";
        src.ByLabel = r + "/by-label";
        QDir().mkpath(src.SysDevBlock);
        QDir().mkpath(src.ByLabel);
        QDir().mkpath(r + "/dev");
        WriteTable({});
    }
    // A disk with one partition: its sysfs folder, device node and (optional) label link.
    void AddDisk(const QString& disk, int major, bool removable, const QString& label = {},
                 bool optical = false)
    {
        const QString r = dir.path();
        const QString diskDir = r + "/sys/devices/usb1/block/" + disk;
        QDir().mkpath(diskDir + "/" + disk + "1");
        QDir().mkpath(diskDir + "/device");
        QFile f(diskDir + "/removable");
        f.open(QIODevice::WriteOnly);
        f.write(removable ? "1\n" : "0\n");
        f.close();
        QFile t(diskDir + "/device/type");
        t.open(QIODevice::WriteOnly);
        t.write(optical ? "5\n" : "0\n");
        t.close();
        // The link is named by device number, as in sysfs, and leads to the partition's folder.
        // The removable flag and the device type lie one level higher, in the folder of the disk.
        QFile::link(diskDir + "/" + disk + "1", src.SysDevBlock + QString("/%1:1").arg(major));
        QFile node(r + "/dev/" + disk + "1");
        node.open(QIODevice::WriteOnly);
        node.close();
        if (!label.isEmpty())
            QFile::link(r + "/dev/" + disk + "1", src.ByLabel + "/" + label);
        QDir().mkpath(r + "/media/" + disk);
    }
    // One line in the format of mountinfo. Its fields are separated by blanks, so a blank inside a
    // path is written as \040: the folder "sd c" becomes "sd\040c".
    QString MountLine(const QString& disk, int major, int id)
    {
        const QString r = dir.path();
        const auto esc = [](QString s) { return s.replace(" ", "\\040"); };
        // Both paths go into one arg call, which fills %3 and %4 in a single pass, so a percent
        // sign in the first path cannot be taken for a placeholder.
        return QString("%1 1 %2:1 / %3 rw,nosuid - vfat %4 rw\n")
            .arg(id)
            .arg(major)
            .arg(esc(r + "/media/" + disk), esc(r + "/dev/" + disk + "1"));
    }
    // Replaces the whole table. The two fixed rows have the numbers 0:20 and 8:0, for which
    // AddDisk makes no link, so they never count as drives.
    void WriteTable(const QStringList& lines)
    {
        QFile f(src.MountInfo);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("21 1 0:20 / /proc rw - proc proc rw\n"
                "22 1 8:0 / / rw - ext4 /dev/sda2 rw\n");
        for (const QString& l : lines)
            f.write(l.toUtf8());
    }
    QString Media(const QString& disk) { return dir.path() + "/media/" + disk + "/"; }
};

// The stop question of a listing that is allowed to run to its end.
const auto kNever = [] { return false; };

} // namespace

TEST(RemovableDrives, ListsOnlyRemovableReadableVolumesWithLabels)
{
    FakeSystem fs;
    // The link name holds a blank as the four characters \x20, and the listing has to turn it back
    // into a blank.
    fs.AddDisk("sdb", 8, true, "ZEL40\\x20DISK");
    fs.AddDisk("sd c", 9, true);        // no label; a blank in the mount folder
    fs.AddDisk("sdd", 10, false, "HDD"); // fixed disk
    fs.AddDisk("sde", 11, true, "GONE"); // mounted folder gone: no medium to read
    fs.AddDisk("sr0", 12, true, "CDROM", true); // optical drive
    fs.WriteTable({fs.MountLine("sdb", 8, 30), fs.MountLine("sd c", 9, 31),
                   fs.MountLine("sdd", 10, 32), fs.MountLine("sde", 11, 33),
                   fs.MountLine("sr0", 12, 35),
                   fs.MountLine("sdb", 8, 34) /* mounted twice */});
    // The folder is deleted after the table is written, so the mount is still listed but has
    // nothing to read.
    QDir(fs.Media("sde")).removeRecursively();
    const std::vector<TDriveEntry> want = {{fs.Media("sdb"), "ZEL40 DISK"}, {fs.Media("sd c"), ""}};
    EXPECT_EQ(ListRemovableDrives(fs.src, kNever), want);
    bool abandoned = false;
    // Told to stop at once, the listing returns nothing and sets the flag. The flag tells this
    // apart from a system that has no drives.
    EXPECT_TRUE(ListRemovableDrives(fs.src, [] { return true; }, &abandoned).empty());
    EXPECT_TRUE(abandoned);
}

TEST(RemovableDrives, WatcherFollowsTheMountTable)
{
    FakeSystem fs;
    fs.AddDisk("sdb", 8, true, "METER");
    TCheckUSBStorageDevice w(nullptr, fs.src);
    ASSERT_TRUE(WaitUntil([&] { return w.CompletedListings() >= 1; }));
    // The disk exists already, but the list stays empty until the table has a mount for it.
    EXPECT_TRUE(w.DriveList().empty());
    // Arrival: the live monitor sees the new mount and lists again.
    fs.WriteTable({fs.MountLine("sdb", 8, 30)});
    ASSERT_TRUE(WaitUntil([&] { return w.DriveList().size() == 1; }));
    EXPECT_EQ(w.DriveList()[0].Label, "METER");
    EXPECT_EQ(w.DriveList()[0].Root, fs.Media("sdb"));
    // Removal empties the list.
    fs.WriteTable({});
    ASSERT_TRUE(WaitUntil([&] { return w.DriveList().empty(); }));
}

TEST(RemovableDrives, ListingsTakeTurnsAndTheLastResultStands)
{
    FakeSystem fs;
    fs.AddDisk("sdb", 8, true);
    // Declared before the watcher, so they outlive the listing threads that use them through the
    // hook below.
    std::atomic<int> inside{0}, most{0};
    fs.src.OnListStep = [&](const std::function<bool()>&) {
        const int n = ++inside;
        most = std::max(most.load(), n);
        // The pause keeps a listing inside the hook for a while. If two could run at once, the
        // second would find inside at 2.
        QThread::msleep(2);
        --inside;
    };
    TCheckUSBStorageDevice w(nullptr, fs.src);
    ASSERT_TRUE(WaitUntil([&] { return w.CompletedListings() >= 1; }));
    fs.WriteTable({fs.MountLine("sdb", 8, 30)});
    w.StartListing();
    w.StartListing();
    // One listing from the start and the two asked for here make 3. The changed table may add
    // another, so the test waits for at least that many.
    ASSERT_TRUE(WaitUntil([&] { return w.CompletedListings() >= 3; }));
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(w.DriveList().size(), 1u);
}

TEST(RemovableDrives, DestroyingStopsRunningAndWaitingListings)
{
    FakeSystem fs;
    std::atomic<bool> holding{false};
    fs.src.OnListStep = [&](const std::function<bool()>& stopped) {
        holding = true;
        while (!stopped())
            QThread::msleep(1); // a listing stuck on a slow drive
    };
    // Created with new so that its destruction can be timed.
    auto* w = new TCheckUSBStorageDevice(nullptr, fs.src);
    // The first listing must be held in the hook before the others are asked for. The delete then
    // meets one that is running and two that are waiting.
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    w->StartListing(); // waits for its turn
    w->StartListing();
    QElapsedTimer t;
    t.start();
    delete w; // signals, and joins every listing thread
    EXPECT_LT(t.elapsed(), 30000); // at once; a listing not told to stop would never end
    RunEventsFor(50); // nothing queued reaches the deleted watcher
}

TEST(RemovableDrives, LiveSystemMonitorLists)
{
    TCheckUSBStorageDevice w; // the system's mount table and block devices
    ASSERT_TRUE(WaitUntil([&] { return w.CompletedListings() >= 1; }));
    // The drives of the machine are not known here, so the list may be empty; only the form of
    // each root is checked.
    for (const TDriveEntry& d : w.DriveList())
        EXPECT_TRUE(d.Root.endsWith('/'));
}
