/*
 * Loads arbitrary bytes as a package image, fills it from a small built world of three related
 * objects and turns it into bytes. The world is the same for every input, so only the package
 * varies.
 */
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <vector>

#include "formats/package_writer.hpp"
#include "sim/lot_save.hpp"

// Any package the fill functions are given: they answer or throw a runtime error, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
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
        // Gives each type a different value: 16, 32 and 48 for ids 1, 2 and 3.
        type.words[14] = static_cast<std::uint16_t>(0x10 * id);
        auto* object = world.newObjectWithId(id, 0x7F000001, std::move(type));
        object->relationIds = {1, 2, 3};
        world.relationships[{id, 1}] = {1, -1};
    }
    world.objectGroups[1] = {1, 2};
    const std::vector<std::int16_t> globals(256, 3);
    // std::length_error derives from std::logic_error, so the runtime_error handler would miss it
    // and it needs its own.
    try {
        (void)sim::lotWritable(*image);
        (void)sim::fillLotPackage(*image, world, globals, 7, sim::TypeOwners{}, nullptr);
        (void)image->toBytes();
    } catch (const std::runtime_error&) {
    } catch (const std::length_error&) {
    }
    return 0;
}
