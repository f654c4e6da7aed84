// Steam's KeyValues texts: the parser, the app manifest's install folder and the library list.
#include "platform/key_values.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ts2::platform::KeyValues::parseText(text);
    if (auto dir = ts2::platform::appManifestInstallDir(text))
        if (dir->empty() || dir->find_first_of("/\\:") != std::string::npos) __builtin_trap();
    (void)ts2::platform::libraryFolders(text);
    return 0;
}
