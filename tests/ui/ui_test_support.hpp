#pragma once
// Fonts, styles and a small install with a user-interface package for the screen's tests.

#include "formats/package_writer.hpp"
#include "support/temp_folder.hpp"
#include "ui/fonts.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ts2::test {

inline const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::filesystem::path kNimbus = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

// Fonts with DejaVu Sans (and more faces) and the given style lines under "[Font Styles]".
inline void addFaces(ui::Fonts& fonts, const std::vector<std::filesystem::path>& files, const std::string& styles) {
    for (const auto& f : files) fonts.addFontBytes(ui::readFile(f));
    std::istringstream in("[Font Styles]\n" + styles);
    fonts.readStyles(in);
    fonts.shareMetrics();
}

// An install folder the product scan finds, with a user-interface package of these resources.
struct UiInstall {
    TempFolder folder;
    std::filesystem::path install;
    explicit UiInstall(const std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>>& resources) {
        install = folder.path() / "The Sims 2";
        const auto res = install / "TSData" / "Res";
        std::filesystem::create_directories(res / "Objects");
        std::ofstream(res / "Objects" / "objects.package");
        std::filesystem::create_directories(res / "UI");
        dbpf::PackageImage image;
        for (const auto& [key, bytes] : resources) image.put(key, bytes);
        const auto bytes = image.toBytes();
        std::ofstream out(res / "UI" / "ui.package", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

inline std::vector<std::byte> scriptBytes(const std::string& text) {
    std::vector<std::byte> out;
    for (const char c : text) out.push_back(std::byte(static_cast<unsigned char>(c)));
    return out;
}

} // namespace ts2::test
