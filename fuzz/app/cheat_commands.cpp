/*
 * Splits the input as one line, then runs it three times with the same props: with a lot, without
 * one, and with a shortened span of globals.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/lot/cheat_commands.hpp"
#include "sim/world.hpp"

// Typed lines run through the cheat commands, with a lot of two Sims and without one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    ts2::sim::World world;
    ts2::sim::ObjectType person;
    person.words.assign(16, 0);
    person.words[9] = 2;
    world.newObject(1, person, 0);
    world.newObject(1, person, 0);
    // The last run passes only the first 10 of these, so a command must check the span's length
    // before indexing.
    std::int16_t globals[256] = {};
    app::CheatProps props;
    (void)app::splitCheatLine(line);
    (void)app::runCheat(props, app::CheatContext{world, globals}, line);
    (void)app::runCheat(props, std::nullopt, line);
    (void)app::runCheat(props, app::CheatContext{world, std::span<std::int16_t>(globals, 10)}, line);
    return 0;
}
