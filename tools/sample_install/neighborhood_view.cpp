// What the neighborhood view shows of N001 and reads from the install: the terrain's paint
// tunables and imposter lift, the neighborhood's day and night lighting with their light maps,
// the paint, water, sky, road, plumbob and decal textures, the neighborhood catalog's tree and
// fountain with their models and a bridge's, the plumbob and sky effects; and in the save folder
// N001's saved view on lot 1, a family waiting in the family bin with its picture, the household's
// picture, a lot in the lot catalog, and each lot's imposter: a flat ground of its own marker
// colour under a clear roof page.

#include "sample_install.hpp"

#include "models.hpp"

#include "../../tests/support/effects_builder.hpp"
#include "formats/byte_append.hpp"
#include "formats/family.hpp"
#include "formats/jpeg.hpp"
#include "formats/package_append.hpp"
#include "formats/record_writer.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/text_list.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace sample {

namespace {

namespace fs = std::filesystem;
namespace sg = ts2::scenegraph;
using Bytes = std::vector<std::byte>;

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kCatalogObjectType = 0x6D619378;
constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint32_t kFamilyPictureType = 0x8C3CE95A;
constexpr std::uint32_t kEffectsType = 0xEA5118B0;
// This id and the next are used twice in fountainNode, in a block's header and in the record's
// list of block types, and the two uses have to agree.
constexpr std::uint32_t kTransformId = 0x65246462;
constexpr std::uint32_t kDataListId = 0x6A836D56;

// Ties the paints to the textures installed below. Paint 1 has two variants and its textures end
// in -00 and -01, while sand and cliff have one each and no ending. "Temperate" is the type name
// the terrain of N001 carries, and each of the 32 rows of its table gives paint 1 for all 16
// columns, so the map itself picks grass throughout.
constexpr std::string_view kTerrainIni = R"text(; The neighborhood terrain's paints of the sample install
[NHoodTerrainTunables]
MaxBeachAltitude = 4
MaxBeachWidthInCells = 2
HeightRangeForTemperatureDistribution = 500
CliffAngleMin = 52
CliffAngleMax = 56
WaterDepthThresholdForPaint = 50
MaxRoadProximityValue = 20

[NHoodTerrainRenderTunables]
TextureVariantGridSize = 4

[PaintInfos]
1 = 1, nhood-grass, 2, none, 0, 1, 15, 1
2 = 1, nhood-sand, 1, none, 0, 1, 15, 1
3 = 1, nhood-cliff, 1, none, 0, 1, 15, 1

[TerrainTypeInfos]
Temperate = 3, 2

[PaintMapTable_Temperate]
0 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
1 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
2 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
3 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
4 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
5 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
6 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
7 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
8 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
9 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
10 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
11 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
12 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
13 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
14 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
15 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
16 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
17 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
18 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
19 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
20 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
21 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
22 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
23 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
24 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
25 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
26 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
27 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
28 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
29 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
30 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
31 = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
)text";

// Transform nodes keep their numbers as 32-bit words, so floats are handed over by their bits.
std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
// Takes the version before the id, though the struct holds them the other way round, so that the
// id can be left out. Parts nested in a block are given no id, while a block listed in a record
// gets its resource or block type.
sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}
sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }
sg::ResourcePart resourcePart(std::string name) { return {header("cSGResource", 2), std::move(name)}; }

// A record of one block and no links. The block type list runs parallel to the blocks, so type and
// block are set together.
sg::Record recordOf(std::uint32_t type, sg::RecordBlock block) {
    sg::Record r;
    r.versioned = true;
    r.blockTypes = {type};
    r.blocks = {std::move(block)};
    return r;
}

Bytes floatBytes(const std::vector<float>& values) {
    Bytes out;
    for (float f : values) ts2::appendF32(out, f);
    return out;
}

