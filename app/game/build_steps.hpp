#pragma once
// The steps of a scripted build ("--build-steps FILE"): one step a line, run one a frame once the
// lot lives. Pointer steps name lot points (x, y on the lot plane and a storey from 1), clicks
// name interface windows by their id, keys go by the platform's key names.
//
//   press X Y LEVEL [shift] [ctrl]    the left button goes down at the lot point
//   move X Y LEVEL [shift] [ctrl]     the pointer moves to the lot point
//   release X Y LEVEL [shift] [ctrl]  the left button comes up at the lot point
//   click ID [in PARENT [N]]          a press and release at the middle of the shown window of that
//                                     id (within a shown window of the id PARENT when given: ids
//                                     repeat across panels; the Nth of those as they read, from 1)
//   key NAME [shift] [ctrl]
//   wait FRAMES                       frames pass with nothing done
//
// Shift and Ctrl named on a step are held down from it until the next step that is not a wait, as
// a player holds them through a drag.
//
// Words are separated by spaces or tabs; "#" starts a comment; empty lines are skipped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct BuildStep {
    enum class Kind { press, move, release, click, key, wait };
    Kind kind = Kind::wait;
    int line = 0;     // the line of the file, from 1
    std::string text; // the line as written, without its comment and outer spaces
    float x = 0, y = 0;
    int level = 1;
    std::uint32_t id = 0;
    std::optional<std::uint32_t> within; // the id of a window the clicked one lies in
    int nth = 1;                         // which of the windows within it, as they read, from 1
    std::string key;
    bool shift = false, ctrl = false;
    int frames = 0;
};

// The most a steps file may hold: its bytes, its lines and the bytes of one line.
inline constexpr std::size_t kBuildStepsMaxBytes = 64 * 1024;
inline constexpr std::size_t kBuildStepsMaxLines = 2000;
inline constexpr std::size_t kBuildStepsMaxLineBytes = 200;
// The farthest lot coordinate, the highest storey and the longest wait a step may give.
inline constexpr float kBuildStepsMaxCoordinate = 4096;
inline constexpr int kBuildStepsMaxLevel = 16;
inline constexpr int kBuildStepsMaxWait = 600;
// The most windows within another a click may count.
inline constexpr int kBuildStepsMaxNth = 256;

// The steps of a file's text. Throws std::runtime_error "build steps: line N: ..." for the first
// line it can't use, and "build steps: ..." for a text over the limits.
std::vector<BuildStep> readBuildSteps(std::string_view text);
// The steps of a file; throws as readBuildSteps does, and when the file can't be read.
std::vector<BuildStep> readBuildStepsFile(const std::filesystem::path& path);

} // namespace app
