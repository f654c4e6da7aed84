/*
 * Walks the chunks of a RIFF file once to note the picture size, the rate and where each frame
 * lies, then decodes single frames on request. Frames hold differences, not whole pictures, so the
 * caller passes the same picture back in and decodes from the first frame onward in order.
 */
#include "formats/reia.hpp"

#include "formats/binary_reader.hpp"

#include <cstring>

namespace ts2::movie {

ReiaVideo::ReiaVideo(std::span<const std::byte> bytes) {
    auto id = [&](std::size_t at) { return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4); };
    if (bytes.size() < 20 || id(0) != "RIFF" || id(8) != "Reia") return;
    std::size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        BinaryReader r = readerOf(bytes.subspan(pos + 4, 4));
        const std::uint32_t n = r.readU32();
        // A chunk that claims more bytes than are left ends the walk; the frames found before it
        // stay usable.
        if (n > bytes.size() - pos - 8) break;
        const auto data = bytes.subspan(pos + 8, n);
        if (id(pos) == "head" && n >= 24) {
            BinaryReader h = readerOf(data);
            h.readU32();
            width = h.readU32();
            height = h.readU32();
            rate = h.readU32();
            scale = h.readU32();
            if (scale == 0) scale = 1;
        } else if (id(pos) == "frme") {
            frames.push_back(data);
        }
        // Chunks are padded to an even length: n = 5 moves pos by 8 + 5 + 1 = 14. When the pad
        // byte is absent at the end, pos passes the size, and the loop must stop before its
        // subtraction wraps.
        pos += 8 + std::size_t(n) + (n & 1);
        if (pos > bytes.size()) break;
    }
}

bool ReiaVideo::decodeFrame(std::size_t index, tga::Pixels& picture) const {
    if (index >= frames.size()) return false;
    if (width == 0 || height == 0 || width % 32 || height % 32 || width > 4096 || height > 4096) return false;
    // Every block takes at least one byte: a shorter frame fails before the picture is made.
    if (frames[index].size() < std::size_t(width / 32) * (height / 32)) return false;
    const std::size_t total = std::size_t(width) * height * 4;
    if (picture.width != static_cast<std::int32_t>(width) || picture.height != static_cast<std::int32_t>(height) ||
        picture.rgba.size() != total) {
        picture.width = static_cast<std::int32_t>(width);
        picture.height = static_cast<std::int32_t>(height);
        picture.rgba.assign(total, 0);
        for (std::size_t i = 3; i < total; i += 4) picture.rgba[i] = 255;
    }
    const auto* d = reinterpret_cast<const std::uint8_t*>(frames[index].data());
    const std::size_t size = frames[index].size();
    std::size_t pos = 0;
    const std::uint32_t blocksX = width / 32, blocksY = height / 32;
    for (std::uint32_t by = 0; by < blocksY; ++by) {
        for (std::uint32_t bx = 0; bx < blocksX; ++bx) {
            if (pos >= size) return false;
            // A zero byte keeps the block as it was in the previous picture and takes no further
            // data.
            if (d[pos++] == 0) continue;
            std::uint32_t done = 0;
            // The triple is stored as blue, green, red. Sums wrap at 256, so a difference of 255
            // lowers a channel by one; alpha is left alone.
            auto apply = [&](const std::uint8_t* triple) {
                const std::uint32_t x = bx * 32 + done % 32, y = by * 32 + done / 32;
                std::uint8_t* p = &picture.rgba[(std::size_t(y) * width + x) * 4];
                p[0] = static_cast<std::uint8_t>(p[0] + triple[2]);
                p[1] = static_cast<std::uint8_t>(p[1] + triple[1]);
                p[2] = static_cast<std::uint8_t>(p[2] + triple[0]);
                ++done;
            };
            while (done < 1024) {
                if (pos >= size) return false;
                const std::uint8_t c = d[pos++];
                if (c >= 128) {
                    // One triple repeated: c = 255 covers 2 pixels and c = 128 covers 129.
                    const std::uint32_t n = 257u - c;
                    if (done + n > 1024 || size - pos < 3) return false;
                    for (std::uint32_t i = 0; i < n; ++i) apply(d + pos);
                    pos += 3;
                } else {
                    // Separate triples: c = 0 brings 1 and c = 127 brings 128.
                    const std::uint32_t n = c + 1u;
                    if (done + n > 1024 || size - pos < std::size_t(n) * 3) return false;
                    for (std::uint32_t i = 0; i < n; ++i, pos += 3) apply(d + pos);
                }
            }
        }
    }
    // Bytes left over also count as failure, but the picture has been changed by then.
    return pos == size;
}

} // namespace ts2::movie
