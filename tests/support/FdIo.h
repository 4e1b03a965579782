#pragma once
// Whole blocks over a file descriptor (a socket between a test and its peer program):
// header-only, for tests, helper programs and benchmarks alike.
#include <cstddef>
#include <unistd.h>

namespace zeltest {

// Reads exactly n bytes (false at the end or on an error).
inline bool ReadAll(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Writes exactly n bytes (false on an error).
inline bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::write(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

} // namespace zeltest
