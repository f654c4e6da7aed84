/*
 * Parses stored image resources into texture levels and turns the bytes of one level into RGBA.
 * readImageData walks the fields in stored order; below version 9 it passes its reader on to
 * readInlineLevels, which works out the level sizes from the image's width, height and format, so
 * those must be filled in first. readLevelInfo reads a level kept in a resource of its own.
 * decodeTexture is a separate step that the parsers do not call: the caller gives it raw level
 * bytes with their size and format. Unsupported formats end in an error instead of a guess.
 */
#include "formats/scenegraph_texture.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace ts2::scenegraph {

// Pixels are packed as little-endian words of R, G, B, A bytes.
static_assert(std::endian::native == std::endian::little);

namespace {

// Number of 4 x 4 blocks, rounded up and at least one each way: 5 x 3 gives 2 * 1 = 2, and 1 x 1
// still takes a whole block. The sides are widened before adding 3 so that the sum cannot wrap.
std::uint64_t blockCount(std::uint32_t w, std::uint32_t h) {
    const std::uint64_t columns = std::max<std::uint64_t>(1, (std::uint64_t(w) + 3) / 4);
    const std::uint64_t rows = std::max<std::uint64_t>(1, (std::uint64_t(h) + 3) / 4);
    return columns * rows;
}

[[noreturn]] void unsupportedFormat(std::uint32_t format) {
    fail(fmt::format("texture format {} not supported", format));
}

// Size of one inline level, which also knows the two formats the decoder does not.
std::uint64_t inlineLevelSize(std::uint32_t w, std::uint32_t h, std::uint32_t format) {
    const std::uint64_t pixels = std::uint64_t(w) * h;
    switch (format) {
    case 1: return 4 * pixels;
    case 2:
    case 9: return 3 * pixels;
    case 3:
    case 6: return pixels;
    case 7: return 2 * pixels;
    case 4: return 8 * blockCount(w, h);
    case 5:
    case 8: return 16 * blockCount(w, h);
    default: unsupportedFormat(format);
    }
}

bool powerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

inline std::uint8_t byteAt(const std::byte* p, std::size_t i) { return static_cast<std::uint8_t>(p[i]); }

// Expands the 8 alpha bytes of a block into 16 values. When the first end value is the larger, six
// steps lie between the two (255 and 0 give 218 for the first step); otherwise there are four
// steps, and codes 6 and 7 mean 0 and 255.
void dxt5Alphas(const std::byte* block, std::uint8_t (&alpha)[16]) {
    const unsigned a0 = byteAt(block, 0), a1 = byteAt(block, 1);
    std::uint8_t values[8];
    values[0] = static_cast<std::uint8_t>(a0);
    values[1] = static_cast<std::uint8_t>(a1);
    if (a1 < a0) {
        for (unsigned k = 1; k <= 6; ++k) values[k + 1] = static_cast<std::uint8_t>(((7 - k) * a0 + k * a1) / 7);
    } else {
        for (unsigned k = 1; k <= 4; ++k) values[k + 1] = static_cast<std::uint8_t>(((5 - k) * a0 + k * a1) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    // The last six bytes form one 48-bit little-endian number with 3 bits per pixel, lowest bits
    // first, so pixel 5 uses bits 15 to 17 and its code may straddle two bytes.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t(byteAt(block, 2 + i)) << (8 * i);
    for (int i = 0; i < 16; ++i) alpha[i] = values[(bits >> (3 * i)) & 7];
}

} // namespace

void checkTextureSize(std::uint32_t width, std::uint32_t height) {
    // Each side can pass while the product does not: 16384 x 4096 is exactly the pixel limit and
    // is accepted, 16384 x 8192 is refused. The product is taken in 64 bits.
    if (width > kMaxTextureSide || height > kMaxTextureSide || std::uint64_t(width) * height > kMaxTexturePixels)
        fail(fmt::format("texture size {} x {} too large", width, height));
}

// The least number of bytes decodeTexture needs for one level. Formats 7 and 9, which
// inlineLevelSize can measure, are refused here.
std::uint64_t textureDataSize(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    const std::uint64_t pixels = std::uint64_t(width) * height;
    switch (format) {
    case 1: return 4 * pixels;
    case 2: return 3 * pixels;
    case 3:
    case 6: return pixels;
    case 4: return 8 * blockCount(width, height);
    case 5:
    case 8: return 16 * blockCount(width, height);
    default: unsupportedFormat(format);
    }
}

// Sizes are worked out from the largest level down, before the reader moves, so an unsupported
// format fails without consuming the level data. The result may hold fewer levels than levelCount.
std::vector<TextureLevel> readInlineLevels(BinaryReader& r, const ImageData& image, std::uint32_t levelCount) {
    checkTextureSize(image.width, image.height);
    std::vector<std::uint64_t> sizes;
    std::uint32_t w = image.width, h = image.height;
    for (std::uint32_t i = 0; i < levelCount; ++i) {
        // Halving a power of two gives another one, so this can stop the loop at the first level
        // only; a 6 x 4 image therefore yields no inline levels.
        if (!powerOfTwo(w) || !powerOfTwo(h)) break;
        sizes.push_back(inlineLevelSize(w, h, image.format));
        // A side that reaches 1 stays there while the other goes on shrinking: 8 x 2 gives 8 x 2,
        // 4 x 1, 2 x 1 and 1 x 1, then stops even if levelCount is higher.
        if (w < 2 && h < 2) break;
        w = std::max<std::uint32_t>(1, w / 2);
        h = std::max<std::uint32_t>(1, h / 2);
    }
    r.readU32();
    std::vector<TextureLevel> levels(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto data = r.view(sizes[i]);
        // The data comes largest level first, so the list is filled from its end to leave the
        // smallest in front.
        levels[sizes.size() - 1 - i].bytes.assign(data.begin(), data.end());
    }
    return levels;
}

ImageData readImageData(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    readHeader(r);
    ImageData img;
    img.version = expectBlock(r, "cImageData").version;
    if (img.version > 9) fail(fmt::format("image version {} not supported", img.version));
    expectBlock(r, "cSGResource");
    img.name = r.readString();
    img.width = r.readU32();
    img.height = r.readU32();
    img.format = r.readU32();
    const std::uint32_t levelCount = r.readU32();
    r.readU32();
    const std::uint32_t textureCount = readListCount(r, 4);
    r.readU32();
    if (img.version >= 7) r.readString();

    img.textures.reserve(textureCount);
    for (std::uint32_t t = 0; t < textureCount; ++t) {
        std::vector<TextureLevel> levels;
        // From version 9 each texture has its own level count and each level a kind byte; older
        // versions share the single levelCount read above.
        if (img.version >= 9) {
            const std::uint32_t count = readListCount(r, 1);
            levels.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                TextureLevel level;
                const std::uint8_t kind = r.readU8();
                if (kind == 0) {
                    auto data = r.view(r.readU32());
                    level.bytes.assign(data.begin(), data.end());
                } else if (kind == 1) {
                    level.lifoName = r.readString();
                } else {
                    fail(fmt::format("unknown mip level kind {}", kind));
                }
                levels.push_back(std::move(level));
            }
        } else {
            levels = readInlineLevels(r, img, levelCount);
        }
        // These words follow every texture, not the whole list, so they must be consumed inside
        // the loop to keep the next texture aligned. Of the version 8 words, the first texture's
        // is the one kept.
        if (img.version >= 6) r.readU32();
        if (img.version >= 8) {
            const std::uint32_t value = r.readU32();
            if (t == 0) img.trailingValue = value;
        }
        img.textures.push_back(std::move(levels));
    }
    if (!img.textures.empty()) img.levels = img.textures.front();
    return img;
}

LevelInfo readLevelInfo(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    readHeader(r);
    expectBlock(r, "cLevelInfo");
    expectBlock(r, "cSGResource");
    r.readString();
    LevelInfo info;
    info.width = r.readU32();
    info.height = r.readU32();
    r.readU32();
    const std::uint32_t length = r.readCount(1);
    auto data = r.view(length);
    info.bytes.assign(data.begin(), data.end());
    return info;
}

std::array<DxtColor, 4> decodeDxtColors(std::span<const std::byte, 8> part, bool dxt1) {
    const unsigned c0 = byteAt(part.data(), 0) | (byteAt(part.data(), 1) << 8);
    const unsigned c1 = byteAt(part.data(), 2) | (byteAt(part.data(), 3) << 8);
    // Widens 5 and 6 bit channels to 8 by repeating their top bits in the low ones, so that 0
    // stays 0 and the maximum becomes 255; a 5-bit 16 becomes 128 + 4 = 132.
    auto expand = [](unsigned c) {
        const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        return DxtColor{static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
                        static_cast<std::uint8_t>(b << 3 | b >> 2), 255};
    };
    std::array<DxtColor, 4> out{expand(c0), expand(c1), {}, {}};
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned a = out[0][ch], b = out[1][ch];
        // The order of the two packed words, not of the expanded channels, picks the mode.
        // Four-colour mode puts two colours at thirds (255 and 0 give 170 and 85); the other mode,
        // for DXT1 alone, has one midpoint and a transparent black.
        if (!dxt1 || c0 > c1) {
            out[2][ch] = static_cast<std::uint8_t>((2 * a + b) / 3);
            out[3][ch] = static_cast<std::uint8_t>((a + 2 * b) / 3);
        } else {
            out[2][ch] = static_cast<std::uint8_t>((a + b) / 2);
            out[3][ch] = 0;
        }
    }
    out[2][3] = 255;
    out[3][3] = (!dxt1 || c0 > c1) ? 255 : 0;
    return out;
}

