#pragma once
// A ZEL-20 reply as the receiver hands it on: the fuzz bytes are the data of a whole
// kind-A frame of device type 2 (68, length, command, 02, data, 16).
#include "FuzzSupport.h"

#include <algorithm>
#include <vector>

namespace fuzz {

inline std::vector<uint8_t> Zel20Frame(uint8_t command, const uint8_t* data, size_t size)
{
    size = std::min<size_t>(size, 0xFFFF - 6);
    const size_t L = size + 6;
    std::vector<uint8_t> f{0x68, uint8_t(L), uint8_t(L >> 8), command, 0x02};
    f.insert(f.end(), data, data + size);
    f.push_back(0x16);
    return f;
}

} // namespace fuzz
