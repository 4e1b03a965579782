#pragma once
// Writing a file without ever replacing it in place: the bytes go to a temporary
// file in the target's folder, which is renamed over the target only after the whole
// write succeeded. A failed or abandoned write leaves the old file whole.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace ziruvav {

class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const QString& target);
    ~TSafeFileWriter(); // discards an uncommitted write
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Creates the temporary file; false when the folder takes no new file.
    bool Open();
    // Each write returns whether it and every write before it succeeded.
    bool Write(const void* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    bool Ok() const { return ok_; }
    // Flushes, syncs and renames the temporary file over the target, which keeps
    // the permissions of the file it replaces. False (old file untouched) on any error.
    bool Commit();
    // Removes the temporary file.
    void Discard();
    const QString& Target() const { return target_; }

private:
    QString target_;
    QString temp_;
    QFile file_;
    bool ok_ = false;
    bool open_ = false;
};

// Copies a file onto target the same way (used for backups and sound files).
bool SafeCopyFile(const QString& source, const QString& target);

} // namespace ziruvav
