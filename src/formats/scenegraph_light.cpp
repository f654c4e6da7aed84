/*
 * Reads one light resource front to back into a Light; the class name in the first block decides
 * which of the trailing fields are read.
 */
#include "formats/scenegraph_light.hpp"

#include <fmt/format.h>

namespace ts2::scenegraph {

Light readLight(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    readHeader(r);
    Light l;
    l.lightClass = readBlockHeader(r).className;
    const bool spot = l.lightClass == "cSpotLight";
    // A spot light also counts as a point light, so its falloff rate is read before the cone
    // fields and its pointValue2 after them.
    const bool point = spot || l.lightClass == "cPointLight";
    if (!point && l.lightClass != "cDirectionalLight" && l.lightClass != "cAmbientLight")
        fail(fmt::format("light kind {} is not read", l.lightClass));

    expectBlock(r, "cStandardLightBase");
    expectBlock(r, "cSGResource");
    r.readString();
    expectBlock(r, "cLightT");
    expectBlock(r, "cSGResource");
    r.readString();
    expectBlock(r, "cReferentNode");
    const std::uint32_t graphVersion = expectBlock(r, "cObjectGraphNode").version;
    const std::uint32_t refs = readListCount(r, 6);
    // The product is formed in 64 bits so that a large count cannot wrap.
    r.skip(std::uint64_t(refs) * 6);
    r.readU8();
    // Before version 4 no tag is read and it stays empty.
    if (graphVersion >= 4) l.tag = r.readString();

    l.intensity = readFloat(r);
    l.value2 = r.readU32();
    for (float& c : l.color) c = readFloat(r);
    if (point) l.falloffRate = readFloat(r);
    if (spot) {
        l.coneAngle = readFloat(r);
        l.conePenumbra = readFloat(r);
    }
    if (point) l.pointValue2 = r.readU32();
    return l;
}

} // namespace ts2::scenegraph
