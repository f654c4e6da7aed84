/*
 * Finds files by name key instead of exact spelling. A relative path is resolved one element at a
 * time, each lookup starting in the folder the last one found, and an empty path means failure
 * throughout.
 */
#include "platform/child_named.hpp"

#include "platform/name_key.hpp"

#include <system_error>

namespace ts2::platform {

std::filesystem::path childNamed(const std::filesystem::path& folder, std::string_view key) {
    if (key.empty()) return {};
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        // The key given must already be in nameKey's form, since only the entry's name is
        // converted here.
        if (paths::nameKey(it->path().filename()) == key) return it->path();
    }
    if (ec) return {};
    return {};
}

std::filesystem::path descendantNamed(const std::filesystem::path& folder, std::string_view relative) {
    std::filesystem::path at = folder;
    bool any = false;
    std::size_t pos = 0;
    while (pos <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", pos);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view part = relative.substr(pos, end - pos);
        if (part.empty()) {
            // An empty relative path also ends here; later empty parts, as in "a//b" or "a/", are
            // skipped.
            if (pos == 0) return {}; // absolute
        } else if (part == "..") {
            return {};
        } else if (part != ".") {
            at = childNamed(at, paths::nameKeyOf(part));
            if (at.empty()) return {};
            any = true;
        }
        pos = end + 1;
    }
    // A path of "." alone took no step, so it finds nothing.
    return any ? at : std::filesystem::path();
}

} // namespace ts2::platform
