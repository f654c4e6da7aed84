// The face data of the install and the faces of Sims born or made on the lot, over the tiny face
// kit: base faces of 4 × 4 vertices (3 × 3 at level of detail 15) behind skin part sets, the
// regions "eyes", "mouth", "hairneck" and "normals", a face record, skeletons with grips, face
// overlays and a face template.

#include "scene/newborn_face_shape.hpp"

#include "formats/binary_reader.hpp"
#include "formats/package_writer.hpp"
#include "formats/scenegraph_material.hpp"
#include "scene/assets.hpp"
#include "sim/face_assets_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace ts2::scene {
namespace {

namespace ff = test::facefixture;
namespace sgr = scenegraph;
using Bytes = std::vector<std::byte>;

// Turns a call into its error text so that tables can compare it. An empty string means that
// nothing was thrown; exceptions other than std::runtime_error pass through and fail the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Writes a face kit to a temporary folder and opens it as an install. The members' order matters:
// the kit is made from the options declared before it, and on destruction the assets go first and
// the folder they were opened on goes last.
struct KitInstall {
    test::TempFolder folder;
    ff::Options options;
    ff::Kit kit;
    // Held by pointer because it can be created only after the kit's files are on disk.
    std::unique_ptr<Assets> assets;

    // The change gets the kit after it is made and before it is written, so whatever a test alters
    // there is what the assets find on opening.
    explicit KitInstall(ff::Options o = {}, const std::function<void(ff::Kit&)>& change = {})
        : options(std::move(o)), kit(ff::makeKit(options)) {
        if (change) change(kit);
        test::writeFaceKit(folder.path(), kit);
        assets = std::make_unique<Assets>(folder.path());
    }
};

// Gives the geometry of a base face by age index and gender index, turning both into the flags
// that baseFaceNode takes. ASSERT can't be used in a function that returns a value, so a failure
// is recorded and an empty geometry lets the test run on.
FaceGeometry baseGeometry(Assets& assets, int age, int gender, bool lod15 = false) {
    const auto mesh = nodeMesh(assets, baseFaceNode(assets, faceAgeFlags(age), faceGenderFlags(gender), lod15, ""));
    EXPECT_TRUE(mesh);
    auto geometry = mesh ? faceGeometry(*mesh) : std::nullopt;
    EXPECT_TRUE(geometry);
    return geometry ? *geometry : FaceGeometry({0, 0, 0}, {0, 0}, {});
}

// Reads the template sets straight from the kit's catalog, as madeFaceShape and its relatives take
// their templates as an argument and don't look them up in the assets.
std::vector<CatalogPart> kitTemplates(const ff::Kit& kit) {
    std::vector<CatalogPart> out;
    for (const auto& [key, bytes] : kit.catalog)
        if (key.type == ff::kTemplateSet) out.push_back(readCatalogPart(key, propertyset::textMap(bytes)));
    return out;
}

// --- The face record.

struct RecordWriter {
    // Builds the bytes of a face record by hand, so that the tests can write counts and lengths
    // that don't fit the data. Each call returns the writer, which allows chaining.
    Bytes bytes;
    // Four bytes, lowest first; floats are passed in as their bits.
    RecordWriter& word(std::uint32_t w) {
        for (int k = 0; k < 4; ++k) bytes.push_back(std::byte((w >> (8 * k)) & 0xFF));
        return *this;
    }
    // A string is a length word followed by its characters, without a closing zero.
    RecordWriter& text(std::string_view s) {
        word(static_cast<std::uint32_t>(s.size()));
        for (const char c : s) bytes.push_back(std::byte(c));
        return *this;
    }
    // A pair is four strings: the first and second region whose gap is measured, then the raised
    // and the lowered region.
    RecordWriter& pair(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
        return text(a).text(b).text(c).text(d);
    }
};

TEST(FaceRecord, BytesReadOrRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
        std::size_t pairs = 0, ranges = 0;
    };
    // The whole layout once: a leading word, the pair count and its pairs, the range count, and
    // for the range an age, a gender, two region names and the low and high limits.
    const auto good = RecordWriter{}
                          .word(7)
                          .word(1)
                          .pair("eyes", "mouth", "mouth", "nose")
                          .word(1)
                          .word(5)
                          .word(1)
                          .text("eyes")
                          .text("mouth")
                          .word(std::bit_cast<std::uint32_t>(-0.5f))
                          .word(std::bit_cast<std::uint32_t>(0.25f))
                          .bytes;
    auto extra = good;
    extra.insert(extra.end(), {std::byte{1}, std::byte{2}, std::byte{3}});
    // Ends in the middle of the high limit, so the reader runs out of data inside the last float
    // and not at a count.
    auto cutFloat = good;
    cutFloat.resize(cutFloat.size() - 2);
    // Counts are held against the bytes left before anything is read. A pair takes at least 16
    // bytes, its four length words, so 12 bytes refuse a count of 1; with 16 bytes the count
    // passes and the string length of 99 is what fails. A range takes at least 24 bytes, so 16
    // can't hold two.
    const Case cases[] = {
        {"a record", good, "", 1, 1},
        {"bytes after the ranges", extra, "", 1, 1},
        {"no pairs and no ranges", RecordWriter{}.word(0).word(0).word(0).bytes, "", 0, 0},
        {"a pair count of 1 with 12 bytes after it", RecordWriter{}.word(0).word(1).word(0).word(0).word(0).bytes,
         "BinaryReader: bad count 1"},
        {"a string longer than the bytes left", RecordWriter{}.word(0).word(1).word(99).word(0).word(0).word(0).bytes,
         "BinaryReader: bad count 99"},
        {"a huge pair count", RecordWriter{}.word(0).word(0xFFFFFFF0).bytes, "BinaryReader: bad count 4294967280"},
        {"a range count past the bytes", RecordWriter{}.word(0).word(0).word(2).word(0).word(0).word(0).word(0).bytes,
         "BinaryReader: bad count 2"},
        {"a range cut in its floats", cutFloat, "BinaryReader: unexpected end of data"},
        {"a first word cut short", Bytes(3), "BinaryReader: unexpected end of data"},
    };
    for (const auto& c : cases) {
        FaceInfo info;
        EXPECT_EQ(errorOf([&] { info = readFaceRecord(c.bytes); }), c.error) << c.what;
        // A refused record leaves info empty, so there is nothing more to compare.
        if (!c.error.empty()) continue;
        EXPECT_EQ(info.pairs.size(), c.pairs) << c.what;
        EXPECT_EQ(info.ranges.size(), c.ranges) << c.what;
        // The reader that takes just the pairs has to agree with the full one on the same bytes.
        EXPECT_EQ(readFacePairs(c.bytes).size(), c.pairs) << c.what;
    }
    const auto info = readFaceRecord(good);
    EXPECT_EQ(info.pairs[0].firstRegion, "eyes");
    EXPECT_EQ(info.pairs[0].secondRegion, "mouth");
    EXPECT_EQ(info.pairs[0].raisedRegion, "mouth");
    EXPECT_EQ(info.pairs[0].loweredRegion, "nose");
    EXPECT_EQ(info.ranges[0].ageIndex, 5u);
    EXPECT_EQ(info.ranges[0].gender, 1u);
    EXPECT_EQ(info.ranges[0].low, -0.5f);
    EXPECT_EQ(info.ranges[0].high, 0.25f);
}

// A damaged record is passed over and the next one is used; if none can be read the result is
// empty, and no error reaches the caller.
TEST(FaceRecord, TheFirstReadableRecordOfTheSkins) {
    KitInstall damaged({}, [](ff::Kit& kit) {
        // Announces nine pairs and then ends, so this record fails on its pair count.
        kit.skins.setResource({ff::kFaceRecord, ff::kShared, 1, 0}, RecordWriter{}.word(0).word(9).bytes);
        kit.skins.put({ff::kFaceRecord, ff::kShared, 2, 0},
                      RecordWriter{}.word(0).word(1).pair("a", "b", "c", "d").word(0).bytes);
    });
    const auto info = faceInfo(*damaged.assets);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->pairs.size(), 1u);
    EXPECT_EQ(info->pairs[0].firstRegion, "a");
    KitInstall none({}, [](ff::Kit& kit) { kit.skins.setResource({ff::kFaceRecord, ff::kShared, 1, 0}, Bytes(2)); });
    EXPECT_FALSE(faceInfo(*none.assets));
}

// --- Numbers and names.

