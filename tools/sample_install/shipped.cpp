// Neighborhood content beyond N001's records and lot 1: the empty lot 2, the Sims' character
// packages, the tutorial neighborhood, and what the base game and University ship for a new
// save folder: neighborhood thumbnails (both ship a package of the same name, spelled
// differently) and ready-made lots numbered by their products, one with a Sim of its own.

#include "sample_install.hpp"

#include "formats/dna_index.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "platform/atomic_file.hpp"

#include <fmt/format.h>

#include <tuple>

namespace sample {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kPicture = 0x856DDBAC;

fs::path neighborhoods(const SampleInstall& s) { return s.saveFolder / "Neighborhoods"; }

fs::path baseUserData(const SampleInstall& s) { return s.install / "TSData" / "Res" / "UserData"; }

// University's folders are spelled as the pack's own copy spelled them.
fs::path universityUserData(const SampleInstall& s) {
    return s.install.parent_path() / "The Sims 2 UNIVERSITY" / "tsdata" / "Res" / "userdata";
}

// A Sim as its character package keeps it: the description alone.
ts2::dbpf::PackageImage characterPackage(std::uint16_t simId, std::uint32_t guid) {
    ts2::ngbh::NeighborRecord sim;
    for (std::size_t i = 0; i < sim.personData.size(); ++i)
        sim.personData[i] = static_cast<std::int16_t>((i * 13 + simId * 7) % 500);
    sim.guid = guid;
    ts2::dbpf::PackageImage image;
    image.put({ts2::sdsc::kType, kLocal, simId, 0}, ts2::ngbh::writeNeighbor(sim));
    return image;
}

// The portrait the game keeps in a Sim's character package under the age bit it was taken at: an
// adult's (0x08), a head in the Sim's own shade on a clear ground.
void addAdultPortrait(ts2::dbpf::PackageImage& image, std::uint16_t simId) {
    constexpr std::uint32_t kAdultBit = 0x08;
    Picture p;
    p.width = p.height = 32;
    p.rgba.assign(32u * 32u * 4u, 0);
    for (int y = 6; y < 26; ++y)
        for (int x = 8; x < 24; ++x) {
            std::uint8_t* px = &p.rgba[std::size_t(y * 32 + x) * 4];
            px[0] = 200;
            px[1] = static_cast<std::uint8_t>(120 + 40 * simId);
            px[2] = 90;
            px[3] = 255;
        }
    image.put({kPicture, kLocal, kAdultBit, 0}, pngBytes(p));
}

ts2::dbpf::PackageImage thumbnails(std::initializer_list<std::uint32_t> instances) {
    ts2::dbpf::PackageImage image;
    for (std::uint32_t instance : instances)
        image.put({kPicture, kLocal, instance, 0}, pngBytes(neighborhoodPicture()));
    return image;
}

// A neighborhood without Sims or lots, as the tutorial is before the player starts it.
void writeEmptyNeighborhood(const fs::path& folder, std::uint32_t number) {
    const std::string name = folder.filename().string();
    ts2::dbpf::PackageImage image;
    ts2::str::TextList names;
    names.format = ts2::str::kFormatLanguages;
    names.entries = {{1, "Tutorial", ""}, {1, "Learn to play with one Sim.", ""}};
    image.put({kCatalogText, kLocal, 1, 0}, ts2::str::writeTextList(names));
    ts2::nhoodid::NeighborhoodId id;
    id.name = name;
    id.id = number;
    id.kind = 1;
    image.put({ts2::nhoodid::kType, kLocal, 1, 0}, neighborhoodIdBytes(id));
    image.put({ts2::ngbh::kDnaIndexType, kLocal, 1, 0}, ts2::ngbh::writeDnaIndex({}));
    image.put({ts2::ngbh::kNextNeighborIdType, kLocal, 1, 0}, ts2::ngbh::writeNextNeighborId(1));
    writePackage(folder / (name + "_Neighborhood.package"), image);
    ts2::platform::writeFileAtomically(folder / (name + "_Neighborhood.png"), pngBytes(neighborhoodPicture()));
}

} // namespace

void writeSecondLot(const SampleInstall& s) {
    writePackage(neighborhoods(s) / "N001" / "Lots" / "N001_Lot2.package", oneRoomLot("14 Sample Street"));
}

void writeCharacters(const SampleInstall& s) {
    const fs::path folder = neighborhoods(s) / "N001" / "Characters";
    for (const auto& [file, simId, guid] :
         {std::tuple{"N001_User00001.package", 1, 0x8D1E0001u}, std::tuple{"N001_User00002.package", 2, 0x8D1E0002u}}) {
        auto image = characterPackage(static_cast<std::uint16_t>(simId), guid);
        addAdultPortrait(image, static_cast<std::uint16_t>(simId));
        writePackage(folder / file, image);
    }
}

void writeTutorial(const SampleInstall& s) {
    writeEmptyNeighborhood(neighborhoods(s) / "Tutorial", 100);
    writeEmptyNeighborhood(baseUserData(s) / "Neighborhoods" / "Tutorial", 100);
}

void writeShippedThumbnails(const SampleInstall& s) {
    writePackage(baseUserData(s) / "Thumbnails" / "NeighborhoodThumbnails.package", thumbnails({1, 2}));
    writePackage(universityUserData(s) / "Thumbnails" / "neighborhoodthumbnails.package", thumbnails({2, 3}));
}

void writeShippedLots(const SampleInstall& s) {
    const fs::path base = baseUserData(s) / "LotCatalog";
    writePackage(base / "cx_00000004.package", oneRoomLot("4 Catalog Lane"));
    writePackage(base / "cx_00000001.package", oneRoomLot("1 Catalog Lane"));
    writePackage(base / "CX_Character_CX_00000004_Sam.package", characterPackage(1, 0x8D1E0100));
    writePackage(universityUserData(s) / "LotCatalog" / "cx_00000002.package", oneRoomLot("2 College Row"));
}

} // namespace sample