// Describes one vertex array. The values are not checked against the count: format 2 is used here
// with three floats a vertex and format 1 with two, so four vertices need 12 or 8 values.
sg::RecordElement element(std::uint32_t identity, std::uint32_t format, std::uint32_t vertices,
                          const std::vector<float>& values) {
    sg::RecordElement e;
    e.words = {vertices, identity, 0, format, 0};
    e.data = floatBytes(values);
    return e;
}

// One group of a lot's imposter: a flat square of the lot's size at a height.
struct ImposterSquare {
    // Joins the geometry to the shape: imposterGeometry names its group with it and imposterShape
    // its part.
    std::string group;
    // Without the "_txmt" ending, which is added where the material's key is made.
    std::string material;
    std::string type;
    std::vector<std::pair<std::string, std::string>> properties;
    // The defaults cover a whole lot of 20 by 20 tiles from its corner.
    float x0 = 0, y0 = 0, side = 20;
    float z = kSampleLotGround;
};

// Gives each square its own three vertex arrays, one linkage and one group, so the squares share
// no vertices. The first square uses elements 0 to 2 with linkage 0, the second 3 to 5 with
// linkage 1.
Bytes imposterGeometry(const std::string& name, const std::vector<ImposterSquare>& squares) {
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGeometryDataType);
    b.resource = resourcePart(name);
    for (const auto& q : squares) {
        const float a = q.x0, b0 = q.y0, c = q.x0 + q.side, d = q.y0 + q.side;
        // Four corners in turn, starting at the low one and running counter-clockwise seen from
        // above.
        const std::vector<float> positions{a, b0, q.z, c, b0, q.z, c, d, q.z, a, d, q.z};
        // The second coordinate is turned over: the low y edge gets 1 and the high one 0.
        const std::vector<float> uvs{0, 1, 1, 1, 1, 0, 0, 0};
        sg::RecordLinkage linkage;
        // Read before the arrays are pushed, while the size is still the index that the first of
        // them will get.
        const auto first = static_cast<std::uint16_t>(b.elements.size());
        linkage.elementIndices = {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2)};
        b.elements.push_back(element(sg::kPositionElement, 2, 4, positions));
        b.elements.push_back(element(sg::kNormalElement, 2, 4, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
        b.elements.push_back(element(sg::kUvElement, 1, 4, uvs));
        linkage.u32Value1 = linkage.u32Value2 = 4;
        sg::RecordGroup group;
        group.kind = 2;
        // Taken before the linkage is added below, so it is that linkage's index.
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = q.group;
        // Two triangles over the corners, both counter-clockwise from above, in line with the
        // normals that point up.
        group.indices = {0, 1, 2, 0, 2, 3};
        group.u32Value = 0xFFFFFFFF;
        b.linkages.push_back(linkage);
        b.groups.push_back(group);
    }
    return sg::writeRecord(recordOf(kGeometryDataType, b));
}

