// The viewer's line of what a lot needs and the install lacks.

#include "app/viewer_missing.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

namespace {

constexpr std::size_t kNamesShown = 3;

// "2 wall coverings (a, b)", "5 models (a, b, c and 2 more)"; empty for none.
std::string counted(const std::vector<std::string>& names, const char* one, const char* many) {
    if (names.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) list += (i ? ", " : "") + names[i];
    if (names.size() > kNamesShown) list += fmt::format(" and {} more", names.size() - kNamesShown);
    return fmt::format("{} {} ({})", names.size(), names.size() == 1 ? one : many, list);
}

} // namespace

// Only refusals whose reason starts with the tested prefix count, and the whole reason serves as
// the name. Two refusals with the same text count as two, and the coverings come in the set's
// sorted order.
std::string missingContentLine(const std::vector<ts2::sim::ObjectRefusal>& refusals,
                               const std::set<std::string>& coverings, const std::vector<std::string>& models) {
    std::vector<std::string> undefined;
    for (const auto& r : refusals)
        if (r.reason.starts_with("no definition for")) undefined.push_back(r.reason);
    // The linear search keeps the order in which models first appear: b, a, b becomes b, a with a
    // count of 2.
    std::vector<std::string> modelNames;
    for (const auto& m : models)
        if (std::find(modelNames.begin(), modelNames.end(), m) == modelNames.end()) modelNames.push_back(m);
    std::vector<std::string> parts;
    // A group without names comes back empty and is skipped, so it leaves no stray "; " in the
    // line. The loop takes each part by value because the elements of an initializer list are
    // const and could not be moved from.
    for (auto part : {counted(undefined, "object without its definition", "objects without their definitions"),
                      counted({coverings.begin(), coverings.end()}, "wall covering", "wall coverings"),
                      counted(modelNames, "model", "models")})
        if (!part.empty()) parts.push_back(std::move(part));
    if (parts.empty()) return {};
    std::string line = "the install lacks what this lot needs: ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
    return line;
}

} // namespace app
