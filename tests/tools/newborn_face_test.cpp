// The face a child of the sample couple leaves lot 1 with: orvane-lot-sim saves it (--save
// --newborn) into its own character file, whose face shape, face meshes, grips and face materials
// are read back here and held to the sample's base faces, face regions, face record and the
// couple's face shapes. ORVANE_SAMPLE_MAKER and ORVANE_LOT_SIM name the two programs (the test is
// skipped without them).

#include "formats/faceshape.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "scene/assets.hpp"
#include "scene/newborn_face_shape.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace ts2;
namespace sg = ts2::scenegraph;
using Bytes = std::vector<std::byte>;

// Group half of each key these tests build by hand. resourceOf compares whole keys, so a resource
// stored under another group counts as absent.
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
// Compared with the newborn's saved eye colour to choose the eye texture to expect: equal gives
// kit_eyes_0, any other value gives kit_eyes_1.
constexpr std::string_view kHusbandEyes = "32dee745-b6ce-419f-9e86-ae93802d2682";

// The name is turned into the two instance halves, so it must be spelled exactly as the saver
// spelled it, such as "age5_0_cres"; one different letter gives a key that finds nothing.
dbpf::ResourceKey localKey(std::uint32_t type, std::string_view name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, kLocal, instance, high};
}

// Takes the first entry whose whole key is equal, and gives nullopt when none is. Some callers
// dereference the result at once, so they rely on the resource being present.
std::optional<Bytes> resourceOf(dbpf::Package& package, const dbpf::ResourceKey& key) {
    for (const auto& e : package.entries)
        if (e.key == key) return package.read(e);
    return std::nullopt;
}

// The sample made, its lot 1 ticked and saved with a newborn.
struct SavedNewborn {
    // The order of these members matters: root is initialised from folder and characters from
    // root, and C++ initialises members in the order they are declared.
    test::TempFolder folder;
    std::filesystem::path root = folder.path() / "sample";
    std::filesystem::path characters = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Characters";
    bool saved = false;

    // Runs the maker and then, only if that succeeded, the simulator, which needs the lot the
    // maker wrote. A failure does not throw; it leaves saved false for SetUp to report. The paths
    // are quoted because they contain spaces. The timeout command ends a hung simulator after 120
    // seconds with a non-zero status, which also counts as failure. Only standard output is
    // dropped, so error messages still appear in the test log.
    SavedNewborn(const char* maker, const char* lotSim) {
        const auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
        const auto lot = characters.parent_path() / "Lots" / "N001_Lot1.package";
        saved = run("\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null") &&
                run("timeout 120 \"" + std::string(lotSim) + "\" \"" + (root / "install" / "The Sims 2").string() +
                    "\" \"" + lot.string() + "\" 20 1 --save --newborn >/dev/null");
    }
};

// The costly sample is made once and shared through the static pointer, while assets, packages and
// face shapes are read afresh for each test. Tests should therefore treat the saved files as
// read-only, or later tests would see the changes.
struct Face : ::testing::Test {
    static inline std::unique_ptr<SavedNewborn> sample;
    std::unique_ptr<scene::Assets> assets;
    std::unique_ptr<dbpf::Package> file;
    faceshape::FaceShape shape, husband, wife;
    std::uint8_t gender = 0; // of the newborn: 0 a boy, 1 a girl
    std::string eyeColor;

    // Runs once before the first test. If either variable is unset, sample stays null, and SetUp
    // takes that as the sign to skip.
    static void SetUpTestSuite() {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        const char* lotSim = std::getenv("ORVANE_LOT_SIM");
        if (maker && lotSim) sample = std::make_unique<SavedNewborn>(maker, lotSim);
    }

