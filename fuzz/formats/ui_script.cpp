/*
 * Parses arbitrary bytes as a UI script and reads every attribute of every element both as one
 * number and as a list, discarding the results.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/ui_script.hpp"

namespace {
void touch(const ts2::uiscript::Element& e) {
    for (const auto& [name, value] : e.attributes) {
        (void)e.number(name);
        (void)e.numbers(name);
    }
    // Recursion goes as deep as the parsed elements nest.
    for (const auto& c : e.children) touch(c);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        for (const auto& e : ts2::uiscript::parse(std::span(reinterpret_cast<const std::byte*>(data), size))) touch(e);
    } catch (const std::runtime_error&) {}
    return 0;
}
