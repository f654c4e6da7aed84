/*
 * Builds a path from a zero-terminated text once isUtf8 has accepted its bytes.
 */
#include "platform/path_from_utf8.hpp"

#include "platform/name_key.hpp"

#include <string_view>
#include <system_error>

namespace app {

std::filesystem::path pathFromUtf8(const char* text) {
    // Null counts as empty text, which passes the check.
    const std::string_view s = text ? std::string_view(text) : std::string_view();
    if (!ts2::paths::isUtf8(s))
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "pathFromUtf8");
    return std::filesystem::path(s);
}

} // namespace app
