// Routing content of the sample objects: the dining chair gets a routing slot with direction bits
// and distances and a bone slot, and its slot names go in its text list 0x90.

#include "sample_install.hpp"

#include "formats/package.hpp"
#include "formats/record_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sample {

namespace {

constexpr std::uint32_t kDefinitionType = 0x4F424A44;
constexpr std::uint32_t kSlotType = 0x534C4F54;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr std::uint16_t kSlotInstance = 0x41A7;
constexpr std::uint16_t kSlotNames = 0x90;

struct SlotEntry {
    std::uint16_t kind = 3;
    float x = 0, y = 0, z = 0;
    std::int32_t stand = 0, sit = 0, standAgain = 0;
    std::uint32_t flags = 0;
    std::int32_t nameIndex = -1;
    float minDistance = 0, maxDistance = 0, bestDistance = 0;
    std::uint32_t word6 = 0, secondFlags = 0;
    float falloff = 0.1875f;
    std::uint32_t heightKind = 0;
    std::int32_t facing = -2;
    float step = 1.0f;
    std::int32_t word8 = -1, word9 = -1;
};

// A version 71 SLOT resource: 64-byte name, magic, version, a zero word, the count, 78-byte entries.
std::vector<std::byte> slotBytes(const std::vector<SlotEntry>& entries) {
    std::vector<std::byte> out(64, std::byte{0});
    const std::string name = "routing slots";
    std::memcpy(out.data(), name.data(), name.size());
    ts2::appendU32(out, kSlotType);
    ts2::appendU32(out, 71);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        ts2::appendU16(out, e.kind);
        for (const float f : {e.x, e.y, e.z}) ts2::appendF32(out, f);
        for (const auto v : {e.stand, e.sit, e.standAgain}) ts2::appendU32(out, static_cast<std::uint32_t>(v));
        ts2::appendU32(out, e.flags);
        ts2::appendU32(out, static_cast<std::uint32_t>(e.nameIndex));
        for (const float f : {e.minDistance, e.maxDistance, e.bestDistance}) ts2::appendF32(out, f);
        ts2::appendU32(out, e.word6);
        ts2::appendU32(out, e.secondFlags);
        ts2::appendF32(out, e.falloff);
        ts2::appendU32(out, e.heightKind);
        ts2::appendU32(out, static_cast<std::uint32_t>(e.facing));
        ts2::appendF32(out, e.step);
        ts2::appendU32(out, static_cast<std::uint32_t>(e.word8));
        ts2::appendU32(out, static_cast<std::uint32_t>(e.word9));
    }
    return out;
}

} // namespace

std::vector<std::byte> fileBytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("sample install: can't read " + path.string());
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

void writeRoutingContent(const SampleInstall& s) {
    const auto path = s.install / "TSData" / "Res" / "Objects" / "objects.package";
    const auto bytes = fileBytesOf(path);
    ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
    // The package again, with the chair's definition naming its slots.
    ts2::dbpf::PackageImage image;
    const std::uint32_t chair = ts2::dbpf::instanceOfName("SampleDiningChair");

    // Stand in front of the chair or behind it, a tile away at best; or at its seat bone.
    SlotEntry stand;
    stand.flags = 0x01 | 0x10 | 0x1000;
    stand.stand = 10;
    stand.minDistance = 0.5f;
    stand.maxDistance = 1.5f;
    stand.bestDistance = 1.0f;
    stand.step = 0.25f;
    SlotEntry seat;
    seat.flags = 0x20000 | 0x1000;
    seat.secondFlags = 0x20000;
    seat.nameIndex = 0;
    image.put({kSlotType, chair, kSlotInstance, 0}, slotBytes({stand, seat}));

    ts2::str::TextList names;
    names.name = "slot names";
    names.format = ts2::str::kFormatLanguages;
    names.entries.push_back({1, "Seat_Bone, Seat_S", {}});
    image.put({kTextListType, chair, kSlotNames, 0}, ts2::str::writeTextList(names));

    for (const auto& entry : package.entries) {
        if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
        // The chair's slot names replace any name list already there (its bone names).
        if (entry.key.type == kTextListType && entry.key.group == chair && entry.key.instance == kSlotNames) continue;
        if (entry.key.type == kDefinitionType && entry.key.group == chair) {
            auto definition = ts2::objd::readObjectDefinition(package.read(entry));
            definition.words[20] = kSlotInstance;
            image.put(entry.key, objectDefinitionBytes(definition));
        } else {
            image.put(entry.key, package.read(entry));
        }
    }
    writePackage(path, image);
}

} // namespace sample
