/*
 * Reduces posed, skinned actors to one blob per bone and works out, for six axis directions, how
 * far the light the blob reflects differs from the ground colour at its place. A mesh's vertices
 * are first grouped by their strongest joint into clusters with a centre, radius and average
 * colour. These are in mesh space and don't depend on the pose, so the caller's cache keeps them
 * between calls. Each call then moves the centres by bone and placement, evaluates the lights
 * there and packs the results into 32-bit words.
 */
#include "scene/bounce_probes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace ts2::scene {

namespace {
// A probe takes three records, so this allows 512 probes. As 1536 is a multiple of 3, testing the
// size before adding a whole probe can't overshoot the limit.
constexpr std::size_t kMaxRecords = 1536;
constexpr std::array<float, 3> kWhite{1, 1, 1};

// Clamping first keeps the result within 8 bits, so channels shifted into one word can't spill
// into each other.
std::uint32_t packChannel(float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
// Red has the top five bits, green the middle six, hence its divisor of 63: 0xF800 gives {1, 0,
// 0}.
std::array<float, 3> rgb565(std::uint16_t c) {
    return {static_cast<float>((c >> 11) & 31) / 31.0f, static_cast<float>((c >> 5) & 63) / 63.0f,
            static_cast<float>(c & 31) / 31.0f};
}
std::uint32_t halved(std::uint32_t s) { return s <= 3 ? 1 : s / 2; }
} // namespace

// Adds the diffuse share of the first eight lights to the ambient colour; later lights are
// ignored. The point must be in the same space as the light positions, and the direction should
// have unit length, as the dot product is used as a cosine.
std::array<float, 3> lightingAt(const ObjectLighting& lighting, const std::array<float, 3>& point,
                                const std::array<float, 3>& direction) {
    std::array<float, 3> out = lighting.ambient;
    const std::size_t n = std::min<std::size_t>(lighting.lights.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        const ObjectLight& light = lighting.lights[i];
        std::array<float, 3> towards = light.direction;
        float weight = 1;
        if (light.local) {
            const std::array<float, 3> d{light.position[0] - point[0], light.position[1] - point[1],
                                         light.position[2] - point[2]};
            const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // The lower bound avoids dividing by zero when the point lies exactly on the light;
            // the direction is then zero and the light adds nothing.
            const float length = std::sqrt(std::max(1e-12f, d2));
            towards = {d[0] / length, d[1] / length, d[2] / length};
            // Cut off sharply at the radius. Inside it, falloff 0.25 at distance 2 gives 1 / (4 *
            // 0.25 + 1) = 0.5.
            weight = d2 <= light.radius * light.radius ? 1.0f / (d2 * light.falloff + 1.0f) : 0.0f;
        }
        const float facing =
            std::max(0.0f, towards[0] * direction[0] + towards[1] * direction[1] + towards[2] * direction[2]);
        for (int c = 0; c < 3; ++c) out[c] += facing * weight * light.color[c];
    }
    return out;
}

// Takes the nearest texel of a level at most 64 wide, or of the smallest level there is, so one
// sample stands for a wider patch of the picture. White is returned where the data is too short.
std::array<float, 3> sampleImage(const Image& image, float u, float v) {
    // Repeats the texture outside 0 to 1: -0.25 becomes 0.75.
    const float fu = u - std::floor(u), fv = v - std::floor(v);
    std::uint32_t w = image.width, h = image.height;
    if (image.compressedFormat != 0 && !image.compressedLevels.empty()) {
        std::size_t level = 0;
        // Width alone decides: 256 goes through 128 to 64 and stops at level 2.
        while (level + 1 < image.compressedLevels.size() && w > 64) {
            ++level;
            w = halved(w);
            h = halved(h);
        }
        if (w == 0 || h == 0) return kWhite;
        // The bound is needed because a tiny negative u can round to a fraction of exactly 1,
        // which would give x = w.
        const auto x = std::min(static_cast<std::uint32_t>(static_cast<float>(w) * fu), w - 1);
        const auto y = std::min(static_cast<std::uint32_t>(static_cast<float>(h) * fv), h - 1);
        // Blocks cover 4 by 4 texels and a partly filled one still counts, so a width of 6 takes 2
        // blocks.
        const std::uint32_t perRow = std::max(1u, (w + 3) / 4);
        const std::size_t blockSize = image.compressedFormat == 4 ? 8 : 16;
        const std::size_t at = (static_cast<std::size_t>(y / 4) * perRow + x / 4) * blockSize;
        const auto& data = image.compressedLevels[level];
        if (at + blockSize > data.size()) return kWhite;
        // In 16-byte blocks the first half holds alpha and the colour half follows.
        const std::uint8_t* block = data.data() + at + (blockSize == 16 ? 8 : 0);
        const auto c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
        const auto c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
        const auto a = rgb565(c0), b = rgb565(c1);
        // One byte per row, two bits per texel from the low end: x = 5, y = 2 reads byte 6 shifted
        // right by 2.
        const unsigned index = (block[4 + (y % 4)] >> (2 * (x % 4))) & 3u;
        // In the 8-byte format the order of the endpoints chooses between four colours and three;
        // in the latter, index 3 comes out black, as no alpha is returned.
        const bool four = c0 > c1 || image.compressedFormat != 4;
        std::array<float, 3> out{};
        for (int c = 0; c < 3; ++c) {
            switch (index) {
            case 0: out[c] = a[c]; break;
            case 1: out[c] = b[c]; break;
            case 2: out[c] = four ? (2 * a[c] + b[c]) / 3 : (a[c] + b[c]) / 2; break;
            default: out[c] = four ? (a[c] + 2 * b[c]) / 3 : 0.0f; break;
            }
        }
        return out;
    }
    const std::vector<std::uint8_t>* data = &image.pixels;
    // levels[0] is already half the size of pixels, unlike compressedLevels[0], which has the full
    // size; data and size must therefore step together.
    for (std::size_t level = 0; level < image.levels.size() && w > 64; ++level) {
        data = &image.levels[level];
        w = halved(w);
        h = halved(h);
    }
    if (w == 0 || h == 0) return kWhite;
    const auto x = std::min(static_cast<std::uint32_t>(static_cast<float>(w) * fu), w - 1);
    const auto y = std::min(static_cast<std::uint32_t>(static_cast<float>(h) * fv), h - 1);
    const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
    if (at + 3 > data->size()) return kWhite;
    return {(*data)[at] / 255.0f, (*data)[at + 1] / 255.0f, (*data)[at + 2] / 255.0f};
}

// Gives a vertex wholly to its strongest joint instead of spreading it by weight. Joints with too
// few vertices are missing from the result, so use the cluster's joint field, not its position in
// the list.
std::vector<BoneCluster> boneClusters(const Scene& scene, const Mesh& mesh) {
    struct Sum {
        std::array<double, 3> position{0, 0, 0};
        double squared = 0;
        std::array<double, 3> colour{0, 0, 0};
        std::uint64_t count = 0;
    };
    std::vector<Sum> sums(mesh.joints.size());
    for (const auto& part : mesh.parts) {
        if (!part.isSkinned()) continue;
        std::array<float, 3> factor{1, 1, 1};
        const Image* texture = nullptr;
        if (const Material* m = scene.materialAt(part.material)) {
            // Parts with other blend modes add neither shape nor colour to the clusters.
            if (m->blendMode != 0 && m->blendMode != 1) continue;
            factor = {m->diffuse[0], m->diffuse[1], m->diffuse[2]};
            texture = scene.textureAt(m->texture);
        }
        const std::size_t n = part.vertexCount();
        const bool withUvs = part.uvs.size() == 2 * n;
        for (std::size_t v = 0; v < n; ++v) {
            std::size_t dominant = 0;
            // On equal weights the lower slot wins.
            for (std::size_t s = 1; s < 4; ++s)
                if (part.boneWeights[4 * v + s] > part.boneWeights[4 * v + dominant]) dominant = s;
            const std::uint8_t joint = part.boneIndices[4 * v + dominant];
            // Written as a negated comparison so that a NaN weight is dropped too.
            if (joint >= sums.size() || !(part.boneWeights[4 * v + dominant] > 0)) continue;
            const std::array<float, 3> colour =
                texture && withUvs ? sampleImage(*texture, part.uvs[2 * v], part.uvs[2 * v + 1]) : kWhite;
            Sum& s = sums[joint];
            for (std::size_t c = 0; c < 3; ++c) {
                const double p = part.positions[3 * v + c];
                s.position[c] += p;
                s.squared += p * p;
                s.colour[c] += static_cast<double>(colour[c]) * factor[c];
            }
            ++s.count;
        }
    }
    std::vector<BoneCluster> out;
    for (std::size_t j = 0; j < sums.size(); ++j) {
        const Sum& s = sums[j];
        // Needs at least 12 vertices; this also keeps a count of 0 away from the divisions below.
        if (s.count <= 11) continue;
        BoneCluster cluster;
        cluster.joint = j;
        const auto count = static_cast<double>(s.count);
        double centreSquared = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double centre = s.position[c] / count;
            cluster.centre[c] = static_cast<float>(centre);
            cluster.albedo[c] = static_cast<float>(s.colour[c] / count);
            centreSquared += centre * centre;
        }
        // Root mean square distance from the centre, by mean square minus squared mean: points at
        // x = 0 and x = 2 give sqrt(2 - 1) = 1. Rounding could make the difference slightly
        // negative, hence the bound.
        cluster.radius = static_cast<float>(std::sqrt(std::max(0.0, s.squared / count - centreSquared)));
        out.push_back(cluster);
    }
    return out;
}

