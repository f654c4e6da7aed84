/*
 * Reads the face shape out of a character package, for callers that can go on without one.
 */
#include "scene/sim_faces.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

std::optional<faceshape::FaceShape> parentFaceShape(const std::filesystem::path& characterFile) {
    try {
        dbpf::Package package(characterFile);
        // The first entry with this exact key is used. A package without it is logged and falls
        // through to the empty result, as does one that throws while being opened, read or parsed.
        for (const auto& entry : package.entries)
            if (entry.key == dbpf::ResourceKey{0xCCCEF852, 0xFFFFFFFF, 1, 0})
                return faceshape::readFaceShape(package.read(entry));
        log::write(log::Level::warning,
                   fmt::format("parent face shape: {} has no face shape", characterFile.filename().string()));
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   fmt::format("parent face shape: {} can't be read: {}", characterFile.filename().string(), e.what()));
    }
    return std::nullopt;
}

} // namespace ts2::scene