Bytes imposterShape(const std::string& name, const std::vector<ImposterSquare>& squares) {
    sg::ShapeBlock b;
    b.header = header("cShape", 8, kShapeType);
    b.resource = resourcePart(name);
    b.referent = header("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0};
    b.items = {{0, 0, "", 0, 0}};
    // One part for each square, pairing the group's name with a material. Both this record and the
    // geometry are built from the same list, so the names cannot drift apart.
    for (const auto& q : squares) b.parts.push_back({q.group, q.material, 0, {}, 0});
    return sg::writeRecord(recordOf(kShapeType, b));
}

// A lot's imposter put into its package, in the lot's own heights as the neighborhood lifts them
// by the lot's elevation: its ground in the marker colour at the lot's ground and, over the roof
// of lot 1's house (tiles 7.5 to 14.5), a roof in the marker colour too.
void addLotImposter(const fs::path& path, const std::string& stem, std::array<std::uint8_t, 4> marker, bool roof) {
    // Each name starts with the lot's file stem, as in "N001_Lot1!imposter_gmdc", which keeps the
    // resources of different lots from sharing a key.
    const std::string prefix = stem + "!";
    std::vector<ImposterSquare> squares{
        {"ground", prefix + "terrainmat", "ImposterTerrainMaterial", {}, 0, 0, 20, kSampleLotGround}};
    if (roof)
        squares.push_back(
            {"roofs", prefix + "roofmat", "ImposterRoofMaterial", {}, 7.5f, 7.5f, 7, kSampleLotGround + 5.0f});
    // The lot's package is read whole and the imposter is added to that image, so the resources
    // already in it are written back with the new ones. The lots therefore have to be written
    // before this runs.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ts2::dbpf::PackageImage image(std::as_bytes(std::span(chars.data(), chars.size())));
    image.put(modelKey(kGeometryDataType, prefix + "imposter_gmdc"),
              imposterGeometry(prefix + "imposter_gmdc", squares));
    image.put(modelKey(kShapeType, prefix + "imposter_shpe"), imposterShape(prefix + "imposter_shpe", squares));
    // The key needs the full name with "_txmt", while materialDefinition adds that ending itself
    // and so gets the bare one.
    for (const auto& q : squares)
        image.put(modelKey(kMaterialType, q.material + "_txmt"), materialDefinition(q.material, q.type, q.properties));
    // The textures are named after the surface, "terrain" and "roofs", and not after the
    // materials. The squares' property lists are empty, so nothing given here links the two by
    // name.
    putTexture(image, prefix + "terrain", 8, 8, 1, marker);
    if (roof) putTexture(image, prefix + "roofs", 8, 8, 1, marker);
    writePackage(path, image);
}

// Repeats one RGBA colour for each pixel, four bytes at a time: 16 by 16 gives 1024 bytes. A width
// or height of zero gives an empty picture.
Picture flat(int width, int height, std::array<std::uint8_t, 4> colour) {
    Picture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), colour.begin(), colour.end());
    return p;
}

// The guid is stored as decimal text: 0x3A0E0001 becomes "973996033". It has to equal the object
// id that the neighborhood's objects carry, and the model is named without its "_cres" ending.
Bytes catalogEntry(std::uint32_t guid, const std::string& model, const std::string& sort) {
    ts2::propertyset::PropertySet set;
    set.entries.push_back(textEntry("guid", std::to_string(guid)));
    set.entries.push_back(textEntry("modelname", model));
    set.entries.push_back(textEntry("sort", sort));
    return ts2::propertyset::writeBinary(set);
}

