/*
 * Reduces a name to the key it is compared by. nameKey hands the path's native text to nameKeyOf,
 * which gives up with an empty key when isUtf8 refuses the bytes, then cuts the tail and lowers
 * what is left. No state is kept between calls.
 */
#include "platform/name_key.hpp"

namespace ts2::paths {

bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // lo and hi bound the second byte alone: after E0 it must be at least A0, so E0 80 80 is
        // refused.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // i < n holds here, so the subtraction can't wrap and the reads below stay inside the
        // text.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string nameKeyOf(std::string_view utf8) {
    if (!isUtf8(utf8)) return {};
    std::size_t end = utf8.size();
    while (end > 0 && (utf8[end - 1] == '.' || utf8[end - 1] == ' ')) --end;
    return lowerAscii(utf8.substr(0, end));
}

std::string nameKey(const std::filesystem::path& path) { return nameKeyOf(path.native()); }

} // namespace ts2::paths
