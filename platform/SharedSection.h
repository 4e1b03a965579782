#pragma once
// Named shared-memory sections (in place of named file mappings).
//
// A section lives while any program holds it open; a crashed program leaves
// nothing that blocks a later create. Names are the programs' own texts
// (blanks allowed, up to 255 characters, no NUL, "/" or "\").
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class HeldFolder;

class SharedSection {
public:
    // Creates a section of exactly `size` bytes (zeroed) under the name, or opens it
    // when it exists already (then `AlreadyExisted()` is true and the real size is
    // the existing one). nullptr when the name is refused, size is 0 or mapping fails.
    static std::unique_ptr<SharedSection> Create(const QString& name, size_t size);
    // Opens an existing section; nullptr when there is none.
    static std::unique_ptr<SharedSection> Open(const QString& name);
    // Opens an existing section that holds at least `needSize` bytes (a receiver
    // checking the size a message announces); nullptr when there is none, when
    // needSize is 0 or larger than the section.
    static std::unique_ptr<SharedSection> Open(const QString& name, size_t needSize);
    // True when a section of that name is held open by a live program.
    static bool Exists(const QString& name);
    ~SharedSection();

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }      // the real size: never read past it
    bool AlreadyExisted() const { return existed_; }
    QString Name() const { return name_; }

    // Copies min(want, Size()) bytes out; the result's size says how much.
    QByteArray Read(size_t want) const;

private:
    SharedSection() = default;
    static std::unique_ptr<SharedSection> Wrap(const QString& name, const std::shared_ptr<const HeldFolder>& folder,
                                               const QByteArray& file, int fd, uint8_t* data, size_t size,
                                               bool existed);
    QString name_;
    int fd_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool existed_ = false;
    std::shared_ptr<const HeldFolder> folder_;   // the folder the file lies in, and its name
    QByteArray file_;
};

} // namespace plat
