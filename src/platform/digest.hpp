#pragma once
// Message digests through the system's cryptography library.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace ts2::platform {

// The MD5 digest (RFC 1321) of the bytes; nothing when the library can't compute it.
std::optional<std::array<std::byte, 16>> md5(std::span<const std::byte> bytes);

} // namespace ts2::platform