// The fountain decoration's node tree: root -> its shape and transform "fountain" -> transform
// "spout" two along and one up, with the "EffectsList" that puts the puddle effect at the spout.
Bytes fountainNode() {
    sg::Record r;
    r.versioned = true;
    r.links = {modelKey(kShapeType, "nhood-fountain_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = resourcePart("nhood-fountain_cres");
    // The last number of each child is an index into the blocks listed at the end: 1 is the shape
    // and 2 the transform "fountain". Reordering the blocks means renumbering these.
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}, {1, 0, 2}}};
    root.u8Value = 1;
    const auto transform = [](std::string tag, std::array<float, 3> t, std::vector<std::uint32_t> children) {
        sg::TransformNodeBlock b;
        b.header = header("cTransformNode", 7, kTransformId);
        b.composition = {header("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
        for (auto c : children) b.composition.children.push_back({1, 0, c});
        for (std::size_t i = 0; i < 3; ++i) b.translation[i] = fbits(t[i]);
        // The rotation that turns nothing, as a quaternion in the order x, y, z, w.
        b.rotation = {fbits(0), fbits(0), fbits(0), fbits(1)};
        b.u32Value = 0xFFFFFFFF;
        return b;
    };
    sg::ShapeRefBlock shape;
    shape.renderable.header = header("cShapeRefNode", 21, 0x65245517);
    shape.renderable.renderable = header("cRenderableNode", 5);
    shape.renderable.bounded = header("cBoundedNode", 5);
    // The shape reference contains a transform of its own, which is not a block of the record and
    // so takes up no index.
    shape.renderable.transform = transform("nhood-fountain", {0, 0, 0}, {});
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    sg::DataListBlock list;
    list.header = header("cDataListExtension", 1, kDataListId);
    list.extension = header("cExtension", 3);
    // Kind 7 is the list that has children and kind 6 below a text value. The child's name is the
    // tag of the transform to sit at, and its text the effect to play there, spelled as
    // neighborhoodEffectsFile registers it.
    list.root.kind = 7;
    list.root.name = "EffectsList";
    sg::RecordValue slot;
    slot.kind = 6;
    slot.name = "spout";
    slot.text = "nhood_puddle";
    list.root.children = {slot};
    // Runs parallel to the blocks below. The places in this order are the indices used above:
    // "fountain" at 2 has child 3, which is "spout".
    r.blockTypes = {kResourceNodeType, 0x65245517, kTransformId, kTransformId, kDataListId};
    r.blocks = {root, shape, transform("fountain", {0, 0, 0}, {3}), transform("spout", {2, 0, 1}, {}), list};
    return sg::writeRecord(r);
}

// The plumbob over a lived-in lot and the sky of day and night; the puddle the fountain lays.
Bytes neighborhoodEffectsFile() {
    using Builder = ts2::test::EffectsBuilder;
    Builder f;
    ts2::effects::ParticleFields gem;
    gem.flags = 2;
    gem.lifeMin = gem.lifeMax = 1;
    gem.rateCurve.values = {1};
    gem.period = 1;
    gem.sizeCurve.values = {3};
    gem.aspectCurve.values = {1.5f};
    gem.alphaCurve.values = {1};
    gem.rotationCurve.values = {0, 1};
    gem.spinMax = 1;
    gem.materialName = "nhood-plumbob";
    // The plumbob takes two effects. This one gives the place, four units up, and names the
    // second, which draws the gem; the name must match the one registered below.
    ts2::effects::MetaParticleFields over;
    over.volumeMin = over.volumeMax = {0, 0, 4};
    over.sizeCurve.values = {1};
    over.effectName = "fxNeighborhoodPlumbob_gem";
    f.effect("fxNeighborhoodPlumbob", 3).parts.push_back(Builder::part(2, f.add(over)));
    f.effect("fxNeighborhoodPlumbob_gem", 3).parts.push_back(Builder::part(1, f.add(gem)));

    // Two entries with their texts in parallel: index 0 is the day sky and 1 the night sky, which
    // is how the two parts below refer to them.
    f.kind11 = {5, 5};
    f.kind11Texts = {"nhood-sky-day", "nhood-sky-night"};
    auto day = Builder::part(11, 0, "daysky");
    // Both parts test the same bit, the day sky for set and the night sky for clear, so one of the
    // two holds at a time and never both.
    day.values.conditionMask = 1;
    day.values.conditionValue = 1;
    auto night = Builder::part(11, 1, "nightsky");
    night.values.conditionMask = 1;
    night.values.conditionValue = 0;
    f.effect("neighborhoodfxdaynight").parts = {day, night};

    Builder::Decal puddle;
    puddle.texture = "nhood-puddle";
    puddle.size.values = {6};
    puddle.alpha.values = {1};
    puddle.rotation.values = {0};
    // Registered under the name that the fountain's "EffectsList" gives.
    f.effect("nhood_puddle").parts.push_back(Builder::part(3, f.add(puddle), "puddle"));
    return f.bytes();
}

} // namespace