TEST(FaceNames, NumbersLod15NamesAndFaceSkeletons) {
    // Numbers follow C's rules for a base given by prefix: 0x for hexadecimal, a leading 0 for
    // octal. Reading stops at the first character that doesn't fit, so "12abc" is 12 and "08" is
    // 0, as 8 is no octal digit. Text without a number gives 0, and a value too large stops at
    // 0xFFFFFFFF.
    const std::pair<const char*, std::uint32_t> numbers[] = {
        {"0x20", 32}, {"0X1f", 31}, {"010", 8}, {"12abc", 12}, {"0", 0},
        {"08", 0},    {"0x", 0},    {"abc", 0}, {"", 0},       {"99999999999", 0xFFFFFFFF}};
    for (const auto& [text, value] : numbers) EXPECT_EQ(propertyNumber({{"k", text}}, "k"), value) << text;
    EXPECT_EQ(propertyNumber({}, "k"), 0u);

    // The second argument is the place of the insertion, which is why the position of a "_" can be
    // passed in directly: npos, for a name without one, gives an empty name and not an exception.
    EXPECT_EQ(withLod15("abc_def", 3), "abcLOD15_def");
    EXPECT_EQ(withLod15("abc_def", 0), "LOD15abc_def");
    EXPECT_EQ(withLod15("abc_def", std::string::npos), "");

    // Index 3 is the adult, and ages 5 and 7 use the adult's face skeleton as well. From age 2 on
    // the name also depends on the gender, 1 or 2.
    const std::tuple<int, std::uint32_t, const char*> skeletons[] = {
        {0, 1, "puFace_cres"}, {1, 2, "cuFace_cres"}, {2, 1, "tfFace_cres"}, {2, 2, "tmFace_cres"},
        {3, 1, "afFace_cres"}, {4, 2, "emFace_cres"}, {5, 2, "amFace_cres"}, {7, 1, "afFace_cres"}};
    for (const auto& [age, gender, name] : skeletons) EXPECT_EQ(faceSkeletonName(age, gender), name);
}

// --- Face data of the skins.

TEST(FaceData, SkinPartsThatServeAsBaseFaces) {
    // A skin part serves as a base face when its category has 0x80, its outfit has 2 and its
    // species is one of people. Each added part varies one of these, so the parts kept show which
    // values count: species 0, 3 or none pass, and numbers written as text count like real ones.
    KitInstall install({}, [](ff::Kit& kit) {
        const auto part = [&](std::uint32_t instance, std::vector<ff::Property> properties) {
            kit.skins.put({ff::kPartSet, ff::kShared, instance, 0}, ff::propertySetBytes(properties));
        };
        part(1, {{"category", 0x80u}, {"outfit", 2u}, {"species", 2u}}); // a dog's
        part(2, {{"category", 0x80u}, {"outfit", 2u}, {"species", 0u}});
        part(3, {{"category", 0x80u}, {"outfit", 2u}});
        part(4, {{"category", 0x08u}, {"outfit", 2u}});
        part(5, {{"category", 0x80u}, {"outfit", 8u}});
        part(6, {{"category", std::string("0x80")}, {"outfit", std::string("0x2")}, {"species", 3u}});
    });
    const auto parts = faceParts(*install.assets);
    std::vector<std::uint32_t> extra;
    // The added parts use instances below 0x4000, which tells them from the twelve of the kit
    // itself.
    for (const auto& part : parts)
        if (part.key.instance < 0x4000) extra.push_back(part.key.instance);
    EXPECT_EQ(parts.size(), 12u + 3u);
    EXPECT_EQ(extra, (std::vector<std::uint32_t>{2, 3, 6}));
}

TEST(FaceData, RegionMasksOfAnAgeAndLevelOfDetail) {
    KitInstall install({}, [](ff::Kit& kit) {
        // Stores a region's property set and its reference list under the same group and instance,
        // which is how the two are found as belonging together.
        const auto region = [&](std::uint32_t instance, std::vector<ff::Property> properties,
                                std::vector<dbpf::ResourceKey> references) {
            kit.firstSkins.put({ff::kRegionSet, 1, instance, 0}, ff::propertySetBytes(properties));
            kit.firstSkins.put({ff::kReferences, 1, instance, 0}, ff::referenceListBytes(references));
        };
        const auto eyesShape = ff::sharedKey(ff::kShape, "eyes_region_shpe");
        // Before the kit's own sets: a set of species 0 and one without a shape don't take the
        // name; a teen-only set is not an adult's.
        region(1, {{"name", std::string("mouth")}, {"age", 0x3Fu}, {"species", 0u}}, {eyesShape});
        // Its one reference is a material, so there is no shape to take a mask from; the name
        // "eyes" must stay free for the kit's own set.
        region(2, {{"name", std::string("eyes")}, {"age", 0x3Fu}}, {ff::sharedKey(ff::kMaterial, "x_txmt")});
        region(3, {{"name", std::string("teen")}, {"age", 4u}}, {eyesShape});
        // A region whose mesh has no mask element is there with no points.
        kit.models.put(ff::sharedKey(ff::kMesh, "plain_gmdc"),
                       ff::meshBytes("plain_gmdc", {0, 0, 0}, {0, 0, 1}, {0.5f, 0.5f}, {}, {0}));
        kit.models.put(ff::sharedKey(ff::kNode, "plain_gmnd"), ff::faceNodeBytes("plain_gmdc"));
        kit.models.put(ff::sharedKey(ff::kShape, "plain_shpe"), ff::shapeBytes("plain_shpe", {{0, "plain_gmnd"}}));
        region(4, {{"name", std::string("plain")}, {"age", std::string("0x8")}},
               {ff::sharedKey(ff::kShape, "plain_shpe")});
    });
    // The 8 is the adult's flag, so the set with age 4 is missing from the names. "plain" is
    // listed because its age, written as the text "0x8", is read as a number.
    const auto masks = cornerMasks(*install.assets, 8, false);
    std::vector<std::string> names;
    for (const auto& [name, points] : masks) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"eyes", "hairneck", "mouth", "normals", "plain"}));
    EXPECT_TRUE(masks.at("plain").empty());
    // The kit's mouth (not the eyes mesh of the species-0 set): a point a corner of weight above 0.
    const auto corners = ff::gridCorners(4);
    const auto uvs = ff::gridUvs(4);
    std::size_t mouth = 0;
    // Masks hold a point a corner, not a vertex: the 4 × 4 grid has 16 vertices but 9 × 2 × 3 = 54
    // corners, and a shared vertex is counted once for each corner that uses it.
    for (const auto c : corners) mouth += ff::regionByte("mouth", uvs[2 * c], uvs[2 * c + 1]) != 0;
    EXPECT_EQ(masks.at("mouth").size(), mouth);
    for (const auto& p : masks.at("eyes")) {
        // Compared exactly, so the test multiplies by 1/255 as a float; dividing by 255 could
        // round differently in the last bit.
        EXPECT_EQ(p.weight, static_cast<float>(ff::regionByte("eyes", p.u, p.v)) * (1.0f / 255.0f));
        EXPECT_GE(p.weight, 0.0001f);
    }
    EXPECT_TRUE(cornerMasks(*install.assets, 4, false).contains("teen"));
    // Level of detail 15 takes the meshes named with "LOD15" before the first "_".
    const auto lod15 = cornerMasks(*install.assets, 8, true);
    const auto lodUvs = ff::gridUvs(3);
    ASSERT_TRUE(lod15.contains("eyes"));
    // A 3 × 3 grid has u at 0, 0.5 and 1, where the full 4 × 4 grid has thirds, so a mask from the
    // wrong mesh would show at once.
    for (const auto& p : lod15.at("eyes")) EXPECT_TRUE(p.u == 0 || p.u == 0.5f || p.u == 1) << p.u;
    // A region without a mesh for level of detail 15 is left out there; it doesn't fall back to
    // the full mesh.
    EXPECT_FALSE(lod15.contains("plain"));
}