    // A skip or a fatal failure in here keeps the test body from running, so the bodies can use
    // assets, file and the shapes without checking the pointers.
    void SetUp() override {
        if (!sample) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER and ORVANE_LOT_SIM name no programs";
        ASSERT_TRUE(sample->saved);
        assets = std::make_unique<scene::Assets>(sample->root / "install");
        file = std::make_unique<dbpf::Package>(sample->characters / "N001_User00000.package");
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // lambda that returns a FaceShape. A missing resource is recorded as a failure and yields
        // an empty shape.
        const auto faceShapeOf = [](dbpf::Package& package) {
            const auto bytes = resourceOf(package, {0xCCCEF852, kLocal, 1, 0});
            EXPECT_TRUE(bytes);
            return bytes ? faceshape::readFaceShape(*bytes) : faceshape::FaceShape{};
        };
        shape = faceShapeOf(*file);
        dbpf::Package first(sample->characters / "N001_User00001.package");
        dbpf::Package second(sample->characters / "N001_User00002.package");
        husband = faceShapeOf(first);
        wife = faceShapeOf(second);
        // Both properties are read with at(), which throws when one is absent, so a character file
        // without them fails the test. A gender text other than "1" counts as 0.
        const auto ageData = propertyset::textMap(*resourceOf(*file, {0xAC598EAC, kLocal, 1, 0}));
        gender = ageData.at("gender") == "1" ? 1 : 0;
        eyeColor = ageData.at("eyecolor");
    }

    // Base face for this age and the newborn's gender. Offsets pair with its corners by index, so
    // a point list has to be looked up for the same age, gender and detail level as the geometry
    // it is applied to.
    scene::FaceGeometry geometry(int age, bool lod15 = false) {
        const auto mesh = scene::nodeMesh(
            *assets, scene::baseFaceNode(*assets, scene::faceAgeFlags(age), scene::faceGenderFlags(gender), lod15, ""));
        return *scene::faceGeometry(*mesh);
    }

    // The positions of a list's face: the base face's with each corner's offset.
    static std::vector<float> positionsOf(const scene::FaceGeometry& g, const faceshape::PointList& list) {
        return g.offsetPositions(list);
    }
};

TEST_F(Face, TheFaceShapeIsBlendedFromTheParentsWithinTheFaceRecordsRanges) {
    ASSERT_EQ(shape.lists.size(), 24u);
    EXPECT_EQ(shape.version, 5u);
    EXPECT_EQ(shape.lists.front().key, (std::array<std::uint8_t, 3>{5, 0, 0}));
    const auto g = geometry(5);
    const auto& baby = *shape.findPoint(5, gender, 0);
    // Pair i belongs to corner i, and corners[i] is the vertex that indexes the weight arrays. The
    // sizes are held equal first because the loop below indexes both by i.
    ASSERT_EQ(baby.pairs.size(), g.corners.size());
    // 32 is bit 5, matching the age 5 used for the geometry and the lists; change them together.
    const auto masks = scene::cornerMasks(*assets, 32, false);
    const auto eyes = g.vertexWeights(masks.at("eyes"));
    const auto mouth = g.vertexWeights(masks.at("mouth"));
    const auto hairneck = g.vertexWeights(masks.at("hairneck"));

    // The eyes are one parent's (the two lie apart there), hair and neck the base face's.
    const auto& a = *husband.findPoint(5, gender, 0);
    const auto& b = *wife.findPoint(5, gender, 0);
    std::optional<bool> fromHusband;
    std::size_t eyeCorners = 0, hairCorners = 0;
    for (std::size_t i = 0; i < baby.pairs.size(); ++i) {
        const auto c = g.corners[i];
        // Tested before the eyes, so a corner lying in both regions is held to a zero offset and
        // not to a parent.
        if (hairneck[c] > 0) {
            EXPECT_EQ(baby.pairs[i].first, (std::array<float, 3>{0, 0, 0}));
            ++hairCorners;
            continue;
        }
        if (eyes[c] != 1) continue;
        ++eyeCorners;
        const auto near = [&](const faceshape::PointList& p) {
            for (int k = 0; k < 3; ++k)
                if (std::fabs(baby.pairs[i].first[k] - p.pairs[i].first[k]) > 1e-6f) return false;
            return true;
        };
        // Exactly one parent must match. Two matches would leave the source undecided, and none
        // would mean the eyes came from neither. The first eye corner settles which parent it is,
        // and the later ones must agree, so eyes mixed from both parents fail.
        ASSERT_NE(near(a), near(b));
        if (!fromHusband) fromHusband = near(a);
        EXPECT_EQ(near(a), *fromHusband);
    }
    // Without these counts an empty mask would let the loop pass having compared nothing.
    EXPECT_GT(eyeCorners, 0u);
    EXPECT_GT(hairCorners, 0u);

    // The baby boy's gap between the eyes and the mouth passed its range (at most 0.05): the mouth,
    // its raised region, moved up by the excess, so the gap now stands at the limit.
    const auto now = positionsOf(g, baby);
    // Difference of the regions' mean heights. For example, a gap of 0.06 is brought to the limit
    // by raising the mouth 0.01. The check on the base face shows that the unmoved face lies
    // beyond the limit, so reaching 0.05 takes an actual move.
    const float gap = scene::regionMeanZ(g, now, eyes) - scene::regionMeanZ(g, now, mouth);
    if (gender == 0) {
        EXPECT_NEAR(gap, 0.05f, 1e-5);
        const float base = scene::regionMeanZ(g, g.positions, eyes) - scene::regionMeanZ(g, g.positions, mouth);
        EXPECT_GT(base, 0.05f);
    }
}

