/*
 * Lists a folder by pairing each path with its name key, so that a key is worked out once per
 * entry and not in each comparison, then sorts the pairs and moves the paths out.
 */
#include "platform/sorted_listing.hpp"

#include "platform/name_key.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace ts2::platform {

std::vector<std::filesystem::path> sortedChildren(const std::filesystem::path& folder, std::error_code* error) {
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (!ec) {
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            named.emplace_back(paths::nameKey(it->path().filename()), it->path());
        }
    }
    // A failed increment makes the iterator the end one, so the loop stops by itself and ec still
    // holds the reason.
    if (error) *error = ec;
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.filename() < b.second.filename();
    });
    std::vector<std::filesystem::path> out;
    out.reserve(named.size());
    for (auto& entry : named) out.push_back(std::move(entry.second));
    return out;
}

} // namespace ts2::platform
