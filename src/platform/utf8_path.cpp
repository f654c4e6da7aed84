#include "platform/utf8_path.hpp"

#include "platform/name_key.hpp"

#include <system_error>

namespace ts2 {

std::string utf8FromPath(const std::filesystem::path& path) {
    // On Windows u8string() itself throws for text that isn't UTF-16; on
    // other systems names are plain bytes and have to be checked.
    const std::u8string s = path.u8string();
    std::string text(s.begin(), s.end());
    if (!paths::isUtf8(text))
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "a path's text is not UTF-8");
    return text;
}

} // namespace ts2