TEST_F(Face, TheFaceMeshesHoldThosePositionsWithNormalsMadeAgain) {
    // The first element spells out std::pair so that the type of the list can be deduced; the bare
    // braces after it could not give it alone.
    for (const auto& [age, lod15] : {std::pair{5, false}, {5, true}, {3, false}, {0, true}}) {
        const auto g = geometry(age, lod15);
        const std::string lod = lod15 ? "LOD15" : "";
        // Age 0 with the lower detail gives "age0_0LOD15_gmdc", and age 5 without it
        // "age5_0_gmdc".
        const auto bytes = resourceOf(*file, localKey(0xAC4F8687, "age" + std::to_string(age) + "_0" + lod + "_gmdc"));
        ASSERT_TRUE(bytes) << age;
        const auto mesh = sg::readMesh(*bytes);
        const auto* group = scene::firstTriangleGroup(mesh);
        ASSERT_TRUE(group);
        const auto& linkage = mesh.linkages[group->linkage];
        const auto positions = sg::partElementFloats(mesh, linkage, sg::kPositionElement, 0);
        const auto normals = sg::partElementFloats(mesh, linkage, sg::kNormalElement, 0);
        const auto expected = positionsOf(g, *shape.findPoint(static_cast<std::uint8_t>(age), gender, lod15 ? 15 : 0));
        ASSERT_EQ(positions.size(), expected.size());
        for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_NEAR(positions[i], expected[i], 1e-6) << age << lod;

        const auto baseMesh = *scene::nodeMesh(
            *assets, scene::baseFaceNode(*assets, scene::faceAgeFlags(age), scene::faceGenderFlags(gender), lod15, ""));
        const auto baseNormals = sg::partElementFloats(
            baseMesh, baseMesh.linkages[scene::firstTriangleGroup(baseMesh)->linkage], sg::kNormalElement, 0);
        const auto keep = g.vertexWeights(scene::cornerMasks(*assets, scene::faceAgeFlags(age), lod15).at("normals"));
        // Compared exactly, so the normals are recomputed from the positions read from the file.
        // The expected positions may differ by up to 1e-6, enough to change the last bits.
        EXPECT_EQ(normals, scene::faceNormals(positions, g.corners, baseNormals, keep));
        // Checks the result apart from faceNormals: each vertex with a weight in the mask keeps
        // its base normal to the bit, and at least one other vertex has a new one. An unmasked
        // vertex whose normal happens to stay the same is no failure and is simply not counted.
        std::size_t kept = 0, made = 0;
        for (std::size_t v = 0; v < g.vertexCount(); ++v) {
            const bool same =
                std::equal(normals.begin() + 3 * v, normals.begin() + 3 * v + 3, baseNormals.begin() + 3 * v);
            if (keep[v] > 0) {
                EXPECT_TRUE(same);
                ++kept;
            } else if (!same) {
                ++made;
            }
        }
        EXPECT_GT(kept, 0u);
        EXPECT_GT(made, 0u);
    }
}