TEST(FaceData, BaseFacesAndSkinFaceMaterials) {
    KitInstall install({}, [](ff::Kit& kit) {
        // An adult woman of a skin tone of her own, whose shape has no "_untagged" twin, whose
        // part has no "shapekeyidx" (its first reference is the shape) and whose material is
        // that of the elder woman.
        kit.skins.put({ff::kPartSet, 1, 7, 0}, ff::propertySetBytes({{"age", 8u},
                                                                     {"gender", 1u},
                                                                     {"category", 0x80u},
                                                                     {"outfit", 2u},
                                                                     {"skintone", std::string("tone-b")},
                                                                     {"override0resourcekeyidx", 1u}}));
        // The shape points at the elder's node, so a face found through this part is recognized by
        // the elder's mesh name.
        kit.models.put(ff::sharedKey(ff::kShape, "special_shpe"),
                       ff::shapeBytes("special_shpe", {{0, "efface_base_gmnd"}}));
        kit.skins.put({ff::kReferences, 1, 7, 0},
                      ff::referenceListBytes(std::vector{ff::sharedKey(ff::kShape, "special_shpe"),
                                                         ff::sharedKey(ff::kMaterial, "efface_base_txmt")}));
    });
    auto& assets = *install.assets;
    const auto parts = faceParts(assets);
    // Names the face that was found by the mesh its node links to. A face that isn't found gives
    // an empty key, which can't equal any of the expected ones.
    const auto node = [&](std::uint32_t age, std::uint32_t gender, bool lod15, const std::string& tone) {
        const auto bytes = findBaseFaceNode(assets, parts, age, gender, lod15, tone);
        return bytes ? sgr::readLinks(*bytes).links.at(0) : dbpf::ResourceKey{};
    };
    EXPECT_EQ(node(8, 1, false, ""), ff::sharedKey(ff::kMesh, "afface_base_gmdc"));
    EXPECT_EQ(node(8, 1, true, ""), ff::sharedKey(ff::kMesh, "afface_base_lod15_gmdc"));
    EXPECT_EQ(node(8, 2, false, ""), ff::sharedKey(ff::kMesh, "amface_base_gmdc"));
    // Level of detail 15 is found through the "_untagged" twin of the part's shape, not through a
    // part of its own; the toddler and the adult are both reached that way.
    EXPECT_EQ(node(32, 1, true, ""), ff::sharedKey(ff::kMesh, "bfface_base_lod15_gmdc"));
    EXPECT_EQ(node(8, 1, false, "tone-b"), ff::sharedKey(ff::kMesh, "efface_base_gmdc"));
    // Tones are compared byte for byte: another case falls back to the first of the age.
    EXPECT_EQ(node(8, 1, false, "TONE-B"), ff::sharedKey(ff::kMesh, "afface_base_gmdc"));
    // Without "_untagged" in its shape's name there is no level-of-detail-15 face.
    EXPECT_FALSE(findBaseFaceNode(assets, parts, 8, 1, true, "tone-b"));
    EXPECT_FALSE(findBaseFaceNode(assets, parts, 64, 1, false, ""));
    EXPECT_FALSE(findBaseFaceNode(assets, parts, 8, 4, false, ""));
    // The shorter calls look up the face parts themselves and must give the same bytes as the
    // search over a list passed in.
    EXPECT_EQ(baseFaceNode(assets, 8, 1, false, ""), findBaseFaceNode(assets, parts, 8, 1, false, ""));
    EXPECT_EQ(faceModel(assets, 8, 1, false, ""), baseFaceNode(assets, 8, 1, false, ""));

    const auto material = [&](const std::string& tone) {
        // The material's name inside its definition tells whose material was taken; none found
        // gives an empty name.
        const auto bytes = skinFaceMaterial(assets, 8, 1, tone);
        return bytes ? sgr::readMaterialDefinition(*bytes).name : std::string();
    };
    EXPECT_EQ(material(""), "afface_base_txmt");
    // The skin face material compares tones without case.
    EXPECT_EQ(material("TONE-B"), "efface_base_txmt");
    EXPECT_EQ(skinFace(assets, 8, 1, "tone-b"), skinFaceMaterial(assets, 8, 1, "TONE-B"));
    EXPECT_FALSE(skinFaceMaterial(assets, 64, 1, ""));
}

TEST(FaceData, FaceTemplates) {
    KitInstall install;
    auto& assets = *install.assets;
    auto templates = kitTemplates(install.kit);
    ASSERT_EQ(templates.size(), 1u);
    // Age and gender are flags here, as in the sets: 8 for the adult and 1 for a woman.
    const auto mesh = faceTemplateMesh(assets, templates, ff::kTemplateFamily, 8, 1, false);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, "kit_facetemplate_gmdc");
    // The smaller mesh is found by name alone, with "LOD15" put before the first "_" of the
    // template mesh's name.
    const auto lod15 = faceTemplateMesh(assets, templates, ff::kTemplateFamily, 8, 1, true);
    ASSERT_TRUE(lod15);
    EXPECT_EQ(lod15->name, "kitLOD15_facetemplate_gmdc");
    // Not the family as the set writes it, not of another species, age or gender.
    EXPECT_FALSE(faceTemplateMesh(assets, templates, "0000000a-0000-0000-0000-00000000face", 8, 1, false));
    EXPECT_FALSE(faceTemplateMesh(assets, templates, ff::kTemplateFamily, 64, 1, false));
    auto dog = templates;
    dog[0].species = 2;
    EXPECT_FALSE(faceTemplateMesh(assets, dog, ff::kTemplateFamily, 8, 1, false));
    // A template whose property set has no "shapekeyidx" has no mesh.
    KitInstall noIndex({}, [](ff::Kit& kit) {
        // Family, age and gender still match, so the absent shape index is the one thing that can
        // keep the mesh from being found.
        kit.catalog[0].second = ff::propertySetBytes(
            {{"family", std::string("0000000a-0000-0000-0000-00000000face")}, {"age", 8u}, {"gender", 3u}});
    });
    EXPECT_FALSE(faceTemplateMesh(*noIndex.assets, kitTemplates(noIndex.kit), ff::kTemplateFamily, 8, 1, false));
}

// faceGeometry answers with nothing when the mesh has unusable data, so that later code can index
// positions and texture coordinates by corner without checking again.
TEST(FaceData, GeometryRefusedWhenItCantBeUsed) {
    const auto uvs = ff::gridUvs(4);
    const auto positions = ff::gridPositions(4, 3, 1);
    const auto corners = ff::gridCorners(4);
    struct Case {
        const char* what;
        Bytes mesh;
        bool made;
    };
    auto nan = positions;
    // Float 7 is the y of vertex 2, as 7 = 3 × 2 + 1; a single bad coordinate is enough to refuse
    // the mesh.
    nan[7] = std::nanf("");
    auto past = corners;
    // The vertices are numbered 0 to 15, so 16 is the smallest number out of range.
    past[4] = 16;
    // Two floats fewer leave the last of the 16 vertices without a texture coordinate.
    const std::vector<float> shortUvs(uvs.begin(), uvs.end() - 2);
    auto noGroup = sgr::readRecord(ff::meshBytes("m", positions, {}, uvs, {}, corners));
    // Changes the kind of the mesh's one group, so that no group of triangles is left to take
    // corners from.
    std::get<sgr::GeometryDataBlock>(noGroup.blocks[0]).groups[0].kind = 1;
    auto noLinkage = sgr::readRecord(ff::meshBytes("m", positions, {}, uvs, {}, corners));
    std::get<sgr::GeometryDataBlock>(noLinkage.blocks[0]).groups[0].linkage = 1;
    const Case cases[] = {
        {"a grid", ff::meshBytes("m", positions, {}, uvs, {}, corners), true},
        {"a corner naming vertex 16 of 16", ff::meshBytes("m", positions, {}, uvs, {}, past), false},
        {"a position that isn't a number", ff::meshBytes("m", nan, {}, uvs, {}, corners), false},
        {"fewer texture places than vertices", ff::meshBytes("m", positions, {}, shortUvs, {}, corners), false},
        {"no positions", ff::meshBytes("m", {}, {}, uvs, {}, corners), false},
        {"no triangle group", sgr::writeRecord(noGroup), false},
        {"a group without its linkage", sgr::writeRecord(noLinkage), false},
    };
    for (const auto& c : cases) {
        const auto geometry = faceGeometry(sgr::readMesh(c.mesh));
        EXPECT_EQ(geometry.has_value(), c.made) << c.what;
        if (!geometry) continue;
        EXPECT_EQ(geometry->vertexCount(), 16u);
        EXPECT_EQ(geometry->corners, corners);
        ASSERT_EQ(geometry->byU.size(), 16u);
        // The grid has just 4 different values of u among 16 vertices, so a strictly rising list
        // also proves that ties in u are broken by something else and that no entry appears twice.
        for (std::size_t i = 1; i < geometry->byU.size(); ++i) EXPECT_LT(geometry->byU[i - 1], geometry->byU[i]);
    }
}

// The distance counts in u and in v separately and to both sides: 0.00009 away is a match and
// 0.00011 is not.
TEST(FaceData, TextureCoordinatesMatchWithinATenThousandth) {
    // Vertex 0 is the one aimed at, vertex 1 has the same u but another v, and vertex 2 lies just
    // outside the tolerance in u.
    const FaceGeometry geometry({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0.5f, 0.5f, 0.5f, 0.7f, 0.50015f, 0.5f}, {0, 1, 2});
    struct Case {
        float du, dv;
        bool matches;
    };
    for (const auto& c : {Case{0, 0, true}, Case{0.00009f, 0, true}, Case{0, -0.00009f, true}, Case{0.00011f, 0, false},
                          Case{0, 0.00011f, false}}) {
        const auto weights = geometry.vertexWeights(std::vector<MaskPoint>{{0.5f + c.du, 0.5f + c.dv, 0.75f}});
        EXPECT_EQ(weights[0], c.matches ? 0.75f : 0.0f) << c.du << " " << c.dv;
        // The vertex 0.00015 further in u lies in the search window but doesn't match.
        if (c.du <= 0) {
            // Checked only for points that don't move toward vertex 2: one moved by 0.00009 would
            // be 0.00006 away from it and rightly match it.
            EXPECT_EQ(weights[2], 0.0f);
        }
    }
    // A later point of the same place wins.
    const auto weights =
        geometry.vertexWeights(std::vector<MaskPoint>{{0.5f, 0.7f, 0.25f}, {0.5f, 0.7f, 1.0f}, {0.9f, 0.9f, 1}});
    // Vertex 1 is given 0.25 and then 1, and keeps the 1; the third point lies near no vertex and
    // changes nothing.
    EXPECT_EQ(weights, (std::vector<float>{0, 1, 0}));

    faceshape::PointList list;
    list.pairs = {{{1, 2, 3}, {}}, {{0, 0, 1}, {}}, {{4, 4, 4}, {}}};
    // Corners 0 and 2 both use vertex 0, with offsets (1, 2, 3) and (4, 4, 4). The result (4, 4,
    // 4) shows that offsets replace each other; a sum would give (5, 6, 7).
    const FaceGeometry shared({0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, 0});
    // A vertex of several corners keeps its last corner's offset.
    EXPECT_EQ(shared.offsetPositions(list), (std::vector<float>{4, 4, 4, 1, 1, 2}));
}

