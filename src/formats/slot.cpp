/*
 * Decodes a slot resource into entries and offers helpers for using them. The header is found by
 * its magic word at one of two offsets, and the size of an entry is derived from the bytes that
 * remain. Entries of 78 bytes from version 65 on are decoded in full; the rest keep just their
 * kind and the default values. Heights come back as stored until settleHeight is applied to an
 * entry.
 */
#include "formats/slot.hpp"

#include "formats/binary_reader.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ts2::slot {
namespace {

constexpr std::uint32_t magic = 0x534C4F54;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("slot: ") + what); }

std::uint32_t wordAt(std::span<const std::byte> b, std::size_t at) {
    BinaryReader r = readerOf(b);
    r.skip(at);
    return r.readU32();
}

float finite(float f) {
    if (!std::isfinite(f)) fail("bad number");
    return f;
}

float readFloat(BinaryReader& r) {
    const std::uint32_t bits = r.readU32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float sixteenths(BinaryReader& r) { return static_cast<float>(static_cast<std::int32_t>(r.readU32())) / 16.0f; }

std::int32_t readI32(BinaryReader& r) { return static_cast<std::int32_t>(r.readU32()); }

} // namespace

SlotResource readSlots(std::span<const std::byte> bytes) {
    std::size_t h = 0;
    // The 16 bytes are the magic, the version, a skipped word and the count. The size test must
    // come first so that wordAt stays within the data.
    if (bytes.size() >= 64 + 16 && wordAt(bytes, 64) == magic) {
        h = 64;
    } else if (bytes.size() >= 72 + 16 && wordAt(bytes, 72) == magic) {
        h = 72;
    } else {
        fail("bad magic");
    }
    BinaryReader r = readerOf(bytes);
    r.skip(h + 4);
    SlotResource s;
    const std::uint32_t v = s.version = r.readU32();
    if (v < 1 || v > 71) fail("unsupported version");
    r.readU32();
    const std::uint32_t count = r.readU32();
    if (count > 4096) fail("too many entries");
    // Returning here keeps the divisions below from dividing by zero.
    if (count == 0) return s;
    const std::uint64_t rest = r.remaining();
    // The format states no entry size, so all remaining bytes must divide evenly: 156 bytes for 2
    // entries give 78. Two bytes is the least that holds a kind.
    if (rest % count != 0 || rest / count < 2) fail("entries of unequal size");
    const std::uint64_t size = rest / count;
    s.entries.resize(count);
    for (Entry& e : s.entries) {
        const std::uint64_t start = r.position;
        e.kind = r.readU16();
        if (size != 78 || v < 65) {
            r.skip(size - 2);
            continue;
        }
        // Versions 65 to 70 store x and y in sixteenths, so 8.0 becomes 0.5. z is not scaled in
        // any version.
        const float scale = v <= 70 ? 1.0f / 16.0f : 1.0f;
        e.x = finite(readFloat(r)) * scale;
        e.y = finite(readFloat(r)) * scale;
        e.z = finite(readFloat(r));
        e.int1 = readI32(r);
        e.int2 = readI32(r);
        e.int3 = readI32(r);
        e.flags = r.readU32();
        e.int4 = readI32(r);
        if (v < 67) {
            e.float1 = sixteenths(r);
            e.float2 = sixteenths(r);
            e.float3 = sixteenths(r);
        } else {
            e.float1 = finite(readFloat(r));
            e.float2 = finite(readFloat(r));
            e.float3 = finite(readFloat(r));
        }
        e.int6 = r.readU32();
        e.int7 = r.readU32();
        e.float4 = finite(readFloat(r));
        e.heightKind = r.readU32();
        e.int5 = readI32(r);
        e.float5 = v == 71 ? finite(readFloat(r)) : sixteenths(r);
        e.int8 = readI32(r);
        e.int9 = readI32(r);
        if (r.position - start != 78) fail("entries of unequal size");
    }
    return s;
}

std::uint32_t maskOf(std::uint32_t kind) {
    // Tested before the range below, which would otherwise give 13 the single bit 12.
    if (kind == 13) return 0xFFFFFFFF;
    if (kind >= 1 && kind <= 32) return 1u << (kind - 1);
    return 0;
}

std::size_t containerCount(const SlotResource& slots) {
    std::size_t n = 0;
    for (const Entry& e : slots.entries) n += e.kind == 0;
    return n;
}

void settleHeight(Entry& e) {
    // Kind 0 is resolved from z before the switch: zero becomes kind 1, anything else kind 5,
    // which keeps its z. Calling this twice changes nothing more.
    if (e.heightKind == 0) e.heightKind = e.z == 0.0f ? 1 : 5;
    switch (e.heightKind) {
    case 1: e.z = 0.0f; break;
    case 2: e.z = 2.5f; break;
    case 3:
    case 8: e.z = 4.15f; break;
    case 4: e.z = 5.15f; break;
    default: break;
    }
}

} // namespace ts2::slot
