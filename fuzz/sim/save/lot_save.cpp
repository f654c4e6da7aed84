/*
 * Reads the input as a package and has the save functions write a small hand-made World into it.
 * The World gets three objects, a group, an inventory and a saved neighborhood whose neighbors
 * match the objects. The lot package is filled first; that same image then goes, with a second
 * image of the input, to the neighborhood fill. Runtime and length errors are accepted answers,
 * and any other exception ends the process.
 */
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <vector>

#include "formats/package_writer.hpp"
#include "sim/save/lot_save.hpp"
#include "sim/save/lot_save_neighborhood.hpp"
#include "sim/save/saved_neighborhood.hpp"

// Any package the fill functions are given: they answer or throw a runtime error, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    // The image is built inside the try but needed after it, hence the optional. The neighborhood
    // step uses it even when the lot fill threw partway.
    std::optional<dbpf::PackageImage> image;
    try {
        image.emplace(std::span(reinterpret_cast<const std::byte*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    sim::World world;
    for (std::int16_t id : {1, 2, 3}) {
        sim::ObjectType type;
        type.words.assign(80, 0);
        // Objects 1, 2 and 3 get 0x10, 0x20 and 0x30 here, the same numbers that the neighbors and
        // family members below carry.
        type.words[14] = static_cast<std::uint16_t>(0x10 * id);
        auto* object = world.newObjectWithId(id, 0x7F000001, std::move(type));
        object->relationIds = {1, 2, 3};
        world.relationships[{id, 1}] = {1, -1};
    }
    world.objectGroups[1] = {1, 2};
    // Neighbors 1 to 3, the first on the lot, with changed relationships and wants.
    auto saved = std::make_shared<sim::SavedNeighborhood>();
    for (std::int16_t id : {1, 2, 3}) {
        saved->neighbors[id].guid = static_cast<std::uint32_t>(0x10 * id);
        saved->familyLot[id] = 1;
        saved->familyMembers[id] = {static_cast<std::int32_t>(0x10 * id)};
    }
    world.lotNumber = 1;
    world.setSavedNeighborhood(saved);
    world.relationshipsOf(1, 2) = {5, 6};
    world.wantClockOf(1);
    world.inventories[{3, 2}] = Inventory{};
    const std::vector<std::int16_t> globals(256, 3);
    try {
        (void)sim::lotWritable(*image);
        (void)sim::fillLotPackage(*image, world, globals, 7, sim::TypeOwners{}, nullptr);
        (void)image->toBytes();
    } catch (const std::runtime_error&) {
    } catch (const std::length_error&) {}
    // The same bytes as the neighborhood package of the lot.
    try {
        dbpf::PackageImage hood(std::span(reinterpret_cast<const std::byte*>(data), size));
        (void)sim::fillNeighborhoodPackage(hood, *image, 1, world, globals, true);
        (void)hood.toBytes();
    } catch (const std::runtime_error&) {
    } catch (const std::length_error&) {}
    return 0;
}