// --- Newborn positions.

// Four vertices of two regions: "a" (vertices 0, 1) higher than "b" (vertices 2, 3), and a
// "hairneck" vertex 3 of a small weight.
struct Blend {
    // Each vertex has a u of its own, 0.1 to 0.4, so a mask point addresses exactly one of them.
    // Vertices 1 and 2 are used by two corners each, which gives six corners in all.
    FaceGeometry geometry{
        {0, 0, 2, 0, 0, 2, 0, 0, 1, 0, 0, 1}, {0.1f, 0, 0.2f, 0, 0.3f, 0, 0.4f, 0}, {0, 1, 2, 1, 2, 3}};
    CornerMasks masks{
        {"a", {{0.1f, 0, 1}, {0.2f, 0, 1}}}, {"b", {{0.3f, 0, 1}, {0.4f, 0, 0.5f}}}, {"c", {{0.4f, 0, 1}}}};
    FaceInfo info;
    RegionParents parents;
    faceshape::PointList first, second;

    Blend() {
        // Offsets are stored a corner, so both parents need six pairs. The first parent's stay at
        // zero, which makes it equal to the base face, while the second's move y by 0.5 and z by
        // 0.25.
        first.pairs.resize(6);
        second.pairs.resize(6);
        for (auto& p : second.pairs) p.first = {0, 0.5f, 0.25f};
    }
    std::vector<float> positions() {
        // The context points at this object's own members and is made anew for every call, so a
        // test can change the record, masks or parents first and then ask for the positions. It
        // asks for age index 3 and gender 1.
        return newbornFacePositions(geometry, first, second, {3, 1, &info, &masks, &parents});
    }
};

TEST(NewbornFace, GapsKeptWithinTheirRanges) {
    struct Case {
        const char* what;
        std::vector<FacePairRange> ranges;
        // Height offsets appear as the third of every three floats: vertex 0 has its height at 2,
        // vertex 2 at 8 and vertex 3 at 11.
        float moved; // the change of vertex 2's height (of weight 1 in "b")
        float movedA;
    };
    // The defaults match the age and gender that Blend asks for, so a case that names another one
    // tests that the range is skipped.
    const auto range = [](float low, float high, std::uint32_t age = 3, std::uint32_t gender = 1) {
        return FacePairRange{age, gender, "a", "b", low, high};
    };
    // The gap of "a" (z 2) over "b" (corners 2, 4 of vertex 2 and corner 5 of weight 0.5 don't
    // count): 2 - 1 = 1.
    const Case cases[] = {
        {"no range: only beyond 9999", {}, 0, 0},
        {"a gap equal to the high limit", {range(0, 1)}, 0, 0},
        {"a gap above it: the raised region moves by the excess", {range(0, 0.75f)}, 0.25f, 0},
        {"a gap below the low limit: the lowered region moves", {range(1.5f, 3)}, 0, -0.5f},
        {"the last of several ranges counts", {range(0, 0.75f), range(0, 0.5f)}, 0.5f, 0},
        {"a range of another age", {range(0, 0.5f, 2)}, 0, 0},
        {"a range of another gender", {range(0, 0.5f, 3, 0)}, 0, 0},
    };
    for (const auto& c : cases) {
        Blend blend;
        // "b" is the raised region and "a" the lowered one. No parents are listed, so both regions
        // come from the first parent, whose offsets are zero, and any movement seen below comes
        // from the gap alone.
        blend.info.pairs = {{"a", "b", "b", "a"}};
        blend.info.ranges = c.ranges;
        const auto out = blend.positions();
        // With a high limit of 0.75 the gap of 1 is too large by 0.25, so "b" goes up by 0.25 and
        // vertex 2 ends at 1.25.
        EXPECT_FLOAT_EQ(out[8], 1 + c.moved) << c.what;
        EXPECT_FLOAT_EQ(out[2], 2 + c.movedA) << c.what;
        // Vertex 3 of weight 0.5 moves by half.
        EXPECT_FLOAT_EQ(out[11], 1 + c.moved / 2) << c.what;
        // Measures the result with regionMeanZ itself. Vertex 3 moves by half, but at weight 0.5
        // it doesn't count in the mean, so the gap changes by the full amount.
        EXPECT_FLOAT_EQ(regionMeanZ(blend.geometry, out, blend.geometry.vertexWeights(blend.masks.at("a"))) -
                            regionMeanZ(blend.geometry, out, blend.geometry.vertexWeights(blend.masks.at("b"))),
                        1 - c.moved + c.movedA)
            << c.what;
    }
}

TEST(NewbornFace, RegionsBlendOnceFromTheirParent) {
    {
        // A record without pairs leaves the base face.
        Blend blend;
        EXPECT_EQ(blend.positions(), blend.geometry.positions);
    }
    {
        // A pair whose second region has no mask blends neither region.
        Blend blend;
        blend.info.pairs = {{"a", "missing", "a", "a"}};
        EXPECT_EQ(blend.positions(), blend.geometry.positions);
    }
    {
        // Regions come from the first parent unless the list's first entry of their name says
        // otherwise; a region named by two pairs is blended once.
        Blend blend;
        // The raised and lowered names are empty, so no height correction can mix with the
        // blending under test.
        blend.info.pairs = {{"a", "b", "", ""}, {"b", "a", "", ""}};
        // True stands for the first parent and false for the second. "b" is listed twice and its
        // first entry, false, decides.
        blend.parents = {{"b", false}, {"b", true}, {"a", true}};
        for (auto& p : blend.first.pairs) p.first = {1, 0, 0};
        const auto out = blend.positions();
        EXPECT_FLOAT_EQ(out[0], 1);    // "a" from the first parent
        EXPECT_FLOAT_EQ(out[7], 0.5f); // "b" from the second
        EXPECT_FLOAT_EQ(out[8], 1.25f);
        // Vertex 3 at weight 0.5: halfway, once.
        EXPECT_FLOAT_EQ(out[10], 0.25f);
        EXPECT_FLOAT_EQ(out[11], 1.125f);
    }
    {
        // A "hairneck" vertex of weight 0.0001 takes the base position back.
        Blend blend;
        blend.info.pairs = {{"a", "b", "", ""}};
        blend.parents = {{"b", false}};
        blend.masks["hairneck"] = {{0.4f, 0, 0.0001f}};
        const auto out = blend.positions();
        // Vertex 2 isn't in "hairneck" and keeps the second parent's offset, which shows that just
        // the marked vertex goes back.
        EXPECT_FLOAT_EQ(out[7], 0.5f);
        // Floats 9 to 11 are vertex 3. Any weight above zero restores the whole base position; it
        // isn't a share in proportion to the weight.
        EXPECT_EQ(std::vector<float>(out.begin() + 9, out.end()), std::vector<float>({0, 0, 1}));
    }
}

// The mean runs over corners and not over vertices, so a vertex used by two corners weighs twice.
// The limit is 0.9: a weight of exactly that counts and 0.89 doesn't.
TEST(NewbornFace, RegionMeanHeightCountsCornersOfFullWeight) {
    const Blend blend;
    const std::vector<float> weights{1, 0.9f, 0.89f, 1};
    // Corners 0, 1, 3 (vertices 0, 1, 1) and 5 (vertex 3): (2 + 2 + 2 + 1) / 4.
    EXPECT_FLOAT_EQ(regionMeanZ(blend.geometry, blend.geometry.positions, weights), 7.0f / 4);
    // With no corner heavy enough the mean is 0, not a division by zero.
    EXPECT_EQ(regionMeanZ(blend.geometry, blend.geometry.positions, std::vector<float>(4, 0.5f)), 0.0f);
}

