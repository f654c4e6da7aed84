// Mesh overlays: the resources an overlay part names, read from a tiny install, the positions
// and mask bytes of geometry, and the fitting of an overlay's vertices onto another face.

#include "scene/overlay_fitting.hpp"

#include "scene/assets.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;
using namespace scenetest;

namespace {

// Type of the key that the overlay part is stored under. kMask below is the identity of mask
// elements, and rawGeometry picks an element's default format by it.
constexpr std::uint32_t kOverlay = 0x0C1FE246;
constexpr std::uint32_t kMask = 0xDB830795;

// A geometry of raw elements (identity, set number, count, bytes) in one linkage.
struct RawElement {
    std::uint32_t identity;
    std::uint32_t set;
    // Written as given and not checked against data. The position test relies on this for an
    // element of count 0 that still carries twelve bytes.
    std::uint32_t count;
    Bytes data;
    std::uint32_t format = 0; // 0: four bytes for masks, three floats for the rest
};
// Packs the elements into one geometry block in the order given, which lets a test mix sets,
// repeat an identity or state a wrong format.
Bytes rawGeometry(const std::vector<RawElement>& elements) {
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGmdc);
    b.resource = resourcePart("raw_gmdc");
    sg::RecordLinkage linkage;
    for (const auto& e : elements) {
        sg::RecordElement element;
        // A format given by the test wins. Otherwise a mask element gets 4 and the rest get 2, so
        // a position element passed with format 4 keeps it and contradicts its identity.
        const std::uint32_t format = e.format ? e.format : e.identity == kMask ? 4u : 2u;
        element.words = {e.count, e.identity, e.set, format, 0};
        element.data = e.data;
        // The size before the push is the index this element is about to take. Taken after the
        // push_back below, it would point one past the element.
        linkage.elementIndices.push_back(std::uint16_t(b.elements.size()));
        b.elements.push_back(std::move(element));
    }
    b.linkages = {linkage};
    return sg::writeRecord(recordOf({}, kGmdc, b));
}
// Four bytes for each vertex, of which only the last varies: {10, 20} gives 1 2 3 10 1 2 3 20. The
// filler differs from the values tested, so a reader that picks the wrong byte shows up.
Bytes maskBytes(std::initializer_list<std::uint8_t> fourth) {
    Bytes out;
    for (const auto v : fourth) out.insert(out.end(), {std::byte{1}, std::byte{2}, std::byte{3}, std::byte(v)});
    return out;
}

std::vector<float> point(float x, float y, float z) { return {x, y, z}; }
std::vector<float> join(std::initializer_list<std::vector<float>> points) {
    std::vector<float> out;
    for (const auto& p : points) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The size check guards the three reads: vertex 1 needs at least 6 floats. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void expectPoint(const std::vector<float>& r, std::size_t v, float x, float y, float z) {
    ASSERT_GE(r.size(), 3 * v + 3);
    EXPECT_NEAR(r[3 * v], x, 1e-5) << v;
    EXPECT_NEAR(r[3 * v + 1], y, 1e-5) << v;
    EXPECT_NEAR(r[3 * v + 2], z, 1e-5) << v;
}

} // namespace

