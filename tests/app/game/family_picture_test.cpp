// The family picture drawn from hand-made actors on a stage through a recording renderer: only
// the posed actors shown, the stage's camera and lights, the pose clips asked by name, the
// ground shadow laid over the premultiplied picture; the actors placed on the stage's marks and
// the picture put into the family pictures package.

#include "app/game/family_picture.hpp"

#include "formats/package.hpp"
#include "formats/package_writer.hpp"
#include "scene/assets.hpp"
#include "support/recording_renderer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <utility>

using namespace ts2::scene;

namespace {

std::shared_ptr<const Rig> oneBoneRig() {
    Rig rig;
    Bone root;
    root.name = "root";
    rig.bones = {root};
    return std::make_shared<const Rig>(std::move(rig));
}

// A 1.8 tall skinned slab standing on the ground at the origin.
Mesh body() {
    Mesh mesh;
    MeshPart part;
    part.positions = {-0.3f, 0, 0, 0.3f, 0, 0, 0.3f, 0, 1.8f, -0.3f, 0, 1.8f};
    part.indices = {0, 1, 2, 0, 2, 3};
    for (int v = 0; v < 4; ++v) {
        part.boneIndices.insert(part.boneIndices.end(), {0, 255, 255, 255});
        part.boneWeights.insert(part.boneWeights.end(), {1, 0, 0, 0});
    }
    mesh.parts = {part};
    mesh.joints = {{"root", {}, {}, {}}};
    return mesh;
}

struct FamilyPictureDrawing : public ::testing::Test {
    ts2::test::TempFolder folder;
    Assets assets{folder.path()};
    AnimationCache animations{assets};
    ts2::test::RecordingRenderer renderer;
    Scene scene;
    FamilyPictureStage stage;

    void SetUp() override {
        scene.meshes = {body()};
        scene.instances.resize(4);
        for (auto& instance : scene.instances) instance.mesh = 0;
        stage.camera.eye = {0, -6, 1.5f};
        stage.camera.target = {0, 0, 0.9f};
        stage.camera.verticalFov = 0.6f;
        stage.camera.nearPlane = 0.5f;
        stage.camera.farPlane = 30;
        stage.camera.lighting.ambient = {0.5f, 0.5f, 0.5f};
    }
    app::PictureActor actor(std::uint64_t instance, const std::string& animation, float x) {
        app::PictureActor a;
        a.actor.rig = oneBoneRig();
        a.actor.parts = {{instance, {0}}};
        a.animation = animation;
        scene.instances[instance].placement = Transform::fromPositionYaw(x, 0, 0, 0);
        return a;
    }
};

} // namespace

TEST(FamilyPictureNames, PoseClipsLoseTheirAnimEnding) {
    EXPECT_EQ(app::poseClipName("a2a-couple-simA-portraitPose-kissCheek_anim"),
              "a2a-couple-simA-portraitPose-kissCheek");
    EXPECT_EQ(app::poseClipName("a-solo-male-portraitPose-slot02"), "a-solo-male-portraitPose-slot02");
    EXPECT_EQ(app::poseClipName("_anim"), "");
    EXPECT_EQ(app::poseClipName("anim"), "anim");
}

