#pragma once
// The plain parts of a Sim's face that the scene reads from the install and the new-character
// save writes into character files: the face mesh's vertices, its grips and its material's overlays.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace ts2::content {

// A face's vertices in the base face mesh's vertex order, three floats each.
struct FaceVertices {
    std::vector<float> positions;
    std::vector<float> normals;
};

// One face grip, as a face of the catalog or a blended face carries it.
struct FaceGrip {
    std::string name;
    std::array<float, 3> translation{};
    std::array<float, 4> rotation{0, 0, 0, 1}; // quaternion x, y, z, w
};

struct FaceOverlay {
    std::string textureName;
    int layer = 0;
    std::string materialName;
};

// One age's face material parts: the base face material's TXMT bytes and its overlays.
struct FaceMaterialParts {
    std::vector<std::byte> material;
    FaceOverlay firstOverlay;
    FaceOverlay secondOverlay;
    std::vector<FaceOverlay> facialHair;
};

} // namespace ts2::content
