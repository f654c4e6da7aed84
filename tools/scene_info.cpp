// Builds the scene of each named model from an install and shows what it holds: meshes, parts
// and vertices, materials with their blend modes, textures with their sizes and formats, and the
// notes the assets took while reading.

#include "content/downloads.hpp"
#include "content/lot_reader.hpp"
#include "platform/command_line.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "scene/model_resources.hpp"
#include "scene/subdivision.hpp"
#include "scene_shot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Names the format codes the textures carry. Any code other than 4, 5 and 8 comes out as RGBA8, so
// that name also stands for codes not listed here.
std::string formatName(std::int32_t format) {
    switch (format) {
    case 4: return "DXT1";
    case 5: return "DXT3";
    case 8: return "DXT5";
    default: return "RGBA8";
    }
}

// Whether every vertex's four weights add up to 1.
bool weightsSumToOne(const ts2::scene::MeshPart& part) {
    // The weights lie four to a vertex in one flat array, so vertex 2 has entries 8 to 11. A part
    // without vertices passes. The small tolerance lets rounding through: 0.9999999 passes, 0.99
    // does not.
    for (std::size_t v = 0; v < part.vertexCount(); ++v) {
        float sum = 0;
        for (std::size_t k = 0; k < 4; ++k) sum += part.boneWeights[4 * v + k];
        if (std::fabs(sum - 1.0f) > 1e-4f) return false;
    }
    return true;
}

// What to draw and where to. The functions below get it by pointer, and null means that no picture
// is wanted.
struct Shot {
    std::filesystem::path path;
    unsigned width = 256, height = 256;
    // Lot pictures: the wall mode and the storey counted from 1 (0: the highest that shows).
    std::int32_t walls = ts2::scene::kWallsUp;
    int storey = 0;
};

// Builds one model in a scene of its own, so indices and totals start afresh for each name. The
// report is printed even when no mesh came out, to show what was lacking.
void showModel(ts2::scene::Assets& assets, const std::string& model, bool skinned, const Shot* shot) {
    ts2::scene::SceneBuilder builder(assets);
    // Both calls fill builder.scene and return the mesh's index in it, negative when there is
    // none. Everything below reads that scene, so the build has to come first.
    const int mesh = skinned ? builder.skinnedMesh(model, {}, nullptr, nullptr, false)
                             : builder.modelMeshWithMaterials(model, {}, nullptr, nullptr, false);
    const auto& scene = builder.scene;
    // Totals over all the scene's meshes, counting their ordinary parts but not the bounding parts
    // in altParts.
    std::size_t parts = 0, vertices = 0;
    for (const auto& m : scene.meshes) {
        parts += m.parts.size();
        for (const auto& p : m.parts) vertices += p.vertexCount();
    }
    std::vector<std::string> textures;
    for (const auto& t : scene.textures)
        textures.push_back(fmt::format("{} {}x{}", formatName(t.compressedFormat), t.width, t.height));
    fmt::print("model {}: {} meshes, {} parts, {} vertices, {} materials, {} textures{}{}\n", model,
               scene.meshes.size(), parts, vertices, scene.materials.size(), scene.textures.size(),
               textures.empty() ? "" : ": ", fmt::join(textures, ", "));
    // What of the model the install lacks, resource by resource.
    const auto missing = ts2::scene::missingModelResources(assets, model);
    // Without a mesh there are two cases: resources are lacking, and the loop below names them, or
    // none is lacking and this line says that they still gave nothing to draw.
    if (mesh < 0 && missing.empty()) fmt::print("  no mesh: its resources are all there but make no drawable part\n");
    // The same list is worded by the outcome: "no mesh" when the lack left nothing to draw,
    // "missing" when a mesh was built all the same.
    for (const auto& line : missing) fmt::print("  {}: {}\n", mesh < 0 ? "no mesh" : "missing", line);
    if (const auto* node = builder.shapeNodeName(model)) fmt::print("  shape node {}\n", *node);
    // Runs parallel to scene.textures: names[i] below belongs to texture i, so the two must keep
    // the same order and length.
    const auto names = builder.textureNames();
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        const auto& m = scene.meshes[i];
        fmt::print("  mesh {} {}: {} parts, {} bounding parts{}, {} joints, {} morph targets\n", i, m.name,
                   m.parts.size(), m.altParts.size(), m.useAltParts ? " (picked by its bounds)" : "", m.joints.size(),
                   m.namePairs.size());
        for (const auto& p : m.parts) {
            std::size_t morphed = 0;
            // An id of 255 marks an unused slot. The count is of slots, not vertices: a vertex
            // with ids 3, 7, 255, 255 adds 2.
            for (std::size_t k = 0; k < p.morphIds.size(); ++k) morphed += p.morphIds[k] != 255 ? 1 : 0;
            // Three indices make a triangle, so 36 indices print as 12 triangles. The weights are
            // checked only on skinned parts, and the skinning, morph and mirror texts stay empty
            // where they don't apply.
            fmt::print("    part {}: {} vertices, {} triangles, material {}{}{}{}\n", p.name, p.vertexCount(),
                       p.indices.size() / 3, p.material,
                       p.isSkinned() ? (weightsSumToOne(p) ? ", skinned, weights sum to 1" : ", skinned") : "",
                       morphed ? fmt::format(", {} morph slots", morphed) : "",
                       p.mirrorPlane ? fmt::format(", mirror plane ({})", fmt::join(*p.mirrorPlane, ", ")) : "");
        }
    }
    for (std::size_t i = 0; i < scene.materials.size(); ++i) {
        const auto& m = scene.materials[i];
        fmt::print("  material {} {}: blend mode {}, texture {}, normal map {}, environment cube {}\n", i, m.name,
                   m.blendMode, m.texture, m.normalMap, m.environmentCube);
    }
    for (std::size_t i = 0; i < scene.textures.size(); ++i) {
        const auto& t = scene.textures[i];
        fmt::print("  texture {} {}: {}x{} {}, {} stored levels\n", i, names[i], t.width, t.height,
                   formatName(t.compressedFormat), t.compressedLevels.size());
    }
    // Comes last because it throws when there is no mesh to draw; by then the whole report is out.
    if (shot) writeSceneShot(scene, mesh, shot->path, shot->width, shot->height);
}

