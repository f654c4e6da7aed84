/*
 * Finds the install's script package and sorts its Lua chunks into modules and scripts.
 * objectScriptPackage walks the whole install tree and picks one path by size, which a caller can
 * hand to readObjectScripts. There a bad resource costs only itself and leaves a line in the
 * errors, while a package that can't be opened ends the call with an exception.
 */
#include "content/object_scripts.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace ts2::content {

namespace fs = std::filesystem;

std::optional<fs::path> objectScriptPackage(const fs::path& install) {
    std::error_code ec;
    fs::recursive_directory_iterator it(install, ec);
    if (ec) return std::nullopt;
    std::vector<std::pair<fs::path, std::uintmax_t>> found;
    // An error partway through ends the walk, but the files found before it still compete.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        if (paths::nameKey(entry.path().filename()) != "objectscripts.package") continue;
        std::error_code statusError;
        const bool regular = entry.is_regular_file(statusError);
        // A file that vanished during the walk or a link to nothing is not an error here; it
        // counts as not regular and is skipped below.
        if (statusError && statusError != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("object scripts: an entry can't be examined", entry.path(), statusError);
        }
        if (!regular) continue;
        std::error_code sizeError;
        const std::uintmax_t size = entry.file_size(sizeError);
        if (sizeError || size == 0) continue;
        found.emplace_back(entry.path(), size);
    }
    // Name-key order makes the winner among equal sizes independent of the listing order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return paths::nameKey(a.first) < paths::nameKey(b.first); });
    std::optional<fs::path> best;
    std::uintmax_t bestSize = 0;
    for (auto& [path, size] : found) {
        // The strict comparison keeps the first of equal sizes: with 10, 20, 20 the second path
        // wins and the third does not replace it.
        if (size > bestSize) {
            best = std::move(path);
            bestSize = size;
        }
    }
    return best;
}

ObjectScripts readObjectScripts(const fs::path& path) {
    dbpf::Package package(path);
    ObjectScripts out;
    for (const dbpf::IndexEntry& entry : package.entries) {
        const auto type = entry.key.type;
        if (type != kScriptModuleType && type != kScriptType) continue;
        try {
            // The check throws before anything is appended, so neither list ever receives a broken
            // chunk.
            auto record = luascript::checkChunk(package.read(entry));
            (type == kScriptModuleType ? out.modules : out.scripts).push_back(std::move(record));
        } catch (const std::exception& e) {
            out.errors.push_back(fmt::format("script {}: {}", entry.key.instance, e.what()));
        }
    }
    return out;
}

} // namespace ts2::content
