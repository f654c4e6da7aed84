#pragma once
// File and folder names copied from Windows keep whatever letter case and trailing dots the
// player's copy had, so names are compared under one key.

#include <filesystem>
#include <string>
#include <string_view>

namespace ts2::paths {

// The game's data folder inside each product folder; real installs spell it so, copies made on
// other systems in any case, so it is always looked up by its name key.
inline constexpr std::string_view kDataFolderName = "TSData";

// The key under which names are compared: the path's whole text as UTF-8, trailing '.' and ' '
// removed, ASCII capitals lowered (other bytes stay). A text that is not UTF-8 gives "".
std::string nameKey(const std::filesystem::path& path);
// nameKey of a text given as UTF-8 bytes.
std::string nameKeyOf(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isUtf8(std::string_view text);

} // namespace ts2::paths