// The lot scene of a lot package: one line of the build's counts, then its notes; with a shot, its
// picture in one storey view.
void showLot(ts2::scene::Assets& assets, const std::filesystem::path& package, const Shot* shot) {
    ts2::scene::SceneBuilder builder(assets);
    const ts2::content::Lot lot = ts2::content::readLot(package);
    // The build fills builder.scene and returns its own counts and notes. The line below takes
    // most numbers from the result, but instances and materials from the scene itself.
    const auto r = ts2::scene::lotscene::buildLotScene(builder, lot, package.string(), true);
    fmt::print("lot {}: {} objects, {} actors, {} walls, {} covered walls, {} wall mask pieces, {} cutouts, {} posts, "
               "{} floor pieces, {} roofs, {} terrain paints, {} instances, {} materials\n",
               package.stem().string(), r.objects, r.actors, r.walls, r.coveredWalls, r.wallMaskPieces, r.cutouts,
               r.posts, r.floorPieces, r.roofs, r.terrainPaints, builder.scene.instances.size(),
               builder.scene.materials.size());
    // Matched by a piece of the instance's name, so any name holding "pond" or "pool" counts. The
    // map prints them sorted by name.
    std::map<std::string, int> water; // the water pieces by name: pond and pool water, curved pool walls
    for (const auto& instance : builder.scene.instances)
        if (instance.name.find("pond") != std::string::npos || instance.name.find("pool") != std::string::npos)
            ++water[instance.name];
    for (const auto& [piece, count] : water) fmt::print("  {}: {}\n", piece, count);
    for (const auto& note : r.notes) fmt::print("  lot note: {}\n", note);
    if (shot) {
        const auto& scene = builder.scene;
        ts2::scene::LevelView view;
        view.wallMode = shot->walls;
        const int lowest = scene.lowestLevel();
        // Keeps the upper bound from falling below the lower one, which std::clamp requires.
        const int highest = std::max(lowest, scene.highestShownLevel());
        // Turns a storey counted from 1 into a scene level. With levels -1 to 2, storey 1 gives
        // -1, storey 3 gives 1, and storey 9 is held at 2. Zero or a negative number gives the
        // highest.
        view.level = shot->storey >= 1 ? std::clamp(lowest + shot->storey - 1, lowest, highest) : highest;
        writeLotShot(scene, view, shot->path, shot->width, shot->height);
        // Where each Sim stands in the picture: its feet and 1.8 above, 0.4 around.
        const auto camera = lotShotCamera(scene);
        for (const auto& actor : scene.actors) {
            // Starts inside out, as low ends at infinity and high ends at minus infinity, so that
            // the first corner sets all four.
            float box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
            // Entries 3, 7 and 11 of the placement are the Sim's x, y and z. Its turn is left out,
            // so the box around it keeps to the lot's axes.
            const auto& m = actor.placement.m;
            for (const float dx : {-0.4f, 0.4f})
                for (const float dy : {-0.4f, 0.4f})
                    for (const float dz : {0.0f, 1.8f}) {
                        // All eight corners are projected, because any of them may be the
                        // outermost in a slanted view. The printed order is least x, least y,
                        // greatest x, greatest y.
                        const auto p =
                            camera.project(int(shot->width), int(shot->height), {m[3] + dx, m[7] + dy, m[11] + dz});
                        box[0] = std::min(box[0], p[0]);
                        box[1] = std::min(box[1], p[1]);
                        box[2] = std::max(box[2], p[0]);
                        box[3] = std::max(box[3], p[1]);
                    }
            fmt::print("  Sim {} in the picture at {:.0f} {:.0f} {:.0f} {:.0f}\n", actor.id, box[0], box[1], box[2],
                       box[3]);
        }
    }
}

} // namespace

