#pragma once
// Folder listings in a fixed order: where the first entry found wins, the result must not depend
// on the order the file system happens to list a folder in, so entries are sorted by name key
// (ts2::paths::nameKey), and by their names as they stand where two keys are equal.

#include <filesystem>
#include <system_error>
#include <vector>

namespace ts2::platform {

// The folder's entries (no recursion) in name-key order. A folder that can't be opened gives
// nothing; an error while listing ends the listing with what was found. `error` (when given)
// tells whether either happened.
std::vector<std::filesystem::path> sortedChildren(const std::filesystem::path& folder,
                                                  std::error_code* error = nullptr);

} // namespace ts2::platform
