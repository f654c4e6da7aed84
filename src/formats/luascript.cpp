/*
 * Splits a script resource into its first word, its name and the compiled chunk, and throws unless
 * the chunk begins with the Lua signature. The bytecode itself is not examined here.
 */
#include "formats/luascript.hpp"

#include <stdexcept>

namespace ts2::luascript {
namespace {

bool startsWithSignature(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && bytes[0] == std::byte{0x1B} && bytes[1] == std::byte{'L'} &&
           bytes[2] == std::byte{'u'} && bytes[3] == std::byte{'a'};
}

} // namespace

ScriptResource checkChunk(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    ScriptResource out;
    out.header = r.readU32();
    const std::uint32_t nameLength = r.readU32();
    out.name = r.readBytes(nameLength);
    // The chunk has no length of its own: it runs from the end of the name to the end of the
    // resource.
    const auto chunk = bytes.subspan(static_cast<std::size_t>(r.position));
    if (chunk.size() <= 3 || !startsWithSignature(chunk))
        throw std::runtime_error("luascript: not a compiled Lua chunk");
    out.chunk.assign(chunk.begin(), chunk.end());
    return out;
}

} // namespace ts2::luascript
