/*
 * Decodes still cursors and RIFF animated cursors into top-down RGBA images, and tells which
 * animation step to show at a given time. The two public readers wrap internal decoders and turn a
 * std::runtime_error into an empty result. An animated cursor is split into chunks first, and each
 * icon chunk then goes through the still decoder. The resulting steps are what the timing code at
 * the end walks through.
 */
#include "formats/cursor.hpp"

#include "formats/binary_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace ts2::cursor {
namespace {

// Decodes the first image of the directory only; further entries are ignored.
std::optional<CursorImage> decodeCursor(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    // The reads run left to right: a zero word, type 2 for a cursor, then the image count.
    if (r.readU16() != 0 || r.readU16() != 2 || r.readU16() < 1) return std::nullopt;
    r.skip(4);
    const std::uint16_t hotX = r.readU16();
    const std::uint16_t hotY = r.readU16();
    const std::uint32_t imageSize = r.readU32();
    const std::uint32_t offset = r.readU32();
    // Offset is tested first so that the subtraction cannot wrap below zero.
    if (imageSize < 40 || offset > bytes.size() || imageSize > bytes.size() - offset) return std::nullopt;

    BinaryReader img = readerOf(bytes);
    img.skip(offset);
    if (img.readU32() != 40) return std::nullopt;
    const auto width = static_cast<std::int32_t>(img.readU32());
    const auto storedHeight = static_cast<std::int32_t>(img.readU32());
    img.readU16();
    const std::uint16_t bits = img.readU16();
    const std::uint32_t compression = img.readU32();
    img.skip(12);
    const std::uint32_t colorsUsed = img.readU32();
    img.readU32();
    // The stored height counts the colour rows and the mask rows together, so 64 means an image 32
    // pixels high.
    if (width <= 0 || width > 256 || storedHeight <= 0 || storedHeight % 2 != 0 || storedHeight / 2 > 256)
        return std::nullopt;
    if (compression != 0) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    const std::int32_t height = storedHeight / 2;

    std::vector<std::array<std::uint8_t, 4>> palette;
    if (bits <= 8) {
        const std::uint32_t full = 1u << bits;
        // Zero colours used means a full palette, 16 entries at 4 bits.
        const std::uint32_t n = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
        palette.resize(n);
        for (auto& c : palette) {
            const std::uint8_t b = img.readU8(), g = img.readU8(), red = img.readU8();
            img.readU8();
            c = {red, g, b, 255};
        }
    }
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which take 16 bytes.
    const std::uint64_t colourRow = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t maskRow = (std::uint64_t(width) + 31) / 32 * 4;
    // The mask follows the colour rows directly, so these two views must be taken in this order.
    const auto colour = img.view(colourRow * height);
    const auto mask = img.view(maskRow * height);
    auto byteAt = [](std::span<const std::byte> s, std::uint64_t i) { return static_cast<std::uint8_t>(s[i]); };

    CursorImage out;
    out.pixels.width = width;
    out.pixels.height = height;
    out.pixels.rgba.resize(std::size_t(width) * height * 4);
    bool anyAlpha = false;
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom up; the output is top down.
        const std::uint64_t fileRow = std::uint64_t(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            std::array<std::uint8_t, 4> px{};
            const std::uint64_t row = fileRow * colourRow;
            if (bits <= 8) {
                const std::uint64_t bit = std::uint64_t(x) * bits;
                const std::uint8_t byte = byteAt(colour, row + bit / 8);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8,
                // so it is byte 1 shifted right by 4; x = 3 is the same byte with no shift.
                const std::uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (index >= palette.size()) return std::nullopt;
                px = palette[index];
            } else {
                const std::uint64_t at = row + std::uint64_t(x) * (bits / 8);
                px = {byteAt(colour, at + 2), byteAt(colour, at + 1), byteAt(colour, at),
                      bits == 32 ? byteAt(colour, at + 3) : std::uint8_t(255)};
                // Must look at the stored alpha before the mask below clears it.
                if (bits == 32 && px[3] != 0) anyAlpha = true;
            }
            const bool transparent = (byteAt(mask, fileRow * maskRow + x / 8) >> (7 - x % 8)) & 1;
            if (transparent) px[3] = 0;
            std::memcpy(&out.pixels.rgba[(std::size_t(y) * width + x) * 4], px.data(), 4);
        }
    }
    // With every stored alpha zero the image would be wholly invisible, so alpha is taken from the
    // mask alone.
    if (bits == 32 && !anyAlpha) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const bool transparent =
                    (byteAt(mask, std::uint64_t(height - 1 - y) * maskRow + x / 8) >> (7 - x % 8)) & 1;
                out.pixels.rgba[(std::size_t(y) * width + x) * 4 + 3] = transparent ? 0 : 255;
            }
    }
    out.hotX = std::min<std::int32_t>(hotX, width - 1);
    out.hotY = std::min<std::int32_t>(hotY, height - 1);
    return out;
}

std::string_view idOf(std::span<const std::byte> s) { return {reinterpret_cast<const char*>(s.data()), 4}; }

// Both members are views into the input, which must outlive the chunk.
struct Chunk {
    std::string_view id;
    std::span<const std::byte> data;
};

