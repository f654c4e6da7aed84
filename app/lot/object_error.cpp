/*
 * Turns the record of a failed object into a path, a file text and a box text. The functions share
 * no state: the path and the text go to the writer, and the box text then takes the path if a file
 * was written, or none.
 */
#include "app/lot/object_error.hpp"

#include "app/game/parts.hpp"
#include "diagnostics/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_named.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

namespace fs = std::filesystem;

// Each parent_path drops one path part, so "save/Neighborhoods/N001" leads to "save"; a trailing
// separator would use up one of the two steps.
fs::path objectErrorFile(const fs::path& neighborhoodFolder, std::uint64_t tick) {
    const fs::path save = neighborhoodFolder.parent_path().parent_path();
    fs::path logs = ts2::platform::childNamed(save, "logs");
    // Only an empty look-up result falls back to a new "Logs" path, and nothing is created until
    // the write.
    if (logs.empty()) logs = save / "Logs";
    return logs / fmt::format("ObjectError_{}_t{}.txt", folderName(neighborhoodFolder), tick);
}

std::string objectErrorFileText(const ObjectErrorReport& r, const std::string& version) {
    std::string text =
        fmt::format("Build: {}\n\nObject id: {}\nname: {}\nError: {}\n", version, r.objectId, r.objectName, r.error);
    if (r.treeGroup != 0)
        text +=
            fmt::format("Tree: id {} name '{}' group 0x{:08X}\nNode: {}\n", r.tree, r.treeName, r.treeGroup, r.node);
    if (!r.stack.empty()) text += fmt::format("Stack from the bottom: {}\n", r.stack);
    return text;
}

bool writeObjectErrorFile(const fs::path& path, const std::string& text) {
    // The error code overload reports a failure without throwing. It can be ignored because a
    // folder that is still absent makes the write below fail, and that is logged.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    try {
        ts2::platform::writeFileAtomically(path, std::as_bytes(std::span(text.data(), text.size())));
        return true;
    } catch (const std::exception& e) {
        ts2::log::write(ts2::log::Level::warning, fmt::format("the object error report can't be saved: {}", e.what()));
        return false;
    }
}

std::string objectErrorBoxText(const ObjectErrorReport& r, const std::optional<fs::path>& saved) {
    std::string text =
        fmt::format("An error occurred in object \"{}\" #{}, \nError: {}\n", r.objectName, r.objectId, r.error);
    if (!saved) return text + " The stack trace could not be saved.";
    std::string path = ts2::toUtf8(*saved);
    // The bytes of a multi-byte UTF-8 character are all above 0x7F, so replacing single bytes
    // can't damage one.
    std::replace(path.begin(), path.end(), '\\', '/');
    return text + fmt::format(" The stack trace is saved in \"{}\".", path);
}

} // namespace app