// The bone adjustments of a face model: translation by bone tag.
std::map<std::string, std::array<float, 3>> gripsOf(const Bytes& model) {
    // Blocks other than bone_adjust data lists are passed over. Should a tag occur twice, the
    // later block replaces the earlier.
    std::map<std::string, std::array<float, 3>> grips;
    for (const auto& block : sg::readRecord(model).blocks) {
        const auto* list = std::get_if<sg::DataListBlock>(&block);
        if (!list || list->root.name != "bone_adjust") continue;
        std::string tag;
        std::array<float, 3> translation{};
        for (const auto& v : list->root.children) {
            if (v.name == "bone_adjust_bone_tag") tag = v.text;
            // The words hold the bit patterns of floats, so they are reinterpreted and not
            // converted: 0x3F800000 reads as 1.0.
            if (v.name == "bone_adjust_translation")
                for (int k = 0; k < 3; ++k) translation[k] = std::bit_cast<float>(v.words[k]);
        }
        grips[tag] = translation;
    }
    return grips;
}

TEST_F(Face, TheGlassesGripMovesWithTheEyesIntoItsParentBone) {
    const auto faceSkeleton =
        sg::readRecord(*assets->readNamed(0xE519C933, gender == 1 ? "afFace_cres" : "amFace_cres"));
    // Reads the grip's own translation in the adult face skeleton of the newborn's gender, used
    // for the baby too. std::get throws if the named bone is not a transform node.
    const auto faceGrip = [&](const char* name) {
        const auto& node = std::get<sg::TransformNodeBlock>(faceSkeleton.blocks[*scene::findBone(faceSkeleton, name)]);
        return std::array<float, 3>{std::bit_cast<float>(node.translation[0]),
                                    std::bit_cast<float>(node.translation[1]),
                                    std::bit_cast<float>(node.translation[2])};
    };
    // A baby's grips stay where the adult face skeleton holds them.
    const auto baby = gripsOf(*resourceOf(*file, localKey(0xE519C933, "age5_0_cres")));
    EXPECT_EQ(baby.at("glasses_grip"), faceGrip("glasses_grip"));
    EXPECT_EQ(baby.at("mouth_grip"), faceGrip("mouth_grip"));

    // The adult's: the mean move of the eyes' corners of full weight, turned back by the head's
    // world rotation (a quarter turn about z).
    const auto g = geometry(3);
    const auto moved = positionsOf(g, *shape.findPoint(3, gender, 0));
    const auto eyes = g.vertexWeights(scene::cornerMasks(*assets, 8, false).at("eyes"));
    std::array<double, 3> sum{};
    int count = 0;
    // Summed over corners, not distinct vertices: a vertex named by two corners weighs twice, in
    // both the sum and the count.
    for (const auto c : g.corners)
        if (eyes[c] == 1) {
            // Widened to double before subtracting, so that rounding does not build up over many
            // small differences.
            for (int k = 0; k < 3; ++k) sum[k] += static_cast<double>(moved[3 * c + k]) - g.positions[3 * c + k];
            ++count;
        }
    ASSERT_GT(count, 0);
    // The grip's parent is the head, which the pelvis turns a quarter about x: the move (x, y, z)
    // turned back is (x, z, -y).
    const auto skeleton = sg::readRecord(*assets->readNamed(0xE519C933, "auSkel_cres"));
    const auto head = scene::boneWorldRotation(skeleton, *scene::findBone(skeleton, "head"));
    // Components 0 and 3 are the x and w of a quaternion. A quarter turn has a half angle of 45
    // degrees, whose sine and cosine are both the square root of 0.5; at unit length that leaves
    // nothing for y and z.
    EXPECT_NEAR(head[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(head[3], std::sqrt(0.5f), 1e-6);
    const auto adult = gripsOf(*resourceOf(*file, localKey(0xE519C933, "age3_0_cres")));
    const auto base = faceGrip("glasses_grip");
    // A mean move of (0.01, 0.02, 0.03) thus adds (0.01, 0.03, -0.02) to the grip.
    EXPECT_NEAR(adult.at("glasses_grip")[0], base[0] + sum[0] / count, 1e-6);
    EXPECT_NEAR(adult.at("glasses_grip")[1], base[1] + sum[2] / count, 1e-6);
    EXPECT_NEAR(adult.at("glasses_grip")[2], base[2] - sum[1] / count, 1e-6);
    // Makes sure the eyes did move in height; with no move, a grip left at its base place would
    // pass the checks above.
    EXPECT_GT(std::fabs(sum[2]), 0.001);
}

TEST_F(Face, TheEyesAndBrowsAreTheSamplesOverlaysOfTheAskedFamilies) {
    int checked = 0;
    for (const auto& e : file->entries) {
        if (e.key.type != 0x49596978) continue;
        const auto material = sg::readMaterialDefinition(file->read(e));
        // The overlay property is a list in which each entry ends with a comma, hence the one
        // added to the eye colour.
        ASSERT_EQ(material.properties.at("cafOverlay0"), eyeColor + ",");
        EXPECT_EQ(material.properties.at("baseTexture1"), eyeColor == kHusbandEyes ? "kit_eyes_0" : "kit_eyes_1");
        EXPECT_EQ(material.properties.at("baseTexture2"), "kit_brows");
        EXPECT_EQ(material.properties.at("cafOverlay1"), "sample-baby-brows,");
        ++checked;
    }
    // Needed because the loop would pass without a single material of this type in the file.
    EXPECT_EQ(checked, 7);
}

// A Sim made with the sample's face template (from the base game's catalog) takes the template's
// positions where texture coordinates match; without a family its offsets are all 0.
TEST_F(Face, AMadeSimTakesTheSampleTemplate) {
    std::vector<scene::CatalogPart> templates;
    assets->forEachSkinResourceWithLink(0x8C93E35C, [&](const sg::Link& key, const Bytes& bytes) {
        templates.push_back(scene::readCatalogPart(key, propertyset::textMap(bytes)));
    });
    ASSERT_EQ(templates.size(), 1u);
    const auto none = scene::madeFaceShape(*assets, templates, "", "");
    ASSERT_TRUE(none);
    ASSERT_EQ(none->lists.size(), 24u);
    for (const auto& list : none->lists)
        for (const auto& p : list.pairs) EXPECT_EQ(p.first, (std::array<float, 3>{0, 0, 0}));

    const auto made = scene::madeFaceShape(*assets, templates, "0000000a00000000000000000000face", "");
    ASSERT_TRUE(made);
    // The 8 here is bit 3, matching the age 3 of the geometry and the point list compared below.
    const auto faceTemplate =
        *scene::faceTemplateMesh(*assets, templates, "0000000a00000000000000000000face", 8, 2, false);
    const auto templatePositions =
        sg::partElementFloats(faceTemplate, faceTemplate.linkages[0], sg::kPositionElement, 0);
    const auto templateUvs = sg::partElementFloats(faceTemplate, faceTemplate.linkages[0], sg::kUvElement, 0);
    const auto g = geometry(3);
    const auto now = positionsOf(g, *made->findPoint(3, gender, 0));
    const auto hairneck = g.vertexWeights(scene::cornerMasks(*assets, 8, false).at("hairneck"));
    std::size_t matched = 0;
    // Base and template vertices are paired by texture coordinates, since their numbering need not
    // agree. Coordinates come two to a vertex, positions three. With several matches the last one
    // counts, as the search does not stop at the first.
    for (std::size_t k = 0; k < g.vertexCount(); ++k) {
        std::optional<std::size_t> match;
        for (std::size_t j = 0; j < templateUvs.size() / 2; ++j)
            if (std::fabs(g.uvs[2 * k] - templateUvs[2 * j]) < 0.0001f &&
                std::fabs(g.uvs[2 * k + 1] - templateUvs[2 * j + 1]) < 0.0001f)
                match = j;
        // Hair and neck vertices are held to the base position even when they match, as is a
        // vertex without a match.
        for (int i = 0; i < 3; ++i) {
            const float expected =
                match && hairneck[k] == 0 ? templatePositions[3 * *match + i] : g.positions[3 * k + i];
            EXPECT_NEAR(now[3 * k + i], expected, 1e-6) << k;
        }
        matched += match && hairneck[k] == 0;
    }
    // Guards against a run in which no vertex took the template's position and only base positions
    // were compared.
    EXPECT_GT(matched, 0u);
}

} // namespace
