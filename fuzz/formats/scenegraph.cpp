// Every scenegraph reader over arbitrary bytes; the first byte picks the reader.
#include "formats/scenegraph.hpp"
#include "formats/name_map.hpp"
#include "formats/scenegraph_dxt.hpp"
#include "formats/scenegraph_light.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_object.hpp"
#include "formats/scenegraph_shape.hpp"
#include "formats/scenegraph_texture.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace sg = ts2::scenegraph;

namespace {

// Takes up to four bytes off the front, lowest byte first, and shortens the caller's span by them.
// Input that runs out leaves the high bytes zero: 34 12 gives 0x1234, and an empty span gives 0.
std::uint32_t word(std::span<const std::byte>& s) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && !s.empty(); ++i) {
        v |= std::uint32_t(s[0]) << (8 * i);
        s = s.subspan(1);
    }
    return v;
}

void run(std::uint8_t which, std::span<const std::byte> in) {
    switch (which % 13) {
    case 0: sg::readLinks(in); break;
    case 1: sg::readDataList(in); break;
    case 2: {
        const sg::Mesh m = sg::readMesh(in);
        // Each linkage is asked for its position, normal and UV floats. Every lookup has its own
        // handler, so one refusal does not skip the rest.
        for (const auto& l : m.linkages)
            for (std::uint32_t id : {sg::kPositionElement, sg::kNormalElement, sg::kUvElement}) try {
                    sg::partElementFloats(m, l, id, 0);
                } catch (const std::runtime_error&) {}
        break;
    }
    case 3: sg::readResourceNode(in); break;
    case 4: sg::readShape(in); break;
    case 5: sg::readMaterialDefinition(in); break;
    case 6: sg::readImageData(in); break;
    case 7: sg::readLevelInfo(in); break;
    case 8: {
        // Small sides only, so that the decoder's output stays small.
        const std::uint32_t w = word(in) & 0x3FF, h = word(in) & 0x3FF, format = word(in) & 0xF;
        // By now the three word() calls, made left to right, have taken up to twelve bytes, so the
        // texture data starts after them. The masks allow sides from 0 to 1023.
        sg::decodeTexture(in, w, h, format);
        break;
    }
    case 9: {
        // Sides run from 0 to 127 here, a tighter limit than for decodeTexture above.
        const std::uint32_t w = word(in) & 0x7F, h = word(in) & 0x7F, format = word(in) & 0xF;
        auto floats = sg::decodeDxt(in, w, h, format);
        // The encoder gets the decoder's own output with the same sides and format. Its result is
        // not compared with the input, since DXT compression loses detail.
        if (!floats.empty()) sg::encodeDxt(floats, w, h, format);
        break;
    }
    case 10: sg::readLight(in); break;
    case 11: sg::readObjectBlock(in); break;
    case 12: sg::readNameMap(in); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::byte> in(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        run(data[0], in);
    } catch (const std::runtime_error&) {}
    return 0;
}
