#pragma once
// A closed box mesh 0.8 wide and 1 tall standing on its origin, for tests and benchmarks that
// trace rays or pick through drawn objects.

#include "scene/scene.hpp"

namespace ts2::test {

inline ts2::scene::Mesh standingBox() {
    ts2::scene::Mesh mesh;
    mesh.parts.resize(1);
    auto& part = mesh.parts[0];
    for (int corner = 0; corner < 8; ++corner)
        part.positions.insert(part.positions.end(),
                              {corner & 1 ? 0.4f : -0.4f, corner & 2 ? 0.4f : -0.4f, corner & 4 ? 1.0f : 0.0f});
    part.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh;
}

} // namespace ts2::test