// Replaces the contents of probes, leaving it empty when the scene has no lit ground. Instances
// without a placement in the pose, a mesh or any lighting are passed over.
void actorBounceProbes(const Scene& scene, const ScenePose& pose, std::vector<BounceProbeRecord>& probes,
                       BoneClusterCache& cache) {
    probes.clear();
    if (!scene.litGround) return;
    const Transform p = scene.litGround->placement;
    const Transform pinv = p.inverse();
    std::unordered_map<std::uint64_t, const Transform*> placements;
    // Holds pointers into the pose, valid for this call; of two entries with the same index the
    // first is kept.
    for (const auto& [index, t] : pose.placements) placements.emplace(index, &t);
    static constexpr std::array<std::array<float, 3>, 6> directions{
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (const auto& [i, bones] : pose.skins) {
        if (i >= scene.instances.size()) continue;
        const Instance& inst = scene.instances[static_cast<std::size_t>(i)];
        const Mesh* mesh = scene.meshAt(inst.mesh);
        const auto placed = placements.find(i);
        if (inst.lightGroup != 1 || inst.excluded != 0 || !mesh || placed == placements.end()) continue;
        std::uint64_t floats = 0;
        for (const auto& part : mesh->parts) floats += part.positions.size();
        auto& entry = cache.entries[inst.mesh];
        // The float count is the sole sign of a changed mesh: edits that keep the vertex count, or
        // a new texture, leave the old clusters in place. A mesh without clusters is computed
        // again on each call.
        if (entry.positionFloats != floats || entry.clusters.empty()) {
            entry.clusters = boneClusters(scene, *mesh);
            entry.positionFloats = floats;
        }
        const ObjectLighting* lighting = nullptr;
        // The instance's own lighting goes before the scene's; a negative or too large index falls
        // back to the latter.
        if (inst.lightingIndex >= 0 && static_cast<std::size_t>(inst.lightingIndex) < scene.objectLightings.size())
            lighting = &scene.objectLightings[static_cast<std::size_t>(inst.lightingIndex)];
        else if (scene.lighting) lighting = &*scene.lighting;
        if (!lighting) continue;
        for (const auto& cluster : entry.clusters) {
            if (cluster.joint >= bones.size() || probes.size() >= kMaxRecords) continue;
            // The bone moves the centre to its posed place in the model, then the placement moves
            // it to world space, so this order matters. Lights are evaluated at w, the ground
            // colour at the lot position.
            std::array<float, 3> w = cluster.centre;
            bones[static_cast<std::size_t>(cluster.joint)].apply(w, true);
            placed->second->apply(w, true);
            std::array<float, 3> lot = w;
            p.apply(lot, true);
            const auto ground = groundColorAt(*scene.litGround, lot[0], lot[1], lot[2]);
            std::array<std::uint32_t, 6> packed{};
            for (std::size_t d = 0; d < 6; ++d) {
                std::array<float, 3> dw = directions[d];
                // The six axes belong to lot space, so they are turned back into world space,
                // without translation, to match the lights.
                pinv.apply(dw, false);
                const auto light = lightingAt(*lighting, w, dw);
                std::uint32_t word = 0;
                // Maps differences from -2 to 2 onto a byte, with no difference at 128. Light 1.2
                // on albedo 0.5 over ground 0.2 gives 0.4 * 0.25 + 0.5 = 0.6, stored as 153. Red
                // takes the lowest byte.
                for (int c = 0; c < 3; ++c)
                    word |= packChannel((light[c] * cluster.albedo[c] - ground[c]) * 0.25f + 0.5f) << (8 * c);
                packed[d] = word;
            }
            // The position and radius travel as raw float bits, so a reader must reinterpret these
            // words, not convert them. The six directions follow in the order of the table, with
            // two unused words at the end.
            probes.push_back({std::bit_cast<std::uint32_t>(lot[0]), std::bit_cast<std::uint32_t>(lot[1]),
                              std::bit_cast<std::uint32_t>(lot[2]), std::bit_cast<std::uint32_t>(cluster.radius)});
            probes.push_back({packed[0], packed[1], packed[2], packed[3]});
            probes.push_back({packed[4], packed[5], 0, 0});
        }
    }
}

} // namespace ts2::scene
