// Files and folders found by name, as players' copies from Windows keep any letter case: the
// cheat console's font (the Windows "Lucida Console" file, which players have either among their
// own fonts or in the Wine prefix that the game was installed into) and the save folder's music.

#include "app/game/folders.hpp"

#include "platform/child_named.hpp"
#include "platform/name_key.hpp"

namespace app {

std::filesystem::path cheatConsoleFont(const std::filesystem::path& fontsFolder,
                                       const std::vector<std::filesystem::path>& winePrefixes) {
    const std::string key = ts2::paths::nameKeyOf("lucon.ttf");
    if (!fontsFolder.empty())
        if (auto file = ts2::platform::childNamed(fontsFolder, key); !file.empty()) return file;
    for (const auto& prefix : winePrefixes) {
        const auto fonts = ts2::platform::descendantNamed(prefix, "drive_c/windows/Fonts");
        if (fonts.empty()) continue;
        if (auto file = ts2::platform::childNamed(fonts, key); !file.empty()) return file;
    }
    return {};
}

std::filesystem::path musicFolder(const std::filesystem::path& saveFolder) {
    if (auto folder = ts2::platform::childNamed(saveFolder, ts2::paths::nameKeyOf("Music")); !folder.empty())
        return folder;
    return saveFolder / "Music";
}

} // namespace app
