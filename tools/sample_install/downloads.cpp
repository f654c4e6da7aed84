// The save folder's Downloads: custom content a player has added, at several depths, and a
// ".files" folder of another tool's working files that the Downloads scan passes over.

#include "sample_install.hpp"

#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <string>

namespace sample {

namespace {

void writeTextPackage(const std::filesystem::path& path, const std::string& label, std::uint32_t count) {
    constexpr std::uint32_t kTextList = 0x53545223; // STR#
    ts2::dbpf::PackageImage image;
    for (std::uint32_t i = 0; i < count; ++i) {
        ts2::str::TextList list;
        list.name = label;
        list.entries.push_back({1, label + " " + std::to_string(i), ""});
        // Group 0xFFFFFFFF: the Downloads scan gives such resources the package's local group.
        image.put({kTextList, 0xFFFFFFFF, 0x1000 + i, 0}, ts2::str::writeTextList(list));
    }
    writePackage(path, image);
}

} // namespace

void writeDownloads(const SampleInstall& s) {
    const auto downloads = s.saveFolder / "Downloads";
    writeTextPackage(downloads / "sample_sofa.package", "sofa", 2);
    writeTextPackage(downloads / "Objects" / "Living Room" / "sample_rug.package", "rug", 1);
    writeTextPackage(downloads / "Hair Project.files" / "work.package", "work file", 1);
}

} // namespace sample
