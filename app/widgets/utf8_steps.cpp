/*
 * Finds character boundaries from the top two bits of each byte alone, without checking that a
 * sequence is well formed.
 */
#include "app/widgets/utf8_steps.hpp"

#include <algorithm>

namespace app {

namespace {
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
} // namespace

std::size_t utf8PreviousStart(std::string_view text, std::size_t position) {
    // A position past the end counts as the end, so the last character is still found.
    std::size_t p = std::min(position, text.size());
    if (p == 0) return 0;
    --p;
    while (p > 0 && continuation(text[p])) --p;
    return p;
}

std::size_t utf8NextStart(std::string_view text, std::size_t position) {
    std::size_t p = position;
    if (p >= text.size()) return text.size();
    ++p;
    while (p < text.size() && continuation(text[p])) ++p;
    return p;
}

} // namespace app
