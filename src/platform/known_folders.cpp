/*
 * Finds the user's folders from the home environment and the text of the XDG user-dirs file.
 * documentsFolder reads that file and hands its text to documentsFolderFrom, which goes through
 * the lines and takes the first usable setting, else the usual folder under home. A file that
 * can't be opened counts as empty text and so gives the usual folder.
 */
#include "platform/known_folders.hpp"

#include "platform/name_key.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace ts2::platform {

namespace fs = std::filesystem;

fs::path documentsFolderFrom(const HomeEnvironment& env, std::string_view text) {
    if (env.home.empty()) return {};
    const fs::path fallback = env.home / "Documents";
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty() || line.back() != '"') continue;
        line.remove_suffix(1);
        if (line.find('"') != std::string_view::npos || !paths::isUtf8(line)) continue;
        fs::path folder;
        if (line == "$HOME" || line == "$HOME/") {
            continue; // the folder is switched off: keep the usual place
        } else if (line.starts_with("$HOME/")) {
            // Without the six characters of "$HOME/" the rest is relative, so "$HOME/Docs" becomes
            // home/Docs.
            folder = env.home / line.substr(6);
        } else if (line.starts_with("/")) {
            folder = line;
        } else {
            continue;
        }
        bool up = false;
        // A ".." part drops the line; this is tested before lexically_normal, which would fold
        // such parts away.
        for (const auto& part : folder) up = up || part == "..";
        if (!up) return folder.lexically_normal();
    }
    return fallback;
}

fs::path documentsFolder(const HomeEnvironment& env) {
    std::string text;
    if (!env.xdgConfigHome.empty()) {
        std::ifstream in(env.xdgConfigHome / "user-dirs.dirs", std::ios::binary);
        std::ostringstream s;
        if (in) s << in.rdbuf();
        // A line that the cap cuts before its closing quote is skipped by documentsFolderFrom.
        text = s.str().substr(0, 64 * 1024);
    }
    return documentsFolderFrom(env, text);
}

fs::path localAppDataFolder(const HomeEnvironment& env) { return env.xdgDataHome; }

} // namespace ts2::platform
