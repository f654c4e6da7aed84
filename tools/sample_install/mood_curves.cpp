// The mood score curves a Sim's motive update reads (text lists 550 to 563 of the global group,
// sixteen curves each) and the mood thresholds (constant table 383), added to the base game's
// object package.

#include "sample_install.hpp"

#include "formats/package_append.hpp"
#include "formats/text_list.hpp"

#include <string>
#include <vector>

namespace sample {

void writeMoodCurves(const SampleInstall& s) {
    constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
    constexpr std::uint32_t kTextList = 0x53545223;
    constexpr std::uint32_t kConstantTable = 0x42434F4E;
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    const auto put = [&](std::uint32_t type, std::uint32_t instance, std::vector<std::byte> bytes) {
        ts2::dbpf::PackageImage::Resource resource;
        resource.key = {type, kGlobalGroup, instance, 0};
        resource.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
        resource.bytes = std::move(bytes);
        resources.push_back(std::move(resource));
    };
    for (std::uint32_t set = 550; set <= 563; ++set) {
        ts2::str::TextList list;
        list.name = "Mood Curves " + std::to_string(set);
        list.format = ts2::str::kFormatLanguages;
        for (int motive = 0; motive < 16; ++motive) {
            // Low motives weigh more: a Sim's worst need shapes its mood most.
            const std::string curve = "(-100;" + std::to_string(2 + motive % 3) + ")(0;1)(100;0.5)";
            list.entries.push_back({1, curve, {}});
        }
        put(kTextList, set, ts2::str::writeTextList(list));
    }
    put(kConstantTable, 383, constantTableBytes({"Mood Thresholds", false, {5, 4, 3, 2, 1}}));
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
}

} // namespace sample
