#pragma once
// The game mode's entry.

#include <filesystem>

namespace app {

struct MenuOptions;

// The game mode after start-up: builds the UI data, the fonts, the window and renderer and the
// game object, runs its loop and tears everything down again. 0 when the loop ended normally.
int runGame(const std::filesystem::path& install, const std::filesystem::path& shaders, MenuOptions& options);

} // namespace app