// Of the four position elements the one in set 1 is left out and the one of count 0 adds nothing,
// which leaves 1 2 3 and 4 5 6 joined in element order. The mask of set 3 is left out too, so two
// vertices give 8 bytes.
TEST(OverlayGeometry, PositionsAndMasksOfSetZeroInElementOrder) {
    const Bytes geometry = rawGeometry({{sg::kPositionElement, 0, 1, floatBytes({1, 2, 3})},
                                        {sg::kPositionElement, 1, 1, floatBytes({9, 9, 9})},
                                        {kMask, 0, 2, maskBytes({10, 20})},
                                        {sg::kPositionElement, 0, 0, floatBytes({8, 8, 8})},
                                        {sg::kPositionElement, 0, 1, floatBytes({4, 5, 6})},
                                        {kMask, 3, 1, maskBytes({30})}});
    EXPECT_EQ(meshPositions(geometry), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    const auto mask = meshMaskBytes(geometry);
    ASSERT_EQ(mask.size(), 8u);
    EXPECT_EQ(mask[3], std::byte{10});
    EXPECT_EQ(mask[7], std::byte{20});
    EXPECT_TRUE(meshPositions({}).empty());
    EXPECT_TRUE(meshMaskBytes({}).empty());
    // Empty input above means no geometry and gives an empty result, but seven bytes that aren't a
    // record throw.
    EXPECT_THROW(meshPositions(Bytes(7)), std::runtime_error);
    // A mask element read as floats is refused by the element reader.
    EXPECT_THROW(meshPositions(rawGeometry({{sg::kPositionElement, 0, 1, maskBytes({1}), 4}})), std::runtime_error);
}

TEST(OverlayFitting, InputsBeyondTheLimitsGiveNothing) {
    const auto three = point(0, 0, 0);
    // Two floats don't make a whole vertex.
    EXPECT_TRUE(fitOverlayVertices(std::vector<float>{1, 2}, three, {}, three, three).empty());
    // The target face has two vertices against the source's one, so they can't be paired by index.
    EXPECT_TRUE(fitOverlayVertices(three, three, {}, three, join({three, three})).empty());
    // Mask bytes for two vertices against a mask mesh of one.
    EXPECT_TRUE(fitOverlayVertices(three, three, maskBytes({200, 200}), three, three).empty());
    // 16385 vertices are one more than the limit. The last check below passes exactly 16384 and
    // gets every coordinate back.
    const std::vector<float> many(3 * 16385, 0.0f);
    EXPECT_TRUE(fitOverlayVertices(many, three, {}, three, three).empty());
    EXPECT_EQ(fitOverlayVertices(std::vector<float>(3 * 16384, 0.0f), three, {}, three, three).size(), 3 * 16384u);
}

TEST(OverlayFitting, WithoutAMaskEveryVertexFollowsTheFace) {
    // Vertex 0 lies within 0.001 of source vertices 0 and 2 and takes the first one's target even
    // though the second is nearer; vertex 1 moves by the mean of its three nearest.
    const auto source = join({point(0, 0, 0), point(5, 0, 0), point(0.0005f, 0, 0), point(0, 5, 0), point(9, 9, 9)});
    // Source vertex 2 moves by (-0.0005, 0, 3), and a third of that x is the small shift expected
    // of overlay vertex 1. Its z is the mean of 3, 1 and 2. The last vertex moves by 90, so
    // including it would be plain to see.
    const auto target = join({point(0, 0, 1), point(5, 0, 2), point(0, 0, 3), point(0, 5, 4), point(9, 9, 99)});
    const auto overlay = join({point(0.0004f, 0, 0), point(1, 1, 0)});
    // A mask whose highest value is 127 selects nothing and must act like no mask at all. The mask
    // mesh has two vertices to match its 8 bytes, and both lie far from the overlay.
    for (const auto& mask : {Bytes{}, maskBytes({127, 0})}) {
        const auto r = fitOverlayVertices(overlay, join({point(7, 7, 7), point(8, 8, 8)}), mask, source, target);
        ASSERT_EQ(r.size(), 6u);
        expectPoint(r, 0, 0, 0, 1);
        // The three nearest are source vertices 2, 0 and (of two as far) 1: moved by 3, 1 and 2.
        expectPoint(r, 1, 1 - 0.0005f / 3, 1, 2);
    }
}

TEST(OverlayFitting, AMaskAttachesNearbyVerticesAndTheRestFollowThem) {
    // The mask selects its vertex 0 (128 counts) at the overlay's vertex 0; vertex 1 is free and
    // follows its attached neighbour.
    const auto overlay = join({point(0, 0, 0), point(0, 0.1f, 0)});
    // Mask vertex 0 is 0.00005 off the overlay's, so attaching goes by nearness and not by equal
    // coordinates. Mask vertex 1 lies exactly on overlay vertex 1, but its byte of 0 leaves that
    // vertex free.
    const auto maskMesh = join({point(0.00005f, 0, 0), point(0, 0.1f, 0)});
    const auto source = point(0, 0, 0);
    const auto target = point(0, 0, 0.5f);
    auto r = fitOverlayVertices(overlay, maskMesh, maskBytes({128, 0}), source, target);
    expectPoint(r, 0, 0, 0, 0.5f);
    expectPoint(r, 1, 0, 0.1f, 0.5f);
    // A selected vertex that no overlay vertex lies on attaches none: every vertex keeps its place.
    r = fitOverlayVertices(overlay, point(3, 3, 3), maskBytes({255}), source, target);
    // Compared exactly, without a tolerance: the vertices must come back as they went in.
    EXPECT_EQ(r, overlay);
    // No source face: attached vertices stay too.
    EXPECT_EQ(fitOverlayVertices(overlay, {}, {}, {}, {}), overlay);
}

// Six attached vertices stand at x = 0 to 5, and the one at x = i moves up by i. The move tells
// which neighbours were counted: five give 10 / 5 = 2, while all six would give 2.5.
TEST(OverlayFitting, FreeVerticesTakeTheMeanMoveOfTheirFiveNearest) {
    std::vector<float> overlay, maskMesh, source, target;
    for (int i = 0; i < 6; ++i) {
        const auto p = point(float(i), 0, 0);
        overlay.insert(overlay.end(), p.begin(), p.end());
        maskMesh.insert(maskMesh.end(), p.begin(), p.end());
        source.insert(source.end(), p.begin(), p.end());
        const auto q = point(float(i), 0, float(i));
        target.insert(target.end(), q.begin(), q.end());
    }
    // Added to the overlay only. No mask vertex lies here, so this vertex stays free, at distances
    // 1 to 6 from the attached ones.
    const auto free = point(-1, 0, 0);
    overlay.insert(overlay.end(), free.begin(), free.end());
    Bytes mask = maskBytes({255, 255, 255, 255, 255, 255});
    const auto r = fitOverlayVertices(overlay, maskMesh, mask, source, target);
    ASSERT_EQ(r.size(), 21u);
    for (int i = 0; i < 6; ++i) expectPoint(r, std::size_t(i), float(i), 0, float(i));
    // The five nearest attached vertices, 0 to 4, moved up by 0..4: a mean of 2.
    expectPoint(r, 6, -1, 0, 2);
}

namespace {

// An install built in steps: the constructor fills models, putPart fills skins, and assets()
// writes both to disk and opens them. What is put into either image after assets() isn't in the
// files until it is called again.
struct OverlayInstall {
    FixtureInstall install;
    ts2::dbpf::PackageImage skins, models;
    const ts2::dbpf::ResourceKey part{kOverlay, kGroup, 0x900, 0};

    // A beard: shape "beard" of two subsets, its mask shape "beardmask", the materials.
    explicit OverlayInstall(bool chinMaterial = true) {
        // Both shapes get the same two subsets; they differ in their names and in the geometry
        // chosen further down.
        for (const auto& [model, mask] : {std::pair{"beard", false}, std::pair{"beardmask", true}}) {
            Group a{"chin",
                    "beard_chin",
                    {0, 0, 0, 1, 0, 0, 0, 1, 0},
                    {0, 0, 1, 0, 0, 1, 0, 0, 1},
                    {0, 0, 1, 0, 0, 1},
                    {0, 1, 2},
                    2};
            // The second subset copies the first except for its name and material, so materials
            // can be told apart by subset.
            Group b = a;
            b.name = "lip";
            b.material = "beard_lip";
            models.put(keyOf(kShpe, std::string(model) + "_shpe"), shape(model, {a, b}));
            models.put(keyOf(kGmnd, std::string(model) + "_gmnd"), geometryNode(model));
            Bytes g = geometry(model, {a}, false);
            if (mask) {
                // Replaces the plain geometry with one that has a mask element: three vertices,
                // hence 9 floats and 12 mask bytes in the test that reads them.
                g = rawGeometry({{sg::kPositionElement, 0, 3, floatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0})},
                                 {kMask, 0, 3, maskBytes({255, 0, 255})}});
            }
            models.put(keyOf(kGmdc, std::string(model) + "_gmdc"), g);
        }
        // No subset of the shapes uses beard_dark, so it can only come from an override's
        // reference. Leaving out beard_chin breaks the shape's own lookup for "chin".
        for (const char* m : {"beard_chin", "beard_lip", "beard_dark"})
            if (chinMaterial || std::string(m) != "beard_chin")
                models.put(keyOf(kTxmt, std::string(m) + "_txmt"), material(m, "SimStandardMaterial", {}));
    }
    // The part's references: 0 the shape, 1 .. 10 the dark material, 11 the mask shape.
    void putPart(simbody::Texts texts, std::vector<ts2::dbpf::ResourceKey> references = {}) {
        // The default list has twelve entries, 0 to 11, which makes 12 the first index past its
        // end.
        if (references.empty()) {
            references.push_back(keyOf(kShpe, "beard_shpe"));
            for (int i = 0; i < 10; ++i) references.push_back(keyOf(kTxmt, "beard_dark_txmt"));
            references.push_back(keyOf(kShpe, "beardmask_shpe"));
        }
        skins.put(part, simbody::propertySet(texts));
        // The reference list shares the part's group and instance and differs only in type. That
        // is how the two are paired.
        skins.put({simbody::kRefs, part.group, part.instance, 0}, simbody::referenceList(references));
    }
    // Writes the images before opening the install, since Assets has to find the files there. The
    // reference belongs to made and ends with this object or with the next call, which replaces
    // it.
    Assets& assets() {
        writeImage(install.res() / "Catalog" / "Skins" / "Skins.package", skins);
        install.write(models);
        made = std::make_unique<Assets>(install.install());
        return *made;
    }
    std::unique_ptr<Assets> made;
};

