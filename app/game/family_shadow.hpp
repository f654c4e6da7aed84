#pragma once
// The soft ground shadow under the posed Sims of a family picture: the box around them and the
// triangles of their skinned bodies are seen from a fixed light into a 128 x 128 coverage map,
// which is blurred and then laid, black, over every picture pixel the Sims don't cover fully
// whose camera ray meets the ground inside it. All on the CPU, the renderer not involved.

#include "formats/tga.hpp"
#include "scene/scene.hpp"

#include <array>
#include <optional>
#include <vector>

namespace app {

// Min x, y, z then max x, y, z; empty while some max is below its min.
using FamilyBox = std::array<float, 6>;
using ShadowProjection = std::array<float, 16>;

inline constexpr int kShadowMapSize = 128;
inline constexpr std::array<float, 3> kFamilyShadowLight{0.2f, 1.0f, 2.0f};

FamilyBox emptyFamilyBox();
// Grows the box by the posed mesh: its skinned parts' vertices by their first bone, carried by
// the pose's bone transforms, and placed by the instance's placement.
void familyMeshBounds(FamilyBox& box, const ts2::scene::Mesh& mesh, const std::vector<ts2::scene::Transform>& bones,
                      const ts2::scene::Transform& placement);
// Appends the posed mesh's shadow-casting triangles, nine floats each, in world space.
void appendCasterTriangles(std::vector<float>& triangles, const ts2::scene::Mesh& mesh,
                           const std::vector<ts2::scene::Transform>& bones, const ts2::scene::Transform& placement);
// The light's view of the box; none for an empty box or one the light can't frame.
std::optional<ShadowProjection> familyShadowProjection(const FamilyBox& box);
// 128 x 128 values, row by row: 1 where a triangle covers the texel.
std::vector<float> rasterShadowMask(const std::vector<float>& triangles, const ShadowProjection& projection);
// The mask blurred with the 5 x 5 shadow kernel, edge texels repeated.
std::vector<float> blurShadowMask(const std::vector<float>& mask);
float shadowMaskAt(const std::vector<float>& map, int column, int row);
// Darkens the picture (premultiplied RGBA) where the ground under the camera lies in shadow.
void castFamilyShadow(ts2::tga::Pixels& picture, const std::array<float, 3>& eye, const std::array<float, 3>& target,
                      const std::array<float, 3>& up, float verticalFov, const ShadowProjection& projection,
                      const std::vector<float>& blurred);
// Scales the vector to length 1; false, leaving it, when it is no longer than 1e-8 or not finite.
bool unitVector(std::array<float, 3>& v);
// The full inverse of a 3 x 4 transform; none when it can't be inverted.
std::optional<ts2::scene::Transform> invertAffine(const ts2::scene::Transform& t);

} // namespace app
