// The picture stages of the base game's Sims3D folder and the poses Sims are pictured in: the
// Create-a-Sim portrait stage "casThumbnailCameras2" with a camera for each portrait age, the
// family picture stage "casNeighborhoodPose" with its ten marks and cameras A to F, and the object
// thumbnails' stage "Thumbnails_cres" with six lights; their lights (one of each stage changed by
// a section of Lighting.txt); the adult's Create-a-Sim pose, its sixteen UI poses and the couple's
// kissing pose on "auskel". In the neighborhood's Thumbnails folder, the family pictures package
// holds the picture of a household that lives on no sample lot.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/jpeg.hpp"
#include "formats/scenegraph_node.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;
using Bytes = std::vector<std::byte>;
using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>;

constexpr std::uint32_t kAnimationType = 0xFB00791E;
constexpr std::uint32_t kTransformId = 0x65246462;
constexpr std::uint32_t kLightRefId = 0x253D2018;
constexpr std::uint32_t kViewerId = 0xDCA76DBB;
constexpr std::uint32_t kFamilyPictureType = 0x8C3CE95A;
constexpr std::uint32_t kAbsolute = 0x8000;
constexpr std::uint32_t kNoIkGroup = 15u << 25;

std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}
sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }

Quat turn(int axis, float degrees) {
    const float h = degrees * 0.008726646f;
    Quat q{0, 0, 0, std::cos(h)};
    q[std::size_t(axis)] = std::sin(h);
    return q;
}
// The turn that carries +z to the direction: a light node shines from where it points.
Quat towards(Vec3 d) {
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) c /= n;
    const Vec3 axis{-d[1], d[0], 0}; // (0, 0, 1) x d
    const float s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    if (s < 1e-6f) return {0, 0, 0, 1};
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, d[2])));
    const float h = std::sin(angle / 2) / s;
    return {axis[0] * h, axis[1] * h, 0, std::cos(angle / 2)};
}
// A camera looking along +y, pitched down by `pitch` degrees.
Quat lookingNorth(float pitch) { return turn(0, -pitch); }