// The kit's parents: the first's eyes 0.02 higher and mouth 0.01 lower, the second's eyes 0.015
// lower (and 0.004 back) and mouth 0.012 higher; their whole faces a little apart in x.
TEST(NewbornFace, TheFaceShapeOfAKitNewborn) {
    KitInstall install;
    auto& assets = *install.assets;
    const auto first = ff::firstParentShape(), second = ff::secondParentShape();
    // False takes a region from the second parent and true from the first, so this child has one
    // region of each.
    const RegionParents regions{{"eyes", false}, {"mouth", true}};
    const auto shape = newbornFaceShape(assets, first, second, regions, "");
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->version, 5u);
    ASSERT_EQ(shape->lists.size(), 24u);
    std::size_t n = 0;
    // The order of the lists is part of the result: age 5 comes first and then 0 to 4, within each
    // age the genders, and within those the full face before level of detail 15. That makes 6 × 2
    // × 2 = 24 lists.
    for (const std::uint8_t age : {5, 0, 1, 2, 3, 4})
        for (const std::uint8_t gender : {0, 1})
            for (const std::uint8_t lod : {0, 15}) {
                const auto& list = shape->lists[n++];
                EXPECT_EQ(list.key, (std::array<std::uint8_t, 3>{age, gender, lod}));
                // An offset a corner: 3 × 3 cells of two triangles make 54 corners, and the 2 × 2
                // cells of the smaller grid make 24.
                EXPECT_EQ(list.pairs.size(), lod == 15 ? 24u : 54u);
            }

    // The baby boy: eyes of the second parent, mouth of the first raised by the gap's excess
    // over 0.05, hair and neck where the base face has them.
    const auto geometry = baseGeometry(assets, 5, 0);
    const auto& baby = *shape->findPoint(5, 0, 0);
    // Rebuilds the child's vertices from the stored offsets. Corners that share a vertex carry the
    // same offset, so it doesn't matter which of them writes last.
    const auto positions = [&] {
        std::vector<float> out = geometry.positions;
        for (std::size_t i = 0; i < geometry.corners.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                out[3 * geometry.corners[i] + k] =
                    geometry.positions[3 * geometry.corners[i] + k] + baby.pairs[i].first[k];
        return out;
    }();
    // Masks are asked by age flag, 32 for the baby, while the geometry and the lists use its age
    // index, 5.
    const auto masks = cornerMasks(assets, 32, false);
    const auto eyes = geometry.vertexWeights(masks.at("eyes"));
    const auto mouth = geometry.vertexWeights(masks.at("mouth"));
    const auto hairneck = geometry.vertexWeights(masks.at("hairneck"));
    const auto gap = regionMeanZ(geometry, positions, eyes) - regionMeanZ(geometry, positions, mouth);
    // The mouth is raised just far enough, so the gap ends at the limit of 0.05 itself and not
    // somewhere below it.
    EXPECT_NEAR(gap, 0.05f, 1e-5);
    const auto& parentSecond = *second.findPoint(5, 0, 0);
    const auto& parentFirst = *first.findPoint(5, 0, 0);
    // Not a number until the first mouth corner of full weight sets it; from then on the other
    // such corners must have moved by the same amount.
    float excess = std::nanf("");
    for (std::size_t i = 0; i < baby.pairs.size(); ++i) {
        const auto c = geometry.corners[i];
        // The order of these branches follows the code's: hair and neck undo whatever the regions
        // did, so they are asked first. Corners of partial weight in the eyes or mouth fall
        // through without a check of their offsets.
        if (hairneck[c] > 0) {
            EXPECT_EQ(baby.pairs[i].first, (std::array<float, 3>{0, 0, 0}));
        } else if (eyes[c] == 1) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(baby.pairs[i].first[k], parentSecond.pairs[i].first[k], 1e-6);
        } else if (mouth[c] == 1) {
            // The correction of the gap changes heights alone, so x still equals the parent's
            // value.
            EXPECT_NEAR(baby.pairs[i].first[0], parentFirst.pairs[i].first[0], 1e-6);
            const float moved = baby.pairs[i].first[2] - parentFirst.pairs[i].first[2];
            if (std::isnan(excess)) excess = moved;
            EXPECT_NEAR(moved, excess, 1e-6);
        } else if (eyes[c] == 0 && mouth[c] == 0) {
            EXPECT_EQ(baby.pairs[i].first, (std::array<float, 3>{0, 0, 0})); // in no pair's region
        }
        // The second half of every pair is the texture coordinate of its corner, stored along with
        // the offset.
        EXPECT_EQ(baby.pairs[i].second[0], geometry.uvs[2 * c]);
        EXPECT_EQ(baby.pairs[i].second[1], geometry.uvs[2 * c + 1]);
    }
    // Also fails when no mouth corner was met, because a comparison with a value that isn't a
    // number is false.
    EXPECT_GT(excess, 0.0f);
    // newbornShapePoints gives one such list.
    const auto info = faceInfo(assets);
    const NewbornFaceContext context{5, 0, &*info, &masks, &regions};
    const auto points = newbornShapePoints(geometry, parentFirst, parentSecond, context);
    ASSERT_EQ(points.size(), baby.pairs.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].first, baby.pairs[i].first);
}

// One misfit anywhere in a parent's 24 lists refuses the whole shape; there is no partial result.
// Each part below starts from a sound second parent and spoils one thing.
TEST(NewbornFace, NoFaceShapeFromParentsThatDontFit) {
    KitInstall install;
    auto& assets = *install.assets;
    const auto first = ff::firstParentShape();
    auto lacking = ff::secondParentShape();
    std::erase_if(lacking.lists, [](const faceshape::PointList& l) {
        return l.key == std::array<std::uint8_t, 3>{3, 1, 15};
    });
    EXPECT_FALSE(newbornFaceShape(assets, first, lacking, {}, ""));
    auto shorter = ff::secondParentShape();
    // The offsets are matched to the base face by position in the list, so a list one corner short
    // can't be used.
    shorter.lists[3].pairs.pop_back();
    EXPECT_FALSE(newbornFaceShape(assets, first, shorter, {}, ""));
    auto notNumbers = ff::secondParentShape();
    // Infinity is refused like a value that isn't a number, as it would spread into the means and
    // the blended positions.
    notNumbers.lists[0].pairs[0].first[1] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(newbornFaceShape(assets, first, notNumbers, {}, ""));
    EXPECT_FALSE(newbornFaceNormals(assets, first, notNumbers, {}, "", 5, 0, false));

    KitInstall noRecord({}, [](ff::Kit& kit) {
        kit.skins.setResource({ff::kFaceRecord, ff::kShared, 1, 0}, Bytes(1));
    });
    // An unreadable face record leaves no pairs and ranges to blend by: the shape and the normals
    // come back empty, and the grips as an empty list. None of the three throws.
    EXPECT_FALSE(newbornFaceShape(*noRecord.assets, first, ff::secondParentShape(), {}, ""));
    EXPECT_FALSE(newbornFaceNormals(*noRecord.assets, first, ff::secondParentShape(), {}, "", 3, 1, false));
    EXPECT_TRUE(
        newbornFaceGrips(*noRecord.assets, first, ff::secondParentShape(), {}, "", 3, 1, "auSkel_cres").empty());
}

TEST(NewbornFace, ABaseFaceNotMadeOfFloats) {
    KitInstall install({}, [](ff::Kit& kit) {
        const auto positions = ff::gridPositions(4, 5, 0);
        auto mesh = sgr::readRecord(
            ff::meshBytes("bmface_base_gmdc", positions, ff::flatNormals(16), ff::gridUvs(4), {}, ff::gridCorners(4)));
        // Changes the word that gives the first element's format and leaves the data alone, so the
        // mesh can still be read and the trouble appears when its floats are asked for.
        std::get<sgr::GeometryDataBlock>(mesh.blocks[0]).elements[0].words[3] = 4;
        kit.models.setResource(ff::sharedKey(ff::kMesh, "bmface_base_gmdc"), sgr::writeRecord(mesh));
    });
    auto& assets = *install.assets;
    // Reading the mesh must succeed, otherwise the next check wouldn't be about faceGeometry.
    const auto mesh = nodeMesh(assets, baseFaceNode(assets, 32, 2, false, ""));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(errorOf([&] { (void)faceGeometry(*mesh); }), "scenegraph: element is not made of floats");
    // The newborn's face shape lets the error reach the character file's writer; a made face
    // logs it and gives none.
    EXPECT_EQ(errorOf([&] { (void)newbornFaceShape(assets, ff::firstParentShape(), ff::secondParentShape(), {}, ""); }),
              "scenegraph: element is not made of floats");
    EXPECT_FALSE(madeFaceShape(assets, {}, "", ""));
}

// --- Made faces.

