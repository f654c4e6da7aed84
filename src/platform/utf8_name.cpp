/*
 * Wraps utf8FromPath for logging: its conversion error becomes a fixed text instead of an
 * exception.
 */
#include "platform/utf8_name.hpp"

#include "platform/utf8_path.hpp"

#include <system_error>

namespace ts2 {

std::string utf8Name(const std::filesystem::path& path) {
    try {
        return utf8FromPath(path);
    } catch (const std::system_error&) {
        return "(a name that can't be shown)";
    }
}

} // namespace ts2
