#pragma once
// What every fuzz target needs: a private home and runtime folder, an offscreen
// application, and the entry points libFuzzer calls. Built with clang and ZEL_FUZZ the
// targets are libFuzzer programs; otherwise ReplayMain.cpp runs them over files.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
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
