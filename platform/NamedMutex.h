#pragma once
// Named mutexes shared by the programs of one user; released when the holder dies.
#include <QByteArray>
#include <QString>
#include <memory>

namespace plat {

class HeldFolder;

class NamedMutex {
public:
    // nullptr when the name is refused.
    static std::unique_ptr<NamedMutex> Create(const QString& name);
    ~NamedMutex();
    // Waits up to timeoutMs (< 0: no limit); true when taken. Not recursive.
    bool Lock(int timeoutMs);
    void Unlock();
    bool IsLocked() const { return locked_; }
private:
    NamedMutex() = default;
    std::shared_ptr<const HeldFolder> folder_;
    QByteArray file_;
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace plat
