#pragma once
// Names the game compares without regard to case are lowered byte by byte, as the C library's
// tolower does in the "C" locale: only A..Z change.

#include "platform/name_key.hpp"

#include <string>
#include <string_view>

namespace ts2 {

inline std::string lowercase(std::string_view text) { return paths::lowerAscii(text); }

} // namespace ts2
