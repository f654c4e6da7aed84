#pragma once
// The report of an object whose behaviour failed: the text file kept in the save folder's "Logs"
// folder and the text of the box that asks the player what to do with the object.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct ObjectErrorReport {
    std::int16_t objectId = 0;
    std::uint64_t tick = 0;
    std::string objectName; // "?" when the object is gone
    std::string error;
    std::uint32_t treeGroup = 0; // 0: no tree
    std::uint16_t tree = 0;
    std::uint16_t node = 0;
    std::string treeName;
    std::string stack; // from the bottom
};

// The buttons of the object error box, and what each asks of the simulation (0 leave, 1 reset,
// 2 delete).
inline constexpr std::uint32_t kObjectErrorCancel = 1;
inline constexpr std::uint32_t kObjectErrorReset = 2;
inline constexpr std::uint32_t kObjectErrorDelete = 3;

// "ObjectError_<neighborhood>_t<tick>.txt" in the "Logs" folder two levels above the
// neighborhood's folder.
std::filesystem::path objectErrorFile(const std::filesystem::path& neighborhoodFolder, std::uint64_t tick);
// The report file's lines, each ending in a line feed.
std::string objectErrorFileText(const ObjectErrorReport& report, const std::string& version);
// Writes the report; false when the folder or file can't be written (logged).
bool writeObjectErrorFile(const std::filesystem::path& path, const std::string& text);
// The box text; `saved` is the written file, none when it could not be saved.
std::string objectErrorBoxText(const ObjectErrorReport& report, const std::optional<std::filesystem::path>& saved);

} // namespace app