TEST_F(FamilyPictureDrawing, OnlyThePosedActorsAreDrawnFromTheStageCameraWithTheirShadow) {
    std::vector<app::PictureActor> actors = {actor(1, "a2a-couple-simA-portraitPose-kissCheek", -0.5f),
                                             actor(3, "a2a-couple-simB-portraitPose-kissCheek", 0.5f)};
    app::PictureActor rigless = actor(2, "none", 0);
    rigless.actor.rig.reset();
    actors.insert(actors.begin() + 1, rigless);
    const auto picture = app::drawFamilyPicture(scene, renderer, animations, actors, stage);
    ASSERT_TRUE(picture);
    ASSERT_EQ(renderer.pictures.size(), 1u);
    const auto& call = renderer.pictures[0];
    EXPECT_EQ(call.shown, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(call.width, 512u);
    EXPECT_EQ(call.height, 512u);
    EXPECT_EQ(call.camera.eye, stage.camera.eye);
    EXPECT_EQ(call.camera.near, 0.5f);
    ASSERT_TRUE(call.lighting);
    EXPECT_EQ(*call.lighting, stage.camera.lighting);
    EXPECT_TRUE(
        animations.rigAnimations.contains({actors[0].actor.rig.get(), "a2a-couple-simA-portraitPose-kissCheek", 0}));
    ASSERT_EQ(renderer.bones.size(), 2u);

    // The picture stays premultiplied: where no shadow falls (the sky above the horizon) the
    // renderer's colour is kept as it is; at the Sims' feet the ground is darkened.
    ASSERT_EQ(picture->width, 512);
    const auto at = [&](int x, int y) { return &picture->rgba[std::size_t(y * 512 + x) * 4]; };
    EXPECT_EQ(at(256, 2)[0], 50);
    EXPECT_EQ(at(256, 2)[3], 128);
    int darkened = 0;
    for (int y = 256; y < 512; ++y)
        for (int x = 0; x < 512; ++x) darkened += at(x, y)[3] > 128 ? 1 : 0;
    EXPECT_GT(darkened, 100);
}

TEST_F(FamilyPictureDrawing, NoPosedActorOrNoPictureDrawsNothing) {
    std::vector<app::PictureActor> none;
    EXPECT_FALSE(app::drawFamilyPicture(scene, renderer, animations, none, stage));
    auto meshless = actor(1, "pose", 0);
    scene.instances[1].mesh = -1;
    EXPECT_FALSE(app::drawFamilyPicture(scene, renderer, animations, {meshless}, stage));
    EXPECT_TRUE(renderer.pictures.empty());
    EXPECT_TRUE(renderer.shownLists.empty());
    scene.instances[1].mesh = 0;
    renderer.drawsNothing = true;
    EXPECT_FALSE(app::drawFamilyPicture(scene, renderer, animations, {actor(1, "pose", 0)}, stage));
}

namespace {

constexpr std::uint32_t kPictureType = 0x8C3CE95A;

std::vector<std::byte> bytesOf(std::string_view text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

// The package's resource keys in the order their data stands in the file.
std::vector<ts2::dbpf::ResourceKey> dataOrderOf(const std::vector<std::byte>& bytes) {
    ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
    std::vector<ts2::dbpf::IndexEntry> entries;
    for (const auto& entry : package.entries)
        if (entry.key.type != ts2::dbpf::kCompressionDirectoryType) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::vector<ts2::dbpf::ResourceKey> keys;
    for (const auto& entry : entries) keys.push_back(entry.key);
    return keys;
}

} // namespace

// Another household's picture, a stranger resource and the household's own old picture, their
// data stored out of index order: the household's picture is replaced where it stands, or
// appended last when the package has none; the other resources keep their bytes.
TEST(FamilyPicturePackage, TheHouseholdsPictureIsReplacedInPlaceOrAppendedLast) {
    const ts2::dbpf::ResourceKey other{kPictureType, 0xFFFFFFFF, 2, 0}, stranger{0x53545223, 0xFFFFFFFF, 1, 0},
        own{kPictureType, 0xFFFFFFFF, 1, 0};
    struct Case {
        bool hasOwn;
        std::vector<ts2::dbpf::ResourceKey> expected;
    };
    for (const Case& c : {Case{true, {stranger, own, other}}, Case{false, {stranger, other, own}}}) {
        ts2::dbpf::PackageImage made;
        made.put(other, bytesOf("the other household"));
        made.put(stranger, bytesOf("a text list"));
        if (c.hasOwn) {
            made.put(own, bytesOf("last save's picture"));
            made.dataOrder = {1, 2, 0};
        } else {
            made.dataOrder = {1, 0};
        }
        const auto before = made.toBytes();
        ts2::dbpf::PackageImage image(before);
        app::putFamilyPicture(image, 1, bytesOf("the new picture"));
        const auto after = image.toBytes();
        EXPECT_EQ(dataOrderOf(after), c.expected) << c.hasOwn;
        ts2::dbpf::Package package{std::span<const std::byte>(after)};
        std::map<std::uint32_t, std::vector<std::byte>> pictures;
        for (const auto& entry : package.entries)
            if (entry.key.type == kPictureType) pictures[entry.key.instance] = package.read(entry);
        EXPECT_EQ(pictures[1], bytesOf("the new picture"));
        EXPECT_EQ(pictures[2], bytesOf("the other household"));
        EXPECT_EQ(pictures.size(), 2u);
    }
}

TEST(FamilyPicturePackage, IsFoundInTheNeighborhoodsThumbnailsInAnyLetterCase) {
    ts2::test::TempFolder folder;
    const auto hood = folder.path() / "N001";
    EXPECT_EQ(app::familyPicturesPath(hood), hood / "Thumbnails" / "N001_FamilyThumbnails.package");
    EXPECT_EQ(app::familyPicturesPath(hood / ""), hood / "Thumbnails" / "N001_FamilyThumbnails.package");
    std::filesystem::create_directories(hood / "thumbnails");
    ts2::test::writeFile(hood / "thumbnails" / "n001_familythumbnails.PACKAGE", bytesOf("x"));
    EXPECT_EQ(app::familyPicturesPath(hood), hood / "thumbnails" / "n001_familythumbnails.PACKAGE");
}

// The couple on marks 2 and 3 and a child on slot 5, which the stage has no mark for, and a Sim
// who gets no actor: the others stand on their marks in the layout's order, their clips named
// without "_anim".
TEST(FamilyPictureActors, PosesWithoutMarkOrActorAreLeftOut) {
    ts2::sim::FamilyPicture layout;
    layout.camera = "A";
    layout.poses = {{1, 2, "a2a-couple-simA-portraitPose-kissCheek_anim"},
                    {3, 5, "c-solo-portraitPose-slot05_anim"},
                    {4, 3, "a-solo-portraitPose-slot03_anim"},
                    {2, 3, "a2a-couple-simB-portraitPose-kissCheek"}};
    FamilyPictureStage stage;
    stage.marks[2] = Transform::fromPositionYaw(-0.5f, 0, 0, 0);
    stage.marks[3] = Transform::fromPositionYaw(0.5f, 0, 0, 0);
    std::vector<std::pair<std::int16_t, float>> asked;
    std::vector<app::PictureActor> actors;
    app::placePictureActors(
        layout, stage,
        [&asked](std::int16_t neighbor, const Transform& mark) -> std::optional<Actor> {
            asked.emplace_back(neighbor, mark.at(0, 3));
            if (neighbor == 4) return std::nullopt;
            Actor actor;
            actor.id = std::uint32_t(neighbor);
            actor.placement = mark;
            return actor;
        },
        actors);
    EXPECT_EQ(asked, (std::vector<std::pair<std::int16_t, float>>{{1, -0.5f}, {4, 0.5f}, {2, 0.5f}}));
    ASSERT_EQ(actors.size(), 2u);
    EXPECT_EQ(actors[0].actor.id, 1u);
    EXPECT_EQ(actors[0].animation, "a2a-couple-simA-portraitPose-kissCheek");
    EXPECT_EQ(actors[1].actor.id, 2u);
    EXPECT_EQ(actors[1].animation, "a2a-couple-simB-portraitPose-kissCheek");
}
