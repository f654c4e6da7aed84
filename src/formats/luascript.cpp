#include "formats/luascript.hpp"

#include "formats/byte_append.hpp"
#include "formats/record_writer.hpp"

#include <array>
#include <stdexcept>

namespace ts2::luascript {
namespace {

constexpr std::size_t kHeaderSize = 22;
constexpr std::uint32_t kMaxCount = 0x1000000;
constexpr int kMaxDepth = 200;

bool startsWithSignature(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && bytes[0] == std::byte{0x1B} && bytes[1] == std::byte{'L'} &&
           bytes[2] == std::byte{'u'} && bytes[3] == std::byte{'a'};
}

std::uint32_t copyCount(BinaryReader& r, std::vector<std::byte>& out) {
    const std::uint32_t count = r.readU32();
    if (count > kMaxCount) throw std::runtime_error("luascript: count too large");
    appendU32(out, count);
    return count;
}

void copyString(BinaryReader& r, std::vector<std::byte>& out, unsigned sizeTWidth) {
    std::uint64_t length = r.readU32();
    if (sizeTWidth == 8) length |= std::uint64_t(r.readU32()) << 32;
    if (length > r.remaining()) throw std::runtime_error("luascript: string longer than the chunk");
    appendU32(out, static_cast<std::uint32_t>(length));
    appendU32(out, static_cast<std::uint32_t>(length >> 32));
    appendBytes(out, r.view(length));
}

} // namespace

ScriptResource checkChunk(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    ScriptResource out;
    out.header = r.readU32();
    const std::uint32_t nameLength = r.readU32();
    out.name = r.readBytes(nameLength);
    const auto chunk = bytes.subspan(static_cast<std::size_t>(r.position));
    if (chunk.size() <= 3 || !startsWithSignature(chunk))
        throw std::runtime_error("luascript: not a compiled Lua chunk");
    out.chunk.assign(chunk.begin(), chunk.end());
    return out;
}

std::vector<std::byte> adaptChunk(std::span<const std::byte> chunk) {
    if (chunk.size() < kHeaderSize || !startsWithSignature(chunk))
        throw std::runtime_error("luascript: not a compiled Lua chunk");
    // Required header bytes by offset; offset 7 (size_t) is tested on its own.
    constexpr std::array<std::pair<std::size_t, std::uint8_t>, 9> kRequired{{
        {4, 0x50}, {5, 1}, {6, 4}, {8, 4}, {9, 6}, {10, 8}, {11, 9}, {12, 9}, {13, 8}}};
    for (const auto& [offset, value] : kRequired)
        if (std::to_integer<std::uint8_t>(chunk[offset]) != value)
            throw std::runtime_error("luascript: unsupported chunk layout");
    const unsigned sizeTWidth = std::to_integer<unsigned>(chunk[7]);
    if (sizeTWidth != 4 && sizeTWidth != 8) throw std::runtime_error("luascript: unsupported size_t");

    std::vector<std::byte> out(chunk.begin(), chunk.begin() + kHeaderSize);
    out.reserve(chunk.size() + chunk.size() / 4);
    out[7] = std::byte{8};

    auto r = readerOf(chunk);
    r.position = kHeaderSize;
    adaptFunction(r, out, sizeTWidth, 0);
    if (r.remaining() != 0) throw std::runtime_error("luascript: bytes after the chunk");
    return out;
}

void adaptFunction(BinaryReader& r, std::vector<std::byte>& out, unsigned sizeTWidth, int depth) {
    if (depth > kMaxDepth) throw std::runtime_error("luascript: functions nested too deeply");
    copyString(r, out, sizeTWidth);  // source name
    appendBytes(out, r.view(8));     // line defined, upvalues, parameters, vararg, stack size

    const std::uint32_t lines = copyCount(r, out);
    appendBytes(out, r.view(std::uint64_t(lines) * 4));

    const std::uint32_t locals = copyCount(r, out);
    for (std::uint32_t i = 0; i < locals; ++i) {
        copyString(r, out, sizeTWidth);
        appendBytes(out, r.view(8)); // start and end
    }

    const std::uint32_t upvalues = copyCount(r, out);
    for (std::uint32_t i = 0; i < upvalues; ++i) copyString(r, out, sizeTWidth);

    const std::uint32_t constants = copyCount(r, out);
    for (std::uint32_t i = 0; i < constants; ++i) {
        const std::uint8_t type = r.readU8();
        out.push_back(std::byte{type});
        switch (type) {
        case 0: break;
        case 3: appendBytes(out, r.view(8)); break;
        case 4: copyString(r, out, sizeTWidth); break;
        default: throw std::runtime_error("luascript: unknown constant type");
        }
    }

    const std::uint32_t functions = copyCount(r, out);
    for (std::uint32_t i = 0; i < functions; ++i) adaptFunction(r, out, sizeTWidth, depth + 1);

    const std::uint32_t instructions = copyCount(r, out);
    appendBytes(out, r.view(std::uint64_t(instructions) * 4));
}

} // namespace ts2::luascript
