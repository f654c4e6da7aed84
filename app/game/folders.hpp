#pragma once
// The user's folders the game reads from: the cheat console's font and the music folder.

#include <filesystem>
#include <vector>

namespace app {

// The "lucon.ttf" of the user's fonts folder, else of the first Wine prefix's windows/Fonts that
// has it (names matched by name key); empty when none has it.
std::filesystem::path cheatConsoleFont(const std::filesystem::path& fontsFolder,
                                       const std::vector<std::filesystem::path>& winePrefixes);

// The save folder's "Music" folder, in whatever case it has; "Music" when there is none yet.
std::filesystem::path musicFolder(const std::filesystem::path& saveFolder);

} // namespace app
