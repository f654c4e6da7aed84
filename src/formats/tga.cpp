#include "formats/tga.hpp"

#include "formats/jpeg.hpp"

#include <algorithm>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#if defined(__clang__)
// stb_image shifts by more than 32 bits on some damaged JPEG streams (harmless on the
// machines we build for); keep the undefined-behaviour checker on our own code only.
#pragma clang attribute push(__attribute__((no_sanitize("undefined"))), apply_to = function)
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ts2::tga {
namespace {

const std::uint8_t* bytesOf(std::span<const std::byte> s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

bool sizeAllowed(std::uint64_t w, std::uint64_t h, std::uint32_t maxSide) {
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// stb_image's JPEG reader (the version Debian ships) trusts its Huffman tables too
// far. A table declaring more than 256 codes is written past its arrays: such a file
// is refused before stb_image sees it (every 0xFF 0xC4 pair is looked at, since
// stb_image resynchronises on any 0xFF it meets). A scan that uses a table no segment
// defined reads past the tables: stb_image gets a copy of the file that first defines
// every table as a single code, so that valid files (which define their tables before
// using them) decode as before and damaged ones fail cleanly.
bool huffmanCountsFit(std::span<const std::byte> bytes) {
    const std::uint8_t* p = bytesOf(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i + 3 < n; ++i) {
        if (p[i] != 0xFF || p[i + 1] != 0xC4) continue;
        const std::size_t length = (std::size_t(p[i + 2]) << 8) | p[i + 3];
        const std::size_t end = i + 2 + length;
        std::size_t at = i + 4;
        // stb_image goes on while the segment's length lasts, reading on past the
        // data's end as zeros.
        while (at < end) {
            std::size_t total = 0;
            for (std::size_t k = at + 1; k < at + 17 && k < n; ++k) total += p[k];
            if (total > 256) return false;
            at += 17 + total;
        }
    }
    return true;
}

// stb_image grows its buffer to a data chunk's stated length before it finds the
// data missing, so one short PNG could make it ask for gigabytes: every chunk up to
// the end chunk must fit in the file.
bool pngChunksFit(std::span<const std::byte> bytes) {
    const std::uint8_t* p = bytesOf(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t at = 8; at + 8 <= n;) {
        const std::uint64_t length = bigEndian32(p + at);
        if (length > n - at - 8) return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return true;
}

std::vector<std::byte> withDefaultTables(std::span<const std::byte> bytes) {
    std::vector<std::byte> out;
    out.reserve(bytes.size() + 148);
    out.push_back(std::byte{0xFF});
    out.push_back(std::byte{0xD8});
    out.push_back(std::byte{0xFF});
    out.push_back(std::byte{0xC4});
    out.push_back(std::byte{0});
    out.push_back(std::byte{2 + 8 * 18});
    for (int cls = 0; cls < 2; ++cls) {
        for (int id = 0; id < 4; ++id) {
            out.push_back(std::byte(cls << 4 | id));
            out.push_back(std::byte{1}); // one code of one bit...
            out.insert(out.end(), 15, std::byte{0});
            out.push_back(std::byte{0}); // ...for symbol 0
        }
    }
    out.insert(out.end(), bytes.begin() + 2, bytes.end());
    return out;
}

std::optional<Pixels> decodeWithStb(std::span<const std::byte> bytes, std::uint32_t maxSide) {
    std::vector<std::byte> jpeg;
    if (bytesOf(bytes)[0] == 0xFF) {
        if (!huffmanCountsFit(bytes)) return std::nullopt;
        jpeg = withDefaultTables(bytes);
    }
    const std::span<const std::byte> input = jpeg.empty() ? bytes : std::span<const std::byte>(jpeg);
    if (input.size() > 0x7FFFFFFF) return std::nullopt;
    const std::uint8_t* p = bytesOf(input);
    const int length = static_cast<int>(input.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(p, length, &w, &h, &channels)) return std::nullopt;
    if (w <= 0 || h <= 0 || !sizeAllowed(std::uint64_t(w), std::uint64_t(h), maxSide)) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t(w) * std::uint64_t(h);
    // A short file can't hold a big picture: refuse before the decoder allocates for it.
    if (p[0] == 0x42 && bytes.size() < pixels / 128) return std::nullopt;
    if (p[0] == 0xFF && bytes.size() < pixels / 256) return std::nullopt;
    if (p[0] == 0x89 && bytes.size() > 25) {
        const std::uint64_t pw = bigEndian32(p + 16), ph = bigEndian32(p + 20);
        const std::uint64_t depth = p[24];
        const std::uint64_t type = p[25];
        const std::uint64_t ch = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const std::uint64_t raw = ph * (((pw * depth * ch + 7) >> 3) + 1);
        if (bytes.size() < raw / 1032) return std::nullopt;
        if (!pngChunksFit(bytes)) return std::nullopt;
    }
    int w2 = 0, h2 = 0, c2 = 0;
    stbi_uc* data = stbi_load_from_memory(p, length, &w2, &h2, &c2, 4);
    if (!data) return std::nullopt;
    if (w2 != w || h2 != h) {
        stbi_image_free(data);
        return std::nullopt;
    }
    Pixels out;
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + pixels * 4);
    stbi_image_free(data);
    return out;
}

} // namespace

std::optional<Pixels> decodeImage(std::span<const std::byte> bytes, std::uint32_t maxSide) {
    const std::uint8_t* p = bytesOf(bytes);
    const bool picture = bytes.size() >= 4 && ((p[0] == 0x89 && p[1] == 0x50) || (p[0] == 0xFF && p[1] == 0xD8) ||
                                               (p[0] == 0x42 && p[1] == 0x4D));
    if (!picture) return readTga(bytes, maxSide);
    if (bytes.size() >= 0x80000000ull) return std::nullopt;
    std::optional<Pixels> out;
    if (p[0] == 0xFF) out = decodeJpeg(bytes, maxSide);
    if (!out) out = decodeWithStb(bytes, maxSide);
    if (!out) return std::nullopt;
    if (p[0] == 0xFF) {
        const std::uint64_t count = std::uint64_t(out->width) * std::uint64_t(out->height);
        const std::vector<std::uint8_t> alpha = readAlfa(bytes, count);
        if (alpha.size() == count) {
            for (std::uint64_t i = 0; i < count; ++i) out->rgba[i * 4 + 3] = alpha[i];
        }
    }
    return out;
}

std::optional<Pixels> readTga(std::span<const std::byte> bytes, std::uint32_t maxSide) {
    if (bytes.size() < 18) return std::nullopt;
    const std::uint8_t* p = bytesOf(bytes);
    const std::uint8_t type = p[2];
    if (p[1] != 0) return std::nullopt;
    const bool grey = type == 3 || type == 11;
    const bool coded = type == 10 || type == 11;
    if (type != 2 && type != 3 && type != 10 && type != 11) return std::nullopt;
    const std::uint32_t width = p[12] | (p[13] << 8);
    const std::uint32_t height = p[14] | (p[15] << 8);
    if (!sizeAllowed(width, height, maxSide)) return std::nullopt;
    const std::uint8_t bits = p[16];
    if (grey ? bits != 8 : (bits != 24 && bits != 32)) return std::nullopt;
    const std::uint64_t offset = 18u + p[0];
    if (bytes.size() < offset) return std::nullopt;
    const std::uint64_t bpp = bits / 8;
    const std::uint64_t rest = bytes.size() - offset;
    const std::uint64_t count = std::uint64_t(width) * height;
    if (!coded && rest / bpp < count) return std::nullopt;
    if (coded && (rest / (bpp + 1) + 1) * 128 < count) return std::nullopt;

    // Pixels in file order first, as stored (bpp bytes each), then turned and converted.
    std::vector<std::uint8_t> stored(count * bpp);
    const std::uint8_t* src = p + offset;
    const std::uint8_t* end = p + bytes.size();
    if (!coded) {
        std::memcpy(stored.data(), src, stored.size());
    } else {
        std::uint64_t produced = 0;
        while (produced < count) {
            if (src >= end) return std::nullopt;
            const std::uint8_t h = *src++;
            const std::uint64_t n = (h & 0x7F) + 1u;
            const std::uint64_t take = std::min(n, count - produced);
            if (h & 0x80) {
                if (std::uint64_t(end - src) < bpp) return std::nullopt;
                for (std::uint64_t i = 0; i < take; ++i) std::memcpy(&stored[(produced + i) * bpp], src, bpp);
                src += bpp;
            } else {
                if (std::uint64_t(end - src) < n * bpp) return std::nullopt;
                std::memcpy(&stored[produced * bpp], src, take * bpp);
                src += n * bpp;
            }
            produced += take;
        }
    }

    const bool topDown = (p[17] & 0x20) != 0;
    const bool rightToLeft = (p[17] & 0x10) != 0;
    Pixels out;
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.rgba.resize(count * 4);
    for (std::uint32_t fy = 0; fy < height; ++fy) {
        const std::uint32_t y = topDown ? fy : height - 1 - fy;
        for (std::uint32_t fx = 0; fx < width; ++fx) {
            const std::uint32_t x = rightToLeft ? width - 1 - fx : fx;
            const std::uint8_t* s = &stored[(std::uint64_t(fy) * width + fx) * bpp];
            std::uint8_t* d = &out.rgba[(std::uint64_t(y) * width + x) * 4];
            if (grey) {
                d[0] = d[1] = d[2] = s[0];
                d[3] = 255;
            } else {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = bpp == 4 ? s[3] : 255;
            }
        }
    }
    return out;
}

} // namespace ts2::tga