// Reads the options, then builds and shows the names one after another from the same assets. The
// exit code is 0 when all went through, 1 on an exception and kUsageExit for options that don't go
// together.
int main(int argc, char** argv) {
    std::string saveText, installText, shotText, wallsText = "up";
    std::vector<std::string> names;
    std::vector<unsigned> size;
    bool skinned = false;
    bool lots = false;
    bool smoothSims = false;
    Shot shot;
    ts2::platform::CommandLine command(
        "orvane-scene-info", "orvane-scene-info [OPTIONS] INSTALL MODEL... | --lots INSTALL LOT...",
        "Builds the scenes of models (or, with --lots, of lots) from an install and shows their meshes, materials "
        "and textures;\nwith --shot, draws one into a picture.");
    CLI::App& app = command.app();
    command.requireFolder(app.add_option("INSTALL", installText, "The game's install folder")->required(), "install");
    app.add_option("NAMES", names, "The models' names, or with --lots the lot packages")->required();
    app.add_option("--save", saveText, "A save folder whose Downloads are read");
    app.add_flag("--skinned", skinned, "Shows the models' bones and skinning");
    app.add_flag("--smooth-sims", smoothSims, "Smooths the Sims' meshes");
    app.add_flag("--lots", lots, "The names are lot packages");
    app.add_option("--shot", shotText, "Draws the scene into this picture");
    app.add_option("--size", size, "The picture's width and height")->expected(2);
    app.add_option("--walls", wallsText, "The walls of a lot's picture")
        ->check(ts2::platform::oneOf({"up", "cutaway", "down"}));
    app.add_option("--storey", shot.storey, "The storey of a lot's picture, from 1 (the lowest)");
    // A value here means the run ends now, with that value as the exit code.
    if (const auto end = command.parse(argc, argv)) return *end;
    // There is one picture path, so several lots would write over each other. This is checked
    // before the install is read.
    if (lots && !shotText.empty() && names.size() != 1) {
        std::fputs("orvane-scene-info: --lots with --shot draws one lot\n", stderr);
        return ts2::platform::kUsageExit;
    }
    // Set before the assets and builders exist, so that every scene of the run is built under the
    // same setting.
    if (smoothSims) ts2::scene::setSmoothSims(true);
    shot.path = shotText;
    // The option takes exactly two numbers, so the list is either full or empty; when empty, the
    // 256 by 256 of Shot stays.
    if (size.size() == 2) {
        shot.width = size[0];
        shot.height = size[1];
    }
    // The option's check lets through only three words, so the last branch means "up", which is
    // also the default.
    shot.walls = wallsText == "cutaway" ? ts2::scene::kWallsCutaway
                 : wallsText == "down"  ? ts2::scene::kWallsDown
                                        : ts2::scene::kWallsUp;
    const std::filesystem::path save = saveText;
    try {
        if (!save.empty()) ts2::content::scanDownloads(save, {});
        ts2::scene::Assets assets(installText);
        // Looks for one exact material name; the result only adds a remark to the printed line.
        const bool bundleName = std::find(assets.materialNames.begin(), assets.materialNames.end(),
                                          "samplebundle_wall_txmt") != assets.materialNames.end();
        fmt::print("{} material names{}, water curve of {} points\n", assets.materialNames.size(),
                   bundleName ? " (the bundle's group-named material among them)" : "", assets.waterAlphaCurve.size());
        for (const std::string& name : names)
            if (lots) showLot(assets, name, shot.path.empty() ? nullptr : &shot);
            else showModel(assets, name, skinned, shot.path.empty() ? nullptr : &shot);
        // Taken after the loop, so that it includes notes made while the scenes were built.
        const auto notes = assets.notesSnapshot();
        fmt::print("{} notes\n", notes.size());
        for (const auto& note : notes) fmt::print("  note: {}\n", note);
        return 0;
    } catch (const std::exception& e) {
        // The first failure ends the run: names after it are not shown, though what was printed
        // before it stays.
        fmt::print(stderr, "orvane-scene-info: {}\n", e.what());
        return 1;
    }
}
