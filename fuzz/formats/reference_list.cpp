// Resource reference lists.

#include "formats/reference_list.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Only a std::runtime_error counts as a refusal; any other exception leaves the function and
    // stops the fuzzer as a crash.
    try {
        (void)ts2::scenegraph::readReferenceList(std::span(reinterpret_cast<const std::byte*>(data), size));
    } catch (const std::runtime_error&) {}
    return 0;
}
