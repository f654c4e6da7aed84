#pragma once
// The install's effects packages with the one effects file made from them, and the camera files
// of the products' "UserData/Cameras" folders.

#include "content/camera_settings.hpp"
#include "formats/effects.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

// The products' "Res" folders (or their roots) by product number, each once, at its first place.
std::vector<std::filesystem::path> productDataFolders(const std::filesystem::path& install);

class Effects {
public:
    // Finds the "Effects/effects.package" files, from the last product to the first.
    explicit Effects(const std::filesystem::path& install);

    std::vector<std::filesystem::path> packages;

    // The merged effects file, read on the first call; none when nothing could be read.
    const std::optional<effects::EffectsFile>& file();
    // The file when it has the effect at an effects level of 3 or below.
    const effects::EffectsFile* fileWith(std::string_view name);

private:
    std::optional<effects::EffectsFile> file_;
    bool tried_ = false;
};

// The last camera of that exact name in the products' camera files; none when no file has it.
std::optional<CameraSettings> readCameras(const std::filesystem::path& install, std::string_view name);

// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a(std::string_view text);

} // namespace ts2::content