sg::TransformNodeBlock transformBlock(std::string tag, Vec3 t, Quat r, std::vector<std::uint32_t> children = {}) {
    sg::TransformNodeBlock b;
    b.header = header("cTransformNode", 7, kTransformId);
    b.composition = {header("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
    for (auto c : children) b.composition.children.push_back({1, 0, c});
    for (std::size_t i = 0; i < 3; ++i) b.translation[i] = fbits(t[i]);
    for (std::size_t i = 0; i < 4; ++i) b.rotation[i] = fbits(r[i]);
    b.u32Value = 0xFFFFFFFF;
    return b;
}

// One node of a stage below its root.
struct StageNode {
    enum class Kind { mark, light, camera } kind;
    std::string name;
    Vec3 translation{0, 0, 0};
    Quat rotation{0, 0, 0, 1};
    float fov = 0, nearPlane = 0, farPlane = 0;
};

Bytes stageBytes(const std::string& name, const std::vector<sg::Light>& lights, const std::vector<StageNode>& nodes) {
    sg::Record r;
    r.versioned = true;
    for (const auto& light : lights) r.links.push_back(modelKey(lightTypeOf(light.lightClass), light.tag + "_lght"));
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = {header("cSGResource", 2), name};
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    for (std::uint32_t i = 1; i <= nodes.size(); ++i) root.composition.children.push_back({1, 0, i});
    root.u8Value = 1;
    r.blockTypes = {kResourceNodeType};
    r.blocks = {root};
    for (const StageNode& n : nodes) {
        if (n.kind == StageNode::Kind::mark) {
            r.blockTypes.push_back(kTransformId);
            r.blocks.push_back(transformBlock(n.name, n.translation, n.rotation));
            continue;
        }
        sg::RenderablePart part;
        part.header = n.kind == StageNode::Kind::light ? header("cLightRefNode", 10, kLightRefId)
                                                       : header("cViewerRefNode", 14, kViewerId);
        part.renderable = header("cRenderableNode", 5);
        part.bounded = header("cBoundedNode", 5);
        part.transform = transformBlock(n.name, n.translation, n.rotation);
        if (n.kind == StageNode::Kind::light) {
            sg::LightRefBlock light;
            light.renderable = std::move(part);
            r.blockTypes.push_back(kLightRefId);
            r.blocks.push_back(std::move(light));
            continue;
        }
        sg::ViewerRefBlock viewer;
        viewer.header = part.header;
        viewer.base = header("cViewerRefNodeBase", 5);
        viewer.renderable = part.renderable;
        viewer.bounded = part.bounded;
        viewer.transform = part.transform;
        // The viewer's sixteen values start 36 bytes in: near and far are the eleventh and twelfth,
        // the field of view the last.
        Bytes fixed(155, std::byte{0});
        const auto put = [&](std::size_t k, float v) {
            const auto bits = fbits(v);
            for (std::size_t i = 0; i < 4; ++i) fixed[36 + 4 * k + i] = std::byte((bits >> (8 * i)) & 0xFF);
        };
        put(10, n.nearPlane);
        put(11, n.farPlane);
        put(15, n.fov);
        viewer.fixed = std::move(fixed);
        r.blockTypes.push_back(kViewerId);
        r.blocks.push_back(std::move(viewer));
    }
    return sg::writeRecord(r);
}

sg::Light light(std::string lightClass, std::string tag, float intensity, Vec3 colour) {
    sg::Light l;
    l.lightClass = std::move(lightClass);
    l.tag = std::move(tag);
    l.intensity = intensity;
    l.color = colour;
    return l;
}

StageNode lightNode(const std::string& tag, Vec3 from = {0, 0, 1}) {
    return {StageNode::Kind::light, tag, {0, 0, 0}, towards(from)};
}
StageNode cameraNode(const std::string& name, Vec3 eye, float pitch, float fov, float nearPlane, float farPlane) {
    return {StageNode::Kind::camera, name, eye, lookingNorth(pitch), fov, nearPlane, farPlane};
}

void putStage(ts2::dbpf::PackageImage& image, const std::string& name, const std::vector<sg::Light>& lights,
              const std::vector<StageNode>& nodes) {
    for (const auto& l : lights) image.put(modelKey(lightTypeOf(l.lightClass), l.tag + "_lght"), lightBytes(l));
    image.put(modelKey(kResourceNodeType, name), stageBytes(name, lights, nodes));
}
void putCamera(ts2::dbpf::PackageImage& image, const std::string& name, const StageNode& camera) {
    image.put(modelKey(kResourceNodeType, name), stageBytes(name, {}, {camera}));
}

// The portrait stage: a key light from the front left, an ambient fill, a rim light from behind
// (dimmed by Lighting.txt) and the stage's unused "casThumb_z"; one camera per portrait age,
// framing the head from in front.
void putPortraitStage(ts2::dbpf::PackageImage& image) {
    putStage(image, "casThumbnailCameras2_cres",
             {light("cDirectionalLight", "casthumb_key", 1.2f, {1, 0.97f, 0.9f}),
              light("cAmbientLight", "casthumb_fill", 0.35f, {0.9f, 0.95f, 1}),
              light("cDirectionalLight", "casthumb_rim", 1.0f, {0.8f, 0.85f, 1}),
              light("cDirectionalLight", "casThumb_z", 1.0f, {1, 1, 1})},
             {lightNode("casthumb_key", {-0.4f, -0.6f, 0.7f}), lightNode("casthumb_fill"),
              lightNode("casthumb_rim", {0.3f, 0.8f, 0.5f}), lightNode("casThumb_z", {0, -1, 0})});
    const std::pair<const char*, float> heads[] = {
        {"toddler", 0.75f}, {"child", 1.05f}, {"teen", 1.5f}, {"adult", 1.63f}};
    for (const auto& [word, height] : heads)
        putCamera(image, std::string("casThumbnailCameras2_camera_thumbnail_") + word + "_face_hair_squareShape_cres",
                  cameraNode("portraitcamera", {0, -1.25f, height}, 0, 0.42f, 0.5f, 4.0f));
}

// The family picture stage: marks 1 to 10 in three rows, the grown-ups' couple on 2 and 3 at the
// middle; a key light, a fill and a back light; cameras A to F further back as households grow.
void putFamilyStage(ts2::dbpf::PackageImage& image) {
    std::vector<StageNode> nodes{lightNode("casneighborhood_key", {-0.3f, -0.7f, 0.65f}),
                                 lightNode("casneighborhood_fill"),
                                 lightNode("casneighborhood_back", {0.4f, 0.6f, 0.7f})};
    const Vec3 marks[] = {{-1.05f, 0.2f, 0}, {-0.35f, 0, 0},  {0.35f, 0, 0},      {1.05f, 0.2f, 0},
                          {-0.7f, 0.7f, 0},  {0.7f, 0.7f, 0}, {-0.35f, -0.7f, 0}, {0.35f, -0.7f, 0},
                          {-1.2f, -0.5f, 0}, {1.2f, -0.5f, 0}};
    for (std::size_t i = 0; i < std::size(marks); ++i)
        nodes.push_back({StageNode::Kind::mark, "simmark_" + std::to_string(i + 1), marks[i]});
    putStage(image, "casNeighborhoodPose_cres",
             {light("cDirectionalLight", "casneighborhood_key", 1.1f, {1, 1, 1}),
              light("cAmbientLight", "casneighborhood_fill", 0.4f, {0.85f, 0.9f, 1}),
              light("cDirectionalLight", "casneighborhood_back", 0.5f, {0.9f, 0.9f, 1})},
             nodes);
    const std::pair<char, float> cameras[] = {{'A', 5.0f}, {'B', 5.6f}, {'C', 6.2f},
                                              {'D', 7.0f}, {'E', 4.4f}, {'F', 5.8f}};
    for (const auto& [letter, distance] : cameras)
        putCamera(image,
                  std::string("casNeighborhoodPose_camera_thumbnail_casNeighborhoodPose_") + letter + "Shape_cres",
                  cameraNode("familycamera", {0, -distance, 1.25f}, 3.7f, 0.55f, 1, 20));
}

// The object thumbnails' stage: six directional lights of which the four brightest count, and an
// ambient one.
void putThumbnailStage(ts2::dbpf::PackageImage& image) {
    std::vector<sg::Light> lights;
    std::vector<StageNode> nodes;
    const Vec3 from[] = {{-0.5f, -0.5f, 0.7f}, {0.6f, -0.4f, 0.5f}, {0, 0.7f, 0.7f}, {0, 0, 1},
                         {-0.7f, 0.2f, 0.2f},  {0.3f, 0.3f, -0.9f}};
    const float intensities[] = {1.1f, 0.6f, 0.45f, 0.3f, 0.2f, 0.1f};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string tag = "thumbnail_light" + std::to_string(i + 1);
        lights.push_back(light("cDirectionalLight", tag, intensities[i], {1, 1, 1}));
        nodes.push_back(lightNode(tag, from[i]));
    }
    lights.push_back(light("cAmbientLight", "thumbnail_ambient", 0.3f, {1, 1, 1}));
    nodes.push_back(lightNode("thumbnail_ambient"));
    putStage(image, "Thumbnails_cres", lights, nodes);
}

ts2::anim::Curve constant(float value) {
    ts2::anim::Curve c;
    c.keys.push_back({0, value, 0, 0});
    return c;
}
ts2::anim::Channel rotation(std::string bone, float x, float y, float z) {
    return {std::move(bone), kAbsolute | kNoIkGroup | (3u << 22), {constant(x), constant(y), constant(z)}};
}

// A pose: one frame of absolute bone rotations (degrees) on the adult skeleton.
ts2::anim::Animation pose(const std::string& name, std::vector<ts2::anim::Channel> channels) {
    ts2::anim::Animation a;
    a.name = name + "_anim";
    a.innerName = "auskel";
    a.length = 33;
    a.headerValues = {0, 0, 0, 0, 0, 0, 1, 0};
    a.channels = std::move(channels);
    return a;
}

std::vector<ts2::anim::Animation> picturePoses() {
    std::vector<ts2::anim::Animation> poses;
    // The arms at rest hang at 170 degrees about z; the UI poses lift them.
    poses.push_back(
        pose("a-pose-neutral-stand-CAS", {rotation("l_upperarm", 0, 0, -170), rotation("r_upperarm", 0, 0, 170)}));
    for (const char gender : {'F', 'M'}) {
        for (int n = 1; n <= 8; ++n) {
            const float lift = 60.0f + 8.0f * float(n);
            std::vector<ts2::anim::Channel> channels{rotation("r_upperarm", n % 2 ? -lift : 0, 0, 170),
                                                     rotation("l_upperarm", n % 2 ? 0 : -lift, 0, -170)};
            if (n > 4) channels.push_back(rotation("r_forearm", -30, 0, 0));
            if (gender == 'F') channels.push_back(rotation("root_rot", 0, 0, 8));
            poses.push_back(pose(fmt::format("a-UIpose-{}{:02}", gender, n), std::move(channels)));
        }
    }
    // The couple turn to each other; the first leans in.
    poses.push_back(
        pose("a2a-couple-simA-portraitPose-kissCheek",
             {rotation("root_rot", 0, 0, -25), rotation("spine", 0, 0, -8), rotation("r_upperarm", -40, 0, 170)}));
    poses.push_back(pose("a2a-couple-simB-portraitPose-kissCheek",
                         {rotation("root_rot", 0, 0, 25), rotation("l_upperarm", -40, 0, -170)}));
    return poses;
}

// The picture of another household: a tall figure on a clear ground, as the game draws them.
ts2::tga::Pixels otherHouseholdPicture() {
    ts2::tga::Pixels p;
    p.width = p.height = 64;
    p.rgba.assign(64u * 64u * 4u, 0);
    for (int y = 12; y < 60; ++y)
        for (int x = 24; x < 40; ++x) {
            std::uint8_t* px = &p.rgba[std::size_t(y * 64 + x) * 4];
            px[0] = 180;
            px[1] = 60;
            px[2] = std::uint8_t(2 * y);
            px[3] = 255;
        }
    return p;
}

} // namespace

void writeSimPictures(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putPortraitStage(image);
    putFamilyStage(image);
    putThumbnailStage(image);
    for (const auto& p : picturePoses()) image.put(modelKey(kAnimationType, p.name), animationBytes(p));
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SimPictures.package", image);

    // The neighborhood's own family pictures stay in the package beside this one.
    const std::filesystem::path package =
        s.saveFolder / "Neighborhoods" / "N001" / "Thumbnails" / "N001_FamilyThumbnails.package";
    ts2::dbpf::PackageImage thumbnails;
    if (std::filesystem::exists(package)) {
        std::ifstream in(package, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        thumbnails = ts2::dbpf::PackageImage(std::as_bytes(std::span(text.data(), text.size())));
    }
    const auto jpeg = ts2::tga::encodeJpegAlfa(otherHouseholdPicture());
    if (jpeg.empty()) throw std::runtime_error("sample pictures: the other household's picture can't be encoded");
    thumbnails.put({kFamilyPictureType, 0xFFFFFFFF, kOtherHousehold, 0}, jpeg);
    writePackage(package, thumbnails);
}

} // namespace sample