// Writes the install's files first and then those of the save folder. It adds to the effects
// package, the neighborhood package and the lots' packages, so whatever creates those has to run
// earlier.
void writeNeighborhoodView(const SampleInstall& s) {
    const fs::path data = s.install / "TSData";
    writeText(data / "Sys" / "NeighborhoodTerrain.ini", kTerrainIni);
    writeText(data / "Sys" / "Neighborhood.ini",
              "; how far lot imposters stand over the ground\r\nImposterZOffset=0.1\r\n");

    // The light maps the neighborhood's day and night states name.
    ts2::dbpf::PackageImage lighting;
    // Two maps that are easy to tell apart, a warm near-white and a dark blue, under neighbouring
    // instances.
    lighting.put({kPictureType, 0, 0x20, 0}, pngBytes(flat(32, 32, {235, 232, 225, 255})));
    lighting.put({kPictureType, 0, 0x21, 0}, pngBytes(flat(32, 32, {80, 85, 120, 255})));
    writePackage(data / "Res" / "Lighting" / "lighting.package", lighting);

    ts2::dbpf::PackageImage assets;
    // The two grass variants differ by a few steps of colour, enough to see which one was painted.
    putTexture(assets, "nhood-grass-00", 16, 8, 1, {70, 140, 60, 255});
    putTexture(assets, "nhood-grass-01", 16, 8, 1, {78, 148, 64, 255});
    putTexture(assets, "nhood-sand", 16, 8, 1, {214, 196, 146, 255});
    putTexture(assets, "nhood-cliff", 16, 8, 1, {120, 110, 104, 255});
    putTexture(assets, "nhood-road", 16, 8, 1, {58, 58, 62, 255});
    putTexture(assets, "neighborhood-water-1", 16, 8, 1, {36, 84, 168, 255});
    putTexture(assets, "neighborhood-underwater-gradient", 8, 8, 1, {20, 50, 110, 255});
    // Sky textures have six faces, one for each side of a cube; the flat surfaces around them have
    // one.
    putTexture(assets, "neighborhood-sky2-envcube", 8, 8, 6, {150, 190, 240, 255});
    putTexture(assets, "nhood-sky-day", 8, 8, 6, {140, 185, 245, 255});
    putTexture(assets, "nhood-sky-night", 8, 8, 6, {20, 24, 60, 255});
    putTexture(assets, "nhood-plumbob", 8, 8, 1, {40, 230, 40, 255});
    putTexture(assets, "nhood-puddle", 8, 8, 1, {60, 90, 200, 200});
    // The group "crown" has to be spelled alike in the shape and in the geometry, and the material
    // put below must have the name the shape gives. The bridge and the fountain follow the same
    // pattern.
    putPlainModel(assets, "nhood-tree", {{"crown", "nhood-leaves"}},
                  boxesGeometry("nhood-tree", {{"crown", {{{-1.5f, -1.5f, 0}, {1.5f, 1.5f, 8}}}}}));
    putMaterial(assets, "nhood-leaves", {30, 110, 40, 255});
    putPlainModel(assets, "0001-bridge", {{"deck", "nhood-planks"}},
                  boxesGeometry("0001-bridge", {{"deck", {{{-5, -2, 0}, {5, 2, 0.5f}}}}}));
    putMaterial(assets, "nhood-planks", {130, 90, 50, 255});
    putPlainModel(assets, "nhood-fountain", {{"basin", "nhood-stone"}},
                  boxesGeometry("nhood-fountain", {{"basin", {{{-1, -1, 0}, {1, 1, 1}}}}}));
    putMaterial(assets, "nhood-stone", {170, 170, 165, 255});
    // Comes after putPlainModel, which gives the fountain a plain node tree under this same key;
    // in the other order the plain one would take the place of the tree with the spout and its
    // effect.
    assets.setResource(modelKey(kResourceNodeType, "nhood-fountain_cres"), fountainNode());
    writePackage(data / "Res" / "Sims3D" / "Neighborhood.package", assets);

    ts2::dbpf::PackageImage catalog;
    // Instances just number the entries. What joins an entry to a placed object is the guid inside
    // it.
    catalog.put({kCatalogObjectType, kLocal, 1, 0}, catalogEntry(0x3A0E0001, "nhood-tree", "plants"));
    catalog.put({kCatalogObjectType, kLocal, 2, 0}, catalogEntry(0x3A0E0100, "nhood-fountain", "effects"));
    writePackage(data / "Res" / "Catalog" / "CANHObjects" / "Neighborhood.package", catalog);

    // A single resource is passed as a span of one over this local, so it has to stay alive until
    // the append returns.
    const auto effects = resourceOf({kEffectsType, 0x1C050000, 2, 0}, neighborhoodEffectsFile());
    ts2::dbpf::appendToPackage(data / "Res" / "Effects" / "effects.package", std::span(&effects, 1));

    const fs::path hood = s.saveFolder / "Neighborhoods" / "N001";
    // The view the neighborhood was left with: on lot 1, turned a little.
    Bytes view(115, std::byte{0});
    // Copies the float's bytes because offsets such as 81 and 89 are not aligned for a float.
    // Nothing checks the bounds: the highest offset used, 97, ends at byte 100 of 115.
    const auto put = [&](std::size_t at, float v) { std::memcpy(view.data() + at, &v, 4); };
    put(72, 450);
    put(81, 0.6f);
    // 310 is the middle of lot 1, which covers 300 to 320 both ways, and the 300 after the pair is
    // the height of the flat ground.
    put(89, 310);
    put(93, 310);
    put(97, 300);
    std::vector<ts2::dbpf::PackageImage::Resource> records{resourceOf({0xEC44BDDC, kLocal, 1, 0}, view)};
    // A family of one waiting in the family bin.
    ts2::fami::Family waiting;
    // Lot 0 stands for no home, as the lots are numbered from 1, and that is what places the
    // family in the bin.
    waiting.homeLot = 0;
    waiting.funds = 5000;
    waiting.members = {0x8D1E0001}; // a Sim of the sample (by GUID): the bin lists every family without a home
    records.push_back(resourceOf({ts2::fami::kType, kLocal, 2, 0}, ts2::fami::writeFamily(waiting)));
    // The texts go under the same instance as the family they describe: 2 for the newcomer and 1
    // for the household of lot 1.
    records.push_back(resourceOf({0x53545223, kLocal, 2, 0},
                                 ts2::str::writeTextList(textList("Newcomer", {"Newcomer", "Just moved to town."}))));
    records.push_back(resourceOf({0x53545223, kLocal, 1, 0},
                                 ts2::str::writeTextList(textList("Sample", {"Sample", "The couple of lot 1."}))));
    // Appended in one call after all the records are gathered, so the package is extended once.
    ts2::dbpf::appendToPackage(hood / "N001_Neighborhood.package", records);

    ts2::dbpf::PackageImage thumbnails;
    // The game's own kind of family picture: a JPEG with its alpha after it.
    const Picture couple = flat(16, 16, {220, 180, 60, 255});
    thumbnails.put({kFamilyPictureType, kLocal, 1, 0},
                   ts2::tga::encodeJpegAlfa(ts2::tga::Pixels{couple.width, couple.height, couple.rgba}));
    // Family 2's, the household waiting in the family bin, is its picture from the Sims' pictures.
    writePackage(hood / "Thumbnails" / "N001_FamilyThumbnails.package", thumbnails);

    ts2::dbpf::PackageImage saved;
    saved.put({kPictureType, kLocal, 0x35CA0002, 0}, pngBytes(flat(16, 16, {200, 120, 80, 255})));
    writePackage(s.saveFolder / "LotCatalog" / "cx_00000010.package", saved);

    const std::array<std::array<std::uint8_t, 4>, 3> markers{
        {{255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}}};
    // Lots are numbered from 1, so index 0 is N001_Lot1, shown in magenta and the one imposter
    // with a roof; lots 2 and 3 get cyan and yellow ground alone.
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const std::string stem = fmt::format("N001_Lot{}", i + 1);
        addLotImposter(hood / "Lots" / (stem + ".package"), stem, markers[i], i == 0);
    }
}

} // namespace sample
