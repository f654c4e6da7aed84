#pragma once
// The first thing a ray hits in a built scene: one world box per instance narrows the triangle
// tests; posed characters are tested against their skinned triangles. Also the highlight pulse.

#include "scene/scene.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ts2::scene {

struct PickBounds {
    std::array<float, 3> min{0, 0, 0};
    std::array<float, 3> max{0, 0, 0};
    bool valid = false;
};

struct SkinnedPartBounds {
    std::size_t vertexCount = 0;
    std::array<float, 3> min{0, 0, 0};
    std::array<float, 3> max{0, 0, 0};
    std::vector<std::uint8_t> bones;
    bool valid = false;
};

class Picker {
public:
    struct Hit {
        std::size_t instance = 0;
        float distance = 0;
        std::int32_t objectId = 0;
    };

    std::vector<PickBounds> bounds;
    mutable std::map<std::pair<std::size_t, std::size_t>, SkinnedPartBounds> skinnedParts;

    // `shown[i]` zero hides instance i; instances past its end count as shown.
    std::optional<Hit> pick(const Scene& scene, std::span<const std::uint8_t> shown, const std::array<float, 3>& from,
                            const std::array<float, 3>& direction, const ScenePose* pose) const;
    std::optional<Hit> pickFiltered(const Scene& scene, std::span<const std::uint8_t> shown,
                                    const std::array<float, 3>& from, const std::array<float, 3>& direction,
                                    const std::function<bool(const Instance&)>& filter) const;
    void rebuild(const Scene& scene);
    void updateInstance(const Scene& scene, std::size_t instance);

private:
    std::optional<Hit> pickOnce(const Scene& scene, std::span<const std::uint8_t> shown,
                                const std::array<float, 3>& from, const std::array<float, 3>& direction,
                                const ScenePose* pose, const std::function<bool(const Instance&)>* filter) const;
    std::optional<float> pickPosed(const Scene& scene, std::size_t instance, const std::array<float, 3>& from,
                                   const std::array<float, 3>& direction, const ScenePose& pose, float best) const;
    const SkinnedPartBounds& partBounds(std::size_t mesh, std::size_t part, const MeshPart& meshPart) const;
};

// The strength handed with the renderer's highlight: 0.08 to 0.10, once a second.
float highlightPulse(double seconds);

// A ray against a box within [0, far]; the entry distance, or none.
bool rayReachesBox(const std::array<float, 3>& o, const std::array<float, 3>& d, const std::array<float, 3>& min,
                   const std::array<float, 3>& max, float far);
// The ray parameter where a ray meets a triangle (both faces, inside its edges), or none.
std::optional<float> rayTriangleDistance(const std::array<float, 3>& o, const std::array<float, 3>& d,
                                         const std::array<float, 3>& a, const std::array<float, 3>& b,
                                         const std::array<float, 3>& c);
// A ray against a triangle, both faces; the distance when it is above 0.
std::optional<float> rayHitsTriangle(const std::array<float, 3>& o, const std::array<float, 3>& d,
                                     const std::array<float, 3>& a, const std::array<float, 3>& b,
                                     const std::array<float, 3>& c);

} // namespace ts2::scene
