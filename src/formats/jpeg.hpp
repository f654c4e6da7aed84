#pragma once
// The program's own baseline JPEG decoder and encoder, and the alpha that it keeps
// beside the colour of the JPEG files it writes (an APP0 segment beginning "ALFA").

#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::tga {

// Sequential Huffman-coded 8-bit JPEG with one or three components. Empty for
// anything else (progressive, arithmetic, 12-bit, damaged), without throwing.
std::optional<Pixels> decodeJpeg(std::span<const std::byte> bytes, std::uint32_t maxSide);

// Baseline JFIF, 4:2:0, standard tables scaled by quality 1..100, with an optional
// extra APP0 segment of the caller's bytes. Empty when refused.
std::vector<std::byte> encodeJpeg(const Pixels& picture, std::uint32_t quality,
                                  std::span<const std::byte> extraSegment);

// A JPEG at quality 75 that carries the picture's alpha; empty when the packed alpha
// does not fit one segment or the encoder refuses the picture.
std::vector<std::byte> encodeJpegAlfa(const Pixels& picture);

// The alpha values of the first "ALFA" segment when it unpacks to exactly `wanted`
// values; empty otherwise.
std::vector<std::uint8_t> readAlfa(std::span<const std::byte> bytes, std::uint64_t wanted);

} // namespace ts2::tga
