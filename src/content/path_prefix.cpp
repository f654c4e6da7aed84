/*
 * Walks both paths in step and gives up at the first element that differs, trying the raw text
 * before the costlier name keys.
 */
#include "content/path_prefix.hpp"

#include "platform/name_key.hpp"

namespace ts2::content {

namespace {

bool sameElement(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.native() == b.native()) return true;
    const std::string ka = paths::nameKey(a);
    return !ka.empty() && ka == paths::nameKey(b);
}

} // namespace

bool hasPathPrefix(const std::filesystem::path& path, const std::filesystem::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q) {
        if (q->empty() && std::next(q) == prefix.end()) break;
        // A path that runs out before the prefix does fails here.
        if (p == path.end() || !sameElement(*p, *q)) return false;
        ++p;
    }
    return true;
}

} // namespace ts2::content