// The chunks of one RIFF level; false when a chunk's size passes the end.
bool chunksOf(std::span<const std::byte> level, std::vector<Chunk>& out) {
    std::size_t pos = 0;
    while (level.size() - pos >= 8) {
        BinaryReader r = readerOf(level.subspan(pos + 4, 4));
        const std::uint32_t size = r.readU32();
        if (size > level.size() - pos - 8) return false;
        out.push_back({idOf(level.subspan(pos, 4)), level.subspan(pos + 8, size)});
        // Odd-sized chunks are padded to an even length: size 5 advances by 14.
        pos += 8 + std::size_t(size) + (size & 1);
        // A missing last pad byte puts pos past the end, and the loop's unsigned subtraction would
        // then wrap.
        if (pos > level.size()) break;
    }
    return true;
}

std::optional<AnimatedCursor> decodeAnimated(std::span<const std::byte> bytes) {
    if (bytes.size() < 12 || idOf(bytes) != "RIFF" || idOf(bytes.subspan(8)) != "ACON") return std::nullopt;
    BinaryReader head = readerOf(bytes.subspan(4, 4));
    const std::uint64_t riffSize = head.readU32();
    // The RIFF size leaves out the first 8 bytes. The sum is made in 64 bits so that a huge size
    // cannot wrap.
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), riffSize + 8));
    if (end < 12) return std::nullopt;
    std::vector<Chunk> chunks;
    if (!chunksOf(bytes.subspan(12, end - 12), chunks)) return std::nullopt;

    std::optional<std::span<const std::byte>> anih, rate, seq;
    std::vector<CursorImage> frames;
    // Chunks are gathered first and interpreted after the loop, so their order in the file does
    // not matter.
    for (const Chunk& c : chunks) {
        if (c.id == "anih") anih = c.data;
        else if (c.id == "rate") rate = c.data;
        else if (c.id == "seq ") seq = c.data;
        else if (c.id == "LIST" && c.data.size() >= 4 && idOf(c.data) == "fram") {
            std::vector<Chunk> icons;
            if (!chunksOf(c.data.subspan(4), icons)) return std::nullopt;
            frames.clear(); // a later frame list replaces an earlier one
            for (const Chunk& icon : icons) {
                if (icon.id != "icon") continue;
                auto frame = decodeCursor(icon.data);
                if (!frame || frames.size() >= 128) return std::nullopt;
                frames.push_back(std::move(*frame));
            }
        }
    }
    if (!anih || anih->size() < 36 || frames.empty()) return std::nullopt;
    BinaryReader h = readerOf(*anih);
    h.readU32();
    const std::uint32_t frameCount = h.readU32();
    const std::uint32_t stepCount = h.readU32();
    h.skip(16);
    const std::uint32_t defaultRate = h.readU32();
    const std::uint32_t flags = h.readU32();
    // Flag bit 0 says that the frames are icon or cursor data.
    if (!(flags & 1) || frameCount != frames.size() || stepCount < 1 || stepCount > 1024) return std::nullopt;
    // Without a sequence, step i shows frame i, so the two counts must agree.
    if (!seq && frameCount != stepCount) return std::nullopt;
    // "ani: a per-step chunk is too short"
    if ((seq && seq->size() / 4 < stepCount) || (rate && rate->size() / 4 < stepCount)) return std::nullopt;

    AnimatedCursor out;
    out.steps.resize(stepCount);
    for (std::uint32_t i = 0; i < stepCount; ++i) {
        CursorStep& s = out.steps[i];
        if (seq) {
            BinaryReader r = readerOf(seq->subspan(i * 4, 4));
            s.frame = r.readU32();
            if (s.frame >= frameCount) return std::nullopt;
        } else {
            s.frame = i;
        }
        std::uint32_t j = defaultRate;
        if (rate) {
            BinaryReader r = readerOf(rate->subspan(i * 4, 4));
            j = r.readU32();
        }
        s.jiffies = j == 0 ? 1 : j;
    }
    out.frames = std::move(frames);
    return out;
}

} // namespace

std::optional<CursorImage> readCursor(std::span<const std::byte> bytes) {
    try {
        return decodeCursor(bytes);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::optional<AnimatedCursor> readAnimatedCursor(std::span<const std::byte> bytes) {
    try {
        return decodeAnimated(bytes);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Takes the time in seconds, a jiffy being 1/60 of one, and returns an index into the steps, not a
// frame number.
std::size_t CursorAnimation::advance(const std::vector<CursorStep>& steps, double now) {
    if (steps.empty()) return 0;
    // The saved step may be out of range when a shorter step list is passed.
    if (step >= steps.size()) {
        step = 0;
        running = false;
    }
    // When more than a second late, the current step starts afresh from now, which also limits the
    // catch-up loop.
    if (!running || now > nextSwitch + 1.0) {
        nextSwitch = now + std::max<std::uint32_t>(steps[step].jiffies, 1) / 60.0;
        running = true;
    }
    // Adding to the planned time, not to now, keeps the rhythm. With steps of 6 jiffies, a switch
    // due at 10.0 and now at 10.25, it moves three steps and the next is due at 10.3.
    while (now >= nextSwitch) {
        step = (step + 1) % steps.size();
        nextSwitch += std::max<std::uint32_t>(steps[step].jiffies, 1) / 60.0;
    }
    return step;
}

} // namespace ts2::cursor
