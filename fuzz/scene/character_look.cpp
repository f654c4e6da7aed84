// Arbitrary bytes as a Sim's character package in a small install whose skins hold parts of the
// sample couple's keys, their models and materials of the character's own group: the look of
// every outfit, its skin composites, its actor, its outfit answers and its slots must come out as
// parts, notes, empty results or an exception of a reader, never a crash.
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/record_writer.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/outfit_properties.hpp"
#include "scene/sim_materials.hpp"
#include "scene/sims.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::byte> referenceList(const std::vector<ts2::dbpf::ResourceKey>& keys) {
    std::vector<std::byte> out;
    for (const std::uint32_t w : {0xDEADBEEFu, 2u, static_cast<std::uint32_t>(keys.size())}) ts2::appendU32(out, w);
    for (const auto& k : keys)
        for (const std::uint32_t w : {k.type, k.group, k.instance, k.instanceHigh}) ts2::appendU32(out, w);
    return out;
}

void write(const std::filesystem::path& path, const ts2::dbpf::PackageImage& image) {
    std::filesystem::create_directories(path.parent_path());
    const auto bytes = image.toBytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::filesystem::path install() {
    static const std::filesystem::path root = [] {
        const auto r = std::filesystem::temp_directory_path() / ("orvane-fuzz-character-" + std::to_string(::getpid()));
        const auto res = r / "The Sims 2" / "TSData" / "Res";
        write(res / "Objects" / "objects.package", {});
        write(res / "Sims3D" / "Models.package", {});
        // The parts of the sample's keys: each names a model and a material of the character's group.
        ts2::dbpf::PackageImage skins;
        for (std::uint32_t instance = 0x6101; instance <= 0x610A; ++instance) {
            ts2::propertyset::PropertySet set;
            const auto text = [&](std::string key, std::string value) {
                ts2::propertyset::Entry e;
                e.type = ts2::propertyset::kAnyString;
                e.key = std::move(key);
                e.text = std::move(value);
                set.entries.push_back(std::move(e));
            };
            text("parts", std::to_string(1u << (instance % 5)));
            text("category", instance % 2 ? "1" : "128");
            text("resourcekeyidx", "0");
            text("numoverrides", "2");
            text("override0resourcekeyidx", "1");
            text("override0subset", "body");
            text("override1resourcekeyidx", "2");
            skins.put({0xEBCF3E27, 0x1C0532FA, instance, 0}, ts2::propertyset::writeBinary(set));
            skins.put({0xAC506764, 0x1C0532FA, instance, 0}, referenceList({{0xE519C933, 0xFFFFFFFF, 1, 0},
                                                                            {0x49596978, 0xFFFFFFFF, 2, 0},
                                                                            {0x49596978, 0xFFFFFFFF, 3, 0}}));
        }
        write(res / "Catalog" / "Skins" / "Skins.package", skins);
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = install();
    const auto file = root / "Characters" / "N001_User00001.package";
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ts2::scene::Assets assets(root);
        ts2::scene::SceneBuilder builder(assets);
        ts2::scene::RigCache rigs(assets);
        for (const std::uint32_t outfit : {0u, 1u, 4u, 128u}) {
            try {
                const auto look = ts2::scene::characterSimLook(assets, file, outfit);
                (void)ts2::scene::skinComposites(builder, assets, look, {});
                std::vector<ts2::scene::Transform> bones;
                (void)ts2::scene::makeActor(builder, rigs, look, {}, 0, "fuzz", "", bones);
            } catch (const std::exception&) {
                // A damaged age data, reference list, model or material ends the look.
            }
        }
        ts2::scene::OutfitProperties outfits(assets);
        for (const std::uint16_t category : {1, 2, 4})
            for (const std::uint16_t property : {3, 7, 9, 10}) (void)outfits.outfitProperty(file, category, property);
        (void)outfits.hasOutfit(file, 1);
        (void)ts2::scene::simSlots(assets, file, 0);
        (void)ts2::scene::simSlots(assets, file, 1);
    } catch (const std::exception&) {
        // A package whose index can't be read is refused as a whole.
    }
    return 0;
}
