#pragma once
// Whether one path leads another, element by element, without touching the file system.

#include <filesystem>

namespace ts2::content {

// True when the elements of prefix (root name, root directory, then each name; an empty last
// element of a prefix that ends with a separator is skipped) match the leading elements of path
// one by one. Two elements match when their texts are equal or their name keys are equal and
// not empty (names that aren't UTF-8 all have the empty key and must not match each other).
bool hasPathPrefix(const std::filesystem::path& path, const std::filesystem::path& prefix);

} // namespace ts2::content
