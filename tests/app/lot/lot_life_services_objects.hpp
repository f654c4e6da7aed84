#pragma once
// The objects the build and buy services deal with, added to a small install: a counter with four
// container slots whose Slot Redirection answers global 101, a mug that fits them, a two-part
// table with its master, a door, objects with another GUID, not for sale or bought repeatedly,
// and a memory; each object's function entries 7, 9, 10, 11, 12 and 50 note their turn in its
// attributes. Benchmarks use them too, so nothing here needs the test framework.

#include "../../sim/small_install.hpp"
#include "formats/package_append.hpp"
#include "formats/record_writer.hpp"

#include <bit>
#include <filesystem>
#include <vector>

namespace app::test {

inline constexpr std::uint32_t kServicesGroup = 0x7F000200;
inline constexpr std::uint32_t kCounterGuid = 0x0B0C0001;
inline constexpr std::uint32_t kMugGuid = 0x0B0C0002;
inline constexpr std::uint32_t kTableMasterGuid = 0x0B0C0010;
inline constexpr std::uint32_t kTableLeadGuid = 0x0B0C0011;
inline constexpr std::uint32_t kTablePartGuid = 0x0B0C0012;
inline constexpr std::uint32_t kDoorGuid = 0x0B0C0020;
inline constexpr std::uint32_t kOtherGuid = 0x0B0C0021; // listed under the mug's GUID, sold as another
inline constexpr std::uint32_t kNotForSaleGuid = 0x0B0C0022;
inline constexpr std::uint32_t kRepeatGuid = 0x0B0C0023;
inline constexpr std::uint32_t kMemoryGuid = 0x0B0C0030;
inline constexpr std::uint16_t kRedirectGlobal = 101;
inline constexpr std::uint16_t kTurnGlobal = 100;

// The attribute in which a function entry notes its turns.
inline int turnAttribute(int entry) {
    switch (entry) {
    case 7: return 0;
    case 9: return 1;
    case 10: return 2;
    case 11: return 3;
    case 12: return 4;
    default: return 5; // 50
    }
}

inline std::vector<std::byte> fourSlots() {
    std::vector<std::byte> out(64, std::byte{0});
    ts2::appendU32(out, 0x534C4F54);
    ts2::appendU32(out, 71);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, 4);
    const auto f = [&](float v) { ts2::appendU32(out, std::bit_cast<std::uint32_t>(v)); };
    const auto i = [&](std::int32_t v) { ts2::appendU32(out, static_cast<std::uint32_t>(v)); };
    for (int slot = 0; slot < 4; ++slot) {
        ts2::appendU16(out, 0);
        f(0.1f * static_cast<float>(slot));
        f(0);
        f(0.9f);
        i(1); // slot kind 1
        i(0);
        i(0);
        ts2::appendU32(out, 0x10);
        i(-1);
        f(1);
        f(1);
        f(1);
        ts2::appendU32(out, 0);
        ts2::appendU32(out, 0);
        f(0.1875f);
        ts2::appendU32(out, 5);
        i(-2);
        f(1);
        i(-1);
        i(-1);
    }
    return out;
}

// Adds the objects to the install's objects package.
inline void addServicesObjects(const std::filesystem::path& objectsPackage) {
    using namespace ts2::test;
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    const auto put = [&](std::uint32_t type, std::uint32_t instance, std::vector<std::byte> bytes) {
        resources.emplace_back(k(type, kServicesGroup, instance), std::move(bytes));
    };
    // Entry N: global 100 += 1; attribute(N) = attribute(N) * 32 + global 100.
    std::vector<ts2::objf::FunctionEntry> functions(51);
    for (const int entry : {7, 9, 10, 11, 12, 50}) {
        const auto a = static_cast<std::uint16_t>(turnAttribute(entry));
        const auto id = static_cast<std::uint16_t>(0x1000 + entry);
        put(kBhavType, id,
            behaviorBytes(
                tree("entry " + std::to_string(entry), {expr(6, kTurnGlobal, 3, 7, 1, 1, 1), expr(0, a, 6, 7, 32, 2, 2),
                                                        expr(0, a, 3, 6, kTurnGlobal, kTrue, kTrue)})));
        functions[static_cast<std::size_t>(entry)] = {0, id};
    }
    // Slot Redirection: the counter itself, slot global 101.
    put(kBhavType, 0x1100,
        behaviorBytes(tree("Slot Redirection", {expr(8, 0, 5, 3, 11, 1, 1), expr(8, 1, 5, 6, kRedirectGlobal)})));
    put(kSlotType, 0x100, fourSlots());
    struct Made {
        std::uint32_t guid;
        std::uint32_t instance;
        std::vector<std::uint16_t> words;
    };
    std::vector<Made> made;
    const auto words = [](std::uint32_t guid, std::uint16_t type) {
        auto w = definitionWords(guid, type == 2);
        w.resize(110, 0);
        w[9] = type;
        w[58] = 8; // attributes
        return w;
    };
    auto counter = words(kCounterGuid, 4);
    counter[20] = 0x100;
    counter[18] = 300;
    made.push_back({kCounterGuid, 0x80, counter});
    auto mug = words(kMugGuid, 4);
    mug[18] = 20;
    mug[41] = 0x92; // its catalog texts: its name
    made.push_back({kMugGuid, 0x81, mug});
    auto master = words(kTableMasterGuid, 4);
    master[10] = 7;
    master[11] = 0xFFFF;
    master[18] = 400;
    master[69] = 4; // the other put-down sound
    made.push_back({kTableMasterGuid, 0x82, master});
    auto lead = words(kTableLeadGuid, 4);
    lead[10] = 7;
    lead[11] = 0;
    lead[63] = 1;
    made.push_back({kTableLeadGuid, 0x83, lead});
    auto part = words(kTablePartGuid, 4);
    part[10] = 7;
    part[11] = 1;
    made.push_back({kTablePartGuid, 0x84, part});
    made.push_back({kDoorGuid, 0x85, words(kDoorGuid, 8)});
    auto other = words(kOtherGuid, 4);
    other[21] = static_cast<std::uint16_t>(kMugGuid);
    other[22] = static_cast<std::uint16_t>(kMugGuid >> 16);
    other[23] = static_cast<std::uint16_t>(kMugGuid);
    other[24] = static_cast<std::uint16_t>(kMugGuid >> 16);
    made.push_back({kOtherGuid, 0x86, other});
    auto notForSale = words(kNotForSaleGuid, 4);
    notForSale[40] = 0x400;
    made.push_back({kNotForSaleGuid, 0x87, notForSale});
    auto repeat = words(kRepeatGuid, 4);
    repeat[96] = 1;
    made.push_back({kRepeatGuid, 0x88, repeat});
    auto memory = words(kMemoryGuid, 15);
    memory[41] = 0x90; // its catalog texts
    made.push_back({kMemoryGuid, 0x89, memory});
    for (const auto& m : made) {
        put(kObjdType, m.instance, definitionBytes("object", m.words));
        put(kObjfType, m.instance, functionTableBytes(functions));
    }
    put(0x43545353, 0x90, textListBytes({{"Met $Subject", ""}, {"$Subject and $Subject, who said \"$Subject\"", ""}}));
    put(0x43545353, 0x91, textListBytes({{"Met her: $Subject", ""}, {"", ""}}));
    put(0x43545353, 0x92, textListBytes({{"Mug", ""}}));
    ts2::dbpf::appendToPackage(objectsPackage, resources);
}

} // namespace app::test