TEST(MadeFace, TemplatePositionsWhereTextureCoordinatesMatch) {
    KitInstall install;
    auto& assets = *install.assets;
    const auto templates = kitTemplates(install.kit);
    // An empty family means no template, which is a valid choice: the result is a complete shape
    // of 24 lists whose offsets are zero, not a missing shape.
    const auto empty = madeFaceShape(assets, templates, "", "");
    ASSERT_TRUE(empty);
    ASSERT_EQ(empty->lists.size(), 24u);
    for (const auto& list : empty->lists)
        for (const auto& p : list.pairs) EXPECT_EQ(p.first, (std::array<float, 3>{0, 0, 0}));

    const auto shape = madeFaceShape(assets, templates, ff::kTemplateFamily, "");
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->lists.size(), 24u);
    const auto geometry = baseGeometry(assets, 3, 1);
    const auto& list = *shape->findPoint(3, 1, 0);
    for (std::size_t i = 0; i < list.pairs.size(); ++i) {
        const auto c = geometry.corners[i];
        const float u = geometry.uvs[2 * c], v = geometry.uvs[2 * c + 1];
        // The kit's template has vertices in the eyes and mouth regions only, so the other
        // vertices find no partner and have to stay on the base face.
        const bool inTemplate = ff::regionByte("eyes", u, v) || ff::regionByte("mouth", u, v);
        // Where the kit puts a template vertex with these texture coordinates; for u = 1 and v = 0
        // that is (0.15, -0.1, 1.4).
        const std::array<float, 3> expected{(u - 0.5f) * 0.3f, -0.1f, 1.4f + v * 0.3f};
        for (int k = 0; k < 3; ++k) {
            const float now = geometry.positions[3 * c + k] + list.pairs[i].first[k];
            // The template's hair-line vertex is taken back by "hairneck".
            if (inTemplate) {
                EXPECT_NEAR(now, expected[k], 1e-6) << u << " " << v;
            } else {
                EXPECT_EQ(list.pairs[i].first[k], 0.0f) << u << " " << v;
            }
        }
    }

    // The mesh and the shape are made by separate calls and must agree: the base position plus the
    // stored offset is the mesh's position, corner by corner.
    const auto mesh = madeFaceMesh(assets, templates, ff::kTemplateFamily, "", 3, 1, false);
    ASSERT_TRUE(mesh);
    for (std::size_t i = 0; i < list.pairs.size(); ++i) {
        const auto c = geometry.corners[i];
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(mesh->positions[3 * c + k], geometry.positions[3 * c + k] + list.pairs[i].first[k]);
    }
    // A made face without a template keeps the base face, its normals too.
    const auto base = madeFaceMesh(assets, templates, "", "", 3, 1, false);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->positions, geometry.positions);
    // With nothing moved the stored normals are returned as they are and not worked out again from
    // the surface.
    EXPECT_EQ(base->normals, ff::flatNormals(16));
    // There is no age 6, and asking for it gives no mesh.
    EXPECT_FALSE(madeFaceMesh(assets, templates, "", "", 6, 1, false));
}

// Holds the quick search against the plain scan on random data that covers the awkward cases:
// vertices at the same place, near misses on both sides of the tolerance, and a vertex area taken
// back by "hairneck".
TEST(MadeFace, IndexedTemplateSearchEqualsTheScan) {
    // The seed is fixed, so a failure can be repeated with the same library.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, 40);
    // Goes beyond the tolerance of 0.0001 on purpose, so that some template vertices match their
    // partner and others just miss it.
    std::uniform_real_distribution<float> jitter(-0.00015f, 0.00015f);
    std::vector<float> positions, uvs, templatePositions, templateUvs;
    for (int i = 0; i < 600; ++i) {
        // There are 41 × 41 = 1681 places for 600 vertices, so many share one. There the two
        // searches must also agree on which of several candidates to take.
        const float u = static_cast<float>(cell(random)) / 40, v = static_cast<float>(cell(random)) / 40;
        positions.insert(positions.end(), {u, v, static_cast<float>(i)});
        uvs.insert(uvs.end(), {u, v});
        // The negative index in z names the template vertex an output came from, so a wrong choice
        // among vertices at the same place shows up as a different height.
        templatePositions.insert(templatePositions.end(), {-u, -v, -static_cast<float>(i)});
        templateUvs.insert(templateUvs.end(), {u + jitter(random), v + jitter(random)});
    }
    std::vector<std::uint16_t> corners(600);
    for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<std::uint16_t>(i);
    const FaceGeometry geometry(positions, uvs, corners);
    const auto faceTemplate = sgr::readMesh(ff::meshBytes("t", templatePositions, {}, templateUvs, {}, {0}));
    const CornerMasks masks{{"hairneck", {{0.5f, 0.5f, 1}}}};
    const auto indexed = templateFacePositions(geometry, faceTemplate, masks);
    EXPECT_EQ(indexed, templateFacePositionsByScan(geometry, faceTemplate, masks));
    // Guards against both searches finding nothing, in which case they would agree on the unmoved
    // positions.
    EXPECT_NE(indexed, positions);
}

// --- Normals.

TEST(FaceMesh, NormalsOfTheMovedSurface) {
    // Two triangles over the square (0,0) (1,0) (1,1) (0,1) in the x-y plane, a collinear triangle
    // of vertices 4, 5, 6, and vertex 7 used by no triangle.
    const std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 5, 1, 0, 5, 2, 0, 5, 9, 9, 9};
    // Ten corners make three triangles; the one left over belongs to none and must be passed over.
    const std::vector<std::uint16_t> corners{0, 1, 2, 0, 2, 3, 4, 5, 6, 0};
    std::vector<float> base;
    // A unit normal tilted away from straight up, so a kept normal can't be mistaken for one made
    // from the flat square.
    for (int i = 0; i < 8; ++i) base.insert(base.end(), {0.6f, 0, 0.8f});
    struct Case {
        const char* what;
        std::vector<float> keep;
        std::vector<float> expected;
    };
    const std::vector<float> up{0, 0, 1};
    const auto join = [](std::vector<std::vector<float>> parts) {
        std::vector<float> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<float> kept{0.6f, 0, 0.8f};
    const std::vector<float> zero{0, 0, 0};
    // The collinear triangle has no area, so vertices 4, 5 and 6 get a zero normal and not a
    // division by zero. Vertex 7 is in no triangle and keeps its stored one.
    const Case cases[] = {
        {"no region keeps normals", std::vector<float>(8, 0), join({up, up, up, up, zero, zero, zero, kept})},
        {"vertices 0 and 4 keep theirs at weight 0.5",
         {0.5f, 0, 0, 0, 0.5f, 0, 0, 0},
         join({kept, up, up, up, kept, zero, zero, kept})},
    };
    for (const auto& c : cases) {
        // A keep weight of 0.5 keeps the stored normal whole; there is no mix of old and new.
        const auto normals = faceNormals(positions, corners, base, c.keep);
        ASSERT_EQ(normals.size(), c.expected.size());
        for (std::size_t i = 0; i < normals.size(); ++i) EXPECT_FLOAT_EQ(normals[i], c.expected[i]) << c.what << i;
    }
}

TEST(FaceMesh, NewbornAndMadeFaceMeshes) {
    KitInstall install;
    auto& assets = *install.assets;
    const auto first = ff::firstParentShape(), second = ff::secondParentShape();
    const RegionParents regions{{"eyes", true}};
    const auto shape = *newbornFaceShape(assets, first, second, regions, "");
    // Age index, gender and level of detail: the three cases cover the baby's full face, an
    // adult's smaller one and a toddler's, so both sizes of grid are used.
    for (const auto& [age, female, lod15] : {std::tuple{5, 0, false}, {3, 1, true}, {0, 1, false}}) {
        const auto vertices = newbornFaceNormals(assets, first, second, regions, "", age, female, lod15);
        ASSERT_TRUE(vertices);
        const auto geometry = baseGeometry(assets, age, female, lod15);
        const auto& list = *shape.findPoint(age, female, lod15 ? 15 : 0);
        for (std::size_t i = 0; i < list.pairs.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const auto c = geometry.corners[i];
                // The mesh and the stored shape come from separate calls, so this ties the moved
                // positions to the offsets saved for the same age, gender and level of detail.
                EXPECT_FLOAT_EQ(vertices->positions[3 * c + k] - geometry.positions[3 * c + k], list.pairs[i].first[k]);
            }
        // Normals made again outside "normals", even where nothing moved.
        const auto masks = cornerMasks(assets, faceAgeFlags(age), lod15);
        // The "normals" region marks the vertices that keep their stored normals; the rest are
        // made from the moved surface.
        const auto keep = geometry.vertexWeights(masks.at("normals"));
        const auto base = ff::flatNormals(geometry.vertexCount());
        EXPECT_EQ(vertices->normals, faceNormals(vertices->positions, geometry.corners, base, keep));
        for (std::size_t v = 0; v < geometry.vertexCount(); ++v) {
            if (keep[v] > 0) {
                EXPECT_EQ(vertices->normals[3 * v + 1], -1.0f);
            } else {
                // The stored normals of the kit have y = -1, so any other value shows that this
                // normal was made again.
                EXPECT_NE(vertices->normals[3 * v + 1], -1.0f);
            }
        }
    }
    EXPECT_FALSE(newbornFaceNormals(assets, first, second, regions, "", 6, 0, false));

    // A base face whose normals are fewer than its positions: the template's positions with the
    // stored normals.
    KitInstall fewer({}, [](ff::Kit& kit) {
        // Sixteen positions against a single normal: making normals again would have no stored one
        // to fall back on for the kept vertices, so the mesh carries its one normal through
        // unchanged.
        const auto positions = ff::gridPositions(4, 3, 1);
        kit.models.setResource(
            ff::sharedKey(ff::kMesh, "afface_base_gmdc"),
            ff::meshBytes("afface_base_gmdc", positions, {0, 0, 1}, ff::gridUvs(4), {}, ff::gridCorners(4)));
    });
    const auto mesh = madeFaceMesh(*fewer.assets, kitTemplates(fewer.kit), ff::kTemplateFamily, "", 3, 1, false);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->normals, (std::vector<float>{0, 0, 1}));
    EXPECT_NE(mesh->positions, ff::gridPositions(4, 3, 1));
}