// Returns the reason, which stays empty on success, and hands the result out through the
// parameter, so a test can check both.
std::string fetch(OverlayInstall& o, std::optional<OutfitPartReferences>& out) {
    std::string reason;
    out = outfitPartReferences(o.assets(), o.part, reason);
    return reason;
}

} // namespace

// Read as decimal, "012" would be 12, past the end of the twelve references, and the part would
// fail.
TEST(OverlayReferences, APartWithItsShapeMaskAndMaterials) {
    OverlayInstall o;
    // The override's "012" is octal: reference 10, the dark material.
    o.putPart({{"shapekeyidx", "0"},
               {"maskshapekeyidx", "11"},
               {"numoverrides", "1"},
               {"override0subset", "lip"},
               {"override0resourcekeyidx", "012"}});
    std::optional<OutfitPartReferences> r;
    EXPECT_EQ(fetch(o, r), "");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->shape.empty());
    EXPECT_FALSE(r->node.empty());
    EXPECT_EQ(meshPositions(r->mesh).size(), 9u);
    EXPECT_EQ(meshMaskBytes(r->maskMesh).size(), 12u);
    // Two and not three: the shape's own material for "lip" gives way to the override.
    ASSERT_EQ(r->materials.size(), 2u);
    // The override's material on its subset, then the shape's own for the subset it leaves.
    EXPECT_EQ(r->materials[0].subset, "lip");
    EXPECT_EQ(r->materials[1].subset, "chin");
    EXPECT_NE(r->materials[0].material, r->materials[1].material);
}

