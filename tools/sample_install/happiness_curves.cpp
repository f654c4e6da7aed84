// The happiness score curves autonomy weighs a Sim's motives with: text lists 650 to 664 of the
// global group, sixteen curves each, added to the base game's object package.

#include "sample_install.hpp"

#include "formats/package_append.hpp"
#include "formats/text_list.hpp"

#include <string>
#include <vector>

namespace sample {

ts2::dbpf::PackageImage::Resource resourceOf(ts2::dbpf::ResourceKey key, std::vector<std::byte> bytes) {
    ts2::dbpf::PackageImage::Resource resource;
    resource.key = key;
    resource.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
    resource.bytes = std::move(bytes);
    return resource;
}

void writeHappinessCurves(const SampleInstall& s) {
    constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
    constexpr std::uint32_t kTextList = 0x53545223;
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    for (std::uint32_t set = 650; set <= 664; ++set) {
        ts2::str::TextList list;
        list.name = "Happiness Curves " + std::to_string(set);
        list.format = ts2::str::kFormatLanguages;
        for (int motive = 0; motive < 16; ++motive) {
            // A low motive costs more happiness than a full one adds; each age's list leans a
            // little differently so that the lists can be told apart.
            const int low = -(40 + motive * 5 + static_cast<int>(set - 650));
            const std::string curve =
                "(-100;" + std::to_string(low) + ")(0;0)(50;" + std::to_string(10 + motive) + ")(100;20)";
            list.entries.push_back({1, curve, {}});
        }
        resources.push_back(resourceOf({kTextList, kGlobalGroup, set, 0}, ts2::str::writeTextList(list)));
    }
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
}

} // namespace sample