std::vector<std::byte> decodeTexture(std::span<const std::byte> bytes, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t format) {
    checkTextureSize(width, height);
    if (format < 1 || format > 8 || format == 7) unsupportedFormat(format);
    // Checked once here because the loops below index the input without further tests. Extra bytes
    // after the level are ignored.
    if (bytes.size() < textureDataSize(width, height, format)) fail("texture data too short");

    const std::uint64_t pixels = std::uint64_t(width) * height;
    // Starting from 255 gives opaque alpha to formats 2 and 6, whose branches write the colour
    // bytes alone.
    std::vector<std::byte> out(pixels * 4, std::byte{255});
    const std::byte* in = bytes.data();
    std::byte* o = out.data();
    switch (format) {
    case 1:
        for (std::uint64_t i = 0; i < pixels; ++i) {
            // Stored order is B, G, R, A, so the first and third bytes change places.
            o[4 * i] = in[4 * i + 2];
            o[4 * i + 1] = in[4 * i + 1];
            o[4 * i + 2] = in[4 * i];
            o[4 * i + 3] = in[4 * i + 3];
        }
        return out;
    case 2:
        for (std::uint64_t i = 0; i < pixels; ++i) {
            o[4 * i] = in[3 * i + 2];
            o[4 * i + 1] = in[3 * i + 1];
            o[4 * i + 2] = in[3 * i];
        }
        return out;
    case 3:
        for (std::uint64_t i = 0; i < pixels; ++i) {
            o[4 * i] = o[4 * i + 1] = o[4 * i + 2] = std::byte{0};
            o[4 * i + 3] = in[i];
        }
        return out;
    case 6:
        for (std::uint64_t i = 0; i < pixels; ++i) o[4 * i] = o[4 * i + 1] = o[4 * i + 2] = in[i];
        return out;
    default: break;
    }

    const bool dxt1 = format == 4;
    const std::size_t blockSize = dxt1 ? 8 : 16;
    const std::uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    for (std::uint32_t by = 0; by < rows; ++by) {
        // Edge blocks are stored whole but may cover fewer pixels: with height 6 the second block
        // row writes 2 rows. Without this clamp the copy would run past the output.
        const std::uint32_t blockRows = std::min<std::uint32_t>(4, height - by * 4);
        for (std::uint32_t bx = 0; bx < columns; ++bx) {
            const std::byte* block = in + (std::uint64_t(by) * columns + bx) * blockSize;
            // In 16-byte blocks the first 8 bytes hold alpha and the colour part follows.
            const std::byte* colorPart = dxt1 ? block : block + 8;
            const auto colors = decodeDxtColors(std::span<const std::byte, 8>(colorPart, 8), dxt1);
            std::uint32_t palette[4];
            for (int i = 0; i < 4; ++i) std::memcpy(&palette[i], colors[i].data(), 4);
            std::uint32_t indices;
            std::memcpy(&indices, colorPart + 4, 4);

            std::uint8_t alpha[16];
            const bool ownAlpha = format != 4;
            if (format == 5) {
                for (int i = 0; i < 16; ++i) {
                    const std::uint8_t b = byteAt(block, i / 2);
                    // Two pixels share a byte, the low half first. Multiplying by 17 spreads 0 to
                    // 15 over 0 to 255, so 8 becomes 136.
                    alpha[i] = static_cast<std::uint8_t>(((i & 1) ? (b >> 4) : (b & 15)) * 17);
                }
            } else if (format == 8) {
                dxt5Alphas(block, alpha);
            }

            const std::uint32_t x0 = bx * 4;
            const std::uint32_t blockColumns = std::min<std::uint32_t>(4, width - x0);
            for (std::uint32_t r = 0; r < blockRows; ++r) {
                std::byte* row = o + (std::uint64_t(by * 4 + r) * width + x0) * 4;
                for (std::uint32_t c = 0; c < blockColumns; ++c) {
                    const std::uint32_t i = 4 * r + c;
                    // Two bits per pixel, row by row from the lowest: row 1, column 2 is pixel 6
                    // and uses bits 12 and 13.
                    std::uint32_t pixel = palette[(indices >> (2 * i)) & 3];
                    // Alpha is the fourth byte in memory, hence the top byte of a little-endian
                    // word. Format 4 keeps the alpha its palette already carries.
                    if (ownAlpha) pixel = (pixel & 0x00FFFFFFu) | (std::uint32_t(alpha[i]) << 24);
                    std::memcpy(row + 4 * c, &pixel, 4);
                }
            }
        }
    }
    return out;
}

} // namespace ts2::scenegraph