TEST(FaceMesh, ATemplateThatCantBeReadGivesNoMadeFace) {
    KitInstall install(
        {}, [](ff::Kit& kit) { kit.models.setResource(ff::sharedKey(ff::kMesh, "kit_facetemplate_gmdc"), Bytes(5)); });
    const auto templates = kitTemplates(install.kit);
    EXPECT_FALSE(madeFaceMesh(*install.assets, templates, ff::kTemplateFamily, "", 3, 1, false));
    // Level of detail 15 reads a template mesh of its own, which is undamaged. The face shape
    // below needs both levels, so the one broken mesh leaves it without a result.
    EXPECT_TRUE(madeFaceMesh(*install.assets, templates, ff::kTemplateFamily, "", 3, 1, true));
    EXPECT_FALSE(madeFaceShape(*install.assets, templates, ff::kTemplateFamily, ""));
}

// --- Grips.

std::array<float, 3> gripOf(const std::vector<FaceGrip>& grips, const std::string& name) {
    // Looks a grip up by name, so the callers don't depend on the order of the list. A missing one
    // is recorded as a failure and gives zeros, and the test runs on.
    for (const auto& g : grips)
        if (g.name == name) return g.translation;
    ADD_FAILURE() << "no grip " << name;
    return {};
}

TEST(FaceGrips, MovedWithTheirRegionsIntoTheirParentBone) {
    KitInstall install;
    auto& assets = *install.assets;
    const auto templates = kitTemplates(install.kit);
    // Without a template: the adult face skeleton's grips, unmoved.
    const auto unmoved = madeFaceGrips(assets, templates, "", "", 3, 1, "auSkel_cres");
    // Has to be an ASSERT, as the lines after it index both grips.
    ASSERT_EQ(unmoved.size(), 2u);
    EXPECT_EQ(unmoved[0].name, "glasses_grip");
    EXPECT_EQ(unmoved[1].name, "mouth_grip");
    EXPECT_EQ(unmoved[0].translation, (std::array<float, 3>{0, 0.09f, 0.08f}));
    // A child has no face skeleton: the skeleton's own grips.
    EXPECT_EQ(gripOf(madeFaceGrips(assets, templates, "", "", 1, 1, "cuSkel_cres"), "mouth_grip"),
              (std::array<float, 3>{0, 0.07f, -0.03f}));

    // With the template: the mean move of the eyes' vertices of weight 1, turned by the inverse of
    // the head's quarter turn about z.
    const auto geometry = baseGeometry(assets, 3, 1);
    const auto masks = cornerMasks(assets, 8, false);
    // The same moved positions that madeFaceGrips works from, made here step by step so that the
    // expected mean can be summed independently.
    const auto moved =
        templateFacePositions(geometry, *faceTemplateMesh(assets, templates, ff::kTemplateFamily, 8, 1, false), masks);
    const auto eyes = geometry.vertexWeights(masks.at("eyes"));
    std::array<double, 3> sum{};
    int count = 0;
    // Sums over corners and over vertices of weight exactly 1, so a vertex used by several corners
    // counts several times; a mean over vertices would come out differently.
    for (const auto c : geometry.corners)
        if (eyes[c] == 1) {
            for (int k = 0; k < 3; ++k) sum[k] += static_cast<double>(moved[3 * c + k]) - geometry.positions[3 * c + k];
            ++count;
        }
    ASSERT_GT(count, 0);
    const auto grips = madeFaceGrips(assets, templates, ff::kTemplateFamily, "", 3, 1, "auSkel_cres");
    const auto glasses = gripOf(grips, "glasses_grip");
    // The head is turned a quarter about z, so a move of (dx, dy, dz) in the face becomes (dy,
    // -dx, dz) in the bone's own directions: y feeds the grip's x, and x feeds its y with the sign
    // reversed.
    EXPECT_NEAR(glasses[0], 0 + sum[1] / count, 1e-6);
    EXPECT_NEAR(glasses[1], 0.09f - sum[0] / count, 1e-6);
    EXPECT_NEAR(glasses[2], 0.08f + sum[2] / count, 1e-6);
    // Age 7 is an adult's.
    EXPECT_EQ(madeFaceGrips(assets, templates, ff::kTemplateFamily, "", 7, 1, "auSkel_cres")[0].translation,
              grips[0].translation);

    // A newborn's grips are the adult face skeleton's of its gender, never moved.
    const auto first = ff::firstParentShape(), second = ff::secondParentShape();
    const auto baby = newbornFaceGrips(assets, first, second, {{"eyes", false}}, "", 5, 2, "buSkel_cres");
    // The eyes are listed as the second parent's, yet the grips below stand exactly where the
    // skeleton has them, which shows that the blend isn't applied at this age.
    ASSERT_EQ(baby.size(), 2u);
    EXPECT_EQ(baby[0].translation, (std::array<float, 3>{0, 0.09f, 0.07f}));
    EXPECT_EQ(baby[1].translation, (std::array<float, 3>{0, 0.075f, -0.02f}));
    // A grown newborn's are moved by the blended eyes (the first parent's, 0.02 up).
    const auto adult = newbornFaceGrips(assets, first, second, {}, "", 3, 2, "auSkel_cres");
    // With no parents listed the eyes come from the first parent, and the 0.02 of height is added
    // to the skeleton's 0.07. A turn about z leaves heights alone.
    EXPECT_NEAR(gripOf(adult, "glasses_grip")[2], 0.07f + 0.02f, 1e-6);
    // The first parent's small offset in x, 0.003, arrives in y with its sign reversed, by the
    // same quarter turn as above.
    EXPECT_NEAR(gripOf(adult, "glasses_grip")[1], 0.09f - 0.003f, 1e-6);
    // An age that doesn't exist and a skeleton that can't be found both give an empty list and no
    // error.
    EXPECT_TRUE(newbornFaceGrips(assets, first, second, {}, "", 6, 2, "auSkel_cres").empty());
    EXPECT_TRUE(newbornFaceGrips(assets, first, second, {}, "", 3, 2, "noSkel_cres").empty());
}

TEST(FaceGrips, RegionsWithoutFullWeightAndBonesWithoutParents) {
    KitInstall install({}, [](ff::Kit& kit) {
        // The eyes at most 254/255 everywhere; a skeleton whose mouth grip is no bone's child.
        const auto uvs = ff::gridUvs(4);
        std::vector<std::uint8_t> mask;
        // A byte of 254 is a weight just below 1, and the mean counts weights of exactly 1, so the
        // eyes region has no vertex to offer.
        for (std::size_t i = 0; i < uvs.size() / 2; ++i)
            mask.push_back(ff::regionByte("eyes", uvs[2 * i], uvs[2 * i + 1]) ? 254 : 0);
        const auto positions = ff::gridPositions(4, 3, 1);
        kit.models.setResource(
            ff::sharedKey(ff::kMesh, "eyes_region_gmdc"),
            ff::meshBytes("eyes_region_gmdc", positions, ff::flatNormals(16), uvs, mask, ff::gridCorners(4)));
        // The root names block 1 as its child, so "mouth_grip" in block 2 hangs from nothing. Its
        // own place is (1, 2, 3).
        kit.models.put(ff::sharedKey(ff::kSkeleton, "loose_cres"),
                       sgr::writeRecord(test::sg::recordOf({{0xE519C933, test::sg::rootBlock("loose_cres", {1})},
                                                            {0x65246462, ff::joint("top", {})},
                                                            {0x65246462, ff::joint("mouth_grip", {}, {1, 2, 3})}})));
    });
    auto& assets = *install.assets;
    const auto templates = kitTemplates(install.kit);
    const auto grips = madeFaceGrips(assets, templates, ff::kTemplateFamily, "", 2, 2, "loose_cres");
    ASSERT_EQ(grips.size(), 1u);
    EXPECT_EQ(grips[0].name, "mouth_grip");
    // Age index 2 belongs to the age flag 4: the geometry and the grips are asked by index, the
    // masks and the template by flag.
    const auto geometry = baseGeometry(assets, 2, 0);
    const auto masks = cornerMasks(assets, 4, false);
    const auto moved =
        templateFacePositions(geometry, *faceTemplateMesh(assets, templates, ff::kTemplateFamily, 4, 2, false), masks);
    const auto mouth = geometry.vertexWeights(masks.at("mouth"));
    double dz = 0;
    int count = 0;
    for (const auto c : geometry.corners)
        if (mouth[c] == 1) {
            dz += static_cast<double>(moved[3 * c + 2]) - geometry.positions[3 * c + 2];
            ++count;
        }
    // Without a parent bone there is no rotation to undo, and the mean move is added directly to
    // the grip's own height of 3.
    EXPECT_NEAR(grips[0].translation[2], 3 + dz / count, 1e-6);
}

