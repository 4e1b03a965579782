#pragma once
// What every fuzz target needs: a private home and runtime folder, an offscreen
// application, and the entry points libFuzzer calls. Built with clang and ZEL_FUZZ the
// targets are libFuzzer programs; otherwise ReplayMain.cpp runs them over files.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fuzz {

// The folder of this run (removed at its end).
inline QString RunDir()
{
    static QTemporaryDir dir(QDir::tempPath() + "/zelfuzz-XXXXXX");
    return dir.path();
}

// Sets up the process once: its own folders, the offscreen platform, an application.
inline void Start(int* argc, char*** argv)
{
    const QString root = RunDir();
    for (const auto& [var, sub] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "home/.config"},
                                   {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CACHE_HOME", "home/.cache"},
                                   {"XDG_RUNTIME_DIR", "run"}}) {
        const QString p = root + "/" + sub;
        QDir().mkpath(p);
        ::chmod(p.toLocal8Bit().constData(), 0700);
        ::setenv(var, p.toLocal8Bit().constData(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LANG", "C.UTF-8", 0);
    static QApplication app(*argc, *argv);
}

// Answers every modal window that opens while an input runs, as Escape would: a box
// of the code under test never waits for a user.
class BoxAnswerer : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && (w->isModal() || qobject_cast<QDialog*>(w))) {
                QPointer<QWidget> box(w);
                QMetaObject::invokeMethod(
                    w,
                    [box] {
                        if (!box)
                            return;
                        if (auto* d = qobject_cast<QDialog*>(box.data()))
                            d->reject();
                        else
                            box->close();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
};
inline void AnswerBoxes()
{
    static BoxAnswerer answerer;
    static const bool installed = (qApp->installEventFilter(&answerer), true);
    (void)installed;
}

// Deletes a window that a target keeps across its inputs when the program ends: in a
// thread-local object of the main thread made after Qt's own, so that it goes first
// (before Qt's thread data, the application and the program's statics, on which the
// window's threads may wait).
inline void DeleteAtExit(QObject* object)
{
    struct Keeper {
        std::vector<QPointer<QObject>> objects;
        ~Keeper()
        {
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                delete it->data();
        }
    };
    static thread_local Keeper keeper;
    keeper.objects.emplace_back(object);
}

// Bytes copied into a heap block of exactly their size and handed on without another
// copy, so that the address sanitizer sees a read past their end.
class ExactBytes {
public:
    ExactBytes(const uint8_t* data, size_t size) : block_(new char[size ? size : 1]), size_(size)
    {
        if (size)
            std::memcpy(block_.get(), data, size);
    }
    explicit ExactBytes(const std::vector<uint8_t>& v) : ExactBytes(v.data(), v.size()) {}
    QByteArray Bytes() const { return QByteArray::fromRawData(block_.get(), qsizetype(size_)); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(block_.get()); }
    size_t Size() const { return size_; }

private:
    std::unique_ptr<char[]> block_;
    size_t size_;
};

// The pieces of an input: each a 16-bit little-endian length (at most 0x1FFF) and that
// many bytes, the last one cut to what is left.
inline std::vector<std::pair<const uint8_t*, size_t>> Pieces(const uint8_t* data, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> out;
    while (size >= 2) {
        const size_t n = std::min<size_t>((data[0] | (data[1] << 8)) & 0x1FFF, size - 2);
        out.emplace_back(data + 2, n);
        data += 2 + n;
        size -= 2 + n;
    }
    return out;
}

// A kind-A frame around a piece (command, device code, data): 68, the length, the
// piece, 16, as a frame finder hands it on (which it never does under 6 bytes: a piece
// needs its command and device code).
inline std::vector<uint8_t> KindAFrame(const uint8_t* piece, size_t n)
{
    n = std::min<size_t>(n, 0xFFFF - 4);
    const size_t L = n + 4;
    std::vector<uint8_t> f{0x68, uint8_t(L), uint8_t(L >> 8)};
    f.insert(f.end(), piece, piece + n);
    f.push_back(0x16);
    return f;
}

// Stops the run: what a target found is a fault.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz target check failed: %s\n", what);
    std::abort();
}

} // namespace fuzz

#define ZEL_FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            fuzz::Fail(#cond); \
    } while (0)
