#pragma once
// Named mutexes shared by the programs of one user; released when the holder dies.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>

namespace plat {

class HeldFolder;
class RuntimeFolderTenant;
struct RuntimeFolderTaken;

class NamedMutex {
public:
    // nullptr when the name is refused.
    static std::unique_ptr<NamedMutex> Create(const QString& name);
    ~NamedMutex();
    // Waits up to timeoutMs (< 0: no limit); true when taken. Not recursive.
    bool Lock(int timeoutMs);
    void Unlock();
    // False also once another program took the mutex in a runtime folder made anew before
    // this one could take it there again (the program was told, and let go of it).
    bool IsLocked() const;

private:
    NamedMutex() = default;
    bool PutBack(QList<RuntimeFolderTaken>* taken);
    QString name_;
    mutable std::mutex guard_;   // the state below, between the holder and a put-back
    std::shared_ptr<const HeldFolder> folder_;
    QByteArray file_;
    int fd_ = -1;
    bool locked_ = false;
    std::unique_ptr<RuntimeFolderTenant> tenant_;
};

} // namespace plat