TEST(FaceGrips, WorldRotationsOfChainsAndCycles) {
    // The quaternion (0, 0, s, s) is a quarter turn about z.
    const float s = std::sqrt(0.5f);
    // Block 0 is the root, whose child is a; a leads to b, b to c, and c back to a. Writing and
    // reading the record first puts the links through the stored form.
    const auto skeleton = sgr::readRecord(sgr::writeRecord(
        test::sg::recordOf({{0xE519C933, test::sg::rootBlock("r", {1})},
                            {0x65246462, ff::joint("a", {2}, {}, {0, 0, s, s})},
                            {0x65246462, ff::joint("b", {3}, {}, {0, 0, s, s})},
                            {0x65246462, ff::joint("c", {1}, {}, {s, 0, 0, s})}}))); // c names a: a cycle
    // Names are compared without case but as a whole, and the result is the index of the block.
    EXPECT_EQ(findBone(skeleton, "B"), 2u);
    EXPECT_FALSE(findBone(skeleton, "bb"));
    const auto r = boneWorldRotation(skeleton, 2);
    // Up the chain from b: a, c, b again... stopped after as many steps as there are blocks.
    for (const float f : r) EXPECT_TRUE(std::isfinite(f));
    // The rotation has to stay a unit quaternion however many steps around the cycle were taken.
    EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1, 1e-6);
    const auto straight =
        sgr::readRecord(sgr::writeRecord(test::sg::recordOf({{0xE519C933, test::sg::rootBlock("r", {1})},
                                                             {0x65246462, ff::joint("a", {2}, {}, {0, 0, s, s})},
                                                             {0x65246462, ff::joint("b", {}, {}, {0, 0, s, s})}})));
    // Two quarter turns about z make a half turn: z = s × s + s × s = 1 and w = s × s - s × s = 0.
    const auto half = boneWorldRotation(straight, 2);
    EXPECT_NEAR(half[2], 1, 1e-6);
    EXPECT_NEAR(half[3], 0, 1e-6);
}

// --- Face materials.

TEST(FaceMaterials, EyesBrowsAndOverlaysOfTheAskedFamilies) {
    ff::Options options;
    // Two families of eyes in the kit, so that the test can tell whether the asked one was found
    // or simply the first.
    options.eyeFamilies = {"eyes-a", "eyes-b"};
    options.overlayFamilies = {"freckles"};
    KitInstall install(options, [](ff::Kit& kit) {
        // Puts a set, its reference list and the material it refers to into the kit; the texture
        // is named after the material with "_tex" added, which makes both names traceable in the
        // results.
        const auto set = [&](std::uint32_t instance, std::vector<ff::Property> properties,
                             const std::string& material) {
            kit.firstSkins.put({ff::kOverlaySet, 1, instance, 0}, ff::propertySetBytes(properties));
            kit.firstSkins.put({ff::kReferences, 1, instance, 0},
                               ff::referenceListBytes(std::vector{ff::sharedKey(ff::kMaterial, material)}));
            kit.models.put(ff::sharedKey(ff::kMaterial, material), ff::faceMaterialBytes(material, material + "_tex"));
        };
        // Before the kit's sets: brows of another hair tone fill nothing, not even an overlay;
        // eyes of another skin tone aren't taken; an eyes set of another family is an overlay;
        // a material whose name ends in "_TXMT" keeps it.
        set(1,
            {{"age", 8u},
             {"gender", 3u},
             {"subtype", 1u},
             {"family", std::string("red-brows")},
             {"hairtone", std::string("red")}},
            "red_brows_txmt");
        set(2,
            {{"age", 8u},
             {"gender", 3u},
             {"subtype", 3u},
             {"family", std::string("eyes-b")},
             {"skintone", std::string("dark")}},
            "dark_eyes_txmt");
        set(3,
            {{"age", std::string("0x8")},
             {"gender", 1u},
             {"subtype", 3u},
             {"family", std::string("GREEN")},
             {"skintone", std::string("PALE")}},
            "green_eyes_TXMT");
    });
    auto& assets = *install.assets;
    // Five wishes: one in the kit, one asked twice, one that doesn't exist and one ruled out by
    // its hair tone. The answers must stand at the same indices.
    const std::vector<std::string> overlays{"freckles", "green", "none", "green", "red-brows"};
    // The order is age, gender, skin tone, eyes, hair tone, brows and overlays. Eyes are asked in
    // capitals, which must still find the kit's "eyes-b".
    const auto parts = newbornFaceMaterialParts(assets, 8, 1, "pale", "EYES-B", "blond", "kit-brows", overlays);
    ASSERT_TRUE(parts);
    EXPECT_EQ(sgr::readMaterialDefinition(parts->material).name, "afface_base_txmt");
    // The second of the kit's eye families, so the first one found doesn't simply win, and the
    // dark-skinned set of the same family didn't take its place.
    EXPECT_EQ(parts->firstOverlay.textureName, "kit_eyes_1");
    EXPECT_EQ(parts->firstOverlay.materialName, "kit_eyes_1");
    // The layers are fixed by purpose: eyes 1, brows 2 and overlays 3.
    EXPECT_EQ(parts->firstOverlay.layer, 1);
    EXPECT_EQ(parts->secondOverlay.textureName, "kit_brows");
    EXPECT_EQ(parts->secondOverlay.layer, 2);
    // One entry for each family asked, found or not; an unfound one stays empty so that the later
    // ones keep their index.
    ASSERT_EQ(parts->facialHair.size(), 5u);
    EXPECT_EQ(parts->facialHair[4].textureName, "");
    // Asked as the brows, the brows of another hair tone are done with and fill nothing.
    const auto red = newbornFaceMaterialParts(assets, 8, 1, "pale", "", "blond", "red-brows", overlays);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->secondOverlay.textureName, "");
    EXPECT_EQ(red->facialHair[4].textureName, "");
    EXPECT_EQ(parts->facialHair[0].textureName, "kit_overlay_0");
    EXPECT_EQ(parts->facialHair[0].layer, 3);
    // The set writes "GREEN" and "PALE" and is found for "green" and "pale". Its material keeps
    // the ending because just the lowercase "_txmt" is cut off.
    EXPECT_EQ(parts->facialHair[1].materialName, "green_eyes_TXMT");
    EXPECT_EQ(parts->facialHair[1].textureName, "green_eyes_TXMT_tex");
    EXPECT_EQ(parts->facialHair[2].textureName, "");
    // A family asked twice fills both of its places with the same material.
    EXPECT_EQ(parts->facialHair[3].materialName, "green_eyes_TXMT");
    // No skin face material: no parts at all.
    EXPECT_FALSE(newbornFaceMaterialParts(assets, 64, 1, "", "", "", "", {}));
}

TEST(FaceMaterials, MaterialsThatCantBeRead) {
    // The layer is the caller's and is kept even when there is no material to read.
    EXPECT_EQ(readFaceMaterial(std::nullopt, 4).layer, 4);
    EXPECT_EQ(readFaceMaterial(std::nullopt, 4).textureName, "");
    // Three bytes can't be read as a material; the names stay empty and no error reaches the
    // caller.
    const auto bad = readFaceMaterial(Bytes(3), 2);
    EXPECT_EQ(bad.textureName, "");
    EXPECT_EQ(bad.materialName, "");
    EXPECT_EQ(bad.layer, 2);
    const auto good = readFaceMaterial(ff::faceMaterialBytes("x_txmt", "x_base"), 1);
    // The ending "_txmt" is cut from the material's name, while the base texture's name is taken
    // as it stands.
    EXPECT_EQ(good.materialName, "x");
    EXPECT_EQ(good.textureName, "x_base");
    // A name that is nothing but the ending becomes empty.
    EXPECT_EQ(readFaceMaterial(ff::faceMaterialBytes("_txmt"), 1).materialName, "");
    EXPECT_EQ(readFaceMaterial(ff::faceMaterialBytes("x_Txmt"), 1).materialName, "x_Txmt");
}

} // namespace
} // namespace ts2::scene
