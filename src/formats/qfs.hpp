#pragma once
// QFS, the RefPack-family compression of the game's package resources.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace ts2::qfs {

// True when the bytes carry the QFS signature (more than 8 bytes, 0x10 0xFB at offset 4).
bool isCompressed(std::span<const std::byte> bytes);
// Unpacks one stream; throws std::runtime_error "QFS: ..." on damaged input.
std::vector<std::byte> decompress(std::span<const std::byte> bytes);
// Packs at most 16,777,215 bytes into one stream.
std::vector<std::byte> compress(std::span<const std::byte> bytes);
[[noreturn]] void fail(std::string_view text);

} // namespace ts2::qfs
