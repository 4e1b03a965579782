#pragma once
// Writing a file so that it is replaced whole or not at all, and so that a write cut
// off at any point (the program killed, the machine down) leaves nothing behind that
// lasts. Every program writes every file it saves over an existing one through this.
//
// The bytes go to an unnamed file in the target's folder (O_TMPFILE), which is named
// only once the whole write succeeded and synced, and at once renamed over the target:
// a reader sees the old file or the new one, never a part. Where the file system has no
// unnamed files, the bytes go to a hidden file ".<name>.<hex>.tmp" beside the target
// instead, locked while its writer lives; a later save of the same file removes such a
// file whose writer is gone (flock locks end with their process), as it removes one
// left in the instant between naming and renaming.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace plat {

class SafeFileWriter {
public:
    // A new file (none replaced) gets newMode less the umask; a replaced one keeps its own.
    explicit SafeFileWriter(const QString& target, int newMode = 0666);
    ~SafeFileWriter(); // discards an uncommitted write
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the file the bytes go to; false when the folder takes no new file.
    bool Open();
    // Each write returns whether it and every write before it succeeded.
    bool Write(const void* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    bool Ok() const { return ok_; }
    // Flushes, syncs and puts the new file in the target's place; it keeps the
    // permissions of the file it replaces. False (old file untouched) on any error.
    bool Commit();
    // Drops what was written.
    void Discard();
    // The file written: the target, or for a link the file it points to.
    const QString& Target() const { return target_; }
    // Whether the bytes go to an unnamed file (after Open).
    bool Unnamed() const { return unnamed_; }

    // Tests: whether Open may use unnamed files (it then takes the hidden file).
    static void AllowUnnamedFiles(bool allow);

private:
    bool OpenNamed();
    QString target_;
    int newMode_ = 0666;
    QString temp_;      // the hidden file's name, while there is one
    QFile file_;
    bool ok_ = false;
    bool open_ = false;
    bool unnamed_ = false;
};

// Copies a file onto target the same way (backups, sound files).
bool SafeCopyFile(const QString& source, const QString& target);

} // namespace plat
