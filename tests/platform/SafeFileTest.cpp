// Safe writes: a save killed half-way leaves the old file and nothing else that lasts,
// on an unnamed file and with the hidden file beside the target alike.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "SafeFile.h"
#include "TestEnv.h"

using plat::SafeFileWriter;

namespace {

QByteArray Load(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

void Save(const QString& file, const QByteArray& bytes)
{
    SafeFileWriter w(file);
    ASSERT_TRUE(w.Open() && w.Write(bytes) && w.Commit());
}

QStringList Entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System); }

// Runs a save of target that is killed after 1 MB; returns the kind of file it wrote.
QString KilledSave(const QString& target, bool unnamed)
{
    QString dir = ProgramDir();
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + "/../bin";
    QProcess p;
    p.start(dir + "/zel_test_killedsave", {target, unnamed ? "unnamed" : "named"});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

struct AllowUnnamed {
    ~AllowUnnamed() { SafeFileWriter::AllowUnnamedFiles(true); }
};

} // namespace

TEST(SafeFile, AKilledSaveLeavesTheOldFileAndNothingThatLasts)
{
    AllowUnnamed restore;
    QTemporaryDir tmp;
    const QString target = tmp.filePath("data.zel");
    Save(target, "old");
    // On an unnamed file: nothing of it is left at all.
    const QString kind = KilledSave(target, true);
    if (kind == "unnamed") {
        EXPECT_EQ(Entries(tmp.path()), QStringList{"data.zel"});
    } else {
        EXPECT_EQ(kind, "named");   // a file system without unnamed files
    }
    EXPECT_EQ(Load(target), "old");
    // With the hidden file: it stays only until the next save of the same file.
    EXPECT_EQ(KilledSave(target, false), "named");
    EXPECT_EQ(Entries(tmp.path()).size(), 2);
    EXPECT_EQ(Load(target), "old");
    SafeFileWriter::AllowUnnamedFiles(false);
    Save(target, "new");
    EXPECT_EQ(Entries(tmp.path()), QStringList{"data.zel"});
    EXPECT_EQ(Load(target), "new");
    // A hidden file of another file's save is not touched.
    Save(tmp.filePath("other.zel"), "x");
    EXPECT_EQ(KilledSave(tmp.filePath("other.zel"), false), "named");
    Save(target, "newer");
    EXPECT_EQ(Entries(tmp.path()).size(), 3);
}

TEST(SafeFile, ASaveUnderWayIsLeftAlone)
{
    AllowUnnamed restore;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed);
        SafeFileWriter::AllowUnnamedFiles(unnamed);
        QTemporaryDir tmp;
        const QString target = tmp.filePath("t.txt");
        Save(target, "old");
        // Two saves of the same file at once: the one that ends last wins, whole.
        SafeFileWriter first(target), second(target);
        ASSERT_TRUE(first.Open());
        ASSERT_TRUE(first.Write(QByteArray("first")));
        ASSERT_TRUE(second.Open());
        ASSERT_TRUE(second.Write(QByteArray("second")));
        ASSERT_TRUE(second.Commit());
        EXPECT_EQ(Load(target), "second");
        ASSERT_TRUE(first.Commit());
        EXPECT_EQ(Load(target), "first");
        EXPECT_EQ(Entries(tmp.path()), QStringList{"t.txt"});
        // A new file takes the mode asked for, less the umask; an abandoned one leaves nothing.
        {
            SafeFileWriter w(tmp.filePath("private"), 0600);
            ASSERT_TRUE(w.Open() && w.Write(QByteArray("p")) && w.Commit());
            SafeFileWriter gone(tmp.filePath("gone"));
            ASSERT_TRUE(gone.Open() && gone.Write(QByteArray("g")));
        }
        EXPECT_EQ(QFileInfo(tmp.filePath("private")).permissions(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        EXPECT_EQ(Entries(tmp.path()), (QStringList{"private", "t.txt"}));
    }
}
