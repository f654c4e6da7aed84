/*
 * Turns the bytes of a geometry container into a Mesh and looks up vertex data in the result.
 * readMesh consumes the sections strictly in stored order, so even values it does not keep must be
 * read to reach the next one. The version sets the width of index entries and which fields are
 * present, and the later sections may be absent. partElementFloats then works on the finished
 * Mesh, going from a linkage to an element and through its aliases to one run of floats per
 * vertex.
 */
#include "formats/scenegraph_mesh.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace ts2::scenegraph {

// Reads a count and then that many indices, of 4 bytes each when wideEntries is set and 2 bytes
// otherwise. Wide entries keep just their low 16 bits, so both forms give the same type.
std::vector<std::uint16_t> readIndexList(BinaryReader& r, bool wideEntries) {
    const std::uint32_t count = readListCount(r, wideEntries ? 4 : 2);
    std::vector<std::uint16_t> out(count);
    if (wideEntries) {
        for (std::uint32_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(r.readU32());
    } else {
        auto s = r.view(std::uint64_t(count) * 2);
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        // Low byte first, whatever the alignment of the data: bytes 0x34 0x12 give 0x1234.
        for (std::uint32_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    return out;
}

// Both counts come before the data, points first. A mesh with zero points ends right after its
// point count, so reading an index count there would eat into whatever follows.
void readBoundingMesh(BinaryReader& r, BoundingMesh& out) {
    out = {};
    const std::uint32_t pointCount = readListCount(r, 12);
    if (pointCount == 0) return;
    const std::uint32_t indexCount = readListCount(r, 2);
    out.points.resize(std::size_t(pointCount) * 3);
    for (float& f : out.points) f = readFloat(r);
    out.indices.resize(indexCount);
    for (auto& i : out.indices) i = r.readU16();
}

Mesh readMesh(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    Mesh m;
    m.header = readHeader(r);
    m.version = expectBlock(r, "cGeometryDataContainer").version;
    if (m.version < 1 || m.version > 4) fail(fmt::format("mesh version {} not supported", m.version));
    // Versions 1 and 2 store indices in 4 bytes, versions 3 and 4 in 2. Every index list below
    // depends on this flag.
    const bool wide = m.version < 3;
    expectBlock(r, "cSGResource");
    m.name = r.readString();

    // The 28 is the smallest element: six 32-bit values and the count of an empty index list. The
    // sizes passed for the later lists follow the same pattern.
    const std::uint32_t elementCount = readListCount(r, 28);
    m.elements.resize(elementCount);
    for (MeshElement& e : m.elements) {
        e.number = r.readU32();
        e.identity = r.readU32();
        e.repeatCount = r.readU32();
        e.format = r.readU32();
        e.setFormat = r.readU32();
        const std::uint32_t length = r.readU32();
        auto data = r.view(length);
        e.data.assign(data.begin(), data.end());
        // The list is not kept, but it must be read so that the next element starts at the right
        // place.
        readIndexList(r, wide);
    }

    const std::uint32_t linkageCount = readListCount(r, 24);
    m.linkages.resize(linkageCount);
    for (MeshLinkage& l : m.linkages) {
        l.elements = readIndexList(r, wide);
        l.referencedCount = r.readU32();
        r.readU32();
        l.positionAliases = readIndexList(r, wide);
        l.normalAliases = readIndexList(r, wide);
        l.uvAliases = readIndexList(r, wide);
    }

    // Four 32-bit values and at least one byte of name make 17; joints are left out of the sum
    // because version 1 has none.
    const std::uint32_t groupCount = readListCount(r, 17);
    m.groups.resize(groupCount);
    for (MeshGroup& g : m.groups) {
        g.primitiveType = r.readU32();
        g.linkage = r.readU32();
        g.name = r.readString();
        g.corners = readIndexList(r, wide);
        g.opacity = r.readU32();
        if (m.version >= 2) g.joints = readIndexList(r, wide);
    }

    // With fewer than 4 bytes left there is no room for another count, so the mesh is complete and
    // the remaining lists stay empty.
    if (r.remaining() < 4) return m;
    const std::uint32_t transformCount = readListCount(r, 28);
    m.transforms.resize(transformCount);
    for (MeshTransform& t : m.transforms) {
        for (float& f : t.rotation) f = readFloat(r);
        for (float& f : t.translation) f = readFloat(r);
    }

    if (r.remaining() < 4) return m;
    const std::uint32_t pairCount = readListCount(r, 2);
    m.namePairs.resize(pairCount);
    for (MeshNamePair& p : m.namePairs) {
        p.first = r.readString();
        p.second = r.readString();
    }

    if (m.version == 4 && r.remaining() >= 4) {
        // Damaged bounding data costs only the bounding meshes, never the mesh.
        try {
            readBoundingMesh(r, m.boundingMesh);
            const std::uint32_t jointCount = readListCount(r, 4);
            m.jointMeshes.resize(jointCount);
            for (BoundingMesh& b : m.jointMeshes) readBoundingMesh(r, b);
            // Set last, so the flag is true only once every joint mesh has been read; the handler
            // below drops whatever was partly filled.
            m.hasBoundingMeshes = true;
        } catch (const std::runtime_error&) {
            m.boundingMesh = {};
            m.jointMeshes.clear();
            m.hasBoundingMeshes = false;
        }
    }
    return m;
}

// Returns the first match in the order of elementIndices, or null. Indices beyond the element list
// are skipped. The pointer refers into mesh.elements and is valid only while that vector is left
// unchanged.
const MeshElement* findElement(const Mesh& mesh, std::span<const std::uint16_t> elementIndices,
                               std::uint32_t identity) {
    for (std::uint16_t i : elementIndices) {
        if (i >= mesh.elements.size()) continue;
        if (mesh.elements[i].identity == identity) return &mesh.elements[i];
    }
    return nullptr;
}

std::vector<float> elementFloats(const MeshElement& element) {
    if (element.format > 2) fail("element is not made of floats");
    // Stored little-endian, like the machines this runs on.
    static_assert(std::endian::native == std::endian::little);
    // Division drops an incomplete last float: 14 bytes give 3 floats.
    std::vector<float> out(element.data.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), element.data.data(), out.size() * 4);
    return out;
}

// Gives the floats of the linkage's element with this identity, where occurrence 0 is the first
// match, 1 the second. The result is empty when there is no such match or when an alias points
// past the data.
std::vector<float> partElementFloats(const Mesh& mesh, const MeshLinkage& linkage, std::uint32_t identity,
                                     std::uint32_t occurrence) {
    const std::vector<std::uint16_t>* aliases = nullptr;
    if (identity == kPositionElement) aliases = &linkage.positionAliases;
    else if (identity == kNormalElement) aliases = &linkage.normalAliases;
    else if (identity == kUvElement) aliases = &linkage.uvAliases;

    const MeshElement* found = nullptr;
    std::uint32_t skipped = 0;
    for (std::uint16_t i : linkage.elements) {
        if (i >= mesh.elements.size() || mesh.elements[i].identity != identity) continue;
        if (skipped++ < occurrence) continue;
        found = &mesh.elements[i];
        break;
    }
    if (!found) return {};
    std::vector<float> floats = elementFloats(*found);
    // Without aliases the stored order is already the vertex order. Identities other than
    // position, normal and UV never have any.
    if (!aliases || aliases->empty()) return floats;
    const std::size_t per = found->format + 1;
    std::vector<float> out;
    out.reserve(aliases->size() * per);
    // Each alias names a stored vertex to copy. With format 1 there are 2 floats per vertex, so
    // aliases {2, 0} produce floats 4, 5, 0, 1.
    for (std::uint16_t a : *aliases) {
        const std::size_t begin = std::size_t(a) * per;
        if (begin + per > floats.size()) return {};
        out.insert(out.end(), floats.begin() + begin, floats.begin() + begin + per);
    }
    return out;
}

} // namespace ts2::scenegraph
