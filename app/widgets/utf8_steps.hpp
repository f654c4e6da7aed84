#pragma once
// Steps over whole UTF-8 characters, so editing keys never split one.

#include <cstddef>
#include <string_view>

namespace app {

// The start of the character before the position: at least one byte back, then on over
// continuation bytes (0x80..0xBF), stopping at 0; 0 for position 0.
std::size_t utf8PreviousStart(std::string_view text, std::size_t position);
// Past the character at the position and its continuation bytes; the end at most.
std::size_t utf8NextStart(std::string_view text, std::size_t position);

} // namespace app
