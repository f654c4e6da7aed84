// The model of the sample dining chair, which lot 1's chair names ("SampleDiningChair"): four legs
// and a back of dark wood and a red seat, boxes about the origin, in a package of its own in the
// base game's Sims3D folder.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/byte_append.hpp"
#include "formats/record_writer.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;

// The model name is also the stem of the geometry's "_gmdc" name, while each material name below
// serves three times: in the model's list of parts, as the stem of the "_txmt" key, and as its
// texture's name.
constexpr const char* kModel = "samplediningchair"; // names are found lowered
constexpr const char* kWood = "samplediningchair_wood";
constexpr const char* kCushion = "samplediningchair_cushion";

// Grows one mesh part box by box. The three float arrays stay in step, one entry per vertex, and
// the indices count from this part's own first vertex. Each box adds 24 vertices and 36 indices,
// so 16-bit indices hold at most 2730 boxes; beyond that the casts wrap without an error.
struct Boxes {
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;

    // An axis-aligned box from `lo` to `hi`, six faces of four vertices each.
    void add(std::array<float, 3> lo, std::array<float, 3> hi) {
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                // Taking the other two axes in cyclic order makes u cross v point along +axis, for
                // example z and x for y. The corner order below therefore runs counter-clockwise
                // seen from the high side, and the low side needs its triangles reversed.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                // Read before the face's corners are appended: the second face of the first box
                // finds 12 floats and starts at vertex 4.
                const auto first = static_cast<std::uint16_t>(positions.size() / 3);
                for (const auto& [a, b] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) {
                    std::array<float, 3> p{};
                    p[std::size_t(axis)] = side ? hi[std::size_t(axis)] : lo[std::size_t(axis)];
                    p[std::size_t(u)] = a ? hi[std::size_t(u)] : lo[std::size_t(u)];
                    p[std::size_t(v)] = b ? hi[std::size_t(v)] : lo[std::size_t(v)];
                    positions.insert(positions.end(), p.begin(), p.end());
                    std::array<float, 3> n{};
                    // Corners are not shared between faces, because each face needs its own flat
                    // normal.
                    n[std::size_t(axis)] = side ? 1.0f : -1.0f;
                    normals.insert(normals.end(), n.begin(), n.end());
                    // Every face spans the whole texture, whatever its size, so long thin faces
                    // stretch it.
                    uvs.insert(uvs.end(), {float(a), float(b)});
                }
                // Counter-clockwise seen from outside.
                if (side)
                    indices.insert(indices.end(), {first, std::uint16_t(first + 1), std::uint16_t(first + 2), first,
                                                   std::uint16_t(first + 2), std::uint16_t(first + 3)});
                else
                    indices.insert(indices.end(), {first, std::uint16_t(first + 2), std::uint16_t(first + 1), first,
                                                   std::uint16_t(first + 3), std::uint16_t(first + 2)});
            }
    }
};

std::vector<std::byte> floats(const std::vector<float>& values) {
    std::vector<std::byte> out;
    for (float f : values) ts2::appendF32(out, f);
    return out;
}

} // namespace

// Turns each group into three vertex elements, one linkage that ties them together and one
// drawable group, all in a single block. The group names are kept as given, and the caller uses
// the same names to assign materials.
std::vector<std::byte> boxesGeometry(const std::string& model, const std::vector<BoxGroup>& groups) {
    std::vector<Boxes> built(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (const auto& [lo, hi] : groups[i].boxes) built[i].add(lo, hi);

    sg::GeometryDataBlock b;
    b.header.className = "cGeometryDataContainer";
    b.header.blockId = kGeometryDataType;
    b.header.version = 4;
    b.resource.header.className = "cSGResource";
    b.resource.header.version = 2;
    b.resource.name = model + "_gmdc";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto* boxes = &built[i];
        const auto n = static_cast<std::uint32_t>(boxes->positions.size() / 3);
        // Taken before this group's elements are pushed: the first group gets elements 0 to 2, the
        // second 3 to 5.
        const auto first = static_cast<std::uint16_t>(b.elements.size());
        // The format word goes with the floats per vertex: 2 for the three of positions and
        // normals, 1 for the two of uvs.
        for (const auto& [identity, format, values] :
             {std::tuple{sg::kPositionElement, 2u, &boxes->positions},
              std::tuple{sg::kNormalElement, 2u, &boxes->normals}, std::tuple{sg::kUvElement, 1u, &boxes->uvs}}) {
            sg::RecordElement e;
            e.words = {n, identity, 0, format, 0};
            e.data = floats(*values);
            b.elements.push_back(std::move(e));
        }
        sg::RecordLinkage linkage;
        linkage.elementIndices = {first, std::uint16_t(first + 1), std::uint16_t(first + 2)};
        // Both counts are vertices, not floats or indices: 120 for the chair's five-box frame, 24
        // for its seat.
        linkage.u32Value1 = linkage.u32Value2 = n;
        sg::RecordGroup group;
        group.kind = 2; // a triangle list
        // The linkage's index is its position after the push below, so it must be read first.
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = groups[i].name;
        group.indices = boxes->indices;
        group.u32Value = 0xFFFFFFFF;
        b.linkages.push_back(std::move(linkage));
        b.groups.push_back(std::move(group));
    }
    sg::Record r;
    r.versioned = true;
    r.blockTypes = {kGeometryDataType};
    r.blocks = {std::move(b)};
    return sg::writeRecord(r);
}

namespace {

std::vector<std::byte> chairGeometry() {
    BoxGroup frame{"frame", {}}, seat{"seat", {}};
    constexpr float half = 0.22f, leg = 0.035f;
    // Each leg starts at -0.22 or 0.185 and is 0.035 wide, which keeps its outer faces flush with
    // the seat's edges at -0.22 and 0.22.
    for (const float x : {-half, half - leg})
        for (const float y : {-half, half - leg}) frame.boxes.push_back({{x, y, 0}, {x + leg, y + leg, 0.42f}});
    frame.boxes.push_back({{-half, -half, 0.47f}, {-half + leg, half, 0.95f}}); // the back, on the chair's -x side
    // The seat fills the heights from 0.42, where the legs end, to 0.47, where the back begins.
    seat.boxes.push_back({{-half, -half, 0.42f}, {half, half, 0.47f}});
    return boxesGeometry(kModel, {frame, seat});
}

} // namespace

void writeDiningChair(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    // The seat's bone, and where a Sim stands before sitting: in front of the seat, on the +x side.
    putBonedModel(image, kModel, {{"Seat_Bone", {0, 0, 0.45f}}, {"Seat_S", {0.7f, 0, 0}}}, std::nullopt,
                  {{"frame", kWood}, {"seat", kCushion}}, chairGeometry());
    for (const auto& [material, colour] : {std::pair{kWood, std::array<std::uint8_t, 4>{96, 58, 30, 255}},
                                           std::pair{kCushion, std::array<std::uint8_t, 4>{168, 36, 40, 255}}}) {
        // The material finds its picture by name, so the texture put below must carry the same
        // name as stdMatBaseTextureName.
        image.put(modelKey(kMaterialType, std::string(material) + "_txmt"),
                  materialDefinition(material, "StandardMaterial",
                                     {{"stdMatBaseTextureEnabled", "true"},
                                      {"stdMatBaseTextureName", material},
                                      {"stdMatDiffCoef", "1,1,1"}}));
        putTexture(image, material, 8, 8, 1, colour);
    }
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "DiningChair.package", image);
}

} // namespace sample
