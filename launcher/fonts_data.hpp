#pragma once
#include <span>

namespace launcher {
std::span<const unsigned char> notoSansRegular();
std::span<const unsigned char> notoSansBold(); // the headings
} // namespace launcher
