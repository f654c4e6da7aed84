#pragma once
// Products laid out as an install holds them, text files and tiny pictures for the tests of the
// readers of settings files, catalogs and pictures.

#include "content/install_products.hpp"
#include "support/byte_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::test {

// Writes the text as the file's whole content, making its folders.
inline void writeTextFile(const std::filesystem::path& path, std::string_view text = "") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A product in folder/TSData with its two object packages (which need not exist).
inline content::InstallProduct productIn(const std::filesystem::path& folder, const std::string& code, int number) {
    content::InstallProduct p;
    p.code = code;
    p.number = number;
    p.objectPackages.push_back(folder / "TSData" / "Res" / "Objects" / "objects.package");
    p.objectPackages.push_back(folder / "TSData" / "Res" / "Objects" / "spobjects.package");
    return p;
}

// The Res folder of a product made by productIn.
inline std::filesystem::path resOf(const std::filesystem::path& folder) { return folder / "TSData" / "Res"; }

// A 1 x 1 top-down 32-bit TGA picture of the red value, opaque.
inline std::vector<std::byte> tga1x1(std::uint8_t red) {
    ByteBuilder b;
    b.u8(0).u8(0).u8(2).zeros(5).u16(0).u16(0).u16(1).u16(1).u8(32).u8(0x28);
    b.u8(0).u8(0).u8(red).u8(255);
    const auto s = b.span();
    return {s.begin(), s.end()};
}

} // namespace ts2::test