// Twenty overrides are asked for and the first sixteen, s0 to s15, are kept. They fill the list,
// so the shape's "chin" and "lip" don't follow.
TEST(OverlayReferences, SixteenOverridesAtMostAndNoRoomForTheShapesOwn) {
    OverlayInstall o;
    simbody::Texts texts{{"shapekeyidx", "0"}, {"numoverrides", "20"}};
    for (int n = 0; n < 20; ++n) {
        texts.emplace_back("override" + std::to_string(n) + "subset", "s" + std::to_string(n));
        texts.emplace_back("override" + std::to_string(n) + "resourcekeyidx", "1");
    }
    o.putPart(texts);
    std::optional<OutfitPartReferences> r;
    EXPECT_EQ(fetch(o, r), "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->materials.size(), 16u);
    EXPECT_EQ(r->materials.back().subset, "s15");
    // The part names no mask shape, which isn't a failure: the mask geometry is just empty.
    EXPECT_TRUE(r->maskMesh.empty());
}

TEST(OverlayReferences, AMissingPieceNamesItself) {
    // The flag part tells whether the part is stored at all, and list whether its references are.
    // In the cases, "12" is one past the end of the list, and "x" fails although index 0 holds the
    // shape, so it isn't read as 0. An override without a subset is reported as a missing
    // material.
    struct Case {
        simbody::Texts texts;
        bool part = true, list = true;
        const char* reason;
    } cases[] = {
        {{}, false, true, "a mesh overlay's part isn't in the catalog"},
        {{{"shapekeyidx", "0"}}, true, false, "a mesh overlay's reference list isn't in the catalog"},
        {{{"shapekeyidx", "12"}}, true, true, "a mesh overlay's shape isn't in the catalog"},
        {{{"shapekeyidx", "x"}}, true, true, "a mesh overlay's shape isn't in the catalog"},
        {{{"shapekeyidx", "0"}, {"numoverrides", "1"}, {"override0resourcekeyidx", "1"}},
         true,
         true,
         "a mesh overlay's material isn't in the catalog"},
        {{{"shapekeyidx", "0"}, {"numoverrides", "1"}, {"override0subset", "lip"}, {"override0resourcekeyidx", "99"}},
         true,
         true,
         "a mesh overlay's material isn't in the catalog"},
    };
    for (const auto& c : cases) {
        OverlayInstall o;
        if (c.part) o.putPart(c.texts);
        if (!c.list) {
            // putPart stores both resources, so the image is emptied and the property set put back
            // alone. Only the reference list is then missing.
            o.skins = {};
            o.skins.put(o.part, simbody::propertySet(c.texts));
        }
        std::optional<OutfitPartReferences> r;
        EXPECT_EQ(fetch(o, r), c.reason);
        // A failure must leave no partial result behind.
        EXPECT_FALSE(r);
    }
    // A shape material that can't be found by name fails the part alike.
    OverlayInstall o(false);
    // Without overrides the materials come from the shape itself, whose "chin" names the one this
    // install lacks.
    o.putPart({{"shapekeyidx", "0"}});
    std::optional<OutfitPartReferences> r;
    EXPECT_EQ(fetch(o, r), "a mesh overlay's material isn't in the catalog");
}
