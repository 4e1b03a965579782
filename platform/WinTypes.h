#pragma once
// Basic types of the messaging layer, in the terms the programs use.
#include <cstdint>

namespace plat {

// Handle of a top-level window taking part in messaging: non-zero, unique among
// the live windows of the user, written in decimal in section names and command lines.
using HWND = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using UINT = uint32_t;

// Messages below this number are the layer's own plain numbers (WM_USER range etc.);
// registered message names get numbers in 0xC000..0xFFFF.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

} // namespace plat
